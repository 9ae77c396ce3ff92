/*
 * Scrolls the view in timed steps while a drag is held beyond the inner area. begin() stores the
 * client's callbacks, pointer_moved() starts or stops the timer according to the pointer, and each
 * timeout runs step(), which asks for position and area afresh. Scrolling thus continues while the
 * pointer rests.
 */
#include "ui/canvas/drag_edge_scroller.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui {

namespace {

constexpr int kStepIntervalMs = 25;

[[nodiscard]] double axis_step(double p, double low, double extent) noexcept {
    double depth = 0.0;
    if (p < low) {
        depth = p - low;
    } else if (p >= low + extent) {
        // The far edge itself counts as outside, and the added 1 gives it a depth other than zero.
        depth = p - (low + extent) + 1.0;
    }
    if (depth == 0.0) {
        return 0.0;
    }
    // Speed grows with distance up to a limit: 10 units out gives 9 per step, and 28 or more gives
    // 18.
    const double speed = std::min(4.0 + std::abs(depth) / 2.0, 18.0);
    return depth < 0.0 ? -speed : speed;
}

}  // namespace

QPointF drag_edge_scroll_step(const DragEdgeScrollArea& area, QPointF point) noexcept {
    const QRectF& inner = area.inner;
    if (!(inner.width() > 0.0) || !(inner.height() > 0.0)) {
        return QPointF();
    }
    if (area.reach == DragEdgeScrollReach::WithinEdgeBand) {
        const QRectF& outer = area.outer;
        if (!(outer.width() > 0.0) || !(outer.height() > 0.0) || point.x() < outer.x() ||
            point.x() >= outer.x() + outer.width() || point.y() < outer.y() ||
            point.y() >= outer.y() + outer.height()) {
            return QPointF();
        }
    }
    return QPointF(axis_step(point.x(), inner.x(), inner.width()), axis_step(point.y(), inner.y(), inner.height()));
}

DragEdgeScroller::DragEdgeScroller() {
    timer_.setInterval(kStepIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
}

void DragEdgeScroller::begin(Client client) {
    client_ = std::move(client);
    pointer_moved();
}

void DragEdgeScroller::pointer_moved() {
    if (!client_) {
        return;
    }
    const std::optional<QPointF> p = client_->pointer_position();
    if (!p) {
        stop();
        return;
    }
    set_armed(!drag_edge_scroll_step(client_->area(), *p).isNull());
}

bool DragEdgeScroller::step() {
    if (!client_) {
        set_armed(false);
        return false;
    }
    // A copy: the callbacks may stop or replace the scroller meanwhile.
    const Client client = *client_;
    const std::optional<QPointF> p = client.pointer_position();
    if (!p) {
        stop();
        return false;
    }
    const QPointF s = drag_edge_scroll_step(client.area(), *p);
    // Only disarms when nothing can scroll; the client stays, so a later pointer_moved() can arm
    // it again.
    if (s.isNull() || !client.scroll_by(s)) {
        set_armed(false);
        return false;
    }
    client.after_scroll(*p);
    return true;
}

void DragEdgeScroller::stop() {
    // Dropping the client ends the drag, and further moves do nothing until the next begin().
    client_.reset();
    set_armed(false);
}

void DragEdgeScroller::set_armed(bool armed) {
    armed_ = armed;
    if (armed_ && timer_enabled_) {
        // Restarting a running timer on every move would keep putting off its timeout.
        if (!timer_.isActive()) {
            timer_.start();
        }
    } else {
        timer_.stop();
    }
}

DragEdgeScrollState DragEdgeScroller::state() const noexcept {
    if (!client_) {
        return DragEdgeScrollState::Idle;
    }
    return armed_ ? DragEdgeScrollState::Armed : DragEdgeScrollState::Tracking;
}

void DragEdgeScroller::set_timer_enabled_for_testing(bool enabled) {
    timer_enabled_ = enabled;
    // Applies the new setting to the timer at once, leaving the armed state as it is.
    set_armed(armed_);
}

bool DragEdgeScroller::step_for_testing() { return armed_ && step(); }

}  // namespace velmor::ui
