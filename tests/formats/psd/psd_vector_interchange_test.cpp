// Layer styles, vector masks and fill layers written by other programs
// (ag-psd's fixtures, psd-tools' own descriptor and path classes, an
// ImageMagick CMYK file): our reader must find their values, and psd-tools
// must read our saved file back with the same values and, for blocks nobody
// changed, the same bytes.

#include "formats/psd/document_reader.h"
#include "psd_external_tools.h"
#include "psd_test_cmyk_profile.h"
#include "psd_vector_scripts.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using testing::lines_of;
using testing::run_python;
using testing::run_tool;
using testing::scratch;
using testing::shell_quoted;

// One tagged block as psd-tools reports it. The hex is compared byte for byte, while the decoded
// values tell a change of meaning from a mere change of encoding.
struct ListedBlock {
    std::string payload_hex;
    std::string values;
};

using Listing = std::map<std::pair<std::string, std::string>, ListedBlock>;

// Runs the listing script on a file and keys every block by layer name and block key. A line has
// four fields parted by bars: "Made Fill|SoCo|00ff|red" has bars at 9, 14 and 19, giving the
// payload "00ff" and the values "red". Only the first three bars split, so the values may hold
// bars themselves, but a layer name may not. The offset, when given, goes to the script as an
// unquoted second argument.
Listing psd_tools_listing(const std::filesystem::path& path, const std::string& offset = {}) {
    const testing::ToolOutput output = run_python("psd_tools_list_vector_blocks.py", testing::kPsdToolsListVectorBlocks,
                                                  shell_quoted(path) + (offset.empty() ? "" : " " + offset));
    // EXPECT rather than ASSERT, because the fatal macros can only be used in functions that
    // return void.
    EXPECT_EQ(output.status, 0) << output.text;
    Listing listing;
    for (const std::string& line : lines_of(output.text)) {
        const std::size_t a = line.find('|');
        const std::size_t b = line.find('|', a + 1);
        const std::size_t c = line.find('|', b + 1);
        if (c == std::string::npos) {
            ADD_FAILURE() << line;
            continue;
        }
        // A second block with the same layer name and key overwrites the first, so layers that
        // share a name are compared only through the last one listed.
        listing[{line.substr(0, a), line.substr(a + 1, b - a - 1)}] =
            ListedBlock{line.substr(b + 1, c - b - 1), line.substr(c + 1)};
    }
    return listing;
}

// Has psd-tools write a file based on the source that holds the "Made ..." layers checked by
// expect_made_values. The path is returned even if the script failed, so its recorded output is
// the first thing to read when later steps fail too.
std::filesystem::path with_made_layers(const std::filesystem::path& source, const std::string& name) {
    const std::filesystem::path made = scratch() / name;
    const testing::ToolOutput output = run_python("psd_tools_make_vector_layers.py", testing::kPsdToolsMakeVectorLayers,
                                                  shell_quoted(source) + " " + shell_quoted(made));
    EXPECT_EQ(output.status, 0) << output.text;
    return made;
}

// Makes a white 32x24 CMYK file with the test profile, then adds the made layers to it. The
// profile has to be on disk before the convert command runs, since the command line names it.
std::filesystem::path cmyk_file_with_made_layers(const std::string& name) {
    const std::filesystem::path profile = testing::written(testing::test_cmyk_profile(), "vector-" + name + ".icc");
    const std::filesystem::path plain = scratch() / ("plain-" + name);
    const testing::ToolOutput output = run_tool("/usr/bin/convert -size 32x24 xc:white -colorspace cmyk -depth 8 "
                                                "-profile " +
                                                shell_quoted(profile) + " " + shell_quoted(plain) + " 2>&1");
    EXPECT_EQ(output.status, 0) << output.text;
    return with_made_layers(plain, name);
}

// Keeping native colors is what lets expect_made_values look for native variants on a CMYK fill.
ReadOptions native_read() {
    ReadOptions options;
    options.keep_native_colors = true;
    return options;
}

// Searches depth first, a group before its children, and returns the first layer of that name or
// null. The result points into the given layers, so the document must stay alive and unchanged
// while it is used.
const Layer* find_layer(const std::vector<Layer>& layers, const std::string& name) {
    for (const Layer& layer : layers) {
        if (layer.name() == name) {
            return &layer;
        }
        if (const Layer* child = find_layer(layer.children(), name)) {
            return child;
        }
    }
    return nullptr;
}

std::filesystem::path saved(const Document& document, const std::string& name) {
    const std::filesystem::path path = scratch() / name;
    DocumentIo::write_layered_rgb8_file(document, path, WriteOptions{});
    return path;
}

