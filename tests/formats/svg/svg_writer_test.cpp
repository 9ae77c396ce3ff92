// The SVG writer's entry and its bookkeeping: the refusal of an empty canvas,
// element ids made from layer names, the raster road's image geometry and
// what the save path is told would be baked.

#include "formats/svg/svg_reader.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/own_codec_test_support.h"
#include "support/layer_fixtures.h"
#include "core/model/pattern_store.h"
#include "core/process/atomic_file.h"
#include "core/process/work_cancel.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/vector_content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::svg {
namespace {

// Builds small documents in memory, exports them through DocumentIo::write and searches the SVG
// text for exact fragments. The layer helpers supply pixel layers, plain paths, live shapes and
// masks, and some tests also compare the warnings and the list from baked_content. Generated ids
// depend on the order in which layers are added, so reordering them changes the expected text. Two
// tests pull an embedded PNG out of the text and decode it with outside tools. The last test goes
// through write_file instead, comparing the file with the in-memory text and then making two
// writes fail over it.
std::string text_of(const Document& document, std::vector<std::string>* warnings = nullptr) {
    const std::vector<std::uint8_t> bytes = DocumentIo::write(document, warnings);
    return {bytes.begin(), bytes.end()};
}

Layer opaque_layer(std::uint64_t id, const std::string& name, Rect rect) {
    PixelBuffer pixels(rect.width, rect.height, PixelFormat::rgba8());
    // Fills all four channels, alpha included, so the layer has something to draw and is not
    // dropped as empty.
    for (std::uint8_t& byte : pixels.data()) {
        byte = 200;
    }
    Layer layer = test::placed_layer(id, std::move(pixels), rect.x, rect.y);
    layer.set_name(name);
    return layer;
}

TEST(SvgWriter, ACanvasWithoutAreaIsRefusedAndBakesNothing) {
    // One zero side is enough to leave no area, even with a height of 100.
    Document document(0, 100, PixelFormat::rgba8());
    // A layer with pixels, so both results below come from the canvas and not from a lack of
    // content. On a normal canvas baked_content would list it.
    document.add_layer(opaque_layer(1, "a", {0, 0, 1, 1}));
    try {
        (void)DocumentIo::write(document, nullptr);
        // Reached only when write did not throw.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot export an empty document as SVG");
    }
    EXPECT_TRUE(DocumentIo::baked_content(document).empty());
}

TEST(SvgWriter, ElementIdsComeFromLayerNamesAndStayUnique) {
    Document document(40, 20, PixelFormat::rgba8());
    // The second "a" takes "a_2", which pushes the layer really named "a_2" on to "a_2_2". Leading
    // dots are dropped, other unusable characters become underscores, and a name that is empty or
    // starts with a digit gets the prefix "layer-". "clip1" is given a suffix although no other
    // layer has that name, while "pattern" and "mask" stay as they are.
    const char* names[] = {"a", "a", "a_2", "..x", "!!", "", "3D", "clip1", "pattern", "mask"};
    std::uint64_t id = 1;
    for (const char* name : names) {
        document.add_layer(opaque_layer(id++, name, {10, 5, 10, 3}));
    }
    const std::string text = text_of(document);
    std::vector<std::string> ids;
    for (std::size_t at = text.find("<image id=\""); at != std::string::npos; at = text.find("<image id=\"", at + 1)) {
        // Eleven is the length of the searched text, so start is the first character of the id.
        const std::size_t start = at + 11;
        ids.push_back(text.substr(start, text.find('"', start) - start));
    }
    // The ids are collected in file order, so this also checks that elements follow the order of
    // the layers.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "a_2", "a_2_2", "x", "__", "layer-", "layer-3D", "clip1_2",
                                             "pattern", "mask"}));
    // Position and size are those of the layer's own rectangle, not of the 40 by 20 canvas.
    EXPECT_NE(text.find("x=\"10\" y=\"5\" width=\"10\" height=\"3\" href=\"data:image/png;base64,"),
              std::string::npos);
}

