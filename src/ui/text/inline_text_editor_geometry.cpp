/*
 * Converts between viewport pixels, layout units and character positions for the inline editor.
 * The conversions fetch the caret layout document and its zoom, then ask the line geometry built
 * on it for carets, selection pieces or hits. Going to the viewport multiplies by the zoom and
 * then subtracts the scroll values; coming back adds them first and then divides. Without a layout
 * the functions fall back to the editor's own cursor, or return no rectangles. The alignment
 * helpers and the box outline stand apart from that path.
 */
#include "ui/text/inline_text_editor_geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_line_geometry.h"

namespace velmor::ui {

int text_editor_caret_position(const QTextEdit& editor) {
    int position = editor.textCursor().position();
    const QString preedit = text_editor_string(editor, "velmor.preeditText");
    if (!preedit.isEmpty()) {
        const int cursor = text_editor_int(editor, "velmor.preeditCursor").value_or(0);
        // The clamp keeps a stale cursor inside the composed text: position 5 with three preedit
        // units and a preedit cursor of 7 gives 8.
        position += std::clamp(cursor, 0, static_cast<int>(preedit.size()));
    }
    return position;
}

QRect text_editor_viewport_caret_rect(const QTextEdit& editor) {
    double zoom = 1.0;
    QTextDocument* layout = text_editor_document_space_layout(editor, zoom);
    if (layout != nullptr) {
        const TextLineGeometry geometry = text_editor_line_geometry(editor, *layout);
        const QRect caret = geometry.caret_rect(text_editor_caret_position(editor)).toAlignedRect();
        // An aligned rectangle without width or height is not valid, and the editor's own cursor
        // rectangle then answers at the end.
        if (caret.isValid()) {
            const int scroll_x = editor.horizontalScrollBar() != nullptr ? editor.horizontalScrollBar()->value() : 0;
            const int scroll_y = editor.verticalScrollBar() != nullptr ? editor.verticalScrollBar()->value() : 0;
            // At zoom 2 and scroll 5 a caret at 10 with width 1 starts at 15 and is 2 wide. At
            // zoom 0.25 its width would be 0.25, so it is raised to 1 to stay visible.
            const QRectF scaled(caret.left() * zoom - scroll_x, caret.top() * zoom - scroll_y,
                                std::max(caret.width() * zoom, 1.0), std::max(caret.height() * zoom, 1.0));
            const QRect rect = scaled.toAlignedRect();
            if (rect.isValid()) {
                return rect;
            }
        }
    }
    return editor.cursorRect();
}

std::vector<QRect> text_editor_viewport_selection_rects(const QTextEdit& editor) {
    std::vector<QRect> rects;
    double zoom = 1.0;
    QTextDocument* layout = text_editor_document_space_layout(editor, zoom);
    const QTextCursor cursor = editor.textCursor();
    if (layout == nullptr || !cursor.hasSelection()) {
        return rects;
    }
    const int sx = editor.horizontalScrollBar() != nullptr ? editor.horizontalScrollBar()->value() : 0;
    const int sy = editor.verticalScrollBar() != nullptr ? editor.verticalScrollBar()->value() : 0;
    const TextLineGeometry geometry = text_editor_line_geometry(editor, *layout);
    for (const QRectF& piece : geometry.selection_rects(cursor.selectionStart(), cursor.selectionEnd())) {
        // Pieces are rounded outwards in layout units before scaling, so the highlight never cuts
        // into them. At zoom 3 a piece from 1.2 to 4.5 becomes 1 to 5 and then 3 to 15.
        const QRect a = piece.toAlignedRect();
        const QRect mapped = QRectF(a.x() * zoom - sx, a.y() * zoom - sy, std::max(1.0, a.width() * zoom),
                                    std::max(1.0, a.height() * zoom))
                                 .toAlignedRect();
        if (mapped.isValid()) {
            rects.push_back(mapped);
        }
    }
    return rects;
}

int text_editor_position_at_local_point(const QTextEdit& editor, const QPointF& point) {
    double zoom = 1.0;
    QTextDocument* layout = text_editor_document_space_layout(editor, zoom);
    if (layout == nullptr) {
        return editor.textCursor().position();
    }
    QPointF local = point;
    if (const std::optional<TextPathLinePlan> plan = text_editor_path_line_plan(editor, *layout)) {
        local = plan->unmap(point);
        const QTextLine& line = plan->line_item.line;
        if (line.isValid() && line.textLength() > 0) {
            // At or beyond an end of the line the nearer end answers, so that
            // a click past the path's end reaches the last character.
            const double u = local.x() - plan->line_item.offset.x();
            const int first = line.textStart();
            const int after = line.textStart() + line.textLength();
            const double xs = line.cursorToX(first);
            const double xe = line.cursorToX(after);
            // In a right-to-left line the start lies at the larger x, hence the minimum and
            // maximum. The half unit of slack lets a click just inside an end count as that end.
            if (u <= std::min(xs, xe) + 0.5 || u >= std::max(xs, xe) - 0.5) {
                const bool start_nearer = std::abs(u - xs) <= std::abs(u - xe);
                const double end_x = start_nearer ? xs : xe;
                const int hit = line.xToCursor(u, QTextLine::CursorBetweenCharacters);
                // Only a hit that misses the nearer end is overridden here; one already there goes
                // on to the general lookup below.
                if (std::abs(line.cursorToX(hit) - end_x) > 0.5) {
                    // The character count includes the closing paragraph separator, so a document
                    // counting 6 has 5 as its last cursor position, and an empty one has 0.
                    const int last = layout->characterCount() < 2 ? 0 : layout->characterCount() - 1;
                    return std::clamp(plan->line_item.block_position + (start_nearer ? first : after), 0, last);
                }
            }
        }
    }
    return text_editor_line_geometry(editor, *layout).position_at(local);
}

int text_editor_position_at_viewport_point(const QTextEdit& editor, const QPointF& point) {
    double scale = 0.0;
    // Written as a negated comparison so that a NaN scale is turned away along with zero, before
    // the division below.
    if (text_editor_document_space_layout(editor, scale) == nullptr || !(scale > 0.0)) {
        return editor.textCursor().position();
    }
    const int sx = editor.horizontalScrollBar() != nullptr ? editor.horizontalScrollBar()->value() : 0;
    const int sy = editor.verticalScrollBar() != nullptr ? editor.verticalScrollBar()->value() : 0;
    // A click at 30 with scroll 10 and zoom 2 lands at 20 layout units.
    return text_editor_position_at_local_point(editor, QPointF((point.x() + sx) / scale, (point.y() + sy) / scale));
}

std::optional<TextPathLinePlan> text_editor_path_line_plan(const QTextEdit& editor, const QTextDocument& layout) {
    const std::optional<TextPathFrame> frame = text_editor_path(editor);
    if (!frame) {
        return std::nullopt;
    }
    TextPathLinePlan plan = text_path_line_plan(layout, frame->path, frame->range, 1.0);
    // A path that yields no usable line counts as no path, so callers go on with ordinary line
    // geometry.
    if (!plan.valid) {
        return std::nullopt;
    }
    return plan;
}

Qt::Alignment text_block_visual_alignment(const QTextBlock& block) {
    // The horizontal mask keeps the absolute flag, which the direction test further down still
    // needs.
    Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if ((alignment & Qt::AlignHCenter) != 0) {
        return Qt::AlignHCenter;
    }
    if ((alignment & Qt::AlignJustify) == Qt::AlignJustify) {
        return Qt::AlignJustify;
    }
    // An unset alignment starts as left and is then flipped for a right-to-left block, so it comes
    // out as right.
    bool right = (alignment & Qt::AlignRight) != 0;
    // Without the absolute flag left and right are leading and trailing.
    if ((alignment & Qt::AlignAbsolute) == 0 && block.textDirection() == Qt::RightToLeft) {
        right = !right;
    }
    return right ? Qt::AlignRight : Qt::AlignLeft;
}

double text_editor_anchor_alignment_factor(const QTextEdit& editor) {
    // Later paragraphs have no say, and a justified first one counts as left with factor 0.
    const QTextBlock block = editor.document()->firstBlock();
    if (!block.isValid()) {
        return 0.0;
    }
    const Qt::Alignment alignment = text_block_visual_alignment(block);
    return alignment == Qt::AlignHCenter ? 0.5 : alignment == Qt::AlignRight ? 1.0 : 0.0;
}

void draw_text_box_outline(QPainter& painter, const QPainterPath& path) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The solid line must be drawn first, since it is what shows through the gaps of the dashes
    // and keeps the outline readable on dark pixels.
    QPen under(QColor(245, 248, 252, 235), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(under);
    painter.drawPath(path);
    // Dash lengths count in pen widths. Flat caps keep them at 4 on and 3 off; square caps would
    // stretch each dash by half a width at both ends, to 5 on and 2 off.
    QPen dashes(QColor(20, 92, 200), 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::BevelJoin);
    dashes.setDashPattern({4.0, 3.0});
    painter.setPen(dashes);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace velmor::ui
