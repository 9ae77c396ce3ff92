// The SVG writer's entry and its bookkeeping: the refusal of an empty canvas,
// element ids made from layer names, the raster road's image geometry and
// what the save path is told would be baked.

#include "formats/svg/svg_reader.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/own_codec_test_support.h"
#include "support/layer_fixtures.h"
#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::svg {
namespace {

std::string text_of(const Document& document, std::vector<std::string>* warnings = nullptr) {
    const std::vector<std::uint8_t> bytes = DocumentIo::write(document, warnings);
    return {bytes.begin(), bytes.end()};
}

Layer opaque_layer(std::uint64_t id, const std::string& name, Rect rect) {
    PixelBuffer pixels(rect.width, rect.height, PixelFormat::rgba8());
    for (std::uint8_t& byte : pixels.data()) {
        byte = 200;
    }
    Layer layer = test::placed_layer(id, std::move(pixels), rect.x, rect.y);
    layer.set_name(name);
    return layer;
}

TEST(SvgWriter, ACanvasWithoutAreaIsRefusedAndBakesNothing) {
    Document document(0, 100, PixelFormat::rgba8());
    document.add_layer(opaque_layer(1, "a", {0, 0, 1, 1}));
    try {
        (void)DocumentIo::write(document, nullptr);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot export an empty document as SVG");
    }
    EXPECT_TRUE(DocumentIo::baked_content(document).empty());
}

TEST(SvgWriter, ElementIdsComeFromLayerNamesAndStayUnique) {
    Document document(40, 20, PixelFormat::rgba8());
    const char* names[] = {"a", "a", "a_2", "..x", "!!", "", "3D", "clip1", "pattern", "mask"};
    std::uint64_t id = 1;
    for (const char* name : names) {
        document.add_layer(opaque_layer(id++, name, {10, 5, 10, 3}));
    }
    const std::string text = text_of(document);
    std::vector<std::string> ids;
    for (std::size_t at = text.find("<image id=\""); at != std::string::npos; at = text.find("<image id=\"", at + 1)) {
        const std::size_t start = at + 11;
        ids.push_back(text.substr(start, text.find('"', start) - start));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "a_2", "a_2_2", "x", "__", "layer-", "layer-3D", "clip1_2",
                                             "pattern", "mask"}));
    EXPECT_NE(text.find("x=\"10\" y=\"5\" width=\"10\" height=\"3\" href=\"data:image/png;base64,"),
              std::string::npos);
}

TEST(SvgWriter, ImagesCarryTheirLayersStyleAndEmptyLayersWriteNothing) {
    Document document(20, 20, PixelFormat::rgba8());
    Layer hidden = opaque_layer(1, "Hidden", {0, 0, 4, 4});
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
    EXPECT_NE(text.find("style=\"opacity:0.4;mix-blend-mode:multiply;\"/>"), std::string::npos);
    // The same base64 text after both references.
    const std::size_t first = text.find("href=\"data:image/png;base64,");
    const std::size_t second = text.find("xlink:href=\"data:image/png;base64,", first);
    const std::size_t a = first + 28;
    const std::size_t b = second + 34;
    EXPECT_EQ(text.substr(a, text.find('"', a) - a), text.substr(b, text.find('"', b) - b));
}

TEST(SvgWriter, BlendModesSvgCannotExpressMergeTheLayersBelow) {
    Document document(20, 20, PixelFormat::rgba8());
    document.add_layer(opaque_layer(1, "One", {0, 0, 4, 4}));
    Layer burn = opaque_layer(2, "Burn", {2, 2, 4, 4});
    burn.set_blend_mode(BlendMode::linear_burn);
    document.add_layer(std::move(burn));
    document.add_layer(opaque_layer(3, "Above", {10, 10, 4, 4}));
    std::vector<std::string> warnings{"earlier"};
    const std::string text = text_of(document, &warnings);
    EXPECT_NE(text.find("<image id=\"Merged\""), std::string::npos);
    EXPECT_NE(text.find("<image id=\"Above\""), std::string::npos);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "earlier",
                  "Merged into one flattened image for SVG export (adjustment layers or unsupported blend modes): "
                  "One, Burn"}));
    const std::vector<BakedContent> baked = DocumentIo::baked_content(document);
    ASSERT_EQ(baked.size(), 3u);
    EXPECT_EQ(baked[0].kind, BakedContentKind::pixel_layer);
    EXPECT_EQ(baked[1].kind, BakedContentKind::blend_mode);
    EXPECT_EQ(baked[1].layer_name, "Burn");
    EXPECT_EQ(baked[2].kind, BakedContentKind::pixel_layer);

    Layer& top = document.layers().back();
    top.set_blend_mode(BlendMode::multiply);
    document.layers()[1].set_blend_mode(BlendMode::multiply);
    EXPECT_EQ(text_of(document).find("Merged"), std::string::npos);
}

}  // namespace
}  // namespace velmor::svg

