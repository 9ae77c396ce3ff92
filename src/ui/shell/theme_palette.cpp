/*
 * Holds the built-in dark and light palettes and the process-wide choice of which palette is in
 * force. A table gives each role its name, its ThemePalette member and its dark colour; the dark
 * palette is read straight from it, and the light one is computed from the dark one, then
 * corrected by a shorter table of fixed colours. Both are built on first use and stay constant
 * afterwards. One shared state holds the scheme, an optional custom palette and a change counter:
 * the setters write it, theme() picks a palette from it, and theme_generation() tells callers when
 * to look again.
 */
#include "ui/shell/theme_palette.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace velmor::ui {

namespace {

// One row of the dark table. The role half carries the name and the member pointer, so the same
// row serves the dark palette, which needs the colour, and the name lookup, which does not.
struct DarkRole {
    ThemePaletteRole role;
    std::uint32_t rgba;  // 0xRRGGBBAA
};

// Every role with its dark colour, in declaration order.
constexpr DarkRole kDarkRoles[] = {
    // window
    {{"window_bg", &ThemePalette::window_bg}, 0x262626ff},
    {{"window_border", &ThemePalette::window_border}, 0x3a3a3aff},
    {{"window_outer_edge", &ThemePalette::window_outer_edge}, 0x101010ff},
    {{"resize_grip_ink", &ThemePalette::resize_grip_ink}, 0x8a8a8aff},
    {{"text_primary", &ThemePalette::text_primary}, 0xe6e6e6ff},
    // script manager cards and code editor
    {{"script_accent", &ThemePalette::script_accent}, 0x4aa3ffff},
    {{"script_card_border", &ThemePalette::script_card_border}, 0x3c3f44ff},
    {{"script_card_bg", &ThemePalette::script_card_bg}, 0x2c2e31ff},
    {{"script_card_title", &ThemePalette::script_card_title}, 0xf0f0f0ff},
    {{"script_card_author", &ThemePalette::script_card_author}, 0x9aa0a8ff},
    {{"script_card_body", &ThemePalette::script_card_body}, 0xc8ccd2ff},
    {{"script_gutter_bg", &ThemePalette::script_gutter_bg}, 0x1f2023ff},
    {{"script_gutter_text", &ThemePalette::script_gutter_text}, 0x6e737aff},
    {{"script_keyword", &ThemePalette::script_keyword}, 0x569cd6ff},
    {{"script_literal", &ThemePalette::script_literal}, 0x4ec9b0ff},
    {{"script_builtin", &ThemePalette::script_builtin}, 0xdcdcaaff},
    {{"script_number", &ThemePalette::script_number}, 0xb5cea8ff},
    {{"script_string", &ThemePalette::script_string}, 0xce9178ff},
    {{"script_comment", &ThemePalette::script_comment}, 0x6a9955ff},
    // text
    {{"text_secondary", &ThemePalette::text_secondary}, 0xb4b4b4ff},
    {{"text_bright", &ThemePalette::text_bright}, 0xf2f2f2ff},
    {{"text_disabled", &ThemePalette::text_disabled}, 0x6e6e6eff},
    {{"text_on_accent", &ThemePalette::text_on_accent}, 0xffffffff},
    {{"text_on_raised", &ThemePalette::text_on_raised}, 0xffffffff},
    // window chrome, menus, tool bars
    {{"splitter_bg", &ThemePalette::splitter_bg}, 0x1c1c1cff},
    {{"splitter_hover_bg", &ThemePalette::splitter_hover_bg}, 0x3d6fa8ff},
    {{"dock_separator_bg", &ThemePalette::dock_separator_bg}, 0x1a1a1aff},
    {{"title_bar_bg", &ThemePalette::title_bar_bg}, 0x1f1f1fff},
    {{"title_bar_border", &ThemePalette::title_bar_border}, 0x333333ff},
    {{"menu_bar_item_hover_bg", &ThemePalette::menu_bar_item_hover_bg}, 0x3a3a3aff},
    {{"menu_bar_text_disabled", &ThemePalette::menu_bar_text_disabled}, 0x6a6a6aff},
    {{"menu_bg", &ThemePalette::menu_bg}, 0x2b2b2bff},
    {{"menu_border", &ThemePalette::menu_border}, 0x444444ff},
    {{"menu_item_selected_bg", &ThemePalette::menu_item_selected_bg}, 0x4e6f95ff},
    {{"menu_separator", &ThemePalette::menu_separator}, 0x555555ff},
    {{"toolbar_bg", &ThemePalette::toolbar_bg}, 0x2e2e2eff},
    {{"toolbar_border", &ThemePalette::toolbar_border}, 0x1b1b1bff},
    {{"button_hover_bg", &ThemePalette::button_hover_bg}, 0x3c3c3cff},
    {{"button_hover_border", &ThemePalette::button_hover_border}, 0x575757ff},
    {{"accent_pressed_bg", &ThemePalette::accent_pressed_bg}, 0x254a73ff},
    {{"accent_border_bright", &ThemePalette::accent_border_bright}, 0x3d8ee8ff},
    {{"window_chrome_hover_bg", &ThemePalette::window_chrome_hover_bg}, 0x3a3a3aff},
    {{"window_chrome_pressed_bg", &ThemePalette::window_chrome_pressed_bg}, 0x484848ff},
    {{"window_close_hover_bg", &ThemePalette::window_close_hover_bg}, 0xc42b1cff},
    {{"window_close_pressed_bg", &ThemePalette::window_close_pressed_bg}, 0x9f2117ff},
    // tool palette, options bar and small controls
    {{"tool_palette_bg", &ThemePalette::tool_palette_bg}, 0x2a2a2aff},
    {{"tool_palette_border", &ThemePalette::tool_palette_border}, 0x171717ff},
    {{"tool_palette_separator", &ThemePalette::tool_palette_separator}, 0x3e3e3eff},
    {{"options_bar_bg", &ThemePalette::options_bar_bg}, 0x303030ff},
    {{"options_bar_top_edge", &ThemePalette::options_bar_top_edge}, 0x3c3c3cff},
    {{"option_separator", &ThemePalette::option_separator}, 0x4a4a4aff},
    {{"option_chip_bg", &ThemePalette::option_chip_bg}, 0x3a3a3aff},
    {{"field_bg", &ThemePalette::field_bg}, 0x1e1e1eff},
    {{"field_inset_border", &ThemePalette::field_inset_border}, 0x141414ff},
    {{"field_bevel_top", &ThemePalette::field_bevel_top}, 0x0e0e0eff},
    {{"options_button_bg", &ThemePalette::options_button_bg}, 0x3b3b3bff},
    {{"accent_checked_bg", &ThemePalette::accent_checked_bg}, 0x1667b7ff},
    {{"accent_checked_border", &ThemePalette::accent_checked_border}, 0x2b82d9ff},
    {{"checkbox_compact_bg", &ThemePalette::checkbox_compact_bg}, 0x1e1e1eff},
    {{"checkbox_compact_border", &ThemePalette::checkbox_compact_border}, 0x5a5a5aff},
    {{"checkbox_indicator_bg", &ThemePalette::checkbox_indicator_bg}, 0x1e1e1eff},
    {{"checkbox_indicator_border", &ThemePalette::checkbox_indicator_border}, 0x626262ff},
    {{"checkbox_accent_border", &ThemePalette::checkbox_accent_border}, 0x2b82d9ff},
    {{"accent", &ThemePalette::accent}, 0x1473e6ff},
    {{"slider_groove_bg", &ThemePalette::slider_groove_bg}, 0x1a1a1aff},
    {{"slider_groove_border", &ThemePalette::slider_groove_border}, 0x111111ff},
    {{"slider_fill_border", &ThemePalette::slider_fill_border}, 0x0f5fbfff},
    {{"slider_handle_bg", &ThemePalette::slider_handle_bg}, 0xd8d8d8ff},
    {{"slider_handle_border", &ThemePalette::slider_handle_border}, 0x7a7a7aff},
    {{"spinbox_disabled_bg", &ThemePalette::spinbox_disabled_bg}, 0x2a2a2aff},
    {{"spinbox_disabled_text", &ThemePalette::spinbox_disabled_text}, 0x6a6a6aff},
    {{"spin_button_disabled_bg", &ThemePalette::spin_button_disabled_bg}, 0x303030ff},
    {{"spin_button_disabled_bevel", &ThemePalette::spin_button_disabled_bevel}, 0x393939ff},
    // panels, fields and lists
    {{"dock_title_bg", &ThemePalette::dock_title_bg}, 0x2d2d2dff},
    {{"panel_border_strong", &ThemePalette::panel_border_strong}, 0x161616ff},
    {{"panel_title_bg", &ThemePalette::panel_title_bg}, 0x333333ff},
    {{"panel_title_bevel_top", &ThemePalette::panel_title_bevel_top}, 0x404040ff},
    {{"panel_title_border_bottom", &ThemePalette::panel_title_border_bottom}, 0x1c1c1cff},
    {{"dock_collapse_text", &ThemePalette::dock_collapse_text}, 0xc8c8c8ff},
    {{"dock_collapse_hover_bg", &ThemePalette::dock_collapse_hover_bg}, 0x444444ff},
    {{"dock_collapse_hover_border", &ThemePalette::dock_collapse_hover_border}, 0x5a5a5aff},
    {{"panel_bg", &ThemePalette::panel_bg}, 0x28292bff},
    {{"panel_inset_bg", &ThemePalette::panel_inset_bg}, 0x202123ff},
    {{"panel_inset_border", &ThemePalette::panel_inset_border}, 0x35363aff},
    {{"info_text", &ThemePalette::info_text}, 0xc4c6caff},
    {{"field_bg_large", &ThemePalette::field_bg_large}, 0x1f1f1fff},
    {{"field_border", &ThemePalette::field_border}, 0x4a4a4aff},
    {{"field_bg_disabled", &ThemePalette::field_bg_disabled}, 0x2a2a2aff},
    {{"field_text_disabled", &ThemePalette::field_text_disabled}, 0x6a6a6aff},
    {{"field_border_disabled", &ThemePalette::field_border_disabled}, 0x383838ff},
    {{"list_selection_bg", &ThemePalette::list_selection_bg}, 0x2f5a8aff},
    {{"list_item_border", &ThemePalette::list_item_border}, 0x333333ff},
    {{"list_selection_text", &ThemePalette::list_selection_text}, 0xffffffff},
    {{"list_selection_border", &ThemePalette::list_selection_border}, 0x4a86c5ff},
    {{"category_list_item_border", &ThemePalette::category_list_item_border}, 0x333538ff},
    {{"category_selected_bg", &ThemePalette::category_selected_bg}, 0x35557aff},
    {{"category_selected_border", &ThemePalette::category_selected_border}, 0x4a86c5ff},
    {{"history_future_text", &ThemePalette::history_future_text}, 0x8a8a8aff},
    // layers panel
    {{"layer_row_bg", &ThemePalette::layer_row_bg}, 0x2c2d30ff},
    {{"layer_row_border", &ThemePalette::layer_row_border}, 0x222326ff},
    {{"layer_row_group_bg", &ThemePalette::layer_row_group_bg}, 0x303236ff},
    {{"layer_row_selected_bg", &ThemePalette::layer_row_selected_bg}, 0x3a5a80ff},
    {{"layer_row_selected_border", &ThemePalette::layer_row_selected_border}, 0x5284beff},
    {{"layer_row_name_text", &ThemePalette::layer_row_name_text}, 0xe8e8e8ff},
    {{"layer_row_details_text", &ThemePalette::layer_row_details_text}, 0xa4a8aeff},
    {{"layer_glyph_text", &ThemePalette::layer_glyph_text}, 0xc8ccd2ff},
    {{"layer_visibility_text", &ThemePalette::layer_visibility_text}, 0xd0d0d0ff},
    {{"layer_button_hover_bg", &ThemePalette::layer_button_hover_bg}, 0x3c3e42ff},
    {{"layer_button_hover_border", &ThemePalette::layer_button_hover_border}, 0x55585eff},
    {{"layer_lock_border", &ThemePalette::layer_lock_border}, 0x4a4c50ff},
    {{"layer_lock_hover_border", &ThemePalette::layer_lock_hover_border}, 0x6a6d72ff},
    {{"layer_lock_checked_bg", &ThemePalette::layer_lock_checked_bg}, 0x2f5a8aff},
    {{"layer_lock_checked_border", &ThemePalette::layer_lock_checked_border}, 0x4a86c5ff},
    {{"layer_lock_mixed_bg", &ThemePalette::layer_lock_mixed_bg}, 0x3a4656ff},
    {{"layer_lock_mixed_border", &ThemePalette::layer_lock_mixed_border}, 0x56677dff},
    {{"layer_drop_bg", &ThemePalette::layer_drop_bg}, 0x2a4466ff},
    {{"layer_depth_guide", &ThemePalette::layer_depth_guide}, 0x4a4d52ff},
    {{"layer_eye_on", &ThemePalette::layer_eye_on}, 0xe0e0e0ff},
    {{"layer_eye_off", &ThemePalette::layer_eye_off}, 0x5c5c5cff},
    {{"layer_lock_badge_active", &ThemePalette::layer_lock_badge_active}, 0xe0e0e0ff},
    {{"layer_lock_badge_inherited", &ThemePalette::layer_lock_badge_inherited}, 0x8a8e94ff},
    {{"layer_thumbnail_border", &ThemePalette::layer_thumbnail_border}, 0x4a4a4aff},
    {{"layer_thumbnail_outline", &ThemePalette::layer_thumbnail_outline}, 0x5a5d62ff},
    {{"layer_mask_disabled_cross", &ThemePalette::layer_mask_disabled_cross}, 0xe04040ff},
    {{"layer_clip_badge", &ThemePalette::layer_clip_badge}, 0xd0d0d0ff},
    {{"layer_color_red", &ThemePalette::layer_color_red}, 0xe5534bff},
    {{"layer_color_orange", &ThemePalette::layer_color_orange}, 0xe8913aff},
    {{"layer_color_yellow", &ThemePalette::layer_color_yellow}, 0xe3c23bff},
    {{"layer_color_green", &ThemePalette::layer_color_green}, 0x57b45aff},
    {{"layer_color_blue", &ThemePalette::layer_color_blue}, 0x4a90e2ff},
    {{"layer_color_violet", &ThemePalette::layer_color_violet}, 0xa070d8ff},
    {{"layer_color_gray", &ThemePalette::layer_color_gray}, 0x8c9299ff},
    {{"layer_color_seafoam", &ThemePalette::layer_color_seafoam}, 0x3cbf9cff},
    {{"layer_color_indigo", &ThemePalette::layer_color_indigo}, 0x6152d9ff},
    {{"layer_color_magenta", &ThemePalette::layer_color_magenta}, 0xd054c6ff},
    {{"layer_color_fuchsia", &ThemePalette::layer_color_fuchsia}, 0xe84f8eff},
    // buttons, status bar, hints, consoles
    {{"accent_bright", &ThemePalette::accent_bright}, 0x3d9bffff},
    {{"accent_bright_hover", &ThemePalette::accent_bright_hover}, 0x5aabffff},
    {{"accent_bright_border", &ThemePalette::accent_bright_border}, 0x2a84e8ff},
    {{"text_on_accent_bright", &ThemePalette::text_on_accent_bright}, 0xffffffff},
    {{"button_bg", &ThemePalette::button_bg}, 0x353535ff},
    {{"button_border", &ThemePalette::button_border}, 0x4c4c4cff},
    {{"button_hover_border_strong", &ThemePalette::button_hover_border_strong}, 0x6a6a6aff},
    {{"status_bar_bg", &ThemePalette::status_bar_bg}, 0x232323ff},
    {{"status_text", &ThemePalette::status_text}, 0xb8b8b8ff},
    {{"status_text_disabled", &ThemePalette::status_text_disabled}, 0x666666ff},
    {{"status_field_bg", &ThemePalette::status_field_bg}, 0x1c1c1cff},
    {{"status_field_border", &ThemePalette::status_field_border}, 0x3e3e3eff},
    {{"status_field_border_disabled", &ThemePalette::status_field_border_disabled}, 0x2e2e2eff},
    {{"status_error_text", &ThemePalette::status_error_text}, 0xff8a80ff},
    {{"status_error_wash", &ThemePalette::status_error_wash}, 0x4a2020ff},
    {{"status_warning_fill", &ThemePalette::status_warning_fill}, 0xe0a030ff},
    {{"status_error_mark", &ThemePalette::status_error_mark}, 0xe04a3aff},
    {{"status_notice_text", &ThemePalette::status_notice_text}, 0x9fd0ffff},
    {{"status_notice_wash", &ThemePalette::status_notice_wash}, 0x203650ff},
    {{"status_notice_fill", &ThemePalette::status_notice_fill}, 0x3d8ee8ff},
    {{"drop_indicator_bg", &ThemePalette::drop_indicator_bg}, 0x2a5d94ff},
    {{"drop_indicator_border", &ThemePalette::drop_indicator_border}, 0x5aa0efff},
    {{"resize_handle_bg", &ThemePalette::resize_handle_bg}, 0xe8e8e8ff},
    {{"resize_handle_border", &ThemePalette::resize_handle_border}, 0x3a3a3aff},
    {{"hint_text", &ThemePalette::hint_text}, 0x9a9a9aff},
    {{"script_detail_text", &ThemePalette::script_detail_text}, 0xa8acb2ff},
    {{"console_warning_text", &ThemePalette::console_warning_text}, 0xffc66dff},
    {{"console_error_text", &ThemePalette::console_error_text}, 0xff7b72ff},
    {{"list_row_hover_bg", &ThemePalette::list_row_hover_bg}, 0x333437ff},
    {{"preview_pane_bg", &ThemePalette::preview_pane_bg}, 0x1c1d1fff},
    {{"preview_pane_muted_text", &ThemePalette::preview_pane_muted_text}, 0x7c8086ff},
    {{"font_favorite_star", &ThemePalette::font_favorite_star}, 0xf2c230ff},
    {{"accent_control", &ThemePalette::accent_control}, 0x2a82e6ff},
    {{"accent_ring", &ThemePalette::accent_ring}, 0x5aa9ffff},
    // curves, levels, blend-if and gradient editors, thumbnails
    {{"curves_graph_bg", &ThemePalette::curves_graph_bg}, 0x202124ff},
    {{"curves_graph_well_bg", &ThemePalette::curves_graph_well_bg}, 0x17181aff},
    {{"curves_graph_border", &ThemePalette::curves_graph_border}, 0x4a4c50ff},
    {{"curves_graph_focus", &ThemePalette::curves_graph_focus}, 0x3d8ee8ff},
    {{"curves_graph_label_text", &ThemePalette::curves_graph_label_text}, 0xa8acb2ff},
    {{"curves_graph_grid", &ThemePalette::curves_graph_grid}, 0x3a3c40ff},
    {{"curves_graph_diagonal", &ThemePalette::curves_graph_diagonal}, 0xd2d7e069},
    {{"curves_graph_curve_halo", &ThemePalette::curves_graph_curve_halo}, 0x05080cb4},
    {{"curves_graph_ink", &ThemePalette::curves_graph_ink}, 0xf0f0f0ff},
    {{"curves_graph_point_bg", &ThemePalette::curves_graph_point_bg}, 0xffffffff},
    {{"curves_graph_point_selected_bg", &ThemePalette::curves_graph_point_selected_bg}, 0x3d9bffff},
    {{"curves_graph_sample_marker", &ThemePalette::curves_graph_sample_marker}, 0xffc648cd},
    {{"levels_graph_bg", &ThemePalette::levels_graph_bg}, 0x202124ff},
    {{"levels_graph_well_bg", &ThemePalette::levels_graph_well_bg}, 0x17181aff},
    {{"levels_graph_border", &ThemePalette::levels_graph_border}, 0x4a4c50ff},
    {{"levels_graph_ink", &ThemePalette::levels_graph_ink}, 0xd8d8d8ff},
    {{"levels_graph_marker", &ThemePalette::levels_graph_marker}, 0xc0c0c0a0},
    {{"levels_handle_border", &ThemePalette::levels_handle_border}, 0x2a2a2aff},
    {{"levels_handle_active_border", &ThemePalette::levels_handle_active_border}, 0x3d9bffff},
    {{"blend_if_ramp_border", &ThemePalette::blend_if_ramp_border}, 0x4a4c50ff},
    {{"blend_if_frame_border", &ThemePalette::blend_if_frame_border}, 0x5a5d62ff},
    {{"gradient_stop_outline", &ThemePalette::gradient_stop_outline}, 0xe8e8e8ff},
    {{"gradient_midpoint_outline", &ThemePalette::gradient_midpoint_outline}, 0xc8c8c8ff},
    {{"gradient_midpoint_fill", &ThemePalette::gradient_midpoint_fill}, 0x2a2a2aff},
    {{"path_thumbnail_bg", &ThemePalette::path_thumbnail_bg}, 0x1e1f21ff},
    {{"channel_thumbnail_bg", &ThemePalette::channel_thumbnail_bg}, 0x1e1f21ff},
    {{"channel_thumbnail_border", &ThemePalette::channel_thumbnail_border}, 0x4a4c50ff},
    // tabs
    {{"tab_bg", &ThemePalette::tab_bg}, 0x2b2b2bff},
    {{"tab_hover_bg", &ThemePalette::tab_hover_bg}, 0x363636ff},
    {{"tab_selected_bg", &ThemePalette::tab_selected_bg}, 0x404040ff},
    {{"tab_pane_border", &ThemePalette::tab_pane_border}, 0x3a3a3aff},
    {{"picker_tab_bg", &ThemePalette::picker_tab_bg}, 0x2b2c2eff},
    {{"picker_tab_border", &ThemePalette::picker_tab_border}, 0x3e4044ff},
    {{"picker_tab_hover_bg", &ThemePalette::picker_tab_hover_bg}, 0x36383cff},
    {{"picker_tab_selected_bg", &ThemePalette::picker_tab_selected_bg}, 0x44474cff},
    // canvas, rulers, overlays, PDF view
    {{"canvas_backdrop", &ThemePalette::canvas_backdrop}, 0x242629ff},
    {{"canvas_empty_text", &ThemePalette::canvas_empty_text}, 0x7a7e84ff},
    {{"canvas_document_border", &ThemePalette::canvas_document_border}, 0x111111ff},
    {{"canvas_layer_selection_border", &ThemePalette::canvas_layer_selection_border}, 0x5faaffff},
    {{"canvas_layer_selection_fill", &ThemePalette::canvas_layer_selection_fill}, 0x5faaff1e},
    {{"ruler_bar_bg", &ThemePalette::ruler_bar_bg}, 0x2a2a2aff},
    {{"ruler_corner_bg", &ThemePalette::ruler_corner_bg}, 0x262626ff},
    {{"ruler_edge", &ThemePalette::ruler_edge}, 0x111111ff},
    {{"ruler_tick", &ThemePalette::ruler_tick}, 0x9a9a9aff},
    {{"canvas_hud_bg", &ThemePalette::canvas_hud_bg}, 0x1e1f21ff},
    {{"canvas_hud_border", &ThemePalette::canvas_hud_border}, 0x45484dff},
    {{"canvas_hud_text", &ThemePalette::canvas_hud_text}, 0xe8e8e8ff},
    {{"canvas_hud_spinner", &ThemePalette::canvas_hud_spinner}, 0x5aa9ffff},
    {{"dialog_busy_spinner", &ThemePalette::dialog_busy_spinner}, 0x5aa9ffff},
    {{"brush_leash", &ThemePalette::brush_leash}, 0xffffffff},
    {{"canvas_snap_guide", &ThemePalette::canvas_snap_guide}, 0xff2ec4ff},
    {{"canvas_artboard_outline", &ThemePalette::canvas_artboard_outline}, 0x8a8e94ff},
    {{"canvas_artboard_label", &ThemePalette::canvas_artboard_label}, 0xb8bcc2ff},
    {{"canvas_artboard_label_on_light", &ThemePalette::canvas_artboard_label_on_light}, 0x3a3d42ff},
    {{"canvas_artboard_selected", &ThemePalette::canvas_artboard_selected}, 0x3d9bffff},
    {{"canvas_artboard_handle", &ThemePalette::canvas_artboard_handle}, 0xffffffff},
    {{"canvas_gradient_handle_ink", &ThemePalette::canvas_gradient_handle_ink}, 0xffffffff},
    {{"canvas_gradient_handle_fill", &ThemePalette::canvas_gradient_handle_fill}, 0x1e1e1eff},
    {{"canvas_gradient_handle_active", &ThemePalette::canvas_gradient_handle_active}, 0x3d9bffff},
    {{"canvas_type_mask_tint", &ThemePalette::canvas_type_mask_tint}, 0xff0000ff},
    {{"pdf_find_match", &ThemePalette::pdf_find_match}, 0xffd400ff},
    {{"pdf_find_current_match", &ThemePalette::pdf_find_current_match}, 0xff7a00ff},
    {{"pdf_text_selection", &ThemePalette::pdf_text_selection}, 0x1f6fe5ff},
    // scroll bars, dialog tabs, cards, links
    {{"canvas_scrollbar_track", &ThemePalette::canvas_scrollbar_track}, 0x1c1d1fff},
    {{"panel_scrollbar_track", &ThemePalette::panel_scrollbar_track}, 0x232427ff},
    {{"scrollbar_handle_bg", &ThemePalette::scrollbar_handle_bg}, 0x4a4c50ff},
    {{"scrollbar_handle_border", &ThemePalette::scrollbar_handle_border}, 0x5a5d62ff},
    {{"scrollbar_handle_hover_bg", &ThemePalette::scrollbar_handle_hover_bg}, 0x5c5f64ff},
    {{"group_box_border", &ThemePalette::group_box_border}, 0x45474bff},
    {{"dialog_tab_bg", &ThemePalette::dialog_tab_bg}, 0x2b2b2bff},
    {{"dialog_tab_border", &ThemePalette::dialog_tab_border}, 0x3e3e3eff},
    {{"dialog_tab_text", &ThemePalette::dialog_tab_text}, 0xc8c8c8ff},
    {{"dialog_tab_hover_bg", &ThemePalette::dialog_tab_hover_bg}, 0x363636ff},
    {{"dialog_tab_selected_bg", &ThemePalette::dialog_tab_selected_bg}, 0x414141ff},
    {{"panel_card_bg", &ThemePalette::panel_card_bg}, 0x2e2f32ff},
    {{"panel_card_border", &ThemePalette::panel_card_border}, 0x3e4044ff},
    {{"color_button_border", &ThemePalette::color_button_border}, 0x5a5a5aff},
    {{"color_button_hover_bg", &ThemePalette::color_button_hover_bg}, 0x3c3c3cff},
    {{"color_button_hover_border", &ThemePalette::color_button_hover_border}, 0x7a7a7aff},
    {{"grid_preview_bg", &ThemePalette::grid_preview_bg}, 0x1e1f21ff},
    {{"grid_preview_border", &ThemePalette::grid_preview_border}, 0x45484dff},
    {{"link_text", &ThemePalette::link_text}, 0x6cb6ffff},
    // splash window
    {{"splash_bg", &ThemePalette::splash_bg}, 0x1d1e20ff},
    {{"splash_border", &ThemePalette::splash_border}, 0x3a3c40ff},
    {{"splash_title_text", &ThemePalette::splash_title_text}, 0xf5f5f5ff},
    {{"splash_subtitle_text", &ThemePalette::splash_subtitle_text}, 0xc8ccd2ff},
    {{"splash_body_text", &ThemePalette::splash_body_text}, 0xb8bcc2ff},
    {{"splash_caption_text", &ThemePalette::splash_caption_text}, 0x8a8e94ff},
    {{"splash_status_text", &ThemePalette::splash_status_text}, 0x9aa0a8ff},
    {{"splash_link_text", &ThemePalette::splash_link_text}, 0x6cb6ffff},
    {{"splash_button_bg", &ThemePalette::splash_button_bg}, 0x2e3034ff},
    {{"splash_button_border", &ThemePalette::splash_button_border}, 0x45484dff},
    {{"splash_button_hover_bg", &ThemePalette::splash_button_hover_bg}, 0x3a3c40ff},
    {{"splash_primary_bg", &ThemePalette::splash_primary_bg}, 0x1473e6ff},
    {{"splash_primary_border", &ThemePalette::splash_primary_border}, 0x2b82d9ff},
    {{"splash_primary_hover_bg", &ThemePalette::splash_primary_hover_bg}, 0x2a84f0ff},
    // shortcut editor
    {{"hotkey_hint_text", &ThemePalette::hotkey_hint_text}, 0x9a9ea4ff},
    {{"hotkey_muted_text", &ThemePalette::hotkey_muted_text}, 0x74787eff},
    {{"hotkey_header_border", &ThemePalette::hotkey_header_border}, 0x3e4044ff},
    {{"hotkey_conflict_text", &ThemePalette::hotkey_conflict_text}, 0xff8a80ff},
    {{"hotkey_search_bg", &ThemePalette::hotkey_search_bg}, 0x1e1f21ff},
    {{"hotkey_search_border", &ThemePalette::hotkey_search_border}, 0x45484dff},
    {{"hotkey_search_text", &ThemePalette::hotkey_search_text}, 0xe6e6e6ff},
    {{"hotkey_shortcut_text", &ThemePalette::hotkey_shortcut_text}, 0xc8ccd2ff},
    {{"hotkey_shortcut_active_text", &ThemePalette::hotkey_shortcut_active_text}, 0xffffffff},
    {{"hotkey_recording_bg", &ThemePalette::hotkey_recording_bg}, 0x2a4466ff},
    {{"hotkey_recording_text", &ThemePalette::hotkey_recording_text}, 0xffffffff},
    {{"hotkey_warning_bg", &ThemePalette::hotkey_warning_bg}, 0x4a3a1aff},
    {{"hotkey_warning_border", &ThemePalette::hotkey_warning_border}, 0x8a6a2aff},
    {{"hotkey_warning_text", &ThemePalette::hotkey_warning_text}, 0xffd080ff},
    // pop-up lists and the New Document dialog
    {{"popup_list_bg", &ThemePalette::popup_list_bg}, 0x2b2b2bff},
    {{"nd_section_text", &ThemePalette::nd_section_text}, 0xa8acb2ff},
    {{"nd_chip_border", &ThemePalette::nd_chip_border}, 0x4a4c50ff},
    {{"nd_chip_text", &ThemePalette::nd_chip_text}, 0xd0d4daff},
    {{"nd_field_border", &ThemePalette::nd_field_border}, 0x4a4c50ff},
    {{"nd_field_disabled_bg", &ThemePalette::nd_field_disabled_bg}, 0x2a2b2dff},
    {{"nd_field_disabled_border", &ThemePalette::nd_field_disabled_border}, 0x37393cff},
    {{"nd_field_disabled_text", &ThemePalette::nd_field_disabled_text}, 0x6a6e74ff},
    {{"nd_card_disabled_bg", &ThemePalette::nd_card_disabled_bg}, 0x26272aff},
    {{"nd_card_disabled_border", &ThemePalette::nd_card_disabled_border}, 0x333538ff},
    {{"nd_card_selected_bg", &ThemePalette::nd_card_selected_bg}, 0x2f4d70ff},
    {{"nd_card_hover_border", &ThemePalette::nd_card_hover_border}, 0x5a8cc5ff},
    {{"nd_card_title_text", &ThemePalette::nd_card_title_text}, 0xeeeeeeff},
    {{"nd_card_title_disabled_text", &ThemePalette::nd_card_title_disabled_text}, 0x6e7278ff},
    {{"nd_card_detail_text", &ThemePalette::nd_card_detail_text}, 0xb0b4baff},
    {{"nd_card_detail_disabled_text", &ThemePalette::nd_card_detail_disabled_text}, 0x5e6268ff},
    {{"nd_card_meta_text", &ThemePalette::nd_card_meta_text}, 0x8a8e94ff},
    {{"nd_card_meta_disabled_text", &ThemePalette::nd_card_meta_disabled_text}, 0x55595eff},
    {{"nd_thumb_fill", &ThemePalette::nd_thumb_fill}, 0xe8e8e8ff},
    {{"nd_thumb_fill_disabled", &ThemePalette::nd_thumb_fill_disabled}, 0x4a4c50ff},
    {{"nd_thumb_border", &ThemePalette::nd_thumb_border}, 0x8a8e94ff},
    {{"nd_thumb_border_disabled", &ThemePalette::nd_thumb_border_disabled}, 0x45484dff},
    {{"nd_thumb_outline", &ThemePalette::nd_thumb_outline}, 0x1a1b1dff},
    // raised dialogs
    {{"dlg_raised_bg", &ThemePalette::dlg_raised_bg}, 0x323336ff},
    {{"dlg_raised_text", &ThemePalette::dlg_raised_text}, 0xe8e8e8ff},
    {{"dlg_raised_border", &ThemePalette::dlg_raised_border}, 0x45484dff},
    {{"dlg_raised_hover_bg", &ThemePalette::dlg_raised_hover_bg}, 0x3c3e42ff},
    {{"dlg_raised_hover_border", &ThemePalette::dlg_raised_hover_border}, 0x5a5d62ff},
    {{"dlg_field_bg", &ThemePalette::dlg_field_bg}, 0x1e1f21ff},
    {{"dlg_field_border", &ThemePalette::dlg_field_border}, 0x45484dff},
    {{"dlg_field_text", &ThemePalette::dlg_field_text}, 0xe6e6e6ff},
    {{"dlg_button_bg", &ThemePalette::dlg_button_bg}, 0x36383bff},
    {{"dlg_button_border", &ThemePalette::dlg_button_border}, 0x4c4e52ff},
    {{"dlg_button_focus_bg", &ThemePalette::dlg_button_focus_bg}, 0x3e4044ff},
    {{"dlg_focus_border", &ThemePalette::dlg_focus_border}, 0x3d8ee8ff},
    {{"dlg_focus_ring", &ThemePalette::dlg_focus_ring}, 0x3d8ee8ff},
    {{"dlg_anchor_active_bg", &ThemePalette::dlg_anchor_active_bg}, 0x1473e6ff},
    {{"dlg_neutral_border", &ThemePalette::dlg_neutral_border}, 0x45484dff},
    {{"dlg_neutral_border_bright", &ThemePalette::dlg_neutral_border_bright}, 0x6a6d72ff},
    {{"dlg_divider", &ThemePalette::dlg_divider}, 0x3a3c40ff},
    {{"dlg_tab_bg", &ThemePalette::dlg_tab_bg}, 0x2b2c2eff},
    {{"dlg_tab_border", &ThemePalette::dlg_tab_border}, 0x3e4044ff},
    {{"dlg_grid_bg", &ThemePalette::dlg_grid_bg}, 0x1e1f21ff},
    {{"dlg_grid_border", &ThemePalette::dlg_grid_border}, 0x3e4044ff},
    {{"dlg_cell_bg", &ThemePalette::dlg_cell_bg}, 0x2b2c2eff},
    {{"dlg_cell_border", &ThemePalette::dlg_cell_border}, 0x3e4044ff},
    {{"dlg_cell_hover_bg", &ThemePalette::dlg_cell_hover_bg}, 0x36383cff},
    {{"dlg_action_border", &ThemePalette::dlg_action_border}, 0x4c4e52ff},
    {{"dlg_action_hover_border", &ThemePalette::dlg_action_hover_border}, 0x6a6d72ff},
    // banners and shared surfaces
    {{"warning_banner_bg", &ThemePalette::warning_banner_bg}, 0x4a3a1aff},
    {{"warning_banner_border", &ThemePalette::warning_banner_border}, 0x8a6a2aff},
    {{"warning_banner_text", &ThemePalette::warning_banner_text}, 0xffd080ff},
    {{"info_banner_bg", &ThemePalette::info_banner_bg}, 0x1e3550ff},
    {{"info_banner_border", &ThemePalette::info_banner_border}, 0x35608fff},
    {{"info_banner_text", &ThemePalette::info_banner_text}, 0xa8d0ffff},
    {{"swatch_border", &ThemePalette::swatch_border}, 0x5a5a5aff},
    {{"brush_dynamics_changed_dot", &ThemePalette::brush_dynamics_changed_dot}, 0x3d9bffff},
    {{"primary_bg", &ThemePalette::primary_bg}, 0x1473e6ff},
    {{"primary_border", &ThemePalette::primary_border}, 0x2b82d9ff},
    {{"primary_hover_bg", &ThemePalette::primary_hover_bg}, 0x2a84f0ff},
    {{"neutral_button_hover_bg", &ThemePalette::neutral_button_hover_bg}, 0x3c3e42ff},
    {{"neutral_button_hover_border", &ThemePalette::neutral_button_hover_border}, 0x5a5d62ff},
    {{"list_surface_bg", &ThemePalette::list_surface_bg}, 0x222326ff},
    {{"list_surface_border", &ThemePalette::list_surface_border}, 0x3a3c40ff},
    {{"selection_soft_bg", &ThemePalette::selection_soft_bg}, 0x2a3e56ff},
    // start panel
    {{"start_panel_title_text", &ThemePalette::start_panel_title_text}, 0xf5f5f5ff},
    {{"start_panel_tagline_text", &ThemePalette::start_panel_tagline_text}, 0xb0b4baff},
    {{"start_panel_muted_text", &ThemePalette::start_panel_muted_text}, 0x8a8e94ff},
    {{"start_panel_status_text", &ThemePalette::start_panel_status_text}, 0x9aa0a8ff},
    {{"start_panel_section_text", &ThemePalette::start_panel_section_text}, 0xc8ccd2ff},
    {{"start_panel_hint_text", &ThemePalette::start_panel_hint_text}, 0x7c8086ff},
    {{"start_panel_row_hover_bg", &ThemePalette::start_panel_row_hover_bg}, 0x303236ff},
    {{"start_panel_row_remove_hover_bg", &ThemePalette::start_panel_row_remove_hover_bg}, 0x4a2a2aff},
    // icon colours
    {{"icon_ink", &ThemePalette::icon_ink}, 0xdce2ebff},
    {{"icon_accent", &ThemePalette::icon_accent}, 0x74c0ffff},
    {{"icon_accent_soft", &ThemePalette::icon_accent_soft}, 0x4a7fb0ff},
    {{"icon_accent_tint", &ThemePalette::icon_accent_tint}, 0x2a4a6aff},
    {{"icon_danger", &ThemePalette::icon_danger}, 0xff9696ff},
    {{"icon_warning", &ThemePalette::icon_warning}, 0xffc078ff},
    {{"icon_folder", &ThemePalette::icon_folder}, 0xf5cd69ff},
    {{"icon_folder_fill", &ThemePalette::icon_folder_fill}, 0x8a6a2aff},
    {{"icon_success", &ThemePalette::icon_success}, 0x9be9a8ff},
    {{"icon_surface", &ThemePalette::icon_surface}, 0x242628ff},
};
// Ties the table to kThemePaletteRoleCount at compile time: raising the count without a row here,
// or adding a row without raising the count, stops the build. This matters because kRoles copies
// exactly that many rows, and build_dark_palette() sets only members that have a row.
static_assert(std::size(kDarkRoles) == kThemePaletteRoleCount);

// Takes the role half out of each dark row at compile time. theme_palette_roles() hands out a
// contiguous span of ThemePaletteRole, which kDarkRoles cannot supply because a colour sits
// between its roles. Deriving the list keeps names, members and order in step with the one table
// that is edited.
constexpr auto kRoles = [] {
    std::array<ThemePaletteRole, kThemePaletteRoleCount> roles{};
    // The index runs over the destination. The static_assert above makes its length equal to that
    // of kDarkRoles, so no row is left out and none is read past the end.
    for (std::size_t i = 0; i < roles.size(); ++i) {
        roles[i] = kDarkRoles[i].role;
    }
    return roles;
}();

// One row of the light exceptions. It carries no name, since rows are applied through the member
// pointer alone; the name of the role stays in kDarkRoles.
struct FixedLightRole {
    QColor ThemePalette::*member;
    // Packed like DarkRole::rgba with alpha in the lowest byte, so an opaque colour ends in ff.
    // For example, 0xffffffb4 is white with an alpha of 180.
    std::uint32_t rgba;
};

// Roles whose light colour is chosen rather than derived from the dark one.
constexpr FixedLightRole kFixedLightRoles[] = {
    {&ThemePalette::window_border, 0xb8b8b8ff},
    {&ThemePalette::window_outer_edge, 0x9a9a9aff},
    {&ThemePalette::script_keyword, 0x185e9dff},
    {&ThemePalette::script_literal, 0x18675eff},
    {&ThemePalette::script_builtin, 0x695300ff},
    {&ThemePalette::script_number, 0x466323ff},
    {&ThemePalette::script_string, 0x984320ff},
    {&ThemePalette::script_comment, 0x4c663eff},
    {&ThemePalette::text_on_accent, 0xffffffff},
    {&ThemePalette::text_on_raised, 0x1a1a1aff},
    {&ThemePalette::splitter_bg, 0xc8c8c8ff},
    {&ThemePalette::title_bar_bg, 0xe4e4e4ff},
    {&ThemePalette::title_bar_border, 0xc4c4c4ff},
    {&ThemePalette::menu_border, 0xb8b8b8ff},
    {&ThemePalette::menu_item_selected_bg, 0x2f6fb5ff},
    {&ThemePalette::toolbar_border, 0xc8c8c8ff},
    {&ThemePalette::window_close_hover_bg, 0xc42b1cff},
    {&ThemePalette::window_close_pressed_bg, 0x9f2117ff},
    {&ThemePalette::tool_palette_border, 0xc0c0c0ff},
    {&ThemePalette::tool_palette_separator, 0xc8c8c8ff},
    {&ThemePalette::field_inset_border, 0xb0b0b0ff},
    {&ThemePalette::field_bevel_top, 0xa8a8a8ff},
    {&ThemePalette::accent_checked_bg, 0x1667b7ff},
    {&ThemePalette::accent, 0x1473e6ff},
    {&ThemePalette::panel_border_strong, 0xb4b4b4ff},
    {&ThemePalette::panel_title_border_bottom, 0xc0c0c0ff},
    {&ThemePalette::list_item_border, 0xd8d8d8ff},
    {&ThemePalette::category_selected_bg, 0xcfe0f5ff},
    {&ThemePalette::layer_eye_on, 0x2a2a2aff},
    {&ThemePalette::layer_eye_off, 0xa8a8a8ff},
    {&ThemePalette::layer_thumbnail_outline, 0x9a9da2ff},
    {&ThemePalette::layer_clip_badge, 0x3a3a3aff},
    {&ThemePalette::layer_color_red, 0xd1342cff},
    {&ThemePalette::layer_color_orange, 0xd9761cff},
    {&ThemePalette::layer_color_yellow, 0xc9a20eff},
    {&ThemePalette::layer_color_green, 0x3e9a43ff},
    {&ThemePalette::layer_color_blue, 0x2f76c9ff},
    {&ThemePalette::layer_color_violet, 0x8352c4ff},
    {&ThemePalette::layer_color_gray, 0x7a8088ff},
    {&ThemePalette::layer_color_seafoam, 0x1f9c7cff},
    {&ThemePalette::layer_color_indigo, 0x4a3cc2ff},
    {&ThemePalette::layer_color_magenta, 0xb2359fff},
    {&ThemePalette::layer_color_fuchsia, 0xcc2f6cff},
    {&ThemePalette::status_notice_text, 0x1d5fa8ff},
    {&ThemePalette::font_favorite_star, 0xd9a400ff},
    {&ThemePalette::curves_graph_well_bg, 0xffffffff},
    {&ThemePalette::curves_graph_curve_halo, 0xffffffb4},
    {&ThemePalette::curves_graph_ink, 0x1a1a1aff},
    {&ThemePalette::curves_graph_point_bg, 0x1a1a1aff},
    {&ThemePalette::curves_graph_point_selected_bg, 0x1473e6ff},
    {&ThemePalette::levels_graph_border, 0xa8a8a8ff},
    {&ThemePalette::blend_if_frame_border, 0x9a9a9aff},
    {&ThemePalette::tab_bg, 0xdcdcdcff},
    {&ThemePalette::tab_hover_bg, 0xe6e6e6ff},
    {&ThemePalette::tab_selected_bg, 0xf4f4f4ff},
    {&ThemePalette::picker_tab_bg, 0xe0e0e0ff},
    {&ThemePalette::picker_tab_border, 0xc0c0c0ff},
    {&ThemePalette::picker_tab_hover_bg, 0xeaeaeaff},
    {&ThemePalette::picker_tab_selected_bg, 0xf6f6f6ff},
    {&ThemePalette::canvas_backdrop, 0xb0b0b0ff},
    {&ThemePalette::canvas_document_border, 0x7a7a7aff},
    {&ThemePalette::canvas_layer_selection_border, 0x246cb0ff},
    {&ThemePalette::canvas_layer_selection_fill, 0x246cb01e},
    {&ThemePalette::brush_leash, 0x1a1a1aff},
    {&ThemePalette::canvas_snap_guide, 0xe0169eff},
    {&ThemePalette::canvas_artboard_outline, 0x6a6e74ff},
    {&ThemePalette::canvas_artboard_label, 0x3a3d42ff},
    {&ThemePalette::canvas_artboard_label_on_light, 0x3a3d42ff},
    {&ThemePalette::canvas_artboard_selected, 0x1473e6ff},
    {&ThemePalette::canvas_artboard_handle, 0xffffffff},
    {&ThemePalette::canvas_gradient_handle_ink, 0x1a1a1aff},
    {&ThemePalette::canvas_gradient_handle_fill, 0xffffffff},
    {&ThemePalette::canvas_gradient_handle_active, 0x1473e6ff},
    {&ThemePalette::canvas_type_mask_tint, 0xff0000ff},
    {&ThemePalette::pdf_find_match, 0xffd400ff},
    {&ThemePalette::pdf_find_current_match, 0xff7a00ff},
    {&ThemePalette::pdf_text_selection, 0x1f6fe5ff},
    {&ThemePalette::canvas_scrollbar_track, 0xd4d4d4ff},
    {&ThemePalette::panel_scrollbar_track, 0xe4e4e4ff},
    {&ThemePalette::scrollbar_handle_bg, 0xa8a8a8ff},
    {&ThemePalette::scrollbar_handle_border, 0x949494ff},
    {&ThemePalette::scrollbar_handle_hover_bg, 0x8c8c8cff},
    {&ThemePalette::dialog_tab_hover_bg, 0xe8e8e8ff},
    {&ThemePalette::dialog_tab_selected_bg, 0xf6f6f6ff},
    {&ThemePalette::splash_bg, 0xf4f4f4ff},
    {&ThemePalette::splash_border, 0xc4c4c4ff},
    {&ThemePalette::splash_button_bg, 0xe6e6e6ff},
    {&ThemePalette::splash_button_border, 0xbcbcbcff},
    {&ThemePalette::splash_button_hover_bg, 0xdcdcdcff},
    {&ThemePalette::splash_primary_bg, 0x1473e6ff},
    {&ThemePalette::list_surface_border, 0xc8c8c8ff},
    {&ThemePalette::icon_ink, 0x333a42ff},
    {&ThemePalette::icon_accent, 0x1a73e8ff},
    {&ThemePalette::icon_accent_soft, 0x6a9fd8ff},
    {&ThemePalette::icon_accent_tint, 0xd4e6faff},
    {&ThemePalette::icon_danger, 0xc0392bff},
    {&ThemePalette::icon_warning, 0xb96a12ff},
    {&ThemePalette::icon_folder, 0xb98600ff},
    {&ThemePalette::icon_folder_fill, 0xf0d890ff},
    {&ThemePalette::icon_success, 0x1f8a3dff},
    {&ThemePalette::icon_surface, 0xf0f0f0ff},
};
// Adding or removing a fixed colour means changing this number as well, which makes an accidental
// loss of a row visible at build time. The order of the rows matters only if a member is listed
// twice, when the later row wins.
static_assert(std::size(kFixedLightRoles) == 101);

// Unpacks a table colour, with red in the highest byte and alpha in the lowest. For 0xd2d7e069 the
// shifts by 24, 16, 8 and 0 give 210, 215, 224 and 105, a pale tone that is partly see-through.
// Qt's QRgb puts alpha in the highest byte instead, so these numbers cannot go to
// QColor::fromRgba() unchanged.
[[nodiscard]] QColor colour_from_rgba(std::uint32_t rgba) {
    // The mask keeps each channel within 0 to 255, the range QColor accepts, so any 32-bit value
    // gives a valid colour.
    return QColor(static_cast<int>((rgba >> 24) & 0xffU), static_cast<int>((rgba >> 16) & 0xffU),
                  static_cast<int>((rgba >> 8) & 0xffU), static_cast<int>(rgba & 0xffU));
}

// Near-neutral colours follow a ramp that keeps light surfaces apart;
// coloured ones stay in a band where they read on a light surface.
[[nodiscard]] double lift_to_surface_band(double saturation, double lightness) {
    // Turns the lightness over, so that dark surfaces become light and light text becomes dark.
    // window_bg, 0x262626, has a lightness of 38/255 or about 0.149 and gives about 0.851;
    // text_primary, 0xe6e6e6, has about 0.902 and gives about 0.098.
    const double v = 1.0 - lightness;
    double lifted = 0.0;
    // HSL saturation decides the branch, and near white or black it grows large for small channel
    // differences. 0xc8ccd2 has 0.10 and counts as neutral, while the paler 0xd2d7e0 has about
    // 0.18 and is treated as a colour.
    if (saturation < 0.15) {
        // Points of the ramp, each an inverted lightness and its result. Up to 0.58 the result
        // equals the input, so light text and mid greys are plainly inverted. From 0.58 to 0.66 it
        // climbs three times as fast, to 0.82, and then flattens, which places former dark
        // surfaces between 0.82 and 1.0. The first numbers must rise strictly, since the
        // interpolation divides by their difference, and the second must not fall, or two greys
        // would swap their order.
        static constexpr std::array<std::pair<double, double>, 6> kRamp{
            {{0.0, 0.0}, {0.58, 0.58}, {0.66, 0.82}, {0.75, 0.885}, {0.85, 0.935}, {1.0, 1.0}}};
        // Stands when no ramp point reaches v, and equals the result of the last point. For a
        // lightness from 0 to 1, v is at most 1.0 and the loop finds a segment.
        lifted = 1.0;
        // Starts at the second point because each step looks back to the one before. A v of 0 thus
        // falls into the first segment and gives 0, which is how white turns into black.
        for (std::size_t i = 1; i < kRamp.size(); ++i) {
            // Picks the first point at or above v, so a v that sits on a point gets that point's
            // result: 0.66 stops at the third point and gives 0.82.
            if (kRamp[i].first >= v) {
                const auto [x0, y0] = kRamp[i - 1];
                const auto [x1, y1] = kRamp[i];
                // Follows the straight line between the two points. For checkbox_indicator_border,
                // 0x626262, v is about 0.6157, so the result is 0.58 + 0.24 * 0.0357 / 0.08, about
                // 0.687. For window_bg, v is just past 0.85 and the result is about 0.935.
                lifted = y0 + (y1 - y0) * (v - x0) / (x1 - x0);
                // The points after this one lie above v as well, so going on would overwrite the
                // result with one from the wrong segment.
                break;
            }
        }
    } else {
        // Colours are inverted and then held between 0.28 and 0.66. link_text, 0x6cb6ff, gives
        // about 0.288 and passes unchanged; status_error_text, 0xff8a80, gives about 0.249 and is
        // raised to 0.28; accent_pressed_bg, 0x254a73, gives about 0.702 and is lowered to 0.66.
        lifted = std::clamp(v, 0.28, 0.66);
    }
    // With the present numbers both branches already land within 0 to 1. The clamp holds that
    // range if rounding or a changed ramp steps over it, because QColor::fromHslF() gives an
    // invalid colour for a lightness outside it.
    return std::clamp(lifted, 0.0, 1.0);
}

// Fills a fresh palette from kDarkRoles, writing each colour through the member pointer of its
// row. dark_palette() calls it once and keeps the result, so a change to the table is the only way
// to change a dark colour.
[[nodiscard]] ThemePalette build_dark_palette() {
    ThemePalette palette;
    for (const DarkRole& entry : kDarkRoles) {
        palette.*entry.role.member = colour_from_rgba(entry.rgba);
    }
    return palette;
}

// Builds the light palette in three steps whose order matters: derive a colour for each role from
// the dark palette, overwrite the roles listed in kFixedLightRoles, then copy one role from
// another. A new role therefore gets a light colour from its dark row alone, and needs a fixed row
// just where the derived colour does not suit it.
[[nodiscard]] ThemePalette build_light_palette() {
    // Going through the accessor reuses the shared palette and makes sure it is complete before a
    // colour is read. dark_palette() does not call back into the light palette, so the two static
    // initialisers cannot wait on each other.
    const ThemePalette& dark = dark_palette();
    ThemePalette palette;
    for (const ThemePaletteRole& role : kRoles) {
        const QColor& colour = dark.*role.member;
        // In Qt 6 getHslF() writes through float pointers, so these are float although
        // lift_to_surface_band() works in double.
        float hue = 0.0F;
        float saturation = 0.0F;
        float lightness = 0.0F;
        float alpha = 1.0F;
        // Splits the colour so that lightness alone can be changed. Hue, saturation and alpha go
        // into the light colour as they were read, so curves_graph_diagonal has an alpha of 105 in
        // both palettes.
        colour.getHslF(&hue, &saturation, &lightness, &alpha);
        // The result depends on saturation and lightness alone, so two roles with the same dark
        // colour derive the same light one. Where they have to differ, a fixed row is needed:
        // menu_bg and tab_bg are both 0x2b2b2b in the dark table, but tab_bg is fixed to 0xdcdcdc
        // while menu_bg derives a lightness of about 0.926.
        const double lifted = lift_to_surface_band(saturation, lightness);
        // Greys have no hue and getHslF() reports it as -1; max() makes that 0, which has no
        // effect at zero saturation. toRgb() leaves the HSL form again, so derived colours have
        // the same spec as those from colour_from_rgba(). That matters for comparisons, because
        // QColor's == looks at the spec too.
        palette.*role.member =
            QColor::fromHslF(std::max(hue, 0.0F), saturation, static_cast<float>(lifted), alpha).toRgb();
    }
    // Runs after the derivation, so the chosen colours replace the derived ones. text_on_accent
    // shows the need: its white would be inverted to black, but its fixed row keeps it white,
    // matching accent, which is fixed to its dark value 0x1473e6.
    for (const FixedLightRole& entry : kFixedLightRoles) {
        palette.*entry.member = colour_from_rgba(entry.rgba);
    }
    // Script cards take the window's light background instead of their own derived shade; 0x2c2e31
    // would give a lightness of about 0.919 against about 0.935 for window_bg. The copy comes last
    // so that it follows window_bg whichever step set it. It also means a fixed row for
    // script_card_bg would have no effect.
    palette.script_card_bg = palette.window_bg;
    return palette;
}

// What the setters below change and theme() reads. The scheme, the custom palette and its flag
// together decide the palette in force, and the counter records that one of them was changed.
struct ThemeState {
    // Kept up to date while a custom palette is active, when it starts as the base scheme passed
    // along with that palette. It decides the colours again once the custom palette is cleared.
    ColorScheme scheme = ColorScheme::Dark;
    // Persistent storage with a flag, so references taken from theme() never dangle.
    ThemePalette custom;
    // The custom palette counts only while this is true. Clearing resets the flag and leaves the
    // colours in place, so a reference taken earlier still reads the old custom colours.
    bool has_custom = false;
    // Goes up by one with each recorded change and is not reset by clearing. It is a mark to
    // compare for equality and says nothing about which palette is active.
    int generation = 0;
};

// Returns the single state shared by the functions below. Creating it on the first call makes it
// usable from other static initialisers, whatever order they run in. Callers read and change the
// fields through the reference, and no lock is taken.
ThemeState& state() {
    static ThemeState instance;
    return instance;
}

}  // namespace