TEST(SvgWriter, ImagesCarryTheirLayersStyleAndEmptyLayersWriteNothing) {
    Document document(20, 20, PixelFormat::rgba8());
    Layer hidden = opaque_layer(1, "Hidden", {0, 0, 4, 4});
    // A hidden layer is still exported and only marked as not displayed, so it is not lost from
    // the file.
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    document.add_layer(test::placed_layer(2, PixelBuffer(4, 4, PixelFormat::rgba8())));  // fully transparent
    Layer faint = opaque_layer(3, "Faint", {5, 5, 4, 4});
    faint.set_opacity(0.4f);
    faint.set_blend_mode(BlendMode::multiply);
    document.add_layer(std::move(faint));
    const std::string text = text_of(document);
    EXPECT_NE(text.find("<image id=\"Hidden\""), std::string::npos);
    EXPECT_NE(text.find("style=\"display:none;\"/>"), std::string::npos);
    EXPECT_EQ(text.find("id=\"layer\""), std::string::npos);
    // The float 0.4f written as a double with fifteen digits would read 0.400000005960464, so the
    // opacity has to be shortened before it is written.
    EXPECT_NE(text.find("style=\"opacity:0.4;mix-blend-mode:multiply;\"/>"), std::string::npos);
    // The same base64 text after both references.
    const std::size_t first = text.find("href=\"data:image/png;base64,");
    // Searching on from the first reference finds the xlink:href twin in the same image element.
    const std::size_t second = text.find("xlink:href=\"data:image/png;base64,", first);
    // 28 and 34 are the lengths of the two searched texts. The second is longer by "xlink:".
    const std::size_t a = first + 28;
    const std::size_t b = second + 34;
    EXPECT_EQ(text.substr(a, text.find('"', a) - a), text.substr(b, text.find('"', b) - b));
}

TEST(SvgWriter, BlendModesSvgCannotExpressMergeTheLayersBelow) {
    Document document(20, 20, PixelFormat::rgba8());
    document.add_layer(opaque_layer(1, "One", {0, 0, 4, 4}));
    Layer burn = opaque_layer(2, "Burn", {2, 2, 4, 4});
    // CSS has no mix-blend-mode for linear burn. The layer and all below it are flattened into one
    // image, while the layer above stays an element of its own.
    burn.set_blend_mode(BlendMode::linear_burn);
    document.add_layer(std::move(burn));
    document.add_layer(opaque_layer(3, "Above", {10, 10, 4, 4}));
    // An entry already in the list must survive, so the writer has to append and not clear.
    std::vector<std::string> warnings{"earlier"};
    const std::string text = text_of(document, &warnings);
    EXPECT_NE(text.find("<image id=\"Merged\""), std::string::npos);
    EXPECT_NE(text.find("<image id=\"Above\""), std::string::npos);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "earlier",
                  "Merged into one flattened image for SVG export (adjustment layers or unsupported blend modes): "
                  "One, Burn"}));
    // The list goes by the document's own layers, not by the merged image. "One" is therefore
    // still a pixel layer of its own, and only "Burn" is named for its blend mode.
    const std::vector<BakedContent> baked = DocumentIo::baked_content(document);
    // Stops here on a wrong size, since the lines below index the list.
    ASSERT_EQ(baked.size(), 3u);
    EXPECT_EQ(baked[0].kind, BakedContentKind::pixel_layer);
    EXPECT_EQ(baked[1].kind, BakedContentKind::blend_mode);
    EXPECT_EQ(baked[1].layer_name, "Burn");
    EXPECT_EQ(baked[2].kind, BakedContentKind::pixel_layer);

    Layer& top = document.layers().back();
    top.set_blend_mode(BlendMode::multiply);
    // With multiply on both upper layers every mode can be written in CSS, so exporting the same
    // document again merges nothing.
    document.layers()[1].set_blend_mode(BlendMode::multiply);
    EXPECT_EQ(text_of(document).find("Merged"), std::string::npos);
}

}  // namespace
}  // namespace velmor::svg

