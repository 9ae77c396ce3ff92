#pragma once

// The 20 built-in looks: named recipes of built-in filters, authored for an
// image whose longest side is 4000 pixels. Fixed data, built once on first
// use and shared by every thread.

#include <optional>
#include <string_view>
#include <vector>

#include "filters/filter_registry.h"
#include "filters/filter_types.h"

namespace velmor {

struct BuiltinFilterLook {
    std::string_view id;  // "velmor.looks." + key
    std::string_view name;
    std::string_view description;
    // Every step holds the full, normalized parameter set of its filter.
    FilterRecipe recipe;
};

[[nodiscard]] const std::vector<BuiltinFilterLook>& builtin_filter_looks();
// Exact, case-sensitive match; null for any other text.
[[nodiscard]] const BuiltinFilterLook* find_builtin_filter_look(std::string_view id);
// The look's recipe scaled by the longest side / 4000; none for an empty
// image or a recipe the registry cannot scale.
[[nodiscard]] std::optional<FilterRecipe> builtin_look_recipe_for_size(const FilterRegistry& registry,
                                                                       const BuiltinFilterLook& look, int width,
                                                                       int height);

}  // namespace velmor
