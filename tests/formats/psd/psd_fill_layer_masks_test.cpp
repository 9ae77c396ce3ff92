// Fill layers and masks with density and feather, saved as PSD: psd-tools
// reads back each fill's kind and colour and the masks' parameters, and our
// reader gets the same values again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"
#include "formats/psd/document_reader.h"
#include "psd_external_tools.h"

namespace velmor::psd {
namespace {

using testing::lines_of;
using testing::run_python;
using testing::scratch;
using testing::shell_quoted;

// One line per layer: name|kind|fill colour|user density|user feather|vector density|vector feather.
constexpr const char* kListFills = R"(
import sys
from psd_tools import PSDImage

def get(descriptor, name):
    for key in descriptor.keys():
        text = key if isinstance(key, bytes) else getattr(key, 'value', key)
        text = text.decode('latin-1') if isinstance(text, bytes) else str(text)
        if text.strip() == name:
            return descriptor[key]
    raise KeyError(name)

def number(value):
    return '-' if value is None else '%.2f' % float(value)

for layer in PSDImage.open(sys.argv[1]).descendants():
    colour = '-'
    if layer.kind == 'solidcolorfill':
        c = layer.data  # the colour descriptor
        colour = '%d,%d,%d' % (round(float(get(c, 'Rd'))), round(float(get(c, 'Grn'))), round(float(get(c, 'Bl'))))
    p = layer._record.mask_data.parameters if layer._record.mask_data else None
    values = [None] * 4
    if p:
        values = [p.user_mask_density, p.user_mask_feather, p.vector_mask_density, p.vector_mask_feather]
    print('|'.join([layer.name, layer.kind, colour] + [number(v) for v in values]))
)";

// The layer gets a 0 by 0 pixel buffer, so whatever a reader learns about the fill has to come
// from the vector content and not from raster pixels. The fill is taken by value, so callers keep
// their own copy.
[[nodiscard]] Layer fill_layer(std::uint64_t id, const std::string& name, VectorFill fill) {
    Layer layer(id, name, PixelBuffer(0, 0, PixelFormat::rgb8()));
    VectorShapeContent content;
    content.fill = std::move(fill);
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

[[nodiscard]] Document fills_document() {
    Document document(24, 16, PixelFormat::rgba8());
    // The id string has to equal the pattern_id of the third layer below, because that string is
    // the link between the fill and the tile in the document's pattern store.
    PatternResource tile{"velmor-test-tile", "Tile", PixelBuffer(2, 2, PixelFormat::rgba8()), 1};
    tile.pixels.clear(90);
    document.metadata().pattern_store.patterns.push_back(tile);

    VectorFill solid;
    solid.color = RgbColor{10, 120, 230};
    Layer colour = fill_layer(1, "Color Fill 1", solid);
    LayerMask mask;
    // Bounds are x, y, width and height, so the mask covers columns 2 to 11 and rows 2 to 9 of the
    // 24 by 16 canvas. The pixel buffer must have the same 10 by 8 size.
    mask.bounds = Rect{2, 2, 10, 8};
    mask.pixels = PixelBuffer(10, 8, PixelFormat::gray8());
    mask.pixels.clear(255);
    // Density is a byte value and not a percentage: 128 is expected back as 128.00 from the script
    // and as 128 from our reader. The feather of 3.5 has a fraction, so rounding to whole pixels
    // on the way would show.
    mask.density = 128;
    mask.feather = 3.5;
    colour.set_mask(std::move(mask));

    VectorFill gradient;
    gradient.kind = VectorFillKind::gradient;
    gradient.gradient.definition.color_stops = {GradientColorStop{0.0f, {255, 0, 0}, 0.5f},
                                                GradientColorStop{1.0f, {0, 0, 255}, 0.5f}};
    gradient.gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f},
                                                GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    Layer graded = fill_layer(2, "Gradient Fill 1", gradient);
    LayerVectorMask vector;
    PathSubpath square;
    // Only the first element names std::pair; the list's type is deduced from it and the other
    // braces convert to it. The corners run round a rectangle from (4, 4) to (20, 12), and each
    // anchor repeats its point for all three coordinate pairs, so the edges stay straight.
    for (const auto& [x, y] : {std::pair{4.0, 4.0}, {20.0, 4.0}, {20.0, 12.0}, {4.0, 12.0}}) {
        square.anchors.push_back(PathAnchor{x, y, x, y, x, y});
    }
    vector.path.subpaths.push_back(square);
    // Density and feather differ from the pixel mask's 128 and 3.5, so a mix-up between the user
    // mask and vector mask parameters cannot go unnoticed.
    vector.density = 200;
    vector.feather = 4.0;
    graded.set_vector_mask(std::move(vector));

    VectorFill pattern;
    pattern.kind = VectorFillKind::pattern;
    pattern.pattern_id = "velmor-test-tile";
    pattern.pattern_name = "Tile";
    // The order in which layers are added matters: the test expects the script's rows in this
    // order and indexes the layers it reads back as 0, 1 and 2.
    document.add_layer(std::move(colour));
    document.add_layer(std::move(graded));
    document.add_layer(fill_layer(3, "Pattern Fill 1", pattern));
    return document;
}

TEST(PsdFillLayerMasks, PsdToolsReadsTheFillKindsColoursAndMaskParameters) {
    const Document document = fills_document();
    const std::filesystem::path path = scratch() / "fill-layers-masks.psd";
    DocumentIo::write_layered_rgb8_file(document, path, WriteOptions{});
    const testing::ToolOutput output = run_python("list_fills.py", kListFills, shell_quoted(path));
    // The listing is compared only when the script ended normally; otherwise the streamed text
    // shows what Python printed.
    ASSERT_EQ(output.status, 0) << output.text;
    // The last four columns are user density, user feather, vector density and vector feather,
    // with a dash for a value that is not set. The gradient's 200 and 4 therefore stand in the
    // group's row, and its own row has dashes only. Colour is printed for solid fills alone.
    EXPECT_EQ(lines_of(output.text), (std::vector<std::string>{
                                         "Color Fill 1|solidcolorfill|10,120,230|128.00|3.50|-|-",
                                         // A fill layer's own vector mask goes to a group around it.
                                         "Clip Group|group|-|-|-|200.00|4.00",
                                         "Gradient Fill 1|gradientfill|-|-|-|-|-",
                                         "Pattern Fill 1|patternfill|-|-|-|-|-",
                                     }))
        << output.text;

    const Document read = DocumentIo::read_file(path, ReadOptions{});
    // The script lists four rows but our reader must give three layers: the group written around
    // the gradient is folded back, and its vector mask returns to the gradient layer at index 1.
    // The count is asserted first because the checks below index into the list.
    ASSERT_EQ(read.layers().size(), 3U);
    const Layer& colour = read.layers()[0];
    ASSERT_NE(colour.vector_shape(), nullptr);
    EXPECT_EQ(colour.vector_shape()->fill.color, (RgbColor{10, 120, 230}));
    ASSERT_TRUE(colour.mask().has_value());
    EXPECT_EQ(colour.mask()->density, 128);
    EXPECT_DOUBLE_EQ(colour.mask()->feather, 3.5);
    const Layer& graded = read.layers()[1];
    ASSERT_NE(graded.vector_mask(), nullptr);
    EXPECT_EQ(graded.vector_mask()->density, 200);
    EXPECT_DOUBLE_EQ(graded.vector_mask()->feather, 4.0);
    EXPECT_EQ(graded.vector_shape()->fill.kind, VectorFillKind::gradient);
    EXPECT_EQ(read.layers()[2].vector_shape()->fill.kind, VectorFillKind::pattern);
    EXPECT_EQ(read.layers()[2].vector_shape()->fill.pattern_id, "velmor-test-tile");
}

}  // namespace
}  // namespace velmor::psd
