/*
 * Answers caret, selection and hit-test queries by translating between document positions and
 * coordinates. The static builders fill either lines or columns, and the vertical flag decides
 * which of the two the general queries read. Horizontal positions are resolved to a block and then
 * to a line inside it, vertical ones to a column and then to a cell. Text positions are
 * document-wide, while QTextLine counts from the start of its block, so the code converts by the
 * block position in both directions.
 */
#include "ui/text/text_line_geometry.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/text/text_justification.h"

namespace velmor::ui {
namespace {

// The character count includes the final paragraph separator: "abc" counts 4, which makes 3, the
// place after the c, the last caret position. An empty document gives 0.
int document_max_position(const QTextDocument& document) { return std::max(0, document.characterCount() - 1); }

}  // namespace

TextLineGeometry TextLineGeometry::from_vertical_plan(const QTextDocument& document,
                                                      const VerticalTextLayoutPlan& plan) {
    TextLineGeometry geometry;
    // The lines stay empty here, so without this flag the queries would find nothing.
    geometry.vertical = true;
    geometry.max_position = document_max_position(document);
    geometry.columns = plan.columns;
    geometry.bounds = plan.bounds;
    return geometry;
}

TextLineGeometry TextLineGeometry::from_lines(const QTextDocument& document,
                                              const std::vector<BoxTextLineRenderItem>& items) {
    TextLineGeometry geometry;
    geometry.max_position = document_max_position(document);
    for (const BoxTextLineRenderItem& item : items) {
        if (!item.line.isValid()) {
            continue;
        }
        const QTextBlock block = document.findBlock(item.block_position);
        // A block's length includes its separator: "abc" at position 10 covers 10 to 13, so the
        // caret after the c still belongs to this block. The minimum of 1 lets an entry cover at
        // least its own position.
        const int length = block.isValid() ? std::max(1, block.length()) : 1;
        geometry.lines.push_back({item.line, item.offset, item.block_position, length});
    }
    return geometry;
}

TextLineGeometry TextLineGeometry::build(const QTextDocument& document, bool box, bool photoshop_metrics) {
    if (photoshop_metrics) {
        const PhotoshopTextLayoutPlan plan = photoshop_text_layout_plan(document, box);
        // A plan without lines has no bounds; the document's own line positions are then used
        // instead.
        if (plan.bounds) {
            return from_lines(document, plan.lines);
        }
    }
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (layout == nullptr) {
        return {};
    }
    std::vector<BoxTextLineRenderItem> items;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* block_layout = block.layout();
        if (block_layout == nullptr) {
            continue;
        }
        const QRectF rect = layout->blockBoundingRect(block);
        for (int i = 0; i < block_layout->lineCount(); ++i) {
            const QTextLine line = block_layout->lineAt(i);
            if (!line.isValid()) {
                continue;
            }
            const double shift = box ? justified_last_line_shift(block, line) : 0.0;
            // The clip rectangle stays empty because from_lines does not read it.
            items.push_back({line, QPointF(rect.x() + shift, rect.y()), QRectF(), block.position()});
        }
    }
    return from_lines(document, items);
}

// Relies on max_position not being negative, since std::clamp needs ordered limits.
int TextLineGeometry::clamp_position(int position) const { return std::clamp(position, 0, max_position); }

// Finds the block first and then the line inside it. Lines of one block must stand next to each
// other in the list, because the end of a block is recognised by the next entry's block position.
// Callers have to handle null, which comes back for an empty list or a position before the
// fallback block's first line.
const TextLineGeometry::Line* TextLineGeometry::line_of(int position) const {
    if (lines.empty()) {
        return nullptr;
    }
    // A position outside the listed blocks, for instance after a plan was cut off, falls back to
    // the block of the last line.
    int block = lines.back().block_position;
    for (const Line& line : lines) {
        if (line.block_position <= position && position < line.block_position + line.block_length) {
            block = line.block_position;
            break;
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.block_position != block) {
            continue;
        }
        const int start = line.block_position + line.line.textStart();
        // With lines covering 0 to 5 and 5 to 9, position 5 goes to the second line. Position 9
        // has no following line in the block and stays on the second as well.
        const bool last_of_block = i + 1 == lines.size() || lines[i + 1].block_position != block;
        // A soft line break belongs to the line it starts, where the caret shows and clicks land.
        if (start <= position && (position < start + line.line.textLength() || last_of_block)) {
            return &line;
        }
    }
    return nullptr;
}

