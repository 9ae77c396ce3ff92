/*
 * Renders a shape layer's fill and stroke into RGBA buffers and stores them on the layer.
 * update_vector_shape_raster picks the area to render, calls rasterize_vector_shape and writes
 * back pixels, bounds and cached planes. A content with parts is rendered part by part through the
 * same entry point and flattened; one without goes through rasterize_single, which makes coverage,
 * paints it, composites the stroke, and then applies feathering and density spreading in that
 * order. Each result has one bounds rectangle shared by all of its non-empty buffers, so any step
 * that changes the area must rebuild all of them together.
 */
#include "core/vector/shape_layer_raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/model/layer.h"
#include "core/model/layer_effects_reference.h"
#include "core/model/layer_mask.h"
#include "core/model/pixel_format.h"
#include "core/model/sample_access.h"
#include "core/vector/coverage_paint.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/raster_spares.h"
#include "core/vector/stroke_rasterizer.h"
#include "core/vector/vector_mask_raster.h"

namespace velmor {
namespace {

using raster_detail::full_coverage;
using raster_detail::paint_coverage;
using raster_detail::rasterize_stroke_band;

// At or below this value a feather counts as none. rasterize_single and
// vector_shape_coverage_domain must use the same threshold, or the domain would not match what is
// rendered.
constexpr double kFeatherThreshold = 0.05;
// With edges held within ±2^29, a box side is at most 2^30, which fits an int, and its area at
// most 2^60, which fits 64 bits.
constexpr std::int64_t kBakeCoordinateLimit = std::int64_t{1} << 29;
// The smallest pixel area granted to a render that reaches past the canvas, so that small canvases
// do not cut off large shapes.
constexpr std::int64_t kBakeMinimumBudget = 16'777'216;

// A render by one part of a compound content, with its opacity.
struct PaintedPart {
    ShapeRasterResult raster;
    double opacity = 1.0;
};

// Nearest with halves away from zero, limited to 0..255; NaN gives 0.
std::uint8_t to_byte(double v) noexcept {
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 255.0) {
        return 255;
    }
    return static_cast<std::uint8_t>(std::round(v));
}

int saturate_int(std::int64_t v) noexcept {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// Grown by g on every side; edges beyond the int range are pulled back to it.
Rect grow_rect(Rect r, int g) noexcept {
    const std::int64_t left = std::int64_t{r.x} - g;
    const std::int64_t top = std::int64_t{r.y} - g;
    const std::int64_t right = std::int64_t{r.x} + r.width + g;
    const std::int64_t bottom = std::int64_t{r.y} + r.height + g;
    const int x = saturate_int(left);
    const int y = saturate_int(top);
    // The size comes from the limited edges, not from the old width plus 2g. For x 10, width 20
    // and g 3 the edges are 7 and 33, giving width 26.
    return {x, y, saturate_int(std::min<std::int64_t>(right, INT_MAX) - x),
            saturate_int(std::min<std::int64_t>(bottom, INT_MAX) - y)};
}

int radii_sum(const std::array<int, 3>& radii) noexcept { return radii[0] + radii[1] + radii[2]; }

bool fill_is_drawn(const VectorShapeContent& c) noexcept {
    return c.fill.kind != VectorFillKind::none && c.stroke.fill_enabled;
}

using raster_detail::stroke_is_drawn;
using raster_detail::stroke_snaps_to_pixels;

// Density is applied in one of two ways. With a drawn stroke the finished render is mixed with the
// stroke's paint at the end; otherwise the fill coverage is raised before painting.
bool stroke_is_spread(const VectorShapeContent& c) noexcept { return c.density != 255 && stroke_is_drawn(c); }

// Only gradient and pattern fills are considered, since their paint can leave pixels less opaque
// than the coverage, which a separate matte then makes up for.
bool fill_has_effect_matte(const VectorShapeContent& c) noexcept {
    return fill_is_drawn(c) && (c.fill.kind == VectorFillKind::gradient || c.fill.kind == VectorFillKind::pattern);
}

// Callers depend on the buffer being zeroed, because they write only the painted rows and leave
// the rest transparent.
PixelBuffer make_rgba(Rect r) { return spare_or_new_buffer(r.width, r.height, PixelFormat::rgba8()); }

std::size_t offset_of(int x, int y, int width, std::size_t bpp) noexcept {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * bpp;
}

// Reads a coverage plane (first channel of an 8-bit buffer) in canvas
// coordinates; 0 outside its rectangle.
class CoverageView {
public:
    // Keeps a raw pointer into the buffer, so the coverage must outlive the view and keep its
    // storage meanwhile. A buffer whose size disagrees with its bounds, or that is not 8 bits
    // deep, gets empty bounds and then reads as 0 everywhere through at().
    explicit CoverageView(const CoverageBuffer& c)
        : bounds_(c.pixels.empty() ? Rect{} : c.bounds), bytes_(c.pixels.data().data()),
          width_(c.pixels.width()), bpp_(c.pixels.empty() ? 1 : bytes_per_pixel(c.pixels.format())) {
        if (!c.pixels.empty() && (c.pixels.width() != c.bounds.width || c.pixels.height() != c.bounds.height ||
                                  c.pixels.format().depth != BitDepth::u8)) {
            bounds_ = {};
        }
    }

    [[nodiscard]] const Rect& bounds() const noexcept { return bounds_; }
    [[nodiscard]] bool contains(int x, int y) const noexcept { return bounds_.contains(x, y); }
    // (x, y) must lie inside the bounds.
    [[nodiscard]] std::uint8_t at_inside(int x, int y) const noexcept {
        return bytes_[offset_of(x - bounds_.x, y - bounds_.y, width_, bpp_)];
    }
    [[nodiscard]] std::uint8_t at(int x, int y) const noexcept { return contains(x, y) ? at_inside(x, y) : 0; }

private:
    Rect bounds_;
    const std::uint8_t* bytes_;
    int width_;
    std::size_t bpp_;
};

bool coverage_is_empty(const CoverageBuffer& c) noexcept { return c.bounds.empty() || c.pixels.empty(); }

// Copies rows of `painted` (of `at`'s size) into `target` (of `target_rect`'s size).
void copy_rows(const PixelBuffer& painted, Rect at, PixelBuffer& target, Rect target_rect) {
    // `at` must lie within `target_rect`, as nothing is clipped here. Callers ensure this by
    // making the target the union of the rectangles they copy.
    const std::span<std::uint8_t> out = target.data();
    const std::span<const std::uint8_t> in = painted.data();
    const std::size_t row_bytes = static_cast<std::size_t>(at.width) * 4;
    for (int i = 0; i < at.height; ++i) {
        std::memcpy(out.data() + offset_of(at.x - target_rect.x, at.y - target_rect.y + i, target_rect.width, 4),
                    in.data() + static_cast<std::size_t>(i) * row_bytes, row_bytes);
    }
}

// The fill boundary, fill coverage and options a stroke is composited with.
struct StrokeComposite {
    const VectorShapeContent& content;
    const CoverageView& fill;
    const CoverageView* boundary;  // null when edge clipping is off
};

// Works pixel by pixel with s as the stroke's weight and d as the alpha already present. Away from
// the shape's edge this is ordinary source-over. On partly covered edge pixels, fill and stroke
// share one antialiased boundary, so multiplying their coverages would show a seam or a fringe;
// there the weights are added or taken away instead.
void composite_stroke_over_fill(const StrokeComposite& sc, const PixelBuffer& painted, Rect at, PixelBuffer& pixels,
                                Rect bounds) {
    const VectorStroke& stroke = sc.content.stroke;
    const bool normal = stroke.blend_mode == BlendMode::normal;
    // True for a stroke on the unfilled side of the edge: not aligned inside on a normal path, or
    // aligned inside on an inverted one. The fill's share of an edge pixel is then kept beside the
    // stroke instead of being replaced by it.
    const bool backdrop_kept = sc.content.path_inverted == (stroke.alignment == VectorStrokeAlignment::inside);
    const std::span<std::uint8_t> out = pixels.data();
    const std::span<const std::uint8_t> in = painted.data();
    for (int i = 0; i < at.height; ++i) {
        const int y = at.y + i;
        const std::uint8_t* src = in.data() + offset_of(0, i, at.width, 4);
        std::uint8_t* dst = out.data() + offset_of(at.x - bounds.x, y - bounds.y, bounds.width, 4);
        for (int j = 0; j < at.width; ++j, src += 4, dst += 4) {
            const int x = at.x + j;
            const double s = src[3] / 255.0 * stroke.opacity;
            if (!(s > 0.0)) {
                continue;
            }
            const double d = dst[3] / 255.0;
            bool edge = false;
            double w = d;
            if (sc.boundary != nullptr && sc.boundary->contains(x, y)) {
                const std::uint8_t b = sc.boundary->at_inside(x, y);
                if (b >= 1 && b <= 254) {
                    edge = true;
                    const std::uint8_t f = sc.fill.at(x, y);
                    // Estimates how opaque the paint itself is, with the coverage divided out. A
                    // destination alpha of 64 under coverage 128 gives 0.5.
                    const double q = f > 0 ? std::min(1.0, static_cast<double>(dst[3]) / f) : 0.0;
                    w = backdrop_kept ? 0.0 : q;
                }
            }
            ByteRgb color{src[0], src[1], src[2]};
            // The blend mode acts only on the share of the backdrop the stroke really covers, so a
            // kept backdrop at an edge, where w is 0, leaves the stroke colour unblended.
            if (!normal && w > 0.0) {
                color = composite_blended_rgb(color, ByteRgb{dst[0], dst[1], dst[2]}, stroke.blend_mode, 1.0f,
                                              static_cast<float>(w));
            }
            double o = 0.0;
            double backdrop = 0.0;  // weight of the destination colour
            if (edge) {
                // Take s and d both about 0.502. For an inside stroke over opaque fill w is 1, so
                // t is 0 and alpha stays 0.502, without a fringe of fill colour. For an outside
                // stroke w is 0, the backdrop is limited to 0.498 and the pixel becomes opaque.
                // Source-over would give about 0.752 in both cases.
                const double t = d - w * s;
                backdrop = t < 0.0 ? 0.0 : std::min(t, 1.0 - s);
                o = s + backdrop;
            } else {
                backdrop = d * (1.0 - s);
                o = s + backdrop;
            }
            if (!(o > 0.0)) {
                dst[0] = dst[1] = dst[2] = dst[3] = 0;
                continue;
            }
            // Colours are stored without premultiplied alpha, so the weighted sum is divided by
            // the resulting alpha o.
            for (int c = 0; c < 3; ++c) {
                dst[c] = to_byte((color[static_cast<std::size_t>(c)] * s + dst[c] * backdrop) / o);
            }
            dst[3] = to_byte(o * 255.0);
        }
    }
}

// Raises the alpha of `target` (of `target_rect`) to the coverage where that
// is higher; true when any pixel changed.
bool raise_alpha_to_coverage(PixelBuffer& target, Rect target_rect, const CoverageView& coverage) {
    const Rect area = intersect_rect(coverage.bounds(), target_rect);
    if (area.empty()) {
        return false;
    }
    // Only alpha is written. The colour channels keep what painting left there, so the result
    // describes the shape's extent and not its look.
    bool raised = false;
    const std::span<std::uint8_t> out = target.data();
    for (int y = area.y; y < area.y + area.height; ++y) {
        std::uint8_t* dst = out.data() + offset_of(area.x - target_rect.x, y - target_rect.y, target_rect.width, 4);
        for (int x = area.x; x < area.x + area.width; ++x, dst += 4) {
            const std::uint8_t v = coverage.at_inside(x, y);
            if (v > dst[3]) {
                dst[3] = v;
                raised = true;
            }
        }
    }
    return raised;
}

// Feathers one buffer of the unfeathered `bounds`: three box blurs of its
// premultiplied 16-bit planes over `work`, cropped to `final_rect`.
void feather_shape_raster(PixelBuffer& buffer, Rect bounds, const std::array<int, 3>& radii, Rect work,
                          Rect final_rect) {
    // The separate planes and the matte may be absent; they stay empty instead of turning into
    // blank buffers.
    if (buffer.empty()) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(work.width) * static_cast<std::size_t>(work.height);
    std::array<std::vector<std::uint16_t>, 4> planes;
    for (std::vector<std::uint16_t>& plane : planes) {
        plane.assign(count, 0);
    }
    const Rect placed = intersect_rect(bounds, work);
    const std::span<const std::uint8_t> in = std::as_const(buffer).data();
    for (int y = placed.y; y < placed.y + placed.height; ++y) {
        const std::uint8_t* src = in.data() + offset_of(placed.x - bounds.x, y - bounds.y, bounds.width, 4);
        std::size_t k = offset_of(placed.x - work.x, y - work.y, work.width, 1);
        for (int x = 0; x < placed.width; ++x, src += 4, ++k) {
            // Multiplying by 257 maps 0..255 exactly onto 0..65535. Colour 200 at alpha 128 gives
            // a16 32896 and a premultiplied value of 25801.
            const std::uint32_t a16 = src[3] * 257u;
            planes[3][k] = static_cast<std::uint16_t>(a16);
            for (std::size_t c = 0; c < 3; ++c) {
                planes[c][k] = static_cast<std::uint16_t>((src[c] * a16 + 127u) / 255u);
            }
        }
    }
    for (std::vector<std::uint16_t>& plane : planes) {
        // Blurring premultiplied planes keeps the colour of fully transparent pixels from bleeding
        // into the feathered edge.
        mask_feather_blur(plane, work.width, work.height, radii);
    }
    PixelBuffer out = make_rgba(final_rect);
    const std::span<std::uint8_t> bytes = out.data();
    for (int i = 0; i < final_rect.height; ++i) {
        std::uint8_t* dst = bytes.data() + offset_of(0, i, final_rect.width, 4);
        std::size_t k = offset_of(final_rect.x - work.x, final_rect.y - work.y + i, work.width, 1);
        for (int j = 0; j < final_rect.width; ++j, dst += 4, ++k) {
            const std::uint32_t a16 = planes[3][k];
            // Zero alpha has no colour to recover and would divide by zero, so such a pixel keeps
            // the zeros of the new buffer. The quotient is capped at 255 because colour and alpha
            // planes are rounded separately.
            if (a16 != 0) {
                for (std::size_t c = 0; c < 3; ++c) {
                    dst[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255u, (planes[c][k] * 255u + a16 / 2u) / a16));
                }
            }
            dst[3] = static_cast<std::uint8_t>((a16 + 128u) / 257u);
        }
    }
    buffer = std::move(out);
}

// Mixes the shape's pixel (weight its alpha × kd) with the spread paint
// (weight `paint_weight`) into `dst`.
void mix_spread(const std::uint8_t* shape, const std::uint8_t* paint, double shape_weight, double paint_weight,
                std::uint8_t* dst) noexcept {
    // Both weights are already on the 0..255 scale, so their sum is the output alpha. At density
    // 128 an opaque shape pixel weighs 128 and opaque paint 127, which makes 255.
    const double t = shape_weight + paint_weight;
    if (!(t > 0.0)) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c) {
        dst[c] = to_byte((shape[c] * shape_weight + paint[c] * paint_weight) / t);
    }
    dst[3] = to_byte(t);
}

