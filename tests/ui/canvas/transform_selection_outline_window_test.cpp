// The selection's outline while a Free Transform session is open on the real
// canvas: a session that floats the selected pixels hides the ants and the
// Selection Brush tint until it closes; a session that transforms the
// selection draws its captured loops through the session's map, and only
// while the selection is still the one it captured.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <algorithm>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/selection_outline.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

struct CanvasWidgetTestAccess {
    // What Transform Selection captures when it begins, over an open session.
    static void capture_transform_selection_outline(CanvasWidget& canvas) {
        CanvasWidget::FreeTransformSession& s = canvas.free_transform_;
        s.floating.reset();
        s.targets_selection = true;
        s.selection_region = canvas.selection_region_;
        s.selection_mask_key = canvas.selection_mask_.cacheKey();
        s.selection_outlines = trace_selection_outlines(canvas.outlined_selection_region());
        canvas.update();
    }
    static void move_transform_box(CanvasWidget& canvas, QPointF by) {
        canvas.free_transform_.rect.translate(by);
        canvas.update();
    }
};

namespace {

using Access = CanvasWidgetTestAccess;

bool is_ant(QRgb pixel) {
    const QColor c = QColor::fromRgb(pixel);
    return (c.red() == 18 && c.green() == 20 && c.blue() == 24) ||
           (c.red() == 248 && c.green() == 250 && c.blue() == 253);
}

int ants_in(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += is_ant(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// Some pixel of the little square around the point is drawn by the ants.
bool ant_near(const QImage& image, QPoint at) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && is_ant(image.pixel(p))) {
                return true;
            }
        }
    }
    return false;
}

class TransformSelectionOutline : public ::testing::Test {
protected:
    TransformSelectionOutline() {
        Document document(64, 48, PixelFormat::rgba8());
        PixelBuffer pixels(64, 48, PixelFormat::rgba8());
        std::fill(pixels.data().begin(), pixels.data().end(), 200);
        document.set_active_layer(document.add_pixel_layer("Grey", pixels)->id());
        session_ = &harness_.add_document(std::move(document));
        canvas().set_tool(CanvasTool::Marquee);
        canvas().set_zoom(2.0);
        canvas().set_selection_dash_offset_for_testing(0);
        canvas().select_region(QRegion(QRect(10, 8, 20, 12)));
    }

    CanvasWidget& canvas() { return *session_->canvas; }

    QImage shot() {
        QCoreApplication::processEvents();
        return canvas().grab().toImage();
    }

    // The middle of the selection's top edge, shifted by a document offset.
    QPoint top_edge(QPointF shift = {}) { return canvas().widget_position_f(QPointF(20, 8) + shift).toPoint(); }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

TEST_F(TransformSelectionOutline, AFloatingSessionHidesTheAntsUntilItCloses) {
    ASSERT_TRUE(ant_near(shot(), top_edge()));
    ASSERT_TRUE(canvas().begin_free_transform());
    EXPECT_TRUE(canvas().free_transform_floats_selection());
    EXPECT_FALSE(canvas().free_transform_targets_selection());
    EXPECT_EQ(ants_in(shot()), 0);
    canvas().cancel_free_transform();
    EXPECT_FALSE(canvas().free_transform_floats_selection());
    EXPECT_TRUE(ant_near(shot(), top_edge()));
}

TEST_F(TransformSelectionOutline, AFloatingSessionHidesTheSelectionBrushTint) {
    canvas().set_tool(CanvasTool::SelectionBrush);
    // Off the box's centre, where the session draws its reference point.
    const QPoint inside = canvas().widget_position(QPoint(15, 17)) + QPoint(1, 1);
    const QRgb tinted = shot().pixel(inside);
    ASSERT_GT(QColor::fromRgb(tinted).red(), QColor::fromRgb(tinted).green()) << "the tint marks the selection";
    ASSERT_TRUE(canvas().begin_free_transform());
    const QRgb during = shot().pixel(inside);
    EXPECT_NE(during, tinted);
    EXPECT_EQ(QColor::fromRgb(during).red(), QColor::fromRgb(during).green()) << "the plain grey layer shows";
    canvas().cancel_free_transform();
    EXPECT_EQ(shot().pixel(inside), tinted);
}

TEST_F(TransformSelectionOutline, TheCapturedLoopsFollowTheSessionMap) {
    ASSERT_TRUE(canvas().begin_free_transform());
    Access::capture_transform_selection_outline(canvas());
    EXPECT_TRUE(canvas().free_transform_targets_selection());
    EXPECT_FALSE(canvas().free_transform_floats_selection());
    EXPECT_TRUE(canvas().transform_selection_source_is_current());
    EXPECT_TRUE(ant_near(shot(), top_edge()));

    Access::move_transform_box(canvas(), QPointF(0, 10));
    const QImage moved = shot();
    EXPECT_TRUE(ant_near(moved, top_edge(QPointF(0, 10))));
    EXPECT_FALSE(ant_near(moved, top_edge())) << "the selection's own outline is hidden";

    canvas().set_show_selection_edges(false);
    EXPECT_EQ(ants_in(shot()), 0);
    canvas().set_show_selection_edges(true);

    canvas().select_region(QRegion(QRect(2, 2, 5, 5)));
    EXPECT_FALSE(canvas().transform_selection_source_is_current());
    EXPECT_EQ(ants_in(shot()), 0) << "a stale capture is not drawn";
    canvas().cancel_free_transform();
    EXPECT_GT(ants_in(shot()), 0);
}

TEST_F(TransformSelectionOutline, ALoopUnderEightPixelsUsesTheShortDash) {
    canvas().set_zoom(1.0);
    canvas().select_region(QRegion(QRect(30, 20, 1, 1)));
    ASSERT_TRUE(canvas().begin_free_transform());
    Access::capture_transform_selection_outline(canvas());
    // The 1 × 1 loop's perimeter is 4 px: light dashes of 2 leave no side longer than 2 pixels of one colour.
    const QImage image = shot();
    const QPoint corner = canvas().widget_position(QPoint(30, 20));
    int ants = 0;
    for (int dy = -1; dy <= 2; ++dy) {
        for (int dx = -1; dx <= 2; ++dx) {
            ants += is_ant(image.pixel(corner + QPoint(dx, dy))) ? 1 : 0;
        }
    }
    EXPECT_GT(ants, 0);
    EXPECT_EQ(ants, ants_in(image)) << "nothing else marches";
}

}  // namespace
}  // namespace velmor::ui
