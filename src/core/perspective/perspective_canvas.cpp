/*
 * Keeps a layer's pixels and the edits painted above them as separate canvas-sized RGBA images,
 * and derives from them a composite and the sampler that tools read. Data flows one way: after a
 * change to the layer or the edits, refresh rebuilds the composite for the changed area and
 * refresh_sampler then passes it on, blended with neighbouring layers where the mode asks for it.
 * Undo of edits works in tiles: tiles are saved before drawing, compared afterwards, and written
 * back by revert or reapply. The last function merges finished edits into a layer image that may
 * have to grow.
 */
#include "core/perspective/perspective_canvas.h"

#include <algorithm>
#include <cstring>

#include "core/process/parallel_rows.h"

namespace velmor {

namespace {

constexpr int kMinRowsPerBand = 32;

// The byte arithmetic in this code assumes four 8-bit channels per pixel, so incoming images have
// to pass this test or an equal one before their bytes are read.
[[nodiscard]] bool rgba8(const PixelBuffer& buffer) noexcept {
    return !buffer.empty() && buffer.format().depth == BitDepth::u8 && buffer.format().channel_count == 4;
}

[[nodiscard]] PixelBuffer transparent(int width, int height) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    buffer.clear(0);
    return buffer;
}

// Turns any empty meeting into the all-zero rectangle, so callers get no stray position along with
// an empty size.
[[nodiscard]] Rect canvas_clip(Rect r, int width, int height) noexcept {
    const Rect c = intersect_rect(r, Rect{0, 0, width, height});
    return c.empty() ? Rect{} : c;
}

// The bounding box of the pixels whose alpha is above 0 (and, with a mask,
// whose mask value is too).
[[nodiscard]] Rect painted_bounds(const PixelBuffer& buffer, const PixelBuffer* mask) {
    // The box starts inverted, and max_x still at -1 means that no pixel qualified. Painted pixels
    // at (3, 2) and (7, 5) give a box of 5 by 4 at (3, 2). A mask must have the buffer's size and
    // one byte per pixel.
    int min_x = buffer.width();
    int min_y = buffer.height();
    int max_x = -1;
    int max_y = -1;
    const std::vector<std::uint8_t>& bytes = buffer.const_bytes();
    for (int y = 0; y < buffer.height(); ++y) {
        const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * buffer.width() * 4;
        const std::uint8_t* mask_row =
            mask != nullptr ? mask->const_bytes().data() + static_cast<std::size_t>(y) * mask->width() : nullptr;
        for (int x = 0; x < buffer.width(); ++x) {
            if (row[x * 4 + 3] == 0 || (mask_row != nullptr && mask_row[x] == 0)) {
                continue;
            }
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = y;
        }
    }
    if (max_x < 0) {
        return {};
    }
    return Rect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

// Needs a rectangle that lies inside a four-channel 8-bit source, as painted_bounds returns;
// nothing is tested here.
[[nodiscard]] PixelBuffer copy_rect(const PixelBuffer& source, Rect r) {
    PixelBuffer out(r.width, r.height, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = out.mutable_bytes();
    const std::vector<std::uint8_t>& in = source.const_bytes();
    for (int i = 0; i < r.height; ++i) {
        std::memcpy(bytes.data() + static_cast<std::size_t>(i) * r.width * 4,
                    in.data() + (static_cast<std::size_t>(r.y + i) * source.width() + r.x) * 4,
                    static_cast<std::size_t>(r.width) * 4);
    }
    return out;
}

}  // namespace

// Blends colours that are not premultiplied, in integers. `d` is the resulting alpha times 255,
// and each colour is the weighted mean over `d`, rounded by adding half of it. Top 200 at alpha
// 128 over bottom 100 at alpha 255 gives t = 32385 and d = 65025, hence colour 150 and alpha 255.
// The largest sum is near 16.6 million, well inside 32 bits.
void composite_over(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out) noexcept {
    const std::uint32_t a1 = top[3];
    const std::uint32_t a0 = bottom[3];
    const std::uint32_t t = (255 - a1) * a0;
    const std::uint32_t d = a1 * 255 + t;
    // Both pixels are fully transparent; without this exit the division below would be by zero.
    if (d == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>((top[c] * a1 * 255 + bottom[c] * t + d / 2) / d, 255));
    }
    out[3] = static_cast<std::uint8_t>(std::min<std::uint32_t>((d + 127) / 255, 255));
}

// The canvas is at least 1 by 1, and `edits` starts fully transparent. A layer in another format
// is not copied and leaves the canvas empty.
PerspectiveCanvas::PerspectiveCanvas(const PixelBuffer& layer, Rect layer_rect, int width, int height)
    : layer_pixels(transparent(std::max(width, 1), std::max(height, 1))), edits(layer_pixels) {
    edits = transparent(layer_pixels.width(), layer_pixels.height());
    if (rgba8(layer)) {
        // Uses the layer buffer's real size and only the position from layer_rect. A layer 50 wide
        // at x = -10 is placed at 0 with a width of 40, and its rows are read from column 10.
        const Rect placed = canvas_clip(Rect{layer_rect.x, layer_rect.y, layer.width(), layer.height()},
                                        layer_pixels.width(), layer_pixels.height());
        std::vector<std::uint8_t>& out = layer_pixels.mutable_bytes();
        const std::vector<std::uint8_t>& in = layer.const_bytes();
        for (int y = placed.y; y < placed.y + placed.height; ++y) {
            std::memcpy(out.data() + (static_cast<std::size_t>(y) * layer_pixels.width() + placed.x) * 4,
                        in.data() + (static_cast<std::size_t>(y - layer_rect.y) * layer.width() +
                                     (placed.x - layer_rect.x)) * 4,
                        static_cast<std::size_t>(placed.width) * 4);
        }
    }
    // The state that original_changed later compares with.
    layer_snapshot = layer_pixels;
    composite = layer_pixels;
    // Private copies: the snapshot must not change when the layer does.
    (void)layer_snapshot.mutable_bytes();
    (void)composite.mutable_bytes();
    sampler = PerspectiveSampler(composite);
}

// Tiles on the right and bottom border are cut to the canvas, so stored tile data varies in size;
// a tile outside the canvas gives an empty rectangle.
Rect PerspectiveCanvas::tile_rect(int tx, int ty) const noexcept {
    return canvas_clip(Rect{tx * kPerspectiveTile, ty * kPerspectiveTile, kPerspectiveTile, kPerspectiveTile}, width(),
                       height());
}

// Takes the masked part out of the layer image and returns it, together with the layer area before
// and after. Nothing is painted into the edits. A mask of the wrong size or format is ignored, and
// the whole layer is lifted.
std::optional<PerspectiveCanvas::Lift> PerspectiveCanvas::lift(const PixelBuffer* mask) {
    const PixelBuffer* used = mask != nullptr && mask->width() == width() && mask->height() == height() &&
                                      mask->format().channel_count == 1 && mask->format().depth == BitDepth::u8 &&
                                      !mask->empty()
                                  ? mask
                                  : nullptr;
    const Rect box = painted_bounds(layer_pixels, used);
    if (box.empty()) {
        return std::nullopt;
    }
    Lift lift;
    lift.rect = box;
    lift.before = copy_rect(layer_pixels, box);
    lift.pixels = lift.before;
    lift.after = lift.before;
    std::vector<std::uint8_t>& lifted = lift.pixels.mutable_bytes();
    std::vector<std::uint8_t>& left = lift.after.mutable_bytes();
    for (int i = 0; i < box.height; ++i) {
        for (int j = 0; j < box.width; ++j) {
            const std::size_t at = (static_cast<std::size_t>(i) * box.width + j) * 4;
            const std::uint32_t alpha = lifted[at + 3];
            std::uint32_t taken = alpha;
            if (used != nullptr) {
                const std::uint32_t m = used->const_bytes()[static_cast<std::size_t>(box.y + i) * width() + box.x + j];
                // Splits the alpha by the mask, rounded to nearest. Mask 128 and alpha 200 give
                // 100 taken and 100 left; the two parts add up to the old alpha, and since the
                // mask is at most 255 the subtraction cannot go below 0. Colours stay the same in
                // both parts.
                taken = (m * alpha + 127) / 255;
            }
            lifted[at + 3] = static_cast<std::uint8_t>(taken);
            left[at + 3] = static_cast<std::uint8_t>(alpha - taken);
        }
    }
    (void)set_original_region(box, lift.after);
    return lift;
}

// Overwrites layer pixels, alpha included, instead of blending. `pixels` is read from its own
// top-left corner, which lands on the corner of the clipped rectangle, so `rect` must not start
// left of or above the canvas. An empty result means that nothing was written.
Rect PerspectiveCanvas::set_original_region(Rect rect, const PixelBuffer& pixels) {
    const Rect r = canvas_clip(rect, width(), height());
    if (r.empty() || pixels.width() < r.width || pixels.height() < r.height || !rgba8(pixels)) {
        return {};
    }
    std::vector<std::uint8_t>& out = layer_pixels.mutable_bytes();
    const std::vector<std::uint8_t>& in = pixels.const_bytes();
    for (int i = 0; i < r.height; ++i) {
        std::memcpy(out.data() + (static_cast<std::size_t>(r.y + i) * width() + r.x) * 4,
                    in.data() + static_cast<std::size_t>(i) * pixels.width() * 4, static_cast<std::size_t>(r.width) * 4);
    }
    // The composite has to be rebuilt first, because the sampler is fed from it.
    refresh(r);
    refresh_sampler(r);
    return r;
}

void PerspectiveCanvas::refresh(Rect rect) {
    const Rect r = canvas_clip(rect, width(), height());
    if (r.empty()) {
        return;
    }
    // Write access is taken once, before the bands start, so the threads only touch bytes and not
    // the buffer object. Each output pixel depends on the same position in the two inputs, so the
    // bands do not affect one another.
    std::vector<std::uint8_t>& out = composite.mutable_bytes();
    const std::vector<std::uint8_t>& top = edits.const_bytes();
    const std::vector<std::uint8_t>& bottom = layer_pixels.const_bytes();
    const int w = width();
    parallel_for_row_bands(r.height, hardware_worker_threads(), kMinRowsPerBand, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const std::size_t at = (static_cast<std::size_t>(r.y + i) * w + r.x) * 4;
            for (int j = 0; j < r.width; ++j) {
                const std::size_t k = at + static_cast<std::size_t>(j) * 4;
                composite_over(top.data() + k, bottom.data() + k, out.data() + k);
            }
        }
    });
}

