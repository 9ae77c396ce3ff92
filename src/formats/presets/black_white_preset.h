#pragma once

// Black & White preset files (".blw"): exactly the bytes of the PSD black &
// white adjustment payload (a descriptor), written fresh (296 bytes).

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/adjust/adjustment_settings.h"

namespace velmor::blw {

// Throws std::runtime_error "The preset file is damaged or unsupported" for a
// payload the PSD reader refuses.
[[nodiscard]] BlackWhiteAdjustment read(std::span<const std::uint8_t> bytes);
// Throws "Could not open the preset file", "Could not read the preset file",
// "The preset file is too large" (over 65,536 bytes), or as `read`.
[[nodiscard]] BlackWhiteAdjustment read_file(const std::filesystem::path& path);
// The weights clamped to -200..300 first.
[[nodiscard]] std::vector<std::uint8_t> write(const BlackWhiteAdjustment& black_white);
// Replaces the file atomically; an existing file is untouched on failure.
void write_file(const std::filesystem::path& path, const BlackWhiteAdjustment& black_white);

}  // namespace velmor::blw
