/*
 * Turns the style sheets of an SVG tree into an indexed rule list and computes the Style of one
 * element from it. collect_css_rules walks the tree, cuts each sheet at its braces and stores one
 * rule per accepted selector, numbered by a counter that runs on across sheets. resolve_style
 * starts from a copy of the parent's style and sends attributes, matching rules and the "style"
 * attribute through apply_style_value, so a later write wins. The rules must therefore be complete
 * before the first element is resolved, and a parent must be resolved before its children.
 */
#include "formats/svg/svg_style.h"

#include "formats/svg/svg_values.h"

#include <algorithm>
#include <unordered_set>

namespace velmor::svg::detail {

namespace {

// The piece arrives trimmed, so a space in it stands between two parts: "g path" is refused while
// "g" passes.
bool is_unsupported_selector(std::string_view piece) {
    return piece.find_first_of("\t\n +:>[~") != std::string_view::npos;
}

// Keeps the list free of repeats by a linear search. With a null list the text is dropped, so
// callers need no check of their own.
void add_once(std::vector<std::string>* warnings, std::string text) {
    if (warnings != nullptr && std::find(warnings->begin(), warnings->end(), text) == warnings->end()) {
        warnings->push_back(std::move(text));
    }
}

// The selectors the cascade cannot match, named once each in the notices;
// past kMaxNamedSkippedSelectors only counted, so that a hostile sheet
// cannot flood the notices.
class SkippedSelectors {
public:
    explicit SkippedSelectors(std::vector<std::string>* warnings) : warnings_(warnings) {}

    // Brings the selector to its shown form first and tests for repeats on that form, so "g  path"
    // and "g path" count as one.
    void add(std::string_view piece) {
        std::string shown;
        for (const char c : piece) {
            if (is_css_space(c)) {
                if (!shown.empty() && shown.back() != ' ') {
                    shown.push_back(' ');
                }
            } else {
                shown.push_back(c);
            }
        }
        if (shown.size() > kMaxShownSelectorBytes) {
            std::size_t cut = kMaxShownSelectorBytes;
            // shown[cut] is the first byte to be dropped. If it is a continuation byte (10xxxxxx),
            // the cut moves back to the lead byte and the whole character goes: for one at bytes
            // 119 to 121, the cut moves from 120 to 119.
            while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) {
                --cut;  // not inside a UTF-8 sequence
            }
            shown.resize(cut);
            shown += "...";
        }
        // The insertion comes before the size test, so the size already includes this selector:
        // the 20th is still named and the 21st is the first to be only counted.
        if (!seen_.insert(shown).second) {
            return;
        }
        if (seen_.size() <= kMaxNamedSkippedSelectors) {
            add_once(warnings_, skipped_selector_notice(shown));
        } else {
            ++unnamed_;
        }
    }
    // Must run after the last add, since the total is known only then. With 23 distinct selectors
    // it reports 3 more.
    void finish() const {
        if (unnamed_ > 0) {
            add_once(warnings_, "SVG style rules with " + std::to_string(unnamed_) +
                                    " more unsupported selectors were skipped");
        }
    }

private:
    // Not owned, and may be null; add_once handles that case.
    std::vector<std::string>* warnings_;
    // Holds the shortened texts, so two long selectors that differ only after the cut count as
    // one.
    std::unordered_set<std::string> seen_;
    std::size_t unnamed_ = 0;
};

// Finds each block by its braces without nesting: the first "}" after a "{" ends it. An unclosed
// block at the end of the sheet is dropped, while the rules before it stay.
void collect_sheet(std::string_view sheet, CssRules& rules, int& order, std::vector<std::string>* warnings,
                   SkippedSelectors& skipped) {
    std::size_t p = 0;
    while (true) {
        const std::size_t open = sheet.find('{', p);
        if (open == std::string_view::npos) {
            return;
        }
        const std::size_t close = sheet.find('}', open + 1);
        if (close == std::string_view::npos) {
            return;
        }
        // Parsed at the first accepted selector and then shared by the rest of the list: ".a, #b
        // {fill:red}" gives two rules with one map. A block whose selectors are all skipped is
        // never parsed.
        std::shared_ptr<const DeclarationMap> declarations;
        const std::string_view selectors = sheet.substr(p, open - p);
        std::size_t start = 0;
        // The "<=" allows one last pass at the very end, where a list such as "a," yields an empty
        // piece that is skipped. Without a further comma, start becomes size + 1 and the loop
        // ends.
        while (start <= selectors.size()) {
            std::size_t comma = selectors.find(',', start);
            if (comma == std::string_view::npos) {
                comma = selectors.size();
            }
            const std::string_view piece = trimmed(selectors.substr(start, comma - start));
            // Advances before the tests below, because their continue statements would otherwise
            // repeat the same piece for ever.
            start = comma + 1;
            if (piece.empty()) {
                continue;
            }
            if (is_unsupported_selector(piece)) {
                skipped.add(piece);
                continue;
            }
            if (!declarations) {
                declarations = std::make_shared<const DeclarationMap>(
                    parse_declarations(sheet.substr(open + 1, close - open - 1)));
            }
            // The first character decides the kind. The "#" or "." is cut off before storing, so
            // ".big" is filed as "big" and can be compared directly with a word of the class
            // attribute.
            const CssSelectorKind kind = piece.front() == '#'   ? CssSelectorKind::id
                                         : piece.front() == '.' ? CssSelectorKind::class_name
                                                                : CssSelectorKind::element;
            // A refusal ends this sheet. Later sheets are still visited and refused in the same
            // way at their first accepted selector, but add_once keeps the notice single.
            if (!rules.add(kind, kind == CssSelectorKind::element ? piece : piece.substr(1), declarations, order)) {
                add_once(warnings, std::string(kTooManyCssRulesNotice));
                return;
            }
            ++order;
        }
        p = close + 1;
    }
}

// Visits a node before its children and the children in order, so the shared counter follows
// document order. That order later decides between rules of equal specificity. The recursion goes
// as deep as the tree.
void collect_rules_below(const XmlNode& element, CssRules& rules, int& order, std::vector<std::string>* warnings,
                         SkippedSelectors& skipped) {
    if (element.name == "style") {
        collect_sheet(element.all_text(), rules, order, warnings, skipped);
    }
    for (const XmlNode& child : element.children) {
        if (!child.name.empty()) {
            collect_rules_below(child, rules, order, warnings, skipped);
        }
    }
}

// Text without a leading number keeps the current value. A number outside the range moves to the
// nearer limit, so an opacity of 1.7 becomes 1.
void set_number(double& field, std::string_view raw, double low, double high) {
    field = std::clamp(number_or(raw, field), low, high);
}

}  // namespace

