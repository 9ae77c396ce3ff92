#pragma once

// A gradient map kept in a PSD document's own colour form, so that an
// unchanged map renders and is written back exactly. Built by the PSD reader
// and shared read-only once made.

#include "core/color/gradient.h"

#include <array>
#include <cstdint>

namespace velmor {

struct NativeGradientMap {
    // The document's colour form of the map.
    enum class ColorSpace : std::int32_t { gray = 0, cmyk = 1, lab = 2 };

    static constexpr std::size_t kRampSize = 1025;  // entry i stands for position i / 1024

    ColorSpace color_space = ColorSpace::gray;
    // The gradient it stands for, compared member by member with the one read
    // from metadata.
    LayerStyleGradient gradient;
    std::array<std::array<std::uint16_t, 3>, kRampSize> rgb_ramp{};  // 0..65535
    std::array<std::array<std::uint16_t, 4>, kRampSize> ink_ramp{};
};

}  // namespace velmor
