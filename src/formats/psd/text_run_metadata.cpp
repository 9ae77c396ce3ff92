/*
 * Reads the line-based run metadata of text layers into style and paragraph runs, and reshapes run
 * lists to fit a text. A record is one line of tab-separated fields that begins with the run's
 * start and length, counted in UTF-16 code units although the text itself comes in as UTF-8. The
 * parsers build a run from the fields, clip it to the text and sort the accepted runs by start.
 * Parsed runs may still overlap or leave gaps; the normalizing functions turn such a list into one
 * that covers the text exactly once. Separate helpers read fixed-size lists of numbers split at
 * white space.
 */
#include "formats/psd/text_run_metadata.h"

#include "core/model/stored_numbers.h"
#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::psd {

namespace {

// A size above the int32 limit becomes that limit instead of wrapping to a negative length, which
// the range checks would take for an empty text.
[[nodiscard]] std::int32_t saturated_int32(std::size_t value) noexcept {
    return static_cast<std::int32_t>(std::min<std::size_t>(value, std::numeric_limits<std::int32_t>::max()));
}

[[nodiscard]] std::int32_t int_field(std::string_view field, std::int32_t fallback) noexcept {
    return read_leading_int32(field).value_or(fallback);
}

// Matches lines such as "v1" or "v12"; a lone "v" is too short. for_each_record skips such a line
// wherever it stands, not just at the top.
[[nodiscard]] bool is_version_line(std::string_view line) noexcept {
    return line.size() >= 2 && line[0] == 'v' &&
           std::all_of(line.begin() + 1, line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Calls `visit` with the fields of every record line.
template <typename Visit>
void for_each_record(std::string_view value, Visit&& visit) {
    // Cuts off one line per pass. The last line needs no newline: `find` gives npos, the line
    // takes the rest and the emptied value ends the loop. The visitor gets views rather than
    // strings, so it must copy what it wants to keep.
    while (!value.empty()) {
        const std::size_t end = value.find('\n');
        std::string_view line = value.substr(0, end);
        value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
        // With CR LF line ends the '\r' would stay in the last field, where "auto\r" no longer
        // equals "auto".
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || is_version_line(line)) {
            continue;
        }
        visit(split_tab_fields(line));
    }
}

[[nodiscard]] bool equals_psd_text(std::string_view family) noexcept {
    constexpr std::string_view kPlaceholder = "psd text";
    if (family.size() != kPlaceholder.size()) {
        return false;
    }
    for (std::size_t i = 0; i < family.size(); ++i) {
        char c = family[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kPlaceholder[i]) {
            return false;
        }
    }
    return true;
}

// Folds A to Z alone, so the bytes of multi-byte UTF-8 characters pass through unchanged.
[[nodiscard]] std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Names outside this list, "left" and the empty name among them, give 0.
[[nodiscard]] std::int32_t alignment_from_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    if (lower == "right") return 1;
    if (lower == "center") return 2;
    if (lower == "justify") return 3;
    if (lower == "justifyright") return 4;
    if (lower == "justifycenter") return 5;
    if (lower == "justifyall") return 6;
    return 0;
}

// Start and length clipped as both readers do; false drops the record.
template <typename Run>
[[nodiscard]] bool admit_range(Run& run, std::span<const std::string_view> fields, std::int32_t length) {
    // In a text of 10 units, start 4 with length 20 becomes 4 with 6, and start -3 with length 5
    // becomes 0 with 5. A start of 10 or a length of 0 drops the record. The first two fields are
    // read unchecked, so callers test the field count first.
    run.start = std::clamp(int_field(fields[0], 0), 0, length);
    const std::int32_t run_length = int_field(fields[1], 0);
    run.length = run_length < 1 ? 0 : run_length;
    if (run.length < 1 || run.start >= length) {
        return false;
    }
    // Compared with the room left after the start; adding start and length could overflow for a
    // length near the int32 limit.
    run.length = std::min(run.length, length - run.start);
    return true;
}

// The sort must be stable: runs with the same start keep the order of their lines, and
// normalized_runs favours the earlier one.
template <typename Run>
void sort_by_start(std::vector<Run>& runs) {
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
}

// Fields 0 to 6 are read unchecked, so the caller must have seen at least seven; later fields are
// optional and tested one by one. Start and length still come from the defaults here, and
// admit_range sets them afterwards.
PsdTextStyleRun style_record(std::span<const std::string_view> fields, const PsdTextStyleRun& defaults) {
    PsdTextStyleRun run = defaults;
    // An unreadable size falls back to the default, while one out of range is clamped: 0 becomes 1
    // and 20000 becomes 8192.
    run.font_size = std::clamp(parse_double(fields[2]).value_or(defaults.font_size), 1.0, 8192.0);
    run.bold = int_field(fields[3], defaults.bold ? 1 : 0) != 0;
    run.italic = int_field(fields[4], defaults.italic ? 1 : 0) != 0;
    if (const std::optional<RgbColor> color = rgb_color_from_hex(fields[5])) {
        run.color = *color;
    }
    if (std::string family = percent_decode(fields[6]); !family.empty() && !equals_psd_text(family)) {
        run.font_family = std::move(family);
    }
    // An absent field and an unreadable one both give no value, which lets the checks below use a
    // single condition.
    const auto number = [&fields](std::size_t index) -> std::optional<double> {
        return index < fields.size() ? parse_double(fields[index]) : std::nullopt;
    };
    if (fields.size() > 7) {
        // A fixed leading copied from the defaults has to go, or it would stand beside the
        // automatic one.
        if (fields[7] == "auto") {
            run.auto_leading = true;
            run.leading.reset();
        } else if (const std::optional<double> leading = number(7); leading && *leading > 0.0) {
            run.leading = *leading;
        }
    }
    // The limits here and for the scales and the shift are exclusive, and a comparison with NaN
    // fails as well. Such values leave the default in place: tracking 9999 is taken, 10000 is not.
    if (const std::optional<double> tracking = number(8); tracking && std::fabs(*tracking) < 10000.0) {
        run.tracking = *tracking;
    }
    if (const std::optional<double> scale = number(9); scale && *scale > 0.01 && *scale < 100.0) {
        run.horizontal_scale = *scale;
    }
    if (const std::optional<double> scale = number(10); scale && *scale > 0.01 && *scale < 100.0) {
        run.vertical_scale = *scale;
    }
    if (fields.size() > 11) {
        run.faux_bold = int_field(fields[11], defaults.faux_bold ? 1 : 0) != 0;
    }
    if (fields.size() > 12) {
        run.font_style = percent_decode(fields[12]);
    }
    if (fields.size() > 13) {
        run.faux_italic = int_field(fields[13], defaults.faux_italic ? 1 : 0) != 0;
    }
    // Only 2 is taken over. Another number or unreadable text gives 0 rather than the default,
    // which applies just when the field is absent.
    if (fields.size() > 14) {
        run.baseline_direction = read_leading_int32(fields[14]) == 2 ? 2 : 0;
    }
    if (const std::optional<double> shift = number(15); shift && std::fabs(*shift) < 100000.0) {
        run.baseline_shift = *shift;
    }
    if (fields.size() > 16) {
        parse_text_run_character_styles(fields[16], run);
    }
    return run;
}

PsdTextParagraphRun paragraph_record(std::span<const std::string_view> fields) {
    PsdTextParagraphRun run;
    run.justification = alignment_from_name(fields[2]);
    // The five metrics count as a group. A record of 7 fields holds four of them and leaves all
    // five at their initial values, while in one of 8 fields an unreadable metric becomes 0.
    if (fields.size() >= 8) {
        double* metrics[] = {&run.first_line_indent, &run.start_indent, &run.end_indent, &run.space_before,
                             &run.space_after};
        for (std::size_t i = 0; i < 5; ++i) {
            *metrics[i] = parse_double(fields[3 + i]).value_or(0.0);
        }
    }
    if (fields.size() > 8) {
        if (const std::optional<double> factor = parse_double(fields[8]); factor && *factor > 0.01 && *factor < 10.0) {
            run.auto_leading_fraction = *factor;
        }
    }
    if (fields.size() > 9 && (fields[9] == "ltr" || fields[9] == "rtl")) {
        run.direction = std::string(fields[9]);
    }
    if (fields.size() > 10) {
        // A value out of range is pulled in, so 7 becomes 2, and unreadable text gives 1. An
        // absent field leaves the run's initial value.
        run.layout_option = std::clamp(int_field(fields[10], 1), 0, 2);
    }
    if (fields.size() > 11) {
        parse_paragraph_run_settings(fields[11], run);
    }
    return run;
}

// Returns sorted runs that cover 0 to `length` without gaps or overlaps. With length 10, runs 2+3
// and 4+4 (start+length) become filler 0+2, run 2+3 and run 5+5: the earlier run keeps the
// overlap, and the last one is stretched to the end. An empty text gives no runs.
template <typename Run>
std::vector<Run> normalized_runs(std::vector<Run> runs, std::int32_t length, const Run& filler) {
    std::vector<Run> out;
    if (length <= 0) {
        return out;
    }
    sort_by_start(runs);
    const auto fill = [&out, &filler](std::int32_t start, std::int32_t end) {
        Run gap = filler;
        gap.start = start;
        gap.length = end - start;
        out.push_back(std::move(gap));
    };
    std::int32_t cursor = 0;
    for (Run& run : runs) {
        if (run.length <= 0 || run.start >= length) {
            continue;
        }
        // Runs from a caller need not be clipped yet, so the sum is taken in 64 bits before it is
        // cut to the text.
        const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(run.start) + run.length, length);
        // The start moves up to the cursor while the end stays, so the run shrinks. At cursor 0,
        // start -3 with length 5 becomes 0 with 2, whereas admit_range keeps the length. A run
        // that earlier ones cover completely is dropped.
        const std::int32_t start = std::max(run.start, cursor);
        if (end <= start) {
            continue;
        }
        if (start > cursor) {
            fill(cursor, start);
        }
        run.start = start;
        run.length = static_cast<std::int32_t>(end) - start;
        cursor = static_cast<std::int32_t>(end);
        out.push_back(std::move(run));
    }
    // Filler covers the whole text only if no run survived; otherwise the uncovered end goes to
    // the last run and takes its settings.
    if (out.empty()) {
        fill(0, length);
    } else if (cursor < length) {
        out.back().length += length - cursor;
    }
    return out;
}

}  // namespace