bool CssRules::add(CssSelectorKind kind, std::string_view name, std::shared_ptr<const DeclarationMap> declarations,
                   int order) {
    if (rules_.size() >= kMaxCssRules) {
        return false;
    }
    // Takes the size before the push below, which makes it the index of the new rule. Swapping the
    // two lines would file every rule one place too far. The lookup holds indexes because pointers
    // would break when the vector grows.
    by_name_[static_cast<int>(kind)][std::string(name)].push_back(rules_.size());
    rules_.push_back({kind, std::string(name), std::move(declarations), order});
    return true;
}

// Gathers candidate indexes from the three lookups, then sorts them into cascade order. The
// returned pointers lead into rules_, so a later add may invalidate them.
std::vector<const CssRule*> CssRules::matching(const XmlNode& element) const {
    std::vector<std::size_t> found;
    const auto take = [&](CssSelectorKind kind, std::string_view name) {
        const auto& index = by_name_[static_cast<int>(kind)];
        if (const auto it = index.find(std::string(name)); it != index.end()) {
            found.insert(found.end(), it->second.begin(), it->second.end());
        }
    };
    if (rules_.empty()) {
        return {};
    }
    take(CssSelectorKind::element, element.name);
    if (const std::string* classes = element.attribute("class")) {
        const std::string_view words(*classes);
        std::size_t i = 0;
        while (i < words.size()) {
            while (i < words.size() && is_css_space(words[i])) {
                ++i;
            }
            const std::size_t start = i;
            while (i < words.size() && !is_css_space(words[i])) {
                ++i;
            }
            if (i > start) {
                take(CssSelectorKind::class_name, words.substr(start, i - start));
            }
        }
    }
    // The attribute is looked up whole, neither split nor trimmed, unlike the class list above.
    if (const std::string* id = element.attribute("id")) {
        take(CssSelectorKind::id, *id);
    }
    // One sort by (kind, order) and a de-duplication give the cascade order;
    // a class written twice on the element matches its rule once.
    std::sort(found.begin(), found.end(), [&](std::size_t x, std::size_t y) {
        const CssRule& a = rules_[x];
        const CssRule& b = rules_[y];
        // Compares the enum values directly, so the order of the CssSelectorKind enumerators is
        // part of the cascade: any id rule comes after any class rule, whatever their positions.
        return a.kind != b.kind ? a.kind < b.kind : a.order < b.order;
    });
    // unique removes only neighbours, so it has to follow the sort. Equal indexes end up side by
    // side because each collected rule has its own order number.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<const CssRule*> out;
    out.reserve(found.size());
    for (const std::size_t i : found) {
        out.push_back(&rules_[i]);
    }
    return out;
}

