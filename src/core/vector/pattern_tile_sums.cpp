/*
 * Builds a table of running channel sums over one tile and extends it to the endlessly repeated
 * tile by adding whole tiles, strips and a remainder. The constructor fills the table once and
 * prefix then reads it unchanged. Shared lookups walk a short list under one mutex, kept in order
 * from least to most recently used, and a miss builds the table while the lock is held.
 */
#include "core/vector/pattern_tile_sums.h"

#include <list>
#include <mutex>
#include <new>

namespace velmor {

PatternTileSums::PatternTileSums(const PixelBuffer& tile) {
    const int w = tile.width();
    const int h = tile.height();
    if (w <= 0 || h <= 0 || tile.empty()) {
        sums.assign(4, 0u);
        return;
    }
    width = w;
    height = h;
    const std::size_t step = bytes_per_pixel(tile.format());
    const std::uint8_t* bytes = tile.data().data();
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // An alpha of 255 throughout needs no sums, so the first other alpha byte decides for four
    // values per cell and ends the scan.
    channels = 3;
    if (tile.format().channel_count >= 4) {
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i * step + 3] != 255) {
                channels = 4;
                break;
            }
        }
    }
    const auto k = static_cast<std::size_t>(channels);
    const std::size_t row_len = static_cast<std::size_t>(w + 1) * k;
    sums.assign(row_len * static_cast<std::size_t>(h + 1), 0u);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* above = sums.data() + static_cast<std::size_t>(y) * row_len;
        std::uint32_t* cells = sums.data() + static_cast<std::size_t>(y + 1) * row_len;
        const std::uint8_t* p = bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * step;
        // Sums of the current row so far; adding the cell above gives the full rectangle. For one
        // channel with rows 1 2 and 3 4, the last cell is (3 + 4) + 3 = 10. Row 0 and column 0
        // stay zero, so the edges need no special case.
        std::array<std::uint32_t, 4> running{};
        for (int x = 0; x < w; ++x, p += step) {
            const std::size_t at = static_cast<std::size_t>(x + 1) * k;
            for (std::size_t c = 0; c < k; ++c) {
                running[c] += p[c];
                cells[at + c] = running[c] + above[at + c];
            }
        }
    }
}

void PatternTileSums::prefix(std::int64_t x, std::int64_t y, std::array<std::uint32_t, 4>& result) const noexcept {
    if (width <= 0 || height <= 0) {
        result = {0, 0, 0, 0};
        return;
    }
    // Quotients rounded towards minus infinity.
    std::int64_t m = x / width;
    std::int64_t i = x - m * width;
    // Integer division truncates towards zero: with width 4, x = -1 gives m = 0 and i = -1,
    // corrected here to m = -1 and i = 3.
    if (i < 0) {
        --m;
        i += width;
    }
    std::int64_t n = y / height;
    std::int64_t j = y - n * height;
    if (j < 0) {
        --n;
        j += height;
    }
    const auto k = static_cast<std::size_t>(channels);
    const auto cell = [&](std::int64_t a, std::int64_t b) {
        return sums.data() + (static_cast<std::size_t>(b) * static_cast<std::size_t>(width + 1) +
                              static_cast<std::size_t>(a)) *
                                 k;
    };
    // A negative tile count wraps modulo 2^32, which keeps the products below correct under the
    // same modulus.
    const auto um = static_cast<std::uint32_t>(m);
    const auto un = static_cast<std::uint32_t>(n);
    const std::uint32_t* whole = cell(width, height);
    const std::uint32_t* rows = cell(width, j);
    const std::uint32_t* cols = cell(i, height);
    const std::uint32_t* rest = cell(i, j);
    for (std::size_t c = 0; c < k; ++c) {
        // For a 4 × 2 tile, (9, 5) gives m = 2, i = 1, n = 2, j = 1: four whole tiles, two first
        // columns, two first rows and one pixel.
        result[c] = un * cols[c] + rest[c] + um * (un * whole[c] + rows[c]);
    }
}

std::shared_ptr<const PatternTileSums> shared_pattern_tile_sums(const PixelBuffer& tile) {
    if (static_cast<std::int64_t>(tile.width()) * tile.height() > kMaxPatternTileSumsPixels) {
        return nullptr;
    }
    struct Entry {
        PixelBuffer tile;  // holds the storage, so its address cannot be reused
        std::shared_ptr<const PatternTileSums> sums;
    };
    static std::mutex mutex;
    static std::list<Entry> entries;  // oldest first
    const std::lock_guard lock(mutex);
    const std::uint8_t* address = tile.data().data();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // Read through a const view: mutable access would unshare the kept copy.
        const PixelBuffer& kept = it->tile;
        if (kept.data().data() == address && kept.width() == tile.width() && kept.height() == tile.height() &&
            kept.format() == tile.format()) {
            entries.splice(entries.end(), entries, it);
            return entries.back().sums;
        }
    }
    try {
        // Built before anything is evicted, so running out of memory here leaves the kept entries
        // as they were.
        auto sums = std::make_shared<const PatternTileSums>(tile);
        if (entries.size() >= 2) {
            entries.pop_front();
        }
        entries.push_back(Entry{tile, sums});
        return sums;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace velmor
