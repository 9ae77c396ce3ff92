#pragma once

// The last reader of the open road: files that no format handler reads
// (PNG, JPEG, GIF, WebP, flat TIFF and whatever the framework's plug-ins
// decode) become documents through the framework's image reader, animated
// GIFs one layer per frame and CMYK JPEG and TIFF files converted through a
// CMYK profile. The bytes are the file's, read once by the caller; the
// reader decodes them from memory. Any thread; one reader per call.

#include <QString>

#include <cstdint>
#include <span>

#include "ui/shell/image_file_reader.h"
#include "ui/shell/open_records.h"

namespace velmor::ui {

// What the finishing steps need to know of how the pixels were read.
struct OpenedPixelFlags {
    bool profile_kept = false;         // the pixels still carry the file's colours
    bool orientation_applied = false;  // the reader turned them by the file's orientation
};

// Fills the result's document, notes, page and CMYK fields, or throws
// std::runtime_error with the reason drawn from the bytes. `extension` is
// what the file is read as (lower case, no dot); the frames of an animation
// and the decoded image are held to the limits' memory budget.
void read_through_image_reader(const QString& path, const QString& extension, std::span<const std::uint8_t> bytes,
                               const ImageReadLimits& limits, OpenDocumentResult& result, OpenedPixelFlags& flags);

}  // namespace velmor::ui
