#pragma once

// Documents made from decoded images: the print resolution taken from the
// density the file stores, documents of one layer per animation frame, and
// the names those frame layers carry. Any thread.

#include <QImage>
#include <QList>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/document.h"

namespace velmor::ui {

// The density the file's bytes store (PNG pHYs, JPEG JFIF or EXIF), else the
// density the decoded image states explicitly, else 72 ppi: the framework's
// default of a density-less image is never taken for the file's.
void apply_imported_image_density(Document& document, std::span<const std::uint8_t> bytes, const QImage& image);

// A document of the largest width and height with one 8-bit RGBA layer per
// image, each at the top-left corner; `reverse` puts the first image on top
// (and active), `all_visible` false shows only that first one. None for an
// empty list. Throws std::invalid_argument when the names do not match.
[[nodiscard]] std::optional<Document> document_from_frames(const std::vector<QImage>& images,
                                                           const std::vector<std::string>& names, bool reverse,
                                                           bool all_visible);

// "Frame 3 0.25s": the translated "Frame %1", a blank and the delay token of
// a duration in milliseconds; UTF-8.
[[nodiscard]] std::string imported_frame_name(int frame, unsigned duration_ms);
// The same with a GIF delay in hundredths of a second.
[[nodiscard]] std::string imported_gif_frame_name(int frame, std::uint16_t delay_cs);

}  // namespace velmor::ui
