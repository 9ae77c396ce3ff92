// The View menu: zoom, view rotation, the sharp vector preview, proofing,
// Extras and the single overlays, rulers, snapping, guides, seamless tiling
// and Hide Panels; beside it the six window-level view-navigation actions,
// the keys that yield to a focused widget, and hiding the panels.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>

#include <array>
#include <optional>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/panels/panel_column.h"
#include "ui/window/main_window.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/window_layout_p.h"
#include "ui/window/mcp_activity.h"

namespace velmor::ui {

namespace {

// Gives the text for the language in use at the time of the call. Callers that need it to follow a
// later language change also hand the untranslated source text to a binding.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate(kDefaultTranslationContext, text);
}

[[nodiscard]] QKeySequence keys(const char* portable) { return QKeySequence(QString::fromLatin1(portable)); }

// One row makes one entry of the Rotate View submenu. The command id is used twice, for the hotkey
// registration and for the command the entry runs, so both stay in step.
struct RotationStep {
    const char* text;
    const char* object_name;
    const char* command_id;
};

constexpr std::array<RotationStep, 3> kRotationSteps = {{
    {"Rotate View Left", "viewRotateLeftAction", "view.rotate_left"},
    {"Rotate View Right", "viewRotateRightAction", "view.rotate_right"},
    {"Reset View Rotation", "viewRotateResetAction", "view.rotate_reset"},
}};

// Like a rotation row, with the default shortcut added as text; it is parsed only when the action
// is built.
struct NavigationEntry {
    const char* text;
    const char* object_name;
    const char* command_id;
    const char* keys;
};

// Home, End and the page keys also move the cursor or scroll inside many widgets. That is why the
// actions made from these rows join the yielding list.
constexpr std::array<NavigationEntry, 6> kNavigationEntries = {{
    {"Scroll to Top-Left Corner", "viewScrollTopLeftAction", "view.scroll_top_left", "Home"},
    {"Scroll to Bottom-Right Corner", "viewScrollBottomRightAction", "view.scroll_bottom_right", "End"},
    {"Scroll Up One Screen", "viewScrollPageUpAction", "view.scroll_page_up", "PgUp"},
    {"Scroll Down One Screen", "viewScrollPageDownAction", "view.scroll_page_down", "PgDown"},
    {"Scroll Left One Screen", "viewScrollPageLeftAction", "view.scroll_page_left", "Shift+PgUp"},
    {"Scroll Right One Screen", "viewScrollPageRightAction", "view.scroll_page_right", "Shift+PgDown"},
}};

struct SnapTarget {
    const char* text;
    const char* object_name;
};

// The position of a row is also the index into snap_to_actions_: 0 guides, 1 grid, 2 document, 3
// layers, 4 selection. The names and check states set further down use the same numbers, so a row
// that is moved must be moved there too.
constexpr std::array<SnapTarget, 5> kSnapTargets = {{
    {"Guides", "viewSnapToGuidesAction"},
    {"Grid", "viewSnapToGridAction"},
    {"Document Bounds and Center", "viewSnapToDocumentAction"},
    {"Layer Bounds and Centers", "viewSnapToLayersAction"},
    {"Selection Bounds and Center", "viewSnapToSelectionAction"},
}};

// A submenu titled by binding on its menu action, with no native role.
QMenu* add_titled_submenu(QMenu* parent, const char* title, const char* object_name) {
    QMenu* submenu = parent->addMenu(translated(title));
    submenu->setObjectName(QLatin1String(object_name));
    // Without this, Qt on macOS may judge an entry by its text and move it to the application
    // menu.
    submenu->menuAction()->setMenuRole(QAction::NoRole);
    bind_action_text(submenu->menuAction(), title);
    return submenu;
}

// The window's keys of the yielding list go to the focused widget unless
// the canvas, a button or a tab bar has the focus.
class ViewKeyYieldFilter : public QObject {
public:
    // The window is both the parent and the object asked about focus, so the filter cannot outlive
    // the window it points to.
    explicit ViewKeyYieldFilter(MainWindow* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes Qt
        // deliver the key as an ordinary key press to the widget instead of triggering the action.
        // The type test has to come first, because the cast to QKeyEvent is valid only after it.
        // Objects that are not widgets, such as the native window object, are passed over.
        if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
            yields(*static_cast<const QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    [[nodiscard]] bool yields(const QKeyEvent& key) const { return canvas_key_command_yields(*window_, key); }

    MainWindow* window_;
};

}  // namespace

// The list holds guarded pointers, so an action deleted since the menu was built is left out
// instead of being returned as a dangling pointer. The order is that of building: Hide Panels
// first, then the navigation actions.
QList<QAction*> MainWindow::yielding_view_actions() const {
    QList<QAction*> live;
    for (const QPointer<QAction>& action : yielding_view_actions_) {
        if (action) {
            live.append(action.data());
        }
    }
    return live;
}

// Compares the request with panels_hidden_ and touches the widgets only on a change. A second
// request to hide therefore cannot replace the recorded widgets with an empty list. The menu entry
// and the shortcut host are brought up to date on every call, changed or not.
void MainWindow::set_panels_hidden(bool hidden) {
    // Full Screen hides the bars itself; Hide Panels does nothing there.
    hidden = hidden && screen_mode_ != ScreenMode::FullScreen;
    // Holds the column's width between the call that hides the panels and the later one that shows
    // them.
    WindowLayoutState& state = window_layout_state(*this);
    std::optional<HomeScreenChromeLift> home_screen;
    // Created only when the state really changes, and kept until the function returns, so that it
    // spans the hiding or showing as well as the updates at the end.
    if (hidden != panels_hidden_) {
        home_screen.emplace(*this);
    }
    if (hidden && !panels_hidden_) {
        panels_hidden_ = true;
        hidden_panel_widgets_.clear();
        // Only the window's own toolbars are taken; a toolbar nested inside a panel or another
        // widget is left alone.
        for (QToolBar* bar : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
            // Records just the bars that are not hidden yet. A bar the user had closed before is
            // not in the list and so stays closed when the panels come back. The same test guards
            // the panel column below.
            if (!bar->isHidden()) {
                hidden_panel_widgets_.append(bar);
                bar->hide();
            }
        }
        if (panel_column_ != nullptr && !panel_column_->isHidden()) {
            // Read before hiding, while the column still has the width the user gave it.
            state.panels_hidden_column_width = panel_column_->width();
            hidden_panel_widgets_.append(panel_column_);
            panel_column_->hide();
        }
    } else if (!hidden && panels_hidden_) {
        // Shows the recorded widgets in the order they were hidden. The bars come before the
        // column, so its width is restored once the bars are back. A widget deleted in the
        // meantime has become a null pointer and is skipped.
        panels_hidden_ = false;
        for (const QPointer<QWidget>& widget : std::as_const(hidden_panel_widgets_)) {
            if (widget) {
                widget->show();
                if (widget == panel_column_) {
                    restore_panel_column_width(*this, state.panels_hidden_column_width);
                }
            }
        }
        hidden_panel_widgets_.clear();
    }
    // The entry does not exist until the View menu has been built, and the panels can be hidden or
    // shown without it.
    if (hide_panels_action_ != nullptr) {
        // Changing the check would emit signals; blocking them keeps this update from being taken
        // for a toggle by whatever is connected to the entry.
        const QSignalBlocker quiet(hide_panels_action_);
        hide_panels_action_->setChecked(panels_hidden_);
        hide_panels_action_->setEnabled(screen_mode_ != ScreenMode::FullScreen);
    }
    // Called even when the panels did not change, because the result also depends on the screen
    // mode, which can change on its own.
    set_screen_mode_shortcut_host(*this, panels_hidden_ || screen_mode_ == ScreenMode::FullScreen);
}

void MainWindow::build_view_menu(QMenu* view, ActionBuildContext& context) {
    add_view_menu_entries(view, context);
    if (qApp != nullptr) {
        // As a child of the window the filter is deleted with it, and Qt then drops it from the
        // application's filters. Every call installs one more filter, so the menu is meant to be
        // built once per window.
        qApp->installEventFilter(new ViewKeyYieldFilter(this));
    }
}

// Creates the entries in the order they appear, as the position in the menu follows from the order
// of the calls. Some entries are finished where they are made; the others get their names, check
// states, keys and connections in steps 10 to 12. An entry wired with wire_toggle must have its
// initial check state before it is connected, and a new entry has to keep to that order.
void MainWindow::add_view_menu_entries(QMenu* view, ActionBuildContext& context) {
    // `toggled` runs the entry's handler with the new check state.
    const auto wire_toggle = [this](QAction* action, const char* key) {
        // The lambda keeps its own copy of the id. The toggled signal also fires when code changes
        // the check, not only on a click, so a later setChecked with a new value runs the command
        // as well.
        const QString id = QString::fromLatin1(key);
        connect(action, &QAction::toggled, this,
                [this, action, id](bool on) { run_menu_command(*this, id.toStdString(), on, action); });
    };
    // Takes the untranslated text, mnemonic included, because the same string serves as the lookup
    // key for the translation and for the binding.
    const auto text_entry = [](QMenu* menu, const char* text) {
        QAction* action = menu->addAction(translated(text));
        bind_action_text(action, text);
        return action;
    };

    // 1. Zoom.
    QAction* zoom_in = text_entry(view, "Zoom &In");
    QAction* zoom_out = text_entry(view, "Zoom &Out");
    QAction* fit = text_entry(view, "&Fit on Screen");
    QAction* fill = text_entry(view, "Fi&ll Screen");
    QAction* actual = text_entry(view, "&Actual Pixels");
    QAction* zoom_200 = text_entry(view, "200%");
    view->addSeparator();

    // 2. Rotate View.
    QMenu* rotate = add_titled_submenu(view, "Rotate View", "viewRotateMenu");
    // Registers the submenu's own entry in the View menu; the three steps inside are registered
    // one by one in the loop.
    register_document_action(rotate->menuAction());
    for (const RotationStep& step : kRotationSteps) {
        QAction* action = text_entry(rotate, step.text);
        action->setObjectName(QLatin1String(step.object_name));
        action->setMenuRole(QAction::NoRole);
        // The empty key sequence gives the command no default key, while its id is registered all
        // the same.
        register_hotkey(action, QString::fromLatin1(step.command_id), QKeySequence(), QString());
        wire_menu_entry(action, QString::fromLatin1(step.command_id));
        register_document_action(action);
    }

    // 3. Dynamic Vector Preview.
    vector_preview_action_ = text_entry(view, "Dynamic Vector Preview");
    vector_preview_action_->setObjectName(QStringLiteral("viewVectorPreviewAction"));
    vector_preview_action_->setCheckable(true);
    // Must stay ahead of wire_toggle below. If it came after, a stored true would emit toggled and
    // run view.vector_preview while the menu is still being built.
    vector_preview_action_->setChecked(view_.vector_preview);
    // Every tooltip refresh keeps the explanation as its second line.
    vector_preview_action_->setProperty(
        "velmor.tooltipDetail",
        QStringLiteral(QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                         "Keep vector artwork sharp when zooming, including in documents with pixel "
                                         "layers. Saved files and exports keep their pixel resolution.")));
    register_hotkey(vector_preview_action_, QStringLiteral("view.vector_preview"), QKeySequence(), QString());
    wire_toggle(vector_preview_action_, "view.vector_preview");
    view->addSeparator();

