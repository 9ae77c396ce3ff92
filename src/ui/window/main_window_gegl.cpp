/*
 * Scans for GEGL filters and fills the window's filter menu with what was found. A scan normally
 * runs on a background worker, which posts its result back to the application's thread; a caller
 * that cannot wait for that runs it in place. Both ways end in finish_gegl_filter_scan, which
 * drops results overtaken by a newer scan, stores the others in a state object owned by the window
 * and asks for a menu rebuild. Rebuilds wait while a popup is open. Results are shared and
 * constant, so a holder keeps its own across a rescan.
 */
#include "ui/window/main_window_gegl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/gegl_filters.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/localization.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr const char* kGeglMenuEntryProperty = "velmor.geglMenuEntry";
constexpr const char* kCommandSearchDataEntryProperty = "velmor.commandSearchDataEntry";
constexpr const char* kStateName = "velmorGeglFilterState";
constexpr int kPopupRetryMs = 500;

// The window's scan state, a child of the window so that it goes with it.
class GeglWindowState : public QObject {
public:
    explicit GeglWindowState(MainWindow& window) : QObject(&window) { setObjectName(QLatin1String(kStateName)); }

    std::shared_ptr<const GeglFilterScanResult> result;  // replaced whole by each newer scan
    // Number of the newest scan begun; a result that carries another number is stale.
    int generation = 0;
    // Set as soon as the first scan is scheduled, before it starts, and cleared when the newest
    // result arrives.
    bool scanning = false;
    // A rebuild is owed and a retry timer is waiting. Any rebuild clears it, which leaves the
    // timer nothing to do.
    bool rebuild_pending = false;
};

// Uses dynamic_cast because the class has no Q_OBJECT macro for qobject_cast to work with. Returns
// null until state_of has made the state.
GeglWindowState* existing_state(const MainWindow& window) {
    return dynamic_cast<GeglWindowState*>(
        window.findChild<QObject*>(QLatin1String(kStateName), Qt::FindDirectChildrenOnly));
}

// Creates the state on first use; the window owns it as its QObject parent. Functions that take a
// const window use existing_state instead and create nothing.
GeglWindowState& state_of(MainWindow& window) {
    GeglWindowState* state = existing_state(window);
    return state != nullptr ? *state : *new GeglWindowState(window);
}

// Fills the message only when it returns no command.
std::optional<GeglHelperCommand> scan_command(QString& message) {
    const QString library = bundled_gegl_library();
    if (library.isEmpty()) {
        message = MainWindow::tr("This build of Velmor has no GEGL filters.");
        return std::nullopt;
    }
    return bundled_gegl_command(library);
}

// Takes all its input as arguments, since it runs on the worker as well as on the calling thread.
// Without a command it still returns a result, holding the error, so the scan counts as done and
// ensure_gegl_filters_scanned does not repeat it.
std::shared_ptr<const GeglFilterScanResult> scan_for(const std::optional<GeglHelperCommand>& command,
                                                     const QString& message, const QString& language) {
    if (!command) {
        auto result = std::make_shared<GeglFilterScanResult>();
        result->error = message;
        return result;
    }
    return std::make_shared<GeglFilterScanResult>(scan_gegl_filters(*command, language));
}

QString scan_language() {
    const QString language = LocalizationManager::instance().current_language();
    return language.isEmpty() ? QStringLiteral("en") : language;
}

void add_note(QMenu& menu, const QString& text, const char* object_name) {
    QAction* note = menu.addAction(text);
    note->setToolTip(text);
    note->setObjectName(QLatin1String(object_name));
    note->setEnabled(false);
    note->setProperty(kGeglMenuEntryProperty, true);
    note->setProperty(kCommandSearchDataEntryProperty, true);
}