// Lays the spread stroke paint `paint` (of `rect`'s size) over the whole of
// `rect` at (255 − density)/255, the shape's own pixels at density/255.
void spread_stroke_paint(ShapeRasterResult& result, std::uint8_t density, Rect rect, const PixelBuffer& paint) {
    if (rect.empty()) {
        return;
    }
    const double kd = density / 255.0;
    const double kn = (255 - density) / 255.0;
    // The separate planes are rebuilt only when both exist, which means the stroke was painted in
    // normal mode over a fill. Otherwise they end up empty.
    const bool both = !result.fill_pixels.empty() && !result.stroke_pixels.empty();
    const bool matte = !result.effect_matte.empty();
    const Rect old = result.bounds;
    static constexpr std::array<std::uint8_t, 4> transparent{0, 0, 0, 0};

    PixelBuffer pixels = make_rgba(rect);
    PixelBuffer fill_pixels = both ? make_rgba(rect) : PixelBuffer();
    PixelBuffer stroke_pixels = both ? make_rgba(rect) : PixelBuffer();
    PixelBuffer effect_matte = matte ? make_rgba(rect) : PixelBuffer();

    const std::uint8_t* q_bytes = paint.data().data();
    // Reading through a const reference selects the read-only accessors for the old buffers.
    const ShapeRasterResult& before = result;
    const std::uint8_t* o_bytes = before.pixels.data().data();
    const std::uint8_t* f_bytes = before.fill_pixels.data().data();
    const std::uint8_t* s_bytes = before.stroke_pixels.data().data();
    const std::uint8_t* m_bytes = before.effect_matte.data().data();
    std::uint8_t* p_out = pixels.data().data();
    std::uint8_t* f_out = both ? fill_pixels.data().data() : nullptr;
    std::uint8_t* s_out = both ? stroke_pixels.data().data() : nullptr;
    std::uint8_t* m_out = matte ? effect_matte.data().data() : nullptr;

    for (int i = 0; i < rect.height; ++i) {
        const int y = rect.y + i;
        for (int j = 0; j < rect.width; ++j) {
            const int x = rect.x + j;
            const std::size_t k = offset_of(j, i, rect.width, 4);
            const bool inside = old.contains(x, y);
            // Pixels outside the old bounds count as transparent, so only the spread paint shows
            // there.
            const std::size_t ko = inside ? offset_of(x - old.x, y - old.y, old.width, 4) : 0;
            const std::uint8_t* q = q_bytes + k;
            const std::uint8_t* o = inside ? o_bytes + ko : transparent.data();
            mix_spread(o, q, o[3] * kd, q[3] * kn, p_out + k);
            if (both) {
                const std::uint8_t* f = inside ? f_bytes + ko : transparent.data();
                const std::uint8_t* s = inside ? s_bytes + ko : transparent.data();
                // The fill plane is copied at full strength. The spread paint goes to the stroke
                // plane instead, weighted by the fill's alpha, so it appears there only where
                // there is fill.
                std::memcpy(f_out + k, f, 4);
                mix_spread(s, q, s[3] * kd, q[3] * (f[3] * kn / 255.0), s_out + k);
            }
            if (matte) {
                // The matte starts from the newly mixed pixel and never falls below the alpha the
                // old matte had at that place.
                std::memcpy(m_out + k, p_out + k, 4);
                if (inside) {
                    m_out[k + 3] = std::max(m_out[k + 3], m_bytes[ko + 3]);
                }
            }
        }
    }
    // The old buffers are replaced only after the loop, since the raw pointers above read from
    // them until then.
    result.bounds = rect;
    result.pixels = std::move(pixels);
    result.fill_pixels = std::move(fill_pixels);
    result.stroke_pixels = std::move(stroke_pixels);
    result.effect_matte = std::move(effect_matte);
}

