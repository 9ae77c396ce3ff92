#pragma once

// The known invisible watermarks of the Stable Diffusion family, found in
// 8-bit pixels without a model. Those generators quantise one Haar
// coefficient of the chroma (U) of every 8 × 8 block so that it carries one
// bit of a fixed pattern, the pattern repeating over the blocks; the scan
// recomputes every block's bit, votes the blocks into one bit per position
// and reports the patterns that agree closely enough.
//
// Runs on the calling thread, fanning the block rows out over row bands of
// velmor::hardware_worker_threads (the bands give the same bits as one
// pass). Keeps no state but the table of known watermarks, built once on
// first use; every function may run on any thread at once.

#include "core/model/pixel_buffer.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmor {

struct KnownInvisibleWatermark {
    std::string_view id;
    std::string_view name;
    std::vector<std::uint8_t> bits;  // one bit per element, first bit first
};

enum class DwtDctBitRule : std::uint8_t {
    majority = 0,
    two_cluster = 1,
};

struct DwtDctDecodeOptions {
    bool red_blue_swapped = false;  // byte 0 is blue, byte 2 red
    bool centered = false;          // coefficients measured from the mid value
    DwtDctBitRule rule = DwtDctBitRule::majority;
};

struct InvisibleWatermarkMatch {
    std::string_view id;
    std::string_view name;
    int bits = 0;
    int differing_bits = 0;
    bool red_blue_swapped = false;
};

struct InvisibleWatermarkScan {
    bool scanned = false;  // the pixels were fit to scan
    // At most one per known watermark, in the order each was first found.
    std::vector<InvisibleWatermarkMatch> matches;
};

// "stableDiffusion1" (136 bits), "stableDiffusion2" (32), "stableDiffusionXL" (48).
[[nodiscard]] const std::vector<KnownInvisibleWatermark>& known_invisible_watermarks();
// Each byte from bit 7 down to bit 0.
[[nodiscard]] std::vector<std::uint8_t> bits_of_bytes(std::string_view bytes);
// Bits count − 1 down to 0 of the value.
[[nodiscard]] std::vector<std::uint8_t> bits_of_number(std::uint64_t value, int count);
// bit_count / 12: the most differing bits a match may have.
[[nodiscard]] constexpr int invisible_watermark_tolerance(int bit_count) noexcept { return bit_count / 12; }

// Pixels are `channels` (3 or 4; a fourth byte is ignored) bytes each, rows
// `stride` bytes apart. Refused (empty bits, or `scanned` false) unless the
// image has at least 65,536 pixels, the stride is at least width × channels
// and the span holds every row; decoding also needs a bit count above 0.
// Columns and rows past the last whole 8 × 8 block are ignored.
[[nodiscard]] std::vector<std::uint8_t> decode_dwt_dct_bits(std::span<const std::uint8_t> pixels, int width,
                                                           int height, std::size_t stride, int channels,
                                                           int bit_count, DwtDctDecodeOptions options);
[[nodiscard]] InvisibleWatermarkScan scan_invisible_watermarks(std::span<const std::uint8_t> pixels, int width,
                                                               int height, std::size_t stride, int channels);
// 8-bit RGB or RGBA buffers only; any other gives `scanned` false.
[[nodiscard]] InvisibleWatermarkScan scan_invisible_watermarks(const PixelBuffer& pixels);

}  // namespace velmor
