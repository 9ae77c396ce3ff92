// Paints, gradients, clip paths, masks and text of an SVG read.

#include "core/model/layer_locks.h"
#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::svg {
namespace {

// Feeds small SVG texts through DocumentIo::read and checks the layers and notices that come out:
// paints, gradient geometry and stops, clip paths, luminance masks and text metadata. Most tests
// go through read_svg, which wraps a body in a root element, or painted, which fills one rectangle
// of known size so that offsets and scales can be worked out by hand. Only the context paint test
// drives the importer itself, because it has to set the current marker record. The 1 × 1 document
// here gives way to the imported one.
struct Read {
    Document document{1, 1, PixelFormat::rgba8()};
    std::vector<std::string> notices;
};

// The default root gives a canvas of 100 × 60, from which the user-unit and mask expectations
// below are computed. The body goes in as it stands, so it must be well-formed XML.
Read read_svg(const std::string& body, const std::string& root = R"~(width="100" height="60")~") {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + body + "</svg>";
    Read read;
    read.document = DocumentIo::read(std::vector<std::uint8_t>(text.begin(), text.end()), &read.notices);
    return read;
}

bool has(const std::vector<std::string>& notices, const std::string& text) {
    return std::find(notices.begin(), notices.end(), text) != notices.end();
}

// The layer must hold a vector shape, because the pointer is dereferenced directly. The reference
// points into the Read, which has to outlive it.
const VectorFill& fill_of(const Read& read, std::size_t index = 0) {
    return read.document.layers().at(index).vector_shape()->fill;
}

// A rectangle of 100 × 50 at (10, 20) painted with `fill`, after `defs`.
Read painted(const std::string& defs, const std::string& fill = "url(#g)") {
    // The rectangle is twice as wide as high, so a scale taken from the wrong side shows up. It
    // also reaches past the canvas, to x 110 and y 70, which keeps box-relative and
    // canvas-relative results apart.
    return read_svg("<defs>" + defs + "</defs><rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" fill=\"" + fill +
                    "\"/>");
}

// Alpha is expected in the layer opacity and not in the colour. An empty notice means that the
// read must give no notices at all.
struct PaintCase {
    const char* paint;
    VectorFillKind kind;
    RgbColor color;
    float opacity;  // of the layer
    const char* notice;
};

// A fallback counts only when the reference finds nothing: url(#missing) #0000ff turns blue, while
// url(#r) red turns gray, because #r exists but is a rectangle. Fallbacks chain, so url(#missing)
// url(#gone) none ends at none. The words none and currentColor match in any letter case, but the
// url prefix does not: URL(#g) is read as an unknown colour.
TEST(SvgPaint, PaintTextResolves) {
    const PaintCase cases[] = {
        {"none", VectorFillKind::none, {0, 0, 0}, 1.0f, ""},
        {" NoNe ", VectorFillKind::none, {0, 0, 0}, 1.0f, ""},
        {"transparent", VectorFillKind::solid, {0, 0, 0}, 0.0f, ""},
        {"rgba(255, 0, 0, 0.5)", VectorFillKind::solid, {255, 0, 0}, 0.5f, ""},
        {"CurrentColor", VectorFillKind::solid, {0, 128, 0}, 1.0f, ""},
        {"url(#missing) #0000ff", VectorFillKind::solid, {0, 0, 255}, 1.0f, ""},
        {"url(#missing)", VectorFillKind::solid, {128, 128, 128}, 1.0f,
         "An SVG paint reference could not be resolved and was replaced with gray"},
        {"url(#missing) url(#gone) none", VectorFillKind::none, {0, 0, 0}, 1.0f, ""},
        {"url(#missing) currentColor", VectorFillKind::solid, {0, 128, 0}, 1.0f, ""},
        {"URL(#g)", VectorFillKind::solid, {0, 0, 0}, 1.0f, "Unrecognized SVG color 'URL(#g)' was replaced with black"},
        {"url(#r) red", VectorFillKind::solid, {128, 128, 128}, 1.0f,
         "An unsupported SVG paint definition was replaced with gray"},
        {"url(#p)", VectorFillKind::solid, {128, 128, 128}, 1.0f, "An SVG pattern paint was approximated with gray"},
        {"context-fill", VectorFillKind::solid, {0, 0, 0}, 1.0f,
         "Unrecognized SVG color 'context-fill' was replaced with black"},
        {"url( #g )", VectorFillKind::gradient, {0, 0, 0}, 1.0f, ""},
    };
    for (const PaintCase& c : cases) {
        // The green, (0, 128, 0), lets currentColor be told from the black that replaces unknown
        // colours.
        const Read read = read_svg(std::string(R"~(<defs><rect id="r" width="1" height="1"/><pattern id="p"/>)~") +
                                   R"~(<linearGradient id="g"/></defs><rect width="10" height="10" color="green" fill=")~" +
                                   c.paint + "\"/>");
        ASSERT_EQ(read.document.layers().size(), 1u) << c.paint;
        const Layer& layer = read.document.layers()[0];
        const VectorFill& fill = layer.vector_shape()->fill;
        EXPECT_EQ(fill.kind, c.kind) << c.paint;
        if (c.kind == VectorFillKind::solid) {
            EXPECT_EQ(fill.color, c.color) << c.paint;
        }
        EXPECT_FLOAT_EQ(layer.opacity(), c.opacity) << c.paint;
        if (*c.notice != 0) {
            EXPECT_TRUE(has(read.notices, c.notice)) << c.paint;
        } else {
            // The message is built only when the check fails, and then the list has an entry, so
            // front() is not called on an empty vector.
            EXPECT_TRUE(read.notices.empty()) << c.paint << ": " << read.notices.front();
        }
    }
    // A color of currentColor refers to itself; it must end as an unknown colour, black with a
    // notice.
    const Read self = read_svg(R"~(<rect width="10" height="10" color="currentColor" fill="currentColor"/>)~");
    EXPECT_EQ(fill_of(self).color, (RgbColor{0, 0, 0}));
    EXPECT_TRUE(has(self.notices, "Unrecognized SVG color 'currentColor' was replaced with black"));
}

