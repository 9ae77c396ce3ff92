/*
 * Builds the line handed to the interpreter and reads back what it wrote into output image names.
 * On the way out, command_line takes each value only if entry_fits accepts its form and else puts
 * in the default; quoted_text_value makes the text form that quoted_entry checks, so these two
 * must change together. On the way back, parse_output_layer_name picks items out with item_value
 * and leaves unset what it cannot read as a number.
 */
#include "filters/gmic/gmic_command_line.h"

#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_text_p.h"

#include <algorithm>
#include <cmath>

namespace velmor::gmic {

namespace {

using detail::is_numeric;
using detail::numeric_value;
using detail::trimmed;

// The value of the first qualifying "key(" item: the key at the start or behind a
// comma; the value runs to the matching ")" or to the end.
std::optional<std::string_view> item_value(std::string_view name, std::string_view key) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = name.find(key, from);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        const std::size_t open = at + key.size();
        if ((at == 0 || name[at - 1] == ',') && open < name.size() && name[open] == '(') {
            // Depth lets a value hold parentheses of its own: "name(sky (old))" gives "sky (old)".
            // An unclosed item runs to the end, and "mode()" gives an empty value, which is not
            // the same as a missing item.
            int depth = 1;
            std::size_t end = open + 1;
            for (; end < name.size(); ++end) {
                if (name[end] == '(') {
                    ++depth;
                } else if (name[end] == ')' && --depth == 0) {
                    break;
                }
            }
            return name.substr(open + 1, end - open - 1);
        }
        // The key was part of a longer word, such as "name(" in "rename(", so the search goes on
        // one character further.
        from = at + 1;
    }
}

// A number as one argument: what strtod reads whole, without blanks.
bool number_entry(std::string_view entry) {
    // The character test comes on top of is_numeric to shut out commas, blanks, quotes and
    // parentheses, which would be syntax in the command line. Exponents and words such as "inf"
    // still pass.
    return is_numeric(entry) && std::all_of(entry.begin(), entry.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
                      c == '-' || c == '.';
           });
}

// `minimum` to `maximum` numbers joined by commas.
bool number_list_entry(std::string_view entry, std::size_t minimum, std::size_t maximum) {
    std::size_t count = 0;
    for (std::size_t from = 0;; ++count) {
        const std::size_t comma = entry.find(',', from);
        if (!number_entry(entry.substr(from, comma == std::string_view::npos ? comma : comma - from))) {
            return false;
        }
        if (comma == std::string_view::npos) {
            // count holds the commas passed, one less than the numbers: at the end of "255,0,128"
            // it is 2, so 3 is compared.
            return count + 1 >= minimum && count + 1 <= maximum;
        }
        from = comma + 1;
    }
}

// Exactly the forms quoted_text_value makes.
bool quoted_entry(std::string_view entry) {
    if (entry.size() < 2 || entry.front() != '"' || entry.back() != '"') {
        return false;
    }
    const std::string_view inside = entry.substr(1, entry.size() - 2);
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        if (c == '\\') {
            // A backslash with nothing behind it would escape the closing quote and leave the
            // argument open.
            if (++i == inside.size()) {
                return false;
            }
            const char escaped = inside[i];
            if (escaped == 'x') {
                // Both digits must lie inside the quotes. The step of 2 below then lands on the
                // second digit, and the loop moves past it.
                if (i + 2 >= inside.size() || !hex(inside[i + 1]) || !hex(inside[i + 2])) {
                    return false;
                }
                i += 2;
            } else if (std::string_view("\\\"${}nrt").find(escaped) == std::string_view::npos) {
                return false;
            }
        } else if (c == '"' || c == '$' || c == '{' || c == '}' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

// The entry is in its parameter's command-line form: one argument that brings
// no syntax of its own, and for a Value parameter its library constant.
bool entry_fits(const Parameter& parameter, std::string_view entry) {
    // Comes before the type test so that a default fits whatever its form. For a type without a
    // case below, this is the only way to fit.
    if (entry == parameter.default_value) {
        return true;
    }
    switch (parameter.type) {
    case ParameterType::Bool:
    case ParameterType::Button:
        return entry == "0" || entry == "1";
    case ParameterType::Choice:
        // Nine digits reach at most 999999999, which fits 32 bits. The index is not compared with
        // the number of choices.
        return !entry.empty() && entry.size() <= 9 &&
               std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; });
    case ParameterType::Int:
    case ParameterType::Float:
        return number_entry(entry);
    case ParameterType::Color:
        return number_list_entry(entry, 3, 4);
    case ParameterType::Point:
        return number_list_entry(entry, 2, 2);
    case ParameterType::File:
    case ParameterType::Folder:
    case ParameterType::Text:
        return quoted_entry(entry);
    default:
        return false;
    }
}

}  // namespace

