/*
 * Scales fonts and paints a themed size grip for dialogs.
 */
#include "ui/dialogs/dialog_widgets.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

QFont scaled_font(QFont font, double factor) {
    if (!std::isfinite(factor) || factor <= 0.0) {
        return font;
    }
    // QFont reports -1 for whichever size is not in use, so one branch applies: 13 px by 1.5 gives
    // 19.5, rounded to 20.
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    } else if (font.pointSizeF() > 0.0) {
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
    }
    return font;
}

VisibleSizeGrip::VisibleSizeGrip(QWidget* parent) : QSizeGrip(parent) { setFixedSize(16, 16); }

void VisibleSizeGrip::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(theme().resize_grip_ink, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double w = width();
    const double h = height();
    // In the 16 x 16 grip the strokes run from (14, 4) to (4, 14), (14, 8) to (8, 14) and (14, 12)
    // to (12, 14).
    for (const double inset : {3.0, 7.0, 11.0}) {
        painter.drawLine(QPointF(w - 2.0, h - 2.0 - (13.0 - inset)), QPointF(w - 2.0 - (13.0 - inset), h - 2.0));
    }
}

}  // namespace velmor::ui
