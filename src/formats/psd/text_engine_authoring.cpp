// Text objects and frames written into the document's text engine block.

#include "formats/psd/text_engine_block.h"

#include "core/vector/text_path.h"
#include "formats/psd/text_engine_inputs.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmor::psd {

namespace {

// A run after fitting to the text. Its length may differ from the input run, while `index` still
// finds the original properties. For style runs the same index also looks up font_names, so it
// must stay the input position even when empty runs before it were skipped.
struct EffectiveRun {
    std::ptrdiff_t index;  // into the input runs; -1: the default run
    std::int32_t length;
};

// Runs that tile a text of `total` units: empty runs skipped, a shortfall
// added to the last run, a surplus cut from the end.
template <typename Run>
std::vector<EffectiveRun> effective_runs(const std::vector<Run>& runs, std::int32_t total) {
    std::vector<EffectiveRun> out;
    // 64-bit, because a list of 32-bit run lengths can add up past the range of std::int32_t.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Zero and negative lengths are dropped, but the stored index remains the input position:
        // lengths 0 and 4 give one run with index 1.
        if (runs[i].length > 0) {
            out.push_back({static_cast<std::ptrdiff_t>(i), runs[i].length});
            sum += runs[i].length;
        }
    }
    // One default run covers the whole text, even when total is 0, so the result has at least one
    // run.
    if (out.empty()) {
        return {{-1, total}};
    }
    // Lengths 3 and 4 for a total of 10 become 3 and 7.
    if (sum < total) {
        out.back().length += static_cast<std::int32_t>(total - sum);
    } else if (sum > total) {
        std::int64_t excess = sum - total;
        // Cuts from the last run backwards. Lengths 5, 4, 3 for a total of 7 have an excess of 5:
        // the 3 is removed whole, then 2 come off the 4, leaving 5 and 2.
        while (excess >= 1 && !out.empty()) {
            const std::int64_t cut = std::min<std::int64_t>(out.back().length, excess);
            out.back().length -= static_cast<std::int32_t>(cut);
            excess -= cut;
            if (out.back().length == 0) {
                out.pop_back();
            }
        }
        // Happens when total is 0, as the cut then consumes each run; the result is a default run
        // of length 0.
        if (out.empty()) {
            return {{-1, total}};
        }
    }
    return out;
}

// Used when the inputs hold no style run of positive length. author_object takes the font name
// from font_names, not from font_family, and applies its own Arial fallback to this run.
PsdTextStyleRun default_style_run() {
    PsdTextStyleRun run;
    run.font_family = "Arial";
    run.font_size = 36.0;
    run.color = {0, 0, 0};
    return run;
}

double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Both limits are exclusive: 1.5 passes, while 0.01, 10.0, NaN and infinity become 1.2. Paragraph
// key "7" and the automatic leading of style runs both use this function, so they agree on the
// factor.
double leading_fraction(double fraction) {
    return std::isfinite(fraction) && fraction > 0.01 && fraction < 10.0 ? fraction : 1.2;
}

EngineNode triple(double a, double b, double c) {
    return engine_list_of({engine_number(a), engine_number(b), engine_number(c)});
}

// Channels are scaled from 0..255 to 0..1, so 51 is written as 0.2, and follow a constant 1.0.
EngineNode paint_node(RgbColor color) {
    return engine_dict_of({
        {"99", engine_name("SimplePaint")},
        {"0", engine_dict_of({{"0", engine_integer(1)},
                              {"1", engine_list_of({engine_number(1.0), engine_number(color.r / 255.0),
                                                    engine_number(color.g / 255.0),
                                                    engine_number(color.b / 255.0)})}})},
    });
}

