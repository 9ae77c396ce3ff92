// Painting along and inside paths as an agent does it through velmor-mcp:
// the same seeded brush stroked along the same path in two documents gives
// the same pixels, and a gradient fill of a path shows in the pixels.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;

// A wavy open path and a closed curved loop, stroked with scatter and size
// jitter under a fixed seed; answers the document id, the layer's bounds and
// its pixel bytes as hexadecimal text.
QString stroke_script(int seed) {
    return QStringLiteral(
               "var d = app.newDocument(120, 90, {name: 'Stroked'}); var l = d.addLayer('Ink');"
               "var path = {subpaths: [{closed: false, anchors: ["
               " {x: 10, y: 45, outX: 30, outY: 5}, {x: 60, y: 45, inX: 40, inY: 85, outX: 80, outY: 5},"
               " {x: 110, y: 45, inX: 90, inY: 85}]},"
               " {anchors: [{x: 40, y: 20, inX: 30, inY: 20, outX: 50, outY: 20},"
               " {x: 60, y: 30, inX: 60, inY: 22, outX: 60, outY: 38}, {x: 40, y: 30}]}]};"
               "l.strokePath(path, {size: 7, color: '#1d4ed8', seed: %1, sizeJitter: 0.7, scatter: 2,"
               " spacing: 0.2, pressure: 0.8, durationMs: 1500});"
               "var px = l.getPixels(), bytes = new Uint8Array(px.data), hex = '', painted = 0;"
               "for (var i = 0; i < bytes.length; ++i) hex += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);"
               "for (var i = 3; i < bytes.length; i += 4) if (bytes[i] > 0) ++painted;"
               "velmor.setResult({document: d.id, bounds: [px.x, px.y, px.width, px.height], pixels: hex,"
               " painted: painted, undo: d.canUndo});")
        .arg(seed);
}

TEST(McpPathPaint, ThePathStrokedWithASeededBrushTwiceGivesTheSamePixels) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();

    const QJsonObject first = script_result(connector, 1, stroke_script(41)).toObject();
    const QJsonObject second = script_result(connector, 2, stroke_script(41)).toObject();
    const QJsonObject other_seed = script_result(connector, 3, stroke_script(42)).toObject();
    ASSERT_FALSE(first.value("document").toString().isEmpty()) << show(first);
    EXPECT_NE(first.value("document"), second.value("document"));
    EXPECT_GT(first.value("painted").toInt(), 300);
    EXPECT_EQ(first.value("bounds"), second.value("bounds"));
    EXPECT_EQ(first.value("pixels"), second.value("pixels"));
    // The seed reaches the brush: another seed scatters the dabs elsewhere.
    EXPECT_NE(first.value("pixels"), other_seed.value("pixels"));

    // The script, layer and stroke, is one undo step of its document.
    const QJsonObject undone = connector.tool(4, "undo", {{"documentId", first.value("document")}});
    EXPECT_EQ(structured(undone).value("changed"), true) << show(undone);
    const QJsonValue after = script_result(
        connector, 5,
        QStringLiteral("var d = app.getDocument('%1');"
                       "velmor.setResult({layers: d.layers.length, ink: !!d.findLayer('Ink'), undo: d.canUndo});")
            .arg(first.value("document").toString()));
    EXPECT_EQ(after.toObject(), (QJsonObject{{"layers", 1}, {"ink", false}, {"undo", false}})) << show(after);
}

TEST(McpPathPaint, AGradientFillOfAPathShowsInThePixels) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();

    // Red to blue, left to right, inside a rectangle with a square hole, at
    // half opacity on a layer of its own.
    const QJsonObject result =
        script_result(connector, 1,
                  "var d = app.newDocument(100, 60, {name: 'Filled'}); var l = d.addLayer('Paint');"
                  "l.fillPath({subpaths: [{anchors: [{x: 10, y: 10}, {x: 90, y: 10}, {x: 90, y: 50},"
                  " {x: 10, y: 50}]}, {anchors: [{x: 40, y: 20}, {x: 60, y: 20}, {x: 60, y: 40}, {x: 40, y: 40}],"
                  " operation: 'subtract', group: 1}]},"
                  " {paint: {type: 'gradient', gradient: {type: 'linear', angle: 0, colorStops:"
                  " [{position: 0, color: '#ff0000'}, {position: 1, color: '#0000ff'}]}}, opacity: 0.5});"
                  "var px = l.getPixels(), b = new Uint8Array(px.data);"
                  "function at(x, y) { if (x < px.x || y < px.y || x >= px.x + px.width || y >= px.y + px.height)"
                  " return [0, 0, 0, 0]; var i = 4 * ((y - px.y) * px.width + (x - px.x));"
                  " return [b[i], b[i + 1], b[i + 2], b[i + 3]]; }"
                  "velmor.setResult({left: at(12, 30), right: at(88, 30), middle: at(25, 30), hole: at(50, 30),"
                  " corner: at(5, 5), undo: d.canUndo});")
            .toObject();
    ASSERT_TRUE(result.value("left").isArray()) << show(result);
    const QJsonArray left = result.value("left").toArray();
    const QJsonArray right = result.value("right").toArray();
    const QJsonArray middle = result.value("middle").toArray();
    EXPECT_GT(left[0].toInt(), 220);
    EXPECT_LT(left[2].toInt(), 35);
    EXPECT_LT(right[0].toInt(), 35);
    EXPECT_GT(right[2].toInt(), 220);
    EXPECT_GT(middle[0].toInt(), middle[2].toInt());
    EXPECT_GT(middle[2].toInt(), left[2].toInt());
    for (const QJsonArray& pixel : {left, right, middle}) {
        EXPECT_EQ(pixel[1].toInt(), 0);
        EXPECT_EQ(pixel[3].toInt(), 128);  // opacity 0.5 of full coverage
    }
    EXPECT_EQ(result.value("hole").toArray()[3].toInt(), 0) << show(result);
    EXPECT_EQ(result.value("corner").toArray()[3].toInt(), 0) << show(result);
    EXPECT_EQ(result.value("undo"), true);
}

}  // namespace
