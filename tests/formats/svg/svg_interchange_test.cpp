// Our composite of an SVG file against independent renderers, librsvg's
// rsvg-convert and ImageMagick's own SVG renderer: the same shapes, strokes,
// transforms, references and fill rules land on the same pixels, up to
// antialiasing at edges. ImageMagick's renderer outlines shapes that name no
// stroke and misplaces rotated groups, so its fixture avoids both.

#include "formats/svg/svg_reader.h"

#include "formats/flatten.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmor::svg {
namespace {

TEST(SvgInterchange, CompositeMatchesImageMagicksRenderer) {
    const velmor::test::ScratchFolder folder("velmor-svg-interchange");
    const std::string text = R"s(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="120" height="90">
<rect width="120" height="90" fill="white" stroke="none"/>
<rect x="5" y="5" width="30" height="20" fill="#cc2020" stroke="#202080" stroke-width="3"/>
<rect x="45" y="5" width="30" height="20" rx="6" fill="green" stroke="none"/>
<circle cx="100" cy="15" r="10" fill="blue" stroke="none"/>
<ellipse cx="20" cy="45" rx="15" ry="8" fill="orange" stroke="none"/>
<polygon points="45,35 75,35 60,55" fill="purple" stroke="none"/>
<path d="M85 35 h20 a10 10 0 0 1 0 20 h-20 z" fill="teal" stroke="none"/>
<line x1="5" y1="70" x2="60" y2="70" stroke="black" stroke-width="4"/>
<g transform="translate(70 60) scale(1.5)"><rect width="25" height="10" fill="#8080ff" stroke="none"/></g>
<defs><rect id="dot" width="6" height="6" fill="brown" stroke="none"/></defs>
<use xlink:href="#dot" x="100" y="75"/>
</svg>)s";
    // The very same bytes go to both renderers, through the file here and directly into our reader
    // below.
    velmor::test::write_bytes(folder / "shapes.svg", velmor::test::Bytes(text.begin(), text.end()));
    // "msvg:" keeps ImageMagick on its own renderer instead of its rsvg-convert delegate.
    const velmor::test::Rgba theirs = velmor::test::magick_rgba("msvg:" + (folder / "shapes.svg").string());
    // Fatal, because the loops below index both pictures with fixed row lengths of 120 pixels.
    ASSERT_EQ(theirs.width, 120);
    ASSERT_EQ(theirs.height, 90);

    const Document document = DocumentIo::read(velmor::test::Bytes(text.begin(), text.end()), nullptr);
    // The first rectangle covers the whole canvas in opaque white, so the comparison below can use
    // plain channel values with no regard to hidden colours under transparent pixels.
    const PixelBuffer ours = flatten_document_rgba8(document);
    ASSERT_EQ(ours.width(), 120);
    ASSERT_EQ(ours.height(), 90);
    // ImageMagick draws right and bottom edges a pixel further out, so a
    // pixel matches when one of our pixels next to it matches.
    const auto close = [&](int x, int y, const std::uint8_t* b) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // Clamping repeats the border pixels, so the search stays inside our picture at
                // its edges and corners.
                const int px = std::clamp(x + dx, 0, 119);
                const int py = std::clamp(y + dy, 0, 89);
                const std::uint8_t* a = ours.row(py).data() + px * 4;
                int worst = 0;
                for (int c = 0; c < 4; ++c) {
                    worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
                }
                // The worst of the four channels decides. A difference of 96 lets partly covered
                // edge pixels pass, while a shape that is missing does not: the red #cc2020
                // against white differs by 223 in green and blue.
                if (worst <= 96) {
                    return true;
                }
            }
        }
        return false;
    };
    // Counts pixels of theirs that none of the nine pixels of ours around the same place matches.
    // Fewer than 20 of the 10,800 may remain, which leaves room for a few corners but not for a
    // misplaced shape.
    int far = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            far += close(x, y, theirs.pixels.data() + (static_cast<std::size_t>(y) * 120 + x) * 4) ? 0 : 1;
        }
    }
    EXPECT_LT(far, 20);
}

