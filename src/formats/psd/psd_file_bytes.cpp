#include "formats/psd/psd_file_bytes.h"

#include "core/process/atomic_file.h"
#include "formats/file_bytes.h"

#include <stdexcept>

namespace velmor::psd {

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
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
