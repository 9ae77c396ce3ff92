// The style cascade of SVG import: style sheets, presentation attributes,
// rules by specificity and order, and the "style" attribute.

#include "formats/svg/svg_style.h"

#include "formats/svg/xml_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmor::svg::detail {
namespace {

// Runs small documents through the cascade one stage at a time. parse builds the node tree,
// sheet_of collects the rules and warnings from its style elements, and first_child_style resolves
// the root and then its first drawable child, handing the parent's style down as the walk in a
// real import has to. Other tests call parse_declarations or resolve_style directly, with a parent
// style filled in by hand. The rules keep their place in the document as a running number, and
// that number decides between rules of equal weight.
XmlNode parse(std::string_view text) {
    return parse_xml({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The tree stays beside its rules so that a test can resolve further elements of the same document
// after the rules have been collected.
struct Sheet {
    XmlNode root;
    CssRules rules;
    std::vector<std::string> warnings;
};

Sheet sheet_of(std::string_view document) {
    Sheet sheet{parse(document), {}, {}};
    int order = 0;
    collect_css_rules(sheet.root, sheet.rules, order, &sheet.warnings);
    // The counter is passed by reference and goes up once for each stored rule, so it must end
    // equal to their number; a gap would mean that a rule was numbered and then dropped.
    EXPECT_EQ(static_cast<std::size_t>(order), sheet.rules.size());
    return sheet;
}

// The style of the root's first child element, over the initial style.
Style first_child_style(const Sheet& sheet) {
    // The root is resolved first because its style is the parent from which the child inherits.
    const Style root = resolve_style(sheet.root, Style{}, sheet.rules);
    for (const XmlNode& child : sheet.root.children) {
        // Skips children without a name and the style elements themselves, which hold rules and
        // are not what is being tested.
        if (!child.name.empty() && child.name != "style") {
            return resolve_style(child, root, sheet.rules);
        }
    }
    // Reports the mistake in the test document and returns an initial style, so the caller's own
    // comparison still runs.
    ADD_FAILURE() << "no element";
    return {};
}

TEST(SvgStyle, SpecificityThenOrderThenTheStyleAttribute) {
    // In the first row all three rules match and the id wins over class, element and the fill
    // attribute. The attribute is the weakest source: it counts only where no rule sets the
    // property, as for the circle. The style attribute beats even the id rule. A class attribute
    // may list several names, and one match is enough.
    const std::string sheet = "<svg><style>rect{fill:red} .a{fill:blue} #b{fill:green}</style>";
    const struct {
        std::string_view element;
        std::string_view fill;
    } cases[] = {
        {"<rect class='a' id='b' fill='yellow'/>", "green"},
        {"<rect class='a' id='b' style='fill:yellow'/>", "yellow"},
        {"<rect class='x a' fill='yellow'/>", "blue"},
        {"<rect fill='yellow'/>", "red"},
        {"<circle fill='yellow'/>", "yellow"},
        {"<circle class='A'/>", "black"},  // names compare case-sensitively
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_child_style(sheet_of(sheet + std::string(c.element) + "</svg>")).fill, c.fill) << c.element;
    }
    // A later rule of one specificity wins; a class beats a later element rule.
    EXPECT_EQ(first_child_style(sheet_of("<svg><style>.a{fill:red}.a{fill:blue}</style><g class='a'/></svg>")).fill,
              "blue");
    EXPECT_EQ(first_child_style(sheet_of("<svg><style>.a{fill:red} g{fill:blue}</style><g class='a a'/></svg>")).fill,
              "red");
    // Two style elements, one nested inside another element, number their rules in document order.
    const Sheet two = sheet_of(
        "<svg><defs><style>g{fill:red}</style></defs><g/><style><![CDATA[g{fill:blue}]]><x>g{stroke:red}</x></style></svg>");
    ASSERT_EQ(two.rules.size(), 3u);
    // The children are defs, g and style, so index 1 is the g element.
    const Style g = resolve_style(two.root.children[1], Style{}, two.rules);
    // Blue comes from the later style element. Its text stands in a CDATA section, which is read
    // like plain text, and the rule nested in defs has the lower number.
    EXPECT_EQ(g.fill, "blue");
    // Text inside another element within style counts as rules too.
    EXPECT_EQ(g.stroke, "red");
}

TEST(SvgStyle, SelectorsAndBlocks) {
    const Sheet sheet = sheet_of(
        "<svg><style>g rect{fill:red} g>rect{fill:red} a+b{} a~b{} rect[x]{} a:hover{} "
        "/* comment */ rect{fill:red} rect.a{} *{} svg|rect{} , ,circle ,#i, .c {stroke:blue;bogus:1}"
        "line{fill:red</style></svg>");
    // The digit in front is the rule's kind: 0 for an element name, 1 for a class and 2 for an id.
    std::vector<std::string> names;
    for (const CssRule& rule : sheet.rules.rules()) {
        names.push_back(std::to_string(static_cast<int>(rule.kind)) + rule.name);
    }
    // Compound forms such as rect.a or svg|rect are stored whole as element names. The empty
    // entries between commas vanish, and the line block without a closing brace adds no rule.
    EXPECT_EQ(names, (std::vector<std::string>{"0rect.a", "0*", "0svg|rect", "0circle", "2i", "1c"}));
    // Each rule the cascade cannot match is named once, its blanks shown as one space.
    std::vector<std::string> skipped;
    for (const std::string_view selector :
         {"g rect", "g>rect", "a+b", "a~b", "rect[x]", "a:hover", "/* comment */ rect"}) {
        skipped.push_back(skipped_selector_notice(selector));
    }
    // The whole list is compared, so the unmatched selectors must be reported in document order
    // and nothing else may be warned about.
    EXPECT_EQ(sheet.warnings, skipped);
    EXPECT_EQ(skipped.front(),
              "SVG style rule \"g rect\" was skipped: Velmor applies only element, class and id selectors");
    // The selector list shares one declaration block.
    const auto& rules = sheet.rules.rules();
    // Rules 3 and 5 are circle and .c from one selector list. Equal pointers show that the block
    // is shared and not copied for each selector.
    EXPECT_EQ(rules[3].declarations.get(), rules[5].declarations.get());
    // An unknown property is kept at this stage; the map does not judge names.
    EXPECT_EQ(rules[3].declarations->at("bogus"), "1");
    EXPECT_EQ(rules[5].order, 5);
}

// A long list of unmatched selectors names the first few and counts the rest.
TEST(SvgStyle, SkippedSelectorsAreNamedOnceAndThenCounted) {
    // The two first selectors differ only in their blanks, and g.row rect comes back in the second
    // style element; the three count as one. Together with the 30 generated selectors and the long
    // one that makes 32 different ones, of which 12 are only counted, so 20 are named.
    std::string text = "<svg><style>g.row  rect{fill:blue} g.row\n\trect{fill:red} ";
    for (int i = 0; i < 30; ++i) {
        text += "g > .c" + std::to_string(i) + ", ";
    }
    text += ".ok {fill:green}" + std::string(200, 'x') + " y{} </style><style>g.row rect{}</style></svg>";
    const Sheet sheet = sheet_of(text);
    // Only .ok is stored; the unsupported selectors in the same list do not take it down with
    // them.
    ASSERT_EQ(sheet.rules.size(), 1u);
    // The extra entry is the closing line with the count of those not named.
    ASSERT_EQ(sheet.warnings.size(), kMaxNamedSkippedSelectors + 1);
    EXPECT_EQ(sheet.warnings[0], skipped_selector_notice("g.row rect"));
    EXPECT_EQ(sheet.warnings[1], skipped_selector_notice("g > .c0"));
    EXPECT_EQ(sheet.warnings.back(), "SVG style rules with 12 more unsupported selectors were skipped");
    // A selector is shown cut to a bounded length.
    const Sheet long_one = sheet_of("<svg><style>" + std::string(300, 'a') + " b{}</style></svg>");
    ASSERT_EQ(long_one.warnings.size(), 1u);
    EXPECT_EQ(long_one.warnings[0], skipped_selector_notice(std::string(kMaxShownSelectorBytes, 'a') + "..."));
}

TEST(SvgStyle, DeclarationLists) {
    // Names are lowered and trimmed, entries without a colon or a name are dropped, and a later
    // fill replaces the first. Only the first colon separates, so the stroke value keeps its
    // second one. marker spreads over three properties and loses its !IMPORTANT, while opacity
    // keeps the suffix in its value. The later marker-mid:#id leaves url(#m) in place.
    const DeclarationMap map = parse_declarations(
        " FILL : Red ; nocolon; :x; stroke:url(#a):b;fill:blue;marker:url(#m) !IMPORTANT;marker-mid:#id;"
        "opacity:0.5 !important");
    EXPECT_EQ(map, (DeclarationMap{{"fill", "blue"},
                                   {"marker-end", "url(#m)"},
                                   {"marker-mid", "url(#m)"},
                                   {"marker-start", "url(#m)"},
                                   {"opacity", "0.5 !important"},
                                   {"stroke", "url(#a):b"}}));
}

TEST(SvgStyle, PropertyValues) {
    // Numbers out of range are clamped: fill-opacity -2 becomes 0 and a miter limit of 0.5 becomes
    // 1. A word that is not understood leaves the starting value, so stroke-width:thick keeps the
    // parent's 5. Opacity starts from its initial value, which is why both 50% and inherit give 1
    // and not the parent's 0.5. Bold begins at 600. Keywords are compared in lower case, but a
    // colour keeps its spelling, so FILL:RED gives RED.
    const struct {
        std::string_view declaration;
        // The lambdas capture nothing and so convert to a plain function pointer, which lets each
        // row carry its own check.
        bool (*check)(const Style&);
    } cases[] = {
        {"opacity:50%", [](const Style& s) { return s.opacity == 1; }},
        {"opacity:0.25", [](const Style& s) { return s.opacity == 0.25; }},
        {"fill-opacity:-2", [](const Style& s) { return s.fill_opacity == 0; }},
        {"stroke-width:-3", [](const Style& s) { return s.stroke_width == 0; }},
        {"stroke-width:2px", [](const Style& s) { return s.stroke_width == 2; }},
        {"stroke-width:thick", [](const Style& s) { return s.stroke_width == 5; }},  // the parent's, below
        {"stroke-miterlimit:0.5", [](const Style& s) { return s.stroke_miterlimit == 1; }},
        {"font-size:0.5em", [](const Style& s) { return s.font_size == 1; }},
        {"font-family:'Noto Sans', serif", [](const Style& s) { return s.font_family == "Noto Sans"; }},
        {"font-family:, serif", [](const Style& s) { return s.font_family == "Arial"; }},
        {"font-family:\"\"", [](const Style& s) { return s.font_family == "Arial"; }},
        {"font-weight:600", [](const Style& s) { return s.font_bold; }},
        {"font-weight:Bold", [](const Style& s) { return s.font_bold; }},
        {"font-weight:500", [](const Style& s) { return !s.font_bold; }},
        {"font-weight:normal", [](const Style& s) { return !s.font_bold; }},
        {"font-style:Oblique", [](const Style& s) { return s.font_italic; }},
        {"stroke-dasharray:5 3 2", [](const Style& s) { return s.stroke_dasharray == std::vector<double>{5, 3, 2}; }},
        {"stroke-dasharray:None", [](const Style& s) { return s.stroke_dasharray.empty(); }},
        {"stroke-linecap:round;stroke-linejoin:bevel",
         [](const Style& s) { return s.stroke_linecap == 1 && s.stroke_linejoin == 2; }},
        {"stroke-linecap:bogus", [](const Style& s) { return s.stroke_linecap == 0; }},
        {"fill-rule:EvenOdd;visibility:collapse", [](const Style& s) { return s.fill_evenodd && !s.visible; }},
        {"display:none", [](const Style& s) { return s.display_none; }},
        {"mix-blend-mode:Multiply;text-anchor:MIDDLE;paint-order:Stroke;overflow:Visible",
         [](const Style& s) {
             return s.mix_blend_mode == "multiply" && s.text_anchor == "middle" && s.paint_order == "stroke" &&
                    s.overflow == "visible";
         }},
        {"FILL:RED", [](const Style& s) { return s.fill == "RED"; }},
        {"fill:inherit", [](const Style& s) { return s.fill == "purple"; }},
        {"opacity:inherit", [](const Style& s) { return s.opacity == 1; }},
        {"marker-start:inherit;marker-end:initial;marker-mid:#x",
         [](const Style& s) {
             return s.marker_start == "url(#parent)" && s.marker_end == "none" && s.marker_mid == "url(#parent-mid)";
         }},
        {"fill:red !important", [](const Style& s) { return s.fill == "red !important"; }},
    };
    // The values differ from the initial ones on purpose; otherwise an inherited value and a reset
    // one would look the same.
    Style parent;
    parent.fill = "purple";
    parent.opacity = 0.5;
    parent.stroke_width = 5;
    parent.marker_start = "url(#parent)";
    parent.marker_mid = "url(#parent-mid)";
    parent.marker_end = "url(#parent-end)";
    parent.mix_blend_mode = "screen";
    for (const auto& c : cases) {
        // The element is built by hand with only a style attribute, and it is resolved without
        // rules, so the declaration under test is the only source besides the parent.
        XmlNode element;
        element.name = "g";
        element.attributes = {{"style", std::string(c.declaration)}};
        const Style style = resolve_style(element, parent, CssRules{});
        EXPECT_TRUE(c.check(style)) << c.declaration;
    }
    // Upper-case attribute names set the same fields; a rule's fill survives "inherit" in the style attribute.
    const Sheet sheet = sheet_of("<svg><style>g{fill:red}</style><g STROKE-WIDTH='3' style='fill:inherit'/></svg>");
    const Style g = first_child_style(sheet);
    EXPECT_EQ(g.stroke_width, 3);
    EXPECT_EQ(g.fill, "red");
    // Properties that are not inherited start from their initial value.
    const Style reset = resolve_style(parse("<g/>"), parent, CssRules{});
    // The parent has 0.5 and screen, so 1 and normal can only come from the reset; fill is
    // inherited and stays purple.
    EXPECT_EQ(reset.opacity, 1);
    EXPECT_EQ(reset.mix_blend_mode, "normal");
    EXPECT_EQ(reset.fill, "purple");
}

TEST(SvgStyle, HugeSelectorListsStayBounded) {
    // A 4 MB selector list: one shared block, at most 100000 rules, one notice.
    std::string text = "<svg><style>";
    // Half a million class selectors in one list. With a copy of the declarations for each of
    // them, memory would grow with the list, and sharing one block prevents that.
    for (int i = 0; i < 500000; ++i) {
        text += ".c" + std::to_string(i) + ",";
    }
    text += "#last{fill:red}</style><style>g{fill:blue}</style><g class='c7 c99999 c100000'/></svg>";
    // Makes sure the input is really as large as the test claims.
    ASSERT_GT(text.size(), 4000000u);
    const Sheet sheet = sheet_of(text);
    EXPECT_EQ(sheet.rules.size(), kMaxCssRules);
    // One notice although both style elements go past the limit: #last and the g rule of the
    // second element are dropped without another warning.
    EXPECT_EQ(sheet.warnings, std::vector<std::string>{std::string(kTooManyCssRulesNotice)});
    EXPECT_EQ(sheet.rules.rules().front().declarations.get(), sheet.rules.rules().back().declarations.get());
    const Style g = first_child_style(sheet);
    // The classes c7 and c99999 are among the first 100000 rules, numbered from 0, so the shared
    // red block applies.
    EXPECT_EQ(g.fill, "red");
    // Child 2 is the g element after the two style elements. Two matches and not three: .c100000
    // is the first selector past the limit.
    EXPECT_EQ(sheet.rules.matching(sheet.root.children[2]).size(), 2u);
}

}  // namespace
}  // namespace velmor::svg::detail
