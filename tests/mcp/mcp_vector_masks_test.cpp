// A vector mask as an agent works with it through velmor-mcp: set on a pixel
// layer, transformed, saved as PSD (psd-tools finds the layer's vector mask
// with the moved anchors), opened again and rasterized into the layer mask;
// get_state's vector target after each step.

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
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// psd-tools' view of each vector mask: "name: disabled inverted unlinked |
// x,y x,y ..." per subpath, in document pixels.
constexpr const char* kPsdToolsVectorMasks = R"(
import sys
from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    mask = layer.vector_mask
    if mask is None:
        continue
    for subpath in mask.paths:
        points = ['%g,%g' % (round(k.anchor[1] * psd.width, 3), round(k.anchor[0] * psd.height, 3)) for k in subpath]
        print('%s: %d %d %d | %s' % (layer.name, mask.disabled, mask.inverted, mask.not_linked, ' '.join(points)))
)";

// The vector target get_state reports for the document.
QJsonObject vector_target(Connector& connector, int id, const QString& document) {
    // The state is asked for anew on each call, so the result reflects the steps made just before
    // it. The caller picks the request id; the test counts them up by hand from 1 to 10.
    const QJsonArray documents = structured(connector.tool(id, "get_state")).value("documents").toArray();
    for (const QJsonValue& entry : documents) {
        if (entry.toObject().value("id").toString() == document) {
            return entry.toObject().value("vectorTarget").toObject();
        }
    }
    // The empty object returned after this has no "kind", so the caller's comparison with target()
    // fails as well.
    ADD_FAILURE() << "no document " << document.toStdString();
    return {};
}

// Builds the object that vector_target() is compared with. Without a key it holds the kind alone,
// as in {"kind": "none"}; with one it also names the path or layer. Whole objects are compared, so
// an extra field in the reported target fails the test too.
QJsonObject target(const char* kind, const char* key = nullptr, const QString& value = {}) {
    QJsonObject object{{"kind", kind}};
    if (key != nullptr) {
        object.insert(QLatin1String(key), value);
    }
    return object;
}

