#pragma once

// Still, lossy WebP files of opaque 8-bit documents without layer styles or
// smart filters, rendered in bands that are converted for the encoder while
// the next band renders, holding the bytes the framework's writer gives for
// the whole render. Any thread.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "ui/export/image_save_options.h"

namespace velmor::ui {

// The file's bytes, metadata included; nullopt, with nothing kept, for an
// animated, lossless, CMYK or transformed export, another depth, a picture
// with a colour space or a pixel that is not fully opaque: those take the
// framework's writer. A save given up on the calling thread throws what a
// cancelled write of `path` does; render failures are rethrown.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> banded_plain_webp_bytes(const Document& document,
                                                                              const ImageSaveOptions& options,
                                                                              const QString& path);

}  // namespace velmor::ui
