// Krita vector layers kept as OpenDocument drawings: styles, paints, units
// and transforms written out as SVG, text frames as text layers waiting for
// their render, and whole archives opening with the shapes an independent
// renderer draws from the same drawing written as SVG.

#include "formats/kra/kra_document_p.h"
#include "formats/kra/kra_odg_p.h"
#include "formats/kra/kra_reader.h"

#include "formats/flatten.h"
#include "formats/kra/kra_test_support.h"
#include "formats/own_codec_test_support.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/text_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmor::kra {
namespace {

namespace kf = test::kra_files;
using detail::GraphicStyle;
using detail::TextBox;

// The opening tag alone, with the namespaces that the prefixes in the tests need. Whoever uses it
// must append the closing office:document tag, or the XML won't parse.
constexpr const char* kOffice =
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">";

// A content.xml with `styles` among the automatic styles and `shapes` on its page.
std::string drawing(const std::string& shapes, const std::string& styles = {}) {
    return std::string(kOffice) + "<office:automatic-styles>" + styles +
           "</office:automatic-styles><office:body><office:drawing><draw:page draw:name=\"page1\">" + shapes +
           "</draw:page></office:drawing></office:body></office:document>";
}

// Parses a fragment inside the root that declares its prefixes and returns a copy of the first
// child that has a name. Without one it records a failure and returns an empty node, so the
// calling test carries on instead of crashing.
svg::XmlNode element(const std::string& xml) {
    const std::string text = std::string(kOffice) + xml + "</office:document>";
    svg::XmlNode root = svg::parse_xml(test::bytes_of(text));
    for (svg::XmlNode& child : root.children) {
        if (!child.name.empty()) {
            return child;
        }
    }
    ADD_FAILURE() << "no element in " << xml;
    return {};
}

// Collects from the whole parsed tree, so a test can pass style elements directly without the
// automatic-styles wrapper.
detail::StyleTable styles_of(const std::string& xml) {
    detail::StyleTable table;
    detail::collect_styles(svg::parse_xml(test::bytes_of(std::string(kOffice) + xml + "</office:document>")), table);
    return table;
}

// The SVG that one shape of a page becomes.
std::string converted(const std::string& shape, const std::string& styles = {}, int* skipped = nullptr) {
    // The converter keeps a pointer to the table, so the table is declared first and outlives it.
    const detail::StyleTable table = styles_of(styles);
    detail::Converter converter;
    converter.styles = &table;
    converter.shape(element(shape));
    if (skipped != nullptr) {
        *skipped = converter.skipped;
    }
    return converter.svg;
}

// The bytes are held in a local variable so that they stay valid for the whole call.
std::vector<Layer> read_odg(const std::string& xml, Document& document, std::vector<std::string>& warnings) {
    const auto bytes = test::bytes_of(xml);
    return detail::read_odg_vector_layer(bytes, document, warnings);
}

// A point is 1/72 inch, which makes 16px equal to 12pt at 96 pixels to the inch. Space may stand
// before the number and between number and unit. Just the start of the unit counts, so "1cmx" is a
// centimetre, and "50%" gives the plain number 50. Text that has no complete number gives nothing,
// which is not the same as zero.
TEST(KritaDrawingUnits, LengthsBecomePoints) {
    const struct {
        const char* text;
        std::optional<double> points;
    } cases[] = {
        {"1in", 72.0},        {"2 cm", 2 * 72.0 / 2.54}, {"12pt", 12.0}, {"16px", 12.0},
        {"1pc", 12.0},        {"50%", 50.0},             {"1cmx", 72.0 / 2.54},
        {"cm", std::nullopt}, {"  3", 3.0},              {"1e3mm", 1000 * 72.0 / 25.4},
        {"+-5", std::nullopt}, {".", std::nullopt},      {"1e+", std::nullopt},
    };
    // Whether there is a value is asserted before it is read, since reading an empty optional is
    // undefined.
    for (const auto& c : cases) {
        const std::optional<double> got = detail::length_pt(c.text);
        ASSERT_EQ(got.has_value(), c.points.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.points) << c.text;
        }
    }
    std::string_view rest;
    // A leading sign, a missing digit before the point and an exponent are all accepted: -.5e-1 is
    // -0.05, and the scan stops at the x.
    ASSERT_EQ(detail::number_prefix("-.5e-1x", &rest), -0.05);
    EXPECT_EQ(rest, "x");
    // The value ends at the second sign but the rest is empty, so the text after the value is
    // consumed with it. A caller can't read "1-2" as two numbers.
    ASSERT_EQ(detail::number_prefix("1-2", &rest), 1.0);
    EXPECT_EQ(rest, "");
}

