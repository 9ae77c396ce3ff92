/*
 * Fills a row of 256 pixels for one upper alpha, with the lower alpha running along the row,
 * blends it in place and checks the colour channels against a scalar reference. Channels 0 and 1
 * hold the two colours swapped, so one pass covers both orders, while channel 2 blends towards a
 * fixed 255.
 */
#include "filters/recipe_blend_p.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velmor::filter_detail {
namespace {

// The row kernel against the integer reference for every pair of alphas,
// edge and middle colours and weights at both ends.
TEST(RecipeBlendRow, MatchesTheIntegerReference) {
    const std::uint8_t colours[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
    const std::uint32_t weights[] = {1, 2, 255, 12345, 32767, 32768, 65280, 65534, 65535};
    std::vector<std::uint8_t> under(256 * 4);
    std::vector<std::uint8_t> over(256 * 4);
    for (const std::uint32_t w : weights) {
        const Rgba8Mix mix(w);
        for (const std::uint8_t u : colours) {
            for (const std::uint8_t t : colours) {
                for (int oa = 0; oa < 256; ++oa) {
                    for (int ua = 0; ua < 256; ++ua) {
                        const std::uint8_t pixel_under[4] = {u, t, u, static_cast<std::uint8_t>(ua)};
                        const std::uint8_t pixel_over[4] = {t, u, 255, static_cast<std::uint8_t>(oa)};
                        // The row call leaves its result in the lower buffer, so the pixels are
                        // written afresh for each upper alpha. Without this the second call would
                        // blend over the first result, while the reference still starts from the
                        // original colours.
                        std::copy(pixel_under, pixel_under + 4, under.begin() + ua * 4);
                        std::copy(pixel_over, pixel_over + 4, over.begin() + ua * 4);
                    }
                    mix.row(under.data(), over.data(), nullptr, 256, 4, false);
                    for (int ua = 0; ua < 256; ++ua) {
                        const auto a = static_cast<std::uint8_t>(ua);
                        const auto b = static_cast<std::uint8_t>(oa);
                        const std::uint8_t* got = under.data() + ua * 4;
                        ASSERT_EQ(got[0], mix_channel_8_reference(u, t, a, b, w)) << w << " " << ua << " " << oa;
                        ASSERT_EQ(got[1], mix_channel_8_reference(t, u, a, b, w)) << w << " " << ua << " " << oa;
                        ASSERT_EQ(got[2], mix_channel_8_reference(u, 255, a, b, w)) << w << " " << ua << " " << oa;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmor::filter_detail