std::string skipped_selector_notice(std::string_view selector) {
    return "SVG style rule \"" + std::string(selector) +
           "\" was skipped: Velmor applies only element, class and id selectors";
}

// One SkippedSelectors serves the whole walk, so a selector repeated in two sheets is named once
// and the final count covers everything below the element.
void collect_css_rules(const XmlNode& element, CssRules& rules, int& order, std::vector<std::string>* warnings) {
    SkippedSelectors skipped(warnings);
    collect_rules_below(element, rules, order, warnings, skipped);
    skipped.finish();
}

// Splits at semicolons and then at the first colon, so a value may itself contain colons. Segments
// without a colon or a name are passed over, and an empty text gives an empty map.
DeclarationMap parse_declarations(std::string_view text) {
    DeclarationMap map;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view segment = text.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = segment.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string name = lower_ascii(trimmed(segment.substr(0, colon)));
        std::string_view value = trimmed(segment.substr(colon + 1));
        if (name.empty()) {
            continue;
        }
        // Markers are checked here already, so that a bad value cannot replace a good one in the
        // map: "marker-end:url(#a); marker-end:foo" keeps url(#a).
        if (name == "marker" || name == "marker-start" || name == "marker-mid" || name == "marker-end") {
            if (value.size() >= 10) {
                // lower_ascii keeps the byte length, so a position found in the lower-case copy is
                // also right for value.
                const std::size_t important = lower_ascii(value).rfind("!important");
                if (important != std::string::npos) {
                    value = trimmed(value.substr(0, important));
                }
            }
            if (!is_marker_value(value)) {
                continue;
            }
            if (name == "marker") {
                // The shorthand is expanded while the source order is still known, so a later
                // "marker-mid:none" overrides just that one. The sorted map would lose this order,
                // and apply_style_value has no branch for "marker".
                for (const char* each : {"marker-start", "marker-mid", "marker-end"}) {
                    map[each] = std::string(value);
                }
                continue;
            }
        }
        map[name] = std::string(value);
    }
    return map;
}

// Works on its own trimmed lower-case copy. "URL(#a)" passes, while "#a" and the unclosed "url(#a"
// do not.
bool is_marker_value(std::string_view value) {
    const std::string v = lower_ascii(trimmed(value));
    return v == "none" || v == "inherit" || v == "unset" || v == "initial" ||
           (v.size() >= 4 && v.starts_with("url(") && v.ends_with(')'));
}