    // 4. Proof.
    QMenu* proof = add_titled_submenu(view, "Proof", "viewProofMenu");
    register_document_action(proof->menuAction());
    proof_colors_action_ = text_entry(proof, "Proof Colors");
    proof_colors_action_->setObjectName(QStringLiteral("viewProofColorsAction"));
    gamut_warning_action_ = text_entry(proof, "Gamut Warning");
    gamut_warning_action_->setObjectName(QStringLiteral("viewGamutWarningAction"));
    const std::array<std::pair<QAction*, const char*>, 2> proofs = {{
        {proof_colors_action_, "view.proof_colors"},
        {gamut_warning_action_, "view.gamut_warning"},
    }};
    // The hotkey and the command take their id from the same row, so they cannot drift apart. No
    // stored state is read here, and both entries start unchecked.
    for (const auto& [action, id] : proofs) {
        action->setMenuRole(QAction::NoRole);
        action->setCheckable(true);
        register_hotkey(action, QString::fromLatin1(id), QKeySequence(), QString());
        wire_toggle(action, id);
    }
    view->addSeparator();

    // 5. Extras and the Show submenu.
    extras_action_ = text_entry(view, "&Extras");
    extras_action_->setCheckable(true);
    // Starts checked whatever view_ holds, unlike the single overlays. It is also connected as a
    // menu entry in step 12 and not through wire_toggle.
    extras_action_->setChecked(true);
    QMenu* show = view->addMenu(translated("S&how"));
    show->setObjectName(QStringLiteral("viewShowMenu"));
    QAction* selection_edges = text_entry(show, "&Selection Edges");
    selection_edges->setCheckable(true);
    selection_edges->setChecked(view_.selection_edges_visible);
    QAction* target_path = text_entry(show, "&Target Path");
    // Guides and Grid are only placed here; their names, check states, keys and connections follow
    // in steps 10 to 12.
    guides_action_ = text_entry(show, "&Guides");
    grid_action_ = text_entry(show, "&Grid");
    pixel_grid_action_ = text_entry(show, "Pi&xel Grid");
    // This entry and Painted Pixel Outline are finished here apart from their connection, which
    // step 12 makes after the check state has been set.
    pixel_grid_action_->setObjectName(QStringLiteral("viewTogglePixelGridAction"));
    pixel_grid_action_->setMenuRole(QAction::NoRole);
    pixel_grid_action_->setCheckable(true);
    pixel_grid_action_->setChecked(view_.pixel_grid_visible);
    register_hotkey(pixel_grid_action_, QStringLiteral("view.pixel_grid"), QKeySequence(), QString());
    painted_pixel_outline_action_ = text_entry(show, "&Painted Pixel Outline");
    painted_pixel_outline_action_->setObjectName(QStringLiteral("viewTogglePaintedPixelOutlineAction"));
    painted_pixel_outline_action_->setMenuRole(QAction::NoRole);
    painted_pixel_outline_action_->setCheckable(true);
    painted_pixel_outline_action_->setChecked(view_.painted_pixel_outline_visible);
    register_hotkey(painted_pixel_outline_action_, QStringLiteral("view.painted_pixel_outline"), QKeySequence(),
                    QString());
    // The handler captures the window and reads the member when it runs. The action itself could
    // not be captured, since it does not exist until this call returns.
    content_outside_canvas_action_ = add_command_action(
        *this, show, "Content Outside Canvas", "viewContentOutsideCanvasAction", "view.content_outside_canvas",
        "Show layer content beyond the canvas edges",
        [this] {
            run_menu_command(*this, "view.content_outside_canvas", content_outside_canvas_action_->isChecked(),
                             content_outside_canvas_action_);
        },
        false);
    content_outside_canvas_action_->setCheckable(true);
    content_outside_canvas_action_->setChecked(view_.content_outside_canvas);
    show->addSeparator();
    QAction* outline_options = text_entry(show, "Painted Pixel Outline &Options...");
    outline_options->setObjectName(QStringLiteral("viewPaintedPixelOutlineOptionsAction"));
    outline_options->setMenuRole(QAction::NoRole);
    register_hotkey(outline_options, QStringLiteral("view.painted_pixel_outline_options"), QKeySequence(),
                    QString());
    wire_menu_entry(outline_options, QStringLiteral("view.painted_pixel_outline_options"));
    QAction* extras_options = text_entry(show, "Show &Extras Options...");

