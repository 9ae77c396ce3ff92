// The colour lookup block: its descriptor, the device-link profile made from
// a table (applied by Little CMS's transicc as an outside check), reading
// back, and the reuse of a kept block.

#include "formats/psd/adjustment_blocks.h"
#include "psd_external_tools.h"

#include "core/adjust/color_lookup_profile.h"
#include "core/adjust/color_lookup_registry.h"
#include "core/adjust/color_lookup_table.h"
#include "core/model/layer.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a big-endian 32-bit value; the bytes 0, 0, 0, 180 give 180. There is no bounds check, so
// at + 4 must not exceed the size. Each high byte is widened before the shift so that the result
// stays unsigned.
std::uint32_t u32_at(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

// A grid-2 table whose output is the inverse of its input, except that red takes green's inverse.
std::shared_ptr<const ColorLookupTable> inverting_table() {
    // Red varies fastest, so the entry for (r, g, b) is r + 2g + 4b. The red input never affects
    // the output, and that asymmetry makes a mix-up of axes or channels visible in the tests
    // below.
    std::vector<std::uint16_t> samples;
    for (int b = 0; b < 2; ++b) {
        for (int g = 0; g < 2; ++g) {
            for (int r = 0; r < 2; ++r) {
                samples.push_back(static_cast<std::uint16_t>(65535 * (1 - g)));
                samples.push_back(static_cast<std::uint16_t>(65535 * (1 - g)));
                samples.push_back(static_cast<std::uint16_t>(65535 * (1 - b)));
            }
        }
    }
    return make_color_lookup_table(2, std::move(samples));
}

// Wraps a table and a name; the table may be null, which the folder test uses to look at names
// alone.
ColorLookupAdjustment adjustment(std::shared_ptr<const ColorLookupTable> table, std::string name) {
    ColorLookupAdjustment lookup;
    lookup.table = std::move(table);
    lookup.name = std::move(name);
    return lookup;
}

TEST(PsdColorLookupBlock, AnEmptyAdjustmentIs104Bytes) {
    const Bytes payload = photoshop_color_lookup_payload(ColorLookupAdjustment{});
    ASSERT_EQ(payload.size(), 104u);
    // The item count follows six leading bytes and the descriptor's own name and class, which puts
    // it at byte 20.
    EXPECT_EQ(u32_at(payload, 20), 3u) << "item count";
    // The content ends at byte 101, and three zero bytes bring the total up to 104, a multiple of
    // 4.
    EXPECT_EQ(Bytes(payload.begin() + 101, payload.end()), Bytes(3, 0));
    const auto read = parse_photoshop_color_lookup_adjustment(payload);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, AdjustmentKind::color_lookup);
    EXPECT_FALSE(read->color_lookup.table);
    EXPECT_TRUE(read->color_lookup.name.empty());
    Bytes wrong = payload;
    // Bytes 1 and 5 are the low bytes of the two version fields ahead of the descriptor. The
    // payload is restored between the changes, so each refusal has a single cause. The last case
    // cuts the block off inside the descriptor.
    wrong[1] = 2;
    EXPECT_FALSE(parse_photoshop_color_lookup_adjustment(wrong));
    wrong = payload;
    wrong[5] = 15;
    EXPECT_FALSE(parse_photoshop_color_lookup_adjustment(wrong));
    EXPECT_FALSE(parse_photoshop_color_lookup_adjustment(Bytes(payload.begin(), payload.begin() + 40)));
}

TEST(PsdColorLookupBlock, NamesLoseTheirFolders) {
    for (const auto& [stored, name] : std::vector<std::pair<std::string, std::string>>{
             {"C:\\LUTs\\Warm.cube", "Warm.cube"}, {"looks/film/Teal.3dl", "Teal.3dl"}, {"Plain", "Plain"}}) {
        // The name makes a full round trip, so the test fixes the result for both kinds of
        // separator without saying whether the writer or the reader drops the folders.
        const auto read = parse_photoshop_color_lookup_adjustment(photoshop_color_lookup_payload(adjustment(nullptr, stored)));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->color_lookup.name, name);
    }
}

