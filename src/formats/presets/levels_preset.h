#pragma once

// Levels preset files (".alv"): exactly the bytes of the PSD levels
// adjustment payload, so a preset and a levels layer's block are
// interchangeable.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/adjust/adjustment_settings.h"

namespace velmor::alv {

// The record shown for the composite channel. Throws std::runtime_error
// "The preset file is damaged or unsupported" for a payload the PSD reader refuses.
[[nodiscard]] LevelsAdjustment read(std::span<const std::uint8_t> bytes);
// Throws "Could not open the preset file", "Could not read the preset file",
// "The preset file is too large" (over 65,536 bytes), or as `read`.
[[nodiscard]] LevelsAdjustment read_file(const std::filesystem::path& path);
[[nodiscard]] std::vector<std::uint8_t> write(const LevelsAdjustment& levels);
// Replaces the file atomically; an existing file is untouched on failure.
void write_file(const std::filesystem::path& path, const LevelsAdjustment& levels);

}  // namespace velmor::alv

namespace velmor::presets {

// The bytes of a payload preset file (at most 65,536), or the messages above.
[[nodiscard]] std::vector<std::uint8_t> read_preset_bytes(const std::filesystem::path& path);

}  // namespace velmor::presets