// The input angle is in radians and turns the other way from SVG's, so 0.5235987756, which is 30
// degrees, is written as -30. Each function is written with a leading space, which lets the
// results be joined without a separator. The list keeps its order.
TEST(KritaDrawingUnits, TransformsTurnRadiansIntoDegreesAndUnitsIntoPoints) {
    const struct {
        const char* odf;
        const char* svg;
    } cases[] = {
        {"rotate (0.5235987756) translate (1cm 2cm)", " rotate(-30) translate(28.34645669 56.69291339)"},
        {"scale (2)", " scale(2 2)"},
        {"translate (5)", " translate(5 0)"},
        {"rotate ()", ""},
        {"matrix (1 0 0 1 5)", ""},
        {"matrix (1,0,0,1,5,6)", " matrix(1 0 0 1 5 6)"},
        {"foo (1) scale (3 4)", " scale(3 4)"},
        {"translate (a 3)", " translate(0 3)"},
        {"skewX (0.5235987756)", " skewX(-30)"},
        {"rotate (1", ""},
    };
    // A lone scale factor is used for both axes and a missing second translation is 0. A function
    // with too few numbers, an unknown name or no closing bracket is left out, while those around
    // it are kept, as "foo (1) scale (3 4)" shows. A word in place of a number, as in "translate
    // (a 3)", counts as 0.
    for (const auto& c : cases) {
        EXPECT_EQ(detail::svg_transform(c.odf), c.svg) << c.odf;
    }
}

