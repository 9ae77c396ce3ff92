// Dragging the canvas's gradient handles and recolouring a stop on the real
// main window: live runs written into the document or shown view-only, one
// undo step per commit, reverts that leave no trace, stroke gradients of
// shape layers, refusals, and large fills committed through the background
// render.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "core/color/gradient_tool.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/gradient_fill_draft.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_picker.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/gradient_fill_bakes.h"
#include "ui/window/layers/gradient_fill_handle_edits.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Kind = GradientHandlePartKind;

// Red, green and blue stops along the document's width.
[[nodiscard]] LayerStyleGradient three_stop_gradient() {
    // At angle 0 the line runs from the left edge to the right, so a stop's location is its share
    // of the width: on a 100-pixel document the green stop lies at x = 50. The colour checks below
    // read pixels on that basis.
    LayerStyleGradient gradient;
    gradient.definition.color_stops = {GradientColorStop{0.0f, {255, 0, 0}, 0.5f},
                                       GradientColorStop{0.5f, {0, 255, 0}, 0.5f},
                                       GradientColorStop{1.0f, {0, 0, 255}, 0.5f}};
    gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    gradient.angle_degrees = 0.0f;
    gradient.align_with_layer = false;
    return gradient;
}

[[nodiscard]] VectorPath square_path(double from, double to) {
    PathSubpath subpath;
    // The corners are listed in order round the square. Each anchor repeats its own point for all
    // three coordinate pairs, which leaves no curve in the sides.
    for (const auto& [x, y] : {std::pair{from, from}, {to, from}, {to, to}, {from, to}}) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    VectorPath path;
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// Selects where the gradient sits. The fill layer is the case without a path, so it covers the
// whole canvas; the other two get a square.
enum class Shape { fill_layer, square_fill, square_stroke };

// Over a white pixel layer: a gradient fill layer, or a square shape whose
// fill or (4 px wide) stroke is the gradient.
[[nodiscard]] Document handles_document(int side, Shape shape) {
    Document document(side, side, PixelFormat::rgba8());
    PixelBuffer white(side, side, PixelFormat::rgba8());
    std::fill(white.mutable_bytes().begin(), white.mutable_bytes().end(), std::uint8_t{255});
    document.add_layer(Layer(document.allocate_layer_id(), "Layer 1", std::move(white)));
    // Starts with an empty buffer; the pixels come from the raster update further down, once the
    // content is in place.
    Layer layer(document.allocate_layer_id(), shape == Shape::fill_layer ? "Gradient Fill 1" : "Square",
                PixelBuffer(0, 0, PixelFormat::rgb8()));
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    content.fill.kind = VectorFillKind::gradient;
    content.fill.gradient = three_stop_gradient();
    if (shape != Shape::fill_layer) {
        // From 10% to 90% of the side, so 10 to 90 on a 100-pixel document, which leaves a white
        // margin around the shape.
        content.path = square_path(side * 0.1, side * 0.9);
    }
    if (shape == Shape::square_stroke) {
        // Only the kind and colour are replaced. The gradient set above stays stored in the fill,
        // but a solid fill does not paint it.
        content.fill.kind = VectorFillKind::solid;
        content.fill.color = {200, 200, 200};
        content.stroke.enabled = true;
        content.stroke.width = 4.0;
        // Copies the solid fill as a base and then turns it into a gradient. The kind and gradient
        // have to be set after the copy, or the copy would overwrite them.
        content.stroke.paint = content.fill;
        content.stroke.paint.kind = VectorFillKind::gradient;
        content.stroke.paint.gradient = three_stop_gradient();
    }
    layer.set_vector_shape(std::move(content));
    // Rendered before the layer is added, because tests read its pixels for comparison before they
    // make any edit.
    update_vector_shape_raster(layer, Rect{0, 0, side, side}, &document.metadata().pattern_store);
    document.add_layer(std::move(layer));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Compares channel by channel with a slack of 8, so that rounding between stops does not matter: 0
// against 8 passes, 0 against 9 fails. A failure prints the colour that was seen.
[[nodiscard]] testing::AssertionResult near(RgbColor seen, RgbColor wanted) {
    const auto off = [](std::uint8_t a, std::uint8_t b) { return std::abs(int{a} - int{b}) > 8; };
    if (off(seen.r, wanted.r) || off(seen.g, wanted.g) || off(seen.b, wanted.b)) {
        return testing::AssertionFailure() << int{seen.r} << "," << int{seen.g} << "," << int{seen.b};
    }
    return testing::AssertionSuccess();
}

// A window with one gradient layer on top and the Gradient tool selected. The view is left to
// show(), which a test calls with its own zoom before it asks for any handle or widget position.
struct HandleEditWindow : testing::Test {
    explicit HandleEditWindow(int side = 100, Shape shape = Shape::fill_layer)
        : session(&harness.add_document(handles_document(side, shape))), side(side) {
        canvas().set_tool(CanvasTool::Gradient);
    }

    // Handle positions and mouse points both depend on the zoom and centring set here. At zoom 2.0
    // a document pixel is two widget pixels wide, so whole document coordinates can be hit
    // exactly.
    void show(double zoom) {
        canvas().set_zoom(zoom);
        canvas().center_document_in_view();
        canvas().ensure_render_cache();
        (void)canvas().grab();
    }
    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *session->canvas; }
    // Looks the layer up on every call. Undo and landing renders change the document, so a
    // reference should not be kept across them.
    [[nodiscard]] Layer& layer() { return session->document.layers().back(); }
    [[nodiscard]] std::size_t steps() { return session->history.undo_states.size(); }
    [[nodiscard]] QString label() { return session->history.current_label; }
    // Where the handle is at this moment, so ask again after an edit has moved it. The index
    // matters for parts that occur more than once, such as colour stops. If the handle is not
    // there the check fails and the origin is returned, which lets the test run on without reading
    // an empty optional.
    [[nodiscard]] QPointF at(Kind kind, int index = -1) {
        const std::optional<QPointF> point = canvas().gradient_fill_handle_widget_position({kind, index});
        EXPECT_TRUE(point.has_value()) << static_cast<int>(kind);
        return point.value_or(QPointF());
    }
    [[nodiscard]] QPointF widget(double x, double y) { return canvas().widget_position_f({x, y}); }
    void mouse(QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, canvas().mapToGlobal(point), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &event);
    }
    void press(QPointF point) { mouse(QEvent::MouseButtonPress, point, Qt::LeftButton); }
    void move(QPointF point) { mouse(QEvent::MouseMove, point, Qt::LeftButton); }
    void release(QPointF point) { mouse(QEvent::MouseButtonRelease, point, Qt::NoButton); }
    [[nodiscard]] const LayerStyleGradient& fill_gradient() { return layer().vector_shape()->fill.gradient; }
    // The line in document coordinates, worked out from the layer's own alignment bounds, so one
    // helper serves fill layers and squares alike.
    [[nodiscard]] GradientFillLine line_of(const LayerStyleGradient& gradient) {
        return gradient_fill_line(gradient, gradient_fill_alignment_bounds(layer(), Rect{0, 0, side, side}));
    }
    // Takes document coordinates and shifts them into the layer's raster: with bounds starting at
    // 10, document x 40 is read from column 30. The point has to lie inside the layer's bounds.
    [[nodiscard]] RgbColor rgb_at(int x, int y) {
        const Layer& shown = layer();
        const auto pixel = shown.pixels().pixel(x - shown.bounds().x, y - shown.bounds().y);
        return {pixel[0], pixel[1], pixel[2]};
    }

    test::WindowHarness harness;
    DocumentSession* session;
    int side;
};

