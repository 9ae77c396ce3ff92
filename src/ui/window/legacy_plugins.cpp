/*
 * Keeps the window's list of plug-in files, fills it by scanning folders, and turns it into a menu
 * whose commands check the active layer before asking for a run. A background scan probes files on
 * a worker, then posts its answer to the application's thread, where the entries and the host are
 * replaced together and the menu follows once no popup shows. A generation number, raised at the
 * start of each scan, lets late answers and late menu rebuilds recognise that they are out of
 * date. The shared state lives in one child object of the window, and only the probing step runs
 * without it. Menu actions carry ids rather than pointers, because a scan can replace the list at
 * any time between two clicks.
 */
#include "ui/window/legacy_plugins.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/process/startup_trace.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/legacy_plugins_folder.h"
#include "ui/shell/localization.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/preferences.h"
#include "ui/shell/simple_icons.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/layers/rasterize_prompt.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Free functions have no translation context of their own, so the texts are looked up under the
// window class's context.
QString tr(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

constexpr const char* kCommandSearchDataEntryProperty = "velmor.commandSearchDataEntry";

// Kept on a child of the window so the window's header stays as it is.
class LegacyPluginState : public QObject {
public:
    // The window is the parent and so deletes this object. The object name is the key by which
    // find_state() gets it back.
    explicit LegacyPluginState(MainWindow& window) : QObject(&window) {
        setObjectName(QStringLiteral("legacyPluginState"));
    }
    // Scans clear and refill this vector, and an added entry can move the others, so pointers into
    // it must not be kept across either.
    std::vector<LegacyPluginEntry> entries;
    // Holds only supported entries, and is cleared whenever the entries are.
    PluginHost host;
    // Raised by background and synchronous scans alike. An answer carrying an older number is
    // dropped.
    int generation = 0;
    // True from the start of a background scan until its answer is applied, its worker fails to
    // start, or a synchronous rescan replaces it.
    bool in_flight = false;
    // Set when a scan is asked for while one is running. However many requests arrive, one further
    // scan answers them.
    bool rescan_requested = false;
    // Stays set from the first request that wants a message until a finished scan has shown it.
    bool announce = false;
    bool first_scan_started = false;
    // The actions belong to others; these pointers turn null when the actions are deleted.
    QPointer<QAction> repeat_action;
    QPointer<QAction> settings_action;
    // An id instead of an entry pointer, so that it outlives rescans. Empty means that no plug-in
    // has been set yet.
    std::string last_plugin_id;
};

// Looks only and never creates, so queries on a const window get a null result before the first
// use.
LegacyPluginState* find_state(const MainWindow& window) {
    return window.findChild<LegacyPluginState*>(QStringLiteral("legacyPluginState"), Qt::FindDirectChildrenOnly);
}

// Creates the state on first use. The new object is not leaked, since its constructor hands it to
// the window.
LegacyPluginState& state(MainWindow& window) {
    if (LegacyPluginState* found = find_state(window)) {
        return *found;
    }
    return *new LegacyPluginState(window);
}

const char* kind_word(VelmorPluginKind kind) {
    switch (kind) {
    case VelmorPluginKindFilter: return "filter";
    case VelmorPluginKindFileFormat: return "file-format";
    case VelmorPluginKindAutomation: return "automation";
    default: return "unknown";
    }
}

// Reads the clock only while tracing is on; -1.0 stands for no reading.
double trace_now() { return startup_trace::detail::g_enabled ? startup_trace::now_ms() : -1.0; }

// A display name fit for the middle of a sentence: no trailing dots or ellipsis.
QString legacy_plugin_sentence_name(const std::string& display_name) {
    QString name = QString::fromStdString(display_name).trimmed();
    // "Blur ..." loses its three dots one by one and becomes "Blur ", which is why the result is
    // trimmed a second time. A name made of dots alone ends up empty.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QChar(0x2026))) {
        name.chop(1);
    }
    return name.trimmed();
}

