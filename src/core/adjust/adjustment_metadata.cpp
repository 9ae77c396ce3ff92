/*
 * Saves adjustment settings as text entries in a layer's metadata map and rebuilds them from
 * there. configure_adjustment_layer limits most values to their ranges and writes them through
 * small serialisers; adjustment_settings_from_layer looks each key up and passes its text to the
 * matching parser. Each pair shares a field order, so a serialiser and its parser must change
 * together. Only a missing or unknown type makes loading fail; other missing or malformed entries
 * fall back to defaults. Ink spaces and colour lookup tables are kept by name and looked up again
 * on loading.
 */
#include "core/adjust/adjustment_metadata.h"

#include "core/adjust/color_lookup_registry.h"
#include "core/adjust/levels_curves.h"
#include "core/color/icc_transform.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace velmor {

namespace {

// Every key built by full_key starts with this. adjustment_placeholder_kind spells the same prefix
// out in its own literal, so a change here must be made there too.
constexpr std::string_view kPrefix = "velmor.adjustment.";
// The order is a contract: store_levels_record pairs these names with its values by index, and
// read_levels_record uses the same indices to fill the record by position.
constexpr std::array<std::string_view, 5> kLevelsFields{"black_input", "white_input", "gamma_percent",
                                                       "black_output", "white_output"};
// Indexed in step with the curve lists, composite first, then red, green and blue, both when
// saving and when loading. The black curve has a key of its own because it is optional.
constexpr std::array<std::string_view, 4> kPointKeys{"curves.rgb.points", "curves.red.points",
                                                    "curves.green.points", "curves.blue.points"};

std::string full_key(std::string_view key) {
    std::string text(kPrefix);
    text += key;
    return text;
}

// Text forms ---------------------------------------------------------------

std::string int_text(std::int32_t value) {
    // The longest 32-bit value, -2147483648, takes 11 characters, so 16 are always enough and the
    // error code can be ignored.
    std::array<char, 16> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)error;
    // to_chars writes no terminating zero, so the string is built from the start and end pointers.
    return std::string(buffer.data(), end);
}

// A base-10 signed 32-bit integer that takes the whole field.
std::optional<std::int32_t> parse_int(std::string_view field) noexcept {
    if (field.empty()) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    // from_chars skips no leading blanks and accepts no plus sign, so " 5" and "+5" fail. "5x"
    // fails because parsing stops before the end, and "3000000000" because it does not fit in 32
    // bits.
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The separator goes between values only, so the result never ends in one and parse_exact_int_list
// can read it back. Records inside a longer text pass "," because ";" already separates the
// records there.
std::string join_ints(std::initializer_list<std::int32_t> values, char separator = ';') {
    std::string text;
    bool first = true;
    for (const std::int32_t value : values) {
        if (!first) {
            text += separator;
        }
        first = false;
        text += int_text(value);
    }
    return text;
}

// Exactly n integers joined by ";"; one trailing ";" is accepted.
std::optional<std::vector<std::int32_t>> parse_int_list(std::string_view text, std::size_t n) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<std::int32_t> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t separator = text.find(';', start);
        const std::optional<std::int32_t> value =
            parse_int(text.substr(start, separator == std::string_view::npos ? std::string_view::npos
                                                                              : separator - start));
        // An empty field fails here too, so "1;;3" and ";" are refused as a whole rather than read
        // with gaps.
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
        // The second test accepts one trailing separator. In "1;2;3;" the last ";" is at index 5
        // of 6 characters, so the loop ends with three values instead of looking for a fourth,
        // empty one.
        if (separator == std::string_view::npos || separator + 1 == text.size()) {
            break;
        }
        start = separator + 1;
    }
    if (values.size() != n) {
        return std::nullopt;
    }
    return values;
}

// Exactly n integers joined by ";" with nothing after the last.
std::optional<std::vector<std::int32_t>> parse_exact_int_list(std::string_view text, std::size_t n) {
    // parse_int_list would accept a final ";", so that form has to be refused before the text is
    // handed on.
    if (text.empty() || text.back() == ';') {
        return std::nullopt;
    }
    return parse_int_list(text, n);
}

// Splits at `separator`; a trailing separator is accepted when `trailing` is set.
std::vector<std::string_view> split(std::string_view text, char separator, bool trailing) {
    // The parts are views into the caller's text, which must outlive them.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            // The remainder after the last separator, or the whole text when there is none. An
            // empty text therefore gives one empty part, never an empty list.
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, found - start));
        start = found + 1;
        // With the flag set, "a," gives just "a"; without it the next pass would add an empty part
        // after it.
        if (trailing && start == text.size()) {
            break;
        }
    }
    return parts;
}