// On a small canvas a live step renders into the document itself, and the release turns the whole
// run into a single undo step that leads back to the state before the press.
TEST_F(HandleEditWindow, LiveStepsWriteTheDocumentAndTheReleaseCommitsOneStep) {
    show(2.0);
    const std::size_t before = steps();
    const LayerStyleGradient original = fill_gradient();
    // With the original line this point is 0.4 of the way along, between red and green. That makes
    // it clearly different from the pure green expected there after the drag.
    const RgbColor left_before = rgb_at(40, 20);
    press(at(Kind::EndPoint));
    {
        // The trace covers this one move, so the captured line belongs to it. The word "bake"
        // tells a render into the document apart from the view-only kind checked in the large
        // test.
        test::ScopedEnv trace("VELMOR_GRADIENT_HANDLE_TRACE", "1");
        testing::internal::CaptureStderr();
        move(widget(80.0, 50.0));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[gradient handles] bake "), std::string::npos);
    }
    // A small canvas has no view-only preview: the draft is in the document.
    ASSERT_TRUE(gradient_handle_preview(window()).has_value());
    EXPECT_TRUE(gradient_handle_preview(window())->applied);
    // The run keeps the layer as it was before the press; that copy is what a revert has to
    // restore, since the document already holds the draft.
    EXPECT_EQ(gradient_handle_preview(window())->layer_before.vector_shape()->fill.gradient, original);
    EXPECT_NEAR(line_of(fill_gradient()).end_x, 80.0, 1e-3);
    // The live draft is visible in the document but has no history entry yet.
    EXPECT_EQ(steps(), before);
    release(widget(80.0, 50.0));
    EXPECT_FALSE(gradient_handle_preview(window()).has_value());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(label(), QStringLiteral("Move Gradient End Point"));
    EXPECT_NEAR(line_of(fill_gradient()).end_x, 80.0, 1e-3);
    // x = 40 is now half way along: the green stop.
    EXPECT_TRUE(near(rgb_at(40, 20), {0, 255, 0}));
    EXPECT_FALSE(near(rgb_at(40, 20), left_before));
    window().undo();
    EXPECT_EQ(fill_gradient(), original);
    EXPECT_EQ(rgb_at(40, 20), left_before);
}

