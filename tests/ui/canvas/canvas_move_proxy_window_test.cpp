// The Move drag's proxy preview on the real window's canvas: the moving
// layers rendered alone and drawn shifted over the document without them, a
// whole proxy for a layer partly off the canvas, the background worker of
// large documents (a result after a zoom to another level is dropped, one
// arriving after the release serves the next drag), and the caches a
// committed drag keeps or drops.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/move_proxy_geometry.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

struct CanvasWidgetTestAccess {
    // A drag of these layers is judged too slow to render live.
    static void latch(CanvasWidget& canvas) { canvas.move_live_latched_ = true; }
    // What the canvas shows when no drag runs.
    static const QImage& cache(const CanvasWidget& canvas) { return canvas.display_image_; }
};

namespace {

using test::ScopedEnv;
using test::solid_rgba8;
using test::wait_until;

// White background 1, red square 2 partly off the right edge; `extra` tiny
// layers make the document count as large.
Document proxy_document(int extra) {
    Document document(100, 80, PixelFormat::rgba8());
    document.add_layer(Layer(1, "Background", solid_rgba8(100, 80, 255, 255, 255)));
    document.add_layer(test::placed_layer(2, solid_rgba8(40, 20, 200, 0, 0), 80, 10));
    for (int i = 0; i < extra; ++i) {
        document.add_layer(test::placed_layer(100 + i, solid_rgba8(1, 1, 0, 0, 255), i % 10, 70 + i / 40));
    }
    document.set_active_layer(2);
    return document;
}

struct MoveProxyWindow : testing::Test {
    void open(int extra) {
        session = &harness.add_document(proxy_document(extra));
        canvas = session->canvas;
        canvas->set_zoom(2.0);
        canvas->center_document_in_view();
        harness.window().activate_tool(CanvasTool::Move);
        canvas->set_auto_select_layer(false);
        canvas->request_layer_selection({2}, 2);
        canvas->repaint();
        ASSERT_TRUE(wait_until([this] { return canvas->render_settled(); }));
    }
    [[nodiscard]] QPoint at(QPoint p) const { return canvas->widget_position(p) + QPoint(1, 1); }
    void send(QEvent::Type type, QPoint document_point, Qt::MouseButtons buttons) {
        const QPointF local = at(document_point);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, canvas->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    void press(QPoint p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void move(QPoint p) { send(QEvent::MouseMove, p, Qt::LeftButton); }
    void release(QPoint p) { send(QEvent::MouseButtonRelease, p, Qt::NoButton); }
    // The square taken at (85, 15) and dragged 15 pixels to the left.
    void start_drag() {
        press(QPoint(85, 15));
        move(QPoint(75, 15));
        move(QPoint(70, 15));
    }
    [[nodiscard]] Rect bounds(std::uint64_t id) const { return session->document.find_layer(id)->bounds(); }
    [[nodiscard]] bool settled() const {
        return !canvas->move_preview_in_flight() && !canvas->move_commit_job_pending() && canvas->render_settled();
    }

    test::WindowHarness harness;
    DocumentSession* session = nullptr;
    CanvasWidget* canvas = nullptr;
};

TEST(MoveProxyGeometry, ShiftsTheUnionIntoTheDocumentInWholeCells) {
    struct Case {
        const char* name;
        QRect united;
        int cell;
        QPoint shift;
    };
    const Case cases[] = {
        {"inside stays", QRect(10, 10, 20, 20), 1, QPoint(0, 0)},
        {"off the right comes in", QRect(80, 10, 40, 20), 1, QPoint(-20, 0)},
        {"off the top comes down", QRect(10, -5, 20, 20), 1, QPoint(0, 5)},
        {"rounded away from zero to the cell", QRect(83, -3, 40, 20), 4, QPoint(-24, 4)},
        {"wider than the document covers it", QRect(-10, 0, 300, 20), 1, QPoint(0, 0)},
        {"wider and off to the right covers it", QRect(20, 0, 300, 20), 1, QPoint(-20, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(move_proxy_shift(c.united, QSize(100, 80), c.cell), c.shift);
    }
}

TEST(MoveProxyGeometry, ALargeProxyIsScaledToFourMillionPixels) {
    QImage image(4000, 2000, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    const QImage capped = move_proxy_capped(image);
    EXPECT_EQ(capped.size(), QSize(2828, 1414));
    EXPECT_EQ(capped.format(), QImage::Format_ARGB32_Premultiplied);
    const QImage small = move_proxy_capped(QImage(300, 200, QImage::Format_RGBA8888));
    EXPECT_EQ(small.size(), QSize(300, 200));
}

// The square hangs 20 pixels off the right edge: the proxy still holds all of it.
TEST_F(MoveProxyWindow, ALayerPartlyOffTheCanvasGetsAWholeProxy) {
    open(0);
    press(QPoint(85, 15));
    CanvasWidgetTestAccess::latch(*canvas);
    move(QPoint(65, 15));
    move(QPoint(45, 15));
    ASSERT_TRUE(canvas->move_proxy_mode());
    EXPECT_EQ(canvas->move_proxy_rect(), QRect(80, 10, 40, 20));
    const QImage proxy = canvas->move_proxy_image();
    ASSERT_EQ(proxy.size(), QSize(40, 20));
    EXPECT_EQ(proxy.pixelColor(39, 10), QColor(200, 0, 0)) << "the part off the canvas";
    EXPECT_EQ(proxy.pixelColor(0, 0), QColor(200, 0, 0));
    // The view shows the proxy at the offset over the document without the square.
    const QImage shown = canvas->grab().toImage();
    EXPECT_EQ(shown.pixelColor(at(QPoint(42, 15))), QColor(200, 0, 0));
    EXPECT_EQ(shown.pixelColor(at(QPoint(90, 15))), QColor(255, 255, 255)) << "where the square was";
    release(QPoint(45, 15));
    EXPECT_EQ(bounds(2), (Rect{40, 10, 40, 20}));
    EXPECT_FALSE(canvas->move_proxy_mode());
}

TEST_F(MoveProxyWindow, LargeDocumentsPrepareTheProxyOnAWorker) {
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "150");
    open(200);
    start_drag();
    EXPECT_TRUE(canvas->move_outline_mode()) << "outlines until the worker reports";
    EXPECT_TRUE(canvas->move_preview_in_flight());
    ASSERT_TRUE(wait_until([this] { return !canvas->move_preview_in_flight(); }));
    EXPECT_TRUE(canvas->move_proxy_mode());
    EXPECT_FALSE(canvas->move_outline_mode());
    EXPECT_EQ(canvas->move_proxy_rect(), QRect(80, 10, 40, 20));
    release(QPoint(70, 15));
    EXPECT_EQ(bounds(2), (Rect{65, 10, 40, 20}));
}

TEST_F(MoveProxyWindow, AResultAfterAZoomToAnotherLevelIsDropped) {
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "150");
    open(200);
    start_drag();
    ASSERT_TRUE(canvas->move_preview_in_flight());
    canvas->set_zoom(0.25);
    // The first result does not serve the new level; the drag asks again for it.
    ASSERT_TRUE(wait_until([this] { return canvas->move_proxy_mode(); }));
    EXPECT_LT(canvas->move_proxy_image().width(), 40) << "the proxy of the reduced level";
    EXPECT_EQ(canvas->move_proxy_rect(), QRect(80, 8, 40, 24)) << "widened to the level's cells";
}

// A large drop renders on the commit job while the canvas holds the dragged
// picture; the next drag of the same layer starts from the kept caches.
TEST_F(MoveProxyWindow, ACommittedDragKeepsItsCachesForTheNextDrag) {
    const ScopedEnv min_pixels("VELMOR_PROCESSING_OVERLAY_MIN_PIXELS", "1");
    open(200);
    start_drag();
    ASSERT_TRUE(wait_until([this] { return canvas->move_proxy_mode(); }));
    release(QPoint(70, 15));
    EXPECT_EQ(bounds(2), (Rect{65, 10, 40, 20}));
    EXPECT_EQ(canvas->retained_move_ids(), std::vector<std::uint64_t>{2});
    EXPECT_EQ(canvas->move_proxy_rect(), QRect(65, 10, 40, 20)) << "moved with the layer";
    ASSERT_TRUE(wait_until([this] { return settled(); }));
    const QImage expected = qimage_from_document(session->document, true);
    const QImage shown = CanvasWidgetTestAccess::cache(*canvas);
    EXPECT_EQ(shown.pixelColor(66, 12), expected.pixelColor(66, 12));
    EXPECT_EQ(shown.pixelColor(82, 30), QColor(255, 255, 255));

    const int reuses = canvas->render_cache_diagnostics().move_preview_cache_reuses;
    press(QPoint(70, 15));
    EXPECT_EQ(canvas->render_cache_diagnostics().move_preview_cache_reuses, reuses + 1);
    move(QPoint(60, 15));
    move(QPoint(55, 15));
    EXPECT_TRUE(canvas->move_proxy_mode()) << "no new worker: the kept proxy serves";
    EXPECT_FALSE(canvas->move_preview_in_flight());
    release(QPoint(55, 15));
    EXPECT_EQ(bounds(2), (Rect{50, 10, 40, 20}));
    ASSERT_TRUE(wait_until([this] { return settled(); }));
    EXPECT_EQ(CanvasWidgetTestAccess::cache(*canvas).pixelColor(52, 12), QColor(200, 0, 0));
}

TEST_F(MoveProxyWindow, AReleaseBeforeTheWorkerReportsLetsItServeTheMovedLayer) {
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "200");
    const ScopedEnv min_pixels("VELMOR_PROCESSING_OVERLAY_MIN_PIXELS", "1");
    open(200);
    start_drag();
    ASSERT_TRUE(canvas->move_preview_in_flight());
    release(QPoint(70, 15));
    EXPECT_EQ(bounds(2), (Rect{65, 10, 40, 20}));
    ASSERT_TRUE(wait_until([this] { return settled(); }));
    EXPECT_EQ(canvas->retained_move_ids(), std::vector<std::uint64_t>{2});
    EXPECT_EQ(canvas->move_proxy_rect(), QRect(65, 10, 40, 20)) << "placed at the committed offset";
    press(QPoint(70, 15));
    move(QPoint(60, 15));
    move(QPoint(55, 15));
    EXPECT_TRUE(canvas->move_proxy_mode());
    release(QPoint(55, 15));
    ASSERT_TRUE(wait_until([this] { return settled(); }));
    EXPECT_EQ(CanvasWidgetTestAccess::cache(*canvas).pixelColor(52, 12), QColor(200, 0, 0));
    EXPECT_EQ(CanvasWidgetTestAccess::cache(*canvas).pixelColor(95, 12), QColor(255, 255, 255));
}

TEST_F(MoveProxyWindow, AnEditDuringTheDragDropsTheCachesAtTheRelease) {
    const ScopedEnv min_pixels("VELMOR_PROCESSING_OVERLAY_MIN_PIXELS", "1");
    open(200);
    start_drag();
    ASSERT_TRUE(wait_until([this] { return canvas->move_proxy_mode(); }));
    session->document.find_layer(1)->set_opacity(0.5F);
    canvas->document_changed();
    release(QPoint(70, 15));
    EXPECT_EQ(bounds(2), (Rect{65, 10, 40, 20}));
    EXPECT_TRUE(canvas->retained_move_ids().empty());
    EXPECT_TRUE(canvas->move_proxy_image().isNull());
}

}  // namespace
}  // namespace velmor::ui
