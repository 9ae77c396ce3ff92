// Distort, skew and perspective drags of a Free Transform box on the real
// main window's canvas, the Edit > Transform mode commands, the quad's hit
// test, the options state with the rotate and flip commands, the undo steps
// inside a session, the drag readout and commands that commit a running
// transform before they read the document.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>

#include <cmath>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Handle = CanvasWidget::TransformHandle;
using Kind = CanvasWidget::TransformDragKind;
using Quad = CanvasWidget::TransformQuad;

// White background 1 and a red 100 × 80 layer 2 at (50, 40).
Document distort_document() {
    Document document(200, 160, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(200, 160, 255, 255, 255)));
    // The layer spans x 50 to 150 and y 40 to 120, with its centre at (100, 80). The tests use
    // these corners and this centre as literal points, so moving or resizing the layer changes
    // their expected numbers.
    document.add_layer(test::placed_layer(2, test::solid_rgba8(100, 80, 255, 0, 0), 50, 40));
    document.set_active_layer(2);
    return document;
}

// Equal within rounding of the widget-to-document mapping.
testing::AssertionResult near(QPointF got, QPointF expected) {
    // The tolerance is absolute, 1e-6 on either axis. QPointF's own == is much tighter, and a
    // point that went through the widget mapping and back can miss it by a rounding error.
    if (std::abs(got.x() - expected.x()) <= 1e-6 && std::abs(got.y() - expected.y()) <= 1e-6) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << got.x() << ", " << got.y() << ") is not (" << expected.x() << ", "
                                       << expected.y() << ")";
}

struct FreeTransformDistort : testing::Test {
    FreeTransformDistort() : session(harness.add_document(distort_document())), canvas(*session.canvas) {
        // At zoom 1.0 a pointer move of 10 widget pixels is a move of 10 document units, which
        // lets the tests add document-sized deltas to widget points. With snapping off, a drag
        // ends exactly where the pointer does.
        canvas.set_zoom(1.0);
        canvas.center_document_in_view();
        canvas.set_snap_enabled(false);
        // Shift keeps the aspect, so plain corner drags resize freely.
        canvas.set_shift_keeps_transform_aspect(true);
        canvas.setFocus();
    }

