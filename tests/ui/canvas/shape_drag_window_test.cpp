// Line, Rect, Ellipse and Gradient drags and Fill clicks on the real main
// window's canvas: the box each style and modifier gives, Space moving the
// shape, the shape handed out in Shape and Path modes (the work path), pixels
// drawn into a layer, a layer mask, an alpha channel and the quick mask, and
// the undo step each leaves (none when nothing can change); the previews grabbed
// from the canvas mid-drag; and single-pixel writes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// The tests pass the mode as a plain int: 0 hands shapes out, 1 adds them to the work path, and
// this value writes into the edit target.
constexpr int kPixels = 2;  // VectorToolMode::Pixels

// Opens a 100 × 80 document in a real window and fixes zoom, brush and colour, so a drag has a
// known result. Tests give document pixels; send() turns them into mouse events for the canvas,
// and pixel(), alpha() and undo_count() read the outcome from the session. At zoom 2 a document
// pixel covers two widget pixels each way, which the + QPoint(1, 1) offsets rely on.
struct ShapeDragWindow : testing::Test {
    ShapeDragWindow() : session(harness.add_blank_document(100, 80)), canvas(*session.canvas) {
        canvas.set_zoom(2);
        canvas.center_document_in_view();
        canvas.setFocus();
        canvas.set_brush_size(1);
        canvas.set_brush_opacity(100);
        canvas.set_brush_softness(0);
        canvas.set_primary_color(QColor(255, 0, 0));
        // The canvas's own style: the window hands it the options bar's, which these tests leave aside.
        canvas.set_shape_pixel_style(ShapePixelStyle{});
        // These drags draw their pixels at once; pending shapes have their own tests.
        canvas.set_pixel_shapes_stay_pending(false);
    }

    // The extra widget pixel moves the point from the corner of the document pixel towards its
    // middle, so that rounding on the way back cannot land in the neighbouring pixel.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }

    // sendEvent() delivers synchronously, so a test can check the canvas as soon as this returns.
    // `button` is the one that changed and `buttons` the state after the event: a move has no
    // changed button but the left one held, and a release has none held. The modifiers come from
    // the caller and not from earlier simulated key presses.
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF local = at(p);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
    }
    void move(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m);
    }
    void release(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
    }
    // The move halfway gives the canvas an intermediate box before the final one, as a real drag
    // would. With `from` equal to `to` the events stay on one pixel, which the tests use as a
    // click.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier) {
        press(from, m);
        move((from + to) / 2, m);
        move(to, m);
        release(to, m);
    }

    // Looks the layer up again on every call, so reads after an undo see the document's current
    // layer. There must be an active layer, since both the id and the pointer are dereferenced
    // unchecked.
    [[nodiscard]] Layer& layer() { return *session.document.find_layer(*session.document.active_layer_id()); }
    // Takes document coordinates and subtracts the layer's origin, because the buffer starts at
    // the layer's bounds. Returns null outside those bounds or while the layer has no pixels.
    [[nodiscard]] const std::uint8_t* pixel(int x, int y) {
        Layer& l = layer();
        const Rect b = l.bounds();
        if (!b.contains(x, y) || std::as_const(l).pixels().empty()) {
            return nullptr;
        }
        return std::as_const(l).pixels().pixel(x - b.x, y - b.y);
    }
    // A pixel that was never allocated reads as 0, the same as a transparent one, so tests need
    // not know how far the layer has grown. Formats without four channels count as opaque.
    [[nodiscard]] int alpha(int x, int y) {
        const std::uint8_t* p = pixel(x, y);
        return p == nullptr ? 0 : (std::as_const(layer()).pixels().format().channel_count == 4 ? p[3] : 255);
    }
    // Tests compare this with a count taken just before the drag, so steps left by the setup do
    // not matter.
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    // A fresh transparent layer on top, made active.
    void add_empty_layer() {
        // The layer gets no pixel buffer, so a test can tell that nothing was drawn from
        // pixels().empty().
        session.document.add_layer(Layer(session.document.allocate_layer_id(), "Shapes", LayerKind::pixel));
        session.document.set_active_layer(session.document.layers().back().id());
        // The layer was added to the document behind the canvas's back, so the canvas has to be
        // told before the next drag.
        canvas.document_changed();
    }

    // The order of these three members matters: they are initialised in declaration order, the
    // session comes from the harness and the canvas from the session. The harness is also
    // destroyed last, after the references into it.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// Checks the box arithmetic as a plain function, without a window. The pixel-mode drags further
