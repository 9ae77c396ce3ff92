#pragma once

// An 8-bit display image of a linear float image: exposure in stops, then
// sRGB encoding clipped at display white. Any thread.

#include <QImage>

#include "core/model/pixel_buffer.h"

namespace velmor::ui {

// The buffer at its own precision: 8-bit as RGBA8888 (three channels opaque,
// more than four cut to four), 16-bit as display-encoded RGBA64, 32-bit as
// linear RGBA32FPx4 (1.0 = display white, unclamped). Empty buffers and those
// of fewer than three channels give a transparent RGBA8888 image of their
// size. A null image when it cannot be allocated.
[[nodiscard]] QImage qimage_from_pixel_buffer(const PixelBuffer& buffer);
// An 8-bit RGBA8888 display image of any buffer; deep ones display-encoded
// and clipped at display white.
[[nodiscard]] QImage display_qimage_from_pixel_buffer(const PixelBuffer& buffer);

// A null image or one of another format comes back as a copy; RGBA32FPx4 becomes
// RGBA8888 with non-finite colour taken as 0 and non-finite alpha as 1.
[[nodiscard]] QImage display_image_from_deep_qimage(const QImage& image, float stops);

}  // namespace velmor::ui