// Lists the roles in table order without copying them. The span points at a compile-time constant,
// so it stays valid for the life of the program and can be used before either palette is built.
std::span<const ThemePaletteRole> theme_palette_roles() noexcept {
    return {kRoles.data(), kRoles.size()};
}

// Finds the ThemePalette member for a role name such as window_bg, and returns a null member
// pointer for a name that is not in the table. Callers have to test for null before applying the
// result to a palette, since using a null member pointer is undefined. The match is exact,
// including case.
QColor ThemePalette::*theme_palette_role_member(QStringView name) {
    // Filled once, on the first lookup, by a lambda that runs as the initialiser of the static;
    // later calls only read it. A member pointer is not bound to an object, so the same hash
    // serves dark, light and custom palettes.
    static const QHash<QString, QColor ThemePalette::*> members = [] {
        QHash<QString, QColor ThemePalette::*> hash;
        // The final size is known, so reserving it avoids growing the hash while the roles go in.
        hash.reserve(static_cast<qsizetype>(kRoles.size()));
        for (const ThemePaletteRole& role : kRoles) {
            // The name is passed with its length, so it need not end in a zero. insert() replaces
            // the value of an existing key, so names have to be unique in kDarkRoles or a later
            // role would hide an earlier one.
            hash.insert(QString::fromLatin1(role.name.data(), static_cast<qsizetype>(role.name.size())),
                        role.member);
        }
        return hash;
    }();
    // The hash is keyed by QString, so the view is copied for the lookup. value() adds nothing for
    // a missing key and returns the given nullptr.
    return members.value(name.toString(), nullptr);
}

