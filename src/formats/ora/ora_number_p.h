#pragma once

// The one reading of numbers in stack.xml, shared by the reader and by the
// writer's shortest round-trip texts.

#include <cmath>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace velmor::ora::detail {

struct Number {
    double value = 0.0;
    bool ok = false;
};

// A stream in the classic locale: leading blanks skipped, "." as the decimal
// point, trailing text ignored; failures and non-finite values are refused.
[[nodiscard]] inline Number parse_number(std::string_view text) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    if (in.fail() || !std::isfinite(value)) {
        return {};
    }
    return {value, true};
}

}  // namespace velmor::ora::detail
