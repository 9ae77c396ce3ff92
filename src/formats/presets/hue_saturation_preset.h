#pragma once

// Hue/Saturation preset files (".ahu"): exactly the bytes of the PSD
// hue/saturation adjustment payload, written fresh (136 bytes).

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/adjust/adjustment_settings.h"

namespace velmor::ahu {

// Throws std::runtime_error "The preset file is damaged or unsupported" for a
// payload the PSD reader refuses.
[[nodiscard]] HueSaturationAdjustment read(std::span<const std::uint8_t> bytes);
// Throws "Could not open the preset file", "Could not read the preset file",
// "The preset file is too large" (over 65,536 bytes), or as `read`.
[[nodiscard]] HueSaturationAdjustment read_file(const std::filesystem::path& path);
[[nodiscard]] std::vector<std::uint8_t> write(const HueSaturationAdjustment& hue);
// Replaces the file atomically; an existing file is untouched on failure.
void write_file(const std::filesystem::path& path, const HueSaturationAdjustment& hue);

}  // namespace velmor::ahu
