// Live shapes through files an agent opens and saves with velmor-mcp: a
// live star's record is written to a PSD, read back onto its layer and
// written again, psd-tools finding it each time; shapes saved as plain paths
// stay plain; GIMP vector layers open with their box and straight line as
// live shapes, which the next PSD save records.

#include "formats/psd/psd_external_tools.h"
#include "formats/xcf/xcf_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;
namespace xb = velmor::test::xcf_bytes;

// Each layer's name and whether it carries a vector origination block, then
// the number of entries in the live star resource.
constexpr const char* kListOrigination = R"(
import struct, sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
stars = psd._record.image_resources.get(4215)
if stars is not None and stars.data[:4] == b'VlmG':
    print('stars %d' % struct.unpack('>I', stars.data[12:16])[0])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    name = record.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME, record.name)
    print('%s %s' % (name, 'vogk' if Tag.VECTOR_ORIGINATION_DATA in record.tagged_blocks else '-'))
)";

// The listing's lines for the shape layers named, in file order.
std::string origination_listing(const std::filesystem::path& path) {
    const tools::ToolOutput output =
        tools::run_python("psd_tools_list_origination.py", kListOrigination, tools::shell_quoted(path));
    EXPECT_EQ(output.status, 0) << output.text;
    std::string shapes;
    for (const std::string& line : tools::lines_of(output.text)) {
        for (const char* name : {"stars ", "Star ", "Diamond ", "Rounded ", "Box ", "Line "}) {
            if (line.starts_with(name)) {
                shapes += line + "\n";
            }
        }
    }
    return shapes;
}

QJsonObject run(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

QString quoted(const std::filesystem::path& path) { return "'" + QString::fromStdString(path.string()) + "'"; }

// Opens the file and reports every layer's live shapes (by geometry type), its
// subpath count and the anchors of its first subpath, then saves it as `copy`.
constexpr const char* kOpenReport = R"(
try {
  var d = app.open(%1);
  var out = {};
  d.layers.forEach(function (l) {
    var s = l.getShape();
    if (!s) return;
    out[l.name] = {live: s.liveShapes.map(function (x) { return x.geometry.type; }),
                   subpaths: s.path.subpaths.length,
                   first: s.path.subpaths[0].anchors.map(function (a) { return [a.x, a.y]; })};
  });
  if (%2 && !d.saveAs(%2)) out.error = 'not saved';
  velmor.setResult(out);
} catch (e) { velmor.setResult({error: e.message}); }
)";

QJsonObject open_and_save(Connector& connector, int id, const std::filesystem::path& file,
                          const std::filesystem::path& copy) {
    return run(connector, id,
               QString(kOpenReport).replace("%1", quoted(file)).replace("%2", copy.empty() ? "''" : quoted(copy)));
}

TEST(McpLiveShapeFiles, ALiveStarSurvivesSavingAndReopeningAPsd) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path plain = work / "plain.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();

    // The star's inner corners are shaped, which only its own record can
    // hold; the other two start live and are then given plain paths.
    const QJsonObject made = run(connector, 1, QString(R"(
try {
  var d = app.newDocument(80, 60);
  d.addShape('Star', {type: 'polygon', cx: 20, cy: 20, radius: 15, sides: 5, starInset: 40, innerRadius: 2});
  var diamond = d.addShape('Diamond', {type: 'rectangle', x: 10, y: 10, width: 20, height: 20});
  var p = diamond.getShape().path;
  p.subpaths[0].anchors = [{x: 30, y: 5}, {x: 50, y: 25}, {x: 30, y: 45}, {x: 10, y: 25}];
  diamond.updateShape({path: p});
  var rounded = d.addShape('Rounded', {type: 'rectangle', x: 40, y: 30, width: 30, height: 20, radius: 5});
  var q = rounded.getShape().path;
  q.subpaths[0].anchors.forEach(function (a) { a.x += 1; a.inX += 1; a.outX += 1; });
  rounded.updateShape({path: q});
  velmor.setResult({live: diamond.getShape().liveShapes.length + rounded.getShape().liveShapes.length,
                    saved: d.saveAs(%1)});
} catch (e) { velmor.setResult({error: e.message}); }
)").arg(quoted(plain)));
    ASSERT_EQ(made, QJsonDocument::fromJson(R"({"live": 0, "saved": true})").object()) << show(made);
    const std::string expected = "stars 1\nStar -\nDiamond -\nRounded -\n";
    EXPECT_EQ(origination_listing(plain), expected);

    // The star's record is written again only when the reader put it back on
    // its layer; the rounded rectangle is an axis-parallel box, which a PSD
    // path alone never turns into.
    const std::filesystem::path first_copy = work / "first.psd";
    const QJsonObject opened = open_and_save(connector, 2, plain, first_copy);
    ASSERT_FALSE(opened.contains("error")) << show(opened);
    EXPECT_EQ(opened.value("Rounded").toObject().value("live").toArray(), QJsonArray()) << show(opened);
    EXPECT_EQ(origination_listing(first_copy), expected);

    const std::filesystem::path second_copy = work / "second.psd";
    const QJsonObject reopened = open_and_save(connector, 3, first_copy, second_copy);
    ASSERT_FALSE(reopened.contains("error")) << show(reopened);
    EXPECT_EQ(reopened.value("Diamond").toObject().value("first"), opened.value("Diamond").toObject().value("first"));
    EXPECT_EQ(origination_listing(second_copy), expected);
}

TEST(McpLiveShapeFiles, GimpVectorLayersOpenWithLiveShapes) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    xb::File file;
    file.version = 20;
    file.width = 40;
    file.height = 40;
    file.path_items = {xb::path_item("Diamond", 8, xb::polyline_stroke(true, {{20, 5}, {35, 20}, {20, 35}, {5, 20}})),
                       xb::path_item("Box", 9, xb::polyline_stroke(true, {{5, 30}, {30, 30}, {30, 5}, {5, 5}})),
                       xb::path_item("Line", 10, xb::polyline_stroke(false, {{5, 5}, {35, 20}}))};
    const auto layer = [](const std::string& name, xb::VectorLayerSettings v) {
        return xb::solid_layer(name, 40, 40, {0, 0, 0, 0}, {xb::vector_layer(v)});
    };
    file.layers = {layer("Diamond", {8}), layer("Box", {9, true, 1.0f, 0.5f, 2.0f, 1, 4.0f, {}}),
                   layer("Line", {10, false, 1.0f, 1.0f, 3.0f, 0, 4.0f, {}})};
    const xb::Bytes bytes = xb::write(file);
    const std::filesystem::path xcf = work / "shapes.xcf";
    std::ofstream(xcf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path saved = work / "shapes.psd";
    const QJsonObject opened = open_and_save(connector, 1, xcf, saved);
    ASSERT_FALSE(opened.contains("error")) << show(opened);
    EXPECT_EQ(opened.value("Box").toObject().value("live").toArray(), QJsonArray{"rectangle"}) << show(opened);
    // The box's path now starts at its top-left corner, as a drawn rectangle does.
    EXPECT_EQ(opened.value("Box").toObject().value("first").toArray().first(), (QJsonArray{5, 5})) << show(opened);
    EXPECT_EQ(opened.value("Line").toObject().value("live").toArray(), QJsonArray{"line"}) << show(opened);
    EXPECT_EQ(opened.value("Diamond").toObject().value("live").toArray(), QJsonArray()) << show(opened);
    // Polygons without a record of their own are found again from the path
    // on the next read instead of being written.
    EXPECT_EQ(origination_listing(saved), "Line vogk\nBox vogk\nDiamond -\n");
}

}  // namespace
