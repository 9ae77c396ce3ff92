/*
 * Checks how adjustment settings are stored as text in a layer's metadata map and read back.
 * Helpers build layers from short key/value lists or from one filled settings value; the tests
 * then go through the writer, configure_adjustment_layer, or feed hand-written text straight to
 * the reader, adjustment_settings_from_layer. The reader insists on a known type word, while other
 * unusable text in these cases leaves a fallback value in place. Ink spaces and lookup tables
 * travel by name, so getting the objects back depends on shared registries that must hold them at
 * the time of reading.
 */
#include "core/adjust/adjustment_metadata.h"

#include "core/adjust/color_lookup_registry.h"
#include "core/color/icc_transform.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmor {
namespace {

using Points = std::vector<CurveControlPoint>;
using Metadata = std::map<std::string, std::string>;

// Carries no metadata, so it has the right layer kind but is not yet a working adjustment:
// layer_is_adjustment stays false until a type word is stored.
Layer adjustment_layer() {
    return Layer(1, "Adjustment", LayerKind::adjustment);
}

// Adds the "velmor.adjustment." prefix, so callers pass the short key. Checks that look into
// layer.metadata() directly must spell out the full key instead.
Layer layer_with(const Metadata& values) {
    Layer layer = adjustment_layer();
    for (const auto& [key, value] : values) {
        layer.metadata()["velmor.adjustment." + key] = value;
    }
    return layer;
}

// EXPECT_TRUE does not stop the test, so value_or supplies defaults when the reader refuses the
// layer. The caller's own comparisons then run on those defaults instead of dereferencing an empty
// optional.
AdjustmentSettings read(const Metadata& values) {
    const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer_with(values));
    EXPECT_TRUE(settings);
    return settings.value_or(AdjustmentSettings{});
}

// Returns what the registry finds under the name, not the local pointer. The reader also resolves
// ink spaces by name, so tests can compare the two pointers for identity.
std::shared_ptr<const InkSpace> gray_ink_space(const std::string& name) {
    auto space = std::make_shared<InkSpace>();
    space->name = name;
    space->gray_to_rgb.assign(768, 7);
    space->rgb_to_gray.assign(256, 9);
    register_ink_space(space);
    return find_ink_space(name);
}

// Every record away from its defaults, within its ranges.
AdjustmentSettings rich_settings(AdjustmentKind kind) {
    AdjustmentSettings s;
    s.kind = kind;
    s.levels.master = {10, 245, 125, 5, 250};
    // A channel other than composite, so losing the stored channel word shows up when the levels
    // records are compared.
    s.levels.channel = LevelsChannel::green;
    s.levels.red = {20, 235, 80, 0, 255};
    // The white input sits just one above the black input, the closest pair the writer's clamping
    // leaves alone.
    s.levels.green = {1, 2, 10, 3, 4};
    s.levels.blue = {0, 200, 150, 30, 255};
    // Four points, none of them at input 128. A layer of another kind cannot keep this list and
    // gives back three points at 0, 128 and 255 instead. The green curve is left at its default,
    // which is why its stored list is expected to be "0:0;255:255".
    s.curves.rgb = {{0, 0}, {64, 48}, {192, 208}, {255, 255}};
    s.curves.red = {{0, 20}, {255, 235}};
    s.curves.blue = {{0, 0}, {128, 160}, {255, 255}};
    s.hue_saturation = {30, -20, 10, true, 200, 60, -30, default_hue_saturation_bands()};
    s.hue_saturation.bands[2] = {70, 100, 140, 170, -10, 15, 5};
    // The order is midtones, shadows, highlights: -15 is read back as midtones.magenta_green, -10
    // as shadows.cyan_red and -25 as highlights.yellow_blue.
    s.color_balance = {{20, -15, 10}, {-10, 5, 0}, {0, 0, -25}, true};
    s.posterize.levels = 5;
    s.threshold.level = 100;
    // Brightness 120 survives only because use_legacy is false; in legacy mode it would be cut to
    // 100 and the round trip would not match.
    s.brightness_contrast = {120, -40, false};
    s.exposure = {50, -1250, 125};
    s.channel_mixer.monochrome = true;
    s.channel_mixer.red = {80, 20, 0, 0};
    s.channel_mixer.blue = {10, 0, 90, 5};
    s.channel_mixer.gray = {30, 30, 40, -2};
    s.channel_mixer.inks = ChannelMixerInks{1, 2, 3, 90, {4, 5, 6, 7}};
    s.photo_filter = {5000, -200, 3000, 60, false};
    s.gradient_map.gradient.definition.name = "Navy to Orange";
    // Indexing stop 1 relies on the default gradient having two colour stops.
    s.gradient_map.gradient.definition.color_stops[1].color = RgbColor{255, 160, 0};
    s.gradient_map.gradient.reverse = true;
    s.gradient_map.gradient.interpolation = GradientInterpolationMethod::smooth;
    s.black_white = {{-10, 50, 300, 0, -200, 100}, true, RgbColor{1, 2, 3}};
    s.color_lookup.name = "Look";
    s.selective_color.absolute = true;
    s.selective_color.corrections[0] = {10, -5, 0, 0};
    // Index 8 is the last of the nine corrections and its black value the last of their 36
    // numbers, so a list that is cut short or shifted is noticed here.
    s.selective_color.corrections[8] = {0, 0, 0, 12};
    s.vibrance = {30, -10, 5, -5, true};
    return s;
}

