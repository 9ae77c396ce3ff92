#pragma once

// Where a pixel layer has any visible pixel, as a pyramid of bit planes: level
// 0 holds one bit per pixel of a window of the layer (set where the pixel is
// not fully transparent after its masks), each next level ORs 2 × 2 blocks of
// the one before, and the last level is 1 × 1. Callers walk it from the
// coarse end to skip empty regions. Builds run on any thread; large windows
// are filled in row bands.

#include <cstdint>
#include <vector>

#include "core/model/layer.h"
#include "core/model/rect.h"

namespace velmor {

struct PixelPresenceLevel {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t words_per_row = 0;  // (width + 63) / 64
    // Bit x of row y is bit x % 64 of word y × words_per_row + x / 64; the
    // bits past `width` in a row's last word are 0.
    std::vector<std::uint64_t> bits;

    [[nodiscard]] bool test(int x, int y) const noexcept {
        return ((bits[static_cast<std::size_t>(y) * words_per_row + static_cast<std::size_t>(x) / 64] >>
                 (static_cast<unsigned>(x) % 64)) &
                1u) != 0;
    }
};

// Index 0 is the finest level; empty when nothing is visible.
using PixelPresence = std::vector<PixelPresenceLevel>;

// A pixel layer with a non-empty buffer of more than three channels.
[[nodiscard]] bool layer_has_pixel_presence(const Layer& layer) noexcept;

// The pyramid of `window`, in coordinates of the layer's pixel buffer and
// clipped to it; empty for a layer without presence, an empty window or a
// window without visible pixels.
[[nodiscard]] PixelPresence build_pixel_presence(const Layer& layer, Rect window);

}  // namespace velmor
