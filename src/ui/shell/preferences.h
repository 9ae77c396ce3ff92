/*
 * Gives callers typed getters and setters, so that they handle neither keys nor defaults: a getter
 * answers with its default when nothing usable is stored, and no error is reported. The normalize
 * and token functions are pure conversions that touch no file. The file's path follows the
 * settings root, so set the root before the first access; values written earlier stay in the file
 * of the former root.
 */
#pragma once

#include <QSettings>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

// The preference store: one INI file under the settings root, and the shared
// typed accessors. Every accessor opens its own settings object, so they may
// be called from any thread; values are normalised on the way in and out.
namespace velmor::ui {

// The store holds the tokens from toolbar_icon_size_token(), not these numbers.
enum class ToolbarIconSize { Smallest = 0, Small = 1, Normal = 2, Bigger = 3, Biggest = 4 };
// Hold is what a missing or unknown token reads as.
enum class ToolFlyoutOpenMode { Hold = 0, Click = 1, Hover = 2 };

// A value outside this list becomes 0.
inline constexpr int kUpdateCheckIntervalDays[] = {0, 1, 7, 14, 30};
// A value outside this list becomes 10, so 10 has to stay in it.
inline constexpr int kRecoveryIntervalMinutes[] = {5, 10, 15, 30, 60};

// The root (or the generic data folder) followed by "/Tolvane/Velmor/Velmor.ini".
[[nodiscard]] QString app_settings_file_path();
// A non-empty root is made absolute; an empty one clears it.
void set_app_settings_root(const QString& root);
// Builds a new object at each call; keep it in a local variable when several steps must share it.
[[nodiscard]] QSettings app_settings();
// Opens the file that an environment variable names, or the main store when that is unset or
// empty.
[[nodiscard]] QSettings brush_library_settings();
// Has a variable of its own, so the two can be redirected separately.
[[nodiscard]] QSettings recent_history_settings();

// The result lies between 50 and 300.
[[nodiscard]] int normalize_gui_scale_percent(int percent);
// The result lies between 80 and 125.
[[nodiscard]] int normalize_ui_text_size_percent(int percent);
[[nodiscard]] int normalize_update_check_interval_days(int days);
[[nodiscard]] int normalize_recovery_interval_minutes(int minutes);
// Passing the token to toolbar_icon_size_from_token() gives the same size back for each
// enumerator.
[[nodiscard]] QString toolbar_icon_size_token(ToolbarIconSize size);
// Runs from 0.75 for Smallest to 1.5 for Biggest, with 1.0 for Normal.
[[nodiscard]] double toolbar_icon_size_factor(ToolbarIconSize size);
[[nodiscard]] ToolbarIconSize toolbar_icon_size_from_token(const QString& token);
[[nodiscard]] QString tool_flyout_open_mode_token(ToolFlyoutOpenMode mode);
[[nodiscard]] ToolFlyoutOpenMode tool_flyout_open_mode_from_token(const QString& token);

[[nodiscard]] bool stored_system_title_bar();
void set_stored_system_title_bar(bool value);
// Empty while nothing is stored, a case that stored_system_title_bar() reports as false.
[[nodiscard]] std::optional<bool> stored_system_title_bar_choice();
[[nodiscard]] int stored_update_check_interval_days();
void set_stored_update_check_interval_days(int days);
[[nodiscard]] std::int64_t stored_update_last_check_secs();
void set_stored_update_last_check_secs(std::int64_t seconds);
[[nodiscard]] QString stored_update_skipped_version();
void set_stored_update_skipped_version(const QString& version);
[[nodiscard]] bool stored_appimage_menu_entry_prompt_declined();
void set_stored_appimage_menu_entry_prompt_declined(bool value);
// An invalid QSize when nothing is stored, so check it before resizing a dialog.
[[nodiscard]] QSize stored_preferences_dialog_size();
void set_stored_preferences_dialog_size(const QSize& size);
[[nodiscard]] QSize stored_layer_style_dialog_size();
void set_stored_layer_style_dialog_size(const QSize& size);
[[nodiscard]] bool stored_layer_style_styles_grid_view();
void set_stored_layer_style_styles_grid_view(bool value);
[[nodiscard]] QString stored_preferences_last_page();
void set_stored_preferences_last_page(const QString& page);
[[nodiscard]] int stored_gui_scale_percent();
void set_stored_gui_scale_percent(int percent);
[[nodiscard]] int stored_ui_text_size_percent();
void set_stored_ui_text_size_percent(int percent);
[[nodiscard]] ToolbarIconSize stored_toolbar_icon_size();
void set_stored_toolbar_icon_size(ToolbarIconSize size);
[[nodiscard]] ToolbarIconSize stored_layer_footer_icon_size();
void set_stored_layer_footer_icon_size(ToolbarIconSize size);
[[nodiscard]] ToolFlyoutOpenMode stored_tool_flyout_open_mode();
void set_stored_tool_flyout_open_mode(ToolFlyoutOpenMode mode);
[[nodiscard]] bool stored_start_panel_recent_grid_view();
void set_stored_start_panel_recent_grid_view(bool value);
[[nodiscard]] QString stored_start_panel_recent_sort_key();
void set_stored_start_panel_recent_sort_key(const QString& key);
[[nodiscard]] bool stored_start_panel_recent_sort_reversed();
void set_stored_start_panel_recent_sort_reversed(bool value);
// Syncs with the file before reading, to see what another process wrote.
[[nodiscard]] bool stored_start_panel_keep_thumbnails_in_list_view();
void set_stored_start_panel_keep_thumbnails_in_list_view(bool value);
[[nodiscard]] bool stored_start_panel_network_thumbnails();
void set_stored_start_panel_network_thumbnails(bool value);
[[nodiscard]] bool stored_use_shift_for_tool_switch();
void set_stored_use_shift_for_tool_switch(bool value);
[[nodiscard]] bool stored_recovery_enabled();
void set_stored_recovery_enabled(bool value);
[[nodiscard]] int stored_recovery_interval_minutes();
void set_stored_recovery_interval_minutes(int minutes);
[[nodiscard]] QStringList stored_legacy_plugin_folders();
void set_stored_legacy_plugin_folders(const QStringList& folders);
// (0, 0) means the monitor's own size.
[[nodiscard]] std::pair<int, int> stored_legacy_plugin_screen_size();
// A size that is neither (0, 0) nor an allowed one is stored as 1280 by 1024.
void set_stored_legacy_plugin_screen_size(std::pair<int, int> size);

}  // namespace velmor::ui