// Builds the dict stored under "5" of a paragraph sheet. Out-of-range enumerations and counts are
// clamped rather than rejected: a justification of 9 is written as 6, a layout option of -1 as 0.
// A direction other than exactly "rtl" becomes 0. Keys with no matching input get constants, so
// each paragraph carries the same set of keys.
EngineNode paragraph_properties(const PsdTextParagraphRun& p) {
    return engine_dict_of({
        {"0", engine_integer(std::clamp(p.justification, 0, 6))},
        {"1", engine_number(p.first_line_indent)},
        {"2", engine_number(p.start_indent)},
        {"3", engine_number(p.end_indent)},
        {"4", engine_number(p.space_before)},
        {"5", engine_number(p.space_after)},
        {"7", engine_number(leading_fraction(p.auto_leading_fraction))},
        {"8", engine_integer(0)},
        {"9", engine_bool(p.auto_hyphenate)},
        {"10", engine_integer(std::clamp(p.hyphenated_word_size, 0, 1000))},
        {"11", engine_integer(std::clamp(p.pre_hyphen, 0, 1000))},
        {"12", engine_integer(std::clamp(p.post_hyphen, 0, 1000))},
        {"13", engine_integer(std::clamp(p.consecutive_hyphens, 0, 1000))},
        {"14", engine_number(finite_or(p.hyphenation_zone, 36.0))},
        {"15", engine_bool(p.hyphenate_capitalized)},
        {"17", triple(0.8, 1.0, 1.33)},
        {"18", triple(0.0, 0.0, 0.0)},
        {"19", triple(1.0, 1.0, 1.0)},
        {"21", engine_bool(false)},
        {"23", engine_bool(true)},
        {"24", engine_integer(0)},
        {"25", engine_integer(0)},
        {"27", engine_nil()},
        {"28", engine_nil()},
        {"29", engine_bool(p.every_line_composer)},
        {"33", engine_integer(p.direction == "rtl" ? 1 : 0)},
        {"35", engine_integer(std::clamp(p.layout_option, 0, 2))},
        {"36", engine_nil()},
        {"37", engine_integer(0)},
        {"40", engine_integer(std::clamp(p.kashida, 0, 4))},
    });
}

