// Style runs and paragraph runs of a type layer, read from its engine-data
// text with the key scanners. Run lengths, indices and flags come from the
// file: every number is held to its range in double before it becomes an
// integer, the running start is 64-bit, and runs are clipped to the text.

#include "formats/psd/photoshop_font_names.h"
#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_engine_scan_p.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::psd {

namespace {

// Turns the engine-data text of a type layer into style runs and paragraph runs measured in UTF-16
// units. Both extractors find their section, pair its lengths with its dictionaries, and have
// walk_runs call back with a start, a length and the dictionary text, from which a run is filled
// key by key. Values of the document's normal sheets stand in for a number of absent keys, so they
// are read before the walk. Style runs may then be split by paragraph size and sliced again by
// feature and kerning entries, in that order. The functions at the end test finished runs and
// translate language numbers between two numberings.
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// Holds views, not copies, so the data passed to run_sections must outlive it. The dictionary
// ranges are offsets into `array`, not into `text`; resolving them against the wrong view would
// yield unrelated characters. The two vectors may differ in size, which walk_runs settles by
// taking the shorter.
struct RunSections {
    std::string_view text;
    std::vector<double> lengths;
    std::vector<EngineTextRange> dictionaries;
    std::string_view array;  // the "/RunArray" contents the dictionaries index
};

// The first "/RunLengthArray" and "/RunArray" after the section key.
std::optional<RunSections> run_sections(std::string_view data, std::string_view section_key) {
    const std::size_t section = data.find(section_key);
    if (section == std::string_view::npos) {
        return std::nullopt;
    }
    RunSections sections;
    sections.text = data.substr(section);
    const std::optional<EngineTextRange> lengths = balanced_range_after(sections.text, "/RunLengthArray");
    const std::optional<EngineTextRange> array = balanced_range_after(sections.text, "/RunArray");
    if (!lengths || !array) {
        return std::nullopt;
    }
    sections.lengths = parse_engine_number_array(lengths->of(sections.text));
    sections.array = array->of(sections.text);
    sections.dictionaries = engine_dictionary_ranges(sections.array);
    // An empty list counts as a missing section, so a caller that gets sections has at least one
    // length and dictionary pair to walk. That pair can still yield no run, for instance when its
    // length is zero.
    if (sections.lengths.empty() || sections.dictionaries.empty()) {
        return std::nullopt;
    }
    return sections;
}

std::string_view resource_section(std::string_view data) {
    const std::size_t resources = data.find("/ResourceDict");
    // The empty view is the "not found" signal that normal_sheet tests first.
    return resources == std::string_view::npos ? std::string_view() : data.substr(resources);
}

// The normal sheet of a resource section: the dictionary of the set that the index key selects.
std::optional<std::string_view> normal_sheet(std::string_view resources, std::string_view set_key,
                                             std::string_view index_key) {
    if (resources.empty()) {
        return std::nullopt;
    }
    const std::optional<EngineTextRange> set = balanced_range_after(resources, set_key);
    if (!set) {
        return std::nullopt;
    }
    const std::string_view set_text = set->of(resources);
    const std::vector<EngineTextRange> sheets = engine_dictionary_ranges(set_text);
    // Without an index key the first sheet is used.
    std::size_t index = 0;
    if (const std::optional<double> value = first_engine_number_after(resources, index_key)) {
        const double rounded = std::round(*value);
        // The range test happens in double, before the cast. A value of 1.6 rounds to 2 and
        // selects the third sheet, while -1, 300 or a NaN fails the test and selects the first.
        index = rounded >= 0.0 && rounded <= 255.0 ? static_cast<std::size_t>(rounded) : 0;
    }
    // An index that passes the range test but exceeds the set yields no sheet instead of the first
    // one: index 3 with two sheets gives nullopt, and the callers go on with their built-in
    // defaults.
    if (index >= sheets.size()) {
        return std::nullopt;
    }
    return sheets[index].of(set_text);
}

// The full signed range is kept so that a negative length stays negative and walk_runs can skip
// it.
std::int32_t run_length(double length) noexcept {
    return rounded_engine_int(length, kMinInt, kMaxInt);
}

// Walks the length and dictionary pairs: zero and negative lengths are
// skipped, the walk stops at the end of the text, and each run is clipped to it.
template <typename F>
void walk_runs(const RunSections& sections, std::int64_t text_units, F&& visit) {
    text_units = std::min<std::int64_t>(text_units, kMaxInt);  // run ranges are 32-bit
    // Surplus lengths or surplus dictionaries are ignored. Text past the sum of the paired lengths
    // gets no run.
    const std::size_t pairs = std::min(sections.lengths.size(), sections.dictionaries.size());
    std::int64_t start = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::int32_t n = run_length(sections.lengths[i]);
        if (n <= 0) {
            // The skipped length still uses up its dictionary, which keeps later lengths matched
            // with their own dictionaries.
            continue;
        }
        // This test also makes the casts below fit: start is less than text_units, which is at
        // most kMaxInt, and the remaining length is at least 1.
        if (start >= text_units) {
            return;
        }
        const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(n, text_units - start));
        visit(static_cast<std::int32_t>(start), length, sections.dictionaries[i].of(sections.array));
        // Advances by the unclipped length. For a text of 10 units and lengths 4, 0 and 9, the
        // visits are (0, 4) and (4, 6), and start ends at 13, so a further positive length would
        // end the walk. The sum can pass the 32-bit limit, hence the 64-bit start.
        start += n;
    }
}

