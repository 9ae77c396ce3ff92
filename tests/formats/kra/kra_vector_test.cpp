// Krita vector layers in SVG form: the root fitted to the canvas, the
// importer's layers renumbered for the document, and shape layers opening
// as that layer or as a group of them.

#include "formats/kra/kra_document_p.h"
#include "formats/kra/kra_reader.h"

#include "formats/kra/kra_test_support.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

namespace velmor::kra {
namespace {

namespace kf = test::kra_files;

// Hands the text to the vector layer importer as raw bytes, as a file's contents would arrive. The
// document is passed as mutable because the import takes layer ids from it, and warnings collect
// in the caller's list across calls.
std::vector<Layer> read_svg(const std::string& svg, Document& document, std::vector<std::string>& warnings) {
    const auto bytes = test::bytes_of(svg);
    return detail::read_vector_layer(bytes, document, warnings);
}

// "<svg" with the SVG namespace, then the rest of the file.
std::string svg(std::string_view rest) {
    // The opening tag is left unclosed on purpose, so the rest begins with further attributes or
    // with the ">" that ends the tag.
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    text.append(rest);
    return text;
}

// The expected texts are those of printf's %.10g: trailing zeros and a bare decimal point are
// dropped, and the exponent form takes over once ten digits cannot hold the number or it falls
// below 0.0001.
TEST(KritaVector, NumbersHaveTenSignificantDigits) {
    EXPECT_EQ(detail::format_number(0), "0");
    EXPECT_EQ(detail::format_number(595.2), "595.2");
    EXPECT_EQ(detail::format_number(750), "750");
    EXPECT_EQ(detail::format_number(1.0 / 3.0), "0.3333333333");
    EXPECT_EQ(detail::format_number(1e20), "1e+20");
    EXPECT_EQ(detail::format_number(1e-5), "1e-05");
}

TEST(KritaVector, TheDrawingCoversTheCanvasInPoints) {
    Document document(1000, 500, PixelFormat::rgba8());
    // At 96 pixels per inch a pixel is 72/96 = 0.75 points, so 1000 x 500 pixels become 750 x 375
    // points.
    document.print_settings().horizontal_resolution = 96;
    document.print_settings().vertical_resolution = 96;
    std::vector<std::string> warnings;
    // Without a view box one user unit is one point: 0 0 750 375 on this canvas.
    const auto layers = read_svg(svg(" width=\"20mm\" height = '3cm'>"
                                     "<rect x=\"375\" y=\"0\" width=\"375\" height=\"375\" fill=\"#ff0000\"/></svg>"),
                                 document, warnings);
    ASSERT_EQ(layers.size(), 1u);
    // The rectangle starts at point 375 of 750, half way across, so it fills the right half in
    // pixels: x 500, width 500, full height. The 20mm and 3cm of the root have no influence on
    // that.
    EXPECT_EQ(layers[0].bounds(), (Rect{500, 0, 500, 500}));
    EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);

    // A view box of its own is kept and stretched onto the canvas.
    const auto own = read_svg(svg(" viewBox=\"0 0 10 10\" preserveAspectRatio="
                                  "'xMidYMid'><rect x=\"5\" y=\"5\" width=\"5\" height=\"5\" fill=\"#00ff00\"/></svg>"),
                              document, warnings);
    ASSERT_EQ(own.size(), 1u);
    // The axes scale separately, by 1000/10 = 100 and 500/10 = 50, so the rectangle lands at 500,
    // 250 with size 500 x 250. Had xMidYMid been honoured, the common scale of 50 would give a
    // width of 250.
    EXPECT_EQ(own[0].bounds(), (Rect{500, 250, 500, 250}));

