#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The value-text helpers the parameter panel and its controls share.
namespace velmor::ui::gmic_values {

// Fixed notation with the decimals, trailing zeros and then a trailing point
// dropped; "-0" becomes "0". A text without a point keeps its zeros.
[[nodiscard]] std::string number_text(double value, int decimals);
[[nodiscard]] std::string to_gmic(const QString& text);
// Split at every ","; empty parts stay.
[[nodiscard]] QStringList value_parts(const std::string& value);
// Undoes quoted_text_value: the surrounding quotes go, "\\n", "\\r", "\\t" and
// "\\xHH" give the bytes they stand for and any other backslash takes the next
// inner byte literally; a text without surrounding quotes is taken whole.
[[nodiscard]] QString unquoted_text(const std::string& value);
// QString::toDouble of the UTF-8 text: always a point, 0 for no number.
[[nodiscard]] double number_of(const QString& text);

}  // namespace velmor::ui::gmic_values
