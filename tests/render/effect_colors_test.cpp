/*
 * Checks the noise that shifts effect strengths and the folding of one effect colour into a base
 * colour, in byte and deep form. Expected values are worked by hand or taken from
 * composite_blended_rgb, which ties the fold to the general compositor. The noise takes nothing
 * but x and y, so a pixel can be asked for again and compared exactly.
 */
#include "render/effect_colors.h"

#include <gtest/gtest.h>

namespace velmor::render_detail {
namespace {

TEST(EffectNoise, DependsOnlyOnPositionAndKeepsZeroStrengthsZero) {
    EXPECT_EQ(effect_noise(17, -4), effect_noise(17, -4));
    float low = 1.0f;
    float high = -1.0f;
    for (int y = -50; y < 50; ++y) {
        for (int x = -50; x < 50; ++x) {
            const float n = effect_noise(x, y);
            low = std::min(low, n);
            high = std::max(high, n);
            EXPECT_EQ(apply_effect_noise(0.0f, 100.0f, x, y), 0.0f);
            const float v = apply_effect_noise(0.5f, 40.0f, x, y);
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
            // An amount of 40 shifts the strength by at most 0.4, so 0.5 stays within 0.1 to 0.9
            // and a clamp to 0..1 cannot disturb this formula.
            EXPECT_NEAR(v, 0.5f + 0.4f * n, 1e-6f);
        }
    }
    EXPECT_GE(low, -1.0f);
    EXPECT_LE(high, 1.0f);
    EXPECT_LT(low, -0.9f);
    EXPECT_GT(high, 0.9f);
    EXPECT_EQ(apply_effect_noise(0.3f, 0.0f, 1, 1), 0.3f);
}

TEST(FoldEffectColor, BurnFadesToWhiteAndNormalMixes) {
    // Colour burn of a black effect at 0.25: 255 − 0.75 × (255 − 0) = 191.25 → 191.
    const ByteRgb base{200, 100, 50};
    const ByteRgb burned = fold_effect_color(base, RgbColor{0, 0, 0}, 0.25f, BlendMode::color_burn, 0, 0, 5);
    const ByteRgb expected =
        composite_blended_rgb(ByteRgb{191, 191, 191}, base, BlendMode::color_burn, 1.0f, 1.0f);
    EXPECT_EQ(burned, expected);
    // Half of black over the base halves it: 200, 100, 50 become 100, 50, 25 with no rounding.
    const ByteRgb mixed = fold_effect_color(base, RgbColor{0, 0, 0}, 0.5f, BlendMode::normal, 0, 0, 5);
    EXPECT_EQ(mixed, (ByteRgb{100, 50, 25}));
    // Nothing of a dodge at alpha 0.
    EXPECT_EQ(fold_effect_color(base, RgbColor{255, 255, 255}, 0.0f, BlendMode::color_dodge, 0, 0, 5), base);
    const DeepRgb deep = fold_effect_color(DeepRgb{200.0f, 100.0f, 50.0f}, RgbColor{0, 0, 0}, 0.5f, BlendMode::normal,
                                           0, 0, 5, DeepDomain::display);
    EXPECT_FLOAT_EQ(deep[0], 100.0f);
}

}  // namespace
}  // namespace velmor::render_detail