// Sorts by category, then by display name, both without regard to case. An empty category compares
// lowest, so plug-ins without one come before the submenus.
bool entry_order(const LegacyPluginEntry* left, const LegacyPluginEntry* right) {
    const int by_category = QString::fromStdString(left->probe.category)
                                .compare(QString::fromStdString(right->probe.category), Qt::CaseInsensitive);
    if (by_category != 0) {
        return by_category < 0;
    }
    return QString::fromStdString(left->probe.display_name)
               .compare(QString::fromStdString(right->probe.display_name), Qt::CaseInsensitive) < 0;
}

// Two builds of one plug-in for different architectures get the same key when folder, category and
// display name agree; the file name is left out because it may differ between them. The line feeds
// keep the parts apart, so "ab" + "c" cannot equal "a" + "bc".
QString entry_key(const LegacyPluginEntry& entry) {
    return QFileInfo(entry.path).absolutePath().toLower() + QLatin1Char('\n') +
           QString::fromStdString(entry.probe.category).trimmed().toLower() + QLatin1Char('\n') +
           QString::fromStdString(entry.probe.display_name).trimmed().toLower();
}

void add_menu_note(MainWindow& window, QMenu& menu) {
    // An empty list means something different during a scan, so the flag must be up to date before
    // the menu is rebuilt.
    const bool scanning = state(window).in_flight;
    QAction* note = menu.addAction(scanning ? tr("Scanning plug-in folders...")
                                            : tr("No plug-ins found (put .8bf files in the plugins folder)"));
    note->setObjectName(scanning ? QStringLiteral("legacyPluginsScanningNote")
                                 : QStringLiteral("legacyPluginsEmptyNote"));
    note->setEnabled(false);
    // Without this mark the next rebuild would leave the note standing beside the plug-ins.
    note->setProperty(kLegacyPluginMenuEntryProperty, true);
    note->setProperty(kCommandSearchDataEntryProperty, true);
}

bool in_channel_view(const CanvasWidget& canvas) {
    const LayerEditTarget target = canvas.layer_edit_target();
    return target == LayerEditTarget::DocumentChannel || is_component_edit_target(target);
}

bool is_text_layer(const Layer& layer) { return layer.kind() == LayerKind::text || layer_is_text(layer); }

}  // namespace

// ---- Folders and scans.

