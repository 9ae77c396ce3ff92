// Gradient tool drags in fill-layer mode on the real window, and the
// background renders of large gradient fills: which documents render in the
// background, landing in order as one step each, re-based and stale renders,
// dropped renders after a document switch, and the waits that land them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QMouseEvent>
#include <QStatusBar>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/color/gradient_tool.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/fill_layer_commands.h"
#include "ui/window/layers/gradient_fill_bakes.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// The limit the tests rely on is 1024 * 1024 = 1,048,576 pixels, not a round million: the decision
// test expects 1023 x 1024 = 1,047,552 to render at once. Lowering this by even one pixel would
// leave the pending-render tests with nothing pending.
constexpr int kSide = 1024;  // background renders need a canvas of a million pixels

// One opaque white layer, made active. Writing 255 to every byte gives full white and full alpha
// in both 8-bit and 16-bit formats (two such bytes read as 65535), so the deep fixture needs no
// branch of its own.
[[nodiscard]] Document white_document(int width, int height, PixelFormat format = PixelFormat::rgba8()) {
    Document document(width, height, format);
    PixelBuffer white(width, height, format);
    std::fill(white.mutable_bytes().begin(), white.mutable_bytes().end(), std::uint8_t{255});
    document.add_layer(Layer(document.allocate_layer_id(), "Layer 1", std::move(white)));
    // The layer was moved into the document, so its id is read back from there.
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Red to blue at full opacity, for the tests that pass a fill in directly instead of dragging one
// out.
[[nodiscard]] VectorFill gradient_fill() {
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    fill.gradient.definition.color_stops = {GradientColorStop{0.0f, {255, 0, 0}, 0.5f},
                                            GradientColorStop{1.0f, {0, 0, 255}, 0.5f}};
    fill.gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    return fill;
}

// A real window with one document, already zoomed and painted, so a test can start dragging at
// once. Tests set the render delay themselves after construction, which keeps any setup drag fast.
struct GradientFillBakeWindow : testing::Test {
    explicit GradientFillBakeWindow(Document document = white_document(kSide, kSide))
        : session(&harness.add_document(std::move(document))) {
        show(canvas());
    }

    // Drags are aimed through the view transform, so zoom and centring have to be settled before
    // the first one. At zoom 0.25 the 1024-pixel canvas is 256 widget pixels wide, and one widget
    // pixel covers four document pixels.
    static void show(CanvasWidget& canvas) {
        canvas.set_tool(CanvasTool::Gradient);
        canvas.set_gradient_tool_mode(GradientToolMode::FillLayer);
        canvas.set_zoom(0.25);
        canvas.center_document_in_view();
        canvas.ensure_render_cache();
        (void)canvas.grab();
    }
    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *session->canvas; }
    [[nodiscard]] std::size_t steps() { return session->history.undo_states.size(); }
    // Label of a step counted back from the newest: 0 is the current state, 1 the last entry of
    // the undo list, 2 the one before it. from_end must not exceed steps(), or the unsigned
    // subtraction wraps round.
    [[nodiscard]] QString label(std::size_t from_end) {
        if (from_end == 0) {
            return session->history.current_label;
        }
        return session->history.undo_states[session->history.undo_states.size() - from_end].label;
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // Qt reports no changed button on a move; what is held down travels in buttons. A release
        // passes no held buttons because the left one is already up by then.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas().mapToGlobal(at), button, buttons, Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check the outcome of a drag on the
        // very next line.
        QApplication::sendEvent(&canvas(), &event);
    }
    // A drag along a row, in document pixels.
    void drag(double from_x, double to_x, double y = 200.0) {
        // Both ends are mapped before the press, so the drag stays on the same two widget points
        // whatever the press does to the view.
        const QPointF from = canvas().widget_position_f({from_x, y});
        const QPointF to = canvas().widget_position_f({to_x, y});
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    [[nodiscard]] const Layer& top() { return session->document.layers().back(); }
    // A Gradient Fill layer made by a drag and landed; its id.
    [[nodiscard]] std::uint64_t landed_fill_layer() {
        // The layer enters the document only when its render lands, so the wait has to come before
        // top() is read; until then top() is still the white layer. Callers set their delay after
        // this call, so it does not slow the setup.
        drag(100, 900);
        finish_pending_gradient_fill_bake(window());
        EXPECT_EQ(session->document.layers().size(), 2U);
        return top().id();
    }
    // The gradient's line runs along the drag, within a widget pixel (four here).
    [[nodiscard]] static testing::AssertionResult runs_along(const LayerStyleGradient& gradient, int from_x, int to_x,
                                                             int y = 200) {
        // Lines are measured against the whole canvas. The slack of 6 document pixels is one
        // widget pixel (4) plus half of another for rounding: a start of 106 passes for a wanted
        // 100, and 107 fails.
        const GradientFillLine line = gradient_fill_line(gradient, Rect{0, 0, kSide, kSide});
        const bool near = std::abs(line.start_x - from_x) <= 6 && std::abs(line.end_x - to_x) <= 6 &&
                          std::abs(line.start_y - y) <= 6 && std::abs(line.end_y - y) <= 6;
        if (near) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "line " << line.start_x << "," << line.start_y << " to " << line.end_x << "," << line.end_y;
    }

    // Declared before session because members are built in this order and session is set from a
    // call on the harness.
    test::WindowHarness harness;
    DocumentSession* session;
};

// Each row changes one thing from the first: a column fewer, 16 bits per channel, or the
// environment switch. Only the exact text "0" turns background renders off; "00" and the empty
// string leave them on, so the value is not read as a number.
TEST(GradientFillBakeDecision, OnlyLargeEightBitCanvasesRenderInTheBackground) {
    struct Case {
        int width;
        int height;
        PixelFormat format;
        const char* env;
        bool background;
    };
    const Case cases[] = {
        {1024, 1024, PixelFormat::rgba8(), nullptr, true},
        {1023, 1024, PixelFormat::rgba8(), nullptr, false},
        {1024, 1024, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, nullptr, false},
        {1024, 1024, PixelFormat::rgba8(), "0", false},
        {1024, 1024, PixelFormat::rgba8(), "00", true},
        {1024, 1024, PixelFormat::rgba8(), "", true},
    };
    test::WindowHarness harness;
    for (const Case& c : cases) {
        // The decision is given the window and a layer but no document, so the case's document is
        // added to the window before asking.
        harness.add_document(white_document(c.width, c.height, c.format));
        test::ScopedEnv env("VELMOR_GRADIENT_FILL_BACKGROUND_BAKE", c.env);
        const Layer layer = build_fill_layer(harness.window(), gradient_fill(), QStringLiteral("G"), false);
        EXPECT_EQ(gradient_fill_bake_runs_in_background(harness.window(), layer), c.background)
            << c.width << "x" << c.height << " env " << (c.env != nullptr ? c.env : "unset");
    }
}

// The delay of 300 ms holds the render open long enough to check the waiting state before anything
// lands. After that the test only waits: the landing must come by itself, with no call that
// finishes the render.
TEST_F(GradientFillBakeWindow, ADragMakesAGradientFillLayerThatLandsAsOneStepAfterItsRender) {
    test::ScopedEnv delay("VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS", "300");
    // The tool's opacity is a percentage and ends up on the layer, not in the gradient's stops: 40
    // becomes the 0.4 checked below.
    canvas().set_gradient_opacity(40);
    const std::size_t before = steps();
    drag(100, 900);
    // Pending: the document and the history wait for the render.
    EXPECT_EQ(session->document.layers().size(), 1U);
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(gradient_fill_bake_pending(window()));
    EXPECT_TRUE(canvas().gradient_fill_commit_pending());
    ASSERT_TRUE(test::wait_until([&] { return session->document.layers().size() == 2; }));
    EXPECT_FALSE(gradient_fill_bake_pending(window()));
    EXPECT_FALSE(canvas().gradient_fill_commit_pending());
    const Layer& made = top();
    EXPECT_EQ(made.name(), "Gradient Fill 1");
    ASSERT_TRUE(layer_is_fill_layer(made));
    EXPECT_TRUE(runs_along(made.vector_shape()->fill.gradient, 100, 900));
    EXPECT_FLOAT_EQ(made.opacity(), 0.4f);
    EXPECT_EQ(made.pixels().width(), kSide);
    EXPECT_EQ(session->document.active_layer_id(), made.id());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(label(0), QStringLiteral("New Gradient Fill"));
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Created fill layer Gradient Fill 1."));
    // The worker's pixels match a render on the GUI thread.
    Layer again = made;
    update_vector_shape_raster(again, Rect{0, 0, kSide, kSide}, &session->document.metadata().pattern_store);
    EXPECT_EQ(again.pixels().const_bytes(), made.pixels().const_bytes());
}

// With the switch off, the same drag has its layer and its step in place when the release returns,
// so nothing is waited for here.
TEST_F(GradientFillBakeWindow, WithBackgroundRendersOffADragLandsAtOnce) {
    test::ScopedEnv off("VELMOR_GRADIENT_FILL_BACKGROUND_BAKE", "0");
    drag(100, 900);
    EXPECT_FALSE(gradient_fill_bake_pending(window()));
    ASSERT_EQ(session->document.layers().size(), 2U);
    EXPECT_TRUE(runs_along(top().vector_shape()->fill.gradient, 100, 900));
    EXPECT_EQ(label(0), QStringLiteral("New Gradient Fill"));
}

// Every drag replaces the layer's gradient while earlier renders are still queued. The rows 500,
// 650 and 800 tell the three results apart, both in the queue and when stepping back through the
// history.
TEST_F(GradientFillBakeWindow, ThreeQuickDragsOnTheLayerLandInOrderAsThreeSteps) {
    const std::uint64_t id = landed_fill_layer();
    const std::size_t before = steps();
    // Drags start away from the handles of the layer's gradient, which a press would take.
    test::ScopedEnv delay("VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS", "400");
    drag(100, 500, 500);
    drag(200, 600, 650);
    // The newest queued state is what the next drag builds on.
    const auto tail = gradient_fill_bake_queue_tail(window(), id);
    ASSERT_NE(tail, nullptr);
    EXPECT_TRUE(runs_along(tail->layer.vector_shape()->fill.gradient, 200, 600, 650));
    drag(300, 700, 800);
    // Three drags are queued, yet the document still shows the landed gradient from 100 to 900 and
    // the history has not grown.
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(runs_along(top().vector_shape()->fill.gradient, 100, 900));
    QElapsedTimer waited;
    waited.start();
    finish_pending_gradient_fill_bake(window());
    // Shows that the call really blocked on a delayed render. The bound is below the 400 ms delay
    // because part of that time has already passed during the second and third drags.
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_FALSE(gradient_fill_bake_pending(window()));
    // One call empties the whole queue, and the three edits stay separate steps instead of merging
    // into one.
    ASSERT_EQ(steps(), before + 3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(label(i), QStringLiteral("Edit Gradient Fill"));
    }
    // Each landing re-based the next: the last drag shows, fully rendered.
    EXPECT_TRUE(runs_along(top().vector_shape()->fill.gradient, 300, 700, 800));
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Changed the gradient of Gradient Fill 1."));
    // Undo walks back through the drags in reverse: from 300-700 on row 800 to 200-600 on row 650,
    // then to 100-500 on row 500. A wrong landing order would show up here.
    window().undo();
    EXPECT_TRUE(runs_along(session->document.find_layer(id)->vector_shape()->fill.gradient, 200, 600, 650));
    window().undo();
    EXPECT_TRUE(runs_along(session->document.find_layer(id)->vector_shape()->fill.gradient, 100, 500, 500));
}

// The queued render was made from the layer as it was at the drag. Landing that result unchanged
// would bring back the old density, so the test checks that the new gradient and the later density
// are both there.
TEST_F(GradientFillBakeWindow, ALayerChangedMeanwhileTakesTheGradientOnItsPresentContent) {
    const std::uint64_t id = landed_fill_layer();
    test::ScopedEnv delay("VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS", "200");
    drag(100, 500, 500);
    // Another change of the layer while the render runs.
    VectorShapeContent content = *session->document.find_layer(id)->vector_shape();
    // Written straight into the document, past the history, so the step checked at the end can
    // only be the gradient's.
    content.density = 128;
    session->document.find_layer(id)->set_vector_shape(content);
    finish_pending_gradient_fill_bake(window());
    const Layer& layer = *session->document.find_layer(id);
    // The dragged gradient, applied synchronously to the present content.
    EXPECT_TRUE(runs_along(layer.vector_shape()->fill.gradient, 100, 500, 500));
    EXPECT_EQ(layer.vector_shape()->density, 128);
    EXPECT_EQ(label(0), QStringLiteral("Edit Gradient Fill"));
    EXPECT_FALSE(canvas().gradient_fill_commit_pending());
}

// Switching documents ends the pending edits of the one left: its render lands there, never in the other.
TEST_F(GradientFillBakeWindow, ADocumentSwitchLandsThePendingRenderInItsOwnDocument) {
    test::ScopedEnv delay("VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS", "200");
    const std::size_t before = steps();
    // Kept so that the canvas being left can be checked for a cleared pending mark once the other
    // document is in front.
    CanvasWidget* first_canvas = &canvas();
    drag(100, 900);
    ASSERT_TRUE(gradient_fill_bake_pending(window()));
    // Adding a document brings it to the front, and that is the switch under test.
    DocumentSession& other = harness.add_document(white_document(kSide, kSide), QStringLiteral("Other"));
    // Counted after the document was added, so a difference later could only come from the render
    // landing in the wrong place.
    const std::size_t other_steps = other.history.undo_states.size();
    ASSERT_TRUE(test::wait_until([&] { return !gradient_fill_bake_pending(window()); }));
    EXPECT_EQ(other.document.layers().size(), 1U);
    EXPECT_EQ(other.history.undo_states.size(), other_steps);
    EXPECT_EQ(session->document.layers().size(), 2U);
    EXPECT_EQ(session->history.undo_states.size(), before + 1);
    EXPECT_FALSE(first_canvas->gradient_fill_commit_pending());
}

// The keys go to the window, not the canvas. A bare modifier such as Shift leaves the render
// pending, since it does nothing by itself; an ordinary key has to land it before the key is acted
// on.
TEST_F(GradientFillBakeWindow, AKeyElsewhereLandsThePendingRenderFirst) {
    test::ScopedEnv delay("VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS", "200");
    drag(100, 900);
    ASSERT_TRUE(gradient_fill_bake_pending(window()));
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&window(), &shift);
    EXPECT_TRUE(gradient_fill_bake_pending(window()));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&window(), &key);
    EXPECT_FALSE(gradient_fill_bake_pending(window()));
    EXPECT_EQ(session->document.layers().size(), 2U);
}

