#pragma once

// What the builders of the window's commands hand to one another while the
// window is constructed: the menu bar builder, then the tool palette builder,
// then the options bar builder, each filling its own slots and reading the
// ones before. The record owns nothing; every pointer is to an object of the
// window's tree, or null while its builder has not made it. It lives on the
// stack of MainWindow::create_actions only, so no builder may keep it.

#include <QList>
#include <QKeySequence>

class QAction;
class QMenu;
class QToolBar;

namespace velmor::ui {

class CanvasWidget;

struct ActionBuildContext {
    // The canvas whose settings seed the tool controls: the window's current
    // one, else a defaults canvas that lives as long as create_actions.
    CanvasWidget* canvas = nullptr;
    QMenu* type_menu = nullptr;
    QMenu* window_menu = nullptr;
    // File.
    QAction* file_new = nullptr;
    QAction* file_open = nullptr;
    QAction* file_save = nullptr;
    QAction* file_save_as = nullptr;
    QAction* file_flat_image = nullptr;
    QAction* file_page_setup = nullptr;
    QAction* file_print = nullptr;
    QAction* file_close = nullptr;
    QAction* file_close_all = nullptr;
    QAction* file_preferences = nullptr;
    QAction* file_quit = nullptr;
    // Edit and Select.
    QAction* edit_cut = nullptr;
    QAction* edit_copy = nullptr;
    QAction* edit_copy_merged = nullptr;
    QAction* edit_paste = nullptr;
    QAction* edit_free_transform = nullptr;
    QAction* select_all = nullptr;
    QAction* select_clear = nullptr;
    QAction* select_reselect = nullptr;
    QAction* select_inverse = nullptr;
    QAction* select_grow = nullptr;
    QAction* select_similar = nullptr;
    QAction* select_expand = nullptr;
    QAction* select_contract = nullptr;
    QAction* select_border = nullptr;
    QAction* select_load_layer_transparency = nullptr;
    QAction* edit_stroke_selection = nullptr;
    QAction* edit_remove_object = nullptr;
    QAction* edit_define_brush_tip = nullptr;
    // Layer.
    QAction* layer_new_layer = nullptr;
    QAction* layer_new_folder = nullptr;
    QMenu* layer_new_menu = nullptr;
    QMenu* layer_new_adjustment_menu = nullptr;
    QMenu* layer_new_fill_menu = nullptr;
    QMenu* layer_mask_menu = nullptr;
    QMenu* layer_vector_mask_menu = nullptr;
    QMenu* layer_smart_objects_menu = nullptr;
    QMenu* layer_arrange_menu = nullptr;
    QMenu* layer_align_menu = nullptr;
    QMenu* layer_distribute_menu = nullptr;
    QAction* layer_via_copy = nullptr;
    QAction* layer_via_cut = nullptr;
    QAction* layer_add_mask = nullptr;
    QAction* layer_adjustment_settings = nullptr;
    QAction* layer_duplicate = nullptr;
    QAction* layer_merge_visible_copy = nullptr;
    QAction* layer_merge_down = nullptr;
    QAction* layer_rename = nullptr;
    QAction* layer_delete = nullptr;
    QAction* layer_fill = nullptr;
    QAction* layer_fill_background = nullptr;
    QAction* layer_clear = nullptr;
    QAction* layer_flip_horizontal = nullptr;
    QAction* layer_flip_vertical = nullptr;
    QAction* layer_move_up = nullptr;
    QAction* layer_move_down = nullptr;
    // Image.
    QMenu* image_adjustments_menu = nullptr;
    QAction* image_levels = nullptr;
    QAction* image_curves = nullptr;
    QAction* image_hue_saturation = nullptr;
    QAction* image_color_balance = nullptr;
    QAction* image_size = nullptr;
    QAction* image_canvas_size = nullptr;
    QAction* image_crop_to_selection = nullptr;
    QAction* image_crop_to_selection_advanced = nullptr;
    QAction* image_rotate_right = nullptr;
    QAction* image_rotate_left = nullptr;
    QAction* image_rotate_arbitrary = nullptr;
    QAction* image_shift_seams = nullptr;
    // View.
    QAction* view_zoom_in = nullptr;
    QAction* view_zoom_out = nullptr;
    QAction* view_fit_on_screen = nullptr;
    QAction* view_fill_screen = nullptr;
    QAction* view_actual_pixels = nullptr;
    QAction* view_zoom_200 = nullptr;
    QAction* view_extras = nullptr;
    QMenu* view_show_menu = nullptr;
    QAction* view_selection_edges = nullptr;
    QAction* view_extras_options = nullptr;
    QAction* view_target_path = nullptr;
    QAction* view_tile_preview = nullptr;
    QMenu* view_snap_to_menu = nullptr;
    QMenu* view_guide_operations_menu = nullptr;
    QAction* view_new_guide = nullptr;
    QAction* view_new_guide_layout = nullptr;
    QAction* view_clear_selected_guides = nullptr;
    QAction* view_clear_guides = nullptr;
    QMenu* view_screen_size_menu = nullptr;
    QAction* view_force_refresh = nullptr;
    // Help.
    QAction* help_scripting_guide = nullptr;
    QAction* help_ai_control = nullptr;
    QAction* help_about = nullptr;
    // The tool palette builder.
    QToolBar* tool_palette_bar = nullptr;
    QAction* color_default = nullptr;
    QAction* color_swap = nullptr;
    // The options bar builder.
    QToolBar* options_bar = nullptr;
    QAction* brush_smaller = nullptr;
    QAction* brush_larger = nullptr;
    QAction* brush_much_smaller = nullptr;
    QAction* brush_much_larger = nullptr;
};

static_assert(sizeof(ActionBuildContext) == 103 * sizeof(void*), "one pointer per slot");

// The values of one command made by the action recipe. Texts are the
// untranslated sources (UTF-8, with "&" mnemonics); the command id is a menu
// word, a dot and a snake_case name ("file.open_folder").
struct ActionRecipe {
    const char* text = "";
    const char* object_name = "";  // menu word, command in CamelCase, "Action"
    const char* command_id = "";
    QList<QKeySequence> default_keys;  // none: an empty list
    bool document_action = false;      // enabled only while a document is active
};

}  // namespace velmor::ui
