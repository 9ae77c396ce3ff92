#pragma once

// Row-level codecs shared by channel encoding and decoding, working into
// caller-owned storage so that per-row loops allocate nothing.

#include <cstddef>
#include <cstdint>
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
// True when the stream inflates to exactly out.size() bytes.
[[nodiscard]] bool zlib_inflate_exact(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) noexcept;

// The 32-bit prediction of one row: the four byte planes of `width` big-endian
// samples, then each byte after the first as its difference to the one before.
void predict_float_row(const std::uint8_t* samples, std::uint8_t* out, std::size_t width) noexcept;

}  // namespace velmor::psd