// The stroke's paint over all of `rect` for density spreading.
PixelBuffer spread_paint(const VectorShapeContent& content, Rect rect, const CoverageBuffer& stroke_coverage,
                         const PatternStore* store, const Layer* layer, const VectorPaintBounds* paint_bounds) {
    // The stroke paint is laid out over an explicit stroke rectangle if one is given, else over
    // the box of the stroke's coverage. This keeps the spread paint from being scaled to the whole
    // of `rect` when a stroke exists.
    const Rect* paint_rect = nullptr;
    if (paint_bounds != nullptr && paint_bounds->stroke_rect) {
        paint_rect = &*paint_bounds->stroke_rect;
    } else if (!coverage_is_empty(stroke_coverage)) {
        paint_rect = &stroke_coverage.bounds;
    }
    const Rect layer_rect = paint_bounds != nullptr ? paint_bounds->layer_rect : rect;
    PixelBuffer paint =
        paint_coverage(full_coverage(rect), content.stroke.paint, layer_rect, store, layer, paint_rect);
    // Spreading mixes by alpha alone and knows nothing of the stroke's opacity, so the opacity has
    // to be worked into the paint here.
    const double opacity = content.stroke.opacity;
    if (opacity < 1.0 && !paint.empty()) {
        const std::span<std::uint8_t> bytes = paint.data();
        for (std::size_t k = 3; k < bytes.size(); k += 4) {
            bytes[k] = to_byte(bytes[k] * opacity);
        }
    }
    return paint;
}

