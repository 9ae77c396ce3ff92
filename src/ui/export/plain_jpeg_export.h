#pragma once

// JPEG files of RGB pixels encoded by libjpeg with the settings of the
// framework's writer, so that they hold that writer's bytes: from an image,
// or from a document rendered band after band while the encoder takes the
// bands before. Failures are std::runtime_error with the framework's
// sentence; a save given up on the calling thread stops the encoding and
// throws what its file write would. Any thread.

#include <QImage>
#include <QString>

#include <string>

#include "core/model/document.h"
#include "ui/export/export_images.h"
#include "ui/export/image_save_options.h"

class QIODevice;

namespace velmor::ui {

// True for a .jpg or .jpeg image that the framework's writer stores as RGB
// rows (no gray, one-bit or indexed format) with no comment or profile
// markers, at most 65500 pixels a side.
[[nodiscard]] bool encodes_as_plain_rgb_jpeg(const QImage& image, const std::string& extension);

// Writes the image's file to the device at `quality` (-1: 75); `path` names
// the file in a cancelled write's error.
void encode_plain_rgb_jpeg(const QImage& image, QIODevice& device, int quality, const JpegCoding& coding,
                           const QString& path);

// A JPEG or JPG of an 8-bit document without layer styles or smart
// filters, rendered in bands while libjpeg encodes, with the bytes the
// framework's writer gives for the whole render; false, with nothing
// written, for any other document, extension or coding (an EXIF
// thumbnail).
// Throws as `write_flat_qimage` does.
[[nodiscard]] bool write_banded_plain_jpeg(const Document& document, const ImageSaveOptions& options,
                                           const QString& path, const std::string& extension, int quality);

}  // namespace velmor::ui