// Accepts 0, 1 or 2 after rounding and reports anything else as absent, so the value_or of the
// caller covers missing and unusable values alike: 1.4 gives 1, 2.6 rounds to 3 and gives nullopt.
std::optional<std::int32_t> small_choice(std::optional<double> value) noexcept {
    if (!value) {
        return std::nullopt;
    }
    const double rounded = std::round(*value);
    if (rounded == 0.0 || rounded == 1.0 || rounded == 2.0) {
        return static_cast<std::int32_t>(rounded);
    }
    return std::nullopt;
}

// Accepts 0 to 255 after rounding: 255.4 gives 255, while 255.5 rounds to 256 and counts as
// absent, which lets the sheet's language apply.
std::optional<std::int32_t> language_number(std::optional<double> value) noexcept {
    if (!value) {
        return std::nullopt;
    }
    const double rounded = std::round(*value);
    if (rounded >= 0.0 && rounded < 256.0) {
        return static_cast<std::int32_t>(rounded);
    }
    return std::nullopt;
}

// Does not reject negative numbers. They come back as a present value, and read_style_run does the
// check against the font list.
std::optional<std::int32_t> font_index(std::optional<double> value) noexcept {
    if (!value) {
        return std::nullopt;
    }
    return rounded_engine_int(*value, kMinInt, kMaxInt);
}

// The fonts the "/Font" numbers index: the first non-empty name of each
// top-level dictionary of the first "/FontSet".
std::vector<std::string> engine_font_names(std::string_view data) {
    std::vector<std::string> names;
    const std::optional<EngineTextRange> set = balanced_range_after(data, "/FontSet");
    if (!set) {
        return names;
    }
    const std::string_view set_text = set->of(data);
    for (const EngineTextRange& range : engine_dictionary_ranges(set_text)) {
        const std::string_view dictionary = range.of(set_text);
        constexpr std::string_view kName = "/Name";
        // Tries one "/Name" match after another until a usable string turns up. The search resumes
        // one character past the last match, so a rejected match is not found again.
        for (std::size_t match = dictionary.find(kName); match != std::string_view::npos;
             match = dictionary.find(kName, match + 1)) {
            std::size_t open = match + kName.size();
            while (open < dictionary.size() && is_engine_space(dictionary[open])) {
                ++open;
            }
            // Refuses a match whose value is not a string in parentheses. This also passes over a
            // longer key that merely starts with the same letters, since its next character is
            // neither a space nor a parenthesis.
            if (open >= dictionary.size() || dictionary[open] != '(') {
                continue;
            }
            const EngineTextRange contents = engine_string_range(dictionary, open);
            if (contents.end == contents.begin) {
                continue;
            }
            std::string name = decode_engine_string(contents.of(dictionary));
            if (!name.empty()) {
                names.push_back(std::move(name));
            }
            break;
        }
    }
    return names;
}

// What a run takes from the normal style sheet when its own dictionary lacks a key.
struct StyleDefaults {
    // style_defaults replaces the initial size and colour with the caller's values at once. The
    // other initial values below are what applies when the document has no usable normal sheet.
    double font_size = 0.0;
    RgbColor color{};
    bool faux_bold = false;
    bool faux_italic = false;
    std::int32_t baseline_direction = 0;
    double baseline_shift = 0.0;
    std::int32_t caps = 0;
    std::int32_t font_baseline = 0;
    bool underline = false;
    bool strikethrough = false;
    bool ligatures = true;
    bool discretionary_ligatures = false;
    std::optional<std::int32_t> language;
    bool auto_kerning = true;
    double kerning = 0.0;
    bool auto_leading = true;
    double leading = 0.0;
    double tracking = 0.0;
    double horizontal_scale = 1.0;
    double vertical_scale = 1.0;
    // Stays unset when the sheet names no font; a run without its own font number then keeps the
    // Arial fallback.
    std::optional<std::int32_t> font;
};