// Both ways of abandoning a drag after a live step has already changed the document. The pass with
// Escape leaves everything as it was, so the second pass can check against the same starting
// values.
TEST_F(HandleEditWindow, EscapeAndAToolChangePutTheLayerBackWithoutAStep) {
    show(2.0);
    const std::size_t before = steps();
    const LayerStyleGradient original = fill_gradient();
    // Compared after the revert as well as the gradient. Writing the old values back as a fresh
    // change would pass the gradient check but leave a different revision.
    const std::uint64_t content_revision = layer().content_revision();
    const RgbColor left_before = rgb_at(40, 20);
    for (const bool escape : {true, false}) {
        press(at(Kind::EndPoint));
        move(widget(60.0, 70.0));
        // Makes sure the draft really reached the document; otherwise the revert checks below
        // would pass without anything having been reverted.
        ASSERT_NE(fill_gradient(), original);
        if (escape) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&canvas(), &key);
        } else {
            canvas().set_tool(CanvasTool::Brush);
        }
        // The button is still down when the run is abandoned, so a release follows. It must not
        // commit the drag that has just been dropped.
        release(widget(60.0, 70.0));
        EXPECT_EQ(fill_gradient(), original) << escape;
        EXPECT_EQ(layer().content_revision(), content_revision);
        EXPECT_EQ(rgb_at(40, 20), left_before);
        EXPECT_EQ(steps(), before);
        EXPECT_FALSE(gradient_handle_preview(window()).has_value());
        // The second pass leaves the Brush selected; this puts the tool back so that every pass
        // ends as it began.
        canvas().set_tool(CanvasTool::Gradient);
    }
}

// Calls the edit handler directly, because the point is how the phases differ: a live step on a
// locked layer is dropped without a word, as it would otherwise repeat the message on every mouse
// move, while a commit tells the user why nothing changed.
TEST_F(HandleEditWindow, ALockedLayerRefusesCommitsAloudAndLiveStepsSilently) {
    show(2.0);
    const LayerStyleGradient original = fill_gradient();
    LayerStyleGradient moved = original;
    moved.angle_degrees = 45.0f;
    const std::uint64_t id = layer().id();
    const std::size_t before = steps();
    layer().set_lock_flags(kLayerLockImagePixels);
    // Any text left from setup would hide the result, since the live step is judged by the status
    // bar staying empty.
    window().statusBar()->clearMessage();
    handle_gradient_fill_handle_edit(window(), id, moved, GradientFillEditPhase::Live, 7, QString(),
                                     GradientHandleTarget::Fill);
    EXPECT_EQ(fill_gradient(), original);
    EXPECT_FALSE(gradient_handle_preview(window()).has_value());
    EXPECT_TRUE(window().statusBar()->currentMessage().isEmpty());
    handle_gradient_fill_handle_edit(window(), id, moved, GradientFillEditPhase::Commit, 8, QString(),
                                     GradientHandleTarget::Fill);
    EXPECT_EQ(fill_gradient(), original);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(window().statusBar()->currentMessage(),
              QStringLiteral("Unlock the Gradient Fill layer to change its gradient"));
    // Unlocked, a commit outside any run lands at once under the default label.
    layer().set_lock_flags(0);
    // The label is empty here, which makes the step fall back to "Edit Gradient Fill".
    handle_gradient_fill_handle_edit(window(), id, moved, GradientFillEditPhase::Commit, 9, QString(),
                                     GradientHandleTarget::Fill);
    EXPECT_EQ(fill_gradient(), moved);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(label(), QStringLiteral("Edit Gradient Fill"));
    // A layer without a gradient, or gone, changes nothing.
    handle_gradient_fill_handle_edit(window(), id, original, GradientFillEditPhase::Commit, 10, QString(),
                                     GradientHandleTarget::Stroke);
    handle_gradient_fill_handle_edit(window(), 999, original, GradientFillEditPhase::Commit, 11, QString(),
                                     GradientHandleTarget::Fill);
    EXPECT_EQ(fill_gradient(), moved);
    EXPECT_EQ(steps(), before + 1);
}

