// The move of a render's private nodes into view space: effect sizes,
// reference points and pattern placements of layer styles, vector masks,
// artboards and vector content, the appearances the compositor needs for
// layer-aligned effects, culling of nodes outside the view and the margin
// by which every tile grows so that effects reaching into it are drawn.

#include <algorithm>
#include <cmath>

#include "core/model/layer_bounds.h"
#include "core/model/layer_effects_reference.h"
#include "core/model/layer_mask.h"
#include "core/model/layer_style.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/stroke_rasterizer.h"
#include "core/vector/vector_mask_raster.h"
#include "ui/render/document_image.h"
#include "ui/render/vector_preview_render_p.h"

namespace velmor::ui::vector_preview {

namespace {

// Upper bound on area times style cost when alignment_rect measures a group; a larger product ends
// in the MemoryLimit fallback.
constexpr std::uint64_t kLimit = kVectorPreviewMemoryBudget;
// Pixel cap for measuring a fill in native_gradient_bounds. An area of 4096 by 2048 is exactly
// 8388608 and still passes, because the test is a strict greater-than.
constexpr std::uint64_t kFillMeasureArea = 8388608;
constexpr std::uint64_t kStrokeMeasureArea = 2097152;

// The product is range-checked as a double, before the narrowing to float.
[[nodiscard]] float scaled(float value, double scale) {
    return static_cast<float>(checked(static_cast<double>(value) * scale));
}

// Scales first and then adds the offset, without rounding. At scale 2 and offset 5, x = 10 becomes
// 25 and a width of 20 becomes 40.
[[nodiscard]] QRectF view_rect(Rect r, const VectorPreviewView& view) {
    return QRectF(r.x * view.scale + view.offset.x(), r.y * view.scale + view.offset.y(), r.width * view.scale,
                  r.height * view.scale);
}

// Range-checked at its four edges, then aligned outwards.
[[nodiscard]] Rect aligned(const QRectF& r) {
    (void)checked(r.left());
    (void)checked(r.top());
    (void)checked(r.right());
    (void)checked(r.bottom());
    // Growing outwards keeps partly covered pixels: edges at 1.2 and 3.5 give x = 1 and width 3.
    // The checks above come first because this step converts to int.
    const QRect a = r.toAlignedRect();
    return Rect{a.x(), a.y(), a.width(), a.height()};
}

[[nodiscard]] Rect aligned_view_rect(Rect r, const VectorPreviewView& view) {
    return aligned(view_rect(r, view));
}

// Both sides are widened to 64 bits before multiplying, so the product of two large int sides does
// not overflow.
[[nodiscard]] std::uint64_t area_of(Rect r) noexcept {
    return r.empty() ? 0 : static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height);
}

// A relative weight per layer, not a measured size. Two drop shadows and one stroke give 256 + 64
// * 3 = 448, and disabled records count too. The result is at least 64, which lets alignment_rect
// divide by a cost built from it.
[[nodiscard]] std::uint64_t style_cost(const LayerStyle& style) noexcept {
    if (!style.effects_visible || style.empty()) {
        return 64;
    }
    return 256 + 64 * static_cast<std::uint64_t>(style.drop_shadows.size() + style.inner_shadows.size() +
                                                 style.outer_glows.size() + style.inner_glows.size() +
                                                 style.strokes.size() + style.bevels.size() + style.satins.size());
}

// Only enabled records count, and a stroke only while it paints with a gradient. A false result
// spares alignment_rect the measuring of visible pixels.
[[nodiscard]] bool aligns_gradient_with_layer(const LayerStyle& style) noexcept {
    if (!style.effects_visible) {
        return false;
    }
    const bool fill = std::any_of(style.gradient_fills.begin(), style.gradient_fills.end(), [](const auto& e) {
        return e.enabled && e.gradient.align_with_layer;
    });
    const bool stroke = std::any_of(style.strokes.begin(), style.strokes.end(), [](const auto& e) {
        return e.enabled && e.uses_gradient && e.gradient.align_with_layer;
    });
    return fill || stroke;
}

// How far a stroke may reach beyond its path. Width 10 gives 20, or 40 with miter joins at limit
// 4; a miter limit below 2 is raised to 2, so a miter join never gets less than the other joins.
[[nodiscard]] double stroke_pad(const VectorStroke& stroke, double width) noexcept {
    if (!stroke.enabled) {
        return 0.0;
    }
    return width * (stroke.join == VectorStrokeJoin::miter ? std::max(stroke.miter_limit, 2.0) : 2.0);
}

// A raster without visible alpha yields the whole bounds, so callers need no case for a missing
// result.
[[nodiscard]] Rect visible_within(const PixelBuffer& raster, Rect bounds) {
    if (const std::optional<Rect> visible = layer_visible_alpha_bounds(raster, bounds)) {
        return *visible;
    }
    return bounds;
}

// The alignment rectangle of layer-aligned effects, in document pixels.
[[nodiscard]] Rect alignment_rect(const VectorPreviewNode& node, RasterBudget& budget, const PatternStore& patterns) {
    const Layer& layer = node.layer;
    if (!aligns_gradient_with_layer(layer.layer_style())) {
        return node.bounds;
    }
    if (layer.kind() == LayerKind::group && !node.bounds.empty()) {
        std::uint64_t cost = 0;
        const Layer tree = native_group_tree(node, cost);
        // Dividing the limit instead of multiplying keeps the comparison itself from overflowing.
        // The cost cannot be zero here, since style_cost adds at least 64 for the group. Once this
        // test has passed, the product below fits.
        if (cost > kLimit || area_of(node.bounds) > kLimit / cost) {
            throw VectorPreviewFallback::MemoryLimit;
        }
        budget.check_fits(area_of(node.bounds) * cost);
        return group_visible_alpha_bounds(tree, node.bounds, patterns);
    }
    // A shape that carries an effect matte keeps the full node bounds. Other pixel layers are
    // measured by their visible alpha and fall through to the same bounds when nothing is visible.
    if (layer.kind() == LayerKind::pixel && (!node.shape.has_value() || node.shape->effect_matte.empty())) {
        if (const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, node.bounds)) {
            return *visible;
        }
    }
    return node.bounds;
}

