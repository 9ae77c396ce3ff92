#include "formats/png/plain_png.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace velmor::png {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;

constexpr std::uint32_t chunk_type(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

std::uint32_t read_be32(const std::uint8_t* p) noexcept {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

struct MemorySource {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->bytes.size() - source->offset) {
        png_error(png, "unexpected end of data");
    }
    std::memcpy(out, source->bytes.data() + source->offset, length);
    source->offset += length;
}

void ignore_warning(png_structp, png_const_charp) {}

// Failures are answered by returning none; nothing is printed.
[[noreturn]] void jump_on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Only C frames lie between the jump target and libpng's long jump: every
// C++ object is made before and left alone until the decode is over.
bool decode_rows(std::span<const std::uint8_t> bytes, const PlainPngHeader& header, png_bytep* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_on_error, ignore_warning);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemorySource source{bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, read_from_memory);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != std::uint32_t(header.width) ||
        png_get_image_height(png, info) != std::uint32_t(header.height) ||
        png_get_bit_depth(png, info) != (header.sixteen_bit ? 16 : 8) ||
        png_get_color_type(png, info) != (header.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (header.sixteen_bit) {
        png_set_swap(png);  // the file is big-endian, the buffer native
    }
    (void)png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::optional<PlainPngHeader> plain_png_header(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < 8 + 25 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
        return std::nullopt;
    }
    std::optional<PlainPngHeader> header;
    std::size_t offset = 8;
    while (bytes.size() - offset >= 12) {
        const std::uint32_t length = read_be32(bytes.data() + offset);
        if (length > bytes.size() - offset - 12) {
            return std::nullopt;
        }
        const std::uint32_t type = read_be32(bytes.data() + offset + 4);
        const std::uint8_t* data = bytes.data() + offset + 8;
        if (offset == 8) {
            if (type != chunk_type("IHDR") || length != 13) {
                return std::nullopt;
            }
            const std::uint32_t width = read_be32(data);
            const std::uint32_t height = read_be32(data + 4);
            const std::uint8_t depth = data[8];
            const std::uint8_t color_type = data[9];
            if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || (depth != 8 && depth != 16) ||
                (color_type != 2 && color_type != 6) || data[10] != 0 || data[11] != 0 || data[12] > 1) {
                return std::nullopt;
            }
            header = PlainPngHeader{std::int32_t(width), std::int32_t(height), color_type == 6, depth == 16};
        } else if (type == chunk_type("IDAT")) {
            return header;
        } else if (type == chunk_type("tRNS") || type == chunk_type("eXIf") || type == chunk_type("acTL")) {
            return std::nullopt;
        }
        offset += std::size_t{12} + length;
    }
    return std::nullopt;
}

std::optional<PixelBuffer> decode_plain_png(std::span<const std::uint8_t> bytes) {
    const std::optional<PlainPngHeader> header = plain_png_header(bytes);
    if (!header) {
        return std::nullopt;
    }
    const PixelFormat format{ColorMode::rgb, header->sixteen_bit ? BitDepth::u16 : BitDepth::u8,
                             static_cast<std::uint16_t>(header->alpha ? 4 : 3)};
    PixelBuffer pixels(header->width, header->height, format);
    std::vector<png_bytep> rows(static_cast<std::size_t>(header->height));
    std::uint8_t* base = pixels.mutable_bytes().data();
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = base + y * pixels.stride_bytes();
    }
    if (!decode_rows(bytes, *header, rows.data())) {
        return std::nullopt;
    }
    return pixels;
}

}  // namespace velmor::png