    // 6. Rulers, snapping and guides.
    view->addSeparator();
    rulers_action_ = text_entry(view, "&Rulers");
    snap_action_ = text_entry(view, "&Snap");
    lock_guides_action_ = text_entry(view, "Lock Guides");
    QMenu* snap_to = view->addMenu(translated("Snap &To"));
    snap_to->setObjectName(QStringLiteral("viewSnapToMenu"));
    // Fills snap_to_actions_ by the row's index. Object names and check states are added in step
    // 10.
    for (std::size_t i = 0; i < kSnapTargets.size(); ++i) {
        snap_to_actions_[i] = text_entry(snap_to, kSnapTargets[i].text);
    }
    QMenu* guide_operations = view->addMenu(translated("Guide Operations"));
    guide_operations->setObjectName(QStringLiteral("viewGuideOperationsMenu"));
    QAction* new_guide = text_entry(guide_operations, "New Guide...");
    QAction* new_guide_layout = text_entry(guide_operations, "New Guide Layout...");
    QAction* clear_selected_guides = text_entry(guide_operations, "Clear Selected Guides");
    QAction* clear_guides = text_entry(guide_operations, "Clear Guides");

    // 7. Seamless Tiling.
    view->addSeparator();
    QMenu* tiling = add_titled_submenu(view, "Seamless Tiling", "viewSeamlessTilingMenu");
    register_document_action(tiling->menuAction());
    QAction* tile_preview = text_entry(tiling, "Seamless &Tile Preview");
    tile_preview->setObjectName(QStringLiteral("viewTilePreviewAction"));
    tile_preview->setMenuRole(QAction::NoRole);
    tile_preview->setCheckable(true);
    register_hotkey(tile_preview, QStringLiteral("view.tile_preview"), QKeySequence(), QString());
    wire_toggle(tile_preview, "view.tile_preview");
    tiling_mode_action_ = text_entry(tiling, "Seamless Tiling in &Window");
    tiling_mode_action_->setObjectName(QStringLiteral("viewTilingModeAction"));
    tiling_mode_action_->setMenuRole(QAction::NoRole);
    tiling_mode_action_->setCheckable(true);
    bind_translated_status_tip(tiling_mode_action_,
                               "Repeat the document around itself in the window so tile seams are visible while "
                               "painting");
    apply_bound_translation(tiling_mode_action_);
    register_hotkey(tiling_mode_action_, QStringLiteral("view.show_tiling"), QKeySequence(), QString());
    // Connected as a menu entry, while Seamless Tile Preview above goes through wire_toggle and so
    // also reacts when code changes its check.
    wire_menu_entry(tiling_mode_action_, QStringLiteral("view.show_tiling"));
    register_document_action(tiling_mode_action_);

