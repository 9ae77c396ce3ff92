#pragma once

// A sparse per-pixel store for the length of one stroke, kept in 64 × 64
// tiles keyed by tile column and row. Each tile holds a value per pixel and a
// "touched" bit per pixel; a value means something only where its bit is set,
// which tells a pixel the stroke never reached from one it reached with 0.
//
// No lock: the map is for one thread, except that several threads may share
// it when every tile they use exists beforehand (reserve_tiles on the calling
// thread), each thread reads and writes through its own Cursor or
// reserved_tile_entries, and no two threads touch the same tile. tile_at
// moves the one-tile cache and may insert; it belongs to the owning thread.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace velmor::ui {

template <typename T>
class StrokePixelMap {
public:
    static constexpr int kTileSide = 64;

    struct Tile {
        std::array<T, kTileSide * kTileSide> values{};  // index (y mod 64) × 64 + (x mod 64)
        std::array<std::uint64_t, kTileSide> touched{};  // per row, bit x mod 64
    };

    struct TileEntries {
        T* values = nullptr;
        std::uint64_t* touched = nullptr;
    };

    // Low 32 bits: x >> 6, high 32 bits: y >> 6 (arithmetic shifts, so
    // negative pixels fall into negative tiles).
    [[nodiscard]] static constexpr std::uint64_t tile_key(int x, int y) noexcept {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x >> 6)) |
               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y >> 6)) << 32);
    }
    [[nodiscard]] static constexpr int tile_index(int x, int y) noexcept {
        return (y & (kTileSide - 1)) * kTileSide + (x & (kTileSide - 1));
    }

    // The tile holding (x, y); null when absent and `create` is false. A new
    // tile is all zero.
    Tile* tile_at(int x, int y, bool create) {
        const std::uint64_t key = tile_key(x, y);
        if (cached_tile_ != nullptr && cached_key_ == key) {
            return cached_tile_;
        }
        auto found = tiles_.find(key);
        if (found == tiles_.end()) {
            if (!create) {
                return nullptr;
            }
            found = tiles_.emplace(key, std::make_unique<Tile>()).first;
        }
        cached_key_ = key;
        cached_tile_ = found->second.get();
        return cached_tile_;
    }

    // Creates every missing tile meeting the half-open rectangle; an empty
    // rectangle creates nothing. The cache stays as it was.
    void reserve_tiles(int x0, int y0, int x1, int y1) {
        if (x0 >= x1 || y0 >= y1) {
            return;
        }
        for (int ty = y0 >> 6; ty <= (y1 - 1) >> 6; ++ty) {
            for (int tx = x0 >> 6; tx <= (x1 - 1) >> 6; ++tx) {
                const std::uint64_t key = tile_key(tx * kTileSide, ty * kTileSide);
                if (tiles_.find(key) == tiles_.end()) {
                    tiles_.emplace(key, std::make_unique<Tile>());
                }
            }
        }
    }

    // The values and bit rows of the existing tile holding (x, y). An absent
    // tile is a programming error: throws std::out_of_range.
    [[nodiscard]] TileEntries reserved_tile_entries(int x, int y) const {
        Tile& tile = *tiles_.at(tile_key(x, y));
        return TileEntries{tile.values.data(), tile.touched.data()};
    }

    // The stored value of a touched pixel, null for an untouched one; never
    // creates a tile.
    [[nodiscard]] const T* touched_value(int x, int y) {
        const Tile* tile = tile_at(x, y, false);
        if (tile == nullptr || (tile->touched[static_cast<std::size_t>(y & (kTileSide - 1))] >>
                                (x & (kTileSide - 1)) & 1u) == 0) {
            return nullptr;
        }
        return &tile->values[static_cast<std::size_t>(tile_index(x, y))];
    }

    // The value of (x, y), creating its tile; an untouched pixel is marked
    // touched and starts at 0.
    T& touch(int x, int y) { return touch_in(*tile_at(x, y, true), x, y); }

    // Looks tiles up in a map whose tiles exist, without touching the map's
    // cache: one cursor per thread.
    class Cursor {
    public:
        explicit Cursor(const StrokePixelMap& map) noexcept : map_(&map) {}

        // The value of (x, y) in an existing tile (std::out_of_range
        // otherwise); an untouched pixel is marked touched and set to 0 first.
        T* operator()(int x, int y) {
            const std::uint64_t key = tile_key(x, y);
            if (tile_ == nullptr || key_ != key) {
                tile_ = map_->tiles_.at(key).get();
                key_ = key;
            }
            return &touch_in(*tile_, x, y);
        }

    private:
        const StrokePixelMap* map_;
        std::uint64_t key_ = 0;
        Tile* tile_ = nullptr;
    };

    void clear() noexcept {
        tiles_.clear();
        cached_tile_ = nullptr;
        cached_key_ = 0;
    }
    [[nodiscard]] bool empty() const noexcept { return tiles_.empty(); }
    [[nodiscard]] std::size_t tile_count() const noexcept { return tiles_.size(); }

private:
    static T& touch_in(Tile& tile, int x, int y) noexcept {
        std::uint64_t& row = tile.touched[static_cast<std::size_t>(y & (kTileSide - 1))];
        const std::uint64_t bit = std::uint64_t{1} << (x & (kTileSide - 1));
        T& value = tile.values[static_cast<std::size_t>(tile_index(x, y))];
        if ((row & bit) == 0) {
            row |= bit;
            value = T{};
        }
        return value;
    }

    std::unordered_map<std::uint64_t, std::unique_ptr<Tile>> tiles_;
    std::uint64_t cached_key_ = 0;
    Tile* cached_tile_ = nullptr;
};

}  // namespace velmor::ui
