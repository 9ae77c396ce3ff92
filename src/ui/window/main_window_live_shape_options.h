#pragma once

// The line, corner and polygon values of the selected shapes: which path and
// components the canvas selection designates, the live shape they hold, the
// Properties panel's live-shape section, the options bar's polygon and line
// fields shown from the selection, the arrowhead toggles applied to selected
// lines, and the note on inside strokes of lines. GUI thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/vector/live_shape.h"
#include "core/vector/vector_path.h"

class QWidget;

namespace velmor::ui {

class MainWindow;

// What the path tools' selection designates; exactly one id is set. A vector
// mask or document path target has groups; an empty list on a shape layer is
// the whole shape.
struct PathComponentTarget {
    std::optional<std::uint64_t> shape_layer_id;
    std::optional<std::uint64_t> mask_layer_id;
    std::optional<std::uint64_t> path_id;
    std::vector<std::int32_t> groups;
};

[[nodiscard]] std::optional<PathComponentTarget> path_component_target(const MainWindow& window);
// The path the target names in the active document; null when it is gone.
[[nodiscard]] const VectorPath* path_component_target_path(const MainWindow& window, const PathComponentTarget& target);
// The live shape of the target's single component; none for a vector mask, several components or a group whose
// outline no longer is its live shape.
[[nodiscard]] std::optional<LiveShapeParams> path_component_live_shape(const MainWindow& window,
                                                                       const PathComponentTarget& target);

// The Properties panel's live-shape section and the options bar's polygon fields from the current selection.
void refresh_properties_live_shape_panel(MainWindow& window);
// The options bar's polygon fields from `params` when it is a polygon, else from the canvas's polygon tool; the
// field whose own change is being applied keeps what is typed in it (the sides and star inset fields keep each other).
void show_polygon_options(MainWindow& window, const std::optional<LiveShapeParams>& params);
// The options-bar polygon field whose change is being applied to the selected polygon, or null; set only for the
// length of that apply.
[[nodiscard]] QObject* polygon_field_being_applied(const MainWindow& window);
void set_polygon_field_being_applied(const MainWindow& window, QObject* field);
// The line weight field and the arrowhead toggles from the first line among `layer_ids` (the weight marked mixed
// when a later line differs), else from the tool's stored values.
void sync_line_options_from_selection(MainWindow& window, const std::vector<std::uint64_t>& layer_ids);
// The corner radius of the selected rectangles and the weight of the selected lines, as continuing options-bar
// edits; nothing happens until the window has its continuing options-bar edit.
void apply_selected_shape_corner_radius(MainWindow& window, double radius);
void apply_selected_line_weight(MainWindow& window, double weight);
// One arrowhead of the selected lines on or off, one "Shape appearance" step.
void apply_selected_line_arrowhead(MainWindow& window, bool end, bool on);
// Says in the status bar why an inside stroke leaves a selected line as thick as its weight.
void note_inside_stroke_on_selected_lines(MainWindow& window);
// The window's widget of that object name, remembered after the first search (refreshes run often).
[[nodiscard]] QWidget* live_shape_field(const MainWindow& window, const char* name);
// What a refresh of the layer controls shows of the selection's lines and live shapes.
void refresh_live_shape_options(MainWindow& window);

}  // namespace velmor::ui