// down expect the same boxes from Shift (`square`) and Alt (`center`).
TEST(ShapeDragBox, StylesAndModifiersGiveTheirBoxes) {
    struct Case {
        const char* name;
        MarqueeStyle style;
        QSize fixed;
        bool square;
        bool center;
        QPoint from, to;
        QRect expected;  // inclusive edges
    };
    // Square takes the shorter side: 10 by 5 becomes 5 by 5, kept on the pointer's side of the
    // start. From the centre, the reach of 10 by 5 doubles to 20 by 10 pixels, so the last column
    // is 19 and not 20. The 2:1 ratio gives 40 by 20 from the corner, plus one for the inclusive
    // end; from the centre its half sizes are 80 and 40. A fixed size ignores the pointer, and 31
    // centred on 50 starts at 50 − 15 = 35. A click still gives 2 by 2.
    const Case cases[] = {
        {"normal", MarqueeStyle::Normal, {}, false, false, {10, 10}, {20, 15}, QRect(QPoint(10, 10), QPoint(20, 15))},
        {"normal reversed",
         MarqueeStyle::Normal,
         {},
         false,
         false,
         {20, 15},
         {10, 10},
         QRect(QPoint(10, 10), QPoint(20, 15))},
        {"square", MarqueeStyle::Normal, {}, true, false, {10, 10}, {20, 15}, QRect(QPoint(10, 10), QPoint(15, 15))},
        {"square up-left",
         MarqueeStyle::Normal,
         {},
         true,
         false,
         {10, 10},
         {0, 5},
         QRect(QPoint(5, 5), QPoint(10, 10))},
        {"centre", MarqueeStyle::Normal, {}, false, true, {10, 10}, {20, 15}, QRect(QPoint(0, 5), QPoint(19, 14))},
        {"ratio from the corner",
         MarqueeStyle::FixedRatio,
         {2, 1},
         false,
         false,
         {10, 10},
         {50, 50},
         QRect(10, 10, 41, 21)},
        {"ratio from the centre",
         MarqueeStyle::FixedRatio,
         {2, 1},
         false,
         true,
         {100, 100},
         {140, 140},
         QRect(20, 60, 160, 80)},
        {"fixed size", MarqueeStyle::FixedSize, {30, 20}, false, false, {10, 10}, {0, 0}, QRect(10, 10, 30, 20)},
        {"fixed size centred", MarqueeStyle::FixedSize, {31, 20}, false, true, {50, 50}, {0, 0}, QRect(35, 40, 31, 20)},
        {"click", MarqueeStyle::Normal, {}, true, false, {7, 7}, {7, 7}, QRect(7, 7, 2, 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shape_drag_box(c.from, c.to, c.style, c.fixed, c.square, c.center), c.expected) << c.name;
    }
}

TEST_F(ShapeDragWindow, FixedSizesAreClampedToTheCanvasLimit) {
    // One value lies below the range and one above it, so each side is seen to be clamped on its
    // own: 0 rises to 1 and 50000 drops to 30000.
    canvas.set_shape_fixed_size(0, 50000);
    EXPECT_EQ(canvas.shape_fixed_size(), QSize(1, 30000));
}

TEST_F(ShapeDragWindow, ShapeModeHandsTheBoxOut) {
    canvas.set_tool(CanvasTool::Rect);
    std::vector<std::pair<LiveShapeKind, QRectF>> drawn;
    // The lambda writes to the local `drawn` by reference, so no shape may be finished on this
    // canvas after the test body has ended.
    canvas.set_vector_shape_drawn_callback(
        [&drawn](LiveShapeKind kind, QRectF box, QPointF, QPointF) { drawn.emplace_back(kind, box); });
    const std::size_t steps = undo_count();
    drag({10, 10}, {20, 15});
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].first, LiveShapeKind::rectangle);
    // A free drag is handed out by its edges, from 10 to 20, so the width is 10; the pixel box of
    // the same drag would count both end columns and be 11 wide.
    EXPECT_EQ(drawn[0].second, QRectF(10, 10, 10, 5));
    // The canvas only reports the shape here; recording a step is left to whoever receives it.
    EXPECT_EQ(undo_count(), steps);
    // Fixed ratio boxes are handed out at their exact pixel size.
    canvas.set_shape_style(MarqueeStyle::FixedRatio);
    canvas.set_shape_fixed_size(2, 1);
    drag({10, 10}, {50, 50});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].second, QRectF(10, 10, 41, 21));
}

