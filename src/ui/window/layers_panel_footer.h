#pragma once

// The Layers panel's footer: fourteen command buttons below the list (with
// their menus, modifier clicks, drop targets and enabled states), the
// panel's settings button and menu, the user's choice of which buttons show,
// in which order and at which icon size, and the footer's context menu.
// The window keeps the buttons in a companion object of its own, found by
// name; every call without a footer does nothing. GUI thread only.

#include <QPointer>
#include <QString>

#include <vector>

#include "ui/shell/preferences.h"

class QAbstractButton;
class QEvent;
class QObject;
class QPoint;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velmor::ui {

class MainWindow;

// One footer button: its fixed id, the button and its untranslated label.
struct LayerFooterButton {
    QString id;
    QPointer<QAbstractButton> button;
    const char* footer_label = "";
};

// Builds the footer below the list in the panel's layout, in creation order,
// then applies the stored icon size and the window's customisation.
void create_layers_panel_footer(MainWindow& window, QWidget* panel, QVBoxLayout* layout);
// Gives the panel's settings button its icon, texts and menu.
void create_layers_panel_settings_button(MainWindow& window, QToolButton* button);

// In creation order; empty before the footer exists.
[[nodiscard]] std::vector<LayerFooterButton> layer_footer_buttons(const MainWindow& window);
// The stored order made complete, each button once, then any it did not name.
[[nodiscard]] std::vector<LayerFooterButton> ordered_layer_footer_buttons(const MainWindow& window);
// Orders the footer's layout only when it differs, and shows every button
// the customisation does not hide.
void apply_layer_footer_visibility(MainWindow& window);
// Icons of 24 px times the size's factor, and the "layerFooterIconSize" token.
void apply_layer_footer_icon_size(MainWindow& window, ToolbarIconSize size);
[[nodiscard]] ToolbarIconSize layer_footer_icon_size(const MainWindow& window);
// The checkable list of footer buttons, shown without blocking.
void show_layer_footer_menu(MainWindow& window, const QPoint& global_position);

// Layer rows dragged onto a button with "layerDropAction": a hint names what
// a drop does; a drop deletes ("delete"), groups ("folder") or duplicates.
// True when the event was consumed.
bool handle_layer_action_button_drag_event(MainWindow& window, QObject* watched, QEvent* event);
// The floating "layerDropHint" 4 px above the target (below it when there is no room).
void show_layer_drop_hint(MainWindow& window, QWidget* target);
void hide_layer_drop_hint(MainWindow& window);

// The footer Link button's tooltip, "Link Layers" or "Unlink Layers".
void set_layer_footer_link_tooltip(MainWindow& window, bool unlink, bool enabled);
// Enables the Layer Styles button when the active layer can take a style.
void refresh_layer_styles_button_state(MainWindow& window);

}  // namespace velmor::ui
