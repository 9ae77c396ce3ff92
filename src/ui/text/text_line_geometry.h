#pragma once

// Where the inline text editor draws its caret and selection and which
// position a click lands on, for every kind of text: built once per layout
// from the lines of a laid-out document, from the line items of a layout
// plan (area, path and PSD-compatible text) or from a vertical plan, then
// only queried. Lines point into the document's layout: rebuild the
// geometry whenever the document is laid out again. Positions are clamped
// to the document; a default geometry answers with empty results.

#include <QPointF>
#include <QRectF>
#include <QTextLayout>

#include <optional>
#include <utility>
#include <vector>

#include "ui/text/text_layout_plan.h"
#include "ui/text/text_vertical_layout.h"

class QTextDocument;

namespace velmor::ui {

struct TextLineGeometry {
    struct Line {
        QTextLine line;
        QPointF offset;
        int block_position = 0;
        int block_length = 1;  // at least 1
    };

    std::vector<Line> lines;
    std::vector<VerticalTextColumn> columns;
    QRectF bounds;  // vertical geometry only
    bool vertical = false;
    int max_position = 0;  // the document's character count - 1, at least 0

    [[nodiscard]] static TextLineGeometry from_vertical_plan(const QTextDocument& document,
                                                             const VerticalTextLayoutPlan& plan);
    [[nodiscard]] static TextLineGeometry from_lines(const QTextDocument& document,
                                                     const std::vector<BoxTextLineRenderItem>& items);
    // Point and box text, PSD-compatible when `photoshop_metrics` is set.
    [[nodiscard]] static TextLineGeometry build(const QTextDocument& document, bool box, bool photoshop_metrics);

    [[nodiscard]] QRectF bounding_rect() const;
    [[nodiscard]] QRectF caret_rect(int position) const;
    // Either order of the ends gives the same rectangles; equal ends none.
    [[nodiscard]] std::vector<QRectF> selection_rects(int start, int end) const;
    [[nodiscard]] std::optional<std::pair<int, int>> line_range_at(int position) const;
    [[nodiscard]] int position_at(const QPointF& point) const;
    [[nodiscard]] QRectF vertical_caret_rect(int position) const;
    [[nodiscard]] std::vector<QRectF> vertical_selection_rects(int start, int end) const;
    [[nodiscard]] int vertical_position_at(const QPointF& point) const;

private:
    [[nodiscard]] int clamp_position(int position) const;
    [[nodiscard]] const Line* line_of(int position) const;
    [[nodiscard]] const VerticalTextColumn* column_of(int position) const;
};

}  // namespace velmor::ui
