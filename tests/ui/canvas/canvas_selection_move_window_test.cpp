// Moving the selection on the real main window's canvas: drags inside the
// selection with a selection tool and arrow nudges, merged into one "Move
// Selection" step that undo and redo restore; clicks that deselect; the
// modifiers and modes that start a new gesture instead; clipping at the
// canvas edge, soft selections that stay soft only while partly selected,
// and the outline cache that shifts instead of tracing again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <vector>

#include "core/model/document.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Drives the canvas with synthetic mouse and key events and reads the result back from the widget
// and the session's undo history. sendEvent delivers at once, so a test can check the state
// between press, move and release without running an event loop.
struct SelectionMoveWindow : testing::Test {
    // The zoom comes before the centring, since the centred position depends on the size on
    // screen. at() counts on zoom 2 as well: there a document pixel is two widget pixels wide, and
    // its step of (1, 1) stays inside.
    SelectionMoveWindow() : session(harness.add_blank_document(100, 80)), canvas(*session.canvas) {
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        canvas.set_tool(CanvasTool::Marquee);
        canvas.setFocus();
    }

    // The widget point inside document pixel p at zoom 2.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }

    // In Qt, button is the one that changed and buttons are those held afterwards. A press
    // therefore passes left and left, a move none and left, a release left and none.
    void send(QEvent::Type type, QPoint widget, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF local = widget;
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, at(p), Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void move(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, at(p), Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, at(p), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Passing through the midpoint gives the canvas a position that is not the final one. The
    // result must depend on the end point, not on the sum of the offsets seen on the way.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(from, modifiers);
        move((from + to) / 2, modifiers);
        move(to, modifiers);
        release(to, modifiers);
    }
    // A new QKeyEvent starts out accepted and QWidget's default handler ignores it, so true means
    // that a widget took the key.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&canvas, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(&canvas, &up);
        return down.isAccepted();
    }

    // A marquee selection of the rectangle, as a person drags it.
    void select(QRect rect) {
        // With the old selection gone, the press starts a new marquee even where that selection
        // lay. QRect's bottomRight is the last pixel inside, (29, 19) for QRect(10, 10, 20, 10),
        // and the marquee includes both end pixels, so the drag yields the same rectangle.
        canvas.clear_selection();
        drag(rect.topLeft(), rect.bottomRight());
        ASSERT_EQ(canvas.selected_document_region(), QRegion(rect));
    }

    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    // The order matters: members are initialised as declared, and session is obtained from the
    // harness and canvas from session.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(SelectionMoveWindow, DragsAndNudgesAreOneMoveSelectionStep) {
    select(QRect(10, 10, 20, 10));
    const std::size_t steps = undo_count();

    // The offset is (25, 20) - (15, 15) = (10, 5), which takes the corner from (10, 10) to (20,
    // 15). The stored marquee shape has to travel with the region.
    drag({15, 15}, {25, 20});
    EXPECT_EQ(canvas.selected_document_region(), QRegion(20, 15, 20, 10));
    ASSERT_TRUE(canvas.active_marquee_shape().has_value());
    EXPECT_EQ(canvas.active_marquee_shape()->rect, QRect(20, 15, 20, 10));
    EXPECT_FALSE(canvas.selection_move_active());
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Move Selection"));