// Effect sizes to view space; returns the largest reach of a record.
[[nodiscard]] double transform_effects(VectorPreviewNode& node, const VectorPreviewView& view,
                                       std::vector<VectorPreviewPattern>* sink, const PatternStore& patterns) {
    LayerStyle& style = node.layer.layer_style();
    if (!style.effects_visible) {
        return 0.0;
    }
    const double s = view.scale;
    double e = 0.0;
    // Keeps the maximum, not the sum: the effects of one layer all start from that layer, so the
    // farthest one decides the margin.
    const auto reach = [&e](double candidate) { e = std::max(e, candidate); };
    for (LayerDropShadow& r : style.drop_shadows) {
        if (r.enabled) {
            // The record is scaled in place and the reach is taken from the scaled values. Size 10
            // and distance 5 at scale 2 become 20 and 10, which gives 2 * 20 + 10 + 4 = 54 view
            // pixels.
            r.distance = scaled(r.distance, s);
            r.size = scaled(r.size, s);
            reach(2.0 * r.size + std::abs(r.distance) + 4.0);
        }
    }
    for (LayerInnerShadow& r : style.inner_shadows) {
        if (r.enabled) {
            r.distance = scaled(r.distance, s);
            r.size = scaled(r.size, s);
            reach(2.0 * r.size + std::abs(r.distance) + 4.0);
        }
    }
    for (LayerSatin& r : style.satins) {
        if (r.enabled) {
            r.distance = scaled(r.distance, s);
            r.size = scaled(r.size, s);
            reach(2.0 * r.size + std::abs(r.distance) + 4.0);
        }
    }
    for (LayerOuterGlow& r : style.outer_glows) {
        if (r.enabled) {
            r.size = scaled(r.size, s);
            reach(2.0 * r.size + 4.0);
        }
    }
    for (LayerInnerGlow& r : style.inner_glows) {
        if (r.enabled) {
            r.size = scaled(r.size, s);
            reach(2.0 * r.size + 4.0);
        }
    }
    for (LayerStroke& r : style.strokes) {
        if (r.enabled) {
            r.size = scaled(r.size, s);
            reach(2.0 * r.size + 4.0);
        }
    }
    // Size and softening add up, because softening widens the bevel that the size has already
    // spread.
    for (LayerBevelEmboss& r : style.bevels) {
        if (r.enabled) {
            r.size = scaled(r.size, s);
            r.soften = scaled(r.soften, s);
            reach(2.0 * (r.size + r.soften) + 4.0);
            transform_pattern(r.texture.scale, r.texture.phase_x, r.texture.phase_y, r.texture.link_with_layer, view,
                              0.0);
        }
    }
    // The index goes into the view pattern's id, so two overlays of one layer that use the same
    // pattern still get different ids. Disabled overlays keep their place in the numbering.
    for (std::size_t i = 0; i < style.pattern_overlays.size(); ++i) {
        LayerPatternOverlay& r = style.pattern_overlays[i];
        if (!r.enabled) {
            continue;
        }
        const PatternResource* found = sink != nullptr ? patterns.find(r.pattern_id) : nullptr;
        // Only 8-bit patterns with at least three channels are handed to the sink. The others, and
        // all overlays when there is no sink, keep their pattern and only have their placement
        // transformed.
        if (found != nullptr && !found->pixels.empty() && found->pixels.format().depth == BitDepth::u8 &&
            found->pixels.format().channel_count >= 3) {
            // The record's placement must be copied out before the lines below reset it. The
            // overlay then refers to the view pattern at scale 1, angle 0 and phase 0, so the
            // placement is not applied a second time.
            VectorPreviewPattern pattern;
            pattern.view_id = view_pattern_id(node.layer.id(), "overlay" + std::to_string(i));
            pattern.source_id = r.pattern_id;
            pattern.scale = r.scale;
            pattern.angle_degrees = r.angle_degrees;
            pattern.linked = r.link_with_layer;
            pattern.phase_x = r.phase_x;
            pattern.phase_y = r.phase_y;
            pattern.from_vector_paint = false;
            // Read the new id before push_back moves the pattern away.
            r.pattern_id = pattern.view_id;
            sink->push_back(std::move(pattern));
            r.scale = 1.0f;
            r.angle_degrees = 0.0f;
            r.link_with_layer = false;
            r.phase_x = 0.0f;
            r.phase_y = 0.0f;
        } else {
            transform_pattern(r.scale, r.phase_x, r.phase_y, r.link_with_layer, view, r.angle_degrees);
        }
    }
    // The caller rounds this value up and converts the resulting margin to int, so it has to be
    // finite and bounded.
    if (!std::isfinite(e) || e > kCoordinateLimit) {
        throw VectorPreviewFallback::CoordinateRange;
    }
    return e;
}