// Both ends are exclusive, and a NaN fails the comparisons, so it is refused as well.
bool within_scale(double value) noexcept { return value > 0.01 && value < 100.0; }

// Starts from the caller's size and colour and lets the normal style sheet override what it
// defines. It runs once per extraction, and read_style_run then consults the result for every run,
// so a value accepted here can reach many runs.
StyleDefaults style_defaults(std::string_view data, std::int32_t default_size, RgbColor default_color,
                             const CmykColorConverter& converter) {
    StyleDefaults defaults;
    defaults.font_size = default_size;
    defaults.color = default_color;
    const std::optional<std::string_view> sheet =
        normal_sheet(resource_section(data), "/StyleSheetSet", "/TheNormalStyleSheet");
    if (!sheet) {
        return defaults;
    }
    const std::string_view s = *sheet;
    const auto number = [s](std::string_view key) { return engine_number_after_key(s, key); };
    // A zero or negative sheet size leaves the caller's default in place.
    if (const std::optional<double> size = number("/FontSize"); size && *size > 0.0) {
        defaults.font_size = *size;
    }
    if (const std::optional<RgbColor> color = extract_engine_fill_color_from_text(s, converter)) {
        defaults.color = *color;
    }
    defaults.faux_bold = engine_bool_after_key(s, "/FauxBold", false);
    defaults.faux_italic = engine_bool_after_key(s, "/FauxItalic", false);
    if (const std::optional<double> direction = number("/BaselineDirection")) {
        defaults.baseline_direction = rounded_engine_int(*direction, kMinInt, kMaxInt);
    }
    if (const std::optional<double> shift = number("/BaselineShift"); shift && std::fabs(*shift) < 100000.0) {
        defaults.baseline_shift = *shift;
    }
    defaults.caps = small_choice(number("/FontCaps")).value_or(0);
    defaults.font_baseline = small_choice(number("/FontBaseline")).value_or(0);
    defaults.underline = engine_bool_after_key(s, "/Underline", false);
    defaults.strikethrough = engine_bool_after_key(s, "/Strikethrough", false);
    defaults.ligatures = engine_bool_after_key(s, "/Ligatures", true);
    defaults.discretionary_ligatures = engine_bool_after_key(s, "/DLigatures", false);
    defaults.language = language_number(number("/Language"));
    defaults.auto_kerning = engine_bool_after_key(s, "/AutoKerning", true);
    if (const std::optional<double> kerning = number("/Kerning"); kerning && std::fabs(*kerning) <= 100000.0) {
        defaults.kerning = *kerning;
    }
    defaults.auto_leading = engine_bool_after_key(s, "/AutoLeading", true);
    if (const std::optional<double> leading = number("/Leading")) {
        // A negative leading becomes 0, which read_style_run treats as no explicit leading.
        defaults.leading = std::max(*leading, 0.0);
    }
    // No range test is needed here, because read_style_run tests the tracking after it has chosen
    // between the run's value and this one.
    defaults.tracking = number("/Tracking").value_or(0.0);
    if (const std::optional<double> scale = number("/HorizontalScale"); scale && within_scale(*scale)) {
        defaults.horizontal_scale = *scale;
    }
    if (const std::optional<double> scale = number("/VerticalScale"); scale && within_scale(*scale)) {
        defaults.vertical_scale = *scale;
    }
    defaults.font = font_index(number("/Font"));
    return defaults;
}

