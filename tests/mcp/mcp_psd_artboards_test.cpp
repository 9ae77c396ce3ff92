// Artboards an agent makes through velmor-mcp, saved as PSD and PSB: psd-tools
// reads the PSD's artboard layers and boxes, and both files open again with
// their artboards.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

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

// Each artboard layer: name, box (left, top, right, bottom), background kind
// and its layers' names; then the document block's count.
constexpr const char* kPsdToolsArtboards = R"(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    if layer.kind == 'artboard':
        d = layer._record.tagged_blocks.get_data(b'artb')
        r = d[b'artboardRect']
        print('%s|%g %g %g %g|%d|%s' % (layer.name, r[b'Left'], r[b'Top '], r[b'Rght'], r[b'Btom'],
              d[b'artboardBackgroundType'], ','.join(child.name for child in layer)))
print('count|%d' % psd._record.layer_and_mask_information.tagged_blocks.get_data(b'artd')[b'Cnt '])
)";

// Runs the psd-tools script on the file and returns one string per printed line. Skipping empty
// parts drops the piece after the last newline, which would otherwise add an empty entry to the
// list.
QStringList psd_tools_artboards(const QString& file) {
    QProcess python;
    python.start("/usr/bin/python3", {"-c", kPsdToolsArtboards, file});
    // Waits up to 60,000 ms; the exit code and the complete output are available only once the
    // process has ended.
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Builds two artboards in one script, saves the document in both formats, then checks the results
// from two sides: psd-tools reads the PSD, and the connector opens each file again. The new
// document's first layer is removed, and Ink is moved into Tablet through its id, so one artboard
// has a child and the other has none.
TEST(McpPsdArtboards, ArtboardsMadeByAScriptSurvivePsdAndPsbSaves) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString psd = home.work() + "/boards.psd";
    const QString psb = home.work() + "/boards.psb";
    const QJsonValue made = script_result(
        connector, 1,
        QStringLiteral("var d = app.newDocument(300, 200); d.layers[0].remove();"
                       "var a = d.addArtboard('Phone', {x: 5, y: 7, width: 100, height: 50}, {background: 'black'});"
                       "var b = d.addArtboard('Tablet', {x: 150, y: 20, width: 120, height: 90});"
                       "var ink = d.addLayer('Ink'); ink.fill('#336699');"
                       "d.moveLayers([ink], {parentId: b.id, index: 0});"
                       "velmor.setResult([d.saveAs('%1'), d.saveAs('%2')]);")
            .arg(psd, psb));
    ASSERT_TRUE(made.isArray()) << show(made);

    // psd-tools prints edges, not sizes: Phone at 5,7 with 100 x 50 ends at 5+100=105 and 7+50=57,
    // and Tablet ends at 150+120=270 and 20+90=110. The black background reads as kind 2 and the
    // default one as 1. Phone has no layers, so its line ends with the bar.
    EXPECT_EQ(psd_tools_artboards(psd),
              (QStringList{"Phone|5 7 105 57|2|", "Tablet|150 20 270 110|1|Ink", "count|2"}));

    for (const QString& file : {psd, psb}) {
        const QJsonValue reopened = script_result(
            connector, 2,
            QStringLiteral("var d = app.open('%1');"
                           "velmor.setResult(d.artboards.map(function (l) { var a = l.artboard;"
                           " return [l.name, a.x, a.y, a.width, a.height, a.background].join(' '); }));")
                .arg(file));
        // Here the boxes are back as position and size. Tablet comes first, the reverse of the
        // psd-tools order above, and its background is white although the script gave none.
        EXPECT_EQ(reopened.toArray().toVariantList(),
                  (QVariantList{"Tablet 150 20 120 90 white", "Phone 5 7 100 50 black"}))
            << file.toStdString() << show(reopened);
    }
}

}  // namespace