// The lock is taken between a live step and its release. The draft must be taken out of the
// document again, and a commit that arrives while the lock is held must be refused with a message.
TEST_F(HandleEditWindow, APreviewDialogOpenedMidRunRevertsItAndRefusesCommitsWithItsMessage) {
    show(2.0);
    const LayerStyleGradient original = fill_gradient();
    const RgbColor left_before = rgb_at(40, 20);
    const std::size_t before = steps();
    press(at(Kind::EndPoint));
    move(widget(70.0, 50.0));
    ASSERT_NE(fill_gradient(), original);
    // A copy taken while the draft is still in the document. It is used again below, after the
    // revert has removed it from the layer.
    const LayerStyleGradient moved = fill_gradient();
    // The object lives to the end of the test, so the release and the direct commit both meet the
    // lock.
    MainWindow::PreviewDialogEditLock lock = window().lock_preview_dialog_edits();
    release(widget(70.0, 50.0));
    EXPECT_EQ(fill_gradient(), original);
    EXPECT_EQ(rgb_at(40, 20), left_before);
    EXPECT_FALSE(gradient_handle_preview(window()).has_value());
    handle_gradient_fill_handle_edit(window(), layer().id(), moved, GradientFillEditPhase::Commit, 99,
                                     QStringLiteral("Move Gradient End Point"), GradientHandleTarget::Fill);
    EXPECT_EQ(fill_gradient(), original);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(window().statusBar()->currentMessage(),
              QStringLiteral("Finish the open dialog before editing the document"));
}

// Shape layers: the Gradient tool edits a square's fill gradient, another
// tool with the stroke handles forced its stroke gradient.
struct ShapeHandleEditWindow : HandleEditWindow, testing::WithParamInterface<Shape> {
    // GetParam() is static in GoogleTest, so it can be used here although the parameter interface
    // is built after HandleEditWindow.
    ShapeHandleEditWindow() : HandleEditWindow(100, GetParam()) {}
};

// The same drag is run on both paints. Afterwards the paint that was not targeted is compared as a
// whole, so a change to its colour, kind or gradient would fail the test.
TEST_P(ShapeHandleEditWindow, TheDragEditsTheTargetedPaintOnlyAsOneStep) {
    const bool stroke = GetParam() == Shape::square_stroke;
    // The stroke case leaves the Gradient tool on purpose: its handles appear under the Move tool
    // because they are forced on for the stroke.
    canvas().set_tool(stroke ? CanvasTool::Move : CanvasTool::Gradient);
    if (stroke) {
        canvas().set_gradient_handles_forced(true, GradientHandleTarget::Stroke);
    }
    show(2.0);
    const VectorShapeContent original = *layer().vector_shape();
    // Reads the layer again on every call and returns a reference, so each check sees the present
    // gradient and not the one from before the drag.
    const auto targeted = [&]() -> const LayerStyleGradient& {
        return stroke ? layer().vector_shape()->stroke.paint.gradient : layer().vector_shape()->fill.gradient;
    };
    const std::size_t before = steps();
    press(at(Kind::StartPoint));
    move(widget(30.0, 40.0));
    // At 100 pixels a side the live step goes into the document, as for fill layers; the view-only
    // preview belongs to large canvases.
    EXPECT_FALSE(canvas().gradient_fill_view_preview_shown());
    EXPECT_NE(targeted(), stroke ? original.stroke.paint.gradient : original.fill.gradient);
    release(widget(30.0, 40.0));
    EXPECT_FALSE(gradient_fill_bake_pending(window()));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(label(), QStringLiteral("Move Gradient Start Point"));
    const GradientFillLine line = line_of(targeted());
    EXPECT_NEAR(line.start_x, 30.0, 1.0);
    EXPECT_NEAR(line.start_y, 40.0, 1.0);
    // The other paint is untouched.
    if (stroke) {
        EXPECT_EQ(layer().vector_shape()->fill, original.fill);
    } else {
        EXPECT_EQ(layer().vector_shape()->stroke, original.stroke);
    }
    window().undo();
    EXPECT_EQ(layer().vector_shape()->fill, original.fill);
    EXPECT_EQ(layer().vector_shape()->stroke.paint, original.stroke.paint);
}