namespace velmor::svg {
namespace {

Layer shape_layer(std::uint64_t id, const std::string& name, VectorFill fill, bool whole_canvas = false) {
    Layer layer(id, name, LayerKind::vector);
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    if (!whole_canvas) {
        PathSubpath square;
        for (const auto& [x, y] : {std::pair{10.0, 10.0}, {50.0, 10.0}, {50.0, 50.0}, {10.0, 50.0}}) {
            square.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
        }
        content.path.subpaths.push_back(square);
    }
    content.fill = std::move(fill);
    layer.set_vector_shape(std::move(content));
    return layer;
}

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
    fill.gradient.angle_degrees = 0.0f;
    fill.gradient.definition.smoothness = 0;
    fill.gradient.definition.color_stops = {GradientColorStop{}, GradientColorStop{}};
    fill.gradient.definition.color_stops[0].color = RgbColor{255, 0, 0};
    fill.gradient.definition.color_stops[1].location = 0.3f;
    fill.gradient.definition.color_stops[1].color = RgbColor{0, 0, 255};
    fill.gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 0.5f, 0.5f}};
    document.add_layer(shape_layer(1, "Ramp", fill, true));
    fill.gradient.type = LayerStyleGradientType::radial;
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
    EXPECT_NE(text.find("id=\"grad2_2\" fill=\"url(#grad2)\""), std::string::npos) << text;
}

TEST(SvgWriter, PatternTilesAreEmbeddedOnceAndMissingTilesTurnGray) {
    Document document(100, 100, PixelFormat::rgba8());
    PatternResource tile{"tile-1", "Tile", test::noise_rgba8(64, 32, 7), 1};
    document.metadata().pattern_store.adopt(tile);
    // A tile read from a PSD file is RGB and embeds opaque.
    PixelBuffer rgb(2, 1, PixelFormat::rgb8());
    rgb.data()[0] = 9;
    document.metadata().pattern_store.adopt(PatternResource{"rgb", "RGB", rgb, 0});
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = "tile-1";
    fill.pattern_scale = 0.5;
    fill.pattern_offset_x = 10.0;
    fill.pattern_angle = 30.0;
    fill.pattern_linked = false;
    document.add_layer(shape_layer(1, "One", fill));
    document.add_layer(shape_layer(2, "Two", fill));
    VectorFill missing = fill;
    missing.pattern_id = "gone";
    document.add_layer(shape_layer(3, "Gone", missing));
    document.add_layer(shape_layer(4, "Gone again", missing));
    VectorFill opaque = fill;
    opaque.pattern_id = "rgb";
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
    EXPECT_EQ(warnings, std::vector<std::string>{"A pattern fill's tile was missing and exported as gray"});
    EXPECT_NE(text.find("<pattern id=\"pat3\" patternUnits=\"userSpaceOnUse\" width=\"2\" height=\"1\"><image"),
              std::string::npos);

    // The embedded PNG is the tile, as ImageMagick decodes it.
    const std::string uri = between(text, "<image width=\"32\" height=\"16\" href=\"data:image/png;base64,", '"');
    ASSERT_FALSE(uri.empty());
    const test::ScratchFolder folder("velmor-svg-writer-pattern");
    test::write_bytes(folder / "tile.b64", test::Bytes(uri.begin(), uri.end()));
    test::run_command("base64 -d " + test::shell_quoted(folder / "tile.b64") + " > " +
                      test::shell_quoted(folder / "tile.png"));
    EXPECT_EQ(test::magick_rgba(folder / "tile.png"), test::rgba_of(tile.pixels));
}

}  // namespace
}  // namespace velmor::svg
