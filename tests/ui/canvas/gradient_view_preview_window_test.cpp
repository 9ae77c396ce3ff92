// The view-only gradient preview on the real main window's canvas: what it
// renders and at which reduction, when it is refused, how gradient tool drags
// show it mid-drag and hold it past the release, and the pending commits and
// drag line it keeps on screen until their render lands.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/color/gradient_tool.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Drives a CanvasWidget inside a window harness and checks its gradient previews by reading its
// state, its diagnostics counters and the colours of grabbed frames. The fixture opens a document
// with an opaque green gradient fill above a white pixel layer, so a preview shows up as a change
// away from green or white. Tests either call the preview and pending-commit methods directly or
// send mouse events, then grab the widget to force a paint. Asynchronous rendering is waited for
// by polling. Document edits made by a test need document_changed() afterwards for the canvas to
// take them in.
constexpr int kSide = 1024;  // fill previews need a canvas of a million pixels
constexpr int kRow = 300;    // clear of the handle line across the middle

using Kind = CanvasWidget::GradientViewPreviewKind;

// Alpha runs from 1.0 at the start to end_opacity at the end, so the default gives an opaque
// gradient and 0.5 one that fades to half. The angle is fixed at 0, and a caller who wants a
// definite line places it afterwards, as red_to_blue() does.
[[nodiscard]] LayerStyleGradient two_colour_gradient(RgbColor from, RgbColor to, float end_opacity = 1.0f) {
    LayerStyleGradient gradient;
    gradient.definition.color_stops = {GradientColorStop{0.0f, from, 0.5f}, GradientColorStop{1.0f, to, 0.5f}};
    gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, end_opacity, 0.5f}};
    gradient.align_with_layer = false;
    gradient.angle_degrees = 0.0f;
    return gradient;
}

// The pixel buffer only gives the layer its size; nothing is painted into it here. The gradient
// lives in the vector shape content, which later tests set again to stand for an edit.
[[nodiscard]] Layer gradient_fill_layer(std::uint64_t id, int side, LayerStyleGradient gradient) {
    Layer layer(id, "Gradient Fill 1", PixelBuffer(side, side, PixelFormat::rgba8()));
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    content.fill.kind = VectorFillKind::gradient;
    content.fill.gradient = std::move(gradient);
    layer.set_vector_shape(std::move(content));
    return layer;
}

// A green gradient fill over a white pixel layer.
[[nodiscard]] Document fill_document(int side, PixelFormat format = PixelFormat::rgba8()) {
    // The format applies to the document and the white layer, while the fill layer stays rgba8.
    // Filling by bytes works for 16 bits as well: two bytes of 255 make 65535, the full value.
    Document document(side, side, format);
    PixelBuffer white(side, side, format);
    std::fill(white.mutable_bytes().begin(), white.mutable_bytes().end(), std::uint8_t{255});
    document.add_layer(Layer(document.allocate_layer_id(), "Layer 1", std::move(white)));
    document.add_layer(
        gradient_fill_layer(document.allocate_layer_id(), side, two_colour_gradient({0, 200, 0}, {0, 200, 0})));
    // The fill is added last, so it is layers().back() and the white layer is layers().front().
    // The fixtures find both layers by these positions, so a layer added on top would break them.
    document.set_active_layer(document.layers().back().id());
    return document;
}

[[nodiscard]] QColor rgb_at(const QImage& image, QPoint point) { return image.pixelColor(point); }

// Opens the document, selects the gradient tool and paints once at 50 % before a test body starts.
// whole(), red_to_blue() and seen() assume a side of kSide, so a fixture passing a document of
// another size could not use them.
struct GradientViewPreviewWindow : testing::Test {
    explicit GradientViewPreviewWindow(Document document = fill_document(kSide))
        : session(harness.add_document(std::move(document))), canvas(*session.canvas) {
        canvas.set_tool(CanvasTool::Gradient);
        show_at(0.5);
    }