// The result must have a registry. Filters are grouped by label, not category, so categories that
// share a label share a submenu, and the map puts the submenus in label order. A filter without a
// category gets the label for an empty one.
void add_filter_entries(MainWindow& window, QMenu& menu, const GeglFilterScanResult& result) {
    std::map<QString, std::vector<const FilterDefinition*>> by_label;
    for (const FilterDefinition& definition : result.registry->filters()) {
        const auto category = result.categories.find(definition.id);
        by_label[gegl_category_label(category != result.categories.end() ? category->second : QString())].push_back(
            &definition);
    }
    for (auto& [label, definitions] : by_label) {
        // Ignores case, so "blur" comes before "Crop", which a plain comparison would reverse.
        std::sort(definitions.begin(), definitions.end(), [](const FilterDefinition* a, const FilterDefinition* b) {
            return QString::fromStdString(a->display_name)
                       .compare(QString::fromStdString(b->display_name), Qt::CaseInsensitive) < 0;
        });
        QMenu* submenu = menu.addMenu(escape_qaction_ampersands(label));
        submenu->setObjectName(QStringLiteral("geglCategoryMenu"));
        submenu->setToolTipsVisible(true);
        submenu->menuAction()->setMenuRole(QAction::NoRole);
        submenu->menuAction()->setProperty(kGeglMenuEntryProperty, true);
        for (const FilterDefinition* definition : definitions) {
            // The handler below keeps this copy of the id rather than the definition, which may go
            // away when a newer scan replaces the result.
            const QString id = QString::fromStdString(definition->id);
            const auto description = result.descriptions.find(definition->id);
            const QString tip = description != result.descriptions.end() ? description->second : QString();
            QAction* action = submenu->addAction(
                escape_qaction_ampersands(QString::fromStdString(definition->display_name)) + QStringLiteral("..."));
            action->setObjectName(QStringLiteral("geglFilterAction"));
            action->setData(id);
            action->setMenuRole(QAction::NoRole);
            action->setProperty(kCommandSearchDataEntryProperty, true);
            action->setProperty(kChannelViewBlockedProperty, true);
            action->setStatusTip(tip);
            action->setToolTip(tip);
            QPointer<MainWindow> target(&window);
            QObject::connect(action, &QAction::triggered, &window, [target, id] {
                // Starts the filter from the event loop, after the triggered signal has returned.
                // The window is tested again there because it may be gone by then.
                QTimer::singleShot(0, target.data(), [target, id] {
                    if (target != nullptr) {
                        target->apply_filter(id, nullptr);
                    }
                });
            });
            // Paired with the unregistering in rebuild_gegl_filters_menu, which must happen before
            // the action is deleted.
            window.register_document_action(action);
        }
    }
}

}  // namespace

void start_gegl_filter_scan(MainWindow& window) {
    QString message;
    std::optional<GeglHelperCommand> command = scan_command(message);
    GeglWindowState& state = state_of(window);
    const int generation = ++state.generation;
    // Set before the rebuild, so that a menu without filters shows the scanning note. Filters from
    // an earlier result stay listed until the new one arrives.
    state.scanning = true;
    rebuild_gegl_filters_menu_when_closed(window);
    QPointer<MainWindow> target(&window);
    QPointer<QCoreApplication> application(QCoreApplication::instance());
    // The language is read here, on the calling thread, and copied into the worker along with the
    // command.
    run_tracked_background_worker([target, generation, command = std::move(command), message,
                                   language = scan_language(), application] {
        std::shared_ptr<const GeglFilterScanResult> result = scan_for(command, message, language);
        if (application == nullptr) {
            return;
        }
        // Posted to the application rather than the window, which may close during the scan. The
        // worker only passes the window pointer along; it is tested and used in this queued call.
        QMetaObject::invokeMethod(
            application.data(),
            [target, generation, result = std::move(result)]() mutable {
                if (target != nullptr) {
                    finish_gegl_filter_scan(*target, generation, std::move(result));
                }
            },
            Qt::QueuedConnection);
    });
}

// Blocks the caller until the scan is done, unless there is a result already, even a failed one.
// If background scan 1 is still running, this one takes number 2 and is accepted, and the late
// result of 1 is dropped.
void ensure_gegl_filters_scanned(MainWindow& window) {
    GeglWindowState& state = state_of(window);
    if (state.result != nullptr) {
        return;
    }
    QString message;
    const std::optional<GeglHelperCommand> command = scan_command(message);
    const int generation = ++state.generation;
    finish_gegl_filter_scan(window, generation, scan_for(command, message, scan_language()));
}

void finish_gegl_filter_scan(MainWindow& window, int generation, std::shared_ptr<const GeglFilterScanResult> result) {
    GeglWindowState& state = state_of(window);
    // Leaves the scanning flag alone, because the newer scan that made this result stale will
    // clear it.
    if (generation != state.generation) {
        return;
    }
    state.scanning = false;
    state.result = std::move(result);
    rebuild_gegl_filters_menu_when_closed(window);
}

// Null for ids without the GEGL prefix and before the first result. The returned pointer shares
// ownership, so the registry outlives a rescan for as long as the caller holds it.
std::shared_ptr<const FilterRegistry> gegl_filter_registry_for(const MainWindow& window, const QString& id) {
    const GeglWindowState* state = existing_state(window);
    if (state == nullptr || state->result == nullptr || !id.startsWith(QLatin1String(kGeglFilterIdPrefix))) {
        return nullptr;
    }
    return state->result->registry;
}

void add_gegl_filter_credit(const MainWindow& window, const QString& id, FilterDialogDescription& description) {
    std::shared_ptr<const GeglFilterScanResult> result = gegl_scan_result(window);
    if (result == nullptr || !id.startsWith(QLatin1String(kGeglFilterIdPrefix))) {
        return;
    }
    description.credit = gegl_filter_credit(*result, id.toStdString());
    description.about_label = MainWindow::tr("About GEGL...");
    // Its own reference: a rescan while the dialog is open leaves this one valid.
    description.about = [result](QWidget* dialog) { show_about_gegl(dialog, result.get()); };
}