TEST(KritaDrawingUnits, PlacementAndViewBoxes) {
    // Placement and view box scaling need no styles, so the converter is used without a table.
    const detail::Converter converter;
    EXPECT_EQ(converter.placement(element("<draw:rect svg:x=\"1cm\" svg:y=\"2cm\"/>")),
              " translate(28.34645669 56.69291339)");
    // A transform attribute takes the place of the position completely: svg:x is not added to it.
    EXPECT_EQ(converter.placement(element("<draw:rect svg:x=\"1cm\" draw:transform=\"scale (2)\"/>")), " scale(2 2)");
    // The scale is the size in points divided by the view box size: 2cm is 56.69 points, and over
    // 2000 units that is 0.02834645669. An axis without a size has scale 1. The origin is negated
    // to move it to zero, which is why an origin of 0 is written as -0. A box that doesn't have
    // exactly four plain numbers, or has no width, gives no scaling.
    const struct {
        const char* attributes;
        const char* scale;
    } cases[] = {
        {"svg:viewBox=\"0 0 2000 1000\" svg:width=\"2cm\" svg:height=\"1cm\"",
         " scale(0.02834645669 0.02834645669) translate(-0 -0)"},
        {"svg:viewBox=\"0,0,100,100\" svg:width=\"50\"", " scale(0.5 1) translate(-0 -0)"},
        {"svg:viewBox=\"10 20 100 100\"", " scale(1 1) translate(-10 -20)"},
        {"svg:viewBox=\"0 0 100\"", ""},
        {"svg:viewBox=\"0 0 100 100 5\"", ""},
        {"svg:viewBox=\"0 0 0 100\"", ""},
        {"svg:viewBox=\"0 0 100mm 100mm\"", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(converter.view_box_scale(element(std::string("<draw:path ") + c.attributes + "/>")), c.scale)
            << c.attributes;
    }
}

TEST(KritaDrawingPaint, StylesGiveFillAndStrokeAttributes) {
    // A shape without a style is filled white with a black stroke and gets no stroke width. A
    // style that exists but is empty names a width of 0 instead, so the two cases draw
    // differently.
    EXPECT_EQ(detail::svg_paint(nullptr), " fill=\"#ffffff\" stroke=\"#000000\"");
    const GraphicStyle empty;
    EXPECT_EQ(detail::svg_paint(&empty), " fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"0\"");
    // A stroke of "none" suppresses width, cap and opacity, even when they are set. Opacity may be
    // a fraction or a percentage, so "0.5" and "50%" both give 0.5, and unreadable opacity gives
    // 1. The nonzero fill rule is SVG's default and is not written. A gradient falls back to the
    // fill colour, and quotes and ampersands are escaped because the value lands inside an
    // attribute.
    const struct {
        detail::PropertyMap graphic;
        const char* paint;
    } cases[] = {
        {{{"fill", "none"},
          {"stroke", "solid"},
          {"stroke-color", "#ff0000"},
          {"stroke-width", "0.1cm"},
          {"stroke-linejoin", "round"}},
         " fill=\"none\" stroke=\"#ff0000\" stroke-width=\"2.834645669\" stroke-linejoin=\"round\""},
        {{{"stroke", "none"}, {"stroke-width", "3"}, {"stroke-linecap", "round"}, {"stroke-opacity", "50%"}},
         " fill=\"#ffffff\" stroke=\"none\""},
        {{{"opacity", "50%"}, {"fill-rule", "evenodd"}, {"stroke-opacity", "0.5"}},
         " fill=\"#ffffff\" fill-opacity=\"0.5\" fill-rule=\"evenodd\" stroke=\"#000000\" stroke-width=\"0\" "
         "stroke-opacity=\"0.5\""},
        {{{"opacity", "abc"}, {"fill-rule", "nonzero"}, {"stroke-opacity", "50%"}},
         " fill=\"#ffffff\" fill-opacity=\"1\" stroke=\"#000000\" stroke-width=\"0\" stroke-opacity=\"0.5\""},
        {{{"fill-color", "a\"b&c"}, {"stroke", "none"}}, " fill=\"a&quot;b&amp;c\" stroke=\"none\""},
        {{{"fill", "gradient"}, {"fill-color", "#123456"}, {"stroke", "none"}}, " fill=\"#123456\" stroke=\"none\""},
    };
    for (const auto& c : cases) {
        GraphicStyle style;
        style.graphic_properties = c.graphic;
        EXPECT_EQ(detail::svg_paint(&style), c.paint);
    }
}

// The two styles called "a" lie at different depths and must end up as one entry. The style
// without a name can't be referred to and is dropped, so the table has size 1.
TEST(KritaDrawingPaint, StylesAreFoundAnywhereAndMergeByName) {
    const detail::StyleTable table = styles_of(
        "<office:styles><style:style style:name=\"a\"><style:graphic-properties draw:fill=\"none\" "
        "draw:stroke=\"dash\"/></style:style></office:styles>"
        "<x><y><style:style style:name=\"a\"><style:graphic-properties draw:stroke=\"solid\"/>"
        "<style:text-properties fo:color=\"#ff0000\"/><style:paragraph-properties fo:text-align=\"center\"/>"
        "</style:style></y></x><style:style><style:graphic-properties draw:fill=\"solid\"/></style:style>");
    ASSERT_EQ(table.size(), 1u);
    const GraphicStyle& a = table.at("a");
    // The later style replaces stroke, from dash to solid, and leaves fill alone because it
    // doesn't mention it. The keys have lost their namespace prefixes, which is the form the paint
    // tests use.
    EXPECT_EQ(a.graphic_properties, (detail::PropertyMap{{"fill", "none"}, {"stroke", "solid"}}));
    // Text and paragraph properties go into maps of their own, so names can't collide with the
    // graphic ones.
    EXPECT_EQ(a.text_properties, (detail::PropertyMap{{"color", "#ff0000"}}));
    EXPECT_EQ(a.paragraph_properties, (detail::PropertyMap{{"text-align", "center"}}));
}

TEST(KritaDrawingShapes, EachKindBecomesItsSvgElement) {
    const std::string red = "<style:style style:name=\"red\"><style:graphic-properties draw:fill-color=\"#ff0000\" "
                            "draw:stroke=\"none\"/></style:style>";
    // Position goes into the transform, so a rectangle has no x or y of its own. An ellipse is
    // centred on half its size: 20 by 10 gives cx 10 and cy 5, and an arc is drawn as a full
    // ellipse. A line ignores svg:x, takes missing ends as 0 and has a transform only if one is
    // set. A path places first and scales inside that, here 10/100 and 20/100. A style on a group
    // is not passed on.
    const struct {
        const char* shape;
        const char* svg;
    } cases[] = {
        {"<draw:rect svg:x=\"1pt\" svg:y=\"2pt\" svg:width=\"10pt\" svg:height=\"5pt\" draw:style-name=\"red\"/>",
         "<rect transform=\" translate(1 2)\" width=\"10\" height=\"5\" fill=\"#ff0000\" stroke=\"none\"/>"},
        {"<draw:rect svg:width=\"10\" svg:height=\"5\" draw:corner-radius=\"5pt\" draw:style-name=\"none\"/>",
         "<rect transform=\" translate(0 0)\" width=\"10\" height=\"5\" rx=\"5\" ry=\"5\" fill=\"#ffffff\" "
         "stroke=\"#000000\"/>"},
        {"<draw:circle svg:width=\"20pt\" svg:height=\"10pt\" draw:kind=\"arc\" draw:style-name=\"red\"/>",
         "<ellipse transform=\" translate(0 0)\" cx=\"10\" cy=\"5\" rx=\"10\" ry=\"5\" fill=\"#ff0000\" "
         "stroke=\"none\"/>"},
        {"<draw:line svg:x=\"9\" svg:x1=\"1\" svg:y1=\"2\" svg:x2=\"3in\" svg:y2=\"4\" draw:style-name=\"red\"/>",
         "<line x1=\"1\" y1=\"2\" x2=\"216\" y2=\"4\" fill=\"#ff0000\" stroke=\"none\"/>"},
        {"<draw:line svg:x1=\"1\" draw:transform=\"translate (1 1)\"/>",
         "<line x1=\"1\" y1=\"0\" x2=\"0\" y2=\"0\" transform=\" translate(1 1)\" fill=\"#ffffff\" "
         "stroke=\"#000000\"/>"},
        {"<draw:path svg:x=\"1\" svg:viewBox=\"0 0 100 100\" svg:width=\"10\" svg:height=\"20\" "
         "svg:d=\"M0 0L100 100&quot;\"/>",
         "<path transform=\" translate(1 0) scale(0.1 0.2) translate(-0 -0)\" d=\"M0 0L100 100&quot;\" "
         "fill=\"#ffffff\" stroke=\"#000000\"/>"},
        {"<draw:polyline draw:points=\"0,0 5,5\"/>",
         "<polyline transform=\" translate(0 0)\" points=\"0,0 5,5\" fill=\"#ffffff\" stroke=\"#000000\"/>"},
        {"<draw:g draw:style-name=\"red\"><draw:polygon draw:points=\"0,0 1,1 1,0\" draw:style-name=\"red\"/>"
         "<draw:glue-point/></draw:g>",
         "<g><polygon transform=\" translate(0 0)\" points=\"0,0 1,1 1,0\" fill=\"#ff0000\" stroke=\"none\"/></g>"},
        {"<draw:path svg:width=\"3\"/>", ""},
        {"<draw:polygon/>", ""},
        {"<draw:glue-point/>", ""},
    };
    for (const auto& c : cases) {
        // Starting at -1 proves that the count was really written back. Shapes without geometry
        // and glue points produce nothing and are not counted as skipped either.
        int skipped = -1;
        EXPECT_EQ(converted(c.shape, red, &skipped), c.svg) << c.shape;
        EXPECT_EQ(skipped, 0) << c.shape;
    }
    int skipped = 0;
    // The three shapes sit inside a group, so the count must survive the recursion. The group
    // itself is still written, empty.
    EXPECT_EQ(converted("<draw:g><draw:custom-shape/><draw:connector/><draw:frame/></draw:g>", {}, &skipped),
              "<g></g>");
    EXPECT_EQ(skipped, 3);
}

// Runs the frame conversion directly and expects exactly one text box with nothing skipped. If
// there is none, a default box is returned, because calling front on an empty vector is undefined.
TextBox frame_of(const std::string& frame, const std::string& styles = {}) {
    const detail::StyleTable table = styles_of(styles);
    detail::Converter converter;
    converter.styles = &table;
    converter.frame(element(frame));
    EXPECT_EQ(converter.skipped, 0);
    EXPECT_EQ(converter.text_boxes.size(), 1u) << frame;
    return converter.text_boxes.empty() ? TextBox{} : converter.text_boxes.front();
}

// A paragraph adds a line break before itself once the text is no longer empty. So A, an empty
// paragraph and B give "A", then a break, then a break and "B", while an empty paragraph at the
// start leaves no trace. White space at the end of the whole text is trimmed, and leading spaces
// are kept.
TEST(KritaDrawingText, ParagraphsSpacesAndBreaksGatherIntoOneText) {
    const struct {
        const char* paragraphs;
        const char* text;
    } cases[] = {
        {"<text:p>A</text:p><text:p/><text:p>B</text:p>", "A\n\nB"},
        {"<text:p/><text:p>B</text:p>", "B"},
        {"<text:p>  lead  </text:p><text:p> </text:p>", "  lead"},
        {"<text:p>a<text:tab/>b<text:line-break/>c</text:p>", "a\tb\nc"},
        {"<text:p>a<text:s/>b<text:s text:c=\"1\"/>c<text:s text:c=\"5\"/>d<text:s text:c=\"x\"/>e</text:p>",
         "a b c     d e"},
        {"<text:list><text:list-item><text:p>one</text:p><text:p>two</text:p></text:list-item></text:list>",
         "onetwo"},
        {"<text:p><text:span>in <text:a>link</text:a></text:span></text:p>", "in link"},
    };
    // A text:s element without a count, or with one that can't be read, is one space. Paragraphs
    // inside a list are run together without a break, so "one" and "two" become "onetwo".
    for (const auto& c : cases) {
        const TextBox box = frame_of(std::string("<draw:frame><draw:text-box>") + c.paragraphs +
                                     "</draw:text-box></draw:frame>");
        EXPECT_EQ(box.text, c.text) << c.paragraphs;
    }
    const TextBox many = frame_of("<draw:frame><draw:text-box><text:p>a<text:s text:c=\"5000\"/>b</text:p>"
                                  "</draw:text-box></draw:frame>");
    // The count of 5000 is capped at 1000, which keeps a tiny file from asking for an enormous
    // string.
    EXPECT_EQ(many.text, "a" + std::string(1000, ' ') + "b");
    const TextBox last = frame_of("<draw:frame svg:x=\"1cm\" svg:y=\"2cm\" svg:width=\"3cm\"><draw:text-box>"
                                  "<text:p>first</text:p></draw:text-box><draw:text-box><text:p>second</text:p>"
                                  "</draw:text-box></draw:frame>");
    // With two text boxes in a frame the last one replaces the text of the first. The position
    // belongs to the frame and is converted to points.
    EXPECT_EQ(last.text, "second");
    EXPECT_DOUBLE_EQ(last.x, 72.0 / 2.54);
    EXPECT_DOUBLE_EQ(last.y, 2 * 72.0 / 2.54);
    EXPECT_DOUBLE_EQ(last.width, 3 * 72.0 / 2.54);
    // The frame gives no height, and that reads as 0 rather than as an error.
    EXPECT_EQ(last.height, 0.0);
}

// A frame without a text box is something that couldn't be read and is counted. A text box that
// holds nothing but white space was read and turned out empty, so it is dropped without being
// counted.
TEST(KritaDrawingText, FramesWithoutTextAreCountedOrDropped) {
    const detail::StyleTable table;
    const struct {
        const char* frame;
        int skipped;
    } cases[] = {
        {"<draw:frame/>", 1},
        {"<draw:frame><draw:image/></draw:frame>", 1},
        {"<draw:frame><draw:text-box><text:p> <text:line-break/></text:p><text:p/></draw:text-box></draw:frame>",
         0},
    };
    for (const auto& c : cases) {
        detail::Converter converter;
        converter.styles = &table;
        converter.shape(element(c.frame));
        EXPECT_TRUE(converter.text_boxes.empty()) << c.frame;
        EXPECT_EQ(converter.skipped, c.skipped) << c.frame;
        // A frame never writes SVG, whether or not it has text.
        EXPECT_TRUE(converter.svg.empty());
    }
}

TEST(KritaDrawingText, StylesSetFontColourWeightSlantAndAlignment) {
    // These are the defaults that a paragraph without a style gets. The table below starts its
    // expected boxes from the same values and changes just what a style sets.
    const TextBox plain = frame_of("<draw:frame><draw:text-box><text:p>x</text:p></draw:text-box></draw:frame>");
    EXPECT_EQ(plain.font_family, "Sans Serif");
    EXPECT_EQ(plain.font_size, 12.0);
    EXPECT_EQ(plain.color, (RgbColor{0, 0, 0}));
    EXPECT_FALSE(plain.bold);
    EXPECT_FALSE(plain.italic);
    EXPECT_EQ(plain.alignment, 0);

    // Weights of 600 and more here are bold and 500 is not, and oblique counts as italic. A size
    // of "120%" is taken as the number 120. Alignment is 0 for the start or anything unknown, 1
    // for the centre and 2 for right or end.
    const struct {
        const char* properties;
        const char* paragraph;
        TextBox expected;
    } cases[] = {
        {"fo:font-weight=\"600\" fo:font-style=\"oblique\"", "", [] {
             TextBox b;
             b.bold = true;
             b.italic = true;
             return b;
         }()},
        {"fo:font-weight=\"bold\" fo:font-family=\"Serif\" fo:font-size=\"0.5in\"", "fo:text-align=\"right\"", [] {
             TextBox b;
             b.bold = true;
             b.font_family = "Serif";
             b.font_size = 36;
             b.alignment = 2;
             return b;
         }()},
        {"fo:color=\"#FF8000\" fo:font-size=\"120%\" fo:font-weight=\"500\"", "fo:text-align=\"end\"", [] {
             TextBox b;
             b.color = {255, 128, 0};
             b.font_size = 120;
             b.alignment = 2;
             return b;
         }()},
        {"fo:color=\"#1g2h3i\" fo:font-size=\"18pt\"", "fo:text-align=\"center\"", [] {
             TextBox b;
             b.color = {1, 2, 3};
             b.font_size = 18;
             b.alignment = 1;
             return b;
         }()},
        {"fo:color=\"#abc\"", "fo:text-align=\"justify\"", TextBox{}},
        {"fo:color=\"red\" fo:font-size=\"big\"", "", TextBox{}},
        {"fo:color=\"#zz0000\"", "", TextBox{}},
    };
    for (const auto& c : cases) {
        const TextBox box = frame_of("<draw:frame><draw:text-box><text:p text:style-name=\"P\">x</text:p>"
                                     "</draw:text-box></draw:frame>",
                                     std::string("<style:style style:name=\"P\"><style:text-properties ") +
                                         c.properties + "/><style:paragraph-properties " + c.paragraph +
                                         "/></style:style>");
        EXPECT_EQ(box.font_family, c.expected.font_family) << c.properties;
        EXPECT_EQ(box.font_size, c.expected.font_size) << c.properties;
        EXPECT_EQ(box.color, c.expected.color) << c.properties;
        EXPECT_EQ(box.bold, c.expected.bold) << c.properties;
        EXPECT_EQ(box.italic, c.expected.italic) << c.properties;
        EXPECT_EQ(box.alignment, c.expected.alignment) << c.properties;
    }
    // The last style to name an attribute decides it for the whole frame.
    const TextBox spans = frame_of(
        "<draw:frame><draw:text-box><text:p text:style-name=\"B\">x<text:span text:style-name=\"N\">y</text:span>"
        "</text:p></draw:text-box></draw:frame>",
        "<style:style style:name=\"B\"><style:text-properties fo:font-weight=\"bold\" fo:color=\"#00ff00\"/>"
        "</style:style><style:style style:name=\"N\"><style:text-properties fo:font-weight=\"normal\"/>"
        "</style:style>");
    // The inner span switches bold off for the x before it as well. It doesn't name a colour, so
    // the green from the paragraph remains.
    EXPECT_FALSE(spans.bold);
    EXPECT_EQ(spans.color, (RgbColor{0, 255, 0}));
}

// The resolution decides how many pixels a point becomes: one at 72 ppi and two at 144.
Document canvas(int width, int height, double ppi) {
    Document document(width, height, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = ppi;
    document.print_settings().vertical_resolution = ppi;
    return document;
}

TEST(KritaDrawingLayers, DrawingsWithoutAPageOrWithUnknownShapes) {
    Document document = canvas(100, 100, 72);
    std::vector<std::string> warnings;
    // The inner catch checks the message and throws again, so the outer check can still confirm
    // the type. Without the second throw the test would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                (void)read_odg(std::string(kOffice) + "<office:body/></office:document>", document, warnings);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "the vector data has no drawing");
                throw;
            }
        },
        std::runtime_error);

    warnings.clear();
    // A glue point is ignored in silence, so it gives neither a layer nor a warning.
    EXPECT_TRUE(read_odg(drawing("<draw:glue-point/>"), document, warnings).empty());
    EXPECT_TRUE(warnings.empty());

    // Nothing on the page could be drawn, so no empty shape layer is created. The three losses are
    // gathered into one warning.
    const std::vector<Layer> layers =
        read_odg(drawing("<draw:custom-shape/><draw:connector/><draw:frame/>"), document, warnings);
    EXPECT_TRUE(layers.empty());
    EXPECT_EQ(warnings, std::vector<std::string>{"3 OpenDocument shapes Velmor cannot read were left out"});
}

