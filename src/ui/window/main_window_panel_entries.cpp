// The Window menu's panel entries, sorted by their translated text and kept
// in step with the panel column, the panel header menu and the layout
// commands Show Panel Titles and Reset Panels.

#include <QAction>
#include <QCollator>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <array>

#include "ui/brushes/brush_dynamics_button.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/panels/panel_column.h"
#include "ui/shell/localization.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// Links a menu action to its panel. The two brush actions do not carry it, so they read as an
// empty id and refresh_check leaves them alone.
constexpr char kWindowPanelIdProperty[] = "velmor.windowPanelId";

// One row of the panel table. `text` is the untranslated source string, and a `key` of
// Qt::Key_unknown means that the entry has no default shortcut.
struct PanelEntry {
    const char* id;
    const char* object_name;
    const char* text;
    const char* command_id;
    Qt::Key key;
};

// The order of the rows is not the menu order, which follows the translated texts, but it decides
// between equal texts. An id must match one the panel column knows, or the row is skipped. The
// array size has to change with the rows: a row too many does not compile, and a row too few
// leaves an entry of null pointers.
constexpr std::array<PanelEntry, 9> kPanelEntries = {{
    {"layersDock", "windowPanelLayersAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Layers"),
     "window.panel_layers", Qt::Key_F7},
    {"channelsDock", "windowPanelChannelsAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Channels"),
     "window.panel_channels", Qt::Key_unknown},
    {"pathsDock", "windowPanelPathsAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Paths"),
     "window.panel_paths", Qt::Key_unknown},
    {"historyDock", "windowPanelHistoryAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "History"),
     "window.panel_history", Qt::Key_unknown},
    {"propertiesDock", "windowPanelPropertiesAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Properties"),
     "window.panel_properties", Qt::Key_unknown},
    {"infoDock", "windowPanelInfoAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Info"), "window.panel_info",
     Qt::Key_F8},
    {"colorDock", "windowPanelColorAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Color"),
     "window.panel_color", Qt::Key_F6},
    {"paletteDock", "windowPanelPaletteAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Palette"),
     "window.panel_palette", Qt::Key_unknown},
    {"assetsDock", "windowPanelAssetsAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Assets"),
     "window.panel_assets", Qt::Key_unknown},
}};

[[nodiscard]] QMenu* window_menu(MainWindow& window) {
    QMenuBar* bar = window.menuBar();
    return bar != nullptr ? bar->findChild<QMenu*>(QStringLiteral("windowMenu")) : nullptr;
}

// Accepts a null menu, so the result of window_menu can be passed in unchecked. Null also means
// that the menu has no separator of that name.
[[nodiscard]] QAction* named_separator(QMenu* menu, const char* name) {
    if (menu == nullptr) {
        return nullptr;
    }
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() && action->objectName() == QLatin1String(name)) {
            return action;
        }
    }
    return nullptr;
}

// Worked out anew for each comparison and not stored, so texts in a new language are used from the
// next sort on.
[[nodiscard]] QString sort_text(const QAction* action) { return without_direction_isolates(clean_action_text(action)); }

// Copies the panel's visibility from the column to the check mark. setChecked emits toggled but
// not triggered, and the panel entries listen to triggered, so this does not show or hide a panel.
void refresh_check(MainWindow& window, QAction* action) {
    const QString id = action->property(kWindowPanelIdProperty).toString();
    if (const PanelColumn* column = window.panel_column(); column != nullptr && !id.isEmpty()) {
        action->setChecked(column->panel_visible(id));
    }
}

}  // namespace

