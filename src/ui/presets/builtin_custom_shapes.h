#pragma once

// The 17 default custom shapes defined in code, each in the unit square
// (x right, y down). They are not library entries by themselves: a default
// restore copies them into the library folder, and the library and scripts
// look an id up here when no stored entry has it. Immutable once built;
// safe on any thread.

#include <string_view>
#include <vector>

#include "core/vector/vector_path.h"

namespace velmor::ui {

struct BuiltinCustomShape {
    const char* id;      // "shape.builtin." and a lower-case name
    const char* name;    // English; shown through translate_data_text
    const char* folder;  // "Arrows" or "Symbols"
    VectorPath path;
    int version = 1;  // the defaults version that introduced the shape
};

// Built once on the first call; the same table for the life of the process.
[[nodiscard]] const std::vector<BuiltinCustomShape>& builtin_custom_shapes();
// The row whose id equals `id` exactly, or null.
[[nodiscard]] const BuiltinCustomShape* find_builtin_custom_shape(std::string_view id);

}  // namespace velmor::ui
