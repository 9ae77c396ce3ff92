// Layer > Align and Distribute, their options-bar mirrors and the arrow-key
// nudges on the real main window: what moves (a group as one unit, locked
// leaves left), the reference rectangle, the refusals and messages, one undo
// step per command or held key, and the commands' enabled states.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_alignment_commands.h"

namespace velmor::ui {
namespace {

using test::solid_rgba8;

// The caller chooses the id, so the tests can name layers by number. The solid colour (200, 0, 0)
// is what the nudge test looks for in the composite.
Layer square(std::uint64_t id, int x, int y, int size) {
    Layer layer = test::placed_layer(id, solid_rgba8(size, size, 200, 0, 0), x, y);
    layer.set_name("Square " + std::to_string(id));
    return layer;
}

// Squares 2 (10, 10, 10 × 10), 3 (40, 20, 20 × 20) and 4 (100, 30, 10 × 10);
// group 10 holds 11 (20, 60) and 12 (50, 70), both 10 × 10.
Document squares_document() {
    Document document(200, 100, PixelFormat::rgba8());
    document.add_layer(square(2, 10, 10, 10));
    document.add_layer(square(3, 40, 20, 20));
    document.add_layer(square(4, 100, 30, 10));
    // The leaves together span 20 to 60 across and 60 to 80 down, and that union is what alignment
    // has to treat as the group's extent. They are added before the group is moved into the
    // document.
    Layer group(10, "Group", LayerKind::group);
    group.children().push_back(square(11, 20, 60, 10));
    group.children().push_back(square(12, 50, 70, 10));
    document.add_layer(std::move(group));
    document.set_active_layer(2);
    return document;
}

// Opens the squares in a window with the Move tool active. Layer auto-select is off, so a press on
// the canvas does not replace the layers a test has selected.
struct AlignmentWindow : testing::Test {
    AlignmentWindow() : session(harness.add_document(squares_document())), canvas(*session.canvas) {
        harness.window().activate_tool(CanvasTool::Move);
        canvas.set_auto_select_layer(false);
        canvas.setFocus();
    }

    // The first id becomes the active layer, so the list must not be empty. The action states are
    // refreshed at once, because run() goes through the actions and they have to match the new
    // selection.
    void select(const std::vector<std::uint64_t>& ids) {
        canvas.request_layer_selection(ids, ids.front());
        refresh_layer_alignment_action_states(harness.window());
    }
    // The command's own action, which refuses nothing by itself when disabled.
    void run(const char* id) { harness.trigger(QString::fromLatin1(id)); }
    // Finds leaves inside a group as well as top-level layers. The id must exist, as the result of
    // the lookup is dereferenced.
    [[nodiscard]] Rect bounds(std::uint64_t id) { return canvas.document()->find_layer(id)->bounds(); }
    [[nodiscard]] QPoint at(std::uint64_t id) {
        const Rect b = bounds(id);
        return {b.x, b.y};
    }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }
    // Sends one key event straight to the canvas. With autorepeat set, a press stands for a key
    // being held down, so a test can play a hold as one press, several repeats and one release.
    void key(int key, Qt::KeyboardModifiers modifiers, bool press, bool autorepeat) {
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, QString(), autorepeat);
        QApplication::sendEvent(&canvas, &event);
    }

