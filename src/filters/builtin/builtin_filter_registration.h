#pragma once

// Fills a registry with the 57 built-in filters in their menu order: each
// with its display name, its catalog and the default apply function that
// FilterRegistry::apply(id, pixels) runs with fixed settings and no progress.

#include "filters/filter_registry.h"

namespace velmor {

// Registers every built-in filter; throws what register_filter throws (a
// second call fails on the first id, "Filter identifier is already
// registered", and adds nothing).
void register_builtin_filters(FilterRegistry& registry);

}  // namespace velmor
