// Runs with "VELMOR_FAKE_OCR" set before the first call of engines().
#include "ocr/fake_engine.h"
#include "ocr/recognition.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace velmor::ocr {
namespace {

TEST(OcrScriptedEngineRegistry, TheScriptedEngineIsTheOnlyOneForTheWholeRun) {
    // This provider is registered yet must stay hidden, as the scripted engine shuts out providers
    // and platform engines.
    add_engine_provider([] {
        FakeEngineConfig config;
        config.id = "provided";
        return EngineList{make_fake_engine(std::move(config))};
    });
    const EngineList first = engines();
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0]->id(), "fake");
    EXPECT_FALSE(find_engine("provided"));
    EXPECT_FALSE(find_engine("tesseract"));

    // Removing the variable now changes nothing, because the choice was made at the first call.
    // The pointer comparison below shows that it is even the same engine object.
    const test::ScopedEnv gone("VELMOR_FAKE_OCR", nullptr);
    const EngineList later = engines();
    ASSERT_EQ(later.size(), 1U);
    EXPECT_EQ(later[0], first[0]);

    // The picture is plain white, so the text can only come from the script.
    std::vector<unsigned char> white(200 * 100, 255);
    const std::unique_ptr<Recognizer> recognizer = later[0]->open("en-US");
    const Result result = recognizer->recognize({white.data(), 200, 100, 200, PixelLayout::gray8}, nullptr);
    ASSERT_EQ(result.lines.size(), 1U);
    EXPECT_EQ(result.lines[0].text, "Hello world");
}

TEST(OcrScriptedEngineRegistry, AReplacementWinsOverTheScriptedEngine) {
    // A replacement that returns an empty list means no engines at all, unlike the empty function
    // below, which ends the replacement.
    set_engines_for_testing([] { return EngineList{}; });
    EXPECT_TRUE(engines().empty());
    set_engines_for_testing({});
    ASSERT_EQ(engines().size(), 1U);
    EXPECT_EQ(engines()[0]->id(), "fake");
}

}  // namespace
}  // namespace velmor::ocr