// With nothing but a type word, the result is not quite a default-constructed AdjustmentSettings.
// Two values differ: brightness/contrast reads as legacy, although the record itself starts with
// use_legacy false, and the composite curve comes from the three legacy outputs and so has a
// middle point, where the record starts with two points.
TEST(AdjustmentMetadata, OnlyTheTypeReadsAsDefaults) {
    const AdjustmentSettings s = read({{"type", "invert"}});
    EXPECT_EQ(s.kind, AdjustmentKind::invert);
    EXPECT_TRUE(s.brightness_contrast.use_legacy);
    EXPECT_EQ(s.curves.rgb, (Points{{0, 0}, {128, 128}, {255, 255}}));
    const AdjustmentSettings defaults;
    EXPECT_EQ(s.curves.red, defaults.curves.red);
    EXPECT_EQ(s.curves.black, defaults.curves.black);
    EXPECT_EQ(s.levels, defaults.levels);
    EXPECT_EQ(s.channel_mixer, defaults.channel_mixer);
    EXPECT_EQ(s.hue_saturation.colorize_saturation, 25);
    EXPECT_EQ(s.photo_filter.lab_l, 6719);
    EXPECT_TRUE(s.photo_filter.preserve_luminosity);
    EXPECT_EQ(s.gradient_map.gradient, defaults.gradient_map.gradient);
    EXPECT_EQ(s.black_white.tint_color, defaults.black_white.tint_color);
    EXPECT_EQ(s.posterize.levels, 4);
    EXPECT_EQ(s.threshold.level, 128);
    EXPECT_EQ(s.exposure.gamma, 100);
    EXPECT_EQ(s.ink_space, nullptr);
}

// The word must match exactly: case, a missing letter, a trailing space or a number in its place
// each make the reader return nothing. A layer without the key is refused as well.
TEST(AdjustmentMetadata, TypeMustBeAKindWord) {
    for (const char* type : {"Curves", "curve", "", "levels ", "4"}) {
        EXPECT_FALSE(adjustment_settings_from_layer(layer_with({{"type", type}}))) << type;
    }
    EXPECT_FALSE(adjustment_settings_from_layer(adjustment_layer()));
    // The layer's kind is not looked at by the reader, but it is by the test.
    Layer pixel(2, "Pixels", PixelBuffer(1, 1, PixelFormat::rgba8()));
    pixel.metadata()["velmor.adjustment.type"] = "curves";
    // The two functions ask different things. The reader needs only the type word, so it accepts a
    // pixel layer; layer_is_adjustment needs the layer kind and the type word together, as the two
    // checks after it show.
    EXPECT_TRUE(adjustment_settings_from_layer(pixel));
    EXPECT_FALSE(layer_is_adjustment(pixel));
    EXPECT_TRUE(layer_is_adjustment(layer_with({{"type", "curves"}})));
    EXPECT_FALSE(layer_is_adjustment(adjustment_layer()));
}

TEST(AdjustmentMetadata, PlaceholderKindIsReadAsStored) {
    Layer layer = adjustment_layer();
    EXPECT_TRUE(adjustment_placeholder_kind(layer).empty());
    layer.metadata()["velmor.adjustment.placeholder_kind"] = "color_vibrance";
    EXPECT_EQ(adjustment_placeholder_kind(layer), "color_vibrance");
    // A placeholder is no settings: the layer stays inert.
    EXPECT_FALSE(layer_is_adjustment(layer));
}