// The plain fill layer is left out because the HandleEditWindow tests already run on it.
INSTANTIATE_TEST_SUITE_P(Paints, ShapeHandleEditWindow, testing::Values(Shape::square_fill, Shape::square_stroke));

// Three runs through the colour dialog: a new colour rejected, the same colour accepted, and a new
// colour accepted. Accepting is not enough for a step; the colour must also differ from the one
// the stop had.
TEST_F(HandleEditWindow, AStopColourIsEditedLiveAndCommittedOnlyWhenItChanged) {
    show(2.0);
    const LayerStyleGradient original = fill_gradient();
    const RgbColor middle = rgb_at(50, 20);
    const std::size_t before = steps();
    // The full sequence Qt sends for a double click, with an ordinary press and release first.
    // That first click lands on the handle too and must not leave a step behind.
    const auto double_click = [this](QPointF point) {
        press(point);
        release(point);
        mouse(QEvent::MouseButtonDblClick, point, Qt::LeftButton);
        release(point);
    };
    struct Case {
        std::optional<QColor> pick;  // none: the same colour again
        bool accept;
        bool committed;
    };
    // The committing case has to stay last. The two before it are compared with the original
    // gradient and step count, which it changes.
    const Case cases[] = {
        {QColor(10, 20, 30), false, false},
        {std::nullopt, true, false},
        {QColor(10, 20, 30), true, true},
    };
    for (const Case& c : cases) {
        test::DialogAnswerer answers;
        // Registered before the double click, which does not return until the dialog is closed.
        // The checks inside therefore run while the edit is still live.
        answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Gradient Stop Color"));
            auto* picker = dialog.findChild<VelmorColorPicker*>();
            ASSERT_NE(picker, nullptr);
            // With no pick, this sets green again, the colour the middle stop already has.
            picker->setCurrentColor(c.pick.value_or(QColor(0, 255, 0)));
            if (c.pick) {
                // The colour is in the document before the dialog is answered, both in the stop
                // and in the pixel at x = 50, where that stop lies.
                EXPECT_EQ(fill_gradient().definition.color_stops[1].color, (RgbColor{10, 20, 30}));
                EXPECT_TRUE(near(rgb_at(50, 20), {10, 20, 30}));
            }
            EXPECT_EQ(steps(), before);
            if (c.accept) {
                static_cast<QDialog&>(dialog).accept();
            } else {
                static_cast<QDialog&>(dialog).reject();
            }
        });
        double_click(at(Kind::ColorStop, 1));
        ASSERT_TRUE(answers.all_answered());
        EXPECT_FALSE(gradient_handle_preview(window()).has_value());
        if (c.committed) {
            EXPECT_EQ(steps(), before + 1);
            EXPECT_EQ(label(), QStringLiteral("Change Color Stop"));
            EXPECT_EQ(fill_gradient().definition.color_stops[1].color, (RgbColor{10, 20, 30}));
        } else {
            // A rejected change and an unchanged colour end alike: no step, and the gradient and
            // pixels as they were.
            EXPECT_EQ(steps(), before);
            EXPECT_EQ(fill_gradient(), original);
            EXPECT_EQ(rgb_at(50, 20), middle);
        }
    }
}

// A million pixels: live steps are view-only and the commit renders on a worker.
struct LargeHandleEditWindow : HandleEditWindow {
    // 1024 pixels a side reaches the size at which commits render in the background. Zoom 0.25
    // shows it in 256 widget pixels, so a mouse point is good to about four document pixels.
    LargeHandleEditWindow() : HandleEditWindow(1024) {
        canvas().set_tool(CanvasTool::Gradient);
        show(0.25);
    }
};