    // Must stay the first member: members are initialised in declaration order, the session comes
    // from the harness, and the canvas from the session.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(AlignmentWindow, AlignChoosesItsReferenceAndMovesGroupsAsOneUnit) {
    test::StatusMessages status(harness.window().statusBar());
    struct Case {
        const char* name;
        std::vector<std::uint64_t> selected;
        const char* command;
        bool to_canvas;
        std::optional<QRect> selection;
        std::vector<std::pair<std::uint64_t, QPoint>> expected;  // top-left corners after the command
        const char* message;
    };
    // Worked through: squares 2 and 4 end at 110 on the right, so 2 goes to 100. Square 3 on the
    // canvas bottom lands at 100 - 20 = 80. The selection's centre is 130, so square 3 starts at
    // 120. Group 10 ends at 60 and has to reach 110, so both leaves move by 50; the message then
    // counts the two leaves, not the one group.
    const Case cases[] = {
        {"two layers on their union",
         {2, 3},
         "layer.align_left",
         false,
         {},
         {{2, {10, 10}}, {3, {10, 20}}},
         "Aligned 1 layer(s)"},
        {"right edges of the union",
         {2, 4},
         "layer.align_right",
         false,
         {},
         {{2, {100, 10}}, {4, {100, 30}}},
         "Aligned 1 layer(s)"},
        {"one layer aligns to the canvas", {3}, "layer.align_bottom", false, {}, {{3, {40, 80}}}, "Aligned 1 layer(s)"},
        {"one layer to the selection",
         {3},
         "layer.align_horizontal_centers",
         false,
         QRect(100, 0, 60, 50),
         {{3, {120, 20}}},
         "Aligned 1 layer(s)"},
        {"the canvas when chosen",
         {2, 3},
         "layer.align_top",
         true,
         {},
         {{2, {10, 0}}, {3, {40, 0}}},
         "Aligned 2 layer(s)"},
        {"a group's leaves move together",
         {10, 4},
         "layer.align_left",
         false,
         {},
         {{11, {20, 60}}, {12, {50, 70}}, {4, {20, 30}}},
         "Aligned 1 layer(s)"},
        {"a group's leaves to the right",
         {10, 4},
         "layer.align_right",
         false,
         {},
         {{11, {70, 60}}, {12, {100, 70}}, {4, {100, 30}}},
         "Aligned 2 layer(s)"},
    };
    // A full copy put back before each case, so the expected corners can all be worked out from
    // the same starting positions.
    const Document original = *canvas.document();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *canvas.document() = original;
        // The document was replaced behind the canvas's back, so the canvas has to be told before
        // anything is selected in it.
        canvas.document_changed();
        // An empty region clears the selection left by the case before, which would otherwise be
        // taken as the reference.
        canvas.select_region(c.selection ? QRegion(*c.selection) : QRegion());
        select(c.selected);
        set_align_to_canvas(harness.window(), c.to_canvas);
        // Entry 0 of these actions stands for aligning to the layers or the selection, entry 1 for
        // the canvas.
        EXPECT_EQ(harness.window().align_to_actions()[c.to_canvas ? 1 : 0]->isChecked(), true);
        (void)status.taken();
        // The history is not reset between cases, so a step is counted against the number just
        // before the command.
        const std::size_t before = undo_count();
        run(c.command);
        EXPECT_EQ(undo_count(), before + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("Align Layers"));
        for (const auto& [id, corner] : c.expected) {
            EXPECT_EQ(at(id), corner) << id;
        }
        EXPECT_TRUE(status.taken().contains(QString::fromLatin1(c.message))) << status.taken().join('|').toStdString();
    }
    set_align_to_canvas(harness.window(), false);
    // Takes back only the last case, which moved both leaves: 11 returns from (70, 60) to (20,
    // 60), while square 4 had not moved.
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(at(4), QPoint(100, 30));
    EXPECT_EQ(at(11), QPoint(20, 60));
}

TEST_F(AlignmentWindow, LockedLeavesStayAndRefusalsLeaveNoStep) {
    test::StatusMessages status(harness.window().statusBar());
    // Locks one leaf of the group. Aligning to the left edge at 10 then moves leaf 11 by 10 and
    // leaves 12 behind.
    canvas.document()->find_layer(12)->set_lock_flags(kLayerLockPosition);
    canvas.document_changed();
    select({10, 2});
    run("layer.align_left");
    EXPECT_EQ(at(11), QPoint(10, 60));
    EXPECT_EQ(at(12), QPoint(50, 70)) << "a position-locked leaf stays";

    // The commands themselves, as the disabled distribute entries would not run.
    struct Case {
        const char* name;
        std::vector<std::uint64_t> selected;
        bool distribute;
        const char* message;
    };
    // The first case relies on the alignment just made, which left square 2 and leaf 11 both
    // starting at 10. The last one relies on square 4 being moved to 70 below, which gives left
    // edges 10, 40 and 70, already 30 apart.
    const Case cases[] = {
        {"already aligned", {2, 11}, false, "The selected layers are already aligned"},
        {"two layers do not distribute", {2, 3}, true, "Select at least three layers to distribute"},
        {"three already distributed", {2, 3, 4}, true, "The selected layers are already distributed"},
    };
    canvas.document()->find_layer(4)->set_bounds(Rect{70, 30, 10, 10});
    canvas.document_changed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        (void)status.taken();
        const std::size_t before = undo_count();
        if (c.distribute) {
            distribute_selected_layers(harness.window(), DistributeMode::left);
        } else {
            align_selected_layers(harness.window(), AlignEdge::left);
        }
        // A refusal must not leave an empty step that the user would have to undo.
        EXPECT_EQ(undo_count(), before);
        EXPECT_TRUE(status.taken().contains(QString::fromLatin1(c.message))) << status.taken().join('|').toStdString();
    }
    // The distribute commands need three units, align one.
    select({2, 3});
    EXPECT_TRUE(harness.window().registered_action(QStringLiteral("layer.align_top"))->isEnabled());
    EXPECT_FALSE(harness.window().registered_action(QStringLiteral("layer.distribute_top"))->isEnabled());
    select({2, 3, 4});
    EXPECT_TRUE(harness.window().registered_action(QStringLiteral("layer.distribute_top"))->isEnabled());

    // A channel view and a running drag refuse with their own messages.
    canvas.set_layer_edit_target(LayerEditTarget::RedComponent);
    (void)status.taken();
    align_selected_layers(harness.window(), AlignEdge::top);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Return to the layer view to align layers")));
    // Back to the layer content first, or the channel refusal would answer in place of the one for
    // a running drag.
    canvas.set_layer_edit_target(LayerEditTarget::Content);
    // (45, 25) lies inside square 3, which covers 40 to 59 by 20 to 39, so the Move tool has
    // something to grab.
    const QPoint press = canvas.widget_position(QPoint(45, 25)) + QPoint(1, 1);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, press);
    // Without a running gesture the refusal below would not be tested, so the test stops at this
    // point if the press started none.
    ASSERT_TRUE(canvas.pointer_gesture_active());
    const std::size_t before = undo_count();
    align_selected_layers(harness.window(), AlignEdge::top);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Finish the current drag before aligning layers")));
    // Released at the very point of the press, so the drag moved nothing and the step count must
    // stay as it was.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(undo_count(), before);
}

