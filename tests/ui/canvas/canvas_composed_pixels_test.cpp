/*
 * Checks the pixels the canvas widget reports against those the document renderer produces for the
 * same document, and checks the checkerboard it paints. A fixture binds one canvas to a 24 by 16
 * document holding a translucent gradient, so a misplaced read shows up as a wrong colour. The
 * composite test asks for pixels and rectangles before and after the render cache is built, then
 * edits the layer and asks again. The checkerboard test paints into a blue image and reads single
 * points back.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"

namespace velmor::ui {
namespace {

// Red follows x and green follows y, so pixels at different places differ. At 24 by 16 nothing
// wraps: red ends at 23 * 9 = 207, green at 15 * 13 = 195 and alpha at 123.
PixelBuffer gradient(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    std::size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, i += 4) {
            pixels.data()[i] = static_cast<std::uint8_t>(x * 9);
            pixels.data()[i + 1] = static_cast<std::uint8_t>(y * 13);
            pixels.data()[i + 2] = 40;
            pixels.data()[i + 3] = static_cast<std::uint8_t>(100 + x);
        }
    }
    return pixels;
}

struct ComposedFixture : ::testing::Test {
    Document document{24, 16, PixelFormat::rgba8()};
    CanvasWidget canvas;

    void SetUp() override {
        document.add_layer(Layer(3, "Paint", gradient(24, 16)));
        document.set_active_layer(3);
        canvas.set_document(&document);
    }
};

// From a stale cache and from a current one the composite is the
// compositor's; outside the document it is transparent or empty.
TEST_F(ComposedFixture, PixelsAndRectsAreTheCompositorsOwn) {
    const QImage whole = qimage_from_document(document, true).convertToFormat(QImage::Format_RGBA8888);
    // The uncached pass has to come first, since nothing here drops the cache once it is built.
    for (const bool cached : {false, true}) {
        if (cached) {
            canvas.ensure_render_cache();
            ASSERT_FALSE(canvas.current_composite().isNull());
        }
        EXPECT_EQ(canvas.compose_document_pixel({5, 7}), whole.pixelColor(5, 7)) << cached;
        EXPECT_EQ(canvas.compose_document_pixel({-1, 0}), QColor(Qt::transparent)) << cached;
        EXPECT_EQ(canvas.compose_document_pixel({24, 0}), QColor(Qt::transparent)) << cached;
        EXPECT_EQ(canvas.compose_document_pixel({0, 16}), QColor(Qt::transparent)) << cached;

        const QImage part = canvas.compose_document_rect(QRect(20, 12, 10, 10));
        // The request runs past the right and bottom edges. Columns 20 to 23 and rows 12 to 15
        // remain, hence 4 by 4.
        ASSERT_EQ(part.size(), QSize(4, 4)) << cached;
        EXPECT_EQ(part.convertToFormat(QImage::Format_RGBA8888), whole.copy(20, 12, 4, 4)) << cached;
        EXPECT_TRUE(canvas.compose_document_rect(QRect(30, 0, 5, 5)).isNull()) << cached;
    }
    // An edit makes the cache stale: the readout renders instead of reading it.
    PixelBuffer edited = gradient(24, 16);
    // Byte 0 is the red of pixel (0, 0), which the gradient left at 0.
    edited.data()[0] = 250;
    document.find_layer(3)->set_pixels(std::move(edited));
    canvas.document_changed();
    const QColor edited_pixel = qimage_from_document_rect(document, QRect(0, 0, 1, 1), true).pixelColor(0, 0);
    ASSERT_NE(edited_pixel, whole.pixelColor(0, 0));
    EXPECT_EQ(canvas.compose_document_pixel({0, 0}), edited_pixel);
    CanvasWidget unbound;
    EXPECT_EQ(unbound.compose_document_pixel({0, 0}), QColor(Qt::transparent));
    EXPECT_TRUE(unbound.compose_document_rect(QRect(0, 0, 4, 4)).isNull());
}

QRgb checker_at(const CanvasWidget& canvas, const QRectF& canvas_rect, const QRect& exposed, QPoint point) {
    QImage image(80, 60, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    {
        QPainter painter(&image);
        canvas.draw_checkerboard(painter, canvas_rect, exposed);
    }
    // Alpha is masked off so that the result compares with plain RRGGBB constants.
    return image.pixel(point) & 0xFFFFFFu;
}

// Cells of 12 widget pixels start dark at the canvas's corner, whatever part
// is exposed, and nothing is drawn outside the canvas or the exposed area.
TEST_F(ComposedFixture, CheckerboardCellsAndClipping) {
    constexpr QRgb dark = 0xBCBCBC;
    constexpr QRgb light = 0xECECEC;
    constexpr QRgb none = 0x0000FF;
    const QRectF canvas_rect(5, 3, 50, 40);
    const QRect all(0, 0, 80, 60);
    const QRect right_part(30, 20, 50, 40);
    struct Case {
        QRect exposed;
        QPoint point;
        QRgb colour;
    };
    // Cells count from (5, 3): (16, 14) is 11 pixels in and still in the first cell, while (17, 3)
    // is 12 in and starts the next. With the right part exposed, (41, 27) is in column 36 / 12 = 3
    // and row 24 / 12 = 2, an odd sum and so light; counted from the exposed corner it would be
    // dark.
    const Case cases[] = {
        {all, {5, 3}, dark},        {all, {16, 14}, dark},        {all, {17, 3}, light},
        {all, {5, 15}, light},      {all, {29, 27}, dark},        {all, {4, 3}, none},
        {all, {55, 20}, none},      {all, {20, 43}, none},        {right_part, {29, 27}, none},
        {right_part, {30, 27}, dark}, {right_part, {41, 27}, light}, {right_part, {30, 19}, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checker_at(canvas, canvas_rect, c.exposed, c.point), c.colour)
            << c.point.x() << "," << c.point.y() << " exposed at " << c.exposed.x();
    }
    // A canvas of zero width draws nothing, even at its own corner.
    EXPECT_EQ(checker_at(canvas, QRectF(5, 3, 0, 40), all, {5, 3}), none);
}

}  // namespace
}  // namespace velmor::ui
