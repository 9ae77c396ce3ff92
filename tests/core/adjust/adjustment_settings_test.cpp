/*
 * Pins down the default values, equality operators and name lookups of the adjustment settings
 * types, without any layer or metadata. Default records are checked number by number, because
 * other code and stored data fall back on them. The equality tests start from two equal values,
 * change one thing at a time and expect the comparison to notice. The last tests cover the words
 * that identify kinds, including kind numbers outside the enum and text that matches no kind.
 */
#include "core/adjust/adjustment_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmor {
namespace {

// These five values together leave a channel unchanged: the input range 0 to 255 maps to the same
// output range, and a gamma of 100 percent is 1.0.
void expect_identity(const LevelsRecord& r) {
    EXPECT_EQ(r.black_input, 0);
    EXPECT_EQ(r.white_input, 255);
    EXPECT_EQ(r.gamma_percent, 100);
    EXPECT_EQ(r.black_output, 0);
    EXPECT_EQ(r.white_output, 255);
}

// Arguments are in percent and follow the row's order: red, green and blue weights, then the
// constant.
void expect_row(const ChannelMixerRow& row, int r, int g, int b, int c) {
    EXPECT_EQ(row.from_red, r);
    EXPECT_EQ(row.from_green, g);
    EXPECT_EQ(row.from_blue, b);
    EXPECT_EQ(row.constant, c);
}

TEST(AdjustmentSettings, DefaultsOfEveryRecord) {
    const AdjustmentSettings s;
    EXPECT_EQ(s.kind, AdjustmentKind::levels);

    // Goes through pointers, so the records inside s are checked directly. The black ink record is
    // included although s has no ink space.
    for (const LevelsRecord* r : {&s.levels.master, &s.levels.red, &s.levels.green, &s.levels.blue,
                                  &s.levels.black_ink}) {
        expect_identity(*r);
    }
    EXPECT_EQ(s.levels.channel, LevelsChannel::composite);

    for (const auto* list : {&s.curves.rgb, &s.curves.red, &s.curves.green, &s.curves.blue,
                             &s.curves.black}) {
        // ASSERT rather than EXPECT, because the lines below index the list and would read past
        // its end if it were shorter.
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ((*list)[0].input, 0);
        EXPECT_EQ((*list)[0].output, 0);
        EXPECT_EQ((*list)[1].input, 255);
        EXPECT_EQ((*list)[1].output, 255);
    }

    EXPECT_EQ(s.hue_saturation.hue_shift, 0);
    EXPECT_FALSE(s.hue_saturation.colorize);
    EXPECT_EQ(s.hue_saturation.colorize_saturation, 25);
    EXPECT_EQ(s.hue_saturation.colorize_lightness, 0);

    EXPECT_FALSE(s.color_balance.preserve_luminosity);
    EXPECT_EQ(s.color_balance.shadows.cyan_red, 0);
    EXPECT_EQ(s.posterize.levels, 4);
    EXPECT_EQ(s.threshold.level, 128);
    EXPECT_EQ(s.brightness_contrast.brightness, 0);
    EXPECT_EQ(s.brightness_contrast.contrast, 0);
    // This is the default of the record itself. A layer that has no use_legacy key is read as
    // legacy instead, so the two must not be treated as the same default.
    EXPECT_FALSE(s.brightness_contrast.use_legacy);
    EXPECT_EQ(s.exposure.value, 0);
    EXPECT_EQ(s.exposure.offset, 0);
    EXPECT_EQ(s.exposure.gamma, 100);

    EXPECT_FALSE(s.channel_mixer.monochrome);
    expect_row(s.channel_mixer.red, 100, 0, 0, 0);
    expect_row(s.channel_mixer.green, 0, 100, 0, 0);
    expect_row(s.channel_mixer.blue, 0, 0, 100, 0);
    // The gray weights add up to 100, so a neutral colour keeps its brightness in a monochrome
    // mix.
    expect_row(s.channel_mixer.gray, 40, 40, 20, 0);
    EXPECT_FALSE(s.channel_mixer.inks.has_value());
    const ChannelMixerInks inks;
    EXPECT_EQ(inks.red_from_black, 0);
    EXPECT_EQ(inks.green_from_black, 0);
    EXPECT_EQ(inks.blue_from_black, 0);
    // Black passes through in full and nothing crosses between black and the colours, so freshly
    // added inks change nothing.
    EXPECT_EQ(inks.black_from_black, 100);
    expect_row(inks.black, 0, 0, 0, 0);

    EXPECT_EQ(s.photo_filter.lab_l, 6719);
    EXPECT_EQ(s.photo_filter.lab_a, 3314);
    EXPECT_EQ(s.photo_filter.lab_b, 7279);
    EXPECT_EQ(s.photo_filter.density, 25);
    EXPECT_TRUE(s.photo_filter.preserve_luminosity);

    EXPECT_EQ(s.gradient_map.gradient, GradientMapAdjustment::default_gradient_map_gradient());

    EXPECT_EQ(s.black_white.weights, (std::array<std::int32_t, 6>{40, 60, 40, 60, 20, 80}));
    EXPECT_FALSE(s.black_white.tint);
    EXPECT_EQ(s.black_white.tint_color, (RgbColor{225, 211, 179}));

    EXPECT_EQ(s.color_lookup.table, nullptr);
    EXPECT_TRUE(s.color_lookup.name.empty());

    EXPECT_FALSE(s.selective_color.absolute);
    for (const SelectiveColorCorrection& c : s.selective_color.corrections) {
        // The bitwise OR of integers is 0 only when each of them is 0, negative values included,
        // so one check covers the four fields. The vibrance and band checks use the same trick.
        EXPECT_EQ(c.cyan | c.magenta | c.yellow | c.black, 0);
    }

    EXPECT_EQ(s.vibrance.vibrance | s.vibrance.saturation | s.vibrance.temperature |
                  s.vibrance.tint,
              0);
    EXPECT_FALSE(s.vibrance.color_and_vibrance);

    EXPECT_EQ(s.ink_space, nullptr);
    EXPECT_EQ(s.native_gradient_map, nullptr);
}

TEST(AdjustmentSettings, DefaultHueSaturationBands) {
    // Columns are ramp start, full start, full end and ramp end, in degrees. Neighbouring bands
    // overlap by one ramp: band 0 fades out from 15 to 45 while band 1 fades in over the same
    // range. Band 0 also crosses zero, with its full part running from 345 through 0 to 15, and
    // band 5 ends on the 315 to 345 ramp where band 0 begins.
    const int expected[6][4] = {{315, 345, 15, 45},   {15, 45, 75, 105},   {75, 105, 135, 165},
                                {135, 165, 195, 225}, {195, 225, 255, 285}, {255, 285, 315, 345}};
    const AdjustmentSettings s;
    ASSERT_EQ(s.hue_saturation.bands.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const HueSaturationBand& b = s.hue_saturation.bands[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.ramp_start, expected[i][0]);
        EXPECT_EQ(b.full_start, expected[i][1]);
        EXPECT_EQ(b.full_end, expected[i][2]);
        EXPECT_EQ(b.ramp_end, expected[i][3]);
        EXPECT_EQ(b.hue_shift | b.saturation_delta | b.lightness_delta, 0);
    }
}

// The numbers are compared exactly, which works because 0, 0.5, 1 and 90 have exact float
// representations. Both stop lists are checked for size with ASSERT before they are indexed.
TEST(AdjustmentSettings, DefaultGradientMapGradient) {
    const LayerStyleGradient g = GradientMapAdjustment::default_gradient_map_gradient();
    EXPECT_EQ(g.definition.name, "Black, White");
    EXPECT_EQ(g.definition.form, GradientForm::solid);
    EXPECT_EQ(g.definition.smoothness, 4096);
    ASSERT_EQ(g.definition.color_stops.size(), 2u);
    EXPECT_EQ(g.definition.color_stops[0].location, 0.0f);
    EXPECT_EQ(g.definition.color_stops[0].color, (RgbColor{0, 0, 0}));
    EXPECT_EQ(g.definition.color_stops[1].location, 1.0f);
    EXPECT_EQ(g.definition.color_stops[1].color, (RgbColor{255, 255, 255}));
    for (const GradientColorStop& stop : g.definition.color_stops) {
        EXPECT_EQ(stop.midpoint, 0.5f);
        EXPECT_EQ(stop.kind, GradientColorStopKind::color);
        EXPECT_EQ(stop.intensity, 0.0f);
    }
    ASSERT_EQ(g.definition.alpha_stops.size(), 2u);
    EXPECT_EQ(g.definition.alpha_stops[0].location, 0.0f);
    EXPECT_EQ(g.definition.alpha_stops[1].location, 1.0f);
    for (const GradientAlphaStop& stop : g.definition.alpha_stops) {
        EXPECT_EQ(stop.opacity, 1.0f);
        EXPECT_EQ(stop.midpoint, 0.5f);
    }
    EXPECT_EQ(g.type, LayerStyleGradientType::linear);
    EXPECT_EQ(g.angle_degrees, 90.0f);
    EXPECT_EQ(g.scale, 1.0f);
    EXPECT_FALSE(g.reverse);
    EXPECT_FALSE(g.dither);
    EXPECT_EQ(g.interpolation, GradientInterpolationMethod::classic);
    EXPECT_TRUE(g.align_with_layer);
    EXPECT_EQ(g.offset_x_percent, 0.0f);
    EXPECT_EQ(g.offset_y_percent, 0.0f);
}

// A copied settings value shares the lookup table through its shared_ptr but owns its curve
// points. Adding a point to b therefore leaves a's list at two points, while both still refer to
// one table.
TEST(AdjustmentSettings, CopySharesTableAndDuplicatesLists) {
    AdjustmentSettings a;
    auto table = std::make_shared<ColorLookupTable>();
    table->name = "lut0123456789abcdef";
    a.color_lookup.table = table;
    AdjustmentSettings b = a;
    EXPECT_EQ(b.color_lookup.table.get(), table.get());
    b.curves.rgb.push_back({128, 140});
    EXPECT_EQ(a.curves.rgb.size(), 2u);
}

TEST(LevelsAdjustmentEquality, EveryFieldCounts) {
    // One edit for each part that the comparison has to reach: two fields of the master record,
    // the channel, and one field in each of the other four records.
    const std::vector<std::function<void(LevelsAdjustment&)>> edits = {
        [](LevelsAdjustment& l) { l.master.black_input = 1; },
        [](LevelsAdjustment& l) { l.master.white_output = 254; },
        [](LevelsAdjustment& l) { l.channel = LevelsChannel::blue; },
        [](LevelsAdjustment& l) { l.red.gamma_percent = 120; },
        [](LevelsAdjustment& l) { l.green.white_input = 200; },
        [](LevelsAdjustment& l) { l.blue.black_output = 3; },
        [](LevelsAdjustment& l) { l.black_ink.white_output = 10; },
    };
    EXPECT_TRUE(LevelsAdjustment{} == LevelsAdjustment{});
    for (std::size_t i = 0; i < edits.size(); ++i) {
        // A fresh value for each edit, so that a difference left by an earlier edit cannot make a
        // later one pass.
        LevelsAdjustment changed;
        edits[i](changed);
        EXPECT_FALSE(changed == LevelsAdjustment{}) << "edit " << i;
    }
}

TEST(CurvesAdjustmentEquality, ListsComparedPointByPoint) {
    EXPECT_TRUE(CurvesAdjustment{} == CurvesAdjustment{});
    // Covers a changed output, a changed input, a longer list, a shorter list and a replaced
    // point. The inserted point (128, 128) lies on the straight line between the ends, yet the
    // lists must differ: stored points are compared, not the shape they describe. The longer and
    // shorter lists also mean that lengths have to be compared along with the points.
    const std::vector<std::function<void(CurvesAdjustment&)>> edits = {
        [](CurvesAdjustment& c) { c.rgb[1].output = 250; },
        [](CurvesAdjustment& c) { c.red.insert(c.red.begin() + 1, {128, 128}); },
        [](CurvesAdjustment& c) { c.green[0].input = 1; },
        [](CurvesAdjustment& c) { c.blue.pop_back(); },
        [](CurvesAdjustment& c) { c.black[1] = {254, 255}; },
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        CurvesAdjustment changed;
        edits[i](changed);
        EXPECT_FALSE(changed == CurvesAdjustment{}) << "edit " << i;
    }
}

TEST(ChannelMixerAdjustmentEquality, Cases) {
    struct Case {
        const char* what;
        std::function<void(ChannelMixerAdjustment&)> edit;
        bool equal_to_default;
    };
    // The "inks added" case assigns default inks, which have no effect on the mix. They still
    // count as a difference, because having inks and having none are separate states and are
    // stored differently.
    const std::vector<Case> cases = {
        {"unchanged", [](ChannelMixerAdjustment&) {}, true},
        {"red weight", [](ChannelMixerAdjustment& m) { m.red.from_green = 1; }, false},
        {"green constant", [](ChannelMixerAdjustment& m) { m.green.constant = -5; }, false},
        {"blue weight", [](ChannelMixerAdjustment& m) { m.blue.from_blue = 99; }, false},
        {"monochrome flag", [](ChannelMixerAdjustment& m) { m.monochrome = true; }, false},
        // Stored and written back even while it has no effect.
        {"gray row of a colour mixer", [](ChannelMixerAdjustment& m) { m.gray.from_red = 70; },
         false},
        {"inks added", [](ChannelMixerAdjustment& m) { m.inks = ChannelMixerInks{}; }, false},
    };
    for (const Case& c : cases) {
        ChannelMixerAdjustment changed;
        c.edit(changed);
        EXPECT_EQ(changed == ChannelMixerAdjustment{}, c.equal_to_default) << c.what;
    }

    ChannelMixerAdjustment mono_a;
    mono_a.monochrome = true;
    ChannelMixerAdjustment mono_b = mono_a;
    EXPECT_TRUE(mono_a == mono_b);
    // The default gray weight from blue is 20, so this is the smallest possible change. It shows
    // that the gray row is compared when both mixers are monochrome as well.
    mono_b.gray.from_blue = 21;
    EXPECT_FALSE(mono_a == mono_b);

    ChannelMixerAdjustment inks_a;
    inks_a.inks = ChannelMixerInks{};
    ChannelMixerAdjustment inks_b = inks_a;
    EXPECT_TRUE(inks_a == inks_b);
    // The optional holds its inks by value, so this edit changes only the copy and inks_a keeps
    // its constant of 0.
    inks_b.inks->black.constant = 4;
    EXPECT_FALSE(inks_a == inks_b);
    // Puts inks_b back to equal first, so the next check depends on black_from_black alone.
    inks_b = inks_a;
    inks_b.inks->black_from_black = 90;
    EXPECT_FALSE(inks_a == inks_b);
}

TEST(AdjustmentKinds, PlaceholderKindsOfPsdBlocks) {
    struct Case {
        const char* key;
        const char* word;  // null: no placeholder
    };
    // Keys must match exactly in length and case: "vib", "vibAx" and "VIBA" find nothing. "levl"
    // is a well-formed key that has no placeholder word, so a null result does not mean that the
    // key was malformed.
    const Case cases[] = {{"clrd", "clarity_dehaze"}, {"grnA", "grain"},
                          {"vibA", "vibrance"},       {"blwh", "black_white"},
                          {"phfl", "photo_filter"},   {"mixr", "channel_mixer"},
                          {"grdm", "gradient_map"},   {"clrL", "color_lookup"},
                          {"selc", "selective_color"}, {"vib", nullptr},
                          {"vibAx", nullptr},         {"VIBA", nullptr},
                          {"levl", nullptr},          {"", nullptr}};
    for (const Case& c : cases) {
        const char* word = photoshop_placeholder_adjustment_kind(c.key);
        // Handled apart from the text comparison, so that a missing word is checked as a null
        // pointer, not as an empty string.
        if (c.word == nullptr) {
            EXPECT_EQ(word, nullptr) << c.key;
        } else {
            EXPECT_STREQ(word, c.word) << c.key;
        }
    }
}

TEST(ColorLookupAdjustmentEquality, TableNameAndStoredName) {
    auto table_a = std::make_shared<ColorLookupTable>();
    table_a->name = "lut00000000000000aa";
    // A separate object with the same name. It must compare equal to table_a, which rules out
    // comparing the pointers.
    auto table_a_again = std::make_shared<ColorLookupTable>(*table_a);
    table_a_again->size = 3;  // only the identifying text counts
    auto table_b = std::make_shared<ColorLookupTable>();
    table_b->name = "lut00000000000000bb";
    auto unnamed = std::make_shared<ColorLookupTable>();

    struct Case {
        std::shared_ptr<const ColorLookupTable> table_x;
        std::string name_x;
        std::shared_ptr<const ColorLookupTable> table_y;
        std::string name_y;
        bool equal;
    };
    const std::vector<Case> cases = {
        {nullptr, "", nullptr, "", true},
        {table_a, "look", table_a_again, "look", true},
        {table_a, "look", table_b, "look", false},
        {table_a, "look", table_a, "Look", false},
        {table_a, "", nullptr, "", false},
        // A table with an empty name reads like no table at all.
        {unnamed, "x", nullptr, "x", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Built in member order, first the table, then the display name. Both take part in
        // equality, and the display name is case-sensitive: "look" and "Look" differ.
        const ColorLookupAdjustment x{c.table_x, c.name_x};
        const ColorLookupAdjustment y{c.table_y, c.name_y};
        EXPECT_EQ(x == y, c.equal) << "case " << i;
        // Repeats the comparison with the sides swapped, since a case with a table on only one
        // side could be handled differently depending on which side it is.
        EXPECT_EQ(y == x, c.equal) << "case " << i;
    }
}

TEST(AdjustmentKinds, KeyWordsAndDisplayNames) {
    struct Case {
        // A plain number rather than the enum, so the table can also hold values that have no
        // enumerator.
        std::uint32_t kind;
        const char* key;
        const char* display;
    };
    // The last two rows lie outside the 16 kinds. Their key falls back to "levels", so there is
    // still a usable word to store, but the display name becomes the neutral "Adjustment" and not
    // "Levels".
    const Case cases[] = {{0, "levels", "Levels"},
                          {2, "hue_saturation", "Hue/Saturation"},
                          {7, "brightness_contrast", "Brightness/Contrast"},
                          {12, "black_white", "Black & White"},
                          {15, "vibrance", "Vibrance"},
                          {16, "levels", "Adjustment"},
                          {0xFFFFFFFFu, "levels", "Adjustment"}};
    for (const Case& c : cases) {
        const auto kind = static_cast<AdjustmentKind>(c.kind);
        EXPECT_EQ(adjustment_kind_key(kind), c.key);
        EXPECT_EQ(adjustment_display_name(kind), c.display);
    }
    // Each valid kind must survive the trip to its word and back, so no two kinds may share a
    // word. Kind 16 is left out because its word, "levels", leads back to kind 0.
    for (std::uint32_t k = 0; k < 16; ++k) {
        const auto kind = static_cast<AdjustmentKind>(k);
        EXPECT_EQ(adjustment_kind_from_key(adjustment_kind_key(kind)), kind);
    }
    // Words are matched whole and case-sensitively. Unlike the lookup from kind to word, this
    // direction has no fallback: unknown text gives an empty result, and the caller has to handle
    // it.
    for (const char* text : {"Levels", "levels ", "", "curve"}) {
        EXPECT_FALSE(adjustment_kind_from_key(text)) << text;
    }
}

}  // namespace
}  // namespace velmor
