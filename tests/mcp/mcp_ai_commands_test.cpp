// The watermark, automatic selection and recognition commands through an
// agent's app.runCommand in the connector: each is refused as every menu
// command is there, opens nothing and leaves the document as it was.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Runs the six commands in one script against a fresh document, then compares the state afterwards
// with the state before.
TEST(McpAiCommands, EachCommandIsRefusedAndChangesNothing) {
    // The offscreen platform lets Qt start without a display.
    Connector connector({}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Each call has its own try block, so one refusal doesn't stop the commands after it. A
    // command that went through would leave an empty answer, which fails the comparison below.
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", "var doc = app.newDocument(64, 48);"
                  "var before = {layers: doc.layers.length};"
                  "var ids = ['image.add_invisible_watermark', 'select.subject', 'select.background',"
                  " 'layer.remove_background', 'type.recognize_text', 'type.copy_text_from_image'];"
                  "var answers = [];"
                  "for (var i = 0; i < ids.length; ++i) {"
                  "  var answer = '';"
                  "  try { app.runCommand(ids[i]); } catch (error) { answer = String(error.message); }"
                  "  answers.push(answer);"
                  "}"
                  "velmor.setResult({answers: answers, before: before, layers: doc.layers.length,"
                  " documents: app.documents.length});"}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    const QJsonArray answers = result.value("answers").toArray();
    // Without the count, an empty list would pass the loop unchecked.
    ASSERT_EQ(answers.size(), 6);
    for (const QJsonValue& answer : answers) {
        EXPECT_EQ(answer.toString(),
                  QStringLiteral("Menu commands are unavailable in the background connector. Use the scripting API."));
    }
    EXPECT_EQ(result.value("layers").toInt(), result.value("before").toObject().value("layers").toInt());
    // The document made by the script is the one expected; a command that opened another would
    // raise the number.
    EXPECT_EQ(result.value("documents").toInt(), 1);
    // The refusals must not disturb the shutdown either: the process has to end with exit code 0.
    EXPECT_EQ(connector.finish(), 0);
}
