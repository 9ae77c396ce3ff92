/*
 * Carries vector data through an affine or projective matrix in two stages: affine_data or
 * projective_data builds changed copies, and store writes them to the layer and renders them
 * again. Between the two, drawable() decides whether the copies may replace the old data, so a
 * rejected change leaves the layer's vector data untouched. The single-layer functions turn a
 * rejection into an exception. The document function carries on and collects the ids, handling
 * layers first, then artboards, then document paths.
 */
#include "core/edit/vector_transform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/vector/fill_rasterizer.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"

namespace velmor {

namespace {

constexpr const char* kBeyondRange = "Transformed vector data lies beyond the drawable range";

// A scale and a translation without flip, rotation or shear.
bool positive_axis_aligned(const std::array<double, 6>& m) noexcept {
    // The comparisons are exact, so even a tiny shear left by rounding counts as not axis-aligned.
    // A half turn has zero off-diagonals but negative scales, so it fails too, and so does a NaN
    // entry.
    return m[1] == 0.0 && m[2] == 0.0 && m[0] > 0.0 && m[3] > 0.0;
}

// The layer's shape content and vector mask after the change, ready to be
// stored; none when the layer has neither.
struct TransformedVectorData {
    std::optional<VectorShapeContent> content;
    std::optional<LayerVectorMask> mask;