// How rsvg-convert renders the file at the given size, as 8-bit RGBA.
velmor::test::Rgba rsvg_rgba(const std::filesystem::path& svg, int width, int height) {
    // The render goes next to its source under a name built from it, such as groups.svg.rsvg.png,
    // so fixtures that share a folder do not overwrite each other's pictures.
    const std::filesystem::path png = svg.string() + ".rsvg.png";
    // The size is passed on so that the render lines up pixel by pixel with our composite; error
    // output is joined in to explain a failed status.
    const velmor::test::CommandOutput run =
        velmor::test::run_command("/usr/bin/rsvg-convert -f png -w " + std::to_string(width) + " -h " +
                                  std::to_string(height) + " -o " + velmor::test::shell_quoted(png) + " " +
                                  velmor::test::shell_quoted(svg) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.text;
    return velmor::test::magick_rgba(png);
}

// The result of compare. Both counts are zero when the pictures agree, and the other two fields
// serve the failure message.
struct Difference {
    int interior = 0;  // pixels away from any edge of theirs that differ by more than a rounding step
    int edges = 0;     // edge pixels that no pixel of ours next to them matches
    // The largest difference among the interior pixels counted above, on a scale of 0 to 255.
    int worst_interior = 0;
    std::string first;  // where the first such pixel lies, and both colours
};

// Premultiplied, so that transparent pixels compare equal whatever colour they hold.
std::array<int, 4> premultiplied(const std::uint8_t* p) {
    // Integer division rounds down: a channel of 200 at alpha 128 gives 25600 / 255 = 100. Two
    // renderers may therefore differ by a step here without any visible difference, which the
    // limits in compare allow for.
    return {p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255, p[3]};
}

// The largest difference over the four premultiplied channels, alpha included. Two fully
// transparent pixels have distance 0, while opaque black against transparent gives 255 through
// alpha alone.
int distance(const std::uint8_t* a, const std::uint8_t* b) {
    const std::array<int, 4> pa = premultiplied(a);
    const std::array<int, 4> pb = premultiplied(b);
    int worst = 0;
    for (int c = 0; c < 4; ++c) {
        worst = std::max(worst, std::abs(pa[c] - pb[c]));
    }
    return worst;
}

// A pixel of theirs is an edge when a neighbour differs from it: antialiasing
// there depends on each renderer's coverage rules, so it may match one of
// our neighbours instead.
Difference compare(const velmor::test::Rgba& ours, const velmor::test::Rgba& theirs) {
    Difference d;
    // The loops run over the size of their picture and read ours at the same coordinates, so both
    // must have the same size; the caller asserts this first.
    const int w = theirs.width;
    const int h = theirs.height;
    const auto at = [](const velmor::test::Rgba& image, int x, int y) {
        // Each image uses its own width as the row length; the cast makes the offset grow in
        // size_t and not in int.
        return image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* b = at(theirs, x, y);
            bool edge = false;
            // Starts at 255, the largest distance there can be, so the first neighbour can only
            // lower it.
            int nearest = 255;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = std::clamp(x + dx, 0, w - 1);
                    const int py = std::clamp(y + dy, 0, h - 1);
                    // Whether a pixel is an edge is decided from their picture alone, so a stray
                    // shape in ours cannot turn its surroundings into edges and gain the wider
                    // tolerance. A step of up to 8 between neighbours still counts as flat.
                    edge = edge || distance(at(theirs, px, py), b) > 8;
                    // The search includes the pixel itself, so nearest is never larger than the
                    // distance at the same place.
                    nearest = std::min(nearest, distance(at(ours, px, py), b));
                }
            }
            const int own = distance(at(ours, x, y), b);
            // Repeats the two conditions that count a pixel below, so the message describes the
            // first pixel counted; a change to the limits has to be made in both places.
            if (d.first.empty() && ((!edge && own > 3) || (edge && own > 96 && nearest > 48))) {
                const std::uint8_t* a = at(ours, x, y);
                d.first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): ours " +
                          std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]) + " " +
                          std::to_string(a[3]) + ", theirs " + std::to_string(b[0]) + " " + std::to_string(b[1]) +
                          " " + std::to_string(b[2]) + " " + std::to_string(b[3]);
            }
            // Flat areas get a tolerance of 3, enough for rounding in blending and premultiplying
            // but not for a wrong colour or opacity.
            if (!edge && own > 3) {
                ++d.interior;
                d.worst_interior = std::max(d.worst_interior, own);
            } else if (edge && own > 96 && nearest > 48) {
                // An edge pixel counts only when it is far off at its own place and no neighbour
                // comes close. With a distance of 120 it still passes if a pixel of ours beside it
                // lies within 48, as happens when an edge is covered a little differently.
                ++d.edges;
            }
        }
    }
    return d;
}

