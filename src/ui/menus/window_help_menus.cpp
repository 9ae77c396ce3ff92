// The Window and Help menus, and the close of menu construction: the
// selection context list and the records the later construction steps read.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QUrl>

#include <array>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/appimage_menu_entry_command.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/session/document_session.h"
#include "ui/window/command_search_popup.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate(kDefaultTranslationContext, text);
}

// The fields stand in the order in which build_window_menu hands them to add_menu_entry.
struct ArrangeEntry {
    const char* text;
    const char* object_name;
    const char* command_id;
};

// Positions matter: each entry's index is also its slot in arrange_actions_, and the separator is
// placed by index. The object names of the float, tile and cascade entries also appear in the
// desktop-only command table, which finds actions by name, so a rename has to be made in both
// places.
constexpr std::array<ArrangeEntry, 6> kArrangeEntries = {{
    {"Float in &Window", "windowFloatDocumentAction", "window.float_document"},
    {"&Dock to Tabs", "windowDockDocumentAction", "window.dock_document"},
    {"Float A&ll in Windows", "windowFloatAllAction", "window.float_all"},
    {"&Consolidate All to Tabs", "windowConsolidateTabsAction", "window.consolidate_all_to_tabs"},
    {"&Tile", "windowTileAction", "window.tile_windows"},
    {"Ca&scade", "windowCascadeAction", "window.cascade_windows"},
}};

// The numbers form the action's name, and the text is only what the menu shows, so the two have to
// be kept in agreement by hand.
struct ScreenSizePreset {
    int width;
    int height;
    const char* text;
};

constexpr std::array<ScreenSizePreset, 6> kScreenSizePresets = {{
    {1280, 720, "1280 x 720 (HD)"},
    {1366, 768, "1366 x 768"},
    {1600, 900, "1600 x 900"},
    {1920, 1080, "1920 x 1080 (Full HD)"},
    {2560, 1440, "2560 x 1440 (QHD)"},
    {3840, 2160, "3840 x 2160 (4K UHD)"},
}};

// Marks the actions that rebuild_window_document_entries created, so that it removes those and
// leaves every other entry of the menu in place.
constexpr const char* kWindowDocumentEntryProperty = "velmor.windowDocumentEntry";

}  // namespace

// Builds the fixed part of the menu from top to bottom and leaves two places to fill later: the
// gap between the two separators for panels, and the end of the menu for open documents. Actions
// that later steps need are handed on through context.
void MainWindow::build_window_menu(QMenu* window_menu, ActionBuildContext& context) {
    QMenu* arrange = window_menu->addMenu(translated("Arran&ge"));
    arrange->setObjectName(QStringLiteral("windowArrangeMenu"));
    bind_action_text(arrange->menuAction(), "Arran&ge");
    arrange->menuAction()->setProperty(kWorksWithoutDocumentProperty, true);
    for (std::size_t i = 0; i < kArrangeEntries.size(); ++i) {
        // Splits off Tile and Cascade, which are entries 4 and 5, as a group of their own. Adding
        // an entry before them in the table means moving this index too.
        if (i == 4) {
            arrange->addSeparator();
        }
        const ArrangeEntry& entry = kArrangeEntries[i];
        arrange_actions_[i] = add_menu_entry(arrange, {entry.text, entry.object_name, entry.command_id, {}, true});
    }

    QMenu* screen_size = window_menu->addMenu(translated("Set Screen Size"));
    screen_size->setObjectName(QStringLiteral("windowSetScreenSizeMenu"));
    for (const ScreenSizePreset& preset : kScreenSizePresets) {
        auto* action = new QAction(screen_size);
        screen_size->addAction(action);
        // The preset 1280 by 720 gives "windowSetScreenSize1280x720Action". The same string serves
        // as object name and as the id for wire_menu_entry, so changing the pattern changes both.
        const QString name = QStringLiteral("windowSetScreenSize%1x%2Action").arg(preset.width).arg(preset.height);
        action->setObjectName(name);
        bind_action_text(action, preset.text);
        apply_bound_translation(action);
        wire_menu_entry(action, name);
    }
    context.view_screen_size_menu = screen_size;

    QAction* force_refresh = window_menu->addAction(translated("Force Refresh"));
    force_refresh->setObjectName(QStringLiteral("windowForceRefreshAction"));
    register_hotkey(force_refresh, QStringLiteral("window.force_refresh"), QKeySequence(Qt::Key_F5), QString());
    wire_menu_entry(force_refresh, QStringLiteral("window.force_refresh"));
    register_document_action(force_refresh);
    context.view_force_refresh = force_refresh;

    // The panel entries go between these two (install_window_panel_entries).
    panel_entries_separator_ = window_menu->addSeparator();
    panel_entries_separator_->setObjectName(QStringLiteral("windowPanelEntriesSeparator"));
    document_entries_separator_ = window_menu->addSeparator();
    document_entries_separator_->setObjectName(QStringLiteral("windowMenuDocumentsSeparator"));
    // Hidden at first because no document entries exist until the menu is about to open for the
    // first time.
    document_entries_separator_->setVisible(false);
    // Rebuilding at each opening keeps titles, order and check mark current without tracking
    // document changes; between openings the entries may be out of date.
    connect(window_menu, &QMenu::aboutToShow, this,
            [this, window_menu] { rebuild_window_document_entries(window_menu); });
}