// Builds the dict stored under "6" of a style sheet. `font` is the index from font_index, and
// `factor` is the leading factor of the paragraph in which the run starts; the factor has an
// effect only when the run has no usable leading of its own.
EngineNode style_sheet(const PsdTextStyleRun& run, std::int32_t font, double factor) {
    // NaN and infinity become 1 and smaller finite sizes are raised to 1, which also keeps the
    // automatic leading above zero.
    const double size = std::max(finite_or(run.font_size, 1.0), 1.0);
    // A leading is explicit when automatic leading is off and the value is present, finite and
    // positive. Otherwise factor * size is used, 43.2 for size 36 and factor 1.2, and key "4" is
    // written as true so that flag and number agree.
    const bool explicit_leading = !run.auto_leading && run.leading && std::isfinite(*run.leading) && *run.leading > 0.0;
    const double leading = explicit_leading ? *run.leading : factor * size;
    const auto scale = [](double v) { return std::isfinite(v) && v > 0.0 ? v : 1.0; };
    // Key "8" takes an integer, so 12.6 becomes 13. The clamp at the cast keeps huge values within
    // the range of long long.
    const double tracking = std::isfinite(run.tracking) ? std::round(run.tracking) : 0.0;
    EngineNode data = engine_dict_of({
        {"0", engine_integer(std::max(font, 0))},
        {"1", engine_number(size)},
        {"2", engine_bool(run.faux_bold)},
        {"3", engine_bool(run.faux_italic)},
        {"4", engine_bool(!explicit_leading)},
        {"5", engine_number(leading)},
        {"6", engine_number(scale(run.horizontal_scale))},
        {"7", engine_number(scale(run.vertical_scale))},
        {"8", engine_integer(static_cast<long long>(std::clamp(tracking, -1e15, 1e15)))},
        {"9", engine_number(finite_or(run.baseline_shift, 0.0))},
        {"11", engine_integer(run.kerning_mode == 0 || run.kerning_mode == 2 ? run.kerning_mode : 1)},
        {"12", engine_integer(run.caps == 1 || run.caps == 2 ? run.caps : 0)},
        {"13", engine_integer(run.font_baseline == 1 || run.font_baseline == 2 ? run.font_baseline : 0)},
        {"14", engine_integer(0)},
        {"15", engine_integer(run.strikethrough ? 1 : 0)},
        {"16", engine_integer(run.underline ? 2 : 0)},
        {"18", engine_bool(run.ligatures)},
        {"19", engine_bool(run.discretionary_ligatures)},
        {"20", engine_bool(run.contextual_alternates)},
        {"23", engine_bool(run.fractions)},
        {"24", engine_bool(run.ordinals)},
        {"25", engine_bool(run.swash)},
        {"26", engine_bool(run.titling_alternates)},
        {"27", engine_bool(false)},
        {"28", engine_bool(run.stylistic_alternates)},
        {"29", engine_bool(false)},
        {"30", engine_integer(0)},
        {"31", engine_bool(false)},
        {"32", engine_bool(false)},
        {"33", engine_bool(false)},
        {"35", engine_integer(1)},
        {"36", engine_number(0.0)},
        {"37", engine_integer(2)},
        {"38", engine_integer(run.language ? *run.language : 14)},
        {"39", engine_integer(0)},
        {"52", engine_bool(false)},
        {"53", paint_node(run.color)},
        {"54", paint_node(RgbColor{0, 0, 0})},
        {"68", engine_integer(0)},
        {"70", engine_integer(std::clamp(run.digits, 0, 15))},
        {"72", engine_number(finite_or(run.diacritic_x_offset, 0.0))},
        {"73", engine_number(finite_or(run.diacritic_y_offset, 0.0))},
        {"75", engine_bool(run.justification_alternates)},
        {"85", engine_integer(0)},
        {"87", engine_number(finite_or(run.mark_y_distance, 100.0))},
        {"88", engine_bool(false)},
        {"92", engine_number(0.0)},
    });
    // Key "10" is present only for kerning mode 0 with a finite, non-zero amount. Inserting it
    // before "11" keeps the keys in numeric order; the search succeeds because "11" is set for
    // each run above.
    if (run.kerning_mode == 0 && std::isfinite(run.kerning) && run.kerning != 0.0) {
        const auto at = std::find_if(data.entries.begin(), data.entries.end(),
                                     [](const EngineDictEntry& e) { return e.key == "11"; });
        data.entries.insert(at, EngineDictEntry{" ", "10", engine_number(run.kerning)});
    }
    return data;
}

// Eight numbers per segment: start, first control, second control, end.
void add_segment(EngineNode& list, const PathAnchor& from, const PathAnchor& to) {
    // The start's outgoing handle and the end's incoming handle shape this segment; the other two
    // handles belong to its neighbours. area_frame_geometry pairs them the same way when reading.
    for (const double v : {from.x, from.y, from.out_x, from.out_y, to.in_x, to.in_y, to.x, to.y}) {
        list.items.push_back(engine_number(v));
    }
}

// A straight edge as a cubic segment, with each control point placed on its own end: (0, 0) to (w,
// 0) gives 0 0 0 0 w 0 w 0.
void add_line(EngineNode& list, double x0, double y0, double x1, double y1) {
    for (const double v : {x0, y0, x0, y0, x1, y1, x1, y1}) {
        list.items.push_back(engine_number(v));
    }
}

EngineNode geometry_of(EngineNode segments) { return engine_dict_of({{"0", std::move(segments)}}); }

}  // namespace

