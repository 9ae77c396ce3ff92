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

// The most a run's own values (the strings, arrays, objects and array
// buffers it makes itself, outside the editor's members) may grow the
// process by: 1536 MiB, or script_heap_limit_bytes when lower. The engine's
// strings wrap around to a wrong length past 2^31 characters, and it builds
// one that long only from one of 2^30 characters (2 GiB) made first: the
// line lies far enough below that a run is stopped while that one is made.
[[nodiscard]] std::int64_t script_value_limit_bytes();

// How much a run's own values grew the process, from samples of its
// resident size: the growth between two samples counts when no API call was
// open at either and none began or ended between them (what a member makes
// is the editor's), a fall counts against it. `api_calls` counts the
// outermost API calls' beginnings and ends: odd while one is open.
class ScriptValueGrowth {
public:
    // A new run: nothing grown yet.
    void restart() noexcept;
    // The next sample begins a new span (time between spans is not seen).
    void rebase() noexcept { last_resident_ = -1; }
    void sample(std::int64_t resident, std::uint64_t api_calls) noexcept;
    [[nodiscard]] std::int64_t grown() const noexcept { return grown_; }

private:
    std::int64_t last_resident_ = -1;
    std::uint64_t last_api_calls_ = 0;
    std::int64_t grown_ = 0;
};

// The line a running script took the process past, and the figures at that
// moment; `cause` none while within both.
struct ScriptMemoryTrip {
    // `values`: the run's own values grew past script_value_limit_bytes,
    // `used_bytes` being their growth.
    enum class Cause { none, resident, address_space, values };
    Cause cause = Cause::none;
    std::int64_t used_bytes = -1;   // the resident or mapped size
    std::int64_t limit_bytes = -1;  // script_heap_limit_bytes, or the cap
};

// Whether the process is past script_heap_limit_bytes, or past the cap less
// the reserve, each also grown since `at_start` (64 MiB resident, half the
// reserve mapped) so that a script begun above a line may still free memory.
// `now` is the process's use at this moment.
[[nodiscard]] ScriptMemoryTrip script_memory_trip(const ProcessMemoryUse& at_start, const ProcessMemoryUse& now);

}  // namespace velmor::ui