// Counts code units, not characters: a character outside the Basic Multilingual Plane, such as
// U+1F600, counts as 2.
std::int32_t utf16_text_length(std::string_view text) {
    return saturated_int32(utf8_to_utf16(text).size());
}

// Records with fewer than seven fields are dropped. Gaps before or between runs and overlaps are
// returned as they are; normalized_text_style_runs resolves them. An empty text gives an empty
// list, because admit_range then rejects each record.
std::vector<PsdTextStyleRun> parse_velmor_text_runs_metadata(std::string_view value, std::string_view text,
                                                             const PsdTextStyleRun& defaults) {
    const std::int32_t length = utf16_text_length(text);
    std::vector<PsdTextStyleRun> runs;
    for_each_record(value, [&](const std::vector<std::string_view>& fields) {
        if (fields.size() < 7) {
            return;
        }
        PsdTextStyleRun run = style_record(fields, defaults);
        if (admit_range(run, fields, length)) {
            runs.push_back(std::move(run));
        }
    });
    sort_by_start(runs);
    if (runs.empty()) {
        if (length > 0) {
            PsdTextStyleRun whole = defaults;
            whole.start = 0;
            whole.length = length;
            runs.push_back(std::move(whole));
        }
        return runs;
    }
    // Text after the last run gets a run of its own with the defaults, while normalized_runs would
    // stretch the last run. With length 10 and a single run 0+6, a run 6+4 is added.
    const std::int64_t end = static_cast<std::int64_t>(runs.back().start) + runs.back().length;
    if (end < length) {
        PsdTextStyleRun tail = defaults;
        tail.start = static_cast<std::int32_t>(end);
        tail.length = length - tail.start;
        runs.push_back(std::move(tail));
    }
    return runs;
}