// Builds a whole object: the text and its runs under "0", the layout data under "1". frame_index
// is stored as given, so callers place the frame first. The method is not const because font_index
// may append to the font list.
EngineNode TextEngineBlock::author_object(const TextEngineInputs& inputs, std::uint64_t frame_index) {
    // Lengths count UTF-16 units, not bytes, so a character outside the Basic Multilingual Plane
    // counts as 2. Paragraph and style runs are fitted to this one length and therefore end
    // together.
    const auto length = static_cast<std::int32_t>(
        std::min<std::size_t>(utf8_to_utf16(inputs.text).size(), static_cast<std::size_t>(INT32_MAX)));
    const std::vector<EffectiveRun> paragraphs = effective_runs(inputs.paragraph_runs, length);
    const std::vector<EffectiveRun> styles = effective_runs(inputs.style_runs, length);
    // Both defaults must outlive the loops, since the references p and s can bind to them.
    const PsdTextParagraphRun default_paragraph;
    const PsdTextStyleRun default_style = default_style_run();

    EngineNode paragraph_list = engine_list();
    EngineNode layout_list = engine_list();
    for (const EffectiveRun& run : paragraphs) {
        const PsdTextParagraphRun& p =
            run.index < 0 ? default_paragraph : inputs.paragraph_runs[static_cast<std::size_t>(run.index)];
        EngineNode sheet = engine_dict_of({{"0", engine_string("")}, {"5", paragraph_properties(p)}, {"6", engine_integer(0)}});
        paragraph_list.items.push_back(
            engine_dict_of({{"0", engine_dict_of({{"0", std::move(sheet)}})}, {"1", engine_integer(run.length)}}));
        // The layout part repeats the paragraph split, with one entry of the same length for each
        // paragraph.
        layout_list.items.push_back(
            engine_dict_of({{"0", engine_dict_of({{"1", engine_integer(1)}})}, {"1", engine_integer(run.length)}}));
    }
    EngineNode style_list = engine_list();
    std::int64_t start = 0;
    for (const EffectiveRun& run : styles) {
        const PsdTextStyleRun& s = run.index < 0 ? default_style : inputs.style_runs[static_cast<std::size_t>(run.index)];
        std::string name;
        // font_names runs parallel to the input style runs but may be shorter. A missing or empty
        // name gets Arial, as does the default run.
        if (run.index >= 0 && static_cast<std::size_t>(run.index) < inputs.font_names.size()) {
            name = inputs.font_names[static_cast<std::size_t>(run.index)];
        }
        if (name.empty()) {
            name = "Arial";
        }
        const int font = font_index(name);
        double factor = 1.2;
        // Finds the paragraph holding the first unit of this style run, the first one whose end
        // lies past start. With paragraphs of 5 and 10 units, a run starting at 5 skips the first,
        // as 5 > 5 fails, and takes the second. A run spanning several paragraphs uses the factor
        // of the first. For an empty text none matches and 1.2 stays.
        std::int64_t end = 0;
        for (const EffectiveRun& p : paragraphs) {
            end += p.length;
            if (end > start) {
                factor = leading_fraction(
                    p.index < 0 ? default_paragraph.auto_leading_fraction
                                : inputs.paragraph_runs[static_cast<std::size_t>(p.index)].auto_leading_fraction);
                break;
            }
        }
        EngineNode sheet =
            engine_dict_of({{"0", engine_string("")}, {"5", engine_integer(0)}, {"6", style_sheet(s, font, factor)}});
        style_list.items.push_back(
            engine_dict_of({{"0", engine_dict_of({{"0", std::move(sheet)}})}, {"1", engine_integer(run.length)}}));
        start += run.length;
    }
    // Needs both the vertical flag and a run with baseline_direction 2; vertical text without such
    // a run gets the same value as horizontal text.
    const bool vertical_code =
        inputs.vertical && std::any_of(inputs.style_runs.begin(), inputs.style_runs.end(),
                                       [](const PsdTextStyleRun& r) { return r.baseline_direction == 2; });
    EngineNode text_part = engine_dict_of({
        {"0", engine_string(inputs.text)},
        {"5", engine_dict_of({{"0", std::move(paragraph_list)}})},
        {"6", engine_dict_of({{"0", std::move(style_list)}})},
        {"10", engine_dict_of({{"0", engine_integer(vertical_code ? 4 : 1)}, {"2", engine_bool(true)}})},
    });
    // The frame index ends up at path 1, 0, 0, 0 of the object, where set_object and
    // object_frame_index read it back. The empty list under "2" is the state that
    // strip_layout_caches restores.
    EngineNode layout_part = engine_dict_of({
        {"4", engine_dict_of({{"0", engine_integer(7)},
                              {"1", engine_integer(11)},
                              {"2", engine_integer(0)},
                              {"3", engine_string("Photoshop")}})},
        {"5", engine_integer(0)},
        {"0", engine_list_of({engine_dict_of({{"0", engine_integer(static_cast<long long>(
                                                        std::min<std::uint64_t>(frame_index, INT64_MAX)))}})})},
        {"1", engine_dict_of({{"0", std::move(layout_list)}})},
        {"2", engine_list()},
    });
    return engine_dict_of({{"0", std::move(text_part)}, {"1", std::move(layout_part)}});
}

