/*
 * Draws and handles two input widgets: a dial for one angle, and a wave plot for amplitude,
 * wavelength and phase. User input does not change the shown value. It sends a clamped request
 * through a callback, with final false during a drag and true at its end or for a key or wheel
 * step, and the widget shows the result only once set_angle or set_values is called. During a drag
 * the requested value is tracked apart from the shown one, so such a call does not disturb the
 * drag. The costly drawing is kept in a pixmap that is dropped when its size or colours change.
 */
#include "ui/filters/filter_angle_waveform_controls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor::ui {

namespace {

// The theme's accent role, until the theme service provides it.
const QColor accent_control(64, 156, 255);
// Drawn wider beneath the accent lines, so that a dark rim shows on both sides: 5 under 2.5 on the
// dial, 4 under 2 on the wave.
const QColor under_stroke(20, 22, 26);

QString tr_controls(const char* text) { return QCoreApplication::translate("FilterGalleryControls", text); }

QPalette::ColorGroup colour_group(const QWidget& widget) {
    return widget.isEnabled() ? QPalette::Active : QPalette::Disabled;
}

// The tolerance is relative to the larger number. A dropped cache has ratio 0, which does not
// match a real device ratio.
bool same_ratio(double a, double b) { return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b)); }

QPen pen(const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    return QPen(colour, width, Qt::SolidLine, cap, join);
}

// The cached pictures contain palette colours, which depend on the enabled state as well, so these
// events make them stale.
bool cache_event(QEvent::Type type) {
    return type == QEvent::PaletteChange || type == QEvent::EnabledChange || type == QEvent::StyleChange;
}

}  // namespace

