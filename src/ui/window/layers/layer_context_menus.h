#pragma once

// The Layers panel's right-click menus: what a click in the list hit decides
// the menu (a row's eye column, a thumbnail or badge, an effect row, the
// Background layer, any other row or empty space). Each menu is built afresh,
// run modally and gone when its function returns. Its own entries run their
// command after the menu closes; the window's shared actions run their own.
// An entry whose command is not built yet is left out. The colour-label
// actions and the enabled states of the smart-object actions are kept here
// for every menu that shows them.
//
// GUI thread only.

#include <cstdint>

class QAction;
class QMenu;
class QPoint;

namespace velmor::ui {

class MainWindow;

// The entry point: `position` is in the layer list viewport's coordinates.
void show_layer_context_menu(MainWindow& window, const QPoint& position);
// The eye and colour-label menu of one row, at a global position. Its
// visibility entries run from the event loop, only for the same session.
void show_layer_eye_color_menu(MainWindow& window, std::uint64_t layer_id, const QPoint& global);
// The short menu of the Background layer, at a global position.
void show_background_context_menu(MainWindow& window, const QPoint& global);
// Appends the Export submenu; returns its duplicate-to-document entry, which
// the caller runs when it is chosen.
QAction* add_layer_context_export_menu(MainWindow& window, QMenu* menu, bool group);
// Enables the ten smart-object actions from the active layer and the selection.
void refresh_smart_object_action_states(MainWindow& window);
// Makes the twelve shared colour-label actions on first use and adds them:
// None, a separator, then the labels in menu order.
void populate_layer_color_actions(MainWindow& window, QMenu* menu);

}  // namespace velmor::ui
