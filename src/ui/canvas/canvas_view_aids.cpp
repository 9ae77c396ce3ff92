// The view aids and input preferences the main window hands every canvas.

#include <algorithm>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"

namespace velmor::ui {

namespace {

// Stores the value; true when it changed.
template <typename T>
bool store(T& field, T value) {
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

}  // namespace

void CanvasWidget::set_rulers_visible(bool visible) {
    if (store(view_aids_.rulers_visible, visible)) {
        update();
    }
}

void CanvasWidget::set_ruler_unit(MeasurementUnit unit) {
    if (store(view_aids_.ruler_unit, unit)) {
        update();
    }
}

void CanvasWidget::set_show_outside_canvas(bool show) {
    if (store(show_outside_canvas_, show)) {
        ++outside_canvas_generation_;
        update();
    }
}

void CanvasWidget::set_grid_visible(bool visible) {
    if (store(view_aids_.grid_visible, visible)) {
        update();
    }
}

void CanvasWidget::set_pixel_grid_visible(bool visible) {
    if (store(pixel_grid_visible_, visible)) {
        update();
    }
}

void CanvasWidget::set_pixel_grid_min_zoom_percent(int percent) {
    if (store(pixel_grid_min_zoom_percent_, valid_pixel_grid_min_zoom_percent(percent))) {
        update();
    }
}

void CanvasWidget::set_painted_pixel_outline_visible(bool visible) {
    if (store(view_aids_.painted_pixel_outline_visible, visible)) {
        update();
    }
}

void CanvasWidget::set_painted_pixel_outline_style(const PaintedPixelOutlineStyle& style) {
    PaintedPixelOutlineStyle kept = style;
    kept.width = std::clamp(kept.width, 1, 10);
    if (kept.color.has_value()) {
        if (kept.color->isValid()) {
            kept.color->setAlpha(255);
        } else {
            kept.color.reset();
        }
    }
    if (store(view_aids_.painted_pixel_outline_style, std::move(kept))) {
        update();
    }
}

void CanvasWidget::set_guides_visible(bool visible) {
    if (store(view_aids_.guides_visible, visible)) {
        update();
    }
}

void CanvasWidget::set_guides_locked(bool locked) {
    view_aids_.guides_locked = locked;
}

void CanvasWidget::set_snap_enabled(bool enabled) { view_aids_.snap_enabled = enabled; }
void CanvasWidget::set_snap_to_guides(bool on) { view_aids_.snap_to_guides = on; }
void CanvasWidget::set_snap_to_grid(bool on) { view_aids_.snap_to_grid = on; }
void CanvasWidget::set_snap_to_document(bool on) { view_aids_.snap_to_document = on; }
void CanvasWidget::set_snap_to_layers(bool on) { view_aids_.snap_to_layers = on; }
void CanvasWidget::set_snap_to_selection(bool on) { view_aids_.snap_to_selection = on; }

void CanvasWidget::set_grid_subdivisions(int subdivisions) {
    if (store(grid_subdivisions_, std::clamp(subdivisions, 1, 64))) {
        update();
    }
}

void CanvasWidget::set_grid_style(int style) {
    if (store(grid_style_, style > 0 ? 1 : 0)) {
        update();
    }
}

void CanvasWidget::set_grid_color(const QColor& color) {
    if (store(view_aids_.grid_color, color)) {
        update();
    }
}

void CanvasWidget::set_guide_color(const QColor& color) {
    if (store(view_aids_.guide_color, color)) {
        update();
    }
}

void CanvasWidget::set_backdrop_color_override(std::optional<QColor> color) {
    if (color.has_value()) {
        if (color->isValid()) {
            color->setAlpha(255);
        } else {
            color.reset();
        }
    }
    if (store(view_aids_.backdrop_color_override, std::move(color))) {
        update();
    }
}

void CanvasWidget::set_target_path_visible(bool visible) {
    if (store(target_path_visible_, visible)) {
        update();
    }
}

void CanvasWidget::set_show_selection_edges(bool show) {
    if (store(view_aids_.show_selection_edges, show)) {
        update();
    }
}

void CanvasWidget::set_extras_covered(std::uint32_t covered) {
    if (store(extras_covered_, covered & kAllViewExtras)) {
        update();
    }
}

void CanvasWidget::set_vector_preview_enabled(bool enabled) {
    view_aids_.vector_preview_enabled = enabled;
    invalidate_vector_preview();
    update();
}

void CanvasWidget::set_pen_input_settings(PenInputSettings settings) {
    settings.pressure_size_min_percent = std::clamp(settings.pressure_size_min_percent, 1, 100);
    settings.pressure_opacity_min_percent = std::clamp(settings.pressure_opacity_min_percent, 1, 100);
    settings.tilt_min_roundness_percent = std::clamp(settings.tilt_min_roundness_percent, 1, 100);
    pen_input_settings_ = settings;
    // The brush reads pen modulation from its own record.
    pen_settings_.enabled = settings.enabled;
    pen_settings_.pressure_size = settings.pressure_size;
    pen_settings_.pressure_opacity = settings.pressure_opacity;
    pen_settings_.tilt_shape = settings.tilt_shape;
    pen_settings_.size_minimum = settings.pressure_size_min_percent;
    pen_settings_.opacity_minimum = settings.pressure_opacity_min_percent;
    pen_settings_.tilt_minimum_roundness = settings.tilt_min_roundness_percent;
    if (!settings.enabled) {
        pen_sample_.reset();
    }
}

void CanvasWidget::set_pen_button_action_callback(std::function<void(PenButtonAction)> callback) {
    pen_button_action_callback_ = std::move(callback);
}

}  // namespace velmor::ui
