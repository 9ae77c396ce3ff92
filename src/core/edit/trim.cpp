#include "core/edit/trim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmor {

namespace {

// One row as four floats per pixel on the 0..255 scale.
void load_row(const PixelBuffer& pixels, int y, std::vector<float>& row) {
    const int width = pixels.width();
    const std::uint8_t* bytes = pixels.row(y).data();
    for (int x = 0; x < width * 4; ++x) {
        float value = 0.0f;
        switch (pixels.format().depth) {
            case BitDepth::u8: value = bytes[x]; break;
            case BitDepth::u16: {
                std::uint16_t sample = 0;
                std::memcpy(&sample, bytes + static_cast<std::size_t>(x) * 2, 2);
                value = static_cast<float>(sample) / 257.0f;
                break;
            }
            case BitDepth::f32: {
                float sample = 0.0f;
                std::memcpy(&sample, bytes + static_cast<std::size_t>(x) * 4, 4);
                value = std::isfinite(sample) ? std::clamp(sample, 0.0f, 1.0f) * 255.0f : 0.0f;
                break;
            }
        }
        row[static_cast<std::size_t>(x)] = value;
    }
}

}  // namespace

std::optional<TrimBasis> parse_trim_basis(std::string_view text) noexcept {
    if (text == "transparent") {
        return TrimBasis::transparent;
    }
    if (text == "topLeft") {
        return TrimBasis::top_left;
    }
    if (text == "bottomRight") {
        return TrimBasis::bottom_right;
    }
    return std::nullopt;
}

std::string_view trim_basis_id(TrimBasis basis) noexcept {
    switch (basis) {
        case TrimBasis::top_left: return "topLeft";
        case TrimBasis::bottom_right: return "bottomRight";
        case TrimBasis::transparent: break;
    }
    return "transparent";
}

bool trim_composite_has_transparency(const PixelBuffer& pixels) {
    const int width = pixels.width();
    const int height = pixels.height();
    if (pixels.empty() || width <= 0 || height <= 0 || pixels.format().channel_count < 4) {
        return false;
    }
    // Alpha is the last channel; 32-bit samples are compared as stored so that 0.999 still counts.
    const std::size_t channels = pixels.format().channel_count;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* bytes = pixels.row(y).data();
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            const std::size_t at = x * channels + channels - 1;
            bool opaque = true;
            switch (pixels.format().depth) {
                case BitDepth::u8: opaque = bytes[at] == 255; break;
                case BitDepth::u16: {
                    std::uint16_t alpha = 0;
                    std::memcpy(&alpha, bytes + at * 2, 2);
                    opaque = alpha == 65535;
                    break;
                }
                case BitDepth::f32: {
                    float alpha = 0.0f;
                    std::memcpy(&alpha, bytes + at * 4, 4);
                    opaque = alpha >= 1.0f;
                    break;
                }
            }
            if (!opaque) {
                return true;
            }
        }
    }
    return false;
}

std::optional<Rect> trim_bounds(const PixelBuffer& pixels, TrimBasis basis, TrimSides sides, int tolerance) {
    const int width = pixels.width();
    const int height = pixels.height();
    if (pixels.empty() || width <= 0 || height <= 0 || pixels.format().channel_count != 4) {
        return std::nullopt;
    }
    const float limit = static_cast<float>(std::clamp(tolerance, 0, 255));
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    std::array<float, 4> corner{};
    bool by_alpha = basis == TrimBasis::transparent;
    if (!by_alpha) {
        const bool first = basis == TrimBasis::top_left;
        load_row(pixels, first ? 0 : height - 1, row);
        const std::size_t at = first ? 0 : static_cast<std::size_t>(width - 1) * 4;
        std::copy_n(row.begin() + static_cast<std::ptrdiff_t>(at), 4, corner.begin());
        by_alpha = corner[3] <= 0.0f;
    }
    const auto border = [&](const float* p) {
        if (by_alpha) {
            return p[3] <= limit;
        }
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(p[c] - corner[static_cast<std::size_t>(c)]) > limit) {
                return false;
            }
        }
        return true;
    };
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        load_row(pixels, y, row);
        for (int x = 0; x < width; ++x) {
            if (!border(row.data() + static_cast<std::size_t>(x) * 4)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    const int x0 = sides.left ? left : 0;
    const int y0 = sides.top ? top : 0;
    const int x1 = sides.right ? right + 1 : width;
    const int y1 = sides.bottom ? bottom + 1 : height;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace velmor