// Expects an up-to-date composite. Mode 0 samples the composite alone, mode 1 adds the image
// below, and mode 2 adds the images below and above.
void PerspectiveCanvas::refresh_sampler(Rect rect) {
    Rect r = canvas_clip(rect, width(), height());
    if (r.empty()) {
        return;
    }
    // Without a neighbour image to blend in, the sampler can read the composite directly and
    // sample_source is left as it is.
    const bool plain = sample_mode == 0 || (sample_mode == 1 && below.empty()) ||
                       (sample_mode == 2 && below.empty() && above.empty());
    if (plain) {
        sampler.update(composite, r);
        return;
    }
    // A newly made buffer is blank, so the whole canvas has to be filled and not just the
    // requested part.
    if (sample_source.width() != width() || sample_source.height() != height()) {
        sample_source = transparent(width(), height());
        r = Rect{0, 0, width(), height()};
    }
    std::vector<std::uint8_t>& out = sample_source.mutable_bytes();
    const std::vector<std::uint8_t>& mid = composite.const_bytes();
    const std::uint8_t* under = below.empty() ? nullptr : below.const_bytes().data();
    const std::uint8_t* over = sample_mode == 2 && !above.empty() ? above.const_bytes().data() : nullptr;
    const int w = width();
    parallel_for_row_bands(r.height, hardware_worker_threads(), kMinRowsPerBand, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const std::size_t at = (static_cast<std::size_t>(r.y + i) * w + r.x) * 4;
            for (int j = 0; j < r.width; ++j) {
                const std::size_t k = at + static_cast<std::size_t>(j) * 4;
                std::uint8_t px[4];
                if (under != nullptr) {
                    // Blends from the bottom up: the composite goes over what lies below, and the
                    // image above goes over that result.
                    composite_over(mid.data() + k, under + k, px);
                } else {
                    std::memcpy(px, mid.data() + k, 4);
                }
                if (over != nullptr) {
                    composite_over(over + k, px, out.data() + k);
                } else {
                    std::memcpy(out.data() + k, px, 4);
                }
            }
        }
    });
    sampler.update(sample_source, r);
}

