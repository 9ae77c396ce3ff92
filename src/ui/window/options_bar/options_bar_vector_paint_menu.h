#pragma once

// The fill and stroke swatches' paint menu (No Fill, Foreground Color, Solid
// Color..., Gradient..., Pattern...) and the plain colours that reach the
// shape paint from a palette swatch, the foreground colour and the
// eyedropper. Each choice changes the paint new shapes get and, while the
// tool edits shapes, the targeted shape layers as one appearance edit. GUI
// thread only.

#include <QBrush>
#include <QColor>

namespace velmor {
struct VectorFill;
}

namespace velmor::ui {

class CanvasWidget;
class MainWindow;

// The menu below the fill swatch, or the stroke swatch when `stroke`.
void show_vector_paint_menu(MainWindow& window, bool stroke);
// The colour dialog; a modal appearance edit of the targets while the tool edits shapes.
void pick_vector_solid_color(MainWindow& window, bool stroke);
// The Gradient Manager; the chosen gradient becomes the paint and reaches the targets.
void pick_vector_gradient(MainWindow& window, bool stroke);
// The Pattern Manager; a modal appearance edit of the targets while the tool edits shapes.
void pick_vector_pattern(MainWindow& window, bool stroke);

// The colour into the solid paint (the fill when it is solid, else an
// enabled solid stroke while the fill is off) and to the targets: as a
// continuing edit when `live`, else committed; to every editable selected
// shape layer when `whole_selection`, else to the options bar's targets.
void apply_solid_color_to_shape_paint(MainWindow& window, const QColor& color, bool live, bool whole_selection);
// A palette swatch's colour, committed to the options bar's targets, while
// the tool edits shapes and no preview dialog holds the document.
void apply_swatch_color_to_shape_paint(MainWindow& window, const QColor& color);
// A new foreground colour, as a continuing edit, while the tool edits shapes.
void apply_foreground_color_to_shape_paint(MainWindow& window, const QColor& color);
// An eyedropper pick: committed to the selected shapes (all of them for the eyedropper).
void apply_picked_color_to_selected_shapes(MainWindow& window, const QColor& color);

// The brush the canvas previews a paint with while a shape is drawn:
// gradients over the shape's own 0..1 box, patterns from the document's store
// or the library; none for no paint or an unknown pattern.
[[nodiscard]] QBrush vector_fill_preview_brush(MainWindow& window, const VectorFill& paint);
// The canvas's preview of a shape being drawn takes the options bar's fill and stroke from here.
void install_shape_preview_appearance(MainWindow& window, CanvasWidget& canvas);

}  // namespace velmor::ui
