/*
 * Checks which commands, tabs and canvases a main window enables or disables as its state changes:
 * no document, an open one, its bit depth, a channel or mask view, or the edit lock held by a
 * preview dialog. Typical tests register actions on a window, add sessions through the test access
 * class, ask the window to refresh and compare enabled states with a table. Taking or ending the
 * lock changes enabled states with no extra refresh call. A selection session, set before the lock
 * is taken, loosens it for selection tools. Further tests cover the lock guard's ownership, the
 * sampling hook and the rule for commands that need no document.
 */
#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <memory>
#include <utility>

#include "core/model/layer.h"
#include "support/qt_print.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window_test_access.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {

// Puts a canvas into the channel views that its own commands reach later.
struct CanvasWidgetTestAccess {
    // Writes the canvas's private field directly, so nothing tells the window about it. A test has
    // to call update_document_action_state() afterwards to see the effect on commands.
    static void set_edit_target(CanvasWidget& canvas, LayerEditTarget target) { canvas.edit_target_ = target; }
    // Flips just the active flag and leaves the rest of the quick mask state as it was. That is
    // enough for the window's command refresh, which is what the channel view test looks at.
    static void set_quick_mask(CanvasWidget& canvas, bool active) { canvas.quick_mask_.active = active; }
};

namespace {

using Access = MainWindowTestAccess;

// Gives each test a fresh window plus helpers that register actions in the ways the window tells
// apart: as document action, as tool action, or by hotkey id. The helpers parent their actions to
// the window, so Qt deletes them with it and tests never free them.
class MainWindowCommands : public ::testing::Test {
protected:
    // Uses the object name as the text too. The optional data can carry a tool number, which lets
    // a document command stand for a tool during the lock.
    QAction* document_action(const QString& object_name, QVariant data = QVariant()) {
        auto* action = new QAction(object_name, &window);
        action->setObjectName(object_name);
        action->setData(std::move(data));
        window.register_document_action(action);
        return action;
    }

    // Stores the tool as an int in the action's data and uses its hotkey id as text, so a failed
    // check that prints the text shows which tool was meant.
    QAction* tool_action(CanvasTool tool) {
        auto* action = new QAction(tool_hotkey_id(tool), &window);
        action->setData(static_cast<int>(tool));
        window.register_tool_action(action);
        return action;
    }

    // The window's own command when its menus made one, else a test action under the id.
    QAction* registered(const QString& id) {
        // Reusing the existing action matters: the refresh works on the action held under the id,
        // and a second one under the same id would leave it unclear which of the two is being
        // checked.
        if (QAction* existing = window.registered_action(id)) {
            return existing;
        }
        auto* action = new QAction(id, &window);
        window.register_hotkey(action, id, QKeySequence(), QStringLiteral("Test"));
        return action;
    }

    // The new session becomes the active one. Tests keep the returned reference while they add
    // more sessions, which relies on sessions staying at the same address as the store grows.
    DocumentSession& open_document(BitDepth depth = BitDepth::u8) {
        return Access::add_session(window, make_test_document(16, 16, depth), true);
    }

