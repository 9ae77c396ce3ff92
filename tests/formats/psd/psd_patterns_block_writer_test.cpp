// The patterns block as written: record sizes, the records that are left
// out, repairs of kept blocks, and a document's patterns written into a new
// "Patt" block, read back by psd-tools, by our reader with the same tiles and
// saved again byte for byte.

#include "formats/psd/document_reader.h"
#include "formats/psd/layered_write_services_p.h"
#include "formats/psd/patterns_block.h"
#include "psd_external_tools.h"

#include "core/model/pattern_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The id of the "Checker 4" pattern in effects.psd.
constexpr const char* kCheckerId = "5a3f0c2e-1b2d-4c3e-9f00-0123456789ab";

// Reads a big-endian number without a range check, so at + 3 must lie inside the bytes.
std::uint32_t u32_at(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// Red changes by column and green by row, so swapped axes or channels show up when tiles are
// compared. Only the last pixel takes the given alpha, which makes a single pixel decide whether
// the tile counts as transparent. Both sides must be at least 1, and red wraps past 255 in wide
// tiles.
PatternResource pattern(int w, int h, std::string id, std::uint8_t alpha = 255) {
    PatternResource resource;
    resource.id = std::move(id);
    resource.name = "Tile";
    resource.pixels = PixelBuffer(w, h, PixelFormat::rgba8());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = resource.pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(10 + x);
            p[1] = static_cast<std::uint8_t>(20 + y);
            p[2] = 30;
            p[3] = 255;
        }
    }
    resource.pixels.pixel(w - 1, h - 1)[3] = alpha;
    return resource;
}

// The list length follows the identifier, the last of the record's header fields.
std::size_t list_offset(const Bytes& payload, const PatternResource& p) {
    // Takes the first match, so the identifier must not occur earlier in the payload. The 4 bytes
    // added at the end step over the number 3 that stands between the identifier and the list
    // length.
    const auto at = std::search(payload.begin(), payload.end(), p.id.begin(), p.id.end());
    return static_cast<std::size_t>(at - payload.begin()) + p.id.size() + 4;
}

// Every list has 26 array slots: 24 channels, the user mask and the transparency. An opaque tile
// writes three, so the length is 20 + 3 × 35 + 23 × 4 = 217. With one alpha of 254 the
// transparency is written too: 20 + 4 × 35 + 22 × 4 = 248.
TEST(PsdPatternsBlockWriter, RecordSizesFollowTheTransparency) {
    const struct {
        std::uint8_t alpha;
        std::uint32_t list_length;
        int absent;
    } cases[] = {{255, 217, 23}, {254, 248, 22}};
    for (const auto& c : cases) {
        const PatternResource tile = pattern(2, 2, "abc", c.alpha);
        const Bytes payload = detail::serialize_patterns_block(std::span(&tile, 1));
        ASSERT_FALSE(payload.empty());
        EXPECT_EQ(payload.size() % 4, 0u);
        // Bytes 0 to 3 hold the record length, so the version is at 4 and the mode, 3 for RGB, at
        // 8.
        EXPECT_EQ(u32_at(payload, 4), 1u);
        EXPECT_EQ(u32_at(payload, 8), 3u);
        const std::size_t list = list_offset(payload, tile);
        EXPECT_EQ(u32_at(payload, list - 4), 3u);
        EXPECT_EQ(u32_at(payload, list), c.list_length) << int{c.alpha};
        // Past the list's own length (4) and its rectangle (16) comes the channel count.
        EXPECT_EQ(u32_at(payload, list + 20), 24u);
        // After three arrays of 4 + 4 + 23 + 4 bytes, the absent ones.
        const std::size_t absent = list + 24 + 3 * 35;
        // In the transparent case the loop stops at 22, since the 26th slot then holds the
        // transparency array.
        for (int i = 0; i < c.absent; ++i) {
            EXPECT_EQ(u32_at(payload, absent + 4 * static_cast<std::size_t>(i)), 0u);
        }
        const std::vector<PatternResource> back = parse_patterns_block(payload, nullptr, nullptr);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].id, "abc");
        EXPECT_EQ(back[0].name, "Tile");
        EXPECT_EQ(back[0].pixels.const_bytes(), tile.pixels.const_bytes());
    }
}

