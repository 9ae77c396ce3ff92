/*
 * Turns single colours, given as four ink fractions or as a descriptor's red, green and blue, into
 * 8-bit display colours. Both methods only read the converter's fields, which choose the route,
 * and bring out-of-range input into range before rounding to bytes.
 */
#include "formats/psd/cmyk_color_converter.h"

#include "formats/psd/color_mode_conversion.h"

#include <algorithm>
#include <cmath>

namespace velmor::psd {

RgbColor CmykColorConverter::rgb_from_ink(double c, double m, double y, double k) const {
    const auto to_byte = [](double v) -> std::uint8_t {
        // NaN and negatives are no ink (255).
        if (!(v >= 0.0)) {
            return 255;
        }
        // Bytes run opposite to ink: 0.25 of ink gives 0.75 * 255 = 191.25, stored as 191, and
        // full ink gives 0.
        return static_cast<std::uint8_t>(std::clamp(std::lround((1.0 - std::min(v, 1.0)) * 255.0), 0L, 255L));
    };
    const std::uint8_t bc = to_byte(c);
    const std::uint8_t bm = to_byte(m);
    const std::uint8_t by = to_byte(y);
    const std::uint8_t bk = to_byte(k);
    if (ink_interpretation == 1) {
        return {bc, bm, by};
    }
    if (ink_interpretation != 0) {
        return {bk, bk, bk};
    }
    if (cmyk_transform != nullptr) {
        return cmyk_transform->convert_single(bc, bm, by, bk);
    }
    return rgb_from_cmyk_ink_fractions(c, m, y, k);
}

RgbColor CmykColorConverter::rgb_from_descriptor_rgb(double r, double g, double b) const noexcept {
    const auto channel = [this](double x) -> std::uint8_t {
        if (std::isnan(x)) {
            x = 0.0;
        }
        if (!linear_light) {
            return static_cast<std::uint8_t>(std::lround(std::clamp(x, 0.0, 255.0)));
        }
        // Linear values are scaled to 0..1 before the sRGB curve: 127.5 becomes 0.5, encodes to
        // about 0.735 and is returned as 188.
        const float c = std::clamp(static_cast<float>(x / 255.0), 0.0f, 1.0f);
        const double encoded = c <= 0.0031308f ? 12.92 * c : 1.055 * std::pow(static_cast<double>(c), 1.0 / 2.4) - 0.055;
        return static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
    };
    return {channel(r), channel(g), channel(b)};
}

}  // namespace velmor::psd