    // Must stay declared before the window. Members are built in order and destroyed in reverse,
    // so the environment is in place before the window's constructor runs and outlasts its
    // destructor.
    ScopedWindowEnvironment environment;
    MainWindow window;
};

TEST_F(MainWindowCommands, WithoutDocumentOnlyToolsStayEnabled) {
    // A new QAction starts out enabled, so the false result expected after the refresh has to come
    // from the window.
    QAction* levels = document_action(QStringLiteral("imageLevelsAction"));
    QAction* move = tool_action(CanvasTool::Move);
    QWidget panel_widget;
    window.register_document_widget(&panel_widget);
    QWidget foreground;
    QWidget background;
    Access::set_color_wells(window, &foreground, &background);

    window.update_document_action_state();
    EXPECT_FALSE(levels->isEnabled());
    EXPECT_FALSE(panel_widget.isEnabled());
    EXPECT_FALSE(foreground.isEnabled());
    EXPECT_FALSE(background.isEnabled());
    EXPECT_TRUE(move->isEnabled());
    // The test never sets this property itself. The window marks the action as a tool that works
    // without a document, and that mark explains why it stays enabled here while the document
    // action does not.
    EXPECT_TRUE(move->property(kWorksWithoutDocumentProperty).toBool());

    open_document();
    window.update_document_action_state();
    EXPECT_TRUE(levels->isEnabled());
    EXPECT_TRUE(panel_widget.isEnabled());
    EXPECT_TRUE(foreground.isEnabled());
    EXPECT_TRUE(move->isEnabled());
}

// Only the first begin and the last end may change anything visible. The depth goes 0, 1, 2 and
// back, and the tab bar, the document action and the remembered canvas must look the same at depth
// 2 and at depth 1.
TEST_F(MainWindowCommands, NestedLocksActOnlyAtTheOuterEnds) {
    open_document();
    QAction* levels = document_action(QStringLiteral("imageLevelsAction"));
    QTabBar* tab_bar = window.document_tabs()->tabBar();

    // The second call raises the depth to 2 and must leave the remembered canvas alone, since that
    // canvas is the one the dialog was opened for.
    window.begin_preview_dialog_edit_lock();
    window.begin_preview_dialog_edit_lock();
    EXPECT_TRUE(window.preview_dialog_edit_locked());
    EXPECT_EQ(window.preview_lock_canvas(), window.active_canvas());
    EXPECT_FALSE(tab_bar->isEnabled());
    EXPECT_FALSE(levels->isEnabled());

    // Depth 2 becomes 1. If this inner end already unlocked, a nested dialog closing would open
    // the document for editing under the outer one.
    window.end_preview_dialog_edit_lock();
    EXPECT_TRUE(window.preview_dialog_edit_locked());
    EXPECT_FALSE(tab_bar->isEnabled());
    EXPECT_FALSE(levels->isEnabled());

    // Depth 1 becomes 0. The remembered canvas is cleared as well, so no stale pointer is kept
    // after the dialog has gone.
    window.end_preview_dialog_edit_lock();
    EXPECT_FALSE(window.preview_dialog_edit_locked());
    EXPECT_EQ(window.preview_lock_canvas(), nullptr);
    EXPECT_TRUE(tab_bar->isEnabled());
    EXPECT_TRUE(levels->isEnabled());

    // An unmatched end is harmless.
    window.end_preview_dialog_edit_lock();
    // The count has to stop at 0. At -1, the next begin would only bring it back to 0, which reads
    // as unlocked although a dialog is open.
    EXPECT_EQ(Access::lock_depth(window), 0);
}

// The lock covers the whole window, not just the active document: inactive canvases are locked
// too, and a canvas created while it is held has to be locked on arrival. All three must be
// released together.
TEST_F(MainWindowCommands, LockLocksEveryCanvasAndCanvasesMadeDuringIt) {
    DocumentSession& first = open_document();
    DocumentSession& second = Access::add_session(window, make_test_document(8, 8), false);
    DocumentSession* third = nullptr;
    {
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        EXPECT_TRUE(first.canvas->edit_locked());
        EXPECT_TRUE(second.canvas->edit_locked());
        // Created after the lock was taken, so a single pass over the existing canvases at that
        // moment would miss it.
        third = &Access::add_session(window, make_test_document(8, 8), false);
        EXPECT_TRUE(third->canvas->edit_locked());
        // An adjustment preview lets no tool through.
        first.canvas->set_tool(CanvasTool::Lasso);
        EXPECT_FALSE(first.canvas->selection_tool_passes_edit_lock());
    }
    EXPECT_FALSE(first.canvas->edit_locked());
    EXPECT_FALSE(second.canvas->edit_locked());
    EXPECT_FALSE(third->canvas->edit_locked());
}

// With a selection session set, the lock still holds on both canvases, but the active one lets
// selection tools through. A tool passes when its canvas has the permission and the tool is in the
// accepted group.
TEST_F(MainWindowCommands, AFilterPreviewLetsTheSelectionToolsWorkOnTheActiveCanvasOnly) {
    DocumentSession& active = open_document();
    DocumentSession& other = Access::add_session(window, make_test_document(8, 8), false);
    ASSERT_EQ(window.active_canvas(), active.canvas);
    // The window is given a pointer to this local object, so the pointer is set back to null
    // before the test returns and the object dies.
    MainWindow::PreviewSelectionSession filter_preview;
    // Set before the lock is taken, because taking the lock is the step that hands the permission
    // to the active canvas.
    window.set_preview_selection_session(&filter_preview);
    {
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        EXPECT_TRUE(active.canvas->selection_edits_allowed_while_locked());
        EXPECT_FALSE(other.canvas->selection_edits_allowed_while_locked());
        struct Case {
            CanvasTool tool;
            bool passes;
        };
        // SelectionBrush is refused in spite of its name, and Hand is refused too: it changes no
        // selection, so the canvas gives it no pass through the edit lock.
        const Case cases[] = {
            {CanvasTool::Marquee, true},        {CanvasTool::EllipticalMarquee, true},
            {CanvasTool::Lasso, true},          {CanvasTool::MagneticLasso, true},
            {CanvasTool::MagicWand, true},      {CanvasTool::QuickSelect, true},
            {CanvasTool::ObjectSelection, true}, {CanvasTool::PolygonalLasso, true},
            {CanvasTool::Move, false},          {CanvasTool::Brush, false},
            {CanvasTool::Hand, false},          {CanvasTool::SelectionBrush, false},
        };
        for (const Case& c : cases) {
            active.canvas->set_tool(c.tool);
            // Giving the other canvas the same tool shows that the canvas decides as well. Lasso
            // passes on the active canvas and is refused on this one.
            other.canvas->set_tool(c.tool);
            EXPECT_EQ(active.canvas->selection_tool_passes_edit_lock(), c.passes)
                << tool_hotkey_id(c.tool).toStdString();
            EXPECT_FALSE(other.canvas->selection_tool_passes_edit_lock());
        }
    }
    window.set_preview_selection_session(nullptr);
    EXPECT_FALSE(active.canvas->edit_locked());
    EXPECT_FALSE(active.canvas->selection_edits_allowed_while_locked());
}

// The guard is move-only in effect: exactly one holder owns a given lock. Moving hands it over
// without touching the depth, and a holder that was emptied by a move or a release ends nothing
// when it is destroyed.
TEST_F(MainWindowCommands, GuardEndsTheLockExactlyOnce) {
    {
        MainWindow::PreviewDialogEditLock outer = window.lock_preview_dialog_edits();
        // The depth stays at 1 here. If the moved-from guard still counted as a holder, its
        // destructor would end the lock a second time.
        MainWindow::PreviewDialogEditLock moved = std::move(outer);
        EXPECT_FALSE(outer.active());
        EXPECT_TRUE(moved.active());
        EXPECT_EQ(Access::lock_depth(window), 1);
        moved.release();
        EXPECT_EQ(Access::lock_depth(window), 0);
        // This repeated release must do nothing. Otherwise it could take away a level that belongs
        // to some other holder.
        moved.release();
        // A second, nested holder keeps the depth its own.
        MainWindow::PreviewDialogEditLock again = window.lock_preview_dialog_edits();
        MainWindow::PreviewDialogEditLock inner = window.lock_preview_dialog_edits();
        EXPECT_EQ(Access::lock_depth(window), 2);
        // The depth goes from 2 to 1. Without ending its own lock first, the assignment would lose
        // track of that level and the window would stay locked for good.
        inner = std::move(again);  // ends inner's own lock, takes over again's
        EXPECT_EQ(Access::lock_depth(window), 1);
    }
    // Leaving the scope destroyed four guards, but only inner still held a lock, so the depth fell
    // by one, from 1 to 0.
    EXPECT_EQ(Access::lock_depth(window), 0);
    EXPECT_FALSE(window.preview_dialog_edit_locked());
}

// Runs the same actions through two locks, one without and one with a selection session. View
// commands survive both, selection commands only the second, and commands that change the image
// neither.
TEST_F(MainWindowCommands, DocumentCommandsKeptDuringTheLock) {
    open_document();
    struct Case {
        const char* object_name;
        QVariant data;
        bool without_filter_preview;
        bool with_filter_preview;
    };
    // A command is kept for its object name or for the tool in its data. Names are case sensitive:
    // viewScrollLeftAction is kept, viewscrollLeftAction is not. The last row holds text that is
    // no number; QVariant converts that to 0, which must not be taken for the tool with value 0.
    const Case cases[] = {
        {"viewZoomInAction", {}, true, true},
        {"viewSnapToMenu", {}, true, true},
        {"windowForceRefreshAction", {}, true, true},
        {"viewScrollLeftAction", {}, true, true},
        {"viewscrollLeftAction", {}, false, false},
        {"editSelectAllAction", {}, false, true},
        {"selectFeatherAction", {}, false, true},
        {"imageLevelsAction", {}, false, false},
        {"handCommand", static_cast<int>(CanvasTool::Hand), true, true},
        {"zoomCommand", static_cast<int>(CanvasTool::Zoom), true, true},
        {"lassoCommand", static_cast<int>(CanvasTool::Lasso), false, true},
        {"objectSelectCommand", static_cast<int>(CanvasTool::ObjectSelection), false, true},
        {"brushCommand", static_cast<int>(CanvasTool::Brush), false, false},
        {"textData", QStringLiteral("not a tool"), false, false},
    };
    std::vector<QAction*> actions;
    // Registers the actions in table order, so actions[i] belongs to cases[i] in both loops below.
    for (const Case& c : cases) {
        actions.push_back(document_action(QString::fromLatin1(c.object_name), c.data));
    }
    // This command opens a submenu, so it is built by hand beside the table. It follows the
    // selection commands: off in a plain lock, on during a filter preview.
    QAction* modify = document_action(QStringLiteral("selectModifyMenuAction"));
    auto* modify_menu = new QMenu(&window);
    modify_menu->setObjectName(QStringLiteral("selectModifyMenu"));
    modify->setMenu(modify_menu);

    {
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        for (std::size_t i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i]->isEnabled(), cases[i].without_filter_preview) << cases[i].object_name;
        }
        EXPECT_FALSE(modify->isEnabled());
    }
    MainWindow::PreviewSelectionSession filter_preview;
    window.set_preview_selection_session(&filter_preview);
    {
        // A new lock is taken after the session was set, so the states are worked out again under
        // the looser rule.
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        for (std::size_t i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i]->isEnabled(), cases[i].with_filter_preview) << cases[i].object_name;
        }
        EXPECT_TRUE(modify->isEnabled());
    }
    window.set_preview_selection_session(nullptr);
    // A null action is answered with false and not dereferenced. No lock is held at this point, so
    // the answer does not depend on one.
    EXPECT_FALSE(window.document_action_enabled_during_preview_lock(nullptr));
}

