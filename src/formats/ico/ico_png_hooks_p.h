#pragma once

#include "formats/ico/ico_codec.h"

namespace velmor::ico {

// The hooks as set_png_codec left them; null when none is installed.
[[nodiscard]] PngDecoder installed_png_decoder() noexcept;
[[nodiscard]] PngEncoder installed_png_encoder() noexcept;

inline constexpr const char* kHotspotKey = "velmor.cursor_hotspot";

}  // namespace velmor::ico
