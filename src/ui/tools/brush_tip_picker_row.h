#pragma once

// The options bar's tip row: the brush tip picker wired to the window (the
// chosen tip goes onto the active canvas, keys typed in the Brush Tips
// window reach the canvas), and putting a picked tip on a canvas.

#include <QString>

class QWidget;

namespace velmor::ui {

class BrushTipLibrary;
class BrushTipPicker;
class CanvasWidget;
class MainWindow;

[[nodiscard]] BrushTipPicker* build_brush_tip_picker(MainWindow& window, QWidget& parent);
// A library tip with its spacing, dynamics and base shape, or a built-in
// tip; an id the library does not know paints with the round tip.
void apply_brush_tip_to_canvas(BrushTipLibrary& library, CanvasWidget& canvas, const QString& id);
// The picker's tip onto a canvas the window hands the tools to.
void apply_picked_brush_tip(MainWindow& window, CanvasWidget& canvas);

}  // namespace velmor::ui
