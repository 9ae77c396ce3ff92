#pragma once

#include <cstdint>

namespace velmor {

// Threads that parallel pixel work may use: the hardware count (1 when it
// reports fewer than 2), or "VELMOR_RENDER_THREADS" when that holds a positive
// whole number (capped at 256). Computed once; later changes to the
// environment have no effect. Never throws.
[[nodiscard]] int hardware_worker_threads() noexcept;

// The band count that a fan-out site may use for `requested`; every site
// passes its wish through here. Returns the request unchanged.
[[nodiscard]] int max_blocking_fanout_workers(int requested) noexcept;

// The fan-out budget for the calling thread, combining the process-wide and
// the thread's own value; negative means no limit.
[[nodiscard]] int current_blocking_fanout_budget() noexcept;

// The largest int: no pool of pre-started workers is kept.
[[nodiscard]] int idle_prespawned_pool_workers() noexcept;

// Sets the process-wide budget for its lifetime (a negative budget changes
// nothing). Scopes end in the reverse order of their construction.
class BlockingFanoutBudgetScope {
public:
    explicit BlockingFanoutBudgetScope(int budget) noexcept;
    ~BlockingFanoutBudgetScope();
    BlockingFanoutBudgetScope(const BlockingFanoutBudgetScope&) = delete;
    BlockingFanoutBudgetScope& operator=(const BlockingFanoutBudgetScope&) = delete;

private:
    std::int32_t previous = -1;
    bool active = false;
};

// Narrows the calling thread's budget for its lifetime (never widens it).
class ThreadFanoutBudgetScope {
public:
    explicit ThreadFanoutBudgetScope(int budget) noexcept;
    ~ThreadFanoutBudgetScope();
    ThreadFanoutBudgetScope(const ThreadFanoutBudgetScope&) = delete;
    ThreadFanoutBudgetScope& operator=(const ThreadFanoutBudgetScope&) = delete;

private:
    std::int32_t previous;
};

namespace detail {
// The worker-count rules on given inputs, for tests and for the cached value.
[[nodiscard]] int worker_count_from(unsigned hardware_threads, const char* variable_value) noexcept;
}  // namespace detail

}  // namespace velmor
