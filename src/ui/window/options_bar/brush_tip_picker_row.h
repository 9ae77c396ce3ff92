#pragma once

// The options bar's tip row: the brush tip picker wired to the window (keys
// typed in the Brush Tips window reach the canvas, the window reopens as it
// was left). The bar connects the choice and the requests.

class QWidget;

namespace velmor::ui {

class BrushTipPicker;
class MainWindow;

[[nodiscard]] BrushTipPicker* build_brush_tip_picker(MainWindow& window, QWidget& parent);

}  // namespace velmor::ui
