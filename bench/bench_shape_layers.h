#pragma once

// The shape layer the vector export benchmarks write by the hundred: a
// curved octagon of 200 pixels at (x, y), filled and stroked 3 pixels wide.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/model/layer.h"
#include "core/vector/vector_content.h"

namespace velmor::bench {

inline Layer octagon_shape_layer(std::uint64_t id, std::string name, double x, double y, std::uint8_t red) {
    Layer layer(id, std::move(name), LayerKind::vector);
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    PathSubpath subpath;
    for (int k = 0; k < 8; ++k) {
        const double ax = x + 100 + 90 * std::cos(k * 0.785398);
        const double ay = y + 100 + 90 * std::sin(k * 0.785398);
        subpath.anchors.push_back({ax, ay, ax - 20, ay + 10, ax + 20, ay - 10, true});
    }
    content.path.subpaths.push_back(std::move(subpath));
    content.fill.color = RgbColor{red, 80, 200};
    content.stroke.enabled = true;
    content.stroke.width = 3;
    content.stroke.alignment = VectorStrokeAlignment::center;
    layer.set_vector_shape(std::move(content));
    return layer;
}

}  // namespace velmor::bench
