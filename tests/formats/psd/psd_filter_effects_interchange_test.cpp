// Smart-filter caches that psd-tools wrote: the PSD reader takes their mask
// into the smart object's stack and decodes their pixels, a re-save keeps
// the block byte for byte, and a cache the editor authors reads back in
// psd-tools.

#include "core/model/smart_filter_stack.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/filter_effects_block.h"
#include "psd_external_tools.h"
#include "psd_filter_effects_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

namespace tools = velmor::psd::testing;
using Bytes = std::vector<std::uint8_t>;

// Runs smart-filter caches through the PSD reader and writer and compares them with what psd-tools
// writes or lists. One Python script adds a cache to a sample file, the reader loads it, the
// writer saves the document again, and a second script or a raw byte search inspects the saved
// file. The first two tests take that path; the third builds its block from bytes and needs no
// external tool. Records are looked up by the placed id below, which has to equal the one written
// in the Python script.
constexpr const char* kPlaced = "7d1c7f2b-3b4e-4f5a-8c6d-0e1f2a3b4c5d";

std::filesystem::path made_filter_effects() {
    // Each call writes the same scratch file anew. The status check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value; a failed script therefore shows up here
    // first and again in the caller.
    const std::filesystem::path made = tools::scratch() / "filter-effects.psd";
    const tools::ToolOutput output = tools::run_python(
        "psd_tools_add_filter_effects.py", tools::kPsdToolsAddFilterEffects,
        tools::shell_quoted(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd") + " " +
            tools::shell_quoted(made));
    EXPECT_EQ(output.status, 0) << output.text;
    return made;
}

std::string listing(const std::filesystem::path& path) {
    const tools::ToolOutput output = tools::run_python("psd_tools_list_filter_effects.py",
                                                       tools::kPsdToolsListFilterEffects, tools::shell_quoted(path));
    EXPECT_EQ(output.status, 0) << output.text;
    return output.text;
}

// The payload of the file's first "FEid" block, found by its signature.
Bytes stored_feid(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string signature = "8BIMFEid";
    const auto at = std::search(file.begin(), file.end(), signature.begin(), signature.end());
    // Signature and key take 8 bytes and the length 4 more, so 12 bytes must be there before the
    // length can be read. An empty result stands for no block.
    if (at == file.end() || file.end() - at < 12) {
        return {};
    }
    const auto length_at = at + 8;
    const std::size_t length = (std::size_t(length_at[0]) << 24) | (std::size_t(length_at[1]) << 16) |
                               (std::size_t(length_at[2]) << 8) | std::size_t(length_at[3]);
    return Bytes(length_at + 4, length_at + 4 + static_cast<std::ptrdiff_t>(length));
}

const SmartFilterEffectsRecord* placed_record(const Document& document) {
    return document.metadata().smart_filter_effects_store.find_unique(kPlaced);
}

TEST(PsdFilterEffectsInterchange, ACacheWrittenByPsdToolsIsReadDecodedAndSavedBackUnchanged) {
    const std::filesystem::path made = made_filter_effects();
    const Document document = DocumentIo::read_file(made, ReadOptions{true, false, false, nullptr, std::nullopt});
    const SmartFilterEffectsRecord* record = placed_record(document);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->decodable);
    EXPECT_EQ(record->bounds.x, 8);
    EXPECT_EQ(record->bounds.width, 16);
    const std::optional<PixelBuffer> rgba = decode_rgb_filter_effects_cache(*record);
    ASSERT_TRUE(rgba.has_value());
    // Samples are interleaved RGBA in rows of 16 pixels: red at (3, 2) is byte (2 * 16 + 3) * 4 =
    // 140.
    const auto sample = [&](int x, int y, int c) { return rgba->data()[(std::size_t(y) * 16 + x) * 4 + c]; };
    EXPECT_EQ(sample(3, 2, 0), 3 * 16 + 2) << "PackBits red";
    EXPECT_EQ(sample(3, 2, 1), 100) << "raw green";
    EXPECT_EQ(sample(15, 15, 2), 200) << "zip blue";
    EXPECT_EQ(sample(15, 15, 3), 255);
    ASSERT_TRUE(record->mask.has_value());
    EXPECT_EQ((*record->mask->bytes)[0], 255);
    // Index 240 is the first sample of row 15, in the zero half of the mask.
    EXPECT_EQ((*record->mask->bytes)[16 * 15], 0);

    const std::filesystem::path saved = tools::scratch() / "filter-effects-saved.psd";
    DocumentIo::write_layered_rgb8_file(document, saved, WriteOptions{});
    const Bytes before = stored_feid(made);
    // Two missing blocks would compare equal, so the source block must be there before the
    // comparison means anything.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(stored_feid(saved), before);
    EXPECT_EQ(listing(saved), listing(made));
}