    void open(TransformDistortMode mode = TransformDistortMode::Free) {
        canvas.request_layer_selection({2}, 2);
        // A failing ASSERT leaves this helper, not the test that called it. The test then carries
        // on without a session, so read the first failure it reports.
        ASSERT_TRUE(canvas.begin_free_transform_mode(mode));
    }
    void send(QEvent::Type type, QPointF widget, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        // The global position has to match the local one, hence mapToGlobal. sendEvent delivers
        // synchronously, so the session can be read straight after the call.
        QMouseEvent event(type, widget, canvas.mapToGlobal(widget), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void move(QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // No button changes during a move, hence NoButton; the left button in the held set marks
        // the move as part of a drag.
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
        QCoreApplication::processEvents();
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(from, modifiers);
        // The halfway move makes the gesture arrive in two steps, which catches deltas that add
        // up: a drag by 30 passes 15 and must still end at 30, not 45.
        move((from + to) / 2.0, modifiers);
        move(to, modifiers);
        release(to, modifiers);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool down = true) {
        // The modifiers are passed on unchanged and not derived from the key, so a test can send a
        // Ctrl press with or without ControlModifier. Both forms occur below.
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, k, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    [[nodiscard]] QPointF at(QPointF document_point) const { return canvas.widget_position_f(document_point); }
    [[nodiscard]] const CanvasWidget::FreeTransformSession& s() const { return canvas.free_transform_session(); }
    // The id must belong to an existing layer, since the pointer is used unchecked. While a
    // transform runs this gives the layer's untouched bounds; the moving box is in s().rect.
    [[nodiscard]] Rect bounds(std::uint64_t id) const { return canvas.document()->find_layer(id)->bounds(); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }
    [[nodiscard]] QString status() { return harness.window().statusBar()->currentMessage(); }

    // The order of these three members matters: they are initialised from top to bottom, session
    // out of harness and canvas out of session. The harness is also destroyed last, so the
    // references do not outlive it.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST(TransformDistortGeometry, CornerOffsetsPerKind) {
    const Quad zero{};
    // Corner indices run clockwise from the top-left: 0 is (0, 0), 1 is (100, 0), 2 is (100, 80)
    // and 3 is (0, 80). The starting offsets are zero, so a result shows what one drag adds.
    const Quad source{QPointF(0, 0), QPointF(100, 0), QPointF(100, 80), QPointF(0, 80)};
    struct Case {
        const char* name;
        Kind kind;
        int corner;
        // The indices of the two corners at the edge's ends, such as {0, 1} for the top. Rows for
        // a corner kind put {-1, -1} here, and rows for an edge kind put -1 in corner.
        std::pair<int, int> edge;
        QPointF delta;
        bool symmetric;
        Quad expected;
    };
    // On a tie the horizontal axis wins: (5, 5) becomes (5, 0), while (2, 6) becomes (0, 6). The
    // symmetric flag leaves a skewed corner's partners alone, but a distort gives the opposite
    // corner or edge the negated delta: (-6, 2) on corner 3 puts (6, -2) on corner 1.
    const Case cases[] = {
        {"a skewed corner keeps the larger axis",
         Kind::SkewCorner,
         1,
         {-1, -1},
         {5, 5},
         false,
         {QPointF(), QPointF(5, 0), QPointF(), QPointF()}},
        {"a skewed corner moving down",
         Kind::SkewCorner,
         1,
         {-1, -1},
         {2, 6},
         true,
         {QPointF(), QPointF(0, 6), QPointF(), QPointF()}},
        {"perspective moves the row partner the other way",
         Kind::PerspectiveCorner,
         0,
         {-1, -1},
         {10, 0},
         false,
         {QPointF(10, 0), QPointF(-10, 0), QPointF(), QPointF()}},
        {"perspective down moves the column partner up",
         Kind::PerspectiveCorner,
         2,
         {-1, -1},
         {1, 8},
         false,
         {QPointF(), QPointF(0, -8), QPointF(0, 8), QPointF()}},
        {"a skewed top edge slides along itself",
         Kind::SkewEdge,
         -1,
         {0, 1},
         {10, 7},
         false,
         {QPointF(10, 0), QPointF(10, 0), QPointF(), QPointF()}},
        {"Alt mirrors a distorted right edge on the left",
         Kind::DistortEdge,
         -1,
         {1, 2},
         {4, -3},
         true,
         {QPointF(-4, 3), QPointF(4, -3), QPointF(4, -3), QPointF(-4, 3)}},
        {"Alt mirrors a distorted corner",
         Kind::DistortCorner,
         3,
         {-1, -1},
         {-6, 2},
         true,
         {QPointF(), QPointF(6, -2), QPointF(), QPointF(-6, 2)}},
        {"no kind changes nothing", Kind::None, 0, {0, 1}, {9, 9}, true, zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quad got =
            CanvasWidget::transform_distorted_offsets(c.kind, c.corner, c.edge, c.delta, c.symmetric, zero, source);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i], c.expected[i]) << i;
        }
    }
}

TEST(TransformDistortGeometry, WindingHitTestAndDirectionsOfAQuad) {
    const Quad clockwise{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)};
    EXPECT_EQ(CanvasWidget::transform_quad_winding(clockwise), 1);
    EXPECT_EQ(CanvasWidget::transform_quad_winding({clockwise[3], clockwise[2], clockwise[1], clockwise[0]}), -1);
    // Corners 0, 1 and 2 lie on y = 0, so the quad collapses to a triangle. Its area is 50, not 0,
    // so the sign of the area alone would not give the 0 expected here.
    EXPECT_EQ(CanvasWidget::transform_quad_winding({QPointF(0, 0), QPointF(5, 0), QPointF(10, 0), QPointF(0, 10)}), 0);
    // A large quad is judged as a small one of the same shape.
    EXPECT_EQ(
        CanvasWidget::transform_quad_winding({QPointF(0, 0), QPointF(1e6, 0), QPointF(1e6, 1e6), QPointF(0, 1e6)}), 1);