// Affine coefficients with the uniform scale on the diagonal and the translation last; a view
// neither rotates nor skews.
[[nodiscard]] std::array<double, 6> view_matrix(const VectorPreviewView& view) noexcept {
    return {view.scale, 0.0, 0.0, view.scale, view.offset.x(), view.offset.y()};
}

[[nodiscard]] PixelBuffer empty_raster() {
    return PixelBuffer(0, 0, PixelFormat::rgb8());
}

// Order matters here: bounds are measured on the document-space rasters and path first, then the
// rasters are dropped and the path is scaled. Measuring after the scaling would apply the view
// twice.
void transform_vector_content(VectorPreviewNode& node, const VectorPreviewView& view, Rect document_rect,
                              render_detail::RasterViewAppearance& appearance, RasterBudget& budget,
                              const PatternStore& patterns, std::vector<VectorPreviewPattern>* sink) {
    VectorShapeContent& content = *node.shape;
    if (!content.fill_raster.empty()) {
        node.fill_paint_bounds = visible_within(content.fill_raster, node.bounds);
    }
    // transform_nodes sets this flag for very wide feathers. The layer's own pixels are drawn
    // then, so the path and rasters stay in document space and only the stroke width is scaled.
    if (node.use_layer_pixels) {
        appearance.shape_raster = aligned_view_rect(node.fill_paint_bounds, view);
        content.stroke.width = checked(content.stroke.width * view.scale);
        return;
    }
    if (!content.stroke_raster.empty()) {
        node.stroke_paint_bounds = visible_within(content.stroke_raster, node.bounds);
    }
    // Taken before the gradient cases below replace the fill bounds, so the shape raster rectangle
    // keeps following the visible fill and not the gradient's alignment area.
    appearance.shape_raster = aligned_view_rect(node.fill_paint_bounds, view);
    if (content.fill.kind == VectorFillKind::gradient && content.fill.gradient.align_with_layer) {
        node.fill_paint_bounds = native_gradient_bounds(content, document_rect, false, budget);
    }
    if (content.stroke.enabled && content.stroke.paint.kind == VectorFillKind::gradient &&
        content.stroke.paint.gradient.align_with_layer) {
        node.stroke_paint_bounds = native_gradient_bounds(content, document_rect, true, budget);
    }
    node.fill_paint_bounds = aligned_view_rect(node.fill_paint_bounds, view);
    node.stroke_paint_bounds = aligned_view_rect(node.stroke_paint_bounds, view);
    // These rasters were made in document pixels and no longer match the path once it is scaled.
    content.fill_raster = empty_raster();
    content.stroke_raster = empty_raster();
    content.effect_matte = empty_raster();
    transform_vector_path(content.path, view_matrix(view));
    content.stroke.width = checked(content.stroke.width * view.scale);
    content.feather = checked(content.feather * view.scale);
    (void)checked(content.stroke.dash_offset * content.stroke.width);
    // Dashes are multiples of the stroke width, so they follow the scaled width without being
    // changed. A dash of 3 at a scaled width of 4 is 12 pixels long, and that length is what gets
    // checked.
    for (const double dash : content.stroke.dashes) {
        (void)checked(dash * content.stroke.width);
    }
    // Runs on the scaled path with the scaled width, so that the stroke's outer edge stays in
    // range too.
    check_path(content.path, stroke_pad(content.stroke, content.stroke.width));
    transform_paint(content.fill, view, sink, node.layer.id(), "fill", patterns);
    transform_paint(content.stroke.paint, view, sink, node.layer.id(), "stroke", patterns);
}

}  // namespace