    // The order matters: the zoom changes first, then the centring that depends on it, then the
    // cache, and last a grab that paints at once. A preview already on screen has therefore been
    // through a paint at the new zoom when this returns.
    void show_at(double zoom) {
        canvas.set_zoom(zoom);
        canvas.center_document_in_view();
        canvas.ensure_render_cache();
        (void)canvas.grab();
    }
    // Looked up on each call instead of being stored, so it follows the document's current last
    // layer.
    [[nodiscard]] Layer& fill_layer() { return session.document.layers().back(); }
    [[nodiscard]] std::uint64_t fill_id() { return fill_layer().id(); }
    [[nodiscard]] Rect whole() const { return Rect{0, 0, kSide, kSide}; }
    // The preview's gradient: red on the left, blue on the right.
    [[nodiscard]] LayerStyleGradient red_to_blue() const {
        LayerStyleGradient gradient = two_colour_gradient({255, 0, 0}, {0, 0, 255});
        // The line runs from (0, 512) to (1024, 512), so the colour depends on x alone and a
        // sample row such as kRow gives the same colours as the middle.
        place_gradient_fill_line(gradient, whole(), {0.0, kSide / 2.0, double(kSide), kSide / 2.0});
        return gradient;
    }
    // The document pixels the canvas shows, clear of its rulers and scroll bars.
    [[nodiscard]] QRect seen() const {
        // Both corners are inset by 40 widget pixels, which is 80 document pixels at 50 %. The
        // intersection then keeps the result within 8 to 1015 on each axis, so left() and right()
        // can be sampled directly even when the view is larger than the document.
        const QRect view(canvas.document_position(QPoint(40, 40)),
                         canvas.document_position(QPoint(canvas.width() - 40, canvas.height() - 40)));
        return view.intersected(QRect(0, 0, kSide, kSide).adjusted(8, 8, -8, -8));
    }
    // Takes document coordinates and returns the colour on screen. Each call grabs the widget and
    // so paints it, which can itself refresh or drop a preview. The widget position indexes the
    // image directly, which needs a device pixel ratio of 1.
    [[nodiscard]] QColor shown_at(double x, double y) {
        const QImage frame = canvas.grab().toImage();
        return rgb_at(frame, canvas.widget_position_f({x, y}).toPoint());
    }
    // sendEvent delivers before returning, so canvas state can be checked on the next line.
    // Following Qt, buttons is the state after the event: a press includes its own button, a
    // release leaves it out, and a move passes NoButton with the held button in buttons.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }

    // Must stay declared before session and canvas: members are initialised in declaration order,
    // and both references are obtained through the harness.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(GradientViewPreviewWindow, AFillPreviewDrawsTheGradientAtTheZoomsReductionAndLeavesTheDocument) {
    // Taken before the preview and compared after it, to prove that showing one does not count as
    // an edit of the layer.
    const std::uint64_t before = fill_layer().content_revision();
    ASSERT_TRUE(canvas.show_gradient_fill_view_preview(fill_id(), red_to_blue(), whole()));
    const auto& preview = canvas.gradient_fill_view_preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->level, 1);  // zoom 50 %: half size
    ASSERT_FALSE(preview->patches.empty());
    for (const RenderedDocumentPatch& patch : preview->patches) {
        // Images at half size, rectangles back in document pixels.
        EXPECT_EQ(patch.image.width() * 2, patch.rect.width());
        EXPECT_EQ(patch.image.height() * 2, patch.rect.height());
        EXPECT_TRUE(QRect(0, 0, kSide, kSide).contains(patch.rect));
    }
    // A preview asked for directly carries none of the three flags; the pending commit and drag
    // tests below see them set.
    EXPECT_FALSE(preview->held || preview->for_pending_commit || preview->from_drag);
    EXPECT_EQ(canvas.render_cache_diagnostics().gradient_view_previews, 1);
    EXPECT_EQ(canvas.render_cache_diagnostics().gradient_view_source_builds, 1);

    const QRect view = seen();
    ASSERT_FALSE(view.isEmpty());
    const QColor left = shown_at(view.left(), kRow);
    const QColor right = shown_at(view.right(), kRow);
    EXPECT_GT(left.red(), left.blue()) << left.name().toStdString();
    EXPECT_GT(right.blue(), right.red()) << right.name().toStdString();
    // The document's own fill has green 200 and the preview's gradient has none, so a value under
    // 60 means the preview is what was painted. The check for more than 150 after clearing is the
    // reverse.
    EXPECT_LT(left.green(), 60);
    EXPECT_LT(right.green(), 60);
    EXPECT_EQ(fill_layer().content_revision(), before);

    // The reduced copy serves the next preview; clearing shows the document again.
    ASSERT_TRUE(canvas.show_gradient_fill_view_preview(fill_id(), red_to_blue(), whole()));
    EXPECT_EQ(canvas.render_cache_diagnostics().gradient_view_source_builds, 1);
    canvas.clear_gradient_fill_view_preview();
    EXPECT_FALSE(canvas.gradient_fill_view_preview_shown());
    EXPECT_GT(shown_at(view.left(), kRow).green(), 150);
}