// values has entries only for parameters that carry a value, so index moves apart from the
// position in filter.parameters. With a parameter that carries none, then an Int of default 5 and
// a Bool of default 1, the values "7" and "x" give "command 7,1".
std::string command_line(const Filter& filter, const std::vector<std::string>& values, bool preview) {
    std::string line = preview && !filter.preview_command.empty() ? filter.preview_command : filter.command;
    std::size_t index = 0;
    for (const Parameter& parameter : filter.parameters) {
        if (!parameter.carries_value()) {
            continue;
        }
        line += index == 0 ? ' ' : ',';
        line += index < values.size() && entry_fits(parameter, values[index]) ? values[index]
                                                                              : parameter.default_value;
        ++index;
    }
    return line;
}

std::string quoted_text_value(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up are not taken for control bytes and the shift below
        // gives a valid index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"' || c == '$' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            // These three must be tested before the range below, which holds them too and would
            // write them in hexadecimal.
            out += "\\t";
        } else if (byte < 0x20) {
            // The high half of the byte comes first: 0x1B becomes "\x1B".
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::int32_t clamped_output_coordinate(double value) noexcept {
    // std::clamp would hand NaN on, and converting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    const double limit = static_cast<double>(kMaxOutputCoordinate);
    // Clamped before the conversion, so infinities and huge values stay in range: 1e12 gives
    // 1073741824, and -3.7 gives -3.
    return static_cast<std::int32_t>(std::trunc(std::clamp(value, -limit, limit)));
}

OutputLayerInfo parse_output_layer_name(std::string_view image_name) {
    OutputLayerInfo info;
    const auto mode = item_value(image_name, "mode");
    const auto opacity = item_value(image_name, "opacity");
    const auto pos = item_value(image_name, "pos");
    const auto name = item_value(image_name, "name");
    // A name without items is the layer's name as a whole. As soon as one item is found, only
    // "name(...)" sets it, so "mode(alpha)" alone leaves it empty.
    if (!mode && !opacity && !pos && !name) {
        info.name = trimmed(image_name);
        return info;
    }
    if (name) {
        info.name = trimmed(*name);
    }
    if (mode) {
        info.mode = trimmed(*mode);
        for (char& c : info.mode) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
    }
    if (opacity) {
        const std::string text = trimmed(*opacity);
        if (is_numeric(text)) {
            const double value = numeric_value(text);
            // NaN passes the numeric test and is no opacity.
            if (!std::isnan(value)) {
                // Values outside the range are pulled in, so 150 becomes 100; a text that is no
                // number leaves opacity unset.
                info.opacity = std::clamp(value, 0.0, 100.0);
            }
        }
    }
    if (pos) {
        const std::size_t comma = pos->find(',');
        if (comma != std::string_view::npos) {
            const std::string x = trimmed(pos->substr(0, comma));
            const std::string y = trimmed(pos->substr(comma + 1));
            // Both halves must be numbers, or position stays unset; there is no half position.
            // "pos(12.9,-3)" gives 12 and -3.
            if (is_numeric(x) && is_numeric(y)) {
                info.position = std::make_pair(clamped_output_coordinate(numeric_value(x)),
                                               clamped_output_coordinate(numeric_value(y)));
            }
        }
    }
    return info;
}

}  // namespace velmor::gmic