QRectF TextLineGeometry::bounding_rect() const {
    if (vertical) {
        return bounds;
    }
    QRectF united;
    for (const Line& line : lines) {
        // Layout rectangles are united, not ink, so blank lines and side bearings count.
        united = united.united(line.line.rect().translated(line.offset));
    }
    return united;
}

QRectF TextLineGeometry::caret_rect(int position) const {
    if (vertical) {
        return vertical_caret_rect(position);
    }
    const Line* line = line_of(clamp_position(position));
    if (line == nullptr) {
        return QRectF(0, 0, 0, 0);
    }
    const int start = line->line.textStart();
    // Converted to a position within the block and held inside the line, so a position past its
    // end puts the caret at the line end.
    const int local = std::clamp(clamp_position(position) - line->block_position, start, start + line->line.textLength());
    // cursorToX already includes the line's own x, which is why just the offset is added below.
    const double x = line->line.cursorToX(local);
    // Ascent 11.2 and descent 3.1 make 14.3, rounded up to 15. The floors keep the caret visible
    // on a line without height.
    const double height =
        std::max(1.0, std::ceil(std::max(1.0, line->line.ascent()) + std::max(0.0, line->line.descent())));
    return QRectF(line->offset.x() + x, line->offset.y() + line->line.y(), 1.0, height);
}

std::vector<QRectF> TextLineGeometry::selection_rects(int start, int end) const {
    if (vertical) {
        return vertical_selection_rects(start, end);
    }
    std::vector<QRectF> rects;
    const int from = clamp_position(start);
    const int to = clamp_position(end);
    if (from == to) {
        return rects;
    }
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    for (const Line& line : lines) {
        const int s = line.block_position + line.line.textStart();
        const int a = std::max(lo, s);
        const int b = std::min(s + line.line.textLength(), hi);
        if (a >= b) {
            continue;
        }
        const double x0 = line.line.cursorToX(a - line.block_position);
        const double x1 = line.line.cursorToX(b - line.block_position);
        // In right-to-left text the later position has the smaller x, so the left edge is the
        // minimum and the width the absolute difference.
        rects.emplace_back(std::min(x0, x1) + line.offset.x(), line.offset.y() + line.line.y(),
                           std::max(1.0, std::abs(x1 - x0)), line.line.height());
    }
    return rects;
}

std::optional<std::pair<int, int>> TextLineGeometry::line_range_at(int position) const {
    if (vertical) {
        const VerticalTextColumn* column = column_of(clamp_position(position));
        if (column == nullptr) {
            return std::nullopt;
        }
        // The maximum keeps the pair ordered even if a column's end lies before its start.
        return std::pair{column->start, std::max(column->start, column->end)};
    }
    const Line* line = line_of(clamp_position(position));
    if (line == nullptr) {
        return std::nullopt;
    }
    const int s = line->block_position + line->line.textStart();
    // The end is exclusive, as it is for the column range above.
    return std::pair{s, s + line->line.textLength()};
}

// Takes the line with the smallest vertical distance. Horizontal distance decides only between
// lines equally far away whose baselines agree within 0.01, such as pieces of text side by side in
// one row; otherwise the earlier line wins a tie.
int TextLineGeometry::position_at(const QPointF& point) const {
    if (vertical) {
        return vertical_position_at(point);
    }
    if (lines.empty()) {
        return 0;
    }
    const Line* best = nullptr;
    double best_dy = std::numeric_limits<double>::infinity();
    double best_dx = std::numeric_limits<double>::infinity();
    double best_baseline = 0.0;
    for (const Line& line : lines) {
        const double top = line.offset.y() + line.line.y();
        const double height = std::max(1.0, line.line.height());
        const double dy = point.y() < top ? top - point.y() : point.y() > top + height ? point.y() - (top + height) : 0.0;
        const double left = line.offset.x() + line.line.x();
        const double right = left + line.line.width();
        const double dx = std::max({0.0, point.x() - right, left - point.x()});
        const double baseline = top + line.line.ascent();
        // The null test accepts the first line at whatever distance, so a line is chosen by the
        // time it is dereferenced below.
        if (best == nullptr || dy < best_dy ||
            (dy == best_dy && std::abs(baseline - best_baseline) <= 0.01 && dx < best_dx)) {
            best = &line;
            best_dy = dy;
            best_dx = dx;
            best_baseline = baseline;
        }
        if (dx == 0.0 && dy == 0.0) {
            break;
        }
    }
    // xToCursor expects x without the drawing offset and returns a position within the block, so
    // the one is subtracted and the other added. It picks the gap between characters nearest to
    // the point.
    const int position = best->line.xToCursor(point.x() - best->offset.x(), QTextLine::CursorBetweenCharacters) +
                         best->block_position;
    return std::clamp(position, 0, max_position);
}