    // 8. The screen modes, then Hide Panels.
    view->addSeparator();
    build_screen_mode_actions(*view);
    hide_panels_action_ = text_entry(view, "&Hide Panels");
    hide_panels_action_->setObjectName(QStringLiteral("viewHidePanelsAction"));
    hide_panels_action_->setMenuRole(QAction::NoRole);
    hide_panels_action_->setCheckable(true);
    // With auto-repeat on, holding Tab down would hide and show the panels over and over.
    hide_panels_action_->setAutoRepeat(false);
    hide_panels_action_->setProperty(kWorksWithoutDocumentProperty, true);
    register_hotkey(hide_panels_action_, QStringLiteral("view.hide_panels"), QKeySequence(Qt::Key_Tab), QString());
    wire_menu_entry(hide_panels_action_, QStringLiteral("view.hide_panels"));
    // Tab also moves the focus between widgets, so this key has to be able to yield to the focused
    // one.
    yielding_view_actions_.append(hide_panels_action_);

    // 9. The view-navigation actions: the window's own, in no menu.
    for (const NavigationEntry& entry : kNavigationEntries) {
        auto* action = new QAction(translated(entry.text), this);
        // A shortcut works only when its action belongs to a widget. These actions are in no menu,
        // so without this call their keys would do nothing.
        addAction(action);
        bind_action_text(action, entry.text);
        action->setObjectName(QLatin1String(entry.object_name));
        action->setProperty(kViewNavigationActionProperty, true);
        register_hotkey(action, QString::fromLatin1(entry.command_id), keys(entry.keys), QString());
        wire_menu_entry(action, QString::fromLatin1(entry.command_id));
        register_document_action(action);
        // Comes after Hide Panels in the list, which brings it to seven actions once the loop is
        // done.
        yielding_view_actions_.append(action);
    }