TEST(KritaDrawingLayers, OnlyTheFirstPageIsRead) {
    Document document = canvas(100, 100, 72);
    std::vector<std::string> warnings;
    // The first page in document order is the one nested in another element, not the one directly
    // under the body. The second page has an unreadable shape, so reading it as well would leave a
    // warning behind.
    const std::string text = std::string(kOffice) +
                             "<office:body><a><draw:page><draw:rect svg:width=\"10\" svg:height=\"10\"/></draw:page>"
                             "</a><draw:page><draw:custom-shape/><draw:rect svg:width=\"5\" svg:height=\"5\"/>"
                             "</draw:page></office:body></office:document>";
    const std::vector<Layer> layers = read_odg(text, document, warnings);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
}

// At 144 ppi each length in points doubles on its way to pixels, including the font size.
TEST(KritaDrawingLayers, TextFramesBecomeLayersAwaitingTheirRender) {
    Document document = canvas(800, 600, 144);
    std::vector<std::string> warnings;
    const std::string styles =
        "<style:style style:name=\"T\"><style:text-properties fo:color=\"#FF8000\" fo:font-size=\"12pt\" "
        "fo:font-family=\"DejaVu Serif\" fo:font-weight=\"bold\"/><style:paragraph-properties "
        "fo:text-align=\"center\"/></style:style>";
    // The rectangle stands between the two frames, yet its layer comes first in the result and the
    // text layers follow in their own order. The second text has 39 letters and then a character
    // of two bytes, which makes the position of the cut in the layer name visible.
    const std::vector<Layer> layers = read_odg(
        drawing("<draw:frame svg:x=\"72pt\" svg:y=\"36pt\" svg:width=\"144pt\" svg:height=\"72pt\"><draw:text-box>"
                "<text:p text:style-name=\"T\">Hello</text:p><text:p>world</text:p></draw:text-box></draw:frame>"
                "<draw:rect svg:width=\"10\" svg:height=\"10\"/>"
                "<draw:frame svg:width=\"0\"><draw:text-box><text:p>" +
                    std::string(39, 'a') + "\xC3\xA9 tail</text:p></draw:text-box></draw:frame>",
                styles),
        document, warnings);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_NE(layers[0].metadata().count("velmor.text"), 1u) << "shape layers come first";

    const Layer& text = layers[1];
    EXPECT_EQ(text.kind(), LayerKind::pixel);
    EXPECT_EQ(text.name(), "Hello");
    // Until the text is rendered the layer is a single pixel at the frame's corner, 72 and 36
    // points doubled. The real size is kept in the metadata.
    EXPECT_EQ(text.bounds(), (Rect{144, 72, 1, 1}));
    const auto& m = text.metadata();
    EXPECT_EQ(m.at("velmor.text"), "Hello\nworld");
    EXPECT_EQ(m.at("velmor.text.font"), "DejaVu Serif");
    EXPECT_EQ(m.at("velmor.text.size"), "24");
    EXPECT_EQ(m.at("velmor.text.color"), "#ff8000");
    EXPECT_EQ(m.at("velmor.text.bold"), "true");
    EXPECT_EQ(m.at("velmor.text.italic"), "false");
    EXPECT_EQ(m.at("velmor.text.flow"), "box");
    EXPECT_EQ(m.at("velmor.text.box_width"), "288");
    EXPECT_EQ(m.at("velmor.text.box_height"), "144");
    // The frame is stored as left, top, right and bottom: 144 + 288 is 432 and 72 + 144 is 216.
    EXPECT_EQ(m.at("velmor.af.text_frame"), "144 72 432 216");
    EXPECT_EQ(m.at("velmor.af.pending_text_render"), "1");
    EXPECT_EQ(m.at("velmor.af.text_align"), "1");
    psd::PsdTextStyleRun run;
    // Five letters, the line break and five more letters make 11. The style is named by the first
    // paragraph alone, but the run covers the second one too.
    run.length = 11;
    run.font_family = "DejaVu Serif";
    run.font_size = 24;
    run.color = {255, 128, 0};
    run.bold = true;
    EXPECT_EQ(m.at("velmor.text.runs"), psd::serialize_velmor_text_runs(std::span<const psd::PsdTextStyleRun>(&run, 1)));
    EXPECT_EQ(m.count("velmor.text.html"), 1u);

    const Layer& cut = layers[2];
    EXPECT_EQ(cut.name(), std::string(39, 'a')) << "the name never ends inside a character";
    // The frame's width of 0 is raised to 1, so the box is never without an extent.
    EXPECT_EQ(cut.metadata().at("velmor.text.box_width"), "1");
    // Text in the default style and alignment gets no runs and no alignment entry, so readers of
    // the metadata must cope with their absence.
    EXPECT_EQ(cut.metadata().count("velmor.text.runs"), 0u);
    EXPECT_EQ(cut.metadata().count("velmor.af.text_align"), 0u);
    EXPECT_GT(cut.id(), layers[0].id());
}

