/*
 * Runs four scripted edits on one document through the connector and checks that undoing and
 * redoing them passes through exactly the same states. After each edit a script reduces the
 * document to one line of text, and the list of those lines is what each step back and forward is
 * compared with. The connector has to be started and initialized before the first tool call, and
 * the id the setup script returns is filled into each later script and step.
 */
#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>

#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Every layer of the document as "id:name:x:y:width:height:hash of its pixels", in stack order.
const char* const kSummary =
    "var d = app.getDocument('%1'); var out = [];"
    "function walk(layers) { for (var i = 0; i < layers.length; ++i) { var l = layers[i]; var p = l.getPixels();"
    "  var b = new Uint8Array(p.data); var h = 2166136261;"
    "  for (var k = 0; k < b.length; ++k) { h = Math.imul(h ^ b[k], 16777619) >>> 0; }"
    "  out.push([l.id, l.name, p.x, p.y, p.width, p.height, h].join(':'));"
    "  if (l.isGroup) { walk(l.children); } } }"
    "walk(d.layers); velmor.setResult(out.join('|'));";

struct Agent {
    Connector connector;
    int next_id = 1;

    QJsonObject call(const char* tool, const QJsonObject& arguments) {
        return connector.tool(next_id++, tool, arguments);
    }
    // A reply marked as an error is recorded but does not stop the test, because a function that
    // returns a value cannot use ASSERT.
    QJsonValue script(const QString& code) {
        const QJsonObject reply = call("execute_script", {{"code", code}});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        return structured(reply).value("result");
    }
    QString summary(const QString& document) { return script(QString::fromLatin1(kSummary).arg(document)).toString(); }
    // A reply without a "changed" field counts as false, so a failed call also stops the loops
    // below at their ASSERT_TRUE.
    bool step(const char* tool, const QString& document) {
        return structured(call(tool, {{"documentId", document}})).value("changed").toBool();
    }
};

TEST(McpUndoRedo, EachScriptedEditUndoesAndRedoesToTheSamePixels) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    const QString document =
        agent.script("var d = app.newDocument(120, 80); var a = d.addLayer('A'); var b = d.addLayer('B');"
                     "var block = {width: 120, height: 80, data: new ArrayBuffer(120 * 80 * 4)};"
                     "var bytes = new Uint8Array(block.data);"
                     "for (var i = 0; i < bytes.length; ++i) { bytes[i] = (i * 7) & 255; }"
                     "a.setPixels(block); b.fillRect(0, 0, 120, 80, '#102030'); velmor.setResult(d.id);")
            .toString();
    ASSERT_FALSE(document.isEmpty());

    // The loops below take one step per entry, so a script with several changes, such as the
    // third, must undo and redo as a whole.
    const std::vector<QString> edits = {
        "var d = app.getDocument('%1'); d.layers[0].fillRect(10, 10, 10, 10, 'red');",
        "var d = app.getDocument('%1'); d.layers[1].fill('#00ff00');",
        "var d = app.getDocument('%1'); d.layers[0].fillRect(110, 70, 10, 10, 'blue');"
        "d.layers[1].fillRect(0, 0, 3, 3, 'white'); var n = d.addLayer('C'); n.fillRect(5, 5, 5, 5, 'red');",
        "var d = app.getDocument('%1'); d.layers[2].remove(); d.layers[0].name = 'A2';"
        "d.layers[0].fillRect(60, 40, 1, 1, 'black');",
    };
    // Entry 0 is the state before the edits, so summaries[i] is the state after i edits and the
    // list ends one longer than edits.
    std::vector<QString> summaries = {agent.summary(document)};
    for (const QString& edit : edits) {
        agent.script(edit.arg(document));
        summaries.push_back(agent.summary(document));
        // An edit that changed nothing would let an undo that does nothing pass unnoticed.
        EXPECT_NE(summaries.back(), summaries[summaries.size() - 2]) << edit.toStdString();
    }
    // The decrement sits in the test because the index is unsigned: i runs 3, 2, 1, 0, and the
    // first undo, from state 4, must give summaries[3].
    for (std::size_t i = edits.size(); i-- > 0;) {
        ASSERT_TRUE(agent.step("undo", document));
        EXPECT_EQ(agent.summary(document), summaries[i]) << "undo to " << i;
    }
    for (std::size_t i = 1; i <= edits.size(); ++i) {
        ASSERT_TRUE(agent.step("redo", document));
        EXPECT_EQ(agent.summary(document), summaries[i]) << "redo to " << i;
    }
    EXPECT_EQ(agent.connector.finish(), 0) << agent.connector.errors().toStdString();
}

}  // namespace
