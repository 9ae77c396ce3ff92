// An agent at a visible window: its script's dialogs are skipped, so the run
// finishes and the window shows no dialog afterwards.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

TEST(McpVisibleDialogs, AnAgentsAlertAndCloseOfAModifiedDocumentFinish) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code",
          "var d = app.newDocument(40, 30); d.addLayer('A').fillRect(0, 0, 10, 10, 'red');"
          "app.alert('from the agent'); d.close(); velmor.setResult(String(app.documents.length));"}},
        30000);
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply);
    EXPECT_EQ(result.value("result").toString(), "0") << show(reply);
    EXPECT_TRUE(show(result.value("logs")).find("[alert] from the agent") != std::string::npos) << show(reply);

    const QJsonObject preview = connector.tool(2, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(preview.value("isError").toBool()) << show(preview);
    // No dialog was left open: the next script runs at once.
    const QJsonObject next = connector.tool(3, "execute_script", {{"code", "velmor.setResult(app.documents.length);"}});
    ASSERT_FALSE(next.value("isError").toBool()) << show(next);
    EXPECT_EQ(structured(next).value("result").toInt(), 0);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
