/*
 * Turns the text that defines a filter's parameters into Parameter records, and builds or adjusts
 * the list of values that goes with them. parse_parameters walks the text with one cursor, cuts
 * out name, type, arguments and suffixes, then has the arguments split and fill_by_type derive the
 * defaults, limits and texts from them. The first fault is reported and ends the walk, while the
 * parameters read before it stay in the filter. Value lists are positional: an entry belongs to
 * the parameter with the same rank among those for which carries_value is true, so default_values
 * and release_button_values must skip the same types.
 */
#include "filters/gmic/gmic_parameters.h"

#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_text_p.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace velmor::gmic {

namespace {

using detail::is_numeric;
using detail::trimmed;

struct TypeWord {
    std::string_view word;
    ParameterType type;
};

// Several words share one type: all five file words give File, so the direction in the word is not
// kept. The array size must match the entries; a larger one would leave entries with an empty
// word, which parameter_type would then find for an empty type word.
constexpr std::array<TypeWord, 18> kTypes{{
    {"bool", ParameterType::Bool},       {"button", ParameterType::Button},
    {"choice", ParameterType::Choice},   {"color", ParameterType::Color},
    {"point", ParameterType::Point},     {"file", ParameterType::File},
    {"filein", ParameterType::File},     {"fileout", ParameterType::File},
    {"file_in", ParameterType::File},    {"file_out", ParameterType::File},
    {"float", ParameterType::Float},     {"folder", ParameterType::Folder},
    {"int", ParameterType::Int},         {"link", ParameterType::Link},
    {"note", ParameterType::Note},       {"text", ParameterType::Text},
    {"separator", ParameterType::Separator}, {"value", ParameterType::Value},
}};

bool is_definition_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_space_or_tab(char c) {
    return c == ' ' || c == '\t';
}

// The underscore is included for words such as file_in; a digit, blank or bracket ends the word.
bool is_type_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Splits at commas outside double quotes. Unquoted arguments are trimmed and quoted ones are not,
// so the text "a,b", 3 gives two arguments: a,b and 3.
std::vector<std::string> split_arguments(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool in_quotes = false;
    bool quoted = false;
    // An empty text yields no arguments at all, but after a comma the last argument counts even
    // when empty: a, gives "a" and "". A quoted empty argument is kept as well.
    auto finish = [&](bool at_end) {
        if (quoted) {
            out.push_back(std::move(current));
        } else {
            std::string value = trimmed(current);
            if (!at_end || !value.empty() || !out.empty()) {
                out.push_back(std::move(value));
            }
        }
        // The string may just have been moved from; clear gives it a known state before the next
        // argument.
        current.clear();
        quoted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            in_quotes = !in_quotes;
            quoted = true;
        } else if (in_quotes) {
            // Only a backslash before a quote is an escape. Other backslashes stay in the text as
            // they are.
            if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                current += c;
            }
        } else if (c == ',') {
            finish(false);
        } else if (!quoted) {
            // Once an argument has had quotes, whatever follows the closing quote up to the next
            // comma is dropped.
            current += c;
        }
    }
    finish(true);
    return out;
}

std::string join(const std::vector<std::string>& parts, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from) {
            out += ',';
        }
        out += parts[i];
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Gives three or four components joined by commas. A single argument starting with # is read as
// pairs of hex digits, so #ff8000 becomes 255,128,0; otherwise the numeric arguments are taken as
// written and the others skipped.
std::string color_default(const std::vector<std::string>& arguments, bool& has_alpha) {
    std::vector<std::string> components;
    if (arguments.size() == 1 && !arguments[0].empty() && arguments[0][0] == '#') {
        const std::string& hex = arguments[0];
        for (std::size_t i = 1; i + 1 < hex.size(); i += 2) {
            const int high = hex_digit(hex[i]);
            const int low = hex_digit(hex[i + 1]);
            if (high < 0 || low < 0) {
                break;
            }
            components.push_back(std::to_string(high * 16 + low));
        }
    } else {
        for (const std::string& argument : arguments) {
            if (is_numeric(argument)) {
                components.push_back(argument);
            }
        }
    }
    // Missing components repeat the first one: 128 alone becomes 128,128,128. With none at all the
    // first becomes 0 and the rest follow it.
    while (components.size() < 3) {
        components.push_back(components.empty() ? std::string("0") : components.front());
    }
    if (components.size() > 4) {
        components.resize(4);
    }
    has_alpha = components.size() == 4;
    return join(components, 0);
}

// The leading decimal integer of a text ("1.7" gives 1); 0 when it has none,
// -1 when it does not fit.
long long leading_integer(const std::string& text) {
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would be
    // mistaken for a new one.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == ERANGE ? -1 : value;
}

