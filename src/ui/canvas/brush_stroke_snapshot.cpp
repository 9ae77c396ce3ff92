/*
 * Keeps a layer's pre-stroke pixels by copying them one tile at a time, just ahead of the first
 * write. The grid starts at the corner of `bounds`, so `bounds` must stay fixed once a tile is
 * kept. `preserve` sizes the parallel arrays `tiles_` and `kept_` on first use and passes each
 * unkept tile to `preserve_tile`; reads go through `source_of`, which picks the kept tile or the
 * live buffer, and `brush_stroke_original_pixel` turns that into display bytes. `live` must point
 * at the layer for keeping and reading alike.
 */
#include "ui/canvas/brush_stroke_snapshot.h"

#include "core/color/blend_maths.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmor::ui {

namespace {

// Tile numbers come from shifts and in-tile offsets from a mask, so the side has to stay a power
// of two.
constexpr int kTileShift = 6;
constexpr int kTileSide = 1 << kTileShift;

}  // namespace

// Valid only inside `bounds` and after the first `preserve` has set `tile_columns_`. With `bounds`
// at (10, 0) and 3 columns, pixel (80, 70) gives row 1, column 1, index 4.
int BrushStrokeLayerSnapshot::tile_index(int x, int y) const noexcept {
    return ((y - bounds.y) >> kTileShift) * tile_columns_ + ((x - bounds.x) >> kTileShift);
}

void BrushStrokeLayerSnapshot::preserve(int x, int y) {
    if (!has_pixels || !bounds.contains(x, y)) {
        return;
    }
    // Sized on the first keep, so a snapshot that is never written through costs no tile storage.
    // An empty `kept_` also tells `source_of` that everything is still live.
    if (kept_.empty()) {
        // Rounds up so a partial last tile gets a slot: width 130 gives 193 >> 6 = 3 columns, the
        // last one 2 pixels wide.
        tile_columns_ = (bounds.width + kTileSide - 1) >> kTileShift;
        const int tile_rows = (bounds.height + kTileSide - 1) >> kTileShift;
        const std::size_t count = static_cast<std::size_t>(tile_columns_) * static_cast<std::size_t>(tile_rows);
        kept_.assign(count, 0);
        tiles_.resize(count);
    }
    const int index = tile_index(x, y);
    if (kept_[static_cast<std::size_t>(index)] == 0) {
        preserve_tile(index);
    }
}

void BrushStrokeLayerSnapshot::preserve(Rect rect) {
    const Rect inside = intersect_rect(rect, bounds);
    if (!has_pixels || inside.empty()) {
        return;
    }
    // Starts at a tile corner so that steps of 64 hit every tile. With `bounds.x` 10 and a
    // rectangle over x 100 to 159, the start is 74 and the next step 138; stepping from 100 would
    // jump to 164 and miss the tile at 138.
    const int first_x = bounds.x + ((inside.x - bounds.x) >> kTileShift << kTileShift);
    const int first_y = bounds.y + ((inside.y - bounds.y) >> kTileShift << kTileShift);
    for (int y = first_y; y < inside.y + inside.height; y += kTileSide) {
        for (int x = first_x; x < inside.x + inside.width; x += kTileSide) {
            preserve(x, y);
        }
    }
}

void BrushStrokeLayerSnapshot::preserve_tile(int index) {
    const int origin_x = bounds.x + (index % tile_columns_) * kTileSide;
    const int origin_y = bounds.y + (index / tile_columns_) * kTileSide;
    const int width = std::min(kTileSide, bounds.x + bounds.width - origin_x);
    const int height = std::min(kTileSide, bounds.y + bounds.height - origin_y);
    const PixelBuffer& pixels = live->pixels();
    const Rect live_bounds = live->bounds();
    PixelBuffer tile(width, height, pixels.format());
    const std::size_t step = bytes_per_pixel(pixels.format());
    // The live layer's bounds may differ from `bounds` by now, so the tile is located in the live
    // buffer afresh. If `lx` is -5 and the buffer is 100 wide, columns 5 to 63 of the tile are
    // copied from live column 0 on.
    const int lx = origin_x - live_bounds.x;
    const int copy_from = std::max(0, -lx);
    const int copy_to = std::min(width, pixels.width() - lx);
    if (copy_to > copy_from) {
        for (int row = 0; row < height; ++row) {
            const int ly = origin_y + row - live_bounds.y;
            if (ly < 0 || ly >= pixels.height()) {
                continue;
            }
            std::memcpy(tile.row(row).data() + static_cast<std::size_t>(copy_from) * step,
                        pixels.row(ly).data() + static_cast<std::size_t>(lx + copy_from) * step,
                        static_cast<std::size_t>(copy_to - copy_from) * step);
        }
    }
    tiles_[static_cast<std::size_t>(index)] = std::move(tile);
    kept_[static_cast<std::size_t>(index)] = 1;
    // Runs after the tile is stored and marked: the callback receives the kept copy, and a
    // `preserve` of the same tile from inside it returns at once.
    if (on_keep) {
        on_keep(Rect{lx, origin_y - live_bounds.y, width, height}, tiles_[static_cast<std::size_t>(index)]);
    }
}