// Throws CoordinateRange unless each anchor and both its handles stay within the limit with the
// pad added. With a pad of 20, a coordinate may lie at most kCoordinateLimit - 20 from zero on
// either side.
void check_path(const VectorPath& path, double pad) {
    if (!std::isfinite(pad) || pad < 0.0 || pad > kCoordinateLimit) {
        throw VectorPreviewFallback::CoordinateRange;
    }
    for (const PathSubpath& subpath : path.subpaths) {
        for (const PathAnchor& a : subpath.anchors) {
            for (const double v : {a.x, a.y, a.in_x, a.in_y, a.out_x, a.out_y}) {
                if (!std::isfinite(v) || std::abs(v) > kCoordinateLimit || std::abs(v) + pad > kCoordinateLimit) {
                    throw VectorPreviewFallback::CoordinateRange;
                }
            }
        }
    }
}

// Rebuilds a real layer tree from the nodes, which hold shapes and children apart from their
// layers. The cost follows the most expensive branch and not the sum: a plain group of 64 with
// children of 448 and 64 costs 512. An expanded compound is taken as one layer, without its child
// nodes.
Layer native_group_tree(const VectorPreviewNode& node, std::uint64_t& cost) {
    Layer layer = node.layer;
    const std::uint64_t own = style_cost(layer.layer_style());
    if (node.expanded_compound) {
        cost = own;
        return layer;
    }
    if (node.shape.has_value()) {
        layer.set_vector_shape(*node.shape);
    }
    std::uint64_t largest = 0;
    for (const VectorPreviewNode& child : node.children) {
        std::uint64_t child_cost = 0;
        layer.add_child(native_group_tree(child, child_cost));
        largest = std::max(largest, child_cost);
    }
    cost = largest + own;
    return layer;
}