// Each refused pattern breaks one limit: an empty id, an id too long for its length byte, a side
// over 30000, a format other than rgba8, and no pixels. If nothing can be written the payload is
// empty, and otherwise the good patterns are written without the refused ones.
TEST(PsdPatternsBlockWriter, PatternsTheRecordCannotHoldAreLeftOut) {
    std::vector<PatternResource> patterns;
    patterns.push_back(pattern(1, 1, ""));
    patterns.push_back(pattern(1, 1, std::string(256, 'x')));
    patterns.push_back(pattern(30001, 1, "wide"));
    // Starts as a valid tile, so the format is the only reason for leaving it out.
    PatternResource rgb = pattern(1, 1, "rgb");
    rgb.pixels = PixelBuffer(1, 1, PixelFormat::rgb8());
    patterns.push_back(rgb);
    PatternResource empty;
    empty.id = "empty";
    patterns.push_back(empty);
    EXPECT_TRUE(detail::serialize_patterns_block(patterns).empty());
    // The two patterns exactly at the limits, 30000 wide and an id of 255 bytes, are kept in their
    // order.
    patterns.push_back(pattern(30000, 1, "widest"));
    patterns.push_back(pattern(3, 1, std::string(255, 'y')));
    std::vector<std::string> ids;
    for (const PatternResource& written : parse_patterns_block(detail::serialize_patterns_block(patterns), nullptr,
                                                               nullptr)) {
        ids.push_back(written.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"widest", std::string(255, 'y')}));
}

// A placeholder is a record whose tile cannot be rendered. It is replaced only when the store has
// a pattern with the same id, and the other records keep their place and pixels.
TEST(PsdPatternsBlockWriter, PlaceholdersAreReplacedByTheStoresPatterns) {
    PatternResource placeholder;
    placeholder.id = "held";
    placeholder.name = "held";
    // The single pixel is left as constructed, which is what marks the tile as a placeholder.
    placeholder.pixels = PixelBuffer(1, 1, PixelFormat::rgba8());
    const PatternResource other = pattern(2, 1, "other");
    PatternResource missing = placeholder;
    missing.id = "missing";
    const std::vector<PatternResource> kept{placeholder, other, missing};
    const Bytes payload = detail::serialize_patterns_block(kept);
    PatternStore store;
    // With an empty store there is nothing to replace, and the missing value tells the caller to
    // keep the block it has.
    EXPECT_FALSE(detail::replace_placeholder_patterns(payload, store).has_value());
    store.adopt(pattern(3, 2, "held"));
    const std::optional<Bytes> replaced = detail::replace_placeholder_patterns(payload, store);
    ASSERT_TRUE(replaced.has_value());
    const std::vector<PatternResource> back = parse_patterns_block(*replaced, nullptr, nullptr);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].id, "held");
    EXPECT_EQ(back[0].pixels.const_bytes(), store.find("held")->pixels.const_bytes());
    EXPECT_EQ(back[1].pixels.const_bytes(), other.pixels.const_bytes());
    // The store has no "missing", so that record is still a placeholder after the repair.
    EXPECT_TRUE(pattern_tile_is_unrenderable(back[2].pixels));
    // Records that are no placeholders, or a store without their pattern: nothing.
    EXPECT_FALSE(detail::replace_placeholder_patterns(*replaced, store).has_value());
    // Four bytes that announce an 8-byte record with no body: a cut block is left alone.
    EXPECT_FALSE(detail::replace_placeholder_patterns(Bytes{0, 0, 0, 8}, store).has_value());
}

// A multichannel record (mode 7, 2 × 1, channels 0 and 1 written).
Bytes multichannel_record(bool extra) {
    Bytes body;
    // The writing lambdas capture body by reference, so they fill whichever buffer is currently
    // swapped into it.
    const auto u32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) {
            body.push_back(static_cast<std::uint8_t>(v >> s));
        }
    };
    const auto u16 = [&](std::uint16_t v) {
        body.push_back(static_cast<std::uint8_t>(v >> 8));
        body.push_back(static_cast<std::uint8_t>(v));
    };
    u32(1);
    u32(7);
    u16(1);
    u16(2);
    u32(0);  // empty name
    body.push_back(2);
    body.push_back('m');
    body.push_back('c');
    // The length 25 is the 23 bytes before the samples plus two samples, and the rectangle is top
    // 0, left 0, bottom 1, right 2.
    const auto array = [&](std::uint8_t a, std::uint8_t b) {
        u32(1);
        u32(25);
        u32(8);
        u32(0);
        u32(0);
        u32(1);
        u32(2);
        u16(8);
        body.push_back(0);
        body.push_back(a);
        body.push_back(b);
    };
    Bytes list_body;
    // Parks the header in list_body and leaves body empty, so the list can be collected on its own
    // and measured before its length is written.
    std::swap(body, list_body);
    // The list's rectangle is all zero here, so the 2 × 1 size has to come from elsewhere in the
    // record.
    for (int i = 0; i < 4; ++i) {
        u32(0);
    }
    u32(2);  // channels
    array(40, 200);
    if (extra) {
        array(1, 2);
    } else {
        // The channel count stays 2, and a zero marks the second channel as not written.
        u32(0);
    }
    u32(0);  // the user mask
    array(255, 128);  // transparency
    Bytes list = body;
    // Puts the header back into body, ready for the list to be appended.
    std::swap(body, list_body);
    u32(3);
    u32(static_cast<std::uint32_t>(list.size()));
    body.insert(body.end(), list.begin(), list.end());
    Bytes record;
    // Moves the finished record out in the same way, so that its length can go in front.
    std::swap(body, record);
    u32(static_cast<std::uint32_t>(record.size()));
    body.insert(body.end(), record.begin(), record.end());
    // Padding is measured from after the length field and is not counted in it. With the extra
    // channel the record has 19 + 8 + 123 = 150 bytes and gets two zeros, without it 121 bytes and
    // three.
    while ((body.size() - 4) % 4 != 0) {
        body.push_back(0);
    }
    return body;
}