// Records of exactly n integers: records joined by ";", fields by ","; empty
// on any failure (as for an empty text).
std::vector<std::vector<std::int32_t>> parse_int_records(std::string_view text, std::size_t n) {
    if (text.empty()) {
        return {};
    }
    std::vector<std::vector<std::int32_t>> records;
    for (const std::string_view record_text : split(text, ';', true)) {
        if (record_text.empty() && n > 0) {
            return {};
        }
        std::vector<std::int32_t> record;
        for (const std::string_view field : split(record_text, ',', true)) {
            const std::optional<std::int32_t> value = parse_int(field);
            if (!value) {
                // One bad field discards the records already read as well, so a caller gets either
                // every record or none.
                return {};
            }
            record.push_back(*value);
        }
        if (record.size() != n) {
            return {};
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Reads "input:output" pairs such as "0:0;128:140;255:255". The list is accepted only with 2 to 19
// points, all values in 0..255 and inputs that strictly rise; otherwise there is no result, and
// the caller then treats the whole list as absent.
std::optional<std::vector<CurveControlPoint>> parse_curve_control_points(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<CurveControlPoint> points;
    for (const std::string_view item : split(text, ';', false)) {
        const std::size_t colon = item.find(':');
        // Each item needs exactly one colon. A trailing ";" leaves an empty last item, because
        // split is called here without accepting one, and so fails the list.
        if (item.empty() || colon == std::string_view::npos || item.find(':', colon + 1) != std::string_view::npos) {
            return std::nullopt;
        }
        const std::optional<std::int32_t> input = parse_int(item.substr(0, colon));
        const std::optional<std::int32_t> output = parse_int(item.substr(colon + 1));
        if (!input || !output || *input < 0 || *input > 255 || *output < 0 || *output > 255) {
            return std::nullopt;
        }
        // Tested before the point is added, so 19 points pass and a twentieth fails the list.
        if (points.size() == 19) {
            return std::nullopt;
        }
        // Equal inputs are refused as well as falling ones: "0:0;0:5" would give the input 0 two
        // outputs.
        if (!points.empty() && *input <= points.back().input) {
            return std::nullopt;
        }
        points.push_back(CurveControlPoint{*input, *output});
    }
    if (points.size() < 2) {
        return std::nullopt;
    }
    return points;
}

// Writes the normalised form of the points, not the list as passed in. A non-empty text marks that
// a point has been written, since each one adds at least three characters.
std::string serialize_curve_control_points(const std::vector<CurveControlPoint>& points) {
    std::string text;
    for (const CurveControlPoint& point : normalized_curve_control_points(points)) {
        if (!text.empty()) {
            text += ';';
        }
        text += int_text(point.input);
        text += ':';
        text += int_text(point.output);
    }
    return text;
}

// A text that is not exactly three integers gives the default tone, while values out of range are
// only limited: "150;0;-20" reads as 100, 0, -20.
ColorBalanceTone parse_color_balance_tone(std::string_view text) {
    const auto values = parse_exact_int_list(text, 3);
    if (!values) {
        return {};
    }
    return {std::clamp((*values)[0], -100, 100), std::clamp((*values)[1], -100, 100),
            std::clamp((*values)[2], -100, 100)};
}

std::string serialize_color_balance_tone(const ColorBalanceTone& tone) {
    return join_ints({std::clamp(tone.cyan_red, -100, 100), std::clamp(tone.magenta_green, -100, 100),
                      std::clamp(tone.yellow_blue, -100, 100)});
}

// The caller supplies the fallback because each output row has its own default. The row is taken
// whole or not at all; a single bad number does not mix stored and default weights.
ChannelMixerRow parse_channel_mixer_row(std::string_view text, const ChannelMixerRow& fallback) {
    const auto values = parse_exact_int_list(text, 4);
    if (!values) {
        return fallback;
    }
    return {std::clamp((*values)[0], -200, 200), std::clamp((*values)[1], -200, 200),
            std::clamp((*values)[2], -200, 200), std::clamp((*values)[3], -200, 200)};
}

std::string serialize_channel_mixer_row(const ChannelMixerRow& row) {
    return join_ints({std::clamp(row.from_red, -200, 200), std::clamp(row.from_green, -200, 200),
                      std::clamp(row.from_blue, -200, 200), std::clamp(row.constant, -200, 200)});
}

// Brings any angle into 0..359. The % operator keeps the sign of its left operand, so -30 gives
// -30 and needs 360 added to become 330, while 720 gives 0 directly.
std::int32_t reduce_degrees(std::int32_t angle) noexcept {
    const std::int32_t reduced = angle % 360;
    return reduced < 0 ? reduced + 360 : reduced;
}

// Seven integers: four angles, then the hue, saturation and lightness changes. The angles wrap
// round the circle, so 375 becomes 15, but the three changes stop at their limits. The order
// matches serialize_band.
std::optional<HueSaturationBand> parse_band(std::string_view text) {
    const auto v = parse_int_list(text, 7);
    if (!v) {
        return std::nullopt;
    }
    return HueSaturationBand{reduce_degrees((*v)[0]),          reduce_degrees((*v)[1]),
                             reduce_degrees((*v)[2]),          reduce_degrees((*v)[3]),
                             std::clamp((*v)[4], -180, 180),   std::clamp((*v)[5], -100, 100),
                             std::clamp((*v)[6], -100, 100)};
}

// Values are written as held; parse_band does the wrapping and limiting when they are read back.
std::string serialize_band(const HueSaturationBand& band) {
    return join_ints({band.ramp_start, band.full_start, band.full_end, band.ramp_end, band.hue_shift,
                      band.saturation_delta, band.lightness_delta});
}

// Joins the four from-black amounts and the four weights of the black row into one flat list of
// eight, which parse_inks takes apart by position. The explicit ";" is needed because neither half
// ends in a separator.
std::string serialize_inks(const ChannelMixerInks& inks) {
    return join_ints({inks.red_from_black, inks.green_from_black, inks.blue_from_black, inks.black_from_black}) +
           ";" + serialize_channel_mixer_row(inks.black);
}

// An absent entry reaches this as an empty text and gives no result, which is how settings without
// inks come back from a layer.
std::optional<ChannelMixerInks> parse_inks(std::string_view text) {
    const auto v = parse_int_list(text, 8);
    if (!v) {
        return std::nullopt;
    }
    return ChannelMixerInks{(*v)[0], (*v)[1], (*v)[2], (*v)[3], ChannelMixerRow{(*v)[4], (*v)[5], (*v)[6], (*v)[7]}};
}

// Turns a fraction into a stored integer, rounding halves away from zero: an opacity of 0.5 times
// 255 is 127.5 and is written as 128.
std::int32_t round_scaled(double value, double scale) noexcept {
    const double scaled = value * scale;
    // lround has no defined result for a NaN or an infinity, so both are written as 0.
    if (!std::isfinite(scaled)) {
        return 0;
    }
    // Limiting comes before rounding, so the result fits 32 bits whatever the size of long and the
    // cast loses nothing.
    return static_cast<std::int32_t>(std::lround(std::clamp(scaled, -2147483648.0, 2147483647.0)));
}

// Writes three parts separated by "|": a header of interpolation, reverse, dither and smoothness,
// then the colour stops, then the opacity stops. A black to white gradient may read
// "0;0;0;4096|0,50,0,0,0;4096,50,255,255,255|0,50,255;4096,50,255". The name is not included;
// configure_adjustment_layer stores it under its own key.
std::string serialize_gradient_map(const LayerStyleGradient& gradient) {
    std::string text = join_ints({static_cast<std::int32_t>(gradient.interpolation), gradient.reverse ? 1 : 0,
                                  gradient.dither ? 1 : 0, gradient.definition.smoothness});
    text += '|';
    bool first = true;
    for (const GradientColorStop& stop : gradient.definition.color_stops) {
        if (!first) {
            text += ';';
        }
        first = false;
        // Location in 4096ths, midpoint in hundredths, then the three colour bytes.
        // parse_gradient_map expects exactly these five fields.
        text += join_ints({round_scaled(stop.location, 4096.0), round_scaled(stop.midpoint, 100.0), stop.color.r,
                           stop.color.g, stop.color.b},
                          ',');
    }
    text += '|';
    first = true;
    for (const GradientAlphaStop& stop : gradient.definition.alpha_stops) {
        if (!first) {
            text += ';';
        }
        first = false;
        text += join_ints(
            {round_scaled(stop.location, 4096.0), round_scaled(stop.midpoint, 100.0), round_scaled(stop.opacity, 255.0)},
            ',');
    }
    return text;
}

// Undoes the 4096 scale used on writing, so 1024 becomes 0.25. In-range values are exact in a
// float because 4096 is a power of two, so saving again gives the same integer. Values outside the
// range go to the nearer end.
float stop_location(std::int32_t value) noexcept {
    if (value < 0) {
        return 0.0f;
    }
    if (value > 4096) {
        return 1.0f;
    }
    return static_cast<float>(value / 4096.0);
}

// Hundredths back to a fraction, 50 giving 0.5, with values outside 0..100 limited first.
float stop_midpoint(std::int32_t value) noexcept {
    return static_cast<float>(std::clamp(value, 0, 100) / 100.0);
}

// Fails when a "|" is missing, the header is not four integers or no colour stop can be read. The
// name is left for the caller to fill in.
std::optional<LayerStyleGradient> parse_gradient_map(std::string_view text) {
    const std::size_t first = text.find('|');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t second = text.find('|', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view header = text.substr(0, first);
    if (header.empty()) {
        return std::nullopt;
    }
    const auto values = parse_int_list(header, 4);
    if (!values) {
        return std::nullopt;
    }
    const auto colors = parse_int_records(text.substr(first + 1, second - first - 1), 5);
    // An empty result stands for both a malformed part and one without stops; either way there is
    // no gradient to show, and the caller keeps its default.
    if (colors.empty()) {
        return std::nullopt;
    }
    // Opacity stops are optional, so an empty result is not a failure here: the gradient is
    // returned without any. A third "|" in the text falls into this part and makes it unreadable,
    // with the same outcome.
    const auto opacities = parse_int_records(text.substr(second + 1), 3);

    // Starting from the default gradient gives the fields that the text does not carry their usual
    // values. Its stops are cleared below before the stored ones are added, or the two sets would
    // be mixed.
    LayerStyleGradient gradient = GradientMapAdjustment::default_gradient_map_gradient();
    // The number is limited to 0..4 before the cast, so damaged text cannot produce an enumeration
    // value beyond that range.
    gradient.interpolation = static_cast<GradientInterpolationMethod>(std::clamp((*values)[0], 0, 4));
    gradient.reverse = (*values)[1] != 0;
    gradient.dither = (*values)[2] != 0;
    gradient.definition.smoothness = static_cast<std::uint16_t>(std::clamp((*values)[3], 0, 4096));
    gradient.definition.color_stops.clear();
    for (const std::vector<std::int32_t>& c : colors) {
        GradientColorStop stop;
        stop.location = stop_location(c[0]);
        stop.midpoint = stop_midpoint(c[1]);
        stop.color = RgbColor{static_cast<std::uint8_t>(std::clamp(c[2], 0, 255)),
                              static_cast<std::uint8_t>(std::clamp(c[3], 0, 255)),
                              static_cast<std::uint8_t>(std::clamp(c[4], 0, 255))};
        gradient.definition.color_stops.push_back(stop);
    }
    gradient.definition.alpha_stops.clear();
    for (const std::vector<std::int32_t>& a : opacities) {
        GradientAlphaStop stop;
        stop.location = stop_location(a[0]);
        stop.midpoint = stop_midpoint(a[1]);
        // Opacity is stored in 255ths, so 255 reads as 1 and 51 as 0.2.
        stop.opacity = static_cast<float>(std::clamp(a[2], 0, 255) / 255.0);
        gradient.definition.alpha_stops.push_back(stop);
    }
    return gradient;
}

// Writes the mode word, a "|" and one comma-separated group of four numbers per correction, for
// example "relative|0,0,0,0;10,-5,0,0;" and so on, without a separator at the end.
std::string serialize_selective_color(const SelectiveColorAdjustment& selective) {
    std::string text = selective.absolute ? "absolute|" : "relative|";
    bool first = true;
    for (const SelectiveColorCorrection& c : selective.corrections) {
        if (!first) {
            text += ';';
        }
        first = false;
        text += join_ints({std::clamp(c.cyan, -100, 100), std::clamp(c.magenta, -100, 100),
                           std::clamp(c.yellow, -100, 100), std::clamp(c.black, -100, 100)},
                          ',');
    }
    return text;
}

// Changes the settings only after the whole text has been checked, so any failure returns with the
// values the caller passed in, the mode included.
void parse_selective_color(std::string_view text, SelectiveColorAdjustment& selective) {
    const std::size_t bar = text.find('|');
    if (bar == std::string_view::npos) {
        return;
    }
    std::string values(text.substr(bar + 1));
    // Both separators become ",", which flattens the groups into one list; only the total count is
    // checked, not how the numbers were grouped. A copy is needed because the source is a
    // read-only view, and it must stay alive while split's views are used.
    std::replace(values.begin(), values.end(), ';', ',');
    std::vector<std::int32_t> numbers;
    for (const std::string_view item : split(values, ',', true)) {
        const std::optional<std::int32_t> value = parse_int(item);
        if (!value) {
            return;
        }
        numbers.push_back(std::clamp(*value, -100, 100));
    }
    // Nine corrections of four values each.
    if (numbers.size() != 36) {
        return;
    }
    // Any word other than "absolute" reads as relative.
    selective.absolute = text.substr(0, bar) == "absolute";
    for (std::size_t i = 0; i < 9; ++i) {
        // Correction i takes four consecutive numbers starting at i * 4, so correction 2 takes
        // numbers 8 to 11.
        selective.corrections[i] = {numbers[i * 4], numbers[i * 4 + 1], numbers[i * 4 + 2], numbers[i * 4 + 3]};
    }
}

// The fifth field is written only when the flag is set, so a text of four fields means that it is
// off.
std::string serialize_vibrance(const VibranceAdjustment& vibrance) {
    std::string text = join_ints({std::clamp(vibrance.vibrance, -100, 100), std::clamp(vibrance.saturation, -100, 100),
                                  std::clamp(vibrance.temperature, -100, 100), std::clamp(vibrance.tint, -100, 100)});
    if (vibrance.color_and_vibrance) {
        text += ";1";
    }
    return text;
}

// The number of fields selects the form: two give vibrance and saturation with temperature and
// tint at 0, four add those two, and five add the flag. The counts are exact, so at most one form
// can match. Any other text leaves the settings as they were.
void parse_vibrance(std::string_view text, VibranceAdjustment& vibrance) {
    const auto clamped = [](std::int32_t v) { return std::clamp(v, -100, 100); };
    if (const auto two = parse_int_list(text, 2)) {
        vibrance = VibranceAdjustment{clamped((*two)[0]), clamped((*two)[1]), 0, 0, false};
    } else if (const auto four = parse_int_list(text, 4)) {
        vibrance = VibranceAdjustment{clamped((*four)[0]), clamped((*four)[1]), clamped((*four)[2]),
                                      clamped((*four)[3]), false};
    } else if (const auto five = parse_int_list(text, 5)) {
        vibrance = VibranceAdjustment{clamped((*five)[0]), clamped((*five)[1]), clamped((*five)[2]),
                                      clamped((*five)[3]), (*five)[4] != 0};
    }
}

// Map access --------------------------------------------------------------

const std::string* stored(const Layer& layer, std::string_view key) {
    const auto found = layer.metadata().find(full_key(key));
    return found == layer.metadata().end() ? nullptr : &found->second;
}

// A missing entry and one that is not an integer are treated alike. The number comes back as
// stored; any limiting is up to the caller.
std::int32_t metadata_int_or(const Layer& layer, std::string_view key, std::int32_t fallback) {
    const std::string* text = stored(layer, key);
    if (text == nullptr) {
        return fallback;
    }
    return parse_int(*text).value_or(fallback);
}

// Any non-zero integer counts as true, "-1" included. A word such as "true" is not an integer and
// gives the fallback.
bool metadata_flag_or(const Layer& layer, std::string_view key, bool fallback) {
    const std::string* text = stored(layer, key);
    if (text == nullptr) {
        return fallback;
    }
    const std::optional<std::int32_t> value = parse_int(*text);
    return value ? *value != 0 : fallback;
}

// The fallback stands in only for a missing key; an entry that exists but is empty comes back
// empty. The result is a view of the stored text or of the fallback, so both must outlive it.
std::string_view metadata_string_or(const Layer& layer, std::string_view key, std::string_view fallback) {
    const std::string* text = stored(layer, key);
    return text == nullptr ? fallback : std::string_view(*text);
}

// Creates the entry or overwrites the one already there, so saving to the same layer twice leaves
// one value per key.
void set_metadata_string(Layer& layer, std::string_view key, std::string value) {
    layer.metadata()[full_key(key)] = std::move(value);
}

void set_metadata_int(Layer& layer, std::string_view key, std::int32_t value) {
    set_metadata_string(layer, key, int_text(value));
}

void set_metadata_flag(Layer& layer, std::string_view key, bool value) {
    set_metadata_string(layer, key, value ? "1" : "0");
}

void remove_metadata(Layer& layer, std::string_view key) {
    const std::string name = full_key(key);
    // The test goes through the const accessor, so the mutable one is called only when there is an
    // entry to erase.
    if (std::as_const(layer).metadata().contains(name)) {
        layer.metadata().erase(name);
    }
}

// An empty channel means the master record, whose keys have no channel part:
// "levels.gamma_percent" against "levels.red.gamma_percent".
std::string levels_key(std::string_view channel, std::string_view field) {
    std::string key = "levels.";
    if (!channel.empty()) {
        key += channel;
        key += '.';
    }
    key += field;
    return key;
}

void store_levels_record(Layer& layer, std::string_view channel, const LevelsRecord& record) {
    const LevelsRecord clamped = clamp_levels_record(record);
    // Same order as kLevelsFields, since the loop pairs names and values by index.
    const std::array<std::int32_t, 5> values{clamped.black_input, clamped.white_input, clamped.gamma_percent,
                                             clamped.black_output, clamped.white_output};
    for (std::size_t i = 0; i < kLevelsFields.size(); ++i) {
        set_metadata_int(layer, levels_key(channel, kLevelsFields[i]), values[i]);
    }
}

// Each field falls back by itself, so one damaged entry does not lose the other four.
LevelsRecord read_levels_record(const Layer& layer, std::string_view channel) {
    const LevelsRecord defaults;
    return LevelsRecord{
        metadata_int_or(layer, levels_key(channel, kLevelsFields[0]), defaults.black_input),
        metadata_int_or(layer, levels_key(channel, kLevelsFields[1]), defaults.white_input),
        metadata_int_or(layer, levels_key(channel, kLevelsFields[2]), defaults.gamma_percent),
        metadata_int_or(layer, levels_key(channel, kLevelsFields[3]), defaults.black_output),
        metadata_int_or(layer, levels_key(channel, kLevelsFields[4]), defaults.white_output),
    };
}

std::string_view levels_channel_word(LevelsChannel channel) noexcept {
    switch (channel) {
    case LevelsChannel::red:
        return "red";
    case LevelsChannel::green:
        return "green";
    case LevelsChannel::blue:
        return "blue";
    // Every channel other than the three colours is written as "rgb", which
    // levels_channel_from_word turns back into the composite channel.
    default:
        return "rgb";
    }
}

LevelsChannel levels_channel_from_word(std::string_view word) noexcept {
    if (word == "red") return LevelsChannel::red;
    if (word == "green") return LevelsChannel::green;
    if (word == "blue") return LevelsChannel::blue;
    return LevelsChannel::composite;
}

std::string band_key(std::size_t index) {
    return "hue_saturation.band." + std::to_string(index);
}

// The limits depend on the mode: -100..100 for both values in legacy mode, otherwise -150..150 for
// brightness and -50..100 for contrast. Saving and loading both take their limits from here, so
// they agree.
std::pair<int, int> brightness_contrast_ranges(bool legacy, bool brightness) noexcept {
    if (legacy) {
        return {-100, 100};
    }
    return brightness ? std::pair{-150, 150} : std::pair{-50, 100};
}

std::string color_text(const RgbColor& color) {
    return join_ints({color.r, color.g, color.b});
}

}  // namespace

// Writes the settings of every kind, not only the active one, so values set for other kinds stay
// with the layer; the curve point lists are the exception. Only metadata is written: the layer's
// own kind, which layer_is_adjustment also tests, is not set here.
void configure_adjustment_layer(Layer& layer, const AdjustmentSettings& s) {
    set_metadata_string(layer, "type", std::string(adjustment_kind_key(s.kind)));

    store_levels_record(layer, {}, s.levels.master);
    set_metadata_string(layer, "levels.channel", std::string(levels_channel_word(s.levels.channel)));
    store_levels_record(layer, "red", s.levels.red);
    store_levels_record(layer, "green", s.levels.green);
    store_levels_record(layer, "blue", s.levels.blue);
    // Only the name of the ink space is saved; loading passes it to find_ink_space to get the
    // space itself back.
    if (s.ink_space != nullptr) {
        set_metadata_string(layer, "ink_space", s.ink_space->name);
        store_levels_record(layer, "black_ink", s.levels.black_ink);
    }

    // The composite curve sampled at inputs 0, 128 and 255 is stored for every kind. Loading
    // rebuilds approximate curves from these three outputs whenever the full point lists cannot be
    // used.
    const CurveLut composite = build_curve_lut(s.curves.rgb);
    set_metadata_int(layer, "curves.shadow_output", composite[0]);
    set_metadata_int(layer, "curves.midtone_output", composite[128]);
    set_metadata_int(layer, "curves.highlight_output", composite[255]);
    if (s.kind == AdjustmentKind::curves) {
        const std::array<const std::vector<CurveControlPoint>*, 4> lists{&s.curves.rgb, &s.curves.red,
                                                                          &s.curves.green, &s.curves.blue};
        for (std::size_t i = 0; i < lists.size(); ++i) {
            set_metadata_string(layer, kPointKeys[i], serialize_curve_control_points(*lists[i]));
        }
        if (s.ink_space != nullptr) {
            set_metadata_string(layer, "curves.black.points", serialize_curve_control_points(s.curves.black));
        }
    } else {
        // Without these entries, loading falls back to the three outputs above, so lists left from
        // a time when the layer held curves cannot override them.
        for (const std::string_view key : kPointKeys) {
            remove_metadata(layer, key);
        }
    }

    const HueSaturationAdjustment& hue = s.hue_saturation;
    set_metadata_int(layer, "hue_saturation.hue_shift", std::clamp(hue.hue_shift, -180, 180));
    set_metadata_int(layer, "hue_saturation.saturation_delta", std::clamp(hue.saturation_delta, -100, 100));
    set_metadata_int(layer, "hue_saturation.lightness_delta", std::clamp(hue.lightness_delta, -100, 100));
    set_metadata_flag(layer, "hue_saturation.colorize", hue.colorize);
    // An angle outside 0..359 is neither wrapped nor limited to the nearest end but written as 0,
    // so 400 becomes 0 and not 40.
    set_metadata_int(layer, "hue_saturation.colorize_hue",
                     hue.colorize_hue >= 0 && hue.colorize_hue < 360 ? hue.colorize_hue : 0);
    set_metadata_int(layer, "hue_saturation.colorize_saturation", std::clamp(hue.colorize_saturation, 0, 100));
    set_metadata_int(layer, "hue_saturation.colorize_lightness", std::clamp(hue.colorize_lightness, -100, 100));
    for (std::size_t i = 0; i < hue.bands.size(); ++i) {
        set_metadata_string(layer, band_key(i), serialize_band(hue.bands[i]));
    }

    // The midtones are spread over three integer entries, while shadows and highlights each take
    // one joined text. The reader follows the same split.
    const ColorBalanceAdjustment& balance = s.color_balance;
    set_metadata_int(layer, "color_balance.cyan_red", std::clamp(balance.midtones.cyan_red, -100, 100));
    set_metadata_int(layer, "color_balance.magenta_green", std::clamp(balance.midtones.magenta_green, -100, 100));
    set_metadata_int(layer, "color_balance.yellow_blue", std::clamp(balance.midtones.yellow_blue, -100, 100));
    set_metadata_string(layer, "color_balance.shadows", serialize_color_balance_tone(balance.shadows));
    set_metadata_string(layer, "color_balance.highlights", serialize_color_balance_tone(balance.highlights));
    set_metadata_flag(layer, "color_balance.preserve_luminosity", balance.preserve_luminosity);

    const ChannelMixerAdjustment& mixer = s.channel_mixer;
    set_metadata_flag(layer, "channel_mixer.monochrome", mixer.monochrome);
    set_metadata_string(layer, "channel_mixer.red", serialize_channel_mixer_row(mixer.red));
    set_metadata_string(layer, "channel_mixer.green", serialize_channel_mixer_row(mixer.green));
    set_metadata_string(layer, "channel_mixer.blue", serialize_channel_mixer_row(mixer.blue));
    set_metadata_string(layer, "channel_mixer.gray", serialize_channel_mixer_row(mixer.gray));
    if (mixer.inks) {
        set_metadata_string(layer, "channel_mixer.inks", serialize_inks(*mixer.inks));
    } else {
        remove_metadata(layer, "channel_mixer.inks");
    }

    const PhotoFilterAdjustment& filter = s.photo_filter;
    set_metadata_string(layer, "photo_filter.lab",
                        join_ints({std::clamp(filter.lab_l, 0, 10000), std::clamp(filter.lab_a, -12800, 12700),
                                   std::clamp(filter.lab_b, -12800, 12700)}));
    set_metadata_int(layer, "photo_filter.density", std::clamp(filter.density, 1, 100));
    set_metadata_flag(layer, "photo_filter.preserve_luminosity", filter.preserve_luminosity);

    set_metadata_string(layer, "gradient_map.gradient", serialize_gradient_map(s.gradient_map.gradient));
    // With an entry of its own, the name may contain "|" or ";" without disturbing the gradient
    // text.
    set_metadata_string(layer, "gradient_map.name", s.gradient_map.gradient.definition.name);

    const BlackWhiteAdjustment& bw = s.black_white;
    set_metadata_string(layer, "black_white.weights",
                        join_ints({std::clamp(bw.weights[0], -200, 300), std::clamp(bw.weights[1], -200, 300),
                                   std::clamp(bw.weights[2], -200, 300), std::clamp(bw.weights[3], -200, 300),
                                   std::clamp(bw.weights[4], -200, 300), std::clamp(bw.weights[5], -200, 300)}));
    set_metadata_flag(layer, "black_white.tint", bw.tint);

    // The layer keeps the table's name, not its data. The table goes to the registry, which is
    // where adjustment_settings_from_layer looks that name up.
    if (s.color_lookup.table != nullptr) {
        register_color_lookup_table(s.color_lookup.table);
        set_metadata_string(layer, "color_lookup.table", s.color_lookup.table->name);
    } else {
        // An entry is written even without a table, so the name of a table used earlier does not
        // remain.
        set_metadata_string(layer, "color_lookup.table", std::string());
    }
    set_metadata_string(layer, "color_lookup.name", s.color_lookup.name);

    set_metadata_string(layer, "selective_color", serialize_selective_color(s.selective_color));
    set_metadata_string(layer, "vibrance", serialize_vibrance(s.vibrance));
    set_metadata_string(layer, "black_white.tint_color", color_text(bw.tint_color));

    set_metadata_int(layer, "posterize.levels", std::clamp(s.posterize.levels, 2, 255));
    set_metadata_int(layer, "threshold.level", std::clamp(s.threshold.level, 1, 255));
    set_metadata_int(layer, "exposure.value", std::clamp(s.exposure.value, -2000, 2000));
    set_metadata_int(layer, "exposure.offset", std::clamp(s.exposure.offset, -5000, 5000));
    set_metadata_int(layer, "exposure.gamma", std::clamp(s.exposure.gamma, 1, 999));
    const BrightnessContrastAdjustment& bc = s.brightness_contrast;
    // The limits follow the legacy flag being saved: a contrast of -80 stays as it is in legacy
    // mode but is written as -50 otherwise.
    const auto [b_low, b_high] = brightness_contrast_ranges(bc.use_legacy, true);
    const auto [c_low, c_high] = brightness_contrast_ranges(bc.use_legacy, false);
    set_metadata_int(layer, "brightness_contrast.brightness", std::clamp(bc.brightness, b_low, b_high));
    set_metadata_int(layer, "brightness_contrast.contrast", std::clamp(bc.contrast, c_low, c_high));
    set_metadata_flag(layer, "brightness_contrast.use_legacy", bc.use_legacy);
}

// Gives no result only when the type entry is missing or names no known kind. Everything after
// that is repaired by fallbacks, so a layer with nothing but a valid type yields complete default
// settings.
std::optional<AdjustmentSettings> adjustment_settings_from_layer(const Layer& layer) {
    const std::string* type = stored(layer, "type");
    if (type == nullptr) {
        return std::nullopt;
    }
    const std::optional<AdjustmentKind> kind = adjustment_kind_from_key(*type);
    if (!kind) {
        return std::nullopt;
    }
    // The default values matter: the selective colour, vibrance, photo filter, gradient map and
    // black and white steps below leave their part untouched when their text is missing or
    // malformed.
    AdjustmentSettings s;
    s.kind = *kind;

    s.levels.master = read_levels_record(layer, {});
    s.levels.channel = levels_channel_from_word(metadata_string_or(layer, "levels.channel", "rgb"));
    s.levels.red = clamp_levels_record(read_levels_record(layer, "red"));
    s.levels.green = clamp_levels_record(read_levels_record(layer, "green"));
    s.levels.blue = clamp_levels_record(read_levels_record(layer, "blue"));
    s.ink_space = find_ink_space(metadata_string_or(layer, "ink_space", {}));
    s.levels.black_ink = clamp_levels_record(read_levels_record(layer, "black_ink"));

    // Sets curves from the three sampled outputs first, with 0, 128 and 255 for missing entries.
    // They remain in use unless all four point lists below can be read.
    s.curves = curves_adjustment_from_legacy_outputs(metadata_int_or(layer, "curves.shadow_output", 0),
                                                     metadata_int_or(layer, "curves.midtone_output", 128),
                                                     metadata_int_or(layer, "curves.highlight_output", 255));
    std::array<std::optional<std::vector<CurveControlPoint>>, 4> lists;
    bool all_lists = true;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (const std::string* text = stored(layer, kPointKeys[i])) {
            lists[i] = parse_curve_control_points(*text);
        }
        // A list counts only if it is present and parsed, so a malformed one has the same effect
        // as a missing one.
        all_lists = all_lists && lists[i].has_value();
    }
    // All four lists are used or none, which avoids combining stored points for some channels with
    // curves rebuilt from the outputs for others.
    if (all_lists) {
        s.curves.rgb = std::move(*lists[0]);
        s.curves.red = std::move(*lists[1]);
        s.curves.green = std::move(*lists[2]);
        s.curves.blue = std::move(*lists[3]);
        std::optional<std::vector<CurveControlPoint>> black;
        if (const std::string* text = stored(layer, "curves.black.points")) {
            black = parse_curve_control_points(*text);
        }
        // The black list does not take part in the test above. When it is missing or malformed the
        // black curve becomes the straight line from 0:0 to 255:255, and the other four lists are
        // still used.
        s.curves.black = black ? std::move(*black) : std::vector<CurveControlPoint>{{0, 0}, {255, 255}};
    }

    HueSaturationAdjustment& hue = s.hue_saturation;
    hue.hue_shift = metadata_int_or(layer, "hue_saturation.hue_shift", 0);
    hue.saturation_delta = metadata_int_or(layer, "hue_saturation.saturation_delta", 0);
    hue.lightness_delta = metadata_int_or(layer, "hue_saturation.lightness_delta", 0);
    hue.colorize = metadata_flag_or(layer, "hue_saturation.colorize", false);
    hue.colorize_hue = metadata_int_or(layer, "hue_saturation.colorize_hue", 0);
    hue.colorize_saturation = metadata_int_or(layer, "hue_saturation.colorize_saturation", 25);
    hue.colorize_lightness = metadata_int_or(layer, "hue_saturation.colorize_lightness", 0);
    // The defaults go in first, then each band is replaced only if its own entry can be read, so
    // one damaged band does not affect the others.
    hue.bands = default_hue_saturation_bands();
    for (std::size_t i = 0; i < hue.bands.size(); ++i) {
        if (const std::string* text = stored(layer, band_key(i))) {
            if (const std::optional<HueSaturationBand> band = parse_band(*text)) {
                hue.bands[i] = *band;
            }
        }
    }

    ColorBalanceAdjustment& balance = s.color_balance;
    balance.midtones.cyan_red = metadata_int_or(layer, "color_balance.cyan_red", 0);
    balance.midtones.magenta_green = metadata_int_or(layer, "color_balance.magenta_green", 0);
    balance.midtones.yellow_blue = metadata_int_or(layer, "color_balance.yellow_blue", 0);
    balance.shadows = parse_color_balance_tone(metadata_string_or(layer, "color_balance.shadows", {}));
    balance.highlights = parse_color_balance_tone(metadata_string_or(layer, "color_balance.highlights", {}));
    // Absent flags do not share one default: this one reads as false, while the photo filter's
    // flag of the same name reads as true.
    balance.preserve_luminosity = metadata_flag_or(layer, "color_balance.preserve_luminosity", false);

    ChannelMixerAdjustment& mixer = s.channel_mixer;
    // An untouched default mixer supplies the fallback for each row, so a missing red row gets the
    // red default and not that of another channel.
    const ChannelMixerAdjustment mixer_defaults;
    mixer.monochrome = metadata_flag_or(layer, "channel_mixer.monochrome", false);
    mixer.red = parse_channel_mixer_row(metadata_string_or(layer, "channel_mixer.red", {}), mixer_defaults.red);
    mixer.green = parse_channel_mixer_row(metadata_string_or(layer, "channel_mixer.green", {}), mixer_defaults.green);
    mixer.blue = parse_channel_mixer_row(metadata_string_or(layer, "channel_mixer.blue", {}), mixer_defaults.blue);
    mixer.gray = parse_channel_mixer_row(metadata_string_or(layer, "channel_mixer.gray", {}), mixer_defaults.gray);
    mixer.inks = parse_inks(metadata_string_or(layer, "channel_mixer.inks", {}));

    PhotoFilterAdjustment& filter = s.photo_filter;
    // The three values are accepted together or not at all, and a trailing ";" is refused here,
    // unlike in the black and white lists below.
    if (const auto lab = parse_exact_int_list(metadata_string_or(layer, "photo_filter.lab", {}), 3)) {
        filter.lab_l = std::clamp((*lab)[0], 0, 10000);
        filter.lab_a = std::clamp((*lab)[1], -12800, 12700);
        filter.lab_b = std::clamp((*lab)[2], -12800, 12700);
    }
    filter.density = std::clamp(metadata_int_or(layer, "photo_filter.density", 25), 1, 100);
    filter.preserve_luminosity = metadata_flag_or(layer, "photo_filter.preserve_luminosity", true);

    if (std::optional<LayerStyleGradient> gradient =
            parse_gradient_map(metadata_string_or(layer, "gradient_map.gradient", {}))) {
        // The stored name is applied only to a gradient that could be read. If the text fails, the
        // default gradient keeps its own name rather than taking one that belongs to different
        // stops.
        gradient->definition.name = std::string(metadata_string_or(layer, "gradient_map.name", "Black, White"));
        s.gradient_map.gradient = std::move(*gradient);
    }

    BlackWhiteAdjustment& bw = s.black_white;
    // The six weights are replaced as a set; a list of any other length keeps all the defaults.
    if (const auto weights = parse_int_list(metadata_string_or(layer, "black_white.weights", {}), 6)) {
        for (std::size_t i = 0; i < bw.weights.size(); ++i) {
            bw.weights[i] = std::clamp((*weights)[i], -200, 300);
        }
    }
    bw.tint = metadata_flag_or(layer, "black_white.tint", false);
    if (const auto color = parse_int_list(metadata_string_or(layer, "black_white.tint_color", {}), 3)) {
        // Each value is limited before it is narrowed to a byte, since a plain cast would wrap 300
        // round to 44.
        bw.tint_color = RgbColor{static_cast<std::uint8_t>(std::clamp((*color)[0], 0, 255)),
                                 static_cast<std::uint8_t>(std::clamp((*color)[1], 0, 255)),
                                 static_cast<std::uint8_t>(std::clamp((*color)[2], 0, 255))};
    }

    s.color_lookup.table = find_color_lookup_table(metadata_string_or(layer, "color_lookup.table", {}));
    s.color_lookup.name = std::string(metadata_string_or(layer, "color_lookup.name", {}));

    parse_selective_color(metadata_string_or(layer, "selective_color", {}), s.selective_color);
    parse_vibrance(metadata_string_or(layer, "vibrance", {}), s.vibrance);

    s.posterize.levels = std::clamp(metadata_int_or(layer, "posterize.levels", 4), 2, 255);
    s.threshold.level = std::clamp(metadata_int_or(layer, "threshold.level", 128), 1, 255);
    s.exposure.value = std::clamp(metadata_int_or(layer, "exposure.value", 0), -2000, 2000);
    s.exposure.offset = std::clamp(metadata_int_or(layer, "exposure.offset", 0), -5000, 5000);
    s.exposure.gamma = std::clamp(metadata_int_or(layer, "exposure.gamma", 100), 1, 999);
    BrightnessContrastAdjustment& bc = s.brightness_contrast;
    // The flag has to be read before the two values, because it selects their limits. A layer
    // without the entry counts as legacy, so both are then limited to -100..100.
    bc.use_legacy = metadata_flag_or(layer, "brightness_contrast.use_legacy", true);
    const auto [b_low, b_high] = brightness_contrast_ranges(bc.use_legacy, true);
    const auto [c_low, c_high] = brightness_contrast_ranges(bc.use_legacy, false);
    bc.brightness = std::clamp(metadata_int_or(layer, "brightness_contrast.brightness", 0), b_low, b_high);
    bc.contrast = std::clamp(metadata_int_or(layer, "brightness_contrast.contrast", 0), c_low, c_high);
    return s;
}

// Both conditions are needed: an adjustment layer may lack a readable type, and another kind of
// layer may carry such metadata. The test builds the complete settings and discards them, so it
// costs as much as loading them.
bool layer_is_adjustment(const Layer& layer) {
    return layer.kind() == LayerKind::adjustment && adjustment_settings_from_layer(layer).has_value();
}

// Gives an empty view when there is no such entry. Otherwise the view points into the layer's
// metadata and is valid only while that entry stays unchanged.
std::string_view adjustment_placeholder_kind(const Layer& layer) noexcept {
    const auto found = layer.metadata().find("velmor.adjustment.placeholder_kind");
    return found == layer.metadata().end() ? std::string_view() : std::string_view(found->second);
}

}  // namespace velmor