// Fills the attributes from the run's own dictionary, then from the defaults. For shift, kerning,
// tracking and scale the range test follows that choice, so an unusable own value gives the
// neutral value, not the sheet's: a shift of 200000 becomes 0 even if the sheet says 5. For caps,
// font baseline and language an unusable own value counts as absent and the sheet applies. Start
// and length are left for the caller to set.
PsdTextStyleRun read_style_run(std::string_view run_text, const StyleDefaults& defaults,
                               std::span<const std::string> fonts, const CmykColorConverter& converter) {
    const auto number = [run_text](std::string_view key) { return engine_number_after_key(run_text, key); };
    const auto flag = [run_text](std::string_view key, bool fallback) {
        return engine_bool_after_key(run_text, key, fallback);
    };
    PsdTextStyleRun run;
    run.font_family = "Arial";
    // The clamp covers the fallback too. An own size of 0 becomes 1, not the default size, and
    // 9000 becomes 8192.
    run.font_size = std::clamp(number("/FontSize").value_or(defaults.font_size), 1.0, 8192.0);
    run.color = extract_engine_fill_color_from_text(run_text, converter).value_or(defaults.color);
    run.faux_bold = flag("/FauxBold", defaults.faux_bold);
    run.faux_italic = flag("/FauxItalic", defaults.faux_italic);
    if (const std::optional<double> direction = number("/BaselineDirection")) {
        run.baseline_direction = rounded_engine_int(*direction, kMinInt, kMaxInt);
    } else {
        run.baseline_direction = defaults.baseline_direction;
    }
    const double shift = number("/BaselineShift").value_or(defaults.baseline_shift);
    run.baseline_shift = std::fabs(shift) < 100000.0 ? shift : 0.0;
    run.caps = small_choice(number("/FontCaps")).value_or(defaults.caps);
    run.font_baseline = small_choice(number("/FontBaseline")).value_or(defaults.font_baseline);
    run.underline = flag("/Underline", defaults.underline);
    run.strikethrough = flag("/Strikethrough", defaults.strikethrough);
    run.ligatures = flag("/Ligatures", defaults.ligatures);
    run.discretionary_ligatures = flag("/DLigatures", defaults.discretionary_ligatures);
    std::optional<std::int32_t> language = language_number(number("/Language"));
    if (!language) {
        language = defaults.language;
    }
    // Number 14 leaves the run's language unset, so text_run_has_character_styles does not count
    // it as a style. An own 14 still keeps the sheet's language from applying, as the fallback
    // above was not taken.
    if (language && *language != 14) {
        run.language = photoshop_txt2_language_from_tysh(*language);
    }
    // The fallback is a plain false because StyleDefaults carries no such flag. A feature entry
    // can replace the result later.
    run.digits = flag("/HindiNumbers", false) ? 2 : 0;
    // Mode 1 is automatic kerning, and its amount is forced to 0 even if the dictionary also holds
    // a "/Kerning" number. The number is read only in mode 0.
    if (flag("/AutoKerning", defaults.auto_kerning)) {
        run.kerning_mode = 1;
        run.kerning = 0.0;
    } else {
        run.kerning_mode = 0;
        const double kerning = number("/Kerning").value_or(defaults.kerning);
        run.kerning = std::fabs(kerning) <= 100000.0 ? kerning : 0.0;
    }
    run.auto_leading = flag("/AutoLeading", defaults.auto_leading);
    // An explicit leading is looked up only with automatic leading off, and a value of 0 or below
    // leaves the field at its initial state.
    if (!run.auto_leading) {
        const double leading = number("/Leading").value_or(defaults.leading);
        if (leading > 0.0) {
            run.leading = leading;
        }
    }
    const double tracking = number("/Tracking").value_or(defaults.tracking);
    run.tracking = std::fabs(tracking) < 10000.0 ? tracking : 0.0;
    const double horizontal = number("/HorizontalScale").value_or(defaults.horizontal_scale);
    run.horizontal_scale = within_scale(horizontal) ? horizontal : 1.0;
    const double vertical = number("/VerticalScale").value_or(defaults.vertical_scale);
    run.vertical_scale = within_scale(vertical) ? vertical : 1.0;
    std::optional<std::int32_t> font = font_index(number("/Font"));
    if (!font) {
        font = defaults.font;
    }
    // A number that is present but outside the font list does not fall back to the sheet's font;
    // the run keeps Arial with no resolved style.
    if (font && *font >= 0 && static_cast<std::size_t>(*font) < fonts.size()) {
        ResolvedPhotoshopFont resolved = resolve_photoshop_font_name(fonts[static_cast<std::size_t>(*font)]);
        run.font_family = std::move(resolved.family);
        run.font_style = std::move(resolved.style);
        run.bold = resolved.bold;
        run.italic = resolved.italic;
    }
    // Covers a resolved name whose family came back empty, so the run leaves here with a family
    // name.
    if (run.font_family.empty()) {
        run.font_family = "Arial";
    }
    return run;
}

