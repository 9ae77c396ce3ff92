#pragma once

#include "filters/filter_types.h"

#include <string_view>
#include <vector>

namespace velmor {

// The parameter definitions of a built-in filter in dialog order, built
// afresh on every call: names, labels, control object names, kinds, defaults,
// ranges, steps, units, presentations, slider ranges and options. Empty for
// the filters without parameters and for any id that is not a built-in one
// (matched whole, byte for byte). Never throws but for memory exhaustion.
[[nodiscard]] std::vector<FilterParameterDefinition> builtin_filter_parameters(std::string_view id);

}  // namespace velmor
