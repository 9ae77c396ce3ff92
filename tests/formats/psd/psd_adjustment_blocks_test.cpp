// The levels and curves blocks of adjustment layers: what each payload reads
// as, and the bytes each record is written as.

#include "formats/psd/adjustment_blocks.h"

#include "core/model/layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<CurveControlPoint>;

void u16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Version 2 and 29 records, record i from `records` or the identity; then `tail`.
Bytes levels_payload(std::vector<std::array<unsigned, 5>> records, std::size_t tail = 0, unsigned version = 2) {
    Bytes out;
    u16(out, version);
    for (std::size_t i = 0; i < 29; ++i) {
        const std::array<unsigned, 5> r = i < records.size() ? records[i] : std::array<unsigned, 5>{0, 255, 0, 255, 100};
        for (const unsigned v : r) {
            u16(out, v);
        }
    }
    out.resize(out.size() + tail, 0);
    return out;
}

UnknownPsdBlock kept(Bytes payload) {
    UnknownPsdBlock block;
    block.key = "curv";
    block.payload = std::move(payload);
    return block;
}

TEST(PsdLevelsBlock, ReadsVersionTwoWithAllRecords) {
    // Floor, ceiling, output floor, output ceiling, gamma × 100.
    const Bytes payload = levels_payload({{10, 245, 5, 250, 125},
                                          {20, 235, 0, 255, 80},
                                          {255, 0, 0, 255, 0},
                                          {0, 200, 30, 255, 1000},
                                          {15, 240, 10, 245, 90}},
                                         340);
    const std::optional<AdjustmentSettings> settings = parse_photoshop_levels_adjustment(payload);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->kind, AdjustmentKind::levels);
    const LevelsAdjustment& levels = settings->levels;
    EXPECT_EQ(levels.master, (LevelsRecord{10, 245, 125, 5, 250}));
    EXPECT_EQ(levels.red, (LevelsRecord{20, 235, 80, 0, 255}));
    EXPECT_EQ(levels.green, (LevelsRecord{254, 255, 10, 0, 255}));
    EXPECT_EQ(levels.blue, (LevelsRecord{0, 200, 999, 30, 255}));
    EXPECT_EQ(levels.black_ink, (LevelsRecord{15, 240, 90, 10, 245}));
    EXPECT_EQ(levels.channel, LevelsChannel::composite);
}

TEST(PsdLevelsBlock, LengthAndVersionDecide) {
    const Bytes exact = levels_payload({});
    ASSERT_EQ(exact.size(), 292u);
    EXPECT_TRUE(parse_photoshop_levels_adjustment(exact));
    EXPECT_FALSE(parse_photoshop_levels_adjustment(Bytes(exact.begin(), exact.end() - 1)));
    EXPECT_FALSE(parse_photoshop_levels_adjustment(levels_payload({}, 0, 1)));
    EXPECT_FALSE(parse_photoshop_levels_adjustment(Bytes{}));
}

TEST(PsdLevelsBlock, WrittenAs292BytesOfClampedRecords) {
    LevelsAdjustment levels;
    levels.master = {10, 245, 125, 5, 250};
    levels.red = {300, 10, 5000, 0, 255};
    levels.blue = {0, 200, 150, 30, 20};
    levels.black_ink = {15, 240, 90, 10, 245};
    levels.channel = LevelsChannel::blue;
    const Bytes plain = photoshop_levels_payload(levels);
    EXPECT_EQ(plain, levels_payload({{10, 245, 5, 250, 125}, {254, 255, 0, 255, 999}, {0, 255, 0, 255, 100},
                                     {0, 200, 30, 30, 150}}));
    // An ink space puts the black ink into record 4.
    const Bytes inked = photoshop_levels_payload(levels, nullptr, true);
    EXPECT_EQ(inked, levels_payload({{10, 245, 5, 250, 125}, {254, 255, 0, 255, 999}, {0, 255, 0, 255, 100},
                                     {0, 200, 30, 30, 150}, {15, 240, 10, 245, 90}}));
    // What was written reads back as the clamped record; the channel is not stored.
    const AdjustmentSettings again = parse_photoshop_levels_adjustment(inked).value();
    EXPECT_EQ(again.levels.red, (LevelsRecord{254, 255, 999, 0, 255}));
    EXPECT_EQ(again.levels.black_ink, levels.black_ink);
    EXPECT_EQ(again.levels.channel, LevelsChannel::composite);
}

