/*
 * Checks the four readers that fetch one named parameter from an invocation. Every case stores at
 * most one value under "key" and passes it through all four, so a row shows which readers accept
 * that kind and which fall back.
 */
#include "filters/filter_parameter_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace velmor {
namespace {

// Stores the value without a registry, so nothing has clamped or converted it before the readers
// see it.
FilterInvocation with(FilterParameterValue value) {
    FilterInvocation invocation;
    invocation.parameters.emplace("key", std::move(value));
    return invocation;
}

TEST(FilterParameterReading, FallsBackOnEveryOtherKind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::optional<FilterParameterValue> value;  // none: absent
        int value_as_int;
        double value_as_number;
        std::string value_as_option;
        bool value_as_boolean;
    };
    // An integer that does not fit an int falls back instead of wrapping, yet filter_number still
    // returns it: 2^31 reads as −1 and as 2147483648.0. Empty text counts as present and is
    // returned as it is.
    const Case cases[] = {
        {"absent", std::nullopt, -1, -1.5, "fallback", false},
        {"integer", std::int64_t{42}, 42, 42.0, "fallback", false},
        {"integer at INT_MIN", std::int64_t{INT_MIN}, INT_MIN, double{INT_MIN}, "fallback", false},
        {"integer beyond 32 bits", std::int64_t{1} << 31, -1, 2147483648.0, "fallback", false},
        {"integer below 32 bits", std::int64_t{INT_MIN} - 1, -1, -2147483649.0, "fallback", false},
        {"real", 3.0, -1, 3.0, "fallback", false},  // a real is never read as an integer
        {"NaN", nan, -1, -1.5, "fallback", false},
        {"infinity", -inf, -1, -1.5, "fallback", false},
        {"true", true, -1, -1.5, "fallback", true},
        {"false", false, -1, -1.5, "fallback", false},
        {"text", std::string("hard"), -1, -1.5, "hard", false},
        {"empty text", std::string(), -1, -1.5, "", false},
    };
    for (const Case& c : cases) {
        const FilterInvocation invocation = c.value ? with(*c.value) : FilterInvocation{};
        EXPECT_EQ(filter_value(invocation, "key", -1), c.value_as_int) << c.what;
        EXPECT_EQ(filter_number(invocation, "key", -1.5), c.value_as_number) << c.what;
        EXPECT_EQ(filter_option(invocation, "key", "fallback"), c.value_as_option) << c.what;
        // This reader takes no fallback: anything but a stored true reads as false, the integer 42
        // included.
        EXPECT_EQ(filter_boolean(invocation, "key"), c.value_as_boolean) << c.what;
        // Names match whole.
        EXPECT_EQ(filter_value(invocation, "Key", -1), -1) << c.what;
        // A prefix of a stored name must miss, just as a name in other case does.
        EXPECT_EQ(filter_option(invocation, "ke", "fallback"), "fallback") << c.what;
    }
}

}  // namespace
}  // namespace velmor