// Drops the document entries of the previous opening and appends one for each open session. Titles
// have their ampersands escaped, since a bare one would be taken as a mnemonic mark.
void MainWindow::rebuild_window_document_entries(QMenu* window_menu) {
    if (window_menu == nullptr) {
        return;
    }
    // actions() returns a list of its own, so removing entries from the menu doesn't disturb the
    // loop.
    for (QAction* action : window_menu->actions()) {
        if (action->property(kWindowDocumentEntryProperty).toBool()) {
            window_menu->removeAction(action);
            // Deletion waits for the event loop, in case the action is still handling a signal. It
            // therefore has to be taken out of the menu first, or the old entry would show beside
            // its replacement.
            action->deleteLater();
        }
    }
    const bool any = has_active_document();
    if (document_entries_separator_ != nullptr) {
        document_entries_separator_->setVisible(any);
    }
    // Leaves before session() is called, which is thus reached only with an active document. The
    // old entries are already gone by then.
    if (!any) {
        return;
    }
    const std::int64_t active_id = session().id;
    int number = 1;
    for (const auto& open : session_store().sessions()) {
        // The handler below captures this number and not the session, which may be closed before
        // the entry is chosen. The lookup then yields null and the click does nothing.
        const std::int64_t id = open->id;
        // The number is the entry's mnemonic; the command search lists the entry.
        auto* action = new QAction(
            tr("&%1 %2").arg(number).arg(escape_qaction_ampersands(session_display_title(*open))), window_menu);
        // The increment comes after use, so text and name carry the same number: the first entry
        // starts with "&1" and is named "windowDocument1Action".
        action->setObjectName(QStringLiteral("windowDocument%1Action").arg(number++));
        action->setProperty(kWindowDocumentEntryProperty, true);
        action->setProperty("velmor.commandSearchDataEntry", true);
        action->setProperty("velmor.commandSearchKind", 4);
        action->setCheckable(true);
        // Setting the check mark doesn't emit triggered, so building the list never switches
        // documents. A click may toggle the mark, but the next opening sets it again from the
        // active id.
        action->setChecked(id == active_id);
        connect(action, &QAction::triggered, this, [this, id] {
            if (DocumentSession* chosen = session_with_id(id)) {
                activate_document_session(*chosen);
            }
        });
        window_menu->addAction(action);
    }
}

