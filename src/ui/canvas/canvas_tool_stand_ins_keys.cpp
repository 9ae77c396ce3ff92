// Operations of the tools whose subsystems are not built yet, called by the
// key, double-click and focus handlers in their place: no lasso is ever
// active, and nudges move nothing. Each tool's own code replaces its
// entries here.

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

bool CanvasWidget::magnetic_lasso_active() const noexcept { return false; }

bool CanvasWidget::polygon_lasso_active() const noexcept { return false; }

void CanvasWidget::finish_magnetic_lasso(bool close) { Q_UNUSED(close); }

void CanvasWidget::cancel_magnetic_lasso() {}

void CanvasWidget::pop_magnetic_anchor() {}

void CanvasWidget::finish_polygon_lasso() {}

void CanvasWidget::cancel_polygon_lasso() {}

void CanvasWidget::pop_polygon_lasso_vertex() {}

QRegion CanvasWidget::move_active_layer_by(QPoint delta, std::uint64_t hold_token) {
    Q_UNUSED(delta);
    Q_UNUSED(hold_token);
    return QRegion();
}

}  // namespace velmor::ui
