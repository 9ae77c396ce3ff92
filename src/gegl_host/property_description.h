#pragma once

#include <gegl.h>

#include <string>
#include <string_view>

namespace velmor::gegl_host {

// The kind the listing gives a property: "bool", "int", "seed", "uint",
// "enum", "float", "double", "string", "color" or "other".
[[nodiscard]] std::string_view property_kind(GParamSpec* property);

// The name of the GParamSpec's own type ("GeglParamDouble", say), or
// null when GLib gives none.
[[nodiscard]] const char* property_type_name(GParamSpec* property);

// One compact JSON object describing the property: name, label, help,
// unit, axis and role, kind, default, ranges and choices. Takes no
// ownership and releases nothing.
[[nodiscard]] std::string describe_property(GParamSpec* property);

}  // namespace velmor::gegl_host