namespace velmor::svg {
namespace {

// Makes a vector layer holding a square from (10, 10) to (50, 50), whose centre (30, 30) shows up
// in the expected gradient. With whole_canvas the path stays empty and the fill spans the
// document.
Layer shape_layer(std::uint64_t id, const std::string& name, VectorFill fill, bool whole_canvas = false) {
    Layer layer(id, name, LayerKind::vector);
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    if (!whole_canvas) {
        PathSubpath square;
        for (const auto& [x, y] : {std::pair{10.0, 10.0}, {50.0, 10.0}, {50.0, 50.0}, {10.0, 50.0}}) {
            // All three points of the anchor coincide, so the edges are straight.
            square.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
        }
        content.path.subpaths.push_back(square);
    }
    content.fill = std::move(fill);
    layer.set_vector_shape(std::move(content));
    return layer;
}

// Returns what lies between the first occurrence of before and the next end character. Without an
// end character the count is huge and substr cuts it to the rest of the text.
std::string between(const std::string& text, const std::string& before, char end) {
    const std::size_t at = text.find(before);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + before.size();
    return text.substr(start, text.find(end, start) - start);
}

TEST(SvgWriter, GradientsAreWrittenInDocumentCoordinatesWithTheirStops) {
    Document document(200, 100, PixelFormat::rgba8());
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    fill.gradient.type = LayerStyleGradientType::linear;
    // An angle of 0 runs from left to right. On a canvas of 200 by 100 that is the line from (0,
    // 50) to (200, 50).
    fill.gradient.angle_degrees = 0.0f;
    fill.gradient.definition.smoothness = 0;
    fill.gradient.definition.color_stops = {GradientColorStop{}, GradientColorStop{}};
    fill.gradient.definition.color_stops[0].color = RgbColor{255, 0, 0};
    // Stored as a float and written with fifteen digits, which is why the expected offset is
    // 0.300000011920929.
    fill.gradient.definition.color_stops[1].location = 0.3f;
    fill.gradient.definition.color_stops[1].color = RgbColor{0, 0, 255};
    // Opacity falls from 1 to 0.5 over the full length, but the last colour stop is at 0.3. SVG
    // keeps colour and opacity in one stop, so a further stop is needed at 1 that repeats the blue
    // with opacity 0.5.
    fill.gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 0.5f, 0.5f}};
    document.add_layer(shape_layer(1, "Ramp", fill, true));
    fill.gradient.type = LayerStyleGradientType::radial;
    // The layer is named like the id the second gradient will take, to provoke a clash.
    document.add_layer(shape_layer(2, "grad2", fill));
    const std::string text = text_of(document);
    EXPECT_NE(text.find("<linearGradient id=\"grad1\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"50\" x2=\"200\" "
                        "y2=\"50\"><stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"0.300000011920929\" "
                        "stop-color=\"#0000ff\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<stop offset=\"1\" stop-color=\"#0000ff\" stop-opacity=\"0.5\"/></linearGradient>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("id=\"Ramp\" fill=\"url(#grad1)\""), std::string::npos) << text;
    EXPECT_NE(text.find("<radialGradient id=\"grad2\" gradientUnits=\"userSpaceOnUse\" cx=\"30\" cy=\"30\""),
              std::string::npos)
        << text;
    // The gradient keeps "grad2" and the layer moves to "grad2_2". Were both to share the id, the
    // fill reference would be ambiguous.
    EXPECT_NE(text.find("id=\"grad2_2\" fill=\"url(#grad2)\""), std::string::npos) << text;
}