// Offsets are percentages from the centre of the box to the middle of the line, or to the centre
// of a radial gradient, so -50 is the left or top edge. The angle is negative when the line points
// down.
struct GradientCase {
    const char* defs;
    LayerStyleGradientType type;
    float angle;
    float offset_x;
    float offset_y;
    float scale;
    const char* notice;
};

// The default line runs along the top edge, so its middle is at (0, -50). With x2=0.001 the middle
// is at 0.05% of the width, offset -49.95, and the scale 0.001 is raised to 0.01; with x2=20 it is
// at 1000%, offset 950, and the scale 20 is cut to 10. The rotation turns the line into the right
// edge, (1, 0) to (1, 1): offset (50, 0), and length 50 over height 50 gives scale 1. The leading
// space in ' userSpaceOnUse' leaves that row in box units.
TEST(SvgPaint, GradientGeometryOnTheShapeBox) {
    const GradientCase cases[] = {
        {R"~(<linearGradient id="g"/>)~", LayerStyleGradientType::linear, 0, 0, -50, 1, ""},
        {R"~(<linearGradient id="g" x2="0" y2="1"/>)~", LayerStyleGradientType::linear, -90, -50, 0, 1, ""},
        {R"~(<radialGradient id="g"/>)~", LayerStyleGradientType::radial, 90, 0, 0, 2, ""},
        {R"~(<radialGradient id="g" cx="0.5" fx="0.5"/>)~", LayerStyleGradientType::radial, 90, 0, 0, 2,
         "SVG radial-gradient focal points are not supported; the center was used"},
        {R"~(<linearGradient id="g" spreadMethod="reflect"/>)~", LayerStyleGradientType::reflected, 0, 0, -50, 2, ""},
        {R"~(<linearGradient id="g" spreadMethod="REPEAT"/>)~", LayerStyleGradientType::linear, 0, 0, -50, 1,
         "SVG gradient spreadMethod 'repeat' was approximated"},
        {R"~(<radialGradient id="g" spreadMethod="reflect"/>)~", LayerStyleGradientType::radial, 90, 0, 0, 2,
         "SVG gradient spreadMethod 'reflect' was approximated"},
        {R"~(<linearGradient id="g" x2="0.001"/>)~", LayerStyleGradientType::linear, 0, -49.95f, -50, 0.01f, ""},
        {R"~(<linearGradient id="g" x2="20"/>)~", LayerStyleGradientType::linear, 0, 950, -50, 10, ""},
        {R"~(<linearGradient id="g" gradientUnits=" userSpaceOnUse"/>)~", LayerStyleGradientType::linear, 0, 0, -50,
         1, ""},
        {R"~(<linearGradient id="g" gradientTransform="rotate(90, 0.5, 0.5)"/>)~", LayerStyleGradientType::linear,
         -90, 50, 0, 1, ""},
    };
    for (const GradientCase& c : cases) {
        const Read read = painted(c.defs);
        const VectorFill& fill = fill_of(read);
        ASSERT_EQ(fill.kind, VectorFillKind::gradient) << c.defs;
        const LayerStyleGradient& g = fill.gradient;
        EXPECT_EQ(g.type, c.type) << c.defs;
        EXPECT_NEAR(g.angle_degrees, c.angle, 1e-3) << c.defs;
        EXPECT_NEAR(g.scale, c.scale, 1e-4) << c.defs;
        EXPECT_NEAR(g.offset_x_percent, c.offset_x, 1e-3) << c.defs;
        EXPECT_NEAR(g.offset_y_percent, c.offset_y, 1e-3) << c.defs;
        EXPECT_TRUE(g.align_with_layer) << c.defs;
        EXPECT_EQ(g.definition.smoothness, 0) << c.defs;
        if (*c.notice != 0) {
            EXPECT_TRUE(has(read.notices, c.notice)) << c.defs;
        } else {
            EXPECT_TRUE(read.notices.empty()) << c.defs << ": " << read.notices.front();
        }
    }
}

