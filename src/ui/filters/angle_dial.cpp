/*
 * Draws a round dial and turns mouse, key and wheel input into whole-degree requests. Each input
 * handler works out a wanted angle and altitude and passes them to request, which either calls the
 * changed callback or, without one, sets the values directly. With a bound spin box the path is a
 * loop: the callback sets the box, its valueChanged signal calls set_angle or set_altitude, and
 * the dial repaints. The loop ends there because the setters do not call the callback. The free
 * functions at the end make this binding and also leave a link on the spin box, through which
 * sync_angle_dial finds the dial again.
 */
#include "ui/filters/angle_dial.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

QString translated(const char* text) { return QCoreApplication::translate("AngleDial", text); }

// Degrees in one radian: multiplying turns radians into degrees, dividing turns degrees into
// radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;

}  // namespace

// The fixed side has to agree with sizeHint. It gives a radius of 30 for the 64 pixel dial and 16
// for the 36 pixel one. Strong focus lets both Tab and a click give the dial the focus that its
// keys and wheel depend on.
AngleDial::AngleDial(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    const int side = mode_ == Mode::angle_and_altitude ? 64 : 36;
    setFixedSize(side, side);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const QString tip =
        mode_ == Mode::angle_and_altitude
            ? translated("Click or drag to set the angle. The distance from the center sets the altitude: 90° at the "
                         "center, 0° at the edge. Arrow keys: Left and Right turn, Up and Down change the altitude.")
            : translated("Click or drag to set the angle. Arrow keys turn it; hold Shift for 15° steps.");
    setAccessibleName(mode_ == Mode::angle_and_altitude ? translated("Angle and altitude") : translated("Angle"));
    setToolTip(tip);
    setAccessibleDescription(tip);
    publish_state();
}

AngleDial::~AngleDial() = default;

// Copies the state into dynamic properties, where code that knows only QObject can read it. Every
// change of angle_, altitude_ or dragging_ has to be followed by a call, or the properties go
// stale.
void AngleDial::publish_state() {
    setProperty("angleDialAngle", angle_);
    setProperty("angleDialAltitude", altitude_);
    setProperty("angleDialDragging", dragging_);
}

void AngleDial::set_dragging(bool dragging) {
    dragging_ = dragging;
    publish_state();
}

// The bounds may come in either order. The present angle is clamped and not wrapped, so -90 under
// a new range of 0 to 360 becomes 0, not 270. The callback is not told.
void AngleDial::set_angle_range(double a, double b) {
    minimum_ = std::min(a, b);
    maximum_ = std::max(a, b);
    angle_ = std::clamp(angle_, minimum_, maximum_);
    publish_state();
    update();
}

void AngleDial::set_angle(double angle) {
    const double clamped = std::clamp(angle, minimum_, maximum_);
    // An unchanged value skips the repaint, which is the usual case when a spin box merely repeats
    // what the dial already shows.
    if (clamped != angle_) {
        angle_ = clamped;
        publish_state();
        update();
    }
}

void AngleDial::set_altitude(double altitude) {
    const double clamped = std::clamp(altitude, 0.0, 90.0);
    if (clamped != altitude_) {
        altitude_ = clamped;
        publish_state();
        update();
    }
}

void AngleDial::set_changed_callback(std::function<void(int, int)> callback) {
    // The old callback and whatever it captured are released before the new one is stored.
    changed_ = nullptr;
    changed_ = std::move(callback);
}

QSize AngleDial::sizeHint() const { return mode_ == Mode::angle_and_altitude ? QSize(64, 64) : QSize(36, 36); }

QSize AngleDial::minimumSizeHint() const { return sizeHint(); }

// With a callback the dial does not move itself: it waits for the owner of the value to answer
// through the setters, so a value the owner refuses or alters is never shown wrongly. Halves round
// away from zero, so 44.5 becomes 45.
void AngleDial::request(double angle, double altitude) {
    const int whole_angle = static_cast<int>(std::round(std::clamp(angle, minimum_, maximum_)));
    const int whole_altitude = static_cast<int>(std::round(std::clamp(altitude, 0.0, 90.0)));
    if (changed_) {
        changed_(whole_angle, whole_altitude);
        return;
    }
    set_angle(whole_angle);
    set_altitude(whole_altitude);
}

