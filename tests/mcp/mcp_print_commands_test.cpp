// Printing is the person's: an agent's app.runCommand of File > Print... and
// File > Page Setup... is refused, opens no dialog and leaves the documents
// and the stored page layout alone.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Runs both menu commands inside one script and checks what they leave behind. Each id has its own
// try/catch, so a refusal comes back as data instead of ending the script, and the second command
// is tried whatever the first does. The answers, the document counts and finally the settings file
// are then compared in turn.
TEST(McpPrintCommands, PrintAndPageSetupReturnWithoutADialogAndChangeNothing) {
    QTemporaryDir settings;
    Connector connector({}, {{"QT_QPA_PLATFORM", "offscreen"}, {"VELMOR_SETTINGS_DIR", settings.path()}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", "var doc = app.newDocument(40, 30);"
                  "var before = doc.layers.length;"
                  "var refusals = [];"
                  "['file.print', 'file.page_setup'].forEach(function (id) {"
                  "  try { app.runCommand(id); refusals.push(''); }"
                  "  catch (error) { refusals.push(String(error.message)); }"
                  "});"
                  "velmor.setResult({refusals: refusals, before: before, after: doc.layers.length,"
                  " documents: app.documents.length, width: doc.width});"}});
    // Refusals are caught inside the script, so an error reply here means that something else in
    // it failed.
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    const QString refusal =
        QStringLiteral("Menu commands are unavailable in the background connector. Use the scripting API.");
    ASSERT_EQ(result.value("refusals").toArray().size(), 2);
    // A command that returned without throwing would have pushed an empty string and fails this
    // comparison.
    for (const QJsonValue& answer : result.value("refusals").toArray()) {
        EXPECT_EQ(answer.toString(), refusal);
    }
    EXPECT_EQ(result.value("after").toInt(), result.value("before").toInt());
    EXPECT_EQ(result.value("documents").toInt(), 1);
    EXPECT_EQ(result.value("width").toInt(), 40);
    EXPECT_EQ(connector.finish(), 0);
    // Read only after finish() has returned. If there is no file, stored stays empty and the check
    // passes, since no print section was written.
    QFile ini(settings.path() + "/Tolvane/Velmor/Velmor.ini");
    const QByteArray stored = ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains("[print]")) << stored.toStdString();
}
