// Files an agent adds as layers through velmor-mcp: a layered PSD arrives as
// one group named after the file holding its layers in order, the copies
// never repeat a PSD layer id in the saved file (psd-tools reads it back),
// and one unreadable file adds nothing at all.

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonObject>

#include <filesystem>
#include <set>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::script_result;
using velmor::test::show;
namespace tools = velmor::psd::testing;

// Drives velmor-mcp with scripts that import files as layers and checks the script's answer and,
// for a PSD, the file written afterwards. The first test imports a PSD into an open copy of
// itself, so that the same layer ids meet in one document, saves the result and runs the Python
// script below on it to list each layer's name and id. The second test imports a list holding one
// broken file, then the good file alone, and compares layer counts. Both start and initialize the
// connector before the first script runs.
constexpr const char* kListLayerIds = R"(
import sys
from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    print('%s|%d' % (layer.name, layer.layer_id))
)";

TEST(McpFilesAsLayers, ALayeredPsdArrivesAsAGroupNamedAfterIt) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "layers-basic.psd";
    const QString layered = QString::fromStdString((work / "stack.psd").string());
    const QString saved = QString::fromStdString((work / "with-stack.psd").string());
    // Declared after home, so the connector is destroyed first and the home it was given still
    // exists while it shuts down.
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();

    // The document and the file both carry the PSD ids our writer gave them.
    const QJsonValue answer = script_result(
        connector, 1,
        QStringLiteral("app.open('%1').saveAs('%2');"
                       "var d = app.open('%2');"
                       "var added = d.importFilesAsLayers('%2');"
                       "var group = added[0];"
                       "var ok = d.saveAs('%3');"
                       "velmor.setResult({count: added.length, name: group.name, group: group.isGroup,"
                       " children: group.children.map(function (l) { return l.name; }).join('|'),"
                       " top: d.layers.length, saved: ok});")
            .arg(QString::fromStdString(source.string()), layered, saved));
    const QJsonObject result = answer.toObject();
    EXPECT_EQ(result.value("count").toInt(), 1) << show(answer);
    EXPECT_EQ(result.value("name").toString(), QStringLiteral("stack"));
    EXPECT_TRUE(result.value("group").toBool());
    EXPECT_EQ(result.value("children").toString(), QStringLiteral("Base|Ébauche ✓|Quarter|Hidden"))
        << show(answer);
    // The document had four layers of its own and the import adds one group at the top level: 4 +
    // 1 = 5. Loose layers would give 8.
    EXPECT_EQ(result.value("top").toInt(), 5);
    ASSERT_TRUE(result.value("saved").toBool()) << show(answer);

    const tools::ToolOutput listed =
        tools::run_python("psd_tools_list_ids.py", kListLayerIds, tools::shell_quoted(saved.toStdString()));
    ASSERT_EQ(listed.status, 0) << listed.text;
    std::set<std::string> ids;
    int layers = 0;
    for (const std::string& line : tools::lines_of(listed.text)) {
        // The id follows the last bar, so a bar inside a layer name does no harm: 'Base|7' gives
        // '7'.
        const std::string id = line.substr(line.rfind('|') + 1);
        ++layers;
        // psd-tools answers -1 for a layer written without an id.
        if (id != "-1") {
            // The second value of insert is false when the id was already in the set, which is how
            // a repeat is found.
            EXPECT_TRUE(ids.insert(id).second) << "repeated layer id in " << line;
        }
    }
    // descendants() walks into groups, so the listing holds the four original layers, the group
    // itself and its four children: 9 lines.
    EXPECT_EQ(layers, 4 + 1 + 4);
}

// The good file comes first in the list, so it could already have been added by the time the
// broken one fails.
TEST(McpFilesAsLayers, OneUnreadableFileAddsNothing) {
    ConnectorHome home;
    const QString good = home.work() + "/good.png";
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(good, "PNG"));
    const QString broken = home.work() + "/broken.png";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no PNG");
    // Closing writes out the buffered bytes before the connector reads the file.
    file.close();
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();

    const QJsonValue answer = script_result(
        connector, 1,
        QStringLiteral("var d = app.newDocument(8, 8); var before = d.layers.length; var error = '';"
                       "try { d.importFilesAsLayers(['%1', '%2']); } catch (e) { error = String(e.message); }"
                       "var one = d.importFilesAsLayers('%1');"
                       "velmor.setResult({before: before, after: d.layers.length - one.length, error: error,"
                       " name: one[0].name, x: one[0].bounds.x, width: one[0].bounds.width});")
            .arg(good, broken));
    const QJsonObject result = answer.toObject();
    // The single import succeeds and its layers are subtracted from the count, so a good.png left
    // over from the failed call would make after one larger than before.
    EXPECT_EQ(result.value("after").toInt(), result.value("before").toInt()) << show(answer);
    EXPECT_TRUE(result.value("error").toString().startsWith(QStringLiteral("broken.png: "))) << show(answer);
    EXPECT_EQ(result.value("name").toString(), QStringLiteral("good"));
    // A file of another canvas size is centred.
    EXPECT_EQ(result.value("x").toInt(), 1) << show(answer);
    // The image keeps its own 6 pixels of width on the canvas of 8, which leaves (8 - 6) / 2 = 1
    // on the left.
    EXPECT_EQ(result.value("width").toInt(), 6);
}

}  // namespace
