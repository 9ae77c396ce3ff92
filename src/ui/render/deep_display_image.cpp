/*
 * Turns pixel buffers and float images into QImages, either at the buffer's own depth or reduced
 * to 8 bits for the screen. Deep buffers go through load_rgba_row one row at a time, into a reused
 * float row that holds 255 for full scale, and are then rescaled to the target format.
 * display_qimage_from_pixel_buffer hands 8-bit and colourless buffers to qimage_from_pixel_buffer,
 * while display_image_from_deep_qimage takes a linear float image, such as that function makes for
 * 32-bit buffers, and applies exposure.
 */
#include "ui/render/deep_display_image.h"

#include "core/model/sample_access.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmor::ui {

namespace {

[[nodiscard]] bool has_colour(const PixelBuffer& buffer) {
    return !buffer.empty() && buffer.format().channel_count >= 3;
}

}  // namespace

QImage qimage_from_pixel_buffer(const PixelBuffer& buffer) {
    const int width = buffer.width();
    const int height = buffer.height();
    const BitDepth depth = buffer.format().depth;
    if (!has_colour(buffer) || depth == BitDepth::u8) {
        QImage image(width, height, QImage::Format_RGBA8888);
        if (image.isNull()) {
            return image;
        }
        // A new QImage has uninitialised pixels, and buffers without colour return right after
        // this fill.
        image.fill(Qt::transparent);
        if (!has_colour(buffer)) {
            return image;
        }
        const int channels = buffer.format().channel_count;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = buffer.pixel(0, y);
            uchar* out = image.scanLine(y);
            if (channels == 4) {
                std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
                continue;
            }
            for (int x = 0; x < width; ++x, in += channels, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                // Channels past the fourth are stepped over by the input pointer and never reach
                // the image.
                out[3] = channels == 3 ? 255 : in[3];
            }
        }
        return image;
    }
    const bool f32 = depth == BitDepth::f32;
    QImage image(width, height, f32 ? QImage::Format_RGBA32FPx4 : QImage::Format_RGBA64);
    if (image.isNull()) {
        return image;
    }
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        load_rgba_row(buffer, y, 0, width, f32 ? DeepDomain::linear : DeepDomain::display, row);
        if (f32) {
            auto* out = reinterpret_cast<float*>(image.scanLine(y));
            for (std::size_t i = 0; i < row.size(); ++i) {
                out[i] = row[i] / 255.0f;
            }
        } else {
            auto* out = reinterpret_cast<quint16*>(image.scanLine(y));
            for (std::size_t i = 0; i < row.size(); ++i) {
                // 257 takes the 8-bit scale to 16 bits, as 255 * 257 = 65535. Adding 0.5 before
                // the cut rounds to nearest, and the clamp keeps the result within the word.
                out[i] = static_cast<quint16>(std::clamp(row[i] * 257.0f + 0.5f, 0.0f, 65535.0f));
            }
        }
    }
    return image;
}

QImage display_qimage_from_pixel_buffer(const PixelBuffer& buffer) {
    if (!has_colour(buffer) || buffer.format().depth == BitDepth::u8) {
        return qimage_from_pixel_buffer(buffer);
    }
    const int width = buffer.width();
    QImage image(width, buffer.height(), QImage::Format_RGBA8888);
    if (image.isNull()) {
        return image;
    }
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < buffer.height(); ++y) {
        load_rgba_row(buffer, y, 0, width, DeepDomain::display, row);
        uchar* out = image.scanLine(y);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // std::clamp lets NaN through and casting NaN to an integer is undefined, so
            // non-finite samples become 0 first; infinity therefore shows as 0, not 255.
            const float v = std::isfinite(row[i]) ? row[i] : 0.0f;
            out[i] = static_cast<uchar>(std::clamp(v + 0.5f, 0.0f, 255.0f));
        }
    }
    return image;
}

QImage display_image_from_deep_qimage(const QImage& image, float stops) {
    if (image.isNull() || image.format() != QImage::Format_RGBA32FPx4) {
        return image.copy();
    }
    // One stop doubles the light: linear 0.25 at stops 1 becomes 0.5, which the sRGB curve puts
    // near 0.735, so byte 188.
    const float gain = std::isfinite(stops) && stops != 0.0f ? std::exp2(stops) : 1.0f;
    QImage out(image.size(), QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const float*>(image.constScanLine(y));
        auto* row = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const float v = in[4 * x + c];
                const double scaled = std::isfinite(v) ? static_cast<double>(v) * gain : 0.0;
                row[4 * x + c] = static_cast<uchar>(std::clamp(255.0 * srgb_encode(scaled) + 0.5, 0.0, 255.0));
            }
            const float a = in[4 * x + 3];
            // Alpha is coverage rather than light, so it gets neither the gain nor the sRGB curve.
            const float alpha = std::isfinite(a) ? std::clamp(a, 0.0f, 1.0f) : 1.0f;
            row[4 * x + 3] = static_cast<uchar>(alpha * 255.0f + 0.5f);
        }
    }
    return out;
}

}  // namespace velmor::ui
