#pragma once

// The Layers panel's thumbnail and badge context menus, its thumbnail view choices (row thumbnail size and what a
// thumbnail shows) as exclusive window actions with their submenus, and the
// panel's delete command, which deletes the layer or, while a mask is being
// edited, only the mask. GUI thread only.

class QListWidgetItem;
class QMenu;
class QPoint;

namespace velmor::ui {

class MainWindow;

// Each makes its exclusive actions once, as children of the window, and
// checks the current choice; with a menu it also adds the submenu
// ("layerThumbnailSizeMenu" after a separator, "layerThumbnailDisplayMenu").
void add_layer_thumbnail_size_menu(MainWindow& window, QMenu* menu);
void add_layer_thumbnail_bounds_actions(MainWindow& window, QMenu* menu);
// Both of the above.
void add_layer_thumbnail_view_menus(MainWindow& window, QMenu* menu);

// The menu of the content, layer mask or vector mask thumbnail under the
// point (the list viewport's coordinates): selection loads, mask toggles and
// commands, export and the thumbnail view. True when a menu was shown.
bool show_layer_thumbnail_context_menu(MainWindow& window, QListWidgetItem* item, const QPoint& point);
// The menu of the effects or smart object badge under the point. True when
// a menu was shown.
bool show_layer_badge_context_menu(MainWindow& window, QListWidgetItem* item, const QPoint& point);

// One active layer whose layer mask is edited: the mask goes (asking first
// whether to apply it when that changes pixels); a vector mask being edited
// goes. Otherwise the selected layers are deleted.
void delete_from_layers_panel(MainWindow& window);

}  // namespace velmor::ui