TEST(SvgInterchange, CompositesMatchRsvgConvert) {
    const velmor::test::ScratchFolder folder("velmor-svg-rsvg");
    // Ends in a space and leaves the tag open, because each fixture's root attributes and the
    // closing bracket are added after it.
    constexpr const char* kHeader =
        R"s(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )s";
    // One picture to draw in both renderers. The width and height are the size our reader must
    // give the document, and also the size asked of rsvg-convert.
    struct Fixture {
        const char* name;
        const char* root;  // the root's attributes
        const char* body;
        int width;
        int height;
    };
    // The viewbox case fits 640 x 480 units into 320 x 480 pixels: the scale is the smaller of 0.5
    // and 1, so the red area is 240 rows high, centred from row 120 to row 360, and the rest stays
    // transparent. The half-transparent rectangle in styled has alpha 0.5 x 0.8 = 0.4. In switch
    // the first two children fail their conditions, so the green one is drawn and the black one is
    // not. Markers scale with the stroke: a markerWidth of 4 on a stroke of 2 makes 8 pixels.
    const std::vector<Fixture> fixtures = {
        {"groups", R"s(width="60" height="30")s",
         R"s(<g><rect width="10" height="10" fill="#c03030"/></g><g><g><rect x="20" width="10" height="10" fill="green"/></g></g>)s"
         R"s(<defs><rect id="r" width="5" height="5" fill="navy"/></defs><use xlink:href="#r" x="10" y="20"/>)s",
         60, 30},
        {"styled", R"s(width="100" height="50")s",
         R"s(<rect x="2" y="2" width="10" height="10" fill="red" fill-opacity="0.5" stroke="blue" stroke-width="2"/>)s"
         R"s(<rect x="50" y="20" width="40" height="20" rx="6" fill="#0000ff"/><circle r="0" fill="red"/>)s"
         R"s(<rect x="20" y="25" width="20" height="20" fill="rgba(0, 128, 0, 0.5)" opacity="0.8"/>)s",
         100, 50},
        {"viewbox", R"s(viewBox="0 0 640 480" width="320" height="480")s", R"s(<rect width="640" height="480" fill="red"/>)s",
         320, 480},
        {"shapes", R"s(width="160" height="120")s",
         R"s(<rect x="5" y="5" width="40" height="25" fill="#e0a020" stroke="#203080" stroke-width="4" stroke-linejoin="round"/>)s"
         R"s(<circle cx="75" cy="18" r="12" fill="none" stroke="#802020" stroke-width="3" stroke-dasharray="6 3"/>)s"
         R"s(<ellipse cx="125" cy="18" rx="25" ry="10" fill="teal" stroke="black" stroke-width="1.5"/>)s"
         R"s(<line x1="10" y1="45" x2="70" y2="45" stroke="black" stroke-width="6" stroke-linecap="round"/>)s"
         R"s(<line x1="10" y1="60" x2="70" y2="60" stroke="#404040" stroke-width="6" stroke-linecap="square"/>)s"
         R"s(<line x1="10" y1="72" x2="70" y2="72" stroke="#606060" stroke-width="4" stroke-dasharray="8 4"/>)s"
         R"s(<polyline points="85,40 100,65 115,40 130,65" fill="none" stroke="purple" stroke-width="4" stroke-linejoin="bevel"/>)s"
         R"s(<polygon points="140,40 155,70 125,70" fill="olive" stroke="#000" stroke-width="2" stroke-linejoin="miter"/>)s"
         R"s(<rect x="20" y="85" width="30" height="15" fill="#3060c0" transform="rotate(20 35 92)"/>)s"
         R"s(<g transform="translate(70 85) skewX(20)"><rect width="25" height="20" fill="#c060c0"/></g>)s"
         R"s(<path d="M110 85 q15 -15 30 0 t30 0 M110 110 a15 8 0 0 1 30 0 z" fill="#80c080" stroke="#204020" stroke-width="2"/>)s",
         160, 120},
        {"symbol", R"s(width="60" height="40")s",
         R"s(<defs><symbol id="s" viewBox="0 0 20 20"><rect width="20" height="10" fill="orange"/><circle cx="10" cy="15" r="5" fill="brown"/></symbol></defs>)s"
         R"s(<use xlink:href="#s" x="5" y="5" width="20" height="20"/><use xlink:href="#s" x="35" y="10" width="20" height="20"/>)s",
         60, 40},
        {"nested", R"s(width="80" height="60")s",
         R"s(<svg x="10" y="5" width="50" height="40"><rect width="30" height="20" fill="#2080a0"/>)s"
         R"s(<svg x="5" y="25" width="20" height="10"><rect width="20" height="10" fill="#a02080"/></svg></svg>)s",
         80, 60},
        {"switch", R"s(width="60" height="30")s",
         R"s(<switch><rect requiredExtensions="http://example.org/none" width="60" height="30" fill="red"/>)s"
         R"s(<rect systemLanguage="xx" width="60" height="30" fill="blue"/><rect x="5" y="5" width="20" height="20" fill="green"/>)s"
         R"s(<rect x="30" y="5" width="20" height="20" fill="black"/></switch>)s",
         60, 30},
        {"fill-rules", R"s(width="240" height="50")s",
         // An outline with a hole wound against it, then an island; two nested
         // squares wound alike; two overlapping squares in one path; the first
         // again under the even-odd rule; a circle with a square hole.
         R"s(<path d="M5 5h40v40h-40z M10 10v30h30v-30z M18 18h14v14h-14z" fill="#202080"/>)s"
         R"s(<path d="M50 5h40v40h-40z M60 15h20v20h-20z" fill="#208020"/>)s"
         R"s(<path d="M95 5h25v25h-25z M105 15h25v25h-25z" fill="#802020"/>)s"
         R"s(<path d="M140 5h25v25h-25z M150 15h25v25h-25z" fill="#808020" fill-rule="evenodd"/>)s"
         R"s(<path d="M200 25 a15 15 0 1 1 30 0 a15 15 0 1 1 -30 0 z M210 20 v10 h10 v-10 z" fill="#208080"/>)s",
         240, 50},
        {"markers", R"s(width="120" height="60")s",
         // Arrows turned along the path, dots scaled by the stroke width and
         // a circle clipped to its marker's viewport.
         R"s(<defs><marker id="a" viewBox="0 0 10 10" refX="5" refY="5" markerWidth="4" markerHeight="4" orient="auto">)s"
         R"s(<path d="M0 0 L10 5 L0 10 z" fill="#c02020"/></marker>)s"
         R"s(<marker id="d" viewBox="0 0 10 10" refX="5" refY="5" markerWidth="3" markerHeight="3">)s"
         R"s(<circle cx="5" cy="5" r="4" fill="#2040c0"/></marker>)s"
         R"s(<marker id="c" refX="0" refY="0" markerWidth="3" markerHeight="3"><circle r="3" fill="#208040"/></marker></defs>)s"
         R"s(<path d="M10 10 L50 10 L80 40" fill="none" stroke="black" stroke-width="2" marker-start="url(#d)" marker-mid="url(#a)" marker-end="url(#a)"/>)s"
         R"s(<polyline points="10,50 40,35 70,50 100,30" fill="none" stroke="#404040" stroke-width="3" marker-mid="url(#c)" marker-end="url(#d)"/>)s",
         120, 60},
    };
    for (const Fixture& fixture : fixtures) {
        // Adds the fixture's name to failures inside the loop, which would otherwise all point at
        // the same lines.
        SCOPED_TRACE(fixture.name);
        const std::string text = std::string(kHeader) + fixture.root + ">" + fixture.body + "</svg>";
        const std::filesystem::path path = folder / (std::string(fixture.name) + ".svg");
        velmor::test::write_bytes(path, velmor::test::Bytes(text.begin(), text.end()));
        const Document document = DocumentIo::read(velmor::test::Bytes(text.begin(), text.end()), nullptr);
        // Fatal, since compare reads both pictures by the same coordinates. A wrong size here ends
        // the whole test, so the fixtures after it are not compared.
        ASSERT_EQ(document.width(), fixture.width);
        ASSERT_EQ(document.height(), fixture.height);
        const velmor::test::Rgba theirs = rsvg_rgba(path, fixture.width, fixture.height);
        ASSERT_EQ(theirs.width, fixture.width);
        ASSERT_EQ(theirs.height, fixture.height);
        // Our side is the flattened composite of all layers, so the check covers the reader
        // together with the drawing of its layers.
        const velmor::test::Rgba ours = velmor::test::rgba_of(flatten_document_rgba8(document));
        const Difference d = compare(ours, theirs);
        // No pixel may fail here, unlike in the comparison with ImageMagick, which tolerates a
        // few. The message gives the worst difference and the place and colours of the first
        // failing pixel.
        EXPECT_EQ(d.interior, 0) << "worst " << d.worst_interior << "; " << d.first;
        EXPECT_EQ(d.edges, 0) << d.first;
    }
}

}  // namespace
}  // namespace velmor::svg
