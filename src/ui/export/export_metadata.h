#pragma once

// The metadata a flat export carries: which formats get any, the "basic"
// stamp, the JPEG's EXIF thumbnail and the small EXIF block made only to
// carry resolution and thumbnail, and the JPEG XL write options with their
// EXIF and XMP. Nothing here throws on its own (EXIF that does not parse
// stays as it was, a thumbnail that does not fit is left out); failures of
// the metadata codecs pass through. Any thread.

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "formats/jxl/jxl_codec.h"
#include "formats/metadata/save_metadata.h"
#include "ui/export/image_save_options.h"

namespace velmor::ui {

// "jpg", "jpeg", "jpe" and "jfif" (lower case, no dot).
[[nodiscard]] bool is_jpeg_like_extension(const std::string& extension);

// "jpg", "jpeg", "jpe", "jfif", "png", "tif", "tiff", "webp", "gif", "jxl"
// and "avif" (lower case, no dot) get metadata; others get none.
[[nodiscard]] bool is_metadata_carrier(const std::string& extension);

// The prepared blocks for an image of `width` × `height` written as the
// extension; none for other formats or when every block is empty.
[[nodiscard]] std::optional<metadata::SaveMetadata> save_metadata_for(const Document& document,
                                                                      const ImageSaveOptions& options,
                                                                      const std::string& extension, int width,
                                                                      int height);

// Puts the thumbnail of the image into the EXIF bytes when they parse and
// the result fits one JPEG APP1 segment (65527 bytes); otherwise unchanged.
void add_jpeg_exif_thumbnail(metadata::SaveMetadata& metadata, const QImage& image);

// When both thumbnail options are set and there is no EXIF: a block holding
// the document's resolution and the thumbnail. Metadata left empty becomes
// absent.
void synthesize_jpeg_thumbnail_exif(std::optional<metadata::SaveMetadata>& metadata, const Document& document,
                                    const QImage& image);

// The JPEG thumbnail: at most 160 × 160, over white, quality 75. Empty for a
// null image or when encoding fails.
[[nodiscard]] std::vector<std::uint8_t> encode_thumbnail_jpeg(const QImage& image);

// Quality 1..100, effort 1..9, with the "jxl" metadata for that size.
[[nodiscard]] jxl::WriteOptions jxl_write_options(const Document& document, const ImageSaveOptions& options,
                                                  int width, int height);
void write_jxl_with_metadata(const Document& document, const QString& path, const ImageSaveOptions& options);

}  // namespace velmor::ui
