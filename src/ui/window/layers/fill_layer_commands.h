#pragma once

// Fill layers: vector layers whose content is one paint (a solid colour, a
// gradient or a pattern) over the whole canvas and no stroke. The New Fill
// Layer commands, the name search, the layer value and its insertion as one
// undo step (or, for a large gradient, through the background bake of
// gradient_fill_bakes.h), the Gradient tool drag that makes or redraws a
// Gradient Fill layer, and Fill Layer Settings. GUI thread only.

#include <QPoint>
#include <QString>

class QMenu;

#include "core/model/layer.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {

class MainWindow;

// A new layer holding `fill` under `name`: an empty path (a copy of the Paths
// panel's selected path when the canvas targets it), no stroke, and a mask of
// the selection's bounds when there is a selection. Rendered over the canvas
// when `render`. Needs an active document.
[[nodiscard]] Layer build_fill_layer(MainWindow& window, const VectorFill& fill, const QString& name, bool render);
// `pattern` with "%1" replaced by the smallest n >= 1 that no layer (at any
// depth) is named.
[[nodiscard]] QString unique_fill_layer_name(const MainWindow& window, const QString& pattern);
// Inserts the layer above the first selected (else the active) layer as one
// step `undo_label`; with `background`, a large gradient is rendered on a
// worker first and the step is taken when it lands.
void create_fill_layer(MainWindow& window, const VectorFill& fill, const QString& name, const QString& undo_label,
                       float opacity, bool background);
// The Gradient and Pattern commands' road: the layer, the Gradient tool for a
// gradient, then the shape appearance editor on it.
void create_fill_layer_with_appearance(MainWindow& window, const VectorFill& fill, const QString& name);

void new_solid_color_fill_layer(MainWindow& window);
void new_gradient_fill_layer(MainWindow& window);
void new_pattern_fill_layer(MainWindow& window);
// Adds the Solid Color, Gradient and Pattern entries to `menu` (null: nothing).
// With a non-empty `prefix` each is named prefix + kind + "Action" and needs
// an open document.
void populate_new_fill_layer_menu(MainWindow& window, QMenu* menu, const QString& prefix);
// Opens the appearance editor when every selected editable shape layer is a
// fill layer.
void edit_active_fill_layer_settings(MainWindow& window);

// A Gradient tool drag in fill-layer mode: redraws the active Gradient Fill
// layer or makes a new one.
void handle_gradient_fill_drawn(MainWindow& window, QPoint start, QPoint end);

}  // namespace velmor::ui
