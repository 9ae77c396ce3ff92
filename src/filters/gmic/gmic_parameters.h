#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parameter grammar of G'MIC filter descriptions and the value lists that
// carry a filter's values: one UTF-8 text per value-carrying parameter, in
// parameter order, each already in command-line form (Text, File and Folder
// entries quoted by quoted_text_value, Value entries as the library writes
// them). Plain values; no state.
namespace velmor::gmic {

struct Filter;

enum class ParameterType : std::int32_t {
    Bool = 0,
    Button = 1,
    Choice = 2,
    Color = 3,
    Point = 4,
    File = 5,
    Float = 6,
    Folder = 7,
    Int = 8,
    Link = 9,
    Note = 10,
    Text = 11,
    Separator = 12,
    Value = 13,
};

struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Bool;
    std::vector<std::string> arguments;
    // Already in command-line form.
    std::string default_value;
    double minimum = 0.0;
    double maximum = 0.0;
    std::vector<std::string> choices;
    std::string text;
    std::string url;
    bool multiline = false;
    bool has_alpha = false;
    bool updates_preview = true;
    // 0 hidden, 1 shown but disabled, 2 shown and enabled.
    std::int32_t visibility = 2;

    // False for Link, Note and Separator, true for every other type number.
    [[nodiscard]] bool carries_value() const noexcept;
};

// The type of one of the 18 type words ("bool", "file_in", "value", ...), matched exactly.
[[nodiscard]] std::optional<ParameterType> parameter_type(std::string_view word);

// Reads the parameter text of a filter into filter.parameters. Stops at the first
// fault, keeping the parameters read before it, and appends one message naming
// the filter to errors. Never throws for any input.
void parse_parameters(std::string_view text, Filter& filter, std::vector<std::string>& errors);

// The default_value of every value-carrying parameter, in order.
[[nodiscard]] std::vector<std::string> default_values(const Filter& filter);

// Sets the entry of every Button parameter that the list holds to "0"; the list
// keeps its length.
void release_button_values(const Filter& filter, std::vector<std::string>& values);

}  // namespace velmor::gmic
