#pragma once

// Decoding one compressed channel of a layer record or of the merged image
// into samples, repairing and counting damaged RLE rows, reducing samples to
// 8 bits, and storing native-depth planes into pixel buffers.

#include "core/model/pixel_buffer.h"
#include "formats/psd/big_endian_stream.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct ChannelDecodeInfo {
    std::uint16_t depth = 8;  // 8, 16 or 32; any other value is one byte a sample
    // A colour channel of the document's mode: 32-bit samples are sRGB-encoded
    // when reduced to 8 bits; alpha and masks are not.
    bool color_channel = false;
    // Bytes after the compression code; the ZIP codes need it.
    std::uint64_t compressed_length = 0;
};

// width × height big-endian samples at the file's depth; the reader stands
// after the channel's data. Damaged RLE rows are repaired (missing bytes 0,
// excess dropped) and each adds one to *damaged_rows when given. Throws
// std::runtime_error "Unsupported PSD channel compression", "PSD
// zip-compressed channel data is corrupt", "Unexpected end of PSD data",
// "PSD channel dimensions cannot be negative" or "PSD channel dimensions are
// too large". A ZIP stream too short to yield the samples at deflate's
// largest ratio is refused as corrupt before anything is allocated.
[[nodiscard]] std::vector<std::uint8_t> read_channel_samples(BigEndianReader& reader, std::uint16_t compression,
                                                             int width, int height, bool psb,
                                                             const ChannelDecodeInfo& info,
                                                             std::size_t* damaged_rows = nullptr);

// Rows whose count table was already read, each decoded into row_bytes bytes.
[[nodiscard]] std::vector<std::uint8_t> read_rle_channel_from_counts(BigEndianReader& reader,
                                                                     std::span<const std::uint32_t> counts,
                                                                     std::size_t row_bytes,
                                                                     std::size_t* damaged_rows = nullptr);

// read_channel_samples, then convert_channel_to_8bit.
[[nodiscard]] std::vector<std::uint8_t> read_channel_data(BigEndianReader& reader, std::uint16_t compression,
                                                          int width, int height, bool psb,
                                                          const ChannelDecodeInfo& info,
                                                          std::size_t* damaged_rows = nullptr);

// 8-bit samples in the same storage: 32-bit floats clamped to 0..1 (NaN as 0),
// optionally sRGB-encoded, times 255 rounded; 16-bit (v + 128) / 257; other
// depths unchanged.
[[nodiscard]] std::vector<std::uint8_t> convert_channel_to_8bit(std::vector<std::uint8_t> samples,
                                                                std::uint16_t depth, bool srgb_encode);

// Writes up to width × height big-endian samples into one channel of a buffer
// of the same depth, in the machine's order; pixels past the samples are left
// alone. Throws std::invalid_argument "PSD channel depth does not match the
// document" for another depth or a channel index past the buffer's channels.
void store_native_plane(PixelBuffer& buffer, std::size_t channel, std::span<const std::uint8_t> samples,
                        std::uint16_t depth);

// Appends the one notice about damaged rows; nothing for 0 or a null list.
void append_damaged_row_notice(std::size_t damaged_rows, std::vector<std::string>* notices);

}  // namespace velmor::psd
