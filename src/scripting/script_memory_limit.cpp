#include "scripting/script_memory_limit.h"

#include <algorithm>

namespace velmor::ui {

namespace {

constexpr std::int64_t kMebibyte = std::int64_t{1} << 20;
constexpr std::int64_t kResidentGrowth = 64 * kMebibyte;

}  // namespace

std::int64_t script_heap_limit_bytes() {
    const std::int64_t budget = script_memory_budget_bytes();
    const std::int64_t cap = address_space_limit_bytes();
    if (cap <= 0) {
        return budget;
    }
    return std::min(budget, std::max<std::int64_t>(cap - script_address_space_reserve_bytes(), 0) / 2);
}

ScriptMemoryTrip script_memory_trip(const ProcessMemoryUse& at_start) {
    const ProcessMemoryUse now = current_process_memory_use();
    const std::int64_t limit = script_heap_limit_bytes();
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
