#pragma once

// The gradient tool's painter: where a pixel falls on a dragged gradient
// (five geometries) and the fill of a layer's editable area with a ramp of
// tool stops or a layer-style gradient. Runs on the thread that owns the
// document; large areas are painted in row bands on the worker pool.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/color/gradient.h"
#include "core/color/gradient_tool.h"
#include "core/edit/edit_target.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

struct GradientOptions {
    GradientMethod method = GradientMethod::linear;
    bool reverse = false;
    float opacity = 1.0f;  // 0..1
    // The ramp; empty runs from the paint colour to the secondary colour.
    std::vector<GradientStop> stops;
    // When present the ramp comes from it and `stops` is not used.
    std::optional<LayerStyleGradient> style_gradient;
    bool single_threaded = false;
};

// The position along the gradient of a pixel at (dx, dy) from the start for
// the drag vector (vx, vy); not clamped. 0 for a zero-length drag.
[[nodiscard]] double gradient_tool_position(GradientMethod method, double dx, double dy, double vx,
                                            double vy) noexcept;

// Paints the gradient from (x0, y0) to (x1, y1) over the canvas (within the
// selection bounds), growing the layer to it unless transparency is locked.
// The ramp's alpha is the opacity of each write, so the gradient composites
// over what is there. Answers the painted area (changed or not); empty for a
// missing or gray layer. Painter exceptions propagate.
Rect draw_gradient(Document& document, std::uint64_t layer_id, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                   std::int32_t y1, const EditOptions& options, const GradientOptions& gradient);

// A linear gradient from the paint colour to the secondary colour.
Rect draw_linear_gradient(Document& document, std::uint64_t layer_id, std::int32_t x0, std::int32_t y0,
                          std::int32_t x1, std::int32_t y1, const EditOptions& options);

}  // namespace velmor
