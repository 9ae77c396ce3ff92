#pragma once

// Summed-area tables of pattern tiles, so that the sum of any box of the
// endlessly repeated tile costs four lookups whatever the box's size, and a
// small process-wide cache of them that render threads share.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/pixel_buffer.h"

namespace velmor {

// One tile's running sums, read-only once built (any thread may read it).
// Sums are unsigned 32-bit and wrap, so a box sum taken as the difference of
// four prefixes is exact while the box's true sum stays below 2^32.
struct PatternTileSums {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // 4 when the tile has an alpha byte other than 255, else 3 (alpha then
    // being 255 throughout, or absent).
    std::int32_t channels = 4;
    // (width + 1) × (height + 1) cells of `channels` values; the cell in row
    // j, column i sums the tile pixels left of i and above j.
    std::vector<std::uint32_t> sums;

    // An 8-bit tile of at least 3 channels. A tile of no pixels gives
    // width = height = 0, 4 channels and four zeros. Throws std::bad_alloc.
    explicit PatternTileSums(const PixelBuffer& tile);

    // Per channel, the sum over the repeated tile's pixels (X, Y) with
    // 0 ≤ X < x and 0 ≤ Y < y, extended to negative x and y so that every
    // box is prefix(x1, y1) − prefix(x0, y1) − prefix(x1, y0) + prefix(x0, y0)
    // modulo 2^32. Writes only the first `channels` entries.
    void prefix(std::int64_t x, std::int64_t y, std::array<std::uint32_t, 4>& result) const noexcept;
};

// Tiles above this many pixels get no table: the caller samples them directly.
inline constexpr std::int64_t kMaxPatternTileSumsPixels = std::int64_t{1} << 24;

// The table of the tile, built on a miss. The two tables used last are kept,
// keyed by the tile's pixel storage (address, size and format): an edited
// tile has new storage and so a new key. One mutex serialises lookups and
// builds; tables handed out stay valid after eviction. Null for a tile over
// kMaxPatternTileSumsPixels pixels or when memory runs out.
[[nodiscard]] std::shared_ptr<const PatternTileSums> shared_pattern_tile_sums(const PixelBuffer& tile);

}  // namespace velmor
