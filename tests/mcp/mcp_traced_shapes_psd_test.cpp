// A pixel layer an agent traces into shapes through velmor-mcp, saved as
// PSD: psd-tools reads the traced folder above the hidden source with one
// shape layer per colour, each with its solid fill and a vector mask that
// outlines its own area.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"
#include "mcp/script_agent.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Agent = velmor::test::ScriptAgent;
namespace tools = velmor::psd::testing;

// Arguments: a file. One line per layer: kind|name|visible|parent|fill
// r,g,b|vector mask subpaths|x0,y0,x1,y1 of the mask's anchors in pixels.
constexpr const char* kListLayers = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    fill = ''
    data = layer.tagged_blocks.get_data(Tag.SOLID_COLOR_SHEET_SETTING) if layer.tagged_blocks else None
    if data is not None:
        colour = data[b'Clr ']
        fill = ','.join(str(int(round(float(colour[k])))) for k in (b'Rd  ', b'Grn ', b'Bl  '))
    paths = ''
    box = ''
    if layer.has_vector_mask():
        subpaths = layer.vector_mask.paths
        paths = str(len(subpaths))
        xs = [knot.anchor[1] * psd.width for sub in subpaths for knot in sub]
        ys = [knot.anchor[0] * psd.height for sub in subpaths for knot in sub]
        box = '%.1f,%.1f,%.1f,%.1f' % (min(xs), min(ys), max(xs), max(ys))
    parent = layer.parent.name if layer.parent is not None and layer.parent is not psd else ''
    print('|'.join([layer.kind, layer.name, str(layer.visible), parent, fill, paths, box]))
)";

TEST(McpTracedShapesPsd, EachTracedColourIsAShapeLayerWithItsVectorMask) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    const std::filesystem::path file = agent.connector.home().work().toStdString() + "/traced.psd";
    // Three flat blocks on white, 20 x 24 each, in the layer 'logo' at (4, 3).
    const QString saved = agent.script(
        QStringLiteral(
            "var d = app.newDocument(100, 40, {name: 'trace'}); var logo = d.addLayer('logo');"
            "var blocks = [[224, 32, 32, 5], [0, 0, 0, 35], [0, 0, 255, 65]];"
            "var px = new Uint8Array(90 * 32 * 4);"
            "for (var y = 0; y < 32; ++y) for (var x = 0; x < 90; ++x) {"
            "  var c = [255, 255, 255];"
            "  blocks.forEach(function (b) { if (x >= b[3] && x < b[3] + 20 && y >= 4 && y < 28) c = b; });"
            "  var o = (y * 90 + x) * 4; px[o] = c[0]; px[o + 1] = c[1]; px[o + 2] = c[2]; px[o + 3] = 255; }"
            "logo.setPixels({x: 4, y: 3, width: 90, height: 32, data: px.buffer});"
            "var g = logo.traceToShapes({mode: 'color', colors: 4, ignoreWhite: true});"
            "velmor.setResult(g.children.length + ' ' + d.saveAs('%1'));")
            .arg(QString::fromStdString(file.string())));
    ASSERT_EQ(saved, QStringLiteral("3 true"));

    const tools::ToolOutput output =
        tools::run_python("psd_tools_list_traced_layers.py", kListLayers, tools::shell_quoted(file));
    ASSERT_EQ(output.status, 0) << output.text;
    std::map<std::string, std::array<std::string, 7>> layers;
    std::vector<std::string> order;  // bottom first
    for (const std::string& line : tools::lines_of(output.text)) {
        std::array<std::string, 7> fields;
        std::stringstream in(line);
        for (std::string& field : fields) {
            std::getline(in, field, '|');
        }
        layers[fields[1]] = fields;
        order.push_back(fields[1]);
    }
    // The Background, the hidden source, then the traced folder just above it.
    ASSERT_GE(order.size(), 3U) << output.text;
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"Background", "logo", "Traced logo"}));
    ASSERT_TRUE(layers.count("logo")) << output.text;
    EXPECT_EQ(layers["logo"][0], "pixel");
    EXPECT_EQ(layers["logo"][2], "False");
    ASSERT_TRUE(layers.count("Traced logo")) << output.text;
    EXPECT_EQ(layers["Traced logo"][0], "group");
    EXPECT_EQ(layers["Traced logo"][2], "True");
    struct Expected {
        const char* name;
        const char* fill;
        const char* box;  // the block's edges in the document
    };
    for (const Expected& e : {Expected{"#E02020", "224,32,32", "9.0,7.0,29.0,31.0"},
                              Expected{"#000000", "0,0,0", "39.0,7.0,59.0,31.0"},
                              Expected{"#0000FF", "0,0,255", "69.0,7.0,89.0,31.0"}}) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(layers.count(e.name)) << output.text;
        const std::array<std::string, 7>& layer = layers[e.name];
        EXPECT_EQ(layer[0], "shape");
        EXPECT_EQ(layer[3], "Traced logo");
        EXPECT_EQ(layer[4], e.fill);
        EXPECT_EQ(layer[5], "1");
        EXPECT_EQ(layer[6], e.box);
    }
    EXPECT_EQ(layers.size(), 6U) << output.text;
}

}  // namespace
