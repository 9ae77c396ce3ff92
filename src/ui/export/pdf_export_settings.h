#pragma once

// The PDF writer's options and the image settings of PDF export as the
// preferences remember them: quality ids, compression and level ids, the
// named presets and the downsampling choice. Unknown ids change nothing and
// are reported by a false result; stored values that are not allowed read as
// their defaults. Reads and writes go through app_settings, so any thread.

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace velmor {
class CmykWorkingSpace;
}

namespace velmor::ui {

enum class PdfPageSource : std::int32_t { canvas = 0, artboards = 1, groups = 2 };

struct PdfExportOptions {
    bool lossless = true;
    bool editable_layers = false;
    bool missing_fonts_as_images = false;
    int jpeg_quality = 90;
    bool gray_detection = true;
    bool keep_original_images = true;
    std::shared_ptr<const CmykWorkingSpace> cmyk_space;  // empty for RGB
    bool black_ink_only = false;
    PdfPageSource page_source = PdfPageSource::artboards;
    bool ungrouped_layers_on_every_page = false;
    bool hidden_groups_as_pages = true;
    bool searchable_text = true;
    bool embed_fonts = true;
    int downsample_ppi = 0;  // 0: never
    bool keep_layers_for_reopening = false;
    QString password;
    bool jpeg2000 = false;
};

struct PdfImageQualityPreset {
    const char* id;
    bool lossless;
    int jpeg_quality;
};

inline constexpr std::array<PdfImageQualityPreset, 4> kPdfImageQualityPresets{{
    {"lossless", true, 90},
    {"high", false, 90},
    {"medium", false, 75},
    {"low", false, 50},
}};
inline constexpr std::array<int, 7> kPdfDownsampleChoices{0, 600, 300, 200, 150, 96, 72};

[[nodiscard]] std::optional<PdfPageSource> pdf_page_source_from_token(const QString& token);

bool apply_pdf_image_quality(const QString& id, PdfExportOptions& options);
// "lossless" when lossless, else "low", "medium" or "high", nearest to the quality.
[[nodiscard]] QString pdf_image_quality_id(bool lossless, int quality);
bool apply_pdf_image_compression(const QString& compression, const QString& level, PdfExportOptions& options);
[[nodiscard]] QString pdf_image_compression_id(const PdfExportOptions& options);
[[nodiscard]] QString pdf_image_level_id(const PdfExportOptions& options);
// "print", "standard" and "smallest"; "custom" and any other text change nothing.
bool apply_pdf_preset(const QString& preset, PdfExportOptions& options);

[[nodiscard]] QString stored_pdf_image_quality_id();
void store_pdf_image_quality_id(const QString& id);
[[nodiscard]] QString stored_pdf_image_compression_id();
[[nodiscard]] QString stored_pdf_image_level_id();
void store_pdf_image_compression(const QString& compression, const QString& level);
[[nodiscard]] QString stored_pdf_preset_id();
void store_pdf_preset_id(const QString& id);
[[nodiscard]] int stored_pdf_downsample_ppi();
void store_pdf_downsample_ppi(int ppi);

}  // namespace velmor::ui
