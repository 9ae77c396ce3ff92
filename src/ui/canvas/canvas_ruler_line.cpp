// The Ruler's measuring line: the canvas only keeps it; the window measures
// it for the options bar through the ruler hook.

#include <utility>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

void CanvasWidget::set_ruler_line(std::optional<RulerLine> line) {
    ruler_line_ = std::move(line);
    update();
    if (ruler_changed_callback_) {
        ruler_changed_callback_();
    }
}

void CanvasWidget::clear_ruler_line() {
    if (ruler_line_.has_value()) {
        set_ruler_line(std::nullopt);
    }
}

void CanvasWidget::set_ruler_changed_callback(std::function<void()> callback) {
    // The old hook is released before the new one is stored.
    ruler_changed_callback_ = nullptr;
    ruler_changed_callback_ = std::move(callback);
}

}  // namespace velmor::ui
