// The Type and Type Mask tools on the canvas: a press starts a text-box
// drag; its release hands the window a point and, for a box of at least
// 16 x 16 document pixels, the box. A press on a text layer opens it at once.

#include <QMouseEvent>

#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"

namespace velmor::ui {

namespace {

constexpr int kMinimumTextBoxSide = 16;

}  // namespace

void CanvasWidget::set_text_requested_callback(std::function<void(QPoint, QRect)> callback) {
    text_requested_callback_ = std::move(callback);
}

void CanvasWidget::set_text_entry_selection_drag_callback(std::function<bool(QPointF, bool)> callback) {
    text_entry_selection_drag_callback_ = std::move(callback);
}

bool CanvasWidget::press_type_tool(const QMouseEvent& event, QPoint document_point) {
    if (press_text_layer_move(event)) {
        return true;  // Control on a text layer moves it
    }
    if (event.button() != Qt::LeftButton) {
        return false;
    }
    if (text_editor_open_at_press_) {
        return true;  // the press only ended the open edit
    }
    if (tool_ == CanvasTool::Type && document_ != nullptr) {
        if (const Layer* layer = topmost_text_layer_at(document_point)) {
            if (layer_effectively_locks_image_pixels(*layer)) {
                show_layer_pixels_locked_message();
            } else {
                open_text_layer_at_press(layer->id(), document_point, event.position());
                // The press placed the caret; a drag from it selects.
                if (text_entry_selection_drag_callback_) {
                    const auto drag = text_entry_selection_drag_callback_;
                    text_entry_selection_drag_ = drag(event.position(), true);
                }
            }
            update();
            return true;
        }
    }
    type_press_modifiers_ = event.modifiers();
    type_box_drag_ = TypeBoxDrag{true, document_point, document_point, document_position_f(event.position())};
    update();
    return true;
}

void CanvasWidget::open_text_layer_at_press(std::uint64_t layer_id, QPoint document_point, QPointF position) {
    if (document_->active_layer_id() != layer_id) {
        request_layer_selection({layer_id}, layer_id);
    }
    if (!text_requested_callback_) {
        return;
    }
    const auto callback = text_requested_callback_;
    text_press_position_ = document_position_f(position);
    callback(document_point, QRect());
    text_press_position_.reset();
}

void CanvasWidget::update_type_box_drag(QPoint document_point) {
    type_box_drag_.end = document_point;
    update();
}

void CanvasWidget::finish_type_box_drag(QPoint document_point) {
    const TypeBoxDrag drag = type_box_drag_;
    type_box_drag_ = TypeBoxDrag{};
    const QRect box = normalized_rect(drag.start, document_point);
    const bool is_box = box.width() >= kMinimumTextBoxSide && box.height() >= kMinimumTextBoxSide;
    const QRect requested = is_box ? box : QRect();
    const QPoint point = is_box ? box.topLeft() : drag.start;
    update();
    if (!text_requested_callback_) {
        return;
    }
    const auto callback = text_requested_callback_;
    text_press_position_ = drag.press_position;
    callback(point, requested);
    text_press_position_.reset();
}

}  // namespace velmor::ui
