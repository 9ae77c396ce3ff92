#pragma once

#include <string>
#include <string_view>

namespace velmor::gegl_host {

// What decides whether a run may use an operation.
struct OperationTraits {
    std::string name;
    std::string categories;  // GEGL's form, entries joined by ":"
    bool input = false;
    bool aux = false;
    bool output = false;
    bool path_property = false;  // a file-path or URI property
};

// Only filters run: an operation with an "output" pad and either an "input"
// pad without an "aux" pad or the category "render", none of the categories
// "input", "output" and "hidden", no file-path or URI property, and not
// "gegl:gegl" (a graph in text). Nothing a run is asked can then read or
// write a file.
[[nodiscard]] bool operation_allowed(const OperationTraits& traits);

// True for the GLib parameter types of file paths and URIs.
[[nodiscard]] bool is_path_spec_type(const char* type_name) noexcept;

}  // namespace velmor::gegl_host