// Tool actions follow a stricter rule than document commands. Without a selection session the lock
// disables all of them; with one, just the eight selection tools come back.
TEST_F(MainWindowCommands, ToolPaletteKeepsOnlySelectionToolsDuringAFilterPreview) {
    open_document();
    const CanvasTool selection_tools[] = {
        CanvasTool::Marquee,     CanvasTool::EllipticalMarquee, CanvasTool::Lasso,           CanvasTool::MagneticLasso,
        CanvasTool::MagicWand,   CanvasTool::QuickSelect,       CanvasTool::ObjectSelection, CanvasTool::PolygonalLasso,
    };
    // Hand and Zoom belong here although document commands carrying the same tool numbers stay
    // enabled during a lock. The way an action was registered decides which rule applies to it.
    const CanvasTool other_tools[] = {CanvasTool::Move, CanvasTool::Brush, CanvasTool::Hand, CanvasTool::Zoom,
                                      CanvasTool::Crop};
    std::vector<QAction*> selection;
    std::vector<QAction*> others;
    for (const CanvasTool tool : selection_tools) {
        selection.push_back(tool_action(tool));
    }
    for (const CanvasTool tool : other_tools) {
        others.push_back(tool_action(tool));
    }

    {
        // An adjustment preview: every tool is disabled.
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        for (QAction* action : selection) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
        for (QAction* action : others) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
    MainWindow::PreviewSelectionSession filter_preview;
    window.set_preview_selection_session(&filter_preview);
    {
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        for (QAction* action : selection) {
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        }
        for (QAction* action : others) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
    window.set_preview_selection_session(nullptr);
    // The lock has ended and the document is still open, so the tools are enabled again without an
    // explicit refresh.
    for (QAction* action : others) {
        EXPECT_TRUE(action->isEnabled());
    }
}

// Some commands depend on the active document's depth, others on palette editing. Indexed mode
// needs 8 bits; the four listed commands also accept 16 bits and go off only for 32-bit float.
TEST_F(MainWindowCommands, BitDepthAndPaletteEditingDisableTheirCommands) {
    const QString deep_only[] = {QStringLiteral("filter.perspective_planes"), QStringLiteral("filter.gallery"),
                                 QStringLiteral("filter.liquify"), QStringLiteral("image.auto_all")};
    struct Case {
        BitDepth depth;
        bool indexed_enabled;
        bool deep_only_enabled;
    };
    // Traced for u16: the indexed command is disabled while the other four stay enabled. For f32
    // all five are disabled.
    for (const Case c : {Case{BitDepth::u8, true, true}, Case{BitDepth::u16, false, true},
                         Case{BitDepth::f32, false, false}}) {
        // A new window per depth keeps a document from an earlier row from influencing the result.
        MainWindow depth_window;
        // The window's own menus must already have made these actions. The assertions stop the
        // test if one is absent, since the checks below would dereference a null pointer.
        QAction* indexed = depth_window.registered_action(QStringLiteral("image.mode_indexed"));
        ASSERT_NE(indexed, nullptr);
        std::vector<QAction*> deep;
        for (const QString& id : deep_only) {
            deep.push_back(depth_window.registered_action(id));
            ASSERT_NE(deep.back(), nullptr) << id.toStdString();
        }
        Access::add_session(depth_window, make_test_document(4, 4, c.depth), true);
        depth_window.update_document_action_state();
        EXPECT_EQ(indexed->isEnabled(), c.indexed_enabled) << static_cast<int>(c.depth);
        for (QAction* action : deep) {
            EXPECT_EQ(action->isEnabled(), c.deep_only_enabled) << static_cast<int>(c.depth);
        }
    }

    QAction* mode16 = registered(QStringLiteral("image.mode_16_bit"));
    QAction* mode32 = registered(QStringLiteral("image.mode_32_bit"));
    DocumentSession& session = open_document();
    window.update_document_action_state();
    EXPECT_TRUE(mode16->isEnabled());
    // A default-constructed value is enough to turn palette editing on. The document keeps its
    // 8-bit depth, so the change from enabled to disabled has this one cause.
    session.document.palette_editing() = DocumentPaletteEditing{};
    window.update_document_action_state();
    EXPECT_FALSE(mode16->isEnabled());
    EXPECT_FALSE(mode32->isEnabled());
}

// The refresh walks lists and looks up ids whose actions may have gone. Deleted, unknown, null and
// doubly registered actions must all be handled without touching freed memory.
TEST_F(MainWindowCommands, DestroyedOrUnknownCommandsAreSkipped) {
    // The menu's own entry, taken out of the document actions, then destroyed.
    QAction* gone = window.registered_action(QStringLiteral("image.mode_indexed"));
    ASSERT_NE(gone, nullptr);
    // Taken out before the delete so that the document list holds no dangling pointer. The id is
    // not unregistered by hand, yet the lookup after the delete must give null.
    window.unregister_document_action(gone);
    delete gone;
    EXPECT_EQ(window.registered_action(QStringLiteral("image.mode_indexed")), nullptr);
    EXPECT_EQ(window.registered_action(QStringLiteral("no.such.command")), nullptr);
    // The u16 depth is chosen because it is one that would disable the indexed mode command, so
    // the refresh has a reason to look for the deleted action.
    Access::add_session(window, make_test_document(4, 4, BitDepth::u16), true);
    window.update_document_action_state();  // must not touch the destroyed action

    // Duplicates are allowed in the document list and all go at once.
    QAction* twice = document_action(QStringLiteral("twice"));
    // The helper has already registered this action once, so the list now holds it twice. The null
    // registered next must be ignored.
    window.register_document_action(twice);
    window.register_document_action(nullptr);
    window.unregister_document_action(twice);
    // Disabled by hand to make a leftover entry visible: a document is open, so a refresh would
    // enable the action again if one of its two registrations had survived.
    twice->setEnabled(false);
    window.update_document_action_state();
    EXPECT_FALSE(twice->isEnabled());
}

// Three groups of commands react differently to what the canvas shows. Blocked ones go off in any
// channel view, paint ones where the shown channel cannot be painted, and selection ones while a
// mask is being edited. Two properties give single actions similar rules without an id.
TEST_F(MainWindowCommands, ChannelViewDisablesItsCommandTables) {
    // The id velmor.filters.blur is blocked because of its prefix, dot included. That is why
    // velmor.filtersx below, which lacks the dot, must stay enabled.
    const QString blocked[] = {QStringLiteral("edit.copy"), QStringLiteral("tools.move"),
                               QStringLiteral("image.curves"), QStringLiteral("velmor.filters.blur"),
                               QStringLiteral("filter.gallery")};
    const QString paint[] = {QStringLiteral("tools.brush"), QStringLiteral("edit.fill"), QStringLiteral("tools.fill")};
    const QString mask_blocked[] = {QStringLiteral("tools.marquee"), QStringLiteral("select.feather"),
                                    QStringLiteral("edit.remove_object")};
    const QString unaffected = QStringLiteral("velmor.filtersx");
    struct Case {
        const char* name;
        LayerEditTarget target;
        bool quick_mask;
        bool in_channel_view;
        bool paintable;
        bool mask_edit;
    };
    // A layer mask does not count as a channel view, so its row equals plain content. The quick
    // mask row keeps Content as target, yet the flag alone makes it a channel view: copy goes off,
    // the brush stays on, marquee goes off.
    const Case cases[] = {
        {"content", LayerEditTarget::Content, false, false, true, false},
        {"layer mask", LayerEditTarget::LayerMask, false, false, true, false},
        {"red component", LayerEditTarget::RedComponent, false, true, false, false},
        {"black plate", LayerEditTarget::BlackPlate, false, true, false, false},
        {"quick mask", LayerEditTarget::Content, true, true, true, true},
        {"smart filter mask", LayerEditTarget::SmartFilterMask, false, true, true, true},
    };
    for (const Case& c : cases) {
        MainWindow case_window;
        auto make = [&](const QString& id) {
            // The palette's tool commands exist already.
            if (QAction* existing = case_window.registered_action(id)) {
                return existing;
            }
            auto* action = new QAction(id, &case_window);
            case_window.register_hotkey(action, id, QKeySequence(), QString());
            return action;
        };
        std::vector<QAction*> blocked_actions;
        std::vector<QAction*> paint_actions;
        std::vector<QAction*> mask_actions;
        for (const QString& id : blocked) {
            blocked_actions.push_back(make(id));
        }
        for (const QString& id : paint) {
            paint_actions.push_back(make(id));
        }
        for (const QString& id : mask_blocked) {
            mask_actions.push_back(make(id));
        }
        QAction* other = make(unaffected);
        // Has neither an id nor an object name, so the property is the only thing that can block
        // it.
        auto* channel_blocked = new QAction(&case_window);
        channel_blocked->setProperty("velmor.channelViewBlocked", true);
        case_window.register_document_action(channel_blocked);
        // Follows the quick mask alone. In the smart filter mask row it stays enabled, although
        // the selection commands are disabled there.
        auto* quick_mask_blocked = new QAction(&case_window);
        quick_mask_blocked->setProperty("velmor.quickMaskBlocked", true);
        case_window.register_document_action(quick_mask_blocked);

        Document document = make_test_document(4, 4);
        // The layer's id is 1, which is the id the smart filter mask call below refers to.
        document.add_layer(Layer(1, "Smart", PixelBuffer(4, 4, PixelFormat::rgba8())));
        DocumentSession& session = Access::add_session(case_window, std::move(document), true);
        if (c.target == LayerEditTarget::SmartFilterMask) {
            // This target goes through the canvas's own call because it needs a layer and mask
            // pixels as well as the target value. The mask has the same 4 by 4 size as the
            // document.
            ASSERT_TRUE(session.canvas->set_smart_filter_mask_edit_target(1, PixelBuffer(4, 4, PixelFormat::gray8()),
                                                                          MaskDisplayMode::MaskHidden));
        } else {
            CanvasWidgetTestAccess::set_edit_target(*session.canvas, c.target);
        }
        CanvasWidgetTestAccess::set_quick_mask(*session.canvas, c.quick_mask);
        case_window.update_document_action_state();

        for (QAction* action : blocked_actions) {
            EXPECT_EQ(action->isEnabled(), !c.in_channel_view) << c.name << " " << action->text().toStdString();
        }
        for (QAction* action : paint_actions) {
            EXPECT_EQ(action->isEnabled(), c.paintable) << c.name << " " << action->text().toStdString();
        }
        for (QAction* action : mask_actions) {
            EXPECT_EQ(action->isEnabled(), !c.mask_edit) << c.name << " " << action->text().toStdString();
        }
        EXPECT_TRUE(other->isEnabled()) << c.name;
        EXPECT_EQ(channel_blocked->isEnabled(), !c.in_channel_view) << c.name;
        EXPECT_EQ(quick_mask_blocked->isEnabled(), !c.quick_mask) << c.name;
        // The flag was forced from outside, so it is taken back before case_window destroys the
        // canvas.
        CanvasWidgetTestAccess::set_quick_mask(*session.canvas, false);
    }
}

// Window arrangement commands need a document, and some also depend on how it is shown. With one
// session that is not a tab, float, tile and cascade are available while dock, consolidate and
// float all are not.
TEST_F(MainWindowCommands, WindowCommandsFollowDocumentAndLock) {
    QAction* float_document = registered(QStringLiteral("window.float_document"));
    QAction* dock_document = registered(QStringLiteral("window.dock_document"));
    QAction* consolidate = registered(QStringLiteral("window.consolidate_all_to_tabs"));
    QAction* float_all = registered(QStringLiteral("window.float_all"));
    QAction* tile = registered(QStringLiteral("window.tile_windows"));
    QAction* cascade = registered(QStringLiteral("window.cascade_windows"));

    window.update_document_action_state();
    for (QAction* action : {float_document, dock_document, consolidate, float_all, tile, cascade}) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    open_document();
    window.update_document_action_state();
    EXPECT_TRUE(float_document->isEnabled());
    EXPECT_FALSE(dock_document->isEnabled());
    EXPECT_FALSE(consolidate->isEnabled());
    EXPECT_FALSE(float_all->isEnabled());  // the test's canvas is not a tab
    EXPECT_TRUE(tile->isEnabled());
    EXPECT_TRUE(cascade->isEnabled());

    // Held until the test returns. As a local it is destroyed before the fixture's window, which
    // it needs for ending the lock.
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    EXPECT_FALSE(float_document->isEnabled());
    EXPECT_FALSE(tile->isEnabled());
}

// The command has its own refresh call. It is enabled when the active layer holds 8-bit RGB or
// RGBA pixels, is not a smart object already, and no preview lock is held.
TEST_F(MainWindowCommands, ConvertForSmartFiltersNeedsAnEightBitPixelLayer) {
    QAction* convert = registered(QStringLiteral("filter.convert_for_smart_filters"));
    window.refresh_convert_for_smart_filters_action_state();
    EXPECT_FALSE(convert->isEnabled());

    struct Case {
        const char* name;
        PixelFormat format;
        bool smart_object;
        bool enabled;
    };
    // Each refused row differs in one respect: gray8 has the depth but no colour, rgb16 the colour
    // but not the depth, and the smart object row has the same pixels as the accepted rgb8 row.
    const Case cases[] = {
        {"rgb8", PixelFormat::rgb8(), false, true},
        {"rgba8", PixelFormat::rgba8(), false, true},
        {"gray8", PixelFormat::gray8(), false, false},
        {"rgb16", PixelFormat::rgb16(), false, false},
        {"smart object", PixelFormat::rgb8(), true, false},
    };
    for (const Case& c : cases) {
        MainWindow case_window;
        QAction* action = case_window.registered_action(QStringLiteral("filter.convert_for_smart_filters"));
        ASSERT_NE(action, nullptr);
        Document document = make_test_document(4, 4);
        Layer layer(7, "Layer", LayerKind::pixel);
        layer.pixels() = PixelBuffer(4, 4, c.format);
        if (c.smart_object) {
            // The metadata entry is what makes this layer count as a smart object. Its pixels and
            // kind are those of an ordinary layer.
            layer.metadata()["velmor.smart_object"] = "00000000-0000-0000-0000-000000000001";
        }
        document.add_layer(std::move(layer));
        // The command judges the active layer, so the layer under test is selected before the
        // document is moved into the session.
        document.set_active_layer(7);
        Access::add_session(case_window, std::move(document), true);
        case_window.refresh_convert_for_smart_filters_action_state();
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.name;
        if (c.enabled) {
            // No refresh is called in this block, so the false result shows that taking the lock
            // updates this command by itself.
            MainWindow::PreviewDialogEditLock lock = case_window.lock_preview_dialog_edits();
            EXPECT_FALSE(action->isEnabled()) << c.name;
        }
    }
}

TEST_F(MainWindowCommands, LockMessageAndTransformRefusal) {
    // The message can be shown although no lock is held here; the call reports true and marks the
    // text as an error in the status bar.
    EXPECT_TRUE(window.show_preview_dialog_edit_lock_message());
    ASSERT_NE(window.zoom_status_bar(), nullptr);
    EXPECT_EQ(window.zoom_status_bar()->currentMessage(),
              QStringLiteral("Finish the open dialog before editing the document"));
    EXPECT_TRUE(window.zoom_status_bar()->error_message_active());

    // Nothing is refused without a document, and an open document with no transform running gives
    // the same answer.
    EXPECT_FALSE(window.refuse_layer_dialog_during_transform());
    open_document();
    EXPECT_FALSE(window.refuse_layer_dialog_during_transform());
}

// The hook belongs to the session object and may assign to itself while it runs. The window
// therefore has to call a copy, because replacing a std::function destroys the closure that is
// still executing.
TEST_F(MainWindowCommands, SelectionSamplingRunsACopyOfTheHookOnce) {
    window.prepare_preview_selection_sampling();  // no session: nothing

    MainWindow::PreviewSelectionSession filter_preview;
    window.set_preview_selection_session(&filter_preview);
    window.prepare_preview_selection_sampling();  // no hook: nothing

    int calls = 0;
    filter_preview.selection_sampling = [&] {
        ++calls;
        // The hook may replace itself while it runs.
        filter_preview.selection_sampling = [&] { calls += 100; };
    };
    // Runs the first hook: calls becomes 1 and the replacement is stored, but it must not run
    // within the same call.
    window.prepare_preview_selection_sampling();
    EXPECT_EQ(calls, 1);
    // Now the replacement runs and adds 100, so the total is 101. A total of 2 would mean that the
    // old hook had been kept.
    window.prepare_preview_selection_sampling();
    EXPECT_EQ(calls, 101);
    window.set_preview_selection_session(nullptr);
}

// Tests the free function on bare actions, with no window. Any one of four things is enough: the
// property, certain menu roles, a known id or id prefix, or a known object name or name prefix.
TEST(CommandWorksWithoutDocument, ByPropertyRoleIdAndName) {
    struct Case {
        const char* id;
        const char* object_name;
        QAction::MenuRole role;
        bool property;
        bool expected;
    };
    // Rows come in pairs that differ in one detail. file.scripts.mine matches a prefix ending in a
    // dot, while file.scripts does not; Help.manual fails on case; fileClearRecent is only the
    // start of accepted names. ApplicationSpecificRole does not count, unlike the other
    // application roles.
    const Case cases[] = {
        {"layer.new", "", QAction::NoRole, true, true},
        {"layer.new", "", QAction::NoRole, false, false},
        {"app.about", "", QAction::AboutRole, false, true},
        {"app.about_qt", "", QAction::AboutQtRole, false, true},
        {"app.prefs", "", QAction::PreferencesRole, false, true},
        {"app.quit", "", QAction::QuitRole, false, true},
        {"app.other", "", QAction::ApplicationSpecificRole, false, false},
        {"file.new", "", QAction::NoRole, false, true},
        {"file.import_image_sequence", "", QAction::NoRole, false, true},
        {"select.quick_mask_options", "", QAction::NoRole, false, true},
        {"file.save", "", QAction::NoRole, false, false},
        {"help.manual", "", QAction::NoRole, false, true},
        {"script.run", "", QAction::NoRole, false, true},
        {"file.scripts.mine", "", QAction::NoRole, false, true},
        {"file.scripts", "", QAction::NoRole, false, false},
        {"Help.manual", "", QAction::NoRole, false, false},
        {"x", "fileClearRecentAction", QAction::NoRole, false, true},
        {"x", "fileClearRecentFoldersAction", QAction::NoRole, false, true},
        {"x", "windowSetScreenSize1920", QAction::NoRole, false, true},
        {"x", "fileClearRecent", QAction::NoRole, false, false},
    };
    for (const Case& c : cases) {
        QAction action;
        action.setObjectName(QString::fromLatin1(c.object_name));
        // Set in all rows because a new QAction starts with TextHeuristicRole, not NoRole.
        action.setMenuRole(c.role);
        if (c.property) {
            // Left unset and not set to false in the other rows, so these also cover an action
            // that never had the property.
            action.setProperty(kWorksWithoutDocumentProperty, true);
        }
        EXPECT_EQ(command_works_without_document(action, QString::fromLatin1(c.id)), c.expected)
            << c.id << " " << c.object_name;
    }
}

}  // namespace
}  // namespace velmor::ui