// The kinds are chosen for how curves are stored: a curves layer keeps its full point lists, while
// levels and vibrance layers keep only legacy outputs. The other records are expected back
// whatever the kind is, since a layer stores them alongside the active one.
TEST(AdjustmentMetadata, WritingIsIdempotentAndReadsBack) {
    for (const AdjustmentKind kind : {AdjustmentKind::curves, AdjustmentKind::levels, AdjustmentKind::vibrance}) {
        const AdjustmentSettings written = rich_settings(kind);
        Layer layer = adjustment_layer();
        configure_adjustment_layer(layer, written);
        // A copy, not a reference, so the second write is compared with the state after the first.
        const Metadata once = layer.metadata();
        configure_adjustment_layer(layer, written);
        EXPECT_EQ(layer.metadata(), once);

        // value() throws when the layer is refused, which ends the test here instead of letting
        // the checks below run on nothing.
        const AdjustmentSettings s = adjustment_settings_from_layer(layer).value();
        EXPECT_EQ(s.kind, kind);
        EXPECT_EQ(s.levels, written.levels);
        EXPECT_EQ(s.hue_saturation.hue_shift, 30);
        EXPECT_EQ(s.hue_saturation.colorize_hue, 200);
        EXPECT_EQ(s.hue_saturation.bands[2].full_end, 140);
        EXPECT_EQ(s.color_balance.shadows.cyan_red, -10);
        EXPECT_EQ(s.color_balance.highlights.yellow_blue, -25);
        EXPECT_EQ(s.color_balance.midtones.magenta_green, -15);
        EXPECT_EQ(s.channel_mixer, written.channel_mixer);
        EXPECT_EQ(s.photo_filter.lab_a, -200);
        EXPECT_EQ(s.photo_filter.density, 60);
        EXPECT_FALSE(s.photo_filter.preserve_luminosity);
        EXPECT_EQ(s.gradient_map.gradient, written.gradient_map.gradient);
        EXPECT_EQ(s.black_white.weights, written.black_white.weights);
        EXPECT_EQ(s.black_white.tint_color, (RgbColor{1, 2, 3}));
        EXPECT_EQ(s.color_lookup, written.color_lookup);
        EXPECT_TRUE(s.selective_color.absolute);
        EXPECT_EQ(s.selective_color.corrections[8].black, 12);
        EXPECT_TRUE(s.vibrance.color_and_vibrance);
        EXPECT_EQ(s.vibrance.temperature, 5);
        EXPECT_EQ(s.posterize.levels, 5);
        EXPECT_EQ(s.exposure.offset, -1250);
        EXPECT_EQ(s.brightness_contrast.brightness, 120);
        EXPECT_FALSE(s.brightness_contrast.use_legacy);
        if (kind == AdjustmentKind::curves) {
            EXPECT_EQ(s.curves, written.curves);
        } else {
            // Other kinds keep only the composite curve's outputs at 0, 128, 255.
            EXPECT_EQ(s.curves.red, (Points{{0, 0}, {255, 255}}));
            EXPECT_EQ(s.curves.rgb.size(), 3u);
        }

        // What was read writes the same map again.
        Layer again = adjustment_layer();
        // Holds for the reduced curves too: the curve read back has its points at exactly 0, 128
        // and 255, so taking the legacy outputs from it yields the numbers already stored.
        configure_adjustment_layer(again, s);
        EXPECT_EQ(again.metadata(), once);
    }
}

