// Points of a filter's parameters shown as draggable handles on the canvas.
// The dialog hands over the points and a callback; each drag step reports the
// new position, the last one marked final.

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// In widget pixels, so the grab area keeps its size on screen whatever the view scale; it reaches
// past the ring of radius 6 that is drawn.
constexpr double kHitRadius = 10.0;

// Rounds halves away from zero, so 10.5 becomes 11 and -0.5 becomes -1; a bare cast would cut both
// towards zero.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

}  // namespace

// Points are in document coordinates. A drag survives the swap only if its index exists in both
// the old and the new list: with handle 2 held and just two new points, the drag ends without a
// final callback.
void CanvasWidget::set_preview_point_handles(std::vector<QPointF> points, PreviewPointChanged callback) {
    const int active = preview_point_active_;
    if (active >= 0 && active < static_cast<int>(preview_point_handles_.size()) &&
        active < static_cast<int>(points.size())) {
        // An update from the dialog does not yank the handle from under the pointer.
        points[static_cast<std::size_t>(active)] = preview_point_handles_[static_cast<std::size_t>(active)];
    } else {
        preview_point_active_ = -1;
    }
    preview_point_handles_ = std::move(points);
    preview_point_changed_ = std::move(callback);
    update_tool_cursor();
    update();
}

void CanvasWidget::clear_preview_point_handles() {
    // Both are tested because a callback may be set with an empty list; with neither there is
    // nothing to repaint.
    if (preview_point_handles_.empty() && !preview_point_changed_) {
        return;
    }
    preview_point_handles_.clear();
    preview_point_changed_ = nullptr;
    preview_point_active_ = -1;
    update_tool_cursor();
    update();
}

QPointF CanvasWidget::preview_point_handle(int index) const {
    // A bad index yields (0, 0), which is also a valid handle position, so an index has to be
    // checked against the count beforehand.
    if (index < 0 || index >= preview_point_handle_count()) {
        return QPointF();
    }
    return preview_point_handles_[static_cast<std::size_t>(index)];
}

QPointF CanvasWidget::preview_point_handle_widget_position(int index) const {
    return widget_position_f(preview_point_handle(index));
}

int CanvasWidget::preview_point_handle_at(QPointF widget_point) const {
    int found = -1;
    // Starting at the radius lets one comparison do both jobs, limit and nearest. Ties go to the
    // later handle, which is painted on top: distances 7, 4 and 4 give index 2.
    double best = kHitRadius;
    for (int i = 0; i < preview_point_handle_count(); ++i) {
        const QPointF d = preview_point_handle_widget_position(i) - widget_point;
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= best) {
            best = distance;
            found = i;
        }
    }
    return found;
}

// True means the cursor has been set here; false leaves the choice to the caller. A running drag
// comes first, then hovering, then the tool.
bool CanvasWidget::apply_preview_point_cursor() {
    if (preview_point_handles_.empty()) {
        return false;
    }
    if (preview_point_active_ >= 0) {
        setCursor(Qt::ClosedHandCursor);
        return true;
    }
    // No event is at hand here, so the test relies on the position that press and move store.
    if (preview_point_handle_at(QPointF(last_widget_position_)) >= 0) {
        setCursor(Qt::OpenHandCursor);
        return true;
    }
    if (tool_ == CanvasTool::Zoom) {
        return false;  // the Zoom tool keeps its own cursor
    }
    setCursor(Qt::ArrowCursor);
    return true;
}

bool CanvasWidget::press_preview_point_handle(const QMouseEvent& event) {
    if (preview_point_handles_.empty() || event.button() != Qt::LeftButton) {
        return false;
    }
    const int index = preview_point_handle_at(event.position());
    if (index < 0) {
        return false;
    }
    preview_point_active_ = index;
    // Keeps the handle from jumping to the pointer: a handle at x 100 pressed at 97 gives +3, and
    // a move to 120 then puts it at 123.
    preview_point_grab_offset_ = preview_point_handle_widget_position(index) - event.position();
    last_widget_position_ = rounded(event.position());
    update_tool_cursor();
    update();
    return true;
}

bool CanvasWidget::move_preview_point_handle(const QMouseEvent& event, bool final) {
    if (preview_point_active_ < 0 || preview_point_active_ >= preview_point_handle_count()) {
        preview_point_active_ = -1;
        return false;
    }
    const int index = preview_point_active_;
    // The offset is in widget pixels, so it is added before the conversion to document
    // coordinates.
    const QPointF position = document_position_f(event.position() + preview_point_grab_offset_);
    preview_point_handles_[static_cast<std::size_t>(index)] = position;
    last_widget_position_ = rounded(event.position());
    if (final) {
        // Cleared before the callback runs, so that points set from inside the final callback are
        // taken as given instead of having the dragged one kept.
        preview_point_active_ = -1;
        update_tool_cursor();
    }
    update();
    // A copy: the callback may replace or clear the handles while it runs.
    if (const PreviewPointChanged callback = preview_point_changed_) {
        callback(index, position, final);
    }
    return true;
}

void CanvasWidget::draw_preview_point_handles(QPainter& painter) const {
    if (preview_point_handles_.empty()) {
        return;
    }
    const QColor dark(20, 23, 28, 210);
    const QColor light(245, 248, 252, 240);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < preview_point_handle_count(); ++i) {
        const QPointF centre = preview_point_handle_widget_position(i);
        const bool active = i == preview_point_active_;
        painter.setBrush(Qt::NoBrush);
        // Both rings share one radius, so the wider dark pen leaves a rim of (3.6 - 1.6) / 2 = 1
        // on each side of the light one, which keeps the handle visible on bright and dark images.
        painter.setPen(QPen(dark, 3.6));
        painter.drawEllipse(centre, 6.0, 6.0);
        painter.setPen(QPen(light, 1.6));
        painter.drawEllipse(centre, 6.0, 6.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark);
        // The held handle gets a bigger dot; its dark rim stays 1.2 wide in both states.
        const double outer = active ? 3.4 : 2.6;
        painter.drawEllipse(centre, outer, outer);
        painter.setBrush(light);
        const double inner = active ? 2.2 : 1.4;
        painter.drawEllipse(centre, inner, inner);
    }
    painter.restore();
}

}  // namespace velmor::ui
