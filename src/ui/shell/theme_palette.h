#pragma once

// The theme palette: 363 named colour roles that every widget and painter
// reads through theme(). Two built-in palettes exist, one for each colour
// scheme; a custom theme supplies a complete palette of its own. The
// process-wide state (active scheme, custom palette, generation counter) is
// GUI-thread only and unlocked.

#include <QColor>

#include <cstddef>
#include <span>
#include <string_view>

namespace velmor::ui {

enum class ColorScheme { Dark = 0, Light = 1 };

// One QColor per role; the member name is the role name, and the declaration
// order is the order of theme_palette_roles() and of a written theme file.
// Default-constructed, every colour is invalid.
struct ThemePalette {
    // window
    QColor window_bg;
    QColor window_border;
    QColor window_outer_edge;
    QColor resize_grip_ink;
    QColor text_primary;
    // script manager cards and code editor
    QColor script_accent;
    QColor script_card_border;
    QColor script_card_bg;
    QColor script_card_title;
    QColor script_card_author;
    QColor script_card_body;
    QColor script_gutter_bg;
    QColor script_gutter_text;
    QColor script_keyword;
    QColor script_literal;
    QColor script_builtin;
    QColor script_number;
    QColor script_string;
    QColor script_comment;
    // text
    QColor text_secondary;
    QColor text_bright;
    QColor text_disabled;
    QColor text_on_accent;
    QColor text_on_raised;
    // window chrome, menus, tool bars
    QColor splitter_bg;
    QColor splitter_hover_bg;
    QColor dock_separator_bg;
    QColor title_bar_bg;
    QColor title_bar_border;
    QColor menu_bar_item_hover_bg;
    QColor menu_bar_text_disabled;
    QColor menu_bg;
    QColor menu_border;
    QColor menu_item_selected_bg;
    QColor menu_separator;
    QColor toolbar_bg;
    QColor toolbar_border;
    QColor button_hover_bg;
    QColor button_hover_border;
    QColor accent_pressed_bg;
    QColor accent_border_bright;
    QColor window_chrome_hover_bg;
    QColor window_chrome_pressed_bg;
    QColor window_close_hover_bg;
    QColor window_close_pressed_bg;
    // tool palette, options bar and small controls
    QColor tool_palette_bg;
    QColor tool_palette_border;
    QColor tool_palette_separator;
    QColor options_bar_bg;
    QColor options_bar_top_edge;
    QColor option_separator;
    QColor option_chip_bg;
    QColor field_bg;
    QColor field_inset_border;
    QColor field_bevel_top;
    QColor options_button_bg;
    QColor accent_checked_bg;
    QColor accent_checked_border;
    QColor checkbox_compact_bg;
    QColor checkbox_compact_border;
    QColor checkbox_indicator_bg;
    QColor checkbox_indicator_border;
    QColor checkbox_accent_border;
    QColor accent;
    QColor slider_groove_bg;
    QColor slider_groove_border;
    QColor slider_fill_border;
    QColor slider_handle_bg;
    QColor slider_handle_border;
    QColor spinbox_disabled_bg;
    QColor spinbox_disabled_text;
    QColor spin_button_disabled_bg;
    QColor spin_button_disabled_bevel;
    // panels, fields and lists
    QColor dock_title_bg;
    QColor panel_border_strong;
    QColor panel_title_bg;
    QColor panel_title_bevel_top;
    QColor panel_title_border_bottom;
    QColor dock_collapse_text;
    QColor dock_collapse_hover_bg;
    QColor dock_collapse_hover_border;
    QColor panel_bg;
    QColor panel_inset_bg;
    QColor panel_inset_border;
    QColor info_text;
    QColor field_bg_large;
    QColor field_border;
    QColor field_bg_disabled;
    QColor field_text_disabled;
    QColor field_border_disabled;
    QColor list_selection_bg;
    QColor list_item_border;
    QColor list_selection_text;
    QColor list_selection_border;
    QColor category_list_item_border;
    QColor category_selected_bg;
    QColor category_selected_border;
    QColor history_future_text;
    // layers panel
    QColor layer_row_bg;
    QColor layer_row_border;
    QColor layer_row_group_bg;
    QColor layer_row_selected_bg;
    QColor layer_row_selected_border;
    QColor layer_row_name_text;
    QColor layer_row_details_text;
    QColor layer_glyph_text;
    QColor layer_visibility_text;
    QColor layer_button_hover_bg;
    QColor layer_button_hover_border;
    QColor layer_lock_border;
    QColor layer_lock_hover_border;
    QColor layer_lock_checked_bg;
    QColor layer_lock_checked_border;
    QColor layer_lock_mixed_bg;
    QColor layer_lock_mixed_border;
    QColor layer_drop_bg;
    QColor layer_depth_guide;
    QColor layer_eye_on;
    QColor layer_eye_off;
    QColor layer_lock_badge_active;
    QColor layer_lock_badge_inherited;
    QColor layer_thumbnail_border;
    QColor layer_thumbnail_outline;
    QColor layer_mask_disabled_cross;
    QColor layer_clip_badge;
    QColor layer_color_red;
    QColor layer_color_orange;
    QColor layer_color_yellow;
    QColor layer_color_green;
    QColor layer_color_blue;
    QColor layer_color_violet;
    QColor layer_color_gray;
    QColor layer_color_seafoam;
    QColor layer_color_indigo;
    QColor layer_color_magenta;
    QColor layer_color_fuchsia;
    // buttons, status bar, hints, consoles
    QColor accent_bright;
    QColor accent_bright_hover;
    QColor accent_bright_border;
    QColor text_on_accent_bright;
    QColor button_bg;
    QColor button_border;
    QColor button_hover_border_strong;
    QColor status_bar_bg;
    QColor status_text;
    QColor status_text_disabled;
    QColor status_field_bg;
    QColor status_field_border;
    QColor status_field_border_disabled;
    QColor status_error_text;
    QColor status_error_wash;
    QColor status_warning_fill;
    QColor status_error_mark;
    QColor status_notice_text;
    QColor status_notice_wash;
    QColor status_notice_fill;
    QColor drop_indicator_bg;
    QColor drop_indicator_border;
    QColor resize_handle_bg;
    QColor resize_handle_border;
    QColor hint_text;
    QColor script_detail_text;
    QColor console_warning_text;
    QColor console_error_text;
    QColor list_row_hover_bg;
    QColor preview_pane_bg;
    QColor preview_pane_muted_text;
    QColor font_favorite_star;
    QColor accent_control;
    QColor accent_ring;
    // curves, levels, blend-if and gradient editors, thumbnails
    QColor curves_graph_bg;
    QColor curves_graph_well_bg;
    QColor curves_graph_border;
    QColor curves_graph_focus;
    QColor curves_graph_label_text;
    QColor curves_graph_grid;
    QColor curves_graph_diagonal;
    QColor curves_graph_curve_halo;
    QColor curves_graph_ink;
    QColor curves_graph_point_bg;
    QColor curves_graph_point_selected_bg;
    QColor curves_graph_sample_marker;
    QColor levels_graph_bg;
    QColor levels_graph_well_bg;
    QColor levels_graph_border;
    QColor levels_graph_ink;
    QColor levels_graph_marker;
    QColor levels_handle_border;
    QColor levels_handle_active_border;
    QColor blend_if_ramp_border;
    QColor blend_if_frame_border;
    QColor gradient_stop_outline;
    QColor gradient_midpoint_outline;
    QColor gradient_midpoint_fill;
    QColor path_thumbnail_bg;
    QColor channel_thumbnail_bg;
    QColor channel_thumbnail_border;
    // tabs
    QColor tab_bg;
    QColor tab_hover_bg;
    QColor tab_selected_bg;
    QColor tab_pane_border;
    QColor picker_tab_bg;
    QColor picker_tab_border;
    QColor picker_tab_hover_bg;
    QColor picker_tab_selected_bg;
    // canvas, rulers, overlays, PDF view
    QColor canvas_backdrop;
    QColor canvas_empty_text;
    QColor canvas_document_border;
    QColor canvas_layer_selection_border;
    QColor canvas_layer_selection_fill;
    QColor ruler_bar_bg;
    QColor ruler_corner_bg;
    QColor ruler_edge;
    QColor ruler_tick;
    QColor canvas_hud_bg;
    QColor canvas_hud_border;
    QColor canvas_hud_text;
    QColor canvas_hud_spinner;
    QColor dialog_busy_spinner;
    QColor brush_leash;
    QColor canvas_snap_guide;
    QColor canvas_artboard_outline;
    QColor canvas_artboard_label;
    QColor canvas_artboard_label_on_light;
    QColor canvas_artboard_selected;
    QColor canvas_artboard_handle;
    QColor canvas_gradient_handle_ink;
    QColor canvas_gradient_handle_fill;
    QColor canvas_gradient_handle_active;
    QColor canvas_type_mask_tint;
    QColor pdf_find_match;
    QColor pdf_find_current_match;
    QColor pdf_text_selection;
    // scroll bars, dialog tabs, cards, links
    QColor canvas_scrollbar_track;
    QColor panel_scrollbar_track;
    QColor scrollbar_handle_bg;
    QColor scrollbar_handle_border;
    QColor scrollbar_handle_hover_bg;
    QColor group_box_border;
    QColor dialog_tab_bg;
    QColor dialog_tab_border;
    QColor dialog_tab_text;
    QColor dialog_tab_hover_bg;
    QColor dialog_tab_selected_bg;
    QColor panel_card_bg;
    QColor panel_card_border;
    QColor color_button_border;
    QColor color_button_hover_bg;
    QColor color_button_hover_border;
    QColor grid_preview_bg;
    QColor grid_preview_border;
    QColor link_text;
    // splash window
    QColor splash_bg;
    QColor splash_border;
    QColor splash_title_text;
    QColor splash_subtitle_text;
    QColor splash_body_text;
    QColor splash_caption_text;
    QColor splash_status_text;
    QColor splash_link_text;
    QColor splash_button_bg;
    QColor splash_button_border;
    QColor splash_button_hover_bg;
    QColor splash_primary_bg;
    QColor splash_primary_border;
    QColor splash_primary_hover_bg;
    // shortcut editor
    QColor hotkey_hint_text;
    QColor hotkey_muted_text;
    QColor hotkey_header_border;
    QColor hotkey_conflict_text;
    QColor hotkey_search_bg;
    QColor hotkey_search_border;
    QColor hotkey_search_text;
    QColor hotkey_shortcut_text;
    QColor hotkey_shortcut_active_text;
    QColor hotkey_recording_bg;
    QColor hotkey_recording_text;
    QColor hotkey_warning_bg;
    QColor hotkey_warning_border;
    QColor hotkey_warning_text;
    // pop-up lists and the New Document dialog
    QColor popup_list_bg;
    QColor nd_section_text;
    QColor nd_chip_border;
    QColor nd_chip_text;
    QColor nd_field_border;
    QColor nd_field_disabled_bg;
    QColor nd_field_disabled_border;
    QColor nd_field_disabled_text;
    QColor nd_card_disabled_bg;
    QColor nd_card_disabled_border;
    QColor nd_card_selected_bg;
    QColor nd_card_hover_border;
    QColor nd_card_title_text;
    QColor nd_card_title_disabled_text;
    QColor nd_card_detail_text;
    QColor nd_card_detail_disabled_text;
    QColor nd_card_meta_text;
    QColor nd_card_meta_disabled_text;
    QColor nd_thumb_fill;
    QColor nd_thumb_fill_disabled;
    QColor nd_thumb_border;
    QColor nd_thumb_border_disabled;
    QColor nd_thumb_outline;
    // raised dialogs
    QColor dlg_raised_bg;
    QColor dlg_raised_text;
    QColor dlg_raised_border;
    QColor dlg_raised_hover_bg;
    QColor dlg_raised_hover_border;
    QColor dlg_field_bg;
    QColor dlg_field_border;
    QColor dlg_field_text;
    QColor dlg_button_bg;
    QColor dlg_button_border;
    QColor dlg_button_focus_bg;
    QColor dlg_focus_border;
    QColor dlg_focus_ring;
    QColor dlg_anchor_active_bg;
    QColor dlg_neutral_border;
    QColor dlg_neutral_border_bright;
    QColor dlg_divider;
    QColor dlg_tab_bg;
    QColor dlg_tab_border;
    QColor dlg_grid_bg;
    QColor dlg_grid_border;
    QColor dlg_cell_bg;
    QColor dlg_cell_border;
    QColor dlg_cell_hover_bg;
    QColor dlg_action_border;
    QColor dlg_action_hover_border;
    // banners and shared surfaces
    QColor warning_banner_bg;
    QColor warning_banner_border;
    QColor warning_banner_text;
    QColor info_banner_bg;
    QColor info_banner_border;
    QColor info_banner_text;
    QColor swatch_border;
    QColor brush_dynamics_changed_dot;
    QColor primary_bg;
    QColor primary_border;
    QColor primary_hover_bg;
    QColor neutral_button_hover_bg;
    QColor neutral_button_hover_border;
    QColor list_surface_bg;
    QColor list_surface_border;
    QColor selection_soft_bg;
    // start panel
    QColor start_panel_title_text;
    QColor start_panel_tagline_text;
    QColor start_panel_muted_text;
    QColor start_panel_status_text;
    QColor start_panel_section_text;
    QColor start_panel_hint_text;
    QColor start_panel_row_hover_bg;
    QColor start_panel_row_remove_hover_bg;
    // icon colours
    QColor icon_ink;
    QColor icon_accent;
    QColor icon_accent_soft;
    QColor icon_accent_tint;
    QColor icon_danger;
    QColor icon_warning;
    QColor icon_folder;
    QColor icon_folder_fill;
    QColor icon_success;
    QColor icon_surface;
};

struct ThemePaletteRole {
    std::string_view name;  // Latin-1, lower-case letters and underscores
    QColor ThemePalette::*member;
};

inline constexpr std::size_t kThemePaletteRoleCount = 363;

// The 363 roles in declaration order: the one place that ties names to members.
[[nodiscard]] std::span<const ThemePaletteRole> theme_palette_roles() noexcept;
// The member of that role name; null when there is no such role.
[[nodiscard]] QColor ThemePalette::*theme_palette_role_member(QStringView name);

// The built-in palettes, built on first use and never changed afterwards.
[[nodiscard]] const ThemePalette& dark_palette();
[[nodiscard]] const ThemePalette& light_palette();
// The built-in palette of that scheme; a custom palette is ignored.
[[nodiscard]] const ThemePalette& theme(ColorScheme scheme);
// The palette in force: the custom palette when one is set, else the built-in
// palette of the active scheme. The reference stays valid for the process and
// shows later custom palettes too, since the custom slot is one fixed storage.
[[nodiscard]] const ThemePalette& theme();

[[nodiscard]] ColorScheme active_color_scheme();
// The generation rises only when the scheme changes.
void set_active_color_scheme(ColorScheme scheme);
// Copies the palette into the custom slot, makes its base scheme active and
// always raises the generation.
void set_active_custom_palette(const ThemePalette& palette, ColorScheme base);
// Empties the custom slot and raises the generation; nothing without one.
void clear_active_custom_palette();
[[nodiscard]] bool has_active_custom_palette();
// Counts changes of the palette in force; caches of themed results keep it
// and rebuild when it differs.
[[nodiscard]] int theme_generation();

}  // namespace velmor::ui
