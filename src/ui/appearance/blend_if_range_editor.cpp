/*
 * Draws a 0 to 255 ramp with four handles and turns mouse and key input into proposed threshold
 * values. Input is converted to a value, limited by the neighbouring thresholds and handed to the
 * callback; `thresholds_` itself changes in `set_thresholds`, so an owner that does not answer
 * leaves the handles where they were. A drag runs from press through moves to release and shares
 * its start position, start value and last proposal between those three handlers. Painting and hit
 * testing build their shapes from the same `handle_path`, so what is drawn is also what can be
 * grabbed.
 */
#include "ui/appearance/blend_if_range_editor.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

using Handle = BlendIfRangeEditorWidget::Handle;

bool handle_is_black(Handle handle) {
    return handle == Handle::black_low || handle == Handle::black_high;
}
// The low halves lie to the left of their value and the high halves to the right, so two halves at
// one value form a full triangle.
bool handle_is_left_half(Handle handle) {
    return handle == Handle::black_low || handle == Handle::white_low;
}

// Clamps before the cast, since a plain cast would wrap: 256 would become 0.
std::uint8_t byte_of(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

constexpr std::array<Handle, 4> kHandles{Handle::black_low, Handle::black_high, Handle::white_low, Handle::white_high};

}  // namespace

// The order of the steps matters, because each one compares with a value the step before may have
// raised. For example 50, 30, 40, 20 becomes 50, 50, 50, 50.
velmor::BlendIfThresholds normalized_blend_if_thresholds(velmor::BlendIfThresholds t) {
    t.black_high = std::max(t.black_high, t.black_low);
    t.white_low = std::max(t.white_low, t.black_high);
    t.white_high = std::max(t.white_high, t.white_low);
    return t;
}

