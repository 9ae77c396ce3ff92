// SVG pattern paints: tiles rasterised from plain shapes or taken from one
// covering picture, stored once per read, and the fills that repeat them.

#include "formats/svg/svg_reader.h"

#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmor::svg {
namespace {

// Feeds small SVG texts through the whole reader and checks what a pattern paint turns into.
// read_svg wraps a body in a root element and returns the document together with its notices;
// fill_of then picks the fill of one layer's vector shape, and tile_of follows that fill's
// pattern_id into the document's pattern store to reach the pixels. The tests look at both ends:
// the scale, angle and offset kept in the fill, and the size and RGBA bytes of the stored tile.
// Where a test lists notices, the whole list is compared, so an extra, lost or reordered notice
// fails it.
struct Read {
    Document document{1, 1, PixelFormat::rgba8()};
    std::vector<std::string> notices;
};

// The default root gives 200 x 100 without units and no viewBox, so lengths in the body are
// document pixels until a transform changes them. The 1 x 1 document that Read starts with is a
// placeholder, replaced by the result of the read.
Read read_svg(const std::string& body, const std::string& root = R"(width="200" height="100")") {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + body + "</svg>";
    Read read;
    read.document = DocumentIo::read(std::vector<std::uint8_t>(text.begin(), text.end()), &read.notices);
    return read;
}

// The result is a reference, so callers keep the Read in a named variable for as long as they use
// the fill. An index past the last layer throws from at(), which is why tests assert the layer
// count first.
const VectorFill& fill_of(const Read& read, std::size_t index = 0) {
    return read.document.layers().at(index).vector_shape()->fill;
}

const PixelBuffer& tile_of(const Read& read, const VectorFill& fill) {
    const PatternResource* resource = read.document.metadata().pattern_store.find(fill.pattern_id);
    EXPECT_NE(resource, nullptr);
    // Static because the function returns a reference: a missing pattern is reported once by the
    // check above, and the caller still gets an empty buffer that outlives the call instead of a
    // null dereference.
    static const PixelBuffer none;
    return resource != nullptr ? resource->pixels : none;
}

// Both texts have to match the reader's notices word for word, since they are compared as complete
// strings.
constexpr const char* kGray = "An SVG pattern paint was approximated with gray";
constexpr const char* kBeyond = "SVG pattern content beyond plain shapes was skipped";

// The attributes land inside the pattern element, so a case can add x or patternTransform to the
// same 10 x 10 tile. The red rect covers x 0 to 5 and leaves the other half empty, which makes a
// shifted or flipped tile visible in the pixels.
std::string red_tile(const std::string& attributes) {
    return "<defs><pattern id=\"p\" patternUnits=\"userSpaceOnUse\" width=\"10\" height=\"10\" " + attributes +
           "><rect width=\"5\" height=\"10\" fill=\"#ff0000\"/></pattern></defs>"
           "<rect width=\"100\" height=\"50\" fill=\"url(#p)\"/>";
}

TEST(SvgPatterns, PatternsBecomeStoredTilesAndTheirFills) {
    struct Case {
        const char* what;
        std::string body;
        int tile_width;
        int tile_height;
        // Scale left over for the fill after the tile was rasterised; 1 means that one tile pixel
        // is one document pixel.
        double scale;
        double angle;
        double offset_x;
        std::vector<std::string> notices;
    };
    // Scaling goes into the raster, not the fill: scale(2) turns 10 units into a 20 pixel tile at
    // scale 1. Only past the size cap does the fill scale up: scale(1000 500) asks for 10000 x
    // 5000, the tile is held at 4096 x 2048, and 10000 / 4096 = 2.44 is left over. rotate(30) is
    // stored as -30, the opposite sign. Offsets add up, x 3 plus translate 4 giving 7.
    const std::vector<Case> cases = {
        {"plain", red_tile(""), 10, 10, 1, 0, 0, {}},
        {"scaled by its transform", red_tile("patternTransform=\"scale(2)\""), 20, 20, 1, 0, 0, {}},
        {"turned", red_tile("patternTransform=\"rotate(30)\""), 10, 10, 1, -30, 0, {}},
        {"skewed", red_tile("patternTransform=\"skewX(30)\""), 10, 10, 1.0, 0, 0,
         {"SVG patternTransform skew was approximated"}},
        {"mirrored", red_tile("patternTransform=\"scale(-1 1)\""), 10, 10, 1, -180, 0, {}},
        {"moved", red_tile("x=\"3\" patternTransform=\"translate(4 0)\""), 10, 10, 1, 0, 7, {}},
        {"very large", red_tile("patternTransform=\"scale(1000 500)\""), 4096, 2048, 10000.0 / 4096, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const Read read = read_svg(c.body);
        EXPECT_EQ(read.notices, c.notices) << c.what;
        ASSERT_EQ(read.document.layers().size(), 1u) << c.what;
        const VectorFill& fill = fill_of(read);
        // Asserted rather than expected, because the pattern fields below mean nothing for another
        // kind of fill.
        ASSERT_EQ(fill.kind, VectorFillKind::pattern) << c.what;
        EXPECT_FALSE(fill.pattern_linked) << c.what;
        EXPECT_EQ(fill.pattern_name, "p") << c.what;
        EXPECT_NEAR(fill.pattern_scale, c.scale, 1e-3) << c.what;
        EXPECT_NEAR(fill.pattern_angle, c.angle, 1e-9) << c.what;
        EXPECT_NEAR(fill.pattern_offset_x, c.offset_x, 1e-9) << c.what;
        const PixelBuffer& tile = tile_of(read, fill);
        EXPECT_EQ(tile.width(), c.tile_width) << c.what;
        EXPECT_EQ(tile.height(), c.tile_height) << c.what;
    }

    // The tile's left half is red, its right half empty; mirrored, the rows
    // are flipped and the half-turn angle brings the red back to the right.
    const Read plain = read_svg(red_tile(""));
    const PixelBuffer& tile = tile_of(plain, fill_of(plain));
    // Four bytes per pixel in the order red, green, blue, alpha, so the first four are the pixel
    // at x 0.
    EXPECT_EQ((std::vector<std::uint8_t>(tile.row(0).begin(), tile.row(0).begin() + 4)),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // Byte 7 * 4 + 3 = 31 is the alpha of the pixel at x 7, inside the half the rect does not
    // reach.
    EXPECT_EQ(tile.row(0)[7 * 4 + 3], 0);
}

TEST(SvgPatterns, OneTileServesEveryUseOfTheSameSize) {
    // Two rects of equal size at different places share the pattern. It uses userSpaceOnUse, so
    // its size does not depend on the shape, and one stored tile can serve both layers.
    const Read read = read_svg(
        "<defs><pattern id=\"dots\" patternUnits=\"userSpaceOnUse\" width=\"8\" height=\"8\">"
        "<circle cx=\"4\" cy=\"4\" r=\"3\" fill=\"#0000ff\" fill-opacity=\"0.5\" stroke=\"red\"/></pattern></defs>"
        "<rect width=\"50\" height=\"50\" fill=\"url(#dots)\"/><rect x=\"60\" width=\"50\" height=\"50\" "
        "fill=\"url(#dots)\"/>");
    ASSERT_EQ(read.document.layers().size(), 2u);
    EXPECT_EQ(fill_of(read, 0).pattern_id, fill_of(read, 1).pattern_id);
    // Equal ids alone would not show that a second copy was left unused in the store, so its size
    // is checked as well.
    EXPECT_EQ(read.document.metadata().pattern_store.patterns.size(), 1u);
    // Half alpha from the fill opacity; the stroke is not drawn.
    const PixelBuffer& tile = tile_of(read, fill_of(read));
    // The pixel at x 4, y 4, in the middle of the circle. Its blue stays at 255 while alpha drops
    // to about 0.5 * 255 = 127.5, so the colour is not multiplied by alpha.
    const std::uint8_t* centre = tile.row(4).data() + 4 * 4;
    EXPECT_EQ(centre[2], 255);
    EXPECT_NEAR(centre[3], 128, 1);
    // The circle's top edge lies at y 4 - 3 = 1. A stroke one unit wide would cover y 0.5 to 1.5
    // there, so red in this pixel would betray it.
    EXPECT_EQ(tile.row(1).data()[4 * 4 + 0], 0) << "no red stroke";
}

TEST(SvgPatterns, WhatTheFillModelCannotDrawTurnsGray) {
    // The pictures are made by ImageMagick's convert, so the test needs that tool and base64 at
    // these paths. The option -w 0 keeps the base64 text on one line, ready to be placed in a data
    // URI.
    const std::string png =
        test::run_command("/usr/bin/convert -size 10x10 xc:'#00ff00' png:- | /usr/bin/base64 -w 0").text;
    const std::string wide_png =
        test::run_command("/usr/bin/convert -size 20x10 xc:'#00ff00' png:- | /usr/bin/base64 -w 0").text;
    // The returned text starts with the six characters "<defs>". The nested case below relies on
    // that: it cuts them off with substr(6) to put its inner pattern into the same defs element.
    const auto with_content = [](const std::string& attributes, const std::string& content) {
        return "<defs><pattern id=\"p\" " + attributes + ">" + content +
               "</pattern></defs><rect width=\"100\" height=\"50\" fill=\"url(#p)\"/>";
    };
    const std::string user = "patternUnits=\"userSpaceOnUse\" width=\"10\" height=\"10\"";
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> notices;  // empty: a pattern fill
    };
    // When no usable content is left, the skipped content is reported first and the gray fallback
    // second. An image passes only if it covers the tile at one common scale: the 20 x 10 picture
    // stretched to 10 x 10 would need 0.5 across and 1 down, and the fill has a single
    // pattern_scale.
    const std::vector<Case> cases = {
        {"no size", with_content("", "<rect width=\"5\" height=\"5\"/>"), {kGray}},
        {"a group", with_content(user, "<g><rect width=\"5\" height=\"5\"/></g>"), {kBeyond, kGray}},
        {"a zero-width rect", with_content(user, "<rect width=\"0\" height=\"5\"/>"), {kBeyond, kGray}},
        {"text and a title pass",
         with_content(user, "<title>T</title>some text<rect width=\"5\" height=\"5\"/>"), {}},
        {"an image covering the tile",
         with_content(user, "<image width=\"10\" height=\"10\" href=\"data:image/png;base64," + png + "\"/>"), {}},
        {"an image half the tile",
         with_content(user, "<image width=\"5\" height=\"10\" href=\"data:image/png;base64," + png + "\"/>"),
         {kBeyond, kGray}},
        {"an image of another aspect, stretched",
         with_content(user, "<image width=\"10\" height=\"10\" preserveAspectRatio=\"none\" "
                            "href=\"data:image/png;base64," + wide_png + "\"/>"),
         {kBeyond, kGray}},
        {"a pattern inside a tile",
         "<defs><pattern id=\"inner\" patternUnits=\"userSpaceOnUse\" width=\"2\" height=\"2\"><rect width=\"1\" "
         "height=\"1\"/></pattern>" +
             with_content(user, "<rect width=\"5\" height=\"5\" fill=\"url(#inner)\"/>").substr(6),
         {"Nested SVG patterns are not supported", kGray}},
    };
    for (const Case& c : cases) {
        const Read read = read_svg(c.body);
        EXPECT_EQ(read.notices, c.notices) << c.what;
        ASSERT_FALSE(read.document.layers().empty()) << c.what;
        const VectorFill& fill = fill_of(read);
        // The nested case is the exception: it reports gray, yet the outer fill stays a pattern,
        // so an empty notice list alone cannot decide the expected kind.
        const bool nested = c.notices.size() == 2 && c.notices[0] == "Nested SVG patterns are not supported";
        // The || binds tighter than the ?:, so this reads as (no notices or nested) ? pattern :
        // solid.
        EXPECT_EQ(fill.kind, c.notices.empty() || nested ? VectorFillKind::pattern : VectorFillKind::solid) << c.what;
    }

    // An image tile: the picture decoded, scaled to document pixels per image pixel.
    const Read image = read_svg(with_content(
        "patternUnits=\"userSpaceOnUse\" width=\"20\" height=\"20\"",
        "<image width=\"20\" height=\"20\" href=\"data:image/png;base64," + png + "\"/>"));
    // Ten image pixels span 20 units, so the scale is 20 / 10 = 2 and the stored tile keeps the
    // picture's own 10 pixels instead of being enlarged.
    EXPECT_DOUBLE_EQ(fill_of(image).pattern_scale, 2.0);
    const PixelBuffer& tile = tile_of(image, fill_of(image));
    EXPECT_EQ(tile.width(), 10);
    EXPECT_EQ(tile.row(5)[5 * 4 + 1], 255);
}

TEST(SvgPatterns, BoundingBoxUnitsFollowTheShape) {
    // Both the tile size and its content are fractions of the shape's 80 x 40 box. The tile is
    // 0.25 * 80 = 20 by 0.5 * 40 = 20, and the rect is 0.125 * 80 = 10 wide and 20 high, the left
    // half of the tile.
    const Read read = read_svg(
        "<defs><pattern id=\"p\" width=\"0.25\" height=\"0.5\" patternContentUnits=\"objectBoundingBox\">"
        "<rect width=\"0.125\" height=\"0.5\" fill=\"blue\"/></pattern></defs>"
        "<rect x=\"20\" y=\"10\" width=\"80\" height=\"40\" fill=\"url(#p)\"/>");
    // The streamed text is evaluated only when the check fails, and then the list has a first
    // entry, so front() is not reached on an empty list.
    EXPECT_TRUE(read.notices.empty()) << read.notices.front();
    const VectorFill& fill = fill_of(read);
    // The tile starts at the corner of the shape's box, x 20 and y 10, not at the canvas origin.
    EXPECT_DOUBLE_EQ(fill.pattern_offset_x, 20);
    EXPECT_DOUBLE_EQ(fill.pattern_offset_y, 10);
    const PixelBuffer& tile = tile_of(read, fill);
    EXPECT_EQ(tile.width(), 20);
    EXPECT_EQ(tile.height(), 20);
    // Blue at x 5 lies inside the ten pixel wide rect; x 15 in the next check lies past it and is
    // empty.
    EXPECT_EQ(tile.row(10)[5 * 4 + 2], 255);
    EXPECT_EQ(tile.row(10)[15 * 4 + 3], 0);
}

}  // namespace
}  // namespace velmor::svg
