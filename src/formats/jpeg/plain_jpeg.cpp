// libjpeg leaves by a long jump on errors, so the functions that call it
// hold only plain data and make every C++ object before or after them.

#include "formats/jpeg/plain_jpeg.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "core/process/parallel_rows.h"
#include "core/process/worker_pool.h"
#include "formats/jpeg/libjpeg_errors_p.h"

namespace velmor::jpeg {

namespace {

constexpr JDIMENSION kMaxSide = 0x7FFFFFFF;
constexpr int kRowsPerCall = 16;

// A big- or little-endian reader that behaves as a data stream over a
// buffer: a read past the end gives 0, moves to the end and spoils the status.
struct ExifStream {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    bool ok = true;
    bool little_endian = false;

    std::uint32_t read(std::size_t count) noexcept {
        if (size - position < count) {
            position = size;
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = little_endian ? count - 1 - i : i;
            value = (value << 8) | data[position + at];
        }
        position += count;
        return value;
    }
    std::uint16_t u16() noexcept { return static_cast<std::uint16_t>(read(2)); }
    std::uint32_t u32() noexcept { return read(4); }
};

// The rows [first, end) of the picture. A band after the first starts this
// many iMCU rows early, decoded and dropped, so that the rows its first rows
// are upsampled from come from a plain decode rather than from the skip.
struct RowRange {
    JDIMENSION first = 0;
    JDIMENSION end = 0;  // 0: to the last row
};
constexpr JDIMENSION kLeadIMcuRows = 1;

// Below these, starting threads costs about what they save.
constexpr std::uint64_t kSmallestBandedPixels = std::uint64_t{1} << 20;
constexpr int kLeastIMcuRowsPerBand = 16;
// The part of a one-pass decode that reading the entropy-coded data takes,
// which every band pays again for the rows above it (photographs at quality
// 85 to 90 spend 53 to 61 % of their time there). With so much paid again,
// three bands take about 0.6 of one pass for 1.8 times its work, and more
// bands add work for little: on a busy machine the work counts too.
constexpr double kEntropyShare = 0.55;
constexpr int kMaxBands = 3;

// Where each band starts, in whole iMCU rows: bands lower in the picture are
// shorter, as they skip more rows first, so that all of them end about
// together. Band k covers the share c·(1 − e)^k of the rows.
std::vector<JDIMENSION> band_starts(std::int32_t height, int imcu_rows, int bands) {
    std::vector<JDIMENSION> starts{0};
    if (bands < 2 || imcu_rows <= 0 || height <= 0) {
        return starts;
    }
    const double keep = 1.0 - kEntropyShare;
    const double whole = 1.0 - std::pow(keep, bands);
    for (int k = 1; k < bands; ++k) {
        const double share = (1.0 - std::pow(keep, k)) / whole;
        const auto row = static_cast<JDIMENSION>(std::lround(share * height / imcu_rows)) * JDIMENSION(imcu_rows);
        if (row > starts.back() && row < JDIMENSION(height)) {
            starts.push_back(row);
        }
    }
    return starts;
}

// The header read into `header`, and with `base` the pixels decoded into
// rows of `stride` bytes from there, three samples a pixel; false when the
// file does not qualify, differs from `header` on the second pass or does
// not decode. `bandable`, when given, says whether the file's rows can be
// decoded in bands (one interleaved sequential scan) and `imcu_rows` gives
// the height of its iMCU rows.
bool run_decoder(std::span<const std::uint8_t> bytes, PlainJpegHeader& header, std::uint8_t* base,
                 std::size_t stride, RowRange rows = {}, bool* bandable = nullptr,
                 int* imcu_rows = nullptr) noexcept {
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return false;
    }
    jpeg_decompress_struct info;
    detail::LibjpegJump record;
    info.err = detail::jumping_errors(record);
    volatile bool created = false;
    if (setjmp(record.jump) != 0) {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
        return false;
    }
    jpeg_create_decompress(&info);
    created = true;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (base == nullptr) {
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    }
    jpeg_read_header(&info, TRUE);
    bool qualifies = info.data_precision == 8 && info.image_width > 0 && info.image_height > 0 &&
                     info.image_width <= kMaxSide && info.image_height <= kMaxSide &&
                     ((info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1) ||
                      ((info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB) &&
                       info.num_components == 3));
    if (base != nullptr) {
        qualifies = qualifies && info.image_width == JDIMENSION(header.width) &&
                    info.image_height == JDIMENSION(header.height) &&
                    (info.jpeg_color_space == JCS_GRAYSCALE) == header.gray;
    } else {
        std::size_t exif_length = 0;
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
            exif_length += marker->data_length;
        }
        if (qualifies && exif_length > 0) {
            auto* joined = static_cast<std::uint8_t*>(
                (*info.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, exif_length));
            std::size_t at = 0;
            for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
                std::memcpy(joined + at, marker->data, marker->data_length);
                at += marker->data_length;
            }
            qualifies = framework_exif_orientation(std::span<const std::uint8_t>(joined, exif_length)) <= 1;
        }
        if (qualifies) {
            header.width = static_cast<std::int32_t>(info.image_width);
            header.height = static_cast<std::int32_t>(info.image_height);
            header.gray = info.jpeg_color_space == JCS_GRAYSCALE;
            header.density_unit = info.density_unit;
            header.x_density = info.X_density;
            header.y_density = info.Y_density;
        }
    }
    if (bandable != nullptr) {
        *bandable = qualifies && !info.progressive_mode && !jpeg_has_multiple_scans(&info) &&
                    info.comps_in_scan == info.num_components;
    }
    if (imcu_rows != nullptr) {
        *imcu_rows = info.max_v_samp_factor * DCTSIZE;
    }
    if (!qualifies || base == nullptr) {
        jpeg_destroy_decompress(&info);
        return qualifies;
    }
    // The library's defaults are the framework reader's: accurate DCT, smooth upsampling.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width != info.image_width ||
        info.output_height != info.image_height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const JDIMENSION end = rows.end == 0 ? info.output_height : std::min(rows.end, info.output_height);
    if (rows.first > 0) {
        // Skipped rows are still entropy-decoded, so the band starts from the state one pass has there.
        const JDIMENSION lead =
            kLeadIMcuRows * JDIMENSION(info.max_v_samp_factor) * JDIMENSION(info.min_DCT_scaled_size);
        if (rows.first > lead) {
            jpeg_skip_scanlines(&info, rows.first - lead);
        }
        JSAMPARRAY dropped = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                       info.output_width * 3, 1);
        while (info.output_scanline < rows.first) {
            if (jpeg_read_scanlines(&info, dropped, 1) == 0) {
                jpeg_destroy_decompress(&info);
                return false;
            }
        }
    }
    JSAMPROW band_rows[kRowsPerCall];
    while (info.output_scanline < end) {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, end - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            band_rows[i] = base + std::size_t{first + i} * stride;
        }
        if (jpeg_read_scanlines(&info, band_rows, count) == 0) {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    if (end == info.output_height) {
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

int framework_exif_orientation(std::span<const std::uint8_t> app1_payloads) noexcept {
    constexpr int kMaxDirectories = 10;
    constexpr std::uint32_t kHeaderStart = 6;
    static constexpr std::uint8_t kMagic[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1_payloads.size() < sizeof(kMagic) || std::memcmp(app1_payloads.data(), kMagic, sizeof(kMagic)) != 0) {
        return -1;
    }
    ExifStream stream{app1_payloads.data(), app1_payloads.size(), sizeof(kMagic)};
    const std::uint16_t order = stream.u16();
    if (order == 0x4949) {
        stream.little_endian = true;
    } else if (order != 0x4D4D) {
        return -1;
    }
    if (stream.u16() != 0x2A) {
        return -1;
    }
    std::uint32_t offset = stream.u32();
    for (int n = 0; n < kMaxDirectories; ++n) {
        const std::int64_t to_skip = std::int64_t{offset} - (std::int64_t(stream.position) - kHeaderStart);
        // The sum wraps at 32 bits as the framework's does.
        const std::uint32_t target = offset + kHeaderStart;
        if (to_skip < 0 || std::uint64_t{target} >= app1_payloads.size()) {
            return -1;
        }
        if (to_skip != 0) {
            stream.position = target;
        }
        std::uint16_t entries = stream.u16();
        for (; entries > 0 && stream.ok; --entries) {
            const std::uint16_t tag = stream.u16();
            const std::uint16_t type = stream.u16();
            const std::uint32_t components = stream.u32();
            const std::uint16_t value = stream.u16();
            (void)stream.u16();
            if (tag == 0x0112) {
                if (components != 1 || type != 3 || value < 1 || value > 8) {
                    return -1;
                }
                return value;
            }
        }
        offset = stream.u32();
        if (!stream.ok) {
            return -1;
        }
        if (offset == 0) {
            return 0;
        }
    }
    return -1;
}

std::optional<PlainJpegHeader> plain_jpeg_header(std::span<const std::uint8_t> bytes) noexcept {
    PlainJpegHeader header;
    if (!run_decoder(bytes, header, nullptr, 0)) {
        return std::nullopt;
    }
    return header;
}

std::optional<PixelBuffer> decode_plain_jpeg(std::span<const std::uint8_t> bytes) {
    return decode_plain_jpeg(bytes, 0);
}

std::optional<PixelBuffer> decode_plain_jpeg(std::span<const std::uint8_t> bytes, int bands) {
    PlainJpegHeader header;
    bool bandable = false;
    int imcu_rows = DCTSIZE;
    if (!run_decoder(bytes, header, nullptr, 0, {}, &bandable, &imcu_rows)) {
        return std::nullopt;
    }
    PixelBuffer pixels(header.width, header.height, PixelFormat::rgb8());
    std::uint8_t* base = pixels.mutable_bytes().data();
    const std::size_t stride = pixels.stride_bytes();
    if (bands == 0) {
        const std::uint64_t pixels_count = std::uint64_t(header.width) * std::uint64_t(header.height);
        bands = pixels_count < kSmallestBandedPixels
                    ? 1
                    : row_band_count(header.height / imcu_rows, kMaxBands, kLeastIMcuRowsPerBand);
    }
    const std::vector<JDIMENSION> starts =
        bandable ? band_starts(header.height, imcu_rows, bands) : std::vector<JDIMENSION>{0};
    if (starts.size() < 2) {
        if (!run_decoder(bytes, header, base, stride)) {
            return std::nullopt;
        }
        return pixels;
    }
    std::vector<char> decoded(starts.size(), 0);
    run_worker_tasks(static_cast<int>(starts.size()), [&](int band) {
        const auto at = static_cast<std::size_t>(band);
        PlainJpegHeader expected = header;
        const RowRange rows{starts[at], at + 1 < starts.size() ? starts[at + 1] : JDIMENSION(header.height)};
        decoded[at] = run_decoder(bytes, expected, base, stride, rows) ? 1 : 0;
    });
    if (std::find(decoded.begin(), decoded.end(), 0) != decoded.end()) {
        return std::nullopt;
    }
    return pixels;
}

}  // namespace velmor::jpeg
