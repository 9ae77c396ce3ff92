#pragma once

// The images the image library writes (8-bit with or without alpha, 16-bit,
// 32-bit float, 8-bit indexed) built from a document, and their writing with
// metadata through a save file, so a failure leaves the target as it was.
// Failures are std::runtime_error with the framework's sentence. Any thread.

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "formats/flatten.h"
#include "formats/metadata/save_metadata.h"
#include "ui/export/image_save_options.h"

namespace velmor::ui {

// The choices of a JPEG's coding, from the options.
struct JpegCoding {
    bool progressive = false;
    bool optimize = false;
    bool thumbnail = false;
    bool thumbnail_without_exif = false;  // only with `thumbnail`
};
[[nodiscard]] JpegCoding jpeg_coding_of(const ImageSaveOptions& options) noexcept;

// Colours 2..256, dithering and its amount 0..100, for GIF and palette PNG.
[[nodiscard]] QuantizeOptions quantize_options_of(const ImageSaveOptions& options) noexcept;

// The formats that keep transparency: png, tif, tiff, webp, jxr, wdp, hdp,
// jxl, avif.
[[nodiscard]] bool image_format_preserves_alpha(const QString& extension);

// The document itself at 8 bits; otherwise `holder` receives an 8-bit copy
// and that copy is returned.
[[nodiscard]] const Document& document_for_8bit_writer(const Document& document, std::optional<Document>& holder);

// RGBA8888 from a document-alpha layer, else the rendered canvas (with alpha
// only when asked), at the document's resolution.
[[nodiscard]] QImage flat_export_qimage(const Document& document, bool preserve_alpha);
// RGBA32FPx4 (colours unclamped) or RGBX32FPx4 composited over white in
// linear light.
[[nodiscard]] QImage float_export_qimage(const Document& document, bool preserve_alpha);
// RGBA64 or RGBX64; 32-bit documents sRGB-encoded.
[[nodiscard]] QImage deep_export_qimage(const Document& document, bool preserve_alpha);
// Indexed8 from the document's palette-editing colours, with a transparent
// entry when there is room and the names as "VelmorPaletteNames".
[[nodiscard]] QImage indexed_png8_image(const Document& document);
// Indexed8 quantised with the palette options, alpha threshold 128.
[[nodiscard]] QImage quantized_png8_image(const Document& document, const ImageSaveOptions& options);

// The working CMYK space; "CMYK export needs a CMYK profile. Choose one in
// Preferences." without a profile.
[[nodiscard]] std::shared_ptr<const CmykWorkingSpace> cmyk_export_space();

// The image with the metadata for its size (and the JPEG thumbnail EXIF the
// options ask for), at `quality` (-1: the library default).
void write_flat_qimage(const Document& document, const ImageSaveOptions& options, const QImage& image,
                       const QString& path, const std::string& extension, int quality);
// A flat RGB or RGBA TIFF of the image (8, 16 or float samples) through the
// program's own Deflate strip writer, with the document's metadata.
void write_flat_tiff_qimage(const Document& document, const ImageSaveOptions& options, const QImage& image,
                            const QString& path, const std::string& extension);
void write_qimage_atomically(const QImage& image, const QString& path, const std::string& extension, int quality,
                             std::optional<metadata::SaveMetadata> metadata, const JpegCoding& coding);

// The CMYK JPEG or TIFF: separated through the working space, always with
// its profile.
void write_cmyk_export(const Document& document, const ImageSaveOptions& options, const QString& path,
                       const std::string& extension);

}  // namespace velmor::ui
