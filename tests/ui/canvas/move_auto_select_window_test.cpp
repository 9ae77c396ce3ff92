// Move tool clicks and boxes with auto-select on the real main window's
// canvas: the layer or group a click picks in layer and group mode, the
// preference for what is already selected, clipped layers picking a selected
// base, artboards that group mode passes over, the layer-selection box with
// its live highlight, Shift toggles and the click on one of several selected
// layers that either selects it alone or drags them all.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// The fixed size of 10 x 10 makes hits easy to work out: a square at x covers the columns x to x +
// 9. The id goes into the name so that layers can be told apart.
Layer square(std::uint64_t id, int x, int y) {
    Layer layer = test::placed_layer(id, test::solid_rgba8(10, 10, 0, 0, 200), x, y);
    layer.set_name("Square " + std::to_string(id));
    return layer;
}

// 2 at (10, 10); group 10 holding 11 (40, 10) and group 20 holding 21 (70, 10);
// artboard 30 holding 31 (110, 10); base 4 (10, 50) with 5 (12, 52) clipped to it.
Document picking_document() {
    Document document(160, 80, PixelFormat::rgba8());
    // Layers are added from bottom to top, which decides what a click finds where squares overlap.
    document.add_layer(square(2, 10, 10));
    Layer inner(20, "Inner", LayerKind::group);
    // Each group is filled before it is moved into its parent, because the local variable must not
    // be used after the move.
    inner.children().push_back(square(21, 70, 10));
    Layer outer(10, "Outer", LayerKind::group);
    outer.children().push_back(square(11, 40, 10));
    outer.children().push_back(std::move(inner));
    document.add_layer(std::move(outer));
    Layer board(30, "Artboard", LayerKind::group);
    LayerArtboard artboard;
    artboard.bounds = Rect{100, 0, 40, 40};
    // The board is built as an ordinary group and becomes an artboard through this data, so the
    // tests can show that group mode treats it differently from Outer and Inner.
    board.set_artboard(artboard);
    board.children().push_back(square(31, 110, 10));
    document.add_layer(std::move(board));
    document.add_layer(square(4, 10, 50));
    Layer clipped = square(5, 12, 52);
    // Clipping refers to the layer below in the stack, so 5 has to be added directly after its
    // base 4.
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    document.set_active_layer(2);
    return document;
}

