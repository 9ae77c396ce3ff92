/*
 * Turns style runs and paragraph runs into tab-separated text and reads back the comma-separated
 * token lists that fill the last column of the richest versions. A writer makes two passes: the
 * first finds the highest version a run demands, the second writes the runs with that version's
 * column count, so one demanding run widens the other lines too. The version tests, column tables
 * and append functions must therefore agree on which column arrives with which version. Token
 * lists work by omission: a neutral setting writes no token, so the parsers reset their fields
 * before applying what they find.
 */
#include "formats/psd/text_run_text.h"

#include "core/model/stored_numbers.h"
#include "formats/psd/text_engine_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmor::psd {

namespace {

// Index 0 is padding so that a version number indexes directly. A higher version only appends
// columns, so a count such as 12 (version 4) also tells which earlier columns are present.
constexpr int kStyleColumns[] = {0, 7, 8, 11, 12, 13, 14, 15, 16, 17};  // by version 1..9
constexpr int kParagraphColumns[] = {0, 3, 8, 9, 10, 11, 12};            // by version 1..6

// Halves go away from zero: 12.5 gives 13 and -12.5 gives -13. NaN and infinities give 0.
[[nodiscard]] std::int64_t rounded_half_away(double value) noexcept {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    // Converting a double outside the 64-bit range is undefined behaviour, so values near the
    // limit (about 9.22e18) saturate before the cast.
    if (rounded >= 9.2e18) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (rounded <= -9.2e18) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

[[nodiscard]] const char* flag(bool value) noexcept { return value ? "1" : "0"; }

// An absent, non-finite, zero or negative leading counts as no leading. Callers rely on this test
// before they dereference the optional.
[[nodiscard]] bool has_leading(const PsdTextStyleRun& run) noexcept {
    return run.leading && std::isfinite(*run.leading) && *run.leading > 0.0;
}

// Written as a negated "close enough" test so that NaN, which fails the comparison, counts as
// different from 1.
[[nodiscard]] bool differs_from_one(double scale) noexcept { return !(std::fabs(scale - 1.0) <= 0.0001); }

// Tests run from the richest feature down, and the first hit decides. This works because a version
// keeps the columns of the lower ones: a run with both faux bold and tracking gets 4, whose 12
// columns include the tracking.
[[nodiscard]] int style_run_version(const PsdTextStyleRun& run) noexcept {
    if (text_run_has_character_styles(run)) {
        return 9;
    }
    if (std::isfinite(run.baseline_shift) && std::fabs(run.baseline_shift) > 0.0001) {
        return 8;
    }
    if (run.baseline_direction == 2) {
        return 7;
    }
    if (run.faux_italic) {
        return 6;
    }
    if (!run.font_style.empty()) {
        return 5;
    }
    if (run.faux_bold) {
        return 4;
    }
    // Versions 1 and 2 store the size as a whole number, so 12.5 needs version 3 while 12.00005
    // still passes as 12. The negation makes a NaN size count as fractional.
    const bool fractional_size =
        !(std::fabs(run.font_size - static_cast<double>(rounded_half_away(run.font_size))) < 0.0001);
    // Automatic leading needs version 3 because the leading column of version 2 holds a number and
    // has no word for "auto".
    if (run.auto_leading || std::fabs(run.tracking) > 0.0001 || fractional_size ||
        differs_from_one(run.horizontal_scale) || differs_from_one(run.vertical_scale)) {
        return 3;
    }
    return has_leading(run) ? 2 : 1;
}

// Writes one record at the version chosen for the whole list, which may be higher than this run
// needs by itself. Fields are pushed in column order, and their number must end up equal to the
// table entry for the version.
void append_style_run(std::string& out, const PsdTextStyleRun& run, int version) {
    const int columns = kStyleColumns[version];
    std::vector<std::string> fields;
    fields.reserve(static_cast<std::size_t>(columns));
    fields.push_back(std::to_string(run.start));
    fields.push_back(std::to_string(run.length));
    // Whole sizes in versions 1 and 2 match the fractional-size test in style_run_version, which
    // lifts a list with a size such as 12.5 to version 3.
    fields.push_back(version <= 2 ? std::to_string(rounded_half_away(run.font_size))
                                  : serialize_paragraph_metric(run.font_size));
    fields.emplace_back(flag(run.bold));
    fields.emplace_back(flag(run.italic));
    fields.push_back(rgb_hex_color(run.color));
    // Encoding turns a tab or line feed inside the name into "%09" or "%0A", so a font name cannot
    // split the record. An empty name leaves an empty field and the later columns keep their
    // places.
    fields.push_back(percent_encode(run.font_family));
    if (columns > 7) {
        if (version == 2) {
            // Missing leading is "0" in version 2 but "auto" from version 3 on. With auto_leading
            // set, "auto" is written even when the run also holds a leading value.
            fields.push_back(has_leading(run) ? serialize_paragraph_metric(*run.leading) : "0");
        } else {
            fields.push_back(run.auto_leading || !has_leading(run) ? "auto" : serialize_paragraph_metric(*run.leading));
        }
    }
    if (columns > 8) {
        fields.push_back(serialize_paragraph_metric(run.tracking));
        fields.push_back(serialize_paragraph_metric(run.horizontal_scale));
        fields.push_back(serialize_paragraph_metric(run.vertical_scale));
    }
    if (columns > 11) {
        fields.emplace_back(flag(run.faux_bold));
    }
    if (columns > 12) {
        fields.push_back(percent_encode(run.font_style));
    }
    if (columns > 13) {
        fields.emplace_back(flag(run.faux_italic));
    }
    if (columns > 14) {
        // Directions other than 2 are written as "0", in line with the version test, which looks
        // for 2 alone.
        fields.emplace_back(run.baseline_direction == 2 ? "2" : "0");
    }
    if (columns > 15) {
        fields.push_back(serialize_paragraph_metric(run.baseline_shift));
    }
    if (columns > 16) {
        fields.push_back(serialize_text_run_character_styles(run));
    }
    // The line feed goes before the record, not after it. The version header thus needs no line
    // end of its own, and the text does not finish with an empty line.
    out.push_back('\n');
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            out.push_back('\t');
        }
        out += fields[i];
    }
}