// Renders every visible part as a content of its own and lays the results over each other in list
// order, later parts on top. Only pixels and bounds are filled in; compound results have no
// separate fill, stroke or matte planes.
ShapeRasterResult rasterize_compound(const VectorShapeContent& content, Rect rect, const PatternStore* store,
                                     const VectorPaintBounds* paint_bounds) {
    std::optional<VectorPaintBounds> part_bounds;
    if (paint_bounds != nullptr) {
        // Only the layer rectangle is handed on. The fill and stroke rectangles stay unset, so
        // each part derives them from its own coverage.
        part_bounds = VectorPaintBounds{paint_bounds->layer_rect, std::nullopt, std::nullopt};
    }
    std::vector<PaintedPart> painted;
    Rect united{};
    for (const VectorShapePart& part : content.parts) {
        // Written as negated comparisons so that a NaN opacity skips the part just as zero does.
        if (!(part.opacity > 0.0f) || !(part.fill_opacity > 0.0f)) {
            continue;
        }
        // Stands in for the real layer during the part's render, so that paint is positioned by
        // the part's own effects reference point.
        Layer temporary(0, std::string(), LayerKind::pixel);
        set_layer_effects_reference_point(temporary, part.effects_reference_point[0],
                                          part.effects_reference_point[1]);
        const VectorShapeContent part_content = vector_shape_part_content(content, part);
        ShapeRasterResult raster = rasterize_vector_shape(part_content, rect, store, &temporary,
                                                          part_bounds ? &*part_bounds : nullptr);
        // The union must be complete before the target can be allocated, which is why rendering
        // and compositing are separate loops.
        united = unite_rect(united, raster.bounds);
        painted.push_back(
            PaintedPart{std::move(raster), static_cast<double>(part.opacity) * static_cast<double>(part.fill_opacity)});
    }
    ShapeRasterResult result;
    if (united.empty()) {
        return result;
    }
    result.bounds = united;
    result.pixels = make_rgba(united);
    const std::span<std::uint8_t> out = result.pixels.data();
    for (const PaintedPart& part : painted) {
        const Rect b = part.raster.bounds;
        if (b.empty() || part.raster.pixels.empty()) {
            continue;
        }
        const std::span<const std::uint8_t> in = part.raster.pixels.data();
        for (int i = 0; i < b.height; ++i) {
            const std::uint8_t* src = in.data() + offset_of(0, i, b.width, 4);
            std::uint8_t* dst = out.data() + offset_of(b.x - united.x, b.y - united.y + i, united.width, 4);
            for (int j = 0; j < b.width; ++j, src += 4, dst += 4) {
                const double s = src[3] / 255.0 * part.opacity;
                if (!(s > 0.0)) {
                    continue;
                }
                // Plain source-over: a part with s 0.5 over an opaque pixel leaves d 0.5 and an
                // alpha of 1. Skipping zero s above also keeps o from being zero in the division.
                const double d = (1.0 - s) * (dst[3] / 255.0);
                const double o = s + d;
                for (int c = 0; c < 3; ++c) {
                    dst[c] = to_byte((src[c] * s + dst[c] * d) / o);
                }
                dst[3] = to_byte(o * 255.0);
            }
        }
    }
    return result;
}

