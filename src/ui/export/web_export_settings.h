#pragma once

// The Export for Web model: the offered formats with their keys and names,
// the settings record remembered under "exportForWeb/" (sharing the frame
// delay and keep-earlier-frames choice with the save options), and the pure
// functions turning settings into writer options, summaries and the size
// figures that mark an encode as slow. Loading and saving use app_settings.

#include <QColor>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/metadata/save_metadata.h"
#include "ui/export/image_save_options.h"
#include "ui/export/web_export.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

enum class WebExportCompare : std::uint8_t { split = 0, side_by_side = 1, result = 2, quad = 3 };

struct WebExportSettings {
    WebExportFormat format = WebExportFormat::jpeg;
    int jpeg_quality = 80;
    bool jpeg_progressive = true;
    bool jpeg_optimize = true;
    QColor jpeg_background = QColor(Qt::white);
    bool fill_transparent = false;
    int frame_delay_ms = 100;
    bool keep_earlier_frames = false;
    int webp_loop_count = 0;  // not remembered, like the other loop counts
    int jxl_loop_count = 0;
    int png_loop_count = 0;
    int webp_quality = 75;
    bool webp_lossless = false;
    bool webp_animate = false;
    int avif_quality = 80;
    int avif_speed = 6;
    bool avif_lossless = false;
    int jxl_quality = 90;
    int jxl_effort = 7;
    bool jxl_lossless = false;
    bool jxl_animate = false;
    bool png_palette = false;
    int png_palette_colors = 256;
    bool png_dither = false;
    int png_dither_amount = 100;
    bool png_animate = false;
    int gif_colors = 256;
    bool gif_dither = false;
    int gif_dither_amount = 100;
    bool gif_animate = false;
    metadata::MetadataPolicy metadata = metadata::MetadataPolicy::none;
    bool thumbnail = false;
    bool pixel_art = false;
    bool trim = false;
    bool convert_to_srgb = true;
    WebExportCompare compare = WebExportCompare::split;
    bool reveal_when_done = false;
    int output_width = 0;  // 0: the document's; not remembered
    int output_height = 0;
    int pixel_scale = 1;  // with pixel_art, 1..16; not remembered

    friend bool operator==(const WebExportSettings&, const WebExportSettings&) = default;
};

// JPEG, JPEG XL, WebP, AVIF (when its encoder is there), PNG, GIF.
[[nodiscard]] const std::vector<WebExportFormat>& web_export_formats();
[[nodiscard]] QString web_export_format_key(WebExportFormat format);
// Exact keys of offered formats only.
[[nodiscard]] std::optional<WebExportFormat> web_export_format_from_key(const QString& key);
[[nodiscard]] QString web_export_format_name(WebExportFormat format);

[[nodiscard]] WebExportSettings load_web_export_settings();
void save_web_export_settings(const WebExportSettings& settings);

[[nodiscard]] std::uint64_t web_export_output_pixels(const WebExportSettings& settings, QSize document_size);
[[nodiscard]] bool web_export_format_is_slow(WebExportFormat format, const WebExportSettings& settings,
                                             QSize document_size);
[[nodiscard]] ImageSaveOptions web_export_geometry_options(const WebExportSettings& settings, QSize document_size);
[[nodiscard]] ImageSaveOptions web_export_image_options(const WebExportSettings& settings, WebExportFormat format,
                                                        QSize document_size);
[[nodiscard]] QString web_export_format_summary(const WebExportSettings& settings, WebExportFormat format);
[[nodiscard]] QString web_export_quality_label(const WebExportSettings& settings, WebExportFormat format);
[[nodiscard]] bool web_export_has_non_srgb_profile(const Document& document);

// One encode in one format; the key identifies its output completely.
struct WebExportJob {
    WebExportFormat format = WebExportFormat::jpeg;
    ImageSaveOptions geometry;
    ImageSaveOptions options;
    bool convert_to_srgb = true;
    bool animated = false;
    QString key;
};

struct WebExportPreset {
    QString name;
    bool builtin = false;  // never stored
    WebExportSettings settings;
    double scale_percent = 100.0;
};

// "w%1h%2s%3t%4c%5": what a prepared (transformed) document depends on.
[[nodiscard]] QString web_export_geometry_signature(const ImageSaveOptions& geometry_options, bool convert_to_srgb);
[[nodiscard]] WebExportJob web_export_job(const WebExportSettings& settings, WebExportFormat format,
                                          QSize document_size);
// The settings with the format's quality or colour count scaled to percent; none where nothing scales.
[[nodiscard]] std::optional<WebExportSettings> web_export_reduced_settings(const WebExportSettings& settings,
                                                                           WebExportFormat format, int percent);
[[nodiscard]] std::vector<WebExportPreset> web_export_builtin_presets();
// Stored as compact JSON text under "exportForWeb/presets"; bad text loads as none.
[[nodiscard]] std::vector<WebExportPreset> load_web_export_user_presets();
void save_web_export_user_presets(const std::vector<WebExportPreset>& presets);
[[nodiscard]] WebExportPreset make_web_export_preset(const QString& name, const WebExportSettings& settings,
                                                     QSize document_size);
[[nodiscard]] WebExportSettings apply_web_export_preset(const WebExportPreset& preset, WebExportSettings current,
                                                        QSize document_size);
[[nodiscard]] bool web_export_preset_matches(const WebExportPreset& preset, const WebExportSettings& settings,
                                             QSize document_size);

}  // namespace velmor::ui
