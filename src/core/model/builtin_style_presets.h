#pragma once

// The 39 layer styles the program ships: twenty lettering styles in "Text",
// six everyday effects in "Basics" and thirteen material looks in
// "Materials", each with a fixed uuid so that the style library can tell
// whether a built-in style is present and compare it with its recipe. The
// table is built once (thread-safe) and only read; recipes keep no state.
// Any thread may call these functions.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/model/layer_style.h"

namespace velmor {

struct BuiltinStylePreset {
    const char* uuid = nullptr;    // 36 lowercase characters
    const char* name = nullptr;    // English display name
    const char* folder = nullptr;  // English: "Text", "Basics" or "Materials"
    std::int32_t generation = 1;   // the version of the set that introduced the style
};

// The newest generation of the built-in set.
inline constexpr std::int32_t kBuiltinStylePresetsVersion = 2;

[[nodiscard]] std::span<const BuiltinStylePreset> builtin_style_presets();
// Exact, case-sensitive match; null when no row has the uuid.
[[nodiscard]] const BuiltinStylePreset* find_builtin_style_preset(std::string_view uuid);
// A fresh value of the row's recipe; a default style for an unknown uuid.
[[nodiscard]] LayerStyle builtin_style_preset_style(std::string_view uuid);

}  // namespace velmor