// Builds fill coverage first, because the stroke may be clipped against the fill's edge, then
// paints both into one buffer covering their union. The matte is derived from that composite, and
// feathering then treats all buffers alike. Density spreading runs last so that its even layer of
// paint is not blurred.
ShapeRasterResult rasterize_single(const VectorShapeContent& content, Rect rect, const PatternStore* store,
                                   const Layer* layer, const VectorPaintBounds* paint_bounds) {
    // Clip rectangle and feathering.
    Rect clip = rect;
    std::array<int, 3> radii{};
    int reach = 0;
    bool feathering = false;
    if (content.feather > kFeatherThreshold) {
        radii = mask_feather_box_radii(content.feather);
        reach = radii_sum(radii);
        // A blur pulls in pixels from up to `reach` away, so coverage is rendered that much beyond
        // the request and cropped afterwards. A small feather may still yield radii of zero, and
        // then nothing is blurred.
        if (reach > 0) {
            clip = grow_rect(rect, reach);
            feathering = true;
        }
    }
    VectorRasterOptions options;
    options.clip_rect = clip;
    // Copied before snapping may be switched on for the stroke, so a boundary made later is
    // rasterized with the same options as an ordinary fill.
    const VectorRasterOptions boundary_options = options;

    const bool spread = stroke_is_spread(content);

    // Fill coverage.
    CoverageBuffer fill;
    std::optional<CoverageBuffer> boundary;
    std::optional<Rect> shape_box;
    if (fill_is_drawn(content)) {
        // A disabled path is rendered as an empty one, so it behaves like a content without a
        // path. No boundary is recorded, since there is no outline to clip a stroke to.
        if (content.path_disabled) {
            fill = rasterize_vector_path(VectorPath{}, options);
        } else if (content.path_inverted) {
            LayerVectorMask mask;
            mask.path = content.path;
            mask.inverted = true;
            fill = rasterize_vector_mask_coverage(mask, clip);
        } else {
            fill = rasterize_vector_path(content.path, options);
            // Copied before density alters the fill, because clipping and edge detection need the
            // true antialiased outline.
            boundary = fill;
        }
        if (content.density != 255 && !spread) {
            // Keeps the shape's own box for placing the paint. The raised coverage spans the
            // entire clip, and a gradient fitted to that would be stretched.
            shape_box = fill.bounds;
            CoverageBuffer raised;
            raised.bounds = clip;
            raised.pixels = PixelBuffer(clip.width, clip.height, PixelFormat::gray8());
            const CoverageView old(fill);
            const unsigned n = content.density;
            // Computes 255 − n + v·n/255, rounded. At density 128, coverage 0 becomes 127 and
            // coverage 255 stays 255.
            const unsigned floor_part = (255u - n) * 255u + 127u;
            std::uint8_t* bytes = raised.pixels.data().data();
            for (int i = 0; i < clip.height; ++i) {
                for (int j = 0; j < clip.width; ++j) {
                    const unsigned v = old.at(clip.x + j, clip.y + i);
                    bytes[offset_of(j, i, clip.width, 1)] = static_cast<std::uint8_t>((v * n + floor_part) / 255u);
                }
            }
            fill = std::move(raised);
        }
    }

    // Stroke coverage.
    CoverageBuffer stroke;
    bool edge_clipping = false;
    if (stroke_is_drawn(content)) {
        if (stroke_snaps_to_pixels(layer)) {
            options.snap_to_pixels = true;
        }
        // For a drawn stroke this is the inverted-path case, where the fill coverage came from the
        // mask rasterizer. The path's normal coverage is made here as the edge to align to; a
        // centred stroke does without it.
        if (!boundary && !coverage_is_empty(fill) && content.stroke.alignment != VectorStrokeAlignment::center) {
            boundary = rasterize_vector_path(content.path, boundary_options);
        }
        raster_detail::StrokeBandResult band =
            rasterize_stroke_band(content.path, content.stroke, options, boundary ? &*boundary : nullptr);
        stroke = std::move(band.coverage);
        // The boundary is dereferenced later whenever this is true, so its presence is part of the
        // condition.
        edge_clipping = band.clipped_to_fill && boundary && !coverage_is_empty(fill);
    }

    ShapeRasterResult result;
    const bool has_fill = !coverage_is_empty(fill);
    const bool has_stroke = !coverage_is_empty(stroke);
    const Rect united = unite_rect(has_fill ? fill.bounds : Rect{}, has_stroke ? stroke.bounds : Rect{});
    if (united.empty()) {
        // Even with nothing inside the clip, a spread stroke still lays its paint over the whole
        // request, starting from an empty result.
        if (spread) {
            spread_stroke_paint(result, content.density, rect,
                                spread_paint(content, rect, stroke, store, layer, paint_bounds));
        }
        return result;
    }
    result.bounds = united;
    result.pixels = make_rgba(united);
    // With other blend modes the stroke's colours depend on the fill beneath, so it could not be
    // stored apart from the fill.
    const bool separate = has_fill && has_stroke && content.stroke.blend_mode == BlendMode::normal;

    const Rect layer_rect = paint_bounds != nullptr ? paint_bounds->layer_rect : rect;
    if (has_fill) {
        // An explicit rectangle wins, then the box from before density was applied. Null leaves
        // the choice to paint_coverage.
        const Rect* paint_rect = nullptr;
        if (paint_bounds != nullptr && paint_bounds->fill_rect) {
            paint_rect = &*paint_bounds->fill_rect;
        } else if (shape_box && !shape_box->empty()) {
            paint_rect = &*shape_box;
        }
        PixelBuffer painted = paint_coverage(fill, content.fill, layer_rect, store, layer, paint_rect);
        copy_rows(painted, fill.bounds, result.pixels, united);
        if (separate) {
            result.fill_pixels = make_rgba(united);
            copy_rows(painted, fill.bounds, result.fill_pixels, united);
        }
        // The pixels have been copied out by now, so the scratch buffer can serve a later
        // allocation of the same size.
        return_spare_buffer(std::move(painted));
    }
    const CoverageView fill_view(fill);
    if (has_stroke) {
        const Rect* paint_rect =
            paint_bounds != nullptr && paint_bounds->stroke_rect ? &*paint_bounds->stroke_rect : nullptr;
        PixelBuffer painted = paint_coverage(stroke, content.stroke.paint, layer_rect, store, layer, paint_rect);
        if (separate) {
            result.stroke_pixels = make_rgba(united);
            copy_rows(painted, stroke.bounds, result.stroke_pixels, united);
            const std::span<std::uint8_t> bytes = result.stroke_pixels.data();
            for (int i = 0; i < stroke.bounds.height; ++i) {
                std::uint8_t* p = bytes.data() + offset_of(stroke.bounds.x - united.x, stroke.bounds.y - united.y + i,
                                                           united.width, 4);
                for (int j = 0; j < stroke.bounds.width; ++j, p += 4) {
                    // The composite applies stroke opacity itself, but this separate plane is a
                    // raw copy of the paint and needs it here. Alpha 200 at opacity 0.5 becomes
                    // 100.
                    p[3] = to_byte(p[3] / 255.0 * content.stroke.opacity * 255.0);
                }
            }
        }
        std::optional<CoverageView> boundary_view;
        if (edge_clipping) {
            boundary_view.emplace(*boundary);
        }
        // A null boundary switches the edge formula off, and the whole stroke is composited as
        // source-over.
        const StrokeComposite sc{content, fill_view, boundary_view ? &*boundary_view : nullptr};
        composite_stroke_over_fill(sc, painted, stroke.bounds, result.pixels, united);
        return_spare_buffer(std::move(painted));
    }

    if (fill_has_effect_matte(content)) {
        // The matte is the finished composite with alpha raised to the fill's and the stroke's
        // coverage. It is kept only if some pixel changed, so an empty matte means the pixels' own
        // alpha already reaches the coverage.
        PixelBuffer matte = result.pixels;
        const bool fill_raised = raise_alpha_to_coverage(matte, united, fill_view);
        const bool stroke_raised = raise_alpha_to_coverage(matte, united, CoverageView(stroke));
        if (fill_raised || stroke_raised) {
            result.effect_matte = std::move(matte);
        }
        // The separate fill plane gets the same raised alpha, so that it agrees with the matte
        // about the fill's extent.
        if (fill_raised && !result.fill_pixels.empty() && has_fill) {
            raise_alpha_to_coverage(result.fill_pixels, united, fill_view);
        }
    }

    if (feathering) {
        // Blurred content reaches at most `reach` beyond the union, so blurring this area is
        // enough, and less work than blurring the full clip.
        const Rect work = intersect_rect(grow_rect(united, reach), clip);
        const Rect final_rect = intersect_rect(work, rect);
        if (work.empty() || final_rect.empty()) {
            result = ShapeRasterResult{};
        } else {
            // All four buffers are cropped to the same rectangle, because they share the single
            // bounds set below.
            for (PixelBuffer* buffer :
                 {&result.pixels, &result.fill_pixels, &result.stroke_pixels, &result.effect_matte}) {
                feather_shape_raster(*buffer, united, radii, work, final_rect);
            }
            result.bounds = final_rect;
        }
    }

    if (spread) {
        spread_stroke_paint(result, content.density, rect,
                            spread_paint(content, rect, stroke, store, layer, paint_bounds));
    }
    return result;
}

}  // namespace