TEST(McpVectorMasks, AnAgentMasksALayerSavesItAndRasterizesTheMaskAfterOpening) {
    // Declared before the connector, so it is destroyed after it and the directory holding the PSD
    // outlives the process that uses it.
    ConnectorHome home;
    const std::filesystem::path file = (home.work() + "/masked.psd").toStdString();
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();

    // The mask starts as the rectangle from (8, 8) to (24, 20) on a 64 × 48 canvas. The later
    // numbers all derive from these four anchors.
    const QJsonObject made =
        script_result(connector, 1,
                      "var d = app.newDocument(64, 48, {name: 'Masks'});"
                      "var l = d.addLayer('Masked'); l.fill('#ff0000');"
                      "l.setVectorMask({path: {subpaths: [{anchors: [{x: 8, y: 8}, {x: 24, y: 8}, {x: 24, y: 20},"
                      " {x: 8, y: 20}]}]}});"
                      "var m = l.getVectorMask();"
                      "velmor.setResult({document: d.id, layer: l.id, enabled: m.enabled, density: m.density,"
                      " anchors: m.path.subpaths[0].anchors.length});")
            .toObject();
    const QString document = made.value("document").toString();
    const QString layer = made.value("layer").toString();
    ASSERT_FALSE(document.isEmpty()) << show(made);
    // The script sets neither enabled nor density, so these two are the defaults of a new mask.
    EXPECT_EQ(made.value("enabled"), true);
    EXPECT_EQ(made.value("density"), 100);
    EXPECT_EQ(made.value("anchors"), 4);
    // The canvas edits the layer's content, and no path is targeted.
    EXPECT_EQ(vector_target(connector, 2, document), target("none"));

    // The path is there to be a target other than "none", which shows below whether work on the
    // mask takes the target away from it.
    const QJsonValue path_id =
        script_result(connector, 3,
                      "var d = app.activeDocument; var p = d.addPath('Guide', {subpaths: [{anchors: [{x: 1, y: 1},"
                      " {x: 9, y: 1}, {x: 9, y: 9}]}]}); p.activate(); velmor.setResult(p.id);");
    ASSERT_TRUE(path_id.isString()) << show(path_id);
    EXPECT_EQ(vector_target(connector, 4, document), target("path", "pathId", path_id.toString()));

    // Twice as wide and 10 pixels to the right: (26, 8)–(58, 20).
    EXPECT_EQ(script_result(connector, 5,
                            QStringLiteral("var d = app.activeDocument; var l = d.getLayer('%1');"
                                           "l.transformVectorMask([2, 0, 0, 1, 10, 0]);"
                                           "velmor.setResult(String(d.saveAs('%2')));")
                                .arg(layer, QString::fromStdString(file.string()))),
              QJsonValue("true"));
    // Transforming the mask and saving leave the active path as the target.
    EXPECT_EQ(vector_target(connector, 6, document), target("path", "pathId", path_id.toString()));

    const tools::ToolOutput listed =
        tools::run_python("psd_tools_vector_masks.py", kPsdToolsVectorMasks, tools::shell_quoted(file));
    // Without a clean exit the text would be an error message, and comparing it line by line would
    // only hide the cause.
    ASSERT_EQ(listed.status, 0) << listed.text;
    // The matrix maps x to 2x + 10 and leaves y alone, so 8 becomes 26 and 24 becomes 58. The
    // three zeros say the mask is not disabled, not inverted and still linked. The list must match
    // in full, so a second mask or subpath would fail here.
    EXPECT_EQ(tools::lines_of(listed.text), (std::vector<std::string>{"Masked: 0 0 0 | 26,8 58,8 58,20 26,20"}))
        << listed.text;

    // Opened again: the mask is there, then baked into the layer mask.
    const QJsonObject baked =
        script_result(connector, 7,
                      QStringLiteral("app.activeDocument.close(); var e = app.open('%1');"
                                     "var l = e.layers.filter(function (x) { return x.name == 'Masked'; })[0];"
                                     "var a = l.getVectorMask().path.subpaths[0].anchors[0];"
                                     "var first = [Math.round(a.x * 1000) / 1000, Math.round(a.y * 1000) / 1000];"
                                     "l.rasterizeVectorMask(); var m = l.getLayerMask();"
                                     "var data = new Uint8Array(m.data);"
                                     "velmor.setResult({document: e.id, first: first, vector: l.getVectorMask(),"
                                     " size: [m.x, m.y, m.width, m.height], inside: data[12 * m.width + 40],"
                                     " outside: data[12 * m.width + 10], below: data[30 * m.width + 40]});")
                          .arg(QString::fromStdString(file.string())))
            .toObject();
    const QString reopened = baked.value("document").toString();
    ASSERT_FALSE(reopened.isEmpty()) << show(baked);
    // The script rounds to three decimals before returning the anchor, so small deviations from
    // storing it in the file do not break this exact comparison.
    EXPECT_EQ(baked.value("first"), (QJsonArray{26, 8}));
    // Rasterizing uses up the vector mask. A missing field would be undefined rather than null, so
    // this also requires the script to have reported it.
    EXPECT_TRUE(baked.value("vector").isNull()) << show(baked);
    // The samples below rely on this: with the mask starting at (0, 0) and 64 wide, pixel (x, y)
    // is at index y * 64 + x.
    EXPECT_EQ(baked.value("size"), (QJsonArray{0, 0, 64, 48}));
    // Pixel (40, 12), at index 808, lies within 26–58 across and 8–20 down.
    EXPECT_EQ(baked.value("inside"), 255);
    // Pixel (10, 12) lies inside the rectangle as first drawn but left of the moved one, so a mask
    // baked without the transform would give 255 here.
    EXPECT_EQ(baked.value("outside"), 0);
    // Pixel (40, 30) is in the mask's columns but under its lower edge at 20.
    EXPECT_EQ(baked.value("below"), 0);
    // The path was the target when the file was saved, yet the opened document starts without one.
    EXPECT_EQ(vector_target(connector, 8, reopened), target("none"));

    // A shape layer made active is the target while no path is.
    const QJsonValue shape = script_result(connector, 9,
                                           "var s = app.activeDocument.addShape('Box', {type: 'rectangle', x: 2, y: 2,"
                                           " width: 10, height: 10}); velmor.setResult(s.id);");
    ASSERT_TRUE(shape.isString()) << show(shape);
    EXPECT_EQ(vector_target(connector, 10, reopened), target("shape", "layerId", shape.toString()));
}

}  // namespace