// Looks at the stored strings rather than reading them back, so the limits are shown to apply in
// the writer. Otherwise the reader's own clamping could hide a value that was written out of
// range.
TEST(AdjustmentMetadata, ValuesAreClampedOnTheWay) {
    AdjustmentSettings s;
    // Black input 300 is cut to 254, leaving room for a white input above it. White input 10 is
    // then below black and is raised to 255, one above it.
    s.levels.red = {300, 10, 100, 0, 255};
    // This hue is an angle and wraps, so 360 is stored as 0. The hue shift on the next line is an
    // amount and is limited, so 500 is stored as 180.
    s.hue_saturation.colorize_hue = 360;
    s.hue_saturation.hue_shift = 500;
    // Legacy mode limits brightness to 100; the same 140 is accepted when use_legacy is false.
    s.brightness_contrast = {140, 140, true};
    s.posterize.levels = 1;
    // One past the last kind. It is written as "levels", so the layer still gets a type word the
    // reader accepts.
    s.kind = static_cast<AdjustmentKind>(16);
    Layer layer = adjustment_layer();
    configure_adjustment_layer(layer, s);
    const Metadata& m = layer.metadata();
    EXPECT_EQ(m.at("velmor.adjustment.type"), "levels");
    EXPECT_EQ(m.at("velmor.adjustment.levels.red.black_input"), "254");
    EXPECT_EQ(m.at("velmor.adjustment.levels.red.white_input"), "255");
    EXPECT_EQ(m.at("velmor.adjustment.hue_saturation.colorize_hue"), "0");
    EXPECT_EQ(m.at("velmor.adjustment.hue_saturation.hue_shift"), "180");
    EXPECT_EQ(m.at("velmor.adjustment.brightness_contrast.brightness"), "100");
    EXPECT_EQ(m.at("velmor.adjustment.posterize.levels"), "2");
    EXPECT_EQ(m.at("velmor.adjustment.levels.channel"), "rgb");
    // Three parts split by '|'. The first holds interpolation, reverse, dither and smoothness. The
    // second holds colour stops as location, midpoint percent, red, green, blue, and the third
    // alpha stops as location, midpoint percent, opacity. Locations run from 0 to 4096, so 4096
    // stands for 1.0, and opacity runs to 255.
    EXPECT_EQ(m.at("velmor.adjustment.gradient_map.gradient"),
              "0;0;0;4096|0,50,0,0,0;4096,50,255,255,255|0,50,255;4096,50,255");
    // A missing table still writes its key, with empty text, whereas a missing ink space writes no
    // key and the point lists are written for curves layers only.
    EXPECT_EQ(m.at("velmor.adjustment.color_lookup.table"), "");
    EXPECT_FALSE(m.contains("velmor.adjustment.ink_space"));
    EXPECT_FALSE(m.contains("velmor.adjustment.curves.rgb.points"));
}

TEST(AdjustmentMetadata, PointListsBelongToCurvesLayersOnly) {
    Layer layer = adjustment_layer();
    configure_adjustment_layer(layer, rich_settings(AdjustmentKind::curves));
    EXPECT_EQ(layer.metadata().at("velmor.adjustment.curves.rgb.points"), "0:0;64:48;192:208;255:255");
    EXPECT_EQ(layer.metadata().at("velmor.adjustment.curves.green.points"), "0:0;255:255");
    // The same layer is rewritten as another kind. The writer has to erase the old lists, because
    // lists left behind would describe curves that the new settings no longer carry in full.
    configure_adjustment_layer(layer, rich_settings(AdjustmentKind::levels));
    for (const char* channel : {"rgb", "red", "green", "blue"}) {
        EXPECT_FALSE(layer.metadata().contains(std::string("velmor.adjustment.curves.") + channel + ".points"));
    }
    const AdjustmentSettings s = adjustment_settings_from_layer(layer).value();
    // The legacy outputs of the composite curve (0, 0), (64, 48), (192, 208), (255, 255).
    EXPECT_EQ(s.curves.rgb.front(), (CurveControlPoint{0, 0}));
    EXPECT_EQ(s.curves.rgb.back(), (CurveControlPoint{255, 255}));
    EXPECT_EQ(s.curves.rgb[1].input, 128);
}

// The rgb, red, green and blue lists count only together. Here the blue list ends in a stray ';',
// so the valid rgb list is dropped for the legacy outputs 10, 100 and 250, and red returns to the
// identity line. The black list, though well formed, is ignored with them.
TEST(AdjustmentMetadata, OneBadPointListFallsBackToTheLegacyCurve) {
    const AdjustmentSettings s = read({{"type", "curves"},
                                       {"curves.shadow_output", "10"},
                                       {"curves.midtone_output", "100"},
                                       {"curves.highlight_output", "250"},
                                       {"curves.rgb.points", "0:0;255:200"},
                                       {"curves.red.points", "0:0;255:200"},
                                       {"curves.green.points", "0:0;255:200"},
                                       {"curves.blue.points", "0:0;255:200;"},
                                       {"curves.black.points", "0:50;255:255"}});
    EXPECT_EQ(s.curves.rgb, (Points{{0, 10}, {128, 100}, {255, 250}}));
    EXPECT_EQ(s.curves.red, (Points{{0, 0}, {255, 255}}));
    EXPECT_EQ(s.curves.black, (Points{{0, 0}, {255, 255}}));

    // The same kind of input with all the colour lists well formed: now each list is used, and the
    // black list is read even though no ink space is named.
    const AdjustmentSettings all = read({{"type", "curves"},
                                         {"curves.rgb.points", "0:0;255:200"},
                                         {"curves.red.points", "0:5;255:255"},
                                         {"curves.green.points", "0:0;255:255"},
                                         {"curves.blue.points", "0:0;255:255"},
                                         {"curves.black.points", "0:50;255:255"}});
    EXPECT_EQ(all.curves.red, (Points{{0, 5}, {255, 255}}));
    EXPECT_EQ(all.curves.black, (Points{{0, 50}, {255, 255}}));
}