    // 200 × 24: the shortest edge is 24, so the band inside is 4 pixels.
    const Quad strip{QPointF(100, 100), QPointF(300, 100), QPointF(300, 124), QPointF(100, 124)};
    // The strip's top edge is y = 100. Outside it the band is wider than the 4 pixels inside: 5
    // off still hits and 7 off misses. The point (314, 86) is 14 off the corner on both axes,
    // about 19.8 pixels away.
    const struct {
        const char* name;
        QPointF point;
        Handle expected;
    } cases[] = {
        {"3 inside the top edge", {150, 103}, Handle::Top},
        {"5 inside the top edge", {150, 105}, Handle::Inside},
        {"5 outside the top edge", {150, 95}, Handle::Top},
        {"7 outside the top edge", {150, 93}, Handle::None},
        {"on the top-left corner", {101, 101}, Handle::TopLeft},
        {"on the bottom edge's handle", {200, 124}, Handle::Bottom},
        {"the rotate point", {200, 68}, Handle::Rotate},
        {"20 beyond the top-right corner", {314, 86}, Handle::Rotate},
        {"far away", {500, 500}, Handle::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(CanvasWidget::quad_handle_at(strip, QPointF(200, 68), c.point)),
                  static_cast<int>(c.expected));
    }
    // Angles are degrees from the positive x axis with y pointing down. Seen from the centre (5,
    // 5), the top-left corner is at (-5, -5), which is -135, and the middle of the top edge is at
    // (0, -5), which is -90.
    EXPECT_NEAR(CanvasWidget::transform_quad_handle_direction(clockwise, Handle::TopLeft), -135.0, 1e-9);
    EXPECT_NEAR(CanvasWidget::transform_quad_handle_direction(clockwise, Handle::BottomRight), 45.0, 1e-9);
    EXPECT_NEAR(CanvasWidget::transform_quad_handle_direction(clockwise, Handle::Top), -90.0, 1e-9);
    EXPECT_NEAR(CanvasWidget::transform_quad_handle_direction(clockwise, Handle::Right), 0.0, 1e-9);
    EXPECT_EQ(CanvasWidget::quad_handle_position(clockwise, Handle::Left), QPointF(0, 5));
}

TEST_F(FreeTransformDistort, ACtrlDragDistortsACornerAndCommitsOneStep) {
    open();
    const QPointF corner = at(QPointF(50, 40));
    press(corner, Qt::ControlModifier);
    // Ctrl at the press picks the kind before the pointer has moved. Without it a corner drag in
    // Free mode resizes the box.
    EXPECT_EQ(static_cast<int>(s().drag_kind), static_cast<int>(Kind::DistortCorner));
    move(corner + QPointF(10, 5), Qt::ControlModifier);
    release(corner + QPointF(10, 5), Qt::ControlModifier);
    EXPECT_TRUE(near(s().corner_offsets[0], QPointF(10, 5)));
    // The distort is kept in corner_offsets, apart from the box, so rect still has the layer's
    // original place and size.
    EXPECT_EQ(s().rect, QRectF(50, 40, 100, 80));
    // The distorted corner is now hit where it is drawn.
    EXPECT_EQ(static_cast<int>(canvas.transform_handle_at(at(QPointF(60, 45)), CanvasWidget::TransformHitZones::Full)),
              static_cast<int>(Handle::TopLeft));
    key(Qt::Key_Return);
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(undo_count(), 1U);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Free Transform"));
    const Layer* layer = canvas.document()->find_layer(2);
    const Rect b = layer->bounds();
    // The resampler keeps one pixel of filter support beyond the far corner.
    EXPECT_NEAR(b.x + b.width, 150, 1);
    EXPECT_NEAR(b.y + b.height, 120, 1);
    // The old top-left corner is cut off; the middle stays red; nothing grows past the far corner.
    const auto alpha_at = [&](int x, int y) {
        // x and y are document coordinates; taking off the origin of b gives the layer's own
        // pixel, and + 3 picks alpha out of its 4 bytes. The point must lie inside b, because
        // nothing checks it.
        return layer->pixels().row(y - b.y)[static_cast<std::size_t>((x - b.x) * 4 + 3)];
    };
    // The top-left corner now sits at (60, 45), so (52, 42) is outside the quad and must be
    // transparent.
    EXPECT_EQ(alpha_at(52, 42), 0);
    EXPECT_EQ(alpha_at(100, 80), 255);
    EXPECT_LT(alpha_at(b.x + b.width - 1, 100), 128);
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(bounds(2), (Rect{50, 40, 100, 80}));
}

