// A document holding a compound vector layer, a shape stroked along open
// subpaths and a shape with a vector mask, saved through our layered PSD
// writer: the file holds the groups the vector passes make (read back by
// psd-tools, which shares no code with us), and our reader finds the same
// tree and gives the groups their kinds back.

#include "formats/psd/document_reader.h"
#include "psd_external_tools.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"
#include "core/vector/shape_layer_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Lines = std::vector<std::string>;

// Builds a small document of vector layers in memory, saves it as a layered PSD and checks the
// bytes from two sides. The listing a psd-tools script prints must equal the one made from the
// same document after the vector passes, and the document our reader returns must have its four
// layers again. Both listings use one line format, depth|name|kind|clipped|opacity|marks, so they
// compare as plain text. A change to the format must be made in the Python script and in
// expected_listing together.
PathSubpath polyline(std::vector<std::pair<double, double>> points, bool closed, std::int32_t group) {
    PathSubpath s;
    for (const auto& [x, y] : points) {
        s.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    s.closed = closed;
    s.shape_group = group;
    return s;
}

// The raster is rendered from the layer's content, so it comes after set_vector_shape. Callers
// that replace the content later have to run update_vector_shape_raster again. The layer takes an
// id from the document but is not added to it.
Layer shape(Document& document, const std::string& name, std::vector<PathSubpath> subpaths, RgbColor color) {
    VectorShapeContent content;
    content.path.subpaths = std::move(subpaths);
    content.fill.color = color;
    Layer layer(document.allocate_layer_id(), name, PixelBuffer());
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(content));
    update_vector_shape_raster(layer, Rect::from_size(document.width(), document.height()), nullptr);
    return layer;
}

Document vector_document() {
    Document document(40, 24, PixelFormat::rgba8());
    // Red and blue only feed the merge and never join the document. Their squares overlap from (8,
    // 6) to (12, 12), so the two appearances cover shared pixels.
    const Layer red = shape(document, "red", {polyline({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, true, 0)}, {255, 0, 0});
    const Layer blue = shape(document, "blue", {polyline({{8, 6}, {18, 6}, {18, 16}, {8, 16}}, true, 0)}, {0, 0, 255});
    Layer merged = shape(document, "merged", {}, {});
    merged.set_vector_shape(combine_vector_appearances(std::vector<const Layer*>{&red, &blue}));
    // This is fill opacity, not layer opacity. In the file it becomes the opacity of the inner
    // group, 0.6 × 255 = 153, while the outer group stays at 255.
    merged.set_fill_opacity(0.6f);
    update_vector_shape_raster(merged, Rect::from_size(40, 24), nullptr);
    document.add_layer(std::move(merged));

    // One closed square in group 0 and one open V in group 1. The open subpath gives the open
    // stroke pass something to expand.
    Layer strokes = shape(document, "strokes",
                          {polyline({{22, 2}, {30, 2}, {30, 10}, {22, 10}}, true, 0),
                           polyline({{22, 14}, {30, 20}, {38, 14}}, false, 1)},
                          {0, 160, 0});
    VectorShapeContent stroked = *strokes.vector_shape();
    stroked.stroke.enabled = true;
    stroked.stroke.width = 2;
    stroked.stroke.paint.color = {20, 20, 20};
    strokes.set_vector_shape(stroked);
    update_vector_shape_raster(strokes, Rect::from_size(40, 24), nullptr);
    document.add_layer(std::move(strokes));

    // The base fills the whole 40 × 24 canvas and its mask leaves out a border 4 pixels wide. The
    // clipped layer has to follow it directly, since it clips to the layer before it.
    Layer base = shape(document, "base", {polyline({{0, 0}, {40, 0}, {40, 24}, {0, 24}}, true, 0)}, {200, 200, 0});
    LayerVectorMask mask;
    mask.path.subpaths.push_back(polyline({{4, 4}, {36, 4}, {36, 20}, {4, 20}}, true, 0));
    base.set_vector_mask(mask);
    document.add_layer(std::move(base));
    Layer clipped(document.allocate_layer_id(), "clipped", PixelBuffer(6, 6, PixelFormat::rgba8()));
    clipped.pixels().clear(200);
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    return document;
}

// Anything that is not a group is printed as 'pixel', shape layers included, and only the two
// group marks are reported. Parents are printed before their children.
constexpr const char* kPsdToolsListing = R"(
import logging
import sys
import warnings
from psd_tools import PSDImage

# Our own blocks are unknown to psd-tools, which says so on every read.
warnings.simplefilter('ignore')
logging.disable(logging.CRITICAL)

def walk(group, depth):
    for layer in group:
        kind = 'group' if layer.is_group() else 'pixel'
        marks = ''.join(sorted(k.decode() for k in layer.tagged_blocks.keys()
                               if k in (b'vvcl', b'vvfi')))
        print('%d|%s|%s|%s|%d|%s' % (depth, layer.name, kind,
              'clipped' if layer.clipping_layer else '-', layer.opacity, marks or '-'))
        if layer.is_group():
            walk(layer, depth + 1)

walk(PSDImage.open(sys.argv[1]), 0)
)";

