#pragma once

// The style cascade of SVG import: the rules of a document's style sheets,
// gathered once per read, and the presentation properties of one element
// (its parent's inherited values, its presentation attributes, the matching
// rules by specificity and order, then its "style" attribute). Malformed
// sheets and unknown properties are skipped; unsupported selectors are
// skipped with a notice that names them.

#include "formats/svg/xml_parser.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmor::svg::detail {

struct Style {
    std::string fill = "black";
    std::string stroke = "none";
    std::string color = "black";
    double fill_opacity = 1;
    double stroke_opacity = 1;
    double opacity = 1;  // not inherited
    double stroke_width = 1;
    double stroke_miterlimit = 4;
    double stroke_dashoffset = 0;
    std::vector<double> stroke_dasharray;
    std::uint8_t stroke_linecap = 0;   // 0 butt, 1 round, 2 square
    std::uint8_t stroke_linejoin = 0;  // 0 miter, 1 round, 2 bevel
    bool fill_evenodd = false;
    bool display_none = false;  // not inherited
    bool visible = true;
    std::string mix_blend_mode = "normal";  // not inherited
    std::string font_family = "Arial";
    double font_size = 16;
    bool font_bold = false;
    bool font_italic = false;
    std::string text_anchor = "start";
    std::string marker_start = "none";
    std::string marker_mid = "none";
    std::string marker_end = "none";
    std::string paint_order = "normal";
    std::string overflow = "hidden";  // not inherited

    friend bool operator==(const Style&, const Style&) = default;
};

// Lower-case property name to trimmed value; a later declaration replaces an earlier one.
using DeclarationMap = std::map<std::string, std::string>;

enum class CssSelectorKind : int { element = 0, class_name = 1, id = 2 };  // also the specificity

// One simple selector of a sheet; the selectors of one list share their block.
struct CssRule {
    CssSelectorKind kind = CssSelectorKind::element;
    std::string name;  // without its "." or "#"
    std::shared_ptr<const DeclarationMap> declarations;
    int order = 0;  // position among all rules of the document
};

// Rules beyond this many in one document are ignored, with a notice.
inline constexpr std::size_t kMaxCssRules = 100000;
inline constexpr std::string_view kTooManyCssRulesNotice =
    "SVG style sheets have more than 100000 rules; the rest were ignored";

// The rules of a document with their lookup by id, class and element name.
class CssRules {
public:
    // Appends a rule and returns true, or returns false once the limit is reached.
    bool add(CssSelectorKind kind, std::string_view name, std::shared_ptr<const DeclarationMap> declarations,
             int order);
    [[nodiscard]] const std::vector<CssRule>& rules() const noexcept { return rules_; }
    [[nodiscard]] std::size_t size() const noexcept { return rules_.size(); }
    // The rules matching `element`, by ascending specificity then order.
    [[nodiscard]] std::vector<const CssRule*> matching(const XmlNode& element) const;

private:
    std::vector<CssRule> rules_;
    std::unordered_map<std::string, std::vector<std::size_t>> by_name_[3];
};

// A selector with a combinator, an attribute test or a pseudo-class
// matches nothing here; its rule is skipped and named in a notice, once per
// selector text (white space runs shown as one space, at most
// kMaxShownSelectorBytes bytes). Past kMaxNamedSkippedSelectors distinct
// selectors one last notice counts the rest.
inline constexpr std::size_t kMaxNamedSkippedSelectors = 20;
inline constexpr std::size_t kMaxShownSelectorBytes = 120;
[[nodiscard]] std::string skipped_selector_notice(std::string_view selector);

// Appends the rules of every "style" element at or below `element`, in
// document order, numbering them from `order`. Notices go to `warnings`
// (may be null), each once: the skipped selectors, and a document holding
// more than kMaxCssRules rules.
void collect_css_rules(const XmlNode& element, CssRules& rules, int& order, std::vector<std::string>* warnings);

[[nodiscard]] DeclarationMap parse_declarations(std::string_view text);

[[nodiscard]] Style resolve_style(const XmlNode& element, const Style& parent, const CssRules& rules);

// One declaration or presentation attribute; `parent` is consulted for the
// marker properties only.
void apply_style_value(Style& style, const Style& parent, std::string_view name, std::string_view value);

[[nodiscard]] bool is_marker_value(std::string_view value);

}  // namespace velmor::svg::detail