TEST_F(ShapeDragWindow, PathModeAddsTheShapesToTheWorkPath) {
    // The window and the canvas are both given the mode, so that they agree before the first drag.
    harness.window().set_vector_tool_mode(1);
    canvas.set_vector_tool_mode(1);
    for (const CanvasTool tool : {CanvasTool::Rect, CanvasTool::Ellipse, CanvasTool::Line}) {
        canvas.set_tool(tool);
        drag({10, 10}, {40, 30});
    }
    const DocumentPath* work = session.document.work_path();
    ASSERT_NE(work, nullptr);
    // One subpath for each drag: later shapes join the existing work path instead of replacing it.
    EXPECT_EQ(work->path().subpaths.size(), 3u);
    // A click asks for the size instead; cancelled, it makes nothing.
    canvas.set_tool(CanvasTool::Rect);
    // The answer has to be queued before the click, because the dialog appears while the click's
    // events are being handled.
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("shapeCreateDialog"),
                   [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    drag({60, 60}, {60, 60});
    // Without this check the unchanged subpath count below would also pass if no dialog had opened
    // at all.
    EXPECT_TRUE(answers.all_answered());
    // The work path is fetched again instead of read through `work`, so the check does not depend
    // on the earlier pointer.
    EXPECT_EQ(session.document.work_path()->path().subpaths.size(), 3u);
}

// Filling is off and the brush is one pixel wide, so these rectangles are outlines: the corners
// and the top edge are opaque while the inside stays empty.
TEST_F(ShapeDragWindow, PixelModeRectanglesWithShiftAltAndSpace) {
    canvas.set_vector_tool_mode(kPixels);
    canvas.set_tool(CanvasTool::Rect);
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        QRect expected;
    };
    const Case cases[] = {
        {"plain", Qt::NoModifier, QRect(QPoint(10, 10), QPoint(20, 15))},
        {"shift", Qt::ShiftModifier, QRect(QPoint(10, 10), QPoint(15, 15))},
        {"alt", Qt::AltModifier, QRect(QPoint(0, 5), QPoint(19, 14))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layer for each case, so that pixels of the previous rectangle cannot satisfy the
        // checks of this one.
        add_empty_layer();
        const std::size_t steps = undo_count();
        drag({10, 10}, {20, 15}, c.modifiers);
        EXPECT_EQ(undo_count(), steps + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("Shape"));
        EXPECT_EQ(alpha(c.expected.left(), c.expected.top()), 255);
        EXPECT_EQ(alpha(c.expected.right(), c.expected.bottom()), 255);
        EXPECT_EQ(alpha(c.expected.center().x(), c.expected.top()), 255);
        // One column past the right edge must be clear, which catches a box that is one pixel too
        // wide.
        EXPECT_EQ(alpha(c.expected.right() + 1, c.expected.bottom()), 0);
        // Two pixels in from the corner lies inside the one-pixel outline, so this would fail if
        // the shape were filled.
        EXPECT_EQ(alpha(c.expected.left() + 2, c.expected.top() + 2), 0);
    }
    // Space moves the box while it is held; sizing resumes afterwards.
    add_empty_layer();
    press({10, 10});
    move({20, 15});
    QTest::keyPress(&canvas, Qt::Key_Space);
    // With Space down, the pointer's step from (20, 15) to (25, 25) shifts the whole box by (5,
    // 10), to (15, 20)–(25, 25). After Space is let go, the move to (30, 30) drags only the free
    // corner.
    move({25, 25});
    QTest::keyRelease(&canvas, Qt::Key_Space);
    move({30, 30});
    release({30, 30});
    EXPECT_EQ(alpha(15, 20), 255);  // the start moved by (5, 10)
    EXPECT_EQ(alpha(30, 30), 255);
    EXPECT_EQ(alpha(10, 10), 0);
    // Shift pressed during the drag squares it without pointer motion.
    add_empty_layer();
    press({10, 10});
    move({30, 20});
    QTest::keyPress(&canvas, Qt::Key_Shift);
    // Released where the pointer already is, so no move follows the key press. The drag of 20 by
    // 10 becomes a square of side 10 that ends at (20, 20), and the old corner at (30, 20) stays
    // empty. The event has to name Shift itself.
    send(QEvent::MouseButtonRelease, {30, 20}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(alpha(20, 20), 255);
    EXPECT_EQ(alpha(30, 20), 0);
}

// Covers the whole cancelled gesture, including the button release that still arrives after
// Escape.
TEST_F(ShapeDragWindow, EscapeCancelsTheDrag) {
    canvas.set_vector_tool_mode(kPixels);
    canvas.set_tool(CanvasTool::Ellipse);
    add_empty_layer();
    const std::size_t steps = undo_count();
    press({10, 10});
    move({40, 40});
    EXPECT_TRUE(canvas.shape_drag_active());
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas.shape_drag_active());
    // The button is still down when Escape ends the drag, so this release must find nothing to
    // finish.
    release({40, 40});
    EXPECT_EQ(undo_count(), steps);
    // Not even an empty buffer may be allocated for a cancelled shape.
    EXPECT_TRUE(std::as_const(layer()).pixels().empty());
}

TEST_F(ShapeDragWindow, HalfOpacityOutlinesDoNotBuildUpWhereTheyCross) {
    canvas.set_vector_tool_mode(kPixels);
    canvas.set_tool(CanvasTool::Rect);
    // Half of 255 is 127.5, rounded to 128. A corner painted once for each of its two edges would
    // come to about 191 instead; the probe at (20, 10), reached by a single edge, must match the
    // corners.
    canvas.set_brush_opacity(50);
    add_empty_layer();
    drag({10, 10}, {30, 30});
    // Corners are reached by two edges; each pixel is painted once.
    for (const QPoint p : {QPoint(10, 10), QPoint(30, 10), QPoint(30, 30), QPoint(10, 30), QPoint(20, 10)}) {
        EXPECT_EQ(alpha(p.x(), p.y()), 128) << p.x() << "," << p.y();
    }
}

// A drag that cannot change a pixel must not leave an undo step that does nothing.
TEST_F(ShapeDragWindow, OpacityZeroLeavesBytesAndHistory) {
    canvas.set_vector_tool_mode(kPixels);
    canvas.set_brush_opacity(0);
    add_empty_layer();
    const std::size_t steps = undo_count();
    for (const CanvasTool tool : {CanvasTool::Line, CanvasTool::Rect, CanvasTool::Ellipse}) {
        canvas.set_tool(tool);
        drag({10, 10}, {40, 30});
    }
    EXPECT_EQ(undo_count(), steps);
    EXPECT_TRUE(std::as_const(layer()).pixels().empty());
    canvas.set_tool(CanvasTool::Gradient);
    // Gradients have an opacity of their own, so it is set to 0 as well.
    canvas.set_gradient_opacity(0);
    drag({10, 10}, {40, 30});
    EXPECT_EQ(undo_count(), steps);
}

TEST_F(ShapeDragWindow, LinesAndFilledShapesIntoALayerUndoInOneStep) {
    canvas.set_vector_tool_mode(kPixels);
    add_empty_layer();
    canvas.set_tool(CanvasTool::Line);
    // With a width of 3 the line stays close to row 40, so row 45 below must be empty.
    canvas.set_brush_size(3);
    const std::size_t steps = undo_count();
    drag({10, 40}, {60, 40});
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(alpha(35, 40), 255);
    EXPECT_EQ(pixel(35, 40)[0], 255);
    EXPECT_EQ(alpha(35, 45), 0);
    canvas.set_tool(CanvasTool::Ellipse);
    canvas.set_fill_shapes(true);
    drag({60, 10}, {80, 30});
    EXPECT_EQ(alpha(70, 20), 255);
    // The ellipse is a circle of radius about 10 around (70, 20). The probe is 9 pixels off in
    // both directions, about 12.7 from the centre, so it is inside the box but outside the shape.
    EXPECT_EQ(alpha(61, 11), 0);
    // One undo takes back the ellipse alone; the line, drawn as an earlier step, is still there.
    harness.window().undo();
    EXPECT_EQ(alpha(70, 20), 0);
    EXPECT_EQ(alpha(35, 40), 255);
}

TEST_F(ShapeDragWindow, GradientDragsOfEveryMethod) {
    canvas.set_tool(CanvasTool::Gradient);
    canvas.set_primary_color(Qt::black);
    canvas.set_secondary_color(Qt::white);
    struct Case {
        GradientMethod method;
        QPoint probe;
        int expected;  // red byte at the probe
    };
    // Drag (20, 40) → (60, 40): 40 pixels to the right.
    const Case cases[] = {
        {GradientMethod::linear, {40, 40}, 128},   {GradientMethod::linear, {10, 10}, 0},
        {GradientMethod::radial, {20, 60}, 128},   {GradientMethod::angle, {60, 40}, 0},
        {GradientMethod::angle, {0, 40}, 128},     {GradientMethod::reflected, {0, 40}, 128},
        {GradientMethod::diamond, {30, 50}, 128},  {GradientMethod::linear, {80, 40}, 255},
    };
    // The ramp runs from black to white over 40 pixels, so the red byte is 255 × t and the middle
    // 128. The linear t is clamped: (10, 10) lies before the start and gives 0, (80, 40) past the
    // end and gives 255. Radial uses the distance, 20 / 40. Angle starts along the drag and
    // reaches 0.5 after half a turn. Reflected mirrors the 20 pixels behind the start, and diamond
    // adds both offsets, (10 + 10) / 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method));
        add_empty_layer();
        canvas.set_gradient_method(c.method);
        const std::size_t steps = undo_count();
        drag({20, 40}, {60, 40});
        EXPECT_EQ(undo_count(), steps + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("Gradient"));
        const std::uint8_t* p = pixel(c.probe.x(), c.probe.y());
        // Has to stop the test, as the next line reads through the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p[0], c.expected, 1);
        // The gradient covers the layer well away from the drag line, the probes before its start
        // and past its end included.
        EXPECT_EQ(alpha(c.probe.x(), c.probe.y()), 255);
    }
}

