#pragma once

// The one record of every per-format choice of a flat or animated image
// export, its stored defaults under "saveOptions/", the text tokens of its
// enumerations and the extension tests that decide which choices apply.
// The record is a plain copyable value that owns its strings and lists; it
// does not enforce the ranges, which are applied where values are read from
// the preferences or from scripts. Loading and storing go through
// app_settings and may run on any thread; nothing here throws.

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/bmp/bmp_codec.h"
#include "formats/dds/dds_header.h"
#include "formats/dds/dds_writer.h"
#include "formats/metadata/save_metadata.h"
#include "formats/vntex/vntex_codec.h"

namespace velmor::ui {

enum class IcoResample : std::int32_t { automatic = 0, nearest = 1, smooth = 2 };

inline constexpr std::array<int, 7> kIcoSizeChoices{16, 24, 32, 48, 64, 128, 256};

struct ImageSaveOptions {
    metadata::MetadataPolicy export_metadata = metadata::MetadataPolicy::all;
    int jpeg_quality = 95;  // 0..100
    bool jpeg_progressive = false;
    bool jpeg_optimize = false;
    bool jpeg_thumbnail = true;  // never for CMYK images
    // With jpeg_thumbnail, a document without EXIF gets a block made to carry it.
    bool jpeg_thumbnail_without_exif = false;
    bmp::BmpEncoding bmp_encoding = bmp::BmpEncoding::rgba32;
    bmp::BmpPaletteMode bmp_palette_mode = bmp::BmpPaletteMode::exact;
    QString bmp_palette_path;
    std::vector<int> ico_sizes{16, 24, 32, 48, 64, 128, 256};  // ascending, from kIcoSizeChoices
    IcoResample ico_resample = IcoResample::automatic;
    int cur_hotspot_x = 0;
    int cur_hotspot_y = 0;
    bool cur_hotspot_from_layers = false;
    bool pdf_lossless = true;
    int pdf_image_quality = 90;
    bool pdf_jpeg2000 = false;
    int pdf_downsample_ppi = 0;  // 0: never
    bool pdf_keep_layers_for_reopening = false;
    QString pdf_password;  // empty: unprotected
    bool pdf_keep_original_images = true;
    bool pdf_original_images_available = false;  // document state
    bool pdf_searchable_text = true;
    bool pdf_recognized_text_available = false;  // document state
    QString pdf_pages = QStringLiteral("artboards");  // "artboards", "groups" or "canvas"
    bool multi_page_pdf_ungrouped_layers = false;
    bool multi_page_pdf_hidden_groups = true;
    bool pdf_document_has_artboards = false;    // document state
    bool pdf_document_has_page_groups = false;  // document state
    bool pdf_editable_layers = false;
    std::optional<bool> tiff_keep_layers;  // unset: the dialog's default decides
    bool pdf_missing_fonts_as_images = false;
    int export_scale = 1;  // below 2: none
    bool export_trim = false;
    int export_width = 0;   // 0: not given
    int export_height = 0;  // 0: not given
    bool export_fill_transparent = false;
    QColor export_background_color = QColor(Qt::white);
    bool export_cmyk = false;  // the CMYK form of a JPEG, TIFF or PDF
    bool export_black_ink_only = false;
    // Decided by a dialog or a script, so the save path leaves it alone.
    bool export_color_chosen = false;
    // A Photoshop-format save of a document shown in CMYK proof mode goes
    // through the working CMYK space.
    bool photoshop_cmyk_proof = false;
    // Layers in blend modes the target cannot store are baked.
    bool bake_unsupported_blend_modes = false;
    bool export_reveal_in_file_explorer = false;
    int webp_quality = 75;  // 0..100
    bool webp_lossless = false;
    bool webp_animate = false;
    int animation_frame_delay_ms = 100;  // 0..16777215
    bool animation_keep_earlier_frames = false;
    int webp_loop_count = 0;  // 0: forever
    bool offer_animation_choice = false;
    bool animation_available = true;
    bool gif_animate = false;
    int gif_frame_delay_cs = 10;  // 0..65535
    int palette_colors = 256;     // 2..256
    bool palette_dither = false;
    int palette_dither_amount = 100;  // 0..100
    bool png_palette = false;
    int jxr_quality = 90;  // 1..100
    bool jxr_lossless = false;
    int jxl_quality = 90;  // 1..100
    bool jxl_lossless = false;
    int jxl_effort = 7;  // 1..9
    bool jp2_lossless = true;
    int jp2_quality = 80;   // 1..100
    int avif_quality = 80;  // 0..100
    bool avif_lossless = false;
    int avif_speed = 6;  // 0..10
    bool jxl_animate = false;
    int jxl_loop_count = 0;  // 0: forever
    bool png_animate = false;
    int png_loop_count = 0;  // 0: forever
    vntex::Encoding vntex_encoding = vntex::Encoding::rgba8;
    int vntex_jpeg_quality = 90;  // 1..100
    vntex::PowerOfTwo vntex_power_of_two = vntex::PowerOfTwo::pad;
    bool vntex_force_square = false;
    bool vntex_force_alpha = false;
    bool vntex_compress = true;
    dds::Compression dds_compression = dds::Compression::automatic;
    dds::MipmapChoice dds_mipmap_mode = dds::MipmapChoice::automatic;
    dds::SourceShape dds_source_shape;
};

// A fresh record overlaid with the stored defaults; missing or malformed
// keys keep the record's own values, numbers are clamped to their ranges.
[[nodiscard]] ImageSaveOptions load_image_save_option_defaults();
// Stores the persistent choices; empty palette paths and icon size lists
// leave the stored ones alone.
void save_image_save_option_defaults(const ImageSaveOptions& options);

// Tokens compare exactly and case-sensitively; a value outside the table
// gives the token of value 0, a text that is no token gives the fallback.
[[nodiscard]] QString metadata_policy_key(metadata::MetadataPolicy policy);
[[nodiscard]] std::optional<metadata::MetadataPolicy> metadata_policy_from_key(const QString& key);
[[nodiscard]] QString bmp_encoding_key(bmp::BmpEncoding encoding);
[[nodiscard]] bmp::BmpEncoding bmp_encoding_from_key(const QString& key, bmp::BmpEncoding fallback);
[[nodiscard]] QString bmp_palette_mode_key(bmp::BmpPaletteMode mode);
[[nodiscard]] bmp::BmpPaletteMode bmp_palette_mode_from_key(const QString& key, bmp::BmpPaletteMode fallback);
[[nodiscard]] QString ico_resample_key(IcoResample resample);
[[nodiscard]] IcoResample ico_resample_from_key(const QString& key, IcoResample fallback);
[[nodiscard]] QString dds_compression_key(dds::Compression compression);
[[nodiscard]] dds::Compression dds_compression_from_key(const QString& key, dds::Compression fallback);
[[nodiscard]] QString dds_mipmap_choice_key(dds::MipmapChoice choice);
[[nodiscard]] dds::MipmapChoice dds_mipmap_choice_from_key(const QString& key, dds::MipmapChoice fallback);
[[nodiscard]] QString vntex_encoding_key(vntex::Encoding encoding);
[[nodiscard]] vntex::Encoding vntex_encoding_from_key(const QString& key, vntex::Encoding fallback);
[[nodiscard]] QString vntex_power_of_two_key(vntex::PowerOfTwo choice);
[[nodiscard]] vntex::PowerOfTwo vntex_power_of_two_from_key(const QString& key, vntex::PowerOfTwo fallback);

// Lower case without one leading dot; nothing else is trimmed.
[[nodiscard]] QString normalized_save_extension(const QString& extension);
[[nodiscard]] bool is_jpeg_extension(const QString& extension);
[[nodiscard]] bool is_webp_extension(const QString& extension);
[[nodiscard]] bool is_bmp_extension(const QString& extension);
[[nodiscard]] bool is_ico_extension(const QString& extension);
[[nodiscard]] bool is_cur_extension(const QString& extension);
[[nodiscard]] bool is_pdf_extension(const QString& extension);
[[nodiscard]] bool is_jxr_extension(const QString& extension);
[[nodiscard]] bool is_jxl_extension(const QString& extension);
[[nodiscard]] bool is_jp2_extension(const QString& extension);
[[nodiscard]] bool is_avif_extension(const QString& extension);
[[nodiscard]] bool is_vntex_extension(const QString& extension);
[[nodiscard]] bool is_dds_extension(const QString& extension);

// The formats with a page of their own in the per-format options dialog,
// whose options are remembered per document.
[[nodiscard]] bool image_save_options_apply_to_extension(const QString& extension);

// JPEG always; TIFF and PDF only when not layered; nothing else.
[[nodiscard]] bool cmyk_form_available(const QString& extension, bool layered);
// "saveOptions/exportColorJpeg", "…Tiff" or "…Pdf"; empty for other formats.
[[nodiscard]] QString cmyk_color_settings_key(const QString& extension);
// The colour key with "exportColor" replaced by "exportBlackInkOnly".
[[nodiscard]] QString cmyk_black_ink_only_settings_key(const QString& extension);

}  // namespace velmor::ui
