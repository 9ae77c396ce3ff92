#pragma once

// How a vector path becomes brush strokes: each subpath flattened into one
// polyline of document points that the brush engine follows. The script
// layer's strokePath and the window's Stroke Path command share it, so a
// path strokes the same from either door.

#include <vector>

#include <QPointF>

#include "core/vector/vector_path.h"

namespace velmor::ui {

using StrokePolyline = std::vector<QPointF>;

// One polyline per subpath of at least two anchors, in subpath order; shorter
// subpaths are skipped. A polyline starts at the first anchor and samples
// each cubic segment (the closing one too for a closed subpath) at
// t = j / n, j = 1..n, with n the rounded half of its control polygon's
// length held to 4..400, so every segment end appears once. Pure; never
// throws except on exhausted memory.
[[nodiscard]] std::vector<StrokePolyline> stroke_polylines_for_path(const VectorPath& path);

}  // namespace velmor::ui