BlendIfRangeEditorWidget::BlendIfRangeEditorWidget(QWidget* parent) : QWidget(parent) {
    setMinimumSize(260, 56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves with no button held would not arrive, and the cursor could not
    // change over a handle.
    setMouseTracking(true);
}

QSize BlendIfRangeEditorWidget::sizeHint() const {
    return {360, 56};
}

// An unchanged value returns early, so an owner may echo every report without causing repaints.
// Otherwise the pending value follows too, so the next move of a running drag is compared with
// what the owner actually set.
void BlendIfRangeEditorWidget::set_thresholds(velmor::BlendIfThresholds thresholds) {
    const velmor::BlendIfThresholds normalized = normalized_blend_if_thresholds(thresholds);
    if (normalized == thresholds_) {
        return;
    }
    thresholds_ = normalized;
    pending_thresholds_ = normalized;
    // The handles may have moved under a resting pointer, so the cursor shape is worked out again
    // without waiting for a mouse move.
    update_cursor(mapFromGlobal(QCursor::pos()));
    update();
}

void BlendIfRangeEditorWidget::set_ramp_channel(velmor::BlendIfChannel channel) {
    if (channel != ramp_channel_) {
        ramp_channel_ = channel;
        update();
    }
}

void BlendIfRangeEditorWidget::set_accessibility_text(const QString& name, const QString& description) {
    setAccessibleName(name);
    setAccessibleDescription(description);
    setToolTip(description);
}

// Passes on an ordered proposal and leaves `thresholds_` alone. With no callback set, the request
// is dropped.
void BlendIfRangeEditorWidget::request_thresholds(velmor::BlendIfThresholds thresholds, bool final) {
    if (on_thresholds_changed) {
        on_thresholds_changed(normalized_blend_if_thresholds(thresholds), final);
    }
}

int BlendIfRangeEditorWidget::handle_value(Handle handle) const {
    switch (handle) {
        case Handle::black_low:
            return thresholds_.black_low;
        case Handle::black_high:
            return thresholds_.black_high;
        case Handle::white_low:
            return thresholds_.white_low;
        case Handle::white_high:
            return thresholds_.white_high;
        case Handle::none:
            break;
    }
    return 0;
}

// Judged by the stored values, not by the pending ones, so it matches what is painted.
bool BlendIfRangeEditorWidget::pair_is_joined(Handle handle) const {
    if (handle == Handle::none) {
        return false;
    }
    return handle_is_black(handle) ? thresholds_.black_low == thresholds_.black_high
                                   : thresholds_.white_low == thresholds_.white_high;
}

// Together with `maximum_for_handle` this gives the room between a handle's two neighbours; the
// outermost handles end at 0 and 255.
int BlendIfRangeEditorWidget::minimum_for_handle(Handle handle) const {
    switch (handle) {
        case Handle::black_high:
            return thresholds_.black_low;
        case Handle::white_low:
            return thresholds_.black_high;
        case Handle::white_high:
            return thresholds_.white_low;
        default:
            return 0;
    }
}

int BlendIfRangeEditorWidget::maximum_for_handle(Handle handle) const {
    switch (handle) {
        case Handle::black_low:
            return thresholds_.black_high;
        case Handle::black_high:
            return thresholds_.white_low;
        case Handle::white_low:
            return thresholds_.white_high;
        default:
            return 255;
    }
}

// A handle stops at its neighbours and does not push them. With 20, 60, 180, 255, moving
// `black_high` to 200 gives 180, and moving it to 10 gives 20. The inner clamp needs a minimum no
// greater than the maximum, which is why `set_thresholds` stores ordered values.
velmor::BlendIfThresholds BlendIfRangeEditorWidget::thresholds_with_handle_value(Handle handle, int value) const {
    velmor::BlendIfThresholds t = thresholds_;
    const std::uint8_t v = byte_of(std::clamp(value, minimum_for_handle(handle), maximum_for_handle(handle)));
    switch (handle) {
        case Handle::black_low:
            t.black_low = v;
            break;
        case Handle::black_high:
            t.black_high = v;
            break;
        case Handle::white_low:
            t.white_low = v;
            break;
        case Handle::white_high:
            t.white_high = v;
            break;
        case Handle::none:
            break;
    }
    return normalized_blend_if_thresholds(t);
}

// Moves both halves together, limited by the near half of the other pair. With 30, 30, 200, 220,
// dragging the black pair to 210 gives 200, 200, 200, 220.
velmor::BlendIfThresholds BlendIfRangeEditorWidget::thresholds_with_joined_pair_value(Handle handle, int value) const {
    velmor::BlendIfThresholds t = thresholds_;
    if (handle_is_black(handle)) {
        t.black_low = t.black_high = byte_of(std::clamp(value, 0, static_cast<int>(thresholds_.white_low)));
    } else {
        t.white_low = t.white_high = byte_of(std::clamp(value, static_cast<int>(thresholds_.black_high), 255));
    }
    return normalized_blend_if_thresholds(t);
}

void BlendIfRangeEditorWidget::select_relative_handle(int delta) {
    const int s = selected_handle_ == Handle::black_high || selected_handle_ == Handle::white_low ||
                          selected_handle_ == Handle::white_high
                      ? static_cast<int>(selected_handle_)
                      : 0;
    // Wraps at both ends. Adding 4 before the second remainder is needed because -1 % 4 is -1 in
    // C++: going back from `black_low` gives 3, `white_high`.
    selected_handle_ = static_cast<Handle>(((s + delta) % 4 + 4) % 4);
    update();
}

// The 26 pixels are the margins, 12 on the left and 14 on the right, so 0 and 255 fall on the
// first and last ramp columns. At width 360 the span is 334, and value 128 lands at 12 + 168 =
// 180. `dragged_value_from_x` must use the same span.
int BlendIfRangeEditorWidget::x_from_value(int value) const {
    const int span = std::max(1, width() - 26);
    return 12 + static_cast<int>(std::lround(span * std::clamp(value, 0, 255) / 255.0));
}

QRect BlendIfRangeEditorWidget::ramp_rect() const {
    // The corner points are inclusive, so at width 360 the right edge is 346, equal to
    // `x_from_value(255)`.
    return QRect(QPoint(12, 8), QPoint(std::max(width(), 25) - 14, 26));
}

QPainterPath BlendIfRangeEditorWidget::handle_path(Handle handle) const {
    QPainterPath path;
    if (handle == Handle::none) {
        return path;
    }
    const double x = x_from_value(handle_value(handle));
    // The base moves up when the widget is lower than 50 pixels, keeping the triangle inside it.
    const double base = std::min(45, height() - 5);
    path.moveTo(x, 28);
    if (handle_is_left_half(handle)) {
        path.lineTo(x, base);
        path.lineTo(x - 8, base);
    } else {
        path.lineTo(x + 8, base);
        path.lineTo(x, base);
    }
    path.closeSubpath();
    return path;
}

// Tries the exact triangles first, then their bounding boxes grown by 4 pixels, so a direct hit on
// one handle beats a near miss on another. Within each pass the selected handle wins, which keeps
// a handle chosen by key reachable where shapes overlap.
Handle BlendIfRangeEditorWidget::hit_handle(QPoint point) const {
    const QPointF at(point);
    for (const bool grown : {false, true}) {
        const auto contains = [&](Handle handle) {
            const QPainterPath path = handle_path(handle);
            if (path.isEmpty()) {
                return false;
            }
            return grown ? path.controlPointRect().adjusted(-4, -4, 4, 4).contains(at) : path.contains(at);
        };
        if (selected_handle_ != Handle::none && contains(selected_handle_)) {
            return selected_handle_;
        }
        Handle candidate = Handle::none;
        int best = 0;
        for (const Handle handle : {Handle::black_high, Handle::black_low, Handle::white_low, Handle::white_high}) {
            if (!contains(handle)) {
                continue;
            }
            const int distance = std::abs(point.x() - x_from_value(handle_value(handle)));
            // The strict comparison keeps the earlier handle on a tie, so `black_high` comes
            // before `black_low` when both are at the same distance.
            if (candidate == Handle::none || distance < best) {
                candidate = handle;
                best = distance;
            }
        }
        if (candidate != Handle::none) {
            return candidate;
        }
    }
    return Handle::none;
}

void BlendIfRangeEditorWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const ThemePalette& palette = theme();
    const QRect ramp = ramp_rect();
    QLinearGradient gradient(QPointF(12, 8), QPointF(ramp.right(), 8));
    gradient.setColorAt(0, Qt::black);
    QColor end = Qt::white;
    if (ramp_channel_ == 1) {
        end = QColor(255, 0, 0);
    } else if (ramp_channel_ == 2) {
        end = QColor(0, 255, 0);
    } else if (ramp_channel_ == 3) {
        end = QColor(0, 0, 255);
    }
    gradient.setColorAt(1, end);
    painter.fillRect(ramp, gradient);
    painter.setPen(QPen(palette.blend_if_ramp_border, 1));
    painter.setBrush(Qt::NoBrush);
    // Qt draws a one-pixel outline one pixel beyond the rectangle's right and bottom, so the size
    // is reduced to keep the border on the ramp.
    painter.drawRect(ramp.adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto draw = [&](Handle handle) {
        const bool black = handle_is_black(handle);
        const bool selected = handle == selected_handle_;
        const QColor outline = selected ? palette.accent_control : (black ? QColor(232, 235, 240) : QColor(32, 35, 40));
        painter.setPen(QPen(outline, selected ? 2.0 : 1.25));
        painter.setBrush(black ? QColor(20, 22, 26) : QColor(246, 247, 249));
        painter.drawPath(handle_path(handle));
    };
    for (const Handle handle : kHandles) {
        if (handle != selected_handle_) {
            draw(handle);
        }
    }
    // Drawn last so that overlapping handles do not cover its accent outline.
    if (selected_handle_ != Handle::none) {
        draw(selected_handle_);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(hasFocus() ? QPen(palette.accent_control, 2) : QPen(palette.blend_if_frame_border, 1));
    // The inset leaves room for the two-pixel focus pen, which would otherwise be cut at the
    // widget's edge.
    painter.drawRect(QRect(QPoint(1, 1), QPoint(width() - 3, height() - 3)));
}

void BlendIfRangeEditorWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The frame's colour and width depend on the focus, so a change needs a repaint.
    update();
}

void BlendIfRangeEditorWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void BlendIfRangeEditorWidget::leaveEvent(QEvent* event) {
    if (dragged_handle_ == Handle::none) {
        unsetCursor();
    }
    QWidget::leaveEvent(event);
}

// A point outside the widget clears the cursor even during a drag; `set_thresholds` can pass such
// a point because it asks for the global pointer position.
void BlendIfRangeEditorWidget::update_cursor(QPoint point) {
    if (rect().contains(point) && (dragged_handle_ != Handle::none || hit_handle(point) != Handle::none)) {
        setCursor(Qt::SizeHorCursor);
    } else {
        unsetCursor();
    }
}

void BlendIfRangeEditorWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const Handle hit = hit_handle(point);
    if (hit == Handle::none) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const bool joined = pair_is_joined(hit);
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    Handle target = hit;
    // Alt splits a joined pair by taking its inner half, the one with room towards the other pair.
    // The outer half stays, so `black_high` can then only go up and `white_low` only down.
    if (alt && joined) {
        target = handle_is_black(hit) ? Handle::black_high : Handle::white_low;
    }
    selected_handle_ = target;
    dragged_handle_ = target;
    drag_start_x_ = point.x();
    // In a joined pair both halves have the same value, so either one serves as the start.
    drag_start_value_ = handle_value(target);
    drag_joined_pair_ = joined && !alt;
    drag_reported_ = false;
    pending_thresholds_ = thresholds_;
    update_cursor(point);
    update();
    event->accept();
}