bool BrushStrokeLayerSnapshot::keeps_any() const noexcept {
    return std::any_of(kept_.begin(), kept_.end(), [](std::uint8_t kept) { return kept != 0; });
}

// Without a live layer the result is null even for a kept tile. `px` and `py` mean something only
// when the result is not null.
const PixelBuffer* BrushStrokeLayerSnapshot::source_of(int x, int y, int& px, int& py) const noexcept {
    if (!has_pixels || !bounds.contains(x, y) || live == nullptr) {
        return nullptr;
    }
    if (!kept_.empty()) {
        const auto index = static_cast<std::size_t>(tile_index(x, y));
        if (kept_[index] != 0) {
            // Offset within the tile: 70 pixels from the left of `bounds` is column 6 of the
            // second tile.
            px = (x - bounds.x) & (kTileSide - 1);
            py = (y - bounds.y) & (kTileSide - 1);
            return &tiles_[index];
        }
    }
    // An unkept tile has had no stroke write, so the live pixel is still the pre-stroke one. It is
    // addressed through the current live bounds, not the snapshot's.
    const PixelBuffer& pixels = live->pixels();
    const Rect live_bounds = live->bounds();
    px = x - live_bounds.x;
    py = y - live_bounds.y;
    if (px < 0 || py < 0 || px >= pixels.width() || py >= pixels.height()) {
        return nullptr;
    }
    return &pixels;
}

BrushStrokeLayerSnapshot make_brush_stroke_layer_snapshot(const Document& document, const Layer& layer) {
    BrushStrokeLayerSnapshot snapshot;
    snapshot.layer_id = layer.id();
    const PixelBuffer& pixels = layer.pixels();
    snapshot.format = pixels.format();
    snapshot.has_pixels = !pixels.empty();
    // Only the pixels the buffer holds count as the layer's.
    const Rect bounds = layer.bounds();
    snapshot.bounds = Rect{bounds.x, bounds.y, std::min(bounds.width, pixels.width()),
                           std::min(bounds.height, pixels.height())};
    snapshot.live = &layer;
    // Only the document's background is opaque white beyond its pixels,
    // whatever other layers are called.
    const Layer* background = background_layer(document.layers(), document.width(), document.height());
    snapshot.opaque_background = background != nullptr && background->id() == layer.id() && snapshot.has_pixels;
    return snapshot;
}

EditColor brush_stroke_original_pixel(const BrushStrokeLayerSnapshot* snapshot, int x, int y) noexcept {
    constexpr EditColor transparent{0, 0, 0, 0};
    if (snapshot == nullptr) {
        return transparent;
    }
    int px = 0;
    int py = 0;
    if (const PixelBuffer* source = snapshot->source_of(x, y, px, py)) {
        const PixelFormat format = source->format();
        const std::uint16_t channels = format.channel_count;
        const std::uint8_t* p = source->const_bytes().data() + static_cast<std::size_t>(py) * source->stride_bytes() +
                                static_cast<std::size_t>(px) * bytes_per_pixel(format);
        // Deep colour pixels are converted for display, whereas 8-bit samples further down are
        // returned as stored.
        if (format.depth != BitDepth::u8 && channels >= 3) {
            const auto rgba = display_rgba8_at(*source, px, py);
            return EditColor{rgba[0], rgba[1], rgba[2], rgba[3]};
        }
        if (format.depth != BitDepth::u8) {
            // Gray samples only scale between depths.
            const std::array<float, 4> v = load_pixel(format, p);
            const auto g = static_cast<std::uint8_t>(clamp_byte(v[0]));
            const auto a = channels >= 2 ? static_cast<std::uint8_t>(clamp_byte(v[1])) : std::uint8_t{255};
            return EditColor{g, g, g, a};
        }
        switch (channels) {
        case 1:
            return EditColor{p[0], p[0], p[0], 255};
        case 2:
            return EditColor{p[0], p[0], p[0], p[1]};
        case 3:
            return EditColor{p[0], p[1], p[2], 255};
        default:
            return EditColor{p[0], p[1], p[2], p[3]};
        }
    }
    // Reached whenever `source_of` finds no buffer, which includes every pixel outside `bounds`.
    return snapshot->opaque_background ? EditColor{255, 255, 255, 255} : transparent;
}

}  // namespace velmor::ui