// Splits a run without its own size at the paragraphs, each piece taking its
// paragraph's size; neighbouring pieces of one size stay one run.
void append_split_by_paragraph_size(std::vector<PsdTextStyleRun>& runs, const PsdTextStyleRun& run,
                                    std::span<const TextParagraphFontSize> paragraphs, double default_size) {
    // Positions are 64-bit because the paragraph lengths added up below may exceed 32 bits. The
    // pieces are cut to the run, so they fit again.
    const std::int64_t run_start = run.start;
    const std::int64_t run_end = run_start + run.length;
    std::int64_t paragraph_start = 0;
    bool first_piece = true;
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
        const bool last = k + 1 == paragraphs.size();
        // The last paragraph is open-ended, so a run reaching past the paragraph lengths is still
        // covered to its end. With paragraphs of 5 units at size 12 and 5 at size 20, a run from 2
        // to 14 gives 2 to 5 at size 12 and 5 to 14 at size 20. An empty list would add nothing
        // and lose the run, which is why the caller tests for that first.
        const std::int64_t paragraph_end =
            last ? std::numeric_limits<std::int64_t>::max() : paragraph_start + std::max(paragraphs[k].length, 0);
        const std::int64_t piece_start = std::max(run_start, paragraph_start);
        const std::int64_t piece_end = std::min(run_end, paragraph_end);
        if (piece_start < piece_end) {
            // A paragraph with no size or a non-finite one takes the default size, which the
            // caller passes from the normal sheet.
            const std::optional<double> own = paragraphs[k].size;
            const double size =
                std::clamp(own && std::isfinite(*own) ? *own : default_size, 1.0, 8192.0);
            // Comparing sizes is enough, since pieces of one run differ in nothing else but
            // position. The first_piece test keeps a piece from joining the previous run, whose
            // other attributes may differ, and keeps back() from being called on an empty vector.
            if (!first_piece && runs.back().font_size == size) {
                runs.back().length = static_cast<std::int32_t>(piece_end - runs.back().start);
            } else {
                PsdTextStyleRun piece = run;
                piece.start = static_cast<std::int32_t>(piece_start);
                piece.length = static_cast<std::int32_t>(piece_end - piece_start);
                piece.font_size = size;
                runs.push_back(std::move(piece));
            }
            first_piece = false;
        }
        if (paragraph_end >= run_end) {
            break;
        }
        paragraph_start = paragraph_end;
    }
}

// Lays consecutive entries over each run (the last entry reaching its end)
// and hands every overlapping piece to `apply`; pieces `same` as the run
// just written extend it.
template <typename Entry, typename Apply, typename Same>
std::vector<PsdTextStyleRun> runs_sliced_by(std::span<const PsdTextStyleRun> runs, std::span<const Entry> entries,
                                            Apply&& apply, Same&& same) {
    // An empty entry list would yield an empty result and drop the runs; extract_engine_text_runs
    // therefore makes these passes only when it has entries.
    std::vector<PsdTextStyleRun> out;
    out.reserve(runs.size());
    for (const PsdTextStyleRun& run : runs) {
        if (run.length <= 0) {
            continue;
        }
        const std::int64_t run_start = run.start;
        const std::int64_t run_end = run_start + run.length;
        // Entry lengths count from the start of the text, not of the run, so the walk over the
        // entries begins anew for each run.
        std::int64_t entry_start = 0;
        bool first_piece = true;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            std::int64_t entry_end = entry_start + std::max(entries[k].length, 0);
            // With entries of 3 and 3 units and a run from 0 to 10, the second entry is stretched
            // to cover 3 to 10. A negative entry length counts as zero.
            if (k + 1 == entries.size() && entry_end < run_end) {
                entry_end = run_end;
            }
            const std::int64_t piece_start = std::max(run_start, entry_start);
            const std::int64_t piece_end = std::min(run_end, entry_end);
            if (piece_start < piece_end) {
                PsdTextStyleRun piece = run;
                piece.start = static_cast<std::int32_t>(piece_start);
                piece.length = static_cast<std::int32_t>(piece_end - piece_start);
                // The entry's values must be applied before the comparison below, which judges the
                // finished piece.
                apply(piece, entries[k]);
                // Joins pieces only within one source run. Two source runs may differ in font or
                // colour, which `same` does not compare, so joining across them would lose one
                // run's attributes.
                if (!first_piece && !out.empty() &&
                    static_cast<std::int64_t>(out.back().start) + out.back().length == piece_start &&
                    same(out.back(), piece)) {
                    out.back().length += piece.length;
                } else {
                    out.push_back(std::move(piece));
                }
                first_piece = false;
            }
            entry_start = entry_end;
            if (entry_start >= run_end) {
                break;
            }
        }
    }
    return out;
}