QList<QString> legacy_plugin_scan_roots() {
    // The order counts: when two folders hold the same plug-in, the copy from the earlier root is
    // the one that stays listed.
    QList<QString> roots;
    const QString application = QCoreApplication::applicationDirPath();
    roots.append(application + QStringLiteral("/plugins"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The location is empty when the system gives none; appending to it would yield "/plugins" at
    // the root of the file system.
    if (!data.isEmpty()) {
        roots.append(data + QStringLiteral("/plugins"));
    }
    roots.append(stored_legacy_plugin_folders());
    const QString fixtures = application + QStringLiteral("/test-fixtures/photoshop-plugins");
    if (QFileInfo(fixtures).exists()) {
        roots.append(fixtures);
    }
    // Drops repeated strings but keeps the first position of each, so the precedence of the roots
    // is unchanged. A file reached through two different spellings is dealt with when entries are
    // added.
    QList<QString> unique;
    for (const QString& root : roots) {
        if (!unique.contains(root)) {
            unique.append(root);
        }
    }
    return unique;
}

// Works on its arguments alone, which is what lets a worker thread call it. The answer follows the
// order of the roots and, inside each root, the sorted paths.
LegacyPluginScanAnswer probe_legacy_plugin_files(const QList<QString>& roots, QList<QString>* skipped) {
    LegacyPluginScanAnswer answer;
    const LegacyPhotoshopAdapter adapter;
    for (const QString& root : roots) {
        const QFileInfo root_info(root);
        // A missing folder is normal and passes without a note, unlike one that exists but cannot
        // be read.
        if (!root_info.isDir()) {
            continue;
        }
        // For a folder, the execute permission is the right to enter it; with read permission
        // alone, names could be listed but the files not opened.
        if (!root_info.isReadable() || !root_info.isExecutable()) {
            if (skipped != nullptr) {
                skipped->append(tr("%1: folder could not be read, skipped").arg(QDir::toNativeSeparators(root)));
            }
            continue;
        }
        QStringList paths;
        // Links to folders are not followed, so a link loop ends here too.
        QDirIterator it(root, {QStringLiteral("*.8bf"), QStringLiteral("*.8bi"), QStringLiteral("*.8li")},
                        QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            paths.append(it.next());
        }
        // Directory iteration promises no order. Sorting keeps the numbered ids and the choice
        // among duplicates the same from one scan to the next.
        std::sort(paths.begin(), paths.end(),
                  [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        for (const QString& path : std::as_const(paths)) {
            LegacyPhotoshopPluginProbe probe;
            try {
                probe = adapter.probe(to_filesystem_path(path));
            } catch (const std::exception&) {
                // The file went away or its status could not be read mid-scan.
                probe.kind = VelmorPluginKindUnknown;
                // The failed file stays in the answer under its base name, so one bad file neither
                // ends the scan nor vanishes from the list.
                probe.display_name = QFileInfo(path).completeBaseName().toStdString();
                probe.reason = "Plug-in file could not be read.";
            }
            answer.emplace_back(path, std::move(probe));
        }
    }
    return answer;
}

bool add_legacy_plugin_entry(MainWindow& window, const QString& path, LegacyPhotoshopPluginProbe probe,
                             QList<QString>* notes) {
    // The first file of its kind wins: a later duplicate adds no entry and reports the flag of the
    // one already listed. The note on the probe is written before that test, so duplicates get
    // theirs too.
    LegacyPluginState& st = state(window);
    const QFileInfo info(path);
    const QString file_name = info.fileName();
    if (notes != nullptr) {
        notes->append(tr("%1: %2 (%3, %4)")
                          .arg(file_name, translate_data_text(probe.reason), QString::fromLatin1(kind_word(probe.kind)),
                               QString::fromStdString(probe.architecture)));
    }
    const QString absolute = info.absoluteFilePath();
    const qint64 size = info.size();
    for (const LegacyPluginEntry& entry : st.entries) {
        // The very same file, reached again through overlapping roots or a second registration,
        // needs no note.
        if (entry.path == absolute) {
            return entry.probe.supported;
        }
        const QFileInfo entry_info(entry.path);
        // Copies are recognised by file name, size, display name and architecture; their contents
        // are not compared. Builds for different architectures therefore both become entries, and
        // the menu chooses between them later.
        if (entry_info.fileName().compare(file_name, Qt::CaseInsensitive) == 0 && entry_info.size() == size &&
            entry.probe.display_name == probe.display_name && entry.probe.architecture == probe.architecture) {
            if (notes != nullptr) {
                notes->append(
                    tr("%1: same plug-in as %2, listed once").arg(absolute, QDir::toNativeSeparators(entry.path)));
            }
            return entry.probe.supported;
        }
    }
    const std::string base = info.completeBaseName().toStdString();
    std::string id = "legacy.photoshop." + base;
    const auto taken = [&](const std::string& candidate) {
        return std::any_of(st.entries.begin(), st.entries.end(),
                           [&](const LegacyPluginEntry& entry) { return entry.id == candidate; });
    };
    // The first Blur.8bf gets "legacy.photoshop.Blur", and a different file of that name gets
    // "legacy.photoshop.Blur.2". If a file called Blur.2.8bf already took that id, the loop goes
    // on to ".3". Ids must be unique because menu actions find their entry by id alone.
    for (int counter = 2; taken(id); ++counter) {
        id = "legacy.photoshop." + base + "." + std::to_string(counter);
    }
    if (probe.supported) {
        try {
            st.host.register_plugin({VelmorPluginKindFilter, id, probe.display_name, 0, 0, to_filesystem_path(absolute)});
        } catch (const std::exception&) {
            // The entry is listed all the same.
        }
    }
    // Read before the next line moves the probe away.
    const bool supported = probe.supported;
    st.entries.push_back({std::move(id), absolute, std::move(probe)});
    return supported;
}

// Adds one file to the present list without clearing it. The next scan starts from an empty list,
// so a file outside the scanned folders is then gone unless it is registered again. With
// rebuild_menu false, a caller adding several files can rebuild once at the end.
bool register_legacy_plugin_path(MainWindow& window, const QString& path, QList<QString>* notes, bool rebuild_menu) {
    LegacyPhotoshopPluginProbe probe;
    try {
        probe = LegacyPhotoshopAdapter().probe(to_filesystem_path(path));
    } catch (const std::exception&) {
        probe.display_name = QFileInfo(path).completeBaseName().toStdString();
        probe.reason = "Plug-in file could not be read.";
    }
    const bool supported = add_legacy_plugin_entry(window, path, std::move(probe), notes);
    if (rebuild_menu) {
        rebuild_legacy_plugins_menu(window);
    }
    return supported;
}

// Blocks the calling thread until every folder is probed, and leaves list and menu complete on
// return.
void rescan_legacy_plugin_folders(MainWindow& window, QList<QString>* notes) {
    LegacyPluginState& st = state(window);
    // Makes the answer of a background scan still under way stale, so it cannot overwrite the
    // newer list built here.
    ++st.generation;
    st.in_flight = false;
    st.rescan_requested = false;
    // Probing comes before clearing, so the old entries remain until the new ones are ready.
    LegacyPluginScanAnswer answer = probe_legacy_plugin_files(legacy_plugin_scan_roots(), notes);
    st.entries.clear();
    st.host.clear();
    for (auto& [path, probe] : answer) {
        add_legacy_plugin_entry(window, path, std::move(probe), notes);
    }
    rebuild_legacy_plugins_menu(window);
}

void start_legacy_plugin_scan(MainWindow& window, bool announce) {
    LegacyPluginState& st = state(window);
    // Combined with "or", so a silent request cannot cancel a message that an earlier one asked
    // for.
    st.announce = st.announce || announce;
    if (st.in_flight) {
        // The running worker may already have passed a folder that changed since, so its answer is
        // not enough for this request; finish_legacy_plugin_scan() starts another scan.
        st.rescan_requested = true;
        return;
    }
    st.in_flight = true;
    st.rescan_requested = false;
    const int generation = ++st.generation;
    QList<QString> roots = legacy_plugin_scan_roots();
    // No folder to look in: the scan is over at once and the menu says so.
    if (std::none_of(roots.cbegin(), roots.cend(), [](const QString& root) { return QFileInfo(root).isDir(); })) {
        finish_legacy_plugin_scan(window, generation, {});
        // The call above puts its rebuild off while a popup shows. This one does not wait, so a
        // menu about to open already has its note.
        rebuild_legacy_plugins_menu(window);
        return;
    }
    // Comes after in_flight is set, so a list without usable plug-ins shows the scanning note
    // while the worker runs.
    rebuild_legacy_plugins_menu(window);
    const double start = trace_now();
    QPointer<QCoreApplication> application = QCoreApplication::instance();
    QPointer<MainWindow> weak_window = &window;
    try {
        // The worker gets its own copy of the roots and only carries the window pointer along; the
        // pointer is first tested and used back on the application's thread.
        run_tracked_background_worker([application, weak_window, roots = std::move(roots), generation, start] {
            auto answer = std::make_shared<LegacyPluginScanAnswer>(probe_legacy_plugin_files(roots));
            if (application.isNull()) {
                return;
            }
            // Posting through the application object rather than the window avoids touching a
            // window that may be gone. The shared pointer spares a copy of the answer when the
            // function object is copied.
            QMetaObject::invokeMethod(
                application.data(),
                [weak_window, answer, generation, start] {
                    if (weak_window.isNull()) {
                        return;
                    }
                    const double applied = trace_now();
                    finish_legacy_plugin_scan(*weak_window, generation, std::move(*answer));
                    const double end = startup_trace::now_ms();
                    // Two spans with one end: the first runs from the request and includes the
                    // worker, the second covers only the time spent applying the answer.
                    startup_trace::record_background("plugins.legacy_scan", start, end);
                    startup_trace::record_background("plugins.legacy_scan_apply", applied, end);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception&) {
        // No thread: the list stays as it was rather than scanning forever.
        st.in_flight = false;
        // With in_flight lowered, an empty list changes from the scanning note to the note that
        // nothing was found.
        rebuild_legacy_plugins_menu(window);
    }
}

void start_first_legacy_plugin_scan(MainWindow& window) {
    LegacyPluginState& st = state(window);
    if (st.first_scan_started) {
        // The menu about to show is the one moment it may change: a scan
        // that finished while a popup showed lands now.
        if (!st.in_flight) {
            rebuild_legacy_plugins_menu(window);
        }
        return;
    }
    // Never lowered again, so later showings only refresh the menu, even if the first scan could
    // not start.
    st.first_scan_started = true;
    start_legacy_plugin_scan(window, false);
}

namespace {

// An open menu is not rebuilt under the pointer: the rebuild waits until no
// popup shows, however long that is, and a newer scan takes it over.
void rebuild_legacy_plugins_menu_when_no_popup(MainWindow& window, int generation) {
    if (QApplication::activePopupWidget() == nullptr) {
        rebuild_legacy_plugins_menu(window);
        return;
    }
    // Tries again every second. The window is the timer's context, so destroying it cancels the
    // call, and the generation test ends the wait once a newer scan has begun, as that scan
    // rebuilds the menu itself.
    QTimer::singleShot(1000, &window, [&window, generation] {
        if (generation == state(window).generation) {
            rebuild_legacy_plugins_menu_when_no_popup(window, generation);
        }
    });
}

}  // namespace

void finish_legacy_plugin_scan(MainWindow& window, int generation, LegacyPluginScanAnswer answer) {
    LegacyPluginState& st = state(window);
    // If the worker left with generation 4 and a synchronous rescan raised it to 5, the answer for
    // 4 ends here and changes nothing.
    if (generation != st.generation) {
        return;
    }
    st.in_flight = false;
    st.entries.clear();
    st.host.clear();
    int available = 0;
    int not_usable = 0;
    // Counts probed files, not entries: two identical copies of a usable plug-in add 2 to
    // available but leave one entry.
    for (auto& [path, probe] : answer) {
        (add_legacy_plugin_entry(window, path, std::move(probe), nullptr) ? available : not_usable) += 1;
    }
    rebuild_legacy_plugins_menu_when_no_popup(window, generation);
    if (st.announce) {
        st.announce = false;
        const QString message = not_usable > 0 ? tr("Plug-in scan finished: %1 available, %2 not usable")
                                                     .arg(QString::number(available), QString::number(not_usable))
                                               : tr("Plug-in scan finished: %1 available").arg(QString::number(available));
        // A timeout of 0 keeps the message up until another replaces it or it is cleared.
        window.statusBar()->showMessage(message, 0);
    }
    // Comes last, after the answer is applied and in_flight is lowered; otherwise the call would
    // only note the request again.
    if (st.rescan_requested) {
        st.rescan_requested = false;
        start_legacy_plugin_scan(window, false);
    }
}

bool legacy_plugin_scan_in_flight(const MainWindow& window) {
    const LegacyPluginState* st = find_state(window);
    return st != nullptr && st->in_flight;
}

// 0 means that no scan has started, since the first one raises the number to 1.
int legacy_plugin_scan_generation(const MainWindow& window) {
    const LegacyPluginState* st = find_state(window);
    return st == nullptr ? 0 : st->generation;
}

void open_legacy_plugins_folder(MainWindow& window) {
    QString message;
    if (!ensure_legacy_plugins_folder(&message)) {
        window.show_status_error(message);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(legacy_plugins_folder_path()))) {
        window.show_status_error(tr("Could not open the plug-ins folder."));
    }
}

const std::vector<LegacyPluginEntry>& legacy_plugin_entries(const MainWindow& window) {
    // A lasting empty list lets the function return a reference without creating state in a const
    // window. The real list is returned live, so a later scan changes what the caller sees.
    static const std::vector<LegacyPluginEntry> kNone;
    const LegacyPluginState* st = find_state(window);
    return st == nullptr ? kNone : st->entries;
}

const PluginHost& legacy_plugin_host(const MainWindow& window) {
    static const PluginHost kNone;
    const LegacyPluginState* st = find_state(window);
    return st == nullptr ? kNone : st->host;
}

// ---- Menu and run.

void rebuild_legacy_plugins_menu(MainWindow& window) {
    QMenu* menu = window.legacy_plugins_menu();
    if (menu == nullptr) {
        return;
    }
    // actions() returns a copy of the list, so removing actions inside the loop does not disturb
    // it. Only marked actions go; the menu's fixed commands stay.
    for (QAction* action : menu->actions()) {
        if (!action->property(kLegacyPluginMenuEntryProperty).toBool()) {
            continue;
        }
        menu->removeAction(action);
        if (QMenu* submenu = action->menu()) {
            // The submenu owns its actions and takes them with it, so they must be unregistered
            // while they still exist. deleteLater() holds the deletion back until the event loop
            // runs, which keeps an action alive if the rebuild was reached from its own signal.
            for (QAction* inner : submenu->actions()) {
                window.unregister_document_action(inner);
            }
            submenu->deleteLater();
        } else {
            window.unregister_document_action(action);
            action->deleteLater();
        }
    }
    LegacyPluginState& st = state(window);
    // These pointers hold for the whole function because nothing below adds or removes entries.
    std::vector<const LegacyPluginEntry*> listed;
    for (const LegacyPluginEntry& entry : st.entries) {
        if (entry.probe.supported) {
            listed.push_back(&entry);
        }
    }
    if (listed.empty()) {
        add_menu_note(window, *menu);
        update_legacy_plugin_repeat_actions(window);
        return;
    }
    std::stable_sort(listed.begin(), listed.end(), entry_order);
    // A first pass collects the x64 builds, because the sort order says nothing about architecture
    // and the other build may come first.
    std::set<QString> with_x64;
    for (const LegacyPluginEntry* entry : listed) {
        if (entry->probe.architecture == "x64") {
            with_x64.insert(entry_key(*entry));
        }
    }
    std::map<QString, QMenu*> categories;
    for (const LegacyPluginEntry* entry : listed) {
        // With an x64 and an x86 build of one plug-in in the same folder, only the x64 one is
        // shown; an x86 build on its own is listed. The hidden entry stays in the list and can
        // still be found by id.
        if (entry->probe.architecture != "x64" && with_x64.count(entry_key(*entry)) != 0) {
            continue;
        }
        const QString category = QString::fromStdString(entry->probe.category).trimmed();
        QMenu* target = menu;
        if (!category.isEmpty()) {
            auto found = categories.find(category);
            if (found == categories.end()) {
                // A single ampersand in a menu text marks a shortcut letter, so a category such as
                // "Black & White" has to be escaped to show as written.
                QMenu* submenu = menu->addMenu(escape_qaction_ampersands(category));
                submenu->setObjectName(QStringLiteral("legacyPluginCategoryMenu"));
                // On macOS, Qt can move items into the application menu because of their text;
                // NoRole keeps a category named like such an item in place.
                submenu->menuAction()->setMenuRole(QAction::NoRole);
                // The mark sits on the submenu's own action, so the next rebuild removes the
                // category as a whole.
                submenu->menuAction()->setProperty(kLegacyPluginMenuEntryProperty, true);
                found = categories.emplace(category, submenu).first;
            }
            target = found->second;
        }
        const QString name = legacy_plugin_sentence_name(entry->probe.display_name);
        QAction* action = target->addAction(escape_qaction_ampersands(QString::fromStdString(entry->probe.display_name)));
        action->setData(QString::fromStdString(entry->id));
        action->setObjectName(QStringLiteral("legacyPluginAction"));
        action->setProperty(kLegacyPluginMenuEntryProperty, true);
        action->setProperty(kCommandSearchDataEntryProperty, true);
        action->setProperty(kChannelViewBlockedProperty, true);
        action->setStatusTip(tr("Run the %1 plug-in on the active layer").arg(name));
        action->setIcon(simple_icon(QStringLiteral("8BF"), QColor(105, 185, 255)));
        action->setIconVisibleInMenu(false);
        const QString id = QString::fromStdString(entry->id);
        // Captures the id, not the entry: the list may be replaced while an old menu is still
        // open, and an id that has vanished then simply finds nothing.
        QObject::connect(action, &QAction::triggered, &window, [&window, id] { run_legacy_plugin(window, id, true); });
        refresh_action_tooltip(action);
        window.register_document_action(action);
    }
    window.update_document_action_state();
}

// The pointer returned is good only until the list next changes; copy the entry before opening a
// dialog.
const LegacyPluginEntry* find_legacy_plugin(const MainWindow& window, std::string_view id) {
    for (const LegacyPluginEntry& entry : legacy_plugin_entries(window)) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

void set_legacy_plugin_repeat_actions(MainWindow& window, QAction* repeat, QAction* settings) {
    LegacyPluginState& st = state(window);
    st.repeat_action = repeat;
    st.settings_action = settings;
    update_legacy_plugin_repeat_actions(window);
}

void set_last_legacy_plugin_id(MainWindow& window, std::string id) { state(window).last_plugin_id = std::move(id); }

void update_legacy_plugin_repeat_actions(MainWindow& window) {
    LegacyPluginState* st = find_state(window);
    // The two actions are handled as a pair: if either is missing, neither is touched.
    if (st == nullptr || st->repeat_action.isNull() || st->settings_action.isNull()) {
        return;
    }
    const LegacyPluginEntry* entry =
        st->last_plugin_id.empty() ? nullptr : find_legacy_plugin(window, st->last_plugin_id);
    if (entry != nullptr && entry->probe.supported) {
        // For a plug-in called "Blur..." the texts become "Repeat Blur" and "Blur Settings...",
        // without doubled dots.
        const QString name = escape_qaction_ampersands(legacy_plugin_sentence_name(entry->probe.display_name));
        st->repeat_action->setText(tr("Repeat %1").arg(name));
        st->settings_action->setText(tr("%1 Settings...").arg(name));
        const bool enabled = window.has_active_document() && !window.preview_dialog_edit_locked();
        st->repeat_action->setEnabled(enabled);
        st->settings_action->setEnabled(enabled);
    } else {
        st->repeat_action->setText(tr("Repeat Last Plug-in"));
        st->settings_action->setText(tr("Last Plug-in Settings..."));
        st->repeat_action->setEnabled(false);
        st->settings_action->setEnabled(false);
    }
    refresh_action_tooltip(st->repeat_action);
    refresh_action_tooltip(st->settings_action);
}

void run_last_legacy_plugin(MainWindow& window, bool show_dialog) {
    const std::string id = state(window).last_plugin_id;
    if (id.empty()) {
        return;
    }
    const LegacyPluginEntry* entry = find_legacy_plugin(window, id);
    if (entry != nullptr && entry->probe.supported) {
        run_legacy_plugin(window, QString::fromStdString(id), show_dialog);
        return;
    }
    // The actions were still offering a plug-in that the list no longer holds; this returns them
    // to their general, disabled texts. The id is kept, so they recover at an update after a scan
    // lists it again.
    update_legacy_plugin_repeat_actions(window);
    window.show_status_error(tr("The last plug-in is no longer available"));
}

// Goes through the refusals in order and reaches the run only with one unlocked pixel layer. The
// id is taken by value, so it does not depend on the menu action that passed it, which a rebuild
// may delete.
void run_legacy_plugin(MainWindow& window, QString id, bool show_dialog) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr && canvas->quick_mask_active()) {
        window.show_status_error(tr("Filters are unavailable in Quick Mask mode"));
        return;
    }
    if (canvas != nullptr && in_channel_view(*canvas)) {
        window.show_status_error(tr("Filters are unavailable while viewing a document channel"));
        return;
    }
    const LegacyPluginEntry* found = find_legacy_plugin(window, id.toStdString());
    if (found == nullptr || !found->probe.supported) {
        return;
    }
    // The entry list can be replaced while a question is open: work on a copy.
    const LegacyPluginEntry entry = *found;
    DocumentSession* session = window.session_for_canvas(canvas);
    if (session == nullptr) {
        return;
    }
    // Has to come before the active layer is read, because it may be what makes a layer active.
    window.select_only_layer_if_none_active();
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    if (!active.has_value()) {
        window.show_status_error(tr("Select a pixel layer before running the plug-in"));
        return;
    }
    if (window.selected_or_active_layer_ids().size() > 1) {
        show_warning_message(&window, tr("Legacy Photoshop Plug-in"),
                             tr("Plug-ins work on one layer at a time. Select a single layer and run it again."),
                             QMessageBox::Ok, QMessageBox::Ok, QStringLiteral("legacyPluginOneLayerMessageBox"));
        return;
    }
    // The id is kept beside the pointer because the question below can change the document; the
    // layer is then looked up again.
    const std::uint64_t layer_id = *active;
    const Layer* layer = window.document().find_layer(layer_id);
    if (layer == nullptr) {
        window.show_status_error(tr("Select a pixel layer before running the plug-in"));
        return;
    }
    const QString name = legacy_plugin_sentence_name(entry.probe.display_name);
    if (is_text_layer(*layer) || layer_pixels_are_procedural(*layer)) {
        // Declining ends the run without a message, since the user has just made that choice.
        if (!prompt_rasterize_procedural_layer(window, layer_id, name)) {
            return;
        }
        layer = window.document().find_layer(layer_id);
        if (layer == nullptr) {
            return;
        }
    }
    // Read only after a possible rasterizing, so it describes the pixels the run would get. A
    // one-channel layer is refused, while three or four channels pass unless they are f32.
    const PixelFormat format = layer->pixels().format();
    if (layer->kind() != LayerKind::pixel || format.depth == BitDepth::f32 || format.channel_count < 3) {
        window.show_status_error(tr("Select an editable 8-bit pixel layer before running the plug-in"));
        return;
    }
    // Tests again because the layer may still be procedural after the question was accepted.
    if (layer_pixels_are_procedural(*layer)) {
        window.show_status_error(tr("Rasterize Text, Smart Object, and Shape layers before editing their pixels"));
        return;
    }
    if (window.layer_id_locks_image_pixels(layer_id)) {
        window.show_status_error(tr("Layer pixels are locked."));
        return;
    }
    // A guarded pointer, since the focused widget may be deleted before the focus is given back.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    // Passed on as a callback so that an undo step is recorded only when the run is about to
    // change pixels; a failed or cancelled run leaves none.
    const auto before_change = [&window, name] { window.push_undo_snapshot(tr("Plug-in: %1").arg(name)); };
    QString error;
    const int outcome =
        apply_legacy_plugin(window, *session, layer_id, entry, show_dialog, before_change, &error, QString(), false);
    // Only a failure has something to report; changed, unchanged and cancelled runs are finished
    // here.
    if (outcome != 3) {
        return;
    }
    window.activateWindow();
    // Focus returns before the message box opens. A widget that has been deleted, disabled or
    // hidden cannot take it, so a canvas stands in.
    if (!focused.isNull() && focused->isEnabled() && focused->isVisible()) {
        focused->setFocus(Qt::OtherFocusReason);
    } else if (CanvasWidget* fallback = window.fallback_active_canvas()) {
        fallback->setFocus(Qt::OtherFocusReason);
    }
    show_warning_message(&window, tr("Legacy Photoshop Plug-in"), tr("%1 could not run.\n\n%2").arg(name, error),
                         QMessageBox::Ok, QMessageBox::Ok, QStringLiteral("legacyPluginErrorMessageBox"));
}

// Neither calls before_change nor touches the layer, so the document and its undo history stay as
// they were. A null error is allowed and just loses the text.
int apply_legacy_plugin(MainWindow& /*window*/, DocumentSession& /*session*/, unsigned long long /*layer_id*/,
                        const LegacyPluginEntry& /*entry*/, bool /*show_dialog*/,
                        const std::function<void()>& /*before_change*/, QString* error, const QString& /*source_path*/,
                        bool /*repeat*/) {
    if (error != nullptr) {
        *error = tr("Legacy Photoshop plug-ins run on Windows only.");
    }
    return 3;
}

}  // namespace velmor::ui