    // 10. Names and check states of the entries made with a text only.
    struct Named {
        QAction* action;
        const char* object_name;
    };
    // The size has to equal the number of rows. With 23 and the same rows, the last one would hold
    // a null action that the loop below dereferences; with 21 the code would not compile. The
    // fixed-size lists further down follow the same rule. The first three snap targets are named
    // here, the other two right after the loop.
    const std::array<Named, 22> named = {{
        {zoom_in, "viewZoomInAction"},
        {zoom_out, "viewZoomOutAction"},
        {fit, "viewFitOnScreenAction"},
        {fill, "viewFillScreenAction"},
        {actual, "viewActualPixelsAction"},
        {zoom_200, "viewZoom200Action"},
        {extras_action_, "viewExtrasAction"},
        {selection_edges, "viewShowSelectionEdgesAction"},
        {target_path, "viewToggleTargetPathAction"},
        {guides_action_, "viewToggleGuidesAction"},
        {grid_action_, "viewToggleGridAction"},
        {extras_options, "viewExtrasOptionsAction"},
        {rulers_action_, "viewToggleRulersAction"},
        {snap_action_, "viewToggleSnapAction"},
        {lock_guides_action_, "viewLockGuidesAction"},
        {new_guide, "viewNewGuideAction"},
        {new_guide_layout, "viewNewGuideLayoutAction"},
        {clear_selected_guides, "viewClearSelectedGuidesAction"},
        {clear_guides, "viewClearGuidesAction"},
        {snap_to_actions_[0], kSnapTargets[0].object_name},
        {snap_to_actions_[1], kSnapTargets[1].object_name},
        {snap_to_actions_[2], kSnapTargets[2].object_name},
    }};
    for (const Named& entry : named) {
        entry.action->setObjectName(QLatin1String(entry.object_name));
    }
    snap_to_actions_[3]->setObjectName(QLatin1String(kSnapTargets[3].object_name));
    snap_to_actions_[4]->setObjectName(QLatin1String(kSnapTargets[4].object_name));
    // Copies the stored view settings into the entries. This has to happen before step 12 connects
    // them, or each setting that is on would run its command during construction.
    const std::array<std::pair<QAction*, bool>, 11> checkable = {{
        {target_path, view_.target_path_visible},
        {rulers_action_, view_.rulers_visible},
        {grid_action_, view_.grid_visible},
        {guides_action_, view_.guides_visible},
        {snap_action_, view_.snap_enabled},
        {lock_guides_action_, view_.guides_locked},
        {snap_to_actions_[0], view_.snap_to_guides},
        {snap_to_actions_[1], view_.snap_to_grid},
        {snap_to_actions_[2], view_.snap_to_document},
        {snap_to_actions_[3], view_.snap_to_layers},
        {snap_to_actions_[4], view_.snap_to_selection},
    }};
    for (const auto& [action, on] : checkable) {
        action->setCheckable(true);
        action->setChecked(on);
    }