// Every block listed before must be there after with equal values and bytes. The closing size
// check catches blocks that the save added, which the loop cannot see. A missing block ends this
// helper at once, but the calling test goes on.
void expect_same_blocks(const Listing& before, const Listing& after) {
    for (const auto& [key, block] : before) {
        SCOPED_TRACE(key.first + " " + key.second);
        ASSERT_TRUE(after.contains(key));
        EXPECT_EQ(after.at(key).values, block.values);
        EXPECT_EQ(after.at(key).payload_hex, block.payload_hex);
    }
    EXPECT_EQ(after.size(), before.size());
}

// Checks the layers that with_made_layers adds. Positions are taken relative to the canvas, so the
// same checks serve fixtures of any size as well as the CMYK file; the flag only decides whether
// the fill must carry native colors. The style numbers must agree with those the Python script
// writes, so change both together.
void expect_made_values(const Document& document, bool cmyk) {
    const int w = document.width();
    const int h = document.height();
    const Layer* style = find_layer(document.layers(), "Made Style");
    ASSERT_NE(style, nullptr);
    const LayerStyle& effects = style->layer_style();
    // The count is asserted before the first element is read, since indexing an empty vector is
    // undefined.
    ASSERT_EQ(effects.drop_shadows.size(), 1u);
    EXPECT_FLOAT_EQ(effects.drop_shadows[0].distance, 7.0f);
    EXPECT_FLOAT_EQ(effects.drop_shadows[0].spread, 15.0f);
    EXPECT_FLOAT_EQ(effects.drop_shadows[0].size, 9.0f);
    EXPECT_FLOAT_EQ(effects.drop_shadows[0].opacity, 0.6f);
    EXPECT_EQ(effects.drop_shadows[0].color, (RgbColor{10, 20, 30}));
    ASSERT_EQ(effects.inner_glows.size(), 1u);
    EXPECT_EQ(effects.inner_glows[0].source, LayerInnerGlowSource::center);
    EXPECT_FLOAT_EQ(effects.inner_glows[0].range, 40.0f);
    ASSERT_EQ(effects.strokes.size(), 2u);
    EXPECT_TRUE(effects.strokes[0].enabled);
    // A disabled stroke must stay in the list, in its place and with its settings, instead of
    // being dropped on reading.
    EXPECT_FALSE(effects.strokes[1].enabled);
    EXPECT_EQ(effects.strokes[1].position, LayerStrokePosition::inside);

    const Layer* masked = find_layer(document.layers(), "Made Masked");
    ASSERT_NE(masked, nullptr);
    ASSERT_NE(masked->vector_mask(), nullptr);
    const std::vector<PathAnchor>& anchors = masked->vector_mask()->path.subpaths.at(0).anchors;
    ASSERT_EQ(anchors.size(), 4u);
    // PSD paths store points as fixed-point fractions of the canvas, so scaling back to pixels can
    // leave a tiny rounding error.
    EXPECT_NEAR(anchors[0].x, w / 4.0, 1e-3);
    EXPECT_NEAR(anchors[2].y, h / 2.0, 1e-3);
    // All divisions are whole-number ones. A 32x24 canvas gives x 8, y 4, width 16 and height 12 -
    // 4 = 8. The height is bottom minus top, not h / 3: at h = 32 that is 16 - 5 = 11, where h / 3
    // would give 10.
    EXPECT_EQ(masked->vector_mask()->raster_bounds, (Rect{w / 4, h / 6, w / 2, h / 2 - h / 6}));

    const Layer* fill = find_layer(document.layers(), "Made Fill");
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(fill->vector_shape(), nullptr);
    const VectorFill& paint = fill->vector_shape()->fill;
    EXPECT_EQ(paint.kind, VectorFillKind::solid);
    // The bounds are wide because the same check must hold for an RGB red and for one converted
    // from CMYK inks.
    EXPECT_GT(paint.color.r, 180);
    EXPECT_LT(paint.color.g, 80);
    // Native variants must be present for the CMYK file and absent for the RGB fixtures, so both
    // directions are tested.
    EXPECT_EQ(paint.native_variants != nullptr, cmyk);
    // Rendered from its content: red inside its rectangle.
    EXPECT_EQ(fill->metadata().at("velmor.vector.raster_status"), "velmor_raster");
    EXPECT_FALSE(fill->pixels().empty());
}

class FixtureVectorBlocks : public ::testing::TestWithParam<const char*> {};

