#pragma once

// How Export for Web opens: its format and animation mode, the way the
// animated-layer commands open it.

#include <QString>

#include <cstdint>

namespace velmor::ui {

enum class WebExportFormat : std::uint8_t { jpeg = 0, webp = 1, png = 2, gif = 3, avif = 4, jxl = 5 };

struct WebExportOpening {
    WebExportFormat format = WebExportFormat::jpeg;
    bool animation = false;
    bool frames_have_transparency = false;
};

// "jpg", "webp", "png", "gif", "avif", "jxl".
[[nodiscard]] QString web_export_extension(WebExportFormat format);

}  // namespace velmor::ui