// ---- Grayscale targets.

TEST_F(ShapeDragWindow, ShapesAndGradientsIntoALayerMask) {
    add_empty_layer();
    Layer& l = layer();
    PixelBuffer mask(100, 80, PixelFormat::gray8());
    mask.clear(0);
    // The mask covers the whole document from (0, 0), so document coordinates index its buffer
    // directly below.
    l.set_mask(LayerMask{Rect{0, 0, 100, 80}, std::move(mask)});
    // The target is switched once the mask exists; the assertion then makes sure that the drags
    // really go to the mask and not to the layer.
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    ASSERT_TRUE(canvas.editing_grayscale_target());
    canvas.set_primary_color(Qt::white);
    // Kept to show at the end that none of the three drags touched the layer's own pixels.
    const std::vector<std::uint8_t> content = std::as_const(l).pixels().const_bytes();
    // Vector modes fall back to pixels on a mask.
    canvas.set_tool(CanvasTool::Rect);
    canvas.set_fill_shapes(true);
    const std::size_t steps = undo_count();
    drag({10, 10}, {30, 20});
    EXPECT_EQ(undo_count(), steps + 1);
    const PixelBuffer& m = layer().mask()->pixels;
    EXPECT_EQ(m.pixel(20, 15)[0], 255);
    EXPECT_EQ(m.pixel(40, 15)[0], 0);
    // A thin outline is traced with the mask brush.
    canvas.set_fill_shapes(false);
    canvas.set_tool(CanvasTool::Ellipse);
    drag({50, 10}, {90, 50});
    // The centre of the ellipse stays black because only its outline is drawn. The other probe is
    // on the right side of the outline, one column past the drag's end at 90.
    EXPECT_EQ(layer().mask()->pixels.pixel(70, 30)[0], 0);
    EXPECT_EQ(layer().mask()->pixels.pixel(91, 30)[0], 255);
    // A black-to-white linear gradient over the whole mask.
    canvas.set_tool(CanvasTool::Gradient);
    canvas.set_primary_color(Qt::black);
    canvas.set_secondary_color(Qt::white);
    drag({0, 0}, {99, 0});
    // The drag runs along row 0 but row 70 is read: a linear gradient does not vary across its
    // direction. Column 50 is at t = 50 / 99, which gives about 129.
    EXPECT_EQ(layer().mask()->pixels.pixel(0, 70)[0], 0);
    EXPECT_NEAR(layer().mask()->pixels.pixel(50, 70)[0], 129, 1);
    EXPECT_EQ(std::as_const(layer()).pixels().const_bytes(), content);
}

TEST_F(ShapeDragWindow, ShapesIntoAnAlphaChannelAndTheQuickMask) {
    add_empty_layer();
    PixelBuffer alpha_pixels(100, 80, PixelFormat::gray8());
    alpha_pixels.clear(0);
    const std::uint64_t id = session.document.allocate_channel_id();
    session.document.add_channel(DocumentChannel(id, "Alpha 1", DocumentChannelKind::alpha, alpha_pixels));
    canvas.set_document_channel_edit_target(id, MaskDisplayMode::MaskHidden);
    ASSERT_TRUE(canvas.editing_grayscale_target());
    canvas.set_tool(CanvasTool::Line);
    canvas.set_primary_color(Qt::white);
    canvas.set_brush_size(1);
    drag({10, 30}, {50, 30});
    EXPECT_EQ(session.document.find_channel(id)->pixels().pixel(30, 30)[0], 255);
    // A one-pixel line leaves the row below it untouched.
    EXPECT_EQ(session.document.find_channel(id)->pixels().pixel(30, 31)[0], 0);

    // Editing goes back to the layer's content first, so that the channel is no longer the target
    // when the quick mask is turned on.
    canvas.set_layer_edit_target(LayerEditTarget::Content);
    canvas.set_quick_mask_active(true);
    ASSERT_TRUE(canvas.quick_mask_active());
    canvas.set_tool(CanvasTool::Rect);
    canvas.set_fill_shapes(true);
    canvas.set_primary_color(QColor(255, 0, 0));
    const std::size_t steps = undo_count();
    drag({60, 10}, {80, 30});
    // A grayscale target stores the colour's gray level: for pure red, 0.299 × 255 is about 76.
    EXPECT_EQ(canvas.quick_mask_pixels().pixel(70, 20)[0], 76);
    EXPECT_GT(undo_count(), steps);
}

