// Levels and Curves layers made by psd-tools travel through velmor-mcp as an
// agent drives it: opened with app.open, saved with saveAs, and read back by
// psd-tools with the same values and the same block bytes. An adjustment
// layer without a mask covers the whole canvas, however the canvas grows.

#include "support/qt_print.h"

#include "formats/psd/psd_adjustment_scripts.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_test_cmyk_profile.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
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

// The invert layer of a file covers the canvas it is opened on and every
// canvas after: grown with resizeCanvas, or duplicated into a larger
// document, the new area is inverted too, as the saved file shows it again.
TEST(McpPsdAdjustments, AnAdjustmentWithoutAMaskCoversTheWholeCanvas) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString fixture = QStringLiteral(VELMOR_TEST_DATA_DIR "/psd/invert-over-halves.psd");
    const QString code = QStringLiteral(R"(
function at(d, x, y) {
  return Array.from(new Uint8Array(d.getCompositePixels({x: x, y: y, width: 1, height: 1}).data)).slice(0, 3).join(',');
}
var d = app.open('%1');
d.resizeCanvas(64, 48, {anchor: 'topLeft', fill: 'white'});
var grown = [at(d, 10, 10), at(d, 20, 10), at(d, 50, 40), at(d, 10, 40)];
if (!d.saveAs('%2/grown.psd')) { throw new Error('not saved'); }
d.close();
var r = app.open('%2/grown.psd');
var reopened = [at(r, 10, 10), at(r, 20, 10), at(r, 50, 40), at(r, 10, 40)];
r.close();
var big = app.newDocument(64, 48);
var source = app.open('%1');
source.layers.filter(function (l) { return l.name === 'Invert'; })[0].duplicate(big);
var duplicated = [at(big, 1, 1), at(big, 32, 24), at(big, 63, 47)];
velmor.setResult([grown.join(' '), reopened.join(' '), duplicated.join(' ')].join(' | '));
)")
                             .arg(fixture, home.work());
    const QJsonValue result = velmor::test::script_result(connector, 1, code);
    // Inverted halves, then inverted white where the canvas grew.
    EXPECT_EQ(result.toString(), QStringLiteral("55,215,245 245,135,15 0,0,0 0,0,0 | "
                                                "55,215,245 245,135,15 0,0,0 0,0,0 | 0,0,0 0,0,0 0,0,0"));

    // The preview of the grown document, as the canvas draws it, shows the same.
    const QJsonValue grown = velmor::test::script_result(
        connector, 2,
        QStringLiteral("var d = app.open('%1'); d.resizeCanvas(64, 48, {anchor: 'topLeft', fill: 'white'});"
                       "velmor.setResult(d.id);")
            .arg(fixture));
    const QJsonObject reply = connector.tool(3, "get_preview", {{"documentId", grown}});
    const QJsonObject image = reply.value("content").toArray().first().toObject();
    ASSERT_EQ(image.value("type"), "image") << show(reply);
    const QImage preview = QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(preview.size(), QSize(64, 48)) << show(reply);
    EXPECT_EQ(preview.pixel(10, 10), qRgb(55, 215, 245));
    EXPECT_EQ(preview.pixel(50, 40), qRgb(0, 0, 0));
    EXPECT_EQ(preview.pixel(10, 40), qRgb(0, 0, 0));
}

}  // namespace
