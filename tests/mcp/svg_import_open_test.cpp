// An agent opens SVG files through velmor-mcp: groups become group layers
// named from the file or numbered, shapes become live shape layers with their
// fills, strokes and opacities, use references and symbols are expanded, and
// files beyond the import's budgets open as one flat layer that says why.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// The tree of the opened document: name, group flag, shape flag, opacity
// (in percent), bounds, and the colours of the probed document points.
constexpr const char* kOpenScript = R"(
function px(l, x, y) {
  var b = l.bounds, p = l.getPixels();
  if (x < b.x || y < b.y || x >= b.x + p.width || y >= b.y + p.height) return [0, 0, 0, 0];
  var d = new Uint8Array(p.data), i = ((y - b.y) * p.width + (x - b.x)) * 4;
  return d[i + 3] == 0 ? [0, 0, 0, 0] : [d[i], d[i + 1], d[i + 2], d[i + 3]];
}
function tree(layers) {
  return layers.map(function (l) {
    var o = {name: l.name, group: l.isGroup, shape: l.isShape, opacity: l.opacity,
             bounds: [l.bounds.x, l.bounds.y, l.bounds.width, l.bounds.height]};
    if (l.isGroup) o.children = tree(l.children);
    return o;
  });
}
var d = app.open(%1);
var probes = %2, colours = [];
for (var i = 0; i < probes.length; ++i) colours.push(px(d.findLayer(probes[i][0]), probes[i][1], probes[i][2]));
velmor.setResult({width: d.width, height: d.height, layers: tree(d.layers), colours: colours,
                  live: d.layers.filter(function (l) { return l.isShape; }).map(function (l) {
                    return l.getShape().liveShapes.map(function (s) { return s.geometry.type; }).join(); })});
)";

QJsonObject open_svg(Connector& connector, int id, const std::filesystem::path& path, const char* probes = "[]") {
    const QString code = QString(kOpenScript)
                             .replace("%1", "'" + QString::fromStdString(path.string()) + "'")
                             .replace("%2", probes);
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

QString error_opening(Connector& connector, int id, const std::filesystem::path& path) {
    const QString code = "try { app.open('" + QString::fromStdString(path.string()) +
                         "'); velmor.setResult(''); } catch (e) { velmor.setResult(String(e.message || e)); }";
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    return structured(reply).value("result").toString();
}

QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

void write_svg(const std::filesystem::path& path, const std::string& body, const char* root = R"(width="100" height="60")") {
    const std::string text = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + root + ">" + body + "</svg>";
    velmor::test::write_bytes(path, velmor::test::Bytes(text.begin(), text.end()));
}

TEST(SvgImportOpen, GroupsUsesAndShapesBecomeNamedLayers) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-import");
    write_svg(folder / "groups.svg",
              R"(<g><rect width="10" height="10"/></g><g><g><rect x="20" width="10" height="10"/></g></g>)");
    write_svg(folder / "use.svg", R"(<defs><rect id="r" width="5" height="5"/></defs><use href="#r" x="10" y="20"/>)");
    write_svg(folder / "styled.svg",
              R"(<rect x="2" y="2" width="10" height="10" fill="red" fill-opacity="0.5" stroke="blue" stroke-width="2"/>)"
              R"(<rect x="50" y="20" width="40" height="20" rx="100" fill="#0000ff"/><circle r="0"/>)");
    write_svg(folder / "viewbox.svg", R"(<rect width="640" height="480" fill="red"/>)",
              R"(viewBox="0 0 640 480" width="320")");

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();

    const QJsonObject groups = open_svg(connector, 1, folder / "groups.svg");
    EXPECT_EQ(groups.value("layers"), json(R"([
        {"name": "Group 1", "group": true, "shape": false, "opacity": 100, "bounds": [0, 0, 0, 0],
         "children": [{"name": "Rectangle 1", "group": false, "shape": true, "opacity": 100, "bounds": [0, 0, 10, 10]}]},
        {"name": "Group 3", "group": true, "shape": false, "opacity": 100, "bounds": [0, 0, 0, 0],
         "children": [{"name": "Group 2", "group": true, "shape": false, "opacity": 100, "bounds": [0, 0, 0, 0],
           "children": [{"name": "Rectangle 2", "group": false, "shape": true, "opacity": 100,
                         "bounds": [20, 0, 10, 10]}]}]}])"))
        << show(groups);

    const QJsonObject use = open_svg(connector, 2, folder / "use.svg");
    EXPECT_EQ(use.value("layers"),
              json(R"([{"name": "r", "group": false, "shape": true, "opacity": 100, "bounds": [10, 20, 5, 5]}])"))
        << show(use);
    EXPECT_EQ(use.value("live"), json(R"(["rectangle"])"));

    const QJsonObject styled =
        open_svg(connector, 3, folder / "styled.svg", "[['Rectangle 1', 6, 6], ['Rectangle 2', 50, 20], ['Rectangle 2', 70, 30]]");
    const QJsonArray layers = styled.value("layers").toArray();
    ASSERT_EQ(layers.size(), 3) << show(styled);
    EXPECT_EQ(layers[0].toObject().value("name"), "Rectangle 1");
    EXPECT_EQ(layers[0].toObject().value("opacity"), 50);
    EXPECT_EQ(layers[1].toObject().value("name"), "Rectangle 1 Stroke");
    EXPECT_EQ(layers[1].toObject().value("opacity"), 100);
    EXPECT_EQ(layers[2].toObject().value("name"), "Rectangle 2");
    EXPECT_EQ(styled.value("colours"), json("[[255, 0, 0, 255], [0, 0, 0, 0], [0, 0, 255, 255]]")) << show(styled);
    EXPECT_EQ(styled.value("live"), json(R"(["rectangle", "rectangle", "roundedRectangle"])"));

    const QJsonObject viewbox =
        open_svg(connector, 4, folder / "viewbox.svg", "[['Rectangle 1', 160, 240], ['Rectangle 1', 160, 60]]");
    EXPECT_EQ(viewbox.value("width"), 320);
    EXPECT_EQ(viewbox.value("layers"), json(R"([{"name": "Rectangle 1", "group": false, "shape": true,
        "opacity": 100, "bounds": [0, 120, 320, 240]}])")) << show(viewbox);
    EXPECT_EQ(viewbox.value("colours"), json("[[255, 0, 0, 255], [0, 0, 0, 0]]"));
}

// The opened document as the flat road leaves it: its layers (name, shape
// flag), its notes and the colours at two points of its only layer.
constexpr const char* kFlatScript = R"(
var d = app.open(%1), l = d.layers[0], p = l.getPixels(), data = new Uint8Array(p.data);
function at(x, y) { var i = (y * p.width + x) * 4; return [data[i], data[i + 1], data[i + 2], data[i + 3]]; }
velmor.setResult({layers: d.layers.map(function (l) { return [l.name, l.isShape]; }), notes: d.importNotes,
                  size: [d.width, d.height], corner: at(0, 0), middle: at(50, 30)});
)";