TEST(SvgPaint, UserUnitsReferToTheCanvas) {
    // On the 100 × 60 canvas: from x 10 to 60 along the top edge.
    const Read read = painted(R"~(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="10" x2="60"/>)~");
    // The line's middle is at x 35, 35% of the canvas width and so -15 from its centre; y 0 is the
    // top edge, -50. Length 50 over width 100 gives scale 0.5. Measured against the rectangle, the
    // middle would be at 25% and the offset -25.
    const LayerStyleGradient& g = fill_of(read).gradient;
    EXPECT_FALSE(g.align_with_layer);
    EXPECT_NEAR(g.angle_degrees, 0, 1e-4);
    EXPECT_NEAR(g.offset_x_percent, -15, 1e-4);
    EXPECT_NEAR(g.offset_y_percent, -50, 1e-4);
    EXPECT_NEAR(g.scale, 0.5, 1e-6);
    // Percentages of the viewport.
    const Read percent = painted(R"~(<linearGradient id="g" gradientUnits="userSpaceOnUse" x2="50%"/>)~");
    EXPECT_NEAR(fill_of(percent).gradient.scale, 0.5, 1e-6);
}

// Writes stops as location:rrggbb:opacity, so that one comparison covers order, colours and
// opacities. The two lists are read side by side, and at() throws if there are fewer alpha stops
// than colour stops. snprintf takes the decimal mark from the current C locale, so call this under
// one that writes a point.
std::string stops_of(const GradientDefinition& definition) {
    std::string out;
    for (std::size_t i = 0; i < definition.color_stops.size(); ++i) {
        const GradientColorStop& c = definition.color_stops[i];
        const GradientAlphaStop& a = definition.alpha_stops.at(i);
        char text[96];
        std::snprintf(text, sizeof text, "%s%.2f:%02x%02x%02x:%.2f", out.empty() ? "" : " ", c.location, c.color.r,
                      c.color.g, c.color.b, a.opacity);
        out += text;
    }
    return out;
}

