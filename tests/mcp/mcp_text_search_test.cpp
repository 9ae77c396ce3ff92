// An agent searches the type of a PSD file that psd-tools wrote, through
// velmor-mcp: counts under the case, whole-word and layer options, breaks
// matching breaks, and a replacement without a match that leaves the
// document without an undo step.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_type_layer_script.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

TEST(McpTextSearch, AnAgentCountsAndReplacesTypeInAnOpenedPsd) {
    ConnectorHome home;
    const std::filesystem::path base = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd";
    const std::filesystem::path source = std::filesystem::path(home.work().toStdString()) / "type.psd";
    const tools::ToolOutput made = tools::run_python("psd_tools_make_type_layers.py", tools::kMakeTypeLayers,
                                                     tools::shell_quoted(base) + " " + tools::shell_quoted(source));
    ASSERT_EQ(made.status, 0) << made.text;

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // "Hello World / Second" and "Sale / Now", each line ending in a break.
    const QString code =
        QStringLiteral(
            "var d = app.open('%1');"
            "function named(n) { return d.layers.filter(function (l) { return l.name === n; })[0]; }"
            "function c(r) { return [r.matches, r.layers, r.lockedMatches, r.lockedLayers].join(' '); }"
            "var sale = named('Winter Sale -40%');"
            "velmor.setResult([c(d.findText('o')), c(d.findText('O', {matchCase: true})),"
            " c(d.findText('world\\nsecond')), c(d.findText('sal', {wholeWords: true})),"
            " c(d.findText('o', {layers: [sale]})),"
            " JSON.stringify(d.replaceText('zebra', 'x')), String(d.canUndo)].join(';'));")
            .arg(QString::fromStdString(source.string()));
    const QJsonObject result = structured(connector.tool(2, "execute_script", {{"code", code}}));
    EXPECT_EQ(result.value("result").toString(),
              QStringLiteral("4 2 0 0;0 0 0 0;1 1 0 0;0 0 0 0;1 1 0 0;"
                             R"({"replaced":0,"layers":0,"lockedLayers":0};false)"))
        << show(result);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