// The size is in device pixels, rounded up: 84 wide at a ratio of 1.25 gives 105. Setting the
// ratio on the pixmap lets the painting code go on using widget coordinates. At least one pixel is
// kept, because a painter cannot start on an empty pixmap.
QPixmap empty_device_pixmap(const QWidget& widget) {
    const double ratio = widget.devicePixelRatioF();
    QPixmap pixmap(std::max(1, static_cast<int>(std::ceil(widget.width() * ratio))),
                   std::max(1, static_cast<int>(std::ceil(widget.height() * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// ---- dial ----

FilterAngleDial::FilterAngleDial(QWidget* parent) : QWidget(parent) {
    setMinimumSize(84, 84);
    setMaximumSize(128, 128);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(tr_controls("Angle"));
    const QString tip = tr_controls(
        "Drag around the dial to set the angle. Use the arrow keys for precise changes; hold Shift for larger steps.");
    setToolTip(tip);
    setAccessibleDescription(tip);
    publish_state();
}

FilterAngleDial::~FilterAngleDial() = default;

// Side of the square around the dial, leaving 8 pixels free on each side in the shorter direction:
// 68 for a widget of 84, 112 for one of 128. Never below 1.
double FilterAngleDial::side() const { return std::max(std::min(width(), height()) - 16.0, 1.0); }

QPointF FilterAngleDial::centre() const { return {width() / 2.0, height() / 2.0}; }

// Degrees counted anticlockwise from the right, from -180 to 180. The y difference is reversed
// because widget coordinates grow downwards, so a point straight above the centre gives 90 and not
// -90.
double FilterAngleDial::pointer_angle(QPointF point) const {
    const QPointF c = centre();
    return std::atan2(c.y() - point.y(), point.x() - c.x()) * 180.0 / std::numbers::pi;
}

// Rounds to whole degrees first and clamps afterwards, so the result cannot leave the range.
int FilterAngleDial::limited(double angle) const {
    return std::clamp(static_cast<int>(std::lround(angle)), min_angle_, max_angle_);
}

// Copies the state into dynamic properties that can be read by name. They do not follow the
// members by themselves, so code that changes a member has to publish it afterwards.
void FilterAngleDial::publish_state() {
    setProperty("filterAngleDegrees", current_angle_);
    setProperty("filterAngleMinimum", min_angle_);
    setProperty("filterAngleMaximum", max_angle_);
    setProperty("filterAngleDefaultDegrees", default_angle_);
    setProperty("filterAngleDragging", dragging_);
}

void FilterAngleDial::drop_cache() {
    cache_ = QPixmap();
    cache_ratio_ = 0.0;
    update();
}

// Takes the limits in either order. The default and the current angle are pulled into the new
// range without calling the callback: with 0 to 90, a current angle of 135 silently becomes 90.
void FilterAngleDial::set_range(int a, int b) {
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    if (low == min_angle_ && high == max_angle_) {
        return;
    }
    min_angle_ = low;
    max_angle_ = high;
    default_angle_ = std::clamp(default_angle_, low, high);
    const int angle = std::clamp(current_angle_, low, high);
    if (angle != current_angle_) {
        current_angle_ = angle;
        // During a drag the drag's own values stay as they are; the next drag_step clamps them to
        // the new limits.
        if (!dragging_) {
            requested_angle_ = angle;
            drag_angle_ = angle;
        }
        publish_state();
        update();
    }
    publish_state();
}

// Shows an angle without sending a request, so it can be called from the callback without a loop.
void FilterAngleDial::set_angle(int angle) {
    angle = std::clamp(angle, min_angle_, max_angle_);
    if (angle == current_angle_) {
        return;
    }
    current_angle_ = angle;
    // A drag keeps its fractional angle. If the pointer stands at 10.4 the request says 10, and
    // taking that 10 back as the drag angle would lose 0.4 degrees.
    if (!dragging_) {
        requested_angle_ = angle;
        drag_angle_ = angle;
    }
    publish_state();
    update();
}

void FilterAngleDial::set_default_angle(int angle) {
    default_angle_ = std::clamp(angle, min_angle_, max_angle_);
    setProperty("filterAngleDefaultDegrees", default_angle_);
}

void FilterAngleDial::request_angle(int angle, bool final) {
    if (angle_changed_) {
        angle_changed_(std::clamp(angle, min_angle_, max_angle_), final);
    }
}

void FilterAngleDial::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF p = event->position();
    const double s = side();
    const QRectF face((width() - s) / 2.0, (height() - s) / 2.0, s, s);
    // The test uses the square around the dial, grown by 4 pixels, so its corners respond as well.
    if (!face.adjusted(-4, -4, 4, 4).contains(p)) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // This close to the centre a tiny movement would swing the angle widely. The click takes the
    // focus and is used up, but no drag begins.
    if (std::hypot(p.x() - centre().x(), p.y() - centre().y()) < 6.0) {
        event->accept();
        return;
    }
    // The pointer gives an angle within one turn, while the range may span several. kmin and kmax
    // are the lowest and highest number of full turns that keep it in range. With -360 to 360 and
    // the pointer at 10 they are -1 and 0.
    const double a = pointer_angle(p);
    const double kmin = std::ceil((min_angle_ - a) / 360.0);
    const double kmax = std::floor((max_angle_ - a) / 360.0);
    double unwrapped = 0.0;
    // No number of turns fits, so the nearer limit in plain numbers is taken: for 0 to 90 with the
    // pointer at -120, kmin is 1, kmax is 0 and the result is 0.
    if (kmin > kmax) {
        unwrapped = std::clamp(a, static_cast<double>(min_angle_), static_cast<double>(max_angle_));
    } else {
        // Chooses the turn closest to the current angle, so that a press does not jump a full
        // turn. In the range -360 to 360, a current angle of -350 and a pointer at 10 give k = -1
        // and again -350.
        const double k = std::clamp(std::round((current_angle_ - a) / 360.0), kmin, kmax);
        unwrapped = a + 360.0 * k;
    }
    drag_angle_ = unwrapped;
    pointer_angle_last_ = a;
    requested_angle_ = limited(unwrapped);
    dragging_ = true;
    // A press that lands on the shown angle has changed nothing yet; without later movement the
    // release then sends no final request.
    drag_changed_ = requested_angle_ != current_angle_;
    setCursor(Qt::ClosedHandCursor);
    publish_state();
    if (drag_changed_) {
        request_angle(requested_angle_, false);
    }
    update();
    event->accept();
}

// Adds the pointer's movement since the last step to the drag angle instead of reading its
// position afresh, which lets a drag pass the half-turn mark and go on into another turn.
int FilterAngleDial::drag_step(QPointF point) {
    // Positions near the centre are skipped and the last pointer angle is kept, so the drag
    // resumes from there once the pointer moves out.
    if (std::hypot(point.x() - centre().x(), point.y() - centre().y()) < 6.0) {
        return requested_angle_;
    }
    const double h = pointer_angle(point);
    double delta = h - pointer_angle_last_;
    // Brings the difference to the shorter way round. From 179 to -179 the raw difference is -358,
    // which becomes 2.
    while (delta > 180.0) {
        delta -= 360.0;
    }
    while (delta <= -180.0) {
        delta += 360.0;
    }
    // Clamping the running total means that movement beyond a limit is not stored up: turning back
    // moves the hand at once.
    drag_angle_ = std::clamp(drag_angle_ + delta, static_cast<double>(min_angle_), static_cast<double>(max_angle_));
    pointer_angle_last_ = h;
    const int result = limited(drag_angle_);
    // Movements within the same whole degree send nothing.
    if (result != requested_angle_) {
        requested_angle_ = result;
        drag_changed_ = true;
        request_angle(result, false);
    }
    return result;
}

void FilterAngleDial::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !event->buttons().testFlag(Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    drag_step(event->position());
    event->accept();
}

void FilterAngleDial::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    drag_step(event->position());
    // Cleared before the final request, so that a set_angle made from the callback also brings the
    // drag values in line when it changes the angle.
    dragging_ = false;
    unsetCursor();
    publish_state();
    // Also true when the drag ended where it began but had sent other angles on the way, so those
    // requests are still closed by a final one.
    if (drag_changed_) {
        request_angle(requested_angle_, true);
    }
    drag_changed_ = false;
    update();
    event->accept();
}

void FilterAngleDial::keyPressEvent(QKeyEvent* event) {
    const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? 15 : 1;
    int request = 0;
    switch (event->key()) {
    case Qt::Key_Home:
        request = default_angle_;
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        request = current_angle_ + step;
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        request = current_angle_ - step;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // At a limit the clamped request equals the current angle and nothing is sent, yet the key
    // still counts as handled. A key press is complete in itself and therefore final.
    request = std::clamp(request, min_angle_, max_angle_);
    if (request != current_angle_) {
        request_angle(request, true);
    }
    event->accept();
}

void FilterAngleDial::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void FilterAngleDial::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void FilterAngleDial::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drop_cache();
}

void FilterAngleDial::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (cache_event(event->type())) {
        drop_cache();
    }
}

void FilterAngleDial::paintEvent(QPaintEvent* /*event*/) {
    const QPalette::ColorGroup group = colour_group(*this);
    const double s = side();
    const QRectF face((width() - s) / 2.0, (height() - s) / 2.0, s, s);
    const QPointF c = face.center();
    // Holds the face and the tick marks only. The hand and the focus ring are drawn on every
    // paint, so a new angle needs no new cache.
    if (cache_.isNull() || !same_ratio(cache_ratio_, devicePixelRatioF())) {
        cache_ = empty_device_pixmap(*this);
        cache_ratio_ = devicePixelRatioF();
        QPainter face_painter(&cache_);
        face_painter.setRenderHint(QPainter::Antialiasing);
        face_painter.setPen(pen(palette().color(group, QPalette::Mid), 1.25, Qt::SquareCap, Qt::BevelJoin));
        face_painter.setBrush(palette().color(group, QPalette::Base));
        face_painter.drawEllipse(face.adjusted(3, 3, -3, -3));
        face_painter.setPen(pen(palette().color(group, QPalette::Text), 1, Qt::RoundCap, Qt::BevelJoin));
        const double r = s / 2.0 - 8.0;
        // A mark every 30 degrees, with those at 0, 90, 180 and 270 drawn 8 long instead of 5.
        for (int i = 0; i < 12; ++i) {
            const double radians = i * 30.0 * std::numbers::pi / 180.0;
            const double length = i % 3 == 0 ? 8.0 : 5.0;
            const QPointF direction(std::cos(radians), -std::sin(radians));
            face_painter.drawLine(c + direction * (r - length), c + direction * r);
        }
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, cache_);
    const double radians = current_angle_ * std::numbers::pi / 180.0;
    // The sine is negated for the downward y axis, in line with pointer_angle. The hand stops 12
    // pixels inside the square's edge and keeps a length of at least 1.
    const QPointF tip = c + QPointF(std::cos(radians), -std::sin(radians)) * std::max(s / 2.0 - 12.0, 1.0);
    QColor under = under_stroke;
    under.setAlpha(isEnabled() ? 230 : 120);
    painter.setPen(pen(under, 5, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(c, tip);
    painter.setPen(pen(accent_control, 2.5, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(c, tip);
    painter.setPen(pen(under_stroke, 1, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(accent_control);
    painter.drawEllipse(c, 4.5, 4.5);
    if (hasFocus()) {
        painter.setPen(pen(accent_control, 2, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(face.adjusted(1, 1, -1, -1));
    }
}

// ---- waveform ----

namespace {

// Each of the three values is clamped on its own; low must not exceed high in any of them, which
// set_ranges ensures by sorting.
FilterWaveformValues clamp_values(FilterWaveformValues v, FilterWaveformValues low, FilterWaveformValues high) {
    return {std::clamp(v.amplitude, low.amplitude, high.amplitude),
            std::clamp(v.wavelength, low.wavelength, high.wavelength), std::clamp(v.phase, low.phase, high.phase)};
}

}  // namespace

FilterWaveformControl::FilterWaveformControl(QWidget* parent) : QWidget(parent) {
    setMinimumSize(160, 104);
    setMaximumSize(640, 104);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setAccessibleName(tr_controls("Waveform"));
    const QString tip = tr_controls(
        "Drag horizontally to change phase and vertically to change amplitude. Use the mouse wheel to change "
        "wavelength.");
    setToolTip(tip);
    setAccessibleDescription(tip);
    publish_state();
}

FilterWaveformControl::~FilterWaveformControl() = default;

void FilterWaveformControl::publish_state() {
    setProperty("filterWaveAmplitude", current_values_.amplitude);
    setProperty("filterWaveWavelength", current_values_.wavelength);
    setProperty("filterWavePhase", current_values_.phase);
    setProperty("filterWaveMinimumAmplitude", minimums_.amplitude);
    setProperty("filterWaveMaximumAmplitude", maximums_.amplitude);
    setProperty("filterWaveMinimumWavelength", minimums_.wavelength);
    setProperty("filterWaveMaximumWavelength", maximums_.wavelength);
    setProperty("filterWaveMinimumPhase", minimums_.phase);
    setProperty("filterWaveMaximumPhase", maximums_.phase);
    setProperty("filterWaveDefaultAmplitude", defaults_.amplitude);
    setProperty("filterWaveDefaultWavelength", defaults_.wavelength);
    setProperty("filterWaveDefaultPhase", defaults_.phase);
    setProperty("filterWaveDragging", dragging_);
}

// Needed after a change of values as well as of size or colours, because the cached picture
// includes the curve itself.
void FilterWaveformControl::drop_cache() {
    cache_ = QPixmap();
    cache_ratio_ = 0.0;
    update();
}

// Sorts each pair of limits separately, so a and b may be mixed. The defaults and the current
// values are clamped to the new limits, and the callback is not called.
void FilterWaveformControl::set_ranges(FilterWaveformValues a, FilterWaveformValues b) {
    const FilterWaveformValues low{std::min(a.amplitude, b.amplitude), std::min(a.wavelength, b.wavelength),
                                   std::min(a.phase, b.phase)};
    const FilterWaveformValues high{std::max(a.amplitude, b.amplitude), std::max(a.wavelength, b.wavelength),
                                    std::max(a.phase, b.phase)};
    if (low == minimums_ && high == maximums_) {
        return;
    }
    minimums_ = low;
    maximums_ = high;
    defaults_ = normalized_values(defaults_);
    current_values_ = normalized_values(current_values_);
    settled_values_ = current_values_;
    publish_state();
    drop_cache();
}

FilterWaveformValues FilterWaveformControl::normalized_values(FilterWaveformValues values) const {
    return clamp_values(values, minimums_, maximums_);
}

void FilterWaveformControl::set_values(FilterWaveformValues values) {
    values = normalized_values(values);
    if (values == current_values_) {
        return;
    }
    current_values_ = values;
    // A drag compares against settled_values_, the last values it requested, so values set from
    // outside leave that comparison alone.
    if (!dragging_) {
        settled_values_ = values;
    }
    publish_state();
    drop_cache();
}

void FilterWaveformControl::set_default_values(FilterWaveformValues values) {
    defaults_ = normalized_values(values);
    setProperty("filterWaveDefaultAmplitude", defaults_.amplitude);
    setProperty("filterWaveDefaultWavelength", defaults_.wavelength);
    setProperty("filterWaveDefaultPhase", defaults_.phase);
}

// Clamps before sending and leaves current_values_ untouched.
void FilterWaveformControl::request_values(FilterWaveformValues values, bool final) {
    if (values_changed_) {
        values_changed_(normalized_values(values), final);
    }
}

// Works from the press position and the values held then, so rounding does not add up from move to
// move. Crossing the whole plot covers the whole range: at a height of 104 the plot counts as 84,
// and with amplitudes from 0 to 100 moving up by 42 adds 50.
FilterWaveformValues FilterWaveformControl::drag_values(QPointF point) const {
    const int plot_width = std::max(width() - 20, 1);
    const int plot_height = std::max(height() - 20, 1);
    FilterWaveformValues values = drag_start_values_;
    values.amplitude += static_cast<int>(std::lround(static_cast<double>(maximums_.amplitude - minimums_.amplitude) *
                                                     (press_position_.y() - point.y()) / plot_height));
    values.phase += static_cast<int>(std::lround(static_cast<double>(maximums_.phase - minimums_.phase) *
                                                 (point.x() - press_position_.x()) / plot_width));
    // Unlike on the dial, movement beyond a limit counts: the pointer has to come back over that
    // distance before the value changes again.
    return normalized_values(values);
}

void FilterWaveformControl::drag_step(QPointF point) {
    const FilterWaveformValues values = drag_values(point);
    if (values != settled_values_) {
        settled_values_ = values;
        drag_changed_ = true;
        request_values(values, false);
    }
}

void FilterWaveformControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    // A press alone requests nothing, since the values depend on the distance moved, which is
    // still 0.
    drag_changed_ = false;
    press_position_ = event->position();
    drag_start_values_ = current_values_;
    settled_values_ = current_values_;
    publish_state();
    event->accept();
}

void FilterWaveformControl::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !event->buttons().testFlag(Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    drag_step(event->position());
    event->accept();
}

void FilterWaveformControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The release position is applied first, so the final request includes the last bit of
    // movement.
    drag_step(event->position());
    dragging_ = false;
    publish_state();
    if (drag_changed_) {
        request_values(settled_values_, true);
    }
    drag_changed_ = false;
    event->accept();
}

// Shared by wheel and keys. The comparison comes after clamping, so a step against a limit sends
// nothing.
void FilterWaveformControl::request_if_changed(FilterWaveformValues values) {
    values = normalized_values(values);
    if (values != current_values_) {
        request_values(values, true);
    }
}

void FilterWaveformControl::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely horizontal scroll is left to the parent widget.
    if (delta == 0) {
        event->ignore();
        return;
    }
    const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? 8 : 1;
    FilterWaveformValues values = current_values_;
    // Only the direction counts, not the size of the turn: one wheel event is one step of 1, or 8
    // with Shift.
    values.wavelength += delta > 0 ? step : -step;
    request_if_changed(values);
    event->accept();
}

void FilterWaveformControl::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    FilterWaveformValues values = current_values_;
    switch (event->key()) {
    case Qt::Key_Home:
        values = defaults_;
        break;
    case Qt::Key_Left:
        values.phase -= shift ? 15 : 1;
        break;
    case Qt::Key_Right:
        values.phase += shift ? 15 : 1;
        break;
    case Qt::Key_Up:
        values.amplitude += shift ? 8 : 1;
        break;
    case Qt::Key_Down:
        values.amplitude -= shift ? 8 : 1;
        break;
    // The page keys are the keyboard's way to the wavelength, in steps of 4, or 16 with Shift.
    case Qt::Key_PageUp:
        values.wavelength += shift ? 16 : 4;
        break;
    case Qt::Key_PageDown:
        values.wavelength -= shift ? 16 : 4;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    request_if_changed(values);
    event->accept();
}

void FilterWaveformControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void FilterWaveformControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void FilterWaveformControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drop_cache();
}

void FilterWaveformControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (cache_event(event->type())) {
        drop_cache();
    }
}

void FilterWaveformControl::paintEvent(QPaintEvent* /*event*/) {
    const QPalette::ColorGroup group = colour_group(*this);
    if (cache_.isNull() || !same_ratio(cache_ratio_, devicePixelRatioF())) {
        cache_ = empty_device_pixmap(*this);
        cache_ratio_ = devicePixelRatioF();
        QPainter plot(&cache_);
        plot.setRenderHint(QPainter::Antialiasing);
        const QRectF r(9.5, 9.5, width() - 19.0, height() - 19.0);
        plot.setPen(pen(palette().color(group, QPalette::Mid), 1, Qt::SquareCap, Qt::BevelJoin));
        plot.setBrush(palette().color(group, QPalette::Base));
        plot.drawRect(r);
        plot.setPen(pen(palette().color(group, QPalette::Midlight), 1, Qt::SquareCap, Qt::BevelJoin));
        plot.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        for (double quarter : {0.25, 0.5, 0.75}) {
            const double x = r.left() + r.width() * quarter;
            plot.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        }
        // At least 1, so that equal limits do not lead to a division by zero.
        const double amplitude_range = std::max(maximums_.amplitude - minimums_.amplitude, 1);
        const double wavelength_range = std::max(maximums_.wavelength - minimums_.wavelength, 1);
        // Scales the amplitude to its share of the range, keeping 5 pixels free at the top and
        // bottom. At the minimum the curve is a flat line; at the maximum in a widget 104 high it
        // swings 37.5 pixels either way.
        const double amplitude = std::max(r.height() / 2.0 - 5.0, 1.0) *
                                 (current_values_.amplitude - minimums_.amplitude) / amplitude_range;
        // The shortest wavelength takes 12 percent of the plot's width, a little over eight waves,
        // and the longest takes all of it, exactly one wave. The lower limit of 1 keeps the
        // division below valid.
        const double period =
            std::max((0.12 + 0.88 * (current_values_.wavelength - minimums_.wavelength) / wavelength_range) *
                         r.width(),
                     1.0);
        // About one point per pixel, up to 512. At least two are needed because the loop divides
        // by count - 1.
        const int count = std::clamp(static_cast<int>(std::ceil(r.width())), 2, 512);
        QPainterPath path;
        for (int i = 0; i < count; ++i) {
            const double x = r.x() + static_cast<double>(i) / (count - 1) * r.width();
            const double y = r.y() + r.height() / 2.0 -
                             amplitude * std::sin(2.0 * std::numbers::pi * (x - r.x()) / period +
                                                  current_values_.phase * std::numbers::pi / 180.0);
            if (i == 0) {
                path.moveTo(x, y);
            } else {
                path.lineTo(x, y);
            }
        }
        // Keeps the thick strokes off the frame, one pixel inside it.
        plot.setClipRect(r.adjusted(1, 1, -1, -1));
        plot.setBrush(Qt::NoBrush);
        QColor under = under_stroke;
        under.setAlpha(isEnabled() ? 220 : 110);
        plot.setPen(pen(under, 4, Qt::RoundCap, Qt::RoundJoin));
        plot.drawPath(path);
        plot.setPen(pen(accent_control, 2, Qt::RoundCap, Qt::RoundJoin));
        plot.drawPath(path);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, cache_);
    // Outside the cache, so a change of focus repaints without computing the curve again.
    if (hasFocus()) {
        painter.setPen(pen(accent_control, 2, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(1, 1), QPointF(width() - 3, height() - 3)));
    }
}

}  // namespace velmor::ui