// Writes one of four forms, tested in this order: path, area, box, point. object_geometry recovers
// the form from properties "0" and "6", so values changed here must change there too. A path that
// fails valid_text_path falls through to the other forms.
EngineNode TextEngineBlock::author_frame(const TextEngineInputs& inputs) const {
    if (inputs.path && valid_text_path(*inputs.path)) {
        const PathSubpath& subpath = inputs.path->subpaths.front();
        const int segments = text_path_segment_count(*inputs.path);
        EngineNode list = engine_list();
        const std::size_t anchors = subpath.anchors.size();
        // The modulo matters when there are as many segments as anchors: with 4 of each, w = 3
        // joins anchor 3 back to anchor 0.
        for (int w = 0; w < segments; ++w) {
            add_segment(list, subpath.anchors[static_cast<std::size_t>(w)],
                        subpath.anchors[(static_cast<std::size_t>(w) + 1) % anchors]);
        }
        const TextPathRange range =
            normalized_text_path_range(*inputs.path, TextPathRange{inputs.path_range[0], inputs.path_range[1]});
        // For a path, "0" is 2 and "6" holds the start and end of the text range; the other forms
        // repeat one negative code in "6".
        EngineNode properties = engine_dict_of(
            {{"0", engine_integer(2)}, {"6", engine_list_of({engine_number(range.start), engine_number(range.end)})}});
        return engine_dict_of(
            {{"0", engine_dict_of({{"1", geometry_of(std::move(list))}, {"2", std::move(properties)}})}});
    }
    // An area wins over a box, and an area without subpaths counts as none. object_geometry reads
    // -3, -2 and -1 as area, box and point.
    const bool area = inputs.area.has_value() && !inputs.area->subpaths.empty();
    const int k = area ? -3 : inputs.box ? -2 : -1;
    EngineNode properties = engine_dict();
    // Depends on inputs.box alone, so an area that also has the box flag gets this key while its
    // code stays -3.
    if (inputs.box) {
        properties.set("0", engine_integer(1));
    }
    if (inputs.vertical) {
        properties.set("1", engine_integer(2));
    }
    properties.set("6", engine_list_of({engine_number(k), engine_number(k)}));
    if (inputs.box && !area && !inputs.photoshop_layout) {
        properties.set("10", engine_dict_of({{"0", engine_integer(2)}, {"1", engine_number(0.0)}}));
    }
    properties.set("11", engine_dict_of({{"4", engine_integer(k)}, {"18", engine_number(k)}, {"22", engine_number(0.025)}}));

    EngineNode frame = engine_dict();
    // Takes the first subpath and closes it through the modulo, without consulting its closed
    // flag. A point frame passes both branches and gets no outline.
    if (area) {
        const std::vector<PathAnchor>& anchors = inputs.area->subpaths.front().anchors;
        EngineNode list = engine_list();
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            add_segment(list, anchors[i], anchors[(i + 1) % anchors.size()]);
        }
        frame.set("1", geometry_of(std::move(list)));
    } else if (inputs.box) {
        // Each side is at least 1, so a non-finite, zero or negative size still gives a real
        // rectangle. The edges go from the origin through (w, 0), (w, h) and (0, h) back to the
        // origin, each starting where the last one ended.
        const double w = std::max(finite_or(inputs.box_width, 1.0), 1.0);
        const double h = std::max(finite_or(inputs.box_height, 1.0), 1.0);
        EngineNode list = engine_list();
        add_line(list, 0, 0, w, 0);
        add_line(list, w, 0, w, h);
        add_line(list, w, h, 0, h);
        add_line(list, 0, h, 0, 0);
        frame.set("1", geometry_of(std::move(list)));
    }
    frame.set("2", std::move(properties));
    return engine_dict_of({{"0", std::move(frame)}});
}