Lines psd_tools_listing(const std::filesystem::path& path) {
    const testing::ToolOutput output =
        testing::run_python("psd_tools_vector_listing.py", kPsdToolsListing, testing::shell_quoted(path));
    EXPECT_EQ(output.status, 0) << output.text;
    return testing::lines_of(output.text);
}

// Gives the block key the script would print for the same group, or "-" for a layer without a
// mark.
std::string marks_of(const Layer& layer) {
    switch (compound_vector_group_kind(layer)) {
    case CompoundVectorGroupKind::compound_layer:
        return "vvcl";
    case CompoundVectorGroupKind::fill_opacity:
        return "vvfi";
    default:
        return "-";
    }
}

// What psd-tools must list for the document the passes prepare.
void expected_listing(const std::vector<Layer>& layers, int depth, Lines& lines) {
    for (const Layer& layer : layers) {
        const bool group = layer.kind() == LayerKind::group;
        lines.push_back(std::to_string(depth) + "|" + layer.name() + "|" + (group ? "group" : "pixel") + "|" +
                        (layer.clipped() ? "clipped" : "-") + "|" +
                        std::to_string(std::lroundf(layer.opacity() * 255.0f)) + "|" + marks_of(layer));
        // Runs for every layer, where the script descends into groups only. The two agree as long
        // as other layers have no children.
        expected_listing(layer.children(), depth + 1, lines);
    }
}

// Collects groups at every depth, also those without a special kind, so an empty result means that
// the tree has no groups at all.
std::vector<std::pair<std::string, CompoundVectorGroupKind>> group_kinds(const std::vector<Layer>& layers) {
    std::vector<std::pair<std::string, CompoundVectorGroupKind>> kinds;
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            kinds.emplace_back(layer.name(), compound_vector_group_kind(layer));
            const auto inner = group_kinds(layer.children());
            kinds.insert(kinds.end(), inner.begin(), inner.end());
        }
    }
    return kinds;
}

TEST(PsdVectorPasses, TheFileHoldsTheExpandedGroups) {
    const Document document = vector_document();
    const std::vector<std::uint8_t> bytes = DocumentIo::write_layered_rgb8(document, {});
    EXPECT_TRUE(layer_is_compound_vector(document.layers()[0]));  // the saved document is not changed

    // The calls run from the inside out: compounds first, then open strokes, then clipped shapes.
    // This chain is the reference for what the writer put into the file.
    const Document prepared = expand_clipped_shapes(expand_open_path_strokes(expand_compound_vectors(document, true)));
    Lines expected;
    expected_listing(prepared.layers(), 0, expected);
    const Lines listed = psd_tools_listing(testing::written(bytes, "vector-passes.psd"));
    EXPECT_EQ(listed, expected);
    // Stops here if the script printed too little, because the next lines index into the listing.
    // The fixed strings then pin the nested groups, which comparing two computed listings alone
    // would not do.
    ASSERT_GE(listed.size(), 4u);
    EXPECT_EQ(listed[0], "0|merged|group|-|255|vvcl");
    EXPECT_EQ(listed[1], "1|merged|group|-|153|vvfi");

    ReadOptions options;
    const Document reopened = DocumentIo::read(bytes, options);
    // Our reader folds the compound group and the stroke group back into one
    // shape layer each and dissolves the clip group.
    EXPECT_TRUE(group_kinds(reopened.layers()).empty());
    ASSERT_EQ(reopened.layers().size(), 4u);
    EXPECT_TRUE(layer_is_compound_vector(reopened.layers()[0]));
    const VectorShapeContent* strokes = reopened.layers()[1].vector_shape();
    ASSERT_NE(strokes, nullptr);
    EXPECT_EQ(strokes->path.subpaths.size(), 2u);
    // The stroke must come back whole from the expanded group, so it is compared with the source
    // layer's, not with single numbers.
    EXPECT_EQ(strokes->stroke, document.layers()[1].vector_shape()->stroke);

    Lines read_back;
    expected_listing(reopened.layers(), 0, read_back);
    // All four layers are back at depth 0. "merged" shows 255 because its 0.6 is fill opacity,
    // which the listing does not print.
    EXPECT_EQ(read_back, (Lines{"0|merged|pixel|-|255|-", "0|strokes|pixel|-|255|-", "0|base|pixel|-|255|-",
                                "0|clipped|pixel|clipped|255|-"}));
}

}  // namespace
}  // namespace velmor::psd