    // An empty file, plain text, an element whose name merely starts with svg, and a tag that
    // never ends are refused with the same message.
    for (const std::string text : {"", "no svg here", "<svgfoo/>", "<svg"}) {
        EXPECT_THROW(
            {
                try {
                    (void)read_svg(text, document, warnings);
                } catch (const std::runtime_error& error) {
                    EXPECT_STREQ(error.what(), "the vector data is not SVG") << text;
                    // Thrown again after the message check, so that EXPECT_THROW around this block
                    // still sees the exception and its type.
                    throw;
                }
            },
            std::runtime_error)
            << text;
    }
}

TEST(KritaVector, ImportedLayersTakeTheDocumentsNextIds) {
    Document document(100, 100, PixelFormat::rgba8());
    // Uses up ids until 39 has been handed out, so the import has to start at 40 and cannot pass
    // by numbering its layers from the beginning.
    while (document.allocate_layer_id() < 39) {
    }
    std::vector<std::string> warnings;
    const auto layers = read_svg(svg("><g id=\"pair\"><rect width=\"5\" height=\"5\"/>"
                                     "<rect x=\"9\" width=\"5\" height=\"5\"/></g></svg>"),
                                 document, warnings);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].kind(), LayerKind::group);
    ASSERT_EQ(layers[0].children().size(), 2u);
    // Numbering goes parent first, then the children in order. The count ends at 42, and the
    // document's own counter has moved along with it, so a layer added later gets 43 and no
    // duplicate.
    EXPECT_EQ(layers[0].id(), 40u);
    EXPECT_EQ(layers[0].children()[0].id(), 41u);
    EXPECT_EQ(layers[0].children()[1].id(), 42u);
    EXPECT_EQ(document.allocate_layer_id(), 43u);
}

TEST(KritaVector, ShapeLayersOpenAsTheirLayerOrAGroup) {
    kf::Archive archive;
    // The filename attribute in maindoc names the folder: "one" leads to
    // one.shapelayer/content.svg.
    archive.add("Image/layers/one.shapelayer/content.svg",
                svg("><rect width=\"5\" height=\"5\" opacity=\"0.5\"/></svg>"));
    archive.add("Image/layers/bad.shapelayer/content.svg", "<html>no drawing</html>");
    // This layer has a content.xml but no content.svg, which is reported as a missing drawing and
    // not as unreadable SVG.
    archive.add("Image/layers/odg.shapelayer/content.xml", "<office:document/>");
    archive.maindoc =
        kf::maindoc(40, 30,
                    "<layer nodetype=\"shapelayer\" name=\"One\" filename=\"one\" opacity=\"128\" visible=\"1\"/>"
                    "<layer nodetype=\"shapelayer\" name=\"Bad\" filename=\"bad\"/>"
                    "<layer nodetype=\"shapelayer\" name=\"Odg\" filename=\"odg\"/>");
    std::vector<std::string> warnings;
    const Document document = DocumentIo::read(archive.build(), &warnings, {}, {}, nullptr);
    const auto& top = document.layers();
    // The document holds the layers in the reverse of their maindoc order, so Odg, written last,
    // comes first. A layer whose data cannot be used stays as an empty group with its name, and
    // the rest of the file still opens.
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].name(), "Odg");
    EXPECT_EQ(top[0].kind(), LayerKind::group);
    EXPECT_TRUE(top[0].children().empty());
    EXPECT_EQ(top[1].name(), "Bad");
    EXPECT_EQ(top[1].kind(), LayerKind::group);
    EXPECT_TRUE(top[1].children().empty());
    EXPECT_EQ(top[2].name(), "One");
    // A drawing with a single shape takes the place of the group and receives the name from
    // maindoc.
    EXPECT_NE(top[2].kind(), LayerKind::group);
    // The shape's own opacity and the layer's are multiplied: 0.5 * 128/255 is about 0.251.
    EXPECT_NEAR(top[2].opacity(), 0.5f * 128 / 255.0f, 1e-4f);
    // Both failures share one warning, listed in document order and not in maindoc order.
    EXPECT_EQ(warnings.back(),
              "Vector layers: Odg: the vector data has no drawing, Bad: the vector data is not SVG");
}

}  // namespace
}  // namespace velmor::kra