void apply_style_value(Style& style, const Style& parent, std::string_view name_text, std::string_view value) {
    const std::string name = lower_ascii(name_text);
    const std::string_view raw = trimmed(value);
    const std::string lower = lower_ascii(raw);
    // Shared by the three marker properties through a member pointer. An invalid value leaves the
    // field as it was.
    const auto marker = [&](std::string Style::*field) {
        if (!is_marker_value(raw)) {
            return;
        }
        // Reads from the parent and not from the field, which an earlier attribute or rule may
        // already have changed.
        if (lower == "inherit" || lower == "unset") {
            style.*field = parent.*field;
        } else if (lower == "initial") {
            style.*field = "none";
        } else {
            // Stores the text in its written case, since the id inside url(#...) is
            // case-sensitive.
            style.*field = std::string(raw);
        }
    };
    if (name == "marker-start") {
        marker(&Style::marker_start);
        return;
    }
    if (name == "marker-mid") {
        marker(&Style::marker_mid);
        return;
    }
    if (name == "marker-end") {
        marker(&Style::marker_end);
        return;
    }
    if (lower == "inherit") {
        return;
    }
    // The largest finite double, which leaves the upper end of a range open in practice.
    constexpr double kHuge = 1.7976931348623157e308;
    if (name == "fill") {
        style.fill = raw;
    } else if (name == "stroke") {
        style.stroke = raw;
    } else if (name == "color") {
        style.color = raw;
    } else if (name == "fill-opacity") {
        set_number(style.fill_opacity, raw, 0, 1);
    } else if (name == "stroke-opacity") {
        set_number(style.stroke_opacity, raw, 0, 1);
    } else if (name == "opacity") {
        set_number(style.opacity, raw, 0, 1);
    } else if (name == "stroke-width") {
        set_number(style.stroke_width, raw, 0, kHuge);
    } else if (name == "stroke-miterlimit") {
        set_number(style.stroke_miterlimit, raw, 1, kHuge);
    } else if (name == "stroke-dashoffset") {
        style.stroke_dashoffset = number_or(raw, style.stroke_dashoffset);
    } else if (name == "stroke-dasharray") {
        // number_list stops at the first text that is not a number, so an unreadable value also
        // gives an empty list.
        style.stroke_dasharray = lower == "none" ? std::vector<double>{} : number_list(raw);
    } else if (name == "stroke-linecap") {
        // Any other keyword falls back to 0, the butt cap; the line join below works the same way.
        style.stroke_linecap = lower == "round" ? 1 : lower == "square" ? 2 : 0;
    } else if (name == "stroke-linejoin") {
        style.stroke_linejoin = lower == "round" ? 1 : lower == "bevel" ? 2 : 0;
    } else if (name == "fill-rule") {
        style.fill_evenodd = lower == "evenodd";
    } else if (name == "display") {
        style.display_none = lower == "none";
    } else if (name == "visibility") {
        style.visible = lower != "hidden" && lower != "collapse";
    } else if (name == "mix-blend-mode") {
        // Kept in lower case because blend_mode_from_css compares the exact lower-case keyword.
        style.mix_blend_mode = lower;
    } else if (name == "font-family") {
        // Only the first family counts, without its quotes: "'Open Sans', serif" becomes Open
        // Sans. An empty name keeps the earlier font.
        std::string_view family = trimmed(raw.substr(0, raw.find(',')));
        if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') && family.back() == family.front()) {
            family = family.substr(1, family.size() - 2);
        }
        if (!family.empty()) {
            style.font_family = family;
        }
    } else if (name == "font-size") {
        set_number(style.font_size, raw, 1, kHuge);
    } else if (name == "font-weight") {
        // Words that are not numbers count as 400, so "normal" is not bold. Of the numbers, 500 is
        // not bold and 600 is.
        style.font_bold = lower == "bold" || lower == "bolder" || number_or(lower, 400) >= 600;
    } else if (name == "font-style") {
        style.font_italic = lower == "italic" || lower == "oblique";
    } else if (name == "text-anchor") {
        style.text_anchor = lower;
    } else if (name == "paint-order") {
        style.paint_order = lower;
    } else if (name == "overflow") {
        style.overflow = lower;
    }
}

Style resolve_style(const XmlNode& element, const Style& parent, const CssRules& rules) {
    Style style = parent;
    // These four properties are not inherited, so they are reset after the copy; otherwise a
    // half-transparent group would pass its opacity on to each child a second time.
    style.opacity = 1;
    style.display_none = false;
    style.mix_blend_mode = "normal";
    style.overflow = "hidden";
    // Each attribute is offered, and names that are not style properties change nothing. "style"
    // waits until the end because it must override the rules.
    for (const auto& [name, value] : element.attributes) {
        if (name != "style") {
            apply_style_value(style, parent, name, value);
        }
    }
    // The rules come weakest first, so plain overwriting leaves the strongest value in place.
    for (const CssRule* rule : rules.matching(element)) {
        for (const auto& [name, value] : *rule->declarations) {
            apply_style_value(style, parent, name, value);
        }
    }
    if (const std::string* inline_style = element.attribute("style")) {
        for (const auto& [name, value] : parse_declarations(*inline_style)) {
            apply_style_value(style, parent, name, value);
        }
    }
    return style;
}

}  // namespace velmor::svg::detail
