#pragma once

// How much memory a running script may bring the editor to, and which line
// the editor passed when it went beyond. Any thread.

#include <cstdint>

#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

// The resident size a running script may bring the process to: the budget
// for scripts (script_memory_budget_bytes), and under an address-space cap
// no more than half of what the cap leaves beside the reserve, so that the
// limit a message names is one the cap can hold (half, because the engine
// grows its arrays and strings by copying them).
[[nodiscard]] std::int64_t script_heap_limit_bytes();

// The line a running script took the process past, and the figures at that
// moment; `cause` none while within both.
struct ScriptMemoryTrip {
    enum class Cause { none, resident, address_space };
    Cause cause = Cause::none;
    std::int64_t used_bytes = -1;   // the resident or mapped size
    std::int64_t limit_bytes = -1;  // script_heap_limit_bytes, or the cap
};

// Whether the process is past script_heap_limit_bytes, or past the cap less
// the reserve, each also grown since `at_start` (64 MiB resident, half the
// reserve mapped) so that a script begun above a line may still free memory.
[[nodiscard]] ScriptMemoryTrip script_memory_trip(const ProcessMemoryUse& at_start);

}  // namespace velmor::ui
