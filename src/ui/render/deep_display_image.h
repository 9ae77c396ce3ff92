#pragma once

// An 8-bit display image of a linear float image: exposure in stops, then
// sRGB encoding clipped at display white. Any thread.

#include <QImage>

namespace velmor::ui {

// A null image or one of another format comes back as a copy; RGBA32FPx4 becomes
// RGBA8888 with non-finite colour taken as 0 and non-finite alpha as 1.
[[nodiscard]] QImage display_image_from_deep_qimage(const QImage& image, float stops);

}  // namespace velmor::ui
