// Providers stay registered for the process, so every test uses ids of its own
// and looks only at its own engines.
#include "ocr/fake_engine.h"
#include "ocr/recognition.h"

#include <gtest/gtest.h>

#include <atomic>

namespace velmor::ocr {
namespace {

// Fields other than the id and name keep their defaults, which is enough because these tests never
// recognise anything.
[[nodiscard]] std::shared_ptr<Engine> named(const std::string& id, const std::string& name) {
    FakeEngineConfig config;
    config.id = id;
    config.display_name = name;
    return make_fake_engine(std::move(config));
}

[[nodiscard]] std::vector<std::string> names_with_id(const EngineList& list, std::string_view id) {
    std::vector<std::string> names;
    for (const auto& engine : list) {
        // A provider may hand over null entries, so the pointer is tested before the id is read.
        if (engine && engine->id() == id) {
            names.push_back(engine->display_name());
        }
    }
    return names;
}

TEST(OcrEngineRegistry, ProvidersWithOneIdAreBothListedAndTheFirstIsFound) {
    add_engine_provider([] { return EngineList{named("registry-twin", "first")}; });
    // The null entry comes before the second twin, so both listing and searching have to cope with
    // it.
    add_engine_provider([] { return EngineList{nullptr, named("registry-twin", "second")}; });
    EXPECT_EQ(names_with_id(engines(), "registry-twin"), (std::vector<std::string>{"first", "second"}));
    const std::shared_ptr<Engine> found = find_engine("registry-twin");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->display_name(), "first");
    // Ids match as a whole: neither a shorter prefix nor a trailing space finds the engine.
    EXPECT_FALSE(find_engine("registry-twi"));
    EXPECT_FALSE(find_engine("registry-twin "));
}

TEST(OcrEngineRegistry, ProvidersAreAskedOnEveryCallAndTheirFailuresReachTheCaller) {
    // These are static because the provider stays registered after the test returns and would
    // otherwise refer to dead locals.
    static std::atomic<int> asked{0};
    static std::atomic<bool> fail{false};
    add_engine_provider([] {
        ++asked;
        if (fail) {
            throw std::runtime_error("provider failed");
        }
        return EngineList{named("registry-asked", "asked")};
    });
    // Only the difference counts. Two calls must ask twice, which rules out a cached list.
    const int before = asked;
    (void)engines();
    (void)engines();
    EXPECT_EQ(asked - before, 2);
    fail = true;
    EXPECT_THROW((void)engines(), std::runtime_error);
    // Left on, the flag would make later calls of engines() in this process throw too.
    fail = false;
    EXPECT_TRUE(find_engine("registry-asked"));
}

TEST(OcrEngineRegistry, AnEmptyProviderChangesNothing) {
    const std::size_t before = engines().size();
    // An empty provider must be dropped or skipped, not called.
    add_engine_provider({});
    EXPECT_EQ(engines().size(), before);
}

TEST(OcrEngineRegistry, PlatformEnginesComeFirst) {
    add_engine_provider([] { return EngineList{named("registry-late", "late")}; });
    const EngineList platform = detail::platform_engines();
    const EngineList all = engines();
    // Other tests may have added providers by now, so the total has only a lower bound: the
    // platform engines plus "registry-late".
    ASSERT_GE(all.size(), platform.size() + 1);
    for (std::size_t i = 0; i < platform.size(); ++i) {
        EXPECT_EQ(all[i]->id(), platform[i]->id());
    }
#if VELMOR_HAVE_TESSERACT
    ASSERT_FALSE(platform.empty());
    EXPECT_EQ(platform.front()->id(), "tesseract");
#endif
}

TEST(OcrEngineRegistry, AReplacementWinsUntilRemoved) {
    add_engine_provider([] { return EngineList{named("registry-provided", "provided")}; });
    // The replacement hides platform engines and providers alike, hence a list of exactly one.
    set_engines_for_testing([] { return EngineList{named("registry-replacement", "replacement")}; });
    const EngineList replaced = engines();
    ASSERT_EQ(replaced.size(), 1U);
    EXPECT_EQ(replaced[0]->id(), "registry-replacement");
    EXPECT_FALSE(find_engine("registry-provided"));
    // An empty function removes the replacement; without this, later tests would see it too. The
    // provider registered before it is found again.
    set_engines_for_testing({});
    EXPECT_TRUE(find_engine("registry-provided"));
    EXPECT_FALSE(find_engine("registry-replacement"));
}

}  // namespace
}  // namespace velmor::ocr