TEST_F(GradientViewPreviewWindow, AtFullZoomThePreviewIsNotReduced) {
    show_at(1.0);
    ASSERT_TRUE(canvas.show_gradient_fill_view_preview(fill_id(), red_to_blue(), whole()));
    const auto& preview = canvas.gradient_fill_view_preview();
    // Each level halves the size: 0 at 100 %, 1 at 50 % and 2 at 25 %. At level 0 a patch image
    // has exactly as many pixels as its document rectangle.
    EXPECT_EQ(preview->level, 0);
    ASSERT_FALSE(preview->patches.empty());
    EXPECT_EQ(preview->patches.front().image.size(), preview->patches.front().rect.size());
    EXPECT_EQ(preview->patches.front().image.format(), QImage::Format_RGBA8888);
}

// Each case sets up one obstacle, expects a refusal with nothing left on screen, then undoes it.
// The teardown has to restore the state fully, or the next case would be refused for the previous
// one's reason.
TEST_F(GradientViewPreviewWindow, SituationsItCannotStandInForDeclineThePreview) {
    const struct {
        const char* name;
        std::function<void(GradientViewPreviewWindow&)> set_up;
        std::function<void(GradientViewPreviewWindow&)> tear_down;
    } cases[] = {
        {"switched off", [](auto& t) { t.canvas.set_gradient_fill_view_preview_enabled_for_testing(false); },
         [](auto& t) { t.canvas.set_gradient_fill_view_preview_enabled_for_testing(true); }},
        {"quick mask", [](auto& t) { t.canvas.set_quick_mask_active(true); },
         [](auto& t) { t.canvas.set_quick_mask_active(false); }},
        {"drop shadow and a see-through gradient",
         [](auto& t) { t.fill_layer().layer_style().drop_shadows.push_back(LayerDropShadow{.enabled = true}); },
         [](auto& t) { t.fill_layer().layer_style().drop_shadows.clear(); }},
        {"smaller than the document",
         [](auto& t) {
             // Pixels and bounds change together to 1024 by 512, so the layer covers just the top
             // half of the document. The teardown puts both back to the full square.
             t.fill_layer().set_pixels(PixelBuffer(kSide, kSide / 2, PixelFormat::rgba8()));
             t.fill_layer().set_bounds(Rect{0, 0, kSide, kSide / 2});
         },
         [](auto& t) {
             t.fill_layer().set_pixels(PixelBuffer(kSide, kSide, PixelFormat::rgba8()));
             t.fill_layer().set_bounds(Rect{0, 0, kSide, kSide});
         }},
    };
    // The half-opaque end is what the drop shadow case depends on: the same shadow with the opaque
    // red_to_blue() is accepted after the loop.
    const LayerStyleGradient see_through = two_colour_gradient({255, 0, 0}, {0, 0, 255}, 0.5f);
    for (const auto& c : cases) {
        c.set_up(*this);
        canvas.document_changed();
        EXPECT_FALSE(canvas.show_gradient_fill_view_preview(fill_id(), see_through, whole())) << c.name;
        EXPECT_FALSE(canvas.gradient_fill_view_preview_shown()) << c.name;
        c.tear_down(*this);
        canvas.document_changed();
    }
    // The drop shadow alone still previews an opaque gradient.
    fill_layer().layer_style().drop_shadows.push_back(LayerDropShadow{.enabled = true});
    canvas.document_changed();
    canvas.ensure_render_cache();
    EXPECT_TRUE(canvas.show_gradient_fill_view_preview(fill_id(), red_to_blue(), whole()));
}

