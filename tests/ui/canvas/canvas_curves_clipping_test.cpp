// The curves clipping preview on the real main window's canvas: switched on,
// the canvas shows which pixels clip; switched off, the picture and the
// stored channel are gone.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Left half black, right half mid grey.
Document half_black() {
    Document document(16, 8, PixelFormat::rgba8());
    PixelBuffer pixels(16, 8, PixelFormat::rgba8());
    auto& bytes = pixels.mutable_bytes();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = bytes.data() + (y * 16 + x) * 4;
            const std::uint8_t v = x < 8 ? 0 : 120;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    document.add_pixel_layer("Ink", pixels);
    return document;
}

TEST(CanvasCurvesClipping, ShadowsShowBlackOnWhiteUntilSwitchedOff) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(half_black());
    CanvasWidget& canvas = *session.canvas;
    canvas.set_zoom(8.0);
    const auto colour_at = [&](int x, int y) {
        canvas.repaint();
        const QImage grab = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return grab.pixel(canvas.widget_position(QPoint(x, y)) + QPoint(4, 4));
    };
    const QRgb grey = colour_at(12, 4);
    EXPECT_EQ(grey, qRgb(120, 120, 120));

    canvas.set_curves_clipping_preview(CurvesClippingMode::shadows, CurvesChannel::red);
    EXPECT_EQ(canvas.curves_clipping_preview_mode(), CurvesClippingMode::shadows);
    // Red clips at 0 on the left; green and blue read the white field.
    EXPECT_EQ(colour_at(2, 4), qRgb(0, 255, 255));
    EXPECT_EQ(colour_at(12, 4), qRgb(255, 255, 255));

    canvas.set_curves_clipping_preview(CurvesClippingMode::highlights, std::nullopt);
    EXPECT_EQ(colour_at(12, 4), qRgb(0, 0, 0));

    canvas.set_curves_clipping_preview(std::nullopt, CurvesChannel::green);
    EXPECT_FALSE(canvas.curves_clipping_preview_mode().has_value());
    EXPECT_EQ(colour_at(12, 4), grey);
}

}  // namespace
}  // namespace velmor::ui