TEST_F(AlignmentWindow, DistributeSpacesTheInnerUnitsAndTheOptionsBarMirrorsTheMenu) {
    select({2, 3, 4});
    run("layer.distribute_horizontal_spacing");
    // Gap (110 - 10 - 40) / 2 = 30: the middle square starts at 50.
    EXPECT_EQ(at(3), QPoint(50, 20));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Distribute Layers"));
    // The outermost squares define the span and keep their places; only the unit between them
    // moves.
    EXPECT_EQ(at(2), QPoint(10, 10));
    EXPECT_EQ(at(4), QPoint(100, 30));

    // The button is looked up by object name and must be enabled, as a click on a disabled button
    // would do nothing.
    auto* button = harness.window().findChild<QToolButton*>(QStringLiteral("moveAlignVCenterButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    const std::size_t before = undo_count();
    button->click();
    EXPECT_EQ(undo_count(), before + 1);
    // Centres meet at 25, the centre of the union 10..40.
    EXPECT_EQ(at(2), QPoint(10, 20));
    // Half of each height is taken from 25: 25 - 10 = 15 for the larger square, 25 - 5 = 20 for
    // the other two. Only y changes, so the spacing made before is kept.
    EXPECT_EQ(at(3), QPoint(50, 15));
    EXPECT_EQ(at(4), QPoint(100, 20));
}

TEST_F(AlignmentWindow, AHeldArrowIsOneNudgeStepAndShiftMovesTen) {
    select({2});
    const std::size_t before = undo_count();
    key(Qt::Key_Right, Qt::NoModifier, true, false);
    // Three repeats follow the first press without a release between them. Together they move four
    // pixels, from 10 to 14, yet count as one step.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Right, Qt::NoModifier, true, true);
    }
    key(Qt::Key_Right, Qt::NoModifier, false, false);
    EXPECT_EQ(at(2), QPoint(14, 10));
    EXPECT_EQ(undo_count(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Nudge layer"));

    key(Qt::Key_Down, Qt::ShiftModifier, true, false);
    // The release ends the hold. Without it, the next press could be taken as part of the same
    // nudge.
    key(Qt::Key_Down, Qt::ShiftModifier, false, false);
    EXPECT_EQ(at(2), QPoint(14, 20));
    EXPECT_EQ(undo_count(), before + 2) << "a new press is a new step";

    select({2, 3});
    // With two layers selected one press moves both by a pixel, and the label changes to the
    // plural.
    key(Qt::Key_Left, Qt::NoModifier, true, false);
    key(Qt::Key_Left, Qt::NoModifier, false, false);
    EXPECT_EQ(at(2), QPoint(13, 20));
    EXPECT_EQ(at(3), QPoint(39, 20));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Nudge layers"));
    // The composite follows the nudged squares.
    EXPECT_EQ(canvas.render_document_image().pixelColor(39, 20), QColor(200, 0, 0));

    // The first undo takes back the nudge of both squares, the second the ten pixels down. The
    // third takes back the whole held arrow at once, from 14 to 10.
    harness.trigger(QStringLiteral("edit.undo"));
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(at(2), QPoint(14, 10));
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(at(2), QPoint(10, 10));
}

}  // namespace
}  // namespace velmor::ui
