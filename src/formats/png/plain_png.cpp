#include "formats/png/plain_png.h"

#include "core/process/memory_pages.h"
#include "formats/png/png_unfilter.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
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

// The compressed image data of a file whose chunks come in the plain order:
// the header, ancillary chunks, one run of image data, ancillary chunks and
// the end, with right checksums on the header, the data and the end. None
// for any other order or any wrong checksum: libpng decides those files.
std::optional<std::vector<std::span<const std::uint8_t>>> image_data_run(std::span<const std::uint8_t> bytes) {
    std::vector<std::span<const std::uint8_t>> pieces;
    bool run_over = false;
    std::size_t offset = 8;
    while (bytes.size() - offset >= 12) {
        const std::uint8_t* chunk = bytes.data() + offset;
        const std::uint32_t length = read_be32(chunk);
        if (length > bytes.size() - offset - 12) {
            return std::nullopt;
        }
        const std::uint32_t type = read_be32(chunk + 4);
        const bool critical = (chunk[4] & 0x20) == 0;
        if (critical) {
            const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, chunk + 4, std::size_t{length} + 4));
            if (crc != read_be32(chunk + 8 + length)) {
                return std::nullopt;
            }
        }
        if (type == chunk_type("IEND")) {
            return pieces.empty() ? std::nullopt : std::optional(std::move(pieces));
        }
        if (type == chunk_type("IDAT")) {
            if (run_over) {
                return std::nullopt;
            }
            pieces.emplace_back(chunk + 8, length);
        } else {
            run_over = !pieces.empty();
            if (critical && !(type == chunk_type("IHDR") && offset == 8)) {
                return std::nullopt;
            }
        }
        offset += std::size_t{12} + length;
    }
    return std::nullopt;
}

// Above this much filtered data the rows are decoded a few at a time by libpng.
constexpr std::size_t kWholeDataLimit = std::size_t{256} << 20;

// A plain file's image data inflated whole by libdeflate (several times
// libpng's inflate) and unfiltered into `rows`; false, before anything is
// known about the file's data, when the file is not plain (interlaced,
// too large, chunks out of order, or data that does not end as libpng would
// read it): libpng reads those.
bool decode_whole(std::span<const std::uint8_t> bytes, const PlainPngHeader& header, png_bytep* rows) {
    if (header.interlaced) {
        return false;
    }
    const std::optional<std::vector<std::span<const std::uint8_t>>> pieces = image_data_run(bytes);
    if (!pieces) {
        return false;
    }
    const std::size_t pixel_bytes = std::size_t{header.alpha ? 4U : 3U} * (header.sixteen_bit ? 2 : 1);
    const std::size_t row_bytes = std::size_t(header.width) * pixel_bytes;
    const std::size_t height = std::size_t(header.height);
    if (row_bytes + 1 > kWholeDataLimit / height) {
        return false;
    }
    const std::size_t filtered_bytes = (row_bytes + 1) * height;
    std::vector<std::uint8_t> joined;
    std::span<const std::uint8_t> compressed = pieces->front();
    if (pieces->size() > 1) {
        std::size_t total = 0;
        for (const auto& piece : *pieces) {
            total += piece.size();
        }
        joined.reserve(total);
        take_pages_now(joined.data(), total);
        for (const auto& piece : *pieces) {
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        compressed = joined;
    }
    const std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[filtered_bytes]);
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (filtered == nullptr || inflater == nullptr) {
        return false;
    }
    // Faulted in by the pool at once rather than a page at a time by the inflate.
    take_pages_now(filtered.get(), filtered_bytes);
    std::size_t used = 0;
    if (libdeflate_zlib_decompress_ex(inflater.get(), compressed.data(), compressed.size(), filtered.get(),
                                      filtered_bytes, &used, nullptr) != LIBDEFLATE_SUCCESS ||
        used != compressed.size()) {
        return false;
    }
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* line = filtered.get() + y * (row_bytes + 1);
        if (!unfilter_row(line[0], pixel_bytes, y > 0 ? rows[y - 1] : nullptr, line + 1, rows[y], row_bytes)) {
            return false;
        }
    }
    if (header.sixteen_bit) {
        // The file is big-endian, the buffer native.
        for (std::size_t y = 0; y < height; ++y) {
            std::uint8_t* row = rows[y];
            for (std::size_t i = 0; i + 1 < row_bytes; i += 2) {
                std::swap(row[i], row[i + 1]);
            }
        }
    }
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
            header = PlainPngHeader{std::int32_t(width), std::int32_t(height), color_type == 6, depth == 16,
                                    data[12] == 1};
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
    bool whole = false;
    try {
        whole = decode_whole(bytes, *header, rows.data());
    } catch (const std::bad_alloc&) {
        // libpng's road needs no copy of the data.
    }
    if (!whole && !decode_rows(bytes, *header, rows.data())) {
        return std::nullopt;
    }
    return pixels;
}

}  // namespace velmor::png