TEST(PsdPatternsBlockWriter, MultichannelRecordsWithExtraChannelsBecomeRgb) {
    // With only channel 0 written there is nothing to repair.
    EXPECT_FALSE(detail::repair_multichannel_patterns(multichannel_record(false)).has_value());
    const std::optional<Bytes> repaired = detail::repair_multichannel_patterns(multichannel_record(true));
    ASSERT_TRUE(repaired.has_value());
    // The repair changes the mode at byte 8 from 7 to 3.
    EXPECT_EQ(u32_at(*repaired, 8), 3u);
    const std::vector<PatternResource> back = parse_patterns_block(*repaired, nullptr, nullptr);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].id, "mc");
    const std::uint8_t* first = back[0].pixels.pixel(0, 0);
    const std::uint8_t* second = back[0].pixels.pixel(1, 0);
    // Channel 0 (40, 200) is copied to red, green and blue, the extra channel's 1 and 2 are
    // dropped, and the transparency (255, 128) becomes the alpha.
    EXPECT_EQ((std::array<int, 4>{first[0], first[1], first[2], first[3]}), (std::array<int, 4>{40, 40, 40, 255}));
    EXPECT_EQ((std::array<int, 4>{second[0], second[1], second[2], second[3]}),
              (std::array<int, 4>{200, 200, 200, 128}));
    // Three bytes cannot hold even a record length.
    EXPECT_FALSE(detail::repair_multichannel_patterns(Bytes{1, 2, 3}).has_value());
}

TEST(PsdPatternsBlockWriter, ADocumentsPatternsSurviveSaveAndReopen) {
    ReadOptions options;
    options.keep_native_colors = true;
    Document source = DocumentIo::read_file(std::string(VELMOR_TEST_DATA_DIR) + "/psd/effects.psd", options);
    ASSERT_NE(source.metadata().pattern_store.find(kCheckerId), nullptr);
    // Without the file's own block the writer makes one from the store.
    std::erase_if(source.metadata().preserved_psd_blocks,
                  [](const UnknownPsdBlock& block) { return block.key == "Patt" || block.key == "Pat2" ||
                                                            block.key == "Pat3"; });
    const Bytes first = DocumentIo::write_layered_rgb8(source, WriteOptions{});
    const Document reopened = DocumentIo::read(first, options);
    const PatternResource* tile = reopened.metadata().pattern_store.find(kCheckerId);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->name, "Checker 4");
    const PatternResource* original = source.metadata().pattern_store.find(kCheckerId);
    ASSERT_EQ(tile->pixels.width(), original->pixels.width());
    for (int y = 0; y < tile->pixels.height(); ++y) {
        for (int x = 0; x < tile->pixels.width(); ++x) {
            for (int c = 0; c < 4; ++c) {
                // The reopened tile always has four channels, so an original without alpha is
                // expected to come back opaque.
                const int expected = c < original->pixels.format().channel_count ? original->pixels.pixel(x, y)[c] : 255;
                EXPECT_EQ(tile->pixels.pixel(x, y)[c], expected) << x << "," << y << " " << c;
            }
        }
    }
    // The second save starts from the reopened document, so it shows that a block made by the
    // writer is stable from then on.
    EXPECT_EQ(DocumentIo::write_layered_rgb8(reopened, WriteOptions{}), first);

    // Prints one line per pattern, with the identifier first and then the name, mode, two size
    // values and number of written arrays.
    const auto output = testing::run_python("patterns_block.py", R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
blocks = psd._record.layer_and_mask_information.tagged_blocks
patterns = blocks.get_data(Tag.PATTERNS1)
for p in patterns:
    data = p.data
    channels = [c for c in data.channels if c.is_written]
    print(p.pattern_id, p.name.strip('\x00'), p.image_mode, p.point[0], p.point[1], len(channels),
          list(channels[0].data[:4]))
)",
                                            testing::shell_quoted(testing::written(first, "patterns_block.psd")));
    EXPECT_EQ(output.status, 0) << output.text;
    const std::vector<std::string> lines = testing::lines_of(output.text);
    ASSERT_EQ(lines.size(), 1u) << output.text;
    EXPECT_EQ(lines[0].substr(0, std::string(kCheckerId).size()), kCheckerId) << output.text;
    // Reads as the name "Checker 4", mode 3, 4 by 4, and three written arrays, since an opaque
    // tile has no transparency array.
    EXPECT_NE(lines[0].find("Checker 4 3 4 4 3"), std::string::npos) << output.text;
}

}  // namespace
}  // namespace velmor::psd
