// The Select menu of the real window: entries, ids, keys and enabling checked
// against the built menu; Select All and Deselect by click and by key with
// their undo steps; Select All refused in Quick Mask; the entries that need a
// selection while the menu is open; and the layer steppers' keys.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include "core/model/document.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/menu_test_support.h"
#include "ui/menus/selection_menu_gate.h"
#include "ui/session/document_session.h"
#include "ui/window/start/home_screen.h"

namespace velmor::ui {

// Declared outside the unnamed namespace so that it is the type
// velmor::ui::CanvasWidgetTestAccess; inside, it would be a different type local to this file. It
// reaches the canvas's quick_mask_ member for the tests.
struct CanvasWidgetTestAccess {
    // Sets the flag alone. The window is not told, so its actions keep their old state until
    // update_document_action_state() runs.
    static void set_quick_mask(CanvasWidget& canvas, bool active) { canvas.quick_mask_.active = active; }
};

namespace {

using test::WindowHarness;

// A 16 x 16 document whose layers are added from the bottom up, with a different last argument for
// each one's pixels. The bottom layer becomes active, so the count has to be at least one.
[[nodiscard]] Document layered_document(int layers) {
    Document document(16, 16, PixelFormat::rgba8());
    for (int i = 0; i < layers; ++i) {
        document.layers().push_back(test::placed_layer(document.allocate_layer_id(), test::noise_rgba8(16, 16, 5 + i)));
    }
    document.set_active_layer(document.layers().front().id());
    return document;
}

// Compares the built menu with a full list, so an added, removed or moved entry fails here. The
// texts include the access key marks, and "-" stands for a separator.
TEST(SelectMenu, EntriesInOrderWithModify) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    QMenu* select = test::top_menu(window, QStringLiteral("&Select"));
    ASSERT_NE(select, nullptr);
    // Select Subject and Select Background stand in their place, hidden without a selection model.
    EXPECT_EQ(test::menu_texts(select),
              (QStringList{"Select &All", "&Clear Selection", "&Reselect", "&Inverse", "All Layers",
                           "Deselect La&yers", "Layer Below", "Layer Above", "-", "Select S&ubject",
                           "Select &Background", "Color Ra&nge...", "-", "Edit in &Quick Mask Mode",
                           "Quick Mask O&ptions...", "-", "&Grow", "Simi&lar", "&Modify",
                           "Load Layer &Transparency", "Save Selection to Alpha Channel...",
                           "Load Selection from Alpha Channel...", "-", "Trans&form Selection",
                           "&Stroke Selection...", "Remove &Object..."}));
    // These two are part of the list above although they are hidden, so visibility needs its own
    // check.
    for (const char* hidden : {"selectSubjectAction", "selectBackgroundAction"}) {
        EXPECT_FALSE(test::menu_entry(select, QLatin1String(hidden))->isVisible()) << hidden;
    }
    // Both commands are registered but invisible, and they do not stand in the Select menu's list.
    for (const char* id : {"layer.remove_background", "select.object_in_selection"}) {
        EXPECT_FALSE(window.registered_action(QLatin1String(id))->isVisible()) << id;
    }
    QAction* modify = test::menu_entry(select, QStringLiteral("selectModifyMenu"));
    ASSERT_NE(modify, nullptr);
    // The entry found by object name is the action that opens the submenu; the texts come from the
    // menu behind it.
    EXPECT_EQ(test::menu_texts(modify->menu<QMenu*>()),
              (QStringList{"&Expand...", "Con&tract...", "&Border...", "S&mooth...", "Feat&her..."}));
    // The Edit menu's own actions close the menu.
    QMenu* edit = test::top_menu(window, QStringLiteral("&Edit"));
    // The pointers are compared, not the texts: both menus hold the same QAction, so enabling or
    // renaming it in one place changes the other.
    EXPECT_EQ(test::menu_entry(select, QStringLiteral("editStrokeSelectionAction")),
              test::menu_entry(edit, QStringLiteral("editStrokeSelectionAction")));
    EXPECT_TRUE(window.quick_mask_action()->isCheckable());
    // Holding the key down would otherwise switch Quick Mask on and off repeatedly.
    EXPECT_FALSE(window.quick_mask_action()->autoRepeat());
}

TEST(SelectMenu, IdsKeysAndEnabling) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // One row for each command. The keys are the full list of default shortcuts in order, empty
    // when there are none.
    struct Case {
        const char* id;
        const char* object_name;
        QList<QKeySequence> keys;
        // True when the command stays enabled with no document open, as the Quick Mask options do.
        bool without_document;
        // Expected value of the action's "velmor.quickMaskBlocked" property. An action without the
        // property reads as false.
        bool quick_mask_blocked;
        // True when the action is added to the window itself. The two add_layer commands have no
        // entry in the Select menu, so their shortcuts need another widget to live on.
        bool window_level;
    };
    const Case cases[] = {
        {"select.all", "editSelectAllAction", {QKeySequence("Ctrl+A")}, false, true, false},
        {"select.deselect", "editDeselectAction", {QKeySequence("Ctrl+D")}, false, true, false},
        {"select.reselect", "selectReselectAction", {QKeySequence("Ctrl+Shift+D")}, false, true, false},
        {"select.inverse", "selectInverseAction", {QKeySequence("Ctrl+Shift+I"), QKeySequence("Shift+F7")}, false,
         false, false},
        {"select.all_layers", "selectAllLayersAction", {QKeySequence("Ctrl+Alt+A")}, false, false, false},
        {"select.deselect_layers", "selectDeselectLayersAction", {}, false, false, false},
        {"select.layer_below", "selectLayerBelowAction", {QKeySequence(Qt::AltModifier | Qt::Key_BracketLeft)}, false,
         false, false},
        {"select.layer_above", "selectLayerAboveAction", {QKeySequence(Qt::AltModifier | Qt::Key_BracketRight)},
         false, false, false},
        {"select.add_layer_below", "selectAddLayerBelowAction",
         {QKeySequence(Qt::AltModifier | Qt::ShiftModifier | Qt::Key_BracketLeft)}, false, false, true},
        {"select.add_layer_above", "selectAddLayerAboveAction",
         {QKeySequence(Qt::AltModifier | Qt::ShiftModifier | Qt::Key_BracketRight)}, false, false, true},
        {"select.color_range", "selectColorRangeAction", {}, false, true, false},
        {"select.quick_mask", "selectQuickMaskAction", {QKeySequence("Q")}, false, false, false},
        {"select.quick_mask_options", "selectQuickMaskOptionsAction", {}, true, false, false},
        {"select.grow", "selectGrowAction", {}, false, true, false},
        {"select.similar", "selectSimilarAction", {}, false, true, false},
        {"select.expand", "selectExpandAction", {}, false, true, false},
        {"select.contract", "selectContractAction", {}, false, true, false},
        {"select.border", "selectBorderAction", {}, false, true, false},
        {"select.smooth", "selectSmoothAction", {}, false, true, false},
        {"select.feather", "selectFeatherAction", {QKeySequence("Shift+F6")}, false, true, false},
        {"select.layer_transparency", "selectLayerTransparencyAction", {}, false, true, false},
        {"select.save_selection", "selectSaveSelectionAction", {}, false, false, false},
        {"select.load_selection", "selectLoadSelectionAction", {}, false, false, false},
        {"select.transform_selection", "selectTransformSelectionAction", {}, false, true, false},
        {"select.subject", "selectSubjectAction", {}, false, true, false},
        {"select.object_in_selection", "selectObjectInSelectionAction", {}, false, true, false},
    };
    // Run once without and once with a document over the same table. An ASSERT in here ends the
    // lambda, not the test, so a missing action stops this pass alone.
    const auto check = [&](bool with_document) {
        for (const Case& c : cases) {
            QAction* action = window.registered_action(QString::fromLatin1(c.id));
            ASSERT_NE(action, nullptr) << c.id;
            EXPECT_EQ(action->objectName(), QString::fromLatin1(c.object_name)) << c.id;
            EXPECT_EQ(test::default_keys(window, c.id), c.keys) << c.id;
            EXPECT_EQ(action->property("velmor.quickMaskBlocked").toBool(), c.quick_mask_blocked) << c.id;
            EXPECT_EQ(window.actions().contains(action), c.window_level) << c.id;
            EXPECT_TRUE(menu_command_known(c.id)) << c.id;
            // A hidden entry cannot be reached, so it is never enabled; saving
            // needs a selection and loading an alpha channel.
            const bool saved_selection = QLatin1String(c.id).startsWith(QLatin1String("select.save_selection")) ||
                                         QLatin1String(c.id).startsWith(QLatin1String("select.load_selection"));
            // Traced through the table: select.grow is off without a document and on with one;
            // select.quick_mask_options is on both times; select.subject is hidden and stays off
            // both times.
            EXPECT_EQ(action->isEnabled(),
                      action->isVisible() && (with_document || c.without_document) && !saved_selection)
                << c.id << (with_document ? " with" : " without") << " a document";
        }
    };
    {
        // The start screen's shortcut host makes every command the window's while it hides the bars.
        const HomeScreenChromeLift chrome(window);
        // The lift lasts as long as the chrome object, so the check for window level actions has
        // to run inside this block.
        check(false);
    }
    // Adding the document comes after the first pass, which needs a window without one.
    harness.add_document(layered_document(1));
    check(true);

