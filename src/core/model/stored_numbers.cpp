/*
 * Turns numbers into text and back without the locale, so stored values read the same on every
 * machine. The readers skip leading white space, take one optional sign and stop at the first
 * character that cannot continue the number. Those taking the view by reference move it past what
 * they read, so repeated calls walk a list; on failure they leave it untouched. Values out of
 * range saturate instead of failing.
 */
#include "core/model/stored_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace velmor {

namespace {

[[nodiscard]] bool is_c_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

[[nodiscard]] std::string_view without_leading_space(std::string_view text) noexcept {
    while (!text.empty() && is_c_space(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// from_chars reports both overflow and underflow as out of range; an
// exponent with a minus sign is the underflow.
[[nodiscard]] bool out_of_range_is_underflow(std::string_view number) noexcept {
    // "1e-400" counts as underflow and "1e400" as overflow.
    const std::size_t e = number.find_first_of("eE");
    return e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
}

}  // namespace

void append_general_number(std::string& out, double value) {
    // Seventeen significant digits bring any finite double back exactly, so 0.1 becomes
    // "0.10000000000000001". The longest result, such as "-1.7976931348623157e+308", has 24
    // characters, so the buffer cannot run out and the error code needs no check.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, result.ptr);
}

std::string general_number_text(double value) {
    std::string out;
    append_general_number(out, value);
    return out;
}

std::optional<double> read_leading_double(std::string_view& text) noexcept {
    std::string_view rest = without_leading_space(text);
    bool negative = false;
    // from_chars accepts a minus but not a plus, so the sign is taken off here and applied at the
    // end.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // Without this test from_chars would take a second minus itself, and "+-5" would read as -5.
    if (rest.empty() || rest.front() == '+' || rest.front() == '-') {
        return std::nullopt;
    }
    double value = 0.0;
    const char* first = rest.data();
    const char* last = rest.data() + rest.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) {
        return std::nullopt;
    }
    if (result.ec == std::errc::result_out_of_range) {
        value = out_of_range_is_underflow(std::string_view(first, static_cast<std::size_t>(result.ptr - first)))
                    ? 0.0
                    : std::numeric_limits<double>::infinity();
    }
    // From "1.5 2" this leaves " 2" for the next call.
    text = std::string_view(result.ptr, static_cast<std::size_t>(last - result.ptr));
    return negative ? -value : value;
}

std::optional<std::int64_t> read_leading_integer(std::string_view text) noexcept {
    // The view is a local copy, so the caller's text does not advance.
    return consume_leading_integer(text);
}

std::optional<std::int64_t> consume_leading_integer(std::string_view& input) noexcept {
    std::string_view text = without_leading_space(input);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;  // kept negative so that the minimum fits
    bool saturated = false;
    std::size_t used = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        ++used;
        const int digit = c - '0';
        if (!saturated) {
            // Tests before multiplying, as signed overflow is undefined. With value at
            // -922337203685477580, a next digit of 8 gives exactly the minimum, while 9 makes the
            // bound -922337203685477579 and saturates.
            if (value < (kMin + digit) / 10) {
                saturated = true;
            } else {
                value = value * 10 - digit;
            }
        }
    }
    // Digits after saturation were counted too, so the whole run is consumed and no tail is left
    // to be read as another number.
    input = text.substr(used);
    if (saturated) {
        return negative ? kMin : kMax;
    }
    if (negative) {
        return value;
    }
    // The minimum has no positive counterpart, so "9223372036854775808" gives the maximum instead
    // of overflowing on negation.
    return value == kMin ? kMax : -value;
}

std::optional<std::int32_t> read_leading_int32(std::string_view text) noexcept {
    const std::optional<std::int64_t> value = read_leading_integer(text);
    if (!value) {
        return std::nullopt;
    }
    // Clamping comes before the cast so that "3000000000" gives 2147483647 rather than wrapping to
    // a negative number.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(*value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace velmor
