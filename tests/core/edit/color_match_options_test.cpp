// The stored tokens of the colour-matching options: every value round-trips,
// tokens match exactly, and values outside the lists write their defaults.

#include <gtest/gtest.h>

#include "core/edit/color_match_options.h"

namespace velmor {
namespace {

TEST(ColorMatchOptions, TokensRoundTripAndMatchExactly) {
    // Values 0 to 3 are the modes this loop covers. A mode numbered 4 would go unchecked until the
    // bound is raised, and the same goes for the bound of 3 in the next loop.
    for (int value = 0; value < 4; ++value) {
        const auto mode = static_cast<ColorReplaceMode>(value);
        // The lookup returns an optional, so a rejected token compares unequal to the mode and
        // fails here without being dereferenced.
        EXPECT_EQ(color_replace_mode_from_token(color_replace_mode_token(mode)), mode);
    }
    for (int value = 0; value < 3; ++value) {
        const auto sampling = static_cast<ColorMatchSampling>(value);
        const auto limits = static_cast<ColorMatchLimits>(value);
        EXPECT_EQ(color_match_sampling_from_token(color_match_sampling_token(sampling)), sampling);
        EXPECT_EQ(color_match_limits_from_token(color_match_limits_token(limits)), limits);
    }
    EXPECT_EQ(color_match_limits_token(ColorMatchLimits::find_edges), "findEdges");
    EXPECT_EQ(color_match_sampling_token(ColorMatchSampling::background_swatch), "background");
    // One capital letter is enough for a token to be rejected.
    EXPECT_FALSE(color_match_limits_from_token("FindEdges").has_value());
    EXPECT_FALSE(color_replace_mode_from_token("").has_value());
    EXPECT_EQ(color_replace_mode_token(static_cast<ColorReplaceMode>(9)), "color");
    EXPECT_EQ(color_match_sampling_token(static_cast<ColorMatchSampling>(7)), "continuous");
    EXPECT_EQ(color_match_limits_token(static_cast<ColorMatchLimits>(7)), "contiguous");
}

TEST(ColorMatchOptions, ModesPaintWithTheirComponentBlendModes) {
    EXPECT_EQ(color_replace_blend_mode(ColorReplaceMode::hue), BlendMode::hue);
    EXPECT_EQ(color_replace_blend_mode(ColorReplaceMode::saturation), BlendMode::saturation);
    EXPECT_EQ(color_replace_blend_mode(ColorReplaceMode::color), BlendMode::color);
    EXPECT_EQ(color_replace_blend_mode(ColorReplaceMode::luminosity), BlendMode::luminosity);
    // 5 names no mode, so painting falls back to color, in step with the token written for the
    // unlisted value 9 above. If the two fallbacks differed, a stroke could be stored as one mode
    // and painted as another.
    EXPECT_EQ(color_replace_blend_mode(static_cast<ColorReplaceMode>(5)), BlendMode::color);
}

}  // namespace
}  // namespace velmor