// Rebuilding removes actions and submenus, so it waits until no popup is open, looking again every
// kPopupRetryMs.
void rebuild_gegl_filters_menu_when_closed(MainWindow& window) {
    if (QApplication::activePopupWidget() == nullptr) {
        rebuild_gegl_filters_menu(window);
        return;
    }
    GeglWindowState& state = state_of(window);
    const bool waiting = state.rebuild_pending;
    state.rebuild_pending = true;
    // One timer is enough: later requests during the wait are served by the same rebuild.
    if (waiting) {
        return;
    }
    QPointer<MainWindow> target(&window);
    QTimer::singleShot(kPopupRetryMs, &window, [target] {
        if (target == nullptr) {
            return;
        }
        GeglWindowState& retry = state_of(*target);
        if (retry.rebuild_pending) {
            // Must be cleared before the call. If a popup is still open, a flag left set would
            // look like a timer already waiting, and no new one would start.
            retry.rebuild_pending = false;
            rebuild_gegl_filters_menu_when_closed(*target);
        }
    });
}

// Does the owed rebuild directly, without the popup test, so the menu does not open with old
// entries.
void gegl_filters_menu_about_to_show(MainWindow& window) {
    if (state_of(window).rebuild_pending) {
        rebuild_gegl_filters_menu(window);
    }
}

// Filter texts come from a scan made in one language, so they need a new scan. With no scan done
// or under way, only the menu's own texts are renewed.
void retranslate_gegl_filters(MainWindow& window) {
    const GeglWindowState& state = state_of(window);
    if (state.result != nullptr || state.scanning) {
        start_gegl_filter_scan(window);
    } else {
        rebuild_gegl_filters_menu_when_closed(window);
    }
}

void schedule_first_gegl_filter_scan(MainWindow& window) {
    state_of(window).scanning = true;
    QPointer<MainWindow> target(&window);
    QTimer::singleShot(0, &window, [target] {
        if (target != nullptr) {
            start_gegl_filter_scan(*target);
        }
    });
}

void rebuild_gegl_filters_menu(MainWindow& window) {
    GeglWindowState& state = state_of(window);
    state.rebuild_pending = false;
    QMenu* menu = window.gegl_filters_menu();
    if (menu == nullptr) {
        return;
    }
    // The loop runs over a copy of the action list, so removing from the menu does not disturb it.
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        if (QMenu* submenu = action->menu()) {
            for (QAction* entry : submenu->actions()) {
                window.unregister_document_action(entry);
            }
            // Takes its entries with it. Deletion is deferred because a rebuild may be reached
            // while one of these objects is still handling an event.
            submenu->deleteLater();
        } else {
            action->deleteLater();
        }
    }
    // Holds the result for the whole build, whatever happens to the state meanwhile.
    const std::shared_ptr<const GeglFilterScanResult> result = state.result;
    // Existing filters win even during a rescan. The error or the empty note appears only once a
    // scan has ended without filters.
    if (result != nullptr && result->registry != nullptr && !result->registry->filters().empty()) {
        add_filter_entries(window, *menu, *result);
    } else if (state.scanning || result == nullptr) {
        add_note(*menu, MainWindow::tr("Scanning GEGL filters..."), "geglFiltersScanningNote");
    } else {
        add_note(*menu, result->error.isEmpty() ? MainWindow::tr("No GEGL filters found") : result->error,
                 "geglFiltersProblemNote");
    }
    menu->addSeparator()->setProperty(kGeglMenuEntryProperty, true);
    QAction* about = menu->addAction(MainWindow::tr("About GEGL..."));
    about->setObjectName(QStringLiteral("geglAboutAction"));
    // On macOS Qt moves entries whose text starts with "About" to the application menu; NoRole
    // keeps this one here.
    about->setMenuRole(QAction::NoRole);
    about->setProperty(kGeglMenuEntryProperty, true);
    about->setProperty(kCommandSearchDataEntryProperty, true);
    about->setProperty(kWorksWithoutDocumentProperty, true);
    QPointer<MainWindow> target(&window);
    QObject::connect(about, &QAction::triggered, &window, [target] {
        QTimer::singleShot(0, target.data(), [target] {
            if (target != nullptr) {
                // Fetched at the click, not at the build, and held while the dialog function runs.
                // It is null before the first result.
                const std::shared_ptr<const GeglFilterScanResult> shown = gegl_scan_result(*target);
                show_about_gegl(target.data(), shown.get());
            }
        });
    });
    // Comes last so that it covers the entries just added.
    window.update_document_action_state();
}

std::shared_ptr<const GeglFilterScanResult> gegl_scan_result(const MainWindow& window) {
    const GeglWindowState* state = existing_state(window);
    return state != nullptr ? state->result : nullptr;
}

bool gegl_filters_scanning(const MainWindow& window) {
    const GeglWindowState* state = existing_state(window);
    return state != nullptr && state->scanning;
}

}  // namespace velmor::ui
