/*
 * Chooses how a filter runs at a buffer's depth from two fixed id lists and the "gegl." prefix.
 * The tests run from the widest support to the narrowest, and the first that matches decides.
 */
#include "filters/kernels/deep_filter_support.h"

#include <algorithm>
#include <array>

namespace velmor {

namespace {

// Floating-point routines at 16 and 32 bits.
constexpr std::array<std::string_view, 10> kNativeAtEveryDepth{
    "velmor.filters.wave",        "velmor.filters.twirl",       "velmor.filters.clouds",
    "velmor.filters.box_blur",    "velmor.filters.pixelate",    "velmor.filters.radial_blur",
    "velmor.filters.pinch_bloat", "velmor.filters.motion_blur", "velmor.filters.unsharp_mask",
    "velmor.filters.gaussian_blur",
};

// Floating-point routines at 16 bits only.
constexpr std::array<std::string_view, 12> kNativeAtSixteenBits{
    "velmor.filters.sepia",     "velmor.filters.invert",    "velmor.filters.emboss",
    "velmor.filters.sharpen",   "velmor.filters.vignette",  "velmor.filters.grayscale",
    "velmor.filters.threshold", "velmor.filters.posterize", "velmor.filters.high_pass",
    "velmor.filters.add_noise", "velmor.filters.desaturate", "velmor.filters.brightness_contrast",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& ids, std::string_view id) noexcept {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

DeepFilterSupport deep_filter_support(std::string_view filter_id, BitDepth depth) noexcept {
    // Comes before any id lookup, so even an id in neither list is native at 8 bits.
    if (depth == BitDepth::u8) {
        return DeepFilterSupport::native;
    }
    if (listed(kNativeAtEveryDepth, filter_id) || filter_id.starts_with("gegl.")) {
        return DeepFilterSupport::native;
    }
    // Has to precede the 16-bit list: "velmor.filters.sepia" is native at 16 bits but unavailable
    // at 32, where no 8-bit detour is offered.
    if (depth == BitDepth::f32) {
        return DeepFilterSupport::unavailable;
    }
    // An unlisted id still runs here, by way of the 8-bit copy.
    return listed(kNativeAtSixteenBits, filter_id) ? DeepFilterSupport::native : DeepFilterSupport::through_8_bit;
}

}  // namespace velmor
