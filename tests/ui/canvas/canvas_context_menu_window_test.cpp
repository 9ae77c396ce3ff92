// The canvas's right-click menu on the real main window: the Move tool's
// layer entries, the pasteboard colours, the window's action blocks, the crop
// session's Apply, Cancel and presets, what a stale menu may still do, and
// the retiring of closed menus.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/canvas/brush_menu_cursor_guard.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/tools/crop_presets.h"

namespace velmor::ui {
namespace {

using test::solid_rgba8;

// A 20 by 20 layer with its top left corner at (x, y), so squares at (10, 10) and (20, 20) overlap
// in columns and rows 20 to 29.
Layer square(std::uint64_t id, const char* name, int x, int y) {
    Layer layer = test::placed_layer(id, solid_rgba8(20, 20, 200, 0, 0), x, y);
    layer.set_name(name);
    return layer;
}

// Background 1, then "A" at (10, 10) and "B & C" at (20, 20) in group "G"
// over it; all three cover (25, 25), only the background (5, 5).
Document stacked_document() {
    Document document(80, 60, PixelFormat::rgba8());
    document.add_layer(Layer(1, "Background", solid_rgba8(80, 60, 255, 255, 255)));
    document.add_layer(square(2, "A", 10, 10));
    Layer group(10, "G", LayerKind::group);
    group.children().push_back(square(11, "B & C", 20, 20));
    document.add_layer(std::move(group));
    // It is added last and would cover (25, 25), so its absence from a menu there can come only
    // from its being invisible.
    Layer hidden = square(3, "Hidden", 20, 20);
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    document.set_active_layer(2);
    return document;
}

// Runs a real window with the stacked document open and sends mouse events straight to its canvas.
// Tests pick a tool, right click at a document point and inspect or trigger what the resulting
// menu holds.
struct ContextMenuWindow : testing::Test {
    ContextMenuWindow() : session(harness.add_document(stacked_document())), canvas(*session.canvas) {
        // At zoom 2 a document pixel is two widget pixels wide, which gives the one pixel offset
        // in at() room to stay inside it.
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        canvas.setFocus();
    }
    // The body runs before the members are destroyed, so an open menu is closed while the window
    // and canvas still exist.
    ~ContextMenuWindow() override {
        if (QMenu* menu = canvas.canvas_context_menu()) {
            menu->close();
        }
    }

    // The offset moves the point off the pixel's corner, so that rounding at the edge cannot pick
    // the neighbouring document pixel.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }

