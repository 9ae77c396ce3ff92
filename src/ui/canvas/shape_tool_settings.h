#pragma once

// What the shape tools make and the style of the shapes they draw as
// pixels. Plain values, any thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {

// The options bar lists them as "Shape", "Path" and "Pixels".
enum class VectorToolMode : std::int32_t {
    Shape = 0,
    Path = 1,
    Pixels = 2,
};

// Absent paints are solid in the primary colour; an absent stroke style is
// a plain stroke of the brush size.
struct ShapePixelStyle {
    bool fill = false;
    bool stroke = true;
    std::optional<VectorFill> fill_paint;
    std::optional<VectorFill> stroke_paint;
    std::optional<VectorStroke> stroke_style;
    std::shared_ptr<const PatternStore> pattern_store;

    friend bool operator==(const ShapePixelStyle& a, const ShapePixelStyle& b) {
        return a.fill == b.fill && a.stroke == b.stroke && a.fill_paint == b.fill_paint &&
               a.stroke_paint == b.stroke_paint && a.stroke_style == b.stroke_style &&
               a.pattern_store == b.pattern_store;
    }
};

}  // namespace velmor::ui
