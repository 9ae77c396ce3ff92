#pragma once

// Reading Export for Web encodes back: the picture an encoded file shows, as
// the preview and the script call report it.

#include <QImage>

#include <cstdint>
#include <span>

#include "ui/export/web_export.h"

namespace velmor::ui {

// 32-bit premultiplied ARGB, or a null image when the bytes do not decode.
// An AVIF or JPEG XL with several top-level layers shows its top layer.
[[nodiscard]] QImage decode_web_export_bytes(WebExportFormat format, std::span<const std::uint8_t> bytes);

}  // namespace velmor::ui
