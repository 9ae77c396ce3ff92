#pragma once

// ZIP archives built whole in memory, entries in the caller's order, stored
// or deflated as asked, with ZIP64 records where sizes, offsets or counts need
// them. Every header field has a fixed value (time 0, date 1980-01-01, no data
// descriptors), so the same entries always give the same layout. Used for
// OpenRaster files and theme packages. No shared state: any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace velmor::ora::detail {

struct ZipEntry {
    std::string name;  // stored byte for byte; at most 65535 bytes
    std::vector<std::uint8_t> data;
    bool deflate = false;  // an empty entry is stored either way
};

// The whole archive; throws std::runtime_error "Could not write the OpenRaster
// file" when deflating fails. No entries give the 22-byte end record alone.
[[nodiscard]] std::vector<std::uint8_t> zip_archive(const std::vector<ZipEntry>& entries, bool force_zip64);

}  // namespace velmor::ora::detail
