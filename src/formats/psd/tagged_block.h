#pragma once

// Framing of tagged blocks (additional layer information) on the write side,
// the keys whose PSB length is 8 bytes, and one image resource record.

#include "formats/psd/big_endian_stream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::psd {

// True only for the fourteen keys with an 8-byte length in PSB files: "LMsk",
// "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2",
// "FEid", "FXid", "PxSD", "cinf".
[[nodiscard]] bool tagged_block_length_is_u64(std::string_view key) noexcept;

// True only for "Layr", "Lr16" and "Lr32": global blocks holding a whole
// nested layer info structure.
[[nodiscard]] bool is_layer_block_key(std::string_view key) noexcept;

// The key when the text has exactly four bytes.
[[nodiscard]] std::optional<FourCharKey> block_key_from_string(std::string_view text) noexcept;

// Signature ("8B64" with an 8-byte length, else "8BIM"), key, length, payload
// and, with pad_even and an odd payload, one zero byte counted in the length.
// The length is 8 bytes in PSB for the keys above or with force_u64. Throws
// "PSD field is too large: additional layer block length" for a 4-byte length
// that cannot hold the size.
void write_additional_layer_block(BigEndianWriter& writer, const FourCharKey& key,
                                  std::span<const std::uint8_t> payload, bool psb, bool force_u64, bool pad_even);

// Appends "8BIM", the id, an empty name, the size and the payload padded to
// even to `out`.
void append_image_resource(std::vector<std::uint8_t>& out, std::uint16_t resource_id,
                           std::span<const std::uint8_t> payload);

}  // namespace velmor::psd
