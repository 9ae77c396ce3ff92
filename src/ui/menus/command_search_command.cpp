/*
 * Collects menu commands, open documents and recent paths into one list and hands it to the search
 * popup. Menus normally update themselves when opened, so their actions are refreshed first and
 * only then read. Documents borrow the actions of the Window menu, while recent files and folders
 * carry callbacks into the window.
 */
#include "ui/menus/command_search_command.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>

#include <utility>
#include <vector>

#include "ui/menus/appimage_menu_entry_command.h"
#include "ui/session/document_session.h"
#include "ui/window/command_search.h"
#include "ui/window/command_search_popup.h"
#include "ui/window/layer_alignment_commands.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

constexpr char kPopupName[] = "commandSearchPopup";
// Marks the document entries among the Window menu's other actions.
constexpr char kWindowDocumentEntryProperty[] = "velmor.windowDocumentEntry";

// The menus whose own refresh runs when they open; asked here for current
// texts and enabled states.
void refresh_menu(const QMenuBar* bar, const char* object_name) {
    if (QMenu* menu = bar->findChild<QMenu*>(QLatin1String(object_name))) {
        emit menu->aboutToShow();
    }
}

}  // namespace

void show_command_search(MainWindow& window) {
    // Makes the command a toggle. A popup that still exists but is hidden does not count as open.
    for (auto* open : window.findChildren<QFrame*>(QLatin1String(kPopupName), Qt::FindDirectChildrenOnly)) {
        if (open->isVisible()) {
            open->close();
            return;
        }
    }
    QMenuBar* bar = window.menuBar();
    window.refresh_layer_color_action_states();
    window.refresh_layer_visibility_action_text();
    window.refresh_layer_menu_lock_and_style_states();
    window.refresh_layer_link_action_states();
    refresh_layer_alignment_action_states(window);
    refresh_menu(bar, "layerMenu");
    refresh_menu(bar, "layerRasterizeMenu");
    refresh_menu(bar, "layerSmartObjectsMenu");
    // Scans the script folders, so scripts added since start-up are found too.
    refresh_menu(bar, "fileScriptsMenu");
    refresh_appimage_menu_entry_action(window);
    window.refresh_recent_history();

    // Must follow the refreshes above, or the list would show outdated texts and enabled states.
    std::vector<MenuCommandEntry> entries = collect_search_commands(bar, window.hotkeys(), false);

    std::vector<QAction*> document_actions;
    if (QMenu* window_menu = bar->findChild<QMenu*>(QStringLiteral("windowMenu"))) {
        // Rebuilt before reading, so the collected actions match the documents open now.
        window.rebuild_window_document_entries(window_menu);
        for (QAction* action : window_menu->actions()) {
            if (action->property(kWindowDocumentEntryProperty).toBool()) {
                document_actions.push_back(action);
            }
        }
    }
    // Pairs sessions with actions by position, so the rebuild must list them in store order. The
    // index advances only for real sessions: with A, null, B the first action goes to A and the
    // second to B.
    std::size_t i = 0;
    for (const auto& session : window.session_store().sessions()) {
        if (session == nullptr) {
            continue;
        }
        if (i >= document_actions.size()) {
            break;
        }
        MenuCommandEntry entry;
        entry.action = document_actions[i++];
        entry.title = session_display_title(*session);
        entry.menu_path = command_search_kind_label(CommandSearchKind::Document);
        entry.kind = CommandSearchKind::Document;
        if (!session->file_path.isEmpty()) {
            entry.tooltip = QDir::toNativeSeparators(session->file_path);
        }
        entries.push_back(std::move(entry));
    }
    // The callbacks keep this plain pointer, so the entries must not outlive the window.
    MainWindow* owner = &window;
    for (const QString& path : window.recent_files()) {
        entries.push_back(command_search_path_entry(CommandSearchKind::RecentFile, path,
                                                    [owner, path] { owner->open_recent_document(path); }));
    }
    for (const QString& path : window.recent_folders()) {
        entries.push_back(command_search_path_entry(CommandSearchKind::RecentFolder, path,
                                                    [owner, path] { owner->open_recent_folder(path); }));
    }

    // A hidden or native menu bar takes no room inside the window, so the popup then starts at the
    // top edge.
    const int y = bar->isVisible() && !bar->isNativeMenuBar() ? bar->height() : 0;
    QPoint point = window.mapToGlobal(QPoint(window.width() / 2, y));
    // Shifts the popup left of the window's centre. In a window 1200 wide its left edge lies 600 -
    // 340 = 260 from the window's left.
    point.rx() -= 340;
    show_command_search_popup(&window, std::move(entries), point);
}

}  // namespace velmor::ui