// Without stops the gradient runs from black to white. Stops are sorted by offset, and equal
// offsets keep their document order, so lime stays before blue at 0.2. The alpha of stop-color
// multiplies with stop-opacity, 0.5 × 0.5 = 0.25, while a stop-opacity of 50% or x ends at 1. A
// style property beats the attribute of the same name, which turns red into 0000ff.
TEST(SvgPaint, GradientStops) {
    const std::pair<const char*, const char*> cases[] = {
        {R"~(<linearGradient id="g"/>)~", "0.00:000000:1.00 1.00:ffffff:1.00"},
        {R"~(<linearGradient id="g"><stop offset="0.8" stop-color="red"/><stop offset="0.2" stop-color="lime"/>)~"
         R"~(<stop offset="0.2" stop-color="blue"/></linearGradient>)~",
         "0.20:00ff00:1.00 0.20:0000ff:1.00 0.80:ff0000:1.00"},
        {R"~(<linearGradient id="g"><stop offset="50%"/><stop offset="50% "/><stop offset="-1"/></linearGradient>)~",
         "0.00:000000:1.00 0.50:000000:1.00 1.00:000000:1.00"},
        {R"~(<linearGradient id="g"><stop stop-color="rgba(0,0,255,0.5)" stop-opacity="0.5"/>)~"
         R"~(<stop offset="1" stop-opacity="50%"/></linearGradient>)~",
         "0.00:0000ff:0.25 1.00:000000:1.00"},
        {R"~(<linearGradient id="g"><stop stop-color="red" style="stop-color: #00f; stop-opacity: x"/>)~"
         R"~(<stop offset="1" stop-color="currentColor" style="stop-opacity: .3"/></linearGradient>)~",
         "0.00:0000ff:1.00 1.00:000000:0.30"},
        // Stops from the href target, the geometry of the gradient's own.
        {R"~(<linearGradient id="base"><stop stop-color="red"/></linearGradient>)~"
         R"~(<linearGradient id="g" href="#base" x2="0.5"/>)~",
         "0.00:ff0000:1.00"},
    };
    for (const auto& [defs, expected] : cases) {
        const Read read = painted(defs);
        EXPECT_EQ(stops_of(fill_of(read).gradient.definition), expected) << defs;
    }
    // The stops come from base, but the line follows the x2 of g, and the definition is named
    // after g, the gradient that the fill refers to.
    const Read inherited = painted(R"~(<linearGradient id="base"><stop stop-color="red"/></linearGradient>)~"
                                   R"~(<linearGradient href="#base" id="g" x2="0.5"/>)~");
    EXPECT_NEAR(fill_of(inherited).gradient.scale, 0.5, 1e-6);
    EXPECT_EQ(fill_of(inherited).gradient.definition.name, "g");
}

// The window sets the C library locale from the environment; stops read alike.
TEST(SvgPaint, StopsReadTheSameUnderACommaLocale) {
    // A later setlocale call may overwrite the storage behind this pointer, so the name is copied
    // before the locale changes.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    // The machine needs the de_DE.UTF-8 locale; without it the test fails here, with nothing
    // changed yet.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    const Read read = painted(R"~(<linearGradient id="g" x2="0.5"><stop offset="0.25" stop-opacity="0.5"/>)~"
                              R"~(<stop offset="75.5%" stop-color="#fff"/></linearGradient>)~");
    // Restored before stops_of runs, because snprintf would otherwise print 0,25 and the
    // comparison would fail whatever the reader did.
    std::setlocale(LC_ALL, saved.c_str());
    const LayerStyleGradient& g = fill_of(read).gradient;
    EXPECT_EQ(stops_of(g.definition), "0.25:000000:0.50 0.75:ffffff:1.00");
    // The float nearest to 0.755 lies just below it, so two decimals print as 0.75; this check
    // pins the value itself.
    EXPECT_FLOAT_EQ(g.definition.color_stops[1].location, 0.755f);
    EXPECT_NEAR(g.scale, 0.5, 1e-6);
}

// The gradients refer to each other, so following href without an end condition would loop. The
// first one lacks stops and y2 and takes both from the second; without that y2 the line would stay
// horizontal, at angle 0.
TEST(SvgPaint, HrefCyclesEnd) {
    const Read read = painted(R"~(<linearGradient id="a" href="#b" x2="0.5"/>)~"
                              R"~(<linearGradient id="b" href="#a" x2="0.25" y2="1"><stop stop-color="red"/>)~"
                              R"~(</linearGradient>)~",
                              "url(#a)");
    const LayerStyleGradient& g = fill_of(read).gradient;
    EXPECT_EQ(stops_of(g.definition), "0.00:ff0000:1.00");
    // A's x2 wins, B's y2 fills in.
    EXPECT_NE(g.angle_degrees, 0.0f);
    EXPECT_EQ(g.definition.name, "a");
}

// The fill is none, so the gradient seen here can come only from the stroke.
TEST(SvgPaint, StrokesTakeGradientsToo) {
    const Read read = read_svg(R"~(<defs><radialGradient id="s"/></defs>)~"
                               R"~(<rect width="10" height="10" fill="none" stroke="url(#s)" stroke-width="2"/>)~");
    const VectorShapeContent& content = *read.document.layers().at(0).vector_shape();
    EXPECT_TRUE(content.stroke.enabled);
    EXPECT_EQ(content.stroke.paint.kind, VectorFillKind::gradient);
    EXPECT_EQ(content.stroke.paint.gradient.type, LayerStyleGradientType::radial);
}

// Context paints answer from the record that marker placement makes current.
TEST(SvgPaint, ContextPaintsReadTheirRecord) {
    const std::string text = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)~"
                             R"~(<linearGradient id="g"/></svg>)~";
    const XmlNode root = parse_xml(std::vector<std::uint8_t>(text.begin(), text.end()));
    std::vector<std::string> notices;
    // Built by hand to reach resolve_paint and marker_context. The importer reports through a
    // pointer to the notices, which therefore have to outlive it.
    detail::Importer importer(root, &notices);
    importer.run();
    detail::Style host;
    host.fill = "url(#g)";
    host.stroke = "#ff0000";
    detail::ContextPaint record;
    // Only a pointer to the style is kept, so host must stay alive while the record is in use.
    record.context_style = &host;
    record.context_space.from_context = true;
    record.set_by_marker = false;
    EXPECT_EQ(importer.resolve_paint("", detail::Style{}, VectorPath{}, detail::PaintSpace{}).vector_fill.kind,
              VectorFillKind::none);
    importer.marker_context = &record;
    // A solid paint carries over without a notice; the gradient below is the one reported as
    // approximated.
    const detail::ResolvedPaint stroke = importer.resolve_paint("context-stroke", detail::Style{}, VectorPath{},
                                                                 detail::PaintSpace{});
    EXPECT_EQ(stroke.vector_fill.color, (RgbColor{255, 0, 0}));
    EXPECT_TRUE(notices.empty());
    // The keyword matches in any letter case. With no record, context-fill is an unknown colour
    // and turns black, as PaintTextResolves expects.
    const detail::ResolvedPaint fill =
        importer.resolve_paint("Context-Fill", detail::Style{}, VectorPath{}, detail::PaintSpace{});
    ASSERT_EQ(fill.vector_fill.kind, VectorFillKind::gradient);
    // Placed on the canvas, not on a shape.
    EXPECT_FALSE(fill.vector_fill.gradient.align_with_layer);
    EXPECT_NEAR(fill.vector_fill.gradient.offset_y_percent, -50, 1e-4);
    // Resolving the host's own paint must leave the record current, or a second context paint
    // would no longer find it.
    EXPECT_EQ(importer.marker_context, &record);
    EXPECT_TRUE(has(notices, "A gradient or pattern that SVG marker content takes from a <use> was approximated"));
}

// Spaces inside url() and a bare #c are accepted. The name c without the # is refused, as
// ClipPaths checks.
TEST(SvgMasks, ReferencesFindTheirElement) {
    for (const char* reference : {"url(#c)", "url( #c )", "#c"}) {
        const Read read = read_svg(std::string(R"~(<clipPath id="c"><rect width="10" height="10"/></clipPath>)~") +
                                   R"~(<rect width="50" height="50" clip-path=")~" + reference + "\"/>");
        EXPECT_NE(read.document.layers().at(0).vector_mask(), nullptr) << reference;
        EXPECT_TRUE(read.notices.empty()) << reference;
    }
}

// A refused clip path leaves the layer in place, unmasked, with a notice. One unsuitable child is
// enough: the text beside the rectangle drops the whole clip instead of clipping to the rectangle
// alone.
TEST(SvgMasks, ClipPaths) {
    const std::pair<const char*, const char*> refused[] = {
        {R"~(<rect width="50" height="50" clip-path="c"/>)~", "An unsupported SVG clip-path was skipped"},
        {R"~(<rect width="50" height="50" clip-path="url(#nothing)"/>)~", "An unsupported SVG clip-path was skipped"},
        {R"~(<mask id="m"/><rect width="50" height="50" clip-path="url(#m)"/>)~",
         "An unsupported SVG clip-path was skipped"},
        {R"~(<clipPath id="c" clipPathUnits="objectBoundingBox"><rect width="1" height="1"/></clipPath>)~"
         R"~(<rect width="50" height="50" clip-path="url(#c)"/>)~",
         "SVG clip paths in objectBoundingBox units are not supported and were skipped"},
        {R"~(<clipPath id="c"><rect width="10" height="10"/><text>a</text></clipPath>)~"
         R"~(<rect width="50" height="50" clip-path="url(#c)"/>)~",
         "SVG clip-path content beyond plain shapes was skipped"},
    };
    for (const auto& [body, notice] : refused) {
        const Read read = read_svg(body);
        EXPECT_EQ(read.document.layers().at(0).vector_mask(), nullptr) << body;
        EXPECT_TRUE(has(read.notices, notice)) << body;
    }
    const Read two = read_svg(R"~(<clipPath id="c"><title>t</title><rect width="10" height="10"/>)~"
                              R"~(<rect x="20" width="10" height="10" transform="translate(0 5)"/></clipPath>)~"
                              R"~(<g transform="translate(3 4)"><rect width="50" height="50" clip-path="url(#c)"/></g>)~");
    // The clip path makes no layer of its own, so layer 0 is the group and its child carries the
    // mask.
    const LayerVectorMask* mask = two.document.layers().at(0).children().at(0).vector_mask();
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->path.subpaths.size(), 2u);
    EXPECT_EQ(mask->path.subpaths[0].shape_group, 0);
    EXPECT_EQ(mask->path.subpaths[1].shape_group, 1);
    // The rectangles span (0, 0) to (10, 10) and, moved down by 5, (20, 5) to (30, 15). The
    // group's translate(3 4) is added, because the path is kept in canvas coordinates: left 3, top
    // 4, right 33, bottom 19.
    const std::optional<VectorPathBounds> box = mask->path.bounds();
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (VectorPathBounds{3, 4, 33, 19}));
    EXPECT_FALSE(mask->raster.empty());
    // An empty clip and "none" leave the layer unmasked, silently; so does the writer's stroke alignment.
    const Read empty = read_svg(R"~(<clipPath id="c"/><rect width="5" height="5" clip-path="url(#c)"/>)~"
                                R"~(<rect width="5" height="5" clip-path=" None "/>)~"
                                R"~(<rect width="5" height="5" clip-path="url(#x)" data-velmor-stroke-align="inside"/>)~");
    for (const Layer& layer : empty.document.layers()) {
        EXPECT_EQ(layer.vector_mask(), nullptr);
    }
    // The third rectangle names a clip path that does not exist, which is reported elsewhere; the
    // stroke alignment attribute keeps it silent.
    EXPECT_TRUE(empty.notices.empty());
    // A group carries its clip path too.
    const Read group = read_svg(R"~(<clipPath id="c"><circle r="5"/></clipPath><g clip-path="url(#c)"><rect width="5" height="5"/></g>)~");
    EXPECT_NE(group.document.layers().at(0).vector_mask(), nullptr);
}

// The mask value at (x, y), or -1 without a mask.
int mask_at(const Layer& layer, int x, int y) {
    // -1 keeps a missing mask apart from a mask that reads 0.
    if (!layer.mask()) {
        return -1;
    }
    const LayerMask& mask = *layer.mask();
    const Rect& b = mask.bounds;
    if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) {
        return mask.default_color;
    }
    // Pixels are stored relative to the bounds: with bounds at (15, 15), canvas point (20, 20) is
    // pixel (5, 5).
    return *mask.pixels.pixel(x - b.x, y - b.y);
}

// The mask value is luminance times alpha: 128 × 0.5 = 64 for the gray row, and 255 × 0.5 = 127.5,
// rounded to 128, for the half-transparent white. A fill of none or a url counts as white. Later
// shapes cover earlier ones, so black over white leaves 0 on the left and 255 on the right. Shapes
// that miss the canvas leave the layer without a mask.
TEST(SvgMasks, LuminanceMasks) {
    struct Case {
        const char* content;
        int inside;   // at (10, 10)
        int outside;  // at (90, 50)
        // Compared only when the layer has a mask, so the last row leaves it empty.
        Rect bounds;
    };
    const Case cases[] = {
        {R"~(<rect width="50" height="60" fill="white"/>)~", 255, 0, {0, 0, 50, 60}},
        {R"~(<rect width="50" height="60" fill="black"/>)~", 0, 0, {0, 0, 50, 60}},
        {R"~(<rect width="50" height="60" fill="none"/>)~", 255, 0, {0, 0, 50, 60}},
        {R"~(<rect width="50" height="60" fill="url(#anything)"/>)~", 255, 0, {0, 0, 50, 60}},
        {R"~(<rect width="50" height="60" fill="#808080" fill-opacity="0.5"/>)~", 64, 0, {0, 0, 50, 60}},
        {R"~(<rect width="50" height="60" fill="rgba(255,255,255,0.5)"/>)~", 128, 0, {0, 0, 50, 60}},
        {R"~(<rect width="100" height="60" fill="white"/><rect width="50" height="60" fill="black"/>)~", 0, 255,
         {0, 0, 100, 60}},
        {R"~(<desc>d</desc><rect width="25" height="30" fill="white" transform="scale(2)"/>)~", 255, 0, {0, 0, 50, 60}},
        {R"~(<rect x="200" width="50" height="60" fill="white"/>)~", -1, -1, {}},
    };
    for (const Case& c : cases) {
        const Read read = read_svg(std::string("<mask id=\"m\">") + c.content +
                                   R"~(</mask><rect width="100" height="60" mask="url(#m)"/>)~");
        const Layer& layer = read.document.layers().at(0);
        EXPECT_EQ(mask_at(layer, 10, 10), c.inside) << c.content;
        EXPECT_EQ(mask_at(layer, 90, 50), c.outside) << c.content;
        if (layer.mask()) {
            // Kept to what the shapes painted.
            EXPECT_EQ(layer.mask()->bounds, c.bounds) << c.content;
            EXPECT_EQ(layer.mask()->pixels.width(), c.bounds.width) << c.content;
            EXPECT_EQ(layer.mask()->default_color, 0) << c.content;
        }
    }
    const std::pair<const char*, const char*> refused[] = {
        {R"~(<rect width="9" height="9" mask="url(#none)"/>)~", "An unsupported SVG mask was skipped"},
        {R"~(<clipPath id="m"/><rect width="9" height="9" mask="url(#m)"/>)~", "An unsupported SVG mask was skipped"},
        {R"~(<mask id="m"><rect width="9" height="9"/><g/></mask><rect width="9" height="9" mask="url(#m)"/>)~",
         "SVG mask content beyond plain shapes was skipped"},
    };
    // One unsuitable child, here an empty group, drops the whole mask.
    for (const auto& [body, notice] : refused) {
        const Read read = read_svg(body);
        EXPECT_FALSE(read.document.layers().at(0).mask()) << body;
        EXPECT_TRUE(has(read.notices, notice)) << body;
    }
    // Each mask is worked on over what its shapes reach, and that counts
    // toward the pixels a read may render.
    const std::string wide = R"~(<mask id="m"><rect width="30000" height="30000" fill="white"/></mask>)~"
                             R"~(<rect width="5" height="5" mask="url(#m)"/><rect width="5" height="5" mask="url(#m)"/>)~";
    // The inner handler checks the message and rethrows, so that both the text and the type of the
    // exception are tested. One use of the mask covers 30000 × 30000, or 900 million pixels, and
    // two rectangles use it.
    EXPECT_THROW(
        {
            try {
                (void)read_svg(wide, R"~(width="30000" height="30000")~");
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "SVG needs more memory than the import allows");
                throw;
            }
        },
        std::runtime_error);
    const Read small = read_svg(R"~(<mask id="m"><circle cx="20" cy="20" r="5" fill="white"/></mask>)~"
                                R"~(<rect width="50" height="50" mask="url(#m)"/>)~",
                                R"~(width="30000" height="30000")~");
    // The same canvas is accepted when the mask is small: a circle of radius 5 around (20, 20)
    // needs just 10 × 10 pixels from (15, 15).
    EXPECT_EQ(small.document.layers().at(0).mask()->bounds, (Rect{15, 15, 10, 10}));
    // Mask content ignores the style of the mask's ancestors but follows the sheet.
    const Read styled = read_svg(R"~(<style>.w { fill: white }</style><g fill="white"><mask id="m">)~"
                                 R"~(<rect width="50" height="60"/><rect class="w" x="50" width="50" height="60"/>)~"
                                 R"~(</mask></g><rect width="100" height="60" mask="url(#m)" clip-path="url(#c)"/>)~"
                                 R"~(<clipPath id="c"><rect width="10" height="10"/></clipPath>)~");
    const Layer& both = styled.document.layers().at(1);
    // The first rectangle has no fill of its own and reads as black, not as the white of the group
    // around the mask; the second gets its white from the class rule.
    EXPECT_EQ(mask_at(both, 10, 10), 0);
    EXPECT_EQ(mask_at(both, 90, 50), 255);
    // The clip path is found although it is defined after the element that uses it.
    EXPECT_NE(both.vector_mask(), nullptr);
}

// The marker text keeps an absent key apart from an empty value and makes a failed comparison
// readable.
std::string key(const Layer& layer, const char* name) {
    const auto found = layer.metadata().find(name);
    return found != layer.metadata().end() ? found->second : "(none)";
}

// Of the six text elements, the one holding only spaces makes no layer. Runs of spaces and line
// breaks collapse, so the first text becomes 'one two'.
TEST(SvgText, TextLayersAwaitLayout) {
    const Read read = read_svg(R"~(<text x="5" y="30" font-family="DejaVu Sans" font-size="12" font-weight="bold")~"
                               R"~( fill="#3366ff"> one 
     two </text><text x="10 20" y="7"><tspan x="50">A</tspan><tspan>B</tspan></text>)~"
                               R"~(<text transform="scale(2)" font-size="12" fill="rgba(0,0,0,0.5)" opacity="0.5">s</text>)~"
                               R"~(<text>  </text><text transform="scale(0.05)" text-anchor="middle">t</text>)~"
                               R"~(<text id="named" dx="4" fill="transparent">u<title>T</title></text>)~");
    const std::vector<Layer>& layers = read.document.layers();
    ASSERT_EQ(layers.size(), 5u);
    const Layer& first = layers[0];
    EXPECT_TRUE(layer_is_text(first));
    EXPECT_EQ(first.kind(), LayerKind::pixel);
    EXPECT_EQ(first.name(), "Text 1");
    EXPECT_EQ(key(first, "velmor.text"), "one two");
    EXPECT_EQ(key(first, "velmor.text.font"), "DejaVu Sans");
    EXPECT_EQ(key(first, "velmor.text.size"), "12");
    EXPECT_EQ(key(first, "velmor.text.color"), "#3366ff");
    EXPECT_EQ(key(first, "velmor.text.bold"), "true");
    EXPECT_EQ(key(first, "velmor.text.italic"), "false");
    EXPECT_EQ(key(first, "velmor.svg.pending_text_render"), "1");
    EXPECT_EQ(key(first, "velmor.svg.text_anchor"), "start");
    EXPECT_EQ(key(first, "velmor.svg.text_baseline_x"), "5");
    EXPECT_EQ(key(first, "velmor.svg.text_baseline_y"), "30");
    // Undrawn text takes up 1 × 1 pixel, one font size above the baseline: 30 - 12 = 18.
    EXPECT_EQ(first.bounds(), (Rect{5, 18, 1, 1}));

    // The tspan texts are joined and their positions dropped: x is the first number of the outer
    // list, 10, not 20 or 50.
    EXPECT_EQ(key(layers[1], "velmor.text"), "AB");
    EXPECT_EQ(key(layers[1], "velmor.svg.text_baseline_x"), "10");
    EXPECT_EQ(key(layers[1], "velmor.svg.text_baseline_y"), "7");
    EXPECT_TRUE(has(read.notices, "Complex SVG text positioning was reduced to a plain text layer"));

    // The transform goes into the font size, 12 × 2 = 24. Fill alpha and element opacity multiply
    // into the layer opacity, 0.5 × 0.5 = 0.25, so the stored colour has no alpha.
    EXPECT_EQ(key(layers[2], "velmor.text.size"), "24");
    EXPECT_FLOAT_EQ(layers[2].opacity(), 0.25f);
    EXPECT_EQ(key(layers[2], "velmor.text.color"), "#000000");

    // The scale of 0.05 would take the size below 1, where it stops. With the baseline at y 0, the
    // top is 0 - 1 = -1.
    EXPECT_EQ(key(layers[3], "velmor.text.size"), "1");
    EXPECT_EQ(layers[3].bounds().y, -1);
    EXPECT_EQ(key(layers[3], "velmor.svg.text_anchor"), "middle");

    // An id replaces the numbered name. The title's text stays part of the content, and the
    // transparent fill becomes layer opacity 0.
    EXPECT_EQ(layers[4].name(), "named");
    EXPECT_EQ(key(layers[4], "velmor.text"), "uT");
    EXPECT_FLOAT_EQ(layers[4].opacity(), 0.0f);
    EXPECT_EQ(layers[4].bounds().x, 0);
    // Nothing draws the layers yet, and the notices say so once.
    EXPECT_EQ(read.notices,
              (std::vector<std::string>{std::string(detail::kTextNotDrawnNotice),
                                        "Complex SVG text positioning was reduced to a plain text layer"}));
    // Dropped blank text leaves no notice either, not even the one about undrawn text.
    EXPECT_TRUE(read_svg(R"~(<text>  </text><rect width="2" height="2"/>)~").notices.empty());
}

// The metadata holds one plain colour. It is black here both for the reference that finds nothing
// and for currentColor, although the elements set color to red.
TEST(SvgText, TextPathsAndPaintServers) {
    const Read read = read_svg(R"~(<text fill="url(#g)" color="red" textLength="9"><textPath>p</textPath></text>)~"
                               R"~(<text fill="currentColor" color="red" font-style="italic">q</text>)~");
    const std::vector<Layer>& layers = read.document.layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(key(layers[0], "velmor.text.color"), "#000000");
    EXPECT_EQ(key(layers[1], "velmor.text.color"), "#000000");
    EXPECT_EQ(key(layers[1], "velmor.text.italic"), "true");
    EXPECT_TRUE(has(read.notices, "SVG textPath was imported as ordinary text"));
    EXPECT_TRUE(has(read.notices, "Complex SVG text positioning was reduced to a plain text layer"));
}

}  // namespace
}  // namespace velmor::svg
