/*
 * Converts number text with std::from_chars, which ignores the locale and reports failure by error
 * code instead of throwing. The integer parser accepts only a full match, whereas the real parser
 * takes the longest prefix and always returns some double. When a real is out of range, the
 * matched text is examined to choose between an infinity and 0.
 */
#include "formats/pdf/pdf_number_text_p.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace velmor::pdf::detail {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Whether a matched real that does not fit a double is too large (rather
// than too small): its first significant digit stands left of the point
// once the exponent is applied.
bool overflows(std::string_view matched) noexcept {
    std::size_t i = 0;
    if (i < matched.size() && matched[i] == '-') {
        ++i;
    }
    // Position of the first significant digit relative to the point: 3 for "100", -2 for "0.001".
    // With the exponent added, "1e400" gives 401 and overflows, and "0.001e-400" gives -402 and
    // does not.
    std::int64_t magnitude = 0;
    bool significant = false;
    for (; i < matched.size() && is_digit(matched[i]); ++i) {
        if (significant || matched[i] != '0') {
            significant = true;
            ++magnitude;
        }
    }
    if (i < matched.size() && matched[i] == '.') {
        for (++i; i < matched.size() && is_digit(matched[i]); ++i) {
            if (!significant) {
                if (matched[i] != '0') {
                    significant = true;
                } else {
                    --magnitude;
                }
            }
        }
    }
    if (i < matched.size() && (matched[i] == 'e' || matched[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < matched.size() && (matched[i] == '+' || matched[i] == '-')) {
            negative = matched[i] == '-';
            ++i;
        }
        std::int64_t exponent = 0;
        for (; i < matched.size() && is_digit(matched[i]); ++i) {
            // Stops accumulating once the value reaches a thousand million, so a very long
            // exponent cannot overflow the 64-bit integer and its sign still decides.
            if (exponent < 1'000'000'000) {
                exponent = exponent * 10 + (matched[i] - '0');
            }
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

}  // namespace

std::optional<std::int64_t> parse_whole_integer(std::string_view text) noexcept {
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // Trailing characters and values beyond 64 bits both give no value.
    if (error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

double parse_real_prefix(std::string_view text) noexcept {
    // The C conversion takes a leading "+"; from_chars does not.
    if (text.size() >= 2 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves `value` untouched here, but `ptr` still marks the end of the matched text.
    if (error == std::errc::result_out_of_range) {
        const std::string_view matched(text.data(), static_cast<std::size_t>(ptr - text.data()));
        if (!overflows(matched)) {
            return 0;
        }
        const double infinity = std::numeric_limits<double>::infinity();
        // The sign comes from the text: "-1e400" gives negative infinity.
        return !matched.empty() && matched.front() == '-' ? -infinity : infinity;
    }
    return error == std::errc() ? value : 0;
}

}  // namespace velmor::pdf::detail