TEST(PsdColorLookupBlock, TheProfileLayout) {
    const auto table = inverting_table();
    ASSERT_TRUE(table);
    const Bytes profile = photoshop_color_lookup_profile(*table, "Invert");
    EXPECT_EQ(u32_at(profile, 0), profile.size());
    EXPECT_EQ(std::string(profile.begin() + 12, profile.begin() + 16), "link");
    // The tag count follows the 128-byte ICC header, and four entries of 12 bytes start at 132.
    // The table therefore ends at 132 + 48 = 180, where the first tag's data begins.
    EXPECT_EQ(u32_at(profile, 128), 4u);
    EXPECT_EQ(u32_at(profile, 136), 180u) << "desc starts at 180";
    // Each entry holds a signature, an offset and a size, so the offsets lie 12 bytes apart from
    // 136 onwards. ICC requires tag data to start on a 4-byte boundary.
    for (std::size_t entry = 0; entry < 4; ++entry) {
        EXPECT_EQ(u32_at(profile, 136 + entry * 12) % 4, 0u);
    }
    ASSERT_EQ(std::string(profile.begin() + 168, profile.begin() + 172), "A2B0");
    const std::size_t lut = u32_at(profile, 172);
    EXPECT_EQ(u32_at(profile, 176), 316u);
    // The grid data begins at 172 within the tag and takes 8 entries of 3 channels at 2 bytes, or
    // 48 bytes, so the A curves follow at 220.
    EXPECT_EQ(u32_at(profile, lut + 28), 220u) << "A curves";
    // CLUT entry 1 is (r 0, g 0, b 1): table entry 4.
    const std::size_t clut = lut + 172;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        // Each grid entry takes 6 bytes, so adding 6 skips entry 0. ICC varies the last input
        // channel fastest while the table varies red fastest, which is why the writer has to
        // reorder the entries.
        const auto stored = static_cast<std::uint16_t>((profile[clut + 6 + 2 * channel] << 8) | profile[clut + 7 + 2 * channel]);
        EXPECT_EQ(stored, table->samples[4 * 3 + channel]);
    }
    EXPECT_EQ(color_lookup_profile_grid(profile), 2);
    const std::size_t grid = lut + 152;
    // Grid sizes that differ between the axes, or a size of 1, are reported as 0, meaning that the
    // profile has no usable cubic grid.
    for (const std::array<std::uint8_t, 3> points : {std::array<std::uint8_t, 3>{17, 17, 9}, {1, 1, 1}}) {
        Bytes changed = profile;
        std::copy(points.begin(), points.end(), changed.begin() + static_cast<std::ptrdiff_t>(grid));
        EXPECT_EQ(color_lookup_profile_grid(changed), 0);
    }
    Bytes other_type = profile;
    std::copy_n("mft2", 4, other_type.begin() + static_cast<std::ptrdiff_t>(lut));
    EXPECT_EQ(color_lookup_profile_grid(other_type), 0);
    // 131 bytes end one byte before the tag count is complete.
    EXPECT_EQ(color_lookup_profile_grid(Bytes(profile.begin(), profile.begin() + 131)), 0);
    const auto samples = sample_color_lookup_profile(profile, 2);
    ASSERT_TRUE(samples);
    // Sampling at the profile's own grid size lands exactly on the stored points, so the values
    // must match without any tolerance. Sizes 1 and 257 are refused.
    EXPECT_EQ(*samples, table->samples);
    EXPECT_FALSE(sample_color_lookup_profile(profile, 1));
    EXPECT_FALSE(sample_color_lookup_profile(profile, 257));
}

