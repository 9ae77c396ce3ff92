#pragma once

// Vertical text: columns read top to bottom and advance right to left. The
// document is first laid out horizontally; every horizontal line then
// becomes one or more columns, cluster by cluster: upright clusters advance
// by their em size, clusters of a rotate-roman run lie sideways and advance
// by their horizontal width, and framed text breaks columns at the frame
// height and drops those beyond its left edge. Plans are plain values whose
// lines point into the document's layout: rebuild the plan whenever the
// document is laid out again. Nothing fails; unusable input gives a plan
// with `valid` false.

#include <QPointF>
#include <QRectF>
#include <QTextCharFormat>
#include <QTextLayout>

#include <vector>

class QTextDocument;

namespace velmor::ui {

struct VerticalTextCell {
    int position = 0;  // document position of the cluster's first code unit
    int length = 0;    // UTF-16 code units
    double y = 0.0;
    double advance = 0.0;
    double tracking = 0.0;  // 0 for the last cell of a column
    double baseline = 0.0;  // for an upright glyph
    double source_left = 0.0;
    double source_right = 0.0;  // less the letter spacing, never below source_left
    bool rotated = false;
    QTextCharFormat format;
};

struct VerticalTextColumn {
    QTextLine line;
    int block_position = 0;
    double x = 0.0;  // the column's centre line
    double width = 0.0;
    double leading = 0.0;  // distance from the previous column
    double y = 0.0;
    int start = 0;
    int end = 0;
    bool paragraph_end = false;
    std::vector<VerticalTextCell> cells;
};

struct VerticalTextLayoutPlan {
    std::vector<VerticalTextColumn> columns;  // right to left
    QRectF bounds;
    QPointF origin;  // where the layout's own (0, 0) lies
    bool valid = false;

    void translate(double dx, double dy);
};

// `frame_width` and `frame_height` count only when `bounded`.
[[nodiscard]] VerticalTextLayoutPlan vertical_text_layout_plan(const QTextDocument& document, bool bounded,
                                                               double frame_width, double frame_height);

}  // namespace velmor::ui
