// The canvas's reports of finished shape drags and committed paths, routed
// by the edit target and the tool mode to the vector mask, the work path or
// a shape layer (main_window_shape_layers.cpp).

#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/vector/live_shape.h"
#include "ui/appearance/shape_geometry.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Without an options bar or its shape tool options, default settings stand in, so callers need no
// null check.
[[nodiscard]] ShapeGeometrySettings geometry_settings(const MainWindow& window) {
    const OptionsBar* bar = options_bar_of(window);
    const ShapeToolOptions* options = bar != nullptr ? shape_tool_options_of(*bar) : nullptr;
    return options != nullptr ? options->geometry() : ShapeGeometrySettings{};
}

}  // namespace

// The edit target is asked before the tool mode: with the vector mask as target the subpaths go
// there even if the mode would choose the work path. Only mode 0 reaches the shape layer. Each
// branch returns, so the subpaths are moved out of the path just once.
void MainWindow::handle_vector_path_committed(CanvasWidget* canvas, VectorPath path, bool closed,
                                              VectorPathSource source) {
    Q_UNUSED(closed);
    if (!is_active_canvas(canvas) || !has_active_document() || path.subpaths.empty()) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (canvas->layer_edit_target() == LayerEditTarget::VectorMask) {
        canvas->add_subpaths_to_vector_mask(std::move(path.subpaths), translated("Add to vector mask"));
        return;
    }
    if (vector_tool_mode() != 0) {
        add_subpaths_to_work_path(*this, std::move(path.subpaths), std::nullopt);
        return;
    }
    // The %1 is still unfilled in the pattern that is handed on.
    const char* pattern = source == VectorPathSource::polygon        ? "Polygon %1"
                          : source == VectorPathSource::custom_shape ? "Custom Shape %1"
                                                                     : "Shape %1";
    // Stays empty for other sources, and also when the combo box is not found.
    std::string custom_shape_id;
    if (source == VectorPathSource::custom_shape) {
        if (const auto* combo = findChild<QComboBox*>(QStringLiteral("customShapeCombo"))) {
            custom_shape_id = combo->currentData(Qt::UserRole).toString().toStdString();
        }
    }
    create_or_extend_shape_layer(*this, std::move(path.subpaths), std::nullopt, translated(pattern),
                                 std::move(custom_shape_id));
}

void MainWindow::handle_vector_shape_drawn(CanvasWidget* canvas, LiveShapeKind kind, QRectF box, QPointF start,
                                           QPointF end) {
    if (!is_active_canvas(canvas) || !has_active_document()) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    // A line is judged by its length, since a level one has a box of no height: from (10, 10) to
    // (50, 10) the length is 40 and it passes. Other kinds need both sides at 1 or more, so a box
    // of 40 by 0.5 is dropped.
    if (kind == LiveShapeKind::line) {
        if (std::hypot(end.x() - start.x(), end.y() - start.y()) < 1.0) {
            return;
        }
    } else if (box.width() < 1.0 || box.height() < 1.0) {
        return;
    }
    const ShapeGeometrySettings options = geometry_settings(*this);
    LiveShapeParams params;
    params.kind = kind;
    params.resolution = document().print_settings().horizontal_resolution;
    if (kind == LiveShapeKind::line) {
        params.line_start = {start.x(), start.y()};
        params.line_end = {end.x(), end.y()};
        // A weight below 1 is raised to 1; 0.25 becomes 1, while 3 stays 3.
        params.line_weight = std::max(1.0, options.line_weight);
        params.arrow_start = options.arrow_start;
        params.arrow_end = options.arrow_end;
        give_line_arrowheads_default_size(params);
    } else {
        params.left = box.left();
        params.top = box.top();
        params.right = box.left() + box.width();
        params.bottom = box.top() + box.height();
        // Only a plain rectangle takes the corner radius. With 8 it turns into a rounded rectangle
        // whose corners all get 8; with 0 it stays a rectangle, and the other kinds ignore the
        // setting.
        if (kind == LiveShapeKind::rectangle && options.shape_corner_radius > 0) {
            params.kind = LiveShapeKind::rounded_rectangle;
            params.corner_radii.fill(static_cast<double>(options.shape_corner_radius));
        }
    }
    commit_live_shape(*this, std::move(params));
}

}  // namespace velmor::ui