// The flags and the language are overwritten by the entry in any case, while digits, the diacritic
// offsets, the mark distance and justification alternates change only where the entry sets them.
// What read_style_run found for those otherwise survives.
std::vector<PsdTextStyleRun> runs_with_text_object_features(std::vector<PsdTextStyleRun> runs,
                                                            std::span<const TextStyleRunFeatures> features) {
    const auto apply = [](PsdTextStyleRun& piece, const TextStyleRunFeatures& entry) {
        piece.ordinals = entry.ordinals;
        piece.fractions = entry.fractions;
        piece.contextual_alternates = entry.contextual_alternates;
        piece.swash = entry.swash;
        piece.titling_alternates = entry.titling_alternates;
        piece.stylistic_alternates = entry.stylistic_alternates;
        piece.language = entry.language;
        if (entry.digits) {
            piece.digits = *entry.digits;
        }
        if (entry.diacritic_x_offset) {
            piece.diacritic_x_offset = *entry.diacritic_x_offset;
        }
        if (entry.diacritic_y_offset) {
            piece.diacritic_y_offset = *entry.diacritic_y_offset;
        }
        if (entry.mark_y_distance) {
            piece.mark_y_distance = *entry.mark_y_distance;
        }
        if (entry.justification_alternates) {
            piece.justification_alternates = *entry.justification_alternates;
        }
    };
    // Compares the fields that apply can write. A field added there must be added here too, or two
    // pieces that differ in it would be joined and the second value lost.
    const auto same = [](const PsdTextStyleRun& a, const PsdTextStyleRun& b) {
        return a.ordinals == b.ordinals && a.fractions == b.fractions &&
               a.contextual_alternates == b.contextual_alternates && a.swash == b.swash &&
               a.titling_alternates == b.titling_alternates && a.stylistic_alternates == b.stylistic_alternates &&
               a.language == b.language && a.digits == b.digits && a.diacritic_x_offset == b.diacritic_x_offset &&
               a.diacritic_y_offset == b.diacritic_y_offset && a.mark_y_distance == b.mark_y_distance &&
               a.justification_alternates == b.justification_alternates;
    };
    return runs_sliced_by(std::span<const PsdTextStyleRun>(runs), features, apply, same);
}

std::vector<PsdTextStyleRun> runs_with_text_object_kerning(std::vector<PsdTextStyleRun> runs,
                                                           std::span<const TextStyleRunKerning> kerning) {
    const auto apply = [](PsdTextStyleRun& piece, const TextStyleRunKerning& entry) {
        // An entry without a mode leaves the run's own kerning untouched, even if it carries an
        // amount.
        if (entry.kerning_mode) {
            piece.kerning_mode = *entry.kerning_mode;
            // An amount has meaning in mode 0 only; with another mode it is reset to 0, so equal
            // modes also compare equal in `same`.
            piece.kerning = *entry.kerning_mode == 0 && entry.kerning ? *entry.kerning : 0.0;
        }
    };
    const auto same = [](const PsdTextStyleRun& a, const PsdTextStyleRun& b) {
        return a.kerning_mode == b.kerning_mode && a.kerning == b.kerning;
    };
    return runs_sliced_by(std::span<const PsdTextStyleRun>(runs), kerning, apply, same);
}

// Reads "/AutoLeading" as a number, whereas in style dictionaries the same key is read as a flag.
// A missing sheet, or a value not strictly between 0.01 and 10, gives 1.2.
double normal_paragraph_auto_leading_fraction(std::optional<std::string_view> sheet) noexcept {
    if (sheet) {
        if (const std::optional<double> value = engine_number_after_key(*sheet, "/AutoLeading");
            value && *value > 0.01 && *value < 10.0) {
            return *value;
        }
    }
    return 1.2;
}

// An out-of-range count takes the fallback and is not clamped: a hyphenated word size of 1200
// becomes 6, not 1000.
std::int32_t bounded_count(std::optional<double> value, std::int32_t fallback) noexcept {
    if (!value) {
        return fallback;
    }
    const double rounded = std::round(*value);
    return rounded >= 0.0 && rounded <= 1000.0 ? static_cast<std::int32_t>(rounded) : fallback;
}

}  // namespace

