#pragma once

#include <string>

namespace velmor::gegl_host {

// A complete JSON string literal of a zero-terminated text (null gives "").
// Bytes of 128 and above pass unchanged, so UTF-8 is copied, not checked.
[[nodiscard]] std::string json_string(const char* text);

// GEGL's translation of a text in the domain "gegl-0.4"; null stays null,
// and an empty text or a library without gettext gives the text itself.
[[nodiscard]] const char* translate(const char* text);

// "%.17g" of the value, with a decimal point whatever the locale.
[[nodiscard]] std::string number_text(double value);

}  // namespace velmor::gegl_host
