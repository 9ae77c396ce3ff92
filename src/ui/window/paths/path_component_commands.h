#pragma once

// The commands on the shapes (path components) and selected points of the path
// the path tools edit: their Layer > Shape entries, which of them are enabled
// and why the others are not, and the four point commands. GUI thread only;
// each does nothing without a document.

#include <QString>

#include <vector>

#include "core/vector/shape_component_colors.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_path_tools.h"

class QMenu;

namespace velmor::ui {

class CanvasWidget;
class MainWindow;

// A path command may start: a canvas and a document, and no preview dialog holds editing (else its message shows).
[[nodiscard]] bool path_command_may_start(MainWindow& window);
// Creates the entries once, after the shape-combine entries of `menu`.
void create_path_component_actions(MainWindow& window, QMenu* menu);
// Enables the entries and the options bar's Merge and Split buttons and sets why the others are disabled.
void refresh_path_edit_action_states(MainWindow& window);
// Cut and copy would take selected shapes: a path tool holds shapes of a usable path.
[[nodiscard]] bool path_component_clipboard_active(const MainWindow& window);
// One point command (0 break at point, 1 join end points, 2 merge points, 3 delete segment).
void run_path_point_command(MainWindow& window, int command);
// The distinct shape-group numbers of the path in the order of their first subpath.
[[nodiscard]] std::vector<int> all_groups(const VectorPath& path);
// Shape commands take any target but none and a text area's outline.
[[nodiscard]] bool path_edit_target_usable(PathEditTargetKind kind);
// Why the selected shapes cannot take a colour of their own; empty when they can.
[[nodiscard]] QString shape_color_refusal_sentence(ShapeRecolorOutcome code);
// The canvas a shape command works on, a running free transform committed first; null when the command cannot
// start, after saying why (`refusal_of`, when given, answers "-" or a sentence for a refusal).
[[nodiscard]] CanvasWidget* start_shape_command(MainWindow& window, QString (*refusal_of)(const MainWindow&));
// Enables the four combine entries (selected shape layers that combine, or two shapes selected on the canvas)
// and the shape attribute entries; the second then refreshes the path component entries too.
void refresh_shape_layer_action_states(MainWindow& window);
void refresh_combine_shapes_action_states(MainWindow& window);
// Combine Shapes: the selected shape layers into the lowest of them, or, when they do not qualify and two or more
// shapes are selected on the canvas, those shapes inside their path; one undo step labelled after the operation.
void combine_selected_shape_layers(MainWindow& window, PathCombineOp operation);

// Why Merge Shapes or Split Shapes cannot run now: empty when it can, "-" without a canvas or a document.
// The split answer is kept while the path and the selected shapes stay the same.
[[nodiscard]] QString merge_shapes_refusal(const MainWindow& window);
[[nodiscard]] QString split_shapes_refusal(const MainWindow& window);
// Merge Shapes: the selected shapes (all of the path without a selection, or several whole shape layers first
// combined into one) as one outline; Split Shapes: one shape per separate outline. One step each.
void merge_selected_path_components(MainWindow& window);
void split_selected_path_components(MainWindow& window);
// Simplify Path...: refits the targeted path with fewer anchors under a live preview, one "Simplify path" step.
void simplify_target_path(MainWindow& window);

}  // namespace velmor::ui