// Fills the Help menu in display order, and passes the scripting guide, AI control and About
// actions on through context for later steps.
void MainWindow::build_help_menu(QMenu* help, ActionBuildContext& context) {
    auto* velmor_help = new QAction(help);
    help->addAction(velmor_help);
    bind_action_text(velmor_help, "Velmor &Help");
    apply_bound_translation(velmor_help);
    velmor_help->setObjectName(QStringLiteral("helpVelmorHelpAction"));
    // Without an explicit role, Qt on macOS may move an action to the application menu because of
    // words in its text. NoRole keeps it here, whatever the translation says.
    velmor_help->setMenuRole(QAction::NoRole);
    velmor_help->setProperty(kHelpUrlProperty, QUrl(QString::fromLatin1(kVelmorHelpUrl)));
    register_hotkey(velmor_help, QStringLiteral("help.velmor_help"), QKeySequence(Qt::Key_F1), QString());
    wire_menu_entry(velmor_help, QStringLiteral("help.velmor_help"));

    QAction* search = help->addAction(translated("Search &Commands..."));
    bind_action_text(search, "Search &Commands...");
    search->setObjectName(QStringLiteral("helpSearchCommandsAction"));
    search->setMenuRole(QAction::NoRole);
    // Two key sequences are registered for the one command.
    register_hotkey(search, QStringLiteral("help.search_commands"),
                    QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+F")),
                                        QKeySequence(QStringLiteral("Ctrl+Shift+/"))},
                    QString());
    wire_menu_entry(search, QStringLiteral("help.search_commands"));
    search->setIcon(command_search_action_icon());
    add_menu_bar_search_button(menuBar(), search);
    help->addSeparator();

    QAction* scripting_guide = help->addAction(translated("&Scripting Guide"));
    scripting_guide->setObjectName(QStringLiteral("helpScriptingGuideAction"));
    // The empty sequence registers the command without a default key.
    register_hotkey(scripting_guide, QStringLiteral("help.scripting_guide"), QKeySequence(), QString());
    wire_menu_entry(scripting_guide, QStringLiteral("help.scripting_guide"));
    QAction* ai_setup = help->addAction(translated("Set &up AI Control..."));
    ai_setup->setObjectName(QStringLiteral("helpAiSetupAction"));
    ai_setup->setMenuRole(QAction::NoRole);
    register_hotkey(ai_setup, QStringLiteral("help.ai_setup"), QKeySequence(), QString());
    wire_menu_entry(ai_setup, QStringLiteral("help.ai_setup"));

    // Shown only when the program runs from an AppImage.
    appimage_menu_entry_action_ = add_menu_entry(
        help, {"Add Velmor to Applications Menu...", "helpAppImageMenuEntryAction", "help.appimage_menu_entry", {},
               false});
    appimage_menu_entry_action_->setMenuRole(QAction::NoRole);
    // Starts hidden, and the refresh two lines below sets its first real state; the same refresh
    // runs again whenever the menu is about to open.
    appimage_menu_entry_action_->setVisible(false);
    new ActionToolTipFilter(help, appimage_menu_entry_action_);
    refresh_appimage_menu_entry_action(*this);
    connect(help, &QMenu::aboutToShow, this, [this] { refresh_appimage_menu_entry_action(*this); });
    help->addSeparator();

    QAction* whats_new = add_menu_entry(help, {"What's &New", "helpWhatsNewAction", "help.whats_new", {}, false});
    whats_new->setMenuRole(QAction::NoRole);
    QAction* about = help->addAction(translated("&About Velmor"));
    about->setObjectName(QStringLiteral("helpAboutAction"));
    // The one entry meant to move: on macOS Qt places an action with this role in the application
    // menu.
    about->setMenuRole(QAction::AboutRole);
    // No hotkey is registered for this entry, and it is wired under its object name, as the screen
    // size presets are.
    wire_menu_entry(about, QStringLiteral("helpAboutAction"));

    context.help_scripting_guide = scripting_guide;
    context.help_ai_control = ai_setup;
    context.help_about = about;
}

// Needs the context filled and the selection commands registered, so it belongs after the steps
// that build those menus. It first collects the actions that exist, then tidies the separators
// around the gaps.
void MainWindow::finish_menu_construction(const ActionBuildContext& context) {
    remove_object_action_ = context.edit_remove_object;
    // Groups are parted by a null entry; an entry whose menu is not built yet is left out.
    const std::array<QAction*, 12> entries = {
        context.edit_remove_object,
        registered_action(QStringLiteral("select.object_in_selection")),
        nullptr,
        context.layer_fill,
        context.layer_clear,
        context.edit_stroke_selection,
        nullptr,
        context.edit_free_transform,
        registered_action(QStringLiteral("select.transform_selection")),
        nullptr,
        context.select_clear,
        context.select_inverse,
    };
    selection_context_actions_.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A null in entries can be an intended separator or a missing action, and only the index
        // tells them apart. These three numbers must follow the nulls in the array above whenever
        // an entry is added or removed.
        const bool separator = i == 2 || i == 6 || i == 9;
        if (separator || entries[i] != nullptr) {
            selection_context_actions_.append(entries[i]);
        }
    }
    // No leading, trailing or doubled separators while menus are missing.
    QList<QAction*> tidy;
    for (QAction* action : std::as_const(selection_context_actions_)) {
        // Skips a separator at the start or right after another one. If fill, clear and stroke are
        // all missing, the separators from 2 and 6 become neighbours and the second is dropped.
        if (action == nullptr && (tidy.isEmpty() || tidy.back() == nullptr)) {
            continue;
        }
        tidy.append(action);
    }
    // A separator can still end the list, for instance the one from index 9 when both clear and
    // inverse are missing.
    while (!tidy.isEmpty() && tidy.back() == nullptr) {
        tidy.removeLast();
    }
    selection_context_actions_ = tidy;
}

}  // namespace velmor::ui
