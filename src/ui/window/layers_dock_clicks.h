#pragma once

// What the Layers dock does with clicks and double-clicks that the layer list
// reports on its rows and thumbnails: edit targets, mask display and
// toggles, and the editors each kind of layer opens. GUI thread only.

#include <Qt>

#include <cstddef>
#include <functional>

class QListWidgetItem;

namespace velmor::ui {

class MainWindow;
enum class LayerCtrlClickTarget : int;

// A plain click on a thumbnail, or a Shift or Alt click on a mask thumbnail.
void handle_layer_thumbnail_click(MainWindow& window, QListWidgetItem* item, LayerCtrlClickTarget target,
                                  Qt::KeyboardModifiers modifiers);
// A double-click on a row no more specific rule took.
void handle_layer_row_double_click(MainWindow& window);
void handle_content_thumbnail_double_click(MainWindow& window, QListWidgetItem* item);
void handle_mask_thumbnail_double_click(MainWindow& window, QListWidgetItem* item, LayerCtrlClickTarget target);
// Runs the work on the next turn of the event loop, only while the document
// active now is still the active one.
void post_for_same_document(MainWindow& window, std::function<void()> work);
// The status error of a drag that a filtered list refuses.
void report_layer_drag_blocked(MainWindow& window);

}  // namespace velmor::ui
