#pragma once

// The twenty gradients every gradient library starts with and can restore,
// as a fixed table with stable ids. Built once on first use under
// thread-safe initialisation and never changed; any thread may read it.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/color/gradient.h"

namespace velmor {

struct BuiltinGradientPreset {
    const char* uuid;      // fixed lowercase uuid text
    const char* name;      // Latin-1 display name, the translation source
    const char* category;  // Latin-1 folder name, the translation source
    std::int32_t introduced_in;  // the defaults version that first shipped it
    GradientDefinition gradient;  // named "Custom"
};

// The presets in table order.
[[nodiscard]] std::span<const BuiltinGradientPreset> builtin_gradient_presets();

// The preset whose uuid equals `id` exactly (case-sensitive), or null.
[[nodiscard]] const BuiltinGradientPreset* find_builtin_gradient_preset(std::string_view id);

// The defaults version the table holds.
inline constexpr std::int32_t kBuiltinGradientPresetsVersion = 1;

}  // namespace velmor
