#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A G'MIC filter with its values as one command line, text quoted for that
// line, and the layer items G'MIC writes into output image names. Pure
// functions; none fails on any input.
namespace velmor::gmic {

struct Filter;

struct OutputLayerInfo {
    std::string name;
    // Lower-cased; empty when the image name gives none.
    std::string mode;
    // 0 to 100.
    std::optional<double> opacity;
    // x then y, each within plus or minus kMaxOutputCoordinate.
    std::optional<std::pair<std::int32_t, std::int32_t>> position;
};

// Output positions are clamped to this magnitude, so that the sums and scalings
// a render applies to them stay within 32 bits.
inline constexpr std::int32_t kMaxOutputCoordinate = 1 << 30;

// The filter's command (its preview command when asked and it has one), then one
// space and the value-carrying parameters' entries of values joined by commas;
// a missing entry is the parameter's default, extra entries are ignored. An
// entry not in its parameter's command-line form is the default as well: a
// number, a choice index, 0 or 1, components joined by commas, a text as
// quoted_text_value makes it, and for a Value parameter only its constant;
// so no entry brings syntax of its own to the line. A filter without
// value-carrying parameters gives its bare command.
[[nodiscard]] std::string command_line(const Filter& filter, const std::vector<std::string>& values, bool preview);

// The text as one argument the interpreter takes as plain text: in double
// quotes, with a backslash before every backslash, double quote, "$", "{" and
// "}", line feed, carriage return and tab as "\n", "\r" and "\t" (which the
// interpreter draws as such), and every other control byte as "\x" and two
// capital hexadecimal digits, so that no byte of it ends the argument, starts a
// command or is read as one of the interpreter's own codes.
[[nodiscard]] std::string quoted_text_value(std::string_view text);

// Reads the "mode(...)", "opacity(...)", "pos(...)" and "name(...)" items of an
// output image name.
[[nodiscard]] OutputLayerInfo parse_output_layer_name(std::string_view image_name);

// A coordinate clamped to plus or minus kMaxOutputCoordinate and truncated toward
// zero; 0 for NaN.
[[nodiscard]] std::int32_t clamped_output_coordinate(double value) noexcept;

}  // namespace velmor::gmic
