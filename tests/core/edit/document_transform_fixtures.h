#pragma once

// Small documents for the tests of the document transforms: layers whose
// every pixel tells its position apart, a background layer, masks, groups,
// shape layers with live rectangles and document paths.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"

namespace velmor::test {

// An 8-bit pixel layer at `bounds` whose pixel (x, y) (document position)
// holds x + 1, y + 1, `tag` and, with four channels, alpha 255.
inline Layer coded_layer(std::uint64_t id, const char* name, Rect bounds, int channels = 4, std::uint8_t tag = 7) {
    PixelBuffer pixels(bounds.width, bounds.height, PixelFormat{ColorMode::rgb, BitDepth::u8,
                                                                static_cast<std::uint16_t>(channels)});
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(bounds.x + x + 1);
            p[1] = static_cast<std::uint8_t>(bounds.y + y + 1);
            p[2] = tag;
            if (channels == 4) {
                p[3] = 255;
            }
        }
    }
    Layer layer(id, name, std::move(pixels));
    layer.set_bounds(bounds);
    return layer;
}

// The document's background: three channels, position locked, canvas-sized.
inline Layer background_of(std::uint64_t id, int width, int height) {
    Layer layer = coded_layer(id, "Background", Rect{0, 0, width, height}, 3, 99);
    layer.set_lock_flags(kLayerLockPosition);
    return layer;
}

inline LayerMask gray_mask(Rect bounds, std::uint8_t default_color) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.default_color = default_color;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            mask.pixels.pixel(x, y)[0] = static_cast<std::uint8_t>(10 * x + y);
        }
    }
    return mask;
}

inline Layer group_of(std::uint64_t id, const char* name, std::vector<Layer> children) {
    Layer group(id, name, LayerKind::group);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    return group;
}

inline LiveShapeParams live_rect(double l, double t, double r, double b) {
    LiveShapeParams p;
    p.kind = LiveShapeKind::rectangle;
    p.left = l;
    p.top = t;
    p.right = r;
    p.bottom = b;
    populate_live_shape_box_corners(p);
    return p;
}

inline VectorPath rect_path(double l, double t, double r, double b) {
    VectorPath path;
    path.subpaths = generate_live_shape_subpaths(live_rect(l, t, r, b));
    return path;
}

// A filled shape layer holding one live rectangle, rendered over the canvas.
inline Layer shape_layer(std::uint64_t id, double l, double t, double r, double b, Rect canvas) {
    VectorShapeContent content;
    content.path = rect_path(l, t, r, b);
    content.fill.color = {200, 10, 10};
    content.live_shapes = {live_rect(l, t, r, b)};
    Layer layer(id, "shape", PixelBuffer());
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(content));
    update_vector_shape_raster(layer, canvas, nullptr);
    return layer;
}

// The bounding box of every anchor of the path.
inline std::array<double, 4> path_box(const VectorPath& path) {
    std::array<double, 4> box{1e300, 1e300, -1e300, -1e300};
    for (const PathSubpath& sub : path.subpaths) {
        for (const PathAnchor& anchor : sub.anchors) {
            box[0] = std::min(box[0], anchor.x);
            box[1] = std::min(box[1], anchor.y);
            box[2] = std::max(box[2], anchor.x);
            box[3] = std::max(box[3], anchor.y);
        }
    }
    return box;
}

}  // namespace velmor::test
