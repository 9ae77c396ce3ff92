// A poster an agent sets in type through velmor-mcp: a title along a path, a
// box of styled runs, a word replaced in every editable text layer, a word
// turned into a shape layer; the preview shows each colour where it was put,
// and the saved PSD keeps the text layers as type layers that psd-tools reads
// and that open again as editable text; point text stands on its alignment
// point.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// Argument: a file. One line per layer: name|kind|text with line breaks as "/".
constexpr const char* kListTypeLayers = R"PY(
import sys
from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    text = layer.text.replace('\r', '/').replace('\n', '/') if layer.kind == 'type' else '-'
    print('%s|%s|%s' % (layer.name, layer.kind, text))
)PY";

constexpr const char* kPoster = R"JS(
var doc = app.newDocument(400, 300, {name: 'Poster'});
doc.addFillLayer('Paper', '#ffffff');
var arc = {subpaths: [{closed: false, anchors: [
  {x: 40, y: 120, outX: 120, outY: 20}, {x: 360, y: 120, inX: 280, inY: 20}]}]};
var title = doc.addTextLayer('SUMMER FAIR', {path: arc, font: 'Liberation Sans', size: 36, bold: true,
                                             color: '#1d4ed8'});
var box = doc.addTextLayer([{text: 'Music ', size: 24, bold: true, color: '#16a34a'},
                            {text: 'every night', size: 18, italic: true, color: '#000000'}],
                           {box: {width: 240, height: 90}, x: 80, y: 160, font: 'Liberation Serif'});
var sale = doc.addTextLayer('SALE', {x: 20, y: 250, font: 'Liberation Sans', size: 40, color: '#ff0000'});
var replaced = doc.replaceText('night', 'day', {wholeWords: true});
var counts = doc.findText('day');
var shape = sale.convertToShape();
velmor.setResult({doc: doc.id, title: title.text, onPath: title.textPath !== null, box: box.textBox,
                  runs: box.textRuns.map(function (r) { return r.text + '|' + r.color; }),
                  replaced: replaced, counts: counts, shape: shape.isShape && !shape.isText});
)JS";

QImage preview(Connector& connector, int id, const QString& document) {
    const QJsonObject reply = connector.tool(id, "get_preview", {{"documentId", document}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject image = reply.value("content").toArray().first().toObject();
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels within the rectangle near the colour.
int ink(const QImage& image, QRect area, QColor colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                             std::abs(c.blue() - colour.blue()) <
                         60
                         ? 1
                         : 0;
        }
    }
    return count;
}

TEST(McpTextLayers, AnAgentSetsAPosterInEditableType) {
    ConnectorHome home;
    const std::filesystem::path target = std::filesystem::path(home.work().toStdString()) / "poster.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject made = structured(connector.tool(2, "execute_script", {{"code", QString::fromUtf8(kPoster)}}));
    ASSERT_EQ(made.value("status"), QStringLiteral("done")) << show(made);
    const QJsonObject result = made.value("result").toObject();
    EXPECT_EQ(result.value("title"), QStringLiteral("SUMMER FAIR")) << show(made);
    EXPECT_TRUE(result.value("onPath").toBool()) << show(made);
    EXPECT_EQ(result.value("box").toObject(), (QJsonObject{{"width", 240}, {"height", 90}})) << show(made);
    EXPECT_EQ(result.value("runs").toArray(), (QJsonArray{"Music |#16a34a", "every day|#000000"})) << show(made);
    EXPECT_EQ(result.value("replaced").toObject(),
              (QJsonObject{{"replaced", 1}, {"layers", 1}, {"lockedLayers", 0}}))
        << show(made);
    EXPECT_EQ(result.value("counts").toObject().value("matches"), 1) << show(made);
    EXPECT_TRUE(result.value("shape").toBool()) << show(made);
    const QString document = result.value("doc").toString();

    // Blue title over the arc, green and black runs in the box, the red shape.
    const QImage image = preview(connector, 3, document);
    ASSERT_EQ(image.size(), QSize(400, 300));
    EXPECT_GT(ink(image, QRect(40, 20, 320, 110), QColor("#1d4ed8")), 150);
    EXPECT_EQ(ink(image, QRect(0, 150, 400, 150), QColor("#1d4ed8")), 0);
    EXPECT_GT(ink(image, QRect(80, 160, 240, 90), QColor("#16a34a")), 80);
    EXPECT_GT(ink(image, QRect(80, 160, 240, 90), QColor("#000000")), 30);
    EXPECT_GT(ink(image, QRect(0, 230, 200, 70), QColor("#ff0000")), 150);

    const QString save = QStringLiteral("var d = app.documents.filter(function (x) { return x.id === '%1'; })[0];"
                                        "velmor.setResult(String(d.saveAs('%2')));")
                             .arg(document, QString::fromStdString(target.string()));
    EXPECT_EQ(structured(connector.tool(4, "execute_script", {{"code", save}})).value("result"),
              QStringLiteral("true"));

    const tools::ToolOutput listed =
        tools::run_python("psd_tools_list_type_layers.py", kListTypeLayers, tools::shell_quoted(target));
    ASSERT_EQ(listed.status, 0) << listed.text;
    const QString text = QString::fromStdString(listed.text);
    // The engine text ends with the carriage return every type layer's text carries.
    EXPECT_TRUE(text.contains(QStringLiteral("|type|SUMMER FAIR/\n"))) << listed.text;
    EXPECT_TRUE(text.contains(QStringLiteral("|type|Music every day/\n"))) << listed.text;
    EXPECT_FALSE(text.contains(QStringLiteral("|type|SALE"))) << listed.text;

    // Opened again, the type is text a script finds and changes.
    const QString reopen =
        QStringLiteral("var d = app.open('%1'); var before = d.findText('day');"
                       "var r = d.replaceText('Music', 'Songs');"
                       "var texts = d.layers.filter(function (l) { return l.isText; }).map(function (l) { return l.text; });"
                       "velmor.setResult({before: before.matches, replaced: r.replaced, texts: texts.sort()});")
            .arg(QString::fromStdString(target.string()));
    const QJsonObject reopened = structured(connector.tool(5, "execute_script", {{"code", reopen}}));
    EXPECT_EQ(reopened.value("result").toObject(),
              (QJsonObject{{"before", 1}, {"replaced", 1}, {"texts", QJsonArray{"SUMMER FAIR", "Songs every day"}}}))
        << show(reopened);
    EXPECT_EQ(connector.finish(), 0);
}

// The visible left and right ends of each layer's text, as [left, right)
// in document pixels; the script defines `ends(layer)` for the code that follows.
constexpr const char* kInkEnds = R"JS(
function ends(layer) {
  var b = layer.getPixels(); var p = new Uint8Array(b.data); var left = 1e9, right = -1;
  for (var y = 0; y < b.height; ++y) for (var x = 0; x < b.width; ++x)
    if (p[(y * b.width + x) * 4 + 3] > 0) { left = Math.min(left, x); right = Math.max(right, x); }
  return [b.x + left, b.x + right + 1];
}
)JS";

