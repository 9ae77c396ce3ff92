/*
 * Copies decoded JPEG samples, held as 16-bit values whatever their depth, into a QImage whose
 * format follows the component count and depth.
 */
#include "ui/open/deep_jpeg_image.h"

#include <cstdint>
#include <cstring>

namespace velmor::ui {

// Gives a null image also when the sample buffer is shorter than width × height × components: 100
// × 50 RGB needs 15000 samples.
QImage qimage_from_deep_jpeg(const jpeg_deep::Image& image) {
    const bool gray = image.components == 1;
    const bool wide = image.depth == 16;
    const QImage::Format format = gray ? (wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8)
                                       : (wide ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    const std::size_t row_samples = std::size_t(image.width) * std::size_t(image.components);
    if (image.components < 1 || image.samples.size() < row_samples * image.height) {
        return {};
    }
    QImage out(width, height, format);
    if (out.isNull()) {
        return {};
    }
    for (int y = 0; y < height; ++y) {
        // Input rows are packed, while QImage pads its rows to four bytes, so each output row is
        // found through scanLine.
        const std::uint16_t* in = image.samples.data() + std::size_t(y) * row_samples;
        if (gray && wide) {
            std::memcpy(out.scanLine(y), in, row_samples * sizeof(std::uint16_t));
        } else if (wide) {
            auto* row = reinterpret_cast<std::uint16_t*>(out.scanLine(y));
            for (int x = 0; x < width; ++x) {
                row[4 * x] = in[3 * x];
                row[4 * x + 1] = in[3 * x + 1];
                row[4 * x + 2] = in[3 * x + 2];
                // RGBX64 has a fourth channel, which must be fully opaque.
                row[4 * x + 3] = 65535;
            }
        } else {
            std::uint8_t* row = out.scanLine(y);
            for (std::size_t i = 0; i < row_samples; ++i) {
                // Keeps the low eight bits without scaling, so samples must already lie in 0 to
                // 255.
                row[i] = static_cast<std::uint8_t>(in[i]);
            }
        }
    }
    return out;
}

}  // namespace velmor::ui
