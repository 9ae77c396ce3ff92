// The brush outline at the pointer on the real main window: small brushes
// ride in the cursor, large ones turn the cursor into a centre cross and are
// painted by the canvas at the hover position, repainting only the old and
// new outline areas; the clone source preview under the Clone Stamp.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "support/qt_print.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Every region the canvas paints, united.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            area += static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }
    QRegion area;
};

Document mid_grey() {
    Document document(200, 200, PixelFormat::rgba8());
    document.add_pixel_layer("Grey", test::solid_rgba8(200, 200, 128, 128, 128));
    return document;
}

class BrushHoverOutlineWindow : public ::testing::Test {
protected:
    CanvasWidget& open(CanvasTool tool, int size, double zoom) {
        session_ = &harness_.add_document(mid_grey());
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_tool(tool);
        canvas.set_brush_size(size);
        canvas.set_brush_softness(0);
        canvas.set_zoom(zoom);
        canvas.center_document_in_view();
        QCoreApplication::processEvents();
        return canvas;
    }

    static void hover(CanvasWidget& canvas, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), canvas.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        QCoreApplication::processEvents();
    }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

TEST_F(BrushHoverOutlineWindow, SmallBrushesRideInTheCursorLargeOnesArePainted) {
    {
        CanvasWidget& canvas = open(CanvasTool::Brush, 12, 1.0);
        const QPoint centre = canvas.rect().center();
        hover(canvas, centre);
        EXPECT_FALSE(brush_center_cross_cursor_shown(canvas.cursor()));
        const QImage shot = canvas.grab().toImage();
        EXPECT_NE(shot.pixelColor(centre + QPoint(6, 0)), QColor(25, 25, 25)) << "nothing painted at zoom 1";
    }
    const struct {
        const char* name;
        CanvasTool tool;
        QColor outer;
        QColor inner;
    } cases[] = {
        {"Brush", CanvasTool::Brush, QColor(25, 25, 25), QColor(255, 255, 255)},
        {"Eraser", CanvasTool::Eraser, QColor(255, 255, 255), QColor(25, 25, 25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 12 pixels at 1400 % are 168 widget pixels: past what a cursor holds.
        CanvasWidget& canvas = open(c.tool, 12, 14.0);
        const QPoint centre = canvas.rect().center();
        hover(canvas, centre);
        EXPECT_TRUE(brush_center_cross_cursor_shown(canvas.cursor()));
        const QImage shot = canvas.grab().toImage();
        // Coming in from the left towards the ring at radius 84: the outer ring's colour first, then the inner's.
        std::vector<int> marks;
        for (int dx = 90; dx >= 78; --dx) {
            const int red = shot.pixelColor(centre - QPoint(dx, 0)).red();
            if (std::abs(red - 128) > 40 && (marks.empty() || (marks.back() > 128) != (red > 128))) {
                marks.push_back(red);
            }
        }
        ASSERT_GE(marks.size(), 2u);
        EXPECT_EQ(marks[0] > 128, c.outer.red() > 128);
        EXPECT_EQ(marks[1] > 128, c.inner.red() > 128);
    }
}

TEST_F(BrushHoverOutlineWindow, AMoveRepaintsTheOldAndNewOutlinesOnly) {
    CanvasWidget& canvas = open(CanvasTool::Brush, 12, 14.0);
    const QPoint first = canvas.rect().center();
    hover(canvas, first);
    PaintedArea painted(canvas);
    hover(canvas, first + QPoint(30, 0));
    // Each outline spans the 168-pixel screen size plus 4, grown by 2 for the repaint.
    const QRect expected = QRect(first - QPoint(84 + 6, 84 + 6), first + QPoint(30 + 84 + 6, 84 + 6));
    EXPECT_FALSE(painted.area.isEmpty());
    EXPECT_TRUE(QRegion(expected).contains(painted.area.boundingRect()));
    EXPECT_LT(painted.area.boundingRect().width(), canvas.width());
}

TEST_F(BrushHoverOutlineWindow, TheOutlineNeverCoversTheRulers) {
    CanvasWidget& canvas = open(CanvasTool::Brush, 12, 14.0);
    canvas.set_rulers_visible(true);
    QCoreApplication::processEvents();
    const QImage before = canvas.grab().toImage();
    hover(canvas, QPoint(10, canvas.height() / 2));  // over the vertical ruler
    const QImage after = canvas.grab().toImage();
    for (int y = canvas.height() / 2 - 90; y <= canvas.height() / 2 + 90; y += 3) {
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
        }
    }
}

TEST_F(BrushHoverOutlineWindow, TheCloneStampPreviewsItsSourceUnderTheBrush) {
    // A white square at (20..39, 20..39) is the source.
    Document document = mid_grey();
    PixelBuffer& pixels = document.layers().back().pixels();
    for (int y = 20; y < 40; ++y) {
        for (int x = 20; x < 40; ++x) {
            store_pixel(PixelFormat::rgba8(), pixels.pixel(x, y), {255, 255, 255, 255});
        }
    }
    session_ = &harness_.add_document(std::move(document));
    CanvasWidget& canvas = *session_->canvas;
    canvas.set_tool(CanvasTool::Clone);
    canvas.set_brush_size(20);
    canvas.set_zoom(2.0);
    canvas.center_document_in_view();
    QCoreApplication::processEvents();
    canvas.set_clone_source(QPoint(30, 30));
    const QPoint over = canvas.widget_position(QPoint(120, 120)) + QPoint(1, 1);
    hover(canvas, over);
    QImage shot = canvas.grab().toImage();
    EXPECT_EQ(shot.pixelColor(over), QColor(255, 255, 255)) << "the source shows under the pointer";
    // Half the opacity mixes it half-way with the grey below.
    canvas.set_clone_overlay_opacity(50);
    shot = canvas.grab().toImage();
    EXPECT_NEAR(shot.pixelColor(over).red(), 192, 2);
    // Holding the source key hides it.
    canvas.set_clone_overlay_alt_held(true);
    shot = canvas.grab().toImage();
    EXPECT_EQ(shot.pixelColor(over), QColor(128, 128, 128));
}

}  // namespace
}  // namespace velmor::ui
