// SVG markers: vertices and their directions, marked shapes as groups, and
// marker instances placed, turned, sized, clipped and bounded by budgets.

#include "formats/svg/svg_reader.h"

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_path_data.h"

#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velmor::svg {
namespace {

// Result of one import: the document, and the notices the reader gave about content it skipped or
// changed. Tests read both, because a skipped marker can leave a document that looks normal and
// differs only by its notice.
struct Read {
    // A placeholder that read_svg replaces with the imported document.
    Document document{1, 1, PixelFormat::rgba8()};
    std::vector<std::string> notices;
};

// Wraps the body in a root element and runs the whole reader on the bytes. The default root is 200
// by 100 without a viewBox, so user units map one to one to document units and tests can compare
// coordinates directly.
Read read_svg(const std::string& body, const std::string& root = R"(width="200" height="100")") {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + body + "</svg>";
    Read read;
    read.document = DocumentIo::read(std::vector<std::uint8_t>(text.begin(), text.end()), &read.notices);
    return read;
}

// Compares whole strings, so a notice that merely contains the text does not count, and rewording
// a notice in the reader breaks the tests that name it.
bool has_notice(const Read& read, const std::string& text) {
    return std::find(read.notices.begin(), read.notices.end(), text) != read.notices.end();
}

// Keeps the order of the children, so comparing the result with a list checks paint order as well
// as names.
std::vector<std::string> child_names(const Layer& group) {
    std::vector<std::string> names;
    for (const Layer& child : group.children()) {
        names.push_back(child.name());
    }
    return names;
}

// Returns the first match, or null when there is none. The pointer refers to a layer inside the
// group, so the Read that owns the document must outlive it.
const Layer* child_named(const Layer& group, const std::string& name) {
    for (const Layer& child : group.children()) {
        if (child.name() == name) {
            return &child;
        }
    }
    return nullptr;
}

// Gives the bounds of the path geometry alone: neither the stroke's thickness nor a vector mask
// changes them. Tests can therefore measure an instance's placement even when it is clipped.
VectorPathBounds shape_bounds(const Layer& layer) {
    const VectorShapeContent* content = layer.vector_shape();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. The early return below prevents the null access instead.
    EXPECT_NE(content, nullptr) << layer.name();
    if (content == nullptr) {
        return {};
    }
    return content->path.bounds().value_or(VectorPathBounds{});
}

constexpr const char* kCycle = "A cyclic SVG marker reference was skipped";
constexpr const char* kTooMany = "The SVG draws too many markers; the rest were skipped";

// One expected vertex: its position, then its direction as a unit vector in SVG's axes, where
// positive y points down.
struct Expected {
    double x;
    double y;
    double dx;
    double dy;
};

// Runs only the geometry steps, without importing a document: the element is parsed, turned into
// segments, and the segments into vertices. Only the first child of the root is read, so pass a
// single element.
std::vector<detail::MarkerVertex> vertices_of(const std::string& element) {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\">" + element + "</svg>";
    const XmlNode root = parse_xml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                                 text.size()));
    return detail::marker_vertices(detail::marker_segments(root.children.at(0)));
}

