/*
 * Draws a 130-degree arc that moves 30 degrees on every 100 ms tick, so a full turn takes 12
 * ticks. The running timer is itself the on/off state.
 */
#include "ui/dialogs/activity_spinner.h"

#include <QPainter>
#include <QPen>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { advance(); });
    hide();
}

ActivitySpinner::~ActivitySpinner() = default;

void ActivitySpinner::set_active(bool on) {
    if (on != timer_.isActive()) {
        if (on) {
            angle_ = 0;
            timer_.start();
        } else {
            timer_.stop();
        }
    }
    setVisible(on);
}

void ActivitySpinner::advance() {
    angle_ = (angle_ + 30) % 360;
    update();
}

// Qt measures arcs in sixteenths of a degree: angle_ 30 starts at -480, and 2080 spans 130
// degrees. The 2.5 inset keeps the 2-wide pen inside the widget.
void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QBrush(theme().dialog_busy_spinner), 2.0, Qt::SolidLine, Qt::RoundCap));
    // Counter-clockwise angles from 3 o'clock, so a growing negative start turns clockwise.
    painter.drawArc(QRectF(2.5, 2.5, 11.0, 11.0), -16 * angle_, 2080);
}

}  // namespace velmor::ui