double AngleDial::fit_angle(double angle, bool wrap) const {
    // Wrapping needs a full turn of room. Then the first loop, once at or below the maximum,
    // cannot have dropped below the minimum. In -180 to 180, 270 becomes -90; in 0 to 360, -10
    // becomes 350. A range of -90 to 90 skips this, and 100 is clamped to 90. The finite test is
    // needed because subtracting 360 from infinity would never end the loop.
    if (wrap && maximum_ - minimum_ >= 360.0 && std::isfinite(angle)) {
        while (angle > maximum_) {
            angle -= 360.0;
        }
        while (angle < minimum_) {
            angle += 360.0;
        }
    }
    return std::clamp(angle, minimum_, maximum_);
}

double AngleDial::angle_for_offset(QPointF offset) {
    // Widget y grows downwards, so it is negated to make angles run counter-clockwise: an offset
    // of (0, -10), straight up, gives 90.
    const double degrees = std::round(std::atan2(-offset.y(), offset.x()) * kDegrees);
    // Negating a y of 0 gives negative zero, for which atan2 returns -180 when x is negative.
    // Mapping it to 180 gives straight left a single value.
    return degrees == -180.0 ? 180.0 : degrees;
}

double AngleDial::altitude_for_distance(double distance, double radius) {
    // Written as a negation so that a radius that is not a number is caught along with zero and
    // negative ones.
    if (!(radius > 0.0)) {
        return 0.0;
    }
    // With a radius of 30, a distance of 10 gives 60 degrees, and 40 is capped at the rim and
    // gives 0.
    return std::round((1.0 - std::min(1.0, distance / radius)) * 90.0);
}

QPointF AngleDial::center() const { return {width() / 2.0, height() / 2.0}; }

// The 2 pixels left around the circle make room for the focus ring, which is drawn just outside
// it. The floor of 1 keeps the radius positive for a tiny widget.
double AngleDial::radius() const { return std::max(std::min(width(), height()) / 2.0 - 2.0, 1.0); }

QPointF AngleDial::marker_position() const {
    const double r = radius();
    // The inverse of altitude_for_distance: altitude 30 on a radius of 30 puts the marker 20
    // pixels out. Without an altitude it sits 3 pixels inside the rim.
    const double length = mode_ == Mode::angle_and_altitude ? r * (1.0 - altitude_ / 90.0) : r - 3.0;
    const double theta = angle_ / kDegrees;
    const QPointF c = center();
    return {c.x() + length * std::cos(theta), c.y() - length * std::sin(theta)};
}

void AngleDial::request_from_pointer(QPointF point) {
    const QPointF offset = point - center();
    const double distance = std::hypot(offset.x(), offset.y());
    // Within 2 pixels of the centre the direction would jump about with the smallest movement, so
    // the angle is kept. The altitude still follows the distance: 1 pixel out on a radius of 30
    // gives 87.
    const double angle = distance < 2.0 ? angle_ : fit_angle(angle_for_offset(offset), true);
    const double altitude =
        mode_ == Mode::angle_and_altitude ? altitude_for_distance(distance, radius()) : altitude_;
    request(angle, altitude);
}

void AngleDial::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Set before the first request, so whoever reacts to that request already sees
    // "angleDialDragging" as true.
    set_dragging(true);
    request_from_pointer(event->position());
    event->accept();
}

void AngleDial::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries the held buttons in buttons(), not in button(). A move counts only if
    // the drag began with a press on the dial and the left button is still down.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    request_from_pointer(event->position());
    event->accept();
}

void AngleDial::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The last position is requested while the drag is still on, so the final change also counts
    // as part of it. The dragging state ends only afterwards.
    request_from_pointer(event->position());
    set_dragging(false);
    event->accept();
}