// Zero and values outside 1 to 6 fall back to "left".
[[nodiscard]] const char* justification_name(std::int32_t justification) noexcept {
    switch (justification) {
    case 1:
        return "right";
    case 2:
        return "center";
    case 3:
        return "justify";
    case 4:
        return "justifyRight";
    case 5:
        return "justifyCenter";
    case 6:
        return "justifyAll";
    default:
        return "left";
    }
}

// Like style_run_version, tests the richest feature first. The values compared here (layout 1,
// automatic direction, fraction 1.2, zero metrics) are those a shorter record leaves out, so a
// changed default must be changed here as well.
[[nodiscard]] int paragraph_run_version(const PsdTextParagraphRun& run) {
    // Asking the serializer itself keeps the two in step: version 6 is chosen exactly when the
    // settings column would hold something other than "-".
    if (serialize_paragraph_run_settings(run) != "-") {
        return 6;
    }
    if (run.layout_option != 1) {
        return 5;
    }
    if (run.direction == "ltr" || run.direction == "rtl") {
        return 4;
    }
    if (std::fabs(run.auto_leading_fraction - 1.2) > 0.0001) {
        return 3;
    }
    for (const double metric :
         {run.first_line_indent, run.start_indent, run.end_indent, run.space_before, run.space_after}) {
        if (std::fabs(metric) > 0.000001) {
            return 2;
        }
    }
    return 1;
}

