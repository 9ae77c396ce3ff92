// Shape, fill and text layers an agent makes through velmor-mcp and saves as
// PSD carry their rendered pixels, as files from other writers do: psd-tools
// and ImageMagick, which draw no vector blocks of their own here, show each
// layer as the editor does, and a gradient fill is no shape to psd-tools.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <filesystem>
#include <map>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::script_result;
using velmor::test::show;
namespace tools = velmor::psd::testing;

// Arguments: a file. One line per layer: name|kind|left,top,right,bottom|has
// a stroke block|the layer's own pixel at its centre as r,g,b,a.
constexpr const char* kListLayers = R"(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    image = layer.topil().convert('RGBA')
    w, h = image.size
    stroke = b'vstk' in layer._record.tagged_blocks
    print('%s|%s|%s|%s|%s' % (layer.name, layer.kind, ','.join(str(v) for v in layer.bbox), stroke,
                              ','.join(str(v) for v in image.getpixel((w // 2, h // 2)))))
)";

struct Expected {
    const char* kind;
    bool stroke_block;
};

TEST(McpPsdShapePixels, ShapeFillAndTextLayersReachOtherReadersWithTheirPixels) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString file = home.work() + "/layers.psd";
    // Each layer's bounds and its own pixel at their centre, as the editor holds them.
    const QString code = QStringLiteral(R"(
var d = app.newDocument(64, 48);
d.addShape('Box', {type: 'rectangle', x: 10, y: 8, width: 20, height: 12}, {fill: '#ff0000'});
d.addShape('Ring', {type: 'ellipse', x: 34, y: 4, width: 24, height: 20},
           {fill: '#00ffff', stroke: {width: 3, paint: '#000000'}});
d.addFillLayer('Solid', '#00ff00');
d.addFillLayer('Grad', {type: 'gradient', gradient: {colorStops: [{position: 0, color: '#ff0000'},
                                                                   {position: 1, color: '#0000ff'}]}});
// A stem under the centre of the layer, whatever margin the text box keeps.
d.addTextLayer('I', {size: 20, x: 5, y: 30, color: '#ffff00'});
var out = {};
d.layers.forEach(function (l) {
  var p = l.getPixels(); var b = new Uint8Array(p.data);
  var at = (Math.floor(p.height / 2) * p.width + Math.floor(p.width / 2)) * 4;
  out[l.name] = [p.x, p.y, p.x + p.width, p.y + p.height].join(',') + '|' + [b[at], b[at + 1], b[at + 2], b[at + 3]].join(',');
});
if (!d.saveAs('%1')) { throw new Error('not saved'); }
velmor.setResult(JSON.stringify(out));
)")
                             .arg(file);
    const QJsonObject ours = QJsonDocument::fromJson(script_result(connector, 1, code).toString().toUtf8()).object();
    ASSERT_EQ(ours.size(), 6) << show(ours);

    const tools::ToolOutput listed =
        tools::run_python("psd_tools_list_layer_pixels.py", kListLayers, tools::shell_quoted(file.toStdString()));
    ASSERT_EQ(listed.status, 0) << listed.text;
    const std::map<std::string, Expected> expected = {
        {"Background", {"pixel", false}},       {"Box", {"shape", true}},  {"Ring", {"shape", true}},
        {"Solid", {"solidcolorfill", false}},   {"Grad", {"gradientfill", false}}, {"I", {"type", false}},
    };
    std::size_t seen = 0;
    for (const std::string& line : tools::lines_of(listed.text)) {
        const QStringList fields = QString::fromStdString(line).split('|');
        ASSERT_EQ(fields.size(), 5) << line;
        const std::string name = fields[0].toStdString();
        SCOPED_TRACE(name);
        const auto found = expected.find(name);
        ASSERT_NE(found, expected.end());
        ++seen;
        EXPECT_EQ(fields[1].toStdString(), found->second.kind);
        EXPECT_EQ(fields[3] == QStringLiteral("True"), found->second.stroke_block);
        const QStringList editor = ours.value(fields[0]).toString().split('|');
        ASSERT_EQ(editor.size(), 2);
        EXPECT_EQ(fields[2], editor[0]) << "bounds";
        EXPECT_EQ(fields[4], editor[1]) << "pixel at the centre";
        EXPECT_NE(fields[4], QStringLiteral("0,0,0,0"));
    }
    EXPECT_EQ(seen, expected.size());

    // ImageMagick decodes every layer record into its own frame at its place.
    const tools::ToolOutput frames = tools::run_tool(
        "/usr/bin/identify -format '%l|%X%Y|%[fx:p{w/2,h/2}.a > 0]\\n' " + tools::shell_quoted(file.toStdString()) +
        " 2>/dev/null");
    ASSERT_EQ(frames.status, 0);
    std::map<std::string, std::string> placed;
    for (const std::string& line : tools::lines_of(frames.text)) {
        const QStringList fields = QString::fromStdString(line).split('|');
        if (fields.size() == 3 && !fields[0].isEmpty()) {
            placed[fields[0].toStdString()] = (fields[1] + "|" + fields[2]).toStdString();
        }
    }
    EXPECT_EQ(placed["Box"], "+10+8|1");
    EXPECT_EQ(placed["Solid"], "+0+0|1");
    EXPECT_EQ(placed["Grad"], "+0+0|1");
    EXPECT_EQ(placed["Ring"].substr(placed["Ring"].size() - 1), "1");
}

}  // namespace
