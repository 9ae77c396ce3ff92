// Groups, moves, layer masks and text files as an agent reaches them: scripts
// sent to velmor-mcp through execute_script, undone with the undo tool.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Each layer's name, a group's children in braces, and "+mask" for a mask.
constexpr const char* kTree =
    "function tree(ls) { return ls.map(function (l) { var m = l.getLayerMask() ? '+mask' : '';"
    "  return (l.isGroup ? l.name + '{' + tree(l.children) + '}' : l.name) + m; }).join(' '); }";

QString result_text(const QJsonObject& reply) { return structured(reply).value("result").toString(); }

// One script groups, moves, masks and writes a file. A second that changes nothing runs before the
// undo, so a step wrongly recorded for it would be undone in place of the regrouping.
TEST(McpLayerTreeEndToEnd, AScriptRegroupsMasksAndWritesInOneUndoStep) {
    // Declared before the connector so that it is destroyed after it: the folder outlives the
    // process that writes into it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();

    const QJsonObject created = connector.tool(
        1, "execute_script",
        {{"code", "var d = app.newDocument(32, 24); ['A', 'B', 'C'].forEach(function (n) {"
                  "  d.addLayer(n).fillRect(0, 0, 32, 24, '#808080'); });"
                  "velmor.setResult(d.id);"}});
    ASSERT_FALSE(created.value("isError").toBool()) << show(created);
    const QString document = structured(created).value("result").toString();

    // The group is made from C and A, then B goes in at index 0. The mask has 4 x 2 pixels at one
    // byte each, hence 8 bytes, and from x = 30 it reaches past the 32-pixel canvas. Both
    // placeholders are filled in one arg call, so a percent sign in the folder's path is not taken
    // for another placeholder.
    const QString edit = QString::fromLatin1(kTree) + QStringLiteral(
        "var d = app.getDocument('%1'); var a = d.findLayer('A'), b = d.findLayer('B'), c = d.findLayer('C');"
        "var g = d.groupLayers([c, a], 'Pair');"
        "d.moveLayers([b], {parentId: g.id, index: 0});"
        "a.setLayerMask({x: 30, y: 20, width: 4, height: 2, data: new Uint8Array(8).fill(9).buffer});"
        "velmor.io.writeTextFile('%2', tree(d.layers) + '\\r\\n');"
        "var m = a.getLayerMask();"
        "velmor.setResult(velmor.io.readTextFile('%2') + [m.x, m.y, m.width, m.defaultColor].join(','));")
                             .arg(document, folder.filePath("tree.txt"));
    const QJsonObject edited = connector.tool(2, "execute_script", {{"code", edit}, {"name", "Regroup"}});
    ASSERT_FALSE(edited.value("isError").toBool()) << show(edited);
    // A and C keep their document order although C was passed first. The text comes back with a
    // bare line feed where a carriage return and line feed were written, and the mask keeps its
    // full width of 4.
    EXPECT_EQ(result_text(edited), "Background Pair{B A+mask C}\n30,20,4,0");
    QFile written(folder.filePath("tree.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so the carriage return is compared as it was written.
    EXPECT_EQ(written.readAll(), "Background Pair{B A+mask C}\r\n");

    // Moving the layers back where they are changes nothing, so the undo
    // tool still takes back the whole regrouping.
    const QString again = QStringLiteral(
        "var d = app.getDocument('%1'); var g = d.findLayer('Pair');"
        "d.moveLayers(g.children, {parentId: g.id}); velmor.setResult(d.canUndo);").arg(document);
    const QJsonObject unchanged = connector.tool(3, "execute_script", {{"code", again}});
    ASSERT_FALSE(unchanged.value("isError").toBool()) << show(unchanged);
    // An equal token shows that the second script left the document's state as the first one had
    // it.
    EXPECT_EQ(structured(unchanged).value("state").toObject().value("stateToken"),
              structured(edited).value("state").toObject().value("stateToken"));

    const QJsonObject undone = connector.tool(4, "undo", {{"documentId", document}});
    EXPECT_EQ(structured(undone).value("changed"), true) << show(undone);
    const QJsonObject read = connector.tool(
        5, "execute_script",
        {{"code", QString::fromLatin1(kTree) +
                      QStringLiteral("velmor.setResult(tree(app.getDocument('%1').layers));").arg(document)}});
    // A single undo removes the group and the mask and puts B back between A and C.
    EXPECT_EQ(result_text(read), "Background A B C");

    // After the undo B is a plain layer again, not a group, so it cannot be the parent of A.
    const QJsonObject refused = connector.tool(
        6, "execute_script",
        {{"code", QStringLiteral("var d = app.getDocument('%1');"
                                 "d.moveLayers([d.findLayer('A')], {parentId: d.findLayer('B').id});")
                      .arg(document)}});
    EXPECT_TRUE(refused.value("isError").toBool());
    EXPECT_NE(show(structured(refused).value("logs")).find("Invalid vector option or target: parentId."),
              std::string::npos)
        << show(refused);

    // The process is ended first; its error output is added to the message only when the exit code
    // is not 0.
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
