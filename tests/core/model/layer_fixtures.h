#pragma once

// Small layers, masks and styles that the layer geometry and mask tests of
// the model and of the compositor build their cases from.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"

namespace velmor::test {

// A zero-filled pixel layer placed at `bounds`.
inline Layer pixel_layer(std::uint64_t id, Rect bounds, PixelFormat format = PixelFormat::rgba8()) {
    Layer layer(id, "layer", PixelBuffer(bounds.width, bounds.height, format));
    layer.set_bounds(bounds);
    return layer;
}

inline Layer group_of(std::uint64_t id, std::vector<Layer> children) {
    Layer group(id, "group", LayerKind::group);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    return group;
}

inline LayerStroke stroke_of(float size) {
    LayerStroke stroke;
    stroke.enabled = true;
    stroke.size = size;
    return stroke;
}

// The triangle (0, 0), (10, 0), (0, 10) with straight edges.
inline VectorPath triangle() {
    VectorPath path;
    PathSubpath sub;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {0.0, 10.0}}) {
        PathAnchor a;
        a.x = a.in_x = a.out_x = x;
        a.y = a.in_y = a.out_y = y;
        sub.anchors.push_back(a);
    }
    path.subpaths.push_back(sub);
    return path;
}

inline LayerVectorMask vector_mask(VectorPath path, Rect raster_bounds, PixelBuffer raster,
                                   std::uint8_t density = 255, bool inverted = false) {
    LayerVectorMask mask;
    mask.path = std::move(path);
    mask.raster_bounds = raster_bounds;
    mask.raster = std::move(raster);
    mask.density = density;
    mask.inverted = inverted;
    return mask;
}

}  // namespace velmor::test
