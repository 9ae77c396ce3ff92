// A Type or Type Mask click or drag on the canvas asks for new text: a click
// on a path starts text on that path, a click inside a closed path area text
// in it, a drag box text, any other click point text. A drag that began on
// a text layer selects in the editor it opened.

#include "ui/window/main_window.h"

#include <optional>

#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

void MainWindow::install_text_requested_callback(CanvasWidget& canvas) {
    canvas.set_text_requested_callback([this, &canvas](QPoint point, QRect box) {
        std::optional<TextPathFrame> path;
        std::optional<VectorPath> area;
        if (!box.isValid()) {
            path = canvas.text_path_at(canvas.text_press_position().value_or(QPointF(point)));
            if (!path) {
                area = canvas.text_area_at(point);
            }
        }
        add_text_at(point, box, true, std::move(area), std::nullopt, std::move(path));
    });
    canvas.set_text_entry_selection_drag_callback([this, &canvas](QPointF point, bool begin) {
        return &canvas == active_canvas_ && extend_text_entry_selection(point, begin);
    });
}

}  // namespace velmor::ui
