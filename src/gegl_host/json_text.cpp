/*
 * Turns C strings and doubles into JSON text and looks up translations, as pieces for the listing
 * code to join.
 */
#include "gegl_host/json_text.h"

#include "gegl_host/gegl_api.h"

#include <charconv>
#include <cstdio>

namespace velmor::gegl_host {

std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        // Where char is signed, UTF-8 bytes would be negative and fall into the control character
        // branch without this cast.
        const auto byte = static_cast<unsigned char>(*p);
        switch (byte) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte < 32) {
                char escape[7];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                out += escape;
            } else {
                out += static_cast<char>(byte);
            }
        }
    }
    out += '"';
    return out;
}

const char* translate(const char* text) {
    // gettext answers an empty text with the catalogue's header, so an empty text must not reach
    // it.
    if (text == nullptr || *text == '\0' || api.dgettext == nullptr) {
        return text;
    }
    return api.dgettext("gegl-0.4", text);
}

std::string number_text(double value) {
    char digits[64];
    // Seventeen significant digits let a double be read back exactly: 0.1 becomes
    // 0.10000000000000001. No terminator is written, hence the end pointer below.
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
    return std::string(digits, result.ptr);
}

}  // namespace velmor::gegl_host
