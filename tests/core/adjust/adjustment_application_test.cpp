/*
 * Checks image adjustments along three routes that must agree: a single colour, per-channel lookup
 * tables and whole pixel buffers. The tests start from default settings of one kind, change a few
 * fields and compare the result with hand-worked colours, with another route or with a reference
 * calculation. Other tests cover which settings count as having an effect, and how an attached ink
 * space moves some kinds off the RGB tables. Work split into bands is held to the bytes of a
 * single-threaded run.
 */
#include "core/adjust/adjustment_application.h"

#include "core/adjust/black_white_gradient_map.h"
#include "core/adjust/color_lookup_table.h"
#include "core/color/icc_transform.h"
#include "support/layer_fixtures.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace velmor {
namespace {

// Sets only the kind and leaves every other field at its default, so a test shows just the fields
// that matter to it.
AdjustmentSettings of_kind(AdjustmentKind kind) {
    AdjustmentSettings s;
    s.kind = kind;
    return s;
}

// True only if all 256 entries of all three channels map to themselves. One differing entry is
// enough to fail.
bool identity(const AdjustmentLut& lut) {
    for (int i = 0; i < 256; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (lut.red[k] != i || lut.green[k] != i || lut.blue[k] != i) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<const InkSpace> cmyk_space() {
    // Built on the first call and kept for the whole run, so later tests share one object. The
    // InkSpaces test checks the pointer for null before relying on it.
    static const std::shared_ptr<const InkSpace> space = build_cmyk_ink_space(default_cmyk_profile(), "cmyk-test");
    return space;
}

// A single-ink space whose ink level k shows as gray 255 − k.
std::shared_ptr<const InkSpace> gray_space() {
    // A new object on each call, unlike the CMYK space. The index is the position of each push:
    // gray_to_rgb gets three equal bytes per ink level, 768 in all, and rgb_to_gray one per gray
    // level, 256 in all. Gray 40, for example, is ink 215, which shows as 40 again.
    auto space = std::make_shared<InkSpace>();
    space->name = "gray-test";
    for (int k = 0; k < 256; ++k) {
        for (int c = 0; c < 3; ++c) {
            space->gray_to_rgb.push_back(static_cast<std::uint8_t>(255 - k));
        }
        space->rgb_to_gray.push_back(static_cast<std::uint8_t>(255 - k));
    }
    return space;
}

TEST(AdjustmentApplication, DefaultSettingsChangeNothingAndHaveIdentityTables) {
    const AdjustmentSettings defaults;
    EXPECT_FALSE(adjustment_has_effect(defaults));
    const std::optional<AdjustmentLut> lut = build_adjustment_lut(defaults);
    // The builder returns an optional that is empty for some kinds, so it is tested before it is
    // dereferenced.
    ASSERT_TRUE(lut);
    EXPECT_TRUE(identity(*lut));
    // Unknown kinds change nothing either, and still get tables.
    const AdjustmentSettings unknown = of_kind(static_cast<AdjustmentKind>(16));
    EXPECT_FALSE(adjustment_has_effect(unknown));
    ASSERT_TRUE(build_adjustment_lut(unknown));
    EXPECT_TRUE(identity(*build_adjustment_lut(unknown)));
    EXPECT_EQ(apply_adjustment_to_color({12, 34, 56}, unknown), (RgbColor{12, 34, 56}));
}

TEST(AdjustmentApplication, ColoursOfTheKinds) {
    struct Case {
        const char* name;
        AdjustmentSettings settings;
        RgbColor in;
        RgbColor out;
    };
    // The cases hold copies of their settings. That is why one variable can be changed and pushed
    // again below without altering the cases already in the list.
    std::vector<Case> cases;
    cases.push_back({"invert", of_kind(AdjustmentKind::invert), {10, 200, 255}, {245, 55, 0}});
    AdjustmentSettings threshold = of_kind(AdjustmentKind::threshold);
    cases.push_back({"threshold at the level", threshold, {128, 128, 128}, {255, 255, 255}});
    cases.push_back({"threshold below", threshold, {127, 127, 127}, {0, 0, 0}});
    AdjustmentSettings posterize = of_kind(AdjustmentKind::posterize);
    // Two levels leave only 0 and 255 as outputs, and the step between them lies between 127 and
    // 128.
    posterize.posterize.levels = 2;
    cases.push_back({"posterize 2, low", posterize, {127, 127, 127}, {0, 0, 0}});
    cases.push_back({"posterize 2, high", posterize, {128, 128, 128}, {255, 255, 255}});
    AdjustmentSettings hue = of_kind(AdjustmentKind::hue_saturation);
    hue.hue_saturation.hue_shift = 120;
    cases.push_back({"hue +120", hue, {255, 0, 0}, {0, 255, 0}});
    AdjustmentSettings gray = of_kind(AdjustmentKind::hue_saturation);
    // Without saturation the gray is the middle between the largest and smallest channel, (200 +
    // 50) / 2 = 125. It is not the mean of the three, which would be about 117. Colorize with
    // saturation 0 reaches the same gray.
    gray.hue_saturation.saturation_delta = -100;
    cases.push_back({"saturation -100", gray, {200, 100, 50}, {125, 125, 125}});
    AdjustmentSettings colorize = of_kind(AdjustmentKind::hue_saturation);
    colorize.hue_saturation.colorize = true;
    colorize.hue_saturation.colorize_saturation = 0;
    cases.push_back({"colorize without saturation", colorize, {200, 100, 50}, {125, 125, 125}});
    colorize.hue_saturation.colorize_saturation = 100;
    colorize.hue_saturation.colorize_hue = 60;
    // Half chroma 127 × 1.0039525 around 127 spans 0..255; hue 60 puts the
    // middle channel at fraction 255, hue 120 at 0.
    cases.push_back({"colorize hue 60", colorize, {255, 0, 0}, {255, 255, 0}});
    colorize.hue_saturation.colorize_hue = 120;
    cases.push_back({"colorize hue 120", colorize, {255, 0, 0}, {0, 255, 0}});
    // −240 + 360 = 120, so a negative hue has to be wrapped into the circle before the colour is
    // worked out.
    colorize.hue_saturation.colorize_hue = -240;  // the same angle
    cases.push_back({"colorize hue -240", colorize, {255, 0, 0}, {0, 255, 0}});
    AdjustmentSettings lighter = of_kind(AdjustmentKind::hue_saturation);
    lighter.hue_saturation.lightness_delta = 100;
    cases.push_back({"lightness +100", lighter, {10, 120, 250}, {255, 255, 255}});
    // A band that changes only the reds leaves a blue alone.
    AdjustmentSettings reds = of_kind(AdjustmentKind::hue_saturation);
    reds.hue_saturation.bands[0].hue_shift = 180;
    cases.push_back({"reds band on blue", reds, {0, 0, 255}, {0, 0, 255}});
    cases.push_back({"reds band on red", reds, {255, 0, 0}, {0, 255, 255}});
    AdjustmentSettings levels = of_kind(AdjustmentKind::levels);
    // 64 × 255 / 128 = 127.5 rounds up to 128. The inputs 128 and 200 reach or pass the white
    // point and both end at 255.
    levels.levels.master.white_input = 128;
    cases.push_back({"levels white input 128", levels, {64, 128, 200}, {128, 255, 255}});
    // The white input of 128 set above still applies, so this case runs two records in a row. Only
    // red is raised, and green and blue stay at 0.
    levels.levels.red.black_output = 100;
    // 0 → 100 by the red record, then 100 × 255 / 128 by the composite.
    cases.push_back({"levels, red record first", levels, {0, 0, 0}, {199, 0, 0}});
    AdjustmentSettings curves = of_kind(AdjustmentKind::curves);
    curves.curves.rgb = {{0, 0}, {128, 64}, {255, 255}};
    cases.push_back({"curves through 128:64", curves, {128, 0, 255}, {64, 0, 255}});
    AdjustmentSettings mono = of_kind(AdjustmentKind::channel_mixer);
    // The sum is 40,900 + 81,800 + 10,200 = 132,900, and divided by 1024 that is 129.8, rounded to
    // 130. The weights come from the default gray row, as only the flag is set here.
    mono.channel_mixer.monochrome = true;
    // (100 × 409 + 200 × 409 + 50 × 204) / 1024 in the weights of 40, 40, 20 %.
    cases.push_back({"monochrome mixer", mono, {100, 200, 50}, {130, 130, 130}});
    AdjustmentSettings vibrance = of_kind(AdjustmentKind::vibrance);
    vibrance.vibrance.color_and_vibrance = true;
    cases.push_back({"vibrance all zero", vibrance, {90, 30, 200}, {90, 30, 200}});
    // A lookup whose table is not set returns the colour as it came.
    cases.push_back({"lookup without a table", of_kind(AdjustmentKind::color_lookup), {1, 2, 3}, {1, 2, 3}});
    for (const Case& c : cases) {
        const RgbColor out = apply_adjustment_to_color(c.in, c.settings);
        // The casts to int make the message print numbers, as a stream would write 8-bit channels
        // as characters.
        EXPECT_EQ(out, c.out) << c.name << ": got " << int(out.r) << "," << int(out.g) << "," << int(out.b);
    }
}

TEST(AdjustmentApplication, EffectTest) {
    struct Case {
        const char* name;
        AdjustmentSettings settings;
        bool effect;
    };
    std::vector<Case> cases;
    // These kinds count as having an effect even with untouched defaults, whereas the ten in the
    // next loop are neutral until a field is changed. Together the two loops cover sixteen kinds.
    for (AdjustmentKind kind : {AdjustmentKind::invert, AdjustmentKind::posterize, AdjustmentKind::threshold,
                                AdjustmentKind::photo_filter, AdjustmentKind::gradient_map,
                                AdjustmentKind::black_white}) {
        cases.push_back({"always", of_kind(kind), true});
    }
    for (AdjustmentKind kind : {AdjustmentKind::levels, AdjustmentKind::curves, AdjustmentKind::hue_saturation,
                                AdjustmentKind::color_balance, AdjustmentKind::brightness_contrast,
                                AdjustmentKind::exposure, AdjustmentKind::channel_mixer, AdjustmentKind::color_lookup,
                                AdjustmentKind::selective_color, AdjustmentKind::vibrance}) {
        cases.push_back({"default", of_kind(kind), false});
    }
    AdjustmentSettings gray_row = of_kind(AdjustmentKind::channel_mixer);
    // The gray row is used only in monochrome mode, so changing it has no effect until the flag is
    // set in the next case.
    gray_row.channel_mixer.gray = {10, 20, 30, 0};
    cases.push_back({"mixer gray row only", gray_row, false});
    gray_row.channel_mixer.monochrome = true;
    cases.push_back({"monochrome mixer", gray_row, true});
    AdjustmentSettings black_ink = of_kind(AdjustmentKind::levels);
    // The black ink record counts only when there is an ink space to apply it in. The same
    // settings turn from neutral to active once the CMYK space is attached.
    black_ink.levels.black_ink.white_input = 200;
    cases.push_back({"black ink levels without an ink space", black_ink, false});
    black_ink.ink_space = cmyk_space();
    cases.push_back({"black ink levels in CMYK", black_ink, true});
    AdjustmentSettings channel_only = of_kind(AdjustmentKind::levels);
    channel_only.levels.channel = LevelsChannel::blue;
    cases.push_back({"selected channel alone", channel_only, false});
    AdjustmentSettings legacy = of_kind(AdjustmentKind::brightness_contrast);
    legacy.brightness_contrast.use_legacy = true;
    cases.push_back({"legacy flag alone", legacy, false});
    AdjustmentSettings gamma = of_kind(AdjustmentKind::exposure);
    gamma.exposure.gamma = 90;
    cases.push_back({"exposure gamma", gamma, true});
    AdjustmentSettings band = of_kind(AdjustmentKind::hue_saturation);
    // Moving the edge of a band only changes which hues it covers. As long as the band itself
    // shifts nothing, the adjustment stays neutral, and the saturation change of 5 below makes it
    // count.
    band.hue_saturation.bands[3].ramp_start = 100;
    cases.push_back({"band angles only", band, false});
    band.hue_saturation.bands[3].saturation_delta = 5;
    cases.push_back({"band saturation", band, true});
    AdjustmentSettings same_curve = of_kind(AdjustmentKind::curves);
    // The extra point lies on the diagonal, so the test is about the curve's shape and not about
    // how many points it has.
    same_curve.curves.red = {{0, 0}, {100, 100}, {255, 255}};
    cases.push_back({"curve points on the diagonal", same_curve, false});
    // Two grid points along each axis make 2 × 2 × 2 = 8 entries of three channels, hence 24
    // values.
    auto lut = make_color_lookup_table(2, std::vector<std::uint16_t>(24, 0));
    AdjustmentSettings lookup = of_kind(AdjustmentKind::color_lookup);
    lookup.color_lookup.table = lut;
    cases.push_back({"lookup with a table", lookup, true});
    for (const Case& c : cases) {
        EXPECT_EQ(adjustment_has_effect(c.settings), c.effect)
            << c.name << " (kind " << static_cast<int>(c.settings.kind) << ")";
    }
}

// Where tables exist they give exactly what the colour path gives.
TEST(AdjustmentApplication, TablesAgreeWithTheColourPath) {
    std::vector<AdjustmentSettings> tabled;
    AdjustmentSettings levels = of_kind(AdjustmentKind::levels);
    // The composite record and the green record are both changed, so the green table has to
    // combine two steps while red and blue need one. The curves below do the same for blue.
    levels.levels.master = {10, 230, 140, 5, 250};
    levels.levels.green = {0, 200, 80, 0, 255};
    tabled.push_back(levels);
    AdjustmentSettings curves = of_kind(AdjustmentKind::curves);
    curves.curves.rgb = {{0, 20}, {90, 140}, {255, 230}};
    curves.curves.blue = {{0, 0}, {60, 120}, {255, 255}};
    tabled.push_back(curves);
    AdjustmentSettings balance = of_kind(AdjustmentKind::color_balance);
    balance.color_balance.midtones = {40, -20, 10};
    tabled.push_back(balance);
    AdjustmentSettings exposure = of_kind(AdjustmentKind::exposure);
    exposure.exposure.value = 75;
    tabled.push_back(exposure);
    AdjustmentSettings bc = of_kind(AdjustmentKind::brightness_contrast);
    bc.brightness_contrast = {30, 40, false};
    tabled.push_back(bc);
    tabled.push_back(of_kind(AdjustmentKind::invert));
    tabled.push_back(of_kind(AdjustmentKind::posterize));
    for (const AdjustmentSettings& s : tabled) {
        const std::optional<AdjustmentLut> lut = build_adjustment_lut(s);
        ASSERT_TRUE(lut) << static_cast<int>(s.kind);
        // Red takes 18 values from 0 to 255 and green 16, both ends included, which gives 288
        // colours per setting. Blue runs against red, so a table that mixed up the two channels
        // would be noticed.
        for (int r = 0; r < 256; r += 15) {
            for (int g = 0; g < 256; g += 17) {
                const RgbColor c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(255 - r)};
                const RgbColor o = apply_adjustment_to_color(c, s);
                // A table can hold an adjustment only if each output channel depends on its own
                // input channel alone. This comparison checks exactly that, entry by entry against
                // the colour path.
                ASSERT_EQ((RgbColor{lut->red[c.r], lut->green[c.g], lut->blue[c.b]}), o)
                    << static_cast<int>(s.kind) << " at " << r << "," << g;
            }
        }
    }
    // These kinds give no table even with default settings, although several of them, such as
    // vibrance, would change nothing. An empty result therefore says nothing about whether there
    // is an effect.
    for (AdjustmentKind kind : {AdjustmentKind::hue_saturation, AdjustmentKind::threshold,
                                AdjustmentKind::channel_mixer, AdjustmentKind::photo_filter,
                                AdjustmentKind::gradient_map, AdjustmentKind::black_white,
                                AdjustmentKind::color_lookup, AdjustmentKind::selective_color,
                                AdjustmentKind::vibrance}) {
        EXPECT_FALSE(build_adjustment_lut(of_kind(kind))) << static_cast<int>(kind);
    }
}

TEST(AdjustmentApplication, InkSpaces) {
    const std::shared_ptr<const InkSpace> cmyk = cmyk_space();
    ASSERT_NE(cmyk, nullptr);
    AdjustmentSettings levels = of_kind(AdjustmentKind::levels);
    levels.levels.master.white_input = 200;
    // With an ink space, levels and curves work on the inks and no longer have RGB tables. Color
    // balance ignores the space, keeps its tables and does not depend on the source's colour mode.
    levels.ink_space = cmyk;
    AdjustmentSettings curves = of_kind(AdjustmentKind::curves);
    curves.curves.rgb = {{0, 0}, {128, 90}, {255, 255}};
    curves.ink_space = cmyk;
    AdjustmentSettings balance = of_kind(AdjustmentKind::color_balance);
    balance.color_balance.shadows.cyan_red = 30;
    balance.ink_space = cmyk;
    EXPECT_FALSE(build_adjustment_lut(levels));
    EXPECT_FALSE(build_adjustment_lut(curves));
    EXPECT_TRUE(build_adjustment_lut(balance));
    EXPECT_TRUE(adjustment_runs_in_ink_space(levels));
    EXPECT_FALSE(adjustment_runs_in_ink_space(balance));
    EXPECT_TRUE(adjustment_depends_on_source_color_mode(levels));
    EXPECT_FALSE(adjustment_depends_on_source_color_mode(balance));

    // Levels on inks: white input 200 takes light inks to no ink, so a light
    // colour turns white where RGB levels would leave a tint.
    const RgbColor light{230, 225, 220};
    const RgbColor on_ink = apply_adjustment_to_color(light, levels);
    // Lower bounds and not exact values, because the way back from ink to RGB goes through a
    // colour profile, whose result need not be exactly 255.
    EXPECT_GE(on_ink.r, 250);
    EXPECT_GE(on_ink.b, 248);

    // Inverting in a gray ink space: the ink of gray g is 255 − g, inverted to
    // g, shown as 255 − g.
    AdjustmentSettings invert = of_kind(AdjustmentKind::invert);
    // The expected 165 can be followed backwards: the colour is read as gray 90, its ink is 165,
    // inverted that is 90, and ink 90 shows as 165. All three channels are equal because one ink
    // carries no colour.
    invert.ink_space = gray_space();
    EXPECT_EQ(apply_adjustment_to_color({40, 90, 200}, invert), (RgbColor{165, 165, 165}));
    AdjustmentSettings exposure = of_kind(AdjustmentKind::exposure);
    exposure.exposure.value = 100;
    // Exposure stays on the RGB path even with an ink space attached, so its table is still
    // available.
    exposure.ink_space = gray_space();
    EXPECT_FALSE(adjustment_runs_in_ink_space(exposure));
    ASSERT_TRUE(build_adjustment_lut(exposure));
    AdjustmentSettings threshold = of_kind(AdjustmentKind::threshold);
    // For threshold the kind of space decides: it runs on the single gray ink but not on the four
    // CMYK inks.
    threshold.ink_space = gray_space();
    EXPECT_TRUE(adjustment_runs_in_ink_space(threshold));
    threshold.ink_space = cmyk;
    EXPECT_FALSE(adjustment_runs_in_ink_space(threshold));

    // The ink tables are rebuilt for other settings on the same thread.
    AdjustmentSettings lighter = levels;
    lighter.levels.master.white_input = 255;
    lighter.levels.master.black_output = 120;
    EXPECT_NE(apply_adjustment_to_color({0, 0, 0}, lighter), apply_adjustment_to_color({0, 0, 0}, levels));
    EXPECT_EQ(apply_adjustment_to_color(light, levels), on_ink);
}

TEST(AdjustmentApplication, WholeBuffers) {
    PixelBuffer rgba(3, 2, PixelFormat::rgba8());
    // 24 bytes with values up to 23 × 11 = 253, so none wraps and all differ. A byte written to
    // the wrong place would be seen.
    for (std::size_t i = 0; i < rgba.data().size(); ++i) {
        rgba.data()[i] = static_cast<std::uint8_t>(i * 11);
    }
    const PixelBuffer before = rgba;
    PixelBuffer shared = rgba;
    apply_adjustment_to_pixels(rgba, of_kind(AdjustmentKind::invert));
    for (std::size_t i = 0; i < rgba.data().size(); ++i) {
        const std::uint8_t was = before.data()[i];
        // Every fourth byte is alpha and stays as it was. 255 − was can never equal was, as 255 is
        // odd, so the check also fails if the write had reached the copy in before through shared
        // storage.
        EXPECT_EQ(rgba.data()[i], i % 4 == 3 ? was : 255 - was) << i;
    }
    EXPECT_EQ(shared.data()[0], before.data()[0]) << "a shared buffer is copied before the write";

    // Kinds without tables take the colour path.
    AdjustmentSettings mono = of_kind(AdjustmentKind::channel_mixer);
    mono.channel_mixer.monochrome = true;
    // The same colour and settings as the monochrome mixer case above, so the buffer route must
    // arrive at the same 130.
    PixelBuffer rgb(1, 1, PixelFormat::rgb8());
    rgb.data()[0] = 100;
    rgb.data()[1] = 200;
    rgb.data()[2] = 50;
    apply_adjustment_to_pixels(rgb, mono);
    EXPECT_EQ(rgb.data()[0], 130);
    EXPECT_EQ(rgb.data()[2], 130);

    // A 16-bit buffer and a two-channel gray one are left as they are. The marker byte 7 would
    // become 248 if the invert treated them as plain 8-bit colour.
    PixelBuffer deep(2, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    deep.data()[0] = 7;
    PixelBuffer two(2, 2, PixelFormat{ColorMode::gray, BitDepth::u8, 2});
    two.data()[0] = 7;
    apply_adjustment_to_pixels(deep, of_kind(AdjustmentKind::invert));
    apply_adjustment_to_pixels(two, of_kind(AdjustmentKind::invert));
    EXPECT_EQ(deep.data()[0], 7);
    EXPECT_EQ(two.data()[0], 7);
}

TEST(AdjustmentApplication, BandsGiveTheBytesOfOneThread) {
    AdjustmentSettings hue = of_kind(AdjustmentKind::hue_saturation);
    hue.hue_saturation.hue_shift = 33;
    hue.hue_saturation.bands[2].saturation_delta = -40;
    // 1,100,000 pixels of noise. Both runs start from copies of the same source, so any difference
    // in bytes comes from how the work was divided.
    const PixelBuffer source = test::noise_rgba8(1100, 1000, 4);
    PixelBuffer banded = source;
    apply_adjustment_to_pixels(banded, hue);
    PixelBuffer single = source;
    {
        // The inner scope limits the single-threaded setting to this one call. The other result
        // was already made above without it.
        const test::ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", "1");
        apply_adjustment_to_pixels(single, hue);
    }
    EXPECT_TRUE(std::equal(banded.data().begin(), banded.data().end(), single.data().begin()));
    // Makes sure the adjustment changed something. If it did nothing, the comparison above would
    // pass without proving anything.
    EXPECT_FALSE(std::equal(banded.data().begin(), banded.data().end(), source.data().begin()));
}

// Black & White on bytes runs in whole numbers; every colour of a lattice
// through the corners and both ends of each channel gives the bytes of the
// reference transfer, for weights at and past their limits, with and
// without a tint.
TEST(AdjustmentApplication, BlackWhiteBytesAreThoseOfTheReferenceTransfer) {
    // Steps of five give 52 values from 0 to 255, and eight more are added around the ends and the
    // middle. 255 is then listed twice, which only repeats some colours and does no harm.
    std::vector<int> levels;
    for (int v = 0; v < 256; v += 5) {
        levels.push_back(v);
    }
    for (const int v : {1, 2, 127, 128, 129, 253, 254, 256 - 1}) {
        levels.push_back(v);
    }
    const int side = static_cast<int>(levels.size());
    // With 60 levels the picture is 3,600 × 60, one pixel for each of the 216,000 combinations.
    // Red and green together choose the column, r × 60 + g, and blue chooses the row.
    PixelBuffer lattice(side * side, side, PixelFormat::rgba8());
    for (int r = 0; r < side; ++r) {
        for (int g = 0; g < side; ++g) {
            for (int b = 0; b < side; ++b) {
                std::uint8_t* p = lattice.pixel(r * side + g, b);
                p[0] = static_cast<std::uint8_t>(levels[static_cast<std::size_t>(r)]);
                p[1] = static_cast<std::uint8_t>(levels[static_cast<std::size_t>(g)]);
                p[2] = static_cast<std::uint8_t>(levels[static_cast<std::size_t>(b)]);
                // An alpha that is neither 0 nor 255, so an adjustment that cleared it or made it
                // opaque would be caught at the end of the pixel loop.
                p[3] = 200;
            }
        }
    }
    struct Case {
        std::array<std::int32_t, 6> weights;
        bool tint;
        RgbColor tint_color;
    };
    const Case cases[] = {
        {{40, 60, 40, 60, 20, 80}, false, {}},
        {{-200, 300, -200, 300, -200, 300}, false, {}},
        {{300, -200, 300, -200, 300, -200}, false, {}},
        {{-250, 400, 0, 1, -1, 99}, false, {}},  // past the limits: clamped
        {{0, 0, 0, 0, 0, 0}, false, {}},
        {{115, 95, -15, -45, -55, 105}, true, {225, 211, 179}},
        {{-35, -15, 25, 105, 125, 75}, true, {0, 40, 255}},
    };
    for (const Case& c : cases) {
        AdjustmentSettings settings = of_kind(AdjustmentKind::black_white);
        settings.black_white.weights = c.weights;
        settings.black_white.tint = c.tint;
        settings.black_white.tint_color = c.tint_color;
        // Each case adjusts a new copy, so the lattice stays unchanged as the input for the
        // reference and for the next case.
        PixelBuffer adjusted = lattice;
        apply_adjustment_to_pixels(adjusted, settings);
        int wrong = 0;
        for (int y = 0; y < lattice.height(); ++y) {
            for (int x = 0; x < lattice.width(); ++x) {
                const std::uint8_t* in = lattice.pixel(x, y);
                const std::uint8_t* out = adjusted.pixel(x, y);
                // The reference works in doubles from the same settings, so weights beyond the
                // limits must be clamped in the same way on both sides.
                const std::array<double, 3> reference =
                    black_white_transfer(settings.black_white, in[0], in[1], in[2], BitDepth::u8);
                for (int k = 0; k < 3; ++k) {
                    // Rounds to the nearest whole number, halves away from zero, and then clamps
                    // to a byte. The bounds are written as long because std::clamp needs all three
                    // arguments to have one type and lround returns long.
                    const auto expected = static_cast<int>(
                        std::clamp(std::lround(reference[static_cast<std::size_t>(k)]), 0L, 255L));
                    // The counter rises only on a mismatch, since && skips it otherwise. Only the
                    // first five in each case are reported: a wrong formula could otherwise print
                    // up to 648,000 messages, one per channel of each pixel.
                    if (out[k] != expected && ++wrong <= 5) {
                        ADD_FAILURE() << "weights " << c.weights[0] << " tint " << c.tint << " at (" << int(in[0])
                                      << ", " << int(in[1]) << ", " << int(in[2]) << ") channel " << k << ": "
                                      << int(out[k]) << " instead of " << expected;
                    }
                }
                EXPECT_EQ(out[3], 200);
            }
        }
    }
}

}  // namespace
}  // namespace velmor
