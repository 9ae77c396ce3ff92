/*
 * Reads and writes the application's settings as typed values in one INI file. Each accessor asks
 * app_settings() for a fresh QSettings on the current path, so a changed root takes effect with
 * the next call; the mutex guards only the root string. The read helpers fall back to a default
 * when a key is missing or does not parse, and numeric choices are normalised both before writing
 * and after reading. Several setters remove the key for the default value, which works because a
 * missing key reads back as that default.
 */
#include "ui/shell/preferences.h"

#include "core/process/environment.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>

namespace velmor::ui {

namespace {

// Built on first use, which C++ makes thread-safe, so it is ready even for a caller that runs
// during static initialisation.
std::mutex& root_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty means that no root is set. Touch it only while holding root_mutex().
QString& settings_root() {
    static QString root;
    return root;
}

// An unset or empty variable falls back to the main store; otherwise its text is the path of a
// file in INI format.
QSettings settings_from_variable(const char* variable) {
    const auto file = environment_variable(variable);
    if (file && !file->empty()) {
        return QSettings(QString::fromStdString(*file), QSettings::IniFormat);
    }
    return app_settings();
}

// canConvert judges the stored type and not its content: a value that passes it but then fails to
// convert gives a default-constructed T, not the fallback.
template <typename T>
T read_value(const char* key, const T& fallback) {
    const QVariant value = app_settings().value(key);
    if (!value.isValid() || !value.canConvert<T>()) {
        return fallback;
    }
    return value.value<T>();
}

// Goes through text because values read from an INI file arrive as strings. Case and outer spaces
// do not matter, so " TRUE " is true, while "yes" gives the fallback.
bool read_bool(const char* key, bool fallback) {
    const QVariant value = app_settings().value(key);
    if (!value.isValid()) {
        return fallback;
    }
    const QString text = value.toString().trimmed().toLower();
    if (text == "true" || text == "1") {
        return true;
    }
    if (text == "false" || text == "0") {
        return false;
    }
    return fallback;
}

// A missing key gives an invalid variant, whose toInt leaves ok false, so it takes the same path
// as text that is no number.
int read_int(const char* key, int fallback) {
    bool ok = false;
    const int value = app_settings().value(key).toInt(&ok);
    return ok ? value : fallback;
}

// The QSettings is a temporary, but a later one on the same file in this process sees the new
// value at once.
void write_value(const char* key, const QVariant& value) {
    app_settings().setValue(key, value);
}

// QSettings::remove also drops the keys below the given one, so pass a full key and not a group
// name.
void remove_key(const char* key) {
    app_settings().remove(key);
}

template <std::size_t N>
bool one_of(int value, const int (&allowed)[N]) {
    return std::find(std::begin(allowed), std::end(allowed), value) != std::end(allowed);
}

// Ties an enumerator to its stored token and its factor; the three toolbar_icon_size functions
// search these rows. Renaming a token makes values already stored under the old one read as
// Normal.
struct IconSizeRow {
    ToolbarIconSize size;
    const char* token;
    double factor;
};

constexpr IconSizeRow icon_sizes[] = {
    {ToolbarIconSize::Smallest, "smallest", 0.75}, {ToolbarIconSize::Small, "small", 0.875},
    {ToolbarIconSize::Normal, "normal", 1.0},      {ToolbarIconSize::Bigger, "bigger", 1.25},
    {ToolbarIconSize::Biggest, "biggest", 1.5},
};

// Keeps the first of equal entries and the order of the rest: {"a", "", "b", "a"} becomes {"a",
// "b"}. The comparison is exact, so two spellings of one folder both stay.
QStringList cleaned_folder_list(const QStringList& folders) {
    QStringList cleaned;
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && !cleaned.contains(folder)) {
            cleaned << folder;
        }
    }
    return cleaned;
}

// Compares whole pairs: {1024, 1280} fails although both numbers occur. {0, 0} fails too, so
// callers must deal with it themselves.
bool allowed_screen_size(std::pair<int, int> size) {
    static constexpr std::pair<int, int> allowed[] = {{1600, 1200}, {1920, 1200}, {1280, 1024}, {1024, 768}};
    return std::find(std::begin(allowed), std::end(allowed), size) != std::end(allowed);
}

constexpr std::pair<int, int> fallback_screen_size{1280, 1024};

}  // namespace