void AngleDial::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const double step = shift ? 15.0 : 1.0;
    const double altitude_step = shift ? 10.0 : 1.0;
    const bool altitude_mode = mode_ == Mode::angle_and_altitude;
    double angle = angle_;
    double altitude = altitude_;
    switch (event->key()) {
    case Qt::Key_Left:
        angle -= step;
        break;
    case Qt::Key_Right:
        angle += step;
        break;
    case Qt::Key_Up:
        // Without an altitude, Up and Down turn the dial just as Right and Left do.
        if (altitude_mode) {
            altitude += altitude_step;
        } else {
            angle += step;
        }
        break;
    case Qt::Key_Down:
        if (altitude_mode) {
            altitude -= altitude_step;
        } else {
            angle -= step;
        }
        break;
    case Qt::Key_PageUp:
        // The page keys turn by 15 degrees with or without Shift, and in both modes.
        angle += 15.0;
        break;
    case Qt::Key_PageDown:
        angle -= 15.0;
        break;
    default:
        // Other keys go to the base class, so Tab and dialog shortcuts are not swallowed by the
        // dial.
        QWidget::keyPressEvent(event);
        return;
    }
    // Wrapping makes the keys run on past the end of a full circle: Right at 180 in -180 to 180
    // gives 181, which becomes -179. The altitude needs no fitting here because request clamps it
    // to 0 to 90.
    request(fit_angle(angle, true), altitude);
    event->accept();
}

void AngleDial::wheelEvent(QWheelEvent* event) {
    // Without focus the event is passed on, so scrolling a panel with the pointer over the dial
    // does not change its value.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    const int amount = delta.y() != 0 ? delta.y() : delta.x();
    event->accept();
    if (amount > -120 && amount < 120) {
        return;
    }
    const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? 15.0 : 1.0;
    // One wheel notch is 120 units. The integer division counts whole notches, so 240 turns two
    // steps, or 30 degrees with Shift. The wheel leaves the altitude alone.
    request(fit_angle(angle_ + (amount / 120) * step, true), altitude_);
}

void AngleDial::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus ring is painted from hasFocus, so gaining or losing focus needs a repaint.
    update();
}

