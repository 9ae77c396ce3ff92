/*
 * Formats one paragraph or character run as engine-data dictionary text, and supplies the string
 * encodings and baseline offset that go with it. Numbers pass through limited and
 * engine_six_decimals, and engine_short_fraction trims that result where a shorter form is wanted.
 * The two dictionary builders append keys in a fixed order, replace unusable values with defaults,
 * and leave out many optional keys whose value is neutral. point_text_baseline_offset is separate
 * and tries its sources from the most to the least specific.
 */
#include "formats/psd/text_engine_properties.h"

#include "core/model/stored_numbers.h"
#include "formats/psd/layer_metadata_value.h"
#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmor::psd {

namespace {

[[nodiscard]] double limited(double value) noexcept {
    // NaN has to be caught first because clamp would hand it back unchanged. Infinities need no
    // such test and become plus or minus the limit.
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, -kEngineNumberLimit, kEngineNumberLimit);
}

[[nodiscard]] const char* bool_text(bool value) noexcept { return value ? "true" : "false"; }

// Finite and at least 1e-6 in magnitude, else 0.
[[nodiscard]] std::string measure(double value) {
    // Unlike limited, this turns an infinity into 0 rather than the limit. Dropping tiny values
    // also avoids "-0.0" for something like -0.0000004.
    return engine_short_fraction(std::isfinite(value) && std::fabs(value) >= 0.000001 ? value : 0.0);
}

[[nodiscard]] std::string integer_text(std::int64_t value) { return std::to_string(value); }

[[nodiscard]] std::int64_t rounded_limited(double value) noexcept {
    // Limiting before the cast keeps the value inside the integer's range. Halves round away from
    // zero, so 12.5 gives 13 and -12.5 gives -13.
    return static_cast<std::int64_t>(std::round(limited(value)));
}

}  // namespace

std::string engine_six_decimals(double value) {
    // The longest possible result is "-100000.000000", 14 characters, so the conversion always
    // fits.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, limited(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string engine_short_fraction(double value) {
    std::string text = engine_six_decimals(value);
    // Stops at the last digit after the point: "12.500000" becomes "12.5" and "3.000000" becomes
    // "3.0".
    while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') {
        text.pop_back();
    }
    return text;
}

std::string engine_paragraph_properties(const PsdTextParagraphRun& run) {
    std::string out = "<< /Justification ";
    // Out-of-range settings are pulled to the nearest bound instead of being dropped, so a
    // justification of 9 is written as 6.
    out += integer_text(std::clamp(run.justification, 0, 6));
    out += " /FirstLineIndent ";
    out += measure(run.first_line_indent);
    out += " /StartIndent ";
    out += measure(run.start_indent);
    out += " /EndIndent ";
    out += measure(run.end_indent);
    out += " /SpaceBefore ";
    out += measure(run.space_before);
    out += " /SpaceAfter ";
    out += measure(run.space_after);
    out += " /AutoHyphenate ";
    out += bool_text(run.auto_hyphenate);
    out += " /HyphenatedWordSize ";
    out += integer_text(std::clamp(run.hyphenated_word_size, 0, 1000));
    out += " /PreHyphen ";
    out += integer_text(std::clamp(run.pre_hyphen, 0, 1000));
    out += " /PostHyphen ";
    out += integer_text(std::clamp(run.post_hyphen, 0, 1000));
    out += " /ConsecutiveHyphens ";
    out += integer_text(std::clamp(run.consecutive_hyphens, 0, 1000));
    out += " /Zone ";
    out += measure(run.hyphenation_zone);
    out += " /WordSpacing [ 0.8 1.0 1.33 ] /LetterSpacing [ 0.0 0.0 0.0 ] /GlyphSpacing [ 1.0 1.0 1.0 ] "
           "/AutoLeading ";
    const double factor = run.auto_leading_fraction;
    // The same open range that text_engine_inputs_for_layer accepts for a layer-wide factor; a NaN
    // or a value outside it is written as 1.2.
    out += engine_short_fraction(std::isfinite(factor) && factor > 0.01 && factor < 10.0 ? factor : 1.2);
    out += " /LeadingType 0 /Hanging ";
    // A hanging indent needs both parts: -18 with a start indent of 18 gives true, -18 with 0
    // gives false.
    out += bool_text(run.first_line_indent < 0.0 && run.start_indent > 0.0);
    out += " /Burasagari false /KinsokuOrder 0 /EveryLineComposer ";
    out += bool_text(run.every_line_composer);
    // An empty or unknown direction leaves the key out, so no direction is claimed for the
    // paragraph.
    if (run.direction == "ltr" || run.direction == "rtl") {
        out += " /ParagraphDirection ";
        out += run.direction == "rtl" ? "1" : "0";
    }
    out += " >>";
    return out;
}