// Other writers put records and extensions after the five we understand
// (ag-psd writes 632 bytes with a "Lvls" section); they survive while the
// five records are unchanged.
TEST(PsdLevelsBlock, AKeptPayloadSurvivesWhileItsRecordsAreUnchanged) {
    LevelsAdjustment levels;
    levels.master = {10, 245, 125, 5, 250};
    Bytes longer = photoshop_levels_payload(levels);
    longer[2 + 7 * 10 + 1] = 40;  // record 7, another writer's channel
    for (const char c : {'L', 'v', 'l', 's', '\0', '\3'}) {
        longer.push_back(static_cast<std::uint8_t>(c));
    }
    longer.resize(632, 0);
    const UnknownPsdBlock block = kept(longer);
    EXPECT_EQ(photoshop_levels_payload(levels, &block), longer);

    LevelsAdjustment edited = levels;
    edited.red = {0, 200, 150, 30, 20};
    EXPECT_EQ(photoshop_levels_payload(edited, &block), photoshop_levels_payload(edited));
    // Record 4 differs once the black ink is written.
    levels.black_ink = {15, 240, 90, 10, 245};
    EXPECT_EQ(photoshop_levels_payload(levels, &block, true).size(), 292u);
    // A kept block too short to be a Levels block is never returned.
    const UnknownPsdBlock cut = kept(Bytes(longer.begin(), longer.begin() + 291));
    EXPECT_EQ(photoshop_levels_payload(levels, &cut).size(), 292u);
}

TEST(PsdCurvesBlock, PadByteAndPresetData) {
    EXPECT_FALSE(parse_photoshop_curves_adjustment(Bytes{}));
    EXPECT_FALSE(parse_photoshop_curves_adjustment(Bytes{1, 0, 4, 0, 1, 0, 2, 0, 0, 0, 0, 0, 255, 0, 255}));
    EXPECT_FALSE(parse_photoshop_curves_adjustment(Bytes{0, 0, 4, 0, 1, 0, 2}));  // truncated: never throws
    const std::optional<AdjustmentSettings> v4 =
        parse_photoshop_curves_adjustment(Bytes{0, 0, 4, 0, 1, 0, 2, 0, 10, 0, 0, 0, 245, 0, 255});
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->kind, AdjustmentKind::curves);
    EXPECT_EQ(v4->curves.rgb, (Points{{0, 10}, {255, 245}}));
}

