/*
 * Reads per-run settings of one text object out of the parsed engine tree. Each public method
 * checks the object index, fetches the object's paragraph or style run list, gathers the places
 * where a run's settings may lie, and fills one entry per run in list order. Two lookup rules are
 * used: first_valid goes on past a value it refuses, while first_holding stops at the first place
 * that has the key. A method returns an empty vector when no run had anything worth reporting, and
 * otherwise entries for all runs, so that their lengths still line up with the text.
 */
#include "formats/psd/text_engine_block.h"

#include <algorithm>
#include <array>
#include <cmath>

// The run settings that Photoshop keeps only in the document's text engine
// block. Each setting is looked up along a chain of places (the run's own
// data, the sheet it names, the document defaults); a place that is absent
// or not a dictionary holds nothing.

namespace velmor::psd {

namespace {

// Run lengths are cut to 2^30, which fits the 32-bit result of run_length; running sums of them
// are kept in 64 bits.
constexpr std::int64_t kLongestRun = std::int64_t{1} << 30;
constexpr double kLargestOffset = 100'000.0;

using Places = std::array<const EngineNode*, 5>;

std::int32_t run_length(const EngineNode& run) noexcept {
    const EngineNode* length = run.find("1");
    // A missing or non-integer length counts as 0 and a negative one is raised to 0, so the run
    // keeps its entry but covers no text.
    const std::optional<std::int64_t> value = length != nullptr ? length->integer() : std::nullopt;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value.value_or(0), 0, kLongestRun));
}

// The item of a sheet list that an index node names, when it is an integer
// of 0 or more below the list's length.
const EngineNode* sheet_at(const EngineNode* sheets, const EngineNode* index) noexcept {
    if (sheets == nullptr || index == nullptr || sheets->kind != EngineNodeKind::list) {
        return nullptr;
    }
    const std::optional<std::int64_t> value = index->integer();
    // The sign is tested before the unsigned cast, which would turn -1 into a huge index.
    if (!value || *value < 0 || static_cast<std::uint64_t>(*value) >= sheets->items.size()) {
        return nullptr;
    }
    return &sheets->items[static_cast<std::size_t>(*value)];
}

const EngineNode* find_in(const EngineNode* place, std::string_view key) noexcept {
    // Place arrays are often filled with fewer than five entries and the rest are null, so a null
    // place has to read as one without the key.
    return place != nullptr ? place->find(key) : nullptr;
}

// The first place whose value under the key the predicate accepts.
template <typename Accept>
auto first_valid(const Places& places, std::string_view key, Accept accept) -> decltype(accept(*places[0])) {
    for (const EngineNode* place : places) {
        if (const EngineNode* value = find_in(place, key)) {
            // This tests whether a value was accepted, not whether it is nonzero. With a range of
            // 0..255, an own value of 0 wins over a sheet's 3, while an own value of 999 is
            // refused and the sheet's 3 is used.
            if (auto accepted = accept(*value)) {
                return accepted;
            }
        }
    }
    return std::nullopt;
}

// The first place holding the key decides; its value may still be refused.
template <typename Accept>
auto first_holding(const Places& places, std::string_view key, Accept accept) -> decltype(accept(*places[0])) {
    for (const EngineNode* place : places) {
        if (const EngineNode* value = find_in(place, key)) {
            // A refused value ends the search with nothing. With a range of 0..15, an own value of
            // 99 hides a valid 1 in the document defaults.
            return accept(*value);
        }
    }
    return std::nullopt;
}

auto integer_within(std::int64_t lowest, std::int64_t highest) {
    // The bounds are captured by value because the predicate outlives this call. Both ends are
    // included.
    return [lowest, highest](const EngineNode& node) -> std::optional<std::int32_t> {
        const std::optional<std::int64_t> value = node.integer();
        if (!value || *value < lowest || *value > highest) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(*value);
    };
}