TEST(PsdColorLookupBlock, TransiccAppliesTheEmbeddedDeviceLink) {
    const Bytes profile = photoshop_color_lookup_profile(*inverting_table(), "Invert");
    const std::filesystem::path path = testing::written(profile, "color-lookup-link.icc");
    // The -l option applies the file as a device link. Error output is merged into the text so
    // that a failed run explains itself in the assertion message.
    const testing::ToolOutput output = testing::run_tool("printf '255 0 0\\n0 255 255\\n0 0 255\\n' | /usr/bin/transicc -q -l" +
                                                         testing::shell_quoted(path) + " 2>&1");
    ASSERT_EQ(output.status, 0) << output.text;
    // (255, 0, 0): green 0 gives red and green 255, blue 0 gives blue 255; (0, 255, 255) gives black.
    // (0, 0, 255) gives (255, 255, 0).
    const std::size_t white = output.text.find("R=255.0000 G=255.0000 B=255.0000");
    const std::size_t black = output.text.find("R=0.0000 G=0.0000 B=0.0000");
    const std::size_t yellow = output.text.find("R=255.0000 G=255.0000 B=0.0000");
    ASSERT_NE(white, std::string::npos) << output.text;
    ASSERT_NE(black, std::string::npos) << output.text;
    ASSERT_NE(yellow, std::string::npos) << output.text;
    // The positions must rise in the order of the three input lines, which ties each result to its
    // own input.
    EXPECT_LT(white, black);
    EXPECT_LT(black, yellow);
}

TEST(PsdColorLookupBlock, WrittenAndReadBackWithItsSourceFile) {
    const std::string cube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    // The text is an identity table of grid size 2, and the parser gets the raw bytes because it
    // keeps the source file alongside the table.
    const ColorLookupFileResult loaded =
        parse_color_lookup_file(std::span(reinterpret_cast<const std::uint8_t*>(cube.data()), cube.size()), "cube");
    ASSERT_TRUE(loaded.table) << loaded.error;
    const Bytes payload = photoshop_color_lookup_payload(adjustment(loaded.table, "Same.cube"));
    EXPECT_EQ(payload.size() % 4, 0u);
    BigEndianReader reader(payload);
    reader.skip(6);
    const DescriptorObject descriptor = read_descriptor(reader);
    // Nine values are written while the source file is at hand, among them its format and its
    // exact bytes.
    EXPECT_EQ(descriptor.values.size(), 9u);
    EXPECT_EQ(descriptor_value(descriptor, "LUTFormat")->enum_value, "LUTFormatCUBE");
    EXPECT_EQ(descriptor_value(descriptor, "LUT3DFileData")->data, Bytes(cube.begin(), cube.end()));

    const auto read = parse_photoshop_color_lookup_adjustment(payload);
    ASSERT_TRUE(read && read->color_lookup.table);
    EXPECT_EQ(read->color_lookup.table->samples, loaded.table->samples);
    EXPECT_EQ(read->color_lookup.table->name, loaded.table->name);
    // Reading registers the table, so a lookup by name must return the same object that the
    // adjustment holds.
    EXPECT_EQ(find_color_lookup_table(loaded.table->name), read->color_lookup.table) << "registered";
    EXPECT_TRUE(read->color_lookup.table->source.empty());

    UnknownPsdBlock kept;
    kept.key = "clrL";
    kept.payload = payload;
    // The four extra zero bytes make the kept payload differ from a freshly built one, so equality
    // below can only come from reusing the kept bytes.
    kept.payload.insert(kept.payload.end(), {0, 0, 0, 0});
    EXPECT_EQ(photoshop_color_lookup_payload(read->color_lookup, &kept), kept.payload) << "reused unchanged";
    ColorLookupAdjustment renamed = read->color_lookup;
    // A changed name means that the kept block no longer describes the adjustment, so it has to be
    // rebuilt.
    renamed.name = "Other.cube";
    const Bytes rebuilt = photoshop_color_lookup_payload(renamed, &kept);
    BigEndianReader again(rebuilt);
    again.skip(6);
    EXPECT_EQ(read_descriptor(again).values.size(), 4u) << "no source bytes once read back";
}

}  // namespace
}  // namespace velmor::psd