// Appends straight to the output, with a tab before each field after the first. The column
// thresholds mirror kParagraphColumns: 8 columns bring the five metrics, and 9 to 12 add one field
// at a time.
void append_paragraph_run(std::string& out, const PsdTextParagraphRun& run, int version) {
    const int columns = kParagraphColumns[version];
    out.push_back('\n');
    out += std::to_string(run.start);
    out.push_back('\t');
    out += std::to_string(run.length);
    out.push_back('\t');
    out += justification_name(run.justification);
    if (columns > 3) {
        for (const double metric :
             {run.first_line_indent, run.start_indent, run.end_indent, run.space_before, run.space_after}) {
            out.push_back('\t');
            out += serialize_paragraph_metric(metric);
        }
    }
    if (columns > 8) {
        out.push_back('\t');
        out += serialize_paragraph_metric(run.auto_leading_fraction);
    }
    if (columns > 9) {
        out.push_back('\t');
        // The conditional is evaluated as a whole before the append. A direction other than the
        // two known words becomes "auto", just as paragraph_run_version treats it.
        out += run.direction == "ltr" || run.direction == "rtl" ? run.direction : std::string("auto");
    }
    if (columns > 10) {
        out.push_back('\t');
        out += std::to_string(run.layout_option);
    }
    if (columns > 11) {
        out.push_back('\t');
        out += serialize_paragraph_run_settings(run);
    }
}

// The comma depends on whether the output is empty, so the string passed in must hold nothing but
// tokens.
void append_token(std::string& out, std::string_view token) {
    if (!out.empty()) {
        out.push_back(',');
    }
    out += token;
}

void append_number_token(std::string& out, std::string_view name, double value) {
    append_token(out, std::string(name) + serialize_paragraph_metric(value));
}

// The whole rest of the token as a decimal integer with an optional minus sign.
[[nodiscard]] std::optional<std::int64_t> whole_decimal_integer(std::string_view text) noexcept {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') {
        digits.remove_prefix(1);
    }
    // Eighteen digits fit in 64 bits whatever their values, so the length limit rules out overflow
    // before the conversion. A lone "-" is rejected because no digits remain.
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return read_leading_integer(text);
}

[[nodiscard]] bool begins_with(std::string_view text, std::string_view prefix) noexcept {
    return text.substr(0, prefix.size()) == prefix;
}

// Empty tokens are visited too: "a,,b" gives three visits and an empty text gives one. The
// callers' comparisons match no empty token, so such visits change nothing.
template <typename F>
void for_each_comma_token(std::string_view text, F&& visit) {
    while (true) {
        const std::size_t comma = text.find(',');
        visit(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return;
        }
        text.remove_prefix(comma + 1);
    }
}