QString app_settings_file_path() {
    QString root;
    {
        // The inner scope holds the lock just long enough to copy the string; the folder lookup
        // below runs without it.
        std::lock_guard lock(root_mutex());
        root = settings_root();
    }
    if (root.isEmpty()) {
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    return root + "/Tolvane/Velmor/Velmor.ini";
}

void set_app_settings_root(const QString& root) {
    std::lock_guard lock(root_mutex());
    if (root.isEmpty()) {
        settings_root().clear();
        return;
    }
    // Resolved against the current directory now, so that a later change of directory does not
    // move the store.
    settings_root() = QDir(root).absolutePath();
    // Concerns QSettings objects opened by organisation and application name; app_settings()
    // passes a full file path and does not depend on it.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_root());
}

// QSettings can be neither copied nor moved, so returning it by value relies on guaranteed copy
// elision: build it in the return statement, not in a named local.
QSettings app_settings() {
    return QSettings(app_settings_file_path(), QSettings::IniFormat);
}

QSettings brush_library_settings() {
    return settings_from_variable("VELMOR_BRUSH_SETTINGS_FILE");
}

QSettings recent_history_settings() {
    return settings_from_variable("VELMOR_RECENT_SETTINGS_FILE");
}

// Zero and below give 100 and not the lower bound: 0 gives 100, 20 gives 50, 400 gives 300.
int normalize_gui_scale_percent(int percent) {
    return percent <= 0 ? 100 : std::clamp(percent, 50, 300);
}

// The same rule in a tighter range: -5 gives 100, 70 gives 80, 130 gives 125.
int normalize_ui_text_size_percent(int percent) {
    return percent <= 0 ? 100 : std::clamp(percent, 80, 125);
}

// Does not round to the nearest choice: 10 becomes 0, not 7 or 14.
int normalize_update_check_interval_days(int days) {
    return one_of(days, kUpdateCheckIntervalDays) ? days : 0;
}

// As above, but with 10 as the substitute: 20 becomes 10, not 15 or 30.
int normalize_recovery_interval_minutes(int minutes) {
    return one_of(minutes, kRecoveryIntervalMinutes) ? minutes : 10;
}

QString toolbar_icon_size_token(ToolbarIconSize size) {
    for (const auto& row : icon_sizes) {
        if (row.size == size) {
            return row.token;
        }
    }
    // Reached only by a value outside the enum, since each enumerator has a row.
    return "normal";
}

double toolbar_icon_size_factor(ToolbarIconSize size) {
    for (const auto& row : icon_sizes) {
        if (row.size == size) {
            return row.factor;
        }
    }
    return 1.0;
}

// The comparison is case-sensitive: "Small" gives Normal, as does the empty text of a missing key.
ToolbarIconSize toolbar_icon_size_from_token(const QString& token) {
    for (const auto& row : icon_sizes) {
        if (token == QLatin1String(row.token)) {
            return row.size;
        }
    }
    return ToolbarIconSize::Normal;
}

QString tool_flyout_open_mode_token(ToolFlyoutOpenMode mode) {
    switch (mode) {
        case ToolFlyoutOpenMode::Click: return "click";
        case ToolFlyoutOpenMode::Hover: return "hover";
        // Covers Hold and a value outside the enum.
        default: return "hold";
    }
}

// Unknown and empty text read as Hold, which lets the setter store Hold by removing the key.
ToolFlyoutOpenMode tool_flyout_open_mode_from_token(const QString& token) {
    if (token == "click") {
        return ToolFlyoutOpenMode::Click;
    }
    if (token == "hover") {
        return ToolFlyoutOpenMode::Hover;
    }
    return ToolFlyoutOpenMode::Hold;
}

bool stored_system_title_bar() { return read_bool("window/systemTitleBar", false); }
void set_stored_system_title_bar(bool value) { write_value("window/systemTitleBar", value); }

// Tells a choice never made from a stored false. A key whose text is no boolean still counts as a
// choice, of false.
std::optional<bool> stored_system_title_bar_choice() {
    if (!app_settings().contains("window/systemTitleBar")) {
        return std::nullopt;
    }
    return read_bool("window/systemTitleBar", false);
}

int stored_update_check_interval_days() {
    return normalize_update_check_interval_days(read_int("updates/checkIntervalDays", 0));
}
void set_stored_update_check_interval_days(int days) {
    write_value("updates/checkIntervalDays", normalize_update_check_interval_days(days));
}

// Bypasses read_int because seconds since the epoch outgrow 32 bits. A missing or unreadable value
// gives 0.
std::int64_t stored_update_last_check_secs() {
    bool ok = false;
    const qlonglong value = app_settings().value("updates/lastCheckSecsSinceEpoch").toLongLong(&ok);
    return ok ? value : 0;
}
void set_stored_update_last_check_secs(std::int64_t seconds) {
    write_value("updates/lastCheckSecsSinceEpoch", static_cast<qlonglong>(seconds));
}

QString stored_update_skipped_version() {
    return app_settings().value("updates/skippedVersion").toString().trimmed();
}
void set_stored_update_skipped_version(const QString& version) {
    write_value("updates/skippedVersion", version.trimmed());
}

bool stored_appimage_menu_entry_prompt_declined() {
    return read_bool("appimage/menuEntryPromptDeclined", false);
}
void set_stored_appimage_menu_entry_prompt_declined(bool value) {
    write_value("appimage/menuEntryPromptDeclined", value);
}

QSize stored_preferences_dialog_size() { return read_value<QSize>("preferences/dialogSize", QSize()); }
void set_stored_preferences_dialog_size(const QSize& size) { write_value("preferences/dialogSize", size); }

QSize stored_layer_style_dialog_size() { return read_value<QSize>("layerStyle/dialogSize", QSize()); }
// A size with a negative side, such as the default QSize() of -1 by -1, clears the key, and the
// getter then returns that invalid size. A side of zero is stored.
void set_stored_layer_style_dialog_size(const QSize& size) {
    if (size.width() < 0 || size.height() < 0) {
        remove_key("layerStyle/dialogSize");
        return;
    }
    write_value("layerStyle/dialogSize", size);
}

bool stored_layer_style_styles_grid_view() { return read_bool("layerStyle/stylesGridView", true); }
void set_stored_layer_style_styles_grid_view(bool value) { write_value("layerStyle/stylesGridView", value); }

QString stored_preferences_last_page() { return app_settings().value("preferences/lastPage").toString(); }
void set_stored_preferences_last_page(const QString& page) { write_value("preferences/lastPage", page); }

int stored_gui_scale_percent() {
    return normalize_gui_scale_percent(read_int("preferences/guiScalePercent", 100));
}
void set_stored_gui_scale_percent(int percent) {
    write_value("preferences/guiScalePercent", normalize_gui_scale_percent(percent));
}

int stored_ui_text_size_percent() {
    return normalize_ui_text_size_percent(read_int("preferences/uiTextSizePercent", 100));
}
// Keeps only a departure from 100 in the file; zero and below count as 100, as in the normalize
// function. 70 is stored as 80.
void set_stored_ui_text_size_percent(int percent) {
    if (percent <= 0 || percent == 100) {
        remove_key("preferences/uiTextSizePercent");
        return;
    }
    write_value("preferences/uiTextSizePercent", std::clamp(percent, 80, 125));
}

ToolbarIconSize stored_toolbar_icon_size() {
    return toolbar_icon_size_from_token(app_settings().value("preferences/toolbarIconSize").toString());
}
void set_stored_toolbar_icon_size(ToolbarIconSize size) {
    write_value("preferences/toolbarIconSize", toolbar_icon_size_token(size));
}

ToolbarIconSize stored_layer_footer_icon_size() {
    return toolbar_icon_size_from_token(app_settings().value("layersPanel/footerIconSize").toString());
}
// Normal is stored by absence: the empty token of a missing key reads back as Normal.
void set_stored_layer_footer_icon_size(ToolbarIconSize size) {
    if (size == ToolbarIconSize::Normal) {
        remove_key("layersPanel/footerIconSize");
        return;
    }
    write_value("layersPanel/footerIconSize", toolbar_icon_size_token(size));
}

ToolFlyoutOpenMode stored_tool_flyout_open_mode() {
    return tool_flyout_open_mode_from_token(app_settings().value("preferences/toolFlyoutOpenMode").toString());
}
void set_stored_tool_flyout_open_mode(ToolFlyoutOpenMode mode) {
    // Tests for the two modes worth storing rather than for Hold, so that a value outside the enum
    // clears the key as well.
    if (mode != ToolFlyoutOpenMode::Click && mode != ToolFlyoutOpenMode::Hover) {
        remove_key("preferences/toolFlyoutOpenMode");
        return;
    }
    write_value("preferences/toolFlyoutOpenMode", tool_flyout_open_mode_token(mode));
}

bool stored_start_panel_recent_grid_view() { return read_bool("startPanel/recentFilesGridView", true); }
void set_stored_start_panel_recent_grid_view(bool value) { write_value("startPanel/recentFilesGridView", value); }

// Only a missing key gives "recent"; a stored text comes back as it is, unchecked, even when
// empty.
QString stored_start_panel_recent_sort_key() {
    const QVariant value = app_settings().value("startPanel/recentFilesSortKey");
    return value.isValid() ? value.toString() : QStringLiteral("recent");
}
void set_stored_start_panel_recent_sort_key(const QString& key) {
    write_value("startPanel/recentFilesSortKey", key);
}

bool stored_start_panel_recent_sort_reversed() { return read_bool("startPanel/recentFilesSortReversed", false); }
void set_stored_start_panel_recent_sort_reversed(bool value) {
    write_value("startPanel/recentFilesSortReversed", value);
}

// Keeps one QSettings object for both the sync and the read, which read_bool could not do.
// Anything but true or 1 counts as off.
bool stored_start_panel_keep_thumbnails_in_list_view() {
    QSettings settings = app_settings();
    settings.sync();  // another process may have changed it
    const QString text = settings.value("startPanel/keepThumbnailsInListView").toString().trimmed().toLower();
    return text == "true" || text == "1";
}
void set_stored_start_panel_keep_thumbnails_in_list_view(bool value) {
    if (!value) {
        remove_key("startPanel/keepThumbnailsInListView");
        return;
    }
    write_value("startPanel/keepThumbnailsInListView", true);
}

bool stored_start_panel_network_thumbnails() { return read_bool("startPanel/networkThumbnails", true); }
void set_stored_start_panel_network_thumbnails(bool value) { write_value("startPanel/networkThumbnails", value); }

bool stored_use_shift_for_tool_switch() { return read_bool("preferences/useShiftForToolSwitch", true); }
// The default is on, so on is stored by absence and only false is ever written.
void set_stored_use_shift_for_tool_switch(bool value) {
    if (value) {
        remove_key("preferences/useShiftForToolSwitch");
        return;
    }
    write_value("preferences/useShiftForToolSwitch", false);
}

bool stored_recovery_enabled() { return read_bool("recovery/enabled", true); }
void set_stored_recovery_enabled(bool value) { write_value("recovery/enabled", value); }

int stored_recovery_interval_minutes() {
    return normalize_recovery_interval_minutes(read_int("recovery/intervalMinutes", 10));
}
void set_stored_recovery_interval_minutes(int minutes) {
    write_value("recovery/intervalMinutes", normalize_recovery_interval_minutes(minutes));
}

// Cleaned on reading too, since the file may hold entries that did not come through the setter. A
// list of one can come back from an INI file as a plain string, which toStringList turns into a
// list again.
QStringList stored_legacy_plugin_folders() {
    return cleaned_folder_list(app_settings().value("plugins/userFolders").toStringList());
}
void set_stored_legacy_plugin_folders(const QStringList& folders) {
    write_value("plugins/userFolders", cleaned_folder_list(folders));
}

std::pair<int, int> stored_legacy_plugin_screen_size() {
    const QVariant stored = app_settings().value("plugins/screenSize");
    if (!stored.isValid()) {
        return fallback_screen_size;
    }
    const QString text = stored.toString().trimmed().toLower();
    if (text == "monitor") {
        return {0, 0};
    }
    // Keeping empty parts makes "1920x" two parts, the second of which counts as 0; {1920, 0} is
    // then not an allowed size and gives the fallback.
    const QStringList parts = text.split('x', Qt::KeepEmptyParts);
    if (parts.size() != 2) {
        return fallback_screen_size;
    }
    bool ok = false;
    int width = parts[0].toInt(&ok, 10);
    if (!ok) {
        width = 0;
    }
    int height = parts[1].toInt(&ok, 10);
    if (!ok) {
        height = 0;
    }
    // Reached by "0x0" and also by two parts that are both no numbers, such as "axb", since a
    // failed part counts as 0.
    if (width == 0 && height == 0) {
        return {0, 0};
    }
    const std::pair<int, int> size{width, height};
    return allowed_screen_size(size) ? size : fallback_screen_size;
}

void set_stored_legacy_plugin_screen_size(std::pair<int, int> size) {
    // {0, 0} must be let through by hand, as it stands for the monitor and is not in the allowed
    // list.
    if (!(size == std::pair<int, int>{0, 0}) && !allowed_screen_size(size)) {
        size = fallback_screen_size;
    }
    // After the check above only {0, 0} has a zero width, so testing one side is enough: {0, 768}
    // has already become {1280, 1024}.
    if (size.first == 0) {
        write_value("plugins/screenSize", QStringLiteral("monitor"));
        return;
    }
    write_value("plugins/screenSize", QStringLiteral("%1x%2").arg(size.first).arg(size.second));
}

}  // namespace velmor::ui
