/*
 * Cleans up filter description text and reads the numbers in it. plain_name drops the tags,
 * replaces entities and trims what is left. is_numeric and numeric_value share one C-locale
 * handle, made on first use and kept for the life of the process, so both read a number alike
 * whatever the process locale is. numeric_value reports no failure, which is why is_numeric has to
 * come first.
 */
#include "filters/gmic/gmic_text_p.h"

#include <clocale>
#include <cstdlib>

#include <locale.h>

namespace velmor::gmic::detail {

bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

namespace {

// from must not be empty, or the search would hit the same place for ever. Inserted text is not
// searched again within one call.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
        out.append(text.substr(at, hit - at));
        out.append(to);
    }
    out.append(text.substr(at));
    return out;
}

// strtod in the C locale: Qt's application object may switch the numeric
// locale to one whose decimal point is a comma.
locale_t c_numeric_locale() {
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::string plain_name(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>') {
            in_tag = false;
        } else if (!in_tag) {
            out += c;
        }
    }
    // Entities wait until the tags are gone, so a "<" that came from "&lt;" stays in the name.
    out = replace_all(out, "&amp;", "&");
    out = replace_all(out, "&lt;", "<");
    out = replace_all(out, "&gt;", ">");
    out = replace_all(out, "&quot;", "\"");
    return trimmed(out);
}

bool is_numeric(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    // strtod_l needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    static_cast<void>(strtod_l(copy.c_str(), &end, c_numeric_locale()));
    // "12px" stops the reader after "12" and fails here, as does a text of blanks, where nothing
    // is converted.
    return end == copy.c_str() + copy.size();
}

double numeric_value(std::string_view text) {
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c_numeric_locale());
}

}  // namespace velmor::gmic::detail