// The listing is taken before our reader touches the file, then the document is read, saved and
// listed again. Both listings come from psd-tools, so a mistake shared by our reader and writer
// cannot hide itself.
TEST_P(FixtureVectorBlocks, OpenSaveAndReadBackWithPsdTools) {
    const std::string fixture = GetParam();
    const std::filesystem::path made =
        with_made_layers(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / fixture, "vector-made-" + fixture);
    const Listing before = psd_tools_listing(made);
    // Proves that the script really added its blocks; two empty listings would otherwise compare
    // as equal.
    ASSERT_TRUE(before.contains({"Made Style", "lfx2"}));

    const Document document = DocumentIo::read_file(made, native_read());
    expect_made_values(document, false);
    expect_same_blocks(before, psd_tools_listing(saved(document, "vector-saved-" + fixture)));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureVectorBlocks, ::testing::Values("effects.psd", "shapes.psd"));

TEST(AgPsdEffects, EveryKindOpensWithItsValues) {
    const Document document =
        DocumentIo::read_file(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "effects.psd", native_read());
    const LayerStyle& shadow = find_layer(document.layers(), "Drop Shadow")->layer_style();
    ASSERT_EQ(shadow.drop_shadows.size(), 1u);
    EXPECT_FLOAT_EQ(shadow.drop_shadows[0].distance, 3.0f);
    EXPECT_FLOAT_EQ(shadow.drop_shadows[0].spread, 10.0f);
    EXPECT_FLOAT_EQ(shadow.drop_shadows[0].size, 4.0f);
    const LayerStyle& inner = find_layer(document.layers(), "Inner Shadow")->layer_style();
    ASSERT_EQ(inner.inner_shadows.size(), 1u);
    EXPECT_EQ(inner.inner_shadows[0].color, (RgbColor{0, 0, 64}));
    EXPECT_EQ(find_layer(document.layers(), "Outer Glow")->layer_style().outer_glows.size(), 1u);
    EXPECT_EQ(find_layer(document.layers(), "Satin")->layer_style().satins.size(), 1u);
    EXPECT_EQ(find_layer(document.layers(), "Bevel & Emboss")->layer_style().bevels.size(), 1u);
    EXPECT_EQ(find_layer(document.layers(), "Gradient Overlay")->layer_style().gradient_fills.size(), 1u);
    EXPECT_EQ(find_layer(document.layers(), "Pattern Overlay")->layer_style().pattern_overlays.size(), 1u);
    EXPECT_EQ(find_layer(document.layers(), "Stroke")->layer_style().strokes.size(), 1u);
    // "lmfx" with two drop shadows and two strokes.
    const LayerStyle& multiple = find_layer(document.layers(), "Multiple")->layer_style();
    EXPECT_EQ(multiple.drop_shadows.size(), 2u);
    EXPECT_EQ(multiple.strokes.size(), 2u);
}

TEST(AgPsdShapes, FillAndShapeLayersOpenWithTheirPaintAndPaths) {
    const Document document =
        DocumentIo::read_file(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "shapes.psd", native_read());
    const Layer* gradient = find_layer(document.layers(), "Gradient Fill");
    ASSERT_NE(gradient->vector_shape(), nullptr);
    EXPECT_EQ(gradient->vector_shape()->fill.kind, VectorFillKind::gradient);
    EXPECT_EQ(gradient->vector_shape()->fill.gradient.definition.color_stops.size(), 2u);
    const Layer* rectangle = find_layer(document.layers(), "Rectangle Fill");
    ASSERT_NE(rectangle->vector_shape(), nullptr);
    EXPECT_EQ(rectangle->vector_shape()->fill.color, (RgbColor{255, 160, 0}));
    // Compared exactly, without a tolerance: the stored fraction has to come back as 14 itself.
    EXPECT_EQ(rectangle->vector_shape()->path.subpaths.at(0).anchors.at(2).x, 14.0);
    const Layer* ellipse = find_layer(document.layers(), "Ellipse Masked");
    ASSERT_NE(ellipse->vector_mask(), nullptr);
    // Opening the file must also yield the mask's coverage, not just its path.
    EXPECT_FALSE(ellipse->vector_mask()->raster.empty());
}

TEST(CmykVectorBlocks, UnchangedBlocksKeepTheirBytesAndInks) {
    const std::filesystem::path made = cmyk_file_with_made_layers("vector-cmyk.psd");
    const Listing before = psd_tools_listing(made);
    // "CMYC" is the descriptor class of a CMYK color. Without it the fill would hold no inks, and
    // the byte comparison below would say nothing about keeping them.
    ASSERT_NE(before.at({"Made Fill", "SoCo"}).values.find("CMYC"), std::string::npos);

    const Document document = DocumentIo::read_file(made, native_read());
    expect_made_values(document, true);
    const Listing after = psd_tools_listing(saved(document, "vector-saved-cmyk.psd"));
    expect_same_blocks(before, after);
}

