#pragma once

// Pixels of one colour at any depth and channel count.

#include <array>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"

namespace velmor::test {

// Every pixel the display-encoded colour `rgba` (0..255 per channel).
inline PixelBuffer solid_pixels(int w, int h, PixelFormat format, std::array<float, 4> rgba) {
    PixelBuffer pixels(w, h, format);
    std::vector<float> row;
    for (int x = 0; x < w; ++x) {
        row.insert(row.end(), rgba.begin(), rgba.end());
    }
    for (int y = 0; y < h; ++y) {
        store_rgba_row(pixels, y, 0, w, DeepDomain::display, row);
    }
    return pixels;
}

}  // namespace velmor::test