    // The drag adds (5, 0) and the keys add (1, 0), (0, 10) with Shift and (-1, 0), so (20, 15)
    // becomes (25, 25). The count stays at steps + 1, because a run of drags and nudges extends
    // the same step.
    drag({25, 20}, {30, 20});
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(key(Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(canvas.selected_document_region(), QRegion(25, 25, 20, 10));
    EXPECT_EQ(canvas.active_marquee_shape()->rect, QRect(25, 25, 20, 10));
    EXPECT_EQ(undo_count(), steps + 1);

    // A single undo goes back past both drags and all three nudges; redo jumps to the end of the
    // run.
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(canvas.selected_document_region(), QRegion(10, 10, 20, 10));
    ASSERT_TRUE(canvas.active_marquee_shape().has_value());
    EXPECT_EQ(canvas.active_marquee_shape()->rect, QRect(10, 10, 20, 10));
    harness.trigger(QStringLiteral("edit.redo"));
    EXPECT_EQ(canvas.selected_document_region(), QRegion(25, 25, 20, 10));

    // A marquee drag between runs keeps them apart.
    select(QRect(50, 50, 5, 5));
    const std::size_t after_marquee = undo_count();
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(canvas.selected_document_region(), QRegion(50, 48, 5, 5));
    EXPECT_EQ(undo_count(), after_marquee + 1);
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(canvas.selected_document_region(), QRegion(50, 50, 5, 5));
}

TEST_F(SelectionMoveWindow, ArrowsMoveOnlyWithASelectionToolAndPlainOrShiftKeys) {
    select(QRect(10, 10, 20, 10));
    struct Case {
        const char* name;
        CanvasTool tool;
        Qt::KeyboardModifiers modifiers;
        int key;
        QPoint moved;
    };
    // The rows act on the same selection in turn, so their order counts: its corner goes (10, 10),
    // (11, 10), (11, 0), (10, 0), (10, 1) and then stays. Shift+Up uses up exactly the 10 rows
    // above it; starting any higher, the selection would be clipped and no longer match the
    // translated rectangle.
    const std::vector<Case> cases = {
        {"marquee right", CanvasTool::Marquee, Qt::NoModifier, Qt::Key_Right, {1, 0}},
        {"ellipse shift up", CanvasTool::EllipticalMarquee, Qt::ShiftModifier, Qt::Key_Up, {0, -10}},
        {"lasso left", CanvasTool::Lasso, Qt::NoModifier, Qt::Key_Left, {-1, 0}},
        {"wand down", CanvasTool::MagicWand, Qt::NoModifier, Qt::Key_Down, {0, 1}},
        {"marquee with control", CanvasTool::Marquee, Qt::ControlModifier, Qt::Key_Right, {0, 0}},
        {"marquee with alt", CanvasTool::Marquee, Qt::AltModifier, Qt::Key_Right, {0, 0}},
        {"brush", CanvasTool::Brush, Qt::NoModifier, Qt::Key_Right, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.set_tool(c.tool);
        const QRect before = canvas.selected_document_region().boundingRect();
        key(c.key, c.modifiers);
        EXPECT_EQ(canvas.selected_document_region(), QRegion(before.translated(c.moved)));
    }
    // A tool that does nudge is chosen again, so that the missing selection is what stops the key.
    canvas.set_tool(CanvasTool::Marquee);
    canvas.clear_selection();
    const std::size_t steps = undo_count();
    key(Qt::Key_Right);
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(undo_count(), steps);
}

TEST_F(SelectionMoveWindow, AClickInsideTheSelectionDeselects) {
    select(QRect(10, 10, 20, 10));
    const std::size_t steps = undo_count();
    // The press alone already starts a move, and the release decides what it was. Without movement
    // in between it becomes a click, which drops the selection as one undoable step.
    press({15, 15});
    EXPECT_TRUE(canvas.selection_move_active());
    release({15, 15});
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Deselect"));
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(canvas.selected_document_region(), QRegion(10, 10, 20, 10));
}

TEST_F(SelectionMoveWindow, ModifiersAndModesStartANewGestureInsteadOfAMove) {
    const QRect base(10, 10, 20, 10);
    struct Case {
        const char* name;
        SelectionMode mode;
        Qt::KeyboardModifiers modifiers;
        QRegion expected;
    };
    // What a marquee from (15, 15) to (40, 25) covers with both end pixels included: 40 - 15 + 1 =
    // 26 wide and 25 - 15 + 1 = 11 high. In the last row the same drag is a move by (25, 10).
    const QRegion shape(QRect(15, 15, 26, 11));
    const std::vector<Case> cases = {
        {"shift adds", SelectionMode::New, Qt::ShiftModifier, QRegion(base).united(shape)},
        {"alt subtracts", SelectionMode::New, Qt::AltModifier, QRegion(base).subtracted(shape)},
        {"add mode", SelectionMode::Add, Qt::NoModifier, QRegion(base).united(shape)},
        {"plain moves", SelectionMode::New, Qt::NoModifier, QRegion(base.translated(25, 10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // select draws with a plain drag, so the base is made in New mode for all rows and c.mode
        // applies to the tested drag.
        canvas.set_selection_mode(SelectionMode::New);
        select(base);
        canvas.set_selection_mode(c.mode);
        drag({15, 15}, {40, 25}, c.modifiers);
        // An empty xor compares pixels, however the two regions are split into rectangles.
        EXPECT_EQ(canvas.selected_document_region().xored(c.expected), QRegion());
    }
    canvas.set_selection_mode(SelectionMode::New);
}

TEST_F(SelectionMoveWindow, MovingAcrossTheCanvasEdgeClipsAndRetracesOnlyThen) {
    select(QRect(10, 10, 20, 10));
    (void)canvas.selection_outline_screen_paths();
    // The outline is traced when its paths are asked for, so they are requested once before this
    // count is read and again before the later checks of it.
    const int traced = canvas.selection_outline_trace_count();
    press({15, 15});
    move({40, 20});
    EXPECT_EQ(canvas.selected_document_region(), QRegion(35, 15, 20, 10));
    EXPECT_EQ(canvas.selection_outline_screen_paths().outline.boundingRect(),
              QRectF(QPointF(35, 15) * 2.0 + canvas.pan(), QSizeF(40, 20)));
    move({50, 22});
    (void)canvas.selection_outline_screen_paths();
    EXPECT_EQ(canvas.selection_outline_trace_count(), traced);  // shifted, not traced

    move({90, 20});  // 75 to the right: past the right edge
    // Shifted by 75 the selection would span x 85 to 104, but the canvas ends at 99, so 15 of the
    // 20 columns remain. The clipped outline has a different form, which a shifted copy can't
    // supply.
    EXPECT_EQ(canvas.selected_document_region(), QRegion(85, 15, 15, 10));
    (void)canvas.selection_outline_screen_paths();
    EXPECT_EQ(canvas.selection_outline_trace_count(), traced + 1);
    move({20, 20});  // back inside: traced once, then shifted again
    // All 20 columns return, because the offset (5, 5) applies to the selection as it was at the
    // press and not to the clipped one.
    EXPECT_EQ(canvas.selected_document_region(), QRegion(15, 15, 20, 10));
    (void)canvas.selection_outline_screen_paths();
    move({22, 21});
    EXPECT_EQ(canvas.selection_outline_screen_paths().outline.boundingRect(),
              QRectF(QPointF(17, 16) * 2.0 + canvas.pan(), QSizeF(40, 20)));
    EXPECT_EQ(canvas.selection_outline_trace_count(), traced + 2);

    move({95, 20});
    release({95, 20});
    EXPECT_EQ(canvas.selected_document_region(), QRegion(90, 15, 10, 10));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Move Selection"));
}

TEST_F(SelectionMoveWindow, ASoftSelectionStaysSoftWhileItsClippedMaskIsPartlySelected) {
    // Five columns of coverage 100, then fifteen fully selected.
    QImage mask(20, 10, QImage::Format_Grayscale8);
    mask.fill(255);
    for (int y = 0; y < 10; ++y) {
        std::fill(mask.scanLine(y), mask.scanLine(y) + 5, uchar(100));
    }
    struct Case {
        const char* name;
        int dx;
        bool soft;
    };
    // Moved by 6 all columns stay. By -13 the mask starts at x -3, so three of its five soft
    // columns are cut off and two remain. By -17 it starts at x -7, which removes all five and two
    // full ones.
    for (const Case& c : std::vector<Case>{{"inside", 6, true}, {"three cut off", -13, true}, {"all soft cut off", -17, false}}) {
        SCOPED_TRACE(c.name);
        canvas.set_selection_from_mask(QRegion(10, 10, 20, 10), QRect(10, 10, 20, 10), mask);
        ASSERT_TRUE(canvas.selection_has_partial_alpha());
        press({20, 15});
        move({20 + c.dx, 15});
        EXPECT_EQ(canvas.selection_has_partial_alpha(), c.soft);
        release({20 + c.dx, 15});
        EXPECT_EQ(canvas.selection_has_partial_alpha(), c.soft);
        const QRect expected = QRect(10 + c.dx, 10, 20, 10).intersected(QRect(0, 0, 100, 80));
        EXPECT_EQ(canvas.selected_document_region().boundingRect(), expected);
        EXPECT_EQ(canvas.selection_alpha_at(QPoint(expected.right(), 12)), 255);
        // Once the soft columns are gone the left edge is fully selected, so the value 100 is
        // expected in the soft rows alone.
        if (c.soft) {
            EXPECT_EQ(canvas.selection_alpha_at(QPoint(expected.left(), 12)), 100);
        }
    }
}

TEST_F(SelectionMoveWindow, EscapeDuringAMovePutsTheSelectionBack) {
    select(QRect(10, 10, 20, 10));
    const std::size_t steps = undo_count();
    press({15, 15});
    move({35, 30});
    EXPECT_EQ(canvas.selected_document_region(), QRegion(30, 25, 20, 10));
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.selection_move_active());
    EXPECT_EQ(canvas.selected_document_region(), QRegion(10, 10, 20, 10));
    // The button is still down after Escape. Its release must neither finish the cancelled move
    // nor count as a click that deselects.
    release({35, 30});
    EXPECT_EQ(canvas.selected_document_region(), QRegion(10, 10, 20, 10));
    EXPECT_EQ(undo_count(), steps);
}

TEST_F(SelectionMoveWindow, BelowZoomOneAVisibleSelectionMovesWithoutTracing) {
    // No marquee shape, so no resize handle covers the small outline on screen.
    canvas.select_region(QRegion(10, 10, 60, 40));
    canvas.set_zoom(0.5);
    canvas.center_document_in_view();
    (void)canvas.selection_outline_screen_paths();
    const int traced = canvas.selection_outline_trace_count();
    const QRectF start = canvas.selection_outline_screen_paths().outline.boundingRect();
    // The (1, 1) step of at() would skip two document pixels at this zoom, so the plain widget
    // position is used.
    const auto widget = [this](QPoint p) { return canvas.widget_position(p); };
    send(QEvent::MouseButtonPress, widget({30, 30}), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, widget({50, 38}), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(canvas.selection_move_active());
    // One widget pixel spans two document pixels here, so the offset is read back instead of
    // assumed. A null offset would let the comparisons below pass without a move.
    const QPoint offset = canvas.selected_document_region().boundingRect().topLeft() - QPoint(10, 10);
    ASSERT_FALSE(offset.isNull());
    EXPECT_EQ(canvas.selection_outline_screen_paths().outline.boundingRect(),
              start.translated(QPointF(offset) * 0.5));
    EXPECT_EQ(canvas.selection_outline_trace_count(), traced);
    send(QEvent::MouseButtonRelease, widget({50, 38}), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(canvas.selected_document_region(), QRegion(QRect(10, 10, 60, 40).translated(offset)));
}

}  // namespace
}  // namespace velmor::ui
