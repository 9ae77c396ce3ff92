// Type layers made through velmor-mcp keep their flow, orientation and font
// across a PSD save and reopen, and their type blocks name the font by the
// PostScript name of the installed face, as fontconfig names it.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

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

// Argument: a PSD. One line per type layer: its name and the font names of
// its type block's engine data.
constexpr const char* kTypeBlockFonts = R"PY(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    if layer.kind == 'type':
        fonts = [str(f['Name']).strip("'") for f in layer.resource_dict['FontSet']]
        print(layer.name + ';' + ','.join(fonts))
)PY";

// Asks fontconfig for the expected font name, then makes, saves and reopens two text layers in one
// script, and finally reads the saved file with psd-tools. The reopened layers show whether flow
// and orientation survived; the psd-tools listing shows which font name was written into the
// blocks.
TEST(McpPsdTypeReopen, FlowOrientationAndPostScriptFontNamesSurviveASaveAndReopen) {
    const tools::ToolOutput face = tools::run_tool("fc-match -f '%{family}|%{postscriptname}' 'DejaVu Sans:bold'");
    ASSERT_EQ(face.status, 0);
    // fc-match answers with the closest font even when the family asked for is not installed, so
    // the family is checked first. Otherwise a machine without DejaVu Sans would supply another
    // font's name as the expected one.
    ASSERT_EQ(face.text.rfind("DejaVu Sans|", 0), 0u) << face.text;
    // "DejaVu Sans|" is 12 characters long, so what follows is the PostScript name alone.
    const std::string postscript = face.text.substr(12);

    ConnectorHome home;
    const std::filesystem::path target = std::filesystem::path(home.work().toStdString()) / "type-reopen.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Both %1 markers take the same path, so the script reads back the file it wrote. It closes
    // the first document before it opens the second and collects the values from e, so they come
    // from the file and not from the layers first made.
    const QString code =
        QStringLiteral(
            "var d = app.newDocument(400, 300);"
            "var box = d.addTextLayer('Boxed', {x: 10, y: 40, size: 16, font: 'DejaVu Sans', bold: true,"
            "  box: {width: 200, height: 50}});"
            "box.name = 'box';"
            "var tall = d.addTextLayer('Tall', {x: 300, y: 20, size: 20, font: 'DejaVu Sans', bold: true,"
            "  orientation: 'vertical'});"
            "tall.name = 'tall';"
            "var saved = d.saveAs('%1'); d.close();"
            "var e = app.open('%1'); var out = [];"
            "for (var i = 0; i < e.layers.length; ++i) { var l = e.layers[i];"
            "  out.push({name: l.name, box: l.textBox, orientation: l.textOrientation}); }"
            "velmor.setResult({saved: saved, layers: out});")
            .arg(QString::fromStdString(target.string()));
    const QJsonObject result = structured(connector.tool(1, "execute_script", {{"code", code}}));
    const QJsonObject value = result.value("result").toObject();
    ASSERT_TRUE(value.value("saved").toBool()) << show(result);
    const QJsonArray layers = value.value("layers").toArray();
    bool box_seen = false;
    bool tall_seen = false;
    for (const QJsonValue& entry : layers) {
        const QJsonObject layer = entry.toObject();
        if (layer.value("name").toString() == QStringLiteral("box")) {
            box_seen = true;
            EXPECT_TRUE(layer.value("box").isObject()) << show(result);
            EXPECT_EQ(layer.value("box").toObject().value("width").toInt(), 200) << show(result);
            EXPECT_EQ(layer.value("orientation").toString(), QStringLiteral("horizontal"));
        } else if (layer.value("name").toString() == QStringLiteral("tall")) {
            tall_seen = true;
            EXPECT_EQ(layer.value("orientation").toString(), QStringLiteral("vertical")) << show(result);
            EXPECT_TRUE(layer.value("box").isNull()) << show(result);
        }
    }
    // The loop passes over layers with other names, so without this check a layer that went
    // missing would skip its expectations unnoticed.
    EXPECT_TRUE(box_seen && tall_seen) << show(result);

    const tools::ToolOutput fonts =
        tools::run_python("psd_tools_type_block_fonts.py", kTypeBlockFonts, tools::shell_quoted(target));
    ASSERT_EQ(fonts.status, 0) << fonts.text;
    const std::vector<std::string> lines = tools::lines_of(fonts.text);
    // The listing prints type layers only, so two lines mean that both texts were stored as type
    // and neither was flattened to pixels.
    ASSERT_EQ(lines.size(), 2u) << fonts.text;
    for (const std::string& line : lines) {
        // Commas around both the list and the name make the search match whole names: the list
        // A-BoldOblique,B becomes ,A-BoldOblique,B, in which ,A-Bold, is not found.
        const std::string fonts_of_layer = "," + line.substr(line.find(';') + 1) + ",";
        EXPECT_NE(fonts_of_layer.find("," + postscript + ","), std::string::npos) << line;
    }
}

}  // namespace
