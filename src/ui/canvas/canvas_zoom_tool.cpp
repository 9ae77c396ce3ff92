// The Zoom and Hand tools' view gestures: zoom clicks along the zoom ladder
// about the nearest point of the document, the zoom marquee and its preview,
// the scrubby zoom drag, and panning that follows global pointer positions.

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"

namespace velmor::ui {

namespace {

// A press fills zoom_tool_press_, moves update it, and the release takes a copy, clears it and
// decides between marquee and ladder click. Scrubby presses zoom during the move instead, about an
// anchor fixed at the press. The marquee keeps its corners in document coordinates, and the
// preview maps them back to the widget at each paint. Panning has its own state in pan_drag_,
// which begin_pan_at_global_position() must activate before the other pan calls have any effect.
constexpr int kDragStartWidgetPixels = 8;

[[nodiscard]] QPoint rounded(QPointF p) {
    // Rounds halves away from zero, where a bare cast would truncate: 2.6 becomes 3, not 2.
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

}  // namespace

void CanvasWidget::set_zoom_tool_zooms_out(bool zooms_out) {
    if (zooms_out == zoom_tool_zooms_out_) {
        return;
    }
    zoom_tool_zooms_out_ = zooms_out;
    if (tool_ == CanvasTool::Zoom) {
        update_tool_cursor();
        update();
    }
}

bool CanvasWidget::zoom_tool_zoom_out_active(Qt::KeyboardModifiers modifiers) const {
    // The modifier flips the option instead of forcing a direction: with zooming out set, holding
    // it zooms in.
    return zoom_tool_zooms_out_ != tool_modifier_held(ToolModifierRole::ZoomOut, CanvasTool::Zoom, modifiers);
}

QPointF CanvasWidget::zoom_click_anchor(QPointF widget_point) const {
    if (document_ == nullptr) {
        return widget_point;
    }
    const double w = document_->width();
    const double h = document_->height();
    // An unrotated document is a box in the widget, so the point is clamped there: with the
    // document spanning x 100 to 500, a click at 50 anchors at 100. The max() keeps the upper
    // bound from falling below the lower, which std::clamp requires.
    if (view_axis_aligned()) {
        const QPointF a = widget_position_f(QPointF(0.0, 0.0));
        const QPointF b = widget_position_f(QPointF(w, h));
        return QPointF(std::clamp(widget_point.x(), a.x(), std::max(a.x(), b.x())),
                       std::clamp(widget_point.y(), a.y(), std::max(a.y(), b.y())));
    }
    // Otherwise the document's edges do not follow the widget axes, so the clamp is done in
    // document space and mapped back.
    const QPointF d = document_position_f(widget_point);
    return widget_position_f(QPointF(std::clamp(d.x(), 0.0, w), std::clamp(d.y(), 0.0, h)));
}

void CanvasWidget::zoom_click_step(QPointF widget_point, bool zoom_out) {
    if (document_ == nullptr) {
        return;
    }
    const double v = view_zoom();
    const double target = next_zoom_ladder_step(v, !zoom_out);
    // The factor below divides by v, so a zero, negative or non-finite zoom is replaced by the
    // ladder value directly, without an anchor.
    if (!(v > 0.0) || !std::isfinite(v)) {
        set_view_zoom(target);
        return;
    }
    zoom_at_widget_point(zoom_click_anchor(widget_point), target / v);
}

void CanvasWidget::apply_zoom_drag_step(double delta) {
    if (std::abs(delta) >= 0.001) {
        // Exponential steps multiply, so many small moves equal one large one within the zoom
        // limits: 70 pixels right roughly doubles the zoom, 70 left halves it.
        zoom_at_widget_point(zoom_drag_.anchor, std::pow(1.01, delta));
    }
}

QPoint CanvasWidget::clamped_zoom_document_point(QPoint document_point) const {
    if (document_ == nullptr) {
        return document_point;
    }
    // Yields a pixel index, so the last valid column is width - 1; the inner max() keeps the range
    // valid for an empty document.
    return QPoint(std::clamp(document_point.x(), 0, std::max(document_->width() - 1, 0)),
                  std::clamp(document_point.y(), 0, std::max(document_->height() - 1, 0)));
}

void CanvasWidget::press_zoom_tool(const QMouseEvent& event, QPoint document_point) {
    if (event.button() != Qt::LeftButton || document_ == nullptr) {
        return;
    }
    zoom_tool_press_ = ZoomToolPress{};
    zoom_tool_press_.held = true;
    // Copied at the press, so changing the setting while the button is held does not switch the
    // gesture midway.
    zoom_tool_press_.scrubby = zoom_scrubby_;
    zoom_tool_press_.start = clamped_zoom_document_point(document_point);
    zoom_tool_press_.end = zoom_tool_press_.start;
    if (zoom_tool_press_.scrubby) {
        zoom_drag_.anchor = zoom_click_anchor(event.position());
        zoom_tool_press_.last = event.position();
    }
    emit_info_for_widget_position(rounded(event.position()));
    update();
}

void CanvasWidget::move_zoom_tool_press(const QMouseEvent& event) {
    if (document_ == nullptr) {
        return;
    }
    const QPointF position = event.position();
    if (zoom_tool_press_.scrubby) {
        if (!zoom_tool_press_.moved) {
            const QPointF d = position - zoom_tool_press_.last;
            // Until the threshold is crossed, last stays at the press position, so the first zoom
            // step covers the whole distance so far. Vertical travel counts here but adds no zoom:
            // 8 pixels straight down start a drag of factor 1.
            if (std::abs(d.x()) + std::abs(d.y()) < kDragStartWidgetPixels) {
                emit_info_for_widget_position(rounded(position));
                return;
            }
            zoom_tool_press_.moved = true;
        }
        apply_zoom_drag_step(position.x() - zoom_tool_press_.last.x());
        zoom_tool_press_.last = position;
    } else {
        zoom_tool_press_.end = clamped_zoom_document_point(document_position(rounded(position)));
        update();
    }
    emit_info_for_widget_position(rounded(position));
}

void CanvasWidget::release_zoom_tool_press(const QMouseEvent& event) {
    const ZoomToolPress press = zoom_tool_press_;
    // Cleared before any branch, so every exit leaves no press held and the preview stops drawing.
    zoom_tool_press_ = ZoomToolPress{};
    // The moves have already zoomed; a scrubby press that never passed the threshold goes on and
    // can act as a click.
    if (press.scrubby && press.moved) {
        return;
    }
    if (document_ == nullptr) {
        return;
    }
    const QPoint point = rounded(event.position());
    const QPoint end = clamped_zoom_document_point(document_position(point));
    const bool zoom_out = zoom_tool_zoom_out_active(event.modifiers());
    const QRect r = QRect(press.start, end).normalized();
    // The distance is taken from the clamped start, so a plain click well outside the document can
    // count as dragged. Its start and end are then the same pixel, and the 1 by 1 rectangle fails
    // the size test, leaving a ladder click.
    const bool dragged = (point - widget_position(press.start)).manhattanLength() >= kDragStartWidgetPixels;
    if (dragged && !zoom_out && (r.width() >= 2 || r.height() >= 2)) {
        zoom_to_document_rect(r);
    } else {
        zoom_click_step(event.position(), zoom_out);
    }
    emit_info_for_widget_position(point);
    update();
}

void CanvasWidget::draw_zoom_preview(QPainter& painter) const {
    // No marquee is shown while zooming out, matching the release, which then takes a ladder step.
    // Painting has no mouse event, so the modifiers come from the application.
    if (!zoom_tool_press_.held || zoom_tool_press_.scrubby ||
        zoom_tool_zoom_out_active(QGuiApplication::keyboardModifiers())) {
        return;
    }
    const QRect rect = QRect(widget_position(zoom_tool_press_.start), widget_position(zoom_tool_press_.end))
                           .normalized();
    if (rect.width() <= 1 && rect.height() <= 1) {
        return;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(65, 135, 220, 35));
    painter.drawRect(rect);
    painter.setBrush(Qt::NoBrush);
    const int phase = selection_dash_offset();
    // The dashes repeat every 8 units, so an offset of 4 puts the dark dashes in the gaps of the
    // light ones and the outline shows on any background.
    for (const auto& [color, offset] : {std::pair{QColor(15, 18, 22), phase + 4}, std::pair{QColor(248, 250, 253), phase}}) {
        QPen pen(color, 1.0, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
        pen.setCosmetic(true);
        pen.setDashPattern({4.0, 4.0});
        pen.setDashOffset(offset);
        painter.setPen(pen);
        painter.drawRect(rect);
    }
    painter.restore();
}

bool CanvasWidget::begin_pan_at_global_position(QPoint global_position) {
    // Returns whether a pan started; an empty document refuses it and leaves the cursor alone.
    if (document_ == nullptr || document_->width() <= 0 || document_->height() <= 0) {
        return false;
    }
    clear_move_hover_outline();
    const QPointF point = mapFromGlobal(QPointF(global_position));
    pan_drag_ = PanDrag{true, point, pan_};
    setCursor(Qt::ClosedHandCursor);
    return true;
}

bool CanvasWidget::pan_to_global_position(QPoint global_position) {
    if (!pan_drag_.active) {
        return false;
    }
    clear_move_hover_outline();
    const QPointF point = mapFromGlobal(QPointF(global_position));
    const QPointF step = point - pan_drag_.start_position;
    const QPointF before = pan_;
    // Moves in whole pixels: a step of 2.6 pans by 3.
    pan_ += QPointF(std::round(step.x()), std::round(step.y()));
    constrain_pan();
    // Rebasing on each call means that after constrain_pan() has stopped the view at a limit,
    // reversing the pointer moves it at once instead of first undoing the overshoot. The return
    // value reports an active pan, not a changed view.
    pan_drag_.start_position = point;
    pan_drag_.start_pan = pan_;
    if (pan_ != before) {
        update();
        notify_view_changed();
    }
    return true;
}

bool CanvasWidget::end_pan() {
    if (!pan_drag_.active) {
        return false;
    }
    pan_drag_.active = false;
    unsetCursor();
    update_tool_cursor();
    return true;
}

void CanvasWidget::set_spacebar_panning(bool on) {
    if (on == spacebar_panning_) {
        return;
    }
    spacebar_panning_ = on;
    // During a drag the closed hand stays; end_pan() refreshes the cursor afterwards.
    if (!pan_drag_.active) {
        update_tool_cursor();
    }
    invalidate_brush_overlay();
}

}  // namespace velmor::ui
