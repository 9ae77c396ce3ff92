// Pixel buffers as QImages at their own precision and as 8-bit display
// images.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "ui/render/deep_display_image.h"

namespace velmor::ui {
namespace {

// Takes four floats per pixel on a scale where 255 is full, so 4 values make a row one pixel wide.
// The domain says whether they are display-encoded or linear.
PixelBuffer with_row(PixelFormat format, const std::vector<float>& rgba, DeepDomain domain) {
    const int width = static_cast<int>(rgba.size() / 4);
    PixelBuffer buffer(width, 1, format);
    store_rgba_row(buffer, 0, 0, width, domain, rgba);
    return buffer;
}

TEST(PixelBufferQImage, FormatsFollowDepthAndChannels) {
    struct Case {
        const char* name;
        PixelFormat format;
        // The format expected at the buffer's own precision; the next field is the one for
        // display, which has 8 bits in every case.
        QImage::Format image;
        QImage::Format display;
    };
    const Case cases[] = {
        {"gray 8", PixelFormat::gray8(), QImage::Format_RGBA8888, QImage::Format_RGBA8888},
        {"rgb 8", PixelFormat::rgb8(), QImage::Format_RGBA8888, QImage::Format_RGBA8888},
        {"rgba 8", PixelFormat::rgba8(), QImage::Format_RGBA8888, QImage::Format_RGBA8888},
        {"rgb 16", PixelFormat::rgb16(), QImage::Format_RGBA64, QImage::Format_RGBA8888},
        {"rgb 32", PixelFormat::rgbf32(), QImage::Format_RGBA32FPx4, QImage::Format_RGBA8888},
        {"gray 16", PixelFormat{ColorMode::gray, BitDepth::u16, 1}, QImage::Format_RGBA8888,
         QImage::Format_RGBA8888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer buffer(3, 2, c.format);
        // All bits set is full white for 8-bit and 16-bit samples but NaN for 32-bit floats, so
        // the colour is checked for 8-bit buffers only.
        std::memset(buffer.data().data(), 0xff, buffer.data().size());
        const QImage image = qimage_from_pixel_buffer(buffer);
        EXPECT_EQ(image.format(), c.image);
        EXPECT_EQ(image.size(), QSize(3, 2));
        EXPECT_EQ(display_qimage_from_pixel_buffer(buffer).format(), c.display);
        if (c.format.channel_count < 3) {
            EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "masks come out transparent";
        } else if (c.format.depth == BitDepth::u8) {
            EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 255, 255, 255));
        }
    }
    // This relies on the default buffer having no pixels.
    EXPECT_TRUE(qimage_from_pixel_buffer(PixelBuffer()).isNull()) << "a 0 × 0 image is null";
}

TEST(PixelBufferQImage, ThreeChannelBytesAreOpaque) {
    // Source pixels are 3 bytes apart and image pixels 4, so a wrong step would show in the second
    // pixel.
    PixelBuffer buffer(2, 1, PixelFormat::rgb8());
    const std::uint8_t bytes[] = {10, 20, 30, 40, 50, 60};
    std::memcpy(buffer.data().data(), bytes, sizeof bytes);
    const QImage image = qimage_from_pixel_buffer(buffer);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30, 255));
    EXPECT_EQ(image.pixelColor(1, 0), QColor(40, 50, 60, 255));
}

TEST(PixelBufferQImage, DeepValuesKeepTheirPrecision) {
    // 16-bit: display-encoded, v × 257 rounded.
    const PixelBuffer sixteen =
        with_row(PixelFormat::rgb16(), {128.0f, 0.0f, 255.0f, 255.0f}, DeepDomain::display);
    const QImage wide = qimage_from_pixel_buffer(sixteen);
    // RGBA64 holds four 16-bit values per pixel, so w[0] to w[3] are the first pixel's red, green,
    // blue and alpha.
    const auto* w = reinterpret_cast<const quint16*>(wide.constScanLine(0));
    // 128 × 257 is 32896, and 255 × 257 is exactly 65535, the full 16-bit range.
    EXPECT_EQ(w[0], 128 * 257);
    EXPECT_EQ(w[2], 65535);
    EXPECT_EQ(w[3], 65535);
    // 32-bit: linear light with 1.0 display white, values above kept.
    const PixelBuffer floats =
        with_row(PixelFormat::rgbf32(), {510.0f, 127.5f, 0.0f, 255.0f}, DeepDomain::linear);
    const QImage deep = qimage_from_pixel_buffer(floats);
    const auto* f = reinterpret_cast<const float*>(deep.constScanLine(0));
    // 510 / 255 gives 2.0, which a clamp to white would cut to 1.0; 127.5 / 255 gives 0.5.
    EXPECT_FLOAT_EQ(f[0], 2.0f);
    EXPECT_FLOAT_EQ(f[1], 0.5f);
    EXPECT_FLOAT_EQ(f[3], 1.0f);
    // Displayed, the float is clipped at white and the half is sRGB-encoded.
    const QImage shown = display_qimage_from_pixel_buffer(floats);
    EXPECT_EQ(shown.pixelColor(0, 0).red(), 255);
    // Linear 0.5 encodes to about 0.735, and 0.735 × 255 is about 187.5. Without the encoding it
    // would be 128, far outside the tolerance.
    EXPECT_NEAR(shown.pixelColor(0, 0).green(), 188, 1);
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 255);
}

}  // namespace
}  // namespace velmor::ui