// Follows one drag through its three stages: a preview in the view alone, a release that queues a
// render, and the landing that finally writes the gradient and adds the step.
TEST_F(LargeHandleEditWindow, ViewOnlyLiveStepsLeaveTheDocumentAndTheCommitLandsAfterItsRender) {
    const std::size_t before = steps();
    // Stays the same as long as nothing is written to the layer, which makes it the test for a
    // live step that is truly view-only.
    const std::uint64_t render_revision = layer().render_revision();
    const LayerStyleGradient original = fill_gradient();
    press(at(Kind::EndPoint));
    {
        test::ScopedEnv trace("VELMOR_GRADIENT_HANDLE_TRACE", "1");
        testing::internal::CaptureStderr();
        move(widget(700.0, 512.0));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[gradient handles] view preview "), std::string::npos);
    }
    ASSERT_TRUE(gradient_handle_preview(window()).has_value());
    // Not applied means the document still holds the original, so there is no draft in it to take
    // back.
    EXPECT_FALSE(gradient_handle_preview(window())->applied);
    EXPECT_TRUE(canvas().gradient_fill_view_preview_shown());
    EXPECT_EQ(layer().render_revision(), render_revision);
    EXPECT_EQ(fill_gradient(), original);
    release(widget(700.0, 512.0));
    EXPECT_FALSE(gradient_handle_preview(window()).has_value());
    // The release has ended the preview, but neither the history nor the layer changes until the
    // render lands.
    EXPECT_TRUE(gradient_fill_bake_pending(window()));
    EXPECT_EQ(steps(), before);
    finish_pending_gradient_fill_bake(window());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(label(), QStringLiteral("Move Gradient End Point"));
    // Slack of two widget pixels, at four document pixels each.
    EXPECT_NEAR(line_of(fill_gradient()).end_x, 700.0, 8.0);
    // With the end at 700, x = 350 is half way, where the green stop lies. Even if the end were
    // off by the full 8 pixels, the point would be about 0.494 along and its red near 3, within
    // the slack of near().
    EXPECT_TRUE(near(rgb_at(350, 100), {0, 255, 0}));
    window().undo();
    EXPECT_EQ(fill_gradient(), original);
}

// The second commit arrives while the first still waits. Both must be kept, each with its own
// label, and land in the order they were made.
TEST_F(LargeHandleEditWindow, TwoQuickCommitsQueueOnTheFirstsContentAndLandInOrder) {
    const std::size_t before = steps();
    LayerStyleGradient second = fill_gradient();
    second.angle_degrees = 90.0f;
    {
        // Ten minutes, so the first render cannot land by itself between the two commits however
        // slow the machine is. The variable is set for this block only and is gone again when the
        // queue is finished below.
        test::ScopedEnv slow("VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS", "600000");
        press(at(Kind::EndPoint));
        move(widget(700.0, 512.0));
        release(widget(700.0, 512.0));
        ASSERT_TRUE(gradient_fill_bake_pending(window()));
        handle_gradient_fill_handle_edit(window(), layer().id(), second, GradientFillEditPhase::Commit, 500, QString(),
                                         GradientHandleTarget::Fill);
        EXPECT_EQ(steps(), before);
        ASSERT_NE(gradient_fill_bake_queue_tail(window(), layer().id()), nullptr);
        // The newest queued entry already carries the second gradient while the document still has
        // the original.
        EXPECT_EQ(gradient_fill_bake_queue_tail(window(), layer().id())->gradient, second);
    }
    finish_pending_gradient_fill_bake(window());
    ASSERT_EQ(steps(), before + 2);
    EXPECT_EQ(label(), QStringLiteral("Edit Gradient Fill"));
    EXPECT_EQ(fill_gradient(), second);
    // Going back one step must show the first commit's result, which proves it landed as a state
    // of its own and was not skipped in favour of the newer one.
    window().undo();
    EXPECT_EQ(label(), QStringLiteral("Move Gradient End Point"));
    EXPECT_NEAR(line_of(fill_gradient()).end_x, 700.0, 8.0);
}

// No draft was written, so there is nothing to restore: Escape has to clear the preview without
// touching the layer. The unchanged render revision covers the live step, the Escape and the
// release that follows it.
TEST_F(LargeHandleEditWindow, EscapeOfAViewOnlyRunClearsThePreviewAndWritesNothing) {
    const std::uint64_t render_revision = layer().render_revision();
    const std::size_t before = steps();
    press(at(Kind::EndPoint));
    move(widget(600.0, 300.0));
    ASSERT_TRUE(canvas().gradient_fill_view_preview_shown());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&canvas(), &key);
    release(widget(600.0, 300.0));
    EXPECT_FALSE(canvas().gradient_fill_view_preview_shown());
    EXPECT_FALSE(gradient_handle_preview(window()).has_value());
    EXPECT_EQ(layer().render_revision(), render_revision);
    EXPECT_EQ(steps(), before);
}

}  // namespace
}  // namespace velmor::ui
