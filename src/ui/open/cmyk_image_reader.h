#pragma once

// CMYK JPEG and TIFF files decoded to their inks, which the framework's
// image readers would convert to RGB without a profile, and the inks
// converted to sRGB through a CMYK profile. JPEG through libjpeg (Adobe's
// inverted samples, the ICC profile from APP2), TIFF through libtiff
// (separated photometric, 8 or 16-bit, contiguous, the ICC profile of tag 34675).
// Any thread.

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

#include "ui/export/cmyk_image_writers.h"

namespace velmor::ui {

// Whether the bytes are a JPEG or TIFF file whose first image holds CMYK
// inks this reader decodes; reads only the headers. Never throws.
[[nodiscard]] bool is_cmyk_image(std::span<const std::uint8_t> bytes) noexcept;

// The first image's inks, profile and density; none when the bytes are no
// CMYK image of that kind. Throws std::runtime_error with a sentence for a
// damaged file and for more than `max_pixels` pixels.
[[nodiscard]] std::optional<CmykImage> decode_cmyk_image(std::span<const std::uint8_t> bytes,
                                                         std::uint64_t max_pixels);

// The same for the TIFF directory at this position of the chain.
[[nodiscard]] std::optional<CmykImage> decode_cmyk_tiff_page(std::span<const std::uint8_t> bytes,
                                                             std::uint64_t directory, std::uint64_t max_pixels);

// The inks as 24-bit RGB through the image's own profile, else the working
// CMYK profile; null when neither forms a transform (the name is then left
// unchanged). The result keeps the dots per metre the file stated (0: none).
[[nodiscard]] QImage srgb_image_from_cmyk(const CmykImage& image, QString& profile_name, bool& embedded_profile_used);

}  // namespace velmor::ui
