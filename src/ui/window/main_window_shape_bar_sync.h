#pragma once

// The shape tools' options bar kept in step with the selection and the tool:
// the selected shapes' fill, stroke, dashes and corner radius copied into the
// bar (mixed values marked), the swatch icons, the draw mode buttons, the
// state that decides the bar's rows, the Shape Appearance button, the point
// count chip, and the style the canvas paints pixel shapes with, sent only
// when it changed. Nothing here changes the document. GUI thread only.

#include <QIcon>

#include <optional>
#include <string>

#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/shape_tool_settings.h"

class QToolButton;

namespace velmor {
class Layer;
}

namespace velmor::ui {

class CanvasWidget;
class MainWindow;

// A path component target exists.
[[nodiscard]] bool vector_shape_size_controls_live(const MainWindow& window);
// Updates the remembered bar state and the shape width and height fields;
// true when the bar must be laid out again.
bool sync_shape_bar_state(MainWindow& window);
// One options-bar refresh at the next turn, however many ask.
void queue_shape_bar_refresh(MainWindow& window);
// The draw mode buttons and the alignment choice, a relayout when the bar
// state changed, and the canvas's pixel shape style.
void refresh_shape_draw_controls(MainWindow& window);
// What the shape tools paint pixels with: the bar's fill and stroke, with the
// patterns they name (a store rebuilt only when the names change).
[[nodiscard]] ShapePixelStyle shape_pixel_style_for_canvas(MainWindow& window);
// The style sent to `canvas` unless it already holds exactly that one.
void send_shape_pixel_style(MainWindow& window, CanvasWidget& canvas);
// The document's pattern, else the library's, else a built-in one.
[[nodiscard]] std::optional<PatternResource> resolve_vector_pattern_resource(MainWindow& window,
                                                                             const std::string& pattern_id);
// The swatch for a paint: its colour, gradient or pattern in a rounded frame,
// or a red slash for none; sized from the button's icon size.
[[nodiscard]] QIcon options_bar_swatch_icon(MainWindow& window, const VectorFill& paint,
                                            const QToolButton* button);
// Both swatches from the bar's paints, then the draw controls.
void update_vector_swatch_icons(MainWindow& window);

// The active layer when it is a shape layer without a vector lock.
[[nodiscard]] Layer* editable_active_vector_shape_layer(MainWindow& window);
// The selected shapes' fill, stroke, dashes and radius into the bar, mixed
// values marked; with no usable selection the marks cleared.
void sync_shape_appearance_options_from_active_layer(MainWindow& window);
// The polygon fields from the selected live polygon, else the tool's values.
void sync_polygon_options_from_selection(MainWindow& window);
// "%n points selected" while two or more anchors are selected with a point tool.
void refresh_path_point_count_chip(MainWindow& window);
// Shape Appearance works while shapes are selected with a tool that edits them.
void refresh_shape_appearance_button(MainWindow& window);
// After a change of tool or mode: the mode combo, the selection's values,
// the size fields and the swatches.
void refresh_vector_tool_options_visibility(MainWindow& window);

}  // namespace velmor::ui
