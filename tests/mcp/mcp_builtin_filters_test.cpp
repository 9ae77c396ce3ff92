// An agent filters a layer through velmor-mcp: a Gaussian Blur and a
// Posterize change the pixels it wrote, a refused filter answers its message
// and changes nothing, and one undo brings back the pixels of the first run.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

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
              "Filter velmor.filters.twirl has no parameter named spin");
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

}  // namespace