// Reads the split arguments from the parameter, which must be stored there first. The unsplit text
// is needed too, because Note and Value keep their commas and quotes, which splitting would lose.
void fill_by_type(Parameter& parameter, std::string_view argument_text) {
    std::vector<std::string>& args = parameter.arguments;
    switch (parameter.type) {
    case ParameterType::Bool:
        parameter.default_value = (!args.empty() && (args[0] == "1" || args[0] == "true")) ? "1" : "0";
        break;
    case ParameterType::Button:
        parameter.default_value = "0";
        break;
    case ParameterType::Choice: {
        long long index = 0;
        // A leading number is the preselected index only when choices follow it: 1,A,B gives the
        // choices A and B with default 1. A lone number is itself a choice.
        if (args.size() >= 2 && is_numeric(args[0])) {
            parameter.choices.assign(args.begin() + 1, args.end());
            index = leading_integer(args[0]);
        } else {
            parameter.choices = args;
        }
        // Covers an index past the end, a negative one, the -1 that leading_integer returns on
        // overflow, and an empty list.
        if (index < 0 || index >= static_cast<long long>(parameter.choices.size())) {
            index = 0;
        }
        parameter.default_value = std::to_string(index);
        break;
    }
    case ParameterType::Color:
        parameter.default_value = color_default(args, parameter.has_alpha);
        break;
    case ParameterType::Point:
        // Both coordinates form one value such as 50,50, so a point takes a single place in the
        // value list. Each falls back to 50 on its own.
        parameter.default_value = (args.size() > 0 && is_numeric(args[0]) ? args[0] : std::string("50")) + "," +
                                  (args.size() > 1 && is_numeric(args[1]) ? args[1] : std::string("50"));
        break;
    case ParameterType::File:
    case ParameterType::Folder:
        parameter.text = args.empty() ? std::string() : args[0];
        parameter.default_value = quoted_text_value(parameter.text);
        break;
    case ParameterType::Int:
    case ParameterType::Float:
        // The order is default, minimum, maximum: 5,0,10 starts at 5 and runs from 0 to 10. A
        // missing or non-numeric limit falls back to 0 below and to 100 for Int or 1 for Float
        // above.
        parameter.minimum = args.size() > 1 && is_numeric(args[1]) ? detail::numeric_value(args[1]) : 0.0;
        parameter.maximum = args.size() > 2 && is_numeric(args[2])
                                ? detail::numeric_value(args[2])
                                : (parameter.type == ParameterType::Int ? 100.0 : 1.0);
        parameter.default_value = !args.empty() && is_numeric(args[0]) ? args[0] : std::string("0");
        break;
    case ParameterType::Link:
        if (!args.empty()) {
            parameter.url = args.back();
            // The argument before the address is its label unless it is a number; then, or when
            // the address stands alone, the address labels itself. Testing the size first keeps
            // the index from going below zero.
            if (args.size() == 1 || is_numeric(args[args.size() - 2])) {
                parameter.text = parameter.url;
            } else {
                parameter.text = args[args.size() - 2];
            }
        }
        break;
    case ParameterType::Note: {
        std::string note = trimmed(argument_text);
        // Only one outer pair of quotes is removed. The size test keeps a lone quote from counting
        // as both ends, which would make size() - 2 wrap around.
        if (note.size() >= 2 && note.front() == '"' && note.back() == '"') {
            note = note.substr(1, note.size() - 2);
        }
        parameter.text = std::move(note);
        break;
    }
    case ParameterType::Text:
        // A leading 0 or 1 is the multiline flag only when something follows it; a lone 1 is the
        // text itself. Joining puts back the commas at which the text was split.
        if (args.size() >= 2 && (args[0] == "0" || args[0] == "1")) {
            parameter.multiline = args[0] == "1";
            parameter.text = join(args, 1);
        } else {
            parameter.text = join(args, 0);
        }
        parameter.default_value = quoted_text_value(parameter.text);
        break;
    case ParameterType::Separator:
        break;
    case ParameterType::Value:
        // A constant of the library that its command takes as written ("50,50" is
        // two numbers), never text a person types: not quoted.
        parameter.text = trimmed(argument_text);
        parameter.default_value = parameter.text;
        break;
    }
}

}  // namespace

// Decides which parameters take a place in the value lists. Changing it shifts the positions of
// the values behind the affected parameter.
bool Parameter::carries_value() const noexcept {
    return type != ParameterType::Link && type != ParameterType::Note && type != ParameterType::Separator;
}

