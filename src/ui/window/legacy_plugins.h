#pragma once

// The main window's list of classic Photoshop plug-in files: the folders it
// searches, the background and synchronous scans, the "Legacy Photoshop
// Plug-ins" menu and the run command. This build runs no plug-in, so every
// entry is listed as not usable and a run ends in the Windows-only box.
// GUI thread only, except probe_legacy_plugin_files.

#include <QList>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/plugins/legacy_photoshop_probe.h"
#include "formats/plugins/plugin_host.h"

class QAction;

namespace velmor::ui {

class MainWindow;
struct DocumentSession;

struct LegacyPluginEntry {
    std::string id;  // "legacy.photoshop." + the complete base name, ".2", ".3"... when taken
    QString path;    // absolute, forward slashes
    LegacyPhotoshopPluginProbe probe;
};

using LegacyPluginScanAnswer = std::vector<std::pair<QString, LegacyPhotoshopPluginProbe>>;

inline constexpr const char* kLegacyPluginMenuEntryProperty = "velmor.legacyPluginMenuEntry";

// ---- Folders and scans.

// The application's "plugins", the data location's "plugins", "plugins/userFolders",
// then "test-fixtures/photoshop-plugins" beside the program when it exists.
[[nodiscard]] QList<QString> legacy_plugin_scan_roots();
// Walks and probes; touches no window state. `skipped`, when given, receives a
// note for each existing folder that could not be read.
[[nodiscard]] LegacyPluginScanAnswer probe_legacy_plugin_files(const QList<QString>& roots,
                                                               QList<QString>* skipped = nullptr);

void rescan_legacy_plugin_folders(MainWindow& window, QList<QString>* notes);
void start_legacy_plugin_scan(MainWindow& window, bool announce);
// Starts the background scan once in the window's life (the Plugins menu's first showing).
void start_first_legacy_plugin_scan(MainWindow& window);
void finish_legacy_plugin_scan(MainWindow& window, int generation, LegacyPluginScanAnswer answer);
[[nodiscard]] bool legacy_plugin_scan_in_flight(const MainWindow& window);
[[nodiscard]] int legacy_plugin_scan_generation(const MainWindow& window);
// The supported flag of the entry that now stands for the file.
bool add_legacy_plugin_entry(MainWindow& window, const QString& path, LegacyPhotoshopPluginProbe probe,
                             QList<QString>* notes);
bool register_legacy_plugin_path(MainWindow& window, const QString& path, QList<QString>* notes, bool rebuild_menu);
void open_legacy_plugins_folder(MainWindow& window);
[[nodiscard]] const std::vector<LegacyPluginEntry>& legacy_plugin_entries(const MainWindow& window);
[[nodiscard]] const PluginHost& legacy_plugin_host(const MainWindow& window);

// ---- Menu and run.

void rebuild_legacy_plugins_menu(MainWindow& window);
[[nodiscard]] const LegacyPluginEntry* find_legacy_plugin(const MainWindow& window, std::string_view id);
// The Repeat and Settings actions of the last plug-in; either may be null.
void set_legacy_plugin_repeat_actions(MainWindow& window, QAction* repeat, QAction* settings);
void set_last_legacy_plugin_id(MainWindow& window, std::string id);
void update_legacy_plugin_repeat_actions(MainWindow& window);
void run_last_legacy_plugin(MainWindow& window, bool show_dialog);
void run_legacy_plugin(MainWindow& window, QString id, bool show_dialog);
// 0 changed, 1 finished unchanged, 2 cancelled, 3 failed with `error`. Here
// always 3: "Legacy Photoshop plug-ins run on Windows only.".
int apply_legacy_plugin(MainWindow& window, DocumentSession& session, unsigned long long layer_id,
                        const LegacyPluginEntry& entry, bool show_dialog, const std::function<void()>& before_change,
                        QString* error, const QString& source_path, bool repeat);

}  // namespace velmor::ui