    // 11. Command ids and keys, in their fixed order.
    QList<QKeySequence> zoom_in_keys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    // On many keyboards the plus sign needs Shift, so Ctrl+= lets the user zoom in without it. The
    // test avoids a duplicate on platforms whose standard keys already include it.
    if (!zoom_in_keys.contains(keys("Ctrl+="))) {
        zoom_in_keys.append(keys("Ctrl+="));
    }
    register_hotkey(zoom_in, QStringLiteral("view.zoom_in"), zoom_in_keys, QString());
    register_hotkey(zoom_out, QStringLiteral("view.zoom_out"), QKeySequence::keyBindings(QKeySequence::ZoomOut),
                    QString());
    register_hotkey(fit, QStringLiteral("view.fit_on_screen"), keys("Ctrl+0"), QString());
    register_hotkey(fill, QStringLiteral("view.fill_screen"), QKeySequence(), QString());
    // Two default keys lead to the same command: Ctrl+1 and Ctrl+Alt+0.
    register_hotkey(actual, QStringLiteral("view.actual_pixels"),
                    QList<QKeySequence>{keys("Ctrl+1"), keys("Ctrl+Alt+0")}, QString());
    register_hotkey(zoom_200, QStringLiteral("view.zoom_200"), QKeySequence(), QString());
    // The ids are easily mixed up: view.selection_edges belongs to Extras, while the Selection
    // Edges entry uses view.show_selection_edges. The connections in step 12 follow the same
    // pairing, so changing one place alone would split key and command.
    register_hotkey(extras_action_, QStringLiteral("view.selection_edges"), keys("Ctrl+H"), QString());
    register_hotkey(selection_edges, QStringLiteral("view.show_selection_edges"), QKeySequence(), QString());
    register_hotkey(extras_options, QStringLiteral("view.extras_options"), QKeySequence(), QString());
    register_hotkey(target_path, QStringLiteral("view.target_path"), keys("Ctrl+Shift+H"), QString());
    register_hotkey(rulers_action_, QStringLiteral("view.rulers"), keys("Ctrl+R"), QString());
    register_hotkey(grid_action_, QStringLiteral("view.grid"), keys("Ctrl+'"), QString());
    register_hotkey(guides_action_, QStringLiteral("view.guides"), keys("Ctrl+;"), QString());
    register_hotkey(snap_action_, QStringLiteral("view.snap"), keys("Ctrl+Shift+;"), QString());
    register_hotkey(lock_guides_action_, QStringLiteral("view.lock_guides"), keys("Ctrl+Alt+;"), QString());
    register_hotkey(new_guide, QStringLiteral("view.new_guide"), QKeySequence(), QString());
    register_hotkey(new_guide_layout, QStringLiteral("view.new_guide_layout"), QKeySequence(), QString());
    register_hotkey(clear_selected_guides, QStringLiteral("view.clear_selected_guides"), QKeySequence(), QString());
    register_hotkey(clear_guides, QStringLiteral("view.clear_guides"), QKeySequence(), QString());

