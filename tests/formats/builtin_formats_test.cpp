/*
 * Checks the table of file formats that the program shares: which handlers it holds, how an
 * extension finds one, and whether the handler's functions work when called through it.
 * builtin_format_registry() hands out one registry for the whole process, while
 * register_builtin_formats() fills a registry of the caller's own. A handler carries probe, read
 * and write functions, and probe or write may be empty, so the tests check them before calling.
 * The shared registry is only read here, so the tests do not depend on their order. The PSD and
 * Aseprite tests go furthest and decode real content.
 */
#include "formats/builtin_formats.h"
#include "formats/aseprite/aseprite_file_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace velmor {
namespace {

// A new handler changes the count here, in the concurrent test and, doubled, in the test that
// registers twice. It also needs an entry in the sets below if it cannot write or has no probe.
TEST(BuiltinFormats, TwentyThreeHandlersInOrder) {
    const FormatRegistry& registry = builtin_format_registry();
    const auto& handlers = registry.handlers();
    ASSERT_EQ(handlers.size(), 23u);
    EXPECT_EQ(handlers.front().id, "velmor.formats.psd");
    EXPECT_EQ(handlers.back().id, "velmor.formats.camera_raw");
    const std::set<std::string> read_only = {"velmor.formats.heif", "velmor.formats.af", "velmor.formats.pdn",
                                             "velmor.formats.xcf", "velmor.formats.kra",
                                             "velmor.formats.camera_raw"};
    const std::set<std::string> without_probe = {"velmor.formats.psd", "velmor.formats.bmp",
                                                 "velmor.formats.camera_raw"};
    for (const auto& handler : handlers) {
        // An empty function converts to false, so this compares "can save" with "is not listed as
        // read-only", in both directions: a listed format that gains a writer fails as well.
        EXPECT_EQ(static_cast<bool>(handler.write), read_only.count(handler.id) == 0) << handler.id;
        EXPECT_EQ(static_cast<bool>(handler.probe), without_probe.count(handler.id) == 0) << handler.id;
        EXPECT_TRUE(handler.read) << handler.id;
    }
}

TEST(BuiltinFormats, LookupsByExtension) {
    const FormatRegistry& registry = builtin_format_registry();
    struct Case {
        const char* extension;
        const char* id;
    };
    // Letter case and a leading dot make no difference to the lookup, and several extensions may
    // lead to one handler, as psd and psdt do.
    const Case cases[] = {
        {"PSD", "velmor.formats.psd"},   {".psd", "velmor.formats.psd"},   {"psdt", "velmor.formats.psd"},
        {"heic", "velmor.formats.heif"}, {".HEIC", "velmor.formats.heif"}, {".ase", "velmor.formats.aseprite"},
        {".cur", "velmor.formats.ico"},  {".xcfgz", "velmor.formats.xcf"}, {"3FR", "velmor.formats.camera_raw"},
    };
    for (const auto& c : cases) {
        const FormatHandler* handler = registry.find_by_extension(c.extension);
        ASSERT_NE(handler, nullptr) << c.extension;
        EXPECT_EQ(handler->id, c.id) << c.extension;
    }
    EXPECT_EQ(registry.find_by_extension("png"), nullptr);
}

TEST(BuiltinFormats, RegisteringTwiceAppends) {
    FormatRegistry registry;
    register_builtin_formats(registry);
    register_builtin_formats(registry);
    EXPECT_EQ(registry.handlers().size(), 46u);
    // Duplicates are kept, 2 × 23 = 46, and the lookup returns the first match, so a later
    // registration does not displace an earlier one.
    EXPECT_EQ(registry.find_by_extension("psd"), &registry.handlers()[0]);
}

TEST(BuiltinFormats, ConcurrentFirstUseSeesOneRegistry) {
    std::vector<const FormatRegistry*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        // The lambda's reference is to the vector element, not to the loop variable. The vector
        // has its full size beforehand, so the elements stay put and each thread writes a slot of
        // its own; they are read after the joins.
        threads.emplace_back([&slot] { slot = &builtin_format_registry(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto* registry : seen) {
        EXPECT_EQ(registry, seen[0]);
        EXPECT_EQ(registry->handlers().size(), 23u);
    }
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

TEST(BuiltinFormats, LandedCodecsAnswerThroughTheRegistry) {
    const FormatRegistry& registry = builtin_format_registry();
    // JPEG XR is recognised but unavailable on this system, with its own sentence.
    const FormatHandler* jxr = registry.find_by_extension("jxr");
    ASSERT_NE(jxr, nullptr);
    try {
        (void)jxr->read(std::span<const std::uint8_t>());
        // Reached if read returns without throwing. FAIL records the failure and returns, so the
        // catch block does not swallow it.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "JPEG XR images can only be opened on Windows.");
    }
    // Formats whose codecs have not landed answer clearly.
    const FormatHandler* tga = registry.find_by_extension("tga");
    ASSERT_NE(tga, nullptr);
    EXPECT_THROW((void)tga->read(std::span<const std::uint8_t>()), std::runtime_error);
    for (const char* extension : {"jxl", "exr", "jp2", "avif", "heic"}) {
        const FormatHandler* handler = registry.find_by_extension(extension);
        ASSERT_NE(handler, nullptr) << extension;
        ASSERT_TRUE(handler->probe) << extension;
        const std::uint8_t junk[16] = {};
        // Sixteen zero bytes carry none of these formats' signatures, so a probe that answers yes
        // to them would claim files that belong to others.
        EXPECT_FALSE(handler->probe(junk)) << extension;
    }
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

TEST(BuiltinFormats, PsdFilesOpenThroughTheRegistry) {
    std::ifstream in(VELMOR_TEST_DATA_DIR "/psd/single-layer.psd", std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that could not be opened gives an
    // empty vector, which the next line catches before the decoder is blamed.
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(bytes.empty());
    const FormatHandler* psd = builtin_format_registry().find_by_extension("PSD");
    ASSERT_NE(psd, nullptr);
    const FormatReadResult result = psd->read(bytes);
    EXPECT_EQ(result.document.width(), 32);
    EXPECT_EQ(result.document.height(), 16);
    ASSERT_EQ(result.document.layers().size(), 1u);
    EXPECT_EQ(result.document.layers()[0].name(), "Gradient");
    EXPECT_FALSE(result.multiple_frames);
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// The registry's handler reads with the several-frames flag and writes one-frame sprites.
TEST(BuiltinFormats, AsepriteFilesOpenAndSaveThroughTheRegistry) {
    namespace ase = aseprite::test;
    ase::FileParts parts;
    // Frame 0 holds the pixel; frame 1 holds a linked cel that borrows it. One sprite layer over
    // two frames therefore opens as two document layers.
    parts.frames = {ase::FrameParts{100, {ase::layer_chunk({"L"}), ase::image_cel(0, 0, 0, 1, 1, {1, 2, 3, 255})}},
                   ase::FrameParts{100, {ase::linked_cel(0, 0)}}};
    const FormatHandler* handler = builtin_format_registry().find_by_extension(".aseprite");
    ASSERT_NE(handler, nullptr);
    const std::vector<std::uint8_t> bytes = ase::build_file(parts);
    ASSERT_TRUE(handler->probe);
    EXPECT_TRUE(handler->probe(bytes));
    const FormatReadResult animation = handler->read(bytes);
    EXPECT_TRUE(animation.multiple_frames);
    EXPECT_EQ(animation.document.layers().size(), 2u);
    // Dropping the linked frame leaves a complete sprite, because the pixel lives in frame 0. The
    // order matters: without frame 0 the link would point at nothing.
    parts.frames.pop_back();
    const FormatReadResult still = handler->read(ase::build_file(parts));
    EXPECT_FALSE(still.multiple_frames);
    ASSERT_TRUE(handler->write);
    const std::vector<std::uint8_t> written = handler->write(still.document);
    const FormatReadResult back = handler->read(written);
    ASSERT_EQ(back.document.layers().size(), 1u);
    EXPECT_EQ(back.document.layers()[0].name(), "L");
}

}  // namespace
}  // namespace velmor