// Returns either a non-empty list or nullopt. An own "/FontSize" outranks the paragraph sizes, and
// those outrank the normal sheet. Feature and kerning entries come last because they overwrite
// what the dictionaries gave.
std::optional<std::vector<PsdTextStyleRun>> extract_engine_text_runs(
    std::span<const std::uint8_t> payload, std::string_view text, std::int32_t default_size, RgbColor default_color,
    const CmykColorConverter& converter, std::span<const TextParagraphFontSize> paragraph_font_sizes,
    std::span<const TextStyleRunFeatures> features, std::span<const TextStyleRunKerning> kerning) {
    const std::string_view data = engine_text_view(payload);
    // The key "/StyleRun" has 9 characters, so shorter data cannot contain it.
    if (data.size() < 9) {
        return std::nullopt;
    }
    const std::optional<RunSections> sections = run_sections(data, "/StyleRun");
    if (!sections) {
        return std::nullopt;
    }
    const std::vector<std::string> fonts = engine_font_names(data);
    const StyleDefaults defaults = style_defaults(data, default_size, default_color, converter);
    // Run lengths are measured in UTF-16 units. The byte count of the text would be too large: an
    // accented letter can take two bytes but one unit, and the clipping in walk_runs would let
    // runs pass the end.
    const auto text_units = static_cast<std::int64_t>(utf8_to_utf16(text).size());
    std::vector<PsdTextStyleRun> runs;
    runs.reserve(std::min(sections->lengths.size(), sections->dictionaries.size()));
    walk_runs(*sections, text_units, [&](std::int32_t start, std::int32_t length, std::string_view run_text) {
        PsdTextStyleRun run = read_style_run(run_text, defaults, fonts, converter);
        run.start = start;
        run.length = length;
        if (paragraph_font_sizes.empty() || engine_number_after_key(run_text, "/FontSize")) {
            runs.push_back(std::move(run));
        } else {
            append_split_by_paragraph_size(runs, run, paragraph_font_sizes, defaults.font_size);
        }
    });
    // Happens for an empty text or when no paired length is positive.
    if (runs.empty()) {
        return std::nullopt;
    }
    if (!features.empty()) {
        runs = runs_with_text_object_features(std::move(runs), features);
    }
    // Works on the pieces the feature pass left and never joins two of them, so the earlier
    // boundaries survive.
    if (!kerning.empty()) {
        runs = runs_with_text_object_kerning(std::move(runs), kerning);
    }
    return runs;
}

// Works like extract_engine_text_runs but without later passes. The normal paragraph sheet
// supplies only the leading fraction, automatic hyphenation and the composer choice; other absent
// keys get fixed values or leave the field as initialised.
std::optional<std::vector<PsdTextParagraphRun>> extract_engine_paragraph_runs(std::span<const std::uint8_t> payload,
                                                                              std::string_view text) {
    const std::string_view data = engine_text_view(payload);
    // The key "/ParagraphRun" has 13 characters, so data of 12 or fewer cannot hold it.
    if (data.size() <= 12) {
        return std::nullopt;
    }
    const std::optional<RunSections> sections = run_sections(data, "/ParagraphRun");
    if (!sections) {
        return std::nullopt;
    }
    const auto text_units = static_cast<std::int64_t>(utf8_to_utf16(text).size());
    const std::string_view resources = resource_section(data);
    const std::optional<std::string_view> sheet =
        normal_sheet(resources, "/ParagraphSheetSet", "/TheNormalParagraphSheet");
    const double sheet_leading = normal_paragraph_auto_leading_fraction(sheet);
    const bool sheet_hyphenate = sheet && engine_bool_after_key(*sheet, "/AutoHyphenate", false);
    const bool sheet_every_line = sheet && engine_bool_after_key(*sheet, "/EveryLineComposer", false);

    std::vector<PsdTextParagraphRun> runs;
    runs.reserve(std::min(sections->lengths.size(), sections->dictionaries.size()));
    walk_runs(*sections, text_units, [&](std::int32_t start, std::int32_t length, std::string_view run_text) {
        const auto number = [run_text](std::string_view key) { return engine_number_after_key(run_text, key); };
        PsdTextParagraphRun run;
        run.start = start;
        run.length = length;
        if (const std::optional<double> justification = number("/Justification")) {
            run.justification = rounded_engine_int(*justification, 0, 6);
        }
        run.first_line_indent = number("/FirstLineIndent").value_or(0.0);
        run.start_indent = number("/StartIndent").value_or(0.0);
        run.end_indent = number("/EndIndent").value_or(0.0);
        run.space_before = number("/SpaceBefore").value_or(0.0);
        run.space_after = number("/SpaceAfter").value_or(0.0);
        const std::optional<double> leading = number("/AutoLeading");
        // An unusable own fraction, such as 0.005, falls back to the sheet's fraction, which is
        // already within range.
        run.auto_leading_fraction = leading && *leading > 0.01 && *leading < 10.0 ? *leading : sheet_leading;
        run.auto_hyphenate = engine_bool_after_key(run_text, "/AutoHyphenate", sheet_hyphenate);
        run.every_line_composer = engine_bool_after_key(run_text, "/EveryLineComposer", sheet_every_line);
        run.hyphenated_word_size = bounded_count(number("/HyphenatedWordSize"), 6);
        run.pre_hyphen = bounded_count(number("/PreHyphen"), 2);
        run.post_hyphen = bounded_count(number("/PostHyphen"), 2);
        run.consecutive_hyphens = bounded_count(number("/ConsecutiveHyphens"), 8);
        if (const std::optional<double> zone = number("/Zone"); zone && *zone >= 0.0 && *zone <= 100000.0) {
            run.hyphenation_zone = *zone;
        }
        std::optional<double> direction = number("/ParagraphDirection");
        // The shorter key is consulted only when the first is absent; a present
        // "/ParagraphDirection" wins whatever its value.
        if (!direction) {
            direction = number("/Direction");
        }
        if (direction) {
            // A value that rounds to 1 means right to left and any other number left to right.
            // With neither key the field keeps its initial value.
            run.direction = std::round(*direction) == 1.0 ? "rtl" : "ltr";
        }
        runs.push_back(std::move(run));
    });
    if (runs.empty()) {
        return std::nullopt;
    }
    return runs;
}

