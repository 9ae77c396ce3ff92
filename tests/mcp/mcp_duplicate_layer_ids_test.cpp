// Layers an agent duplicates through velmor-mcp keep ids of their own in the
// PSD file: psd-tools finds every layer id and every smart object's
// placed-instance id once, and the copies have numbered names.

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::script_result;
using velmor::test::show;
namespace tools = velmor::psd::testing;

// Arguments: a file. One line per layer: "name|layer id|placed id" (empty
// placed id for layers that are not smart objects).
constexpr const char* kListLayerIds = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    placed = ''
    for tag in (Tag.SMART_OBJECT_LAYER_DATA1, Tag.SMART_OBJECT_LAYER_DATA2):
        if tag in layer.tagged_blocks:
            data = layer.tagged_blocks.get_data(tag).data
            value = data.get(b'placed')
            placed = str(getattr(value, 'value', value)).strip().rstrip('\x00')
    print('%s|%d|%s' % (layer.name, layer.layer_id, placed))
)";

// Has a script in velmor-mcp open a PSD with a smart object, add a painted layer, duplicate both
// twice and save, then reads the saved file with psd-tools and checks that no identifier repeats.
// The script's answer covers only the success of the save and the names of the copies; the ids are
// judged from the lines that kListLayerIds prints. Each line is split at its bars and the ids go
// into sets, where a refused insert means a duplicate.
TEST(McpDuplicateLayerIds, DuplicatedLayersAndSmartObjectsSurviveAPsdRoundTripWithTheirOwnIds) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
    const std::filesystem::path saved = work / "duplicates.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();

    // "quadrants" is a smart object.
    const QJsonValue names = script_result(
        connector, 1,
        QStringLiteral("var d = app.open('%1');"
                       "var smart = d.findLayer('quadrants');"
                       "var paint = d.addLayer('Paint'); paint.fillRect(0, 0, 8, 8, '#00ff00');"
                       "paint.duplicate(); paint.duplicate(); smart.duplicate(); smart.duplicate();"
                       "var saved = d.saveAs('%2');"
                       "velmor.setResult({saved: saved, names: d.layers.map(function (l) { return l.name; })"
                       ".join()});")
            .arg(QString::fromStdString(source.string()), QString::fromStdString(saved.string())));
    const QJsonObject result = names.toObject();
    ASSERT_TRUE(result.value("saved").toBool()) << show(names);
    const QString layer_names = result.value("names").toString();
    // Both calls duplicate the original Paint, not its first copy, and the second one still has to
    // take the next number.
    EXPECT_TRUE(layer_names.contains("Paint copy 2")) << layer_names.toStdString();

    const tools::ToolOutput listed =
        tools::run_python("psd_tools_list_layer_ids.py", kListLayerIds, tools::shell_quoted(saved.string()));
    ASSERT_EQ(listed.status, 0) << listed.text;
    std::set<std::string> layer_ids;
    std::set<std::string> placed_ids;
    int layers = 0;
    int smart_objects = 0;
    for (const std::string& line : tools::lines_of(listed.text)) {
        // For "Paint|-1|" the bars are at 5 and 8, giving the layer id "-1" and an empty placed
        // id. Without any bar, first is npos and first + 1 wraps to 0, so the second search fails
        // too and the assertion stops the test.
        const std::size_t first = line.find('|');
        const std::size_t second = line.find('|', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        ++layers;
        // psd-tools answers -1 for a layer written without an id.
        const std::string layer_id = line.substr(first + 1, second - first - 1);
        // Several layers can share this answer, and inserting it would report them as duplicates.
        if (layer_id != "-1") {
            EXPECT_TRUE(layer_ids.insert(layer_id).second) << listed.text;
        }
        const std::string placed = line.substr(second + 1);
        if (!placed.empty()) {
            ++smart_objects;
            EXPECT_TRUE(placed_ids.insert(placed).second) << listed.text;
        }
    }
    // Paint and quadrants with two copies each make six; the seventh is another layer of the
    // opened file. The exact counts keep an empty or short listing from passing.
    EXPECT_EQ(layers, 7) << listed.text;
    EXPECT_EQ(smart_objects, 3) << listed.text;
    // The other four layers answer -1 and stay out of the set.
    EXPECT_EQ(layer_ids.size(), 3u) << "the smart object and its two copies" << listed.text;
}

}  // namespace
