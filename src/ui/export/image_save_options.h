#pragma once

// The per-format choices of a save or export, which of them apply to an
// extension, and the flat image writer that every flat save ends in.

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"

namespace velmor::ui {

// A plain value; copies own everything.
struct ImageSaveOptions {
    int jpeg_quality = 95;  // 0..100
    std::vector<int> ico_sizes{16, 24, 32, 48, 64, 128, 256};
    bool pdf_keep_layers_for_reopening = false;
    std::optional<bool> tiff_keep_layers;  // unset: the dialog's default decides
    bool export_cmyk = false;              // the CMYK form of a JPEG, TIFF or PDF
    // A Photoshop-format save of a document shown in CMYK proof mode goes
    // through the working CMYK space.
    bool photoshop_cmyk_proof = false;
    // Layers in blend modes the target cannot store are baked.
    bool bake_unsupported_blend_modes = false;
};

// Extensions compare lower-cased without one leading dot. True for the JPEG,
// WebP, BMP, ICO, CUR, PDF, JPEG XR, JPEG XL, AVIF, vntex, DDS and JPEG 2000
// extensions: the formats whose options are remembered per document.
[[nodiscard]] bool image_save_options_apply_to_extension(const QString& extension);

// The formats that keep transparency: png, tif, tiff, webp, jxr, wdp, hdp,
// jxl, avif.
[[nodiscard]] bool image_format_preserves_alpha(const QString& extension);

// The document itself at 8 bits; otherwise `holder` receives an 8-bit copy
// and that copy is returned.
[[nodiscard]] const Document& document_for_8bit_writer(const Document& document, std::optional<Document>& holder);

// The JPEG thumbnail PSD files embed: at most 160 × 160, over white, quality
// 75. Empty for a null image or when encoding fails.
[[nodiscard]] std::vector<std::uint8_t> encode_thumbnail_jpeg(const QImage& image);

// Writes the document as one flat image in the format the extension names
// (with or without its dot, any case; it need not match the path), replacing
// the target atomically. Notices go to `warnings` when it is not null.
// Throws std::runtime_error with a sentence for the user; a failure leaves
// the target as it was.
void write_flat_image_file(const Document& document, const QString& path, const QString& format,
                           const ImageSaveOptions& options, std::vector<std::string>* warnings);

}  // namespace velmor::ui