TEST(SvgImportOpen, FilesBeyondTheImportOpenFlatQuickly) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-budget");
    write_svg(folder / "bad-path.svg", R"(<rect width="4" height="4" fill="lime"/><path d="M0 0 L10 0 Z 5 5"/>)");
    std::string many;
    for (int i = 0; i < 2001; ++i) {
        many += R"(<rect width="1" height="1"/>)";
    }
    write_svg(folder / "drawables.svg", many);
    // 20000 uses of a group of 60 descriptions copy 1.22 million nodes but make 20000 layers.
    std::string nodes = R"(<defs><g id="e">)";
    std::string layers = R"(<defs><g id="e">)";
    for (int i = 0; i < 60; ++i) {
        nodes += "<desc/>";
        layers += "<g/>";
    }
    nodes += "</g></defs>";
    layers += "</g></defs>";
    for (int i = 0; i < 20000; ++i) {
        nodes += R"(<use href="#e"/>)";
        layers += R"(<use href="#e"/>)";
    }
    write_svg(folder / "nodes.svg", nodes + R"(<rect width="1" height="1" fill="blue"/>)");
    write_svg(folder / "layers.svg", layers);
    // 20000 uses of 100000 empty groups: two billion elements for any renderer.
    std::string flood = R"(<defs><g id="e">)";
    for (int i = 0; i < 100000; ++i) {
        flood += "<g/>";
    }
    flood += "</g></defs>";
    for (int i = 0; i < 20000; ++i) {
        flood += R"(<use href="#e"/>)";
    }
    write_svg(folder / "flood.svg", flood);
    write_svg(folder / "broken.svg", "<rect>");

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    struct Case {
        const char* file;
        const char* reason;  // the importer's refusal, as the note passes it on
        const char* corner;  // pixel (0, 0) of the flat layer
    };
    const Case cases[] = {
        {"bad-path.svg", "SVG path data must begin with a command letter", "[0, 255, 0, 255]"},
        {"drawables.svg", "SVG has more than 2000 drawable elements; imported as flattened raster instead",
         "[0, 0, 0, 255]"},
        {"nodes.svg", "SVG expands to more than 1000000 nodes; imported as flattened raster instead",
         "[0, 0, 255, 255]"},
        {"layers.svg", "SVG expands to more than 20000 layers; imported as flattened raster instead", "[0, 0, 0, 0]"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString code =
            QString(kFlatScript).replace("%1", "'" + QString::fromStdString((folder / c.file).string()) + "'");
        const QJsonObject reply = connector.tool(++id, "execute_script", {{"code", code}});
        ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
        const QJsonObject opened = structured(reply).value("result").toObject();
        const QString base = QString(c.file).chopped(4);
        EXPECT_EQ(opened.value("layers"), QJsonArray({QJsonArray({base, false})})) << show(opened);
        EXPECT_EQ(opened.value("notes"),
                  QJsonArray({QString("SVG was imported as flattened raster: ") + c.reason})) << show(opened);
        EXPECT_EQ(opened.value("size"), json("[100, 60]"));
        EXPECT_EQ(opened.value("corner"), json(c.corner));
        EXPECT_EQ(opened.value("middle"), json("[0, 0, 0, 0]"));
    }
    // A file no renderer can take in reasonable time, and one no reader can
    // parse, open nothing.
    for (const char* file : {"flood.svg", "broken.svg"}) {
        EXPECT_EQ(error_opening(connector, ++id, folder / file),
                  "Could not open " + QString::fromStdString((folder / file).string()))
            << file;
    }
    const QJsonObject state = connector.tool(++id, "get_state", {});
    EXPECT_EQ(structured(state).value("documents").toArray().size(), 4) << show(state);
}

}  // namespace