// The tail is the newest entry of the whole queue, reported only when it belongs to the layer
// asked about. Once the new layer queues behind it, the answer for the first layer is null
// although its render is still waiting; both then land, as the last two checks show.
TEST_F(GradientFillBakeWindow, WithARenderPendingForTheLayerTheTailEndsWhenANewLayerQueuesBehindIt) {
    const std::uint64_t id = landed_fill_layer();
    test::ScopedEnv delay("VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS", "200");
    drag(100, 500, 500);
    EXPECT_NE(gradient_fill_bake_queue_tail(window(), id), nullptr);
    create_fill_layer(window(), gradient_fill(), QStringLiteral("Second"), QStringLiteral("New Gradient Fill"), 1.0f,
                      true);
    EXPECT_EQ(gradient_fill_bake_queue_tail(window(), id), nullptr);
    finish_pending_gradient_fill_bake(window());
    EXPECT_EQ(top().name(), "Second");
    EXPECT_TRUE(runs_along(session->document.find_layer(id)->vector_shape()->fill.gradient, 100, 500, 500));
}

// The question about unsaved changes has to be asked with the dragged layer already in the
// document. Cancelling keeps the window open, so the document can still be examined afterwards.
TEST_F(GradientFillBakeWindow, ClosingTheWindowLandsThePendingRenderBeforeAskingAboutChanges) {
    test::ScopedEnv delay("VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS", "200");
    drag(100, 900);
    ASSERT_TRUE(gradient_fill_bake_pending(window()));
    test::DialogAnswerer answers;
    // The answer is registered before close() is called, because the dialog comes up inside that
    // call and the test cannot click anything until it returns.
    answers.expect(QStringLiteral("saveChangesMessageBox"),
                   [](QWidget& dialog) { static_cast<QMessageBox&>(dialog).button(QMessageBox::Cancel)->click(); });
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(session->document.layers().size(), 2U);
    EXPECT_EQ(label(0), QStringLiteral("New Gradient Fill"));
}

