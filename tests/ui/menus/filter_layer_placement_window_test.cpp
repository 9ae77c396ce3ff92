// A filter chosen from the Filter menu on a layer that does not start at the
// document origin: the result stays where the layer was (a blur spreads past
// its edges) and the canvas shows it there at once.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdint>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {
namespace {

PixelBuffer filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = pixels.row(y).data();
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    }
    return pixels;
}

TEST(FilterLayerPlacementWindow, GaussianBlurFromTheMenuKeepsAnOffsetLayerInPlaceAndShowsIt) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(300, 600, PixelFormat::rgba8());
    document.add_pixel_layer("Background", filled(300, 600, 255, 255, 255));
    const std::uint64_t square = document.allocate_layer_id();
    document.add_layer(test::placed_layer(square, filled(100, 100, 255, 0, 0), 50, 450));
    document.set_active_layer(square);
    harness.add_document(std::move(document));
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    QApplication::processEvents();
    (void)canvas->grab();  // the canvas has drawn the document once before the filter

    QAction* blur = window.findChild<QAction*>(QStringLiteral("filterAction_velmor_filters_gaussian_blur"));
    ASSERT_NE(blur, nullptr);
    ASSERT_TRUE(blur->isEnabled());
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorFilterDialog"), [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
    blur->trigger();
    ASSERT_TRUE(answers.all_answered());
    QApplication::processEvents();

    const Layer* layer = std::as_const(window.document()).find_layer(square);
    ASSERT_NE(layer, nullptr);
    const Rect bounds = layer->bounds();
    // Around the old rectangle, grown by the blur's spread on every side.
    EXPECT_LT(bounds.x, 50);
    EXPECT_LT(bounds.y, 450);
    EXPECT_GT(bounds.x + bounds.width, 150);
    EXPECT_GT(bounds.y + bounds.height, 550);
    EXPECT_EQ(bounds.width, layer->pixels().width());
    EXPECT_EQ(bounds.height, layer->pixels().height());
    // Blurred: the old left edge is half covered, the centre still solid red.
    const std::uint8_t* edge = layer->pixels().pixel(50 - bounds.x, 500 - bounds.y);
    EXPECT_GT(edge[3], 0);
    EXPECT_LT(edge[3], 255);
    const std::uint8_t* centre = layer->pixels().pixel(100 - bounds.x, 500 - bounds.y);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[3], 255);

    // The canvas shows the square where it is and nothing of it at the origin.
    const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint middle = canvas->widget_position(QPoint(100, 500));
    const QPoint origin = canvas->widget_position(QPoint(10, 10));
    ASSERT_TRUE(shown.rect().contains(middle)) << middle.x() << "," << middle.y();
    ASSERT_TRUE(shown.rect().contains(origin)) << origin.x() << "," << origin.y();
    EXPECT_EQ(shown.pixel(middle), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(origin), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace velmor::ui
