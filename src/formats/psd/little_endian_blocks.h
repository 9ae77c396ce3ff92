#pragma once

// Photoshop layer data stored in Intel byte order (the "MIB8" blocks of TIFF
// files written little-endian) turned into the big-endian form the PSD
// reader reads: each block kind's layout is walked on a copy of its
// payload, every 2-, 4- and 8-byte field reversed in place, single bytes,
// byte strings and compressed samples left alone, and the structure checked
// on the way. Pure functions; safe on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

struct LittleEndianSource {
    // The large-document form: 8-byte channel lengths, 4-byte PackBits row
    // counts and 8-byte lengths for the block keys that carry them.
    bool large_document = false;
};

// The four bytes reversed: "ryaL" as stored reads "Layr".
[[nodiscard]] std::string little_endian_ostype(std::span<const std::uint8_t, 4> bytes);

// The converted payload of one tagged block of a layer record, of the same
// length; none when the block's layout is unknown or its bytes do not fit
// it. An empty payload converts to an empty one. Never throws apart from
// memory exhaustion.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> layer_block_to_big_endian(
    std::string_view key, std::span<const std::uint8_t> payload, const LittleEndianSource& source);

// The same for one document-level block.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> document_block_to_big_endian(
    std::string_view key, std::span<const std::uint8_t> payload, const LittleEndianSource& source);

// The layer information ("Layr", "Lr16", "Lr32" payload) converted: the
// records with their masks, ranges, names and tagged blocks, then the
// channel image data. Record blocks that do not convert are dropped and
// their keys appended to `left_out`. Throws std::runtime_error "The TIFF's
// Photoshop layer records are damaged" when the records do not convert.
[[nodiscard]] std::vector<std::uint8_t> layer_info_to_big_endian(std::span<const std::uint8_t> payload,
                                                                 const LittleEndianSource& source,
                                                                 std::vector<std::string>& left_out);

}  // namespace velmor::psd
