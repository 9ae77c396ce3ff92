#pragma once

// The ZIP container layer under the entry reader and the font extraction:
// end record (ZIP64 included), central directory, and stored or deflated
// entries checked against their CRC. Sizes from the archive are checked
// against the buffer before anything is read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmor::formats::zip {

struct CentralEntry {
    std::string name;  // full stored name
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t external_attributes = 0;
    bool is_directory = false;
    bool encrypted = false;
    // Unpackable here: not encrypted, no patch data, stored or deflated.
    bool supported = false;
};

// Where the central directory lies, from the end record.
struct DirectoryLocation {
    std::uint64_t entry_count = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

enum class ExtractStatus { ok, unsupported, damaged };

class Archive {
public:
    // The end record of `bytes`, or none when there is no readable one.
    [[nodiscard]] static std::optional<DirectoryLocation> locate_directory(std::span<const std::byte> bytes);
    // Parses the whole central directory; none when it is malformed.
    [[nodiscard]] static std::optional<Archive> open(std::span<const std::byte> bytes,
                                                     const DirectoryLocation& location);

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] const CentralEntry& entry(std::size_t index) const { return entries_.at(index); }
    // Exact, case-sensitive match of the whole stored name.
    [[nodiscard]] std::optional<std::size_t> find(const std::string& name) const;
    // The entry's packed bytes, or none when its local header or data lie
    // outside the archive. Lets callers refuse before they allocate.
    [[nodiscard]] std::optional<std::span<const std::byte>> packed_bytes(const CentralEntry& entry) const;
    // Unpacks the entry into `out`, which must hold exactly its uncompressed size.
    [[nodiscard]] ExtractStatus extract(const CentralEntry& entry, std::span<std::uint8_t> out) const;

private:
    std::span<const std::byte> bytes_;
    std::vector<CentralEntry> entries_;
    // Names to entries, so that a file of many entries is not searched once per entry.
    std::unordered_map<std::string, std::size_t> index_;
};

// Names as directory listings report them: at most 511 bytes.
inline constexpr std::size_t reported_name_limit = 511;

}  // namespace velmor::formats::zip
