// The Move tool's transform box on the real main window's canvas: what it
// frames and when it shows, presses on its handles that resize, distort, skew
// and add perspective as one committed step, its cursors, the reference point
// geometry, session nudges and the Move drag readout.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Handle = CanvasWidget::TransformHandle;
using Kind = CanvasWidget::TransformDragKind;

// White background 1 and layer 2: 100 × 80 at (50, 40), red only in its
// 60 × 40 middle from (70, 60).
Document box_document() {
    Document document(240, 200, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(240, 200, 255, 255, 255)));
    PixelBuffer pixels(100, 80, PixelFormat::rgba8());
    // The loops use layer coordinates. With the layer at (50, 40), columns 20 to 79 become 70 to
    // 129 in the document and rows 20 to 59 become 60 to 99, which is the box of 60 × 40 at (70,
    // 60) that the tests expect.
    for (int y = 20; y < 60; ++y) {
        const auto row = pixels.row(y);
        for (int x = 20; x < 80; ++x) {
            // A row is a run of bytes with four per pixel, so x * 4 is red and x * 4 + 3 is alpha.
            // Pixels outside the loops stay transparent and therefore outside the box.
            row[x * 4] = 255;
            row[x * 4 + 3] = 255;
        }
    }
    document.add_layer(test::placed_layer(2, std::move(pixels), 50, 40));
    document.set_active_layer(2);
    return document;
}

struct MoveTransformBox : testing::Test {
    MoveTransformBox() : session(harness.add_document(box_document())), canvas(*session.canvas) {
        harness.window().activate_tool(CanvasTool::Move);
        // At zoom 1 widget and document distances are equal, which lets the tests add document
        // offsets directly to widget points.
        canvas.set_zoom(1.0);
        canvas.center_document_in_view();
        canvas.set_snap_enabled(false);
        // Set explicitly so that the modifier tests do not depend on a default or a stored
        // preference.
        canvas.set_shift_keeps_transform_aspect(true);
        canvas.request_layer_selection({2}, 2);
        canvas.setFocus();
    }

