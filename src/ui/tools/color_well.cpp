/*
 * Paints two square buttons entirely by hand: neither paintEvent calls its base class, so no style
 * frame, text or icon appears. Both take their size from side_ and their ink from well_ink, which
 * looks at the enabled state and the pointer.
 */
#include "ui/tools/color_well.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// The outer frame and glyph ink: the theme's icon ink, faded when disabled,
// the bright accent while the pointer is over an enabled control.
[[nodiscard]] QColor well_ink(const QWidget& widget) {
    const ThemePalette& palette = theme();
    if (!widget.isEnabled()) {
        QColor ink = palette.icon_ink;
        ink.setAlphaF(0.4F);
        return ink;
    }
    return widget.underMouse() ? palette.accent_bright : palette.icon_ink;
}

void set_up_control(QAbstractButton& button, int side) {
    button.setFocusPolicy(Qt::NoFocus);
    button.setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which is what lets the hover
    // ink of well_ink show up and go away.
    button.setAttribute(Qt::WA_Hover, true);
    button.setFixedSize(side, side);
}

}  // namespace

ColorWellSwatch::ColorWellSwatch(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    set_up_control(*this, side_);
}

void ColorWellSwatch::set_color(const QColor& color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
}

void ColorWellSwatch::set_side(int side) {
    side_ = side;
    setFixedSize(side, side);
}

QSize ColorWellSwatch::sizeHint() const { return {side_, side_}; }

void ColorWellSwatch::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // A one-pixel outline reaches one pixel beyond the rectangle's width, so a 22-pixel well uses
    // 21 and its frame covers pixels 0 to 21.
    const QRect area(0, 0, width() - 1, height() - 1);
    painter.fillRect(area, color_);
    // A faint inner line that contrasts with the fill: white on dark colours, black from lightness
    // 128 up.
    QPen inner(color_.lightness() < 128 ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 60));
    inner.setWidth(1);
    inner.setCapStyle(Qt::SquareCap);
    inner.setJoinStyle(Qt::BevelJoin);
    painter.setPen(inner);
    painter.drawRect(area.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(well_ink(*this), 1));
    painter.drawRect(area);
}

ColorWellGlyphButton::ColorWellGlyphButton(Glyph glyph, QWidget* parent) : QToolButton(parent), glyph_(glyph) {
    setAutoRaise(true);
    set_up_control(*this, side_);
}

void ColorWellGlyphButton::set_side(int side) {
    side_ = side;
    setFixedSize(side, side);
}

QSize ColorWellGlyphButton::sizeHint() const { return {side_, side_}; }

void ColorWellGlyphButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (side_ != 14) {
        // The glyphs are drawn in a 14 by 14 space. A side of 21 scales by 1.5, pen widths
        // included.
        const double scale = static_cast<double>(side_) / 14.0;
        painter.scale(scale, scale);
    }
    const QColor ink = well_ink(*this);
    if (glyph_ == Glyph::Default) {
        painter.setPen(QPen(ink, 1.0));
        painter.setBrush(Qt::white);
        // The white square goes first, so the black one covers their overlap from 5.5 to 8.5.
        painter.drawRect(QRectF(5.5, 5.5, 7, 7));
        painter.setBrush(Qt::black);
        painter.drawRect(QRectF(1.5, 1.5, 7, 7));
        return;
    }
    QPen pen(ink, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A bend from the upper left to the lower right, with an arrowhead at each end.
    QPainterPath curve(QPointF(2.5, 3.5));
    curve.quadTo(QPointF(10.5, 3.5), QPointF(10.5, 11.5));
    painter.drawPath(curve);
    painter.drawLine(QPointF(2.5, 3.5), QPointF(5, 1.5));
    painter.drawLine(QPointF(2.5, 3.5), QPointF(5, 5.5));
    painter.drawLine(QPointF(10.5, 11.5), QPointF(8.5, 9.5));
    painter.drawLine(QPointF(10.5, 11.5), QPointF(12.5, 9.5));
}

}  // namespace velmor::ui
