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
#include <vector>
#include <optional>
#include <span>

#include "core/color/cmyk_working_space.h"

namespace velmor::ui {

enum class PdfPageSource : std::int32_t { canvas = 0, artboards = 1, groups = 2 };

// One PDF to write. The default record is lossless at quality 90: callers
// that want the remembered choices restore them in the order of
// apply_stored_pdf_choices.
struct PdfExportOptions {
    bool lossless = true;  // Flate with the Up predictor; jpeg_quality and jpeg2000 are then ignored
    bool editable_layers = false;
    bool missing_fonts_as_images = false;
    int jpeg_quality = 90;  // 1..100 for lossy page images
    bool detect_gray = true;  // all-neutral pages get one gray component
    bool keep_original_images = true;  // unchanged imported pages reuse their read image stream
    std::shared_ptr<const CmykWorkingSpace> cmyk_space;  // null for RGB
    SeparationOptions separation;  // handed unchanged to cmyk_space
    // The RGB profile the page pixels are in when they are separated; null: sRGB.
    std::shared_ptr<const std::vector<std::uint8_t>> separation_source;
    PdfPageSource page_source = PdfPageSource::artboards;
    bool ungrouped_on_every_page = false;  // groups mode: layers outside the groups on every page
    bool include_hidden_groups = true;  // groups mode: hidden top-level groups are pages too
    bool searchable_text = true;  // recognized text as a hidden selectable layer
    bool transparency_groups = true;  // editable pages plan layer groups as transparency groups
    int downsample_ppi = 0;  // 0: off
    bool keep_layers_for_reopening = false;
    QString password;  // non-empty: AES-256 encrypted
    bool jpeg2000 = false;  // lossy page images as JPEG 2000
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
inline constexpr std::array<const char*, 3> kPdfImageCompressionIds{"zip", "jpeg", "jpeg2000"};
inline constexpr std::array<const char*, 3> kPdfImageLevelIds{"high", "medium", "low"};

// A named preset; "custom" is a fourth choice that is not a row.
struct PdfPreset {
    const char* id;
    int downsample_ppi;
    const char* quality_id;
};
inline constexpr std::array<PdfPreset, 3> kPdfPresets{{
    {"print", 0, "high"},
    {"standard", 300, "high"},
    {"smallest", 150, "medium"},
}};
inline constexpr std::array<int, 7> kPdfDownsampleChoices{0, 600, 300, 200, 150, 96, 72};

[[nodiscard]] std::span<const PdfImageQualityPreset> pdf_image_quality_presets() noexcept;
[[nodiscard]] std::span<const char* const> pdf_image_compression_ids() noexcept;
[[nodiscard]] std::span<const char* const> pdf_image_level_ids() noexcept;
[[nodiscard]] std::span<const PdfPreset> pdf_presets() noexcept;
[[nodiscard]] std::span<const int> pdf_downsample_choices() noexcept;

// Exactly "artboards", "canvas" or "groups"; nothing for any other text.
[[nodiscard]] std::optional<PdfPageSource> pdf_page_source_from_token(const QString& token);
// "canvas", "groups", and "artboards" for any other value.
[[nodiscard]] QString pdf_page_source_token(PdfPageSource source);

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

// Applies the remembered choices to a record in the one order that makes a
// named preset override the stored quality and downsampling.
void apply_stored_pdf_choices(PdfExportOptions& options);

}  // namespace velmor::ui