    // As in Qt's own events, button is the one that changed and buttons is the state afterwards,
    // so a release leaves its button out. The event is delivered synchronously and its effect can
    // be checked on return.
    void send(QEvent::Type type, QPoint widget, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = widget;
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    // A right click at the document point; the menu it opened, or null.
    QMenu* right_click(QPoint document_point) {
        send(QEvent::MouseButtonPress, at(document_point), Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseButtonRelease, at(document_point), Qt::RightButton, Qt::NoButton);
        return canvas.canvas_context_menu();
    }
    // The entries in menu order with a dash for a separator, so that order and grouping can be
    // compared as plain strings.
    [[nodiscard]] static QStringList texts(const QMenu& menu) {
        QStringList out;
        for (const QAction* action : menu.actions()) {
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return out;
    }
    // Matches the raw action text, in which a literal ampersand is doubled. Gives the first match,
    // or null if there is none.
    [[nodiscard]] static QAction* action_named(const QMenu& menu, const QString& text) {
        const QList<QAction*> actions = menu.actions();
        const auto found =
            std::find_if(actions.begin(), actions.end(), [&](const QAction* a) { return a->text() == text; });
        return found == actions.end() ? nullptr : *found;
    }

    // The declaration order matters: the session is created through the harness and the canvas is
    // taken from the session, and members are initialised in this order.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// The point (25, 25) lies in both squares, the background and the hidden layer. The list is read
// from the entry after "Select All Layers Here", and a layer inside a group is shown with the
// group's name in front.
TEST_F(ContextMenuWindow, TheMoveToolListsTheLayersUnderThePointerTopmostFirst) {
    harness.window().activate_tool(CanvasTool::Move);
    QMenu* menu = right_click(QPoint(25, 25));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("canvasContextMenu"));
    const QStringList shown = texts(*menu);
    const auto all = std::find(shown.begin(), shown.end(), QStringLiteral("Select All Layers Here"));
    ASSERT_NE(all, shown.end()) << shown.join(QLatin1Char('|')).toStdString();
    // The ampersand is doubled so that it shows once and forms no mnemonic.
    const QStringList layers(std::next(all), std::next(all, 4));
    EXPECT_EQ(layers, (QStringList{QStringLiteral("G / B && C"), QStringLiteral("A"), QStringLiteral("Background")}));
    EXPECT_FALSE(shown.contains(QStringLiteral("Hidden")));
    EXPECT_TRUE(action_named(*menu, QStringLiteral("A"))->isChecked()) << "the active layer";
    EXPECT_FALSE(action_named(*menu, QStringLiteral("Background"))->isChecked());

    // "Select All Layers Here" selects the three, the topmost active.
    menu->findChild<QAction*>(QStringLiteral("moveMenuSelectAllLayersAction"))->trigger();
    std::vector<std::uint64_t> selected = canvas.selected_layer_ids();
    // The order of the selected ids is not under test, so they are sorted before the comparison.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::uint64_t>{1, 2, 11}));
    // Layer 11 is inside the group and lies above A and the background at this point, so it
    // becomes the active one.
    EXPECT_EQ(canvas.document()->active_layer_id(), std::optional<std::uint64_t>(11));

    // Over the background alone there is one entry and no "Select All".
    menu = right_click(QPoint(5, 5));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(texts(*menu).contains(QStringLiteral("Select All Layers Here")));
    EXPECT_TRUE(texts(*menu).contains(QStringLiteral("Background")));
    EXPECT_FALSE(texts(*menu).contains(QStringLiteral("A")));
    action_named(*menu, QStringLiteral("Background"))->trigger();
    EXPECT_EQ(canvas.document()->active_layer_id(), std::optional<std::uint64_t>(1));
}

TEST_F(ContextMenuWindow, AStaleChoiceChangesNothing) {
    harness.window().activate_tool(CanvasTool::Move);
    QMenu* menu = right_click(QPoint(25, 25));
    ASSERT_NE(menu, nullptr);
    // A QPointer turns null if the menu takes its actions with it when it closes, so the later
    // trigger cannot touch a deleted object.
    QPointer<QAction> background = action_named(*menu, QStringLiteral("Background"));
    ASSERT_FALSE(background.isNull());
    // Another tool closes the menu; a choice still made in it is ignored.
    harness.window().activate_tool(CanvasTool::Brush);
    EXPECT_EQ(canvas.canvas_context_menu(), nullptr);
    // Both outcomes are accepted: the action may be gone already, or it may still exist and then
    // has to do nothing.
    if (!background.isNull()) {
        background->trigger();
    }
    // Layer 2 was active from the start. Had the stale choice worked, the background, layer 1,
    // would be active now.
    EXPECT_EQ(canvas.document()->active_layer_id(), std::optional<std::uint64_t>(2));
}

TEST_F(ContextMenuWindow, ASecondMenuRetiresTheFirst) {
    harness.window().activate_tool(CanvasTool::Move);
    // Tracked through a QPointer because the test has to see the moment at which the first menu is
    // destroyed.
    QPointer<QMenu> first = right_click(QPoint(25, 25));
    ASSERT_FALSE(first.isNull());
    QMenu* second = right_click(QPoint(5, 5));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    // Replaced menus may be deleted at once or only hidden at this point; what counts is that the
    // first is no longer on screen.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    // The next menu reaps what was retired at this loop level.
    (void)right_click(QPoint(25, 25));
    // Deferred deletes normally wait for control to return to the event loop, which does not
    // happen inside a test body. Sending them by type carries them out here, and the null receiver
    // means for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(ContextMenuWindow, ThePasteboardOffersTheBackdropColours) {
    harness.window().activate_tool(CanvasTool::Brush);
    // The x of -5 puts the click left of the document, on the pasteboard, where the colour entries
    // are offered.
    QMenu* menu = right_click(QPoint(-5, 10));
    ASSERT_NE(menu, nullptr);
    const QStringList names{
        QStringLiteral("canvasBackdropDefaultAction"),   QStringLiteral("canvasBackdropBlackAction"),
        QStringLiteral("canvasBackdropDarkGrayAction"),  QStringLiteral("canvasBackdropMediumGrayAction"),
        QStringLiteral("canvasBackdropLightGrayAction"), QStringLiteral("canvasBackdropWhiteAction"),
        QStringLiteral("canvasBackdropCustomAction")};
    for (const QString& name : names) {
        QAction* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        // Without an override the default entry, first in the list, is the one that is checked.
        EXPECT_EQ(action->isChecked(), name == names.front()) << name.toStdString();
    }
    menu->findChild<QAction*>(QStringLiteral("canvasBackdropDarkGrayAction"))->trigger();
    ASSERT_TRUE(canvas.backdrop_color_override().has_value());
    EXPECT_EQ(*canvas.backdrop_color_override(), QColor(53, 53, 53));
    // The choice is the window's preference, kept for the next start.
    EXPECT_EQ(harness.setting(QStringLiteral("view/canvasBackdropColor")).value<QColor>(), QColor(53, 53, 53));
    // A fresh menu is opened because the check marks have to reflect the new colour when a menu is
    // built.
    menu = right_click(QPoint(-5, 10));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("canvasBackdropDarkGrayAction"))->isChecked());
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("canvasBackdropDefaultAction"))->isChecked());
    // Inside the document there are none.
    menu = right_click(QPoint(30, 30));
    // The test leaves open whether a menu appears here at all; if one does, it must not hold the
    // backdrop entries.
    EXPECT_TRUE(menu == nullptr || menu->findChild<QAction*>(QStringLiteral("canvasBackdropBlackAction")) == nullptr);
}

