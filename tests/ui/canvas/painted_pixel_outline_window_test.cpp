// View > Painted Pixel Outline in the real main window: a band of the
// outline's colour and width just outside the active layer's painted
// pixels, following a brush stroke and a move (without rebuilding the
// presence pyramid for the move) and hidden during a move drag.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

struct CanvasWidgetTestAccess {
    // The Move tool's drag sets this flag while layers follow the pointer.
    static void set_layer_move_drag(CanvasWidget& canvas, bool on) { canvas.layer_move_drag_ = on; }
};

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 36;
constexpr double kZoom = 4.0;
// qRgb() sets alpha to 255, as does QImage::pixel() on an RGB32 image, so the two compare
// directly.
const QRgb kOutline = qRgb(255, 0, 255);

// A transparent 30 × 20 layer at (5, 5) holding an opaque green square at
// document (10, 8)–(19, 15).
Document square_document() {
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    PixelBuffer pixels(30, 20, PixelFormat::rgba8());
    // Buffer coordinates are document coordinates less the layer's origin (5, 5): x from 5 to 14
    // becomes 10 to 19, and y from 3 to 10 becomes 8 to 15.
    for (int y = 3; y < 11; ++y) {
        for (int x = 5; x < 15; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[1] = 200;
            p[3] = 255;
        }
    }
    Layer* layer = document.add_pixel_layer("Paint", PixelBuffer(kWidth, kHeight, PixelFormat::rgba8()));
    layer->set_pixels(pixels);
    layer->set_bounds(Rect{5, 5, 30, 20});
    document.set_active_layer(document.layers().back().id());
    return document;
}

class PaintedPixelOutlineWindow : public ::testing::Test {
protected:
    // Sets the zoom, the centring, and the outline's colour and width on which the pixel positions
    // in the tests depend. It also sets session_, so a test must call it before touching the
    // document.
    CanvasWidget& open() {
        session_ = &harness_.add_document(square_document());
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(kZoom);
        canvas.center_document_in_view();
        auto* action = harness_.window().findChild<QAction*>(QStringLiteral("viewTogglePaintedPixelOutlineAction"));
        EXPECT_NE(action, nullptr);
        // trigger() flips a checkable action, so an outline that is already on must be left alone.
        if (action != nullptr && !action->isChecked()) {
            action->trigger();
        }
        PaintedPixelOutlineStyle style;
        style.color = QColor(kOutline);
        style.width = 3;
        canvas.set_painted_pixel_outline_style(style);
        EXPECT_TRUE(canvas.painted_pixel_outline_visible());
        return canvas;
    }

    static QImage picture(CanvasWidget& canvas) {
        // Events run between two paints, so whatever the first paint queues is handled before the
        // picture is taken.
        canvas.repaint();
        QCoreApplication::processEvents();
        canvas.repaint();
        return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Widget pixels of the outline's colour along the row through document row y.
    static std::vector<int> outline_columns(const CanvasWidget& canvas, const QImage& image, int y) {
        std::vector<int> columns;
        // One document row is 4 widget rows high at this zoom; the extra 1 steps off the row's
        // upper edge.
        const int row = canvas.widget_position(QPoint(0, y)).y() + 1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, row) == kOutline) {
                columns.push_back(x);
            }
        }
        return columns;
    }

    static QPoint at(const CanvasWidget& canvas, int x, int y) {
        // Adding 2 aims at the middle of the 4 × 4 widget pixels that one document pixel covers.
        return canvas.widget_position(QPoint(x, y)) + QPoint(2, 2);
    }

    void drag(CanvasWidget& canvas, QPoint from, QPoint to, bool release = true) {
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, from.x(), from.y()));
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing keeps the integer steps even: from x = 24 to 32 the
            // moves go to 26, 28, 30 and 32, the last one exactly on the target.
            const QPoint p = at(canvas, from.x() + (to.x() - from.x()) * i / steps, from.y() + (to.y() - from.y()) * i / steps);
            QMouseEvent move(QEvent::MouseMove, QPointF(p), canvas.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&canvas, &move);
            QCoreApplication::processEvents();
        }
        if (release) {
            QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, to.x(), to.y()));
            QCoreApplication::processEvents();
        }
    }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

TEST_F(PaintedPixelOutlineWindow, ABandOfTheLineWidthLiesJustOutsideThePaintedPixels) {
    CanvasWidget& canvas = open();
    const QImage image = picture(canvas);
    const int left = canvas.widget_position(QPoint(10, 0)).x();
    const int right = canvas.widget_position(QPoint(20, 0)).x();
    // Row 11 runs through the middle of the square, so it crosses only the band's left and right
    // sides. Column 20 is the first one past the square, hence the right side starts at `right`
    // itself.
    const std::vector<int> columns = outline_columns(canvas, image, 11);
    EXPECT_EQ(columns, (std::vector<int>{left - 3, left - 2, left - 1, right, right + 1, right + 2}));
    // Above the square the band lies over its top edge.
    const int top = canvas.widget_position(QPoint(0, 8)).y();
    // The band fills the rows from top - 3 to top - 1, so top - 4 is just beyond it and top + 1 is
    // already inside the square. left + 8 is two document pixels in from the corner.
    EXPECT_EQ(image.pixel(left + 8, top - 2), kOutline);
    EXPECT_NE(image.pixel(left + 8, top - 4), kOutline);
    EXPECT_NE(image.pixel(left + 8, top + 1), kOutline);
}