namespace raster_detail {

// The one test for whether a stroke appears, used by rendering as well as by both density checks.
// A NaN width or opacity fails the comparisons and counts as no stroke.
bool stroke_is_drawn(const VectorShapeContent& c) noexcept {
    return c.stroke.enabled && c.stroke.width > 0.0 && c.stroke.opacity > 0.0 &&
           c.stroke.paint.kind != VectorFillKind::none && !c.path.empty() && !c.path_disabled;
}

// The first "sn2P" block of at least four bytes turns snapping on when one of
// those bytes is not zero.
bool stroke_snaps_to_pixels(const Layer* layer) {
    if (layer == nullptr) {
        return false;
    }
    for (const UnknownPsdBlock& block : layer->unknown_psd_blocks()) {
        if (block.key == "sn2P" && block.payload.size() >= 4) {
            return std::any_of(block.payload.begin(), block.payload.begin() + 4,
                               [](std::uint8_t v) { return v != 0; });
        }
    }
    return false;
}


// Widens the requested area to take in the parts of the shape that lie off the canvas, so their
// pixels exist as well. Whenever the box is unsuitable, unbounded or too costly, the request is
// returned unchanged.
Rect shape_bake_domain(const VectorShapeContent& content, Rect rect) {
    if (content.path_disabled || content.path_inverted || content.path.empty() || content.path.subpaths.empty() ||
        content.path.subpaths.front().operation == PathCombineOp::subtract) {
        return rect;
    }
    const std::optional<VectorPathBounds> box = content.path.bounds();
    if (!box) {
        return rect;
    }
    // The margin leaves room for antialiasing and for strokes that reach past the outline. A
    // stroke of width 10 gives 2 + 40 = 42 pixels on each side.
    const double margin = 2.0 + (content.stroke.enabled ? 4.0 * content.stroke.width : 0.0);
    const double left = std::floor(box->min_x - margin);
    const double top = std::floor(box->min_y - margin);
    const double right = std::ceil(box->max_x + margin);
    const double bottom = std::ceil(box->max_y + margin);
    // Checked in doubles first so that nothing out of range, infinite or NaN
    // is ever converted to an integer.
    const auto limit = static_cast<double>(kBakeCoordinateLimit);
    if (!(left >= -limit) || !(top >= -limit) || !(right <= limit) || !(bottom <= limit)) {
        return rect;
    }
    const auto l = static_cast<std::int64_t>(left);
    const auto t = static_cast<std::int64_t>(top);
    const auto r = static_cast<std::int64_t>(right);
    const auto b = static_cast<std::int64_t>(bottom);
    if (r - l <= 0 || b - t <= 0) {
        return rect;
    }
    const std::int64_t area = (r - l) * (b - t);
    // Allows four times the canvas area, but at least the fixed minimum. A 4000 × 3000 canvas
    // permits 48,000,000 pixels, while a 100 × 100 one uses the minimum of 16,777,216.
    const std::int64_t budget =
        std::max<std::int64_t>(4 * std::int64_t{std::max(rect.width, 0)} * std::max(rect.height, 0),
                               kBakeMinimumBudget);
    if (area > budget) {
        return rect;
    }
    // The result is the union with the request, so it never leaves out canvas area. A request
    // spanning 0 to 100 and a box from −42 to 60 give x −42 and width 142.
    const std::int64_t x = std::min<std::int64_t>(rect.x, l);
    const std::int64_t y = std::min<std::int64_t>(rect.y, t);
    const std::int64_t right_edge = std::max<std::int64_t>(std::int64_t{rect.x} + rect.width, r);
    const std::int64_t bottom_edge = std::max<std::int64_t>(std::int64_t{rect.y} + rect.height, b);
    return {static_cast<int>(x), static_cast<int>(y), saturate_int(right_edge - x), saturate_int(bottom_edge - y)};
}

// Finds the box of what the layer mask reveals, for a fill with no active outline to give it a
// shape. No value is returned whenever the mask does not limit the fill to a box.
std::optional<Rect> fill_layer_mask_bounds(const Layer& layer, const VectorShapeContent& content, Rect rect) {
    if (!content.path.empty() && !content.path_disabled) {
        return std::nullopt;
    }
    const std::optional<LayerMask>& mask = layer.mask();
    // A non-zero default colour reveals the layer beyond the stored mask pixels as well, so their
    // box would be too small.
    if (!mask || mask->disabled || mask->default_color != 0 || mask->pixels.empty()) {
        return std::nullopt;
    }
    const PixelBuffer& pixels = mask->pixels;
    int min_x = INT_MAX;
    int min_y = INT_MAX;
    int max_x = -1;
    int max_y = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (coverage_at(pixels, x, y) > 0.0f) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
        }
    }
    // max_x is still −1 only if no pixel had any coverage, and the minima would then be
    // meaningless.
    if (max_x < 0) {
        return std::nullopt;
    }
    // The scan ran in the mask's own coordinates, so its position is added here. Columns 3 to 7 of
    // a mask placed at x 50 give x 53 and width 5.
    const Rect box{saturate_int(std::int64_t{mask->bounds.x} + min_x), saturate_int(std::int64_t{mask->bounds.y} + min_y),
                   max_x - min_x + 1, max_y - min_y + 1};
    const Rect clipped = intersect_rect(box, rect);
    if (clipped.empty()) {
        return std::nullopt;
    }
    return clipped;
}

}  // namespace raster_detail