// Lengths count UTF-16 units, neither bytes nor characters: the emoji has four bytes and two
// units, while the two characters of the last case have five bytes and two units. Justification is
// 2 for the centre and 1 for the end, the reverse of the alignment numbers in TextBox, so the two
// must not be mixed up.
TEST(KritaDrawingLayers, RunsOfCentredAndEndAlignedTextCoverItInUtf16) {
    const struct {
        const char* align;
        const char* text;
        std::int32_t justification;
        std::int32_t length;
    } cases[] = {
        {"center", "ab", 2, 2},
        {"end", "\xF0\x9F\x98\x80", 1, 2},
        {"right", "\xC3\xA9\xE2\x82\xAC", 1, 2},
    };
    for (const auto& c : cases) {
        Document document = canvas(100, 100, 72);
        std::vector<std::string> warnings;
        const std::vector<Layer> layers =
            read_odg(drawing(std::string("<draw:frame><draw:text-box><text:p text:style-name=\"T\">") + c.text +
                                 "</text:p></draw:text-box></draw:frame>",
                             std::string("<style:style style:name=\"T\"><style:paragraph-properties fo:text-align=\"") +
                                 c.align + "\"/></style:style>"),
                     document, warnings);
        ASSERT_EQ(layers.size(), 1u);
        // Alignment alone is enough to bring in a style run, which then carries the default font.
        // At 72 ppi its 12 points are 12 pixels.
        psd::PsdTextStyleRun style;
        style.length = c.length;
        style.font_family = "Sans Serif";
        style.font_size = 12;
        psd::PsdTextParagraphRun paragraph;
        paragraph.length = c.length;
        paragraph.justification = c.justification;
        EXPECT_EQ(layers[0].metadata().at("velmor.text.runs"),
                  psd::serialize_velmor_text_runs(std::span<const psd::PsdTextStyleRun>(&style, 1)))
            << c.align;
        EXPECT_EQ(layers[0].metadata().at("velmor.text.paragraph_runs"),
                  psd::serialize_velmor_paragraph_runs(std::span<const psd::PsdTextParagraphRun>(&paragraph, 1)))
            << c.align;
    }
}