    // 12. Connections, the zoom list and the document actions.
    const std::array<std::pair<QAction*, const char*>, 12> triggered = {{
        {zoom_in, "view.zoom_in"},
        {zoom_out, "view.zoom_out"},
        {fit, "view.fit_on_screen"},
        {fill, "view.fill_screen"},
        {actual, "view.actual_pixels"},
        {zoom_200, "view.zoom_200"},
        {extras_action_, "view.selection_edges"},
        {extras_options, "view.extras_options"},
        {new_guide, "view.new_guide"},
        {new_guide_layout, "view.new_guide_layout"},
        {clear_selected_guides, "view.clear_selected_guides"},
        {clear_guides, "view.clear_guides"},
    }};
    // Each id here repeats the one given to register_hotkey above for the same action, so a
    // renamed command has to be changed in both places.
    for (const auto& [action, id] : triggered) {
        wire_menu_entry(action, QString::fromLatin1(id));
    }
    const std::array<std::pair<QAction*, const char*>, 9> toggles = {{
        {selection_edges, "view.show_selection_edges"},
        {target_path, "view.target_path"},
        {guides_action_, "view.guides"},
        {grid_action_, "view.grid"},
        {pixel_grid_action_, "view.pixel_grid"},
        {painted_pixel_outline_action_, "view.painted_pixel_outline"},
        {rulers_action_, "view.rulers"},
        {snap_action_, "view.snap"},
        {lock_guides_action_, "view.lock_guides"},
    }};
    // From here on a changed check runs the entry's command, which is why the check states were
    // set earlier.
    for (const auto& [action, id] : toggles) {
        wire_toggle(action, id);
    }
    for (std::size_t i = 0; i < kSnapTargets.size(); ++i) {
        wire_toggle(snap_to_actions_[i], kSnapTargets[i].object_name);
    }
    // Kept in a member so that the six zoom actions can be reached as a group after this function
    // has returned.
    zoom_menu_actions_ = {zoom_in, zoom_out, fit, fill, actual, zoom_200};
    for (QAction* action : zoom_menu_actions_) {
        register_document_action(action);
    }
    // Target Path joins the document actions by name at the end of construction.
    for (QAction* action : {extras_action_, show->menuAction(), selection_edges, extras_options, guides_action_,
                            grid_action_, rulers_action_, snap_action_, lock_guides_action_, snap_to->menuAction(),
                            guide_operations->menuAction(), new_guide, new_guide_layout, clear_selected_guides,
                            clear_guides}) {
        register_document_action(action);
    }
    for (QAction* action : snap_to_actions_) {
        register_document_action(action);
    }

    // Hands the actions and submenus on to whoever uses the context next. The pointers do not own
    // anything: the entries belong to the menus that created them and are valid only as long as
    // those menus exist.
    context.view_zoom_in = zoom_in;
    context.view_zoom_out = zoom_out;
    context.view_fit_on_screen = fit;
    context.view_fill_screen = fill;
    context.view_actual_pixels = actual;
    context.view_zoom_200 = zoom_200;
    context.view_extras = extras_action_;
    context.view_show_menu = show;
    context.view_selection_edges = selection_edges;
    context.view_extras_options = extras_options;
    context.view_target_path = target_path;
    context.view_tile_preview = tile_preview;
    context.view_snap_to_menu = snap_to;
    context.view_guide_operations_menu = guide_operations;
    context.view_new_guide = new_guide;
    context.view_new_guide_layout = new_guide_layout;
    context.view_clear_selected_guides = clear_selected_guides;
    context.view_clear_guides = clear_guides;
}

}  // namespace velmor::ui
