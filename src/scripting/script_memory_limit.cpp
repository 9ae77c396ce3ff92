/*
 * Works out how much memory a script run may use and tells when the process has gone past it. The
 * limits are computed anew on each call from the script budget and the address-space cap.
 * script_memory_trip compares two readings of the process with them, while ScriptValueGrowth keeps
 * a running sum between samples.
 */
#include "scripting/script_memory_limit.h"

#include <algorithm>

namespace velmor::ui {

namespace {

constexpr std::int64_t kMebibyte = std::int64_t{1} << 20;
constexpr std::int64_t kResidentGrowth = 64 * kMebibyte;
constexpr std::int64_t kValueLimit = 1536 * kMebibyte;

}  // namespace

std::int64_t script_value_limit_bytes() { return std::min(kValueLimit, script_heap_limit_bytes()); }

void ScriptValueGrowth::restart() noexcept {
    last_resident_ = -1;
    grown_ = 0;
}

void ScriptValueGrowth::sample(std::int64_t resident, std::uint64_t api_calls) noexcept {
    if (resident < 0) {
        last_resident_ = -1;
        return;
    }
    // An even, unchanged count means no API call ran in the span: samples at 4 and 4 count, 4 and
    // 6 or 5 and 5 do not. The sum stops at zero, so 20 MiB grown and then 30 freed leaves 0.
    if (last_resident_ >= 0 && api_calls == last_api_calls_ && api_calls % 2 == 0) {
        grown_ = std::max<std::int64_t>(grown_ + (resident - last_resident_), 0);
    }
    last_resident_ = resident;
    last_api_calls_ = api_calls;
}

std::int64_t script_heap_limit_bytes() {
    const std::int64_t budget = script_memory_budget_bytes();
    const std::int64_t cap = address_space_limit_bytes();
    if (cap <= 0) {
        return budget;
    }
    // With a cap of 4096 MiB and a reserve of 1024, the limit is at most 1536 MiB; a reserve above
    // the cap gives 0, not a negative limit.
    return std::min(budget, std::max<std::int64_t>(cap - script_address_space_reserve_bytes(), 0) / 2);
}

ScriptMemoryTrip script_memory_trip(const ProcessMemoryUse& at_start, const ProcessMemoryUse& now) {
    const std::int64_t limit = script_heap_limit_bytes();
    // Tested first, so a process past both lines is reported as resident.
    if (now.resident >= 0 && now.resident > limit && now.resident > at_start.resident + kResidentGrowth) {
        return {ScriptMemoryTrip::Cause::resident, now.resident, limit};
    }
    const std::int64_t cap = address_space_limit_bytes();
    if (cap <= 0 || now.mapped < 0) {
        return {};
    }
    const std::int64_t reserve = script_address_space_reserve_bytes();
    if (now.mapped > cap - reserve && now.mapped > at_start.mapped + reserve / 2) {
        return {ScriptMemoryTrip::Cause::address_space, now.mapped, cap};
    }
    return {};
}

}  // namespace velmor::ui