void PerspectiveCanvas::set_sample_context(PixelBuffer below_layers, PixelBuffer above_layers) {
    const auto fits = [&](const PixelBuffer& b) {
        return b.width() == width() && b.height() == height() && b.format() == PixelFormat::rgba8() && !b.empty();
    };
    // An image that does not match the canvas in size and format is replaced by an empty one,
    // which refresh_sampler treats as absent.
    below = fits(below_layers) ? std::move(below_layers) : PixelBuffer();
    above = fits(above_layers) ? std::move(above_layers) : PixelBuffer();
    // New neighbours can alter any pixel, so the whole canvas is sampled afresh.
    refresh_sampler(Rect{0, 0, width(), height()});
}

void PerspectiveCanvas::set_sample_layers(SampleLayers layers) {
    // Folds the choices into the three modes that refresh_sampler knows: 3 acts as 2, 4 acts as 1,
    // and other values are clamped. Switching between 2 and 3 therefore costs no refresh.
    int mode = static_cast<int>(layers);
    if (mode == 3) {
        mode = 2;
    } else if (mode == 4) {
        mode = 1;
    }
    mode = std::clamp(mode, 0, 2);
    if (mode != sample_mode) {
        sample_mode = mode;
        refresh_sampler(Rect{0, 0, width(), height()});
    }
}