struct AutoSelectWindow : testing::Test {
    AutoSelectWindow() : session(harness.add_document(picking_document())), canvas(*session.canvas) {
        // At zoom 2 each document pixel is two widget pixels wide, so the (1, 1) added to
        // positions below aims at the middle of a pixel instead of its edge.
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        harness.window().activate_tool(CanvasTool::Move);
        canvas.set_auto_select_layer(true);
        // The drags here land where the pointer goes; snapping has tests of its own.
        canvas.set_snap_enabled(false);
        canvas.setFocus();
    }
    // Events still queued after the click are processed here, so a test can read the selection as
    // soon as this returns.
    void click(QPoint document_point) {
        const QPoint at = canvas.widget_position(document_point) + QPoint(1, 1);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QPoint at(QPoint document_point) const {
        return canvas.widget_position(document_point) + QPoint(1, 1);
    }
    // The pointer passes through the midpoint, so the canvas sees two moves before the release.
    // QTest::mouseMove takes no modifiers, which means the ones given here travel with the press
    // and the release alone.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(&canvas, Qt::LeftButton, modifiers, at(from));
        QTest::mouseMove(&canvas, at((from + to) / 2));
        QTest::mouseMove(&canvas, at(to));
        QTest::mouseRelease(&canvas, Qt::LeftButton, modifiers, at(to));
        QCoreApplication::processEvents();
    }
    // Sorted so that tests can compare which layers are selected without depending on the order
    // the canvas keeps them in.
    [[nodiscard]] std::vector<std::uint64_t> selected_sorted() const {
        std::vector<std::uint64_t> ids = canvas.selected_layer_ids();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The first id also becomes the active layer, so the list must not be empty.
    void select(const std::vector<std::uint64_t>& ids) { canvas.request_layer_selection(ids, ids.front()); }

    // Keep the harness ahead of the references: members are built in this order, and both refer to
    // objects it provides.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// The clicks are placed to separate the rules. Point (75, 15) is on 21, which lies in 20 inside
// 10, so three answers are possible depending on mode and selection. Point (15, 55) is on both 4
// and the clipped 5 above it, so the selected base decides which is picked.
TEST_F(AutoSelectWindow, AClickPicksTheLayerOrItsGroup) {
    struct Case {
        const char* name;
        MoveAutoSelectTarget mode;
        std::vector<std::uint64_t> selected_before;
        QPoint click;
        std::vector<std::uint64_t> selected_after;
    };
    const Case cases[] = {
        {"layer mode picks the leaf", MoveAutoSelectTarget::Layer, {2}, {75, 15}, {21}},
        {"group mode picks the outermost group", MoveAutoSelectTarget::Group, {2}, {75, 15}, {10}},
        {"a selected inner group is kept", MoveAutoSelectTarget::Group, {20}, {75, 15}, {20}},
        {"a selected leaf stays picked inside its groups", MoveAutoSelectTarget::Group, {11}, {45, 15}, {11}},
        {"an artboard is never the group", MoveAutoSelectTarget::Group, {2}, {115, 15}, {31}},
        {"a clipped layer picks its selected base", MoveAutoSelectTarget::Layer, {4}, {15, 55}, {4}},
        {"a clipped layer over an unselected base is picked", MoveAutoSelectTarget::Layer, {2}, {15, 55}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.set_auto_select_target(c.mode);
        // The selection is set anew for every case because what is already selected influences the
        // pick.
        canvas.request_layer_selection(c.selected_before, c.selected_before.front());
        click(c.click);
        EXPECT_EQ(canvas.selected_layer_ids(), c.selected_after);
    }
}

// The boxes barely reach their targets: the first ends at x 41 while layer 11 begins at 40. The
// group box is dragged upwards, from y 25 to 18, and so also covers a negative height.
TEST_F(AutoSelectWindow, ABoxFromEmptyCanvasSelectsWhatItTouches) {
    struct Case {
        const char* name;
        MoveAutoSelectTarget mode;
        QPoint from;
        QPoint to;
        std::vector<std::uint64_t> selected;
    };
    const Case cases[] = {
        {"a sliver of a layer counts", MoveAutoSelectTarget::Layer, {1, 1}, {41, 12}, {2, 11}},
        {"group mode selects the outer group", MoveAutoSelectTarget::Group, {60, 25}, {72, 18}, {10}},
        {"inside an artboard the layer itself", MoveAutoSelectTarget::Group, {95, 1}, {112, 12}, {31}},
        {"a box over nothing deselects", MoveAutoSelectTarget::Layer, {150, 50}, {158, 78}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.set_auto_select_target(c.mode);
        // Layer 4 lies outside all four boxes. Selecting it first shows that a box replaces the
        // selection and that one over nothing clears it.
        select({4});
        drag(c.from, c.to);
        EXPECT_EQ(selected_sorted(), c.selected);
    }
    // Hidden, transparent and position-locked layers are never touched.
    canvas.set_auto_select_target(MoveAutoSelectTarget::Layer);
    // Each of the three layers is excluded for a different reason, and the box from (1, 1) to (80,
    // 12) crosses them all, so any one that still counted would appear in the result.
    session.document.find_layer(2)->set_visible(false);
    session.document.find_layer(11)->set_lock_flags(kLayerLockPosition);
    session.document.find_layer(21)->set_opacity(0.0f);
    // The layers were changed directly in the document, so the canvas has to be told.
    canvas.document_changed();
    select({4});
    drag({1, 1}, {80, 12});
    EXPECT_TRUE(canvas.selected_layer_ids().empty());
}

TEST_F(AutoSelectWindow, TheBoxHighlightsItsLayersAndEscapeDropsIt) {
    select({4});
    // Press and moves are sent one by one, without a release, because the highlight has to be read
    // while the box is still open.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at({1, 1}));
    QTest::mouseMove(&canvas, at({20, 10}));
    QTest::mouseMove(&canvas, at({45, 15}));
    EXPECT_TRUE(canvas.pointer_gesture_active());
    // A copy is sorted, since the order of the preview ids is not part of the check.
    std::vector<std::uint64_t> preview = canvas.move_layer_selection_preview_ids();
    std::sort(preview.begin(), preview.end());
    EXPECT_EQ(preview, (std::vector<std::uint64_t>{2, 11}));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &escape);
    EXPECT_FALSE(canvas.move_layer_selection_active());
    // The button is still down when Escape ends the box, so this release must not apply it: the
    // selection remains 4, not the highlighted 2 and 11.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at({45, 15}));
    EXPECT_EQ(canvas.selected_layer_ids(), (std::vector<std::uint64_t>{4}));
}

TEST_F(AutoSelectWindow, AClickOnOneOfSeveralSelectedLayersSelectsItAloneAndADragMovesAll) {
    select({2, 4});
    click({15, 15});
    EXPECT_EQ(canvas.selected_layer_ids(), (std::vector<std::uint64_t>{2}));

    select({2, 4});
    // Copied by value before the drag, as the layers' own bounds change with it.
    const Rect two = session.document.find_layer(2)->bounds();
    const Rect four = session.document.find_layer(4)->bounds();
    drag({15, 15}, {25, 20});
    EXPECT_EQ(selected_sorted(), (std::vector<std::uint64_t>{2, 4}));
    // The drag offset is (10, 5). One layer is checked for its x and the other for its y, which
    // together show that both moved.
    EXPECT_EQ(session.document.find_layer(2)->bounds().x, two.x + 10);
    EXPECT_EQ(session.document.find_layer(4)->bounds().y, four.y + 5);

    // Shift toggles: a selected layer leaves, the only one stays (the box's handles are out of the way).
    canvas.set_show_transform_controls(false);
    // After the drag layer 4 covers 20 to 29 by 55 to 64, so (27, 62) is on it and Shift takes it
    // out of the selection.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::ShiftModifier, at({27, 62}));
    EXPECT_EQ(canvas.selected_layer_ids(), (std::vector<std::uint64_t>{2}));
    // Layer 2 is now the sole selected layer and covers (25, 20); a Shift click on it must not
    // leave the selection empty.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::ShiftModifier, at({25, 20}));
    EXPECT_EQ(canvas.selected_layer_ids(), (std::vector<std::uint64_t>{2}));
    // A click on empty canvas deselects.
    click({150, 70});
    EXPECT_TRUE(canvas.selected_layer_ids().empty());
}

TEST_F(AutoSelectWindow, HoveringOutlinesWhatAPressWouldPick) {
    // At (75, 15) the pointer is on 21, but the expected outline joins 11, which starts at x 40,
    // with 21, which ends at x 79, because both belong to the outer group.
    canvas.set_auto_select_target(MoveAutoSelectTarget::Group);
    select({2});
    QTest::mouseMove(&canvas, at({75, 15}));
    // Group mode outlines the whole outer group, inclusive corners in document pixels.
    EXPECT_EQ(canvas.move_hover_outline(), QRect(QPoint(40, 10), QPoint(79, 19)));
    QTest::mouseMove(&canvas, at({150, 70}));
    EXPECT_FALSE(canvas.move_hover_outline().has_value());
    // The selected layer's own box frames it already.
    QTest::mouseMove(&canvas, at({15, 15}));
    EXPECT_FALSE(canvas.move_hover_outline().has_value());
    canvas.set_show_transform_controls(false);
    // Moving to a neighbouring pixel gives the canvas a fresh mouse event, so the outline is
    // worked out again with the controls off.
    QTest::mouseMove(&canvas, at({16, 16}));
    EXPECT_EQ(canvas.move_hover_outline(), QRect(QPoint(10, 10), QPoint(19, 19)));
    // Without auto-select only what a drag would move is outlined.
    canvas.set_auto_select_layer(false);
    // Layer 11 is under the pointer but not selected, and with auto-select off a drag would move
    // the selected layer 2 instead.
    QTest::mouseMove(&canvas, at({45, 15}));
    EXPECT_FALSE(canvas.move_hover_outline().has_value());
    QTest::mouseMove(&canvas, at({14, 14}));
    EXPECT_TRUE(canvas.move_hover_outline().has_value());
}

}  // namespace
}  // namespace velmor::ui
