#pragma once

// The image resource section: records of "8BIM" (or "8B64" when read), a
// u16 id, a Pascal name padded to even, a u32 size and the payload padded to
// even. Readers look ids up in the raw section; the writer parses it into a
// list, edits the list and serialises it.

#include "formats/psd/big_endian_stream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct ImageResource {
    FourCharKey signature{'8', 'B', 'I', 'M'};  // as read; "8BIM" for records made here
    std::uint16_t id = 0;
    std::string name;                  // the name's bytes as stored; empty for records made here
    std::vector<std::uint8_t> payload;  // without the pad byte

    friend bool operator==(const ImageResource&, const ImageResource&) = default;
};

// The records in file order; ids may repeat. An empty span gives an empty
// list; a malformed section (a bad signature, fewer than 12 bytes left for a
// record, a payload or its pad byte past the end) gives none. A name or size
// field cut off by the end throws "Unexpected end of PSD data".
[[nodiscard]] std::optional<std::vector<ImageResource>> read_image_resources(std::span<const std::uint8_t> section);

// A copy of the payload of the first record with the id; none when the
// section cannot be parsed (truncation included) or has no such record.
// Never throws for malformed data.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> find_image_resource_payload(
    std::span<const std::uint8_t> section, std::uint16_t id);

// Leaves exactly one record with the id, carrying the payload: the first
// such record becomes {"8BIM", id, no name, payload} in its place and later
// ones are erased; without one the record is appended.
void upsert_image_resource(std::vector<ImageResource>& resources, std::uint16_t id,
                           std::vector<std::uint8_t> payload);
// Removes every record with the id.
void remove_image_resource(std::vector<ImageResource>& resources, std::uint16_t id);

// The section's bytes without its length; signatures as stored, names cut to
// 255 bytes. Throws "PSD field is too large: image resource payload" for a
// payload of 4 GiB or more.
[[nodiscard]] std::vector<std::uint8_t> write_image_resources(std::span<const ImageResource> resources);

// An unsigned 16.16 fixed-point value.
[[nodiscard]] constexpr double fixed_16_16_to_double(std::uint32_t value) noexcept {
    return static_cast<double>(value) / 65536.0;
}

}  // namespace velmor::psd
