#pragma once

// The thirteen fixed palettes of classic platforms and pixel-art sets that the
// colour picker, the Palette panel and the indexed conversion offer, in the
// order they are listed. Every record and its colours are immutable static
// data, safe to read from any thread; no palette repeats a colour.

#include <span>
#include <string_view>

#include "core/model/pixel_format.h"

namespace velmor {

struct BuiltinPalettePreset {
    const char* id;    // stable, lower case: stored in settings and item data
    const char* name;  // display name, untranslated
    std::span<const RgbColor> colors;
};

// All records, in display order.
[[nodiscard]] std::span<const BuiltinPalettePreset> builtin_palette_presets() noexcept;
// The record whose id equals `id` byte for byte; null when none does.
[[nodiscard]] const BuiltinPalettePreset* find_builtin_palette_preset(std::string_view id) noexcept;

}  // namespace velmor
