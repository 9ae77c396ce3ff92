/*
 * Finds the rectangle that remains after cutting uniform borders off a picture, and converts the
 * trim basis to and from its text id. The bounds search loads each row as floats, tests its pixels
 * against an alpha limit or a corner colour and gathers the extent of the content; sides not
 * chosen for trimming keep the picture's edge. A separate scan reads the stored alpha directly and
 * stops at the first pixel that is not opaque.
 */
#include "core/edit/trim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/model/sample_access.h"

namespace velmor {

namespace {

// One row as four floats per pixel on the 0..255 scale; a picture without
// an alpha channel reads as opaque, whatever its gray channels hold.
void load_row(const PixelBuffer& pixels, int y, DeepDomain domain, std::vector<float>& row) {
    const int width = pixels.width();
    load_rgba_row(pixels, y, 0, width, domain, row);
    if (pixels.format().channel_count < 4) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            row[x * 4 + 3] = 255.0f;
        }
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
            // Counted in samples, not bytes: pixel 3 of a four-channel row has its alpha at 15,
            // which is byte 30 in a 16-bit row.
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
    if (pixels.empty() || width <= 0 || height <= 0 || pixels.format().channel_count == 0) {
        return std::nullopt;
    }
    const int clamped = std::clamp(tolerance, 0, 255);
    const float limit = static_cast<float>(clamped);
    // An exact match on float pictures compares what is stored; a tolerance
    // compares what the eye sees, as the 8-bit conversion of the picture would.
    const DeepDomain domain =
        pixels.format().depth == BitDepth::f32 && clamped == 0 ? DeepDomain::linear : DeepDomain::display;
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    std::array<float, 4> corner{};
    bool by_alpha = basis == TrimBasis::transparent;
    if (!by_alpha) {
        const bool first = basis == TrimBasis::top_left;
        load_row(pixels, first ? 0 : height - 1, domain, row);
        const std::size_t at = first ? 0 : static_cast<std::size_t>(width - 1) * 4;
        std::copy_n(row.begin() + static_cast<std::ptrdiff_t>(at), 4, corner.begin());
        // A fully transparent corner has no visible colour to match, so the alpha test takes over;
        // otherwise transparent pixels with different hidden colours would count as content.
        by_alpha = corner[3] <= 0.0f;
    }
    // Tests whichever row was loaded last, so load_row must run first. The corner was copied out
    // because the loop overwrites this buffer.
    const auto content = [&](int x) {
        const float* p = row.data() + static_cast<std::size_t>(x) * 4;
        if (by_alpha) {
            return p[3] > limit;
        }
        for (std::size_t c = 0; c < 4; ++c) {
            // One channel over the limit is enough. With tolerance 10 and a corner value of 200,
            // 210 still belongs to the border and 211 is content.
            if (clamped > 0 ? std::fabs(p[c] - corner[c]) > limit : p[c] != corner[c]) {
                return true;
            }
        }
        return false;
    };
    // Inverted start values let the first row with content set all four edges. If no row has any,
    // `right` stays at -1 and there is no rectangle to return.
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        load_row(pixels, y, domain, row);
        int first = 0;
        while (first < width && !content(first)) {
            ++first;
        }
        if (first == width) {
            continue;
        }
        int last = width - 1;
        // Stops at `first`, already known to be content, so a single content pixel gives equal
        // ends.
        while (last > first && !content(last)) {
            --last;
        }
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0) {
        return std::nullopt;
    }
    // `right` and `bottom` are inclusive, hence the added 1. In a picture 100 wide with content in
    // columns 20 to 69, trimming both sides gives x = 20 and width 50; trimming only the left
    // gives width 80.
    const int x0 = sides.left ? left : 0;
    const int y0 = sides.top ? top : 0;
    const int x1 = sides.right ? right + 1 : width;
    const int y1 = sides.bottom ? bottom + 1 : height;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace velmor
