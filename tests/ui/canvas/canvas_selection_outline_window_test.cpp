// The marching ants on the real canvas of a document session: the outline
// drawn where the selection's edge lies at zoom 0.5, 1 and 4, small loops
// in their own path, the phase, and the outline cache that traces once per
// change at zoom 1 and above and follows the view below it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

// Writes the pan straight into the widget, so the tests can work out exact outline positions as
// document position × zoom + pan. The outline cache isn't told about it and has to notice the new
// pan when the paths are next asked for.
struct CanvasWidgetTestAccess {
    static void set_pan(CanvasWidget& canvas, QPointF pan) {
        canvas.pan_ = pan;
        canvas.update();
    }
};

namespace {

using Access = CanvasWidgetTestAccess;

// Matches the dark and the light dash colour exactly; a pixel blended with its surroundings
// doesn't count, which is why ant_near looks at a 3 × 3 square.
bool is_ant(QRgb pixel) {
    const QColor c = QColor::fromRgb(pixel);
    return (c.red() == 18 && c.green() == 20 && c.blue() == 24) ||
           (c.red() == 248 && c.green() == 250 && c.blue() == 253);
}

// Some pixel of the little square around (x, y) is drawn by the ants.
bool ant_near(const QImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p(x + dx, y + dy);
            // The bounds check comes first, as QImage::pixel has no valid result outside the
            // image.
            if (image.rect().contains(p) && is_ant(image.pixel(p))) {
                return true;
            }
        }
    }
    return false;
}

class CanvasSelectionOutline : public ::testing::Test {
protected:
    CanvasWidget& open() {
        Document document(64, 48, PixelFormat::rgba8());
        PixelBuffer pixels(64, 48, PixelFormat::rgba8());
        // Fills all four channels, alpha included, with 200. The flat layer contains neither dash
        // colour, so a match in a shot comes from the ants.
        std::fill(pixels.data().begin(), pixels.data().end(), 200);
        document.add_pixel_layer("Grey", pixels);
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_tool(CanvasTool::Marquee);
        // Starts the tests from the same dash phase, so that shots can be compared.
        canvas.set_selection_dash_offset_for_testing(0);
        return canvas;
    }

