#pragma once

// Row-level codecs shared by channel encoding and decoding, working into
// caller-owned storage so that per-row loops allocate nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velmor::psd {

// The lenient row decoder into `row` (overwritten entirely); true when damaged.
bool decode_packbits_row_into(std::span<const std::uint8_t> data, std::span<std::uint8_t> row) noexcept;

// Appends the PackBits of one row.
void append_packbits_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);

// Splits the first literal of two or more bytes in the encoding that starts at
// `begin`, adding one byte; false when there is none.
bool split_first_long_literal(std::vector<std::uint8_t>& encoded, std::size_t begin);

// zlib-format deflate at the default level; throws "PSD zip-compressed channel
// data is corrupt" on failure.
[[nodiscard]] std::vector<std::uint8_t> zlib_deflate(std::span<const std::uint8_t> data);

// A zlib-format stream inflated piece by piece into caller storage, so that
// a channel can be decoded row by row. Reads past the stream's end fail;
// bytes after its end are ignored.
class ZlibInflater {
public:
    explicit ZlibInflater(std::span<const std::uint8_t> stream) noexcept;
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    // Fills `out` entirely; false when the stream is corrupt or ends first.
    [[nodiscard]] bool read(std::span<std::uint8_t> out) noexcept;
    // True when the stream ends, checksum included, right after what was
    // read, or when its bytes run out there (some writers leave off the last
    // block and the checksum); false while it would still give data.
    [[nodiscard]] bool at_end() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// `count` samples of `sample_bytes` each, `source_stride` and `target_stride`
// bytes apart, between the file's big-endian order and the machine's (the
// same swap either way).
void copy_samples_swapping_order(std::uint8_t* target, std::size_t target_stride, const std::uint8_t* source,
                                 std::size_t source_stride, std::size_t count, std::size_t sample_bytes) noexcept;

// The 32-bit prediction of one row: the four byte planes of `width` big-endian
// samples, then each byte after the first as its difference to the one before.
void predict_float_row(const std::uint8_t* samples, std::uint8_t* out, std::size_t width) noexcept;

}  // namespace velmor::psd