TEST_F(ContextMenuWindow, TheWindowsBlocksFollowTheToolAndTheSelection) {
    QAction* deselect = harness.window().registered_action(QStringLiteral("select.deselect"));
    // value(0) gives null for an empty list where indexing would be out of range, so the assertion
    // below reports the failure.
    QAction* zoom_in = harness.window().zoom_menu_actions().value(0);
    ASSERT_NE(deselect, nullptr);
    ASSERT_NE(zoom_in, nullptr);

    harness.window().activate_tool(CanvasTool::Zoom);
    QMenu* menu = right_click(QPoint(30, 30));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(zoom_in));

    // The Crop tool's box offers Apply and Cancel first.
    harness.window().activate_tool(CanvasTool::Crop);
    // Choosing the tool is enough to start a session; no box has to be drawn first.
    ASSERT_TRUE(canvas.crop_session_active());
    menu = right_click(QPoint(30, 30));
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->objectName(), QStringLiteral("cropContextApplyAction"));
    EXPECT_EQ(menu->actions()[1]->objectName(), QStringLiteral("cropContextCancelAction"));
    // The session is ended so that the menus for the next tool are not built with a crop box still
    // active.
    canvas.cancel_crop_session();
    EXPECT_FALSE(canvas.crop_session_active());

    // A selection tool inside the document offers the selection tool block.
    harness.window().activate_tool(CanvasTool::Marquee);
    menu = right_click(QPoint(30, 30));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(deselect));
    EXPECT_FALSE(menu->actions().contains(zoom_in));

    // Inside a selection the window's selection actions come instead.
    canvas.select_region(QRegion(QRect(20, 20, 20, 20)));
    menu = right_click(QPoint(30, 30));
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> selection = harness.window().selection_context_actions();
    for (QAction* action : selection) {
        // The list may hold null entries, which are not actions to look for in the menu.
        if (action != nullptr) {
            EXPECT_TRUE(menu->actions().contains(action)) << action->text().toStdString();
        }
    }
    // No action is listed twice and no separators stand side by side.
    const QList<QAction*> actions = menu->actions();
    // Starts at 1 because each entry is compared with the one before it. Separators are left out
    // of the duplicate count, as several of them are allowed.
    for (qsizetype i = 1; i < actions.size(); ++i) {
        EXPECT_FALSE(actions[i]->isSeparator() && actions[i - 1]->isSeparator());
        if (!actions[i]->isSeparator()) {
            EXPECT_EQ(actions.count(actions[i]), 1) << actions[i]->text().toStdString();
        }
    }
}

