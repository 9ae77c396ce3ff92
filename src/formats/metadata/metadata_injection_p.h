#pragma once

// The per-format writers behind inject_metadata. Each takes the encoded
// file and a non-empty record and returns the finished file, or the input
// unchanged when it is not a well-formed file of its format.

#include "formats/metadata/save_metadata.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::metadata::detail {

[[nodiscard]] std::vector<std::uint8_t> inject_png(const std::vector<std::uint8_t>& bytes, const SaveMetadata& metadata);
[[nodiscard]] std::vector<std::uint8_t> inject_webp(const std::vector<std::uint8_t>& bytes, const SaveMetadata& metadata);
[[nodiscard]] std::vector<std::uint8_t> inject_gif(const std::vector<std::uint8_t>& bytes, const SaveMetadata& metadata);
// Appends the new values and a new first directory; the old bytes stay where they were.
[[nodiscard]] std::vector<std::uint8_t> inject_tiff(std::vector<std::uint8_t> bytes, const SaveMetadata& metadata);

// The zlib stream (level 9) of the bytes; empty when compression fails.
[[nodiscard]] std::vector<std::uint8_t> zlib(std::span<const std::uint8_t> bytes);
// Length, type, data and CRC-32 of one PNG chunk.
[[nodiscard]] std::vector<std::uint8_t> png_chunk(std::string_view type, std::span<const std::uint8_t> data);

}  // namespace velmor::metadata::detail