TEST(SvgWriter, PatternTilesAreEmbeddedOnceAndMissingTilesTurnGray) {
    Document document(100, 100, PixelFormat::rgba8());
    // Noise makes nearly every pixel differ, so swapped channels or shifted rows show up when the
    // PNG is compared at the end.
    PatternResource tile{"tile-1", "Tile", test::noise_rgba8(64, 32, 7), 1};
    document.metadata().pattern_store.adopt(tile);
    // A tile read from a PSD file is RGB and embeds opaque.
    PixelBuffer rgb(2, 1, PixelFormat::rgb8());
    rgb.data()[0] = 9;
    document.metadata().pattern_store.adopt(PatternResource{"rgb", "RGB", rgb, 0});
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = "tile-1";
    // Half of 64 by 32 gives the pattern cell of 32 by 16 expected below.
    fill.pattern_scale = 0.5;
    fill.pattern_offset_x = 10.0;
    // Written as rotate(-30), because a positive angle in SVG turns clockwise on its downward y
    // axis.
    fill.pattern_angle = 30.0;
    fill.pattern_linked = false;
    document.add_layer(shape_layer(1, "One", fill));
    // An identical fill on a second layer still gets a pattern element of its own, "pat2".
    document.add_layer(shape_layer(2, "Two", fill));
    VectorFill missing = fill;
    // No tile with this id was put in the store.
    missing.pattern_id = "gone";
    document.add_layer(shape_layer(3, "Gone", missing));
    document.add_layer(shape_layer(4, "Gone again", missing));
    VectorFill opaque = fill;
    opaque.pattern_id = "rgb";
    // With no turn, no offset and full scale there is nothing to transform, so the pattern element
    // is expected to carry no patternTransform.
    opaque.pattern_angle = 0.0;
    opaque.pattern_offset_x = 0.0;
    opaque.pattern_scale = 1.0;
    document.add_layer(shape_layer(5, "Opaque", opaque));
    std::vector<std::string> warnings;
    const std::string text = text_of(document, &warnings);
    EXPECT_NE(text.find("<pattern id=\"pat1\" patternUnits=\"userSpaceOnUse\" width=\"32\" height=\"16\" "
                        "patternTransform=\"translate(10 0) rotate(-30)\"><image width=\"32\" height=\"16\" href=\""),
              std::string::npos)
        << text.substr(0, 600);
    EXPECT_NE(text.find("<pattern id=\"pat2\""), std::string::npos);
    EXPECT_NE(text.find("id=\"Gone\" fill=\"#808080\""), std::string::npos);
    // Two layers lack their tile but the warning appears once. They use up no pattern number
    // either, since the next tile is "pat3".
    EXPECT_EQ(warnings, std::vector<std::string>{"A pattern fill's tile was missing and exported as gray"});
    EXPECT_NE(text.find("<pattern id=\"pat3\" patternUnits=\"userSpaceOnUse\" width=\"2\" height=\"1\"><image"),
              std::string::npos);

    // The embedded PNG is the tile, as ImageMagick decodes it.
    const std::string uri = between(text, "<image width=\"32\" height=\"16\" href=\"data:image/png;base64,", '"');
    // An empty text would mean the image was not found, and decoding it would only hide that.
    ASSERT_FALSE(uri.empty());
    const test::ScratchFolder folder("velmor-svg-writer-pattern");
    test::write_bytes(folder / "tile.b64", test::Bytes(uri.begin(), uri.end()));
    test::run_command("base64 -d " + test::shell_quoted(folder / "tile.b64") + " > " +
                      test::shell_quoted(folder / "tile.png"));
    // The PNG keeps the full 64 by 32 pixels. Only the size it is drawn at is halved.
    EXPECT_EQ(test::magick_rgba(folder / "tile.png"), test::rgba_of(tile.pixels));
}

}  // namespace
}  // namespace velmor::svg

