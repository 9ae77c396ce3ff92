#pragma once

// Reading Export for Web encodes back: the picture an encoded file shows, as
// the preview and the script call report it.

#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

#include "ui/export/web_export.h"

namespace velmor::ui {

// 32-bit premultiplied ARGB, or a null image when the bytes do not decode.
// An AVIF or JPEG XL with several top-level layers shows its top layer.
[[nodiscard]] QImage decode_web_export_bytes(WebExportFormat format, std::span<const std::uint8_t> bytes);

// The size of the picture `decode_web_export_bytes` gives: a JPEG that
// the framework reader would not turn tells it in its header, other bytes
// are decoded. Empty when the bytes do not decode.
[[nodiscard]] QSize web_export_picture_size(WebExportFormat format, std::span<const std::uint8_t> bytes);

struct WebExportAnimation {
    std::vector<QImage> frames;
    std::vector<int> delays_ms;
    int frame_count = 0;  // frames in the file, kept or not
};

// At most `max_frames` (at least 1) frames in file order, premultiplied
// ARGB32, with their delays. A JPEG XL plays from its top layer down; JPEG,
// AVIF and files that are not animations give their one picture with delay 0.
// Throws the readers' errors.
[[nodiscard]] WebExportAnimation decode_web_export_animation(WebExportFormat format,
                                                             std::span<const std::uint8_t> bytes,
                                                             std::uint64_t max_frames);

}  // namespace velmor::ui
