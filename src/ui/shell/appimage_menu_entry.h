/*
 * Declares free functions that keep no object between calls: resolve_appimage_menu_entry_paths()
 * yields one AppImageMenuEntryPaths, and that value is handed to the calls that query, build, add,
 * remove or refresh the entry. Calls that may change files report through AppImageMenuEntryResult,
 * whereas the query calls return plain values.
 */
#pragma once

// The applications-menu entry of an AppImage run: the AppImage's own desktop
// file pointed at the AppImage, with its icons, in the user's data folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::ui {

inline constexpr const char* kAppImageMenuEntryId = "org.velmor.Velmor";
inline constexpr const char* kAppImageMenuEntryMarkerKey = "X-Velmor-AppImage";

// A plain aggregate, so a caller can also fill it by hand and point the functions below at other
// folders than the resolved ones.
struct AppImageMenuEntryPaths {
    QString appimage_file;
    QString appimage_share_dir;
    QString data_home;
    QStringList data_dirs;

    [[nodiscard]] QString desktop_file() const;
    [[nodiscard]] QStringList icon_files() const;
};

enum class AppImageMenuEntryState { Unavailable = 0, NotInstalled = 1, Installed = 2, ProvidedElsewhere = 3 };

// The defaults describe a failure that changed nothing, so code that does the work has to set ok
// itself; a result returned untouched never reads as success.
struct AppImageMenuEntryResult {
    bool ok = false;
    bool changed = false;
    QString error;
};

[[nodiscard]] QString xdg_data_home();
[[nodiscard]] QStringList xdg_data_dirs();
[[nodiscard]] AppImageMenuEntryPaths resolve_appimage_menu_entry_paths();
[[nodiscard]] QStringList appimage_menu_entry_icon_names();
[[nodiscard]] QString appimage_menu_entry_icon_file(const AppImageMenuEntryPaths& paths);
[[nodiscard]] bool desktop_entry_starts_velmor_appimage(const QByteArray& desktop_file);
[[nodiscard]] QString appimage_menu_entry_provided_by(const AppImageMenuEntryPaths& paths);
[[nodiscard]] AppImageMenuEntryState appimage_menu_entry_state(const AppImageMenuEntryPaths& paths);
[[nodiscard]] bool appimage_menu_entry_offer_session_allowed();
[[nodiscard]] QString desktop_entry_exec_argument(const QString& path);
// An empty optional is distinct from an empty byte array, and a caller that doesn't need the
// reason can leave error null.
[[nodiscard]] std::optional<QByteArray> build_appimage_desktop_entry(const AppImageMenuEntryPaths& paths,
                                                                     QString* error = nullptr);
[[nodiscard]] AppImageMenuEntryResult add_appimage_menu_entry(const AppImageMenuEntryPaths& paths);
[[nodiscard]] AppImageMenuEntryResult remove_appimage_menu_entry(const AppImageMenuEntryPaths& paths);
[[nodiscard]] AppImageMenuEntryResult refresh_appimage_menu_entry(const AppImageMenuEntryPaths& paths);
// Desktops here read the applications folder afresh: nothing to do.
void refresh_desktop_menu_caches(const AppImageMenuEntryPaths& paths);

}  // namespace velmor::ui
