// The runner's vector hands: the new-shape appearance the window gives the
// next shape layer, a two-colour gradient paint for it, and one shape layer
// drawn by a Shape-mode drag through the window's own shape commands.

#include <QCoreApplication>

#include <algorithm>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

namespace {

[[nodiscard]] RgbColor rgb_of(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
}

}  // namespace

void StressTestRunner::set_vector_appearance(const VectorFill& fill, bool stroke, double stroke_width,
                                             const QColor& stroke_color) {
    const OptionsBar* bar = options_bar_of(window_);
    VectorPaintOptions* options = bar != nullptr ? vector_paint_options_of(*bar) : nullptr;
    if (options == nullptr) {
        return;
    }
    VectorFill stroke_paint;
    stroke_paint.kind = VectorFillKind::solid;
    stroke_paint.color = rgb_of(stroke_color);
    // Quietly: the bar and its swatches keep showing what they showed; the
    // next shape the window makes takes these.
    options->show_settings_quietly([&](VectorPaintSettings& settings) {
        settings.fill = fill;
        settings.stroke_enabled = stroke;
        settings.stroke_width = stroke_width;
        settings.dash_preset = StrokeDashPreset::solid;
        settings.stroke_paint = stroke_paint;
    });
}

VectorFill StressTestRunner::gradient_vector_fill(const QColor& first, const QColor& second, float angle) {
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    GradientDefinition& definition = fill.gradient.definition;
    definition.color_stops = {GradientColorStop{0.0f, rgb_of(first), 0.5f},
                              GradientColorStop{1.0f, rgb_of(second), 0.5f}};
    definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    fill.gradient.angle_degrees = angle;
    return fill;
}

std::uint64_t StressTestRunner::draw_vector_shape(CanvasTool tool, const QRect& rect, const VectorFill& fill,
                                                  bool stroke, double stroke_width, const QColor& stroke_color,
                                                  const QString& name, int corner_radius) {
    window_.activate_tool(tool);
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_vector_tool_mode(0);
    }
    set_vector_appearance(fill, stroke, stroke_width, stroke_color);
    if (const OptionsBar* bar = options_bar_of(window_)) {
        if (ShapeToolOptions* shapes = shape_tool_options_of(*bar)) {
            shapes->set_shape_corner_radius_quietly(corner_radius);
        }
    }
    // With the active shape's path targeted its box takes a press inside it
    // (a move, not a new shape); untargeted, the drag draws as a user's does.
    handle_paths_panel_deselect(window_);
    shape_drag(rect.topLeft(), QPoint(rect.x() + rect.width() - 1, rect.y() + rect.height() - 1));
    if (!window_.has_active_document()) {
        return 0;
    }
    if (!name.isEmpty()) {
        rename_active_layer_to(name);
    }
    return window_.document().active_layer_id().value_or(0);
}

}  // namespace velmor::ui
