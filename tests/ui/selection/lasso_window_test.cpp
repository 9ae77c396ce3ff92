// The Lasso and the Polygonal Lasso on the real main window's canvas: drags,
// clicks with Shift snapping, freehand stretches and Backspace, closing on the
// first vertex, double click and Return, Alt turning a drag into a polygon,
// and the selection and undo steps they leave.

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

struct LassoWindow : testing::Test {
    LassoWindow() : session(harness.add_blank_document(64, 48)), canvas(*session.canvas) {
        // At zoom 4 a document pixel covers 4 × 4 widget pixels, so each document point used below
        // has a widget position of its own.
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.setFocus();
    }

    void use(const char* tool) {
        harness.trigger(QString::fromLatin1(tool));
        canvas.setFocus();
    }

    // The extra (1, 1) puts the pointer inside the pixel's 4 × 4 block and not on its corner,
    // where rounding could give the neighbouring pixel.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }

    // The event is delivered before the call returns, so a test can check the canvas on the next
    // line. Here button is the one that changed and buttons are those held afterwards: a press has
    // Left in both, a drag only in buttons, a release only in button and a hover in neither.
    void send(QEvent::Type type, QPoint widget, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF local = widget;
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, at(p), Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void drag_to(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, at(p), Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void hover(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, at(p), Qt::NoButton, Qt::NoButton, modifiers);
    }
    void release(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, at(p), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void click(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(p, modifiers);
        release(p, modifiers);
    }
    // Goes straight to the canvas and can send a press or a release alone, which the test that
    // lets go of Alt needs.
    void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }

    [[nodiscard]] const QRegion& selected() const { return canvas.selected_document_region(); }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(LassoWindow, AFreehandDragSelectsTheTracedAreaAsOneUndoStep) {
    use("tools.lasso");
    // With hard edges a pixel is either selected or not, so the check for partial alpha below has
    // a definite answer.
    canvas.set_selection_antialias(false);
    const std::size_t steps = session.history.undo_states.size();
    press({4, 4});
    for (const QPoint p : {QPoint(30, 4), QPoint(30, 30), QPoint(4, 30)}) {
        drag_to(p);
    }
    EXPECT_FALSE(canvas.has_selection()) << "the selection keeps its old value while drawing";
    release({4, 30});
    EXPECT_TRUE(selected().contains(QPoint(16, 16)));
    EXPECT_TRUE(selected().contains(QPoint(5, 5)));
    EXPECT_FALSE(selected().contains(QPoint(2, 16)));
    EXPECT_FALSE(selected().contains(QPoint(31, 31)));
    EXPECT_FALSE(canvas.selection_has_partial_alpha());
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Lasso"));

    // Anti-aliased, the same outline gives a soft edge; Shift adds to the selection.
    canvas.set_selection_antialias(true);
    // Shift is held from the press on. The triangle lies to the right of the square, so (16, 16)
    // can only remain selected if the new area was added and did not replace the old one.
    press({40, 10}, Qt::ShiftModifier);
    for (const QPoint p : {QPoint(60, 12), QPoint(50, 40)}) {
        drag_to(p, Qt::ShiftModifier);
    }
    release({50, 40}, Qt::ShiftModifier);
    EXPECT_TRUE(selected().contains(QPoint(16, 16)));
    EXPECT_TRUE(selected().contains(QPoint(50, 20)));
    EXPECT_TRUE(canvas.selection_has_partial_alpha());
    // One undo takes back the triangle and leaves the square, so each drag was a step of its own.
    harness.window().undo();
    EXPECT_FALSE(selected().contains(QPoint(50, 20)));
    EXPECT_TRUE(selected().contains(QPoint(16, 16)));
}

TEST_F(LassoWindow, ATinyScribbleDeselects) {
    use("tools.lasso");
    // Something has to be selected first, or there would be nothing for the scribble to deselect.
    // The drag never leaves its pixel, so its outline encloses no area.
    canvas.select_region(QRegion(QRect(40, 30, 10, 10)));
    press({5, 5});
    drag_to({5, 5});
    release({5, 5});
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(session.history.current_label, QStringLiteral("Deselect"));
}

TEST_F(LassoWindow, ShiftSnapsThePolygonsEdgesToEighthTurns) {
    use("tools.polygonal_lasso");
    click({10, 10});
    ASSERT_EQ(canvas.polygon_lasso_vertex_count(), 1);
    // The cases form a chain: each edge starts at the snapped vertex of the one before, so they
    // cannot be reordered. An edge turns diagonal above 22.5 degrees: 4 down for 10 right is 21.8
    // and stays horizontal, 5 down is 26.6. The point is then projected on that direction, so 10
    // and 5 average to 7.5, rounded to 8, and (20, 10) leads to (28, 18).
    const struct {
        const char* name;
        QPoint target;
        QPoint vertex;
    } cases[] = {
        {"10 right and 4 down is horizontal", {20, 14}, {20, 10}},
        {"10 right and 5 down is the diagonal 8, 8", {30, 15}, {28, 18}},
        {"4 left and 10 down is vertical", {24, 28}, {28, 28}},
        {"10 left and 10 up is diagonal", {18, 18}, {18, 18}},
    };
    for (const auto& c : cases) {
        // The hover checks that the rubber band already shows the point which the click will then
        // place.
        hover(c.target, Qt::ShiftModifier);
        EXPECT_EQ(canvas.polygon_lasso_rubber_band_end(), c.vertex) << c.name;
        click(c.target, Qt::ShiftModifier);
        EXPECT_EQ(canvas.polygon_lasso_outline().back(), c.vertex) << c.name;
    }
    // Without Shift the click is taken as it is.
    click({12, 30});
    EXPECT_EQ(canvas.polygon_lasso_outline().back(), QPoint(12, 30));
}

TEST_F(LassoWindow, AClickNearTheFirstVertexClosesOnceThereAreThree) {
    use("tools.polygonal_lasso");
    canvas.set_selection_antialias(false);
    const std::size_t steps = session.history.undo_states.size();
    click({10, 10});
    click({40, 10});
    // With two vertices a click at the start adds a vertex.
    click({10, 10});
    EXPECT_EQ(canvas.polygon_lasso_vertex_count(), 3);
    // Takes back the vertex just added on the start, so the outline is (10, 10), (40, 10) again
    // before the third corner is placed.
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_EQ(canvas.polygon_lasso_vertex_count(), 2);
    click({40, 40});
    // 9 widget pixels away from the first vertex still closes (at zoom 4, 2 pixels right and 1 down from 'at').
    const QPoint near = canvas.widget_position(QPoint(10, 10)) + QPoint(5, 4);
    send(QEvent::MouseButtonPress, near, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, near, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(canvas.polygon_lasso_vertex_count(), 0);
    // The triangle has its corners at (10, 10), (40, 10) and (40, 40). (35, 20) is above the
    // slanted edge and inside, (12, 35) is below it and outside.
    EXPECT_TRUE(selected().contains(QPoint(35, 20)));
    EXPECT_FALSE(selected().contains(QPoint(12, 35)));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Polygonal Lasso"));
    // The clicks and the Delete leave no steps of their own; only the closed polygon does.
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
}

TEST_F(LassoWindow, BackspaceRemovesAWholeFreehandStretchAndEscapeCancels) {
    use("tools.polygonal_lasso");
    click({10, 10});
    // The press without Alt places the vertex (20, 10). The moves with Alt then record a freehand
    // stretch from there, and the release adds its last point.
    press({20, 10});
    for (const QPoint p : {QPoint(22, 14), QPoint(24, 18), QPoint(26, 22)}) {
        drag_to(p, Qt::AltModifier);
    }
    release({28, 26}, Qt::AltModifier);
    EXPECT_EQ(canvas.polygon_lasso_outline(),
              (QList<QPoint>{{10, 10}, {20, 10}, {22, 14}, {24, 18}, {26, 22}, {28, 26}}));
    // The outline has six points but only three vertices, (10, 10), (20, 10) and (28, 26), because
    // a stretch counts as one. That is why a single Backspace removes four points.
    EXPECT_EQ(canvas.polygon_lasso_vertex_count(), 3);
    // As a person types it: the window's shortcuts first.
    QTest::keyClick(&canvas, Qt::Key_Backspace);
    EXPECT_EQ(canvas.polygon_lasso_outline(), (QList<QPoint>{{10, 10}, {20, 10}}));
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(canvas.polygon_lasso_vertex_count(), 0);
    EXPECT_FALSE(canvas.has_selection());
}

TEST_F(LassoWindow, DoubleClickAndReturnFinish) {
    use("tools.polygonal_lasso");
    canvas.set_selection_antialias(false);
    click({10, 10});
    click({40, 10});
    click({40, 40});
    // With this fourth corner the outline is a square from 10 to 40, and (30, 30) is well inside.
    // In the triangle of the first three clicks it would lie right on the slanted edge.
    QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, at({10, 40}));
    EXPECT_EQ(canvas.polygon_lasso_vertex_count(), 0);
    EXPECT_TRUE(selected().contains(QPoint(30, 30)));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Polygonal Lasso"));

    // (18, 12) is inside the first square too, so without clearing, the last check would pass even
    // if Return did nothing.
    canvas.clear_selection();
    click({10, 10});
    click({20, 10});
    click({20, 20});
    // Return joins (20, 20) back to (10, 10) without a click on the start, and (18, 12) lies on
    // the inner side of that edge.
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_TRUE(selected().contains(QPoint(18, 12)));
}

TEST_F(LassoWindow, ALassoDragReleasedWithAltGoesOnAsAPolygon) {
    use("tools.lasso");
    canvas.set_selection_antialias(false);
    press({10, 10});
    drag_to({30, 10});
    drag_to({30, 20});
    // Alt at the moment of release keeps the outline open. The points of the drag stay in it, and
    // the release point becomes its end, from which the next click goes on.
    release({30, 30}, Qt::AltModifier);
    EXPECT_EQ(canvas.polygon_lasso_outline(), (QList<QPoint>{{10, 10}, {30, 10}, {30, 20}, {30, 30}}));
    click({10, 30}, Qt::AltModifier);
    EXPECT_EQ(canvas.polygon_lasso_outline().back(), QPoint(10, 30));
    // Letting Alt go with the button up finishes it under the freehand tool's name.
    key(QEvent::KeyRelease, Qt::Key_Alt);
    EXPECT_EQ(canvas.polygon_lasso_vertex_count(), 0);
    EXPECT_TRUE(selected().contains(QPoint(20, 20)));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Lasso"));
}

}  // namespace
}  // namespace velmor::ui
