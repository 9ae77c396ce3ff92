#pragma once

// The value of one hexadecimal digit of stored or typed text, of either case,
// read without the process locale.

#include <QChar>

#include <optional>

namespace velmor::ui {

[[nodiscard]] inline std::optional<int> hex_digit_value(QChar c) noexcept {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return std::nullopt;
}

}  // namespace velmor::ui