// Tests for any departure from the neutral values. The neutral mark distance is 100, not 0.
bool text_run_has_middle_eastern_settings(const PsdTextStyleRun& run) noexcept {
    return run.digits != 0 || run.diacritic_x_offset != 0.0 || run.diacritic_y_offset != 0.0 ||
           run.mark_y_distance != 100.0 || run.justification_alternates;
}

// Mode 1, which read_style_run sets for automatic kerning, does not count. Mode 0 counts even when
// its amount is 0.
bool text_run_has_kept_kerning(const PsdTextStyleRun& run) noexcept {
    return run.kerning_mode == 0 || run.kerning_mode == 2;
}

// Ligatures count when they are off, since on is the default. Font, size, colour and the faux
// styles are not part of the test, so a run that differs only in those gives false.
bool text_run_has_character_styles(const PsdTextStyleRun& run) noexcept {
    return run.caps != 0 || run.font_baseline != 0 || run.underline || run.strikethrough || run.ordinals ||
           run.fractions || run.contextual_alternates || run.discretionary_ligatures || run.swash ||
           run.stylistic_alternates || run.titling_alternates || run.language.has_value() || !run.ligatures ||
           text_run_has_middle_eastern_settings(run) || text_run_has_kept_kerning(run);
}

namespace {

struct LanguagePair {
    std::int32_t txt2;
    std::int32_t tysh;
};

// In this order: where two Txt2 numbers share a type-layer number, the first wins.
constexpr LanguagePair kRenumberedTextLanguages[] = {
    {42, 4}, {44, 6}, {45, 14}, {43, 15}, {31, 29}, {32, 30},
    {33, 31}, {36, 34}, {37, 35}, {38, 36}, {39, 37}, {41, 37},
};

}  // namespace

// Numbers outside the table pass through unchanged. Where 37 appears twice, the first pair wins
// and gives 39.
std::int32_t photoshop_txt2_language_from_tysh(std::int32_t language) noexcept {
    // Must come before the table, whose pair {45, 14} would otherwise turn 14 into 45.
    if (language == 14) {
        return 14;
    }
    for (const LanguagePair& pair : kRenumberedTextLanguages) {
        if (pair.tysh == language) {
            return pair.txt2;
        }
    }
    return language;
}

// Not an exact inverse: 39 and 41 both give 37, and 45 gives 14, which the other direction keeps
// as 14.
std::int32_t photoshop_tysh_language_from_txt2(std::int32_t language) noexcept {
    for (const LanguagePair& pair : kRenumberedTextLanguages) {
        if (pair.txt2 == language) {
            return pair.tysh;
        }
    }
    // Outside the table only 0 to 28 mean the same in both numberings; a number such as 40 has no
    // counterpart and becomes 0.
    return language >= 0 && language <= 28 ? language : 0;
}

}  // namespace velmor::psd