TEST(SvgMarkers, VerticesFollowThePathWithTheirDirections) {
    // Each component of a unit vector at 45 degrees, the direction halfway between going right and
    // going down.
    const double h = 1 / std::sqrt(2.0);
    struct Case {
        const char* element;
        std::vector<Expected> vertices;
    };
    // A corner's direction bisects the incoming and outgoing unit vectors. In the polygon the
    // closing edge arrives at 0,0 along (-h, -h) and the first edge leaves along (1, 0); the sum
    // (0.2929, -0.7071) has length 0.7654, which gives (0.3827, -0.9239). Closing adds a vertex at
    // the start point, so three points yield four vertices. On a full reversal the sum is zero,
    // and the expected result is a perpendicular. A zero-length segment takes the incoming
    // direction at its first end and the outgoing one at its second. With no direction at all, (1,
    // 0) is used, and a leftover odd coordinate is dropped.
    const std::vector<Case> cases = {
        {R"~(<polygon points="0,0 10,0 10,10"/>)~",
         {{0, 0, 0.3827, -0.9239}, {10, 0, h, h}, {10, 10, -0.9239, 0.3827}, {0, 0, 0.3827, -0.9239}}},
        {R"~(<polyline points="0,0 10,0 10,10"/>)~", {{0, 0, 1, 0}, {10, 0, h, h}, {10, 10, 0, 1}}},
        {R"~(<polyline points="0,0 10,0 7"/>)~", {{0, 0, 1, 0}, {10, 0, 1, 0}}},
        {R"~(<polyline points="5"/>)~", {}},
        {R"~(<path d="M 0 0 L 10 0 L 0 0"/>)~", {{0, 0, 1, 0}, {10, 0, 0, -1}, {0, 0, -1, 0}}},
        {R"~(<path d="M 0 0 L 10 0 L 10 0 L 10 10"/>)~", {{0, 0, 1, 0}, {10, 0, 1, 0}, {10, 0, 0, 1}, {10, 10, 0, 1}}},
        {R"~(<path d="M 0 0 L 10 0 Z L 5 5"/>)~", {{0, 0, 0, 1}, {10, 0, 0, -1}, {0, 0, 0, 1}, {5, 5, h, h}}},
        {R"~(<path d="M 1 2 M 3 4"/>)~", {{1, 2, 1, 0}, {3, 4, 1, 0}}},
        {R"~(<path d=" "/>)~", {}},
        {R"~(<line x1="2" y1="3" x2="2px" y2="13"/>)~", {{2, 3, 0, 1}, {2, 13, 0, 1}}},
        {R"~(<line/>)~", {{0, 0, 1, 0}, {0, 0, 1, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<detail::MarkerVertex> got = vertices_of(c.element);
        // ASSERT, since the loop below indexes both lists with the same counter.
        ASSERT_EQ(got.size(), c.vertices.size()) << c.element;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.vertices[i].x, 1e-9) << c.element << " vertex " << i;
            EXPECT_NEAR(got[i].y, c.vertices[i].y, 1e-9) << c.element << " vertex " << i;
            // Looser than the position check because some expected directions are written with
            // only four decimals.
            EXPECT_NEAR(got[i].dx, c.vertices[i].dx, 1e-4) << c.element << " vertex " << i;
            EXPECT_NEAR(got[i].dy, c.vertices[i].dy, 1e-4) << c.element << " vertex " << i;
        }
    }
}

// A marker of a 2 × 1 rectangle at its origin, in user space and unclipped.
std::string bar_marker(const std::string& attributes) {
    // The unequal sides make a quarter turn visible in the bounds. User space units keep the
    // marked path's stroke width from scaling the bar, and visible overflow keeps a clip from
    // being added, so a test sees only the attributes it passes in.
    return "<defs><marker id=\"m\" markerUnits=\"userSpaceOnUse\" overflow=\"visible\" " + attributes +
           "><rect width=\"2\" height=\"1\" fill=\"red\"/></marker></defs>";
}

// The first child is painted first. Normally fill and stroke share one path layer with the markers
// above it. With "stroke" first, the stroke needs its own layer below the fill, so the path splits
// in two; with "markers" first, the path stays whole and the markers move below it. Mid markers
// are numbered from 1 even though start and end markers carry no number.
TEST(SvgMarkers, MarkedShapesBecomeGroupsInPaintOrder) {
    struct Case {
        const char* what;
        std::string element;
        std::vector<std::string> children;
    };
    const std::string marker = bar_marker("");
    const std::vector<Case> cases = {
        {"every vertex", R"~(<polyline points="10,10 20,10 30,10 40,10" fill="none" stroke="black" style="marker: url(#m)"/>)~",
         {"Shape 1 Path", "Start Marker", "Mid Marker 1", "Mid Marker 2", "End Marker"}},
        {"a line has no mid vertex", R"~(<line x1="10" y1="10" x2="50" y2="10" stroke="black" marker-mid="url(#m)" marker-end="url(#m)"/>)~",
         {"Line 1 Path", "End Marker"}},
        {"paint order stroke",
         R"~(<path id="p" d="M10 10 L50 10 L50 50" fill="blue" stroke="black" marker-start="url(#m)" paint-order="stroke"/>)~",
         {"p Path Stroke", "p Path", "Start Marker"}},
        {"paint order markers",
         R"~(<path id="p" d="M10 10 L50 10 L50 50" fill="blue" stroke="black" marker-start="url(#m)" paint-order="markers"/>)~",
         {"Start Marker", "p Path"}},
        {"quoted and spaced reference",
         R"~(<path id="p" d="M10 10 L50 10" fill="none" stroke="black" marker-end="url( '#m' )"/>)~",
         {"p Path", "End Marker"}},
    };
    for (const Case& c : cases) {
        const Read read = read_svg(marker + c.element);
        // The marker definition must not add a layer of its own, so the marked shape is the only
        // one.
        ASSERT_EQ(read.document.layers().size(), 1u) << c.what;
        const Layer& group = read.document.layers().front();
        EXPECT_EQ(group.kind(), LayerKind::group) << c.what;
        EXPECT_EQ(child_names(group), c.children) << c.what;
        EXPECT_TRUE(read.notices.empty()) << c.what << ": " << (read.notices.empty() ? "" : read.notices.front());
    }
}

// A reference that cannot draw must not leave a group around a lone path. A missing id or an id of
// another kind of element is passed over silently; only a reference into another file is reported,
// and once even though both ends of the path make it. The rectangle shows that a valid marker has
// no effect on an element that takes none.
TEST(SvgMarkers, ReferencesThatDrawNoMarkerLeaveThePlainShape) {
    struct Case {
        const char* what;
        std::string element;
        std::vector<std::string> notices;
    };
    const std::vector<Case> cases = {
        {"rectangle", R"~(<rect width="10" height="10" marker-start="url(#m)"/>)~", {}},
        {"missing id", R"~(<path d="M10 10 L20 20" stroke="black" marker-start="url(#nothing)"/>)~", {}},
        {"another file", R"~(<path d="M10 10 L20 20" stroke="black" marker-start="url(other.svg#m)" marker-end="url(other.svg#m)"/>)~",
         {"An SVG marker from another file was skipped"}},
        {"not a marker", R"~(<path id="q" d="M10 10 L20 20" stroke="black" marker-start="url(#q)"/>)~", {}},
    };
    for (const Case& c : cases) {
        const Read read = read_svg(bar_marker("") + c.element);
        ASSERT_EQ(read.document.layers().size(), 1u) << c.what;
        EXPECT_NE(read.document.layers().front().kind(), LayerKind::group) << c.what;
        EXPECT_EQ(read.notices, c.notices) << c.what;
    }
}

TEST(SvgMarkers, OrientTurnsTheInstance) {
    struct Case {
        const char* orient;
        bool quarter;  // else unturned
    };
    // The quarter cases are the same angle in different units, and the last also checks that
    // spaces and letter case are accepted. The unturned cases get there in two ways: "90foo" and
    // the empty value do not parse and fall back to 0, while "auto" follows a path that runs to
    // the right, whose angle is 0.
    const std::vector<Case> cases = {
        {"90", true},  {"90deg", true}, {"0.25turn", true}, {"100grad", true}, {" 1.5708RAD ", true},
        {"90foo", false}, {"", false},  {"auto", false},    {"0", false},
    };
    for (const Case& c : cases) {
        const Read read = read_svg(bar_marker(std::string("orient=\"") + c.orient + "\"") +
                                   R"~(<path d="M50 50 L80 50" stroke="black" marker-start="url(#m)"/>)~");
        const Layer* marker = child_named(read.document.layers().at(0), "Start Marker");
        ASSERT_NE(marker, nullptr) << c.orient;
        const VectorPathBounds b = shape_bounds(*marker);
        // A quarter turn maps (x, y) to (-y, x), so the bar's 0..2 by 0..1 becomes -1..0 by 0..2.
        // Placed at 50,50 it covers x 49..50 and y 50..52; unturned it covers x 50..52 and y
        // 50..51.
        if (c.quarter) {
            EXPECT_NEAR(b.min_x, 49, 1e-3) << c.orient;
            EXPECT_NEAR(b.max_x, 50, 1e-3) << c.orient;
            EXPECT_NEAR(b.max_y, 52, 1e-3) << c.orient;
        } else {
            EXPECT_NEAR(b.min_x, 50, 1e-3) << c.orient;
            EXPECT_NEAR(b.max_x, 52, 1e-3) << c.orient;
            EXPECT_NEAR(b.max_y, 51, 1e-3) << c.orient;
        }
    }
    // auto-start-reverse turns only the start marker around.
    const Read read = read_svg(bar_marker("orient=\"auto-start-reverse\"") +
                               R"~(<path d="M50 50 L80 50" stroke="black" marker-start="url(#m)" marker-end="url(#m)"/>)~");
    // The path runs to the right, so the end marker is unturned and covers x 80..82. The half turn
    // at the start maps the bar to x 48..50 and y 49..50.
    const VectorPathBounds start = shape_bounds(*child_named(read.document.layers().at(0), "Start Marker"));
    const VectorPathBounds end = shape_bounds(*child_named(read.document.layers().at(0), "End Marker"));
    EXPECT_NEAR(start.min_x, 48, 1e-3);
    EXPECT_NEAR(start.max_x, 50, 1e-3);
    EXPECT_NEAR(start.min_y, 49, 1e-3);
    EXPECT_NEAR(end.min_x, 80, 1e-3);
    EXPECT_NEAR(end.max_x, 82, 1e-3);
}

TEST(SvgMarkers, ReferencePointsAndLengthsPlaceTheContent) {
    struct Case {
        const char* what;
        std::string marker;
        // Expected left edge of the placed square, in document units.
        double min_x;
        double width;
        std::vector<std::string> notices;
    };
    // The content is a 1 × 1 square at x = 10 in content space; the vertex is at x = 50.
    const std::string viewport = "markerWidth=\"10\" markerHeight=\"10\" ";
    // The left edge is 50 + scale * (10 - refX), where scale is the viewport size over the viewBox
    // size, or 1 without a usable viewBox. "center" and percentages count from the viewBox origin:
    // for "10 0 10 10" they give 15, so the edge is 45, while a plain 5 stays 5 and gives 55.
    // Without a viewBox, "right" is the marker width, 4, giving 56. For "2em" at font size 10 the
    // viewport is 20, so the scale is 2 and the edge 70. An unknown unit uses the default of 3, so
    // the scale is 0.3 and the edge 53.
    const std::vector<Case> cases = {
        {"center of 0 0 10 10", viewport + "viewBox=\"0 0 10 10\" refX=\"center\"", 55, 1, {}},
        {"50% of 0 0 10 10", viewport + "viewBox=\"0 0 10 10\" refX=\"50%\"", 55, 1, {}},
        {"5 of 0 0 10 10", viewport + "viewBox=\"0 0 10 10\" refX=\"5\"", 55, 1, {}},
        {"center of 10 0 10 10", viewport + "viewBox=\"10 0 10 10\" refX=\"center\"", 45, 1, {}},
        {"50% of 10 0 10 10", viewport + "viewBox=\"10 0 10 10\" refX=\"50%\"", 45, 1, {}},
        {"5 of 10 0 10 10", viewport + "viewBox=\"10 0 10 10\" refX=\"5\"", 55, 1, {}},
        {"right without a viewBox", "markerWidth=\"4\" refX=\"right\"", 56, 1, {}},
        {"viewBox scales into the viewport", "markerWidth=\"20\" markerHeight=\"20\" viewBox=\"0 0 10 10\"", 70, 2, {}},
        {"negative viewBox is ignored", "markerWidth=\"20\" viewBox=\"0 0 -10 10\"", 60, 1, {}},
        {"2em at font size 10", "font-size=\"10\" markerWidth=\"2em\" markerHeight=\"2em\" viewBox=\"0 0 10 10\"", 70, 2, {}},
        {"2ft falls back to 3", "markerWidth=\"2ft\" markerHeight=\"3\" viewBox=\"0 0 10 10\"", 53, 0.3,
         {"An SVG marker length in an unsupported unit was replaced with its default"}},
        {"inches", "markerWidth=\"1in\" markerHeight=\"1in\" viewBox=\"0 0 96 96\"", 60, 1, {}},
    };
    for (const Case& c : cases) {
        const Read read = read_svg(
            "<defs><marker id=\"m\" markerUnits=\"userSpaceOnUse\" overflow=\"visible\" " + c.marker +
            "><rect x=\"10\" width=\"1\" height=\"1\" fill=\"red\"/></marker></defs>"
            "<path d=\"M50 50 L80 50\" stroke=\"black\" marker-start=\"url(#m)\"/>");
        ASSERT_EQ(read.document.layers().size(), 1u) << c.what;
        const Layer* marker = child_named(read.document.layers().at(0), "Start Marker");
        ASSERT_NE(marker, nullptr) << c.what;
        const VectorPathBounds b = shape_bounds(*marker);
        EXPECT_NEAR(b.min_x, c.min_x, 1e-3) << c.what;
        EXPECT_NEAR(b.max_x - b.min_x, c.width, 1e-3) << c.what;
        // Compares the full list, so cases without expected notices also fail on an unexpected
        // one.
        EXPECT_EQ(read.notices, c.notices) << c.what;
    }
    // A viewBox of width 0 draws nothing, and the plain shape stays.
    const Read empty = read_svg(
        R"~(<defs><marker id="m" viewBox="0 0 0 10"><rect width="1" height="1"/></marker></defs>)~"
        R"~(<path d="M50 50 L80 50" stroke="black" marker-start="url(#m)"/>)~");
    EXPECT_NE(empty.document.layers().at(0).kind(), LayerKind::group);
}

// The corners of the layer's vector mask.
std::vector<std::pair<double, double>> mask_corners(const Layer& layer) {
    // Stays empty when the layer has no vector mask, so a caller's check for four corners fails
    // cleanly. Anchors keep their path order, which the comparison in the clipping test depends
    // on.
    std::vector<std::pair<double, double>> corners;
    if (const LayerVectorMask* mask = layer.vector_mask()) {
        for (const PathSubpath& subpath : mask->path.subpaths) {
            for (const PathAnchor& anchor : subpath.anchors) {
                corners.emplace_back(anchor.x, anchor.y);
            }
        }
    }
    return corners;
}

TEST(SvgMarkers, StrokeWidthScalesAndTheViewportClips) {
    struct Case {
        const char* what;
        std::string marker;
        std::string content;
        bool clipped;
        double scale;  // of the content's width of 1
    };
    // The expected value is the placed width of the content. The circle is 4 wide: the stroke
    // width of 2 doubles it to 8 in stroke width units, and user space units leave it at 4. It
    // spans -1..3 on both axes and so crosses the viewport's left and top edges. The square at
    // 1..2 lies inside the default viewport of 0..3, so it needs no clip and gets no mask.
    const std::vector<Case> cases = {
        {"default units", "", R"~(<circle cx="1" cy="1" r="2" fill="red"/>)~", true, 8},
        {"StrokeWidth written oddly", R"(markerUnits=" StrokeWidth ")", R"~(<circle cx="1" cy="1" r="2" fill="red"/>)~", true,
         8},
        {"user space in any case", R"(markerUnits="USERSPACEONUSE")", R"~(<circle cx="1" cy="1" r="2" fill="red"/>)~", true,
         4},
        {"overflow visible", R"(overflow="visible")", R"~(<circle cx="1" cy="1" r="2" fill="red"/>)~", false, 8},
        {"inside the viewport", "", R"~(<rect x="1" y="1" width="1" height="1" fill="red"/>)~", false, 2},
    };
    for (const Case& c : cases) {
        const Read read = read_svg("<defs><marker id=\"m\" " + c.marker + ">" + c.content + "</marker></defs>" +
                                   R"~(<path d="M50 50 L80 50" stroke="black" stroke-width="2" marker-start="url(#m)"/>)~");
        const Layer* marker = child_named(read.document.layers().at(0), "Start Marker");
        ASSERT_NE(marker, nullptr) << c.what;
        // Clipping alone does not need a group: a marker with a single shape becomes that shape's
        // layer, with the mask set directly on it.
        EXPECT_NE(marker->kind(), LayerKind::group) << c.what;
        const VectorPathBounds b = shape_bounds(*marker);
        EXPECT_NEAR(b.max_x - b.min_x, c.scale, 1e-2) << c.what;
        if (c.clipped) {
            // The default marker size is 3, doubled to 6 by the stroke width unless user space
            // units apply. The reference point defaults to the origin, so the clip's top left
            // corner lies on the vertex at 50,50. The corners are expected to start there and run
            // clockwise on screen.
            const double side = c.scale == 4 ? 3 : 6;
            const std::vector<std::pair<double, double>> expected = {
                {50, 50}, {50 + side, 50}, {50 + side, 50 + side}, {50, 50 + side}};
            const std::vector<std::pair<double, double>> got = mask_corners(*marker);
            ASSERT_EQ(got.size(), 4u) << c.what;
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_NEAR(got[i].first, expected[i].first, 1e-9) << c.what;
                EXPECT_NEAR(got[i].second, expected[i].second, 1e-9) << c.what;
            }
        } else {
            EXPECT_EQ(marker->vector_mask(), nullptr) << c.what;
        }
    }
}

// Opacity belongs to the instance as a whole, so it is kept on a group around the content even
// when that content is a single shape.
TEST(SvgMarkers, EffectsOnTheMarkerMakeAGroupAndEmptyContentMakesNone) {
    const Read faded = read_svg(
        R"~(<defs><marker id="m" opacity="0.5" overflow="visible"><rect width="1" height="1" fill="red"/></marker></defs>)~"
        R"~(<path d="M50 50 L80 50" stroke="black" marker-start="url(#m)"/>)~");
    const Layer* marker = child_named(faded.document.layers().at(0), "Start Marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->kind(), LayerKind::group);
    EXPECT_NEAR(marker->opacity(), 0.5, 1e-6);
    EXPECT_EQ(marker->children().size(), 1u);

    const Read unpainted = read_svg(
        R"~(<defs><marker id="m"><rect width="1" height="1" fill="none" stroke="none"/></marker></defs>)~"
        R"~(<path id="p" d="M50 50 L80 50" stroke="black" marker-start="url(#m)"/>)~");
    // Content without any paint yields no instance, and the path falls back to a plain layer that
    // keeps its own name "p" instead of "p Path".
    ASSERT_EQ(unpainted.document.layers().size(), 1u);
    EXPECT_EQ(unpainted.document.layers().front().name(), "p");
    EXPECT_NE(unpainted.document.layers().front().kind(), LayerKind::group);
}

TEST(SvgMarkers, CyclesAndBudgetsEndMarkers) {
    // The marker's own content carries the marker again: drawn once, with the cycle warning.
    const Read cyclic = read_svg(
        R"~(<defs><marker id="m" overflow="visible"><path d="M0 0 L1 0" stroke="red" marker-start="url(#m)"/></marker></defs>)~"
        R"~(<path d="M50 50 L80 50" stroke="black" marker-start="url(#m)"/>)~");
    EXPECT_TRUE(has_notice(cyclic, kCycle));
    const Layer* marker = child_named(cyclic.document.layers().at(0), "Start Marker");
    ASSERT_NE(marker, nullptr);
    // The inner reference is dropped and not replaced, so the inner path stays a plain shape and
    // the instance needs no group.
    EXPECT_NE(marker->kind(), LayerKind::group);

    // 2100 mid vertices: the 2001st layer made inside markers ends them.
    std::string points;
    // Lays the points out in rows of 200, so point 201 is at 1,1 and neighbours never coincide.
    // 2102 points leave 2100 mid vertices once the two ends are taken off.
    for (int i = 0; i < 2102; ++i) {
        points += std::to_string(i % 200) + "," + std::to_string(i / 200) + " ";
    }
    const Read many = read_svg(bar_marker("") + "<polyline points=\"" + points +
                               "\" fill=\"none\" stroke=\"black\" marker-mid=\"url(#m)\"/>"
                               "<polyline points=\"0,0 5,5 10,0\" stroke=\"black\" marker-mid=\"url(#m)\"/>");
    EXPECT_TRUE(has_notice(many, kTooMany));
    ASSERT_EQ(many.document.layers().size(), 2u);
    // The path layer plus the 2000 instances that fit the budget; those already made are kept.
    EXPECT_EQ(many.document.layers().at(0).children().size(), 2001u);
    // The budget spans the whole document: the second polyline has just one mid vertex, yet it
    // gets no marker because the first used everything up.
    EXPECT_NE(many.document.layers().at(1).kind(), LayerKind::group);

    // Marker content that charges too much through references.
    const std::string heavy(64 * 3000, 'x');
    std::string uses;
    for (int i = 0; i < 100; ++i) {
        uses += "<use href=\"#heavy\"/>";
    }
    const Read charged = read_svg("<defs><g id=\"heavy\" data-weight=\"" + heavy +
                                  "\"><rect width=\"1\" height=\"1\"/></g><marker id=\"m\">" + uses +
                                  "</marker></defs><path d=\"M50 50 L80 50\" stroke=\"black\" marker-start=\"url(#m)\"/>");
    EXPECT_TRUE(has_notice(charged, kTooMany));
    // When the charge runs out inside an instance, the partly built marker is dropped and the
    // plain path remains.
    EXPECT_NE(charged.document.layers().at(0).kind(), LayerKind::group);
}

TEST(SvgMarkers, ContentInsideMarkersKeepsItsOwnRules) {
    // A mask inside marker content is cropped to what it painted; turned text warns.
    const Read read = read_svg(
        R"~(<defs><mask id="k"><rect width="2" height="2" fill="white"/></mask>)~"
        R"~(<marker id="m" orient="auto" overflow="visible"><rect width="3" height="3" fill="red" mask="url(#k)"/>)~"
        R"~(<text y="2" font-size="2">A</text><circle id="c" cx="1" cy="1" r="1" fill="context-stroke"/></marker></defs>)~"
        R"~(<path d="M50 50 L50 80" stroke="#00ff00" marker-start="url(#m)"/>)~");
    EXPECT_TRUE(has_notice(read, "Text inside an SVG marker was placed without turning it"));
    const Layer* marker = child_named(read.document.layers().at(0), "Start Marker");
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(marker->kind(), LayerKind::group);
    EXPECT_EQ(child_names(*marker), (std::vector<std::string>{"Rectangle 1", "Text 1", "c"}));
    const Layer& masked = marker->children().at(0);
    ASSERT_TRUE(masked.mask().has_value());
    // The mask paints 2 by 2 inside a 3 by 3 rectangle. Its bounds follow the painted part, and as
    // a square it measures the same after the quarter turn.
    EXPECT_EQ(masked.mask()->bounds.width, 2);
    EXPECT_EQ(masked.mask()->bounds.height, 2);
    const VectorShapeContent* circle = marker->children().at(2).vector_shape();
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->fill.kind, VectorFillKind::solid);
    // "context-stroke" takes the stroke of the path that carries the marker, here pure green.
    EXPECT_EQ(circle->fill.color.g, 255);
    EXPECT_EQ(circle->fill.color.r, 0);

    // Masks draw shapes without their markers and say so.
    const Read in_mask = read_svg(
        R"~(<defs><marker id="m"><rect width="1" height="1"/></marker>)~"
        R"~(<mask id="k"><path d="M0 0 L10 10" fill="white" marker-end="url(#m)"/></mask></defs>)~"
        R"~(<rect width="20" height="20" mask="url(#k)"/>)~");
    EXPECT_TRUE(has_notice(in_mask, "SVG markers inside a mask or a pattern were skipped"));
}

// Each instance counts its unnamed layers from 1 and leaves the document's own count alone. The
// rectangle after the marked path is therefore still "Rectangle 2", although another "Rectangle 1"
// was made inside the marker between them.
TEST(SvgMarkers, InstancesNumberTheirOwnLayersAndUsesAreTheirContext) {
    const Read read = read_svg(
        R"~(<defs><rect id="r" width="1" height="1" fill="context-fill"/>)~"
        R"~(<marker id="m" overflow="visible"><rect width="1" height="1" fill="red"/><use href="#r" fill="#0000ff"/></marker></defs>)~"
        R"~(<rect width="5" height="5"/><path id="p" d="M50 50 L80 50" stroke="black" marker-start="url(#m)"/>)~"
        R"~(<rect width="5" height="5"/>)~");
    ASSERT_EQ(read.document.layers().size(), 3u);
    EXPECT_EQ(read.document.layers().at(0).name(), "Rectangle 1");
    EXPECT_EQ(read.document.layers().at(2).name(), "Rectangle 2");
    const Layer* marker = child_named(read.document.layers().at(1), "Start Marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(child_names(*marker), (std::vector<std::string>{"Rectangle 1", "r"}));
    const VectorShapeContent* used = marker->children().at(1).vector_shape();
    ASSERT_NE(used, nullptr);
    // A use sets a new context for what it draws: "context-fill" resolves to the blue fill of the
    // use, not to the fill of the path that carries the marker.
    EXPECT_EQ(used->fill.color.b, 255);
    EXPECT_EQ(used->fill.color.r, 0);
}

TEST(SvgMarkers, NestingEndsAtThirtyTwoLevels) {
    std::string markers;
    // Each marker's path carries the next marker, so no id repeats and the cycle check does not
    // step in. The last one names m40, which is not defined, but the depth limit ends the chain
    // before that.
    for (int i = 0; i < 40; ++i) {
        markers += "<marker id=\"m" + std::to_string(i) + "\" overflow=\"visible\"><path d=\"M0 0 L1 0\" stroke=\"red\" "
                   "marker-start=\"url(#m" + std::to_string(i + 1) + ")\"/></marker>";
    }
    const Read read = read_svg("<defs>" + markers + "</defs><path d=\"M50 50 L80 50\" stroke=\"black\" marker-start=\"url(#m0)\"/>");
    EXPECT_TRUE(has_notice(read, "SVG marker nesting is too deep; the deepest markers were skipped"));
    int levels = 0;
    // Every drawn level is a group that holds its path and the next "Start Marker". The walk stops
    // at the first plain shape, the content of m31, whose own marker m32 was refused. The groups
    // around m0 to m31 make 32.
    for (const Layer* layer = &read.document.layers().at(0); layer->kind() == LayerKind::group;
         layer = child_named(*layer, "Start Marker")) {
        ++levels;
    }
    EXPECT_EQ(levels, 32);
}

TEST(SvgMarkers, AMiterTipBeyondTheViewportIsClipped) {
    // The anchors keep half the stroke inside; the sharp join's tip reaches past the bottom edge.
    struct Case {
        const char* join;
        bool clipped;
    };
    // The viewport is 3 by 3 and half the stroke is 0.2, so the bottom anchor at y 2.7 reaches 2.9
    // with a round join and less with a bevel. The two lines meet with a half angle of about 24.4
    // degrees, so a miter extends 0.2 / sin(24.4), about 0.48, to y 3.18. That ratio of about 2.4
    // is within the default miter limit of 4, so the tip is really drawn and must be clipped. A
    // check based on anchors and half the stroke would miss it.
    for (const Case c : {Case{"miter", true}, Case{"round", false}, Case{"bevel", false}}) {
        const Read read = read_svg(
            std::string(R"~(<defs><marker id="m" markerUnits="userSpaceOnUse"><path d="M0.5 0.5 L1.5 2.7 L2.5 0.5" )~") +
            "fill=\"none\" stroke=\"red\" stroke-width=\"0.4\" stroke-linejoin=\"" + c.join +
            R"~("/></marker></defs><path d="M50 50 L80 50" stroke="black" marker-start="url(#m)"/>)~");
        const Layer* marker = child_named(read.document.layers().at(0), "Start Marker");
        ASSERT_NE(marker, nullptr) << c.join;
        EXPECT_EQ(marker->vector_mask() != nullptr, c.clipped) << c.join;
    }
}

}  // namespace
}  // namespace velmor::svg
