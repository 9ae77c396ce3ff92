#pragma once

// One file path turned into an opened document: the extension the file is
// read as is chosen from its first bytes and its name, so that a file whose
// name lies about its format still opens; the reader is picked for that
// extension (Photoshop layers in PDF and TIFF, PDF, PSD/PSB, JPEG XL, AVIF,
// camera raw, the format registry, last the framework's image reader), and
// every document gets the finishing steps (flat-image alpha, file
// information, the RGB profile decision, the CMYK record, the active layer).
//
// The file is read once and its bytes shared by every step. Nothing here
// asks a question or touches a widget; any thread.

#include <QString>

#include "ui/shell/image_file_reader.h"
#include "ui/shell/open_records.h"

namespace velmor::ui {

// Throws the read's failure (a std::exception with a sentence); no partial
// result. `ask_rgb_profile_conversion`: the caller settles the embedded RGB
// profile itself, else the stored preference decides here.
[[nodiscard]] OpenDocumentResult load_document_from_path(const QString& path, TiffPagesChoice pages,
                                                         bool ask_rgb_profile_conversion);
[[nodiscard]] OpenDocumentResult load_document_from_path(const QString& path, TiffPagesChoice pages,
                                                         bool ask_rgb_profile_conversion,
                                                         const ImageReadLimits& limits);

// Reads the file as the given extension (lower case, no dot).
[[nodiscard]] OpenDocumentResult load_document_from_path_as(const QString& path, const QString& extension,
                                                            TiffPagesChoice pages, bool ask_rgb_profile_conversion);

// png, apng, jpg, jpeg, jpe, jfif, gif, webp, bmp (exact).
[[nodiscard]] bool is_plain_raster_extension(const QString& extension);

}  // namespace velmor::ui