// Compares content and not history: a layer area that was changed and then put back reads as
// unchanged. Painted edits do not count, since they are kept in their own image.
bool PerspectiveCanvas::original_changed() const {
    return layer_pixels.const_bytes() != layer_snapshot.const_bytes();
}

std::optional<std::pair<PixelBuffer, Rect>> PerspectiveCanvas::cropped_edits() const {
    const Rect box = painted_bounds(edits, nullptr);
    if (box.empty()) {
        return std::nullopt;
    }
    return std::pair{copy_rect(edits, box), box};
}

// Has to run before drawing into the area. A tile already in the set is kept, so calling this
// repeatedly while an operation spreads preserves the pixels from before its start.
void PerspectiveCanvas::backup_tiles(TileBackups& set, Rect rect) const {
    const Rect r = canvas_clip(rect, width(), height());
    if (r.empty()) {
        return;
    }
    const std::vector<std::uint8_t>& bytes = edits.const_bytes();
    // The last tile comes from the last covered pixel, hence the -1: an area that ends exactly on
    // a tile border does not pull in the next tile.
    for (int ty = r.y / kPerspectiveTile; ty <= (r.y + r.height - 1) / kPerspectiveTile; ++ty) {
        for (int tx = r.x / kPerspectiveTile; tx <= (r.x + r.width - 1) / kPerspectiveTile; ++tx) {
            if (set.contains({tx, ty})) {
                continue;
            }
            const Rect t = tile_rect(tx, ty);
            std::vector<std::uint8_t> copy(static_cast<std::size_t>(t.width) * t.height * 4);
            for (int i = 0; i < t.height; ++i) {
                std::memcpy(copy.data() + static_cast<std::size_t>(i) * t.width * 4,
                            bytes.data() + (static_cast<std::size_t>(t.y + i) * width() + t.x) * 4,
                            static_cast<std::size_t>(t.width) * 4);
            }
            set.emplace(std::pair{tx, ty}, std::move(copy));
        }
    }
}

// Compares the saved tiles with the edits as they are now and keeps those that differ. The result
// owns both versions, so it stays valid when the edits change again.
PerspectiveCanvas::Change PerspectiveCanvas::make_change(const TileBackups& set, Rect limit) const {
    Change change;
    const std::vector<std::uint8_t>& bytes = edits.const_bytes();
    for (const auto& [tile, before] : set) {
        const Rect t = tile_rect(tile.first, tile.second);
        std::vector<std::uint8_t> now(static_cast<std::size_t>(t.width) * t.height * 4);
        for (int i = 0; i < t.height; ++i) {
            std::memcpy(now.data() + static_cast<std::size_t>(i) * t.width * 4,
                        bytes.data() + (static_cast<std::size_t>(t.y + i) * width() + t.x) * 4,
                        static_cast<std::size_t>(t.width) * 4);
        }
        if (now == before) {
            continue;
        }
        change.tiles.push_back(TileChange{tile, before, std::move(now)});
        change.bounds = unite_rect(change.bounds, t);
    }
    // Narrows the area to refresh from whole tiles to what was drawn. The limit must cover all
    // altered pixels, because revert and reapply refresh only these bounds. An empty limit leaves
    // the bounds at full tiles.
    if (!change.tiles.empty() && !limit.empty()) {
        change.bounds = canvas_clip(intersect_rect(change.bounds, limit), width(), height());
    }
    return change;
}

// Touches the edits only; the composite and the sampler are out of date until the caller refreshes
// them. Data whose length does not match the tile's size on this canvas is skipped, since copying
// it would run past the end.
void PerspectiveCanvas::write_tiles(const Change& change, bool after) {
    std::vector<std::uint8_t>& bytes = edits.mutable_bytes();
    for (const TileChange& tile : change.tiles) {
        const Rect t = tile_rect(tile.tile.first, tile.tile.second);
        const std::vector<std::uint8_t>& data = after ? tile.after : tile.before;
        if (t.empty() || data.size() != static_cast<std::size_t>(t.width) * t.height * 4) {
            continue;
        }
        for (int i = 0; i < t.height; ++i) {
            std::memcpy(bytes.data() + (static_cast<std::size_t>(t.y + i) * width() + t.x) * 4,
                        data.data() + static_cast<std::size_t>(i) * t.width * 4, static_cast<std::size_t>(t.width) * 4);
        }
    }
}