    [[nodiscard]] bool drawable() const noexcept {
        // True as well when both members are empty, so a layer without vector data goes on to
        // store, which returns early, and is not reported as refused.
        return (!content || vector_path_within_raster_range(content->path)) &&
               (!mask || vector_path_within_raster_range(mask->path));
    }
};

void drop_live_shapes(VectorShapeContent& content) {
    content.live_shapes.clear();
    content.custom_shape_id.clear();
}

TransformedVectorData affine_data(const Layer& layer, const std::array<double, 6>& m, double scale) {
    TransformedVectorData data;
    if (const VectorShapeContent* shape = layer.vector_shape()) {
        VectorShapeContent& c = data.content.emplace(*shape);
        transform_vector_path(c.path, m);
        transform_vector_part_appearance(c, m, scale);
        // scale_live_shape_params takes two scales and a translation, so it has no way to express
        // a flip, rotation or shear. Such matrices drop the live shapes instead.
        if (positive_axis_aligned(m)) {
            for (LiveShapeParams& live : c.live_shapes) {
                scale_live_shape_params(live, m[0], m[3], m[4], m[5]);
            }
        } else {
            drop_live_shapes(c);
        }
        // The factor comes from the caller and is not derived from m: with 1.5 a stroke of width 2
        // becomes 3. Zero, negative and NaN factors leave the width alone.
        if (scale != 1.0 && scale > 0.0) {
            c.stroke.width *= scale;
        }
    }
    if (const LayerVectorMask* mask = layer.vector_mask()) {
        transform_vector_path(data.mask.emplace(*mask).path, m);
    }
    return data;
}

TransformedVectorData projective_data(const Layer& layer, const std::array<double, 9>& h) {
    TransformedVectorData data;
    if (const VectorShapeContent* shape = layer.vector_shape()) {
        VectorShapeContent& c = data.content.emplace(*shape);
        transform_vector_path_projective(c.path, h);
        for (VectorShapePart& part : c.parts) {
            const double x = part.effects_reference_point[0];
            const double y = part.effects_reference_point[1];
            // With an identity matrix except h6 = 0.001, the point (100, 50) has w = 1.1 and moves
            // to about (90.9, 45.5). A w close to zero would throw the point towards infinity, so
            // such a point keeps its place.
            const double w = h[6] * x + h[7] * y + h[8];
            if (std::abs(w) >= 1e-12) {
                part.effects_reference_point = {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
            }
        }
        drop_live_shapes(c);
    }
    if (const LayerVectorMask* mask = layer.vector_mask()) {
        transform_vector_path_projective(data.mask.emplace(*mask).path, h);
    }
    return data;
}

void store(const Document& document, Layer& layer, TransformedVectorData data, Rect canvas) {
    // Without this return, a layer holding no vector data would still be marked dirty below.
    if (!data.content && !data.mask) {
        return;
    }
    if (data.content) {
        layer.set_vector_shape(std::move(*data.content));
        layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
        update_vector_shape_raster(layer, canvas, &document.metadata().pattern_store);
    }
    if (data.mask) {
        layer.set_vector_mask(std::move(*data.mask));
        update_vector_mask_raster(layer, canvas);
    }
    mark_layer_vector_block_dirty(layer);
}

// Transforms the layers of the list, groups' own vector masks included;
// collects the layers left as they were.
void transform_list(const Document& document, std::vector<Layer>& layers, const std::array<double, 6>& m,
                    Rect canvas, double scale, std::vector<std::uint64_t>& refused) {
    for (Layer& layer : layers) {
        TransformedVectorData data = affine_data(layer, m, scale);
        if (data.drawable()) {
            store(document, layer, std::move(data), canvas);
        } else {
            refused.push_back(layer.id());
        }
        // Children are visited even when the group's own data was refused, since each layer is
        // judged separately.
        if (layer.kind() == LayerKind::group) {
            transform_list(document, layer.children(), m, canvas, scale, refused);
        }
    }
}

// The artboard rectangle through the matrix, rounded to whole pixels; none
// when a corner is not finite or lies outside the int range.
std::optional<Rect> transformed_artboard(Rect r, const std::array<double, 6>& m) {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    const double x0 = r.x;
    const double y0 = r.y;
    // Added as double, because x + width could overflow int.
    const double x1 = static_cast<double>(r.x) + r.width;
    const double y1 = static_cast<double>(r.y) + r.height;
    // All four corners are needed because a rotation can make any of them the extreme. A quarter
    // turn {0, 1, -1, 0, 0, 0} takes a 100 × 50 rectangle at the origin to x from -50 to 0 and y
    // from 0 to 100.
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
        const double tx = m[0] * x + m[2] * y + m[4];
        const double ty = m[1] * x + m[3] * y + m[5];
        min_x = std::min(min_x, tx);
        min_y = std::min(min_y, ty);
        max_x = std::max(max_x, tx);
        max_y = std::max(max_y, ty);
    }
    constexpr double kLimit = 1073741823.0;  // keeps width and height within int
    for (const double v : {min_x, min_y, max_x, max_y}) {
        // std::min and std::max above pass over NaN, so a NaN matrix entry leaves the infinite
        // starting values, which fail this test along with oversized corners.
        if (!(std::abs(v) <= kLimit)) {
            return std::nullopt;
        }
    }
    const int left = static_cast<int>(std::lround(min_x));
    const int top = static_cast<int>(std::lround(min_y));
    const int right = static_cast<int>(std::lround(max_x));
    const int bottom = static_cast<int>(std::lround(max_y));
    // Edges at 10.2 and 10.4 both round to 10; the lower bound of 1 keeps such a rectangle from
    // becoming empty.
    return Rect{left, top, std::max(right - left, 1), std::max(bottom - top, 1)};
}

}  // namespace

void transform_layer_vector_data(const Document& document, Layer& layer, const std::array<double, 6>& m,
                                 Rect canvas, double scale) {
    TransformedVectorData data = affine_data(layer, m, scale);
    if (!data.drawable()) {
        throw std::runtime_error(kBeyondRange);
    }
    store(document, layer, std::move(data), canvas);
}

void transform_layer_vector_data_projective(const Document& document, Layer& layer, const std::array<double, 9>& h,
                                            Rect canvas) {
    TransformedVectorData data = projective_data(layer, h);
    if (!data.drawable()) {
        throw std::runtime_error(kBeyondRange);
    }
    store(document, layer, std::move(data), canvas);
}

VectorTransformRefusals transform_document_vector_data(Document& document, const std::array<double, 6>& m,
                                                       Rect canvas, double scale) {
    VectorTransformRefusals refusals;
    forget_psd_slices(document);
    transform_list(document, document.layers(), m, canvas, scale, refusals.layer_ids);

    for (Layer& layer : document.layers()) {
        const std::optional<LayerArtboard>& artboard = std::as_const(layer).artboard();
        if (!artboard) {
            continue;
        }
        const std::optional<Rect> moved = transformed_artboard(artboard->bounds, m);
        if (!moved) {
            // transform_list may already have recorded this layer for its vector data; the search
            // keeps its id from appearing twice.
            if (std::find(refusals.layer_ids.begin(), refusals.layer_ids.end(), layer.id()) ==
                refusals.layer_ids.end()) {
                refusals.layer_ids.push_back(layer.id());
            }
            continue;
        }
        if (*moved != artboard->bounds) {
            LayerArtboard changed = *artboard;
            changed.bounds = *moved;
            layer.set_artboard(std::move(changed));
        }
    }

    for (DocumentPath& path : document.paths()) {
        VectorPath moved = path.path();
        transform_vector_path(moved, m);
        if (!vector_path_within_raster_range(moved)) {
            refusals.path_ids.push_back(path.id());
            continue;
        }
        path.set_path(std::move(moved));
        // Stays empty for a matrix that flips, rotates or shears, so the call below then clears
        // the path's live shapes.
        std::vector<LiveShapeParams> shapes;
        if (positive_axis_aligned(m)) {
            shapes = path.live_shapes();
            for (LiveShapeParams& live : shapes) {
                scale_live_shape_params(live, m[0], m[3], m[4], m[5]);
            }
        }
        path.set_live_shapes(std::move(shapes));
    }
    return refusals;
}

}  // namespace velmor
