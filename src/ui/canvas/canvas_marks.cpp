/*
 * Draws small pointer marks with a caller's QPainter and supplies the colours and sizes that go
 * with them. The badge and the cross are painted in two layers, a wide halo and then a thin mark,
 * so that they show on light and dark images. The cross is also rendered once into a shared
 * cursor, and a cursor is recognised as that one by its pixmap's cache key. The pill's size and
 * its painting are separate calls that share the same text margins, so a caller measures first and
 * passes a rectangle of that size.
 */
#include "ui/canvas/canvas_marks.h"

#include <QPainterPath>
#include <QPixmap>

namespace velmor::ui {

namespace {

const QColor kSelectionCursorHalo(255, 255, 255);
const QColor kSelectionCursorInk(0, 0, 0);
const QColor kCrossHalo(20, 23, 28, 220);
const QColor kCrossLight(245, 248, 252);

}  // namespace

// One fixed palette until themes can be switched.
QColor canvas_hud_background() { return QColor(32, 32, 32); }
QColor canvas_hud_border() { return QColor(90, 90, 90); }
QColor canvas_hud_text() { return QColor(235, 235, 235); }
QColor canvas_hud_spinner() { return QColor(255, 255, 255); }

// The strokes reach 3 units to each side of the centre. The painter's pen is left changed, so
// callers that need theirs must save it.
void paint_selection_mode_badge(QPainter& painter, SelectionMode mode, QPointF centre) {
    const double x = centre.x();
    const double y = centre.y();
    QLineF lines[2];
    int count = 0;
    switch (mode) {
        case SelectionMode::Add:
            lines[count++] = QLineF(x - 3, y, x + 3, y);
            lines[count++] = QLineF(x, y - 3, x, y + 3);
            break;
        case SelectionMode::Subtract:
            lines[count++] = QLineF(x - 3, y, x + 3, y);
            break;
        case SelectionMode::Intersect:
            lines[count++] = QLineF(x - 3, y - 3, x + 3, y + 3);
            lines[count++] = QLineF(x - 3, y + 3, x + 3, y - 3);
            break;
        default:
            return;
    }
    // The halo goes first and is 2 units wider, which leaves a rim of 1 unit on each side of the
    // ink.
    for (const auto& [colour, width] : {std::pair{kSelectionCursorHalo, 3.5}, std::pair{kSelectionCursorInk, 1.5}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawLines(lines, count);
    }
}

void paint_brush_center_cross(QPainter& painter, QPoint centre) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int x = centre.x();
    const int y = centre.y();
    // A QRect built from two points includes both, so this is 11 pixels by 3; the light bars below
    // are 9 by 1, leaving a one-pixel halo all round.
    painter.fillRect(QRect(QPoint(x - 5, y - 1), QPoint(x + 5, y + 1)), kCrossHalo);
    painter.fillRect(QRect(QPoint(x - 1, y - 5), QPoint(x + 1, y + 5)), kCrossHalo);
    painter.fillRect(QRect(QPoint(x - 4, y), QPoint(x + 4, y)), kCrossLight);
    painter.fillRect(QRect(QPoint(x, y - 4), QPoint(x, y + 4)), kCrossLight);
    painter.restore();
}

const QCursor& brush_center_cross_cursor() {
    // Built on the first call and kept, because brush_center_cross_cursor_shown depends on one
    // pixmap with one cache key.
    static const QCursor cursor = [] {
        QPixmap pixmap(17, 17);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is copied into the cursor.
            QPainter painter(&pixmap);
            paint_brush_center_cross(painter, QPoint(8, 8));
        }
        return QCursor(pixmap, 8, 8);
    }();
    return cursor;
}

bool brush_center_cross_cursor_shown(const QCursor& cursor) {
    return cursor.shape() == Qt::BitmapCursor &&
           cursor.pixmap().cacheKey() == brush_center_cross_cursor().pixmap().cacheKey();
}

QSize canvas_hud_pill_size(const QFontMetrics& metrics, const QString& text) {
    // The 12 extra pixels are the 6 on each side that paint_canvas_hud_pill takes off the text
    // rectangle: an advance of 40 and a height of 14 give 52 by 20.
    return QSize(metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
}

void paint_canvas_hud_pill(QPainter& painter, const QRect& rect, const QString& text) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), 4, 4, Qt::AbsoluteSize);
    QColor background = canvas_hud_background();
    background.setAlpha(236);
    painter.fillPath(path, background);
    painter.strokePath(path, QPen(canvas_hud_border(), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setPen(canvas_hud_text());
    painter.drawText(rect.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

}  // namespace velmor::ui
