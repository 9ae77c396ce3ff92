#pragma once

// A full-size RGBA8 layer of pseudo-random pixels, the same for a seed: the
// opaque background or a partly transparent layer of the render benchmarks.

#include <cstddef>
#include <cstdint>

#include "core/model/pixel_buffer.h"

namespace velmor::bench {

inline velmor::PixelBuffer noise_layer(int side, std::uint32_t seed, bool opaque) {
    velmor::PixelBuffer p(side, side, velmor::PixelFormat::rgba8());
    std::uint32_t s = seed * 2654435761u + 1;
    std::uint8_t* d = p.data().data();
    const std::size_t n = static_cast<std::size_t>(side) * side;
    for (std::size_t i = 0; i < n; ++i, d += 4) {
        s = s * 1664525u + 1013904223u;
        d[0] = static_cast<std::uint8_t>(s >> 24);
        d[1] = static_cast<std::uint8_t>(s >> 16);
        d[2] = static_cast<std::uint8_t>(s >> 8);
        d[3] = opaque ? 255 : static_cast<std::uint8_t>(128 + (s >> 25));
    }
    return p;
}

}  // namespace velmor::bench
