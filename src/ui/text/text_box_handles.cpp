/*
 * Works out where the handles of a text box lie, how a drag resizes or turns it, and paints the
 * plus sign that marks overflowing text. The functions keep no state between calls: callers pass
 * the starting rectangle or angle each time, and the handle widget only adds the marker to its
 * styled background.
 */
#include "ui/text/text_box_handles.h"

#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

TextBoxHandleLayout text_box_handle_layout(const QRect& editor_rect) {
    const int x1 = editor_rect.left();
    const int y1 = editor_rect.top();
    const int x2 = editor_rect.right();
    const int y2 = editor_rect.bottom();
    const int w = x2 + 1 - x1;
    const int h = y2 + 1 - y1;
    // QRect's right and bottom are the last pixels inside, hence the + 1 for the outer edge. Odd
    // sizes round up: left 10 and width 101 give 61.
    const int cx = x1 + (w + 1) / 2;
    const int cy = y1 + (h + 1) / 2;
    TextBoxHandleLayout out;
    out.small = w < 50 || h < 50;
    // Each band is 9 pixels thick, 6 outside the box and 3 inside counting the edge pixel. Its
    // length is the side less 25, so it is empty for sides of 25 or less.
    out.bands = {QRect(QPoint(x1 + 13, y1 - 6), QPoint(x2 - 12, y1 + 2)),
                 QRect(QPoint(x1 + 13, y2 - 2), QPoint(x2 - 12, y2 + 6)),
                 QRect(QPoint(x1 - 6, y1 + 13), QPoint(x1 + 2, y2 - 12)),
                 QRect(QPoint(x2 - 2, y1 + 13), QPoint(x2 + 6, y2 - 12))};
    out.corners = {QPoint(x1, y1), QPoint(x2 + 1, y1), QPoint(x1, y2 + 1), QPoint(x2 + 1, y2 + 1)};
    out.handle_centres = {out.corners[0], out.corners[1],     out.corners[2], out.corners[3],
                          QPoint(cx, y1), QPoint(cx, y2 + 1), QPoint(x1, cy), QPoint(x2 + 1, cy)};
    return out;
}

QRect text_box_resized(const QString& corner, const QRect& start, int dx, int dy) {
    const int x0 = start.x();
    const int y0 = start.y();
    const int w0 = std::max(start.width(), kTextBoxMinimumSide);
    const int h0 = std::max(start.height(), kTextBoxMinimumSide);
    // A name holding two sides moves both, and sides it does not name stay put.
    const auto has = [&corner](const char* side) { return corner.contains(QLatin1String(side), Qt::CaseInsensitive); };
    // The dragged side stops where the box reaches its minimum, so it cannot push the opposite
    // side along.
    const int left = has("left") ? std::min(x0 + dx, x0 + w0 - kTextBoxMinimumSide) : x0;
    const int right = has("right") ? std::max(x0 + w0 + dx, left + kTextBoxMinimumSide) : x0 + w0;
    const int top = has("top") ? std::min(y0 + dy, y0 + h0 - kTextBoxMinimumSide) : y0;
    const int bottom = has("bottom") ? std::max(y0 + h0 + dy, top + kTextBoxMinimumSide) : y0 + h0;
    return {left, top, std::max(right - left, kTextBoxMinimumSide), std::max(bottom - top, kTextBoxMinimumSide)};
}

double text_box_rotate_delta(double pointer_angle, double start_angle, double base_angle, bool snap) {
    double delta = pointer_angle - start_angle;
    // Snaps the resulting angle, not the change: base 10 and a change of 12 make 22, which snaps
    // to 15, so the result is 5.
    if (snap) {
        // std::round is half away from zero.
        delta = std::round((delta + base_angle) / 15.0) * 15.0 - base_angle;
    }
    // Brings the change into -180 to 180, so 350 becomes -10.
    return std::remainder(delta, 360.0);
}

void draw_text_overflow_marker(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme().resize_handle_border);
    // Half the bar length, leaving 2 pixels free at each end: a 20 pixel square gives bars of 16.
    const double a = std::max((std::min(rect.width(), rect.height()) - 4.0) * 0.5, 1.5);
    const QPointF c = rect.center();
    painter.drawRect(QRectF(c.x() - a, c.y() - 0.5, 2 * a, 1));
    painter.drawRect(QRectF(c.x() - 0.5, c.y() - a, 1, 2 * a));
    painter.restore();
}

void TextBoxResizeHandle::paintEvent(QPaintEvent* /*event*/) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A widget with its own paintEvent must draw this itself for style sheet backgrounds to
    // appear.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (property("velmor.textOverflowMarker").toBool()) {
        draw_text_overflow_marker(painter, QRectF(rect()));
    }
}

}  // namespace velmor::ui
