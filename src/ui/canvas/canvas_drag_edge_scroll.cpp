// The canvas side of drag-edge auto-scroll: the scroll area from the view
// content rectangle, the clients for canvas drags (replayed through the move
// handler after each step) and for drags owned by widgets over the canvas.

#include <QMouseEvent>
#include <QPointingDevice>

#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Depth of the band in widget pixels, used on sides where the content reaches the widget's border.
constexpr double kEdgeBand = 16.0;

}  // namespace

// The start of a canvas scroll, its pointer source and the replay all ask this, so a drag that
// ends between two steps stops being scrolled and replayed.
bool CanvasWidget::edge_scroll_drag_active() const noexcept {
    // The Move tool's live layer drag; Free Transform and inline text editing join with their tools.
    return layer_move_drag_;
}

DragEdgeScrollReach CanvasWidget::drag_edge_scroll_reach() const noexcept {
    // Mode 2 is a drag owned by another widget, mode 1 a canvas drag and 0 none. Only an external
    // drag chooses its own reach.
    if (drag_edge_mode_ == 2) {
        return external_edge_scroll_reach_;
    }
    return DragEdgeScrollReach::WithinEdgeBand;
}

DragEdgeScrollArea CanvasWidget::drag_edge_scroll_area() const {
    const QRectF k = view_content_rect();
    const double w = width();
    const double h = height();
    // Where the content touches the widget's border the band reaches past it;
    // where a ruler or bar lies between them, the band is that ruler or bar.
    const auto axis = [](double start, double extent, double size, double& inner_low, double& inner_high,
                         double& outer_low, double& outer_high) {
        // With start 0, extent 800 and size 800, inner runs from 1 to 799 and outer from -15 to
        // 815, which makes 16 pixels on each side. With a ruler that moves start to 20, inner
        // begins at 20 and outer at 0, so the ruler is the band.
        const double end = start + extent;
        inner_low = start < 1.0 ? start + 1.0 : start;
        inner_high = size - end < 1.0 ? end - 1.0 : end;
        outer_low = start < 1.0 ? start + 1.0 - kEdgeBand : 0.0;
        outer_high = size - end < 1.0 ? end - 1.0 + kEdgeBand : size;
    };
    double il = 0, ih = 0, ol = 0, oh = 0, it = 0, ib = 0, ot = 0, ob = 0;
    axis(k.x(), k.width(), w, il, ih, ol, oh);
    axis(k.y(), k.height(), h, it, ib, ot, ob);
    DragEdgeScrollArea area;
    area.inner = QRectF(QPointF(il, it), QPointF(ih, ib));
    area.outer = QRectF(QPointF(ol, ot), QPointF(oh, ob));
    area.reach = drag_edge_scroll_reach();
    return area;
}

// Returns true only if the view really moved. Refused steps, a document that fits and a pan
// already at its limit all give false.
bool CanvasWidget::scroll_view_for_drag(QPointF step) {
    if (document_ == nullptr || document_->width() <= 0 || document_->height() <= 0 || width() < 1 ||
        height() < 1 || processing_wait_) {
        return false;
    }
    // The animation is finished first, so that the extent, the content rectangle and the pan below
    // belong to the final zoom.
    finish_zoom_animation();
    const QSizeF extent = view_transform().extent();
    const QRectF k = view_content_rect();
    QPointF s = step;
    // An axis on which the whole document fits does not scroll: an extent of 600 in a content
    // width of 800 drops the horizontal part and keeps the vertical one.
    if (extent.width() <= k.width()) {
        s.setX(0.0);
    }
    if (extent.height() <= k.height()) {
        s.setY(0.0);
    }
    if (s.isNull()) {
        return false;
    }
    const QPointF before = pan_;
    // The pan moves against the step, so a step to the right shifts the document left.
    // constrain_pan may take back part or all of it, hence the comparison with the earlier value.
    pan_ -= s;
    constrain_pan();
    if (pan_ == before) {  // a fuzzy comparison
        return false;
    }
    ++edge_scroll_count_;
    update();
    notify_view_changed();
    return true;
}

