#pragma once

// Every flat or animated image file outside the layered PSD family ends
// here: the encoder is chosen from the format (an extension with or without
// its dot, any case; it need not match the path), never from the contents.
// Every failure is std::runtime_error with a sentence for the user; the
// target is replaced whole or left as it was; notices are appended to
// `warnings` when it is not null, never cleared. Runs on the calling thread;
// the only shared state is the pair of atomic codec hooks it installs.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "ui/export/image_save_options.h"

namespace velmor::ui {

void write_flat_image_file(const Document& document, const QString& path, const QString& format,
                           const ImageSaveOptions& options, std::vector<std::string>* warnings);

// The bytes write_flat_image_file writes for the format, through a private
// temporary folder that is removed whether the call returns or throws. The
// format must be 1 to 10 ASCII letters or digits (with one leading dot).
[[nodiscard]] std::vector<std::uint8_t> encode_flat_image_bytes(const Document& document, const QString& format,
                                                                const ImageSaveOptions& options,
                                                                std::vector<std::string>* warnings);

}  // namespace velmor::ui
