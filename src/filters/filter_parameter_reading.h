#pragma once

// Reading one parameter of an invocation with a fallback: what executors and
// catalog functions use, so that a value of the wrong kind never throws.

#include "filters/filter_types.h"

#include <string>
#include <string_view>

namespace velmor {

// The value when it holds an integer that fits 32 bits; otherwise (absent,
// another kind, a real, out of range) the fallback.
[[nodiscard]] int filter_value(const FilterInvocation& invocation, std::string_view key, int fallback) noexcept;
// The value when it holds an integer (converted) or a finite real; otherwise
// the fallback.
[[nodiscard]] double filter_number(const FilterInvocation& invocation, std::string_view key, double fallback) noexcept;
// The text when the value holds text; otherwise the fallback.
[[nodiscard]] std::string filter_option(const FilterInvocation& invocation, std::string_view key,
                                        std::string_view fallback);
// True only when the value holds the boolean true.
[[nodiscard]] bool filter_boolean(const FilterInvocation& invocation, std::string_view key) noexcept;

}  // namespace velmor