void CanvasWidget::sync_canvas_drag_edge_scroll(const QMouseEvent* event) {
    // A null event carries no new pointer data, so during a live drag it leaves a running scroll
    // as it is. Without a drag it falls through to the stop below.
    if (edge_scroll_drag_active() && event == nullptr) {
        return;
    }
    if (edge_scroll_drag_active() && event->buttons() != Qt::NoButton) {
        edge_scroll_drag_event_ =
            RecordedDragEvent{event->position(), event->globalPosition(), event->buttons(), event->modifiers()};
        // A scroller already running for this drag is only told of the move; the recorded event
        // above gives it the new position. An idle one is begun again.
        if (drag_edge_mode_ == 1 && drag_edge_scroller_.state() != DragEdgeScrollState::Idle) {
            drag_edge_scroller_.pointer_moved();
            return;
        }
        drag_edge_mode_ = 1;
        // Leftovers of an external drag are dropped, so its callback cannot be run on behalf of
        // the canvas drag.
        external_edge_scroll_callback_ = nullptr;
        external_edge_scroll_reach_ = DragEdgeScrollReach::WithinEdgeBand;
        DragEdgeScroller::Client client;
        client.area = [this] { return drag_edge_scroll_area(); };
        // An empty result tells the scroller that the drag is gone. A move still waiting to be
        // handled is newer than the recorded event, so its position wins.
        client.pointer_position = [this]() -> std::optional<QPointF> {
            if (!edge_scroll_drag_active()) {
                return std::nullopt;
            }
            return pending_drag_move_.present ? pending_drag_move_.position : edge_scroll_drag_event_.position;
        };
        client.scroll_by = [this](QPointF step) { return scroll_view_for_drag(step); };
        client.after_scroll = [this](QPointF) { replay_drag_move_after_edge_scroll(); };
        drag_edge_scroller_.begin(std::move(client));
        return;
    }
    // Only a canvas drag is stopped here. Plain mouse moves must not end a scroll that an external
    // drag has started.
    if (drag_edge_mode_ == 1) {
        drag_edge_mode_ = 0;
        external_edge_scroll_callback_ = nullptr;
        external_edge_scroll_reach_ = DragEdgeScrollReach::WithinEdgeBand;
        drag_edge_scroller_.stop();
    }
}

// After a step the resting pointer lies over another document point, so the last move is sent
// through the handler again to let the dragged layer follow.
void CanvasWidget::replay_drag_move_after_edge_scroll() {
    if (!edge_scroll_drag_active()) {
        return;
    }
    // The waiting move becomes the recorded one and is then cleared, because the replay delivers
    // it and it must not be handled a second time.
    if (pending_drag_move_.present) {
        edge_scroll_drag_event_ = RecordedDragEvent{pending_drag_move_.position, pending_drag_move_.global_position,
                                                    pending_drag_move_.buttons, pending_drag_move_.modifiers};
        pending_drag_move_ = PendingDragMove{};
        deferred_stroke_positions_.clear();
    }
    // A move event has no causing button, so that argument is NoButton; the held buttons go in the
    // next one, where the handler sees the drag as still pressed.
    QMouseEvent replay(QEvent::MouseMove, edge_scroll_drag_event_.position, edge_scroll_drag_event_.global_position,
                       Qt::NoButton, edge_scroll_drag_event_.buttons, edge_scroll_drag_event_.modifiers,
                       QPointingDevice::primaryPointingDevice());
    // The earlier value is restored instead of false, so a nested replay does not clear the flag
    // for the outer one.
    const bool was_replaying = replaying_drag_move_;
    replaying_drag_move_ = true;
    mouseMoveEvent(&replay);
    replaying_drag_move_ = was_replaying;
}

void CanvasWidget::end_drag_edge_scroll() {
    drag_edge_mode_ = 0;
    external_edge_scroll_callback_ = nullptr;
    external_edge_scroll_reach_ = DragEdgeScrollReach::WithinEdgeBand;
    drag_edge_scroller_.stop();
}

// Call this for each move of the external drag: pointer, reach and callback are replaced every
// time, but the scroller is begun only if it is not already running for such a drag. A callback
// that returns false ends the scroll.
void CanvasWidget::track_external_drag_edge_scroll(QPointF global_position, DragEdgeScrollReach reach,
                                                   std::function<bool(QPointF)> continue_callback) {
    // Kept in widget coordinates, the space of the scroll area; the callback gets it mapped back
    // to global ones.
    external_edge_scroll_pointer_ = mapFromGlobal(global_position);
    external_edge_scroll_reach_ = reach;
    external_edge_scroll_callback_ = std::move(continue_callback);
    if (drag_edge_mode_ == 2 && drag_edge_scroller_.state() != DragEdgeScrollState::Idle) {
        drag_edge_scroller_.pointer_moved();
        return;
    }
    drag_edge_mode_ = 2;
    DragEdgeScroller::Client client;
    client.area = [this] { return drag_edge_scroll_area(); };
    client.pointer_position = [this]() -> std::optional<QPointF> {
        // The callback doubles as the sign that the external drag is alive, so clearing it ends
        // the pointer source.
        if (!external_edge_scroll_callback_) {
            return std::nullopt;
        }
        return external_edge_scroll_pointer_;
    };
    client.scroll_by = [this](QPointF step) { return scroll_view_for_drag(step); };
    client.after_scroll = [this](QPointF pointer) {
        if (!external_edge_scroll_callback_) {
            return;
        }
        // A copy is called because the callback may itself end the drag, which clears the member.
        // The mode is tested afterwards so that a canvas drag begun in the meantime is not
        // stopped.
        const std::function<bool(QPointF)> callback = external_edge_scroll_callback_;
        if (!callback(mapToGlobal(pointer)) && drag_edge_mode_ == 2) {
            end_drag_edge_scroll();
        }
    };
    drag_edge_scroller_.begin(std::move(client));
}

void CanvasWidget::end_external_drag_edge_scroll() {
    // A widget that reports its end late must not stop a canvas drag that has taken over.
    if (drag_edge_mode_ == 2) {
        end_drag_edge_scroll();
    }
}

}  // namespace velmor::ui
