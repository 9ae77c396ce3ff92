#pragma once

// The BMP header and colour table as the reader parses them; the writer
// reads a BMP palette file through the same code.

#include "core/model/pixel_format.h"

#include <cstdint>
#include <span>
#include <vector>

namespace velmor::bmp {

struct BmpHeader {
    std::uint32_t file_size = 0;
    std::uint32_t pixel_offset = 0;
    std::uint32_t dib_header_size = 0;
    std::int32_t width = 0;
    std::uint32_t height = 0;  // absolute
    bool top_down = false;
    std::uint16_t bits_per_pixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t image_size = 0;
    std::int32_t x_pixels_per_metre = 0;
    std::int32_t y_pixels_per_metre = 0;
    std::uint32_t colors_used = 0;
    std::uint32_t red_mask = 0;  // the masks stay 0 unless the header holds them
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
    std::uint32_t alpha_mask = 0;
    std::uint64_t color_table_offset = 0;  // 14 + DIB header size
};

// The file and DIB headers, checked field by field; throws the reader's
// sentences ("BMP file is too short", "File is not a BMP image", …).
[[nodiscard]] BmpHeader read_header(std::span<const std::uint8_t> bytes);

// The colour table of an indexed file in file order; throws "Unsupported
// indexed BMP bit depth", "BMP palette size is invalid" or "BMP palette is
// truncated".
[[nodiscard]] std::vector<RgbColor> read_palette(std::span<const std::uint8_t> bytes, const BmpHeader& header);

// 4, 16 or 256 for 2, 4 or 8 bits; else "Unsupported indexed BMP bit depth".
[[nodiscard]] std::uint16_t palette_capacity_for_bits(std::uint16_t bits);

// ((width × bits + 31) / 32) × 4, in 64 bits.
[[nodiscard]] constexpr std::uint64_t row_stride(std::uint64_t width, std::uint64_t bits) noexcept {
    return (width * bits + 31) / 32 * 4;
}

}  // namespace velmor::bmp