// Returns at least one run, even for an empty text, where its length is 1. Unlike the style parser
// it adds no run for text left over after the last record.
std::vector<PsdTextParagraphRun> parse_velmor_paragraph_runs_metadata(std::string_view value, std::string_view text) {
    const std::int32_t length = utf16_text_length(text);
    std::vector<PsdTextParagraphRun> runs;
    for_each_record(value, [&](const std::vector<std::string_view>& fields) {
        if (fields.size() < 3) {
            return;
        }
        PsdTextParagraphRun run = paragraph_record(fields);
        if (admit_range(run, fields, length)) {
            runs.push_back(std::move(run));
        }
    });
    sort_by_start(runs);
    if (runs.empty()) {
        PsdTextParagraphRun whole;
        whole.length = length < 2 ? 1 : length;
        runs.push_back(std::move(whole));
    }
    return runs;
}

// A newline belongs to the line it ends: "ab\ncd" gives 0+3 and 3+2, and "ab\n" gives 0+3 with no
// empty run after it. An empty text gives one run of length 1.
std::vector<PsdTextParagraphRun> paragraph_runs_from_text_line_breaks(std::string_view text, std::int32_t alignment) {
    std::vector<PsdTextParagraphRun> runs;
    const std::int32_t total = utf16_text_length(text);
    PsdTextParagraphRun paragraph;
    paragraph.justification = alignment;
    if (total == 0) {
        paragraph.length = 1;
        runs.push_back(paragraph);
        return runs;
    }
    std::int64_t start = 0;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::size_t size = feed == std::string_view::npos ? text.size() : feed + 1;
        // Cutting after the '\n' byte cannot split a character of well-formed UTF-8, so the line
        // lengths add up to the length of the whole text.
        const std::int32_t length = utf16_text_length(text.substr(0, size));
        text.remove_prefix(size);
        if (length == 0) {
            continue;
        }
        paragraph.start = static_cast<std::int32_t>(std::min<std::int64_t>(start, total));
        paragraph.length = length;
        runs.push_back(paragraph);
        start += length;
    }
    if (runs.empty()) {
        paragraph.start = 0;
        paragraph.length = total;
        runs.push_back(paragraph);
    }
    return runs;
}