    // Delivers the event synchronously with the given buttons and modifiers, so session state can
    // be read straight after each press, move or release.
    void send(QEvent::Type type, QPointF widget, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(type, widget, canvas.mapToGlobal(widget), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void move(QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    // Reports no button as held, which is what separates a hover from the drag sent by move.
    void hover(QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::NoButton, modifiers);
    }
    // Also runs queued events, so work posted by the commit is finished before a test looks at the
    // layers.
    void release(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
        QCoreApplication::processEvents();
    }
    // Sends the key press straight to the canvas, without a matching release.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    [[nodiscard]] QPointF at(QPointF document_point) const { return canvas.widget_position_f(document_point); }
    // Returns a reference to the canvas's own session, so values change as a gesture goes on; copy
    // what has to be compared later.
    [[nodiscard]] const CanvasWidget::FreeTransformSession& s() const { return canvas.free_transform_session(); }
    // The full layer rectangle including transparent margins, unlike the transform box, which
    // frames the opaque pixels. The id must exist, as the result is not checked for null.
    [[nodiscard]] Rect bounds(std::uint64_t id) const { return canvas.document()->find_layer(id)->bounds(); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    // Keep the harness first, since the session and canvas references are bound to objects it
    // provides.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// Anchors 0 to 8 run row by row from the top left, and offsets are half the size in each
// direction. Anchor 5 is the third column of the middle row, giving (50, 0). Values outside that
// range, here 9 and -1, count as the centre.
TEST(MoveTransformBoxGeometry, ReferencePointOffsetsAndARotatedReference) {
    const QSizeF size(100, 50);
    const struct {
        int anchor;
        QPointF offset;
    } cases[] = {{0, {-50, -25}}, {1, {0, -25}}, {2, {50, -25}}, {3, {-50, 0}}, {4, {0, 0}}, {5, {50, 0}},
                 {6, {-50, 25}},  {7, {0, 25}},  {8, {50, 25}},  {9, {0, 0}},   {-1, {0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchor);
        EXPECT_EQ(anchor_offset_from_center(size, c.anchor), c.offset);
    }
}

TEST_F(MoveTransformBox, TheBoxFramesTheOpaquePixelsOrTheirSelectedPart) {
    ASSERT_TRUE(canvas.move_transform_controls_rect());
    EXPECT_EQ(*canvas.move_transform_controls_rect(), QRectF(70, 60, 60, 40));
    // The region begins at x 100 and cuts the box, which runs from 70 to 130, down to a width of
    // 30. It extends beyond the box on the other sides, so the height is unchanged.
    canvas.select_region(QRegion(100, 0, 200, 200));
    ASSERT_TRUE(canvas.move_transform_controls_rect());
    EXPECT_EQ(*canvas.move_transform_controls_rect(), QRectF(100, 60, 30, 40));
    // An empty region removes the selection, so the checks below start from the whole box again.
    canvas.select_region(QRegion());

    // View > Extras off hides the box; the rectangle regardless of showing stays.
    canvas.set_extras_visible(false);
    EXPECT_FALSE(canvas.move_transform_controls_rect());
    EXPECT_TRUE(canvas.move_transform_target_rect());
    canvas.set_extras_visible(true);
    canvas.set_show_transform_controls(false);
    EXPECT_FALSE(canvas.move_transform_controls_rect());
    EXPECT_TRUE(canvas.move_transform_target_rect());
    canvas.set_show_transform_controls(true);

    // A position-locked layer has no box.
    session.document.find_layer(2)->set_lock_flags(kLayerLockPosition);
    // The lock flags are written directly to the layer, so the canvas must be told before it is
    // asked for the box.
    canvas.document_changed();
    EXPECT_FALSE(canvas.move_transform_controls_rect());
    // Unlocked again so that the tool change below is the one reason left for the box to be
    // missing.
    session.document.find_layer(2)->set_lock_flags(0);
    canvas.document_changed();

    // Other tools show none.
    harness.window().activate_tool(CanvasTool::Brush);
    EXPECT_FALSE(canvas.move_transform_controls_rect());
}

TEST_F(MoveTransformBox, TheReferencePositionTurnsWithTheBox) {
    // Point 8 is the bottom right corner, offset (50, 25) from the centre of the rectangle. Turned
    // by 90 degrees the offset becomes (-25, 50), and added to the centre (50, 25) it gives (25,
    // 75).
    canvas.set_transform_reference_point(8);
    const QPointF p = canvas.transform_reference_position(QRectF(0, 0, 100, 50), 90.0);
    // The rotation goes through floating point, so the result is compared with a small tolerance.
    EXPECT_NEAR(p.x(), 25.0, 1e-9);
    EXPECT_NEAR(p.y(), 75.0, 1e-9);
    // Without a session the options state reads the Move tool's box.
    const std::optional<CanvasWidget::TransformControlsState> state = canvas.transform_controls_state();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->session_active);
    // Still point 8, now on the unrotated box from (70, 60) with size 60 × 40: its bottom right
    // corner is (130, 100).
    EXPECT_EQ(state->reference_position, QPointF(130, 100));
    EXPECT_EQ(state->scale_percent, QPointF(100, 100));
}

TEST_F(MoveTransformBox, ACornerDragOfTheBoxResizesAsOneCommittedStep) {
    // The bottom right corner of the box, whose opposite corner at (70, 60) should stay fixed
    // during the drag.
    const QPointF corner = at(QPointF(130, 100));
    EXPECT_EQ(static_cast<int>(canvas.transform_handle_at(corner, *canvas.move_transform_controls_rect(), 0.0,
                                                          CanvasWidget::TransformHitZones::Full)),
              static_cast<int>(Handle::BottomRight));
    press(corner);
    // The press alone must open the session, since s() is read from here on.
    ASSERT_TRUE(canvas.free_transform_active());
    EXPECT_TRUE(s().move_box_mode);
    EXPECT_FALSE(canvas.move_transform_controls_rect()) << "the session draws its own box";
    move(corner + QPointF(30, 20));
    // Dragging by (30, 20) adds to the size while the top left stays: 60 + 30 = 90 and 40 + 20 =
    // 60.
    EXPECT_EQ(s().rect, QRectF(70, 60, 90, 60));
    release(corner + QPointF(30, 20));
    EXPECT_FALSE(canvas.free_transform_active());
    // Opening the session, dragging and committing on release add up to one undo state.
    EXPECT_EQ(undo_count(), 1U);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Free Transform"));
    // Committed layer bounds are whole pixels and are given one pixel of slack. The expected right
    // edge is 70 + 90 = 160 and the bottom edge 60 + 60 = 120.
    const Rect b = bounds(2);
    EXPECT_NEAR(b.x, 70, 1);
    EXPECT_NEAR(b.x + b.width, 160, 1);
    EXPECT_NEAR(b.y + b.height, 120, 1);
    // The box follows the new pixels.
    ASSERT_TRUE(canvas.move_transform_controls_rect());
    EXPECT_NEAR(canvas.move_transform_controls_rect()->right(), 160, 1);
}

// The handles are the top left corner, the middle of the right edge and the middle of the top
// edge, so each modifier combination is tried on the kind of handle it applies to.
TEST_F(MoveTransformBox, ModifiedHandleDragsDistortSkewAndAddPerspective) {
    const struct {
        const char* name;
        QPointF handle;  // document point
        Qt::KeyboardModifiers modifiers;
        Kind kind;
        QPointF drag;
    } cases[] = {
        {"Ctrl on a corner", {70, 60}, Qt::ControlModifier, Kind::DistortCorner, {10, 6}},
        {"Ctrl+Shift+Alt on a corner",
         {70, 60},
         Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier,
         Kind::PerspectiveCorner,
         {10, 0}},
        {"Ctrl on an edge", {130, 80}, Qt::ControlModifier, Kind::DistortEdge, {8, 4}},
        {"Ctrl+Shift on an edge", {100, 60}, Qt::ControlModifier | Qt::ShiftModifier, Kind::SkewEdge, {12, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t steps = undo_count();
        const QPointF from = at(c.handle);
        press(from, c.modifiers);
        ASSERT_TRUE(canvas.free_transform_active());
        // Read after the press and before any move, so the modifiers held at the press must
        // already have settled the kind of drag.
        EXPECT_EQ(static_cast<int>(s().drag_kind), static_cast<int>(c.kind));
        move(from + c.drag, c.modifiers);
        // Has to be asked before the release, which commits and ends the session.
        EXPECT_TRUE(canvas.transform_is_distorted());
        release(from + c.drag, c.modifiers);
        EXPECT_FALSE(canvas.free_transform_active());
        EXPECT_EQ(undo_count(), steps + 1);
        // Undoing returns the layer to its first shape, so the fixed handle points in the table
        // remain valid for the next case.
        harness.trigger(QStringLiteral("edit.undo"));
        EXPECT_EQ(bounds(2), (Rect{50, 40, 100, 80}));
    }
}

// The handle cursor is reached in two ways: through real hover events, and by a direct call that
// passes the modifiers without a mouse event.
TEST_F(MoveTransformBox, HandleCursorsFollowTheModifiers) {
    const QPointF corner = at(QPointF(70, 60));
    hover(corner);
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_TRUE(canvas.apply_move_box_handle_cursor(corner, Qt::ControlModifier));
    // The modifiers given to the call above are remembered as the hover's modifiers.
    EXPECT_EQ(canvas.transform_hover_modifiers(), Qt::KeyboardModifiers(Qt::ControlModifier));
    EXPECT_NE(canvas.cursor().shape(), Qt::SizeFDiagCursor) << "the distort gesture cursor";
    const QPointF edge = at(QPointF(130, 80));
    hover(edge);
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeHorCursor);
    // The centre of the box is on no handle, so the function reports that it set no handle cursor.
    EXPECT_FALSE(canvas.apply_move_box_handle_cursor(at(QPointF(100, 80)), Qt::NoModifier)) << "inside";
    // With the extras hidden there is no box, and the corner that had a cursor above is no longer
    // a handle.
    canvas.set_extras_visible(false);
    EXPECT_FALSE(canvas.apply_move_box_handle_cursor(corner, Qt::NoModifier));
}

TEST_F(MoveTransformBox, TenNudgesUndoInOneStepAndADragSeparatesRuns) {
    canvas.request_layer_selection({2}, 2);
    // Opened directly rather than through a handle, so the session stays open across the nudges
    // and the drag instead of being committed on release.
    ASSERT_TRUE(canvas.begin_free_transform());
    // A copy, because s() refers to the live session and its rectangle moves with every nudge.
    const QRectF start = s().rect;
    for (int i = 0; i < 10; ++i) {
        key(Qt::Key_Right);
    }
    EXPECT_EQ(s().rect, start.translated(10, 0));
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 1);
    // With Shift a nudge moves by ten pixels. It continues the same run of nudges, so the step
    // count stays at one.
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(s().rect, start.translated(10, 10));
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 1);
    // The centre is away from the handles, so this drag moves the box instead of resizing it.
    const QPointF inside = at(s().rect.center());
    press(inside);
    move(inside + QPointF(5, 0));
    release(inside + QPointF(5, 0));
    key(Qt::Key_Left);
    // Three steps: the first run of eleven nudges, the drag, and the left nudge, which starts a
    // new run because the drag came between.
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 3);
    // The first call takes back the left nudge and the second the drag, leaving the offset (10,
    // 10) of the first run.
    ASSERT_TRUE(canvas.undo_transform_session_step());
    ASSERT_TRUE(canvas.undo_transform_session_step());
    EXPECT_EQ(s().rect, start.translated(10, 10));
    // One more call removes all eleven nudges of the first run at once.
    ASSERT_TRUE(canvas.undo_transform_session_step());
    EXPECT_EQ(s().rect, start);
    // Session steps are kept apart from the document's history, so cancelling leaves the document
    // without a single undo state.
    key(Qt::Key_Escape);
    EXPECT_EQ(undo_count(), 0U);
}

TEST_F(MoveTransformBox, AMoveDragShowsItsOffsetBesideThePointer) {
    canvas.set_show_transform_drag_values(true);
    // Point 0 is the top left corner of the box, (70, 60), and the position in the readout is
    // measured there.
    canvas.set_transform_reference_point(0);
    const QPointF inside = at(QPointF(100, 80));
    press(inside);
    // Two moves with different offsets: the readout has to show the total from the press, (12,
    // -3), not the last change of (2, -3).
    move(inside + QPointF(10, 0));
    move(inside + QPointF(12, -3));
    const auto readout = canvas.transform_drag_readout();
    ASSERT_TRUE(readout);
    // The lines are indexed next, so a wrong count must stop the test.
    ASSERT_EQ(readout->first.size(), 2);
    // The reference point plus the offset: 70 + 12 = 82 and 60 - 3 = 57. The expected text is
    // built with the same translation and number formatting calls, so it does not hard-code their
    // output.
    EXPECT_EQ(readout->first[0],
              CanvasWidget::tr("X: %1  Y: %2").arg(format_pixels(82, 0, false), format_pixels(57, 0, false)));
    EXPECT_EQ(
        readout->second,
        QStringList{CanvasWidget::tr("X: %1  Y: %2").arg(format_pixels(12, 0, true), format_pixels(-3, 0, true))});
    release(inside + QPointF(12, -3));
    // The readout belongs to the drag and must be gone once the button is released.
    EXPECT_FALSE(canvas.transform_drag_readout());
}

}  // namespace
}  // namespace velmor::ui
