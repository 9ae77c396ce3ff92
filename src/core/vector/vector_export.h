#pragma once

// What of a layer tree a vector writer (SVG, PDF) can keep as vector content:
// clip units of a layer list, the units that force the layers below them into
// one flattened image (barriers), whether a shape layer or a group can be
// written as vectors, how a path's shape groups combine, and the visible part
// of a flattened chunk. Pure functions; nothing throws except on exhausted
// memory.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"

namespace velmor {
class Layer;
}

namespace velmor::vector_export {

// The base layer `begin` and the layers clipped to it, up to `end - 1`.
struct Unit {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

inline constexpr int kCombineSimple = 0;       // one even-odd path draws it
inline constexpr int kCombineOverlapping = 1;  // groups drawn one after another
inline constexpr int kCombineComplex = 2;      // not expressible as paths

struct GradientExportStop {
    double position = 0.0;  // 0..1, ascending along the gradient line
    RgbColor color{};
    float opacity = 1.0f;
};

// Document pixels; the fields that do not apply to the type stay 0.
struct GradientExportGeometry {
    double center_x = 0.0;
    double center_y = 0.0;
    double radius = 0.0;  // radial
    double x1 = 0.0;      // linear and reflected: the gradient line
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    bool reflected = false;
};

// The line or circle of a gradient over the path's bounds (aligned with the
// layer) or the canvas.
[[nodiscard]] GradientExportGeometry gradient_export_geometry(const LayerStyleGradient& gradient,
                                                              const VectorPath& path, int canvas_width,
                                                              int canvas_height);
// The exact stops when the gradient interpolates linearly between them,
// else 65 samples; never empty.
[[nodiscard]] std::vector<GradientExportStop> gradient_export_stops(const LayerStyleGradient& gradient);

// One path per shape group, in order of each group's first subpath.
[[nodiscard]] std::vector<VectorPath> split_shape_groups(const VectorPath& path);
[[nodiscard]] int classify_combine(const VectorPath& path);
[[nodiscard]] bool paint_is_opaque(const VectorFill& fill, const PatternStore& patterns);
// False only for angle and diamond gradients.
[[nodiscard]] bool gradient_type_supported(const VectorFill& fill) noexcept;
[[nodiscard]] bool shape_layer_exportable_as_vector(const Layer& layer, const PatternStore& patterns);
[[nodiscard]] bool group_exportable(const Layer& layer);
[[nodiscard]] std::vector<Unit> build_units(const std::vector<Layer>& layers);
[[nodiscard]] bool unit_is_barrier(const std::vector<Layer>& layers, const Unit& unit,
                                   const std::function<bool(BlendMode)>& expressible);
// The smallest rectangle of the RGBA8 pixels whose alpha is not 0.
[[nodiscard]] std::optional<Rect> opaque_bounds(const PixelBuffer& rgba);
// `rect` must lie inside the buffer.
[[nodiscard]] PixelBuffer crop_pixels(const PixelBuffer& rgba, Rect rect);

}  // namespace velmor::vector_export