TEST(AdjustmentMetadata, InkSpaceValuesTravelAndStay) {
    AdjustmentSettings s = rich_settings(AdjustmentKind::curves);
    s.ink_space = gray_ink_space("gray-test-metadata");
    s.levels.black_ink = {5, 250, 90, 10, 245};
    s.curves.black = {{0, 30}, {255, 225}};
    Layer layer = adjustment_layer();
    configure_adjustment_layer(layer, s);
    EXPECT_EQ(layer.metadata().at("velmor.adjustment.ink_space"), "gray-test-metadata");
    EXPECT_EQ(layer.metadata().at("velmor.adjustment.curves.black.points"), "0:30;255:225");
    const AdjustmentSettings read_back = adjustment_settings_from_layer(layer).value();
    // Compares pointers: the layer holds only the name, and the reader finds the registered object
    // through it.
    EXPECT_EQ(read_back.ink_space, s.ink_space);
    EXPECT_EQ(read_back.levels.black_ink, s.levels.black_ink);
    EXPECT_EQ(read_back.curves.black, s.curves.black);

    // Settings without an ink space leave the earlier ink values in place.
    AdjustmentSettings plain = rich_settings(AdjustmentKind::curves);
    // The writer skips the ink keys when ink_space is null instead of erasing them. A caller that
    // wants them gone cannot get there by writing settings without an ink space. Mixer inks behave
    // the other way, as MixerInksAreRemovedWhenAbsent shows.
    configure_adjustment_layer(layer, plain);
    const AdjustmentSettings kept = adjustment_settings_from_layer(layer).value();
    EXPECT_EQ(kept.ink_space, s.ink_space);
    EXPECT_EQ(kept.curves.black, s.curves.black);

    // An unregistered name does not make the layer unreadable; only the pointer stays null.
    EXPECT_EQ(read({{"type", "levels"}, {"ink_space", "never-registered"}}).ink_space, nullptr);
}

TEST(AdjustmentMetadata, MixerInksAreRemovedWhenAbsent) {
    Layer layer = layer_with({{"channel_mixer.inks", "0;0;0;100;0;0;0;0"}});
    // First shows that this text is readable as inks, so the key checked below disappears because
    // the writer erased it and not because it was unusable.
    EXPECT_TRUE(adjustment_settings_from_layer(layer_with({{"type", "channel_mixer"},
                                                           {"channel_mixer.inks", "0;0;0;100;0;0;0;0"}}))
                    ->channel_mixer.inks);
    AdjustmentSettings s;
    s.kind = AdjustmentKind::channel_mixer;
    configure_adjustment_layer(layer, s);
    EXPECT_FALSE(layer.metadata().contains("velmor.adjustment.channel_mixer.inks"));
}

TEST(AdjustmentMetadata, BrightnessRangesFollowTheModeRead) {
    // No use_legacy key is given, so the value is read as legacy and 140 is cut to 100. With the
    // key at "0" below, 140 is kept, while contrast -70 is cut to -50.
    EXPECT_EQ(read({{"type", "brightness_contrast"}, {"brightness_contrast.brightness", "140"}})
                  .brightness_contrast.brightness,
              100);
    const AdjustmentSettings modern = read({{"type", "brightness_contrast"},
                                            {"brightness_contrast.use_legacy", "0"},
                                            {"brightness_contrast.brightness", "140"},
                                            {"brightness_contrast.contrast", "-70"}});
    EXPECT_EQ(modern.brightness_contrast.brightness, 140);
    EXPECT_EQ(modern.brightness_contrast.contrast, -50);
}

