#pragma once

// What each of the 57 built-in filters is to the rest of the system: its
// category, flags, schema version, parameters, executor and, for some, how
// far its result grows and how far each output pixel reaches. Pure: no state,
// any thread.

#include "filters/filter_types.h"

#include <span>
#include <string_view>
#include <vector>

namespace velmor {

// The 57 built-in ids in registration order.
[[nodiscard]] std::span<const std::string_view> builtin_filter_ids() noexcept;

// The catalog of a built-in id (matched whole, byte for byte), built afresh
// and equal on every call. Any other id gives the empty record: category 0,
// both flags false, schema version 1, no parameters and no functions, which
// a registry treats as uncatalogued. Never throws but for memory exhaustion.
// The margin and support functions read their parameters with fallbacks, so
// they stay defined for any invocation.
[[nodiscard]] FilterCatalogMetadata builtin_filter_catalog(std::string_view id);

// The metadata every built-in filter starts from: the category, the flag and
// the parameters, schema version 1, the built-in executor, the canvas flag
// clear and no margin or support function.
[[nodiscard]] FilterCatalogMetadata catalog_metadata(FilterCategory category, bool adjustment_only,
                                                     std::vector<FilterParameterDefinition> parameters);

}  // namespace velmor
