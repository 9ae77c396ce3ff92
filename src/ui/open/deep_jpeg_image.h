#pragma once

// The deep JPEG decoder's result as a framework image: gray or RGB, 8 or 16
// bits a sample as the image's depth says.

#include "formats/jpeg/jpeg_deep.h"

#include <QImage>

namespace velmor::ui {

// Null when the image cannot be allocated.
[[nodiscard]] QImage qimage_from_deep_jpeg(const jpeg_deep::Image& image);

}  // namespace velmor::ui