TEST(AdjustmentMetadata, LookupTablesComeBackWhileRegistered) {
    // The display name is stored apart from the table's identifying name, so it is still available
    // when the table cannot be found.
    const AdjustmentSettings missing =
        read({{"type", "color_lookup"}, {"color_lookup.table", "lut0000000000000001"}, {"color_lookup.name", "Film"}});
    EXPECT_EQ(missing.color_lookup.table, nullptr);
    EXPECT_EQ(missing.color_lookup.name, "Film");

    auto table = std::make_shared<ColorLookupTable>();
    table->name = "lut00000000000000aa";
    table->size = 2;
    // A table of size 2 has 2 x 2 x 2 entries of three samples, which makes 24. The broken copy
    // below has 23 and is refused by the registry.
    table->samples.assign(24, 100);
    AdjustmentSettings s;
    s.kind = AdjustmentKind::color_lookup;
    s.color_lookup.table = table;
    Layer layer = adjustment_layer();
    configure_adjustment_layer(layer, s);
    // The test never registers the table itself; writing the layer did that. The registry hands
    // back the same object, not a copy.
    EXPECT_EQ(find_color_lookup_table(table->name), table);
    EXPECT_EQ(adjustment_settings_from_layer(layer)->color_lookup.table, table);

    // An invalid table is not registered, so it does not come back.
    auto broken = std::make_shared<ColorLookupTable>(*table);
    broken->name = "lut00000000000000bb";
    broken->samples.pop_back();
    s.color_lookup.table = broken;
    configure_adjustment_layer(layer, s);
    // The name is written even when registration fails, so the text alone does not prove that a
    // table can be found.
    EXPECT_EQ(layer.metadata().at("velmor.adjustment.color_lookup.table"), broken->name);
    EXPECT_EQ(adjustment_settings_from_layer(layer)->color_lookup.table, nullptr);
}