TEST(PsdCurvesBlock, FreshPayloads) {
    struct Case {
        const char* name;
        CurvesAdjustment curves;
        bool black_ink;
        Bytes payload;
    };
    CurvesAdjustment composite;
    composite.rgb = {{0, 0}, {64, 48}, {255, 255}};
    CurvesAdjustment ink;
    ink.red = {{255, 235}, {0, 20}};  // normalized before writing
    ink.black = {{0, 30}, {255, 255}};
    const Case cases[] = {
        {"identity", {}, false, {0, 0, 1, 0, 0, 0, 0, 'C', 'r', 'v', ' ', 0, 4, 0, 0, 0, 0, 0, 0, 0}},
        {"identity with inks", {}, true, {0, 0, 1, 0, 0, 0, 0, 'C', 'r', 'v', ' ', 0, 4, 0, 0, 0, 0, 0, 0, 0}},
        {"composite",
         composite,
         false,
         {0, 0, 1, 0, 0, 0, 1,                                 // pad, version, bitmap
          0, 3, 0, 0, 0, 0, 0, 48, 0, 64, 0, 255, 0, 255,        // output first, then input
          'C', 'r', 'v', ' ', 0, 4, 0, 0, 0, 1,                // extra section, one curve
          0, 0, 0, 3, 0, 0, 0, 0, 0, 48, 0, 64, 0, 255, 0, 255,  // channel 0
          0}},
        {"black without inks", ink, false,
         {0, 0, 1, 0, 0, 0, 2, 0, 2, 0, 20, 0, 0, 0, 235, 0, 255, 'C', 'r', 'v', ' ', 0, 4, 0, 0, 0, 1,
          0, 1, 0, 2, 0, 20, 0, 0, 0, 235, 0, 255, 0}},
        {"black with inks", ink, true,
         {0, 0, 1, 0, 0, 0, 0x12, 0, 2, 0, 20, 0, 0, 0, 235, 0, 255, 0, 2, 0, 30, 0, 0, 0, 255, 0, 255,
          'C', 'r', 'v', ' ', 0, 4, 0, 0, 0, 2,
          0, 1, 0, 2, 0, 20, 0, 0, 0, 235, 0, 255, 0, 4, 0, 2, 0, 30, 0, 0, 0, 255, 0, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Bytes payload = photoshop_curves_payload(c.curves, nullptr, c.black_ink);
        EXPECT_EQ(payload, c.payload) << c.name;
        EXPECT_EQ(payload.size() % 4, 0u) << c.name;
        const std::optional<AdjustmentSettings> read = parse_photoshop_curves_adjustment(payload);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->curves.red, c.curves.red.size() == 2 && c.curves.red[0].input == 255
                                        ? (Points{{0, 20}, {255, 235}})
                                        : c.curves.red)
            << c.name;
    }
}

TEST(PsdCurvesBlock, AKeptBlockComesBackWhileItHoldsTheCurves) {
    // A version-4 layout, unlike anything the writer makes, holding the
    // composite (0,10)-(255,245) and a black curve.
    const Bytes version4{0, 0, 4, 0, 5, 0, 2, 0, 10, 0, 0, 0, 245, 0, 255, 0, 2, 0, 0, 0, 0, 0, 255, 0, 255,
                         0, 2, 0, 0, 0, 0, 0, 255, 0, 255, 0, 2, 0, 0, 0, 0, 0, 255, 0, 255,
                         0, 2, 0, 30, 0, 0, 0, 255, 0, 255};
    const UnknownPsdBlock block = kept(version4);
    CurvesAdjustment curves;
    curves.rgb = {{0, 10}, {255, 245}};
    curves.black = {{0, 30}, {255, 255}};

    // With an ink space the black list is part of what must match.
    EXPECT_EQ(photoshop_curves_payload(curves, &block, true), version4);
    CurvesAdjustment other_black = curves;
    other_black.black = {{0, 31}, {255, 255}};
    EXPECT_NE(photoshop_curves_payload(other_black, &block, true), version4);

    // Without one, the kept black curve cannot be written again, so it is rebuilt.
    EXPECT_NE(photoshop_curves_payload(curves, &block, false), version4);
    const Bytes no_black{0, 0, 4, 0, 1, 0, 2, 0, 10, 0, 0, 0, 245, 0, 255};
    const UnknownPsdBlock plain = kept(no_black);
    CurvesAdjustment rgb_only;
    rgb_only.rgb = curves.rgb;
    EXPECT_EQ(photoshop_curves_payload(rgb_only, &plain, false), no_black);
    EXPECT_NE(photoshop_curves_payload(curves, &plain, false), no_black) << "record's black list is not the identity";

    // An unreadable or different kept block gives a fresh payload.
    const UnknownPsdBlock broken = kept({0, 0, 4});
    EXPECT_EQ(photoshop_curves_payload(rgb_only, &broken, false), photoshop_curves_payload(rgb_only, nullptr, false));
    rgb_only.red = {{0, 1}, {255, 255}};
    EXPECT_NE(photoshop_curves_payload(rgb_only, &plain, false), no_black);
}

}  // namespace
}  // namespace velmor::psd
