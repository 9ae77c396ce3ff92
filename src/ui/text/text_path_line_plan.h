#pragma once

// Text on a path is laid out as one ordinary line and bent onto the path:
// line x is arc length from the start of the text's range, line y the
// distance along the normal (the tangent turned by +90 degrees, so positive
// y lies below a path running to the right). The plan's line points into its
// document's layout: rebuild the plan whenever the document is laid out
// again. Copies share the immutable curve. A path without a usable curve
// gives a plan whose mappings return their argument.

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <memory>

#include "core/vector/text_path.h"
#include "ui/text/text_layout_plan.h"

class QTextDocument;

namespace velmor::ui {

struct TextPathLinePlan {
    bool valid = false;  // a usable curve and a first line
    // offset = (justification shift, -(line y + line ascent)): the baseline at y = 0.
    BoxTextLineRenderItem line_item;
    bool overflow = false;  // text follows that the single line does not hold
    double start = 0.0;     // arc length where the line begins
    double length = 0.0;    // arc length available to the line
    std::shared_ptr<const TextPathCurve> curve;

    [[nodiscard]] QPointF map(const QPointF& line_point) const;
    // Turns a glyph drawn at line x to follow the tangent there, putting line
    // point (x, y) at map(x, y).
    [[nodiscard]] QTransform glyph_transform(double line_x) const;
    // The rectangle bent along the path: the top edge forwards, the bottom
    // edge backwards, in at most 4096 pieces; empty without a curve or width.
    [[nodiscard]] QPolygonF strip(const QRectF& line_rect) const;
    // The nearest line point, x clamped to the line's stretch of the path.
    [[nodiscard]] QPointF unmap(const QPointF& point) const;
};

// The arc length of the text's range on the path at `scale`, at least 1.
[[nodiscard]] double text_path_layout_width(const VectorPath& path, TextPathRange range, double scale);
[[nodiscard]] TextPathLinePlan text_path_line_plan(const QTextDocument& document, const VectorPath& path,
                                                   TextPathRange range, double scale);

}  // namespace velmor::ui