    QAction* save = window.registered_action(QStringLiteral("select.save_selection"));
    QAction* load = window.registered_action(QStringLiteral("select.load_selection"));
    // Makes the selection that saving needs. Events are processed afterwards so that the actions'
    // state is up to date before it is read.
    harness.trigger(QStringLiteral("select.all"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(load->isEnabled());
    // Saving makes the alpha channel that loading was waiting for, so Load comes on as a result.
    save->trigger();
    EXPECT_TRUE(load->isEnabled());
    // Both entries go off in Quick Mask although their quickMaskBlocked property is false in the
    // table, so this rule does not come from that property.
    window.toggle_quick_mask_mode();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(load->isEnabled());
}

// Switches between the menu and the keyboard, so both ways in have to reach the same commands and
// leave the same labels in the history.
TEST(SelectMenu, SelectAllAndDeselectByClickAndByKeyAreUndoSteps) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(layered_document(1));
    CanvasWidget& canvas = *session.canvas;

    test::click_menu_path(window, QStringLiteral("&Select"), {QStringLiteral("editSelectAllAction")});
    // The selection covers the whole 16 x 16 canvas, starting at its corner.
    EXPECT_EQ(canvas.selected_document_rect(), std::optional<QRect>(QRect(0, 0, 16, 16)));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Select All"));
    // Shortcuts work in the active window, so it is activated again after a menu has been used.
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(session.history.current_label, QStringLiteral("Deselect"));
    // Undo has to take back the Deselect step alone, leaving the selection made by Select All.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(canvas.has_selection()) << "Undo brings the selection back";
    test::click_menu_path(window, QStringLiteral("&Select"), {QStringLiteral("editDeselectAction")});
    EXPECT_FALSE(canvas.has_selection());
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(canvas.has_selection());
}

// Checks two separate refusals with the same message: first by the command, then by the canvas
// once the entry is disabled.
TEST(SelectMenu, SelectAllIsRefusedInQuickMaskByKeyAndByEntry) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(layered_document(1));
    CanvasWidget& canvas = *session.canvas;
    // The flag is set behind the window's back, so Select All is still enabled and its shortcut
    // reaches the command, which has to refuse by itself.
    CanvasWidgetTestAccess::set_quick_mask(canvas, true);
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(test::status(window), QStringLiteral("Select All is unavailable in Quick Mask mode"));
    // Once the window sees Quick Mask, the entry is disabled and the canvas answers the key.
    window.update_document_action_state();
    EXPECT_FALSE(window.registered_action(QStringLiteral("select.all"))->isEnabled());
    // Inverse is not blocked by Quick Mask, so it shows that the update disables chosen entries
    // and not the whole menu.
    EXPECT_TRUE(window.registered_action(QStringLiteral("select.inverse"))->isEnabled());
    // Both refusals use the same text. Without clearing it, the last check would pass on the
    // message left by the first.
    window.statusBar()->clearMessage();
    // The shortcut of a disabled action does not fire, so the key goes on to the focused canvas as
    // an ordinary key press.
    canvas.setFocus();
    QTest::keyClick(&canvas, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(test::status(window), QStringLiteral("Select All is unavailable in Quick Mask mode"));
    CanvasWidgetTestAccess::set_quick_mask(canvas, false);
}

// Some entries are disabled for want of a selection just while the menu is open. Closing it has to
// enable them again, or their shortcuts would stay dead.
TEST(SelectMenu, EntriesThatNeedASelectionFollowItWhileTheMenuIsOpen) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(layered_document(1));
    QMenu* select = test::top_menu(window, QStringLiteral("&Select"));
    QMenu* modify = test::menu_entry(select, QStringLiteral("selectModifyMenu"))->menu<QMenu*>();
    QAction* transform = window.registered_action(QStringLiteral("select.transform_selection"));
    QAction* smooth = window.registered_action(QStringLiteral("select.smooth"));
    QAction* feather = window.registered_action(QStringLiteral("select.feather"));
    QAction* expand = window.registered_action(QStringLiteral("select.expand"));
    // The order matters: the selection made in the second round is not removed, so the round
    // without one has to come first.
    const struct {
        bool selection;
        bool enabled_in_menu;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection ? "with a selection" : "without a selection");
        if (c.selection) {
            session.canvas->select_all();
        }
        // Sending the signals is enough to run the code tied to opening, without showing a popup.
        // The submenu opens after its parent and closes before it, as it would for a user.
        emit select->aboutToShow();
        emit modify->aboutToShow();
        for (QAction* action : {transform, smooth, feather}) {
            EXPECT_EQ(action->isEnabled(), c.enabled_in_menu) << action->objectName().toStdString();
        }
        EXPECT_TRUE(expand->isEnabled()) << "Expand reports its own refusal";
        emit modify->aboutToHide();
        emit select->aboutToHide();
        // After closing, the entries are enabled even without a selection, so Shift+F6 for Feather
        // still reaches its command. The property that kept their earlier state must be gone as
        // well.
        for (QAction* action : {transform, smooth, feather}) {
            EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
            EXPECT_FALSE(action->property(kEnabledBeforeMenuProperty).isValid());
        }
    }
}

