#pragma once

#include "formats/format_registry.h"

namespace velmor {

// Registers the 23 built-in handlers in their fixed order (without clearing
// or de-duplicating what is already there).
void register_builtin_formats(FormatRegistry& registry);

// The process-wide registry, filled once on first use from any thread and
// never changed afterwards.
[[nodiscard]] const FormatRegistry& builtin_format_registry();

}  // namespace velmor