std::string engine_style_sheet_data(const PsdTextStyleRun& run, int font_index, bool vertical) {
    std::string out = "<< /Font ";
    out += integer_text(std::max(font_index, 0));
    // NaN fails the comparison and so becomes 1, as do zero and negative sizes.
    const double size = run.font_size > 1.0 ? limited(run.font_size) : 1.0;
    out += " /FontSize ";
    out += engine_six_decimals(size);
    out += " /FauxBold ";
    out += bool_text(run.faux_bold);
    out += " /FauxItalic ";
    out += bool_text(run.faux_italic);
    if (vertical) {
        out += " /BaselineDirection ";
        out += run.baseline_direction == 2 ? "2" : "1";
    }
    // A fixed leading needs automatic leading off and a positive finite value. Otherwise 1.2 times
    // the size is written with the automatic flag, so size 36 gives 43.200000.
    if (!run.auto_leading && run.leading && std::isfinite(*run.leading) && *run.leading > 0.0) {
        out += " /AutoLeading false /Leading ";
        out += engine_six_decimals(*run.leading);
    } else {
        out += " /AutoLeading true /Leading ";
        out += engine_six_decimals(size * 1.2);
    }
    // Values this close to the neutral one are omitted. The test comes before rounding, so a
    // tracking of 0.3 still writes the key, with 0.
    if (std::isfinite(run.tracking) && std::fabs(run.tracking) > 0.0001) {
        out += " /Tracking ";
        out += integer_text(rounded_limited(run.tracking));
    }
    if (std::isfinite(run.horizontal_scale) && std::fabs(run.horizontal_scale - 1.0) > 0.0001) {
        out += " /HorizontalScale ";
        out += engine_six_decimals(run.horizontal_scale);
    }
    if (std::isfinite(run.vertical_scale) && std::fabs(run.vertical_scale - 1.0) > 0.0001) {
        out += " /VerticalScale ";
        out += engine_six_decimals(run.vertical_scale);
    }
    if (std::isfinite(run.baseline_shift) && std::fabs(run.baseline_shift) > 0.0001) {
        out += " /BaselineShift ";
        out += engine_short_fraction(run.baseline_shift);
    }
    if (run.caps == 1 || run.caps == 2) {
        out += " /FontCaps ";
        out += integer_text(run.caps);
    }
    if (run.font_baseline == 1 || run.font_baseline == 2) {
        out += " /FontBaseline ";
        out += integer_text(run.font_baseline);
    }
    if (run.underline) {
        out += " /Underline true /YUnderline 0";
    }
    if (run.strikethrough) {
        out += " /Strikethrough true";
    }
    // Ligatures are written when off and discretionary ligatures when on, so a run with ordinary
    // settings adds neither key.
    if (!run.ligatures) {
        out += " /Ligatures false";
    }
    if (run.discretionary_ligatures) {
        out += " /DLigatures true";
    }
    if (run.language && *run.language >= 0 && *run.language <= 255) {
        out += " /Language ";
        out += integer_text(photoshop_tysh_language_from_txt2(*run.language));
    }
    // 0 means nothing was set and writes no key; 1 writes false and every other value true.
    if (run.digits != 0) {
        out += run.digits == 1 ? " /HindiNumbers false" : " /HindiNumbers true";
    }
    // With any mode but 0 the run's own kerning amount is ignored and 0 is written; mode 0 writes
    // the rounded amount. Both branches end with the colour key that the next line fills.
    if (run.kerning_mode != 0) {
        out += " /AutoKerning true /Kerning 0 /FillColor ";
    } else {
        out += " /AutoKerning false /Kerning ";
        out += integer_text(std::isfinite(run.kerning) ? rounded_limited(run.kerning) : 0);
        out += " /FillColor ";
    }
    out += "<< /Type 1 /Values [ 1.0 ";
    // Channels are scaled from 0..255 to 0..1 and follow the fixed 1.0, so a red of 51 is written
    // as 0.200000.
    out += engine_six_decimals(run.color.r / 255.0);
    out.push_back(' ');
    out += engine_six_decimals(run.color.g / 255.0);
    out.push_back(' ');
    out += engine_six_decimals(run.color.b / 255.0);
    out += " ] >> >>";
    return out;
}

std::vector<std::uint8_t> utf16be_text_bytes(std::string_view text) {
    const std::vector<std::uint16_t> units = utf8_to_utf16(text);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    // A character outside the basic plane is two units and therefore takes four bytes.
    for (const std::uint16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
    return bytes;
}

std::string engine_escaped_utf16_string(std::string_view text) {
    std::string out = "(\xFE\xFF";
    for (const std::uint8_t byte : utf16be_text_bytes(text)) {
        // Escaping works on single bytes, because either half of a unit may equal a delimiter.
        // U+0128 is stored as 01 28 and written as 01 5C 28; left bare, the 28 would read as a
        // bracket.
        if (byte == '(' || byte == ')' || byte == '\\') {
            out.push_back('\\');
        }
        out.push_back(static_cast<char>(byte));
    }
    out.push_back(')');
    return out;
}

namespace {

[[nodiscard]] bool usable_baseline_box(const PsdTextBoundsD& box) noexcept {
    // The bottom itself becomes the offset, so it must exceed 1 to keep the result from falling
    // below 1. Left and right need only be finite.
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
           std::isfinite(box.bottom) && box.bottom > 1.0 && box.bottom - box.top > 1.0;
}

}  // namespace

double point_text_baseline_offset(const Layer& layer, const PsdTextGeometry& geometry) {
    if (const std::optional<std::string_view> stored = layer_metadata_value(layer, "velmor.text.first_baseline")) {
        // An unreadable value, or one of 1 or less, is passed over and the geometry is tried next.
        if (const std::optional<double> baseline = parse_double(*stored); baseline && *baseline > 1.0) {
            return *baseline;
        }
    }
    if (usable_baseline_box(geometry.bounding_box)) {
        return geometry.bounding_box.bottom;
    }
    if (usable_baseline_box(geometry.bounds)) {
        return geometry.bounds.bottom;
    }
    const std::optional<std::string_view> size = layer_metadata_value(layer, "velmor.text.size");
    if (!size) {
        return 1.0;
    }
    // A size of "36" gives 27. A size of "1", or one without a leading number, gives 0.75 and is
    // raised to 1.
    const double offset = read_leading_int32(*size).value_or(1) * 0.75;
    return offset > 1.0 ? offset : 1.0;
}

}  // namespace velmor::psd