// The transform menu is used several times without being reopened. Turns and flips only change the
// running session, Apply turns them into a single undo step, and Cancel leaves the history as it
// was.
TEST_F(ContextMenuWindow, ARunningTransformOffersItsTurnsAndFlipsAndStaysOpen) {
    harness.window().activate_tool(CanvasTool::Move);
    ASSERT_TRUE(canvas.begin_free_transform());
    // The history is compared with this count, so steps made while the document was set up do not
    // matter.
    const std::size_t steps_before = session.history.undo_states.size();
    QMenu* menu = right_click(QPoint(20, 20));
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (const QAction* action : menu->actions()) {
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    }
    EXPECT_EQ(names, QStringList({"transformContextApplyAction", "transformContextCancelAction", "-",
                                  "editTransformScaleAction", "editTransformRotateAction", "editTransformSkewAction",
                                  "editTransformDistortAction", "editTransformPerspectiveAction",
                                  "editWarpTransformAction", "-", "transformContextRotate180Action",
                                  "transformContextRotateRightAction", "transformContextRotateLeftAction",
                                  "transformContextFlipHorizontalAction", "transformContextFlipVerticalAction"}));
    // The Layer menu's flips would change the pixels under the session.
    EXPECT_FALSE(
        menu->actions().contains(harness.window().registered_action(QStringLiteral("layer.flip_horizontal"))));
    EXPECT_FALSE(menu->actions().contains(harness.window().zoom_menu_actions().value(0)));
    // Looks among the menu's own children first and then in the window, since some entries are
    // window actions that the menu only lists. The menu is captured by reference, so after a
    // second right click the lambda works on the new one. An ASSERT in here leaves the lambda, not
    // the test.
    const auto trigger = [&](const char* name) {
        QAction* action = menu->findChild<QAction*>(QLatin1String(name));
        if (action == nullptr) {
            action = harness.window().findChild<QAction*>(QLatin1String(name));
        }
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(menu->actions().contains(action)) << name;
        action->trigger();
    };
    trigger("transformContextRotateRightAction");
    ASSERT_TRUE(canvas.free_transform_active());
    EXPECT_NEAR(canvas.transform_controls_state()->angle, 90.0, 1e-9);
    trigger("transformContextRotate180Action");
    // A further half turn makes 270 degrees, which is reported as -90.
    EXPECT_NEAR(canvas.transform_controls_state()->angle, -90.0, 1e-9);
    trigger("transformContextRotateLeftAction");
    // A quarter turn back from -90 gives -180, reported as 180. The half turn thus has the
    // positive sign.
    EXPECT_NEAR(canvas.transform_controls_state()->angle, 180.0, 1e-9);
    trigger("transformContextFlipVerticalAction");
    // A flip shows up as a negative scale on its axis and leaves the session open.
    EXPECT_LT(canvas.transform_controls_state()->scale_percent.y(), 0.0);
    EXPECT_EQ(session.history.undo_states.size(), steps_before) << "nothing is committed yet";

    trigger("transformContextApplyAction");
    EXPECT_FALSE(canvas.free_transform_active());
    // Three turns and a flip were made, yet Apply adds one step for all of them.
    EXPECT_EQ(session.history.undo_states.size(), steps_before + 1);

    // Cancel ends a session without a step.
    ASSERT_TRUE(canvas.begin_free_transform());
    menu = right_click(QPoint(20, 20));
    ASSERT_NE(menu, nullptr);
    trigger("transformContextFlipHorizontalAction");
    EXPECT_LT(canvas.transform_controls_state()->scale_percent.x(), 0.0);
    trigger("transformContextCancelAction");
    EXPECT_FALSE(canvas.free_transform_active());
    // Still the one step from the earlier Apply, so the cancelled flip left no trace in the
    // history.
    EXPECT_EQ(session.history.undo_states.size(), steps_before + 1);
}

