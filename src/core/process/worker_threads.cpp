/*
 * Works out how many threads parallel work may use and how far a fan-out may spread. The thread
 * count is computed once from the hardware and the environment. Two budgets, an atomic one for the
 * process and one per thread, are set and restored by scope objects; a negative value means no
 * limit, and the smaller wins when both are set.
 */
#include "core/process/worker_threads.h"

#include "core/process/environment.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

namespace velmor {

namespace {

std::atomic<std::int32_t> blocking_fanout_budget{-1};
thread_local std::int32_t thread_fanout_budget = -1;

constexpr long max_variable_threads = 256;

}  // namespace

namespace detail {

int worker_count_from(unsigned hardware_threads, const char* variable_value) noexcept {
    const int base = hardware_threads < 2
                         ? 1
                         : static_cast<int>(hardware_threads > static_cast<unsigned>(INT_MAX)
                                                ? INT_MAX
                                                : hardware_threads);
    if (variable_value == nullptr) {
        return base;
    }
    // strtol semantics: leading blanks and one sign, stop at the first non-digit.
    char* end = nullptr;
    // strtol sets errno only on failure, so an old ERANGE would otherwise look like an overflow of
    // this value.
    errno = 0;
    const long parsed = std::strtol(variable_value, &end, 10);
    // "8x" gives 8 and "9999" gives 256, while "x8", "0" and "-2" fall back to the hardware count.
    if (end == variable_value || parsed <= 0) {
        return base;
    }
    if (errno == ERANGE || parsed > max_variable_threads) {
        return static_cast<int>(max_variable_threads);
    }
    return static_cast<int>(parsed);
}

}  // namespace detail

int hardware_worker_threads() noexcept {
    static const int count = [] {
        const auto variable = environment_variable("VELMOR_RENDER_THREADS");
        return detail::worker_count_from(std::thread::hardware_concurrency(),
                                         variable ? variable->c_str() : nullptr);
    }();
    return count;
}

int max_blocking_fanout_workers(int requested) noexcept {
    return requested;
}

int current_blocking_fanout_budget() noexcept {
    const std::int32_t global = blocking_fanout_budget.load();
    const std::int32_t local = thread_fanout_budget;
    if (global < 0) {
        return local;
    }
    if (local < 0) {
        return global;
    }
    return global < local ? global : local;
}

int idle_prespawned_pool_workers() noexcept {
    return INT_MAX;
}

BlockingFanoutBudgetScope::BlockingFanoutBudgetScope(int budget) noexcept {
    if (budget < 0) {
        return;
    }
    // An inner scope replaces the outer budget, even with a larger one, and hands the old value
    // back at its end.
    previous = blocking_fanout_budget.exchange(budget);
    active = true;
}

BlockingFanoutBudgetScope::~BlockingFanoutBudgetScope() {
    if (active) {
        blocking_fanout_budget.store(previous);
    }
}

ThreadFanoutBudgetScope::ThreadFanoutBudgetScope(int budget) noexcept : previous(thread_fanout_budget) {
    // With 4 in force, a budget of 6 leaves 4 and a budget of 2 gives 2; a thread without a limit
    // takes any budget that is not negative.
    if (budget >= 0 && (thread_fanout_budget < 0 || thread_fanout_budget > budget)) {
        thread_fanout_budget = budget;
    }
}

ThreadFanoutBudgetScope::~ThreadFanoutBudgetScope() {
    thread_fanout_budget = previous;
}

}  // namespace velmor
