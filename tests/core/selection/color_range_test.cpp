/*
 * Pins down how a pixel's colour and alpha become a selection coverage from 0 to 255. Options
 * built by options_of feed a ColorRangeClassifier, which answers for one pixel or for a row of
 * packed RGBA bytes, and the row form has to agree with the pixel form. color_range_mask is tested
 * on top of that with whole buffers in several pixel formats. The mode tokens are checked
 * separately, in both directions. The tests share no state, since each builds its own options and
 * classifier.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/selection/color_range.h"

namespace velmor {
namespace {

// With samples and invert left at their defaults, a caller tests a mode that needs no samples, or
// the sampled mode with nothing to match.
ColorRangeOptions options_of(ColorRangeMode mode, int fuzziness, std::vector<ColorRangeSample> samples = {},
                             bool invert = false) {
    ColorRangeOptions options;
    options.mode = mode;
    options.fuzziness = fuzziness;
    options.samples = std::move(samples);
    options.invert = invert;
    return options;
}

// One row of the table: a pixel, the options it is classified with and the exact coverage wanted.
// The text in what is printed on failure, because the loop runs all rows inside a single test.
struct PixelCase {
    const char* what;
    ColorRangeOptions options;
    std::uint8_t r, g, b, a;
    int expected;
};

TEST(ColorRangeClassifier, CasesOfEveryMode) {
    // The last field of a sample is 0 to add its colour and 1 to subtract it, so red and red_out
    // differ only in that.
    const ColorRangeSample red{255, 0, 0, 0};
    const ColorRangeSample red_out{255, 0, 0, 1};
    // With red at 255 and fuzziness 40, coverage is full up to a distance of 20 and reaches zero
    // at 40. Level 235 is 20 away and gives 255, 225 is 30 away and gives half, rounded to 128,
    // and 215 is 40 away and gives 0. Alpha scales the coverage, and inversion has to come after
    // that: a transparent pixel has coverage 0, which inverts to 255. The tone bands share their
    // limits, so 85 is fully both shadow and midtone, and 170 both midtone and highlight.
    const std::vector<PixelCase> cases{
        {"no add samples selects nothing", options_of(ColorRangeMode::sampled, 40), 10, 20, 30, 255, 0},
        {"inverted without samples selects all", options_of(ColorRangeMode::sampled, 40, {}, true), 10, 20, 30, 255,
         255},
        {"inverted selects transparent pixels", options_of(ColorRangeMode::sampled, 40, {}, true), 10, 20, 30, 0,
         255},
        {"fuzziness 0 takes the sample exactly", options_of(ColorRangeMode::sampled, 0, {red}), 255, 0, 0, 255, 255},
        {"fuzziness 0 drops a neighbour", options_of(ColorRangeMode::sampled, 0, {red}), 254, 0, 0, 255, 0},
        {"full up to half the fuzziness", options_of(ColorRangeMode::sampled, 40, {red}), 235, 0, 0, 255, 255},
        {"fading between half and all of it", options_of(ColorRangeMode::sampled, 40, {red}), 225, 0, 0, 255, 128},
        {"nothing beyond the fuzziness", options_of(ColorRangeMode::sampled, 40, {red}), 215, 0, 0, 255, 0},
        {"a subtract sample cancels its colour", options_of(ColorRangeMode::sampled, 40, {red, red_out}), 255, 0, 0,
         255, 0},
        {"half alpha halves", options_of(ColorRangeMode::sampled, 40, {red}), 255, 0, 0, 128, 128},
        {"gray is never a hue", options_of(ColorRangeMode::reds, 200), 128, 128, 128, 255, 0},
        {"pure red is red", options_of(ColorRangeMode::reds, 0), 255, 0, 0, 255, 255},
        {"yellow is not red at 0", options_of(ColorRangeMode::reds, 0), 255, 255, 0, 255, 0},
        {"yellow is not red at 200", options_of(ColorRangeMode::reds, 200), 255, 255, 0, 255, 0},
        {"weak colour counts less", options_of(ColorRangeMode::greens, 0), 100, 150, 100, 255, 100},
        {"blue band", options_of(ColorRangeMode::blues, 40), 10, 20, 250, 255, 255},
        {"magenta band wraps", options_of(ColorRangeMode::magentas, 40), 250, 0, 240, 255, 255},
        {"level 85 is a shadow", options_of(ColorRangeMode::shadows, 0), 85, 85, 85, 255, 255},
        {"level 85 is a midtone", options_of(ColorRangeMode::midtones, 0), 85, 85, 85, 255, 255},
        {"level 170 is a highlight", options_of(ColorRangeMode::highlights, 0), 170, 170, 170, 255, 255},
        {"level 170 is a midtone", options_of(ColorRangeMode::midtones, 0), 170, 170, 170, 255, 255},
        {"level 169 is no highlight at 0", options_of(ColorRangeMode::highlights, 0), 169, 169, 169, 255, 0},
        {"level 160 fades at 40", options_of(ColorRangeMode::highlights, 40), 160, 160, 160, 255, 105},
        {"shadows fade above 85", options_of(ColorRangeMode::shadows, 40), 95, 95, 95, 255, 105},
        {"midtones fade below 85", options_of(ColorRangeMode::midtones, 40), 75, 75, 75, 255, 105},
        {"transparent is nothing", options_of(ColorRangeMode::midtones, 40), 128, 128, 128, 0, 0},
    };
    for (const PixelCase& each : cases) {
        const ColorRangeClassifier classifier(each.options);
        EXPECT_EQ(classifier.classify(each.r, each.g, each.b, each.a), each.expected) << each.what;
    }
}

// Fuzziness below 0 acts as 0 and above 200 as 200, so each out-of-range classifier is paired with
// one built exactly at the limit.
TEST(ColorRangeClassifier, FuzzinessIsClamped) {
    const ColorRangeSample gray{128, 128, 128, 0};
    const ColorRangeClassifier low(options_of(ColorRangeMode::sampled, -5, {gray}));
    const ColorRangeClassifier zero(options_of(ColorRangeMode::sampled, 0, {gray}));
    const ColorRangeClassifier high(options_of(ColorRangeMode::sampled, 250, {gray}));
    const ColorRangeClassifier top(options_of(ColorRangeMode::sampled, 200, {gray}));
    // Steps of 17 reach both ends of the byte range, as 15 × 17 is 255.
    for (int v = 0; v < 256; v += 17) {
        const auto value = static_cast<std::uint8_t>(v);
        EXPECT_EQ(low.classify(value, 128, 128, 255), zero.classify(value, 128, 128, 255)) << v;
        EXPECT_EQ(high.classify(value, 0, 255, 255), top.classify(value, 0, 255, 255)) << v;
    }
}

TEST(ColorRangeClassifier, RowsMatchPixels) {
    const ColorRangeClassifier classifier(
        options_of(ColorRangeMode::sampled, 60, {{200, 40, 20, 0}, {30, 30, 30, 1}}));
    std::vector<std::uint8_t> rgba;
    // The casts let red and green wrap past 255, which spreads the colours. Alpha falls from 255
    // to 0 over the first 256 pixels and then starts again, so transparent and partly transparent
    // pixels are in the row too. The odd length leaves a remainder for a loop that works on blocks
    // of an even number of pixels.
    for (int i = 0; i < 301; ++i) {
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 3),
                                 static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i % 256)});
    }
    std::vector<std::uint8_t> out(301);
    classifier.classify_row(rgba.data(), out.size(), out.data());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], classifier.classify(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3])) << i;
    }
}

TEST(ColorRangeMode, TokensAreExact) {
    EXPECT_EQ(color_range_mode_token(ColorRangeMode::magentas), "magentas");
    // A number cast to the enum without being a named mode still has to yield a token, and that is
    // the one for sampled.
    EXPECT_EQ(color_range_mode_token(static_cast<ColorRangeMode>(12)), "sampled");
    EXPECT_EQ(color_range_mode_from_token("shadows"), ColorRangeMode::shadows);
    // Parsing does not fold case or trim blanks; a near miss gives an empty optional instead of a
    // default mode.
    EXPECT_FALSE(color_range_mode_from_token("Reds").has_value());
    EXPECT_FALSE(color_range_mode_from_token("sampled ").has_value());
}

TEST(ColorRangeMask, BuffersOfEveryLayout) {
    const ColorRangeOptions options = options_of(ColorRangeMode::sampled, 0, {{10, 20, 30, 0}});
    PixelBuffer rgb(3, 2, PixelFormat::rgb8());
    // At three bytes per pixel, offsets 3 to 5 are the pixel at x = 1, which is why the mask is
    // read at row(1)[1].
    rgb.row(1)[3] = 10;
    rgb.row(1)[4] = 20;
    rgb.row(1)[5] = 30;
    const PixelBuffer mask = color_range_mask(rgb, options);
    ASSERT_EQ(mask.format(), PixelFormat::gray8());
    EXPECT_EQ(mask.row(1)[1], 255);
    EXPECT_EQ(mask.row(0)[1], 0);
    PixelBuffer rgba(3, 2, PixelFormat::rgba8());
    rgba.row(0)[0] = 10;
    rgba.row(0)[1] = 20;
    rgba.row(0)[2] = 30;
    // Alpha must be set here: coverage is scaled by it, so a matching colour with alpha 0 would
    // give 0.
    rgba.row(0)[3] = 255;
    EXPECT_EQ(color_range_mask(rgba, options).row(0)[0], 255);
    // A gray source has no colour to compare, and like an empty buffer it gives an empty mask.
    EXPECT_TRUE(color_range_mask(PixelBuffer(3, 2, PixelFormat::gray8()), options).empty());
    EXPECT_TRUE(color_range_mask(PixelBuffer(), options).empty());
}

}  // namespace
}  // namespace velmor
