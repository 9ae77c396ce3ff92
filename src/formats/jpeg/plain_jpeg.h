#pragma once

// 8-bit gray and colour JPEG files decoded by libjpeg straight into an rgb8
// pixel buffer, for the open road's common case. The decoder runs as the
// framework's reader runs it (accurate integer inverse DCT, smooth chroma
// upsampling, gray samples repeated in red, green and blue), so the pixels
// are the ones that reader gives. Files it would turn by their EXIF
// orientation, CMYK and YCCK files, other sample depths and other component
// counts do not qualify. Stateless; any thread.

#include <cstdint>
#include <optional>
#include <span>

#include "core/model/pixel_buffer.h"

namespace velmor::jpeg {

struct PlainJpegHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool gray = false;
    // The JFIF density as stored: unit 0 none, 1 dots per inch, 2 dots per cm.
    std::int32_t density_unit = 0;
    std::uint16_t x_density = 0;
    std::uint16_t y_density = 0;
};

// The header of a qualifying file; none for any other bytes or a header that
// does not read. Never throws.
[[nodiscard]] std::optional<PlainJpegHeader> plain_jpeg_header(std::span<const std::uint8_t> bytes) noexcept;

// The orientation the framework's reader finds in the APP1 payloads, joined
// in file order: 1 to 8, 0 when the EXIF block names none, -1 when there is
// no EXIF block or it does not read.
[[nodiscard]] int framework_exif_orientation(std::span<const std::uint8_t> app1_payloads) noexcept;

// rgb8 pixels of a qualifying file; none when it does not qualify or any
// library error occurs (a file ending early decodes as the library fills it,
// as the framework's reader does). Throws std::bad_alloc.
// Large sequential files decode in bands of rows on the worker pool, each
// band skipping the rows above it; the pixels are those of one pass.
[[nodiscard]] std::optional<PixelBuffer> decode_plain_jpeg(std::span<const std::uint8_t> bytes);
// The same in at most `bands` bands (1: one pass; 0: as many as the picture
// and the machine's workers make worth it). Progressive files and files of
// several scans always decode in one pass.
[[nodiscard]] std::optional<PixelBuffer> decode_plain_jpeg(std::span<const std::uint8_t> bytes, int bands);

}  // namespace velmor::jpeg
