#pragma once

#include <QPointF>

#include "ui/canvas/ruler_measurement.h"

namespace velmor::ui {

// The part of a ruler line under a point, both in widget pixels: 0 nothing,
// 1 start, 2 end, 3 the protractor's second end, 4 the line body. Ends win
// over the body so that a short line still offers both of them.
[[nodiscard]] int ruler_part_at(const RulerLine& widget_line, QPointF point);

}  // namespace velmor::ui
