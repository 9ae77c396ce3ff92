#pragma once

// A painted path as the content interpreter reports it: geometry in device
// space, the fill and stroke paints in force, the stroke settings scaled to
// device units, and the clip in force.

#include "core/color/blend_mode.h"
#include "core/model/pixel_format.h"
#include "core/vector/vector_path.h"
#include "formats/pdf/pdf_object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmor::pdf {

struct ResolvedShading;

enum class PaintKind : std::int32_t { none = 0, solid = 1, shading_pattern = 2, tiling_pattern = 3 };

struct Paint {
    PaintKind kind = PaintKind::solid;
    RgbColor color;      // for patterns a representative colour
    double alpha = 1;    // ca for fills, CA for strokes
    Object pattern;      // the pattern of a pattern paint
    std::shared_ptr<const ResolvedShading> shading;  // of a shading pattern, when it resolved
};

struct PaintedPath {
    VectorPath path;  // every subpath in shape group 0, united; fill rule 1 for even-odd
    bool fill = false;
    bool even_odd = false;
    Paint fill_paint;
    bool stroke = false;
    Paint stroke_paint;
    double line_width = 1;  // device units
    std::uint8_t line_cap = 0;
    std::uint8_t line_join = 0;
    double miter_limit = 10;
    std::vector<double> dash;  // device units; empty for a solid line
    double dash_phase = 0;
    BlendMode blend_mode = BlendMode::normal;
    VectorPath clip;  // empty when none is in force
};

// True when the paint has a kind and its alpha is above 0.004.
[[nodiscard]] inline bool paint_is_visible(const Paint& paint) noexcept {
    return paint.kind != PaintKind::none && paint.alpha > 0.004;
}

}  // namespace velmor::pdf