TEST_F(FreeTransformDistort, TheEditMenuStartsSkewAndAnEdgeSlidesAlongItself) {
    // The menu command starts the session itself, so the test selects the layer and does not call
    // open().
    canvas.request_layer_selection({2}, 2);
    harness.trigger(QStringLiteral("edit.transform_skew"));
    ASSERT_TRUE(canvas.free_transform_active());
    EXPECT_EQ(static_cast<int>(canvas.free_transform_distort_mode()), static_cast<int>(TransformDistortMode::Skew));
    // This is the middle of the top edge, between corners 0 and 1. No modifier is held: Skew mode
    // alone turns the drag into a slide, and the 7 pixels of downward movement drop out.
    const QPointF top = at(QPointF(100, 40));
    drag(top, top + QPointF(10, 7));
    EXPECT_TRUE(near(s().corner_offsets[0], QPointF(10, 0)));
    EXPECT_TRUE(near(s().corner_offsets[1], QPointF(10, 0)));
    EXPECT_TRUE(near(s().corner_offsets[2], QPointF()));
    // The other mode commands switch the running session.
    harness.trigger(QStringLiteral("edit.transform_perspective"));
    EXPECT_EQ(static_cast<int>(canvas.free_transform_distort_mode()),
              static_cast<int>(TransformDistortMode::Perspective));
    EXPECT_TRUE(near(s().corner_offsets[0], QPointF(10, 0)));
    // Escape ends the session, puts the mode back to Free and leaves no step in the document's
    // history, even though the box had been skewed.
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(static_cast<int>(canvas.free_transform_distort_mode()), static_cast<int>(TransformDistortMode::Free));
    EXPECT_EQ(undo_count(), 0U);
}

TEST_F(FreeTransformDistort, AFoldedQuadIsRefusedUntilThePointerComesBack) {
    open(TransformDistortMode::Distort);
    const QPointF corner = at(QPointF(50, 40));
    press(corner);
    move(corner + QPointF(10, 10));
    EXPECT_TRUE(near(s().corner_offsets[0], QPointF(10, 10)));
    // Past the bottom-right corner the quad folds: the last accepted one stays.
    move(at(QPointF(170, 140)));
    EXPECT_TRUE(near(s().corner_offsets[0], QPointF(10, 10)));
    // On the diagonal between its neighbours three corners are collinear.
    move(at(QPointF(100, 80)));
    // (100, 80) is the midpoint of (150, 40) and (50, 120), so corners 3, 0 and 1 would be in
    // line. The offset stays at the last accepted value.
    EXPECT_TRUE(near(s().corner_offsets[0], QPointF(10, 10)));
    // The offset is measured from the press point, not from the last accepted position, so this
    // gives (15, 5) and the refused moves leave no trace.
    move(corner + QPointF(15, 5));
    EXPECT_TRUE(near(s().corner_offsets[0], QPointF(15, 5)));
    release(corner + QPointF(15, 5));
}

TEST_F(FreeTransformDistort, ATextLayerRefusesCornerDistortsButKeepsResizing) {
    Layer* text = test::add_text_layer(session.document, "Text", 20, 20);
    ASSERT_NE(text, nullptr);
    const std::uint64_t id = text->id();
    const Rect tb = text->bounds();
    // The text layer was added straight to the document, so the canvas has to be told before the
    // layer is selected and transformed.
    canvas.document_changed();
    canvas.request_layer_selection({id}, id);
    ASSERT_TRUE(canvas.begin_free_transform());
    std::vector<QString> errors;
    canvas.set_error_status_callback([&errors](const QString& message) { errors.push_back(message); });
    const QPointF corner = at(QPointF(tb.x + tb.width, tb.y + tb.height));
    press(corner, Qt::ControlModifier);
    // The refused press starts no drag at all; it does not fall back to a resize.
    EXPECT_FALSE(s().drag_active);
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("Rasterize the layer to distort it")});
    release(corner, Qt::ControlModifier);
    // Ctrl pressed later keeps the resize without a word.
    errors.clear();
    press(corner);
    move(corner + QPointF(6, 6));
    // On a pixel layer this key turns the resize into a distort, as the next test shows. Here the
    // kind stays None and the resize goes on.
    key(Qt::Key_Control, Qt::ControlModifier);
    move(corner + QPointF(10, 10), Qt::ControlModifier);
    EXPECT_EQ(static_cast<int>(s().drag_kind), static_cast<int>(Kind::None));
    EXPECT_NE(s().rect.size(), QSizeF(tb.width, tb.height));
    EXPECT_TRUE(errors.empty());
    release(corner + QPointF(10, 10), Qt::ControlModifier);
    EXPECT_EQ(s().corner_offsets, Quad{});
}