// Creates the actions once for a window and then leaves their placing to
// sort_window_panel_entries. It needs the menu, its entries separator and the panel column; if one
// is missing it does nothing and can be called again later. A non-empty action list marks the work
// as done, so a second call adds no duplicates.
void install_window_panel_entries(MainWindow& window) {
    QMenu* menu = window_menu(window);
    PanelColumn* column = window.panel_column();
    if (menu == nullptr || named_separator(menu, "windowPanelEntriesSeparator") == nullptr || column == nullptr) {
        return;
    }
    WindowLayoutState& state = window_layout_state(window);
    if (!state.window_panel_actions.isEmpty()) {
        return;
    }
    for (const PanelEntry& entry : kPanelEntries) {
        const QString id = QString::fromLatin1(entry.id);
        if (!column->has_panel(id)) {
            continue;
        }
        auto* action = new QAction(&window);
        action->setObjectName(QString::fromLatin1(entry.object_name));
        action->setCheckable(true);
        action->setChecked(column->panel_visible(id));
        // On macOS, Qt may move an action to the application menu because of words in its text.
        // NoRole prevents that, whatever the translation says.
        action->setMenuRole(QAction::NoRole);
        // Panels can be shown without an open document. The brush entries below are registered as
        // document actions instead.
        action->setProperty(kWorksWithoutDocumentProperty, true);
        action->setProperty(kWindowPanelIdProperty, id);
        // The source text is bound first and then translated, so the action has its displayed text
        // before the first sort compares it.
        bind_action_text(action, entry.text);
        apply_bound_translation(action);
        window.register_hotkey(action, QString::fromLatin1(entry.command_id),
                               entry.key == Qt::Key_unknown ? QKeySequence() : QKeySequence(entry.key), QString());
        // The id is captured by value because it is local to the loop. The slot runs after Qt has
        // already flipped the check mark, which toggle_window_panel corrects at its end.
        QObject::connect(action, &QAction::triggered, &window,
                         [&window, id] { toggle_window_panel(window, id); });
        state.window_panel_actions.push_back(action);
    }
    auto* settings = new QAction(&window);
    settings->setObjectName(QStringLiteral("windowBrushSettingsAction"));
    settings->setMenuRole(QAction::NoRole);
    bind_action_text(settings, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Dynamics and Effects"));
    apply_bound_translation(settings);
    window.register_hotkey(settings, QStringLiteral("window.brush_settings"), QKeySequence(), QString());
    window.register_document_action(settings);
    // Delayed in the same way as the tips entry below. The window is the timer's context, so the
    // call is dropped if the window is destroyed first.
    QObject::connect(settings, &QAction::triggered, &window,
                     [&window] { QTimer::singleShot(0, &window, [&window] { show_brush_settings_window(window); }); });
    // Stored among the panel actions so that it is sorted with them, although it stands for no
    // panel of the column.
    state.window_panel_actions.push_back(settings);
    auto* tips = new QAction(&window);
    tips->setObjectName(QStringLiteral("windowBrushTipsAction"));
    tips->setMenuRole(QAction::NoRole);
    bind_action_text(tips, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Tips"));
    apply_bound_translation(tips);
    window.register_hotkey(tips, QStringLiteral("window.brush_tips"), QKeySequence(), QString());
    window.register_document_action(tips);
    // After the menu has closed, so that the window takes the focus.
    QObject::connect(tips, &QAction::triggered, &window,
                     [&window] { QTimer::singleShot(0, &window, [&window] { show_brush_tips_window(window); }); });
    state.window_panel_actions.push_back(tips);

    // The separators are kept in the state, since each sort moves the same objects and would
    // otherwise add new ones to the menu.
    state.toolbar_separator = new QAction(&window);
    state.toolbar_separator->setSeparator(true);
    for (const char* name : {"toolPalette", "Options"}) {
        // The toggle action belongs to the toolbar, which keeps its check mark in step with its
        // own visibility. A toolbar that is not found is left out.
        if (auto* bar = window.findChild<QToolBar*>(QString::fromLatin1(name))) {
            state.window_toolbar_actions.push_back(bar->toggleViewAction());
        }
    }
    auto* titles = new QAction(&window);
    titles->setObjectName(QStringLiteral("windowShowPanelTitlesAction"));
    titles->setCheckable(true);
    // Set before the connection is made, so the initial state does not run the handler.
    titles->setChecked(column->titles_visible());
    titles->setMenuRole(QAction::NoRole);
    titles->setProperty(kWorksWithoutDocumentProperty, true);
    bind_action_text(titles, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show Panel Titles"));
    apply_bound_translation(titles);
    window.register_hotkey(titles, QStringLiteral("window.show_panel_titles"), QKeySequence(), QString());
    // toggled is also emitted when the action is checked from code. The comparison stops a state
    // the column already has from being applied again, and with it a needless refit of the dock
    // floors.
    QObject::connect(titles, &QAction::toggled, &window, [&window](bool on) {
        PanelColumn* shown = window.panel_column();
        if (shown != nullptr && shown->titles_visible() != on) {
            shown->set_titles_visible(on);
            window.fit_right_dock_floors_to_screen();
        }
    });
    state.show_panel_titles_action = titles;
    state.titles_separator = new QAction(&window);
    state.titles_separator->setSeparator(true);
    auto* reset = new QAction(&window);
    reset->setObjectName(QStringLiteral("windowResetPanelsAction"));
    reset->setMenuRole(QAction::NoRole);
    reset->setProperty(kWorksWithoutDocumentProperty, true);
    bind_action_text(reset, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Reset Panels"));
    apply_bound_translation(reset);
    window.register_hotkey(reset, QStringLiteral("window.reset_panels"), QKeySequence(), QString());
    QObject::connect(reset, &QAction::triggered, &window, [&window] { reset_panels(window); });
    state.reset_panels_action = reset;

    // Covers the panel, brush and toolbar entries. The titles and reset actions are in neither
    // list and do not get the property.
    for (const auto& list : {state.window_panel_actions, state.window_toolbar_actions}) {
        for (const QPointer<QAction>& action : list) {
            if (action) {
                action->setProperty("velmor.commandSearchKind", 2);
            }
        }
    }
    // Fills the menu now, so that it is complete before it is first opened. Sorting again whenever
    // it is about to show picks up texts and panel states that have changed since.
    sort_window_panel_entries(window);
    QObject::connect(menu, &QMenu::aboutToShow, &window, [&window] { sort_window_panel_entries(window); });
    // Keeps the check marks right when a panel is shown or hidden by other means than its entry.
    // The state is looked up when the signal arrives, and an id without an entry matches nothing.
    QObject::connect(column, &PanelColumn::panel_visibility_changed, &window, [&window](const QString& id) {
        for (const QPointer<QAction>& action : std::as_const(window_layout_state(window).window_panel_actions)) {
            if (action && action->property(kWindowPanelIdProperty).toString() == id) {
                refresh_check(window, action);
            }
        }
    });
}

// Leaves out actions that have been destroyed. The collator is made for each call from the current
// default locale, so the order follows a change of language. Texts that differ only in case
// compare as equal, and the stable sort then keeps the order in which the actions were created.
QList<QAction*> sorted_window_panel_actions(MainWindow& window) {
    QList<QAction*> actions;
    for (const QPointer<QAction>& action : std::as_const(window_layout_state(window).window_panel_actions)) {
        if (action) {
            actions.push_back(action);
        }
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(actions.begin(), actions.end(), [&collator](const QAction* a, const QAction* b) {
        return collator.compare(sort_text(a), sort_text(b)) < 0;
    });
    return actions;
}

void sort_window_panel_entries(MainWindow& window) {
    QMenu* menu = window_menu(window);
    QAction* anchor = named_separator(menu, "windowMenuDocumentsSeparator");
    if (menu == nullptr || anchor == nullptr || window.panel_column() == nullptr) {
        return;
    }
    // Removing an action and inserting it before the fixed anchor puts it at the end of the block,
    // so the order of the calls is the order in the menu: placing A, then B gives A, B, anchor. On
    // the first sort there is nothing to remove yet. A guarded pointer whose action is gone
    // converts to null and is skipped.
    const auto place = [menu, anchor](QAction* action) {
        if (action != nullptr) {
            menu->removeAction(action);
            menu->insertAction(anchor, action);
        }
    };
    for (QAction* action : sorted_window_panel_actions(window)) {
        refresh_check(window, action);
        place(action);
    }
    WindowLayoutState& state = window_layout_state(window);
    place(state.toolbar_separator);
    for (const QPointer<QAction>& action : std::as_const(state.window_toolbar_actions)) {
        place(action);
    }
    place(state.titles_separator);
    place(state.show_panel_titles_action);
    place(state.reset_panels_action);
}

// Making the panel visible is not enough, as it may lie behind another tab or be collapsed; it is
// also brought to the front and expanded. An unknown id is ignored.
void show_panel(MainWindow& window, const QString& id) {
    PanelColumn* column = window.panel_column();
    if (column == nullptr || !column->has_panel(id)) {
        return;
    }
    release_home_screen_chrome(window, column);
    column->set_panel_visible(id, true);
    column->bring_to_front(id);
    column->set_panel_expanded(id, true);
}

void toggle_window_panel(MainWindow& window, const QString& id) {
    PanelColumn* column = window.panel_column();
    if (column == nullptr || !column->has_panel(id)) {
        return;
    }
    // Hides the panel only if it is visible and in front. A visible panel behind another tab is
    // brought forward, so it takes a second click to hide it.
    if (column->panel_visible(id) && column->panel_in_front(id)) {
        column->set_panel_visible(id, false);
    } else {
        show_panel(window, id);
    }
    // The click has already flipped the check mark. For a visible panel behind another tab that
    // means unchecked, although the panel stays visible, so the mark is set from the column again.
    for (const QPointer<QAction>& action : std::as_const(window_layout_state(window).window_panel_actions)) {
        if (action && action->property(kWindowPanelIdProperty).toString() == id) {
            action->setChecked(column->panel_visible(id));
        }
    }
}

void show_brush_tips_window(MainWindow& window) {
    auto* picker = window.findChild<BrushTipPicker*>();
    CanvasWidget* canvas = window.active_canvas();
    // Both brush windows work on the active canvas, so without one nothing opens and the tool is
    // not changed.
    if (picker == nullptr || canvas == nullptr) {
        return;
    }
    // A tool that already paints with a brush tip is kept; another one is exchanged for the Brush.
    if (!tool_paints_with_brush_tip(canvas->tool())) {
        window.activate_tool(CanvasTool::Brush);
    }
    picker->open_window(std::nullopt, true);
}

void show_brush_settings_window(MainWindow& window) {
    auto* button = window.findChild<BrushDynamicsButton*>();
    CanvasWidget* canvas = window.active_canvas();
    if (button == nullptr || canvas == nullptr) {
        return;
    }
    // Stricter than the tips window: other tools that paint with a brush tip are switched to the
    // Brush as well.
    if (canvas->tool() != CanvasTool::Brush) {
        window.activate_tool(CanvasTool::Brush);
    }
    button->open_window(std::nullopt, true);
}

// Qt calls this for the context menu of toolbars and docks. Until the panel entries are installed,
// its standard menu is used.
QMenu* MainWindow::createPopupMenu() {
    if (window_layout_state(*this).window_panel_actions.isEmpty()) {
        return QMainWindow::createPopupMenu();
    }
    // By Qt's contract the caller owns the returned menu; the parent deletes it with the window if
    // nobody has done so before.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("toolbarPanelMenu"));
    add_window_panel_menu_tail(*this, *menu);
    return menu;
}

// Adds the very actions of the Window menu, so text, check mark and shortcut are the same in both.
// Adding an action gives the menu no ownership, and the entries outlive the popup.
void add_window_panel_menu_tail(MainWindow& window, QMenu& menu) {
    sort_window_panel_entries(window);
    for (QAction* action : sorted_window_panel_actions(window)) {
        refresh_check(window, action);
        menu.addAction(action);
    }
    const WindowLayoutState& state = window_layout_state(window);
    if (!state.window_toolbar_actions.isEmpty()) {
        // A separator made for this menu; the ones in the state stay in the Window menu.
        menu.addSeparator();
        for (const QPointer<QAction>& action : state.window_toolbar_actions) {
            if (action) {
                menu.addAction(action);
            }
        }
    }
    // The titles entry depends on the reset action too: without that action neither is added.
    if (state.reset_panels_action) {
        menu.addSeparator();
        if (state.show_panel_titles_action) {
            menu.addAction(state.show_panel_titles_action);
        }
        menu.addAction(state.reset_panels_action);
    }
}

void MainWindow::show_panel_header_menu(const QString& id, const QPoint& global_position, bool from_tab_bar) {
    if (panel_column_ == nullptr || !panel_column_->has_panel(id)) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("panelHeaderMenu"));
    // Read once, so that the text shown and the change made on the click agree even if the panel's
    // state changes while the menu is open.
    const bool expanded = panel_column_->panel_expanded(id);
    QAction* collapse = menu->addAction(expanded ? tr("Collapse Panel") : tr("Expand Panel"));
    collapse->setObjectName(QStringLiteral("panelHeaderCollapseAction"));
    // The menu runs its own event loop, during which the column could be destroyed, so both
    // handlers test this guarded pointer before they use it.
    QPointer<PanelColumn> column = panel_column_;
    connect(collapse, &QAction::triggered, this, [column, id, expanded] {
        if (column) {
            column->set_panel_expanded(id, !expanded);
        }
    });
    // Closing the whole group is offered from the tab bar alone, and only if the panel is in a tab
    // group. From a panel's own header just that panel is closed.
    const bool whole_group = from_tab_bar && panel_column_->in_tab_group(id);
    QAction* close = menu->addAction(whole_group ? tr("Close Tab Group") : tr("Close Panel"));
    close->setObjectName(QStringLiteral("panelHeaderCloseAction"));
    connect(close, &QAction::triggered, this, [column, id, whole_group] {
        if (!column) {
            return;
        }
        // The ids are collected before the first panel is hidden, so the loop does not depend on
        // how the section changes as its panels disappear.
        const QStringList ids = whole_group ? column->section_panel_ids(id) : QStringList{id};
        for (const QString& each : ids) {
            column->set_panel_visible(each, false);
        }
    });
    menu->addSeparator();
    add_window_panel_menu_tail(*this, *menu);
    // Blocks until the menu closes, after which it can be deleted. The collapse and close actions
    // were created by the menu and go with it, while the shared entries remain.
    menu->exec(global_position);
    delete menu;
}

}  // namespace velmor::ui
