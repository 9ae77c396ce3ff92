#pragma once

// CMYK pictures written without the image library, which has no CMYK image
// format: JPEG through libjpeg (Adobe inverted samples, ICC in APP2) and TIFF
// through libtiff (separated photometric, ICC tag 34675). Failures are
// std::runtime_error with a sentence. Any thread.

#include <cstdint>
#include <vector>

namespace velmor::ui {

// Four bytes a pixel (C, M, Y, K; 255 is full ink), rows top first, no gaps.
struct CmykImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;
    int dots_per_metre_x = 11811;
    int dots_per_metre_y = 11811;
    std::vector<std::uint8_t> icc_profile;  // empty: none
};

// Quality 0..100.
[[nodiscard]] std::vector<std::uint8_t> encode_cmyk_jpeg(const CmykImage& image, int quality, bool progressive);
[[nodiscard]] std::vector<std::uint8_t> encode_cmyk_tiff(const CmykImage& image);

}  // namespace velmor::ui