// How rsvg-convert draws an SVG file, as 8-bit RGBA.
test::Rgba rsvg_rgba(const std::filesystem::path& svg) {
    // The picture is written beside the SVG, so the SVG should lie in a scratch folder. Error
    // output is merged into the captured text, which lets a failed run explain itself in the test
    // log.
    const std::filesystem::path png = svg.string() + ".png";
    const test::CommandOutput run = test::run_command("/usr/bin/rsvg-convert -f png -o " + test::shell_quoted(png) +
                                                      " " + test::shell_quoted(svg) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.text;
    return test::magick_rgba(png);
}

// Pixels of theirs away from any edge must match ours; at edges a pixel of
// ours next to it may match instead (antialiasing differs between renderers).
void expect_same_drawing(const test::Rgba& ours, const test::Rgba& theirs) {
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    const auto at = [](const test::Rgba& image, int x, int y) {
        // The widening comes before the multiplication, so the offset is not computed in int.
        return image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    };
    // Colours are weighted by alpha before they are compared, so the colour hidden under a fully
    // transparent pixel doesn't matter. The alpha channel goes through the same formula: 128
    // against 120 becomes 64 against 56, a distance of 8.
    const auto distance = [](const std::uint8_t* a, const std::uint8_t* b) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            worst = std::max(worst, std::abs(a[c] * a[3] / 255 - b[c] * b[3] / 255));
        }
        return worst;
    };
    int mismatches = 0;
    for (int y = 0; y < theirs.height; ++y) {
        for (int x = 0; x < theirs.width; ++x) {
            const std::uint8_t* b = at(theirs, x, y);
            // A pixel counts as an edge when one of its neighbours in their image differs from it
            // by more than 8. The same loop finds which of our nine pixels comes closest to
            // theirs.
            bool edge = false;
            int nearest = 255;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // Clamping repeats the border pixels, so the outermost rows and columns need
                    // no special case.
                    const int px = std::clamp(x + dx, 0, theirs.width - 1);
                    const int py = std::clamp(y + dy, 0, theirs.height - 1);
                    edge = edge || distance(at(theirs, px, py), b) > 8;
                    nearest = std::min(nearest, distance(at(ours, px, py), b));
                }
            }
            const int own = distance(at(ours, x, y), b);
            // In flat areas our pixel itself must be within 8. At an edge it is enough for one of
            // the nine to be within 40, which allows for a shift of one pixel.
            if ((edge && nearest > 40) || (!edge && own > 8)) {
                ADD_FAILURE() << "pixel " << x << "," << y << " differs by " << own;
                // Reporting ends with the sixth mismatch, since a misplaced shape would otherwise
                // flood the log with thousands of failures.
                if (++mismatches > 5) {
                    return;
                }
            }
        }
    }
}

