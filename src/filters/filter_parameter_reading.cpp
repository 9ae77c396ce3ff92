/*
 * Looks up one named parameter of an invocation and returns it only if it holds the kind the
 * caller asked for. All four readers share one lookup, and absent or unsuitable values end in the
 * caller's fallback, or in false for booleans.
 */
#include "filters/filter_parameter_reading.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace velmor {

namespace {

// The pointer refers into the invocation's own parameters, so it must not outlive that entry.
const FilterParameterValue* find_value(const FilterInvocation& invocation, std::string_view key) noexcept {
    const auto found = invocation.parameters.find(key);
    return found == invocation.parameters.end() ? nullptr : &found->second;
}

}  // namespace

int filter_value(const FilterInvocation& invocation, std::string_view key, int fallback) noexcept {
    const FilterParameterValue* value = find_value(invocation, key);
    const auto* integer = value != nullptr ? std::get_if<std::int64_t>(value) : nullptr;
    // The range is checked in 64 bits before the cast, so 3000000000 yields the fallback and not a
    // wrapped number.
    if (integer == nullptr || *integer < INT_MIN || *integer > INT_MAX) {
        return fallback;
    }
    return static_cast<int>(*integer);
}

double filter_number(const FilterInvocation& invocation, std::string_view key, double fallback) noexcept {
    const FilterParameterValue* value = find_value(invocation, key);
    if (value == nullptr) {
        return fallback;
    }
    if (const auto* integer = std::get_if<std::int64_t>(value)) {
        return static_cast<double>(*integer);
    }
    // NaN and infinities are treated like a missing value.
    if (const auto* real = std::get_if<double>(value); real != nullptr && std::isfinite(*real)) {
        return *real;
    }
    return fallback;
}

std::string filter_option(const FilterInvocation& invocation, std::string_view key, std::string_view fallback) {
    const FilterParameterValue* value = find_value(invocation, key);
    const auto* text = value != nullptr ? std::get_if<std::string>(value) : nullptr;
    return text != nullptr ? *text : std::string(fallback);
}

bool filter_boolean(const FilterInvocation& invocation, std::string_view key) noexcept {
    const FilterParameterValue* value = find_value(invocation, key);
    // An integer 1 is not a boolean and reads as false.
    const auto* flag = value != nullptr ? std::get_if<bool>(value) : nullptr;
    return flag != nullptr && *flag;
}

}  // namespace velmor
