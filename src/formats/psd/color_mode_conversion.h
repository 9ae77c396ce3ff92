#pragma once

// The colour-mode predicates and the conversions of the planes of every PSD
// colour mode into RGB pixels. Planes are width × height samples, rows top to
// bottom without padding; 8-bit planes one byte a sample, 16-bit planes
// big-endian u16 as in the file. CMYK planes keep the file's values, where
// the maximum means no ink.
//
// The conversions write samples 0, 1 and 2 of each pixel of a caller-made
// target buffer (RGB8 for the 8-bit ones, 16-bit RGB for the 16-bit one) and
// leave further channels alone. The caller's planes must cover `count`
// pixels; `count` is cut to the target's pixel count, and a target with
// fewer than three channels is left untouched.

#include "core/color/icc_transform.h"
#include "core/model/pixel_buffer.h"
#include "formats/psd/cmyk_color_converter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor::psd {

// 4 only.
[[nodiscard]] bool is_cmyk_color_mode(std::uint16_t mode) noexcept;
// 0, 1, 2 and 8 (Bitmap, Grayscale, Indexed, Duotone): one colour plane.
[[nodiscard]] bool is_grayscale_color_mode(std::uint16_t mode) noexcept;
// 9 only.
[[nodiscard]] bool is_lab_color_mode(std::uint16_t mode) noexcept;

// `palette` is 768 bytes: 256 reds, 256 greens, 256 blues. No index is
// transparent.
void convert_indexed_plane_to_rgb(PixelBuffer& target, const std::uint8_t* indices, std::size_t count,
                                  const std::uint8_t* palette);

// Without a transform the gray value is copied to all three channels; with
// one, the 256 levels go through it once and the pixels take their level's
// colour.
void convert_gray_plane_to_rgb(PixelBuffer& target, const std::uint8_t* gray, std::size_t count,
                               const GrayToRgbTransform* transform);

// Without a transform R = C × K / 255 (and G, B from M, Y) on the stored
// values. With one, more than 4,194,303 pixels are converted in bands on
// worker threads; the transform must tolerate concurrent calls. An exception
// of a band reaches the caller after every band has ended.
void convert_cmyk_planes_to_rgb(PixelBuffer& target, const std::uint8_t* cyan, const std::uint8_t* magenta,
                                const std::uint8_t* yellow, const std::uint8_t* black, std::size_t count,
                                const CmykToRgbTransform* transform);

// In place: bytes 0..2 of each 8-bit pixel hold L (255 = 100) and a, b offset
// by 128, and become sRGB. Does nothing for fewer than three channels or a
// deeper buffer.
void convert_lab_pixels_to_rgb(PixelBuffer& buffer);

// Row-level forms for callers that decode row by row: `count` pixels from
// `pixels`, `pixel_bytes` apart, converted on the calling thread exactly as
// the buffer forms above convert them.
struct GrayToRgbLevels {
    std::array<std::uint8_t, 768> rgb{};  // the colour of each gray level
};
[[nodiscard]] GrayToRgbLevels gray_to_rgb_levels(const GrayToRgbTransform* transform);
void convert_gray_pixels_to_rgb(std::uint8_t* pixels, std::size_t pixel_bytes, const std::uint8_t* gray,
                                std::size_t count, const GrayToRgbLevels& levels) noexcept;
void convert_cmyk_pixels_to_rgb(std::uint8_t* pixels, std::size_t pixel_bytes, const std::uint8_t* cyan,
                                const std::uint8_t* magenta, const std::uint8_t* yellow, const std::uint8_t* black,
                                std::size_t count, const CmykToRgbTransform* transform);
void convert_lab_pixels_to_rgb(std::uint8_t* pixels, std::size_t pixel_bytes, std::size_t count) noexcept;

// CIE Lab with a D50 white, adapted to D65 (Bradford) and encoded as sRGB.
[[nodiscard]] RgbColor srgb8_from_lab(double l, double a, double b) noexcept;

// The profile-free ink formula: R = round((1 − c)(1 − k) × 255) and so on.
[[nodiscard]] RgbColor rgb_from_cmyk_ink_fractions(double c, double m, double y, double k) noexcept;

// 16-bit planes into a 16-bit RGB target at the canvas size: gray-like modes
// through the converter's gray transform (copied without one), CMYK through
// its CMYK transform (or the formula), Lab through a Lab transform made for
// the call (std::bad_alloc when it cannot be made); any other mode copies
// planes 0..2 into channels 0..2 as far as they exist. Missing or short
// planes read as 0 in the converted modes. Throws std::invalid_argument "PSD
// channel depth does not match the document" for a target that is not 16-bit
// with three or more channels.
void convert_16_bit_color_planes_to_rgb(PixelBuffer& target, const std::vector<std::vector<std::uint8_t>>& planes,
                                        std::uint16_t mode, const CmykColorConverter& converter);

// Channels 0..2 from 8-bit planes 0..2; a missing plane, or one whose size is
// not `count`, gives 255 in its channel.
void convert_multichannel_planes_to_rgb(PixelBuffer& target, const std::vector<std::vector<std::uint8_t>>& planes,
                                        std::size_t count);

}  // namespace velmor::psd