namespace velmor::svg {
namespace {

// Builds the path from the shape's parameters and stores both, so the two agree unless a test
// changes one of them.
Layer live_shape_layer(std::uint64_t id, const std::string& name, const LiveShapeParams& shape, VectorFill fill,
                       bool stroke = false) {
    Layer layer(id, name, LayerKind::vector);
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    content.path.subpaths = generate_live_shape_subpaths(shape);
    content.live_shapes = {shape};
    content.fill = std::move(fill);
    content.stroke.enabled = stroke;
    // Matters only when the stroke is on: the shape is then drawn as an outline with fill="none".
    // With the stroke off the fill is still written.
    content.stroke.fill_enabled = false;
    content.stroke.width = 2.0;
    // Four is also SVG's default miter limit, so the expected stroke has no stroke-miterlimit
    // attribute.
    content.stroke.miter_limit = 4.0;
    layer.set_vector_shape(std::move(content));
    return layer;
}

VectorFill solid(RgbColor color) {
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = color;
    return fill;
}

// Takes edges, not a size: 10, 20, 110, 70 is a box 100 wide and 50 high. Radii left out are zero.
LiveShapeParams box_shape(LiveShapeKind kind, double l, double t, double r, double b,
                          std::array<double, 4> radii = {}) {
    LiveShapeParams shape;
    shape.kind = kind;
    shape.left = l;
    shape.top = t;
    shape.right = r;
    shape.bottom = b;
    shape.corner_radii = radii;
    return shape;
}

// The element line the writer makes of one live shape layer, or "" when the
// layer is written another way.
std::string live_line(const Layer& layer) {
    Document document(200, 100, PixelFormat::rgba8());
    document.add_layer(layer);
    const std::string text = text_of(document);
    // The two leading spaces tie the match to an element indented as a layer at the top level, so
    // a rect written inside another element on the same line is not taken for it.
    for (const char* start : {"  <rect", "  <ellipse", "  <line"}) {
        if (const std::size_t at = text.find(start); at != std::string::npos) {
            return text.substr(at, text.find('\n', at) - at);
        }
    }
    return {};
}

TEST(SvgWriter, LiveShapesAreWrittenAsTheirBasicElements) {
    LiveShapeParams line;
    line.kind = LiveShapeKind::line;
    line.line_start = {0, 0};
    line.line_end = {100, 50};
    line.line_weight = 4;
    LiveShapeParams arrow = line;
    arrow.arrow_end = true;
    const RgbColor blue{0, 0, 255};
    // A rectangle turned a quarter about its centre keeps its box and the turn.
    LiveShapeParams turned = box_shape(LiveShapeKind::rectangle, 10, 20, 110, 70);
    // Maps x to 105 - y and y to x - 15. The centre (60, 45) stays in place and the corner (10,
    // 20) goes to (85, -5).
    turned.transform = {0.0, 1.0, -1.0, 0.0, 105.0, -15.0};
    Layer turned_layer = live_shape_layer(1, "T", turned, solid(blue));
    {
        VectorShapeContent content = *turned_layer.vector_shape();
        // The outline as it lies after the turn, 50 wide and 100 high. The live shape still holds
        // the unturned box, so a plain rect made from its edges would be wrong.
        content.path.subpaths = generate_live_shape_subpaths(box_shape(LiveShapeKind::rectangle, 35, -5, 85, 95));
        turned_layer.set_vector_shape(std::move(content));
    }
    struct Case {
        const char* what;
        Layer layer;
        std::string line;  // empty: not a basic element
    };
    // A line has no area, so its fill colour becomes the stroke and its weight the stroke width.
    // Radii that differ by 0.00005 count as equal and give one rx, whereas 5 against 6 cannot be
    // told by a basic element. An empty expectation stands for shapes that need some other form.
    const std::vector<Case> cases = {
        {"line", live_shape_layer(1, "Line 1", line, solid(blue)),
         R"x(  <line x1="0" y1="0" x2="100" y2="50" stroke="#0000ff" stroke-width="4" stroke-linecap="butt" )x"
         R"x(fill="none" id="Line_1"/>)x"},
        {"line with an arrowhead", live_shape_layer(1, "Arrow", arrow, solid(blue)), ""},
        {"line with its content stroke", live_shape_layer(1, "Stroked", line, solid(blue), true), ""},
        {"ellipse", live_shape_layer(1, "E", box_shape(LiveShapeKind::ellipse, 10, 20, 110, 70), solid(blue)),
         R"x(  <ellipse cx="60" cy="45" rx="50" ry="25" id="E" fill="#0000ff"/>)x"},
        {"rectangle ignores radii",
         live_shape_layer(1, "R", box_shape(LiveShapeKind::rectangle, 10, 20, 110, 70, {5, 6, 7, 8}), solid(blue)),
         R"x(  <rect x="10" y="20" width="100" height="50" id="R" fill="#0000ff"/>)x"},
        {"rounded, nearly equal radii",
         live_shape_layer(1, "R",
                          box_shape(LiveShapeKind::rounded_rectangle, 10, 20, 110, 70, {5, 5, 5, 5.00005}),
                          solid(blue)),
         R"x(  <rect x="10" y="20" width="100" height="50" rx="5" id="R" fill="#0000ff"/>)x"},
        {"rounded, zero radii",
         live_shape_layer(1, "R", box_shape(LiveShapeKind::rounded_rectangle, 10, 20, 110, 70), solid(blue)),
         R"x(  <rect x="10" y="20" width="100" height="50" id="R" fill="#0000ff"/>)x"},
        {"rounded, unequal radii",
         live_shape_layer(1, "R", box_shape(LiveShapeKind::rounded_rectangle, 10, 20, 110, 70, {5, 5, 5, 6}),
                          solid(blue)),
         ""},
        {"stroke without fill",
         live_shape_layer(1, "S", box_shape(LiveShapeKind::rectangle, 10, 20, 110, 70), solid(blue), true),
         R"x(  <rect x="10" y="20" width="100" height="50" id="S" fill="none" stroke="#000000" stroke-width="2" )x"
         R"x(stroke-linecap="butt" stroke-linejoin="miter"/>)x"},
        {"turned by its kept transform", turned_layer, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(live_line(c.layer), c.line) << c.what;
    }

    // Two live shapes, or a subpath of another shape group: a path.
    const auto changed = [&](const std::function<void(VectorShapeContent&)>& change) {
        // Starts from a rectangle the table shows becoming a rect, so an empty result can only
        // come from the one change applied to it.
        Layer layer = live_shape_layer(1, "R", box_shape(LiveShapeKind::rectangle, 10, 20, 110, 70), solid(blue));
        VectorShapeContent content = *layer.vector_shape();
        change(content);
        layer.set_vector_shape(std::move(content));
        return layer;
    };
    // One basic element can stand for only one shape.
    EXPECT_EQ(live_line(changed([](VectorShapeContent& c) { c.live_shapes.push_back(c.live_shapes.front()); })), "");
    // Seven differs from the group the generator gave this subpath, so the path no longer belongs
    // wholly to the live shape.
    EXPECT_EQ(live_line(changed([](VectorShapeContent& c) { c.path.subpaths.back().shape_group = 7; })), "");

    // A hidden layer keeps its element and says so in its style.
    Layer hidden = live_shape_layer(1, "H", box_shape(LiveShapeKind::ellipse, 10, 20, 110, 70), solid(blue));
    hidden.set_visible(false);
    EXPECT_EQ(live_line(hidden), R"x(  <ellipse cx="60" cy="45" rx="50" ry="25" id="H" fill="#0000ff" style="display:none;"/>)x");
}

// Makes a mask of one even gray. value holds inside the bounds and default_color everywhere
// outside them.
LayerMask gray_mask(Rect bounds, std::uint8_t value, std::uint8_t default_color) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    for (std::uint8_t& byte : mask.pixels.data()) {
        byte = value;
    }
    mask.default_color = default_color;
    return mask;
}

TEST(SvgWriter, LayerMasksOfShapesAndGroupsAreWrittenAsSvgMasks) {
    Document document(40, 30, PixelFormat::rgba8());
    Layer shape = live_shape_layer(1, "Masked", box_shape(LiveShapeKind::rectangle, 0, 0, 40, 30), solid({255, 0, 0}));
    // Spans x from -10 to 10 and y from 5 to 35, so it sticks out on the left and at the bottom of
    // the 40 by 30 canvas. Outside it the white default leaves the shape fully visible.
    shape.set_mask(gray_mask({-10, 5, 20, 30}, 128, 255));
    document.add_layer(std::move(shape));
    Layer group(2, "Folder", LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    group.add_child(opaque_layer(3, "Inside", {0, 0, 10, 10}));
    // The opposite default: outside the 4 by 4 square the group is hidden.
    group.set_mask(gray_mask({0, 0, 4, 4}, 255, 0));
    document.add_layer(std::move(group));
    std::vector<std::string> warnings;
    const std::string text = text_of(document, &warnings);
    EXPECT_NE(text.find(R"x(<rect x="0" y="0" width="40" height="30" id="Masked" fill="#ff0000" mask="url(#mask1)"/>)x"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"x(<g id="Folder" mask="url(#mask2)">)x"), std::string::npos) << text;
    // The white default has to be painted as a rect over the whole canvas before the image is laid
    // on it, because unpainted mask area hides.
    EXPECT_NE(text.find(R"x(<mask id="mask1" maskUnits="userSpaceOnUse" x="0" y="0" width="40" height="30">)x"
                        R"x(<rect x="0" y="0" width="40" height="30" fill="#ffffff"/>)x"
                        R"x(<image x="-10" y="5" width="20" height="30" href="data:image/png;base64,)x"),
              std::string::npos)
        << text.substr(0, 400);
    // A black default needs no rect, as unpainted mask area already hides, so the image follows
    // the mask tag at once.
    EXPECT_NE(text.find(R"x(<mask id="mask2" maskUnits="userSpaceOnUse" x="0" y="0" width="40" height="30"><image )x"),
              std::string::npos);
    // Gray 128 is the opaque pixel (128, 128, 128), as ImageMagick decodes it.
    const std::string uri = between(text, R"x(<image x="-10" y="5" width="20" height="30" href="data:image/png;base64,)x",
                                    '"');
    const test::ScratchFolder folder("velmor-svg-writer-mask");
    test::write_bytes(folder / "mask.b64", test::Bytes(uri.begin(), uri.end()));
    test::run_command("base64 -d " + test::shell_quoted(folder / "mask.b64") + " > " +
                      test::shell_quoted(folder / "mask.png"));
    const test::Rgba decoded = test::magick_rgba(folder / "mask.png");
    // The image keeps its full width of 20 although half of it lies off the canvas.
    ASSERT_EQ(decoded.width, 20);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded.pixels.begin(), decoded.pixels.begin() + 4),
              (std::vector<std::uint8_t>{128, 128, 128, 255}));

    std::vector<std::pair<BakedContentKind, std::string>> baked;
    for (const BakedContent& entry : DocumentIo::baked_content(document)) {
        baked.emplace_back(entry.kind, entry.layer_name);
    }
    // A masked layer is reported for its mask, and a group comes before its children.
    EXPECT_EQ(baked, (std::vector<std::pair<BakedContentKind, std::string>>{{BakedContentKind::layer_mask, "Masked"},
                                                                             {BakedContentKind::layer_mask, "Folder"},
                                                                             {BakedContentKind::pixel_layer, "Inside"}}));

    // A mask drawn with a density or a feather keeps its look as an image.
    for (const bool feathered : {false, true}) {
        Document soft(40, 30, PixelFormat::rgba8());
        Layer faint(1, "Faint", LayerKind::group);
        faint.set_blend_mode(BlendMode::pass_through);
        faint.add_child(opaque_layer(2, "Inside", {0, 0, 10, 10}));
        // Hides the five left columns and shows everything else.
        LayerMask mask = gray_mask({0, 0, 5, 30}, 0, 255);
        // Each pass sets just one of the two, feather 3 at full density or density 128 without
        // feather, so either alone must be enough to give up the SVG mask.
        mask.feather = feathered ? 3.0 : 0.0;
        mask.density = feathered ? 255 : 128;
        faint.set_mask(mask);
        soft.add_layer(std::move(faint));
        const std::string soft_text = text_of(soft);
        EXPECT_EQ(soft_text.find("<mask"), std::string::npos) << feathered;
        // The whole group becomes one image under the group's id, with the mask already applied to
        // its pixels.
        EXPECT_NE(soft_text.find(R"x(<image id="Faint")x"), std::string::npos) << feathered;
    }
}

}  // namespace
}  // namespace velmor::svg

namespace velmor::svg {
namespace {

// Makes count pixel layers with names, seeds and positions that depend on i, so the runs can be
// told apart in the output.
Document raster_runs(int count) {
    Document document(64, 48, PixelFormat::rgba8());
    for (int i = 0; i < count; ++i) {
        // A transparent layer of the same name below each draws nothing and takes no id.
        Layer empty = test::placed_layer(static_cast<std::uint64_t>(100 + i), PixelBuffer(4, 4, PixelFormat::rgba8()));
        empty.set_name("Run " + std::to_string(i));
        document.add_layer(std::move(empty));
        // These ids start at 1 and those of the empty layers at 100, so the two ranges stay apart
        // for up to 99 runs. Later runs reach past the canvas: run 39 covers x from 39 to 69 on a
        // width of 64.
        Layer layer = test::placed_layer(static_cast<std::uint64_t>(i + 1), test::noise_rgba8(30, 20, i + 1), i, i);
        layer.set_name("Run " + std::to_string(i));
        document.add_layer(std::move(layer));
    }
    return document;
}

// The file is written as it is made; it is the same text write() gives, and
// a write that fails or is cancelled leaves the old file as it was.
TEST(SvgWriter, TheFileIsStreamedAndReplacesTheOldOneOnlyWhenWhole) {
    const test::ScratchFolder folder("velmor-svg-writer-stream");
    const std::filesystem::path file = folder / "runs.svg";
    // More runs than there are workers, so several windows of encodes follow each other.
    const Document document = raster_runs(40);
    DocumentIo::write_file(document, file, nullptr);
    const std::vector<std::uint8_t> bytes = DocumentIo::write(document, nullptr);
    // Both roads must give the same bytes, so the other tests, which look only at write(), speak
    // for saved files too.
    EXPECT_EQ(test::read_bytes(file), bytes);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("<image id=\"Run_39\""), std::string::npos);
    EXPECT_NE(text.find("<image id=\"Run_0\""), std::string::npos) << "an empty run took the id";
    // XML 1.0 does not allow this control character, so a single one would make the file
    // unreadable to a parser.
    EXPECT_EQ(text.find('\x01'), std::string::npos);

    // The good file from above is the old file that both failing writes below must leave alone.
    const test::Bytes before = test::read_bytes(file);
    {
        // Asks for a cancel at every check. The enclosing block ends it, so the next write fails
        // for its own reason and not for this one.
        const ScopedCancelCheck cancel([] { return true; });
        EXPECT_THROW(DocumentIo::write_file(raster_runs(2), file, nullptr), FileReplacementError);
    }
    Document broken(10, 10, PixelFormat::rgba8());
    Layer shape(1, "Bad", LayerKind::vector);
    shape.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    PathSubpath subpath;
    // NaN has no spelling as an SVG number, so writing this point has to throw.
    subpath.anchors.push_back(PathAnchor{std::nan(""), 0, std::nan(""), 0, std::nan(""), 0, false});
    subpath.anchors.push_back(PathAnchor{5, 5, 5, 5, 5, 5, false});
    content.path.subpaths.push_back(subpath);
    content.fill.kind = VectorFillKind::solid;
    shape.set_vector_shape(std::move(content));
    broken.add_layer(std::move(shape));
    // A pixel layer beside the bad shape, so the failing document also has an image to encode.
    broken.add_layer(opaque_layer(2, "Pixels", {0, 0, 4, 4}));
    EXPECT_THROW(DocumentIo::write_file(broken, file, nullptr), std::runtime_error);
    // Checked after both failures, so it covers the cancelled write as well as the broken one.
    EXPECT_EQ(test::read_bytes(file), before);
    std::size_t entries = 0;
    // Counts what lies in the scratch folder. The old file should be alone there, since a failed
    // write has to remove its partial output too.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

}  // namespace
}  // namespace velmor::svg