std::optional<double> offset_value(const EngineNode& node) noexcept {
    const std::optional<double> value = node.number();
    if (!value || std::fabs(*value) > kLargestOffset) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> boolean_value(const EngineNode& node) noexcept {
    return node.boolean();
}

bool is_true(const EngineNode* place, std::string_view key) noexcept {
    const EngineNode* value = find_in(place, key);
    // An absent, non-boolean or false value all give false, because an empty optional does not
    // equal true.
    return value != nullptr && value->boolean() == true;
}

const EngineNode* run_list(const EngineNode& object, std::string_view which) noexcept {
    const EngineNode* list = object.at_path({"0", which, "0"});
    return list != nullptr && list->kind == EngineNodeKind::list ? list : nullptr;
}

// The places a paragraph run's settings come from.
struct ParagraphPlaces {
    const EngineNode* own = nullptr;            // the holder's "5"
    const EngineNode* sheet = nullptr;          // the paragraph sheet's properties
    const EngineNode* own_style = nullptr;      // the paragraph's default style
    const EngineNode* sheet_style = nullptr;    // the sheet's default style
};

// Resolves a paragraph run to its own properties, the paragraph sheet it names, and the default
// style inside each. A missing holder or an index outside the sheet list leaves the matching
// places null, which the lookups skip.
ParagraphPlaces paragraph_places(const EngineNode& root, const EngineNode& run) noexcept {
    ParagraphPlaces places;
    const EngineNode* holder = run.at_path({"0", "0"});
    if (holder == nullptr) {
        return places;
    }
    places.own = holder->find("5");
    places.own_style = holder->at_path({"5", "32"});
    if (const EngineNode* sheet = sheet_at(root.at_path({"0", "6", "0"}), holder->find("6"))) {
        places.sheet = sheet->at_path({"0", "5"});
        places.sheet_style = sheet->at_path({"0", "5", "32"});
    }
    return places;
}

struct StylePlaces {
    const EngineNode* own = nullptr;    // the run's own style
    const EngineNode* sheet = nullptr;  // its character sheet's style data
};

// The two keys trade roles compared with paragraphs: here "6" holds the run's own data and "5" the
// sheet index, while a paragraph holder keeps its data under "5" and the index under "6".
StylePlaces style_places(const EngineNode& root, const EngineNode& run) noexcept {
    StylePlaces places;
    places.own = run.at_path({"0", "0", "6"});
    if (const EngineNode* sheet = sheet_at(root.at_path({"0", "5", "0"}), run.at_path({"0", "0", "5"}))) {
        places.sheet = sheet->at_path({"0", "6"});
    }
    return places;
}

std::optional<double> font_size_value(const EngineNode& node) noexcept {
    const std::optional<double> value = node.number();
    // The negated comparisons also refuse NaN. Both ends are excluded, so 0 and 100000 are not
    // sizes.
    if (!value || !(*value > 0.0) || !(*value < 100'000.0)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::vector<TextParagraphFontSize> TextEngineBlock::object_paragraph_font_sizes(std::size_t index) const {
    // The index is checked before objects() is dereferenced, so an index past the end, or a block
    // without objects, gives an empty result.
    if (index >= object_count()) {
        return {};
    }
    const EngineNode* runs = run_list(objects()->items[index], "5");
    if (runs == nullptr) {
        return {};
    }
    std::vector<TextParagraphFontSize> sizes;
    sizes.reserve(runs->items.size());
    bool any = false;
    for (const EngineNode& run : runs->items) {
        const ParagraphPlaces places = paragraph_places(root, run);
        TextParagraphFontSize entry;
        entry.length = run_length(run);
        // Only the paragraph's default style and its sheet's default style are asked; the document
        // defaults are left out, so a paragraph without a size of its own stays unset.
        entry.size = first_valid(Places{places.own_style, places.sheet_style}, "1", font_size_value);
        any = any || entry.size.has_value();
        sizes.push_back(entry);
    }
    // One size is enough to return every entry, the unset ones included, since a caller needs all
    // lengths to place them.
    return any ? sizes : std::vector<TextParagraphFontSize>{};
}

std::vector<TextStyleRunFeatures> TextEngineBlock::object_style_features(std::size_t index) const {
    if (index >= object_count()) {
        return {};
    }
    const EngineNode* runs = run_list(objects()->items[index], "6");
    if (runs == nullptr) {
        return {};
    }
    const EngineNode* defaults = root.at_path({"1", "2"});
    std::vector<TextStyleRunFeatures> features;
    features.reserve(runs->items.size());
    bool any = false;
    for (const EngineNode& run : runs->items) {
        const StylePlaces style = style_places(root, run);
        const Places chain{style.own, style.sheet, defaults};
        TextStyleRunFeatures entry;
        entry.length = run_length(run);
        // These six switches are read from the run's own style alone. One that is set in the
        // character sheet or the document defaults is not reported.
        entry.ordinals = is_true(style.own, "24");
        entry.fractions = is_true(style.own, "23");
        entry.contextual_alternates = is_true(style.own, "20");
        entry.swash = is_true(style.own, "25");
        entry.titling_alternates = is_true(style.own, "26");
        entry.stylistic_alternates = is_true(style.own, "28");
        entry.language = first_valid(chain, "38", integer_within(0, 255));
        // 14 is treated as no language. It is cleared after the lookup, so an own 14 still hides a
        // 3 in the sheet instead of falling through to it.
        if (entry.language == 14) {
            entry.language.reset();
        }
        entry.digits = first_holding(chain, "70", integer_within(0, 15));
        entry.diacritic_x_offset = first_holding(chain, "72", offset_value);
        entry.diacritic_y_offset = first_holding(chain, "73", offset_value);
        // When this flag is true the distance is fixed at 100 and key "87" is not read. The flag
        // and the distance are each looked up along the whole chain, so they may come from
        // different places.
        if (first_holding(chain, "88", boolean_value) == true) {
            entry.mark_y_distance = 100.0;
        } else {
            entry.mark_y_distance = first_holding(chain, "87", offset_value);
        }
        entry.justification_alternates = first_holding(chain, "75", boolean_value);
        // A run counts here when a value differs from neutral: 0 for digits and offsets, 100 for
        // the mark distance, false for the switches. Runs that hold nothing but neutral values
        // therefore yield an empty result.
        any = any || entry.ordinals || entry.fractions || entry.contextual_alternates || entry.swash ||
              entry.titling_alternates || entry.stylistic_alternates || entry.language.has_value() ||
              entry.digits.value_or(0) != 0 || entry.diacritic_x_offset.value_or(0.0) != 0.0 ||
              entry.diacritic_y_offset.value_or(0.0) != 0.0 || entry.mark_y_distance.value_or(100.0) != 100.0 ||
              entry.justification_alternates == true;
        features.push_back(entry);
    }
    return any ? features : std::vector<TextStyleRunFeatures>{};
}

std::vector<TextParagraphComposer> TextEngineBlock::object_paragraph_composers(std::size_t index) const {
    if (index >= object_count()) {
        return {};
    }
    const EngineNode* runs = run_list(objects()->items[index], "5");
    if (runs == nullptr) {
        return {};
    }
    const EngineNode* defaults = root.at_path({"1", "3"});
    std::vector<TextParagraphComposer> composers;
    composers.reserve(runs->items.size());
    bool any = false;
    for (const EngineNode& run : runs->items) {
        const ParagraphPlaces paragraph = paragraph_places(root, run);
        const Places chain{paragraph.own, paragraph.sheet, defaults};
        // Settings looked up here must be stored on the paragraph itself; values in its sheet or
        // the document defaults are not reported for them.
        const Places own{paragraph.own};
        TextParagraphComposer entry;
        entry.length = run_length(run);
        // An out-of-range code falls through to the next place here, whereas the booleans read
        // with first_holding stop at the first place that has the key, even if its value is not a
        // boolean.
        entry.layout_option = first_valid(chain, "35", integer_within(0, 2));
        entry.direction_code = first_valid(chain, "33", integer_within(0, 1));
        entry.auto_hyphenate = first_holding(chain, "9", boolean_value);
        entry.kashida = first_valid(chain, "40", integer_within(0, 4));
        entry.hyphenated_word_size = first_valid(own, "10", integer_within(0, 1000));
        entry.pre_hyphen = first_valid(own, "11", integer_within(0, 1000));
        entry.post_hyphen = first_valid(own, "12", integer_within(0, 1000));
        entry.consecutive_hyphens = first_valid(own, "13", integer_within(0, 1000));
        entry.hyphenation_zone = first_valid(own, "14", [](const EngineNode& node) -> std::optional<double> {
            const std::optional<double> value = node.number();
            if (!value || *value < 0.0 || *value > 100'000.0) {
                return std::nullopt;
            }
            return value;
        });
        entry.hyphenate_capitalized = first_holding(own, "15", boolean_value);
        entry.every_line_composer = first_holding(chain, "29", boolean_value);
        // Presence is what counts, unlike in object_style_features: a stored false or 0 is enough
        // to make the whole list come back.
        any = any || entry.layout_option || entry.direction_code || entry.auto_hyphenate || entry.kashida ||
              entry.hyphenated_word_size || entry.pre_hyphen || entry.post_hyphen || entry.consecutive_hyphens ||
              entry.hyphenation_zone || entry.hyphenate_capitalized || entry.every_line_composer;
        composers.push_back(entry);
    }
    return any ? composers : std::vector<TextParagraphComposer>{};
}

std::vector<TextStyleRunKerning> TextEngineBlock::object_style_kerning(std::size_t index) const {
    if (index >= object_count()) {
        return {};
    }
    const EngineNode& object = objects()->items[index];
    const EngineNode* runs = run_list(object, "6");
    if (runs == nullptr) {
        return {};
    }
    const EngineNode* paragraphs = run_list(object, "5");
    const EngineNode* defaults = root.at_path({"1", "2"});
    std::vector<TextStyleRunKerning> kerning;
    kerning.reserve(runs->items.size());
    bool any = false;
    // Counts the text covered by the style runs before this one, in the same units as the
    // paragraph lengths, so the two lists can be matched by position.
    std::int64_t start = 0;
    for (const EngineNode& run : runs->items) {
        TextStyleRunKerning entry;
        entry.length = run_length(run);

        // The paragraph the run starts in, else the last one.
        ParagraphPlaces paragraph;
        if (paragraphs != nullptr && !paragraphs->items.empty()) {
            const EngineNode* chosen = &paragraphs->items.back();
            std::int64_t end = 0;
            for (const EngineNode& candidate : paragraphs->items) {
                end += run_length(candidate);
                // The comparison is strict, so a run that starts where a paragraph ends belongs to
                // the next one. With paragraphs of 4 and 6, a run starting at 4 passes the first
                // (4 is not above 4) and takes the second (10 is). Paragraphs of length 0 are
                // skipped the same way.
                if (end > start) {
                    chosen = &candidate;
                    break;
                }
            }
            paragraph = paragraph_places(root, *chosen);
        }
        const StylePlaces style = style_places(root, run);
        // The paragraph's default styles rank above the run's character sheet here, and the
        // document defaults come last.
        for (const EngineNode* place :
             {style.own, paragraph.own_style, paragraph.sheet_style, style.sheet, defaults}) {
            if (place == nullptr || place->kind != EngineNodeKind::dict) {
                continue;
            }
            const EngineNode* mode = place->find("11");
            const std::optional<std::int32_t> value = mode != nullptr ? integer_within(0, 2)(*mode) : std::nullopt;
            // A place with no mode, or one outside 0..2, is passed over even if it holds a kerning
            // amount.
            if (!value) {
                continue;
            }
            entry.kerning_mode = value;
            // The amount is taken from the place that gave mode 0, so a mode and an amount from
            // different levels are not mixed. If it is missing or refused there, it is 0; for
            // modes 1 and 2 it is not read.
            if (*value == 0) {
                const EngineNode* amount = place->find("10");
                entry.kerning = amount != nullptr ? offset_value(*amount).value_or(0.0) : 0.0;
            }
            break;
        }
        any = any || entry.kerning_mode.has_value();
        // Advances after the paragraph was chosen, because that choice needs the run's start and
        // not its end.
        start += entry.length;
        kerning.push_back(entry);
    }
    return any ? kerning : std::vector<TextStyleRunKerning>{};
}

}  // namespace velmor::psd
