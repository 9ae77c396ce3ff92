// Moving a text layer with the Type tool: a Control press on a text layer
// drags the whole layer; the first step that moves it records one "Move
// layer" undo step, and the end of the drag calls the hook the move was
// begun with, once.

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Either sign is enough: the layer's kind, or what layer_is_text finds.
[[nodiscard]] bool is_text(const Layer& layer) { return layer.kind() == LayerKind::text || layer_is_text(layer); }

[[nodiscard]] QRect qrect_of(const Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace

// The document position is floored, not truncated, to find its pixel: -0.5 belongs to pixel -1,
// while a plain cast would give 0 and hit the document's first column or row.
bool CanvasWidget::text_layer_move_target_at(QPoint canvas_point) const {
    if (document_ == nullptr) {
        return false;
    }
    const QPointF point = document_position_f(QPointF(canvas_point));
    return topmost_text_layer_at(QPoint(static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y())))) !=
           nullptr;
}

// False means that no move began, and on_end is then dropped uncalled. On true the canvas owns the
// hook until finish_text_layer_move runs it.
bool CanvasWidget::begin_text_layer_move(std::uint64_t layer_id, QPoint canvas_point, std::function<void()> on_end) {
    if (document_ == nullptr) {
        return false;
    }
    const Layer* layer = document_->find_layer(layer_id);
    if (layer == nullptr || !is_text(*layer)) {
        return false;
    }
    // The test takes the whole layer tree with the id, and it comes before the selection changes:
    // a refused press leaves the active layer as it was.
    if (velmor::layer_effectively_locks_position(document_->layers(), layer_id)) {
        show_layer_position_locked_message();
        return false;
    }
    if (document_->active_layer_id() != layer_id) {
        request_layer_selection({layer_id}, layer_id);
    }
    // The start is kept in document coordinates with nothing applied or recorded yet; each drag
    // step measures from it.
    text_layer_move_ = TextLayerMove{layer_id, document_position_f(QPointF(canvas_point)), QPoint(), false,
                                     std::move(on_end)};
    // The press may have landed on a child (the inline editor) that is gone now.
    setFocus(Qt::MouseFocusReason);
    // From here the mouse events come to the canvas, even when the press began on another widget.
    // finish_text_layer_move gives the grab back.
    grabMouse(Qt::SizeAllCursor);
    return true;
}

// True means the press is used up, which includes a press on a locked text layer:
// begin_text_layer_move shows its message and the Type tool does not act on the click as well.
bool CanvasWidget::press_text_layer_move(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !event.modifiers().testFlag(Qt::ControlModifier) ||
        tool_ != CanvasTool::Type || document_ == nullptr) {
        return false;
    }
    const QPointF point = document_position_f(event.position());
    const Layer* layer =
        topmost_text_layer_at(QPoint(static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y()))));
    if (layer == nullptr) {
        return false;
    }
    const QPoint canvas_point(static_cast<int>(std::lround(event.position().x())),
                              static_cast<int>(std::lround(event.position().y())));
    (void)begin_text_layer_move(layer->id(), canvas_point, {});
    return true;
}

void CanvasWidget::drag_text_layer_move(QPointF widget_position) {
    if (!text_layer_move_ || document_ == nullptr) {
        return;
    }
    TextLayerMove& move = *text_layer_move_;
    const QPointF travelled = document_position_f(widget_position) - move.start;
    const QPoint offset(static_cast<int>(std::lround(travelled.x())), static_cast<int>(std::lround(travelled.y())));
    const QPoint step = offset - move.applied;
    // Less than half a document pixel of new travel ends here, before the undo step, so a press
    // without movement leaves no history entry.
    if (step.isNull()) {
        return;
    }
    if (document_->find_layer(move.layer_id) == nullptr) {
        return;
    }
    if (!move.recorded) {
        // Set before the notification, so a drag step that arrives while it runs does not record a
        // second undo step.
        move.recorded = true;
        notify_before_edit(tr("Move layer"), 0);
    }
    // The undo snapshot may have waited for other work: look the layer up again.
    Layer* layer = document_ != nullptr ? document_->find_layer(move.layer_id) : nullptr;
    if (layer == nullptr) {
        return;
    }
    // Read before the bounds change: the repaint below needs the area the layer leaves as well as
    // the one it reaches.
    const QRect before = qrect_of(layer_render_bounds(*layer));
    const Rect bounds = layer->bounds();
    layer->set_bounds(Rect{bounds.x + step.x(), bounds.y + step.y(), bounds.width, bounds.height});
    // The bounds alone do not carry positions kept in the layer's metadata, so those take the same
    // step.
    translate_moved_layer_metadata(*layer, step.x(), step.y(), static_cast<int>(document_->width()),
                                   static_cast<int>(document_->height()));
    move.applied = offset;
    document_changed_effect_bounds(QRegion(before) + QRegion(qrect_of(layer_render_bounds(*layer))));
}

// Without a position the move ends where the last step left it. With one, a final step is applied
// first, while the move state still exists. Calling this with no move running does nothing.
void CanvasWidget::finish_text_layer_move(std::optional<QPointF> widget_position) {
    if (!text_layer_move_) {
        return;
    }
    if (widget_position) {
        drag_text_layer_move(*widget_position);
    }
    // Moved out before the reset destroys it, and called last, when the state is cleared and the
    // grab released. The hook may therefore begin another move without this function wiping it.
    std::function<void()> on_end = std::move(text_layer_move_->on_end);
    text_layer_move_.reset();
    // The grab may already have passed to another widget, which must keep it.
    if (QWidget::mouseGrabber() == this) {
        releaseMouse();
    }
    refresh_type_tool_cursor();
    if (on_end) {
        on_end();
    }
}

}  // namespace velmor::ui