// The drawing on a 1000 × 500 canvas at 144 ppi covers 500 × 250 points.
TEST(KritaDrawingLayers, ArchivesOpenWithTheShapesRsvgDraws) {
    const std::string styles =
        "<style:style style:name=\"red\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"solid\" "
        "draw:fill-color=\"#ff0000\" draw:stroke=\"none\"/></style:style>"
        "<style:style style:name=\"blue\"><style:graphic-properties draw:fill=\"solid\" draw:fill-color=\"#0000ff\" "
        "draw:opacity=\"50%\" draw:stroke=\"solid\" svg:stroke-color=\"#00aa00\" svg:stroke-width=\"4pt\"/>"
        "</style:style><style:style style:name=\"open\"><style:graphic-properties draw:fill=\"none\" "
        "svg:stroke-color=\"#000000\" svg:stroke-width=\"0.1cm\" draw:stroke-linejoin=\"round\"/></style:style>";
    // The shapes mix units, a group, a transform and a view box with an origin that isn't zero, so
    // that the conversions tested above are used together. The custom shape at the end must not
    // disturb the rest and shows up as a warning.
    const std::string shapes =
        "<draw:rect draw:style-name=\"red\" svg:x=\"250pt\" svg:y=\"125pt\" svg:width=\"250pt\" "
        "svg:height=\"125pt\"/>"
        "<draw:g><draw:ellipse draw:style-name=\"blue\" svg:x=\"1in\" svg:y=\"0.5in\" svg:width=\"2in\" "
        "svg:height=\"1in\"/><draw:rect draw:style-name=\"red\" svg:width=\"40pt\" svg:height=\"20pt\" "
        "draw:transform=\"rotate (-0.5235987756) translate (300pt 20pt)\"/></draw:g>"
        "<draw:polygon draw:style-name=\"open\" svg:x=\"20pt\" svg:y=\"150pt\" svg:width=\"100pt\" "
        "svg:height=\"80pt\" svg:viewBox=\"10 10 100 80\" draw:points=\"10,10 110,50 10,90\"/>"
        "<draw:custom-shape/>";
    // The same drawing written by hand in absolute points, without using the converter. The
    // ellipse's centre is 72 + 144/2 = 144 across and 36 + 72/2 = 72 down. The polygon loses its
    // view box origin of 10,10 and gains 20,150, so 110,50 becomes 120,190. The view box of 500 by
    // 250 on 1000 by 500 pixels gives two pixels to a point.
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"500\" viewBox=\"0 0 500 250\">"
        "<rect x=\"250\" y=\"125\" width=\"250\" height=\"125\" fill=\"#ff0000\"/>"
        "<ellipse cx=\"144\" cy=\"72\" rx=\"72\" ry=\"36\" fill=\"#0000ff\" fill-opacity=\"0.5\" stroke=\"#00aa00\" "
        "stroke-width=\"4\"/>"
        "<rect width=\"40\" height=\"20\" fill=\"#ff0000\" transform=\"rotate(30) translate(300 20)\"/>"
        "<polygon points=\"20,150 120,190 20,230\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2.834645669\" "
        "stroke-linejoin=\"round\"/></svg>";
    const test::ScratchFolder folder("velmor-kra-odg");
    test::write_bytes(folder / "drawing.svg", test::bytes_of(svg));

    kf::Archive archive;
    archive.add("Image/layers/odg.shapelayer/content.xml", drawing(shapes, styles));
    // The resolution of 144 has to match the two pixels per point of the reference drawing, or the
    // shapes would come out at another size.
    archive.maindoc = kf::maindoc("1000", "500", "<layer nodetype=\"shapelayer\" name=\"Drawing\" filename=\"odg\"/>",
                                  "x-res=\"144\" y-res=\"144\"");
    std::vector<std::string> warnings;
    const Document document = DocumentIo::read(archive.build(), &warnings, {}, {}, nullptr);
    ASSERT_EQ(document.layers().size(), 1u);
    EXPECT_EQ(document.layers()[0].name(), "Drawing");
    // The last warning is compared, with the layer's name in front of the text that the drawing
    // reader produced.
    EXPECT_EQ(warnings.back(), "Vector layers: Drawing: 1 OpenDocument shapes Velmor cannot read were left out");
    // The flattened document is compared, so placement, stacking and the half-transparent fill are
    // checked along with the shapes.
    expect_same_drawing(test::rgba_of(flatten_document_rgba8(document)), rsvg_rgba(folder / "drawing.svg"));
}

}  // namespace
}  // namespace velmor::kra