// The match is exact and case-sensitive: "Int" is not found.
std::optional<ParameterType> parameter_type(std::string_view word) {
    for (const TypeWord& entry : kTypes) {
        if (entry.word == word) {
            return entry.type;
        }
    }
    return std::nullopt;
}

void parse_parameters(std::string_view text, Filter& filter, std::vector<std::string>& errors) {
    std::size_t at = 0;
    auto fault = [&](std::size_t start, const char* message) {
        // start is at most text.size(), so substr does not throw; it shortens the excerpt when
        // fewer than 60 characters are left.
        errors.push_back(filter.name + ": " + message + " near \"" + std::string(text.substr(start, 60)) + "\"");
    };
    while (true) {
        // Commas are skipped along with white space, so a trailing or doubled comma between
        // parameters is no fault.
        while (at < text.size() && (is_definition_space(text[at]) || text[at] == ',')) {
            ++at;
        }
        if (at >= text.size()) {
            return;
        }
        const std::size_t start = at;
        const std::size_t equals = text.find('=', at);
        if (equals == std::string_view::npos) {
            fault(start, "no '=' after a parameter name");
            return;
        }
        Parameter parameter;
        parameter.name = trimmed(text.substr(at, equals - at));
        at = equals + 1;
        while (at < text.size() && is_space_or_tab(text[at])) {
            ++at;
        }
        if (at >= text.size()) {
            fault(start, "no type after '='");
            return;
        }
        // Both prefixes may be repeated and mixed, but only the underscore turns the preview
        // update off. They must be consumed here, since is_type_letter accepts an underscore and
        // "_int" would match no type.
        while (at < text.size() && (text[at] == '~' || text[at] == '_')) {
            if (text[at] == '_') {
                parameter.updates_preview = false;
            }
            ++at;
        }
        // The prefixes are underscores too: the type word is the run of letters and
        // underscores behind them.
        const std::size_t word_start = at;
        while (at < text.size() && is_type_letter(text[at])) {
            ++at;
        }
        const std::string_view word = text.substr(word_start, at - word_start);
        while (at < text.size() && is_space_or_tab(text[at])) {
            ++at;
        }
        const std::optional<ParameterType> type = parameter_type(word);
        // A known type word with nothing behind it is reported here as well, which also guards the
        // read of text[at] below.
        if (at >= text.size() || !type) {
            fault(start, "unknown parameter type");
            return;
        }
        parameter.type = *type;
        const char open = text[at];
        const char close = open == '(' ? ')' : open == '{' ? '}' : open == '[' ? ']' : '\0';
        if (close == '\0') {
            fault(start, "unterminated parameter arguments");
            return;
        }
        // The first closing bracket of the same kind ends the arguments, even inside quotes. A
        // text that holds ")" therefore has to be enclosed in braces or square brackets.
        const std::size_t closing = text.find(close, at + 1);
        if (closing == std::string_view::npos) {
            fault(start, "unterminated parameter arguments");
            return;
        }
        const std::string_view argument_text = text.substr(at + 1, closing - at - 1);
        at = closing + 1;
        // An optional suffix sets the visibility: int(5,0,10)_1 gives 1. Another digit is not
        // taken as a suffix.
        if (at + 1 < text.size() && text[at] == '_' && text[at + 1] >= '0' && text[at + 1] <= '2') {
            parameter.visibility = text[at + 1] - '0';
            at += 2;
        }
        // The sign is stepped over and stored nowhere; left in place it would become part of the
        // next parameter's name.
        if (at < text.size() && (text[at] == '+' || text[at] == '-' || text[at] == '*')) {
            ++at;
        }
        parameter.arguments = split_arguments(argument_text);
        fill_by_type(parameter, argument_text);
        filter.parameters.push_back(std::move(parameter));
    }
}

std::vector<std::string> default_values(const Filter& filter) {
    std::vector<std::string> out;
    for (const Parameter& parameter : filter.parameters) {
        if (parameter.carries_value()) {
            out.push_back(parameter.default_value);
        }
    }
    return out;
}

// Sets the buttons in a value list back to "0" and leaves the other values alone. A list shorter
// than the parameters is accepted.
void release_button_values(const Filter& filter, std::vector<std::string>& values) {
    std::size_t index = 0;
    for (const Parameter& parameter : filter.parameters) {
        if (!parameter.carries_value()) {
            continue;
        }
        if (parameter.type == ParameterType::Button && index < values.size()) {
            values[index] = "0";
        }
        // Counts each parameter that carries a value, not just buttons: with a note, an int and a
        // button, the button's value is at index 1.
        ++index;
    }
}

}  // namespace velmor::gmic
