/*
 * Decides from an operation's pads, categories and path properties whether a run may use it.
 * Refusals are tested first, so "render:hidden" is refused although it contains "render".
 */
#include "gegl_host/operation_policy.h"

#include <cstring>

namespace velmor::gegl_host {

namespace {

bool has_category(std::string_view categories, std::string_view wanted) {
    while (true) {
        const std::size_t colon = categories.find(':');
        // Whole entries are compared: "input" is found in "blur:input" but not in "inputs".
        // Without a colon, substr takes all that remains, which covers the last entry.
        if (categories.substr(0, colon) == wanted) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        categories.remove_prefix(colon + 1);
    }
}

}  // namespace

bool is_path_spec_type(const char* type_name) noexcept {
    return type_name != nullptr &&
           (std::strcmp(type_name, "GeglParamFilePath") == 0 || std::strcmp(type_name, "GeglParamUri") == 0);
}

bool operation_allowed(const OperationTraits& traits) {
    if (traits.name == "gegl:gegl" || !traits.output || traits.path_property) {
        return false;
    }
    for (const char* refused : {"input", "output", "hidden"}) {
        if (has_category(traits.categories, refused)) {
            return false;
        }
    }
    return (traits.input && !traits.aux) || has_category(traits.categories, "render");
}

}  // namespace velmor::gegl_host
