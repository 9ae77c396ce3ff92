// GIMP text layers: the text parasite's forms, the text-layer metadata made
// of them, and text layers through the reader, plain and painted over.

#include "formats/xcf/xcf_document_p.h"
#include "formats/xcf/xcf_effect_runner.h"
#include "formats/xcf/xcf_reader.h"
#include "formats/xcf/xcf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::xcf {
namespace {

namespace xb = test::xcf_bytes;
using detail::TextLayerContext;
using detail::TextParasite;

// Compared with the reader's notice as a whole, so a change of wording there has to be made here
// too.
const char* const kUnreadable = "Some text layers could not be read as text, so they opened as pixel layers.";

// Returns the ImportError's message, or an empty string when the text parses. Other exception
// types pass through and fail the calling test.
std::string parse_error(const std::string& text) {
    try {
        (void)detail::parse_text_parasite(text);
    } catch (const detail::ImportError& error) {
        return error.what();
    }
    return {};
}

TEST(XcfTextParasite, FormsFallBackAsGimpWritesThem) {
    // Built by length because a string made from a C literal would stop at the zero byte and be
    // empty.
    const TextParasite defaults = detail::parse_text_parasite(std::string(1, '\0'));
    EXPECT_EQ(defaults.font_size_unit, "pixels");
    EXPECT_TRUE(defaults.antialias);
    EXPECT_EQ(defaults.justify, "left");
    EXPECT_EQ(defaults.box_mode, "dynamic");
    EXPECT_FALSE(defaults.has_color);

    // Mixes good forms with ones whose value has the wrong shape, which must fall back without
    // losing their neighbours. (family (x)) leaves the family empty, the indent "abc" reads as 0,
    // and "12pt" reads as 12. The unknown form at the end is ignored.
    const TextParasite p = detail::parse_text_parasite(
        "(text \"Hello\\nworld\")\n(font \"Liberation Sans Bold\" (fullname \"Liberation Sans Bold\") (family (x)) "
        "(style \"Bold\") (psname \"LiberationSans-Bold\"))\n(font-size 12pt)\n(indent abc)\n(antialias no)\n"
        "(antialias (list))\n(color (color-rgba 2 -1 0.5))\n(outline-foreground (color \"R'G'B'A u8\" 4 "
        "\"\\377\\000\\000\\200\"))\n(markupfont \"f1\" ((fullname \"Serif Italic\") (family \"Serif\")))\n"
        "(markupfont \"f2\" atom)\n(mystery 3)\n\0\0");
    EXPECT_EQ(p.text, "Hello\nworld");
    EXPECT_EQ(p.font, "Liberation Sans Bold");
    EXPECT_TRUE(p.font_family.empty());
    EXPECT_EQ(p.font_style, "Bold");
    EXPECT_EQ(p.font_psname, "LiberationSans-Bold");
    EXPECT_DOUBLE_EQ(p.font_size, 12.0);
    EXPECT_DOUBLE_EQ(p.indent, 0.0);
    // The default is true, so this also shows that the later (antialias (list)) did not reset the
    // value set by "no".
    EXPECT_FALSE(p.antialias);
    ASSERT_TRUE(p.has_color);
    // The colour's components 2 and −1 are clamped to 1 and 0, and the missing fourth one becomes
    // an alpha of 1.
    EXPECT_DOUBLE_EQ(p.color.red, 1.0);
    EXPECT_DOUBLE_EQ(p.color.green, 0.0);
    EXPECT_DOUBLE_EQ(p.color.blue, 0.5);
    EXPECT_DOUBLE_EQ(p.color.alpha, 1.0);
    ASSERT_TRUE(p.has_outline_foreground);
    EXPECT_DOUBLE_EQ(p.outline_foreground.red, 1.0);
    // The pixel is given as octal escapes; \200 is 128, so the alpha is 128 / 255, about 0.502.
    EXPECT_NEAR(p.outline_foreground.alpha, 128.0 / 255.0, 1e-9);
    // "f2" has an atom where a list is expected and is dropped, leaving one entry.
    ASSERT_EQ(p.markup_fonts.size(), 1u);
    EXPECT_EQ(p.markup_fonts[0].name, "f1");
    EXPECT_EQ(p.markup_fonts[0].fullname, "Serif Italic");

    std::string many;
    // One more than the limit: the extra font is dropped without an error.
    for (int i = 0; i < 1001; ++i) {
        many += "(markupfont \"f" + std::to_string(i) + "\" ((family \"Serif\")))";
    }
    EXPECT_EQ(detail::parse_text_parasite(many).markup_fonts.size(), 1000u);
    EXPECT_EQ(parse_error("(text \"a"), "the text parasite ends inside a string");
    EXPECT_EQ(parse_error("(text \"a\") (font"), "the text parasite ends inside a list");
}

// The metadata of a parasite applied to a fresh 40 × 20 layer.
struct Applied {
    // In the cases below, 0 is plain text, 1 is text with an outline still pending, 2 is text that
    // cannot be used, and 3 is an outline that cannot be carried over.
    std::uint8_t code = 0;
    std::map<std::string, std::string> metadata;
};

// The default of 72 pixels per inch makes a point equal to a pixel. The context repeats the
// layer's 40 × 20 size, which is where the fallback box sizes in the tests come from. An
// ImportError from the parser passes through to the caller.
Applied apply(const std::string& forms, double resolution = 72.0) {
    Layer layer(1, "t", PixelBuffer(40, 20, PixelFormat::rgba8()));
    Applied out;
    out.code =
        detail::apply_text_parasite(detail::parse_text_parasite(forms), TextLayerContext{resolution, 40, 20}, layer);
    out.metadata = layer.metadata();
    return out;
}

// Gives a missing key a visible marker, so a test can expect absence and a failure prints it,
// where at() would throw.
std::string value(const Applied& applied, const std::string& key) {
    const auto found = applied.metadata.find(key);
    return found == applied.metadata.end() ? "<none>" : found->second;
}

TEST(XcfTextLayers, SizesUnitsBoxesAndOutlines) {
    // 12 points at 144 pixels per inch are 12 × 144 / 72 = 24 pixels.
    const Applied points = apply("(text \"Hi\") (font-size 12) (font-size-unit points)", 144.0);
    EXPECT_EQ(points.code, 0);
    EXPECT_EQ(value(points, "velmor.text"), "Hi");
    EXPECT_EQ(value(points, "velmor.text.size"), "24");
    EXPECT_EQ(value(points, "velmor.text.font"), "Sans Serif");
    EXPECT_EQ(value(points, "velmor.text.color"), "#000000");
    EXPECT_EQ(value(points, "velmor.text.anti_alias"), "3");
    EXPECT_EQ(value(points, "velmor.text.flow"), "point");
    // The default box mode is dynamic, so the width is the layer's own.
    EXPECT_EQ(value(points, "velmor.text.box_width"), "40");
    EXPECT_EQ(value(points, "velmor.text.runs"), "<none>");
    EXPECT_EQ(apply("(text \"Hi\") (font-size 12) (font-size-unit furlongs)").code, 2);
    // Text of spaces alone is refused, and no metadata is left behind on the layer.
    const Applied blank = apply("(text \"   \") (font-size 12)");
    EXPECT_EQ(blank.code, 2);
    EXPECT_TRUE(blank.metadata.empty());
    EXPECT_EQ(apply("(text \"Hi\") (font-size 5000)").code, 2);

    // A fixed box with a height of 0 is not usable, so the text flows from a point and the height
    // falls back to the layer's 20.
    const Applied fixed = apply("(text \"Hi\") (font-size 12) (box-mode fixed) (box-width 300) (box-height 0)");
    EXPECT_EQ(value(fixed, "velmor.text.flow"), "point");
    EXPECT_EQ(value(fixed, "velmor.text.box_height"), "20");
    // Box sizes are rounded to the nearest pixel: 300.4 gives 300 and 50.5 gives 51.
    const Applied box = apply("(text \"Hi\") (font-size 12) (box-mode fixed) (box-width 300.4) (box-height 50.5)");
    EXPECT_EQ(value(box, "velmor.text.flow"), "box");
    EXPECT_EQ(value(box, "velmor.text.box_width"), "300");
    EXPECT_EQ(value(box, "velmor.text.box_height"), "51");

    const Applied outline =
        apply("(text \"Hi\") (font-size 12) (outline stroke-only) (outline-direction inner) (outline-width 2)");
    EXPECT_EQ(outline.code, 1);
    // The parts are side, width, colour, opacity and whether the text is filled. No outline colour
    // was given, so it is opaque black, and stroke-only becomes "nofill".
    EXPECT_EQ(value(outline, "velmor.xcf.pending_outline"), "inside 2 #000000 1 nofill");
    const Applied coloured = apply(
        "(text \"Hi\") (font-size 12) (outline stroke-and-fill) (outline-width 2.5) "
        "(outline-foreground (color-rgba 1 0.5 0 0.333333333))");
    // Without a direction the outline lies outside. The green of 0.5 is 127.5 of 255 and rounds up
    // to 128, hex 80, and the opacity is kept to six digits.
    EXPECT_EQ(value(coloured, "velmor.xcf.pending_outline"), "outside 2.5 #ff8000 0.333333 fill");
    // A width of 251, dash information and a pattern style each give 3, while the plain width of 2
    // above gives 1.
    EXPECT_EQ(apply("(text \"Hi\") (font-size 12) (outline stroke-only) (outline-width 251)").code, 3);
    EXPECT_EQ(apply("(text \"Hi\") (font-size 12) (outline stroke-only) (outline-width 2) (outline-dash-info 1)").code,
              3);
    EXPECT_EQ(apply("(text \"Hi\") (font-size 12) (outline stroke-only) (outline-width 2) "
                    "(outline-custom-style pattern)")
                  .code,
              3);
}

TEST(XcfTextLayers, MarkupRunsEntitiesAndNesting) {
    // The quotes are escaped twice: C++ turns \\\" into \", and the parasite's string turns that
    // into a plain quote for the markup.
    const Applied spans = apply(
        "(font-size 20) (markup \"<markup>Red <span foreground=\\\"#ff0000\\\">hot</span> &amp;lt; "
        "&nbsp; &#x1F600;</markup>\")");
    EXPECT_EQ(spans.code, 0);
    // Entities are decoded once, so &amp;lt; ends as &lt; and not as a "<". The unknown &nbsp;
    // stays as written, and U+1F600 becomes its four UTF-8 bytes.
    EXPECT_EQ(value(spans, "velmor.text"), "Red hot &lt; &nbsp; \xF0\x9F\x98\x80");
    EXPECT_NE(value(spans, "velmor.text.runs"), "<none>");
    EXPECT_NE(value(spans, "velmor.text.html"), "<none>");
    // 99999999 lies above the last code point, 0x10FFFF, and becomes U+FFFD, the bytes EF BF BD. A
    // name without a semicolon is left alone.
    EXPECT_EQ(detail::decode_entities("&#x1F600;&#99999999;&bogus"), "\xF0\x9F\x98\x80\xEF\xBF\xBD&bogus");

    // The spans are left unclosed on purpose: 63 of them are still accepted, so missing end tags
    // are no error, and the 64th passes the depth limit.
    const auto nested = [](int depth) {
        std::string markup;
        for (int i = 0; i < depth; ++i) {
            markup += "<span>";
        }
        return "(font-size 20) (markup \"" + markup + "x\")";
    };
    EXPECT_EQ(apply(nested(63)).code, 0);
    try {
        (void)apply(nested(64));
        // Reached only if nothing was thrown; without it the test would pass when the limit is
        // gone.
        FAIL();
    } catch (const detail::ImportError& error) {
        EXPECT_STREQ(error.what(), "the text markup nests too deeply");
    }

    // Weights: numbers from 600 up, "bold", "heavy" and "ultrabold" are bold.
    for (const auto& [weight, bold] : std::vector<std::pair<std::string, bool>>{
             {"600", true}, {"599", false}, {"semibold", false}, {"heavy", true}}) {
        const Applied w = apply("(font-size 20) (markup \"<span weight=\\\"" + weight + "\\\">x</span>\")");
        EXPECT_EQ(value(w, "velmor.text.bold"), bold ? "true" : "false") << weight;
    }
    // The span's size replaces the font size of 20, and its unit is converted at the image's
    // resolution: 12 points at 144 give 24 pixels.
    const Applied sized = apply("(font-size 20) (markup \"<span size='12pt'>x</span>\")", 144.0);
    EXPECT_EQ(value(sized, "velmor.text.size"), "24");
}

TEST(XcfTextLayers, FontChoiceSplitsStylesFromFamilies) {
    struct Case {
        // The rows cover a trailing size being cut off, an explicit family and style winning over
        // the words in the font name, "Regular" giving an empty style, and a name that falls back
        // to Sans Serif. In the last row the generic family "monospace" does not override the
        // family found in the name.
        std::string font, family, style;
        std::string want_family, want_style;
        bool bold, italic;
    } cases[] = {
        {"Sans-serif Bold Italic 12", "", "", "Sans Serif", "Bold Italic", true, true},
        {"Whatever Bold", "Liberation Serif", "", "Liberation Serif", "", false, false},
        {"Whatever", "Liberation Serif", "Bold", "Liberation Serif", "Bold", true, false},
        {"Liberation Mono Regular", "", "", "Liberation Mono", "", false, false},
        {"GimpFont", "", "", "Sans Serif", "", false, false},
        {"DejaVu Sans Oblique", "monospace", "", "DejaVu Sans", "Oblique", false, true},
    };
    for (const Case& c : cases) {
        const detail::FontChoice choice = detail::choose_font_from(c.font, c.family, c.style);
        EXPECT_EQ(choice.family, c.want_family) << c.font;
        EXPECT_EQ(choice.style, c.want_style) << c.font;
        EXPECT_EQ(choice.bold, c.bold) << c.font;
        EXPECT_EQ(choice.italic, c.italic) << c.font;
    }
}

// Makes a 60 × 30 image with one 30 × 10 layer at (10, 20) that carries the forms as its text
// parasite. The flags separate untouched text, 0, from text that was painted over, 2.
xb::Bytes text_file(const std::string& forms, std::uint32_t flags, const std::vector<xb::Effect>& effects = {}) {
    xb::File file;
    // Effects need version 20, as the writer leaves them out of older files.
    file.version = effects.empty() ? 12 : 20;
    file.width = 60;
    file.height = 30;
    // The red value of 10 is what the tests look for to see whether the stored pixels were kept or
    // changed.
    xb::Drawable layer = xb::solid_layer("Label", 30, 10, {10, 20, 30, 255});
    xb::Prop offsets{15, {}};
    xb::put_i32(offsets.payload, 10);
    xb::put_i32(offsets.payload, 20);
    layer.props.push_back(offsets);
    layer.props.push_back(xb::prop_u32(26, flags));
    layer.props.push_back(xb::prop_parasites({{"gimp-text-layer", xb::text_bytes(forms)}}));
    for (const xb::Effect& effect : effects) {
        layer.effects.push_back(xb::effect_record(effect));
    }
    file.layers.push_back(layer);
    return xb::write(file);
}

TEST(XcfTextLayers, TheReaderKeepsTextAndSetsPaintedTextAside) {
    std::vector<std::string> notices;
    const Document plain = DocumentIo::read(text_file("(text \"Label\") (font-size 14)", 0), &notices);
    const Layer& text = plain.layers().at(0);
    EXPECT_EQ(text.metadata().at("velmor.text"), "Label");
    EXPECT_EQ(text.metadata().at("velmor.text.size"), "14");
    // The pixels are still the stored ones: reading the text does not draw it again.
    EXPECT_EQ(text.pixels().pixel(0, 0)[0], 10);
    EXPECT_TRUE(notices.empty());

    notices.clear();
    const Document painted = DocumentIo::read(text_file("(text \"Label\") (font-size 14)", 2), &notices);
    const Layer& kept = painted.layers().at(0);
    EXPECT_EQ(kept.metadata().count("velmor.text"), 0u);
    // The text moves under a prefix, with its old key kept after it, so the layer no longer counts
    // as text but its content is not lost.
    EXPECT_EQ(kept.metadata().at("velmor.xcf.stored_text.velmor.text"), "Label");
    // Left, top, width and height, from the offset (10, 20) and the 30 × 10 layer.
    EXPECT_EQ(kept.metadata().at("velmor.xcf.stored_text_box"), "10 20 30 10");
    EXPECT_EQ(notices, std::vector<std::string>{painted_text_layers_notice()});

    notices.clear();
    // The outer list is not closed, so the parasite fails to parse. That must cost only the text,
    // with the file still opening and the layer kept as pixels.
    const Document broken = DocumentIo::read(text_file("(text \"Label\"", 0), &notices);
    EXPECT_EQ(broken.layers().at(0).metadata().count("velmor.text"), 0u);
    EXPECT_EQ(notices, std::vector<std::string>{kUnreadable});
}

TEST(XcfTextLayers, ABakedEffectTurnsTextIntoPixelsAndASkippedOneDoesNot) {
    // Sets an empty runner first, so the result does not depend on one that another test
    // installed.
    set_effect_runner({});
    std::vector<std::string> notices;
    const Document baked =
        DocumentIo::read(text_file("(text \"Label\") (font-size 14)", 0, {{"", "gimp:invert", {}}}), &notices);
    EXPECT_EQ(baked.layers().at(0).metadata().count("velmor.text"), 0u);
    // Inverting the layer's red gives 255 − 10 = 245, which proves the effect went into the
    // pixels. The text would no longer match them, so it is set aside like painted text.
    EXPECT_EQ(baked.layers().at(0).pixels().pixel(0, 0)[0], 245);
    // An ASSERT, because the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], painted_text_layers_notice());

    notices.clear();
    const Document skipped =
        DocumentIo::read(text_file("(text \"Label\") (font-size 14)", 0, {{"", "gegl:bloom", {}}}), &notices);
    EXPECT_EQ(skipped.layers().at(0).metadata().at("velmor.text"), "Label");
    // The notice names the operation without its "gegl:" prefix. A skipped effect leaves the
    // pixels alone, so the text above stays live.
    EXPECT_EQ(notices, std::vector<std::string>{std::string(skipped_effects_notice_prefix()) + "bloom" +
                                                skipped_effects_notice_suffix()});
}

}  // namespace
}  // namespace velmor::xcf
