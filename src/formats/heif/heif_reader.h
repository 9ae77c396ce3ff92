#pragma once

// HEIF (HEIC and relatives): the signature and extension tests, the
// transfer characteristics of an "nclx" colour box, turning pixels upright
// by an EXIF orientation, and reading the primary image into a one-layer
// document through the system image codec. Stateless apart from the
// extension list; every function may run on any thread at once.

#include "formats/format_registry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::heif {

struct OrientedPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // tightly packed rows
};

// {"heic", "heif", "hif"}, built once.
[[nodiscard]] const std::vector<std::string>& heif_extensions();
// Compared lower-case without a leading dot.
[[nodiscard]] bool is_heif_extension(std::string_view extension);
// A file type box naming a HEIF brand ("heic", "mif1", ...); a major brand
// "avif" or "avis" is refused.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// The transfer characteristics of the first "colr" "nclx" description in the
// top-level "meta" box; none when there is no such box or description.
[[nodiscard]] std::optional<std::uint16_t> nclx_transfer_characteristics(std::span<const std::uint8_t> bytes) noexcept;

// The pixels turned upright by EXIF orientation 1..8 (anything else counts as
// 1); 5 to 8 swap width and height. Throws std::runtime_error "HEIF
// orientation input buffer is too small" for a non-positive size or pixel
// size, or fewer than width × height × pixel_bytes bytes.
[[nodiscard]] OrientedPixels apply_exif_orientation(std::span<const std::uint8_t> pixels, int width, int height,
                                                    int orientation, std::uint64_t pixel_bytes);

// One layer "Background", RGB or RGBA (when some pixel is not opaque):
// PQ and HLG images as linear extended-range sRGB floats (1.0 = 203 cd/m²),
// deeper-than-8-bit images at 16 bits (sRGB), other images at 8 bits; with
// deep editing off everything comes at 8 bits, HDR through the JPEG XR tone
// curve with a warning. An ICC profile the codec cannot convert from is kept
// in the colour state with the pixels left in its space. Throws
// std::runtime_error "Unable to decode this HEIC image with the system
// codec." when the codec cannot open or decode the file, and "This HEIF
// image's dimensions are not supported" outside 65535 × 65535 or 2^28 pixels.
[[nodiscard]] FormatReadResult read_heif(std::span<const std::uint8_t> bytes);

}  // namespace velmor::heif