// Works from the distance since the press, not from the pointer's absolute position, so a handle
// grabbed off its tip does not jump and rounding does not add up over moves. At width 360, a start
// value of 100 and 40 pixels to the right give 100 + 31 = 131.
int BlendIfRangeEditorWidget::dragged_value_from_x(int x) const {
    const int span = std::max(1, width() - 26);
    const int delta = static_cast<int>(std::lround((x - drag_start_x_) * 255.0 / span));
    return std::clamp(delta + drag_start_value_, 0, 255);
}

velmor::BlendIfThresholds BlendIfRangeEditorWidget::dragged_thresholds(int x) const {
    const int v = dragged_value_from_x(x);
    if (!drag_joined_pair_) {
        return thresholds_with_handle_value(dragged_handle_, v);
    }
    return thresholds_with_joined_pair_value(dragged_handle_, v);
}

void BlendIfRangeEditorWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton) || dragged_handle_ == Handle::none) {
        update_cursor(point);
        QWidget::mouseMoveEvent(event);
        return;
    }
    const velmor::BlendIfThresholds result = dragged_thresholds(point.x());
    // Several positions can give the same value, above all once a limit is reached, so a move is
    // reported only when the proposal changes.
    if (result != pending_thresholds_) {
        drag_reported_ = true;
        pending_thresholds_ = result;
        request_thresholds(result, false);
    }
    event->accept();
}

void BlendIfRangeEditorWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || dragged_handle_ == Handle::none) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // A click without movement selects a handle but reports nothing.
    const bool moved = drag_reported_ || point.x() != drag_start_x_;
    // Must be computed before the drag state is cleared, since it reads the dragged handle and the
    // joined flag. The state is cleared before the callback, so an owner that calls
    // `set_thresholds` from it finds the drag already over.
    const velmor::BlendIfThresholds final_value = dragged_thresholds(point.x());
    pending_thresholds_ = final_value;
    dragged_handle_ = Handle::none;
    drag_joined_pair_ = false;
    // Once live values were sent, a final one follows even if the handle came back to its start,
    // so the owner learns that the drag ended.
    if (moved && (drag_reported_ || final_value != thresholds_)) {
        request_thresholds(final_value, true);
    }
    drag_reported_ = false;
    update_cursor(point);
    update();
    event->accept();
}

// Keys move just the selected half, so they can split a joined pair. Steps beyond a neighbour are
// cut in `thresholds_with_handle_value`; a key that changes nothing sends no report but is still
// accepted.
void BlendIfRangeEditorWidget::keyPressEvent(QKeyEvent* event) {
    const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
    const Handle handle = selected_handle_;
    int value = 0;
    switch (event->key()) {
        case Qt::Key_PageDown:
            select_relative_handle(1);
            event->accept();
            return;
        case Qt::Key_PageUp:
            select_relative_handle(-1);
            event->accept();
            return;
        case Qt::Key_Home:
            // Home and End go to the neighbouring threshold, not to the end of the ramp, unless
            // the handle is the outermost one on that side.
            value = minimum_for_handle(handle);
            break;
        case Qt::Key_End:
            value = maximum_for_handle(handle);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            value = handle_value(handle) + step;
            break;
        case Qt::Key_Left:
        case Qt::Key_Down:
            value = handle_value(handle) - step;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    const velmor::BlendIfThresholds result = thresholds_with_handle_value(handle, value);
    if (result != thresholds_) {
        request_thresholds(result, true);
    }
    event->accept();
}

}  // namespace velmor::ui
