#pragma once

// The patterns that need no file: twelve tiles generated from code and twenty
// photo textures shipped as PNG resources, each under a fixed id so that
// styles, documents and pattern libraries find them on any machine. Constant
// tables and stateless functions: any thread may call them at any time.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"

namespace velmor {

struct BuiltinPatternPreset {
    std::string_view id;    // fixed lowercase 36-character uuid text
    std::string_view name;  // English display name
};

struct PhotoPatternPreset {
    std::string_view id;
    std::string_view name;
    std::string_view resource_file;  // under ":/velmor/textures/"
    std::int32_t introduced_in;      // the factory set's version that brought it
};

// The twelve generated presets and the twenty photo presets, in table order.
[[nodiscard]] std::span<const BuiltinPatternPreset> builtin_pattern_presets() noexcept;
[[nodiscard]] std::span<const PhotoPatternPreset> photo_pattern_presets() noexcept;

// The row whose id equals `id` byte for byte (case-sensitive), or null.
[[nodiscard]] const BuiltinPatternPreset* find_builtin_pattern_preset(std::string_view id) noexcept;
[[nodiscard]] const PhotoPatternPreset* find_photo_pattern_preset(std::string_view id) noexcept;

// The generated preset's opaque RGBA 8-bit tile, made anew on every call and
// the same bytes every time; an empty RGB buffer for any other id.
[[nodiscard]] PixelBuffer generate_builtin_pattern_tile(std::string_view id);

// The generated preset as a pattern of origin 1; for any other id a record
// with empty id, name and tile.
[[nodiscard]] PatternResource builtin_pattern_resource(std::string_view id);

}  // namespace velmor
