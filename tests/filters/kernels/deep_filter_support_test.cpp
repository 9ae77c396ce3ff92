/*
 * Checks a lookup that answers, for a filter id and a bit depth, whether the filter is native
 * there, goes through 8 bits or is unavailable. Each id list shares one expected answer per depth,
 * and the streamed id names the entry that fails.
 */
#include "filters/kernels/deep_filter_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor {
namespace {

TEST(DeepFilterSupport, AnswersPerDepth) {
    using enum DeepFilterSupport;
    // Native at all three depths. "gegl." has nothing after its dot, so the prefix alone is enough
    // to match.
    const std::vector<std::string> everywhere = {
        "velmor.filters.wave",        "velmor.filters.twirl",       "velmor.filters.clouds",
        "velmor.filters.box_blur",    "velmor.filters.pixelate",    "velmor.filters.radial_blur",
        "velmor.filters.pinch_bloat", "velmor.filters.motion_blur", "velmor.filters.unsharp_mask",
        "velmor.filters.gaussian_blur", "gegl.", "gegl.gaussian-blur"};
    // These differ from the first list only at f32, where they are unavailable.
    const std::vector<std::string> sixteen_only = {
        "velmor.filters.sepia",     "velmor.filters.invert",    "velmor.filters.emboss",
        "velmor.filters.sharpen",   "velmor.filters.vignette",  "velmor.filters.grayscale",
        "velmor.filters.threshold", "velmor.filters.posterize", "velmor.filters.high_pass",
        "velmor.filters.add_noise", "velmor.filters.desaturate", "velmor.filters.brightness_contrast"};
    // The fallback answers. Near misses show the match is exact: a capital V, a trailing space,
    // "gegl" without its dot and "gegl:blur" all miss the native entries.
    const std::vector<std::string> others = {"velmor.filters.noir", "velmor.filters.median", "gegl",
                                             "Velmor.filters.wave", "velmor.filters.wave ", "", "GEGL.x", "gegl:blur"};
    for (const std::string& id : everywhere) {
        EXPECT_EQ(deep_filter_support(id, BitDepth::u8), native) << id;
        EXPECT_EQ(deep_filter_support(id, BitDepth::u16), native) << id;
        EXPECT_EQ(deep_filter_support(id, BitDepth::f32), native) << id;
    }
    for (const std::string& id : sixteen_only) {
        EXPECT_EQ(deep_filter_support(id, BitDepth::u8), native) << id;
        EXPECT_EQ(deep_filter_support(id, BitDepth::u16), native) << id;
        EXPECT_EQ(deep_filter_support(id, BitDepth::f32), unavailable) << id;
    }
    for (const std::string& id : others) {
        EXPECT_EQ(deep_filter_support(id, BitDepth::u8), native) << id;
        EXPECT_EQ(deep_filter_support(id, BitDepth::u16), through_8_bit) << id;
        EXPECT_EQ(deep_filter_support(id, BitDepth::f32), unavailable) << id;
    }
}

}  // namespace
}  // namespace velmor