// Measures the covered area in document pixels by rasterizing the shape. The content must still be
// untransformed, and the feather is range-checked but does not widen the result.
Rect native_gradient_bounds(const VectorShapeContent& content, Rect document_rect, bool for_stroke,
                            RasterBudget& budget) {
    if (!std::isfinite(content.feather) || std::abs(content.feather) > kCoordinateLimit) {
        throw VectorPreviewFallback::CoordinateRange;
    }
    const Rect domain = vector_shape_coverage_domain(content, document_rect);
    const std::optional<VectorPathBounds> box = content.path.bounds();
    double pad = 0.0;
    if (!for_stroke) {
        // A fill without a usable path covers the whole domain, so nothing has to be rasterized.
        if (content.path_disabled || !box.has_value()) {
            return domain;
        }
    } else {
        pad = stroke_pad(content.stroke, content.stroke.width);
    }
    check_path(content.path, pad);
    Rect area = domain;
    const bool subtracts =
        !content.path.subpaths.empty() && content.path.subpaths.front().operation == PathCombineOp::subtract;
    // The path's box limits the area only when coverage stays near the path. Inverted or disabled
    // paths, and shapes that begin by subtracting, can cover pixels far outside the box and are
    // measured over the whole domain.
    if (!content.path_disabled && !content.path_inverted && box.has_value() && !subtracts) {
        // Two extra pixels on each side leave room for soft edges. A round-joined stroke of width
        // 10 has a pad of 20 and grows by 22, so a box 100 wide is measured 144 wide; a fill
        // measures 104.
        const double g = (!for_stroke || !content.stroke.enabled) ? 2.0 : pad + 2.0;
        const Rect grown = aligned(QRectF(box->min_x - g, box->min_y - g, box->max_x - box->min_x + 2 * g,
                                          box->max_y - box->min_y + 2 * g));
        area = intersect_rect(grown, domain);
    }
    if (area.empty()) {
        return Rect{0, 0, 0, 0};
    }
    if (area_of(area) > (for_stroke ? kStrokeMeasureArea : kFillMeasureArea)) {
        throw VectorPreviewFallback::MemoryLimit;
    }
    // Strokes weigh four times as much per pixel but have a quarter of the area cap, so both kinds
    // ask for at most 134217728.
    budget.check_fits(area_of(area) * (for_stroke ? 64u : 16u));
    VectorRasterOptions options;
    options.clip_rect = area;
    CoverageBuffer coverage;
    if (for_stroke) {
        coverage = rasterize_vector_stroke(content.path, content.stroke, options);
    } else if (content.path_inverted) {
        // Inversion is rasterized as a vector mask. Full density and no feather make it plain
        // coverage of everything outside the path.
        LayerVectorMask mask;
        mask.path = content.path;
        mask.inverted = true;
        mask.density = 255;
        mask.feather = 0.0;
        coverage = rasterize_vector_mask_coverage(mask, area);
    } else {
        coverage = rasterize_vector_path(content.path, options);
    }
    return coverage.bounds;
}