TEST_F(FreeTransformDistort, CtrlMidDragRestartsTheGestureAsADistort) {
    open();
    const QPointF corner = at(QPointF(150, 120));
    press(corner);
    move(corner + QPointF(20, 20));
    EXPECT_EQ(s().rect, QRectF(50, 40, 120, 100));
    // The event carries no ControlModifier although Ctrl is the key going down, so the switch has
    // to come from the key itself. The Ctrl release below is the mirror case: it still carries the
    // modifier and must count as Ctrl up.
    key(Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(static_cast<int>(s().drag_kind), static_cast<int>(Kind::DistortCorner));
    EXPECT_EQ(s().rect, QRectF(50, 40, 100, 80)) << "back to the press box";
    move(corner + QPointF(8, 4), Qt::ControlModifier);
    EXPECT_TRUE(near(s().corner_offsets[2], QPointF(8, 4)));
    key(Qt::Key_Control, Qt::ControlModifier, false);
    EXPECT_EQ(static_cast<int>(s().drag_kind), static_cast<int>(Kind::None));
    EXPECT_TRUE(near(s().corner_offsets[2], QPointF()));
    release(corner + QPointF(8, 4));
    // With Ctrl up the gesture is a resize again, measured from the press point: 100 + 8 by 80 +
    // 4. Neither the first move by (20, 20) nor the distort is left in the box.
    EXPECT_EQ(s().rect, QRectF(50, 40, 108, 84));
}

TEST_F(FreeTransformDistort, ModesMapTheHitZones) {
    open(TransformDistortMode::Scale);
    const QPointF rotate = canvas.transform_handle_position(Handle::Rotate, s().rect, s().angle);
    EXPECT_EQ(static_cast<int>(canvas.transform_handle_at(rotate, CanvasWidget::TransformHitZones::Full)),
              static_cast<int>(Handle::None));
    // Called while a session runs, this switches its mode and returns true.
    ASSERT_TRUE(canvas.begin_free_transform_mode(TransformDistortMode::Rotate));
    for (const QPointF p : {QPointF(50, 40), QPointF(100, 40), QPointF(150, 120)}) {
        EXPECT_EQ(static_cast<int>(canvas.transform_handle_at(at(p), CanvasWidget::TransformHitZones::Full)),
                  static_cast<int>(Handle::Rotate));
    }
    // In Rotate mode a corner drag turns the box.
    const QPointF corner = at(QPointF(150, 120));
    const QPointF centre = at(QPointF(100, 80));
    const QPointF arm = corner - centre;
    // The arm is (50, 40), and (-y, x) turns it to (-40, 50), a quarter turn clockwise on screen
    // because y points down. The halfway move is 45 degrees round, clear of the centre, where a
    // direction would be undefined.
    drag(corner, centre + QPointF(-arm.y(), arm.x()));
    EXPECT_NEAR(s().angle, 90.0, 1e-6);
}

TEST_F(FreeTransformDistort, FlipsSwapTheCornersAHandleEdits) {
    open();
    // True flips horizontally, false vertically. The source's right side is then drawn on the
    // left, so the top-left handle holds source corner 1 and the bottom-right one corner 3.
    ASSERT_TRUE(canvas.flip_free_transform_session(true));
    EXPECT_EQ(s().flip, QPointF(-1, 1));
    EXPECT_EQ(canvas.transform_corner_index_for_handle(Handle::TopLeft), 1);
    EXPECT_EQ(canvas.transform_corner_index_for_handle(Handle::BottomRight), 3);
    ASSERT_TRUE(canvas.flip_free_transform_session(false));
    EXPECT_EQ(s().flip, QPointF(-1, -1));
    EXPECT_EQ(canvas.transform_corner_index_for_handle(Handle::TopLeft), 2);
    EXPECT_EQ(canvas.transform_corner_index_for_handle(Handle::Top), -1);
    // On screen the top-left handle drags source corner 2, the one drawn there.
    const QPointF corner = at(QPointF(50, 40));
    drag(corner, corner + QPointF(6, 4), Qt::ControlModifier);
    EXPECT_TRUE(near(s().corner_offsets[2], QPointF(-6, -4))) << "source units run the other way";
}

TEST_F(FreeTransformDistort, OptionsStateRotateAndFlip) {
    open();
    canvas.set_transform_reference_point(0);
    std::optional<CanvasWidget::TransformControlsState> state = canvas.transform_controls_state();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->reference_position, QPointF(50, 40));
    EXPECT_EQ(state->scale_percent, QPointF(100, 100));
    EXPECT_EQ(state->base_size, QSizeF(100, 80));
    ASSERT_TRUE(canvas.set_transform_controls_state(QPointF(50, 40), 200.0, 100.0, 0.0));
    EXPECT_EQ(s().rect, QRectF(50, 40, 200, 80));
    // A negative scale is stored as a positive size and a flip: -50 % of the base width 100 gives
    // a width of 50 and a flip of -1. The box still starts at x 50.
    ASSERT_TRUE(canvas.set_transform_controls_state(QPointF(50, 40), -50.0, 100.0, 0.0));
    EXPECT_EQ(s().rect, QRectF(50, 40, 50, 80));
    EXPECT_EQ(s().flip.x(), -1.0);
    // Zero is held at a width of 1 so that the box does not vanish.
    ASSERT_TRUE(canvas.set_transform_controls_state(QPointF(50, 40), 0.0, 100.0, 0.0));
    EXPECT_EQ(s().rect.width(), 1.0);
    EXPECT_EQ(s().flip.x(), -1.0) << "0 % keeps the flip";
    EXPECT_FALSE(canvas.set_transform_controls_state(QPointF(50, 40), std::nan(""), 100.0, 0.0));
    // Snapped at a tiny angle, not at a larger one.
    ASSERT_TRUE(canvas.set_transform_controls_state(QPointF(10.4, 40), 10.2, 100.0, 0.005));
    // 10.2 % of 100 is 10.2 wide, from 10.4 to 20.6. Rounding the two edges gives 10 and 21, hence
    // a width of 11 and not 10.
    EXPECT_EQ(s().rect, QRectF(10, 40, 11, 80));
    ASSERT_TRUE(canvas.set_transform_controls_state(QPointF(10.4, 40), 10.2, 100.0, 0.02));
    EXPECT_NEAR(s().rect.width(), 10.2, 1e-9);
    key(Qt::Key_Escape);

    open();
    canvas.set_transform_reference_point(4);
    ASSERT_TRUE(canvas.rotate_free_transform_session(90.0));
    EXPECT_NEAR(s().angle, 90.0, 1e-9);
    ASSERT_TRUE(canvas.rotate_free_transform_session(180.0));
    EXPECT_NEAR(s().angle, -90.0, 1e-9) << "270 wraps to -90";
    ASSERT_TRUE(canvas.rotate_free_transform_session(-90.0));
    EXPECT_NEAR(s().angle, 180.0, 1e-9) << "-180 wraps to 180";
    ASSERT_TRUE(canvas.rotate_free_transform_session(-90.0));
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 4);
    key(Qt::Key_Return);
    // Turned by 90 degrees about its centre (100, 80), the 100 × 80 box becomes 80 × 100. It
    // starts at 100 - 40 = 60 and 80 - 50 = 30.
    EXPECT_EQ(bounds(2), (Rect{60, 30, 80, 100}));
    EXPECT_FALSE(canvas.rotate_free_transform_session(90.0)) << "no session";
    EXPECT_FALSE(canvas.flip_free_transform_session(true));
}

