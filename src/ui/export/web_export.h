#pragma once

// How Export for Web opens: its format and animation mode, the way the
// animated-layer commands open it.

#include <QString>

#include <cstdint>
#include <span>

namespace velmor::ui {

enum class WebExportFormat : std::uint8_t { jpeg = 0, webp = 1, png = 2, gif = 3, avif = 4, jxl = 5 };

struct WebExportOpening {
    WebExportFormat format = WebExportFormat::jpeg;
    bool animation = false;
    bool frames_have_transparency = false;
};

// "jpg", "webp", "png", "gif", "avif", "jxl".
[[nodiscard]] QString web_export_extension(WebExportFormat format);

// One step of the quality menus; callers translate the label in the context "QObject".
struct WebExportQualityPreset {
    const char* label = nullptr;
    int quality = 0;
};

// "Low" 30, "Medium" 50, "High" 70, "Very High" 85, "Maximum" 100, in menu order.
[[nodiscard]] std::span<const WebExportQualityPreset> web_export_quality_presets();

}  // namespace velmor::ui