// Adds the frame before the object because the object stores the frame's index. Returns the index
// of the new object, or 0 with nothing written when either list is missing or of another kind.
std::uint64_t TextEngineBlock::append_object(const TextEngineInputs& inputs) {
    EngineNode* list = objects();
    EngineNode* frame_list = frames();
    if (list == nullptr || frame_list == nullptr || list->kind != EngineNodeKind::list ||
        frame_list->kind != EngineNodeKind::list) {
        return 0;
    }
    frame_list->items.push_back(author_frame(inputs));
    const std::uint64_t frame = frame_list->items.size() - 1;
    EngineNode object = author_object(inputs, frame);
    // author_object may grow the font set but never moves these lists.
    list = objects();
    list->items.push_back(std::move(object));
    return list->items.size() - 1;
}

// Replaces an object in place, so its index stays the same. An index past the end appends instead,
// and the returned index can then differ from the one passed in.
std::uint64_t TextEngineBlock::set_object(std::uint64_t index, const TextEngineInputs& inputs) {
    EngineNode* list = objects();
    EngineNode* frame_list = frames();
    if (list == nullptr || frame_list == nullptr || list->kind != EngineNodeKind::list ||
        frame_list->kind != EngineNodeKind::list) {
        return 0;
    }
    if (index >= list->items.size()) {
        return append_object(inputs);
    }
    // Reads the old object's frame index before the object is replaced. Overwriting that frame in
    // place leaves the other frames where they are, so indices stored in other objects stay
    // correct. A missing, negative or too large index leads to a new frame at the end.
    const EngineNode* old = list->items[static_cast<std::size_t>(index)].at_path({"1", "0", "0", "0"});
    const std::optional<std::int64_t> f = old != nullptr ? old->integer() : std::nullopt;
    std::uint64_t frame = 0;
    if (f && *f >= 0 && static_cast<std::uint64_t>(*f) < frame_list->items.size()) {
        frame = static_cast<std::uint64_t>(*f);
        frame_list->items[static_cast<std::size_t>(frame)] = author_frame(inputs);
    } else {
        frame_list->items.push_back(author_frame(inputs));
        frame = frame_list->items.size() - 1;
    }
    EngineNode object = author_object(inputs, frame);
    objects()->items[static_cast<std::size_t>(index)] = std::move(object);
    return index;
}

// Empties the list under "2" in the layout part of each object; objects or layout parts that are
// not dicts are passed over.
void TextEngineBlock::strip_layout_caches() {
    EngineNode* list = objects();
    if (list == nullptr || list->kind != EngineNodeKind::list) {
        return;
    }
    for (EngineNode& object : list->items) {
        EngineNode* layout = object.kind == EngineNodeKind::dict ? object.find("1") : nullptr;
        if (layout == nullptr || layout->kind != EngineNodeKind::dict) {
            continue;
        }
        const EngineNode* cache = layout->find("2");
        // A missing key, another kind of node or a list with items is replaced by an empty list; a
        // list that is already empty is left untouched.
        if (cache == nullptr || cache->kind != EngineNodeKind::list || !cache->items.empty()) {
            layout->set("2", engine_list());
        }
    }
}

}  // namespace velmor::psd