TEST_F(FreeTransformDistort, UndoInsideASessionWalksItsSteps) {
    open();
    const QPointF inside = at(QPointF(100, 80));
    drag(inside, inside + QPointF(10, 0));
    drag(inside + QPointF(10, 0), inside + QPointF(30, 0));
    EXPECT_EQ(s().rect.x(), 80.0);
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 2);
    EXPECT_TRUE(canvas.transform_session_has_changes());
    // Undo while dragging does nothing.
    press(inside + QPointF(30, 0));
    EXPECT_FALSE(canvas.undo_transform_session_step());
    release(inside + QPointF(30, 0));
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 2) << "a click records nothing";
    // While a session runs, the menu's undo steps back through the session and not through the
    // document's history: 80 returns to 60.
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(s().rect.x(), 60.0);
    EXPECT_EQ(canvas.transform_session_redo_step_count(), 1);
    harness.trigger(QStringLiteral("edit.redo"));
    EXPECT_EQ(s().rect.x(), 80.0);
    harness.trigger(QStringLiteral("edit.undo"));
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(s().rect.x(), 50.0);
    // The box is back where it started, which counts as unchanged although two drags were made and
    // undone.
    EXPECT_FALSE(canvas.transform_session_has_changes());
    EXPECT_TRUE(canvas.free_transform_active());
    // A new change clears the redo list.
    drag(inside, inside + QPointF(5, 0));
    EXPECT_EQ(canvas.transform_session_redo_step_count(), 0);
    EXPECT_EQ(undo_count(), 0U) << "the document's history is untouched";
}

