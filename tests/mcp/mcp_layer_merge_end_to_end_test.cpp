// Merging and flattening as an agent reaches them: scripts sent
// to velmor-mcp through execute_script, undone with the undo tool.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// JavaScript put in front of a script as text. It joins the names of a layer list with spaces, so
// one string comparison checks both which layers are there and their order.
constexpr const char* kNames =
    "function names(ls) { return ls.map(function (l) { return l.name; }).join(' '); }";

// Gives an empty string when the reply has no string result, so a script that set none fails the
// comparison that follows.
QString result_text(const QJsonObject& reply) { return structured(reply).value("result").toString(); }

TEST(McpLayerMergeEndToEnd, AnAgentMergesAndFlattens) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();

    // Two overlapping pixel layers and two separate shapes, one pair for each kind of merge below.
    // The script hands back the document's id because each later call is a script of its own and
    // has to look the document up again.
    const QJsonObject created = connector.tool(
        1, "execute_script",
        {{"code", "var d = app.newDocument(40, 20);"
                  "d.addLayer('Ink').fillRect(0, 0, 10, 10, '#0000ff');"
                  "d.addLayer('Wash').fillRect(5, 5, 10, 10, '#ff0000');"
                  "var box = {type: 'rectangle', x: 20, y: 2, width: 6, height: 6};"
                  "d.addShape('Left', box, {fill: '#00ff00'});"
                  "d.addShape('Right', {type: 'ellipse', x: 30, y: 2, width: 6, height: 6}, {fill: '#00ff00'});"
                  "velmor.setResult(d.id);"}});
    ASSERT_FALSE(created.value("isError").toBool()) << show(created);
    const QString document = result_text(created);

    // Wash is passed before Ink, yet the merged layer is expected to be called Ink, the one added
    // first. The arg call applies to the second literal only, so the helper's text is not searched
    // for placeholders.
    const QString merge = QString::fromLatin1(kNames) + QStringLiteral(
        "var d = app.getDocument('%1');"
        "var r = d.mergeLayers([d.findLayer('Wash'), d.findLayer('Ink')]);"
        "var s = d.mergeLayers([d.findLayer('Left'), d.findLayer('Right')], {singleVector: true});"
        "velmor.setResult([names(r), names(s), names(d.layers), s[0].isShape].join('|'));").arg(document);
    const QJsonObject merged = connector.tool(2, "execute_script", {{"code", merge}});
    ASSERT_FALSE(merged.value("isError").toBool()) << show(merged);
    // The parts are the pixel merge's result, the shape merge's result, the whole layer list, and
    // whether the merged shape is still a shape.
    EXPECT_EQ(result_text(merged), "Ink|Left|Background Ink Left|true");

    // A blocked merge says why, layer by layer, and changes nothing.
    const QJsonObject blocked = connector.tool(
        3, "execute_script",
        {{"code", QStringLiteral("var d = app.getDocument('%1');"
                                 "d.mergeLayers([d.findLayer('Ink'), d.findLayer('Left')],"
                                 " {singleVector: true, effectsFrom: d.findLayer('Ink')});").arg(document)}});
    EXPECT_TRUE(blocked.value("isError").toBool());
    // Ink holds pixels, which leaves Left as the one vector layer and Ink unfit as the source of
    // effects: hence three reasons. The doubled backslash looks for a line break in its escaped
    // JSON form.
    EXPECT_NE(show(structured(blocked).value("logs"))
                  .find("Ink: This layer is not an editable vector layer.\\nSelect at least two editable vector "
                        "layers.\\nInk: Choose effects from a vector layer included in the merge."),
              std::string::npos)
        << show(blocked);

    const QJsonObject flattened = connector.tool(
        4, "execute_script",
        {{"code", QString::fromLatin1(kNames) +
                      QStringLiteral("var d = app.getDocument('%1'); d.flatten();"
                                     "velmor.setResult(names(d.layers) + '|' + d.activeLayer.name);").arg(document)}});
    ASSERT_FALSE(flattened.value("isError").toBool()) << show(flattened);
    EXPECT_EQ(result_text(flattened), "Background|Background");

    // Undo takes back the flatten alone.
    const QJsonObject undone = connector.tool(5, "undo", {{"documentId", document}});
    EXPECT_EQ(structured(undone).value("changed"), true) << show(undone);
    const QJsonObject read = connector.tool(
        6, "execute_script",
        {{"code", QString::fromLatin1(kNames) +
                      QStringLiteral("velmor.setResult(names(app.getDocument('%1').layers));").arg(document)}});
    // Wash and Right stay merged away, because the merges came from an earlier script than the
    // flatten.
    EXPECT_EQ(result_text(read), "Background Ink Left");

    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
