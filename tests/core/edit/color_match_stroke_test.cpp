/*
 * Checks the colour-matching brushes from their arithmetic up to whole strokes that recolour or
 * erase a layer. The early tests pin free functions that turn colour distances into weights and
 * spread them from a hot spot. The later ones drive stroke objects, whose dabs combine a tip, a
 * reference colour and an optional mask, write the layer and return the rectangle they changed. A
 * stroke remembers what it has already covered, so the order and repetition of dabs matter, and a
 * test that needs a clean start builds a new stroke.
 */
#include "core/edit/color_match_stroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/edit/background_eraser.h"
#include "core/edit/color_replace.h"
#include "core/model/sample_access.h"
#include "core/process/worker_threads.h"
#include "core/retouch/palette_lut.h"
#include "support/layer_fixtures.h"

namespace velmor {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// Copies only as many bytes as the format has channels, so a three-channel buffer takes the colour
// and drops the fourth byte. The rectangle is not clipped and must lie inside the buffer, which
// must hold at most four one-byte channels.
void paint(PixelBuffer& buffer, Rect rect, const Bytes& bytes) {
    const int n = buffer.format().channel_count;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            std::memcpy(buffer.pixel(x, y), bytes.data(), static_cast<std::size_t>(n));
        }
    }
}

PixelBuffer filled(int w, int h, const Bytes& bytes, PixelFormat format = PixelFormat::rgba8()) {
    PixelBuffer buffer(w, h, format);
    paint(buffer, Rect{0, 0, w, h}, bytes);
    return buffer;
}

// A buffer without alpha reads back as opaque, because the fourth byte keeps its initial 255. That
// lets RGB and RGBA results be compared with the same expected value.
Bytes at(const PixelBuffer& buffer, int x, int y) {
    Bytes out{0, 0, 0, 255};
    std::memcpy(out.data(), buffer.pixel(x, y), buffer.format().channel_count >= 4 ? 4 : 3);
    return out;
}

// Only the area of the rectangle counts, not its position, so callers may pass one at the origin
// just to get the right number of weights.
std::vector<float> ones(Rect rect) {
    return std::vector<float>(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height), 1.0f);
}

