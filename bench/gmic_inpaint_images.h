#pragma once

// The two images G'MIC's inpaint commands take for a rectangular hole: the
// colour of packed 8-bit RGBA pixels as planar float RGB, and the mask, 255
// inside the hole; and the patch-based inpaint run on them.

#include <gmic.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor::bench {

[[nodiscard]] inline cimg_library::CImgList<float> gmic_inpaint_images(const std::uint8_t* rgba, int width, int height,
                                                                       int hole_x, int hole_y, int hole_width,
                                                                       int hole_height) {
    cimg_library::CImgList<float> images;
    images.assign(2);
    images[0].assign(width, height, 1, 3);
    images[1].assign(width, height, 1, 1);
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            for (int c = 0; c < 3; ++c) {
                images[0]._data[c * plane + i] = rgba[i * 4 + c];
            }
            const bool in_hole = x >= hole_x && y >= hole_y && x < hole_x + hole_width && y < hole_y + hole_height;
            images[1]._data[i] = in_hole ? 255.0f : 0.0f;
        }
    }
    return images;
}

// Runs G'MIC's patch-based inpaint (patch size 9) on the two images in place;
// the interpreter's error text, empty when it ran.
[[nodiscard]] inline std::string gmic_inpaint_patch(cimg_library::CImgList<float>& images) {
    cimg_library::CImgList<char> names;
    try {
        ::gmic interpreter("inpaint[0] [1],9", images, names, nullptr, true, nullptr, nullptr);
    } catch (const gmic_exception& error) {
        return error.what();
    }
    return {};
}

}  // namespace velmor::bench