// Rewrites the nodes in place, so it may run only once per view on the same nodes; a second pass
// would scale them again. Margins add up on the way down, because a child's effects feed into its
// group's effects. The result is the largest margin met, and at least the incoming one.
int transform_nodes(std::vector<VectorPreviewNode>& nodes, const VectorPreviewView& view, Rect document_rect,
                    render_detail::RasterViewContext& context, RasterBudget& budget, const PatternStore& patterns,
                    int incoming_margin) {
    int result = incoming_margin;
    const double s = view.scale;
    for (VectorPreviewNode& node : nodes) {
        Layer& layer = node.layer;
        // Written as a negated comparison so that a NaN opacity is skipped as well. Skipped nodes
        // stay in document space and get no entry in the context.
        if (!layer.visible() || !(layer.opacity() > 0.0f)) {
            continue;
        }
        // Must come before transform_effects: the visible bounds are measured on unscaled styles
        // and pixels.
        const Rect alignment = alignment_rect(node, budget, patterns);

        const std::array<double, 2> point = layer_effects_reference_point(layer);
        // The node keeps the document-space point, while the layer gets the one in view space.
        node.effects_reference_point = QPointF(point[0], point[1]);
        set_layer_effects_reference_point(layer, checked(point[0] * s + view.offset.x()),
                                          checked(point[1] * s + view.offset.y()));

        // Patterns are collected only when zoomed in, and only for pixel layers and groups. In
        // other cases the overlays are transformed in place.
        std::vector<VectorPreviewPattern>* sink =
            s > 1.0 && (layer.kind() == LayerKind::pixel || layer.kind() == LayerKind::group) ? &node.patterns
                                                                                             : nullptr;
        double margin = std::ceil(transform_effects(node, view, sink, patterns));

        if (const LayerVectorMask* vector = layer.vector_mask(); vector != nullptr && !vector->disabled) {
            LayerVectorMask mask = *vector;
            transform_vector_path(mask.path, view_matrix(view));
            mask.feather = checked(mask.feather * s);
            check_path(mask.path, 0.0);
            // The cached raster belongs to the unscaled path and must not be used with the new
            // one.
            mask.raster = empty_raster();
            mask.raster_bounds = Rect{};
            layer.set_vector_mask(std::move(mask));
            // Reads the feather back from the layer, because the local mask has been moved from. A
            // scaled feather of 2 adds 12 + 2 = 14 pixels.
            margin += std::ceil(6.0 * layer.vector_mask()->feather) + 2.0;
        }
        margin += incoming_margin;
        // Checked before the cast, since converting an out-of-range double to int is undefined. A
        // group reaching 54 with a child reaching 24 gives the child a margin of 78.
        if (margin >= kCoordinateLimit + 1.0) {
            throw VectorPreviewFallback::CoordinateRange;
        }
        const int m = static_cast<int>(margin);
        // Recorded before the culling below, so a node that is culled still counts towards the
        // tile margin.
        result = std::max(result, m);

        double r = 0.0;
        bool skip_extent = false;
        if (node.shape.has_value()) {
            const double f = node.shape->feather * s;
            if (f > 0.05) {
                if (std::isinf(f) || f > kCoordinateLimit) {
                    throw VectorPreviewFallback::CoordinateRange;
                }
                // The feather is drawn as three box blurs, so its total reach is the sum of their
                // radii. Feathers of 0.05 view pixels or less add nothing.
                const std::array<int, 3> radii = mask_feather_box_radii(f);
                r = static_cast<double>(radii[0] + radii[1] + radii[2]);
            }
            // Beyond a reach of 192 the layer's existing pixels are scaled instead of blurring the
            // shape anew. The extent then grows by half a document pixel on each side, which is 2
            // view pixels at scale 4.
            if (r > 192.0 && !std::as_const(layer).pixels().empty()) {
                node.use_layer_pixels = true;
                node.extent = view_rect(node.bounds, view).adjusted(-0.5 * s, -0.5 * s, 0.5 * s, 0.5 * s);
                skip_extent = true;
            }
        }
        if (!skip_extent) {
            // An extent that is already set is in document space. It is moved to the view and then
            // widened by the feather's reach, which is already in view pixels.
            if (node.extent.has_value()) {
                const QRectF& e = *node.extent;
                node.extent = QRectF(e.x() * s + view.offset.x(), e.y() * s + view.offset.y(), e.width() * s,
                                     e.height() * s)
                                  .adjusted(-r, -r, r, r);
            } else if (node.shape.has_value() || node.expanded_compound || layer.kind() == LayerKind::group ||
                       layer.kind() == LayerKind::adjustment) {
                // Drawn wherever the view is: never culled.
            } else {
                QRectF e = view_rect(node.bounds, view);
                // Smooth scaling blends neighbouring pixels, so the edge can spread by half a
                // document pixel.
                if (view.smooth && !node.bounds.empty()) {
                    e.adjust(-0.5 * s, -0.5 * s, 0.5 * s, 0.5 * s);
                }
                node.extent = e;
            }
        }
        if (node.extent.has_value()) {
            // Growing by the margin keeps a layer whose pixels lie outside the view but whose
            // shadow or glow reaches in. A culled node is hidden, and its children are not
            // visited.
            const QRectF grown = node.extent->adjusted(-(m + 2), -(m + 2), m + 2, m + 2);
            if (!grown.intersects(QRectF(0, 0, view.size.width(), view.size.height()))) {
                layer.set_visible(false);
                continue;
            }
        }
        if (layer.artboard().has_value()) {
            LayerArtboard artboard = *layer.artboard();
            const Rect b = artboard.bounds;
            const double left = checked(b.x * s + view.offset.x());
            const double top = checked(b.y * s + view.offset.y());
            const double right = checked(left + b.width * s);
            const double bottom = checked(top + b.height * s);
            // The edges are rounded, not the sizes, so artboards that touch in the document still
            // touch in the view. At scale 0.5 and offset 0, x = 1 and width 3 give edges 0.5 and
            // 2.0, rounded to 1 and 2; a neighbour at x = 4 also starts at 2. The size stays at
            // least 1.
            const int l = static_cast<int>(std::lround(left));
            const int t = static_cast<int>(std::lround(top));
            artboard.bounds = Rect{l, t, std::max(1, static_cast<int>(std::lround(right)) - l),
                                   std::max(1, static_cast<int>(std::lround(bottom)) - t)};
            layer.set_artboard(std::move(artboard));
        }
        render_detail::RasterViewAppearance appearance;
        appearance.paint = aligned_view_rect(node.bounds, view);
        appearance.tight = aligned_view_rect(alignment, view);
        // For an id that is already present the first entry stays, and the shape rectangle
        // computed below goes into the local copy instead.
        const auto [slot, inserted] = context.emplace(layer.id(), appearance);

        if (layer.kind() == LayerKind::group || node.expanded_compound) {
            // Children receive this node's accumulated margin, not the incoming one.
            result = std::max(result, transform_nodes(node.children, view, document_rect, context, budget, patterns, m));
        }
        if (node.shape.has_value()) {
            render_detail::RasterViewAppearance& target = inserted ? slot->second : appearance;
            transform_vector_content(node, view, document_rect, target, budget, patterns, sink);
        }
    }
    return result;
}

}  // namespace velmor::ui::vector_preview
