/*
 * Builds ABR brush files in memory, passes them to read_abr and compares the brushes, notes and
 * errors that come back with exact values. Two layouts are covered: the old one, a plain run of
 * entries made by abr_old_file, and the tagged one, where tagged() writes a sample block and, if
 * asked, a block of named presets before it. A problem in one brush must end up in the notes while
 * the other brushes survive, and a problem with the whole file must give an error and no result.
 * The interchange tests at the end save the same builder bytes to disk and let outside tools
 * decode them, so the builder and the reader cannot merely agree with each other.
 */
#include "formats/presets/abr_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../psd/psd_descriptor_builder.h"
#include "../psd/psd_external_tools.h"
#include "abr_builder.h"

namespace velmor::psd {
namespace {

using namespace testing;

std::optional<AbrReadResult> read(const std::vector<std::uint8_t>& bytes, std::string& error) {
    return read_abr(bytes, error);
}

// A failed read is recorded as a test failure but does not stop the test: the caller gets an empty
// result. Tests therefore assert the number of brushes before they index into them.
AbrReadResult read_ok(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    std::optional<AbrReadResult> result = read(bytes, error);
    EXPECT_TRUE(result.has_value()) << error;
    return result.value_or(AbrReadResult{});
}

// Expects the read to fail and hands back the text that read_abr put into the error string.
std::string read_error(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    EXPECT_FALSE(read(bytes, error).has_value());
    return error;
}

// An entry of type 2, which the reader takes as a bitmap brush. Spacing is a percentage here and a
// fraction in the result, so the default 25 is read back as 0.25.
AbrOldEntry sampled(AbrSample sample, std::uint16_t spacing = 25, std::string name = {}) {
    return AbrOldEntry{2, std::move(sample), spacing, std::move(name)};
}

// An entry of type 1 with an empty sample. The reader skips it with a note, but it still takes up
// a number in the file.
AbrOldEntry computed() { return AbrOldEntry{1, {}, 25, {}}; }

// The preset block is left out when root is null, and otherwise comes before the samples. The
// default descriptor version 16 is one the reader accepts; another value lets a test make the
// presets unreadable while the samples stay good.
std::vector<std::uint8_t> tagged(const std::vector<AbrSample>& samples, const DescriptorObject* root = nullptr,
                                 std::uint32_t descriptor_version = 16, std::uint16_t version = 6,
                                 std::uint16_t subversion = 2) {
    std::vector<AbrTaggedBlock> blocks;
    if (root != nullptr) {
        blocks.push_back({"desc", abr_descriptor_block(*root, descriptor_version)});
    }
    // The same subversion goes into the sample block and the file header, so the layout of the
    // entries agrees with what the header announces.
    blocks.push_back({"samp", abr_sample_block(subversion, samples)});
    return abr_tagged_file(version, subversion, blocks);
}

// A preset with a full set of tip values. Items in tip replace the defaults of the same key, while
// items in extra are appended beside the tip as they are.
DescriptorValue sampled_preset(const std::string& name, Items extra = {}, Items tip = {}) {
    Items tip_items{{"Dmtr", d_unit("#Pxl", 30)}, {"Angl", d_unit("#Ang", 0)}, {"Rndn", d_unit("#Prc", 100)},
                    {"Spcn", d_unit("#Prc", 25)}, {"Intr", d_bool(true)}, {"flipX", d_bool(false)},
                    {"flipY", d_bool(false)}};
    for (auto& item : tip) {
        // The default is removed before the new item is added; otherwise the descriptor would hold
        // the same key twice, and the test would depend on which one the reader picks.
        std::erase_if(tip_items, [&](const auto& existing) { return existing.first == item.first; });
        tip_items.push_back(item);
    }
    Items items{{"Nm  ", d_text(name)}, {"Brsh", d_object("sampledBrush", tip_items)}};
    items.insert(items.end(), extra.begin(), extra.end());
    return d_object("null", items);
}

// The order of the list matters, because the reader matches presets to samples by position.
DescriptorObject presets(std::vector<DescriptorValue> list) {
    return d_object_of("null", {{"Brsh", d_list(std::move(list))}});
}

// One block of dynamics settings. Jitter and minimum are percentages, and control is the raw
// number that the reader translates; the same number can give different results for size and for
// angle, as the dynamics test shows.
DescriptorValue variation(double jitter, std::int32_t control, double minimum = 0, std::int32_t fade = 25) {
    return d_object("brVr", {{"bVTy", d_long(control)},
                             {"fStp", d_long(fade)},
                             {"jitter", d_unit("#Prc", jitter)},
                             {"Mnm ", d_unit("#Prc", minimum)}});
}

TEST(AbrFile, OldLayoutSkipsComputedBrushesAndKeepsSampledOnes) {
    // The sample is a 6 by 5 canvas with a filled 3 by 2 block at (1, 1). Only the block is kept,
    // so the mask has 3 × 2 = 6 bytes, each with the default value 255.
    const AbrReadResult result = read_ok(abr_old_file(1, {computed(), sampled(abr_block_sample(6, 5, 1, 1, 3, 2))}));
    ASSERT_EQ(result.brushes.size(), 1U);
    // Notes count entries from 1 in file order, including those that are skipped.
    EXPECT_EQ(result.notes, std::vector<std::string>{"Skipped computed (non-bitmap) brush 1"});
    const AbrBrush& brush = result.brushes.front();
    EXPECT_TRUE(brush.name.empty());
    EXPECT_EQ(brush.width, 3);
    EXPECT_EQ(brush.height, 2);
    EXPECT_EQ(brush.mask, std::vector<std::uint8_t>(6, 255));
    EXPECT_DOUBLE_EQ(brush.spacing, 0.25);
    EXPECT_DOUBLE_EQ(brush.angle, 0.0);
    EXPECT_DOUBLE_EQ(brush.roundness, 100.0);
}

TEST(AbrFile, OldLayoutSpacingIsClampedAndVersionTwoCarriesNames) {
    // The percentage is divided by 100 and held between 0.01 and 10. So 50 gives 0.5, 0 is raised
    // to 0.01, and 2000 would be 20 but stops at 10.
    const struct {
        std::uint16_t percent;
        double spacing;
    } cases[] = {{0, 0.01}, {1, 0.01}, {50, 0.5}, {1000, 10.0}, {2000, 10.0}};
    for (const auto& c : cases) {
        // The name ends in a two-byte UTF-8 character, so it also shows that text outside ASCII
        // survives the way through the file.
        const AbrReadResult result = read_ok(abr_old_file(2, {sampled(abr_block_sample(2, 2, 0, 0, 2, 2), c.percent,
                                                                      "Chalk \xc3\xa9")}));
        ASSERT_EQ(result.brushes.size(), 1U);
        EXPECT_DOUBLE_EQ(result.brushes[0].spacing, c.spacing) << c.percent;
        EXPECT_EQ(result.brushes[0].name, "Chalk \xc3\xa9");
    }
}

TEST(AbrFile, MasksAreCroppedAndSixteenBitSamplesKeepTheirHighByte) {
    // A single pixel at (7, 3) of a 10 by 10 canvas, which is cropped to a 1 by 1 mask.
    AbrSample single = abr_block_sample(10, 10, 7, 3, 1, 1, 200);
    // Only the high byte of a 16-bit value is kept: 0x01FF becomes 1 and 0xFF00 becomes 255.
    AbrSample deep{2, 1, {0x01FF, 0xFF00}, 16};
    // Neither value is zero, but both high bytes are. The reduced mask is blank, so the brush is
    // dropped as empty.
    AbrSample faint{2, 1, {0x00FF, 0x0001}, 16};
    AbrSample packed = abr_block_sample(40, 3, 5, 0, 30, 3, 9);
    // Takes the compressed path through the reader; the 30 by 3 block must still come out as 90
    // bytes of 9.
    packed.compression = 1;
    const AbrReadResult result = read_ok(abr_old_file(1, {sampled(single), sampled(deep), sampled(faint), sampled(packed)}));
    ASSERT_EQ(result.brushes.size(), 3U);
    EXPECT_EQ(result.brushes[0].width, 1);
    EXPECT_EQ(result.brushes[0].height, 1);
    EXPECT_EQ(result.brushes[0].mask, std::vector<std::uint8_t>{200});
    EXPECT_EQ(result.brushes[1].mask, (std::vector<std::uint8_t>{1, 255}));
    // Index 2 is the fourth entry, because the third was dropped. The note below still calls the
    // dropped one brush 3, its place in the file.
    EXPECT_EQ(result.brushes[2].width, 30);
    EXPECT_EQ(result.brushes[2].mask, std::vector<std::uint8_t>(90, 9));
    EXPECT_EQ(result.notes, std::vector<std::string>{"Skipped empty brush 3"});
}

TEST(AbrFile, BrushesLargerThan4096PixelsAreSkippedWithTheirNumber) {
    // The two samples lie on either side of the limit: a side of 4096 is accepted and 4097 is not.
    // Each block fills its canvas, so cropping cannot change the width.
    const AbrReadResult result = read_ok(abr_old_file(1, {sampled(abr_block_sample(4096, 1, 0, 0, 4096, 1)),
                                                          sampled(abr_block_sample(4097, 1, 0, 0, 4097, 1))}));
    ASSERT_EQ(result.brushes.size(), 1U);
    EXPECT_EQ(result.brushes[0].width, 4096);
    EXPECT_EQ(result.notes, std::vector<std::string>{"Skipped unreadable brush 2: brush is larger than 4096px"});
}

TEST(AbrFile, PerBrushProblemsBecomeNotes) {
    AbrSample bad_depth = abr_block_sample(2, 2, 0, 0, 2, 2);
    bad_depth.depth = 4;
    AbrSample bad_compression = abr_block_sample(2, 2, 0, 0, 2, 2);
    bad_compression.compression = 7;
    AbrSample empty_bounds;
    // The fourth entry is good. It shows that reading goes on after each bad entry, and it keeps
    // the read from failing as a file without any sampled brushes.
    const AbrReadResult result = read_ok(abr_old_file(
        1, {sampled(bad_depth), sampled(bad_compression), sampled(empty_bounds), sampled(abr_block_sample(1, 1, 0, 0, 1, 1))}));
    EXPECT_EQ(result.brushes.size(), 1U);
    EXPECT_EQ(result.notes, (std::vector<std::string>{"Skipped unreadable brush 1: brush depth is not 8 or 16 bit",
                                                      "Skipped unreadable brush 2: Unknown ABR brush compression mode",
                                                      "Skipped unreadable brush 3: brush has empty bounds"}));
}

TEST(AbrFile, WholeFileFailuresNameTheirReason) {
    std::vector<std::uint8_t> truncated_entry = abr_old_file(1, {sampled(abr_block_sample(2, 2, 0, 0, 2, 2))});
    // With one byte missing, the entry claims more data than the file still has. In the old layout
    // this ends the whole read, not just the one brush.
    truncated_entry.resize(truncated_entry.size() - 1);
    std::vector<std::uint8_t> corrupt = tagged({abr_block_sample(2, 2, 0, 0, 2, 2)});
    // The version and subversion take two bytes each, so byte 4 is the first byte of the first
    // block's signature.
    corrupt[4] = 'X';
    std::vector<std::uint8_t> truncated_block = tagged({abr_block_sample(2, 2, 0, 0, 2, 2)});
    truncated_block.resize(truncated_block.size() - 8);
    // The short byte lists are bare headers: an unknown version, an unknown subversion, version 1
    // with a count of 0, version 10 without blocks, and one byte that is too short even for the
    // version. A file whose only brush is blank or computed fails just like a file with no
    // brushes.
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {{0x00, 0x03, 0x00, 0x01}, "Unsupported ABR version 3"},
        {{0x00, 0x06, 0x00, 0x03}, "Unsupported ABR subversion 3"},
        {{0x00, 0x01, 0x00, 0x00}, "The file contains no sampled (bitmap) brushes"},
        {{0x00, 0x0a, 0x00, 0x02}, "The file contains no sampled (bitmap) brushes"},
        {abr_old_file(2, {sampled(AbrSample{3, 3, std::vector<std::uint16_t>(9, 0)})}),
         "The file contains no sampled (bitmap) brushes"},
        {abr_old_file(1, {computed()}), "The file contains no sampled (bitmap) brushes"},
        {truncated_entry, "ABR brush entry is truncated"},
        {corrupt, "ABR tagged block has a corrupt signature"},
        {truncated_block, "ABR tagged block is truncated"},
        {{0x00}, "Unexpected end of PSD data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_error(c.bytes), c.error);
    }
}

TEST(AbrFile, TaggedLayoutPairsPresetsWithKeptSamples) {
    // The computed preset sits between Second and Third and must not use up a sample. First also
    // overrides three tip values, one of them a roundness of 0, which is below the allowed range.
    const DescriptorObject root = presets(
        {sampled_preset("First", {}, {{"Spcn", d_unit("#Prc", 50)}, {"Angl", d_unit("#Ang", 30)}, {"Rndn", d_unit("#Prc", 0)}}),
         sampled_preset("Second"), d_object("null", {{"Nm  ", d_text("Computed")}, {"Brsh", d_object("computedBrush", {})}}),
         sampled_preset("Third")});
    // The first of the five samples is blank and is dropped before pairing. First, Second and
    // Third then go to samples 2, 3 and 4, and sample 5 is left without a preset. Pairing before
    // the drop would shift each name by one.
    const AbrReadResult result =
        read_ok(tagged({AbrSample{2, 2, {0, 0, 0, 0}}, abr_block_sample(3, 3, 0, 0, 2, 2), abr_block_sample(3, 3, 1, 1, 2, 2),
                        abr_block_sample(2, 2, 0, 0, 1, 1), abr_block_sample(2, 2, 0, 0, 2, 1)},
                       &root));
    ASSERT_EQ(result.brushes.size(), 4U);
    EXPECT_EQ(result.notes, std::vector<std::string>{"Skipped empty brush 1"});
    EXPECT_EQ(result.brushes[0].name, "First");
    EXPECT_DOUBLE_EQ(result.brushes[0].spacing, 0.5);
    EXPECT_DOUBLE_EQ(result.brushes[0].angle, 30.0);
    // A roundness of 0 is raised to 1.
    EXPECT_DOUBLE_EQ(result.brushes[0].roundness, 1.0);
    EXPECT_EQ(result.brushes[1].name, "Second");
    EXPECT_EQ(result.brushes[2].name, "Third");
    // A sample with no preset left keeps an empty name and the default spacing of 0.25.
    EXPECT_TRUE(result.brushes[3].name.empty());
    EXPECT_DOUBLE_EQ(result.brushes[3].spacing, 0.25);
}

TEST(AbrFile, ABadDescriptorLeavesTheBrushesUnnamed) {
    const DescriptorObject root = presets({sampled_preset("Named")});
    // Descriptor version 15 is refused, which costs the names but not the brush. The call also
    // covers file version 10 with subversion 1.
    const AbrReadResult result = read_ok(tagged({abr_block_sample(2, 2, 0, 0, 2, 2)}, &root, 15, 10, 1));
    ASSERT_EQ(result.brushes.size(), 1U);
    EXPECT_TRUE(result.brushes[0].name.empty());
    EXPECT_EQ(result.notes,
              std::vector<std::string>{"Brush names unavailable: Unsupported ABR descriptor version"});
}

TEST(AbrFile, ATruncatedTrailingSampleEntryEndsTheBlock) {
    std::vector<std::uint8_t> block = abr_sample_block(1, {abr_block_sample(2, 2, 0, 0, 2, 2)});
    BigEndianWriter extra;
    // The added entry announces 400 bytes, but only four follow. The block's own length is right,
    // so the damage lies inside the block and the brush already read is kept.
    extra.write_u32(400);
    extra.write_u32(0);
    block.insert(block.end(), extra.bytes().begin(), extra.bytes().end());
    const AbrReadResult result = read_ok(abr_tagged_file(7, 1, {{"samp", block}}));
    EXPECT_EQ(result.brushes.size(), 1U);
    EXPECT_EQ(result.notes, std::vector<std::string>{"Ignored a truncated trailing brush entry"});
}

TEST(AbrFile, DescriptorDynamicsAreTranslated) {
    // The first two presets both switch useTipDynamics off, but only the second carries a size
    // variation. The expectations below show the difference: the first still has shape dynamics
    // enabled, the second does not.
    const DescriptorObject root = presets({
        sampled_preset("Defaults", {{"useTipDynamics", d_bool(false)}}),
        sampled_preset("Jittered", {{"useTipDynamics", d_bool(false)}, {"szVr", variation(50, 0)}}),
        sampled_preset("Controls", {{"useTipDynamics", d_bool(true)},
                                    {"szVr", variation(10, 6)},
                                    {"angleDynamics", variation(20, 6)},
                                    {"roundnessDynamics", variation(0, 0)},
                                    {"scatterDynamics", variation(300, 2)},
                                    {"Cnt ", d_number(2.5)},
                                    {"prVr", variation(0, 9, 40)},
                                    {"Wtdg", d_bool(true)},
                                    {"toolOptions", d_object("null", {{"brushPreset", d_bool(true)},
                                                                       {"flow", d_long(140)}})},
                                    {"Rpt ", d_bool(true)}}),
    });
    const AbrReadResult result = read_ok(tagged(
        {abr_block_sample(2, 2, 0, 0, 2, 2), abr_block_sample(2, 2, 0, 0, 2, 2), abr_block_sample(2, 2, 0, 0, 2, 2)},
        &root));
    ASSERT_EQ(result.brushes.size(), 3U);
    EXPECT_TRUE(result.brushes[0].dynamics.shape_dynamics_enabled);
    EXPECT_FALSE(result.brushes[1].dynamics.shape_dynamics_enabled);
    EXPECT_DOUBLE_EQ(result.brushes[1].dynamics.size_jitter, 0.5);
    // Control 0 on a variation that is present means global, whereas angle has no variation at all
    // and is therefore off.
    EXPECT_EQ(result.brushes[1].dynamics.size_control, BrushDynamicControl::global);
    EXPECT_EQ(result.brushes[1].dynamics.angle_control, BrushDynamicControl::off);
    const BrushDynamics& d = result.brushes[2].dynamics;
    // Control 6 is understood for angle only: there it is the initial direction, while for size it
    // falls back to off.
    EXPECT_EQ(d.size_control, BrushDynamicControl::off);
    EXPECT_EQ(d.angle_control, BrushDynamicControl::initial_direction);
    EXPECT_EQ(d.roundness_control, BrushDynamicControl::global);
    EXPECT_DOUBLE_EQ(d.scatter, 3.0);
    EXPECT_EQ(d.scatter_control, BrushDynamicControl::pen_pressure);
    // A fractional count is rounded to a whole number, here 2.5 to 3.
    EXPECT_EQ(d.count, 3);
    // The control number 9 is not one that flow accepts, so it becomes off, but the minimum from
    // the same variation is still taken: 40 percent gives 0.4.
    EXPECT_EQ(d.flow_control, BrushDynamicControl::off);
    EXPECT_DOUBLE_EQ(d.minimum_flow, 0.4);
    EXPECT_TRUE(d.wet_edges);
    // The flow of 140 in the tool options is cut to 100. The first preset has no tool options, so
    // its flow stays unset rather than getting a default.
    EXPECT_EQ(result.brushes[2].tool_flow, 100);
    EXPECT_EQ(result.brushes[2].tool_airbrush, true);
    EXPECT_FALSE(result.brushes[0].tool_flow.has_value());
}

TEST(AbrFile, TextureNamesChooseTheStyleAndInputDrivenDepthIsNoted) {
    // Makes a preset with texture settings in which only the brush name, the texture name and the
    // extra items vary, so a difference in the result comes from one of these.
    const auto textured = [](const std::string& name, const std::string& texture, Items extra = {}) {
        Items items{{"useTexture", d_bool(true)},
                    {"textureScale", d_unit("#Prc", 50)},
                    {"textureDepth", d_unit("#Prc", 80)},
                    {"Txtr", d_object("Ptrn", {{"Nm  ", d_text(texture)}, {"Idnt", d_text("")}})}};
        items.insert(items.end(), extra.begin(), extra.end());
        return sampled_preset(name, items);
    };
    const DescriptorObject root = presets({textured("A", "Rough Canvas"), textured("B", "Gray Stone"),
                                           textured("", "Noise", {{"textureDepthDynamics", variation(0, 2)}})});
    const AbrReadResult result = read_ok(tagged(
        {abr_block_sample(2, 2, 0, 0, 2, 2), abr_block_sample(2, 2, 0, 0, 2, 2), abr_block_sample(2, 2, 0, 0, 2, 2)},
        &root));
    ASSERT_EQ(result.brushes.size(), 3U);
    // The style follows from the texture's name, since no pattern pixels are supplied: Rough
    // Canvas gives canvas, Gray Stone gives speckle and Noise gives fine grain.
    EXPECT_EQ(result.brushes[0].dynamics.texture_style, brush_texture_canvas);
    EXPECT_EQ(result.brushes[1].dynamics.texture_style, brush_texture_speckle);
    EXPECT_EQ(result.brushes[2].dynamics.texture_style, brush_texture_fine_grain);
    EXPECT_TRUE(result.brushes[0].dynamics.texture_enabled);
    EXPECT_DOUBLE_EQ(result.brushes[0].dynamics.texture_scale, 0.5);
    EXPECT_DOUBLE_EQ(result.brushes[0].dynamics.texture_depth, 0.8);
    // Brushes with different textures must not share a seed.
    EXPECT_NE(result.brushes[0].dynamics.texture_seed, result.brushes[1].dynamics.texture_seed);
    // Only the third preset has a depth control other than zero, so there is just one note. Its
    // name is empty, and the note shows it as (unnamed).
    EXPECT_EQ(result.notes, std::vector<std::string>{"Brush \"(unnamed)\": input-driven texture depth was imported "
                                                     "as a static depth for patent safety"});
}

// ---- The builder's bytes as independent readers see them.

struct Gbr {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Reads just enough of a GBR brush to compare pixels. Returns nothing if the file is shorter than
// the 28 fixed header bytes, is not one byte per pixel, or holds fewer pixels than its size
// claims.
std::optional<Gbr> read_gbr(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (bytes.size() < 28) {
        return std::nullopt;
    }
    BigEndianReader reader(bytes);
    const std::uint32_t header = reader.read_u32();
    reader.skip(4);
    Gbr gbr;
    gbr.width = reader.read_u32();
    gbr.height = reader.read_u32();
    const std::uint32_t depth = reader.read_u32();
    // The header length is checked before it is subtracted, because the unsigned difference would
    // wrap round. Width is widened first so that the product is not cut to 32 bits.
    if (depth != 1 || header > bytes.size() || bytes.size() - header < std::size_t{gbr.width} * gbr.height) {
        return std::nullopt;
    }
    // Pixels start at the stored header length and not at byte 28, since a GBR header ends with a
    // name of varying length.
    gbr.pixels.assign(bytes.begin() + header, bytes.begin() + header + std::size_t{gbr.width} * gbr.height);
    return gbr;
}

TEST(AbrFileInterchange, Abr2gbrReadsTheVersion1BuilderWithTheSamePixels) {
    // A missing tool fails the test instead of skipping it, so the comparison cannot silently drop
    // out of a run.
    if (run_tool("command -v abr2gbr").status != 0) {
        GTEST_FAIL() << "abr2gbr is not installed (scripts/install-deps.sh)";
    }
    AbrSample sample = abr_block_sample(5, 4, 0, 0, 5, 4);
    // The 20 values run from 3 to 231 in steps of 12. They all differ, so a swapped row or column
    // would show, and none is zero, so our reader crops nothing and the sizes can be compared
    // directly.
    for (std::size_t i = 0; i < sample.values.size(); ++i) {
        sample.values[i] = static_cast<std::uint16_t>(i * 12 + 3);
    }
    // abr2gbr decodes version 1 only.
    for (const std::uint16_t version : {1}) {
        const std::filesystem::path folder = scratch() / ("abr2gbr-v" + std::to_string(version));
        std::filesystem::create_directories(folder);
        const std::vector<std::uint8_t> bytes = abr_old_file(version, {sampled(sample, 25, "Dots")});
        const std::filesystem::path file = written(bytes, "abr2gbr-v" + std::to_string(version) + "/brushes.abr");
        const ToolOutput output = run_tool("cd " + shell_quoted(folder) + " && abr2gbr brushes.abr 2>&1");
        ASSERT_EQ(output.status, 0) << output.text;
        std::optional<Gbr> gbr;
        // The tool picks the name of its output, so the folder is searched for the extension. One
        // brush goes in, so one file is expected.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".gbr") {
                gbr = read_gbr(entry.path());
            }
        }
        ASSERT_TRUE(gbr.has_value()) << output.text;
        const AbrReadResult ours = read_ok(bytes);
        ASSERT_EQ(ours.brushes.size(), 1U);
        EXPECT_EQ(gbr->width, static_cast<std::uint32_t>(ours.brushes[0].width));
        EXPECT_EQ(gbr->height, static_cast<std::uint32_t>(ours.brushes[0].height));
        EXPECT_EQ(gbr->pixels, ours.brushes[0].mask);
    }
}

constexpr const char* kAgPsd = "/opt/velmor-test-node/node_modules/ag-psd";

TEST(AbrFileInterchange, AgPsdReadsTheTaggedLayoutBuilderWithTheSameSamplesAndNames) {
    if (!std::filesystem::exists(std::string(kAgPsd) + "/package.json")) {
        GTEST_FAIL() << "ag-psd is not installed (scripts/install-deps.sh)";
    }
    const DescriptorObject root = presets({sampled_preset("Ink"), sampled_preset("Wash")});
    // A compressed sample with an empty column on each side, stored as 6 by 3 and cropped by our
    // reader to 4 by 3.
    AbrSample packed = abr_block_sample(6, 3, 1, 0, 4, 3, 77);
    packed.compression = 1;
    for (const std::uint16_t subversion : {1, 2}) {
        const std::vector<std::uint8_t> bytes =
            tagged({abr_block_sample(3, 2, 0, 0, 3, 2, 180), packed}, &root, 16, 6, subversion);
        const std::filesystem::path file = written(bytes, "ag-psd-" + std::to_string(subversion) + ".abr");
        // The script uses single quotes throughout because it is passed to the shell inside double
        // quotes. With node -e, process.argv[1] is the first argument after the script, here the
        // ABR file.
        const std::string script =
            "const {readAbr}=require('" + std::string(kAgPsd) + "/dist/abr.js');"
            "const abr=readAbr(require('fs').readFileSync(process.argv[1]));"
            "for(const b of abr.brushes)console.log('name '+b.name);"
            "for(const s of abr.samples)console.log('sample '+s.bounds.w+' '+s.bounds.h+' '+Array.from(s.alpha).join(','));";
        const ToolOutput output = run_tool("node -e \"" + script + "\" " + shell_quoted(file) + " 2>&1");
        ASSERT_EQ(output.status, 0) << output.text;
        const AbrReadResult ours = read_ok(bytes);
        ASSERT_EQ(ours.brushes.size(), 2U);
        std::vector<std::string> expected{"name Ink", "name Wash"};
        for (const AbrBrush& brush : ours.brushes) {
            std::string line = "sample " + std::to_string(brush.width) + " " + std::to_string(brush.height) + " ";
            for (std::size_t i = 0; i < brush.mask.size(); ++i) {
                line += (i == 0 ? "" : ",") + std::to_string(brush.mask[i]);
            }
            expected.push_back(line);
        }
        // The second sample is cropped by us: compare it at its uncropped size too.
        EXPECT_EQ(lines_of(output.text)[0], expected[0]);
        // The lines are two names followed by two samples. The last entry of expected is not
        // compared, because it describes the cropped 4 by 3 mask while the tool prints all 6 by 3
        // values.
        EXPECT_EQ(lines_of(output.text)[1], expected[1]);
        EXPECT_EQ(lines_of(output.text)[2], expected[2]);
        EXPECT_EQ(lines_of(output.text)[3], "sample 6 3 0,77,77,77,77,0,0,77,77,77,77,0,0,77,77,77,77,0");
    }
}

}  // namespace
}  // namespace velmor::psd
