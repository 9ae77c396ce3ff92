/*
 * Tests the tables of shipped presets, the functions that find or compare presets, and the small
 * pictures drawn for them. The table tests pin sizes, order and sample values, because other code
 * refers to entries by id and position. The matching tests show which fields count when two
 * adjustments are compared. The thumbnail tests check exact pixels, so a change to the drawing
 * arithmetic shows up here.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <set>
#include <string>

#include "ui/adjustments/builtin_adjustment_presets.h"

namespace velmor::ui {
namespace {

TEST(BuiltinAdjustmentPresets, TablesHoldTheShippedEntriesInOrder) {
    const auto curves = builtin_curves_presets();
    ASSERT_EQ(curves.size(), 8U);
    EXPECT_EQ(curves.front().id, QStringLiteral("curves.default"));
    EXPECT_EQ(curves.back().id, QStringLiteral("curves.cool"));
    // Entries are checked by position, so adding or moving a preset means updating the indexes
    // used in these tests.
    EXPECT_EQ(curves[6].adjustment.blue, (std::vector<CurveControlPoint>{{0, 0}, {128, 116}, {255, 246}}));
    EXPECT_EQ(curves[0].adjustment, CurvesAdjustment{});
    ASSERT_EQ(builtin_hue_saturation_presets().size(), 15U);
    ASSERT_EQ(builtin_levels_presets().size(), 20U);
    EXPECT_EQ(std::string(builtin_levels_presets()[18].id), "levels.matte");
    EXPECT_EQ(builtin_levels_presets()[18].settings.master, (LevelsRecord{0, 255, 110, 22, 240}));
    const auto deep_ocean = builtin_hue_saturation_presets()[14].settings;
    EXPECT_EQ(deep_ocean.bands[3].hue_shift, 12);
    EXPECT_EQ(deep_ocean.bands[3].lightness_delta, -8);
    EXPECT_EQ(deep_ocean.bands[3].ramp_start, 135);
    std::set<std::string> ids;
    for (const auto& preset : builtin_levels_presets()) {
        // insert() reports false in second for an id that is already in the set, which makes this
        // a check for duplicates.
        EXPECT_TRUE(ids.insert(preset.id).second) << preset.id;
        // The shipped levels presets leave the red record at its defaults.
        EXPECT_EQ(preset.settings.red, LevelsRecord{});
    }
}

TEST(BuiltinAdjustmentPresets, CurvesPresetsAreFoundByIdAndByValue) {
    ASSERT_NE(find_curves_preset(QStringLiteral("curves.matte")), nullptr);
    // The addresses are compared, so the function must return the table's own entry, and repeated
    // calls must expose the same storage.
    EXPECT_EQ(find_curves_preset(QStringLiteral("curves.matte")), &builtin_curves_presets()[5]);
    EXPECT_EQ(find_curves_preset(QStringLiteral("Curves.Matte")), nullptr);
    EXPECT_EQ(find_curves_preset(CurvesAdjustment{}), &builtin_curves_presets()[0]);
    CurvesAdjustment warm = builtin_curves_presets()[6].adjustment;
    EXPECT_EQ(find_curves_preset(warm), &builtin_curves_presets()[6]);
    // The lookup by value covers the black curve as well; one changed point there is enough to
    // find nothing.
    warm.black = {{0, 10}, {255, 255}};
    EXPECT_EQ(find_curves_preset(warm), nullptr);

    EXPECT_EQ(curves_preset_display_name(builtin_curves_presets()[2]), QStringLiteral("Strong Contrast"));
    // A preset that is not from the table shows its stored name as it is.
    const CurvesPreset own{QStringLiteral("user.film"), QStringLiteral("Film"), {}};
    EXPECT_EQ(curves_preset_display_name(own), QStringLiteral("Film"));
}

TEST(BuiltinAdjustmentPresets, HueSaturationMatching) {
    HueSaturationAdjustment a;
    HueSaturationAdjustment b;
    a.colorize = b.colorize = true;
    a.colorize_hue = 0;
    // Hue is an angle, so 0, 360 and -360 are the same colour and must match although the numbers
    // differ.
    b.colorize_hue = 360;
    a.hue_shift = 40;  // master values do not count while colorizing
    EXPECT_TRUE(hue_saturation_presets_match(a, b));
    b.colorize_hue = -360;
    EXPECT_TRUE(hue_saturation_presets_match(a, b));
    b.colorize_lightness = 1;
    EXPECT_FALSE(hue_saturation_presets_match(a, b));

    HueSaturationAdjustment c;
    HueSaturationAdjustment d;
    d.colorize_hue = 99;  // colorize values do not count when off
    EXPECT_TRUE(hue_saturation_presets_match(c, d));
    d.bands[5].ramp_end = 346;
    EXPECT_FALSE(hue_saturation_presets_match(c, d));
    // The band is restored first, so that the colorize switch is the one difference that counts in
    // the last check.
    d.bands[5].ramp_end = c.bands[5].ramp_end;
    d.colorize = true;
    EXPECT_FALSE(hue_saturation_presets_match(c, d));
}

TEST(BuiltinAdjustmentPresets, LevelsMatchWhicheverChannelIsShown) {
    LevelsAdjustment matte = builtin_levels_presets()[18].settings;
    // The channel says which curve the dialog shows, not what the adjustment does, so it must not
    // affect the match. The gamma of the blue record does.
    matte.channel = LevelsChannel::blue;
    EXPECT_TRUE(levels_presets_match(matte, builtin_levels_presets()[18].settings));
    matte.blue.gamma_percent = 101;
    EXPECT_FALSE(levels_presets_match(matte, builtin_levels_presets()[18].settings));
}

TEST(BuiltinAdjustmentPresets, Thumbnails) {
    struct Case {
        QSize size;
        bool null;
    };
    // Both sides must be at least 3 pixels, which leaves one inner pixel inside a frame one pixel
    // wide. Smaller or negative sizes give a null image.
    for (const Case& c : std::vector<Case>{{{2, 40}, true}, {{40, 2}, true}, {{-3, 9}, true}, {{3, 3}, false}}) {
        EXPECT_EQ(curves_adjustment_thumbnail(CurvesAdjustment{}, c.size).isNull(), c.null) << c.size.width();
    }
    const QImage tiny = curves_adjustment_thumbnail(CurvesAdjustment{}, {3, 3});
    EXPECT_EQ(tiny.format(), QImage::Format_RGB888);
    EXPECT_EQ(tiny.pixelColor(1, 1), QColor(103, 147, 171));
    // These three points lie on the frame around the single inner pixel at (1, 1).
    for (const QPoint frame : {QPoint(0, 0), QPoint(2, 1), QPoint(1, 2)}) {
        EXPECT_EQ(tiny.pixelColor(frame), QColor(31, 35, 42));
    }

    // A 48 × 30 identity thumbnail shows the synthetic colours: row 1 is the
    // cool band, row 12 the warm one, row 25 the grey ramp.
    const QImage identity = curves_adjustment_thumbnail(CurvesAdjustment{}, {48, 30});
    struct Pixel {
        QPoint at;
        QColor colour;
    };
    // A width of 48 leaves 46 inner pixels, or 45 steps, so x = 10 is step 9 and the ramp there is
    // 9 * 255 / 45 = 51. Its red is 51 * 3 / 4 + 18 + 11 = 67 in whole numbers. The 11 is added at
    // some positions and taken off at others, so a sample moved by a pixel may need the other
    // sign.
    for (const Pixel& p : std::vector<Pixel>{
             {{1, 1}, {18 - 11, 62 - 11, 118 - 11}},
             {{10, 1}, {51 * 3 / 4 + 18 + 11, 51 * 3 / 4 + 62 + 11, 51 / 2 + 118 + 11}},  // ramp 9 × 255 / 45
             {{46, 12}, {255, 255 * 3 / 4 + 22 - 11, 255 / 2 + 12 - 11}},
             {{46, 25}, {255 - 11, 255 - 11, 255 - 11}},
         }) {
        EXPECT_EQ(identity.pixelColor(p.at), p.colour) << p.at.x() << "," << p.at.y();
    }
    // The curves act on the inner pixels only.
    const QImage matte = curves_adjustment_thumbnail(builtin_curves_presets()[5].adjustment, {48, 30});
    // The frame colour is the same as without curves, while an inner pixel of the grey ramp
    // changes.
    EXPECT_EQ(matte.pixelColor(0, 0), QColor(31, 35, 42));
    EXPECT_NE(matte.pixelColor(46, 25), identity.pixelColor(46, 25));
}

}  // namespace
}  // namespace velmor::ui
