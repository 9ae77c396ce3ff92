#pragma once

// The raster images embedded in a PDF taken out as pictures of their own:
// listed from the page reader's index, and chosen ones made into one-layer
// documents with a title and a suggested save format. A JPEG stream is
// decoded from the reader's bytes and suggests "jpg" unless it has a soft
// mask; every other image suggests "png".
//
// Runs on the caller's thread; a reader is made per call. No failure escapes
// as an exception: each gives an empty result and the reason in `error`.

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/pdf/pdf_page_reader.h"
#include "ui/shell/open_records.h"

namespace velmor::ui {

// One listed image.
struct PdfImageSummary {
    std::uint32_t page = 0;  // from 0
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool jpeg = false;
    bool has_mask = false;
};

// Null when the file cannot be read or is not a readable PDF.
[[nodiscard]] std::unique_ptr<pdf::PageReader> open_reader(const QString& path, std::string_view password,
                                                           QString* error);
[[nodiscard]] std::optional<std::vector<PdfImageSummary>> list_pdf_images(const QString& path,
                                                                          std::string_view password, QString* error);
// The images of the 0-based numbers in their order, every image for none;
// one image that fails fails the whole request.
[[nodiscard]] std::optional<std::vector<PdfImportedImage>> load_pdf_images(const QString& path,
                                                                           const std::vector<int>& numbers,
                                                                           std::string_view password, QString* error,
                                                                           bool transparency_as_layer_mask);

// The picture; null when the sizes or bytes do not make one.
[[nodiscard]] QImage qimage_from_pdf_image(const pdf::EmbeddedImage& image);
// The PDF's base name, "-" and the 1-based number.
[[nodiscard]] QString pdf_image_title(const QString& path, int number);
[[nodiscard]] QString pdf_image_save_extension(bool has_jpeg_data, bool has_alpha);
[[nodiscard]] std::optional<PdfImportedImage> imported_pdf_image(const pdf::EmbeddedImage& image,
                                                                 const QString& path, int number,
                                                                 bool transparency_as_layer_mask);

}  // namespace velmor::ui
