// The image generation dialog is the person's: an agent's app.runCommand of
// its entry is refused, opens nothing, leaves the documents alone and never
// reaches the key store.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// The script catches the refusal itself and goes on, so the message and the layer counts before
// and after come back from one call.
TEST(McpOpenAiImages, RunningTheEntryOpensNothingAndChangesNothing) {
    // A key is supplied through the environment, so the refusal cannot come from a missing one.
    // The offscreen platform lets Qt run without a display.
    Connector connector({}, {{"QT_QPA_PLATFORM", "offscreen"}, {"OPENAI_API_KEY", "sk-never-used"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", "var doc = app.newDocument(32, 16);"
                  "var before = doc.layers.length;"
                  "var refusal = '';"
                  "try { app.runCommand('plugins.openai_images'); } catch (error) { refusal = String(error.message); }"
                  "velmor.setResult({refusal: refusal, before: before, after: doc.layers.length,"
                  " documents: app.documents.length});"}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    // An empty string here would mean that the command ran without throwing.
    EXPECT_EQ(result.value("refusal").toString(),
              QStringLiteral("Menu commands are unavailable in the background connector. Use the scripting API."));
    EXPECT_EQ(result.value("after").toInt(), result.value("before").toInt());
    // Only the document the script made may be open.
    EXPECT_EQ(result.value("documents").toInt(), 1);
    // Checked while the connector still runs, in its own home folder: the refused command must not
    // have created this directory.
    EXPECT_FALSE(QDir(connector.home().path() + "/config/velmor-openai").exists());
    EXPECT_EQ(connector.finish(), 0);
}