// Applies gradients directly, without a drag or a queue. Stroke and fill are set in turn, and
// after the stroke call the fill is compared with its earlier value to show that the target
// decides which paint changes.
TEST_F(GradientFillBakeWindow, ApplyingAHandleGradientSetsTheTargetedPaintAndRenders) {
    const std::uint64_t id = landed_fill_layer();
    const LayerStyleGradient before = top().vector_shape()->fill.gradient;
    LayerStyleGradient other = gradient_fill().gradient;
    other.angle_degrees = 30.0f;
    apply_gradient_fill_handle_gradient(window(), id, other, std::nullopt, GradientHandleTarget::Stroke);
    EXPECT_EQ(top().vector_shape()->stroke.paint.gradient, other);
    EXPECT_EQ(top().vector_shape()->fill.gradient, before);
    // A draft inside a box, then the fill's own gradient in full.
    apply_gradient_fill_handle_gradient(window(), id, other, Rect{0, 0, 256, 256}, GradientHandleTarget::Fill);
    EXPECT_EQ(top().vector_shape()->fill.gradient, other);
    // The box was 256 pixels wide, yet the raster still spans the canvas: the box limits what is
    // drawn again, not the size of the layer's pixels.
    EXPECT_EQ(top().pixels().width(), kSide);
    EXPECT_TRUE(layer_vector_block_dirty(top()));
    // Nothing for a layer that is gone.
    apply_gradient_fill_handle_gradient(window(), 999, other, std::nullopt, GradientHandleTarget::Fill);
}

// The same canvas size as the base fixture, so bit depth is the one thing that keeps these renders
// out of the background.
struct DeepGradientFillWindow : GradientFillBakeWindow {
    DeepGradientFillWindow()
        : GradientFillBakeWindow(white_document(kSide, kSide, PixelFormat{ColorMode::rgb, BitDepth::u16, 4})) {}
};

TEST_F(DeepGradientFillWindow, ASixteenBitDocumentRendersAtOnce) {
    drag(100, 900);
    EXPECT_FALSE(gradient_fill_bake_pending(window()));
    ASSERT_EQ(session->document.layers().size(), 2U);
    EXPECT_TRUE(runs_along(top().vector_shape()->fill.gradient, 100, 900));
}

}  // namespace
}  // namespace velmor::ui
