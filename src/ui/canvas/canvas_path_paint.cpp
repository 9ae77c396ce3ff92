// Glyph painters shared by the pen and path overlays.

#include "ui/canvas/canvas_path_paint.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace velmor::ui {

// Draws the handle line, knob and anchor in two layers, a dark or larger shape first and a smaller
// one over it, so that they stay visible on light and dark images. Only the outline saves and
// restores the painter; the other three leave their last pen and brush set.
void draw_path_outline(QPainter& painter, const QPainterPath& path, const QColor& color, Qt::PenStyle style) {
    // A painter without a device counts as ratio 1. At ratio 2 the shift is 0.25 and the pen 0.5
    // wide.
    const double dpr = painter.device() != nullptr ? std::max(1.0, painter.device()->devicePixelRatioF()) : 1.0;
    painter.save();
    painter.translate(0.5 / dpr, 0.5 / dpr);
    painter.setBrush(Qt::NoBrush);
    QPen pen(color, 1.0 / dpr, style, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawPath(path);
    painter.restore();
}

void draw_handle_line(QPainter& painter, QPointF from, QPointF to, const QColor& color) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 120), 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
}

void draw_knob_glyph(QPainter& painter, QPointF point, const QColor& color) {
    painter.setPen(QPen(kPathGlyphHalo, 1.0));
    painter.setBrush(Qt::white);
    painter.drawEllipse(point, 4.0, 4.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(point, 2.25, 2.25);
}

// Filled swaps the fill and line colours, so that the inner square contrasts with the outer one
// either way.
void draw_anchor_glyph(QPainter& painter, QPointF point, bool filled, const QColor& color) {
    painter.setPen(QPen(kPathGlyphHalo, 1.0));
    painter.setBrush(filled ? color : QColor(Qt::white));
    painter.drawRect(QRectF(point.x() - 4.0, point.y() - 4.0, 8.0, 8.0));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(filled ? QColor(Qt::white) : color, 1.0));
    painter.drawRect(QRectF(point.x() - 3.0, point.y() - 3.0, 6.0, 6.0));
}

}  // namespace velmor::ui