TEST_F(ShapeDragWindow, FillClicksOnAMaskSpreadWithinTheTolerance) {
    add_empty_layer();
    Layer& l = layer();
    PixelBuffer mask(100, 80, PixelFormat::gray8());
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Columns 0..49 hold 80 + x % 41 (80..120); column 50 a wall of 200; the rest 100.
            mask.pixel(x, y)[0] = static_cast<std::uint8_t>(x < 50 ? 80 + x % 41 : x == 50 ? 200 : 100);
        }
    }
    // Clicking here makes the seed 100. With the doubled tolerance of 20 the accepted range is 80
    // to 120, exactly the span of the columns left of the wall.
    mask.pixel(0, 0)[0] = 100;
    l.set_mask(LayerMask{Rect{0, 0, 100, 80}, std::move(mask)});
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    canvas.set_tool(CanvasTool::Fill);
    canvas.set_fill_tolerance(10);
    canvas.set_primary_color(QColor(255, 0, 0));
    const std::size_t steps = undo_count();
    press({0, 0});
    release({0, 0});
    const PixelBuffer& m = layer().mask()->pixels;
    EXPECT_EQ(m.pixel(0, 0)[0], 76);
    EXPECT_EQ(m.pixel(40, 70)[0], 76);   // 120 is within 2 × 10 of the seed 100
    EXPECT_EQ(m.pixel(50, 10)[0], 200);  // the wall stops the contiguous fill
    // This pixel has the seed's own value but lies behind the wall, so the fill goes by connection
    // and not by value alone.
    EXPECT_EQ(m.pixel(70, 10)[0], 100);
    EXPECT_EQ(undo_count(), steps + 1);
    // A seed already at the fill value changes nothing.
    const std::vector<std::uint8_t> before = layer().mask()->pixels.const_bytes();
    // The seed now holds 76, which is also the gray level being filled in.
    press({0, 0});
    release({0, 0});
    EXPECT_EQ(layer().mask()->pixels.const_bytes(), before);
}

// ---- Previews, grabbed from the canvas mid-drag.

struct ShapePreviewWindow : ShapeDragWindow {
    // An opaque white layer, so what the previews mix with is known.
    ShapePreviewWindow() {
        PixelBuffer white(100, 80, PixelFormat::rgba8());
        // Sets the alpha bytes together with the colours, which makes the white opaque.
        white.clear(255);
        session.document.add_layer(
            Layer(session.document.allocate_layer_id(), "White", std::move(white)));
        session.document.set_active_layer(session.document.layers().back().id());
        canvas.document_changed();
        // Taken after the layer is in place. The preview tests compare against it at their end to
        // show that grabbing a drag records nothing.
        initial_steps = undo_count();
    }

    std::size_t initial_steps = 0;
    // The widget pixel in the middle of a document pixel (zoom 2).
    [[nodiscard]] QColor shown(const QImage& image, QPoint document_point) const {
        // Widget positions index the grabbed image directly, which holds at a device pixel ratio
        // of 1.
        return image.pixelColor(canvas.widget_position(document_point) + QPoint(1, 1));
    }
    // QWidget::grab() renders the widget there and then, so no paint event has to be waited for.
    [[nodiscard]] QImage grab_canvas() { return canvas.grab().toImage(); }
    // Presses at `from`, moves to `to` and grabs the canvas; the drag is then cancelled.
    [[nodiscard]] QImage grab_during_drag(QPoint from, QPoint to) {
        press(from);
        move(to);
        // Grabbed while the button is still down, since the preview exists only during the drag.
        // Cancelling instead of releasing then keeps the shape out of the document.
        QImage image = grab_canvas();
        canvas.cancel_shape_drag();
        return image;
    }
};

TEST_F(ShapePreviewWindow, PixelFillPreviewAlphaFollowsTheBrushOpacity) {
    canvas.set_tool(CanvasTool::Rect);
    canvas.set_vector_tool_mode(kPixels);
    canvas.set_fill_shapes(true);
    // Taken before any drag, as the background that the red preview is mixed with.
    const QColor base = shown(grab_canvas(), {25, 20});
    struct Case {
        int opacity;
        int alpha;
    };
    // The cases fit twice the opacity percentage, held between 60 and 180: 20 gives 40 and is
    // raised to 60, 50 gives 100, and 100 gives 200 and is cut to 180.
    for (const Case c : {Case{20, 60}, Case{29, 60}, Case{30, 60}, Case{50, 100}, Case{100, 180}}) {
        canvas.set_brush_opacity(c.opacity);
        const QColor inside = shown(grab_during_drag({10, 10}, {40, 30}), {25, 20});
        // Red over white leaves the red channel at 255, so only green and blue show the alpha: at
        // alpha 100 they keep about 0.61 of the base.
        const double kept = 1.0 - c.alpha / 255.0;
        EXPECT_EQ(inside.red(), 255) << c.opacity;
        EXPECT_NEAR(inside.green(), base.green() * kept, 1.0) << c.opacity;
        EXPECT_NEAR(inside.blue(), base.blue() * kept, 1.0) << c.opacity;
    }
    // The preview draws nothing into the document.
    EXPECT_EQ(undo_count(), initial_steps);
}