// The limit applies to the magnitude and is inclusive: with 100000, both 100000 and -100000 pass.
[[nodiscard]] std::optional<double> bounded_token_number(std::string_view token, double limit) noexcept {
    const std::optional<double> value = run_token_number(token);
    if (!value || std::fabs(*value) > limit) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string serialize_velmor_text_runs(std::span<const PsdTextStyleRun> runs) {
    // The version has to be known before the first record is written, since it sets the column
    // count of them all. A plain run beside a faux italic one gives "v6" and two lines of 14
    // columns.
    int version = 1;
    for (const PsdTextStyleRun& run : runs) {
        version = std::max(version, style_run_version(run));
    }
    std::string out = "v" + std::to_string(version);
    for (const PsdTextStyleRun& run : runs) {
        append_style_run(out, run, version);
    }
    return out;
}

std::string serialize_velmor_paragraph_runs(std::span<const PsdTextParagraphRun> runs) {
    int version = 1;
    for (const PsdTextParagraphRun& run : runs) {
        version = std::max(version, paragraph_run_version(run));
    }
    std::string out = "v" + std::to_string(version);
    for (const PsdTextParagraphRun& run : runs) {
        append_paragraph_run(out, run, version);
    }
    return out;
}

// Tokens come out in a fixed order, so equal settings give equal text.
std::string serialize_text_run_character_styles(const PsdTextStyleRun& run) {
    std::string out;
    if (run.caps == 1) {
        append_token(out, "smallcaps");
    } else if (run.caps == 2) {
        append_token(out, "allcaps");
    }
    if (run.font_baseline == 1) {
        append_token(out, "superscript");
    } else if (run.font_baseline == 2) {
        append_token(out, "subscript");
    }
    // Ligatures are stored inverted because on is their neutral state: the token records that they
    // were switched off.
    const std::pair<bool, const char*> flags[] = {
        {run.underline, "underline"},
        {run.strikethrough, "strikethrough"},
        {run.ordinals, "ordinals"},
        {run.fractions, "fractions"},
        {!run.ligatures, "noligatures"},
        {run.contextual_alternates, "contextualalternates"},
        {run.discretionary_ligatures, "discretionaryligatures"},
        {run.swash, "swash"},
        {run.stylistic_alternates, "stylisticalternates"},
        {run.titling_alternates, "titlingalternates"},
    };
    for (const auto& [on, token] : flags) {
        if (on) {
            append_token(out, token);
        }
    }
    if (run.language) {
        append_token(out, "language:" + std::to_string(*run.language));
    }
    if (run.digits != 0) {
        append_token(out, "digits:" + std::to_string(run.digits));
    }
    if (run.diacritic_x_offset != 0.0) {
        append_number_token(out, "diacx:", run.diacritic_x_offset);
    }
    if (run.diacritic_y_offset != 0.0) {
        append_number_token(out, "diacy:", run.diacritic_y_offset);
    }
    if (run.mark_y_distance != 100.0) {
        append_number_token(out, "marky:", run.mark_y_distance);
    }
    if (run.justification_alternates) {
        append_token(out, "justalt");
    }
    // Mode 1 writes nothing, being what the parser resets to. Mode 0 writes its number even when
    // it is zero, so "kern:0" stays distinct from having no kerning token.
    if (run.kerning_mode == 2) {
        append_token(out, "kern:optical");
    } else if (run.kerning_mode == 0) {
        append_number_token(out, "kern:", run.kerning);
    }
    return out.empty() ? std::string("-") : out;
}

// Tokens apply from left to right, so the later of two conflicting ones wins: "smallcaps,allcaps"
// leaves caps at 2. Unknown tokens, including the "-" written for no styles, match no branch.
void parse_text_run_character_styles(std::string_view text, PsdTextStyleRun& run) {
    // These neutral values must match the conditions under which the serializer leaves a token
    // out, or a setting would change on a round trip.
    run.caps = 0;
    run.font_baseline = 0;
    run.underline = false;
    run.strikethrough = false;
    run.ordinals = false;
    run.fractions = false;
    run.ligatures = true;
    run.contextual_alternates = false;
    run.discretionary_ligatures = false;
    run.swash = false;
    run.stylistic_alternates = false;
    run.titling_alternates = false;
    run.language.reset();
    run.digits = 0;
    run.diacritic_x_offset = 0.0;
    run.diacritic_y_offset = 0.0;
    run.mark_y_distance = 100.0;
    run.justification_alternates = false;
    run.kerning_mode = 1;
    run.kerning = 0.0;
    for_each_comma_token(text, [&run](std::string_view token) {
        if (token == "smallcaps") {
            run.caps = 1;
        } else if (token == "allcaps") {
            run.caps = 2;
        } else if (token == "superscript") {
            run.font_baseline = 1;
        } else if (token == "subscript") {
            run.font_baseline = 2;
        } else if (token == "underline") {
            run.underline = true;
        } else if (token == "strikethrough") {
            run.strikethrough = true;
        } else if (token == "ordinals") {
            run.ordinals = true;
        } else if (token == "fractions") {
            run.fractions = true;
        } else if (token == "noligatures") {
            run.ligatures = false;
        } else if (token == "contextualalternates") {
            run.contextual_alternates = true;
        } else if (token == "discretionaryligatures") {
            run.discretionary_ligatures = true;
        } else if (token == "swash") {
            run.swash = true;
        } else if (token == "stylisticalternates") {
            run.stylistic_alternates = true;
        } else if (token == "titlingalternates") {
            run.titling_alternates = true;
        } else if (token == "justalt") {
            run.justification_alternates = true;
        } else if (begins_with(token, "language:")) {
            // The code must be a plain integer from 0 to 255: "language:3.0" is ignored and leaves
            // an earlier language token in force.
            const std::optional<std::int64_t> code = whole_decimal_integer(token.substr(9));
            if (code && *code >= 0 && *code <= 255) {
                run.language = static_cast<std::int32_t>(*code);
            }
        } else if (begins_with(token, "digits:")) {
            const std::optional<double> digits = run_token_number(token.substr(7));
            // The range is checked before rounding, so 2.5 becomes 3 while 15.4 is dropped instead
            // of rounding down to 15.
            if (digits && *digits >= 0.0 && *digits <= 15.0) {
                run.digits = static_cast<std::int32_t>(std::round(*digits));
            }
        } else if (begins_with(token, "diacx:")) {
            // An unusable number puts the field back to its neutral value, even after an earlier
            // valid token. The language, digits and numeric kerning tokens keep the earlier value
            // instead.
            run.diacritic_x_offset = bounded_token_number(token.substr(6), 100000.0).value_or(0.0);
        } else if (begins_with(token, "diacy:")) {
            run.diacritic_y_offset = bounded_token_number(token.substr(6), 100000.0).value_or(0.0);
        } else if (begins_with(token, "marky:")) {
            // The neutral distance is 100, not 0, so that is the fallback here.
            run.mark_y_distance = bounded_token_number(token.substr(6), 100000.0).value_or(100.0);
        } else if (token == "kern:optical") {
            // This exact match has to come before the "kern:" prefix test, which would take
            // "optical" for a number, fail to read it and drop the token.
            run.kerning_mode = 2;
            run.kerning = 0.0;
        } else if (begins_with(token, "kern:")) {
            if (const std::optional<double> kerning = bounded_token_number(token.substr(5), 100000.0)) {
                run.kerning_mode = 0;
                run.kerning = *kerning;
            }
        }
    });
}

std::string serialize_paragraph_run_settings(const PsdTextParagraphRun& run) {
    std::string out;
    if (run.auto_hyphenate) {
        append_token(out, "hyphenate");
    }
    // A default-constructed run is the reference both here and in the parser, so changing a
    // default in the struct changes the meaning of settings text already stored without those
    // tokens.
    const PsdTextParagraphRun defaults;
    // The six hyphenation values travel as one group: if one differs from its default, all six are
    // written, because the parser identifies them by position.
    if (run.hyphenated_word_size != defaults.hyphenated_word_size || run.pre_hyphen != defaults.pre_hyphen ||
        run.post_hyphen != defaults.post_hyphen || run.consecutive_hyphens != defaults.consecutive_hyphens ||
        run.hyphenation_zone != defaults.hyphenation_zone ||
        run.hyphenate_capitalized != defaults.hyphenate_capitalized) {
        std::string group = "hyphenation:";
        group += std::to_string(run.hyphenated_word_size) + ':' + std::to_string(run.pre_hyphen) + ':' +
                 std::to_string(run.post_hyphen) + ':' + std::to_string(run.consecutive_hyphens) + ':';
        group += serialize_paragraph_metric(run.hyphenation_zone);
        group += run.hyphenate_capitalized ? ":1" : ":0";
        append_token(out, group);
    }
    if (run.kashida != defaults.kashida) {
        append_token(out, "kashida:" + std::to_string(run.kashida));
    }
    if (run.every_line_composer) {
        append_token(out, "everyline");
    }
    return out.empty() ? std::string("-") : out;
}

void parse_paragraph_run_settings(std::string_view text, PsdTextParagraphRun& run) {
    const PsdTextParagraphRun defaults;
    run.auto_hyphenate = false;
    run.hyphenated_word_size = defaults.hyphenated_word_size;
    run.pre_hyphen = defaults.pre_hyphen;
    run.post_hyphen = defaults.post_hyphen;
    run.consecutive_hyphens = defaults.consecutive_hyphens;
    run.hyphenation_zone = defaults.hyphenation_zone;
    run.hyphenate_capitalized = defaults.hyphenate_capitalized;
    run.kashida = defaults.kashida;
    run.every_line_composer = false;
    for_each_comma_token(text, [&run](std::string_view token) {
        if (token == "hyphenate") {
            run.auto_hyphenate = true;
        } else if (token == "everyline") {
            run.every_line_composer = true;
        } else if (begins_with(token, "kashida:")) {
            // Accepted from 0 to 4 before rounding to the nearest whole number. Anything else
            // leaves the current value alone.
            const std::optional<double> kashida = run_token_number(token.substr(8));
            if (kashida && *kashida >= 0.0 && *kashida <= 4.0) {
                run.kashida = static_cast<std::int32_t>(std::round(*kashida));
            }
        } else if (begins_with(token, "hyphenation:")) {
            // The group is all or nothing. Values are collected in a local array and copied to the
            // run only once exactly six have passed, so a damaged group cannot leave it half
            // updated. "hyphenation:6:3:3:2:36:1" sets word size 6, then 3, 3 and 2, a zone of 36,
            // and capitalized words on.
            std::string_view rest = token.substr(12);
            double values[6] = {};
            std::size_t count = 0;
            bool usable = true;
            while (usable) {
                const std::size_t colon = rest.find(':');
                const std::string_view piece = rest.substr(0, colon);
                const std::optional<double> value = run_token_number(piece);
                // The count test comes first and stops a seventh piece before it could be stored
                // past the end of the array. The first four values are limited to 1000, which also
                // keeps their conversion to 32 bits in range; the last two may reach 100000.
                if (count >= 6 || !value || *value < 0.0 || *value > 100000.0 || (count < 4 && *value > 1000.0)) {
                    usable = false;
                    break;
                }
                values[count++] = *value;
                if (colon == std::string_view::npos) {
                    break;
                }
                rest.remove_prefix(colon + 1);
            }
            if (usable && count == 6) {
                run.hyphenated_word_size = static_cast<std::int32_t>(std::round(values[0]));
                run.pre_hyphen = static_cast<std::int32_t>(std::round(values[1]));
                run.post_hyphen = static_cast<std::int32_t>(std::round(values[2]));
                run.consecutive_hyphens = static_cast<std::int32_t>(std::round(values[3]));
                run.hyphenation_zone = values[4];
                run.hyphenate_capitalized = values[5] != 0.0;
            }
        }
    });
}

// Works by column position and needs no version. The header line has a single column, as do empty
// lines, so it passes through without a match, and the seven-column records of version 1 hold
// nothing to find.
bool serialized_runs_have_photoshop_leading_signals(std::string_view runs) {
    while (!runs.empty()) {
        const std::size_t line_end = runs.find('\n');
        const std::vector<std::string_view> columns = split_tab_fields(runs.substr(0, line_end));
        // The columns are views into the caller's text, not into this variable, so moving on to
        // the next line here leaves them valid.
        runs = line_end == std::string_view::npos ? std::string_view() : runs.substr(line_end + 1);
        // A missing column and an unreadable number both give nothing, so short or damaged lines
        // count as carrying no signal.
        const auto number = [&columns](std::size_t index) -> std::optional<double> {
            return index < columns.size() ? parse_double(columns[index]) : std::nullopt;
        };
        if (columns.size() >= 8 && columns[7] != "auto") {
            // The "0" that version 2 writes for no leading fails this test, just as "auto" is
            // excluded above.
            if (const std::optional<double> leading = number(7); leading && *leading > 0.0) {
                return true;
            }
        }
        if (const std::optional<double> tracking = number(8); tracking && std::fabs(*tracking) > 0.0001) {
            return true;
        }
        for (const std::size_t scale_column : {std::size_t{9}, std::size_t{10}}) {
            if (const std::optional<double> scale = number(scale_column); scale && std::fabs(*scale - 1.0) > 0.0001) {
                return true;
            }
        }
    }
    return false;
}

std::string percent_encode(std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Bytes above 127 may be negative as plain char, and the shift below would then give a
        // negative table index. As unsigned bytes, the two bytes of "é" in UTF-8 become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        // The percent sign is not in the plain set and becomes "%25", which keeps the encoding
        // reversible. Explicit ranges keep the result independent of the locale.
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

// Adjacent tabs give empty fields, so column positions hold, and an empty line gives one empty
// field. The views are valid only as long as the text behind the line.
std::vector<std::string_view> split_tab_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

// More lenient than run_token_number: "12px" gives 12 here and nothing there.
std::optional<double> parse_double(std::string_view text) noexcept {
    const std::optional<double> value = read_leading_double(text);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> run_token_number(std::string_view token) noexcept {
    if (token.empty() || token.size() > 40) {
        return std::nullopt;
    }
    std::string_view rest = token;
    const std::optional<double> value = read_leading_double(rest);
    // The reader moves rest past what it consumed, so leftover characters mean the token was not
    // wholly a number.
    if (!value || !rest.empty() || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace velmor::psd
