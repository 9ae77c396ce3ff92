#pragma once

// Exact integer helpers of the integer kernels.

#include <cstdint>

namespace velmor::kernel_detail {

// ⌊a / b⌋ for b ≠ 0, rounding towards minus infinity whatever the signs.
template <typename T>
[[nodiscard]] constexpr std::int64_t floor_div(T a, std::int64_t b) noexcept {
    T q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) {
        --q;
    }
    return static_cast<std::int64_t>(q);
}

}  // namespace velmor::kernel_detail
