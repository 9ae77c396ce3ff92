// Embedded SVG pictures: image elements become pixel layers over their boxes
// that keep their data URI for decoding after the read, and base64 data URIs
// decode on the spot (PNG and JPEG written by ImageMagick).

#include "formats/svg/svg_reader.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::svg {
namespace {

// What one read returns. Document is built here with a size, so a 1 x 1 one holds the place until
// read_svg assigns the real one.
struct Read {
    Document document{1, 1, PixelFormat::rgba8()};
    std::vector<std::string> notices;
};

// Puts the body inside a 100 x 60 root that declares the xlink prefix. That is why xlink:href
// resolves in the cases below while other:href, whose prefix is declared nowhere, gives no layer.
// The body goes in as it stands, so it must already be valid XML.
Read read_svg(const std::string& body) {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                             "width=\"100\" height=\"60\">" +
                             body + "</svg>";
    Read read;
    read.document = DocumentIo::read(std::vector<std::uint8_t>(text.begin(), text.end()), &read.notices);
    return read;
}

// The base64 text of a picture ImageMagick writes from `source` ("xc:red").
std::string magick_base64(const std::string& size, const std::string& source, const std::string& format) {
    // ImageMagick writes the picture to standard output in the given format, and "-w 0" keeps the
    // base64 text on one line so that it can stand directly in an attribute or a URI.
    const test::CommandOutput out = test::run_command("/usr/bin/convert -size " + size + " " + source + " " + format +
                                                      ":- | /usr/bin/base64 -w 0");
    EXPECT_EQ(out.status, 0);
    return out.text;
}

// Expected for the quarter turn and the 45 degree turn alike, even though a quarter turn keeps the
// edges parallel to the axes. The mirrored case expects no notice.
constexpr const char* kRotatedNotice = "A rotated or skewed SVG image was imported axis-aligned";

TEST(SvgImages, ImageElementsBecomePixelLayersWaitingForTheirPictures) {
    // The picture is 2 x 1 pixels while the boxes below have other sizes, so the expected bounds
    // can come from the element's attributes and not from the picture.
    const std::string png = "data:image/png;base64," + magick_base64("2x1", "xc:red", "png");
    struct Case {
        const char* what;
        std::string element;
        Rect bounds;  // width 0: no layer
        std::vector<std::string> notices;
    };
    // The turned boxes are those spanned by two opposite corners after the transform. rotate(90)
    // takes (0,0) and (20,10) to (0,0) and (-10,20), which gives {-10, 0, 10, 20}. Turned by 45
    // degrees about (30,30), the corners (20,20) and (40,40) land on (30, 15.86) and (30, 44.14):
    // the height is 28, and the width, which would be zero, becomes 1. The mirror sends x to 50 -
    // x, so 0..20 becomes 30..50.
    const std::vector<Case> cases = {
        {"plain box", "<image href=\"" + png + "\" x=\"5\" y=\"6\" width=\"20\" height=\"10\"/>", {5, 6, 20, 10}, {}},
        {"capital letters", "<image href=\"DATA:IMAGE/PNG;BASE64,AAAA\" width=\"3\" height=\"3\"/>", {0, 0, 3, 3}, {}},
        {"xlink:href", "<image xlink:href=\"" + png + "\" width=\"4\" height=\"4\"/>", {0, 0, 4, 4}, {}},
        {"undeclared prefix", "<image other:href=\"" + png + "\" width=\"4\" height=\"4\"/>", {}, {}},
        {"exactly data:image/", "<image href=\"data:image/\" width=\"4\" height=\"4\"/>", {0, 0, 4, 4}, {}},
        {"percent width read as its number", "<image href=\"" + png + "\" width=\"50%\" height=\"5\"/>",
         {0, 0, 50, 5}, {}},
        {"zero height", "<image href=\"" + png + "\" width=\"10\" height=\"0\"/>", {}, {}},
        {"a file", "<image href=\"picture.png\" width=\"4\" height=\"4\"/>", {},
         {"An external SVG image reference was skipped (only embedded data URIs import)"}},
        {"another media type", "<image href=\"data:text/plain;base64,AAAA\" width=\"4\" height=\"4\"/>", {},
         {"An external SVG image reference was skipped (only embedded data URIs import)"}},
        {"turned a quarter", "<image href=\"" + png + "\" width=\"20\" height=\"10\" transform=\"rotate(90)\"/>",
         {-10, 0, 10, 20}, {kRotatedNotice}},
        {"square turned 45 degrees about its centre",
         "<image href=\"" + png + "\" x=\"20\" y=\"20\" width=\"20\" height=\"20\" transform=\"rotate(45 30 30)\"/>",
         {30, 16, 1, 28}, {kRotatedNotice}},
        {"mirrored", "<image href=\"" + png + "\" width=\"20\" height=\"10\" transform=\"translate(50 0) scale(-1 1)\"/>",
         {30, 0, 20, 10}, {}},
    };
    for (const Case& c : cases) {
        const Read read = read_svg(c.element);
        EXPECT_EQ(read.notices, c.notices) << c.what;
        // A zero width marks the cases that must leave the document without layers; the loop moves
        // on before layers()[0] is touched.
        if (c.bounds.width == 0) {
            EXPECT_TRUE(read.document.layers().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(read.document.layers().size(), 1u) << c.what;
        const Layer& layer = read.document.layers()[0];
        EXPECT_EQ(layer.kind(), LayerKind::pixel) << c.what;
        EXPECT_EQ(layer.name(), "Image 1") << c.what;
        EXPECT_EQ(layer.bounds(), c.bounds) << c.what;
        // The pixels stay empty after the read; the URI checked below is what a later decode works
        // from.
        EXPECT_TRUE(layer.pixels().empty()) << c.what;
        // Cuts the URI out of the test's own markup: six characters past the start of href=" and
        // up to the next quote, which works for xlink:href as well. The metadata must hold it
        // unchanged, so the capitals of DATA:IMAGE/PNG have to survive.
        const std::string quoted = c.element.substr(c.element.find("href=\"") + 6);
        EXPECT_EQ(layer.metadata().at("velmor.svg.pending_image"), quoted.substr(0, quoted.find('"'))) << c.what;
    }

    // The layer takes the element's opacity, blend mode and visibility, not its fill opacity.
    const Read styled = read_svg("<image id=\"Photo\" href=\"" + png +
                                 "\" width=\"4\" height=\"4\" style=\"opacity:0.5;fill-opacity:0.1;"
                                 "mix-blend-mode:multiply;visibility:hidden\"/>");
    ASSERT_EQ(styled.document.layers().size(), 1u);
    const Layer& photo = styled.document.layers()[0];
    EXPECT_EQ(photo.name(), "Photo");
    // If the fill opacity of 0.1 were multiplied in, this would be 0.05.
    EXPECT_FLOAT_EQ(photo.opacity(), 0.5f);
    EXPECT_EQ(photo.blend_mode(), BlendMode::multiply);
    EXPECT_FALSE(photo.visible());
}

TEST(SvgImages, Base64DataUrisDecodeToTheirPixels) {
    // The two rows differ in colour, red above blue, so swapped rows or swapped channels would
    // show in the comparison.
    const std::string png = magick_base64("3x2", "gradient:'#ff0000-#0000ff'", "png");
    const std::optional<PixelBuffer> decoded = decode_data_uri_image("data:image/png;base64," + png);
    ASSERT_TRUE(decoded);
    const test::ScratchFolder folder("velmor-svg-data-uri");
    // The same picture written to a file and read by ImageMagick gives the reference pixels,
    // independent of our base64 and PNG decoding.
    test::run_command("/usr/bin/convert -size 3x2 gradient:'#ff0000-#0000ff' " + test::shell_quoted(folder / "p.png"));
    EXPECT_EQ(test::rgba_of(*decoded), test::magick_rgba(folder / "p.png"));

    // Line breaks and spaces are skipped, the URL-safe alphabet and capitals are taken.
    std::string broken = png;
    // Offset 10 is not a multiple of four, so the line break falls inside a base64 group and the
    // decoder has to carry the half-finished group across it.
    broken.insert(10, "\n  ");
    std::string url_safe = png;
    for (char& c : url_safe) {
        // Swaps the two characters in which the URL-safe base64 alphabet differs from the standard
        // one.
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    // The second URI also carries a charset parameter, so "base64" need not come straight after
    // the media type.
    for (const std::string& uri : {"DATA:IMAGE/PNG;BASE64," + png, "data:image/png;charset=x;base64," + broken,
                                   "data:image/png;base64," + url_safe}) {
        const std::optional<PixelBuffer> again = decode_data_uri_image(uri);
        ASSERT_TRUE(again) << uri.substr(0, 40);
        EXPECT_EQ(test::rgba_of(*again), test::rgba_of(*decoded));
    }
    // JPEG pictures decode opaque.
    const std::optional<PixelBuffer> jpeg =
        decode_data_uri_image("data:image/jpeg;base64," + magick_base64("8x8", "xc:'#204080'", "jpeg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width(), 8);
    // Byte 3 is the alpha of the first pixel.
    EXPECT_EQ(jpeg->data()[3], 255);

    std::string escaped = png;
    // A percent escape inside the base64 text makes the decode fail; it is not unescaped to a plus
    // sign.
    escaped.insert(4, "%2B");
    // An intact picture, refused for its width of 4097 pixels: size can fail a decode as well as
    // bad text.
    const std::string wide = magick_base64("4097x1", "xc:red", "png");
    // Each of these gives an empty result, not an exception. Among them are a URI with no comma,
    // one without the base64 mark, media types that are not decoded here, an empty payload, and
    // AAAA, which is valid base64 for three zero bytes but no PNG.
    for (const std::string& uri :
         {std::string("data:image/png;base64"), "data:image/png," + png, std::string("data:image/svg+xml,%3Csvg%3E"),
          "data:text/plain;base64," + png, "data:image/png;base64," + escaped, std::string("data:image/png;base64,"),
          "data:image/png;base64," + wide, std::string("data:image/png;base64,AAAA")}) {
        EXPECT_FALSE(decode_data_uri_image(uri)) << uri.substr(0, 40);
    }
}

}  // namespace
}  // namespace velmor::svg
