#pragma once

// Baseline or progressive 8-bit RGB JPEG files encoded by libjpeg from rows
// a caller gives one after the other, with the settings of the framework's writer: the
// library's defaults (4:2:0 chroma, accurate integer DCT, a JFIF header)
// with the given quality limited to baseline tables, the given density and,
// when asked, optimised Huffman tables or the library's simple progression.
// For the same rows and settings the bytes are that writer's. Stateless;
// any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor::jpeg {

struct JpegWriteSettings {
    int quality = 75;           // 0 to 100; the library reads 0 as 1
    bool optimize = false;
    bool progressive = false;
    std::uint8_t density_unit = 0;  // 0 none, 1 dots per inch, 2 dots per cm
    std::uint16_t x_density = 1;
    std::uint16_t y_density = 1;
};

// Row y (asked for top first, once each) as three samples a pixel: a
// pointer into the caller's own pixels, or to `scratch` (width × 3 bytes)
// after filling it; the pointer stays valid until the next call. Null stops
// the encoding. Must not throw.
using JpegRowSource = const std::uint8_t* (*)(void* context, int y, std::uint8_t* scratch) noexcept;

// The file's bytes; empty when the source stopped or the library failed.
// Throws std::invalid_argument for a size outside 1 to 65500 a side and
// std::bad_alloc.
[[nodiscard]] std::vector<std::uint8_t> encode_rgb_jpeg(int width, int height, const JpegWriteSettings& settings,
                                                        JpegRowSource source, void* context);

}  // namespace velmor::jpeg