const VerticalTextColumn* TextLineGeometry::column_of(int position) const {
    if (columns.empty()) {
        return nullptr;
    }
    for (const VerticalTextColumn& column : columns) {
        // A column's end normally belongs to the next column, where the text continues. At a
        // paragraph end it stays here, so the caret shows after the last character.
        if (column.start <= position && (position < column.end || (position == column.end && column.paragraph_end))) {
            return &column;
        }
    }
    // Positions that no column covers go to the last one, so null means there are no columns.
    return &columns.back();
}

QRectF TextLineGeometry::vertical_caret_rect(int position) const {
    const int p = clamp_position(position);
    const VerticalTextColumn* column = column_of(p);
    if (column == nullptr) {
        return QRectF(0, 0, 0, 0);
    }
    double y = column->y;
    if (!column->cells.empty()) {
        // Starts below the last cell and moves up to the first cell that ends after the position.
        // Two cells at 0 and 20, each advancing 20, put a caret behind both at 40. This relies on
        // cells being in text order.
        y = column->cells.back().y + column->cells.back().advance;
        for (const VerticalTextCell& cell : column->cells) {
            if (p < cell.position + cell.length) {
                y = cell.y;
                break;
            }
        }
    }
    // The caret of vertical text is a flat bar across the column, whose x is its centre.
    return QRectF(column->x - column->width / 2.0, y, std::max(1.0, column->width), 1.0);
}

std::vector<QRectF> TextLineGeometry::vertical_selection_rects(int start, int end) const {
    std::vector<QRectF> rects;
    const int from = clamp_position(start);
    const int to = clamp_position(end);
    if (from == to) {
        return rects;
    }
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    for (const VerticalTextColumn& column : columns) {
        const VerticalTextCell* first = nullptr;
        const VerticalTextCell* last = nullptr;
        for (const VerticalTextCell& cell : column.cells) {
            // A cell counts as soon as part of its range is selected. The column then gets one
            // rectangle from the first such cell to the end of the last, gaps included.
            if (cell.position < hi && cell.position + cell.length > lo) {
                first = first == nullptr ? &cell : first;
                last = &cell;
            }
        }
        if (first != nullptr) {
            const double top = first->y;
            const double bottom = last->y + last->advance;
            rects.emplace_back(column.x - column.width / 2.0, top, std::max(1.0, column.width),
                               std::max(1.0, bottom - top));
        }
    }
    return rects;
}

int TextLineGeometry::vertical_position_at(const QPointF& point) const {
    if (columns.empty()) {
        return 0;
    }
    const VerticalTextColumn* chosen = nullptr;
    double nearest = std::numeric_limits<double>::infinity();
    for (const VerticalTextColumn& column : columns) {
        // The wider of leading and width is used, so clicks in the space between columns still hit
        // one: x 100, leading 30 and width 20 accept 85 to 115.
        const double half = std::max(column.leading, column.width) / 2.0;
        const double distance = std::max({0.0, point.x() - (column.x + half), (column.x - half) - point.x()});
        if (distance == 0.0) {
            chosen = &column;
            break;
        }
        // At equal distance the earlier column is kept.
        if (distance < nearest) {
            nearest = distance;
            chosen = &column;
        }
    }
    int position = chosen->end;
    for (const VerticalTextCell& cell : chosen->cells) {
        // The upper half of a cell selects the place before it, the lower half leads on to the
        // next cell. With a cell at 0 advancing 20, a click at 9 lands before it and one at 11
        // after it. Below the last midpoint, or without cells, the column's end is used.
        if (cell.y + cell.advance / 2.0 > point.y()) {
            position = cell.position;
            break;
        }
    }
    return std::clamp(position, 0, max_position);
}

}  // namespace velmor::ui
