#pragma once

// PSD channel compression: the PackBits codecs and row tables (code 1), and
// the encode side of channel planes at 8, 16 and 32 bits. Codes: 0 raw, 1 RLE,
// 2 ZIP, 3 ZIP with prediction (zlib format). Decoding whole channels lives in
// channel_decode.h.

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "formats/psd/encoded_channel.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmor::psd {

inline constexpr std::uint16_t kCompressionRaw = 0;
inline constexpr std::uint16_t kCompressionRle = 1;
inline constexpr std::uint16_t kCompressionZip = 2;
inline constexpr std::uint16_t kCompressionZipPrediction = 3;

// Strict: exactly expected_length bytes or std::runtime_error "PSD PackBits
// literal run is truncated", "PSD PackBits repeat run is truncated" or "PSD
// PackBits row decoded to the wrong length". Reserves at most 64 KiB up front.
// `consumed` receives the input bytes used; the rest is left alone.
[[nodiscard]] std::vector<std::uint8_t> decode_packbits(std::span<const std::uint8_t> data,
                                                        std::size_t expected_length,
                                                        std::size_t* consumed = nullptr);

// Lenient: always row_length bytes, never throws. Bytes not produced stay 0 and
// bytes beyond the row are dropped; `damaged` tells whether the row did not
// decode cleanly.
[[nodiscard]] std::vector<std::uint8_t> decode_packbits_scanline(std::span<const std::uint8_t> data,
                                                                 std::size_t row_length, bool* damaged = nullptr);

// PackBits of one row; runs of three or more equal bytes become repeats.
[[nodiscard]] std::vector<std::uint8_t> encode_packbits_row(std::span<const std::uint8_t> row);

// RLE data of `planes` planes of height rows of width bytes: the whole count
// table (u32 entries for PSB, u16 for PSD), then every row's PackBits, plane
// after plane. With even_rows every row's encoding has an even length. Zero
// planes or rows give nothing. Throws std::runtime_error "PSD channel
// dimensions cannot be negative", "PSD channel data length does not match its
// dimensions" or "PSD PackBits row is too large".
[[nodiscard]] std::vector<std::uint8_t> encode_packbits_rows(std::span<const std::uint8_t> data, int width,
                                                             int height, std::uint16_t planes, bool psb,
                                                             bool even_rows);

// RLE when strictly smaller than the raw samples, else raw.
[[nodiscard]] EncodedChannel encode_channel(std::uint16_t channel_id, int width, int height,
                                            std::span<const std::uint8_t> samples, bool psb);

// Big-endian samples at `depth`: 8 as encode_channel, 16 RLE over two-byte
// samples when smaller else raw, 32 ZIP with prediction (raw and empty for no
// samples). Throws as encode_packbits_rows, and "PSD zip-compressed channel
// data is corrupt" when deflate fails.
[[nodiscard]] EncodedChannel encode_channel_at_depth(std::uint16_t channel_id, int width, int height,
                                                     std::span<const std::uint8_t> samples, BitDepth depth, bool psb);

// One channel of an interleaved buffer as width × height big-endian samples at
// the buffer's depth; an index past the buffer's channels gives a full plane
// (0xFF, 0xFFFF or 1.0f).
[[nodiscard]] std::vector<std::uint8_t> big_endian_plane(const PixelBuffer& buffer, std::size_t channel);

}  // namespace velmor::psd
