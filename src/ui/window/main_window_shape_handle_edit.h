#pragma once

// The canvas's resize box and live shape point drags applied to the document:
// every report during a drag is a preview written without an undo step, the
// release commits one undo step from the state before the drag, and an
// abandoned drag puts back exactly what was there. GUI thread only.

#include <QPointF>
#include <QRect>

class QObject;

#include <cstdint>
#include <functional>

#include "core/vector/live_shape.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window_live_shape_options.h"

namespace velmor::ui {

class MainWindow;

// Installs the resize box and point callbacks on `canvas`.
void install_shape_handle_edits(MainWindow& window, CanvasWidget& canvas);
// A resize box report from the active canvas.
void handle_shape_box_edit(MainWindow& window, const ShapeBoxEdit& edit, ShapeResizePhase phase,
                           std::uint64_t drag_serial);
// A live line or polygon point report from the active canvas.
void handle_shape_point_edit(MainWindow& window, std::uint64_t layer_id, const LiveShapeParams& params,
                             ShapeResizePhase phase, std::uint64_t drag_serial);
// The preview-and-commit run for a shape layer: `preview` gets the area to repaint besides its own.
void run_shape_handle_edit(MainWindow& window, std::uint64_t layer_id, ShapeResizePhase phase,
                           std::uint64_t drag_serial, bool applicable, const std::function<void(QRect)>& preview,
                           const std::function<void()>& commit);
// The same for a document path.
void run_path_handle_edit(MainWindow& window, std::uint64_t path_id, ShapeResizePhase phase, std::uint64_t drag_serial,
                          bool applicable, const std::function<void(QRect)>& preview,
                          const std::function<void()>& commit);
// One live shape of a shape layer rewritten from `params`, without an undo step.
bool replace_shape_layer_live_component(MainWindow& window, std::uint64_t layer_id, const LiveShapeParams& params,
                                        QRect dirty);
// The target scaled and moved as one "Shape size" undo step.
bool apply_path_component_geometry(MainWindow& window, const PathComponentTarget& target, double scale_x,
                                   double scale_y, double offset_x, double offset_y);

// The target's components turned by `degrees` (clockwise on screen) about `centre`, live shapes with them where they
// can turn so, without an undo step.
bool rotate_path_component_target(MainWindow& window, const PathComponentTarget& target, QPointF centre, double degrees,
                                  QRect dirty);
// The same as one "Rotate" undo step.
bool apply_path_component_rotation(MainWindow& window, const PathComponentTarget& target, QPointF centre,
                                   double degrees);

// A typed or scrubbed value of the current target's live shape: `edit` changes a copy of its parameters and the
// outline follows, as one "Edit shape" step for each run of edits from `source`; false when nothing changed.
bool apply_live_shape_component_edit(MainWindow& window, const std::function<void(LiveShapeParams&)>& edit,
                                     QObject* source);
// The run an edit from `source` joins: edits from the same field less than 250 ms apart, or within one scrub.
std::uint64_t live_shape_field_run_token(MainWindow& window, QObject* source);
// The Shape Appearance window follows the shape 250 ms after a run's last edit.
void schedule_live_shape_field_end(MainWindow& window);
// The Properties panel's sides, star inset and radius fields edit the target's live shape.
void connect_live_shape_fields(MainWindow& window);

}  // namespace velmor::ui
