// An agent filters a layer through velmor-mcp: a Gaussian Blur and a
// Posterize change the pixels it wrote, a refused filter answers its message
// and changes nothing, and one undo brings back the pixels of the first run.
// Layers away from the origin and shape layers stay where they were.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

TEST(McpBuiltinFilters, AnAgentBlursPosterizesAndUndoesThroughScripts) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int next_id = 1;
    const auto script = [&](const QString& code) {
        const QJsonObject reply = connector.tool(next_id++, "execute_script", {{"code", code}});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        return structured(reply).value("result").toString();
    };
    const QString document = script(
        "var d = app.newDocument(16, 4); var l = d.addLayer('Stripes');"
        "var block = {width: 16, height: 4, data: new ArrayBuffer(16 * 4 * 4)}; var b = new Uint8Array(block.data);"
        "for (var i = 0; i < b.length; i += 4) { var x = (i / 4) % 16; b[i] = b[i + 1] = b[i + 2] = x < 8 ? 0 : 255;"
        "  b[i + 3] = 255; }"
        "l.setPixels(block); velmor.setResult(d.id + ':' + l.id);");
    ASSERT_TRUE(document.contains(':')) << document.toStdString();
    const QString layer = QStringLiteral("app.getDocument('%1').getLayer('%2')")
                              .arg(document.section(':', 0, 0), document.section(':', 1, 1));
    const QString row = QStringLiteral(
        "var l = %1; var p = new Uint8Array(l.getPixels().data); var out = [];"
        "for (var x = 0; x < 16; ++x) { out.push(p[x * 4]); } velmor.setResult(out.join(','));").arg(layer);

    script(QStringLiteral("%1.applyFilter('velmor.filters.gaussian_blur', {radius: 2});"
                          "velmor.setResult('done');").arg(layer));
    const QString blurred = script(row);
    EXPECT_NE(blurred, "0,0,0,0,0,0,0,0,255,255,255,255,255,255,255,255");
    EXPECT_TRUE(blurred.startsWith("0,")) << blurred.toStdString();
    EXPECT_TRUE(blurred.endsWith(",255")) << blurred.toStdString();

    EXPECT_EQ(script(QStringLiteral("try { %1.applyFilter('velmor.filters.twirl', "
                                    "{spin: 3}); velmor.setResult('ran'); } catch (e) { velmor.setResult(e.message); }")
                         .arg(layer)),
              "Filter velmor.filters.twirl has no parameter named spin; it takes \"angle\", \"radius\", \"center_x\" or "
              "\"center_y\".");
    EXPECT_EQ(script(row), blurred);

    script(QStringLiteral("%1.applyFilter('velmor.filters.posterize', {levels: 2});"
                          "velmor.setResult('done');").arg(layer));
    const QString posterized = script(row);
    for (const QString& value : posterized.split(',')) {
        EXPECT_TRUE(value == "0" || value == "255") << posterized.toStdString();
    }
    EXPECT_TRUE(structured(connector.tool(next_id++, "undo", {{"documentId", document.section(':', 0, 0)}})).value("changed").toBool());
    EXPECT_EQ(script(row), blurred);
}

// The layer's bounds and the composite's green over the white background at a few document points,
// before and after a blur: the layer keeps its place, the blur spreads its
// edges outward, nothing lands at the origin. (Shape and text layers refuse
// filters, which their next edit would drop.)
TEST(McpBuiltinFilters, AFilteredLayerStaysWhereItWas) {
    struct Case {
        const char* name;
        const char* make;  // makes `l`, opaque red over 16 x 12 at (20, 14) of a 64 x 48 white document
    };
    const Case cases[] = {
        {"pixel layer at an offset",
         "var l = d.addLayer('Square'); var block = {x: 20, y: 14, width: 16, height: 12, "
         "data: new ArrayBuffer(16 * 12 * 4)}; var b = new Uint8Array(block.data);"
         "for (var i = 0; i < b.length; i += 4) { b[i] = 255; b[i + 3] = 255; } l.setPixels(block);"},
        {"pixel layer filling the canvas",
         "var l = d.addLayer('Square'); l.fill('#ffffff'); l.fillRect(20, 14, 16, 12, '#ff0000');"},
    };
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int next_id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral(
                                 "var d = app.newDocument(64, 48); %1"
                                 "function green(x, y) { return new Uint8Array(d.getCompositePixels("
                                 "  {x: x, y: y, width: 1, height: 1}).data)[1]; }"
                                 "var before = l.bounds; l.applyFilter('velmor.filters.gaussian_blur', {radius: 2});"
                                 "var after = l.bounds;"
                                 "velmor.setResult(JSON.stringify({before: [before.x, before.y, before.width, "
                                 "  before.height], after: [after.x, after.y, after.width, after.height],"
                                 "  centre: green(28, 20), edge: green(20, 20), outside: green(17, 20),"
                                 "  origin: green(1, 1)})); d.close();")
                                 .arg(QLatin1String(c.make));
        const QJsonValue result = velmor::test::script_result(connector, next_id++, code);
        const QJsonObject answer = QJsonDocument::fromJson(result.toString().toUtf8()).object();
        ASSERT_FALSE(answer.isEmpty()) << show(result);
        const QJsonArray before = answer.value("before").toArray();
        const QJsonArray after = answer.value("after").toArray();
        ASSERT_EQ(before.size(), 4);
        ASSERT_EQ(after.size(), 4);
        EXPECT_LE(after[0].toInt(), 20) << show(after);
        EXPECT_LE(after[1].toInt(), 14) << show(after);
        EXPECT_GE(after[0].toInt() + after[2].toInt(), before[0].toInt() + before[2].toInt()) << show(after);
        EXPECT_GE(after[1].toInt() + after[3].toInt(), before[1].toInt() + before[3].toInt()) << show(after);
        EXPECT_EQ(answer.value("centre").toInt(), 0);
        // Blurred: the old edge half red, some red spread just outside it.
        EXPECT_GT(answer.value("edge").toInt(), 0);
        EXPECT_LT(answer.value("edge").toInt(), 255);
        EXPECT_LT(answer.value("outside").toInt(), 255);
        EXPECT_EQ(answer.value("origin").toInt(), 255);
    }
}

}  // namespace
