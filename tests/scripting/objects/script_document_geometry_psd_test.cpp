/*
 * Checks that a resize followed by a crop moves layers, masks, saved paths and artboards together,
 * and that a saved PSD holds the result. One script transforms the document and saves it. The
 * outcome is then read three ways: from the document in memory, from the file by the Python
 * package psd_tools, and from the file reopened by a second script. Both file readings depend on
 * the first script having saved.
 */
#include "scripting/objects/script_document_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "../../formats/psd/psd_external_tools.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;

// Artboard records do not reach PSD files yet, so the file is checked for
// layers, masks and paths.
//
// 40 × 30: "Back" (1), "Shape" (2) at (10, 10, 8, 6) with a mask of the
// same bounds, and "Board" (10), an artboard at (0, 0, 20, 20) holding
// "Inside" (11) at (2, 2, 4, 4).
Document transformed_document() {
    // Layer ids are fixed because the test looks layers up by them, as in getLayer('10') and
    // find_layer(2).
    Document document(40, 30, PixelFormat::rgba8());
    document.add_layer(filled_layer(1, "Back", Rect{0, 0, 40, 30}, PixelFormat::rgba8(), 255));
    Layer shape = filled_layer(2, "Shape", Rect{10, 10, 8, 6}, PixelFormat::rgba8(), 255);
    LayerMask mask;
    mask.bounds = Rect{10, 10, 8, 6};
    mask.pixels = PixelBuffer(8, 6, PixelFormat::gray8());
    mask.pixels.clear(200);
    mask.default_color = 0;
    shape.set_mask(std::move(mask));
    document.add_layer(std::move(shape));
    std::vector<Layer> inside;
    inside.push_back(filled_layer(11, "Inside", Rect{2, 2, 4, 4}, PixelFormat::rgba8(), 255));
    Layer board = group_layer(10, "Board", std::move(inside));
    board.set_blend_mode(BlendMode::normal);
    LayerArtboard record;
    record.bounds = Rect{0, 0, 20, 20};
    record.background_color = RgbColor{255, 255, 255};
    board.set_artboard(record);
    document.add_layer(std::move(board));
    return document;
}

// Prints the canvas size, then one line per layer. A box here is left, top, right, bottom, unlike
// the width and height of Rect, so (16, 14, 16, 12) shows up as (16, 14, 32, 26).
constexpr const char* kPsdToolsDump = R"(import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
print(psd.width, psd.height)
for layer in psd.descendants():
    mask = layer.mask.bbox if layer.mask is not None else None
    print(layer.name, layer.kind, layer.bbox, mask)
)";

struct GeometryRoundTrip : test::ScriptObjectsTest {};

// Doubling and then subtracting the crop origin (4, 6) gives the expected positions: the corner
// 10, 10 becomes 20, 20 and then 16, 14, and the size 8 × 6 becomes 16 × 12. The artboard ends at
// -4, -6 because its bounds, unlike its child's pixels, are not cut to the canvas.
TEST_F(GeometryRoundTrip, MasksPathsAndArtboardsFollowAResizeAndACropAndTheFileKeepsThem) {
    const std::int64_t id = add_document(transformed_document());
    // The directory and the file in it are deleted when this goes out of scope, so both readers
    // must run inside this test.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("moved.psd"));
    EXPECT_EQ(text(id, QStringLiteral(
                           "doc.addPath('Outline', {subpaths: [{anchors: [{x: 10, y: 10}, {x: 18, y: 16}]}]});"
                           "doc.resizeImage(80, 60, {method: 'nearest'}); doc.crop(4, 6, 70, 50);"
                           "var a = doc.paths[0].getPath().subpaths[0].anchors;"
                           "var board = doc.getLayer('10').artboard;"
                           "var saved = doc.saveAs('%1');"
                           "return [doc.width, doc.height, a[0].x, a[0].y, a[1].x, a[1].y, board.x, board.y,"
                           " board.width, board.height, saved].join();")
                           .arg(file)),
              QStringLiteral("70,50,16,14,32,26,-4,-6,40,40,true"));
    const Document& moved = document(id);
    EXPECT_EQ(moved.find_layer(2)->bounds(), (Rect{16, 14, 16, 12}));
    ASSERT_TRUE(moved.find_layer(2)->mask().has_value());
    EXPECT_EQ(moved.find_layer(2)->mask()->bounds, (Rect{16, 14, 16, 12}));

    const psd::testing::ToolOutput dump =
        psd::testing::run_python("geometry_dump.py", kPsdToolsDump, psd::testing::shell_quoted(file.toStdString()));
    // Without a successful run there are no layer lines to search, so the test stops here and
    // shows the tool's own output.
    ASSERT_EQ(dump.status, 0) << dump.text;
    const std::vector<std::string> lines = psd::testing::lines_of(dump.text);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "70 50"), lines.end()) << dump.text;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Shape pixel (16, 14, 32, 26) (16, 14, 32, 26)"), lines.end())
        << dump.text;
    // The crop cut the artboard's child to the canvas.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Inside pixel (0, 0, 8, 6) None"), lines.end()) << dump.text;

    // Read back by the editor, the mask and the path are where they were.
    EXPECT_EQ(text(id, QStringLiteral("var d = app.open('%1'); var a = d.paths[0].getPath().subpaths[0].anchors;"
                                      "var m = d.getLayer(d.layers[1].id).getLayerMask();"
                                      "function r(v) { return Math.round(v * 1000) / 1000; }"
                                      "return [d.layers[1].name, m.x, m.y, m.width, m.height, r(a[1].x), r(a[1].y)]"
                                      ".join();")
                           .arg(file)),
              QStringLiteral("Shape,16,14,16,12,32,26"));
}

}  // namespace
}  // namespace velmor::ui
