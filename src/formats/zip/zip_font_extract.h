#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmor::formats {

struct ZipFontExtractLimits {
    std::uint64_t max_file_bytes;
    std::uint64_t max_total_bytes;
    std::uint64_t max_files;
};

struct ZipFontEntry {
    std::string file_name;  // cleaned, de-duplicated, without folders
    std::vector<std::uint8_t> bytes;
};

// The .ttf, .otf and .ttc files of a ZIP archive in archive order. Damaged,
// encrypted or oversized entries are skipped silently; only an empty input
// ("empty archive") or bytes that are no archive ("not a zip archive") set
// `error`, which may be null. Never throws for archive content.
[[nodiscard]] std::vector<ZipFontEntry> extract_font_files_from_zip(const std::uint8_t* data, std::size_t size,
                                                                    const ZipFontExtractLimits& limits,
                                                                    std::string* error);

}  // namespace velmor::formats
