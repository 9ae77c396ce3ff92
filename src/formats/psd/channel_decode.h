#pragma once

// Decoding one compressed channel of a layer record or of the merged image
// into samples, repairing and counting damaged RLE rows, reducing samples to
// 8 bits, and storing native-depth planes into pixel buffers.

#include "core/model/pixel_buffer.h"
#include "formats/psd/big_endian_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

class ZlibInflater;

// One channel's stored rows, checked so that they can be decoded row by row
// without copying the channel: raw and RLE rows in bands that may run on
// different threads, ZIP rows in order from the first. Holds views of the
// reader's bytes, which must outlive it and every cursor over it.
class ChannelRows {
public:
    ChannelRows() = default;

    // Takes the channel's data from the reader as read_channel_samples does
    // and throws what it throws before decoding; a run-length channel whose
    // rows overrun the data first counts the damaged rows before the short
    // one into *damaged_rows. ZIP streams fail only when their rows are read.
    [[nodiscard]] static ChannelRows read(BigEndianReader& reader, std::uint16_t compression, int width, int height,
                                          bool psb, const ChannelDecodeInfo& info,
                                          std::size_t* damaged_rows = nullptr);
    // Run-length rows whose count table was already read.
    [[nodiscard]] static ChannelRows from_rle_counts(BigEndianReader& reader, std::span<const std::uint32_t> counts,
                                                     std::size_t row_bytes, std::size_t* damaged_rows = nullptr);

    [[nodiscard]] std::uint16_t compression() const noexcept { return compression_; }
    [[nodiscard]] std::size_t rows() const noexcept { return rows_; }
    [[nodiscard]] std::size_t row_bytes() const noexcept { return row_bytes_; }
    // Raw and RLE: any band of rows decodes on its own.
    [[nodiscard]] bool bands_independent() const noexcept { return compression_ < 2; }

private:
    friend class ChannelRowCursor;
    std::uint16_t compression_ = 0;
    std::uint16_t depth_ = 8;
    std::size_t width_ = 0;
    std::size_t rows_ = 0;
    std::size_t row_bytes_ = 0;
    std::span<const std::uint8_t> data_;  // samples, RLE rows or the zlib stream
    std::vector<std::size_t> offsets_;    // RLE: where each row starts in data_, and the end
};

// Decodes the rows of a ChannelRows one after another, from a first row (0
// for ZIP). One cursor serves one thread.
class ChannelRowCursor {
public:
    ChannelRowCursor(const ChannelRows& rows, std::size_t first_row);
    ~ChannelRowCursor();
    ChannelRowCursor(const ChannelRowCursor&) = delete;
    ChannelRowCursor& operator=(const ChannelRowCursor&) = delete;

    // The next row's big-endian samples: a view of the stored bytes for raw
    // rows, otherwise decoded into `scratch` (row_bytes long). `damaged` is
    // set for a repaired RLE row (missing bytes 0, excess dropped). Throws
    // std::runtime_error "PSD zip-compressed channel data is corrupt".
    [[nodiscard]] std::span<const std::uint8_t> next(std::span<std::uint8_t> scratch, bool& damaged);
    // After the last row of a ZIP channel: throws the same unless the stream
    // ends exactly there.
    void finish();

private:
    const ChannelRows& rows_;
    std::size_t row_ = 0;
    std::unique_ptr<ZlibInflater> inflater_;
    std::vector<std::uint8_t> prediction_scratch_;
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
// The same for `count` samples from `samples` into `out` (which may be the
// same storage).
void convert_samples_to_8bit(const std::uint8_t* samples, std::uint8_t* out, std::size_t count, std::uint16_t depth,
                             bool srgb_encode) noexcept;

// `count` RGBA pixels into `out` from four planes of 8-bit samples, pixel x
// being r[x], g[x], b[x], a[x]. The scalar one is the reference; the other
// moves sixteen pixels at a time and gives the same bytes.
void interleave_rgba_planes(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                            const std::uint8_t* a, std::uint8_t* out, std::size_t count) noexcept;
void interleave_rgba_planes_scalar(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                   const std::uint8_t* a, std::uint8_t* out, std::size_t count) noexcept;

// Writes up to width × height big-endian samples into one channel of a buffer
// of the same depth, in the machine's order; pixels past the samples are left
// alone. Throws std::invalid_argument "PSD channel depth does not match the
// document" for another depth or a channel index past the buffer's channels.
void store_native_plane(PixelBuffer& buffer, std::size_t channel, std::span<const std::uint8_t> samples,
                        std::uint16_t depth);

// Appends the one notice about damaged rows; nothing for 0 or a null list.
void append_damaged_row_notice(std::size_t damaged_rows, std::vector<std::string>* notices);

}  // namespace velmor::psd
