// A document's paths as an agent works with them through velmor-mcp: made
// by scripts, saved as PSD, read back by psd-tools and opened again.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;

// Lists the path resources as psd-tools reads them: id, name and each
// subpath's kind, operation and anchors in pixels; the clipping path's name.
constexpr const char* kPsdToolsPaths = R"(
import sys
from psd_tools.psd import PSD
from psd_tools.psd.vector import Path

with open(sys.argv[1], 'rb') as f:
    psd = PSD.read(f)
w, h = psd.header.width, psd.header.height
for key, res in psd.image_resources.items():
    k = int(key)
    if k == 2999:
        print('2999|%s' % res.data.value)
    elif k == 1025 or 2000 <= k <= 2997:
        subpaths = []
        for item in Path.frombytes(res.data):
            if hasattr(item, 'is_closed'):
                points = ';'.join('%g,%g' % (round(knot.anchor[1] * w, 3), round(knot.anchor[0] * h, 3))
                                  for knot in item)
                subpaths.append('%s:%d:%s' % ('closed' if item.is_closed() else 'open', item.operation, points))
        print('%d|%s|%s' % (k, res.name, ' '.join(subpaths)))
)";

// Runs the script above with the file as its argument and returns one string per printed line, in
// the order the resources come in the file. The checks are EXPECT because ASSERT returns without a
// value and so cannot be used in a function that returns one. After a failed run the list is short
// or empty, and the caller's comparison fails as well.
QStringList psd_tools_paths(const QString& file) {
    QProcess python;
    python.start("/usr/bin/python3", {"-c", kPsdToolsPaths, file});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(McpDocumentPaths, SavedPathsAWorkPathAndAClippingPathSurviveAPsdSaveAndOpen) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString file = home.work() + "/paths.psd";

    // One script makes every path, so a single undo can be checked at the end. Outline and the
    // work path leave out closed and operation to exercise the defaults, while Open mixes an open
    // subpath that has handles with a subtracted one. The misspelt outx has to throw; the catch
    // keeps its message so the script can still save and report.
    const QJsonValue made = script_result(
        connector, 1,
        QStringLiteral(
            "var d = app.newDocument(200, 100); d.addLayer('Ink').fill('#336699');"
            "var outline = d.addPath('Outline', {subpaths: [{anchors: [{x: 10, y: 10}, {x: 190, y: 10},"
            " {x: 190, y: 90}, {x: 10, y: 90}]}]});"
            "d.addPath('Open', {subpaths: [{closed: false, anchors: [{x: 0, y: 50}, {x: 100, y: 25,"
            " inX: 50, inY: 0, outX: 150, outY: 0, smooth: true}]}, {operation: 'subtract', anchors: [{x: 20, y: 20},"
            " {x: 40, y: 20}, {x: 30, y: 40}]}]});"
            "d.setWorkPath({subpaths: [{anchors: [{x: 50, y: 50}, {x: 60, y: 50}, {x: 60, y: 75}]}]});"
            "d.clippingPath = outline;"
            "var refused; try { d.addPath('Bad', {subpaths: [{anchors: [{x: 0, y: 0}, {x: 1, y: 1, outx: 3}]}]}); }"
            " catch (e) { refused = e.message; }"
            "velmor.setResult({document: d.id, saved: d.saveAs('%1'), refused: refused,"
            " paths: d.paths.map(function (p) { return p.kind + ':' + p.name; }), clipping: d.clippingPath.name});")
            .arg(file));
    const QJsonObject made_object = made.toObject();
    EXPECT_EQ(made_object.value("saved"), true) << show(made);
    EXPECT_EQ(made_object.value("refused"), "Invalid vector option or target: outx.");
    // Bad is absent, so the refused call left no half-made path behind. The work path comes last
    // here although it comes first once the file is reopened.
    EXPECT_EQ(made_object.value("paths"), (QJsonArray{"saved:Outline", "saved:Open", "work:Work Path"}));
    EXPECT_EQ(made_object.value("clipping"), "Outline");

    // The workspace state lists the paths as well.
    const QJsonObject state = structured(connector.tool(2, "get_state"));
    const QJsonArray documents = state.value("documents").toArray();
    // Stops the test on an empty array, because last() below needs at least one element.
    ASSERT_FALSE(documents.isEmpty()) << show(state);
    EXPECT_EQ(documents.last().toObject().value("paths").toArray().size(), 3) << show(state);

    // The work path is resource 1025 and has no name, hence the empty field. An operation left out
    // is stored as 1 and subtract as 2. Anchors are stored as fractions of the canvas, vertical
    // first: x 190 on a width of 200 is 0.95, which the script multiplies back to 190.
    EXPECT_EQ(psd_tools_paths(file),
              (QStringList{"1025||closed:1:50,50;60,50;60,75", "2000|Outline|closed:1:10,10;190,10;190,90;10,90",
                           "2001|Open|open:1:0,50;100,25 closed:2:20,20;40,20;30,40", "2999|Outline"}));

    // Index 2 is Open, as the work path now leads the list. The handle is compared in whole
    // thousandths of a pixel, so inX 50 gives 50000 and a tiny error from the stored fraction does
    // not matter.
    const QJsonValue opened = script_result(
        connector, 3,
        QStringLiteral("var o = app.open('%1'); var open = o.paths[2].getPath().subpaths;"
                       "velmor.setResult({paths: o.paths.map(function (p) { return p.kind + ':' + p.name; }),"
                       " work: o.workPath.name, clipping: o.clippingPath.name, kinds: open.map(function (s) {"
                       " return s.closed + ':' + s.operation; }), handle: Math.round(open[0].anchors[1].inX * 1000),"
                       " smooth: open[0].anchors[1].smooth});")
            .arg(file));
    EXPECT_EQ(opened.toObject(),
              (QJsonObject{{"paths", QJsonArray{"work:Work Path", "saved:Outline", "saved:Open"}},
                           {"work", "Work Path"},
                           {"clipping", "Outline"},
                           {"kinds", QJsonArray{"false:unite", "true:subtract"}},
                           {"handle", 50000},
                           {"smooth", true}}))
        << show(opened);

    // The paths of the first document came in one undo step.
    const QString document = made_object.value("document").toString();
    // The undo names the first document by id, since opening the file made another one. Its path
    // count must drop from three to 0 in this one step.
    EXPECT_EQ(structured(connector.tool(4, "undo", {{"documentId", document}})).value("changed"), true);
    EXPECT_EQ(script_result(connector, 5, QStringLiteral("velmor.setResult(app.getDocument('%1').paths.length);")
                                          .arg(document)),
              0);
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