// Where "8BIMvmsk" starts its payload, or npos.
std::size_t mask_payload_at(const std::vector<std::uint8_t>& bytes) {
    const std::string tag = "8BIMvmsk";
    const auto found = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    // Skips the four-byte signature, the four-byte key and the four-byte length: a tag found at
    // 100 has its payload at 112. Only the first such block is found, which is enough for a
    // document with one masked layer.
    return found == bytes.end() ? std::string::npos : static_cast<std::size_t>(found - bytes.begin()) + 12;
}

// Writes a valid masked layer, spoils one byte of its path and reads it back. The layer must open
// without a vector mask but marked as locked, and a second save must carry the spoiled block as it
// was.
TEST(UnreadableVectorBlocks, LockTheLayerAndTravelUnchanged) {
    Document document(32, 32, PixelFormat::rgba8());
    PixelBuffer pixels(32, 32, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), std::uint8_t{200});
    Layer layer(1, "masked", pixels);
    LayerVectorMask mask;
    PathSubpath square;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{4, 4}, {20, 4}, {20, 20}, {4, 20}}) {
        // The three points of each anchor coincide, which makes the edges straight.
        square.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    mask.path.subpaths.push_back(square);
    layer.set_vector_mask(mask);
    document.add_layer(std::move(layer));
    std::vector<std::uint8_t> bytes = DocumentIo::write_layered_rgb8(document, {});
    const std::size_t at = mask_payload_at(bytes);
    ASSERT_NE(at, std::string::npos);
    // The payload opens with eight bytes of version and flags, followed by 26-byte records that
    // start with a two-byte big-endian selector. Offset 9 is therefore the low byte of the first
    // selector.
    bytes[at + 8 + 1] = 9;  // the first record's selector: no such record

    const Document opened = DocumentIo::read(bytes, ReadOptions{});
    const Layer* read = find_layer(opened.layers(), "masked");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->metadata().at("velmor.vector.lock"), "unparsed");
    EXPECT_EQ(read->vector_mask(), nullptr);
    const std::vector<std::uint8_t> again = DocumentIo::write_layered_rgb8(opened, {});
    const std::size_t again_at = mask_payload_at(again);
    ASSERT_NE(again_at, std::string::npos);
    // Compares the header and seven records, 8 + 26 * 7 = 190 bytes, spoiled byte included.
    // Anything after them is left out.
    EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + 26 * 7),
                           again.begin() + static_cast<std::ptrdiff_t>(again_at)));
}

// A feathered mask whose path reaches far past the canvas is written with a
// plane of about the canvas's size, not of its path's.
TEST(FarReachingVectorMasks, AFeatheredOneWritesACanvasSizedPlane) {
    Document document(40, 30, PixelFormat::rgba8());
    PixelBuffer pixels(40, 30, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), std::uint8_t{255});
    Layer layer(1, "far", pixels);
    LayerVectorMask mask;
    PathSubpath square;
    // The path spans 10000 by 4020 pixels, yet its lower edge at y = 20 crosses the 30 pixel high
    // canvas, so the mask still has a visible edge to feather.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{-5000, -4000}, {5000, -4000}, {5000, 20},
                                                                      {-5000, 20}}) {
        square.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    mask.path.subpaths.push_back(square);
    mask.feather = 2.0;
    layer.set_vector_mask(mask);
    document.add_layer(std::move(layer));
    const std::vector<std::uint8_t> bytes = DocumentIo::write_layered_rgb8(document, {});
    // The layer's raw pixels take 40 * 30 * 4 = 4800 bytes, so the limit leaves room for the other
    // parts of the file while ruling out a path-sized plane.
    EXPECT_LT(bytes.size(), 20000u);  // a path-sized plane would hold 40 million samples
    const Document opened = DocumentIo::read(bytes, ReadOptions{});
    const Layer* read = find_layer(opened.layers(), "far");
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->vector_mask(), nullptr);
    EXPECT_FLOAT_EQ(read->vector_mask()->feather, 2.0f);
    // The canvas size plus 20 pixels each way, which leaves room for the feather to spread past
    // the edges.
    EXPECT_LE(read->vector_mask()->raster_bounds.width, 60);
    EXPECT_LE(read->vector_mask()->raster_bounds.height, 50);
}

}  // namespace
}  // namespace velmor::psd
