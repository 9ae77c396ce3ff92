/*
 * Turns strings from a layer's metadata into the geometry of area text. A stored contour is
 * parsed, checked by valid_text_area and then has its fill and combine settings overwritten. The
 * transform is looked up under two keys in turn, with the layer bounds as last resort, so it
 * always has a value, while the contour may be absent.
 */
#include "core/vector/text_area.h"

#include "core/model/layer.h"

#include <cmath>
#include <string>

namespace velmor {

namespace {

constexpr std::size_t kMaximumAreaAnchors = 100000;
constexpr double kCoordinateLimit = 1000000.0;

[[nodiscard]] bool usable_coordinate(double value) noexcept {
    return std::isfinite(value) && std::fabs(value) <= kCoordinateLimit;
}

// An absent key and unreadable text give the same answer, so text_area_transform moves on to its
// next source in both cases.
[[nodiscard]] std::optional<LayerAffineTransform> stored_transform(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    if (found == layer.metadata().end()) {
        return std::nullopt;
    }
    return parse_layer_affine_transform(found->second);
}

}  // namespace

bool valid_text_area(const VectorPath& path) noexcept {
    if (path.subpaths.size() != 1) {
        return false;
    }
    const PathSubpath& subpath = path.subpaths.front();
    // Two anchors suffice because a closed subpath has a segment back to its start, and two curves
    // can already enclose an area.
    if (!subpath.closed || subpath.anchors.size() < 2 || subpath.anchors.size() > kMaximumAreaAnchors) {
        return false;
    }
    for (const PathAnchor& anchor : subpath.anchors) {
        for (const double value : {anchor.x, anchor.y, anchor.in_x, anchor.in_y, anchor.out_x, anchor.out_y}) {
            if (!usable_coordinate(value)) {
                return false;
            }
        }
    }
    return true;
}

std::optional<VectorPath> text_area_for_layer(const Layer& layer) {
    const auto found = layer.metadata().find("velmor.text.area");
    if (found == layer.metadata().end()) {
        return std::nullopt;
    }
    std::optional<VectorPath> path = parse_vector_path(found->second);
    if (!path || !valid_text_area(*path)) {
        return std::nullopt;
    }
    PathSubpath& subpath = path->subpaths.front();
    path->path_fill_rule = 0;
    path->initial_fill_rule = 0;
    subpath.operation = PathCombineOp::exclude;
    subpath.shape_group = 0;
    return path;
}

LayerAffineTransform text_area_transform(const Layer& layer) {
    if (std::optional<LayerAffineTransform> transform = stored_transform(layer, "velmor.text.transform")) {
        return *transform;
    }
    if (std::optional<LayerAffineTransform> transform = stored_transform(layer, "velmor.psd.text.transform")) {
        return *transform;
    }
    const Rect bounds = layer.bounds();
    // Bounds at (40, 25) give {1, 0, 0, 1, 40, 25}: no scaling or rotation, only the shift.
    return {1.0, 0.0, 0.0, 1.0, static_cast<double>(bounds.x), static_cast<double>(bounds.y)};
}

}  // namespace velmor