// The stored text forms, read through the layer reader.
TEST(AdjustmentMetadata, TextForms) {
    struct Case {
        const char* key;
        const char* text;
        std::function<void(const AdjustmentSettings&)> check;
    };
    const AdjustmentSettings defaults;
    // The red, green and blue lists are valid here, so the outcome depends on the rgb text alone.
    // Shadow output 7 marks the fallback: a refused list gives a first point of (0, 7), an
    // accepted one keeps its own.
    const auto curves_read = [](const char* text) {
        return read({{"type", "curves"},
                     {"curves.rgb.points", text},
                     {"curves.red.points", "0:0;255:255"},
                     {"curves.green.points", "0:0;255:255"},
                     {"curves.blue.points", "0:0;255:255"},
                     {"curves.shadow_output", "7"}});
    };
    EXPECT_EQ(curves_read("0:0;255:255").curves.rgb, (Points{{0, 0}, {255, 255}}));
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        twenty += (i ? ";" : "") + std::to_string(i * 10) + ":" + std::to_string(i);
    }
    // Cuts the last of the points 0:0, 10:1 up to 190:19. Nineteen points are accepted and twenty
    // are refused.
    std::string nineteen = twenty.substr(0, twenty.rfind(';'));
    EXPECT_EQ(curves_read(nineteen.c_str()).curves.rgb.size(), 19u);
    // Refused forms: an empty item at either end, a single point, a repeated input, a number
    // outside 0 to 255, a point with one or three numbers, a space, a plus sign, and too many
    // points.
    for (const char* bad : {"0:0;255:255;", "0:0", "0:0;128:140;128:200;255:255", "0:0;300:255", "0:-1;255:255",
                            "0:0;255", "0:0:1;255:255", ";0:0;255:255", "0: 0;255:255", "+0:0;255:255",
                            twenty.c_str()}) {
        EXPECT_EQ(curves_read(bad).curves.rgb.front(), (CurveControlPoint{0, 7})) << bad;
    }

    // Number lists differ in what they tolerate, so each form has its own cases. A trailing ';' is
    // accepted for black_white.weights, tint_color and hue bands but refused for color_balance and
    // photo_filter.lab. A list with the wrong count is refused whole, while a number out of range
    // is usually clamped. A single number may have leading zeros, but a plus sign or an overflow
    // leaves the default. Note that 900 is kept for the master white input and cut to 255 for red.
    const Case cases[] = {
        {"color_balance.shadows", "10;-20;300",
         [](const AdjustmentSettings& s) {
             EXPECT_EQ(s.color_balance.shadows.cyan_red, 10);
             EXPECT_EQ(s.color_balance.shadows.magenta_green, -20);
             EXPECT_EQ(s.color_balance.shadows.yellow_blue, 100);
         }},
        {"color_balance.shadows", "10;-20", [](const AdjustmentSettings& s) { EXPECT_EQ(s.color_balance.shadows.cyan_red, 0); }},
        {"color_balance.shadows", "10;-20;30;",
         [](const AdjustmentSettings& s) { EXPECT_EQ(s.color_balance.shadows.cyan_red, 0); }},
        {"channel_mixer.red", "100;0;0",
         [&](const AdjustmentSettings& s) { EXPECT_EQ(s.channel_mixer.red.from_red, 100); EXPECT_EQ(s.channel_mixer.red.from_green, 0); }},
        {"channel_mixer.gray", "250;0;0;-250",
         [](const AdjustmentSettings& s) {
             EXPECT_EQ(s.channel_mixer.gray.from_red, 200);
             EXPECT_EQ(s.channel_mixer.gray.constant, -200);
         }},
        {"black_white.weights", "1;2;3;4;5;400;",
         [](const AdjustmentSettings& s) {
             EXPECT_EQ(s.black_white.weights, (std::array<std::int32_t, 6>{1, 2, 3, 4, 5, 300}));
         }},
        {"black_white.weights", "1;;2;3;4;5",
         [&](const AdjustmentSettings& s) { EXPECT_EQ(s.black_white.weights, defaults.black_white.weights); }},
        {"black_white.tint_color", "1;2;3;",
         [](const AdjustmentSettings& s) { EXPECT_EQ(s.black_white.tint_color, (RgbColor{1, 2, 3})); }},
        {"hue_saturation.band.0", "-30;345;15;405;200;-150;50",
         [](const AdjustmentSettings& s) {
             // The first four numbers are angles and wrap: -30 becomes 330 and 405 becomes 45. The
             // last three are amounts and are clamped: 200 to 180 and -150 to -100, while 50
             // stays.
             const HueSaturationBand& b = s.hue_saturation.bands[0];
             EXPECT_EQ(b.ramp_start, 330);
             EXPECT_EQ(b.ramp_end, 45);
             EXPECT_EQ(b.hue_shift, 180);
             EXPECT_EQ(b.saturation_delta, -100);
             EXPECT_EQ(b.lightness_delta, 50);
         }},
        {"hue_saturation.band.5", "1;2;3;4;5;6;7;",
         [](const AdjustmentSettings& s) { EXPECT_EQ(s.hue_saturation.bands[5].lightness_delta, 7); }},
        {"hue_saturation.band.5", "1;2;3;4;5;6;7;8",
         [&](const AdjustmentSettings& s) {
             EXPECT_EQ(s.hue_saturation.bands[5].ramp_start, defaults.hue_saturation.bands[5].ramp_start);
         }},
        {"photo_filter.lab", "5000;0;0;",
         [](const AdjustmentSettings& s) {
             EXPECT_EQ(s.photo_filter.lab_l, 6719);
             EXPECT_EQ(s.photo_filter.lab_b, 7279);
         }},
        {"photo_filter.lab", "20000;-20000;100",
         [](const AdjustmentSettings& s) {
             EXPECT_EQ(s.photo_filter.lab_l, 10000);
             EXPECT_EQ(s.photo_filter.lab_a, -12800);
         }},
        {"gradient_map.gradient", "0;0;0;4096||",
         [&](const AdjustmentSettings& s) {
             // A gradient without colour stops is refused as a whole; the next case shows that
             // missing alpha stops are allowed.
             EXPECT_EQ(s.gradient_map.gradient, defaults.gradient_map.gradient);
         }},
        {"gradient_map.gradient", "9;1;0;5000|0,50,10,20,30|",
         [](const AdjustmentSettings& s) {
             // Interpolation 9 is taken as stripes and smoothness 5000 is cut to 4096. This text
             // has no field for a name, so the default gradient's name remains.
             const LayerStyleGradient& g = s.gradient_map.gradient;
             EXPECT_EQ(g.interpolation, GradientInterpolationMethod::stripes);
             EXPECT_TRUE(g.reverse);
             EXPECT_FALSE(g.dither);
             EXPECT_EQ(g.definition.smoothness, 4096);
             ASSERT_EQ(g.definition.color_stops.size(), 1u);
             EXPECT_EQ(g.definition.color_stops[0].location, 0.0f);
             EXPECT_EQ(g.definition.color_stops[0].color, (RgbColor{10, 20, 30}));
             EXPECT_TRUE(g.definition.alpha_stops.empty());
             EXPECT_EQ(g.definition.name, "Black, White");
         }},
        {"gradient_map.gradient", "0;0;0;4096|-5,150,0,0,0;9000,50,300,1,1,|2048,20,128",
         [](const AdjustmentSettings& s) {
             // Location -5 becomes 0 and 9000 becomes 4096, which is 1.0; midpoint 150 percent
             // becomes 1.0 and red 300 becomes 255. The comma after the second stop's last number
             // does no harm. Alpha location 2048 of 4096 gives 0.5.
             const GradientDefinition& d = s.gradient_map.gradient.definition;
             ASSERT_EQ(d.color_stops.size(), 2u);
             EXPECT_EQ(d.color_stops[0].location, 0.0f);
             EXPECT_EQ(d.color_stops[0].midpoint, 1.0f);
             EXPECT_EQ(d.color_stops[1].location, 1.0f);
             EXPECT_EQ(d.color_stops[1].color.r, 255);
             ASSERT_EQ(d.alpha_stops.size(), 1u);
             EXPECT_EQ(d.alpha_stops[0].location, 0.5f);
             EXPECT_FLOAT_EQ(d.alpha_stops[0].opacity, 128.0f / 255.0f);
         }},
        {"vibrance", "10;20",
         [](const AdjustmentSettings& s) {
             // Two numbers or five make a valid list, and with two the remaining fields keep their
             // defaults. Three numbers are refused, so even the first is not taken.
             EXPECT_EQ(s.vibrance.saturation, 20);
             EXPECT_EQ(s.vibrance.temperature, 0);
         }},
        {"vibrance", "10;20;30;40;1", [](const AdjustmentSettings& s) { EXPECT_TRUE(s.vibrance.color_and_vibrance); }},
        {"vibrance", "10;20;30", [](const AdjustmentSettings& s) { EXPECT_EQ(s.vibrance.vibrance, 0); }},
        {"hue_saturation.colorize", "7", [](const AdjustmentSettings& s) { EXPECT_TRUE(s.hue_saturation.colorize); }},
        {"photo_filter.preserve_luminosity", "yes",
         [](const AdjustmentSettings& s) { EXPECT_TRUE(s.photo_filter.preserve_luminosity); }},
        {"threshold.level", "007", [](const AdjustmentSettings& s) { EXPECT_EQ(s.threshold.level, 7); }},
        {"threshold.level", "+7", [](const AdjustmentSettings& s) { EXPECT_EQ(s.threshold.level, 128); }},
        {"threshold.level", "99999999999", [](const AdjustmentSettings& s) { EXPECT_EQ(s.threshold.level, 128); }},
        {"levels.channel", "blue",
         [](const AdjustmentSettings& s) { EXPECT_EQ(s.levels.channel, LevelsChannel::blue); }},
        {"levels.channel", "Blue",
         [](const AdjustmentSettings& s) { EXPECT_EQ(s.levels.channel, LevelsChannel::composite); }},
        {"levels.white_input", "900", [](const AdjustmentSettings& s) { EXPECT_EQ(s.levels.master.white_input, 900); }},
        {"levels.red.white_input", "900", [](const AdjustmentSettings& s) { EXPECT_EQ(s.levels.red.white_input, 255); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        // The type is "levels" for each case, so these records are read whatever kind the layer
        // has.
        c.check(read({{"type", "levels"}, {c.key, c.text}}));
    }

    // Builds "absolute|0,1,2,3;4,5,6,7;" and so on: nine groups of four, with ',' inside a group
    // and ';' between groups. The last number is 150 instead of 35 to show the cut to 100, and
    // correction 1 starts with number 4.
    std::string absolute = "absolute|";
    for (int i = 0; i < 36; ++i) {
        absolute += (i ? (i % 4 == 0 ? ";" : ",") : "") + std::to_string(i == 35 ? 150 : i);
    }
    const AdjustmentSettings selective = read({{"type", "selective_color"}, {"selective_color", absolute}});
    EXPECT_TRUE(selective.selective_color.absolute);
    EXPECT_EQ(selective.selective_color.corrections[8].black, 100);
    EXPECT_EQ(selective.selective_color.corrections[1].cyan, 4);
    // Drops the last number, leaving 35. The whole text is then refused, including its leading
    // word, so absolute stays false.
    const std::string short_list = absolute.substr(0, absolute.rfind(','));
    EXPECT_FALSE(read({{"type", "selective_color"}, {"selective_color", short_list}}).selective_color.absolute);
}

}  // namespace
}  // namespace velmor