TEST_F(ContextMenuWindow, NothingOpensDuringAStrokeOrAfterARightDrag) {
    harness.window().activate_tool(CanvasTool::Brush);
    send(QEvent::MouseButtonPress, at(QPoint(30, 30)), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(canvas.paint_stroke_active());
    // The left button stays in the button state, so the right click arrives in the middle of the
    // stroke.
    send(QEvent::MouseButtonPress, at(QPoint(30, 30)), Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    send(QEvent::MouseButtonRelease, at(QPoint(30, 30)), Qt::RightButton, Qt::LeftButton);
    EXPECT_EQ(canvas.canvas_context_menu(), nullptr);
    // Ends the stroke before the tool is changed for the second half of the test.
    send(QEvent::MouseButtonRelease, at(QPoint(30, 30)), Qt::LeftButton, Qt::NoButton);

    // A right drag past the drag distance with a tool without brush rows opens nothing.
    harness.window().activate_tool(CanvasTool::Move);
    const QPoint from = at(QPoint(30, 30));
    // Two pixels past the platform's threshold, so the movement counts as a drag whatever that
    // threshold is set to.
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 2, 0);
    send(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    // A move is not caused by a button, so button is NoButton while the held right button appears
    // in the state.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&canvas, &move);
    send(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(canvas.canvas_context_menu(), nullptr);
}

TEST_F(ContextMenuWindow, TheBrushRowsComeFirstWithTheirCursorGuard) {
    harness.window().activate_tool(CanvasTool::Brush);
    QMenu* menu = right_click(QPoint(30, 30));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->property("velmor.brushRowsMenu").toBool());
    BrushMenuCursorGuard* guard = BrushMenuCursorGuard::of(*menu);
    ASSERT_NE(guard, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_FALSE(menu->actions().front()->isSeparator());

    // The footprint shows as an override cursor while the pointer is over the canvas, once.
    guard->show(QCursor(Qt::CrossCursor));
    guard->show(QCursor(Qt::PointingHandCursor));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // Hiding the menu takes it down exactly once.
    menu->close();
    EXPECT_FALSE(guard->shown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The guard is deleted while its menu still exists and was never shown, so the cursor is restored
// by the guard's destruction and not by the menu being hidden.
TEST(BrushMenuCursorGuard, ItsDestructionRestoresAShownCursorOnce) {
    QMenu menu;
    EXPECT_EQ(BrushMenuCursorGuard::of(menu), nullptr);
    auto* guard = new BrushMenuCursorGuard(&menu);
    EXPECT_EQ(guard->objectName(), QStringLiteral("velmorBrushMenuCursorGuard"));
    EXPECT_EQ(BrushMenuCursorGuard::of(menu), guard);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));  // someone else's, kept
    guard->show(QCursor(Qt::CrossCursor));
    delete guard;
    // One restore takes off the guard's cross and uncovers the wait cursor beneath. A second would
    // have removed that too and left null.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Takes off the test's own cursor, since the stack belongs to the application and would carry
    // over into later tests.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Compares the crop menu with the preset combo of the window, then follows a choice from the menu
// back to the combo and the canvas. After that it shrinks the box twice, once to cancel it and
// once to apply it.
TEST_F(ContextMenuWindow, TheCropMenuAppliesCancelsAndListsTheCropPresets) {
    harness.window().activate_tool(CanvasTool::Crop);
    ASSERT_TRUE(canvas.crop_session_active());
    auto* combo = harness.window().findChild<QComboBox*>(QStringLiteral("cropPresetCombo"));
    ASSERT_NE(combo, nullptr);
    // The presets in the combo's order, without its separators and its save and delete rows.
    QStringList expected;
    for (int row = 0; row < combo->count(); ++row) {
        // Separators carry no data under this role, so an invalid value marks them. The save and
        // delete rows carry a kind but are commands, not presets.
        const QVariant kind = combo->itemData(row, Qt::UserRole);
        if (kind.isValid() && kind.toInt() != save_preset_row && kind.toInt() != delete_preset_row) {
            expected << combo->itemText(row);
        }
    }
    // Guards against an empty combo, with which the comparison of the two lists would pass without
    // testing anything.
    ASSERT_GE(expected.size(), 3);
    QMenu* menu = right_click(QPoint(30, 30));
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 4);
    QAction* apply = actions[0];
    QAction* cancel = actions[1];
    EXPECT_EQ(apply->text(), QStringLiteral("Apply"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(apply->isEnabled());  // the box still covers the canvas
    EXPECT_TRUE(actions[2]->isSeparator());
    QStringList listed;
    QAction* wide = nullptr;
    // The view's own entries follow the crop block.
    for (QAction* action : actions.mid(2)) {
        // Presets are recognised by the prefix of their object name, which sets them apart from
        // the separator and the view's entries.
        if (!action->objectName().startsWith(QStringLiteral("cropContextPresetAction"))) {
            continue;
        }
        listed << action->text();
        EXPECT_EQ(action->isChecked(), action->text() == combo->currentText()) << action->text().toStdString();
        if (action->text() == QStringLiteral("16 : 9")) {
            wide = action;
        }
    }
    EXPECT_EQ(listed, expected);
    ASSERT_NE(wide, nullptr);
    wide->trigger();
    EXPECT_EQ(combo->currentText(), QStringLiteral("16 : 9"));
    // The quotient is compared because the preset is a proportion; the two numbers themselves may
    // be on another scale.
    EXPECT_DOUBLE_EQ(canvas.crop_ratio_width() / canvas.crop_ratio_height(), 16.0 / 9.0);
    menu->close();

    // A smaller box: Apply and Cancel are enabled; Cancel puts it back on the canvas, Apply crops.
    canvas.set_crop_ratio(0, 0);
    canvas.set_crop_session_size(QSize(40, 30));
    menu = right_click(QPoint(40, 30));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    // Triggering a disabled action does nothing in Qt, so this is asserted before the action is
    // used.
    ASSERT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    // Cancel in the menu resets the box to the full 80 by 60 canvas and keeps the session running,
    // unlike cancel_crop_session(), which ends it.
    EXPECT_EQ(canvas.crop_session_rect(), std::optional<QRect>(canvas.canvas_document_rect()));
    EXPECT_TRUE(canvas.crop_session_active());
    menu->close();
    // Cancel has put the box back to full size, so it is made smaller again to give Apply
    // something to crop.
    canvas.set_crop_session_size(QSize(40, 30));
    menu = right_click(QPoint(40, 30));
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();
    // Pending events are handled before the size is read, so that work queued by Apply has been
    // done by then.
    QCoreApplication::processEvents();
    EXPECT_EQ(session.document.width(), 40);
    EXPECT_EQ(session.document.height(), 30);
}

}  // namespace
}  // namespace velmor::ui