// Puts back the edits from before the change and returns the area to redraw. Layer pixels altered
// by a lift are not part of a change and stay as they are.
Rect PerspectiveCanvas::revert(const Change& change) {
    write_tiles(change, false);
    refresh(change.bounds);
    refresh_sampler(change.bounds);
    return change.bounds;
}

Rect PerspectiveCanvas::reapply(const Change& change) {
    write_tiles(change, true);
    refresh(change.bounds);
    refresh_sampler(change.bounds);
    return change.bounds;
}

// Draws the image through the target plane into the edits and returns the change, so the caller
// can undo it with revert. An open stroke is ended first, so the tiles saved here belong to the
// paste alone.
PerspectiveCanvas::Change PerspectiveCanvas::paste(const PlaneGeometry& target, const PixelBuffer& image,
                                                   const Homography& image_to_plane) {
    if (stroke) {
        (void)end_stroke();
    }
    const PerspectiveSampler image_sampler(image);
    if (image_sampler.levels().empty()) {
        return {};
    }
    const Rect whole{0, 0, width(), height()};
    // The area is worked out before drawing, because its tiles must be saved while they still hold
    // the old pixels.
    const Rect visit = image_draw_bounds(edits, target.plane_to_image, whole, target, image_to_plane,
                                         image_sampler.width(), image_sampler.height());
    TileBackups set;
    backup_tiles(set, visit);
    const Rect drawn = render_perspective_image(edits, Homography{}, whole, target, image_sampler, image_to_plane, 255);
    // The area that was really drawn may be smaller than the one saved; it serves as the limit,
    // which keeps both refreshes small.
    Change change = make_change(set, drawn);
    refresh(change.bounds);
    refresh_sampler(change.bounds);
    return change;
}

// Returns an image that covers both rectangles and reports its position in `out`; with an empty
// layer only the edits' rectangle counts. The layer is copied in first as the base, and the edits
// are then blended over it.
PixelBuffer composite_edits_onto_layer(const PixelBuffer& layer, Rect layer_rect, const PixelBuffer& edits,
                                       Rect edits_rect, Rect& out) {
    out = layer.empty() ? edits_rect : unite_rect(layer_rect, edits_rect);
    PixelBuffer result = transparent(std::max(out.width, 1), std::max(out.height, 1));
    std::vector<std::uint8_t>& bytes = result.mutable_bytes();
    // The result's size comes from the rectangles but the loops run over the buffers' own sizes,
    // so a buffer larger than its rectangle is cut here instead of writing outside.
    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < result.width() && y < result.height(); };
    if (!layer.empty() && layer.format().depth == BitDepth::u8 && layer.format().channel_count == 4) {
        const std::vector<std::uint8_t>& in = layer.const_bytes();
        for (int i = 0; i < layer.height(); ++i) {
            const int y = layer_rect.y + i - out.y;
            for (int j = 0; j < layer.width(); ++j) {
                // Goes from layer column to result column by way of document coordinates. With the
                // layer at x = 100 and the edits at x = 80, the result starts at 80 and layer
                // column 0 lands in column 20.
                const int x = layer_rect.x + j - out.x;
                if (inside(x, y)) {
                    std::memcpy(bytes.data() + (static_cast<std::size_t>(y) * result.width() + x) * 4,
                                in.data() + (static_cast<std::size_t>(i) * layer.width() + j) * 4, 4);
                }
            }
        }
    }
    if (rgba8(edits)) {
        const std::vector<std::uint8_t>& in = edits.const_bytes();
        for (int i = 0; i < edits.height(); ++i) {
            const int y = edits_rect.y + i - out.y;
            for (int j = 0; j < edits.width(); ++j) {
                const std::uint8_t* top = in.data() + (static_cast<std::size_t>(i) * edits.width() + j) * 4;
                const int x = edits_rect.x + j - out.x;
                // Skipping transparent edits leaves the layer pixel untouched. Blending would
                // clear the colour stored under a layer pixel whose alpha is 0.
                if (top[3] == 0 || !inside(x, y)) {
                    continue;
                }
                std::uint8_t* px = bytes.data() + (static_cast<std::size_t>(y) * result.width() + x) * 4;
                // The destination pixel is also the lower input, so the blend goes through a
                // temporary.
                std::uint8_t mixed[4];
                composite_over(top, px, mixed);
                std::memcpy(px, mixed, 4);
            }
        }
    }
    return result;
}

}  // namespace velmor