TEST_F(PaintedPixelOutlineWindow, TheLineWidthCountsDevicePixels) {
    EXPECT_EQ(CanvasWidget::painted_pixel_outline_line_width(3, 1.0), 3);
    EXPECT_EQ(CanvasWidget::painted_pixel_outline_line_width(3, 2.0), 6);
    // 0.25 would vanish, yet one device pixel remains; in the next case 4.5 becomes 5.
    EXPECT_EQ(CanvasWidget::painted_pixel_outline_line_width(1, 0.25), 1);
    EXPECT_EQ(CanvasWidget::painted_pixel_outline_line_width(3, 1.5), 5);

    // A frame rendered at ratio 2 carries a band of 6 device pixels.
    CanvasWidget& canvas = open();
    (void)picture(canvas);
    // The paint above comes first because the key takes its origin from the state that
    // painted_pixels() holds.
    CanvasWidget::PaintedPixelFrameKey key;
    key.origin = canvas.painted_pixels().origin;
    const QPointF a = canvas.widget_position_f(QPointF(0, 0));
    key.document_rect = QRectF(a, QSizeF(kWidth * kZoom, kHeight * kZoom));
    key.transform = canvas.view_transform().to_widget();
    key.widget_size = canvas.size();
    key.device_pixel_ratio = 2.0;
    key.line_width = 6;
    key.color = kOutline;
    QPoint position;
    const QImage frame = canvas.render_painted_pixel_outline(key, position);
    ASSERT_FALSE(frame.isNull());
    // Column 10 lies 40 widget pixels from the document's left edge, or 80 device pixels at ratio
    // 2. Subtracting the frame's own position turns that into a column of the frame.
    const int left = static_cast<int>(std::lround((a.x() + 10 * kZoom) * 2.0)) - position.x();
    const int row = static_cast<int>(std::lround((a.y() + 11 * kZoom) * 2.0)) - position.y();
    int band = 0;
    // Counts leftwards from the column next to the square until the colour ends. The pixel must
    // also be opaque to count.
    for (int x = left - 1; x >= 0 && frame.pixel(x, row) == (0xff000000u | kOutline); --x) {
        ++band;
    }
    EXPECT_EQ(band, 6);
}

TEST_F(PaintedPixelOutlineWindow, AStrokeGrowsTheOutlineAndAMoveCarriesItAlong) {
    CanvasWidget& canvas = open();
    (void)picture(canvas);
    // The address serves only as an identity: a different one after the stroke shows a rebuild,
    // the same one after the move shows reuse.
    const auto* first = canvas.painted_pixels().presence.get();
    ASSERT_NE(first, nullptr);

    canvas.set_tool(CanvasTool::Brush);
    canvas.set_brush_size(3);
    canvas.set_brush_softness(0);
    canvas.set_brush_opacity(100);
    canvas.set_brush_flow(100);
    canvas.set_primary_color(QColor(255, 0, 0));
    // The stroke stays inside the layer's bounds and clear of the square. With a hard brush of 3
    // its top row is 19, one above the path.
    drag(canvas, QPoint(24, 20), QPoint(32, 20));
    const QImage stroked = picture(canvas);
    EXPECT_NE(canvas.painted_pixels().presence.get(), first);
    // The band now also runs above the stroke.
    const int stroke_top = canvas.widget_position(QPoint(28, 19)).y();
    bool above = false;
    // Searches a few widget rows around the stroke's upper edge instead of one exact row.
    for (int y = stroke_top - 8; y < stroke_top + 2; ++y) {
        above = above || stroked.pixel(canvas.widget_position(QPoint(28, 0)).x() + 1, y) == kOutline;
    }
    EXPECT_TRUE(above);

    // No outline while layers follow a move drag.
    CanvasWidgetTestAccess::set_layer_move_drag(canvas, true);
    EXPECT_EQ(canvas.painted_pixel_outline_layer(), nullptr);
    EXPECT_TRUE(outline_columns(canvas, picture(canvas), 11).empty());
    CanvasWidgetTestAccess::set_layer_move_drag(canvas, false);

    // A move of the layer inside the canvas keeps the pyramid and carries
    // the band along.
    (void)picture(canvas);
    const auto* before_move = canvas.painted_pixels().presence.get();
    Layer& layer = session_->document.layers().back();
    // The layer shifts by (2, 3), so the square's first column goes from 10 to 12 and the tested
    // row from 11 to 14. The model is changed directly, so document_changed() has to tell the
    // canvas.
    layer.set_bounds(Rect{7, 8, 30, 20});
    canvas.document_changed();
    const QImage moved = picture(canvas);
    EXPECT_EQ(canvas.painted_pixels().presence.get(), before_move);
    const int left = canvas.widget_position(QPoint(12, 0)).x();
    const std::vector<int> columns = outline_columns(canvas, moved, 14);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), left - 3);
}

}  // namespace
}  // namespace velmor::ui