void AngleDial::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void AngleDial::paintEvent(QPaintEvent*) {
    const ThemePalette& colors = theme();
    const bool enabled = isEnabled();
    const bool altitude_mode = mode_ == Mode::angle_and_altitude;
    const QPointF c = center();
    const double r = radius();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(enabled ? colors.field_inset_border : colors.field_border_disabled, 1.0, Qt::SolidLine,
                        Qt::SquareCap, Qt::BevelJoin));
    const QColor face = enabled ? colors.field_bg : colors.field_bg_disabled;
    painter.setBrush(face);
    painter.drawEllipse(c, r, r);

    const QColor secondary = enabled ? colors.text_secondary : colors.text_disabled;
    if (altitude_mode) {
        QColor faint = secondary;
        faint.setAlpha(std::min(faint.alpha(), 90));
        painter.setPen(QPen(faint, 1.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        // The dotted rings mark altitudes: two thirds of the radius is 30 degrees and one third is
        // 60, matching altitude_for_distance.
        painter.drawEllipse(c, 2.0 * r / 3.0, 2.0 * r / 3.0);
        painter.drawEllipse(c, r / 3.0, r / 3.0);
    }

    const double tick = altitude_mode ? 5.0 : 3.0;
    painter.setPen(QPen(secondary, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double theta = quarter * std::numbers::pi / 2.0;
        // The sine is negated because y grows downwards, as in marker_position.
        const QPointF direction(std::cos(theta), -std::sin(theta));
        painter.drawLine(c + direction * (r - tick), c + direction * r);
    }

    const QColor needle = enabled ? colors.accent_control : colors.text_disabled;
    const QPointF tip = marker_position();
    painter.setPen(QPen(needle, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(c, tip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(needle);
    painter.drawEllipse(c, 2.0, 2.0);
    if (altitude_mode) {
        painter.setPen(QPen(needle, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // Filling the handle with the face colour hides the end of the needle under it, so it
        // looks like an open ring. It has to be drawn after the needle.
        painter.setBrush(face);
        painter.drawEllipse(tip, 4.0, 4.0);
    } else {
        // Uses the needle brush and the absent pen still set from the hub dot above.
        painter.drawEllipse(tip, 2.5, 2.5);
    }

    if (hasFocus()) {
        painter.setPen(QPen(colors.accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, r + 0.5, r + 0.5);
    }
}

namespace {

void mark_bound(QAbstractSpinBox* spin_box, AngleDial* dial, bool altitude) {
    // Stored as a plain QObject pointer because sync_angle_dial reads that very type back from the
    // variant; another type there would yield null.
    spin_box->setProperty("velmor.angleDial", QVariant::fromValue(static_cast<QObject*>(dial)));
    spin_box->setProperty("velmor.angleDialAltitude", altitude);
}

}  // namespace

void bind_angle_dial(AngleDial* dial, QSpinBox* angle, QSpinBox* altitude) {
    if (dial == nullptr || angle == nullptr) {
        return;
    }
    // The range goes first. Under the default -180 to 180, a value of 270 from a 0 to 360 box
    // would be clamped to 180.
    dial->set_angle_range(angle->minimum(), angle->maximum());
    dial->set_angle(angle->value());
    if (altitude != nullptr) {
        dial->set_altitude(altitude->value());
    }
    dial->set_changed_callback(
        [angle_box = QPointer<QSpinBox>(angle), altitude_box = QPointer<QSpinBox>(altitude)](int a, int h) {
            if (angle_box != nullptr) {
                angle_box->setValue(a);
            }
            if (altitude_box != nullptr) {
                altitude_box->setValue(h);
            }
        });
    // The dial is the context object, so the connection ends with it and the lambda cannot run on
    // a deleted dial.
    QObject::connect(angle, &QSpinBox::valueChanged, dial, [dial](int value) { dial->set_angle(value); });
    mark_bound(angle, dial, false);
    if (altitude != nullptr) {
        QObject::connect(altitude, &QSpinBox::valueChanged, dial, [dial](int value) { dial->set_altitude(value); });
        mark_bound(altitude, dial, true);
    }
}

void bind_angle_dial(AngleDial* dial, QDoubleSpinBox* angle) {
    if (dial == nullptr || angle == nullptr) {
        return;
    }
    dial->set_angle_range(angle->minimum(), angle->maximum());
    dial->set_angle(angle->value());
    dial->set_changed_callback([angle_box = QPointer<QDoubleSpinBox>(angle)](int a, int) {
        if (angle_box != nullptr) {
            angle_box->setValue(a);
        }
    });
    // Fractions typed into the box reach the dial unrounded, so 12.5 is shown as 12.5. Requests
    // from the dial are whole: one step right from 12.5 asks for 14.
    QObject::connect(angle, &QDoubleSpinBox::valueChanged, dial, [dial](double value) { dial->set_angle(value); });
    mark_bound(angle, dial, false);
}

void sync_angle_dial(QAbstractSpinBox* spin_box) {
    if (spin_box == nullptr) {
        return;
    }
    auto* dial = qobject_cast<AngleDial*>(spin_box->property("velmor.angleDial").value<QObject*>());
    // A box that was never bound has no such property, which reads as null and ends the call here.
    if (dial == nullptr) {
        return;
    }
    double value = 0.0;
    if (const auto* whole = qobject_cast<QSpinBox*>(spin_box); whole != nullptr) {
        value = whole->value();
    } else if (const auto* real = qobject_cast<QDoubleSpinBox*>(spin_box); real != nullptr) {
        value = real->value();
    } else {
        return;
    }
    // The flag set at binding tells which of the two setters the box feeds.
    if (spin_box->property("velmor.angleDialAltitude").toBool()) {
        dial->set_altitude(value);
    } else {
        dial->set_angle(value);
    }
}

// The spin box must not be null and should already have its object name, since the dial's name is
// taken from it here. Adding it to the layout makes the container its parent, so the two are
// deleted together.
QWidget* wrap_angle_field_with_dial(QAbstractSpinBox* spin_box, QWidget* parent) {
    auto* container = new QWidget(parent);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(spin_box, 0, Qt::AlignVCenter);
    auto* dial = new AngleDial(AngleDial::Mode::angle, container);
    dial->setObjectName(angle_dial_object_name(spin_box->objectName()));
    layout->addWidget(dial, 0);
    layout->addStretch(1);
    // Only the two known box types are bound. For another kind the dial is still shown, but it has
    // no callback and keeps its values to itself.
    if (auto* whole = qobject_cast<QSpinBox*>(spin_box); whole != nullptr) {
        bind_angle_dial(dial, whole);
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(spin_box); real != nullptr) {
        bind_angle_dial(dial, real);
    }
    return container;
}

QString angle_dial_object_name(const QString& spin_box_name) {
    QString stem = spin_box_name;
    // Only a trailing "Spin" in exactly this case is cut: "lightSpinBox" becomes
    // "lightSpinBoxDial".
    if (stem.endsWith(QLatin1String("Spin"))) {
        stem.chop(4);
    }
    return stem + QLatin1String("Dial");
}

}  // namespace velmor::ui
