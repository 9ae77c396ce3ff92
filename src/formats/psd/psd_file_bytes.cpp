#include "formats/psd/psd_file_bytes.h"

#include "core/process/atomic_file.h"
#include "formats/file_bytes.h"

#include <stdexcept>
#include <system_error>

namespace velmor::psd {

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
    // A folder opens as a stream on Linux but reports a meaningless size.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw std::runtime_error("Could not open PSD file for reading");
    }
    try {
        return formats::read_file_bytes(path, "PSD");
    } catch (const std::runtime_error&) {
        // The shared reader only throws when the file cannot be opened.
        throw std::runtime_error("Could not open PSD file for reading");
    }
}

void write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    write_file_bytes_atomically(path, std::as_bytes(bytes), "Could not open PSD file for writing",
                                "Could not write PSD file");
}

}  // namespace velmor::psd