// Returns the built-in dark palette, which is also the source of the derived light colours. The
// object is constant and has static storage, so callers may keep the reference, and an active
// custom palette does not show through it.
const ThemePalette& dark_palette() {
    // Built during the first call. The language makes another thread that arrives meanwhile wait
    // until the palette is complete.
    static const ThemePalette palette = build_dark_palette();
    return palette;
}

// Returns the built-in light palette under the same terms as the dark one. The first call also
// builds the dark palette if that has not happened yet, because the derivation reads it; a program
// that stays dark does no light work.
const ThemePalette& light_palette() {
    static const ThemePalette palette = build_light_palette();
    return palette;
}

// Gives the built-in palette of a scheme and ignores an active custom one, so it can serve as a
// plain reference to compare with. A value other than Light ends up with the dark palette.
const ThemePalette& theme(ColorScheme scheme) {
    return scheme == ColorScheme::Light ? light_palette() : dark_palette();
}

// Resolves the palette in force: the custom one if there is one, otherwise the built-in one for
// the scheme. A kept reference stays valid but does not follow each change. After a switch from
// Dark to Light it still names the dark palette, whereas one taken under a custom palette shows
// the colours of the next custom palette, which are written into the same object. Call again when
// theme_generation() has moved.
const ThemePalette& theme() {
    const ThemeState& current = state();
    // Tested before the scheme, so a scheme change under a custom palette alters
    // active_color_scheme() but not the colours returned here.
    if (current.has_custom) {
        return current.custom;
    }
    return theme(current.scheme);
}

