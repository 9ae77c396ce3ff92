#pragma once

// Moving a whole PSD or PSB file between disk and memory.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace velmor::psd {

// The whole file as raw bytes. Throws std::runtime_error "Could not open PSD
// file for reading" when it cannot be opened; a read error later returns the
// bytes obtained so far, which parsing then finds short.
[[nodiscard]] std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

// Replaces the target atomically, or throws std::runtime_error "Could not open
// PSD file for writing" / "Could not write PSD file" and leaves it as it was.
void write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace velmor::psd