TEST(McpTextLayers, PointTextStandsOnItsAlignmentPoint) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", QString::fromLatin1(kInkEnds) +
                      "var d = app.newDocument(300, 100); var out = {};"
                      "['left', 'center', 'right'].forEach(function (a) {"
                      "  out[a] = ends(d.addTextLayer('Hello', {x: 150, y: 30, size: 20, align: a,"
                      "                                         font: 'Liberation Sans'})); });"
                      "var edge = d.addTextLayer('Hello', {x: 296, y: 60, size: 20, align: 'right',"
                      "                                    font: 'Liberation Sans'});"
                      "out.edge = ends(edge); edge.text = 'Hello world'; out.edited = ends(edge);"
                      "var box = d.addTextLayer('Boxed', {box: {width: 120, height: 40}, x: 20, y: 50, size: 16,"
                      "                                   align: 'right'});"
                      "out.box = box.bounds.x; velmor.setResult(out);"}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject ends = structured(reply).value("result").toObject();
    const auto end = [&](const char* key, int index) { return ends.value(key).toArray().at(index).toInt(); };
    // Left-aligned text starts its line at x (its first pixel a side bearing
    // in), centred text is centred there and right-aligned text ends its line
    // there (its last pixel a side bearing short).
    EXPECT_NEAR(end("left", 0), 150, 2) << show(ends);
    EXPECT_GT(end("left", 1), 170);
    EXPECT_NEAR(end("center", 0) + end("center", 1), 300, 2) << show(ends);
    EXPECT_LE(end("right", 1), 150) << show(ends);
    EXPECT_GE(end("right", 1), 148) << show(ends);
    const int width = end("left", 1) - end("left", 0);
    EXPECT_EQ(end("center", 1) - end("center", 0), width);
    EXPECT_EQ(end("right", 1) - end("right", 0), width);
    // Near the right edge the text stays on the canvas, also when it grows.
    EXPECT_EQ(end("edge", 1), end("right", 1) + 146) << show(ends);
    EXPECT_NEAR(end("edited", 1), 296, 2) << show(ends);
    EXPECT_LT(end("edited", 0), end("edge", 0) - 30);
    // Box text keeps its box where it was given.
    EXPECT_EQ(ends.value("box").toInt(), 20);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
