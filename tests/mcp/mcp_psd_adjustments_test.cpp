// Levels and Curves layers made by psd-tools travel through velmor-mcp as an
// agent drives it: opened with app.open, saved with saveAs, and read back by
// psd-tools with the same values and the same block bytes.

#include "support/qt_print.h"

#include "formats/psd/psd_adjustment_scripts.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_test_cmyk_profile.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <filesystem>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// Every levels and curves block psd-tools lists: layer, key, bytes, values.
std::string listing(const std::filesystem::path& path) {
    const tools::ToolOutput output =
        tools::run_python("psd_tools_list_adjustments.py", tools::kPsdToolsListAdjustments, tools::shell_quoted(path));
    EXPECT_EQ(output.status, 0) << output.text;
    return output.text;
}

std::filesystem::path made_from(const std::filesystem::path& source, const std::filesystem::path& made) {
    const tools::ToolOutput output = tools::run_python("psd_tools_make_adjustments.py", tools::kPsdToolsMakeAdjustments,
                                                       tools::shell_quoted(source) + " " + tools::shell_quoted(made));
    EXPECT_EQ(output.status, 0) << output.text;
    return made;
}

TEST(McpPsdAdjustments, LevelsAndCurvesSurviveOpenAndSaveAs) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path rgb =
        made_from(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "layers-basic.psd", work / "rgb.psd");
    const std::filesystem::path profile = tools::written(tools::test_cmyk_profile(), "mcp-cmyk.icc");
    const std::filesystem::path plain = work / "plain-cmyk.psd";
    const tools::ToolOutput converted =
        tools::run_tool("/usr/bin/convert -size 16x12 gradient:red-blue -colorspace cmyk -depth 8 -profile " +
                        tools::shell_quoted(profile) + " " + tools::shell_quoted(plain) + " 2>&1");
    ASSERT_EQ(converted.status, 0) << converted.text;
    const std::filesystem::path cmyk = made_from(plain, work / "cmyk.psd");

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    for (const std::filesystem::path& source : {rgb, cmyk}) {
        const std::filesystem::path target = work / ("saved-" + source.filename().string());
        // Adjustment layers cover the canvas; the empty records they come
        // from would open as empty pixel layers.
        const QString code = QStringLiteral("var d = app.open('%1');"
                                            "var names = d.layers.map(function (l) {"
                                            "  var b = l.bounds;"
                                            "  return l.name + (b.width == d.width && b.height == d.height ? '=canvas' : '');"
                                            "});"
                                            "var saved = d.saveAs('%2'); d.close();"
                                            "velmor.setResult(saved + ':' + names.join(','));")
                                 .arg(QString::fromStdString(source.string()), QString::fromStdString(target.string()));
        const QJsonObject result = structured(connector.tool(id++, "execute_script", {{"code", code}}));
        const QString answer = result.value("result").toString();
        EXPECT_TRUE(answer.startsWith("true:")) << show(result);
        EXPECT_TRUE(answer.contains("Made Levels=canvas") && answer.contains("Made Curves=canvas")) << show(result);

        const std::string before = listing(source);
        EXPECT_NE(before.find("Made Levels|levl|"), std::string::npos) << before;
        EXPECT_EQ(listing(target), before) << source;
    }
}

}  // namespace