// The side and the 50 % zoom are those at which the rgba8 fixture gets its preview, so neither
// explains the refusal. The default gradient is enough, since no rendering is expected.
TEST(GradientViewPreviewDeep, SixteenBitDocumentsHaveNoViewPreview) {
    test::WindowHarness harness;
    DocumentSession& session =
        harness.add_document(fill_document(kSide, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    CanvasWidget& canvas = *session.canvas;
    canvas.set_zoom(0.5);
    canvas.ensure_render_cache();
    EXPECT_FALSE(canvas.show_gradient_fill_view_preview(session.document.layers().back().id(), LayerStyleGradient{},
                                                        Rect{0, 0, kSide, kSide}));
}

TEST_F(GradientViewPreviewWindow, APendingCommitHoldsThePreviewAndOtherButtonsFlushIt) {
    int flushes = 0;
    // The callback counts and does not finish the commit, so the commit stays pending after the
    // middle click and the double click can flush it a second time.
    canvas.set_gradient_fill_pending_flush_callback([&] { ++flushes; });
    ASSERT_TRUE(canvas.begin_gradient_fill_pending_commit(fill_id(), red_to_blue(), whole()));
    EXPECT_TRUE(canvas.gradient_fill_commit_pending());
    EXPECT_TRUE(canvas.gradient_fill_view_preview()->held);
    EXPECT_TRUE(canvas.gradient_fill_view_preview()->for_pending_commit);
    EXPECT_LT(shown_at(seen().center().x(), kRow).green(), 60);

    // A document change by someone else leaves a preview standing in for a commit.
    canvas.document_changed();
    EXPECT_TRUE(canvas.gradient_fill_view_preview_shown());

    // The view zooms: the preview renders again for it and stays pending.
    show_at(0.25);
    EXPECT_EQ(canvas.gradient_fill_view_preview()->level, 2);
    EXPECT_TRUE(canvas.gradient_fill_view_preview()->for_pending_commit);

    // A left click keeps an existing layer's commit pending; any other button flushes it first.
    canvas.set_tool(CanvasTool::Hand);
    const QPointF outside(2.0, 2.0);
    mouse(QEvent::MouseButtonPress, outside, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(flushes, 0);
    mouse(QEvent::MouseButtonPress, outside, Qt::MiddleButton, Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, outside, Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(flushes, 1);
    // A double click always flushes.
    mouse(QEvent::MouseButtonDblClick, outside, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(flushes, 2);

    // The bake lands: held with the layer's revisions until the render settles.
    fill_layer().set_vector_shape(*fill_layer().vector_shape());
    canvas.finish_gradient_fill_pending_commit(true);
    EXPECT_FALSE(canvas.gradient_fill_commit_pending());
    ASSERT_TRUE(canvas.gradient_fill_view_preview_shown());
    EXPECT_TRUE(canvas.gradient_fill_view_preview()->held);
    EXPECT_FALSE(canvas.gradient_fill_view_preview()->for_pending_commit);
    canvas.document_changed();
    EXPECT_TRUE(canvas.gradient_fill_view_preview_shown());
    // Another change to the layer drops it.
    fill_layer().set_vector_shape(*fill_layer().vector_shape());
    canvas.document_changed();
    EXPECT_FALSE(canvas.gradient_fill_view_preview_shown());
}

TEST_F(GradientViewPreviewWindow, ANewLayerCommitIsFlushedByALeftClickAndAnAbandonedOneDropsTheDragLine) {
    int flushes = 0;
    canvas.set_gradient_fill_pending_flush_callback([&] { ++flushes; });
    canvas.begin_gradient_fill_drag_hold({10, 10}, {500, 10});
    canvas.begin_gradient_fill_pending_new_layer();
    // Settling after the new-layer commit has begun must not remove the line, since there is no
    // layer yet to show in its place. Finishing with false gives the commit up, and the line goes
    // with it.
    canvas.settle_gradient_fill_drag_hold();
    EXPECT_TRUE(canvas.gradient_fill_drag_hold_shown());  // kept for the new layer
    EXPECT_TRUE(canvas.gradient_fill_drag_hold_drawn());
    canvas.finish_gradient_fill_pending_commit(false);
    EXPECT_FALSE(canvas.gradient_fill_drag_hold_shown());

    // The first commit has ended, so a second one is begun for the click. Unlike a commit to an
    // existing layer, this one is flushed by a plain left press.
    canvas.begin_gradient_fill_pending_new_layer();
    canvas.set_tool(CanvasTool::Hand);
    const QPointF outside(2.0, 2.0);
    mouse(QEvent::MouseButtonPress, outside, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(flushes, 1);
}

TEST_F(GradientViewPreviewWindow, AFillLayerDragPreviewsItsGradientAndKeepsItsLineUntilTheLayerShows) {
    show_at(0.25);
    std::vector<std::pair<QPoint, QPoint>> drawn;
    canvas.set_gradient_tool_mode(GradientToolMode::FillLayer);
    // Away from the handle line across the middle, which a press would take.
    canvas.set_gradient_fill_drawn_callback([&](QPoint start, QPoint end) {
        // Records the line and then plays the owner's part. The layer must change inside the
        // callback, because the held line is tied to that change and waits for its render.
        drawn.emplace_back(start, end);
        // The owner redraws the layer with the dragged gradient.
        fill_layer().set_vector_shape(*fill_layer().vector_shape());
        canvas.document_changed();
    });
    const QPointF from = canvas.widget_position_f({100.0, 200.0});
    const QPointF to = canvas.widget_position_f({900.0, 200.0});
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    (void)canvas.grab();  // every paint refreshes the drag preview
    ASSERT_TRUE(canvas.gradient_drag_view_preview_shown());
    EXPECT_EQ(canvas.gradient_fill_view_preview()->layer_id, fill_id());
    // Copied by value because the release can replace or drop the preview, and the point is still
    // needed to compare with the one the callback receives.
    const QPoint drag_start = canvas.gradient_fill_view_preview()->drag_start;
    // Being off by one widget pixel on both axes gives 4 + 4 = 8 document pixels, hence the limit.
    EXPECT_LE((drag_start - QPoint(100, 200)).manhattanLength(), 8);  // a widget pixel is four here
    // The tool's default gradient runs from the foreground to the background colour.
    const QColor start_colour = shown_at(60, kRow);
    const QColor end_colour = shown_at(940, kRow);
    EXPECT_NE(start_colour, end_colour);
    EXPECT_NE(start_colour.green(), 200);

    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn.front().first, drag_start);
    // The line stays, tied to the layer the owner changed, until its render settles.
    EXPECT_TRUE(canvas.gradient_fill_drag_hold_shown());
    canvas.ensure_render_cache();
    // Rendering finishes asynchronously, so the line's removal can be checked only after this
    // wait.
    ASSERT_TRUE(test::wait_until([&] { return canvas.render_settled(); }));
    EXPECT_FALSE(canvas.gradient_fill_drag_hold_drawn());
    EXPECT_FALSE(canvas.gradient_fill_drag_hold_shown());
}

// Makes the white pixel layer the target of the drag. The fill above it is opaque and would cover
// the result, so it is hidden, and the canvas is told before the mode changes and the view is
// painted at 25 %.
struct GradientPixelDragWindow : GradientViewPreviewWindow {
    GradientPixelDragWindow() {
        session.document.set_active_layer(session.document.layers().front().id());
        fill_layer().set_visible(false);
        canvas.document_changed();
        canvas.ensure_render_cache();
        canvas.set_gradient_tool_mode(GradientToolMode::Pixels);
        show_at(0.25);
    }
};

TEST_F(GradientPixelDragWindow, APixelDragShowsThePreviewMidDragAndHoldsItUntilThePaintedRenderSettles) {
    const QPointF from = canvas.widget_position_f({100.0, 500.0});
    const QPointF to = canvas.widget_position_f({900.0, 500.0});
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A drag that has not moved has no preview.
    (void)canvas.grab();
    EXPECT_FALSE(canvas.gradient_drag_view_preview_shown());
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    (void)canvas.grab();
    ASSERT_TRUE(canvas.gradient_drag_view_preview_shown());
    EXPECT_EQ(canvas.gradient_fill_view_preview()->layer_id, session.document.layers().front().id());
    // The document is still white; the view shows the gradient.
    EXPECT_EQ(session.document.layers().front().pixels().pixel(50, 500)[0], 255);
    EXPECT_NE(shown_at(60, kRow), shown_at(940, kRow));

    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    // Painted into the layer; the preview is held until the render settles, then goes.
    const PixelBuffer& pixels = session.document.layers().front().pixels();
    // Columns 50 and 950 lie on either side of the drag from 100 to 900. In the all-white layer
    // they were equal, so a difference proves that the release painted the gradient.
    EXPECT_NE(pixels.pixel(50, 500)[0], pixels.pixel(950, 500)[0]);
    ASSERT_TRUE(canvas.gradient_fill_view_preview_shown());
    EXPECT_TRUE(canvas.gradient_fill_view_preview()->held);
    // The release turns the drag preview into a held one: it is still on screen but no longer
    // reported as belonging to a drag.
    EXPECT_FALSE(canvas.gradient_drag_view_preview_shown());
    canvas.ensure_render_cache();
    ASSERT_TRUE(test::wait_until([&] {
        (void)canvas.grab();
        // Each poll grabs first, so the canvas goes on painting while the wait runs.
        return !canvas.gradient_fill_view_preview_shown();
    }));
}

TEST_F(GradientPixelDragWindow, ADragThatCollapsesToAPointDropsItsPreviewAtTheNextPaint) {
    const QPointF from = canvas.widget_position_f({100.0, 500.0});
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, canvas.widget_position_f({600.0, 500.0}), Qt::NoButton, Qt::LeftButton);
    (void)canvas.grab();
    ASSERT_TRUE(canvas.gradient_drag_view_preview_shown());
    // Moving back to the press point gives a line of no length, which has no gradient to show. The
    // preview is checked after a grab because it is the paint that brings it up to date.
    mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::LeftButton);
    (void)canvas.grab();
    EXPECT_FALSE(canvas.gradient_fill_view_preview_shown());
    // Ends the drag so that the fixture is not torn down with the button still held.
    mouse(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
}

TEST_F(GradientPixelDragWindow, AMaskDragBlendsIntoACopyOfTheMaskAndAFeatheredMaskRendersTheWholeCanvas) {
    Layer& layer = session.document.layers().front();
    // A mask of 255 throughout shows the whole layer, so any variation across the view must come
    // from the dragged gradient.
    PixelBuffer shown(kSide, kSide, PixelFormat::gray8());
    std::fill(shown.mutable_bytes().begin(), shown.mutable_bytes().end(), std::uint8_t{255});
    layer.set_mask(LayerMask{Rect{0, 0, kSide, kSide}, shown, 255, false, 255, 2.0, Rect{0, 0, kSide, kSide}});
    canvas.document_changed();
    canvas.ensure_render_cache();
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    // Without this check a refused target would let the drag run on the layer's pixels, and the
    // later checks would no longer be about the mask.
    ASSERT_EQ(canvas.layer_edit_target(), LayerEditTarget::LayerMask);
    const QPointF from = canvas.widget_position_f({100.0, 500.0});
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, canvas.widget_position_f({900.0, 500.0}), Qt::NoButton, Qt::LeftButton);
    (void)canvas.grab();
    ASSERT_TRUE(canvas.gradient_drag_view_preview_shown());
    // Zoom 25 %: the whole canvas at a quarter, for the feather reaches beyond the view.
    EXPECT_EQ(canvas.render_cache_diagnostics().gradient_view_pixels, (kSide / 4) * (kSide / 4));
    // The document's mask is untouched until the release.
    EXPECT_EQ(layer.mask()->pixels.pixel(60, 500)[0], 255);
    EXPECT_NE(shown_at(60, kRow), shown_at(940, kRow));
    // Cancels instead of releasing, so the drag ends without being committed to the mask.
    canvas.cancel_shape_drag();
}

}  // namespace
}  // namespace velmor::ui