// The layer is not passed to a compound render, because each part there gets a temporary layer
// with its own reference point.
ShapeRasterResult rasterize_vector_shape(const VectorShapeContent& content, Rect rect, const PatternStore* store,
                                         const Layer* layer, const VectorPaintBounds* paint_bounds) {
    if (!content.parts.empty()) {
        return rasterize_compound(content, rect, store, paint_bounds);
    }
    return rasterize_single(content, rect, store, layer, paint_bounds);
}

void update_vector_shape_raster(Layer& layer, Rect rect, const PatternStore* store, const Rect* layer_rect) {
    const VectorShapeContent* content = layer.vector_shape();
    if (content == nullptr) {
        return;
    }
    // The render area may exceed the canvas, but the paint is still laid out against the layer
    // rectangle below. Otherwise gradients and patterns would shift whenever a shape reaches off
    // the canvas.
    const Rect domain = raster_detail::shape_bake_domain(*content, rect);
    std::optional<Rect> fill_rect;
    if (content->fill.kind == VectorFillKind::gradient && content->fill.gradient.align_with_layer) {
        fill_rect = raster_detail::fill_layer_mask_bounds(layer, *content, rect);
    }
    const VectorPaintBounds paint_bounds{layer_rect != nullptr ? *layer_rect : rect, fill_rect, std::nullopt};
    // With null bounds the renderer takes the render area itself as the layer rectangle, which is
    // the same thing when neither the domain nor any override differs.
    const bool pass_bounds = !(domain == rect && !fill_rect && layer_rect == nullptr);
    ShapeRasterResult result =
        rasterize_vector_shape(*content, domain, store, &layer, pass_bounds ? &paint_bounds : nullptr);

    // `content` points into the layer, so it is copied before set_vector_shape replaces it, and it
    // is not read again.
    VectorShapeContent updated = *content;
    updated.fill_raster = std::move(result.fill_pixels);
    updated.stroke_raster = std::move(result.stroke_pixels);
    updated.effect_matte = std::move(result.effect_matte);

    // Applied even when the render came out empty, so that the picture of an earlier shape does
    // not linger.
    layer.pixels() = std::move(result.pixels);
    layer.set_bounds(result.bounds);
    layer.set_vector_shape(std::move(updated));
    layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
}

