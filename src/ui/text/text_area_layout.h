#pragma once

// Horizontal area text: the document's lines placed row by row into the
// free horizontal spans of a closed shape, in the shape's coordinates times
// the scale. A row whose line holds a taller or more widely leaded word is
// laid out again with the larger metrics. The block layouts are laid out
// again in place (at layout position (0, 0)), so afterwards they hold the
// area lines; the plan's lines point into them and the plan must be rebuilt
// whenever the document is laid out again. At most 100000 rows, so no shape
// or leading can loop forever.

#include <QRectF>

#include <utility>
#include <vector>

#include "core/vector/vector_path.h"
#include "ui/text/text_layout_plan.h"
#include "ui/text/text_vertical_layout.h"

class QTextBlock;
class QTextDocument;
class QTextLine;

namespace velmor::ui {

struct AreaTextLayoutPlan {
    std::vector<BoxTextLineRenderItem> lines;  // in placement order
    QRectF bounds;
    bool overflow = false;  // some text found no place in the area
};

[[nodiscard]] AreaTextLayoutPlan area_text_layout_plan(QTextDocument& document, const VectorPath& area, double scale);
// Vertical area text: every paragraph laid out as one column, cut into
// pieces at line-break opportunities that fit the free vertical spans of the
// shape, strip by strip from right to left. Text that does not fit is left
// out. The block layouts are laid out again as single unwrapped lines.
[[nodiscard]] VerticalTextLayoutPlan vertical_area_text_layout_plan(QTextDocument& document, const VectorPath& area,
                                                                    double scale);
// (leading, cap height) of the line: the PSD leading, and the largest cap
// height of the fonts the line covers.
[[nodiscard]] std::pair<double, double> area_line_metrics(const QTextBlock& block, const QTextLine& line,
                                                          double line_height_factor);

}  // namespace velmor::ui
