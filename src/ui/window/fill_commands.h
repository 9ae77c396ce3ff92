#pragma once

// The window's fill and clear commands: the quick fills with the foreground
// or background colour, the fill Edit > Fill runs, and Clear. They decide
// from the canvas's edit state what receives the edit (the quick mask, a
// document channel, the active layer's mask, or the selected pixel layers)
// and record one undo step. GUI thread.

#include <QColor>
#include <QString>

#include <optional>

#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"

namespace velmor::ui {

class MainWindow;

// The blending a dialog-driven fill asks for.
struct FillCommandBlend {
    int opacity_percent = 100;
    PaintMode paint_mode;
    bool preserve_transparency = false;
    PixelBuffer pattern;  // empty for colour fills
};

// The common fill: colour (or the blend's pattern), undo label, optional
// blend (absent for the quick fills, which use the Fill tool's settings) and
// the colour's intensity in stops.
void fill_active_layer_with_color(MainWindow& window, const QColor& color, const QString& label,
                                  const std::optional<FillCommandBlend>& blend, double intensity);
// The foreground colour under "Fill".
void fill_active_layer(MainWindow& window);
// The background colour under "Fill background".
void fill_active_layer_with_background(MainWindow& window);
// Edit > Fill: the Fill dialog, then a colour, pattern or content-aware fill.
void edit_fill_dialog(MainWindow& window);
// Fills the selection of the active pixel layer from its surroundings, in
// place or on a new layer above it with the blend mode and opacity.
void content_aware_fill_selection(MainWindow& window, bool new_layer, BlendMode mode, int opacity_percent);
// Erases the selection (everything without one) from what the canvas edits;
// without a selection, text, smart object and shape layers and artboards
// among the selected layers are deleted instead.
void clear_active_layer(MainWindow& window);

}  // namespace velmor::ui
