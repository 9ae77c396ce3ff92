#pragma once

// The pieces of the Layer menu that its builders hand to its assembly:
// submenus and actions made first and placed in the menu's final order last.
//
// GUI thread only.

class QAction;
class QMenu;

namespace velmor::ui {

class MainWindow;

struct LayerMenuParts {
    // New layers, masks and clipping.
    QMenu* new_menu = nullptr;
    QMenu* new_fill_menu = nullptr;
    QMenu* new_adjustment_menu = nullptr;
    QMenu* mask_menu = nullptr;
    QMenu* vector_mask_menu = nullptr;
    QAction* clipping_mask = nullptr;
    QAction* trace_image = nullptr;
    // Smart objects, shapes, styles and rasterizing.
    QMenu* smart_objects_menu = nullptr;
    QMenu* shape_menu = nullptr;
    QAction* edit_adjustment = nullptr;
    QAction* edit_styles = nullptr;
    QAction* style_presets = nullptr;
    QAction* copy_styles = nullptr;
    QAction* paste_styles = nullptr;
    QAction* delete_styles = nullptr;
    QAction* rasterize = nullptr;
    QAction* rasterize_styles = nullptr;
    // Arrangement, colour labels, rotation and the layer commands.
    QMenu* color_menu = nullptr;
    QMenu* arrange_menu = nullptr;
    QMenu* rotate_flip_menu = nullptr;
    QMenu* canvas_rotate_flip_menu = nullptr;
    QAction* duplicate = nullptr;
    QAction* merge_visible_copy = nullptr;
    QAction* merge_visible = nullptr;
    QAction* merge_down = nullptr;
    QAction* rename = nullptr;
    QAction* hide_layers = nullptr;
    QAction* show_all_layers = nullptr;
    QAction* lock_layers = nullptr;
    QAction* delete_layer = nullptr;
    QAction* fill = nullptr;
    QAction* fill_background = nullptr;
    QAction* clear = nullptr;
    QAction* move_up = nullptr;
    QAction* move_down = nullptr;
    QAction* flip_horizontal = nullptr;
    QAction* flip_vertical = nullptr;
    QAction* via_copy = nullptr;
    QAction* via_cut = nullptr;
    QAction* add_mask = nullptr;
    QAction* new_layer = nullptr;
    QAction* new_folder = nullptr;
};

// layer_menu_masks.cpp: New, New Fill Layer, New Adjustment Layer, Layer
// Mask, Vector Mask and Create Clipping Mask.
void build_layer_new_and_mask_menus(MainWindow& window, QMenu* layer, QAction* remove_background,
                                    LayerMenuParts& parts);
// layer_menu_objects.cpp: Smart Objects, Shape, and the style, adjustment
// settings and rasterize actions.
void build_layer_object_menus(MainWindow& window, QMenu* layer, LayerMenuParts& parts);
// layer_menu_arrange.cpp: Color, Arrange (without Align and Distribute),
// Rotate & Flip with the canvas's copy, and the everyday layer commands.
void build_layer_arrangement_menus(MainWindow& window, QMenu* layer, LayerMenuParts& parts);
// layer_shortcut_actions.cpp: the window-level layer commands without a menu place.
void build_layer_shortcut_actions(MainWindow& window);

// Fills the Rasterize submenu afresh: the two Rasterize entries, Trace Image
// after a separator and, for an active text layer, the Type menu's two
// conversions. With `built_only` an entry whose command is not built is left out.
void populate_layer_rasterize_menu(MainWindow& window, QMenu* menu, bool built_only);

}  // namespace velmor::ui
