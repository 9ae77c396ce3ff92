// Affinity curves, shapes and text read into shape and text layers: the
// curve records, every shape kind and its refusals, fills, strokes, vector
// masks, and text with its runs, frame and placement. Shapes are compared
// with rsvg-convert's rendering of the same geometry.

#include "formats/af/af_file_builder.h"
#include "formats/af/af_reader.h"
#include "formats/af/af_reader_p.h"
#include "formats/own_codec_test_support.h"

#include "core/vector/vector_content.h"
#include "formats/flatten.h"
#include "formats/psd/text_run_metadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace velmor {
namespace {

namespace af_files = test::af_files;
using af_files::Body;
using af_files::Bytes;
using Nodes = std::vector<std::pair<std::string, Body>>;

// As a read can throw, the message is kept beside the document. An empty error means that document
// was assigned; otherwise it is still the default one.
struct Read {
    Document document;
    std::vector<std::string> notices;
    std::string error;
};

// Builds the container itself, since the nodes in these tests are curves, shapes and text and
// bring no bitmaps that would have to share it.
Read read_nodes(int width, int height, const Nodes& nodes) {
    af_files::Container container;
    container.add("doc.dat", af_files::document_tree(width, height, nodes));
    Read result;
    try {
        result.document = af::DocumentIo::read(container.build(), &result.notices);
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

// Parents are tested before their children and the first match is returned. Because it descends
// into groups, layers that the reader wrapped in a new group are still found by name.
const Layer* find(const std::vector<Layer>& layers, const std::string& name) {
    for (const Layer& layer : layers) {
        if (layer.name() == name) return &layer;
        if (const Layer* inner = find(layer.children(), name)) return inner;
    }
    return nullptr;
}

bool has_notice(const Read& read, const std::string& text) {
    return std::find(read.notices.begin(), read.notices.end(), text) != read.notices.end();
}

// kind is the tag of the shape record and picks the outline; record holds its parameters, and an
// empty one asks for the defaults. box is left, top, right, bottom. The fill is opaque red unless
// given, and an empty fill leaves the shape unpainted, which the reader refuses.
Body shape_node(const std::string& name, const char* kind, const Body& record, std::vector<double> box,
                std::vector<float> fill = {1, 0, 0, 1}) {
    Body node;
    node.str("Desc", name);
    node.child("Shpe", kind, record);
    node.f64s("ShpB", box);
    if (!fill.empty()) node.child("BFFl", "FilD", af_files::solid_fill(fill));
    return node;
}

// Gives the outline only. Callers add a fill or a line themselves, because a curve without either
// is not imported as a shape.
Body curve_node(const std::string& name, const Body& curves) {
    Body node;
    node.str("Desc", name);
    node.child("Crvs", "Crvs", curves);
    return node;
}

// Returns a reference, so the failure case needs an object that outlives the call: a static empty
// path. The failure is recorded without ending the test, since fatal assertions do not work in a
// function that returns a value.
const VectorPath& path_of(const Layer* layer) {
    static const VectorPath empty;
    if (layer == nullptr || layer->vector_shape() == nullptr) {
        ADD_FAILURE() << "no shape layer";
        return empty;
    }
    return layer->vector_shape()->path;
}

// Runs each shape kind with no parameters, so it is the defaults that must give a usable outline.
// The checks are loose on purpose: a closed first subpath, at least two anchors, which is enough
// for a closed curve, and rendered pixels.
TEST(AffinityShapes, EveryKindTheReaderModelsBecomesAClosedPath) {
    const char* kinds[] = {"ShNR", "ShpE", "ShpT", "ShpD", "ShTz", "ShPy", "ShSt", "ShDS", "ShSS",
                           "ShCg", "ShCl", "ShPi", "ShSg", "ShCr", "ShTr", "ShHt", "ShDA"};
    Nodes nodes;
    for (const char* kind : kinds) nodes.emplace_back("ShpN", shape_node(kind, kind, Body{}, {10, 10, 90, 70}));
    const Read read = read_nodes(100, 80, nodes);
    ASSERT_EQ(read.error, "");
    // The streamed front() is evaluated only when the check fails, that is when the list has an
    // element, so an empty list is not touched.
    EXPECT_TRUE(read.notices.empty()) << read.notices.front();
    for (const char* kind : kinds) {
        const Layer* layer = find(read.document.layers(), kind);
        ASSERT_NE(layer, nullptr) << kind;
        EXPECT_EQ(layer->metadata().at("velmor.vector.shape"), "1");
        const VectorPath& path = path_of(layer);
        ASSERT_FALSE(path.subpaths.empty()) << kind;
        EXPECT_GE(path.subpaths[0].anchors.size(), 2u) << kind;
        EXPECT_TRUE(path.subpaths[0].closed) << kind;
        const std::optional<VectorPathBounds> bounds = path.bounds();
        ASSERT_TRUE(bounds) << kind;
        // The outline may pass the 10 to 90 box by up to 3 pixels.
        EXPECT_GE(bounds->min_x, 10 - 3.0) << kind;
        EXPECT_LE(bounds->max_x, 90 + 3.0) << kind;
        EXPECT_FALSE(layer->pixels().empty()) << kind;
    }
}

// Each node pushes one parameter past its range or into a form the reader refuses. Values that can
// be clamped still give shapes and no notice; the others become empty placeholders, each with its
// own reason.
TEST(AffinityShapes, ParametersScaleClampAndRefuse) {
    Body rounded;
    // Lock makes the single radius serve all four corners, and AbSz makes it a length in pixels
    // instead of a proportion of the box.
    rounded.f64s("ShCR", {40}).f64s("CTyp", {0}).boolean("Lock", true).boolean("AbSz", true);
    Body many;
    // Star points are capped: 1000 come back as 512 anchors, an outer and an inner one for each of
    // 256 points.
    many.i32("Pnts", 1000);
    Body one;
    one.i32("Pnts", 1);
    Body chord;
    // Start and end coincide, so the segment encloses no area and is refused as degenerate.
    chord.f64("Pos0", 0.5).f64("Pos1", 0.5);
    Body cog;
    cog.f64("Hole", 0.2);
    Body no_hole;
    // A hole of 0 must leave the second subpath out altogether; an outline shrunk to a single
    // point would be no use to the fill.
    no_hole.f64("Hole", 0);
    Body odd_triangle;
    odd_triangle.f64("Pos ", 0.3).f64("Xtra", 1);
    Body round_star;
    round_star.f64("CrcI", 0.5);
    Body arrow;
    arrow.enumeration("LSty", 2, 0);
    Body sides;
    // Two sides enclose nothing, so the polygon is raised to three, as its three anchors show.
    sides.i32("Side", 2);
    const Read read = read_nodes(
        200, 200,
        {{"ShpN", shape_node("Rounded", "ShNR", rounded, {0, 0, 50, 50})},
         {"ShpN", shape_node("Star", "ShSt", many, {0, 0, 100, 100})},
         {"ShpN", shape_node("Double", "ShDS", one, {0, 0, 100, 100})},
         {"ShpN", shape_node("Chord", "ShSg", chord, {0, 0, 100, 100})},
         {"ShpN", shape_node("Cog", "ShCg", cog, {0, 0, 100, 50})},
         {"ShpN", shape_node("Solid cog", "ShCg", no_hole, {0, 0, 100, 50})},
         {"ShpN", shape_node("Odd", "ShpT", odd_triangle, {0, 0, 100, 100})},
         {"ShpN", shape_node("Round star", "ShSt", round_star, {0, 0, 100, 100})},
         {"ShpN", shape_node("Arrow", "ShDA", arrow, {0, 0, 100, 100})},
         {"ShpN", shape_node("Flat", "ShNR", Body{}, {0, 0, 0, 100})},
         {"ShpN", shape_node("Unknown", "ShZz", Body{}, {0, 0, 100, 100})},
         {"ShpN", shape_node("Unpainted", "ShpE", Body{}, {0, 0, 100, 100}, {})},
         {"ShpN", shape_node("Two sides", "ShPy", sides, {0, 0, 100, 100})}});
    ASSERT_EQ(read.error, "");
    // Radii of 40 on each 50-pixel side sum to 80: all scale by 0.625 to 25.
    const VectorPath& rounded_path = path_of(find(read.document.layers(), "Rounded"));
    // Two anchors per corner. At radius 25 on a 50-pixel side the straight pieces between the
    // corners have shrunk to nothing.
    ASSERT_EQ(rounded_path.subpaths[0].anchors.size(), 8u);
    const PathAnchor& start = rounded_path.subpaths[0].anchors[0];
    EXPECT_DOUBLE_EQ(start.y, 25);
    EXPECT_DOUBLE_EQ(start.x, 0);
    // The factor is 4/3 x (√2 - 1), the usual handle length for a quarter circle drawn as a cubic.
    // The handle rises from y = 25 by 13.807 to about 11.193.
    EXPECT_NEAR(start.out_y, 25 - 0.5522847498307936 * 25, 1e-9);
    EXPECT_DOUBLE_EQ(rounded_path.subpaths[0].anchors[1].x, 25);
    EXPECT_EQ(path_of(find(read.document.layers(), "Star")).subpaths[0].anchors.size(), 512u);
    EXPECT_EQ(path_of(find(read.document.layers(), "Double")).subpaths[0].anchors.size(), 8u);
    EXPECT_EQ(path_of(find(read.document.layers(), "Two sides")).subpaths[0].anchors.size(), 3u);
    const VectorPath& cog_path = path_of(find(read.document.layers(), "Cog"));
    // The hole is a subpath of its own, after the outline of the teeth.
    ASSERT_EQ(cog_path.subpaths.size(), 2u);
    for (const PathAnchor& a : cog_path.subpaths[1].anchors) {
        // A circle of 0.2 of the half sizes about the centre (50, 25).
        EXPECT_NEAR(std::hypot((a.x - 50) / 50, (a.y - 25) / 25), 0.2, 1e-9);
    }
    EXPECT_EQ(path_of(find(read.document.layers(), "Solid cog")).subpaths.size(), 1u);
    const auto placeholder = [](const std::string& name, const std::string& reason) {
        return "Layer '" + name + "' " + reason + "; imported as an empty placeholder (not rendered)";
    };
    // The notices follow the order of the nodes. Rounded, Star, Double, both cogs and Two sides
    // are missing from the list because clamping is silent.
    EXPECT_EQ(read.notices,
              (std::vector<std::string>{
                  placeholder("Chord", "has a degenerate shape outline"),
                  placeholder("Odd", "is an Affinity triangle variant Velmor does not model"),
                  placeholder("Round star", "is a circle-rounded Affinity star"),
                  placeholder("Arrow", "uses an Affinity arrow end style Velmor does not model"),
                  placeholder("Flat", "has a degenerate shape box"),
                  placeholder("Unknown", "is an Affinity shape kind Velmor does not model"),
                  placeholder("Unpainted", "has no visible fill or stroke"),
              }));
    const Layer* chord_layer = find(read.document.layers(), "Chord");
    ASSERT_NE(chord_layer, nullptr);
    // A refused shape keeps its place in the layer list under its name, but has neither a path nor
    // pixels.
    EXPECT_EQ(chord_layer->vector_shape(), nullptr);
    EXPECT_TRUE(chord_layer->pixels().empty());
}

// Checks the rasteriser against an independent one. The paths are taken from the imported layers,
// so this compares how they are filled, not whether the geometry was read correctly. It needs
// rsvg-convert on the machine.
TEST(AffinityShapes, ShapesMatchRsvgConvertRenderingTheSamePaths) {
    test::ScratchFolder folder("af-shapes-svg");
    Body rect;
    rect.f64s("ShCR", {0.25}).f64s("CTyp", {0}).boolean("Lock", true);
    Nodes nodes{{"ShpN", shape_node("Ellipse", "ShpE", Body{}, {8, 6, 56, 40})},
                {"ShpN", shape_node("Box", "ShNR", rect, {4, 44, 60, 60})}};
    Body triangle = curve_node("Triangle", af_files::curves({{-1, af_files::anchors({{40, 2}, {62, 30}, {30, 20}})}}));
    triangle.child("BFFl", "FilD", af_files::solid_fill({0, 0, 1, 1}));
    nodes.emplace_back("PCrv", triangle);
    const Read read = read_nodes(64, 64, nodes);
    ASSERT_EQ(read.error, "");
    // The same outlines written as SVG paths, cubic for cubic.
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
    for (const char* name : {"Ellipse", "Box", "Triangle"}) {
        const Layer* layer = find(read.document.layers(), name);
        ASSERT_NE(layer, nullptr) << name;
        const VectorShapeContent& shape = *layer->vector_shape();
        std::string d;
        for (const PathSubpath& sub : shape.path.subpaths) {
            const auto& a = sub.anchors;
            d += "M" + std::to_string(a[0].x) + "," + std::to_string(a[0].y);
            // Runs one step past the last index so that the wrap-around segment is written too.
            // With four anchors, i = 4 draws from a[3] back to a[0]. Each cubic uses the outgoing
            // handle of its start and the incoming handle of its end.
            for (std::size_t i = 1; i <= a.size(); ++i) {
                const PathAnchor& from = a[i - 1];
                const PathAnchor& to = a[i % a.size()];
                d += " C" + std::to_string(from.out_x) + "," + std::to_string(from.out_y) + " " +
                     std::to_string(to.in_x) + "," + std::to_string(to.in_y) + " " + std::to_string(to.x) + "," +
                     std::to_string(to.y);
            }
            d += " Z";
        }
        // The colour is written without an alpha, which is enough because the three shapes are
        // filled opaquely.
        const RgbColor c = shape.fill.color;
        svg += "<path d='" + d + "' fill='rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
               std::to_string(c.b) + ")'/>";
    }
    svg += "</svg>";
    const Bytes svg_bytes(svg.begin(), svg.end());
    test::write_bytes(folder / "shapes.svg", svg_bytes);
    const test::Rgba expected = test::magick_rgba(test::made_by_command(
        folder, "shapes.png", "rsvg-convert " + test::shell_quoted(folder / "shapes.svg") + " -o %o"));
    ASSERT_EQ(expected.width, 64);
    const PixelBuffer flat = flatten_document_rgba8(read.document);
    const std::vector<std::uint8_t>& ours = flat.const_bytes();
    int far_off = 0;
    int covered = 0;
    // Counts the pixels that are mostly opaque in both pictures, looking at every fourth byte, the
    // alpha. Without this floor of 2000 out of 4096, two blank pictures would pass the comparison
    // below.
    for (std::size_t i = 3; i < ours.size(); i += 4) covered += expected.pixels[i] > 128 && ours[i] > 128 ? 1 : 0;
    EXPECT_GT(covered, 2000);
    // Compares all four channels byte by byte. One badly placed pixel can use up several of the
    // eight allowed bytes.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const int difference = std::abs(int(ours[i]) - int(expected.pixels[i]));
        // Anti-aliased edges differ by the rasterisers' coverage rules only.
        if (difference > 96) ++far_off;
    }
    EXPECT_LE(far_off, 8);
}

// The same records are read once as a closed curve and once as an open one, since closing changes
// what happens to the last anchor. A curve with a lone anchor has no segment to draw and ends as a
// placeholder.
TEST(AffinityVectors, CurveRecordsGiveAnchorsHandlesAndClosedFlags) {
    Bytes closed_records;
    // The third number tells anchors from handles: 1 is a corner anchor, 3 a smooth one and 0 a
    // handle, whose fourth number is 1 for outgoing and 2 for incoming. The sixth point repeats
    // the first to within 0.00005, and the last has a NaN coordinate and must be dropped.
    for (const Bytes& part : {af_files::curve_point(0, 0, 1), af_files::curve_point(4, -3, 0, 1),
                              af_files::curve_point(10, 0, 3), af_files::curve_point(10, 10, 1),
                              af_files::curve_point(5, 12, 0, 2), af_files::curve_point(0.00005, 0, 1),
                              af_files::curve_point(NAN, 3, 1)}) {
        closed_records.insert(closed_records.end(), part.begin(), part.end());
    }
    const Bytes lone = af_files::anchors({{3, 3}});
    Body closed = curve_node("Closed", af_files::curves({{-1, closed_records}}));
    closed.child("BFFl", "FilD", af_files::solid_fill({0, 0, 0, 1}));
    // The first value of each curve is its closed flag, -1 for closed and 0 for open. One record
    // can mix the two, and each subpath has to keep its own flag.
    Body open = curve_node("Open", af_files::curves({{0, closed_records}, {-1, af_files::anchors({{1, 1}, {2, 9}})}}));
    open.child("BFFl", "FilD", af_files::solid_fill({0, 0, 0, 1}));
    Body single = curve_node("Single", af_files::curves({{-1, lone}}));
    single.child("BFFl", "FilD", af_files::solid_fill({0, 0, 0, 1}));
    const Read read = read_nodes(40, 40, {{"PCrv", closed}, {"PCrv", open}, {"PCrv", single}});
    ASSERT_EQ(read.error, "");
    const VectorPath& path = path_of(find(read.document.layers(), "Closed"));
    ASSERT_EQ(path.subpaths.size(), 1u);
    const std::vector<PathAnchor>& anchors = path.subpaths[0].anchors;
    // Of the five anchor records, the NaN one is dropped and the repeat of the start is merged
    // away, which leaves three.
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_TRUE(path.subpaths[0].closed);
    // The outgoing handle follows its anchor in the records, so it belongs to the first anchor and
    // not to the next.
    EXPECT_EQ(anchors[0].out_x, 4);
    EXPECT_EQ(anchors[0].out_y, -3);
    EXPECT_TRUE(anchors[1].smooth);
    // The repeated last anchor goes; the first takes its incoming handle.
    EXPECT_EQ(anchors[0].in_x, 5);
    EXPECT_EQ(anchors[0].in_y, 12);
    const VectorPath& open_path = path_of(find(read.document.layers(), "Open"));
    ASSERT_EQ(open_path.subpaths.size(), 2u);
    EXPECT_FALSE(open_path.subpaths[0].closed);
    // An open curve keeps the anchor that returns to the start, because there is no closing
    // segment to take over its role. Only the NaN record is gone.
    EXPECT_EQ(open_path.subpaths[0].anchors.size(), 4u);
    EXPECT_TRUE(open_path.subpaths[1].closed);
    EXPECT_EQ(read.notices, std::vector<std::string>{"Layer 'Single' is vector content; imported as an empty "
                                                     "placeholder (not rendered)"});
}

// Covers where a shape's paint can come from: its own fill, its own line, or a linked object. It
// also covers how the line's width, alignment and dashes are carried over.
TEST(AffinityVectors, StrokesFillsAndLinkedStyles) {
    const Bytes square = af_files::anchors({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Builds a stroked square without a fill, so the fill kind has to come back as none. The
    // line's geometry and its paint are separate records, and both are needed for a visible
    // stroke.
    const auto stroked = [&](const std::string& name, const Body& line, std::vector<double> xfrm) {
        Body node = curve_node(name, af_files::curves({{-1, square}}));
        if (!xfrm.empty()) node.f64s("Xfrm", xfrm);
        node.child("LILn", "LnSt", line);
        node.child("LIFl", "FilD", af_files::solid_fill({0, 0.5f, 0, 1}));
        return node;
    };
    Body half = curve_node("Half", af_files::curves({{-1, square}}));
    // The fill's alpha has no place in an RGB colour, so it moves to the layer's fill opacity and
    // the colour stays pure white.
    half.child("BFFl", "FilD", af_files::solid_fill({1, 1, 1, 0.5f}));
    Body linked = curve_node("Linked", af_files::curves({{-1, square}}));
    Body link;
    Body second;
    second.child("LILn", "LnSt", af_files::line_style(3));
    second.child("LIFl", "FilD", af_files::solid_fill({0, 0, 1, 1}));
    // The node itself has no paint. The first linked object is empty and has to be passed over for
    // the second, which holds the line and its colour.
    link.children("ILOb", {{"Obj ", Body{}}, {"Obj ", second}});
    linked.child("GLnk", "Link", link);
    Body gradient = curve_node("Gradient", af_files::curves({{-1, square}}));
    gradient.child("BFFl", "FilD", af_files::gradient_fill({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0.5f}}}, 1));
    // The last two nodes but three of the stroked group test the fallbacks: a dashed line without
    // a pattern is drawn solid in silence, while a brush line is drawn solid with a notice. Scaled
    // and Fixed share a matrix that enlarges by 3 and differ only in the flag that lets the line
    // scale.
    const Read read = read_nodes(
        60, 60,
        {{"PCrv", stroked("Scaled", af_files::line_style(2, 0, true), {3, 0, 1, 0, 3, 1})},
         {"PCrv", stroked("Fixed", af_files::line_style(2, 0, false), {3, 0, 1, 0, 3, 1})},
         {"PCrv", stroked("Inside", af_files::line_style(2, 1), {})},
         {"PCrv", stroked("Outside", af_files::line_style(2, 2), {})},
         {"PCrv", stroked("Dashed", af_files::line_style(2, 0, false, 2, {4, 2}, 1), {})},
         {"PCrv", stroked("Plain dashed", af_files::line_style(2, 0, false, 2), {})},
         {"PCrv", stroked("Brush", af_files::line_style(2, 0, false, 3), {})},
         {"PCrv", half},
         {"PCrv", linked},
         {"PCrv", gradient}});
    ASSERT_EQ(read.error, "");
    // Returns a copy of the stroke, so the checks do not hold on to anything inside the document.
    const auto stroke = [&](const std::string& name) { return find(read.document.layers(), name)->vector_shape()->stroke; };
    EXPECT_TRUE(stroke("Scaled").enabled);
    // The width of 2 grows with the shape's enlargement of 3 when the line scales, and stays 2
    // when it does not.
    EXPECT_DOUBLE_EQ(stroke("Scaled").width, 6);
    EXPECT_DOUBLE_EQ(stroke("Fixed").width, 2);
    EXPECT_EQ(stroke("Scaled").alignment, VectorStrokeAlignment::center);
    EXPECT_EQ(stroke("Inside").alignment, VectorStrokeAlignment::inside);
    EXPECT_EQ(stroke("Outside").alignment, VectorStrokeAlignment::outside);
    EXPECT_EQ(stroke("Dashed").dashes, (std::vector<double>{4, 2}));
    EXPECT_DOUBLE_EQ(stroke("Dashed").dash_offset, 1);
    EXPECT_TRUE(stroke("Plain dashed").dashes.empty());
    // A green of 0.5 is 127.5 and rounds up to 128.
    EXPECT_EQ(stroke("Scaled").paint.color, (RgbColor{0, 128, 0}));
    EXPECT_EQ(find(read.document.layers(), "Scaled")->vector_shape()->fill.kind, VectorFillKind::none);
    const Layer* half_layer = find(read.document.layers(), "Half");
    EXPECT_EQ(half_layer->vector_shape()->fill.color, (RgbColor{255, 255, 255}));
    EXPECT_FLOAT_EQ(half_layer->fill_opacity(), 0.5f);
    EXPECT_TRUE(stroke("Linked").enabled);
    EXPECT_DOUBLE_EQ(stroke("Linked").width, 3);
    EXPECT_EQ(stroke("Linked").paint.color, (RgbColor{0, 0, 255}));
    const VectorFill& fill = find(read.document.layers(), "Gradient")->vector_shape()->fill;
    EXPECT_EQ(fill.kind, VectorFillKind::gradient);
    EXPECT_EQ(fill.gradient.type, LayerStyleGradientType::radial);
    // The alpha of each colour stop becomes an alpha stop of its own, so two colours give two
    // entries.
    ASSERT_EQ(fill.gradient.definition.alpha_stops.size(), 2u);
    EXPECT_FLOAT_EQ(fill.gradient.definition.alpha_stops[1].opacity, 0.5f);
    EXPECT_EQ(read.notices, std::vector<std::string>{"Layer 'Brush': Affinity brush-textured stroke approximated as "
                                                     "a solid stroke"});
}

// Outlines attached under AdCh clip the layer instead of painting, so they need no fill. A mask
// that cannot be read is dropped with a notice and the layer stays; of several masks the first one
// wins.
TEST(AffinityVectors, MaskChildrenBecomeVectorMasks) {
    const Bytes triangle = af_files::anchors({{0, 0}, {20, 0}, {0, 20}});
    const auto masked = [&](const std::string& name, const std::vector<std::pair<std::string, Body>>& attached) {
        Body node = curve_node(name, af_files::curves({{-1, af_files::anchors({{0, 0}, {30, 0}, {30, 30}, {0, 30}})}}));
        node.child("BFFl", "FilD", af_files::solid_fill({1, 0, 0, 1}));
        node.children("AdCh", attached);
        return node;
    };
    Body deep = curve_node("Deep", af_files::curves({{-1, triangle}}));
    // Each pass wraps the outline in one more group. After seventeen the reader gives up on the
    // mask rather than going on down.
    for (int level = 0; level < 17; ++level) deep = Body{}.children("Chld", {{"Grup", deep}});
    Body shape_mask;
    shape_mask.child("Shpe", "ShpE", Body{}).f64s("ShpB", {0, 0, 10, 10});
    const Read read = read_nodes(40, 40,
                                 {{"PCrv", masked("Masked", {{"PCrv", curve_node("Outline", af_files::curves(
                                                                                     {{-1, triangle}}))}})},
                                  {"PCrv", masked("Too deep", {{"Grup", deep}})},
                                  {"PCrv", masked("Two", {{"ShpN", shape_mask}, {"ShpN", shape_mask}})}});
    ASSERT_EQ(read.error, "");
    const Layer* layer = find(read.document.layers(), "Masked");
    ASSERT_NE(layer->vector_mask(), nullptr);
    EXPECT_EQ(layer->vector_mask()->path.subpaths.size(), 1u);
    // The mask is stored twice, as a path to edit and as a raster to render with, and both must be
    // filled in.
    EXPECT_FALSE(layer->vector_mask()->raster.empty());
    EXPECT_EQ(find(read.document.layers(), "Too deep")->vector_mask(), nullptr);
    EXPECT_NE(find(read.document.layers(), "Two")->vector_mask(), nullptr);
    EXPECT_EQ(read.notices, (std::vector<std::string>{
                                "Layer 'Too deep': a vector mask could not be imported and was dropped",
                                "Layer 'Two': has more than one vector mask; only the first was imported"}));
}

// The shape's child is a group, so the shape becomes a group itself, masked to its outline, with
// the painted shape at the bottom and the former children above it.
TEST(AffinityVectors, AShapeHoldingGroupsBecomesAGroupClippedToItsOutline) {
    Body inner = curve_node("Inner", af_files::curves({{-1, af_files::anchors({{0, 0}, {40, 0}, {40, 40}, {0, 40}})}}));
    inner.child("BFFl", "FilD", af_files::solid_fill({0, 0, 1, 1}));
    Body holder = shape_node("Holder", "ShNR", Body{}, {10, 10, 30, 30});
    holder.f64("Opac", 0.5);
    holder.children("Chld", {{"Grup", Body{}.str("Desc", "Inside").children("Chld", {{"PCrv", inner}})}});
    const Read read = read_nodes(40, 40, {{"ShpN", holder}});
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.document.layers().size(), 1u);
    const Layer& group = read.document.layers()[0];
    EXPECT_EQ(group.kind(), LayerKind::group);
    EXPECT_EQ(group.name(), "Holder");
    // The opacity moves to the new group and the shape inside goes back to 1. Left on both, it
    // would apply twice to the shape, as 0.25.
    EXPECT_FLOAT_EQ(group.opacity(), 0.5f);
    ASSERT_TRUE(group.mask());
    EXPECT_EQ(group.mask()->bounds, (Rect{10, 10, 20, 20}));
    // Black outside the rectangle, so whatever reaches beyond the outline is hidden, as with
    // Inner, which is 40 pixels wide under a mask of 20.
    EXPECT_EQ(group.mask()->default_color, 0);
    EXPECT_EQ(group.vector_mask(), nullptr);
    ASSERT_EQ(group.children().size(), 2u);
    EXPECT_FLOAT_EQ(group.children()[0].opacity(), 1.0f);
    EXPECT_NE(group.children()[0].vector_shape(), nullptr);
    EXPECT_EQ(group.children()[1].name(), "Inside");
    // The group's mask already does the clipping, so the child must not be marked as clipped to
    // the shape as well.
    EXPECT_FALSE(group.children()[1].clipped());
}

// A text node: blocks of (text, runs), each run (end, font family, weight, size, rgba).
struct RunSpec {
    // Offset in the block's text where the run stops, counted from the block's start and not a
    // length. -1 leaves the key out, and the run then covers the block to its end.
    int end = -1;
    std::string family = "Inter";
    int weight = 400;
    double size = 20;
    std::vector<float> rgba = {0, 0, 0, 1};
    std::int32_t feature = 0;  // an OpenType feature switched on in the run
};

// Assembles the nested records of a text layer: a story of blocks, each with its characters, its
// style runs and, when given, its paragraph runs. The same paragraphs are attached to every block.
// frame is left, top, right, bottom, and xfrm is a 2 x 3 matrix in row order.
Body text_node(const std::string& name, const std::vector<std::pair<std::string, std::vector<RunSpec>>>& blocks,
               std::vector<double> frame = {0, 0, 100, 40}, std::vector<double> xfrm = {},
               std::vector<std::pair<int, int>> paragraphs = {}) {
    std::vector<std::pair<std::string, Body>> block_list;
    for (const auto& [text, runs] : blocks) {
        Body block;
        block.child("Glyp", "Glyp", Body{}.str("Utf8", text));
        std::vector<std::pair<std::string, Body>> run_list;
        for (const RunSpec& run : runs) {
            Body font;
            font.str("Famy", run.family).i32("Wegt", run.weight);
            Body fill;
            fill.child("FDeF", "FilS", Body{}.child("Colr", "RGBA", af_files::colour(run.rgba)));
            Body item;
            item.child("DFnt", "DFnt", font);
            item.f64s("Doub", {run.size});
            std::vector<std::pair<std::string, Body>> objects{{"FilO", fill}};
            // A feature of 0 means none, and the OtAt record is then left out instead of being
            // written empty.
            if (run.feature != 0) {
                Body setting;
                setting.i32("Feat", run.feature).i32("Valu", 1);
                objects.emplace_back("OtAt", Body{}.children("Setn", {{"OtSt", setting}}));
            }
            item.children("Objs", objects);
            Body entry;
            if (run.end >= 0) entry.i32("Indx", run.end);
            entry.child("Item", "ChAt", item);
            run_list.emplace_back("Run ", entry);
        }
        block.child("GAtt", "GAtt", Body{}.children("Runs", run_list));
        std::vector<std::pair<std::string, Body>> paragraph_list;
        // Each pair is the end offset and the alignment. The alignment is the first value of Ints,
        // written as a double like the list it sits in.
        for (const auto& [end, align] : paragraphs) {
            Body item;
            item.f64s("Ints", {double(align)});
            item.f64s("Doub", {0, 0, 4, 2, 10, 6, 8});
            Body entry;
            entry.i32("Indx", end);
            entry.child("Item", "PaAt", item);
            paragraph_list.emplace_back("Run ", entry);
        }
        if (!paragraph_list.empty()) block.child("PAtt", "PAtt", Body{}.children("Runs", paragraph_list));
        block_list.emplace_back("Blok", block);
    }
    Body node;
    node.str("Desc", name);
    node.child("StSt", "StSt", Body{}.children("Blok", block_list));
    // ArtV comes back as the text_ascent key, so the 8 here is the 8.000000 expected further down.
    node.child("TxtH", "TxtH", Body{}.f64s("FrmB", frame).f64("ArtV", 8));
    if (!xfrm.empty()) node.f64s("Xfrm", xfrm);
    return node;
}

// Reads the stored runs back with the parser that belongs to the key, so the tests compare runs
// and not their text form. It needs both keys: at() throws when a layer has no text.
std::vector<psd::PsdTextStyleRun> runs_of(const Layer& layer) {
    return psd::parse_velmor_text_runs_metadata(layer.metadata().at("velmor.text.runs"),
                                                layer.metadata().at("velmor.text"), psd::PsdTextStyleRun{});
}

// One document with nine text layers, TxtF for text in a frame and TxtA for the rest. The text is
// not drawn here: the reader leaves metadata for a later rendering step, so most checks are on
// keys.
TEST(AffinityText, BlocksAndRunsBecomeTextLayerKeys) {
    const double turn = 30 * std::numbers::pi / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    // One degree is small enough to pass without the rotation notice, while 30 degrees is reported
    // for framed text.
    const double small = 1 * std::numbers::pi / 180;
    const Read read = read_nodes(
        300, 200,
        {{"TxtF", text_node("Lines", {{"Hello", {RunSpec{}}}, {"World", {RunSpec{}}}}, {0, 0, 100, 40}, {},
                            {{5, 1}})},
         {"TxtA", text_node("Weights", {{"abcdef", {RunSpec{3, "Inter", 600}, RunSpec{6, "Inter", 599}}}})},
         {"TxtA", text_node("Huge", {{"Big", {RunSpec{-1, "Inter", 400, 5000, {1, 0, 0, 0.5f}}}}})},
         {"TxtF", text_node("Turned", {{"Tilt", {RunSpec{}}}}, {0, 0, 100, 40}, {c, -s, 50, s, c, 20})},
         {"TxtF", text_node("Nudged", {{"Tilt", {RunSpec{}}}}, {0, 0, 100, 40},
                            {std::cos(small), -std::sin(small), 50, std::sin(small), std::cos(small), 20})},
         {"TxtA", text_node("Point", {{"Tilt", {RunSpec{}}}}, {0, 0, 100, 40}, {c, -s, 50, s, c, 20})},
         {"TxtA", text_node("Blank", {{" \n\t", {RunSpec{}}}})},
         {"TxtA", text_node("Shout", {{"ab\xC3\xA0\xC3\xBE\xC3\x9F\xC3\xB7\xC3\xBFz", {RunSpec{8, "Inter", 400, 20,
                                                                                       {0, 0, 0, 1}, 1128353793}}}})},
         {"TxtA", text_node("Small", {{"caps", {RunSpec{-1, "Inter", 400, 20, {0, 0, 0, 1},
                                                        static_cast<std::int32_t>(af::tag("smcp"))}}}})}});
    ASSERT_EQ(read.error, "");
    const Layer* lines = find(read.document.layers(), "Lines");
    ASSERT_NE(lines, nullptr);
    // Blocks are joined by a line feed, which counts as a character when the run offsets are
    // worked out: 5 + 1 + 5 = 11.
    EXPECT_EQ(lines->metadata().at("velmor.text"), "Hello\nWorld");
    EXPECT_EQ(lines->metadata().at("velmor.text.flow"), "box");
    EXPECT_EQ(lines->metadata().at("velmor.text.box_width"), "100");
    EXPECT_EQ(lines->metadata().at("velmor.text.font"), "Inter");
    EXPECT_EQ(lines->metadata().at("velmor.af.pending_text_render"), "1");
    EXPECT_EQ(lines->metadata().at("velmor.af.text_frame"), "0.000000 0.000000 100.000000 40.000000");
    EXPECT_EQ(lines->metadata().at("velmor.af.text_align"), "1");
    // One run over both blocks and the line feed between them: 11 units.
    const std::vector<psd::PsdTextStyleRun> merged = runs_of(*lines);
    // Both blocks have the same style, so their runs are merged into one that also covers the line
    // feed.
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].start, 0);
    EXPECT_EQ(merged[0].length, 11);
    EXPECT_TRUE(lines->pixels().empty());

    const Layer* weights = find(read.document.layers(), "Weights");
    const std::vector<psd::PsdTextStyleRun> bold = runs_of(*weights);
    ASSERT_EQ(bold.size(), 2u);
    // Weights from 600 up count as bold; 599 does not. The layer-wide bold key agrees with the
    // first run.
    EXPECT_TRUE(bold[0].faux_bold);
    EXPECT_FALSE(bold[1].faux_bold);
    EXPECT_EQ(weights->metadata().at("velmor.text.bold"), "true");
    // The flow key marks boxed text, so text without a frame must not have it at all.
    EXPECT_EQ(weights->metadata().count("velmor.text.flow"), 0u);
    EXPECT_EQ(weights->metadata().at("velmor.af.text_ascent"), "8.000000");

    const Layer* huge = find(read.document.layers(), "Huge");
    // A size of 5000 is lowered to the limit of 4000. The colour key has no alpha, so the run's
    // 0.5 becomes the layer's opacity.
    EXPECT_EQ(huge->metadata().at("velmor.text.size"), "4000");
    EXPECT_EQ(huge->metadata().at("velmor.text.color"), "#ff0000");
    EXPECT_FLOAT_EQ(huge->opacity(), 0.5f);

    const Layer* turned = find(read.document.layers(), "Turned");
    // Framed text is drawn upright, so no matrix is kept and a notice says so. The same matrix on
    // unframed text is kept under this key, without a notice.
    EXPECT_EQ(turned->metadata().count("velmor.af.text_xfrm"), 0u);
    const Layer* point = find(read.document.layers(), "Point");
    EXPECT_EQ(point->metadata().count("velmor.af.text_xfrm"), 1u);
    EXPECT_EQ(point->metadata().at("velmor.af.text_frame"), "0.000000 0.000000 100.000000 40.000000");
    // The frame's lower left corner lies 40 down, and one degree shifts it left by 40 x sin 1° =
    // 0.7, from 50 to 49.3, which rounds down to 49.
    EXPECT_EQ(find(read.document.layers(), "Nudged")->bounds().x, 49);

    // All capitals reach a to z and à to þ, not ß, ÷ or ÿ; the tail after the run keeps the mode.
    EXPECT_EQ(find(read.document.layers(), "Shout")->metadata().at("velmor.text"),
              "AB\xC3\x80\xC3\x9E\xC3\x9F\xC3\xB7\xC3\xBFZ");
    // Small capitals cannot be had by changing the letters, so the text stays as typed and the
    // loss is reported.
    EXPECT_EQ(find(read.document.layers(), "Small")->metadata().at("velmor.text"), "caps");
    EXPECT_EQ(read.notices, (std::vector<std::string>{
                                "Layer 'Turned': text rotation/shear is approximated (rendered axis-aligned)",
                                "Layer 'Blank' is text content; imported as an empty placeholder (not rendered)",
                                "Layer 'Small': small/petite caps text style is not supported; rendered as typed"}));
}

}  // namespace
}  // namespace velmor
