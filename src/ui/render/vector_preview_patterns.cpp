// Pattern paints of the vector preview in view space: either a view pattern
// (the layer's pattern rendered once per tile at document resolution,
// resampled like the layer's pixels and registered under a new id, the paint
// rewritten to identity placement), or only the placement numbers moved.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/model/layer_effects_reference.h"
#include "core/vector/pattern_tile_sampler.h"
#include "ui/render/vector_preview_render_p.h"

namespace velmor::ui::vector_preview {

namespace {

// Accepts null, so the result of a store lookup can be passed straight in. A tile that fails here
// sends `transform_paint` down its placement-only route.
[[nodiscard]] bool usable_tile(const PatternResource* resource) noexcept {
    return resource != nullptr && !resource->pixels.empty() && resource->pixels.format().depth == BitDepth::u8 &&
           resource->pixels.format().channel_count >= 3;
}

// Both callers pass the scale after the view scale has been multiplied in. At view scale 2 a
// pattern scale of 0.6 counts as 1.2 and shifts, while 0.4 counts as 0.8 and does not unless the
// pattern is rotated.
[[nodiscard]] bool shifts_half_pixel(double angle_degrees, double scale) noexcept {
    return std::abs(angle_degrees) > 1e-9 || scale > 1.000001;
}

// The built-in remainder takes the sign of the dividend, so -70 % 256 is -70 and becomes 186 here.
// The divisor must be positive.
[[nodiscard]] int positive_modulo(int value, int divisor) noexcept {
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

}  // namespace

// The id depends on the layer and role alone, so two paints of one layer need different roles or
// they would name the same tile. Layer 7 with role "a" gives "velmor-view-pattern:7:a".
std::string view_pattern_id(std::uint64_t layer_id, const std::string& role) {
    return "velmor-view-pattern:" + std::to_string(layer_id) + ":" + role;
}

// With a pattern list and a usable tile, the paint's placement moves into a new list entry and the
// paint is left pointing at a tile that `add_view_pattern` must register later. Otherwise the
// paint keeps its pattern id and its own numbers are converted to view pixels. Paints of any other
// kind are left untouched.
void transform_paint(VectorFill& paint, const VectorPreviewView& view, std::vector<VectorPreviewPattern>* patterns,
                     std::uint64_t layer_id, const std::string& role, const PatternStore& store) {
    if (paint.kind != VectorFillKind::pattern) {
        return;
    }
    if (patterns != nullptr && usable_tile(store.find(paint.pattern_id))) {
        VectorPreviewPattern pattern;
        pattern.view_id = view_pattern_id(layer_id, role);
        // Read before `pattern_id` is overwritten below; afterwards the paint no longer knows
        // which tile to render from.
        pattern.source_id = paint.pattern_id;
        pattern.scale = static_cast<float>(paint.pattern_scale);
        pattern.angle_degrees = static_cast<float>(paint.pattern_angle);
        pattern.linked = paint.pattern_linked;
        pattern.phase_x = static_cast<float>(paint.pattern_offset_x);
        pattern.phase_y = static_cast<float>(paint.pattern_offset_y);
        pattern.from_vector_paint = true;
        paint.pattern_id = pattern.view_id;
        patterns->push_back(std::move(pattern));
        // Scale, angle and phase are rendered into the view tile itself, so leaving them on the
        // paint would apply them twice. Unlinking keeps the tile anchored to the view origin,
        // which the wrap in `add_view_pattern` relies on.
        paint.pattern_scale = 1.0;
        paint.pattern_angle = 0.0;
        paint.pattern_linked = false;
        paint.pattern_offset_x = 0.0;
        paint.pattern_offset_y = 0.0;
        return;
    }
    paint.pattern_scale = checked(view.scale * paint.pattern_scale);
    paint.pattern_offset_x = checked(view.scale * paint.pattern_offset_x);
    paint.pattern_offset_y = checked(view.scale * paint.pattern_offset_y);
    // An unlinked phase counts from the document origin, which lies at `view.offset` in the view.
    // With scale 2 and offset 10, a phase of 3 becomes 6 and then 16. A linked phase is relative
    // to its reference point and is only scaled.
    if (!paint.pattern_linked) {
        paint.pattern_offset_x += view.offset.x();
        paint.pattern_offset_y += view.offset.y();
    }
    // Pixel centres sit half a pixel in, so document pixel x has its centre at view index scale *
    // x + (scale - 1) / 2 plus the offset. At view scale 2 that adds 0.5. The test needs
    // `pattern_scale` already multiplied above.
    if (shifts_half_pixel(paint.pattern_angle, paint.pattern_scale)) {
        paint.pattern_offset_x += (view.scale - 1.0) * 0.5;
        paint.pattern_offset_y += (view.scale - 1.0) * 0.5;
    }
    // Checked a second time because the view offset and half-pixel shift were added after the
    // first check.
    paint.pattern_offset_x = checked(paint.pattern_offset_x);
    paint.pattern_offset_y = checked(paint.pattern_offset_y);
}

// The placement-only conversion of `transform_paint` for patterns held as floats. The values are
// changed in place, so a second call would apply the view twice; the angle only decides the
// half-pixel shift.
void transform_pattern(float& scale, float& phase_x, float& phase_y, bool linked, const VectorPreviewView& view,
                       double angle_degrees) {
    scale = static_cast<float>(checked(view.scale * static_cast<double>(scale)));
    phase_x = static_cast<float>(checked(view.scale * static_cast<double>(phase_x)));
    phase_y = static_cast<float>(checked(view.scale * static_cast<double>(phase_y)));
    if (!linked) {
        phase_x += static_cast<float>(view.offset.x());
        phase_y += static_cast<float>(view.offset.y());
    }
    if (shifts_half_pixel(angle_degrees, scale)) {
        const auto shift = static_cast<float>((view.scale - 1.0) * 0.5);
        phase_x += shift;
        phase_y += shift;
    }
    (void)checked(static_cast<double>(phase_x));
    (void)checked(static_cast<double>(phase_y));
}

// Renders the pattern over the document area behind `target`, resamples it to view pixels, wraps
// it so that it tiles from the view origin, and appends it to the store. An empty target or a
// missing source adds nothing, leaving the paint's id without a tile.
void add_view_pattern(const VectorPreviewPattern& pattern, QPointF reference_point, Rect target,
                      const VectorPreviewView& view, QSize canvas, PatternStore& store, RasterBudget& budget) {
    if (target.empty()) {
        return;
    }
    const PatternResource* source = store.find(pattern.source_id);
    if (source == nullptr || source->pixels.empty()) {
        return;
    }
    // Maps the centres of the first and last target pixels back to the document and adds one pixel
    // on each side for the resampler's neighbours. At scale 2 and offset 0, a target of x 256 and
    // width 256 gives 127 to 256, so a width of 130.
    const double x0d = checked(std::floor((target.x + 0.5 - view.offset.x()) / view.scale) - 1.0);
    const double y0d = checked(std::floor((target.y + 0.5 - view.offset.y()) / view.scale) - 1.0);
    const double x1d = checked(std::floor((target.x + target.width - 0.5 - view.offset.x()) / view.scale) + 1.0);
    const double y1d = checked(std::floor((target.y + target.height - 0.5 - view.offset.y()) / view.scale) + 1.0);
    const int x0 = static_cast<int>(x0d);
    const int y0 = static_cast<int>(y0d);
    const int width = static_cast<int>(x1d) - x0 + 1;
    const int height = static_cast<int>(y1d) - y0 + 1;
    // Asked before anything is allocated. The 8 bytes per target pixel cover the resampled and the
    // wrapped raster, which exist together; the 4 bytes are for the document-space raster.
    budget.check_fits(static_cast<std::uint64_t>(target.width) * static_cast<std::uint64_t>(target.height) * 8u +
                      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u);

    // A throwaway layer that exists to hand the sampler the reference point of a linked pattern.
    Layer anchor(0, std::string(), LayerKind::pixel);
    if (pattern.linked) {
        set_layer_effects_reference_point(anchor, reference_point.x(), reference_point.y());
    }
    // The tile is copied out: the store grows below, which may move it.
    const PixelBuffer tile = source->pixels;
    const PatternTileSampler sampler(tile, anchor, pattern.scale, pattern.angle_degrees, pattern.linked,
                                     pattern.phase_x, pattern.phase_y);
    PixelBuffer document_space(width, height, PixelFormat::rgba8());
    std::uint8_t* bytes = document_space.mutable_bytes().data();
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // Sampled at absolute document coordinates rather than from the corner of this raster,
            // so neighbouring view tiles continue the same pattern.
            const PatternTileSample s = sampler.sample(x0 + c, y0 + r);
            std::uint8_t* q = bytes + (static_cast<std::size_t>(r) * width + c) * 4;
            q[0] = s.color.r;
            q[1] = s.color.g;
            q[2] = s.color.b;
            // Rounds to nearest, so an alpha of 0.5 gives 128; the clamp keeps values outside 0 to
            // 1 from wrapping in the byte.
            q[3] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(s.alpha * 255.0f), 0, 255));
        }
    }
    const Rect origin{x0, y0, width, height};
    PixelBuffer resampled = view.smooth
                                ? sample_pixels_smooth(document_space, origin, target, view, canvas, budget, false, 0)
                                : sample_pixels(document_space, origin, target, view, budget, false, 0);
    const int w = target.width;
    const int h = target.height;
    // With identity placement view pixel x reads tile column x mod w, so the column for `target.x`
    // has to be stored there. For x 253 and width 262, column 0 goes to 253 and column 9 wraps to
    // 0. When both shifts are 0 the raster already lies right and the copy is skipped.
    const int sx = positive_modulo(target.x, w);
    const int sy = positive_modulo(target.y, h);
    if (sx != 0 || sy != 0) {
        PixelBuffer aligned(w, h, PixelFormat::rgba8());
        const std::uint8_t* from = resampled.const_bytes().data();
        std::uint8_t* to = aligned.mutable_bytes().data();
        for (int i = 0; i < h; ++i) {
            const std::uint8_t* in_row = from + static_cast<std::size_t>(i) * w * 4;
            std::uint8_t* out_row = to + static_cast<std::size_t>((i + sy) % h) * w * 4;
            // Column k goes to (k + sx) mod w: two contiguous runs.
            std::memcpy(out_row + static_cast<std::size_t>(sx) * 4, in_row, static_cast<std::size_t>(w - sx) * 4);
            // The last `sx` columns wrap round to the front; with `sx` 0 this copies nothing and
            // only the rows move.
            std::memcpy(out_row, in_row + static_cast<std::size_t>(w - sx) * 4, static_cast<std::size_t>(sx) * 4);
        }
        resampled = std::move(aligned);
    }
    PatternResource resource;
    resource.id = pattern.view_id;
    resource.pixels = std::move(resampled);
    store.patterns.push_back(std::move(resource));
}

}  // namespace velmor::ui::vector_preview