TEST(ColorMatchStrength, FollowsTheToleranceAndItsSoftEdge) {
    struct Case {
        int tolerance;
        bool anti_alias;
        float distance;
        float want;
    };
    // At 50 % the tolerance is 64 on the wand scale: full strength reaches distance 128, twice
    // that, and the soft edge falls to zero over the next 32. Distance 144 therefore gives 1 -
    // 16/32 = 0.5, or 0 without the soft edge. At 0 % only the identical colour matches. At 100 %
    // even 441, about the distance from black to white, matches fully. Percentages outside 0 to
    // 100 act like the nearer end.
    const Case cases[] = {
        {50, true, 0.0f, 1.0f},     {50, true, 128.0f, 1.0f},  {50, true, 144.0f, 0.5f}, {50, true, 160.0f, 0.0f},
        {50, false, 144.0f, 0.0f},  {0, true, 0.0f, 1.0f},     {0, true, 1.0f, 0.0f},    {100, true, 441.0f, 1.0f},
        {100, false, 441.0f, 1.0f}, {150, true, 441.0f, 1.0f}, {-5, true, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(color_match_strength({c.distance, 0, 0}, {0, 0, 0}, c.tolerance, c.anti_alias), c.want)
            << c.tolerance << " at " << c.distance;
    }
    // The scale is 1.28 per percent as a whole number, so 1 % gives 1 and 50 % gives 64, and
    // percentages past either end are held to 0 and 128.
    const std::pair<int, int> scales[] = {{0, 0}, {1, 1}, {50, 64}, {100, 128}, {150, 128}, {-5, 0}};
    for (const auto& [percent, scale] : scales) {
        EXPECT_EQ(color_match_wand_tolerance(percent), scale) << percent;
    }
}

TEST(ColorMatchProtection, SparesWhatIsNearerTheProtectedColour) {
    const MatchColor reference{0, 0, 0};
    const MatchColor kept{100, 0, 0};
    // T = 64 at 50 %: the ramp spans 32.
    EXPECT_EQ(color_match_protection_scale({50, 0, 0}, reference, kept, 50, true), 0.0f) << "equally near";
    EXPECT_EQ(color_match_protection_scale({60, 0, 0}, reference, kept, 50, true), 0.0f);
    // The scale depends on how much nearer the pixel is to the reference than to the protected
    // colour. Here the distances are 42 and 58, a lead of 16, which is half of the 32 wide ramp.
    // At 10 the lead is 80, past the ramp, so the pixel is fully open to the brush.
    EXPECT_FLOAT_EQ(color_match_protection_scale({42, 0, 0}, reference, kept, 50, true), 16.0f / 32.0f);
    EXPECT_EQ(color_match_protection_scale({10, 0, 0}, reference, kept, 50, true), 1.0f);
    // Without the soft edge any lead over the protected colour counts in full, so the same lead of
    // 16 gives 1 instead of 0.5.
    EXPECT_EQ(color_match_protection_scale({42, 0, 0}, reference, kept, 50, false), 1.0f);
    EXPECT_EQ(color_match_protection_scale({42, 0, 0}, reference, kept, 0, true), 1.0f) << "no ramp at 0";
}

// Columns 0..3 red, column 4 green, columns 5..9 red again.
PixelBuffer red_with_green_column() {
    PixelBuffer pixels = filled(10, 5, {255, 0, 0, 255});
    // The green column fills all five rows, so a contiguous spread has no way round it to the red
    // on the right.
    paint(pixels, Rect{4, 0, 1, 5}, {0, 255, 0, 255});
    return pixels;
}

TEST(ColorMatchDabWeights, LimitsDecideWhichMatchesAreReached) {
    const PixelBuffer pixels = red_with_green_column();
    const Rect rect{0, 0, 10, 5};
    const MatchColor red{255, 0, 0};
    struct Case {
        ColorMatchLimits limits;
        // Column of the hot spot from which the spread starts. At 4 it lies on green, which leaves
        // the contiguous area without a seed, while discontiguous matching takes no notice of it.
        int hot_x;
        float left;
        float right;
    };
    const Case cases[] = {
        {ColorMatchLimits::contiguous, 1, 1.0f, 0.0f},
        {ColorMatchLimits::find_edges, 1, 1.0f, 0.0f},
        {ColorMatchLimits::discontiguous, 1, 1.0f, 1.0f},
        {ColorMatchLimits::contiguous, 4, 0.0f, 0.0f},  // the hot spot does not match fully
        {ColorMatchLimits::discontiguous, 4, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const std::vector<float> w =
            color_match_dab_weights(pixels, rect, c.hot_x, 2, red, {c.limits, 30, true}, ones(rect));
        ASSERT_EQ(w.size(), 50u);
        // The weights are stored row by row, ten to a row, so these three reads take row 2 to the
        // left of the green column, on it and to the right of it.
        EXPECT_EQ(w[2 * 10 + 0], c.left) << static_cast<int>(c.limits) << " hot " << c.hot_x;
        EXPECT_EQ(w[2 * 10 + 4], 0.0f);
        EXPECT_EQ(w[2 * 10 + 8], c.right) << static_cast<int>(c.limits) << " hot " << c.hot_x;
    }
    // Columns 5 to 10 run one past the last column, 9. The function does not trim such a rectangle
    // but zeroes all 6 x 5 = 30 weights, keeping the size the caller expects. Trimming to the
    // layer is done by the stroke's dab instead.
    EXPECT_EQ(color_match_dab_weights(pixels, Rect{5, 0, 6, 5}, 6, 2, red, {}, ones(Rect{5, 0, 6, 5})),
              std::vector<float>(30, 0.0f))
        << "a rectangle past the edge gives zeros";
}

TEST(ColorMatchDabWeights, FindEdgesStopsAtASharpStepInsideTheTolerance) {
    // Both halves lie within tolerance 100 % of the reference, but differ by far more than T.
    PixelBuffer pixels = filled(8, 1, {0, 0, 0, 255});
    paint(pixels, Rect{4, 0, 4, 1}, {200, 200, 200, 255});
    const Rect rect{0, 0, 8, 1};
    // At 99 % full strength still reaches a distance of roughly 253. Black and the light grey are
    // each about 173 from the reference, so both match, yet they are about 346 from each other.
    // Only the step between neighbours can therefore stop the spread, and the contiguous run
    // below, which ignores that step, reaches all eight pixels.
    const ColorMatchOptions edges{ColorMatchLimits::find_edges, 99, true};
    const MatchColor grey{100, 100, 100};
    const std::vector<float> w = color_match_dab_weights(pixels, rect, 0, 0, grey, edges, ones(rect));
    EXPECT_EQ(w, (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0}));
    const ColorMatchOptions contiguous{ColorMatchLimits::contiguous, 99, true};
    EXPECT_EQ(color_match_dab_weights(pixels, rect, 0, 0, grey, contiguous, ones(rect)), std::vector<float>(8, 1.0f));
}

TEST(ColorMatchDabWeights, TheSoftEdgeTouchesTheContiguousArea) {
    // Distance 144 from the reference at 50 %: strength 0.5 next to the area, nothing when cut off.
    PixelBuffer pixels = filled(5, 1, {0, 0, 0, 255});
    paint(pixels, Rect{2, 0, 1, 1}, {144, 0, 0, 255});
    paint(pixels, Rect{3, 0, 1, 1}, {255, 255, 255, 255});
    paint(pixels, Rect{4, 0, 1, 1}, {144, 0, 0, 255});
    const Rect rect{0, 0, 5, 1};
    const std::vector<float> w =
        color_match_dab_weights(pixels, rect, 0, 0, {0, 0, 0}, {ColorMatchLimits::contiguous, 50, true}, ones(rect));
    // The pixel at x = 2 touches the fully matching area and keeps its 0.5. White at x = 3 is too
    // far from the reference to match. The pixel at x = 4 has the same colour as x = 2 but gets 0,
    // because nothing joins it to the area.
    EXPECT_EQ(w, (std::vector<float>{1, 1, 0.5f, 0, 0}));
}

TEST(ColorMatchRoundTip, CoversItsSizeAroundTheFlooredCentre) {
    const ColorMatchTip one = color_match_round_tip(3.7, 2.2, 1, 0);
    // The centre (3.7, 2.2) floors to pixel (3, 2). The rectangle is one pixel wider than the tip
    // on each side, so a tip of size 1 gives 3 x 3 weights with only the middle one set.
    EXPECT_EQ(one.rect, (Rect{2, 1, 3, 3}));
    EXPECT_EQ(one.weights, (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
    const ColorMatchTip ten = color_match_round_tip(10.0, 10.0, 10, 0);
    // Half of 10 plus the one pixel margin gives 6 on each side of the centre, so the rectangle
    // starts at 10 - 6 = 4 and is 13 wide. The centre weight is thus at row 6, column 6.
    EXPECT_EQ(ten.rect, (Rect{4, 4, 13, 13}));
    EXPECT_EQ(ten.centre_x, 10);
    EXPECT_EQ(ten.weights[6 * 13 + 6], 1.0f);
    EXPECT_EQ(ten.weights[0], 0.0f);
}

TEST(ColorMatchStroke, CapsSamplingAndClippingShapeEachDab) {
    const PixelBuffer pixels = filled(20, 20, {10, 20, 30, 255});
    ColorMatchStroke stroke(pixels, {ColorMatchLimits::contiguous, 30, true}, ColorMatchSampling::continuous, {});
    // Spans -3 to 3 on both axes, so only 0 to 3 lies on the layer and 16 of the 49 tip weights
    // survive. The tip is still laid out for the whole rectangle, clipped part included.
    const Rect rect{-3, -3, 7, 7};
    const std::vector<float> tip = ones(rect);
    const ColorMatchDab first = stroke.dab(0, 0, rect, tip, {});
    EXPECT_EQ(first.rect, (Rect{0, 0, 4, 4})) << "clipped to the layer";
    EXPECT_EQ(std::count(first.weights.begin(), first.weights.end(), 1.0f), 16);
    // The stroke keeps the coverage each pixel has already received and hands out only what is
    // still missing. The first dab gave full weight, so the second has nothing left to add.
    const ColorMatchDab again = stroke.dab(0, 0, rect, tip, {});
    EXPECT_EQ(std::count(again.weights.begin(), again.weights.end(), 0.0f), 16) << "the caps hold";
    EXPECT_TRUE(stroke.dab(0, 0, Rect{30, 30, 3, 3}, ones(Rect{0, 0, 3, 3}), {}).rect.empty());
    // Three weights cannot fill a 7 x 7 rectangle, so the dab comes back empty instead of reading
    // past the end of the tip.
    EXPECT_TRUE(stroke.dab(0, 0, rect, std::vector<float>(3, 1.0f), {}).rect.empty()) << "short tip";

    // A mask scales the weights and zero keeps a pixel out.
    ColorMatchStroke masked(pixels, {ColorMatchLimits::discontiguous, 30, true}, ColorMatchSampling::continuous, {});
    // The mask is asked in layer coordinates, x from 4 to 6, not in positions within the tip. Its
    // answer of 2.0 for x = 6 is held to 1, so a mask can weaken a dab but never push it past full
    // strength.
    const ColorMatchDab half = masked.dab(5, 4, Rect{4, 4, 3, 1}, ones(Rect{0, 0, 3, 1}),
                                          [](int x, int) { return x == 4 ? 0.0f : (x == 5 ? 0.5f : 2.0f); });
    EXPECT_EQ(std::vector<float>(half.weights.begin(), half.weights.end()), (std::vector<float>{0, 0.5f, 1}));
}

TEST(ColorMatchStroke, OnceSamplingWaitsForAVisiblePixel) {
    PixelBuffer pixels = filled(10, 1, {200, 0, 0, 255});
    // These clear pixels still hold black in their colour bytes. Sampling them would fix black as
    // the reference for the whole stroke, so a dab that starts here must leave the reference
    // unset.
    paint(pixels, Rect{0, 0, 2, 1}, {0, 0, 0, 0});
    paint(pixels, Rect{6, 0, 4, 1}, {0, 0, 200, 255});
    ColorMatchStroke stroke(pixels, {ColorMatchLimits::discontiguous, 10, false}, ColorMatchSampling::once, {});
    EXPECT_TRUE(stroke.dab(0, 0, Rect{0, 0, 1, 1}, ones(Rect{0, 0, 1, 1}), {}).rect.empty());
    EXPECT_FALSE(stroke.reference().has_value());
    (void)stroke.dab(3, 0, Rect{3, 0, 1, 1}, ones(Rect{0, 0, 1, 1}), {});
    ASSERT_TRUE(stroke.reference().has_value());
    // Red and blue at 200 are about 283 apart, far beyond a 10 % tolerance. The weight is 0 only
    // because the reference is still the red taken at x = 3; continuous sampling would have
    // matched blue with itself.
    const ColorMatchDab blue = stroke.dab(7, 0, Rect{7, 0, 1, 1}, ones(Rect{0, 0, 1, 1}), {});
    EXPECT_EQ(blue.weights[0], 0.0f) << "the red sample stays";
    EXPECT_EQ((*stroke.reference())[0], 200.0f);

    ColorMatchStroke swatch(pixels, {}, ColorMatchSampling::background_swatch, EditColor{0, 0, 200, 255});
    // With the background swatch the reference comes from the colour given at construction, so it
    // is set before any dab.
    ASSERT_TRUE(swatch.reference().has_value());
    EXPECT_EQ((*swatch.reference())[2], 200.0f);
}

TEST(ColorReplacePixel, BlendsTheModeAndMovesByTheStrength) {
    const Bytes red{255, 0, 0, 128};
    const EditColor blue{0, 0, 255, 255};
    const ByteRgb blended = blend_rgb({0, 0, 255}, {255, 0, 0}, BlendMode::color);
    EXPECT_EQ(color_replace_pixel_rgba8(red, blue, ColorReplaceMode::color, 1.0f),
              (Bytes{blended[0], blended[1], blended[2], 128}))
        << "alpha is kept";
    // Makes sure the expected value is really a recoloured one; an unchanged red would have more
    // red than blue.
    EXPECT_GT(blended[2], blended[0]);
    const Bytes half = color_replace_pixel_rgba8(red, blue, ColorReplaceMode::color, 0.5f);
    for (int c = 0; c < 3; ++c) {
        // Strength moves each channel in a straight line from the old value to the fully blended
        // one. The blend is done once at full strength and then scaled, and only the end result is
        // clamped to a byte.
        EXPECT_EQ(half[static_cast<std::size_t>(c)],
                  clamp_byte(red[static_cast<std::size_t>(c)] +
                             (blended[static_cast<std::size_t>(c)] - red[static_cast<std::size_t>(c)]) * 0.5f));
    }
    EXPECT_EQ(color_replace_pixel_rgba8(red, blue, ColorReplaceMode::hue, 0.0f), red);
    EXPECT_EQ(color_replace_pixel_rgba8(red, blue, static_cast<ColorReplaceMode>(9), 1.0f),
              color_replace_pixel_rgba8(red, blue, ColorReplaceMode::color, 1.0f));
    const std::array<float, 4> deep = color_replace_pixel_deep({255, 0, 0, 200}, {0, 0, 255},
                                                               ColorReplaceMode::luminosity, 0.5f, DeepDomain::display);
    EXPECT_EQ(deep[3], 200.0f);
}

TEST(ColorReplaceStroke, RecoloursMatchesOnceAndLeavesOtherTargetsAlone) {
    PixelBuffer layer = filled(12, 12, {255, 0, 0, 255});
    paint(layer, Rect{8, 0, 4, 12}, {0, 255, 0, 255});
    ColorReplaceStroke stroke(layer, ColorReplaceOptions{}, ColorMatchSampling::continuous, {0, 0, 255, 255},
                              {255, 255, 255, 255}, 1.0f);
    const Rect changed = stroke.round_dab(layer, 4.0, 4.0, 8, 0, {});
    EXPECT_FALSE(changed.empty());
    const Bytes centre = at(layer, 4, 4);
    EXPECT_GT(centre[2], centre[0]) << "blue-hued";
    EXPECT_EQ(centre[3], 255);
    EXPECT_EQ(at(layer, 9, 4), (Bytes{0, 255, 0, 255})) << "green does not match red";
    // The stroke still remembers the coverage from the first dab, so going over the same place in
    // one stroke does not recolour it again.
    EXPECT_TRUE(stroke.round_dab(layer, 4.0, 4.0, 8, 0, {}).empty()) << "the same dab changes nothing";
    // A stroke belongs to the layer it was built from, so a buffer of another size is turned away
    // with an empty rectangle.
    PixelBuffer other(5, 5, PixelFormat::rgba8());
    EXPECT_TRUE(stroke.round_dab(other, 2.0, 2.0, 4, 0, {}).empty());
}

TEST(ColorReplaceStroke, SixteenBitLayersFollowTheEightBitResult) {
    PixelBuffer eight = filled(9, 9, {200, 40, 40, 255});
    const PixelBuffer deep_start = convert_pixel_buffer_depth(eight, BitDepth::u16, SampleKind::color);
    PixelBuffer deep = deep_start;
    ColorReplaceStroke a(eight, ColorReplaceOptions{}, ColorMatchSampling::continuous, {30, 60, 220, 255}, {}, 1.0f);
    ColorReplaceStroke b(deep, ColorReplaceOptions{}, ColorMatchSampling::continuous, {30, 60, 220, 255}, {}, 1.0f);
    EXPECT_FALSE(a.round_dab(eight, 4.0, 4.0, 6, 0, {}).empty());
    EXPECT_FALSE(b.round_dab(deep, 4.0, 4.0, 6, 0, {}).empty());
    const std::array<float, 4> v = load_pixel(deep.format(), deep.pixel(4, 4));
    const Bytes e = at(eight, 4, 4);
    for (int c = 0; c < 3; ++c) {
        // Deep samples load on the same 0 to 255 scale as bytes but keep their fractions, so the
        // two results may differ by the rounding of the eight-bit one.
        EXPECT_NEAR(v[static_cast<std::size_t>(c)], e[static_cast<std::size_t>(c)], 1.0) << c;
    }
}

TEST(BackgroundEraserPixel, ErasesOrFillsByTheStrength) {
    const Bytes p{100, 150, 200, 200};
    const EditColor white{255, 255, 255, 255};
    EXPECT_EQ(background_eraser_pixel_rgba8(p, 1.0f, false, white), (Bytes{100, 150, 200, 0}));
    // Erasing scales alpha by what the strength leaves, 200 x 0.5 = 100, and keeps the colour
    // bytes as they were.
    EXPECT_EQ(background_eraser_pixel_rgba8(p, 0.5f, false, white), (Bytes{100, 150, 200, 100}));
    EXPECT_EQ(background_eraser_pixel_rgba8(p, 1.0f, true, white), (Bytes{255, 255, 255, 200}));
    // Filling leaves alpha alone and moves the colour towards the background: 100 + 155 x 0.5 =
    // 177.5, which rounds to 178, and likewise 202.5 to 203 and 227.5 to 228.
    EXPECT_EQ(background_eraser_pixel_rgba8(p, 0.5f, true, white), (Bytes{178, 203, 228, 200}));
    EXPECT_EQ(background_eraser_pixel_rgba8(p, 0.0f, true, white), p);
    EXPECT_EQ(background_eraser_pixel_deep({100, 150, 200, 200}, 0.5f, false, {255, 255, 255})[3], 100.0f);
}

TEST(BackgroundEraserStroke, ErasesFillsAndSparesTheProtectedColour) {
    struct Case {
        PixelFormat format;
        bool locked;
        std::optional<EditColor> kept;
        Bytes want;
    };
    const EditColor white{255, 255, 255, 255};
    // Erasing to clear needs an alpha channel that may be written. With transparency locked, or in
    // a layer without alpha, the background colour is painted instead. In the last case the
    // protected colour equals the layer's own, so each pixel is as near to it as to the reference
    // and nothing changes.
    const Case cases[] = {
        {PixelFormat::rgba8(), false, std::nullopt, {10, 20, 30, 0}},
        {PixelFormat::rgba8(), true, std::nullopt, {255, 255, 255, 255}},
        {PixelFormat::rgb8(), false, std::nullopt, {255, 255, 255, 255}},
        {PixelFormat::rgba8(), false, EditColor{10, 20, 30, 255}, {10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        PixelBuffer layer = filled(10, 10, {10, 20, 30, 255}, c.format);
        BackgroundEraserStroke stroke(layer, BackgroundEraserOptions{}, ColorMatchSampling::continuous, white, c.locked,
                                      1.0f);
        // Set before the first dab, since protection has to be in place when the weights are
        // worked out.
        stroke.set_protected_color(c.kept);
        const Rect changed = stroke.round_dab(layer, 5.0, 5.0, 6, 0, {});
        EXPECT_EQ(at(layer, 5, 5), c.want) << c.locked << " " << c.format.channel_count;
        EXPECT_EQ(changed.empty(), c.kept.has_value());
        EXPECT_TRUE(stroke.round_dab(layer, 5.0, 5.0, 6, 0, {}).empty()) << "a repeated dab changes nothing";
    }
}

TEST(ColorMatchStrokes, AnIndexedPaletteGetsPaletteColoursAndWholeWeights) {
    const RgbColor palette[] = {{255, 0, 0}, {0, 0, 255}, {20, 20, 20}, {255, 255, 255}};
    PaletteLut lut;
    lut.build(palette);
    // The context points at the lookup table and the strokes are given the context's address, so
    // both are declared first and stay alive until the last dab.
    const PaletteSnapContext context{&lut, 128, 0.5f};
    PixelBuffer layer = filled(20, 20, {255, 0, 0, 255});
    PixelBuffer erased = layer;
    ColorReplaceStroke replace(layer, ColorReplaceOptions{}, ColorMatchSampling::continuous, {0, 0, 255, 255}, {},
                               1.0f);
    replace.set_palette_snap(&context);
    BackgroundEraserStroke fill(erased, BackgroundEraserOptions{}, ColorMatchSampling::continuous, {255, 255, 255, 255},
                                true, 1.0f);
    fill.set_palette_snap(&context);
    EXPECT_FALSE(replace.round_dab(layer, 10.0, 10.0, 14, 100, {}).empty());
    EXPECT_FALSE(fill.round_dab(erased, 10.0, 10.0, 14, 100, {}).empty());
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const Bytes p = at(layer, x, y);
            // Covers the whole layer, untouched pixels included: a single blended colour that is
            // missing from the palette fails the test.
            EXPECT_TRUE(lut.contains({p[0], p[1], p[2]})) << x << "," << y;
            const Bytes e = at(erased, x, y);
            // A partial weight would mix red and white into a pink, so seeing only the two pure
            // colours shows that each pixel was either filled completely or left alone.
            EXPECT_TRUE(e == (Bytes{255, 0, 0, 255}) || e == (Bytes{255, 255, 255, 255})) << "whole weights";
        }
    }
}

TEST(ColorMatchStrokes, BandedDabsWriteTheSingleThreadedBytes) {
    const PixelBuffer start = test::grey_texture_rgba8(301, 263);
    for (const ColorMatchLimits limits :
         {ColorMatchLimits::discontiguous, ColorMatchLimits::contiguous, ColorMatchLimits::find_edges}) {
        const auto run = [&](bool threaded) {
            // The budget of one thread lasts as long as this object, which is until the lambda
            // returns. The optional lets the threaded run go without it.
            std::optional<ThreadFanoutBudgetScope> one_thread;
            if (!threaded) {
                one_thread.emplace(1);
            }
            PixelBuffer replaced = start;
            PixelBuffer erased = start;
            ColorReplaceStroke replace(replaced, {ColorReplaceMode::hue, limits, 60, true},
                                       ColorMatchSampling::continuous, {0, 0, 255, 255}, {}, 1.0f);
            BackgroundEraserStroke erase(erased, {limits, 60, false}, ColorMatchSampling::continuous, {}, false, 1.0f);
            Rect a;
            Rect b;
            // The dabs are 200 wide and their centres 50 and 40 apart, so they overlap heavily.
            // Later dabs thus depend on the coverage left by earlier ones, which must also come
            // out the same in both runs.
            for (const double x : {100.0, 150.0, 190.0}) {
                a = unite_rect(a, replace.round_dab(replaced, x, 130.0, 200, 30, {}));
                b = unite_rect(b, erase.round_dab(erased, x, 130.0, 200, 30, {}));
            }
            return std::make_tuple(replaced, erased, a, b);
        };
        const auto [r1, e1, a1, b1] = run(true);
        const auto [r2, e2, a2, b2] = run(false);
        // Guards against an empty success: if the replace stroke had changed nothing, its buffers
        // would be equal whatever the threads did.
        EXPECT_FALSE(a1.empty());
        EXPECT_EQ(a1, a2);
        EXPECT_EQ(b1, b2);
        // Compares exact bytes with no tolerance, so splitting a dab into bands may not shift even
        // one rounding.
        EXPECT_EQ(r1.const_bytes(), r2.const_bytes()) << static_cast<int>(limits);
        EXPECT_EQ(e1.const_bytes(), e2.const_bytes()) << static_cast<int>(limits);
    }
}

}  // namespace
}  // namespace velmor
