// One tile of a vector preview: every node becomes one layer of the tile's
// small document, whose coordinates are view pixels. Vector shapes are
// rasterised afresh at view resolution, pixel content and masks resampled
// from document pixels, pattern paints get their view-space tiles, groups
// recurse and compound shapes are merged. Everything is clipped to the tile
// and every buffer that stays is charged to the budget.

#include <algorithm>
#include <cmath>

#include "core/model/layer_mask.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_mask_raster.h"
#include "render/render_tree.h"
#include "ui/render/vector_preview_render_p.h"

namespace velmor::ui::vector_preview {

namespace {

// An estimate in bytes of working memory per tile pixel, used for the budget's reserve. Two drop
// shadows and one stroke give 256 + 64 * 3 = 448; a layer without visible effects costs 64.
[[nodiscard]] std::uint64_t per_pixel_cost(const LayerStyle& style) noexcept {
    if (!style.effects_visible || style.empty()) {
        return 64;
    }
    return 256 + 64 * static_cast<std::uint64_t>(style.drop_shadows.size() + style.inner_shadows.size() +
                                                 style.outer_glows.size() + style.inner_glows.size() +
                                                 style.strokes.size() + style.bevels.size() + style.satins.size());
}

[[nodiscard]] QRectF to_view(Rect r, const VectorPreviewView& view) {
    return QRectF(view.offset.x() + view.scale * r.x, view.offset.y() + view.scale * r.y, view.scale * r.width,
                  view.scale * r.height);
}

[[nodiscard]] QRectF to_qrectf(Rect r) {
    return QRectF(r.x, r.y, r.width, r.height);
}

// The edges are checked while still floating point, because converting a value beyond the int
// range is undefined. Rounding goes outward: a span of 10.2 to 14.1 becomes 10 to 15.
[[nodiscard]] Rect aligned_checked(const QRectF& r) {
    (void)checked(r.left());
    (void)checked(r.top());
    (void)checked(r.right());
    (void)checked(r.bottom());
    const QRect a = r.toAlignedRect();
    return Rect{a.x(), a.y(), a.width(), a.height()};
}

// Each of the three box passes spreads a value by its own radius, so the reach is their sum: radii
// of 2, 2 and 3 reach 7 pixels. A feather that is not finite or is too large throws before any
// radius is derived from it.
[[nodiscard]] int feather_reach(double feather) {
    if (!std::isfinite(feather) || feather > kCoordinateLimit) {
        throw VectorPreviewFallback::CoordinateRange;
    }
    const std::array<int, 3> radii = mask_feather_box_radii(feather);
    return radii[0] + radii[1] + radii[2];
}

// A content without paths carrying the node's stroke settings and the given
// part rasters, so that stroke and overlay effects find the shape's parts.
[[nodiscard]] VectorShapeContent parts_only(const VectorShapeContent& shape, PixelBuffer fill, PixelBuffer stroke,
                                            PixelBuffer matte) {
    VectorShapeContent content;
    content.stroke = shape.stroke;
    content.fill_raster = std::move(fill);
    content.stroke_raster = std::move(stroke);
    content.effect_matte = std::move(matte);
    return content;
}

void set_content_pixels(Layer& layer, PixelBuffer pixels, Rect bounds) {
    // Assigned in place: the copy keeps its kind.
    layer.pixels() = std::move(pixels);
    layer.set_bounds(bounds);
}

}  // namespace

// Appends one layer per node, in node order, recursing into groups and compounds. Shapes and
// vector masks are rasterised as they stand, so their geometry must already be in view
// coordinates; pixel content, raster masks and layer bounds are converted here. Patterns and
// budget charges accumulate in the shared `store` and `budget`, except those of a compound's
// children.
void raster_nodes(const std::vector<VectorPreviewNode>& nodes, std::vector<Layer>& out, Rect tile,
                  const VectorPreviewView& view, QSize canvas_size, Rect canvas_rect, PatternStore& store,
                  RasterBudget& budget, int depth, const std::atomic<bool>* cancel) {
    // Clamped at 0 first, since a negative side cast to unsigned would become a huge area.
    const std::uint64_t tile_area = static_cast<std::uint64_t>(std::max(0, tile.width)) *
                                    static_cast<std::uint64_t>(std::max(0, tile.height));
    for (const VectorPreviewNode& node : nodes) {
        // Cancelling just returns and leaves `out` short, with no other signal, so a caller has to
        // look at the flag itself before using the layers. A cancelled child call returns into its
        // parent, which finishes the current node and stops at the next one.
        if (cancel != nullptr && cancel->load()) {
            return;
        }
        Layer copy = node.layer;
        // Drops the document-resolution pixels, so a node that is skipped or misses the tile goes
        // out empty instead of with content in the wrong coordinates.
        if (copy.kind() == LayerKind::pixel) {
            copy.pixels() = PixelBuffer(0, 0, PixelFormat::rgb8());
        }
        // Both masks are in the wrong space or raster for this tile; enabled ones are set again at
        // the end of the loop, disabled ones stay off.
        copy.clear_mask();
        copy.clear_vector_mask();
        // Written as `!(opacity > 0)` so that NaN is skipped too. The extent is compared in view
        // pixels with a margin of 2, and a node without an extent is never skipped for its
        // position.
        const bool skipped =
            !copy.visible() || !(copy.opacity() > 0.0f) ||
            (node.extent.has_value() &&
             !node.extent->adjusted(-2.0, -2.0, 2.0, 2.0).intersects(to_qrectf(tile)));
        // A skipped node still takes its place in `out`, so positions keep matching those in
        // `nodes`.
        if (skipped) {
            out.push_back(std::move(copy));
            continue;
        }
        const LayerStyle& style = node.layer.layer_style();
        const bool styled = style.effects_visible && !style.empty();
        // Scaled by depth because the working buffers of enclosing groups can be alive at the same
        // time. A plain layer at depth 1 on a 256 × 256 tile reserves 64 * 65536 * 2 bytes, 8 MiB.
        budget.raise_reserve(per_pixel_cost(style) * tile_area * static_cast<std::uint64_t>(depth + 1));

        // The tiles must be in the store before the shape or its effects are rendered, because the
        // rewritten paints refer to them by id.
        if (!node.patterns.empty()) {
            int feather_margin = 0;
            // Feathering draws on paint beyond the tile edge. Without the margin the pattern would
            // repeat there, and its opposite edge would bleed in. The 0.05 threshold matches the
            // one used when the shape is rasterised.
            if (node.shape.has_value() && !node.use_layer_pixels && node.shape->feather > 0.05) {
                feather_margin = feather_reach(node.shape->feather);
            }
            for (const VectorPreviewPattern& pattern : node.patterns) {
                const Rect target = pattern.from_vector_paint ? outset_rect(tile, feather_margin) : tile;
                add_view_pattern(pattern, node.effects_reference_point, target, view, canvas_size, store, budget);
            }
        }

        if (node.expanded_compound) {
            const std::uint64_t used = budget.used;
            // Taken after the node's own patterns were added, so the later resize removes the
            // children's tiles and keeps the compound's.
            const std::size_t patterns_before = store.patterns.size();
            Layer group(0, std::string(), LayerKind::group);
            raster_nodes(node.children, group.children(), tile, view, canvas_size, canvas_rect, store, budget,
                         depth + 1, cancel);
            // Merging needs the children's pattern tiles, so it has to come before the store is
            // cut back.
            PixelBuffer silhouette = render_detail::group_silhouette_rgb8(group, tile, &store);
            store.patterns.resize(patterns_before);
            // The children's buffers die with `group` at the end of this block, so their charges
            // are taken back and only the merged silhouette stays charged.
            budget.used = used;
            budget.keep(silhouette);
            set_content_pixels(copy, std::move(silhouette), tile);
        } else if (copy.kind() == LayerKind::group) {
            // Unlike a compound, an ordinary group keeps its child layers, so their patterns and
            // charges stay in place.
            raster_nodes(node.children, copy.children(), tile, view, canvas_size, canvas_rect, store, budget,
                         depth + 1, cancel);
        } else if (node.shape.has_value() && node.use_layer_pixels) {
            // Smooth sampling softens an edge across half a document pixel, which is `scale / 2`
            // view pixels. At scale 4 and offset 0, bounds from 10 to 20 map to 40 to 80 and widen
            // to 38 to 82. Cutting to the tile keeps the raster small at high zoom.
            const QRectF area = to_view(node.bounds, view)
                                    .adjusted(-view.scale / 2, -view.scale / 2, view.scale / 2, view.scale / 2)
                                    .intersected(to_qrectf(tile));
            if (area.width() > 0.0 && area.height() > 0.0) {
                const Rect target = aligned_checked(area);
                const PixelBuffer& source = node.layer.pixels();
                set_content_pixels(copy,
                                   sample_pixels_smooth(source, node.bounds, target, view, canvas_size, budget, false,
                                                        0),
                                   target);
                const VectorShapeContent& shape = *node.shape;
                if (styled && (!shape.fill_raster.empty() || !shape.stroke_raster.empty() ||
                               !shape.effect_matte.empty())) {
                    // Parts use the same source bounds and target as the pixels, so they line up
                    // with them pixel for pixel. An empty part stays empty instead of becoming a
                    // transparent raster.
                    const auto resample = [&](const PixelBuffer& part) {
                        return part.empty() ? PixelBuffer()
                                            : sample_pixels_smooth(part, node.bounds, target, view, canvas_size,
                                                                   budget, false, 0);
                    };
                    copy.set_vector_shape(parts_only(shape, resample(shape.fill_raster), resample(shape.stroke_raster),
                                                     resample(shape.effect_matte)));
                }
            }
        } else if (node.shape.has_value()) {
            const Rect region = intersect_rect(tile, canvas_rect);
            const VectorShapeContent& shape = *node.shape;
            if (shape.feather > 0.05) {
                // The feather needs room on both sides, hence twice the reach. A reach of 7 on a
                // 256 × 256 region reserves 270 * 270 * 48 = 3,499,200 bytes, raised before the
                // rasteriser runs.
                const std::uint64_t grow = 2 * static_cast<std::uint64_t>(feather_reach(shape.feather));
                budget.raise_reserve((static_cast<std::uint64_t>(std::max(0, region.width)) + grow) *
                                     (static_cast<std::uint64_t>(std::max(0, region.height)) + grow) * 48u);
            }
            // Paint is placed against the whole canvas and the node's full fill and stroke boxes,
            // not the clipped region, so a gradient or pattern does not restart in every tile.
            VectorPaintBounds paint_bounds;
            paint_bounds.layer_rect = canvas_rect;
            paint_bounds.fill_rect = node.fill_paint_bounds;
            paint_bounds.stroke_rect = node.stroke_paint_bounds;
            ShapeRasterResult raster = rasterize_vector_shape(shape, region, &store, &node.layer, &paint_bounds);
            budget.keep(raster.pixels);
            // The separate parts are kept and charged only when visible effects need them;
            // otherwise they are freed with `raster`. Charging comes before the moves, which give
            // the buffers away.
            if (styled && (!raster.fill_pixels.empty() || !raster.stroke_pixels.empty() ||
                           !raster.effect_matte.empty())) {
                budget.keep(raster.fill_pixels);
                budget.keep(raster.stroke_pixels);
                budget.keep(raster.effect_matte);
                copy.set_vector_shape(parts_only(shape, std::move(raster.fill_pixels),
                                                 std::move(raster.stroke_pixels), std::move(raster.effect_matte)));
            }
            set_content_pixels(copy, std::move(raster.pixels), raster.bounds);
        } else if (copy.kind() == LayerKind::pixel) {
            QRectF area = to_view(node.bounds, view);
            // Only smooth sampling spreads past the edge. Empty bounds must not be widened, or a
            // layer without content would gain an area of `scale` by `scale` to sample.
            if (view.smooth && !node.bounds.empty()) {
                area.adjust(-view.scale / 2, -view.scale / 2, view.scale / 2, view.scale / 2);
            }
            area = area.intersected(to_qrectf(tile));
            if (area.width() > 0.0 && area.height() > 0.0) {
                const Rect target = aligned_checked(area);
                const PixelBuffer& source = node.layer.pixels();
                set_content_pixels(copy,
                                   view.smooth ? sample_pixels_smooth(source, node.bounds, target, view, canvas_size,
                                                                      budget, false, 0)
                                               : sample_pixels(source, node.bounds, target, view, budget, false, 0),
                                   target);
            }
        } else {
            // The remaining kinds have no raster made here; only their bounds move to view space,
            // and these are not cut to the tile.
            copy.set_bounds(aligned_checked(to_view(node.bounds, view)));
        }

        // The new mask spans the whole tile, with `default_color` passed as the fill for whatever
        // the source mask does not cover.
        if (const std::optional<LayerMask>& mask = node.layer.mask(); mask.has_value() && !mask->disabled) {
            LayerMask moved;
            moved.bounds = tile;
            moved.pixels = view.smooth ? sample_pixels_smooth(mask->pixels, mask->bounds, tile, view, canvas_size,
                                                              budget, true, mask->default_color)
                                       : sample_pixels(mask->pixels, mask->bounds, tile, view, budget, true,
                                                       mask->default_color);
            moved.default_color = mask->default_color;
            moved.density = mask->density;
            moved.disabled = false;
            // Feather is a length and follows the zoom, so 3 at view scale 2 becomes 6, while
            // density is a strength and is copied unchanged. A negative feather becomes 0.
            moved.feather = checked(mask->feather * view.scale);
            if (moved.feather < 0.0) {
                moved.feather = 0.0;
            }
            copy.set_mask(std::move(moved));
        }
        if (const LayerVectorMask* vector = node.layer.vector_mask(); vector != nullptr && !vector->disabled) {
            // Set before the update, which works on the mask held by `copy` and limits its raster
            // to the tile; the new raster can be charged only after that.
            copy.set_vector_mask(*vector);
            update_vector_mask_raster(copy, tile);
            budget.keep(copy.vector_mask()->raster);
        }
        out.push_back(std::move(copy));
    }
}

}  // namespace velmor::ui::vector_preview