// Rebuilds only the cached matte and leaves the layer's pixels alone. The shape is rendered again
// just for its matte alpha, which is then merged into a copy of the present pixels.
void refresh_vector_shape_effect_matte(Layer& layer, Rect rect, const PatternStore* store) {
    const VectorShapeContent* content = layer.vector_shape();
    if (content == nullptr) {
        return;
    }
    PixelBuffer matte;
    // Read through the const accessor: the mutable one would mark the pixels changed.
    const PixelBuffer& pixels = std::as_const(layer).pixels();
    // Compound contents produce no matte, and the byte offsets below assume four channels of 8
    // bits.
    if (content->parts.empty() &&
        (content->fill.kind == VectorFillKind::gradient || content->fill.kind == VectorFillKind::pattern) &&
        !pixels.empty() && pixels.format() == PixelFormat::rgba8()) {
        const Rect domain = raster_detail::shape_bake_domain(*content, rect);
        const VectorPaintBounds paint_bounds{rect, std::nullopt, std::nullopt};
        const ShapeRasterResult result =
            rasterize_vector_shape(*content, domain, store, &layer, domain == rect ? nullptr : &paint_bounds);
        const Rect layer_rect = layer.bounds();
        // The pixels' own extent too, in case they do not match the bounds.
        const Rect pixel_rect{layer_rect.x, layer_rect.y, pixels.width(), pixels.height()};
        // Limits the loop to positions present in both the fresh render and the stored pixels,
        // since the indexing below does no checks of its own.
        const Rect overlap = intersect_rect(intersect_rect(result.bounds, layer_rect), pixel_rect);
        if (!result.effect_matte.empty() && !overlap.empty()) {
            PixelBuffer copy = pixels;
            const std::span<const std::uint8_t> rendered = result.effect_matte.data();
            const std::span<std::uint8_t> out = copy.data();
            bool raised = false;
            for (int y = overlap.y; y < overlap.y + overlap.height; ++y) {
                for (int x = overlap.x; x < overlap.x + overlap.width; ++x) {
                    const std::uint8_t m =
                        rendered[offset_of(x - result.bounds.x, y - result.bounds.y, result.bounds.width, 4) + 3];
                    // Rows are stepped by the buffer's real width, which may differ from the width
                    // in the layer's bounds.
                    std::uint8_t& a = out[offset_of(x - layer_rect.x, y - layer_rect.y, pixels.width(), 4) + 3];
                    if (m > a) {
                        a = m;
                        raised = true;
                    }
                }
            }
            // If no alpha rose, the pixels already serve as the matte and none is stored.
            if (raised) {
                matte = std::move(copy);
            }
        }
    }
    // Leaves the layer untouched when there was no matte and none is needed. An old matte with no
    // replacement passes this test and is cleared below.
    if (matte.empty() && content->effect_matte.empty()) {
        return;
    }
    VectorShapeContent updated = *content;
    updated.effect_matte = std::move(matte);
    layer.set_vector_shape(std::move(updated));
}

// The area in which the shape can have coverage: the render domain plus the distance the feather
// blur reaches. Box radii of 2, 2 and 2 add 6 pixels on every side.
Rect vector_shape_coverage_domain(const VectorShapeContent& content, Rect rect) {
    Rect domain = raster_detail::shape_bake_domain(content, rect);
    if (content.feather > kFeatherThreshold) {
        domain = grow_rect(domain, radii_sum(mask_feather_box_radii(content.feather)));
    }
    return domain;
}

// Tells whether lowered density makes the shape show beyond its outline. Either visible ingredient
// is enough: a stroke spreads its paint over the whole request, and a fill alone has its coverage
// raised across the clip.
bool vector_shape_density_spreads(const VectorShapeContent& content) {
    return content.density != 255 &&
           (stroke_is_drawn(content) || (content.stroke.fill_enabled && content.fill.kind != VectorFillKind::none));
}

}  // namespace velmor