// Reports the stored scheme, not the palette: under a custom palette this is the base given with
// it, or the scheme that a later set_active_color_scheme() stored.
ColorScheme active_color_scheme() {
    return state().scheme;
}

// Stores the scheme and leaves an active custom palette in force. To see the built-in colours of
// the new scheme, clear_active_custom_palette() has to be called as well; the two calls may come
// in either order.
void set_active_color_scheme(ColorScheme scheme) {
    ThemeState& current = state();
    // Repeating the current scheme leaves the counter alone, so callers that compare it do not
    // refresh for nothing. From the initial Dark, setting Light moves it from 0 to 1, and setting
    // Light again leaves it at 1.
    if (current.scheme != scheme) {
        current.scheme = scheme;
        ++current.generation;
    }
}

// Makes the given palette the one theme() returns, with base as the scheme reported beside it. The
// previous scheme is not remembered: after Light, then a custom palette based on Dark, then a
// clear, the dark palette is in force.
void set_active_custom_palette(const ThemePalette& palette, ColorScheme base) {
    ThemeState& current = state();
    // Copied into the shared state, so the caller's palette need not outlive the call.
    current.custom = palette;
    current.has_custom = true;
    current.scheme = base;
    // Counted without comparing, unlike in the scheme setter, so applying an identical palette
    // again still reads as a change.
    ++current.generation;
}

// Goes back to the built-in palette of the stored scheme, which is the base of the custom palette
// unless another scheme was set since. The scheme itself is left as it is.
void clear_active_custom_palette() {
    ThemeState& current = state();
    // Without a custom palette theme() gives the same answer as before, so the counter has to stay
    // put. From a fresh state, setting Light gives 1, a custom palette 2, clearing it 3, and
    // clearing again still 3.
    if (current.has_custom) {
        current.has_custom = false;
        ++current.generation;
    }
}

// Tells a custom palette from a built-in one, which the scheme alone cannot do, because a custom
// palette sets a scheme too.
bool has_active_custom_palette() {
    return state().has_custom;
}

// Lets callers notice that theme() may now give other colours: keep the number beside whatever was
// made from the palette, and rebuild when it differs. It can also move while the colours stay the
// same, as when the scheme is switched under a custom palette.
int theme_generation() {
    return state().generation;
}

}  // namespace velmor::ui
