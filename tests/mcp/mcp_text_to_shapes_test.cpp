// Type layers an agent turns into vector content through velmor-mcp: one into
// a shape layer with a part per colour, one into the work path; the preview
// shows the shapes in the text's colours, and psd-tools reads the saved file's
// converted layer as shape layers of the glyph outlines, one per colour, with
// no type block, and finds the work path.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_type_layer_script.h"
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

// Argument: a file. One line per layer: name|kind|type block present|vector
// mask subpaths|solid fill colour as r,g,b or -; then the work path's presence.
constexpr const char* kListConverted = R"PY(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag, Resource

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    blocks = layer._record.tagged_blocks
    mask = layer.vector_mask
    paths = len([p for p in mask.paths]) if mask is not None else 0
    fill = '-'
    if Tag.SOLID_COLOR_SHEET_SETTING in blocks:
        colour = blocks.get_data(Tag.SOLID_COLOR_SHEET_SETTING)[b'Clr ']
        fill = ','.join(str(int(round(float(colour[k])))) for k in (b'Rd  ', b'Grn ', b'Bl  '))
    print('%s|%s|%d|%d|%s' % (layer.name, layer.kind, Tag.TYPE_TOOL_OBJECT_SETTING in blocks, paths, fill))
print('work path|%d' % (Resource.WORKING_PATH in psd.image_resources))
)PY";

// Arguments: source, output. Marks each type layer's engine data with the
// resource sheets this program writes, so that the type is laid out afresh at
// the layer's place (as text this program saved) rather than from the file's
// type geometry.
constexpr const char* kMarkEngineData = R"PY(
import io
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    tysh = record.tagged_blocks.get_data(Tag.TYPE_TOOL_OBJECT_SETTING) if record.tagged_blocks else None
    if tysh is None:
        continue
    out = io.BytesIO()
    tysh.text_data[b'EngineData'].value.write(out)
    data = out.getvalue().rstrip()
    end = data.rfind(b'>>')
    tysh.text_data[b'EngineData'].value = (data[:end] + b' /KinsokuSet [ ] /MojiKumiSet [ ] '
                                          b'/TheNormalStyleSheet 0 /TheNormalParagraphSheet 0 ' + data[end:])
psd.save(sys.argv[2])
)PY";

QImage preview(Connector& connector, int id, const QString& document) {
    const QJsonObject reply = connector.tool(id, "get_preview", {{"documentId", document}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject image = reply.value("content").toArray().first().toObject();
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

TEST(McpTextToShapes, AnAgentTurnsTypeIntoShapesAndAWorkPath) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path base = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd";
    const std::filesystem::path source = work / "type.psd";
    const std::filesystem::path target = work / "shapes.psd";
    const tools::ToolOutput made = tools::run_python("psd_tools_make_type_layers.py", tools::kMakeTypeLayers,
                                                     tools::shell_quoted(base) + " " + tools::shell_quoted(source));
    ASSERT_EQ(made.status, 0) << made.text;
    const tools::ToolOutput marked = tools::run_python("psd_tools_mark_engine_data.py", kMarkEngineData,
                                                       tools::shell_quoted(source) + " " + tools::shell_quoted(source));
    ASSERT_EQ(marked.status, 0) << marked.text;

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString convert =
        QStringLiteral("var d = app.open('%1');"
                       "function named(n) { return d.layers.filter(function (l) { return l.name === n; })[0]; }"
                       "var hello = named('Hello'); var sale = named('Winter Sale -40%');"
                       "var shape = hello.convertToShape();"
                       "var parts = shape.getShape().parts.map(function (p) { return p.fill.color; });"
                       "var path = sale.createWorkPath();"
                       "velmor.setResult([d.id, shape.id === hello.id, shape.isShape, shape.isText, parts.join('+'),"
                       " path.kind, path.getPath().subpaths.length > 4, sale.isText].join(' '));")
            .arg(QString::fromStdString(source.string()));
    const QJsonObject converted = structured(connector.tool(2, "execute_script", {{"code", convert}}));
    const QStringList fields = converted.value("result").toString().split(' ');
    ASSERT_EQ(fields.size(), 8) << show(converted);
    EXPECT_EQ(fields.mid(1).join(' '), QStringLiteral("true true false #ff0000+#0000ff work true true"))
        << show(converted);

    // The converted layer keeps its colours on the canvas.
    const QImage image = preview(connector, 3, fields[0]);
    ASSERT_FALSE(image.isNull());
    int reddish = 0;
    int bluish = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            reddish += c.red() > 160 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            bluish += c.blue() > 160 && c.red() < 90 && c.green() < 90 ? 1 : 0;
        }
    }
    EXPECT_GT(reddish, 0);
    EXPECT_GT(bluish, 0);

    const QString save = QStringLiteral("var d = app.documents.filter(function (x) { return x.id === '%1'; })[0];"
                                        "velmor.setResult(String(d.saveAs('%2')));")
                             .arg(fields[0], QString::fromStdString(target.string()));
    const QJsonObject saved = structured(connector.tool(4, "execute_script", {{"code", save}}));
    EXPECT_EQ(saved.value("result").toString(), QStringLiteral("true")) << show(saved);

    const tools::ToolOutput listed =
        tools::run_python("psd_tools_list_converted.py", kListConverted, tools::shell_quoted(target));
    ASSERT_EQ(listed.status, 0) << listed.text;
    const QString text = QString::fromStdString(listed.text);
    EXPECT_TRUE(text.contains(QStringLiteral("Winter Sale -40%|type|1|0|-"))) << listed.text;
    EXPECT_TRUE(text.contains(QStringLiteral("work path|1"))) << listed.text;
    // The two colours of the text become two shape layers in a group of the
    // layer's name: "Hello " and "Second" in red (16 contours), "World" in blue (7).
    EXPECT_TRUE(text.contains(QStringLiteral("Hello|group|0|0|-\nHello|shape|0|16|255,0,0\nHello|shape|0|7|0,0,255")))
        << listed.text;
}

}  // namespace