// Steps through three layers with the bracket keys: Alt alone moves the selection, and Shift added
// to it extends the selection.
TEST(SelectMenu, LayerSteppersMoveAndExtendTheLayerSelectionByKey) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(layered_document(3));
    // Index 0 is the bottom of the stack, so the right bracket moves towards higher indices.
    const std::uint64_t bottom = window.document().layers()[0].id();
    const std::uint64_t middle = window.document().layers()[1].id();
    const std::uint64_t top = window.document().layers()[2].id();
    // Starts from the bottom layer alone, leaving room for two steps up.
    window.select_layers_in_layer_list({bottom}, bottom, false);
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_BracketRight, Qt::AltModifier);
    EXPECT_EQ(window.selected_or_active_layer_ids(), (std::vector<std::uint64_t>{middle}));
    QTest::keyClick(&window, Qt::Key_BracketRight, Qt::AltModifier | Qt::ShiftModifier);
    // The middle layer stays selected and the top one joins it. The result lists the upper layer
    // first, the reverse of the document's own order.
    EXPECT_EQ(window.selected_or_active_layer_ids(), (std::vector<std::uint64_t>{top, middle}));
    QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::AltModifier);
    // A step without Shift reduces the two selected layers to one; the test leaves open which one
    // it is.
    EXPECT_EQ(window.selected_or_active_layer_ids().size(), 1U);
}

}  // namespace
}  // namespace velmor::ui
