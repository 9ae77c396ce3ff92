#pragma once

// JPEG files that the 8-bit platform reader cannot decode: samples deeper or
// shallower than 8 bits, and lossless coding.
//
// `velmor_jpeg_deep_decode` is a plain function that reports through a status
// number and a caller's text buffer; 8-bit lossy frames go through libjpeg,
// 12-bit Huffman frames (sequential and progressive) and lossless frames
// (2 to 16 bits, Huffman) through the decoder of this folder. Each call owns
// all its state, so calls may run on any thread at the same time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" {

struct VelmorJpegDeepHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t components = 0;  // 1 or 3 output samples per pixel
    std::int32_t precision = 0;   // the frame's bits per sample
    std::int32_t keep_ycc = 0;    // the caller's request, unchanged
    std::int32_t ycc_samples = 0; // non-zero when the output samples are Y, Cb, Cr
};

// Returns a buffer of width × height × components 16-bit samples, or null.
using VelmorJpegDeepAllocate = std::uint16_t* (*)(void* context, const VelmorJpegDeepHeader* header);

enum VelmorJpegDeepStatus : int {
    velmor_jpeg_deep_ok = 0,
    velmor_jpeg_deep_failed = 1,          // library error, unexpected layout, data ending early
    velmor_jpeg_deep_cmyk = 2,            // CMYK or YCCK
    velmor_jpeg_deep_no_buffer = 3,       // the allocation function returned null
    velmor_jpeg_deep_too_many_pixels = 4, // width × height above the limit, found before any allocation
    velmor_jpeg_deep_arithmetic = 5,      // arithmetic coding of a lossless frame or of samples other than 8 bits
};

// Decodes `data` into samples at the file's precision, rows top first,
// interleaved, nothing scaled. On failure a short text goes to `error_text`
// (at most `error_capacity` - 1 characters and a terminating zero; none
// without a buffer). Never throws.
int velmor_jpeg_deep_decode(const std::uint8_t* data, std::size_t size, int keep_ycc, std::uint64_t max_pixels,
                            VelmorJpegDeepAllocate allocate, void* context, char* error_text,
                            std::size_t error_capacity) noexcept;
}

namespace velmor::jpeg_deep {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t components = 0;  // 1 gray, 3 RGB
    std::int32_t precision = 0;
    bool lossless = false;
    std::int32_t depth = 0;  // 8 below 9-bit precision, else 16
    std::vector<std::uint16_t> samples;  // scaled to 0..255 or 0..65535
};

// The pixel limits of the opening path and of the recent-files thumbnails.
inline constexpr std::uint64_t kOpenPixelLimit = 268435456;
inline constexpr std::uint64_t kThumbnailPixelLimit = 28760941;

// True for a JPEG whose first frame header is lossless or has samples other
// than 8 bits (hierarchical frames excluded).
[[nodiscard]] bool needs_deep_decoder(std::span<const std::uint8_t> bytes) noexcept;

// Decodes any JPEG frame and scales its samples to the image's depth; throws
// std::runtime_error with a user-readable sentence.
[[nodiscard]] Image read_deep_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels);

}  // namespace velmor::jpeg_deep