// An inside stroke of 40 on a box of 30 would overlap itself. It must cover the whole shape,
// without a hole in the middle and without spilling over the edge.
TEST(ShapePreviewPainting, AStrokeWiderThanTheShapeFillsIt) {
    PixelShapeStyle style;
    style.stroke.enabled = true;
    style.stroke.width = 40.0;
    style.stroke.alignment = VectorStrokeAlignment::inside;
    style.stroke.paint.kind = VectorFillKind::solid;
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&image);
        CanvasWidget::paint_pixel_shape_preview(painter, false, QRect(10, 10, 30, 30), 0.0, style, Qt::red,
                                                QColor(0, 0, 255), 1.0);
    }
    // The box covers pixels 10 to 39, so these are its centre and two points just inside opposite
    // corners.
    for (const QPoint p : {QPoint(25, 25), QPoint(11, 11), QPoint(38, 38)}) {
        EXPECT_EQ(image.pixelColor(p), QColor(0, 0, 255)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(image.pixelColor(45, 25).alpha(), 0);
}

TEST(ShapePreviewPainting, NonLinearGradientsAreSampledWithinABudget) {
    const std::vector<GradientStop> stops{GradientStop{0.0f, RgbColor{0, 0, 0}, 255},
                                          GradientStop{1.0f, RgbColor{255, 255, 255}, 255}};
    const QBrush brush = CanvasWidget::sampled_gradient_preview_brush(
        GradientMethod::angle, QPointF(0, 0), QPointF(100, 0), stops, false, false, QRectF(0, 0, 4000, 4000), 1.0f);
    // A 4000 by 4000 area is sampled at only 400 by 400, and the brush's transform stretches the
    // texture by 10 to cover it again.
    EXPECT_EQ(brush.textureImage().size(), QSize(400, 400));
    EXPECT_EQ(brush.transform().m11(), 10.0);
    // A rectangle of zero width leaves nothing to sample and must give an empty brush, not a
    // texture of no size.
    EXPECT_EQ(CanvasWidget::sampled_gradient_preview_brush(GradientMethod::angle, QPointF(), QPointF(1, 0), stops,
                                                           false, false, QRectF(0, 0, 0, 10), 1.0f)
                  .style(),
              Qt::NoBrush);
    // Grayscale samples keep alpha and turn colour into its gray level.
    const std::vector<GradientStop> red{GradientStop{0.0f, RgbColor{255, 0, 0}, 128},
                                        GradientStop{1.0f, RgbColor{255, 0, 0}, 128}};
    const QBrush gray = CanvasWidget::sampled_gradient_preview_brush(
        GradientMethod::diamond, QPointF(0, 0), QPointF(10, 0), red, false, true, QRectF(0, 0, 20, 20), 1.0f);
    // fromRgba() is needed to keep the alpha, which QColor's constructor from a QRgb ignores. Both
    // stops are the same colour, so the choice of sample does not matter.
    const QColor sample = QColor::fromRgba(gray.textureImage().pixel(3, 3));
    EXPECT_EQ(sample.red(), 76);
    EXPECT_EQ(sample.green(), 76);
    EXPECT_EQ(sample.alpha(), 128);
}

TEST_F(ShapePreviewWindow, TheQuickMaskPreviewComposesGrayLevelsOverTheImage) {
    canvas.set_quick_mask_active(true);
    ASSERT_TRUE(canvas.quick_mask_active());
    canvas.set_tool(CanvasTool::Rect);
    ShapePixelStyle style;
    style.fill = true;
    // With the stroke off, the probe sees the fill alone.
    style.stroke = false;
    VectorFill gradient;
    gradient.kind = VectorFillKind::gradient;
    style.fill_paint = gradient;
    canvas.set_shape_pixel_style(style);
    // A gradient paint previews as gray 128: t = round(127 × 0.5) of red over the white image.
    const QColor mid = shown(grab_during_drag({10, 10}, {40, 30}), {25, 20});
    // A gray of 128 leaves 255 − 128 = 127 to mask. Half of that rounds to 64, so green falls to
    // 255 − 64 = 191 while red stays full.
    EXPECT_EQ(mid.red(), 255);
    EXPECT_NEAR(mid.green(), 191, 1);
    // Black paint masks fully: t = round(255 × 0.5).
    style.fill_paint.reset();
    // Without a fill paint the fill takes the primary colour, set to black next. The changed style
    // has to be handed over again.
    canvas.set_shape_pixel_style(style);
    canvas.set_primary_color(Qt::black);
    const QColor black = shown(grab_during_drag({10, 10}, {40, 30}), {25, 20});
    EXPECT_NEAR(black.green(), 127, 1);
    EXPECT_EQ(undo_count(), initial_steps);
}

TEST_F(ShapePreviewWindow, AnAlphaChannelPreviewShowsOnlyInTheOverlayAndGrayViews) {
    PixelBuffer zero(100, 80, PixelFormat::gray8());
    zero.clear(0);
    const std::uint64_t id = session.document.allocate_channel_id();
    session.document.add_channel(DocumentChannel(id, "Alpha 1", DocumentChannelKind::alpha, zero));
    canvas.set_tool(CanvasTool::Rect);
    canvas.set_fill_shapes(true);
    canvas.set_primary_color(Qt::white);
    struct Case {
        MaskDisplayMode mode;
        bool drawn;
    };
    for (const Case c : {Case{MaskDisplayMode::MaskHidden, false}, Case{MaskDisplayMode::MaskOverlay, true},
                         Case{MaskDisplayMode::MaskGrayscale, true}}) {
        // Each round starts from the overlay view and then switches, so a mode left over from the
        // round before has no influence.
        canvas.set_document_channel_edit_target(id, MaskDisplayMode::MaskOverlay);
        canvas.set_mask_display_mode(c.mode);
        ASSERT_TRUE(canvas.pending_pixel_shape_uses_channel_preview());
        // Grabbed in the mode under test, because the all-zero channel already changes how the
        // canvas looks in the overlay and gray views.
        const QColor before = shown(grab_canvas(), {25, 20});
        const QColor during = shown(grab_during_drag({10, 10}, {40, 30}), {25, 20});
        if (c.drawn) {
            // White fills the channel: the tint leaves the image; the gray view turns white.
            EXPECT_NE(before, during) << static_cast<int>(c.mode);
            EXPECT_EQ(during, QColor(255, 255, 255)) << static_cast<int>(c.mode);
        } else {
            EXPECT_EQ(before, during);
        }
    }
    // The previews were only shown; the channel itself still holds its zeros.
    EXPECT_EQ(session.document.find_channel(id)->pixels().pixel(25, 20)[0], 0);
}

TEST_F(ShapePreviewWindow, ShapeModeShowsTheWindowsAppearanceOrElseTheOutline) {
    canvas.set_tool(CanvasTool::Rect);
    canvas.set_vector_tool_mode(0);
    canvas.set_vector_shape_drawn_callback([](LiveShapeKind, QRectF, QPointF, QPointF) {});
    const QColor base = shown(grab_canvas(), {25, 20});
    std::optional<CanvasWidget::ShapePreviewAppearance> answer = CanvasWidget::ShapePreviewAppearance{};
    answer->fill = QBrush(QColor(0, 0, 255));
    int asked = 0;
    // `answer` is captured by reference, so changing it below changes the next preview without
    // setting the callback again.
    canvas.set_shape_preview_appearance_callback([&answer, &asked] {
        ++asked;
        return answer;
    });
    EXPECT_EQ(shown(grab_during_drag({10, 10}, {40, 30}), {25, 20}), QColor(0, 0, 255));
    // Makes sure the colour came from the callback and not from a default of the canvas.
    EXPECT_GT(asked, 0);
    // No appearance: only the outline, so the inside keeps the image.
    answer.reset();
    EXPECT_EQ(shown(grab_during_drag({10, 10}, {40, 30}), {25, 20}), base);
    // An inside stroke stays within the shape.
    answer = CanvasWidget::ShapePreviewAppearance{};
    answer->stroke_enabled = true;
    answer->stroke = QBrush(QColor(0, 255, 0));
    answer->stroke_width = 3.0;
    // Here 0 stands for an inside stroke: its 3 pixels run inwards from the edge at 10, so column
    // 11 is green while column 8 keeps the image.
    answer->stroke_alignment = 0;
    const QImage stroked = grab_during_drag({10, 10}, {40, 30});
    EXPECT_EQ(shown(stroked, {11, 20}), QColor(0, 255, 0));
    EXPECT_EQ(shown(stroked, {8, 20}), base);
}

TEST_F(ShapePreviewWindow, TheGradientPreviewShowsTheRampWithinTheSelection) {
    canvas.set_tool(CanvasTool::Gradient);
    canvas.set_primary_color(QColor(255, 0, 0));
    canvas.set_secondary_color(QColor(0, 0, 255));
    const QColor base = shown(grab_canvas(), {50, 50});
    QImage ramp = grab_during_drag({10, 40}, {90, 40});
    EXPECT_EQ(shown(ramp, {10, 40}), QColor(255, 0, 0)) << "the start dot";
    EXPECT_EQ(shown(ramp, {90, 40}), QColor(0, 0, 255)) << "the end dot";
    // Read on row 20, away from the dots and the drag on row 40. It is 40 of 80 pixels along, so
    // both colours are near half.
    const QColor middle = shown(ramp, {50, 20});
    EXPECT_NEAR(middle.red(), 128, 4);
    EXPECT_NEAR(middle.blue(), 128, 4);
    // Red must fade along the drag: t is 0.125 at column 20 and 0.875 at column 80.
    EXPECT_GT(shown(ramp, {20, 20}).red(), shown(ramp, {80, 20}).red());
    canvas.set_gradient_reverse(true);
    ramp = grab_during_drag({10, 40}, {90, 40});
    EXPECT_EQ(shown(ramp, {10, 40}), QColor(0, 0, 255)) << "reversed, the start shows the last stop";
    canvas.set_gradient_reverse(false);
    // A radial drag of no length still has a radius of one pixel: beyond it the last stop.
    canvas.set_gradient_method(GradientMethod::radial);
    ramp = grab_during_drag({50, 40}, {50, 40});
    EXPECT_EQ(shown(ramp, {80, 20}), QColor(0, 0, 255));
    EXPECT_EQ(shown(ramp, {20, 70}), QColor(0, 0, 255));
    canvas.set_gradient_method(GradientMethod::linear);

    // Two separate squares whose common bounding box also contains (45, 35), so a preview clipped
    // only to the box would be caught.
    canvas.set_selection_from_region(QRegion(10, 10, 20, 20) + QRegion(60, 50, 20, 20));
    ramp = grab_during_drag({10, 40}, {90, 40});
    EXPECT_NE(shown(ramp, {20, 20}), base);
    EXPECT_EQ(shown(ramp, {45, 35}), base) << "inside the selection's box but outside its region";
    EXPECT_EQ(undo_count(), initial_steps);
}

// ---- One pixel.

TEST_F(ShapeDragWindow, DrawPixelWritesOnlyWhereItMay) {
    // Erasing on a layer without alpha writes this colour, and its green is easy to tell from the
    // blue that is drawn.
    canvas.set_secondary_color(QColor(0, 255, 0));
    // These layers are passed straight to draw_pixel() and never join the document. The three
    // formats cover a pixel without alpha, one with alpha and one of 16 bits per channel.
    Layer rgb(1, "rgb", PixelBuffer(100, 80, PixelFormat::rgb8()));
    Layer rgba(2, "rgba", PixelBuffer(100, 80, PixelFormat::rgba8()));
    Layer deep(3, "deep", PixelBuffer(100, 80, PixelFormat::rgb16()));
    // The alpha of 200 must arrive unchanged, which shows that the pixel is written and not
    // blended.
    const QColor blue(0, 0, 255, 200);
    canvas.draw_pixel(rgba, {3, 4}, blue, false);
    EXPECT_EQ(QColor(rgba.pixels().pixel(3, 4)[0], rgba.pixels().pixel(3, 4)[1], rgba.pixels().pixel(3, 4)[2],
                     rgba.pixels().pixel(3, 4)[3]),
              blue);
    canvas.draw_pixel(rgba, {3, 4}, blue, true);
    EXPECT_EQ(rgba.pixels().pixel(3, 4)[3], 0);
    EXPECT_EQ(rgba.pixels().pixel(3, 4)[2], 255) << "erasing clears only the alpha";
    canvas.draw_pixel(rgb, {5, 5}, blue, true);
    EXPECT_EQ(rgb.pixels().pixel(5, 5)[1], 255) << "without alpha, erasing writes the secondary colour";
    const std::vector<std::uint8_t> deep_bytes = std::as_const(deep).pixels().const_bytes();
    canvas.draw_pixel(deep, {5, 5}, blue, false);
    // A 16-bit layer must come through byte for byte unchanged.
    EXPECT_EQ(std::as_const(deep).pixels().const_bytes(), deep_bytes);
    // The columns just outside either side of the layer. There is nothing to compare afterwards;
    // the calls must simply do nothing.
    canvas.draw_pixel(rgb, {-1, 5}, blue, false);
    canvas.draw_pixel(rgb, {100, 5}, blue, false);
    canvas.set_selection_from_region(QRegion(0, 0, 10, 10));
    canvas.draw_pixel(rgb, {20, 20}, blue, false);
    EXPECT_EQ(rgb.pixels().pixel(20, 20)[2], 0) << "outside the selection";
    // The last pixel inside the 10 by 10 selection. Its blue is the full 255, not scaled by the
    // colour's alpha.
    canvas.draw_pixel(rgb, {9, 9}, blue, false);
    EXPECT_EQ(rgb.pixels().pixel(9, 9)[2], 255);
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// The canvas's paint of the pending shape alone, on a transparent image.
[[nodiscard]] QImage painted_pending_shape(CanvasWidget& canvas) {
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.draw_pending_pixel_shape(painter);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

// Paints until no worker is left and what the last one sent has landed.
[[nodiscard]] QImage painted_after_landing(CanvasWidget& canvas) {
    for (;;) {
        // The order matters: first the workers finish, then the event loop delivers what they
        // posted, then the canvas paints. That paint may itself start a worker for a newer box, in
        // which case the image is out of date and another round follows.
        EXPECT_TRUE(test::wait_until([] { return tracked_background_worker_count() == 0; }));
        QCoreApplication::processEvents();
        QImage image = painted_pending_shape(canvas);
        if (tracked_background_worker_count() == 0) {
            return image;  // the paint sent nothing newer off
        }
    }
}

// A pending shape above a quarter megapixel is drawn on a worker: while a
// newer box is on its way the last preview shows on that box, and what lands
// shows the pixels of the drawing in place.
TEST(PendingShapeOnWorker, ThePreviewLandsWithThePixelsOfTheDrawingInPlace) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_blank_document(1200, 1000);
    session.document.add_pixel_layer("Pixels", PixelBuffer(1200, 1000, PixelFormat::rgba8()));
    session.document.set_active_layer(session.document.layers().back().id());
    CanvasWidget& canvas = *session.canvas;
    canvas.document_changed();
    canvas.set_zoom(0.25);
    canvas.center_document_in_view();
    canvas.set_extras_visible(false);
    // The canvas's own style: the window hands it the options bar's, which this test leaves aside.
    canvas.set_shape_pixel_style(ShapePixelStyle{});
    canvas.set_fill_shapes(true);
    canvas.set_brush_opacity(100);
    canvas.set_brush_softness(0);
    canvas.set_primary_color(QColor(255, 0, 0));
    // Both boxes are 1000 by 800, or 800,000 pixels, well above the size at which drawing moves to
    // a worker. Being equal in size, they differ only by the shift of (100, 50).
    const QRectF first(100, 100, 1000, 800);
    const QRectF second(200, 150, 1000, 800);
    const auto shown = [&](const QImage& image, QPoint document_point) {
        return image.pixelColor(canvas.widget_position(document_point));
    };
    // Builds the reference image: the preview is made directly for a shape of its own, then
    // painted with the view's transform and smooth scaling, so that whole images can be compared
    // for equality.
    const auto in_place = [&](QRectF box) {
        CanvasWidget::PendingPixelShape shape;
        shape.tool = CanvasTool::Ellipse;
        shape.box = box;
        canvas.refresh_pending_pixel_shape_preview(shape);
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(canvas.view_transform().to_widget());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(shape.preview_origin, shape.preview);
        return image;
    };

    canvas.begin_pending_pixel_shape(CanvasTool::Ellipse, first, 0.0);
    // The middle of the first box. This paint comes before any preview has landed, so it must show
    // nothing rather than draw the large shape itself.
    EXPECT_EQ(shown(painted_pending_shape(canvas), {600, 500}).alpha(), 0) << "drawn in place";
    EXPECT_EQ(painted_after_landing(canvas), in_place(first));

    canvas.set_pending_pixel_shape_box(second);
    const QImage moving = painted_pending_shape(canvas);
    // Column 1150 lies right of the first box, which ends at 1100, but inside the second ellipse:
    // 450 of its 500 half width from the centre at 700. The next probe is the opposite case,
    // inside the first ellipse and left of the second box.
    EXPECT_EQ(shown(moving, {1150, 550}), QColor(255, 0, 0)) << "the last preview on the new box";
    EXPECT_EQ(shown(moving, {150, 500}).alpha(), 0) << "nothing left where only the old box was";
    const QImage landed = painted_after_landing(canvas);
    EXPECT_EQ(landed, in_place(second));
    // Rules out that the comparison above passed with the first box's picture still showing.
    EXPECT_NE(landed, in_place(first));

    // The commit paints the shape, whatever the preview shows.
    ASSERT_TRUE(canvas.commit_pending_pixel_shape());
    const Layer* layer = std::as_const(*canvas.document()).find_layer(*canvas.document()->active_layer_id());
    ASSERT_NE(layer, nullptr);
    const PixelBuffer& pixels = layer->pixels();
    const Rect bounds = layer->bounds();
    // Checked first, because the read below subtracts the layer's origin and must stay within its
    // buffer. The point is the centre of the second box.
    ASSERT_TRUE(bounds.contains(700, 550));
    EXPECT_EQ(pixels.pixel(700 - bounds.x, 550 - bounds.y)[0], 255);
}

}  // namespace
}  // namespace velmor::ui