TEST_F(FreeTransformDistort, TheReadoutFollowsTheGesture) {
    open();
    canvas.set_show_transform_drag_values(true);
    const QPointF rotate = canvas.transform_handle_position(Handle::Rotate, s().rect, s().angle);
    press(rotate);
    const QPointF centre = at(QPointF(100, 80));
    const QPointF v = rotate - centre;
    const double a = -15.0 * M_PI / 180.0;
    // This rotates the arm from the centre to the handle by a; with y down, -15 degrees turns
    // counterclockwise on screen.
    move(centre + QPointF(v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a)));
    auto readout = canvas.transform_drag_readout();
    ASSERT_TRUE(readout);
    ASSERT_EQ(readout->first.size(), 2);
    // The expected text is built with tr and format_degrees, so it holds in whatever language and
    // number format the test runs.
    EXPECT_EQ(readout->first[1], CanvasWidget::tr("Change: %1").arg(format_degrees(-15.0, 1, true)));
    EXPECT_EQ(readout->second, QStringList{format_degrees(-15.0, 1, true)});
    EXPECT_EQ(status(), readout->first.join(QStringLiteral("    ")));
    release(centre + QPointF(v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a)));
    EXPECT_FALSE(canvas.transform_drag_readout());
    // Undoing the turn sets the box upright again, so that (150, 120) is a corner for the next
    // press.
    ASSERT_TRUE(canvas.undo_transform_session_step());

    const QPointF corner = at(QPointF(150, 120));
    press(corner);
    move(corner + QPointF(100, 0));
    readout = canvas.transform_drag_readout();
    ASSERT_TRUE(readout);
    // 100 pixels to the right on a width of 100 doubles it to 200 %, and the height stays at 100
    // %.
    EXPECT_EQ(readout->second.front(),
              CanvasWidget::tr("%1 x %2").arg(format_percent(200.0, 1, false), format_percent(100.0, 1, false)));
    // Switching the option off takes effect in the middle of a drag.
    canvas.set_show_transform_drag_values(false);
    EXPECT_FALSE(canvas.transform_drag_readout());
    release(corner + QPointF(100, 0));
}

TEST_F(FreeTransformDistort, MergeVisibleCopyCommitsARunningTransformFirst) {
    open();
    const QPointF inside = at(QPointF(100, 80));
    drag(inside, inside + QPointF(30, 0));
    harness.trigger(QStringLiteral("layer.merge_visible"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(canvas.free_transform_active());
    // 50 + 30 = 80 shows that the drag was written to the layer. The command adds one merged layer
    // and keeps the two it was made from, hence three below.
    EXPECT_EQ(bounds(2), (Rect{80, 40, 100, 80}));
    EXPECT_EQ(canvas.document()->layers().size(), 3U);
}

}  // namespace
}  // namespace velmor::ui
