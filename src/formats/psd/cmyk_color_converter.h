#pragma once

// The colour context of one PSD read, handed by const reference to every
// channel and block decoder. It borrows the read's transforms, palette and
// duotone table, so it lives no longer than the read; copying it is cheap.

#include "core/color/icc_transform.h"
#include "core/model/pixel_format.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velmor::psd {

struct CmykColorConverter {
    const CmykToRgbTransform* cmyk_transform = nullptr;  // null without a usable CMYK profile
    const GrayToRgbTransform* gray_transform = nullptr;  // null without a usable gray profile
    const std::uint8_t* indexed_palette = nullptr;        // 768 bytes: reds, greens, blues
    std::shared_ptr<const InkSpace> ink_space;
    bool linear_light = false;          // a 32-bit file: descriptor RGB values are linear
    std::int32_t ink_interpretation = 0;  // 0 CMYK inks; 1 cyan, magenta, yellow as RGB; else black only
    const std::array<RgbColor, 256>* duotone_ramp = nullptr;     // 8-bit duotone files only
    std::shared_ptr<const std::array<RgbColor, 256>> gray_ramp;  // grayscale files only

    // Four ink fractions (0 no ink, 1 full ink; below 0 or NaN counts as no
    // ink, above 1 as full) as a display colour.
    [[nodiscard]] RgbColor rgb_from_ink(double c, double m, double y, double k) const;
    // Red, green, blue on the 0..255 scale as a descriptor stores them:
    // rounded and clamped, or in a 32-bit file taken as linear light and
    // encoded to sRGB first. A value that is not a number counts as 0.
    [[nodiscard]] RgbColor rgb_from_descriptor_rgb(double r, double g, double b) const noexcept;
};

}  // namespace velmor::psd