// Splits a lone run that starts at 0 and covers the whole text; other lists come back unchanged.
// Each piece copies the run's settings, so "ab\ncd" with a run 0+5 gives 0+3 and 3+2. A text whose
// one newline stands at its end has a single line and is not split.
std::vector<PsdTextStyleRun> split_single_style_run_on_line_breaks(std::vector<PsdTextStyleRun> runs,
                                                                   std::string_view text) {
    if (text.find('\n') == std::string_view::npos || runs.size() != 1) {
        return runs;
    }
    const std::int32_t length = utf16_text_length(text);
    if (length <= 0 || runs.front().start != 0 || runs.front().length < length) {
        return runs;
    }
    const std::vector<PsdTextParagraphRun> lines = paragraph_runs_from_text_line_breaks(text, 0);
    if (lines.size() <= 1) {
        return runs;
    }
    std::vector<PsdTextStyleRun> split;
    split.reserve(lines.size());
    for (const PsdTextParagraphRun& line : lines) {
        PsdTextStyleRun run = runs.front();
        run.start = line.start;
        run.length = line.length;
        split.push_back(std::move(run));
    }
    return split;
}

std::vector<PsdTextStyleRun> normalized_text_style_runs(std::vector<PsdTextStyleRun> runs, std::int32_t length,
                                                        const PsdTextStyleRun& filler) {
    return normalized_runs(std::move(runs), length, filler);
}

std::vector<PsdTextParagraphRun> normalized_text_paragraph_runs(std::vector<PsdTextParagraphRun> runs,
                                                                std::int32_t length,
                                                                const PsdTextParagraphRun& filler) {
    return normalized_runs(std::move(runs), length, filler);
}

std::vector<std::string_view> split_space_fields(std::string_view text) {
    const auto skipped = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    // '\v' and '\f' are skipped in front of a field but do not end one, so "\f1" gives "1" while
    // "1\f2" stays a single field. The fields are views into `text`, which has to outlive them.
    const auto ends = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && skipped(text[i])) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < text.size() && !ends(text[i])) {
            ++i;
        }
        // Blanks at the end of the text leave nothing to take, and without this test they would
        // add an empty field.
        if (i > begin) {
            fields.push_back(text.substr(begin, i - begin));
        }
    }
    return fields;
}

namespace {

// Uses the first N fields and ignores further ones. For N = 4, "1 2 3 4 5" gives four numbers,
// while "1 2 3" or one unreadable field among the first four gives nothing rather than a partly
// filled array.
template <std::size_t N>
std::optional<std::array<double, N>> parse_numbers(std::string_view text) {
    const std::vector<std::string_view> fields = split_space_fields(text);
    if (fields.size() < N) {
        return std::nullopt;
    }
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<double> value = parse_double(fields[i]);
        if (!value) {
            return std::nullopt;
        }
        values[i] = *value;
    }
    return values;
}

}  // namespace

std::optional<std::array<double, 6>> parse_double_array6(std::string_view text) {
    return parse_numbers<6>(text);
}

std::optional<std::array<double, 4>> parse_text_bounds_metadata(std::string_view text) {
    return parse_numbers<4>(text);
}

}  // namespace velmor::psd