    static QImage shot(CanvasWidget& canvas) {
        // Delivers pending events before the widget is rendered into the image.
        QCoreApplication::processEvents();
        return canvas.grab().toImage();
    }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

TEST_F(CanvasSelectionOutline, TheAntsRunAlongTheSelectionEdgeAtEachZoom) {
    CanvasWidget& canvas = open();
    canvas.select_region(QRegion(QRect(10, 8, 20, 12)));
    for (const double zoom : {0.5, 1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        canvas.set_zoom(zoom);
        // The pan follows the zoom, so it holds whatever set_zoom does to the view.
        Access::set_pan(canvas, QPointF(20, 30));
        // At zoom 0.5 this is (25, 34) with size 10 × 6, at 1 (30, 38) with 20 × 12, at 4 (60, 62)
        // with 80 × 48. All are whole numbers, so the casts below lose nothing.
        const QRectF expected(10 * zoom + 20, 8 * zoom + 30, 20 * zoom, 12 * zoom);
        const SelectionOutlineScreenPaths& paths = canvas.selection_outline_screen_paths();
        EXPECT_EQ(paths.outline.boundingRect(), expected);
        EXPECT_TRUE(paths.small_outline.isEmpty());

        const QImage image = shot(canvas);
        const int left = static_cast<int>(expected.left());
        const int top = static_cast<int>(expected.top());
        const int right = static_cast<int>(expected.right());
        const int bottom = static_cast<int>(expected.bottom());
        const int mid_x = (left + right) / 2;
        const int mid_y = (top + bottom) / 2;
        EXPECT_TRUE(ant_near(image, mid_x, top));
        EXPECT_TRUE(ant_near(image, mid_x, bottom));
        EXPECT_TRUE(ant_near(image, left, mid_y));
        EXPECT_TRUE(ant_near(image, right, mid_y));
        EXPECT_FALSE(is_ant(image.pixel(mid_x, mid_y)));
        // The square around top - 4 reaches down to top - 3, so this allows for a line a little
        // off the edge but finds a second or misplaced one.
        EXPECT_FALSE(ant_near(image, mid_x, top - 4));
        EXPECT_FALSE(ant_near(image, right + 4, mid_y));
    }
}

TEST_F(CanvasSelectionOutline, NothingMarchesWithoutASelectionOrWithTheEdgesHidden) {
    CanvasWidget& canvas = open();
    canvas.set_zoom(4.0);
    Access::set_pan(canvas, QPointF(20, 30));
    const auto ants_in = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += is_ant(image.pixel(x, y)) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(ants_in(shot(canvas)), 0);
    canvas.select_region(QRegion(QRect(2, 2, 5, 5)));
    EXPECT_GT(ants_in(shot(canvas)), 0);
    // The selection itself stays; hiding the edges must be enough to stop the drawing.
    canvas.set_show_selection_edges(false);
    EXPECT_EQ(ants_in(shot(canvas)), 0);
}

TEST_F(CanvasSelectionOutline, APixelLoopIsSmallAtZoomOneAndFullAtZoomFour) {
    CanvasWidget& canvas = open();
    // On screen this loop is 1 × 1 at zoom 1 and 4 × 4 at zoom 4. It has to appear in one of the
    // two paths and leave the other empty, or it would be drawn twice.
    canvas.select_region(QRegion(QRect(5, 5, 1, 1)));
    Access::set_pan(canvas, QPointF(0, 0));
    canvas.set_zoom(1.0);
    EXPECT_FALSE(canvas.selection_outline_screen_paths().small_outline.isEmpty());
    EXPECT_TRUE(canvas.selection_outline_screen_paths().outline.isEmpty());
    canvas.set_zoom(4.0);
    Access::set_pan(canvas, QPointF(0, 0));
    EXPECT_TRUE(canvas.selection_outline_screen_paths().small_outline.isEmpty());
    EXPECT_EQ(canvas.selection_outline_screen_paths().outline.boundingRect(), QRectF(20, 20, 4, 4));
}

TEST_F(CanvasSelectionOutline, ThePhaseShiftsTheDashes) {
    CanvasWidget& canvas = open();
    canvas.set_zoom(4.0);
    Access::set_pan(canvas, QPointF(20, 30));
    canvas.select_region(QRegion(QRect(10, 8, 20, 12)));
    // The phase wraps at 8: 13 is kept as 5, and 15 below as 7. That's why the shot for 15 must
    // equal the one for 7, while 5 and 7 differ.
    canvas.set_selection_dash_offset_for_testing(13);
    EXPECT_EQ(canvas.selection_dash_offset(), 5);
    const QImage five = shot(canvas);
    canvas.set_selection_dash_offset_for_testing(7);
    const QImage seven = shot(canvas);
    canvas.set_selection_dash_offset_for_testing(15);
    EXPECT_EQ(canvas.selection_dash_offset(), 7);
    EXPECT_NE(five, seven);
    EXPECT_EQ(seven, shot(canvas));
}

TEST_F(CanvasSelectionOutline, TracingFollowsChangesNotPansAtZoomOneAndAbove) {
    CanvasWidget& canvas = open();
    canvas.set_zoom(2.0);
    canvas.select_region(QRegion(QRect(10, 8, 20, 12)) | QRegion(QRect(40, 30, 3, 3)));
    // Read before the paths are requested, so the first request accounts for the one trace that
    // the new selection needs.
    const int before = canvas.selection_outline_trace_count();
    Access::set_pan(canvas, QPointF(20, 30));
    (void)canvas.selection_outline_screen_paths();
    EXPECT_EQ(canvas.selection_outline_trace_count(), before + 1);
    // The two squares together span (10, 8) to (43, 33), at zoom 2 a box of 66 × 50 at (20, 16)
    // plus the pan. These pans, one of them repeated, just move the traced outline.
    for (const QPointF pan : {QPointF(25, 31), QPointF(-40, 12), QPointF(25, 31)}) {
        Access::set_pan(canvas, pan);
        EXPECT_EQ(canvas.selection_outline_screen_paths().outline.boundingRect(),
                  QRectF(20 + pan.x(), 16 + pan.y(), 66, 50));
    }
    EXPECT_EQ(canvas.selection_outline_trace_count(), before + 1);
    canvas.select_region(QRegion(QRect(1, 1, 4, 4)));
    // The last pan, (25, 31), still applies: 1 × 2 + 25 = 27 and 1 × 2 + 31 = 33.
    EXPECT_EQ(canvas.selection_outline_screen_paths().outline.boundingRect(), QRectF(27, 33, 8, 8));
    EXPECT_EQ(canvas.selection_outline_trace_count(), before + 2);
}

TEST_F(CanvasSelectionOutline, BelowZoomOneThePartlyHiddenOutlineIsTracedForEveryPan) {
    CanvasWidget& canvas = open();
    canvas.set_zoom(0.5);
    canvas.select_region(QRegion(QRect(0, 0, 64, 48)));
    Access::set_pan(canvas, QPointF(-10, 5));
    (void)canvas.selection_outline_screen_paths();
    // At zoom 0.5 the outline is 32 × 24, and a pan of -10 hides its left part. Going to -12 and
    // back costs two traces, since the result for the earlier -10 isn't kept.
    const int partly = canvas.selection_outline_trace_count();
    Access::set_pan(canvas, QPointF(-12, 5));
    (void)canvas.selection_outline_screen_paths();
    Access::set_pan(canvas, QPointF(-10, 5));
    (void)canvas.selection_outline_screen_paths();
    EXPECT_EQ(canvas.selection_outline_trace_count(), partly + 2);
    // Wholly visible: a shifted outline reuses the widget-pixel loops, moved by shift × zoom.
    Access::set_pan(canvas, QPointF(10, 5));
    EXPECT_EQ(canvas.selection_outline_screen_paths().outline.boundingRect(), QRectF(10, 5, 32, 24));
    const int whole = canvas.selection_outline_trace_count();
    // Moves the cached outline while the selection stays put. At zoom 0.5 the shift (4, -2)
    // becomes (2, -1) on screen, so (10, 5) turns into (12, 4) without a trace.
    canvas.offset_selection_outline_caches(QPoint(4, -2));
    EXPECT_EQ(canvas.selection_outline_screen_paths().outline.boundingRect(), QRectF(12, 4, 32, 24));
    EXPECT_EQ(canvas.selection_outline_trace_count(), whole);
}

}  // namespace
}  // namespace velmor::ui