TEST(PsdFilterEffectsInterchange, AnAuthoredCacheReadsBackInPsdTools) {
    const std::filesystem::path made = made_filter_effects();
    Document document = DocumentIo::read_file(made, ReadOptions{true, false, false, nullptr, std::nullopt});
    PixelBuffer pixels(4, 2, PixelFormat::rgba8());
    for (std::size_t i = 0; i < pixels.data().size(); i += 4) {
        pixels.data()[i] = 10;
        pixels.data()[i + 1] = 20;
        pixels.data()[i + 2] = 30;
        pixels.data()[i + 3] = 128;
    }
    SmartFilterMask mask;
    // Given as x, y, width and height; psd-tools lists the same rectangle as top, left, bottom,
    // right, so it prints 8,8,11,9.
    mask.bounds = Rect{8, 8, 1, 3};
    mask.pixels = PixelBuffer(1, 3, PixelFormat::gray8());
    mask.pixels.data()[0] = 7;
    mask.pixels.data()[1] = 8;
    mask.pixels.data()[2] = 9;
    const std::optional<SmartFilterEffectsRecord> authored =
        author_filter_effects_record(kPlaced, Rect{8, 8, 16, 16}, pixels, Rect{8, 8, 4, 2}, mask);
    ASSERT_TRUE(authored.has_value());
    // The new record takes the place of the one psd-tools wrote under the same id, which is why
    // the listing below holds a single line.
    ASSERT_TRUE(document.metadata().smart_filter_effects_store.upsert_authored(*authored));

    const std::filesystem::path saved = tools::scratch() / "filter-effects-authored.psd";
    DocumentIo::write_layered_rgb8_file(document, saved, WriteOptions{});
    // 24 channels give 26 entries, two more than the count: three written colours, 22 unwritten
    // entries, then the alpha.
    const std::string expected = std::string(kPlaced) + "|1|8,8,24,24|8|24|111" + std::string(22, '0') + "1|10,20,30,128|" +
                                 "8,8,11,9|7,8,9\n";
    EXPECT_EQ(listing(saved), expected);
}

TEST(PsdFilterEffectsInterchange, ACacheThatCannotFollowTheSavedDepthRefusesTheSaveAndWritesNothing) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_pixel_layer("Plain", PixelBuffer(2, 2, PixelFormat::rgba8()));
    // Read from a 16-bit file: one record of a version the reader does not know.
    SmartFilterEffectsBlock block = parse_filter_effects_block(
        "FEid", Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 6, 1, 'a', 0, 0, 0, 2, 0, 0});
    ASSERT_EQ(block.records.size(), 1u);
    // The save is at 8 bits, so a 16-bit block would have to be rebuilt, and a record that was not
    // understood gives nothing to rebuild from.
    block.depth = 16;
    document.metadata().smart_filter_effects_store.add_block(block);
    const std::filesystem::path target = tools::scratch() / "refused.psd";
    try {
        DocumentIo::write_layered_rgb8_file(document, target, WriteOptions{});
        FAIL() << "expected a refusal";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PSD filter-effects block cannot be regenerated");
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_NE(document.metadata().smart_filter_effects_store.blocks[0].bytes, nullptr) << "the document is kept";
}

}  // namespace
}  // namespace velmor::psd
