// An agent opens SVG files through velmor-mcp: groups become group layers
// named from the file or numbered, shapes become live shape layers with their
// fills, strokes and opacities, use references and symbols are expanded, and
// files beyond the import's budgets open as one flat layer that says why.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QImage>
#include <QJsonObject>

#include <string>
#include <vector>

#include <sys/stat.h>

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

// Puts the quoted path and the list of probes into kOpenScript and returns what the script
// reports. A probe is a layer name with a point in document coordinates; a point outside the
// layer's pixels or with zero alpha reads as four zeros, so a colour left behind under full
// transparency does not matter. The list of live shapes covers the top-level layers alone, whereas
// the tree descends into groups. A script error is recorded as a failure and the checks in the
// caller still run.
QJsonObject open_svg(Connector& connector, int id, const std::filesystem::path& path, const char* probes = "[]") {
    const QString code = QString(kOpenScript)
                             .replace("%1", "'" + QString::fromStdString(path.string()) + "'")
                             .replace("%2", probes);
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// The script catches the exception itself and hands its message back as an ordinary result, so the
// tool's reply is not an error. A thrown value that has no message is turned into a string
// instead.
QString error_opening(Connector& connector, int id, const std::filesystem::path& path) {
    const QString code = "try { app.open('" + QString::fromStdString(path.string()) +
                         "'); velmor.setResult(''); } catch (e) { velmor.setResult(String(e.message || e)); }";
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    return structured(reply).value("result").toString();
}

// QJsonDocument is read here through its top-level array, so the text is wrapped in one and its
// first element returned, which lets plain values be written as expectations too. Text that does
// not parse gives an undefined value.
QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// The default root is 100 by 60 without a viewBox, so one unit is one pixel. The body is inserted
// as it stands, which lets a caller write markup that does not parse, as broken.svg does.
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
    // Unnamed layers are numbered by kind across the whole file. A nested group takes its number
    // before the group around it, so the inner one is Group 2 and the outer one Group 3. Groups
    // report empty bounds, whatever their children cover.
    EXPECT_EQ(groups.value("layers"), json(R"([
        {"name": "Group 1", "group": true, "shape": false, "opacity": 100, "bounds": [0, 0, 0, 0],
         "children": [{"name": "Rectangle 1", "group": false, "shape": true, "opacity": 100, "bounds": [0, 0, 10, 10]}]},
        {"name": "Group 3", "group": true, "shape": false, "opacity": 100, "bounds": [0, 0, 0, 0],
         "children": [{"name": "Group 2", "group": true, "shape": false, "opacity": 100, "bounds": [0, 0, 0, 0],
           "children": [{"name": "Rectangle 2", "group": false, "shape": true, "opacity": 100,
                         "bounds": [20, 0, 10, 10]}]}]}])"))
        << show(groups);

    const QJsonObject use = open_svg(connector, 2, folder / "use.svg");
    // The use element adds its offset to the rectangle it refers to: 0, 0 moves to 10, 20 with the
    // size unchanged. The copy is named after the id of the referenced element and gets no group
    // around it.
    EXPECT_EQ(use.value("layers"),
              json(R"([{"name": "r", "group": false, "shape": true, "opacity": 100, "bounds": [10, 20, 5, 5]}])"))
        << show(use);
    EXPECT_EQ(use.value("live"), json(R"(["rectangle"])"));

    // The probes look at the middle of the half-opaque fill, at the very corner of the rounded
    // rectangle and at its middle.
    const QJsonObject styled =
        open_svg(connector, 3, folder / "styled.svg", "[['Rectangle 1', 6, 6], ['Rectangle 2', 50, 20], ['Rectangle 2', 70, 30]]");
    const QJsonArray layers = styled.value("layers").toArray();
    // The first rectangle gives two layers: fill-opacity concerns its fill but not its stroke, and
    // a layer has a single opacity, so they are split into one at 50 and one at 100. The rounded
    // rectangle is the third. The circle of radius 0 is not drawn in SVG and makes no layer.
    ASSERT_EQ(layers.size(), 3) << show(styled);
    EXPECT_EQ(layers[0].toObject().value("name"), "Rectangle 1");
    EXPECT_EQ(layers[0].toObject().value("opacity"), 50);
    EXPECT_EQ(layers[1].toObject().value("name"), "Rectangle 1 Stroke");
    EXPECT_EQ(layers[1].toObject().value("opacity"), 100);
    EXPECT_EQ(layers[2].toObject().value("name"), "Rectangle 2");
    // The first probe reads full alpha although its layer is at 50 percent: the pixels are those
    // before the layer opacity is applied. For the second, rx 100 is cut down to half the width,
    // 20, and the vertical radius to half the height, 10, which leaves the corner at 50, 20 empty.
    EXPECT_EQ(styled.value("colours"), json("[[255, 0, 0, 255], [0, 0, 0, 0], [0, 0, 255, 255]]")) << show(styled);
    EXPECT_EQ(styled.value("live"), json(R"(["rectangle", "rectangle", "roundedRectangle"])"));

    // The root gives a width but no height, so the height comes from the viewBox. Fitting 640 by
    // 480 into 320 by 480 gives the scale 0.5 and a picture of 320 by 240, centred at y (480 -
    // 240) / 2 = 120. The probe at y 240 therefore hits red and the one at y 60 lies above the
    // picture.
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
    // The numbers after the closing Z belong to no command, so the importer refuses the whole
    // file. The renderer still draws the lime rectangle, which the corner pixel shows later.
    write_svg(folder / "bad-path.svg", R"(<rect width="4" height="4" fill="lime"/><path d="M0 0 L10 0 Z 5 5"/>)");
    std::string many;
    // One more than the limit of 2000 drawable elements named in the expected note.
    for (int i = 0; i < 2001; ++i) {
        many += R"(<rect width="1" height="1"/>)";
    }
    write_svg(folder / "drawables.svg", many);
    // The same drawing compressed: it must be unpacked and then meet the same limit with the same
    // message.
    ASSERT_EQ(velmor::test::run_command("gzip -c " + velmor::test::shell_quoted(folder / "drawables.svg") + " > " +
                                        velmor::test::shell_quoted(folder / "drawables.svgz"))
                  .status,
              0);
    // 20000 uses of a group of 60 descriptions copy 1.22 million nodes but make 20000 layers.
    std::string nodes = R"(<defs><g id="e">)";
    std::string layers = R"(<defs><g id="e">)";
    // Both files copy equally many nodes and differ in what the copies are. Descriptions make no
    // layers, so nodes.svg runs on until it passes a million nodes. Empty groups become layers, so
    // layers.svg passes 20000 after about 330 of its uses, at 61 groups each, long before the node
    // limit.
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
    // The blue rectangle gives the flat picture something to show; layers.svg has nothing to draw
    // and stays transparent.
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
    // The rectangle is not closed before the root's end tag, so this is not well-formed XML.
    write_svg(folder / "broken.svg", "<rect>");

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    struct Case {
        const char* file;
        const char* reason;  // the importer's refusal, as the note passes it on
        const char* corner;  // pixel (0, 0) of the flat layer
    };
    // The corner colour shows that the file itself was drawn and not replaced by a blank layer:
    // lime, SVG's initial black for rectangles without a fill, blue, and transparent where there
    // are just empty groups.
    const Case cases[] = {
        {"bad-path.svg", "SVG path data must begin with a command letter", "[0, 255, 0, 255]"},
        {"drawables.svg", "SVG has more than 2000 drawable elements; imported as flattened raster instead",
         "[0, 0, 0, 255]"},
        {"drawables.svgz", "SVG has more than 2000 drawable elements; imported as flattened raster instead",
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
        // Takes the part before the first dot, which is the name the flat layer gets:
        // drawables.svg and drawables.svgz both give drawables.
        const QString base = QString(c.file).section('.', 0, 0);
        // Exactly one layer that is not a shape: no layers from the abandoned import may remain
        // beside the flat one.
        EXPECT_EQ(opened.value("layers"), QJsonArray({QJsonArray({base, false})})) << show(opened);
        EXPECT_EQ(opened.value("notes"),
                  QJsonArray({QString("SVG was imported as flattened raster: ") + c.reason})) << show(opened);
        EXPECT_EQ(opened.value("size"), json("[100, 60]"));
        EXPECT_EQ(opened.value("corner"), json(c.corner));
        // The shapes in these files sit in the top left corner, so the middle has to stay
        // transparent and the canvas must not be filled with a background.
        EXPECT_EQ(opened.value("middle"), json("[0, 0, 0, 0]"));
    }
    // A file no renderer can take in reasonable time, and one no reader can
    // parse, open nothing, and the open says why.
    for (const auto& [file, reason] :
         {std::pair{"flood.svg", "SVG expands to more than 10000000 elements, too many to render as a flattened raster"},
          std::pair{"broken.svg", "SVG parse error: "}}) {
        // Compares the beginning alone, since the parser's own words follow the prefix for
        // broken.svg.
        EXPECT_TRUE(error_opening(connector, ++id, folder / file)
                        .startsWith("Could not open " + QString::fromStdString((folder / file).string()) + ": " +
                                    reason))
            << file;
    }
    // One document for each of the five cases above: the two files that failed to open left none
    // behind.
    const QJsonObject state = connector.tool(++id, "get_state", {});
    EXPECT_EQ(structured(state).value("documents").toArray().size(), 5) << show(state);
}

// A solid square PNG, written by the framework's own writer.
void write_square(const std::filesystem::path& path, QRgb colour) {
    // A single opaque colour survives the stretching from 4 by 4 to a box of 10 by 10, so one
    // probe in the middle of the box identifies the picture.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

// The framework's SVG renderer, which draws a file the importer refuses,
// reads the images and style sheets it names only from the file's own folder
// and below it; every other reference is left out, and the open says which.
TEST(SvgImportOpen, AFlatSvgReadsOnlyTheFilesBesideIt) {
    // Each reference is drawn in a box of its own, so the colour of a box tells whether that one
    // file was read. The folder holds allowed files in pictures and below it, and others one level
    // up that must not be reached.
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-files");
    const std::filesystem::path pictures = folder / "pictures";
    std::filesystem::create_directories(pictures / "sub");
    write_square(pictures / "inside.png", qRgb(255, 0, 0));
    write_square(pictures / "sub" / "deep.png", qRgb(0, 255, 0));
    write_square(pictures / "url.png", qRgb(0, 0, 255));
    write_square(folder / "outside.png", qRgb(255, 255, 0));
    // A named pipe without a writer blocks whoever opens it for reading, so the type has to be
    // looked at before opening, otherwise this test would hang.
    ASSERT_EQ(mkfifo((pictures / "pipe.png").c_str(), 0600), 0);
    // A relative link target is resolved from the link's own folder. The link lies beside the SVG,
    // but the file it leads to does not, so a check of the name alone would let it through.
    std::filesystem::create_symlink("../outside.png", pictures / "link.png");
    // Two classes with different colours, one sheet allowed and one not, tell from the rectangles
    // which of the sheets was applied.
    const std::string css_inside = ".a { fill: #00ffff }", css_outside = ".b { fill: #ff00ff }";
    velmor::test::write_bytes(pictures / "inside.css", velmor::test::Bytes(css_inside.begin(), css_inside.end()));
    velmor::test::write_bytes(folder / "outside.css", velmor::test::Bytes(css_outside.begin(), css_outside.end()));

    const std::string outside = (folder / "outside.png").string();
    // Box i at x = 10 i names reference i; the rectangles take the style sheets' colours.
    const std::vector<std::string> references = {
        "inside.png", "sub/deep.png", "file://" + (pictures / "url.png").string(), "../outside.png", outside,
        "file://" + outside, "pipe.png", "link.png"};
    // The two rectangles have no fill of their own, so without a matching style rule they turn out
    // black.
    std::string body = R"(<rect class="a" x="80" y="20" width="10" height="10"/>)"
                       R"(<rect class="b" x="90" y="20" width="10" height="10"/>)";
    // Boxes are ten units wide and lie side by side, so their middles are at x 5, 15, 25 and so
    // on.
    for (std::size_t i = 0; i < references.size(); ++i) {
        body += "<image x=\"" + std::to_string(10 * i) + "\" y=\"0\" width=\"10\" height=\"10\" xlink:href=\"" +
                references[i] + "\"/>";
    }
    // Beyond the importer's budget, so that the renderer draws the file.
    for (int i = 0; i < 2001; ++i) {
        // Row 59 lies below the points that are probed, at y 5 and 25, so the filler does not
        // disturb them.
        body += R"(<rect x="0" y="59" width="1" height="1"/>)";
    }
    // The text is put together here and not by write_svg, because style sheet instructions have to
    // stand before the root element and the image references need the xlink namespace.
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<?xml-stylesheet type=\"text/css\" href=\"inside.css\"?>\n"
                             "<?xml-stylesheet type=\"text/css\" href=\"../outside.css\"?>\n"
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                             "width=\"100\" height=\"60\">" + body + "</svg>";
    velmor::test::write_bytes(pictures / "drawing.svg", velmor::test::Bytes(text.begin(), text.end()));

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The colour at the middle of box i of row y, as the open and as readImage see it.
    const QString code = QStringLiteral(R"(
var path = '%1', d = app.open(path), p = d.layers[0].getPixels(), data = new Uint8Array(p.data);
var read = velmor.io.readImage(path), again = new Uint8Array(read.data);
function at(bytes, x, y) { var i = (y * 100 + x) * 4; return [bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]]; }
var boxes = [], same = true;
for (var i = 0; i < 10; ++i) {
  var y = i < 8 ? 5 : 25, x = i < 8 ? 10 * i + 5 : 10 * i + 5;
  boxes.push(at(data, x, y));
  same = same && String(at(data, x, y)) == String(at(again, x, y));
}
velmor.setResult({notes: d.importNotes, boxes: boxes, same: same});
)").arg(QString::fromStdString((pictures / "drawing.svg").string()));
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    // Three pictures inside the folder show their colours, one of them named by a file URL. The
    // five other references leave their boxes transparent. The ninth box has the cyan of the inner
    // style sheet; the tenth is black because the outer sheet was not applied.
    EXPECT_EQ(result.value("boxes"),
              json("[[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0],"
                   " [0, 0, 0, 0], [0, 0, 0, 0], [0, 255, 255, 255], [0, 0, 0, 255]]"))
        << show(result);
    // readImage has to keep to the same limits as opening the file, so the two are compared point
    // by point.
    EXPECT_EQ(result.value("same"), true);
    // The style sheets are listed before the images, and the images follow in document order. Each
    // is named as the SVG writes it, not as a resolved path.
    const QString left_out = QString::fromStdString("../outside.css, ../outside.png, " + outside + ", file://" + outside +
                                                    ", pipe.png, link.png");
    EXPECT_EQ(result.value("notes"),
              QJsonArray({"SVG was imported as flattened raster: SVG has more than 2000 drawable elements; imported "
                          "as flattened raster instead",
                          "Left out SVG images and style sheets (only regular files in the SVG's folder or below it "
                          "are read): " + left_out}))
        << show(result);
    // The pipe must still be there as a pipe, neither removed nor replaced by a file.
    EXPECT_EQ(std::filesystem::status(pictures / "pipe.png").type(), std::filesystem::file_type::fifo);
}

// A layer of get_state as name, kind, opacity and bounds; groups with their children.
QJsonValue state_tree(const QJsonArray& layers) {
    QJsonArray out;
    for (const QJsonValue& value : layers) {
        const QJsonObject l = value.toObject();
        const QJsonObject b = l.value("bounds").toObject();
        // The kinds are asked for in order, group first, and what is none of them counts as a
        // pixel layer. A group's row has a fifth entry with its children, present even when it has
        // none; other rows have four, so a wrong kind also changes the length of the row.
        QJsonArray row{l.value("name"),
                       l.value("isGroup").toBool()   ? "group"
                       : l.value("isShape").toBool() ? "shape"
                       : l.value("isText").toBool()  ? "text"
                                                     : "pixel",
                       l.value("opacity"), QJsonArray{b.value("x"), b.value("y"), b.value("width"), b.value("height")}};
        if (l.value("isGroup").toBool()) {
            row.append(state_tree(l.value("children").toArray()));
        }
        out.append(row);
    }
    return out;
}

TEST(SvgImportOpen, EveryBasicShapeSymbolNestedSvgAndSwitch) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-every");
    // Elements without an id are there to be numbered, those with one to be named. A switch takes
    // the first child whose conditions hold, so Chosen is expected and the 9 by 9 rectangle is
    // not. The symbol and the inner svg carry a viewBox that the import leaves out of account,
    // which the bounds and the notes below show.
    write_svg(folder / "every.svg",
              R"s(<rect id="Box" x="5" y="5" width="40" height="20" fill="#e0a020" stroke="#203080" stroke-width="4"/>)s"
              R"s(<circle cx="75" cy="18" r="12" fill="none" stroke="#802020" stroke-width="3" stroke-dasharray="6 3"/>)s"
              R"s(<ellipse cx="125" cy="18" rx="25" ry="10" fill="teal" opacity="0.5"/>)s"
              R"s(<line x1="10" y1="45" x2="70" y2="45" stroke="black" stroke-width="6"/>)s"
              R"s(<line x1="10" y1="60" x2="70" y2="60" stroke="#404040" stroke-width="6" stroke-linecap="round"/>)s"
              R"s(<polyline points="85,40 100,65 115,40" fill="none" stroke="purple" stroke-width="4" stroke-linejoin="bevel"/>)s"
              R"s(<polygon points="140,40 155,70 125,70" fill="olive"/>)s"
              R"s(<rect x="20" y="85" width="30" height="15" fill="#3060c0" transform="rotate(20 35 92)"/>)s"
              R"s(<g transform="translate(130 60) scale(2)"><rect width="5" height="5" fill="red"/></g>)s"
              R"s(<defs><symbol id="Badge" viewBox="0 0 20 20"><rect width="10" height="6" fill="green"/></symbol></defs>)s"
              R"s(<use href="#Badge" x="100" y="80"/>)s"
              R"s(<svg id="Inset" x="120" y="5" viewBox="0 0 10 10"><rect width="4" height="4" fill="blue"/></svg>)s"
              R"s(<switch><rect requiredFeatures="x" width="9" height="9"/><rect id="Chosen" systemLanguage="fr,en" x="60" y="100" width="8" height="8"/></switch>)s"
              R"s(<text x="1" y="1">Label</text>)s",
              R"(width="160" height="120")");

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The shapes are collected by layer name, so the names in the file must differ from each
    // other. Text layers are passed over, as they have no shape to ask for. The pixels of Box are
    // read with its bounds subtracted, because its stroke moves the pixel origin away from 5, 5.
    const QString code =
        QStringLiteral(
            "var d = app.open('%1'), shapes = {};"
            "function walk(layers) { layers.forEach(function (l) { if (l.isGroup) walk(l.children);"
            " else if (!l.isText) { var s = l.getShape(); shapes[l.name] = {live: s.liveShapes.map(function (x) { return x.geometry.type; }),"
            " stroke: s.stroke.enabled ? [s.stroke.width, s.stroke.cap, s.stroke.join, s.stroke.dashes] : null,"
            " fill: s.fill.type, subpaths: s.path.subpaths.map(function (p) { return p.closed; })}; } }); }"
            "walk(d.layers);"
            "var box = d.findLayer('Box'), p = box.getPixels(), px = new Uint8Array(p.data);"
            "function at(x, y) { var i = ((y - box.bounds.y) * p.width + (x - box.bounds.x)) * 4;"
            " return [px[i], px[i + 1], px[i + 2], px[i + 3]]; }"
            "velmor.setResult({notes: d.importNotes, shapes: shapes, edge: at(4, 15), inside: at(20, 15)});")
            .arg(QString::fromStdString((folder / "every.svg").string()));
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    // The layers are listed by a second tool, so names, kinds and bounds are checked independently
    // of what the script reports.
    const QJsonObject state = structured(connector.tool(2, "get_state", {}));
    const QJsonArray documents = state.value("documents").toArray();
    ASSERT_EQ(documents.size(), 1) << show(state);
    const QJsonValue tree = state_tree(documents[0].toObject().value("layers").toArray());

    // get_state lists the bottom layer first. The dashed circle's box is
    // where its dashes fall, the turned rectangle's where its corners went;
    // the text is drawn with its baseline on y 1, so most of it lies above
    // the canvas.
    EXPECT_EQ(tree, json(R"([
        ["Box", "shape", 100, [3, 3, 44, 24]],
        ["Ellipse 1", "shape", 100, [61, 4, 28, 28]],
        ["Ellipse 2", "shape", 50, [100, 8, 50, 20]],
        ["Line 1", "shape", 100, [10, 42, 60, 6]],
        ["Line 2", "shape", 100, [7, 57, 66, 6]],
        ["Shape 1", "shape", 100, [83, 39, 34, 28]],
        ["Shape 2", "shape", 100, [125, 40, 30, 30]],
        ["Rectangle 1", "shape", 100, [18, 80, 34, 25]],
        ["Group 1", "group", 100, [0, 0, 0, 0], [["Rectangle 2", "shape", 100, [130, 60, 10, 10]]]],
        ["Badge", "group", 100, [0, 0, 0, 0], [["Rectangle 3", "shape", 100, [100, 80, 10, 6]]]],
        ["Inset", "group", 100, [0, 0, 0, 0], [["Rectangle 4", "shape", 100, [120, 5, 4, 4]]]],
        ["Chosen", "shape", 100, [60, 100, 8, 8]],
        ["Text 1", "text", 100, [1, -13, 40, 21]]])")) << show(tree);

    // A stroke is listed as width, cap, join and dashes, and each subpath by whether it is closed.
    // The dash array 6 3 on a stroke of width 3 is stored as [2, 1].
    const QJsonObject shapes = result.value("shapes").toObject();
    EXPECT_EQ(shapes.value("Box"), json(R"({"live": ["rectangle"], "stroke": [4, "butt", "miter", []], "fill": "solid",
                                           "subpaths": [true]})")) << show(shapes.value("Box"));
    // Dash lengths are in stroke widths.
    EXPECT_EQ(shapes.value("Ellipse 1"), json(R"({"live": ["ellipse"], "stroke": [3, "butt", "miter", [2, 1]],
                                                 "fill": "none", "subpaths": [true]})")) << show(shapes.value("Ellipse 1"));
    EXPECT_EQ(shapes.value("Line 1").toObject().value("live"), json(R"(["line"])"));
    // A line keeps SVG's initial black fill, which covers nothing.
    EXPECT_EQ(shapes.value("Line 2"), json(R"({"live": [], "stroke": [6, "round", "miter", []], "fill": "solid",
                                              "subpaths": [false]})")) << show(shapes.value("Line 2"));
    // A polyline is not closed, unlike a polygon, and has no live shape to go back to, so it is
    // known by its path alone.
    EXPECT_EQ(shapes.value("Shape 1"), json(R"({"live": [], "stroke": [4, "butt", "bevel", []], "fill": "none",
                                               "subpaths": [false]})")) << show(shapes.value("Shape 1"));
    // A turned rectangle keeps only its outline; a scaled one stays live.
    EXPECT_EQ(shapes.value("Rectangle 1").toObject().value("live"), json("[]"));
    // Its group only moves and scales it evenly, which still leaves a rectangle with upright
    // sides.
    EXPECT_EQ(shapes.value("Rectangle 2").toObject().value("live"), json(R"(["rectangle"])"));
    // The stroke straddles the outline: its outer half at x 4, the fill inside.
    EXPECT_EQ(result.value("edge"), json("[32, 48, 128, 255]"));
    // The stroke covers x 3 to 7, so the point at x 20 lies well inside the fill.
    EXPECT_EQ(result.value("inside"), json("[224, 160, 32, 255]"));
    const QJsonArray notes = result.value("notes").toArray();
    for (const char* note : {"An SVG symbol viewBox was ignored (contents placed unscaled)",
                             "A nested SVG viewBox was ignored"}) {
        // Looks for the two notes without fixing the complete list, so further notes do not fail
        // the test.
        EXPECT_TRUE(notes.contains(QString(note))) << note << " in " << show(notes);
    }
}

// Arguments: a file. One line per layer: name|kind|operation of each subpath of its vector mask.
constexpr const char* kListPsdShapes = R"(
import sys
from psd_tools import PSDImage
def walk(layers):
    for layer in layers:
        ops = []
        if layer.vector_mask is not None:
            ops = [str(int(path.operation)) for path in layer.vector_mask.paths]
        print('%s|%s|%s' % (layer.name, layer.kind, ','.join(ops)))
        if layer.is_group():
            walk(layer)
walk(PSDImage.open(sys.argv[1]))
)";

// Follows shapes from SVG through an edit and a PSD file and back, then lets a separate PSD reader
// look at the saved file. The compound path with a hole is there because its second outline must
// be kept as a subtraction.
TEST(SvgImportOpen, ImportedShapesEditAndSaveAsPsdVectorLayers) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-psd");
    write_svg(folder / "card.svg",
              R"(<rect id="Card" x="10" y="10" width="40" height="30" rx="4" fill="#dc2626" stroke="#111827" stroke-width="2"/>)"
              R"(<g id="Marks"><circle id="Dot" cx="80" cy="25" r="12" fill="#2563eb"/>)"
              R"(<path id="Frame" d="M60 45h50v30h-50z M70 52v16h30v-16z" fill="#16a34a"/></g>)"
              R"(<line id="Rule" x1="10" y1="70" x2="50" y2="70" stroke="#000" stroke-width="3"/>)",
              R"(width="120" height="80")");
    const std::filesystem::path psd = folder / "card.psd";

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Shape data is taken three times: after the import, after the edit and after reopening. The
    // document is closed before the PSD is opened, so the last reading comes from the file. PSD
    // stores path points as fixed-point fractions of the canvas, which shifts coordinates
    // slightly; rounding to three decimals keeps that from counting as a difference.
    const QString code = QStringLiteral(
        "function rounded(v) { if (typeof v == 'number') return Math.round(v * 1000) / 1000;"
        " if (Array.isArray(v)) return v.map(rounded);"
        " if (v && typeof v == 'object') { var o = {}; Object.keys(v).forEach(function (k) { o[k] = rounded(v[k]); });"
        " return o; } return v; }"
        // PSD has no empty stroke paint: a stroke that is off reads back with the default one.
        "function shape(l) { var s = rounded(l.getShape()); if (!s.stroke.enabled) delete s.stroke.paint; return s; }"
        "function shapes(layers, out) { layers.forEach(function (l) {"
        " if (l.isGroup) shapes(l.children, out); else if (l.isShape) out[l.name] = shape(l); });"
        " return out; }"
        "var d = app.open('%1');"
        "var imported = shapes(d.layers, {});"
        "d.findLayer('Card').updateShape({fill: '#00ff00'});"
        "var before = shapes(d.layers, {});"
        "var saved = d.saveAs('%2'); d.close();"
        "var e = app.open('%2');"
        "velmor.setResult({saved: saved, imported: imported, before: before, after: shapes(e.layers, {}),"
        " groups: e.layers.filter(function (l) { return l.isGroup; }).map(function (l) { return l.name; })});")
                             .arg(QString::fromStdString((folder / "card.svg").string()),
                                  QString::fromStdString(psd.string()));
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    ASSERT_EQ(result.value("saved"), true) << show(result);
    const QJsonObject imported = result.value("imported").toObject();
    const QJsonObject before = result.value("before").toObject();
    const QJsonObject after = result.value("after").toObject();
    // QJsonObject returns its keys sorted by name, so this is not the layer order. The group Marks
    // is absent because the script descends into groups without recording them.
    EXPECT_EQ(before.keys(), (QStringList{"Card", "Dot", "Frame", "Rule"})) << show(before);
    // The shape script changed the imported rectangle's fill and nothing else.
    EXPECT_NE(before.value("Card"), imported.value("Card"));
    // Dot was not touched by the edit and serves as the control for it.
    EXPECT_EQ(before.value("Dot"), imported.value("Dot"));
    for (const QString& name : before.keys()) {
        // Compares the complete shape data, so fill, stroke, path and live shape must come through
        // the PSD unchanged, including the new fill of Card.
        EXPECT_EQ(after.value(name), before.value(name))
            << name.toStdString() << "\nbefore: " << show(before.value(name)) << "\nafter: " << show(after.value(name));
    }
    // Shapes are looked up by name at any depth, so a lost group would go unnoticed above; it is
    // checked here.
    EXPECT_EQ(result.value("groups"), json(R"(["Marks"])"));

    // psd-tools finds shape layers with their outlines; the frame's hole is subtracted.
    const velmor::psd::testing::ToolOutput listed =
        velmor::psd::testing::run_python("psd_tools_list_svg_shapes.py", kListPsdShapes,
                                         velmor::psd::testing::shell_quoted(psd));
    ASSERT_EQ(listed.status, 0) << listed.text;
    const std::vector<std::string> lines = velmor::psd::testing::lines_of(listed.text);
    // Lines follow the order of the file, bottom layer first, with a group before its children.
    // Frame lists two outlines, 1 for the outer one and 2 for the subtracted hole. The group has
    // no vector mask, which leaves its last column empty.
    const std::vector<std::string> expected = {"Card|shape|1", "Marks|group|", "Dot|shape|1", "Frame|shape|1,2",
                                               "Rule|shape|1"};
    EXPECT_EQ(lines, expected) << listed.text;
}

}  // namespace

namespace {

// Embedded PNG and JPEG pictures open as pixel layers stretched over their
// boxes and preview as rsvg-convert draws the file; a picture that cannot be
// decoded keeps its layer empty and says so.
TEST(SvgImportOpen, EmbeddedPicturesOpenAsPixelLayers) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-images");
    // Makes a picture with ImageMagick and returns it as base64. The option -w 0 turns off line
    // wrapping, so the text can go straight into a data URL.
    const auto base64_of = [&](const std::string& magick) {
        const velmor::test::CommandOutput out = velmor::test::run_command("/usr/bin/convert " + magick + " | base64 -w 0");
        EXPECT_EQ(out.status, 0);
        return out.text;
    };
    // The colour runs from red at the top to blue at the bottom while alpha rises from left to
    // right, so a flipped, turned or wrongly blended picture changes the preview.
    const std::string png = base64_of("-size 16x8 gradient:'#ff0000-#0000ff' -alpha set -channel A -fx 'i/w' png:-");
    const std::string jpeg = base64_of("-size 10x10 xc:'#208040' jpeg:-");
    // The white rectangle lies under the pictures, so the ramp's partial alpha is seen blended.
    // The second picture writes its URL in capitals, since scheme and media type do not depend on
    // case, and sits in a moved group. The third is marked as PNG but holds no picture.
    write_svg(folder / "pictures.svg",
              "<rect width=\"100\" height=\"60\" fill=\"#ffffff\"/>"
              "<image id=\"Ramp\" x=\"4\" y=\"6\" width=\"48\" height=\"24\" preserveAspectRatio=\"none\" "
              "href=\"data:image/png;base64," + png + "\"/>"
              "<g transform=\"translate(60 10)\"><image id=\"Square\" width=\"30\" height=\"30\" "
              "href=\"DATA:IMAGE/JPEG;BASE64," + jpeg + "\"/></g>"
              "<image id=\"Broken\" x=\"0\" y=\"50\" width=\"10\" height=\"10\" href=\"data:image/png;base64,AAAA\"/>");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString code =
        QStringLiteral("var d = app.open('%1'), out = [];"
                       "function walk(layers) { layers.forEach(function (l) { if (l.isGroup) walk(l.children);"
                       " else out.push([l.name, l.bounds.x, l.bounds.y, l.bounds.width, l.bounds.height,"
                       " l.getPixels().width]); }); }"
                       "walk(d.layers); velmor.setResult({id: d.id, layers: out, notes: d.importNotes});")
            .arg(QString::fromStdString((folder / "pictures.svg").string()));
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    // The last number is the width of the layer's pixel data. Ramp comes from 16 pixels but has
    // 48, so the picture is resampled to its box on opening. Broken keeps its box of 10 by 10
    // while its pixel data is empty.
    EXPECT_EQ(result.value("layers"), json(R"([["Rectangle 1", 0, 0, 100, 60, 100], ["Ramp", 4, 6, 48, 24, 48],
                                               ["Square", 60, 10, 30, 30, 30], ["Broken", 0, 50, 10, 10, 0]])"))
        << show(result);
    EXPECT_EQ(result.value("notes"), json(R"x(["An embedded SVG image could not be decoded (layer Broken)"])x"))
        << show(result);

    const QJsonObject preview = connector.tool(2, "get_preview", {{"documentId", result.value("id")}});
    const QJsonObject image = preview.value("content").toArray().first().toObject();
    // The preview arrives as a base64 PNG in the first content entry. It is converted to bytes in
    // the order red, green, blue, alpha, the order in which the other rendering is indexed below.
    const QImage ours = QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
                            .convertToFormat(QImage::Format_RGBA8888);
    // The loops below read raw scan lines up to column 99, so the width has to be right before
    // they start.
    ASSERT_EQ(ours.width(), 100);
    const velmor::test::CommandOutput rendered = velmor::test::run_command(
        "/usr/bin/rsvg-convert -w 100 -h 60 -o " + velmor::test::shell_quoted(folder / "rsvg.png") + " " +
        velmor::test::shell_quoted(folder / "pictures.svg") + " 2>&1");
    ASSERT_EQ(rendered.status, 0) << rendered.text;
    const velmor::test::Rgba theirs = velmor::test::magick_rgba(folder / "rsvg.png");
    // Both stretch the pictures over their boxes, with their own filters:
    // the edges of the ramp's steps may differ, the colours may not.
    double total = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Both bytes are widened to int before subtracting. A pixel lies at (y * 100 + x)
                // * 4 in the other rendering, whose rows follow each other without padding; scan
                // lines of a QImage may be padded and are fetched row by row.
                total += std::abs(int(ours.constScanLine(y)[x * 4 + c]) -
                                  int(theirs.pixels[(static_cast<std::size_t>(y) * 100 + x) * 4 + c]));
            }
        }
    }
    // The sum is spread over 24000 channel values, so it has to stay below 48000. Small
    // differences along the ramp fit into that, a missing or misplaced picture does not.
    EXPECT_LT(total / (100 * 60 * 4), 2.0);
}

}  // namespace

namespace {

// Fetches the composite of a document and decodes it. Converting to RGBA8888 puts the bytes in the
// order that the comparisons below index. Data that is not a PNG gives an image of width 0.
QImage preview_of(Connector& connector, int id, const QJsonValue& document) {
    const QJsonObject preview = connector.tool(id, "get_preview", {{"documentId", document}});
    const QJsonObject image = preview.value("content").toArray().first().toObject();
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGBA8888);
}

// Mean distance of a channel, alpha included, on the scale of 0 to 255. The loops follow the size
// of theirs, so ours must be at least as large. At 160 by 120 there are 76800 values, and a limit
// of 1.5 allows a sum below 115200.
double mean_difference(const QImage& ours, const velmor::test::Rgba& theirs) {
    double total = 0;
    for (int y = 0; y < theirs.height; ++y) {
        for (int x = 0; x < theirs.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                total += std::abs(int(ours.constScanLine(y)[x * 4 + c]) -
                                  int(theirs.pixels[(static_cast<std::size_t>(y) * theirs.width + x) * 4 + c]));
            }
        }
    }
    return total / (theirs.width * theirs.height * 4.0);
}

// Pattern paints open as pattern fills whose tiles preview as rsvg-convert
// draws the file, and come back as the same fills from our own SVG export.
TEST(SvgImportOpen, PatternPaintsOpenAsPatternFillsAndSurviveTheRoundTrip) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-patterns");
    // Stripes repeats every 8 units of the drawing. Turned takes tile and contents from it by
    // reference and adds a quarter turn. Checks measures in fractions of the painted box: on 144
    // by 48 its tile is 36 by 24, and the squares inside are 18 by 12.
    write_svg(folder / "patterns.svg",
              R"s(<defs>)s"
              R"s(<pattern id="Stripes" patternUnits="userSpaceOnUse" width="8" height="8">)s"
              R"s(<rect width="4" height="8" fill="#d02020"/><rect x="4" width="4" height="8" fill="#f0e0a0"/></pattern>)s"
              R"s(<pattern id="Turned" href="#Stripes" patternTransform="rotate(90)"/>)s"
              R"s(<pattern id="Checks" width="0.25" height="0.5" patternContentUnits="objectBoundingBox">)s"
              R"s(<rect width="0.125" height="0.25" fill="#2040c0"/><rect x="0.125" y="0.25" width="0.125" height="0.25" fill="#2040c0"/></pattern>)s"
              R"s(</defs>)s"
              R"s(<rect width="160" height="120" fill="#ffffff"/>)s"
              R"s(<rect id="A" x="8" y="8" width="64" height="48" fill="url(#Stripes)"/>)s"
              R"s(<rect id="B" x="88" y="8" width="64" height="48" fill="url(#Turned)"/>)s"
              R"s(<rect id="C" x="8" y="64" width="144" height="48" fill="url(#Checks)"/>)s",
              R"(width="160" height="120")");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Scale and angle are rounded to three decimals, so that a tiny error from taking a transform
    // apart does not matter.
    constexpr const char* kFills = R"(
function fills(d) {
  return ['A', 'B', 'C'].map(function (n) {
    var f = d.findLayer(n).getShape().fill;
    return [f.type, Math.round(f.scale * 1000) / 1000, Math.round(f.angle * 1000) / 1000];
  });
})";
    // The same script opens the file and saves it as SVG, so ours.svg is written from the imported
    // fills and not from the preview.
    const QJsonObject opened = structured(connector.tool(
        1, "execute_script",
        {{"code", QString(kFills) + "var d = app.open('" + QString::fromStdString((folder / "patterns.svg").string()) +
                      "'); d.saveAs('" + QString::fromStdString((folder / "ours.svg").string()) +
                      "'); velmor.setResult({id: d.id, notes: d.importNotes, fills: fills(d)});"}}));
    const QJsonObject result = opened.value("result").toObject();
    EXPECT_EQ(result.value("notes"), json("[]")) << show(opened);
    // A turn of 90 in SVG is clockwise on the screen and appears here as -90, because the fill's
    // angle counts the other way. The scale of 1 shows that the tiles are kept at their drawn
    // size, also for the one measured in fractions of its box.
    EXPECT_EQ(result.value("fills"), json(R"([["pattern", 1, 0], ["pattern", 1, -90], ["pattern", 1, 0]])"))
        << show(opened);

    const auto rsvg = [&](const std::filesystem::path& file) {
        // Appending to the complete file name gives patterns.svg.png and ours.svg.png, so the two
        // renderings do not overwrite each other.
        const std::filesystem::path png = file.string() + ".png";
        const velmor::test::CommandOutput run = velmor::test::run_command(
            "/usr/bin/rsvg-convert -w 160 -h 120 -o " + velmor::test::shell_quoted(png) + " " +
            velmor::test::shell_quoted(file) + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.text;
        return velmor::test::magick_rgba(png);
    };
    const QImage ours = preview_of(connector, 2, result.value("id"));
    // mean_difference reads raw scan lines at the size of the other image, so the width is settled
    // first.
    ASSERT_EQ(ours.width(), 160);
    EXPECT_LT(mean_difference(ours, rsvg(folder / "patterns.svg")), 1.5);

    // Our export, read by rsvg and by us again.
    EXPECT_LT(mean_difference(ours, rsvg(folder / "ours.svg")), 1.5);
    const QJsonObject reopened = structured(connector.tool(
        3, "execute_script",
        {{"code", QString(kFills) + "var d = app.open('" + QString::fromStdString((folder / "ours.svg").string()) +
                      "'); velmor.setResult({id: d.id, notes: d.importNotes, fills: fills(d)});"}}));
    const QJsonObject again = reopened.value("result").toObject();
    EXPECT_EQ(again.value("notes"), json("[]")) << show(reopened);
    // Type, scale and angle must be the same after one trip through our own file.
    EXPECT_EQ(again.value("fills"), result.value("fills")) << show(reopened);
    // The reopened document is measured against the first file, not against our export, so a fault
    // shared by writer and reader would still show.
    EXPECT_LT(mean_difference(preview_of(connector, 4, again.value("id")), rsvg(folder / "patterns.svg")), 1.5);
}

}  // namespace

namespace {

// Pixels where some channel differs by more than `threshold`: a misplaced or
// missing marker shows here even where the mean hardly moves.
int differing_pixels(const QImage& ours, const velmor::test::Rgba& theirs, int threshold) {
    // Counts a pixel once, at its first channel beyond the threshold; a distance equal to the
    // threshold does not count. As in mean_difference, the size of theirs sets the range, so ours
    // has to cover it.
    int count = 0;
    for (int y = 0; y < theirs.height; ++y) {
        for (int x = 0; x < theirs.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                if (std::abs(int(ours.constScanLine(y)[x * 4 + c]) -
                             int(theirs.pixels[(static_cast<std::size_t>(y) * theirs.width + x) * 4 + c])) > threshold) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

// Arrow and dot markers in every orient and unit form, with a mask inside a
// marker, open as groups of the shape and its instances and preview as
// rsvg-convert draws the file; text inside a turned marker stays upright and says so.
TEST(SvgImportOpen, MarkersOpenAsGroupsOfTheShapeAndItsInstances) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-markers");
    const std::filesystem::path fixtures = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "svg" / "import";
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Lists the children of five layers by name. Each of them has to be found as a group, since a
    // path with markers is expected to become a group that holds the path and one layer for each
    // marker drawn.
    constexpr const char* kMarkers = R"(
function names(d, n) { return d.findLayer(n).children.map(function (l) { return l.name; }); }
var d = app.open(%1);
velmor.setResult({id: d.id, notes: d.importNotes, auto: names(d, 'Auto'), dots: names(d, 'Dots'),
                  corners: names(d, 'Corners'), degrees: names(d, 'Degrees'), masked: names(d, 'WithMask')});
)";
    // Each pass uses two ids, one for the script and one for the preview, so the files take 1 to 4
    // and the last request is 5.
    int id = 1;
    // Both files must give the same names, so the expectations below are written once for the two
    // of them.
    for (const char* name : {"markers.svg", "inkscape-markers.svg"}) {
        const std::filesystem::path file = fixtures / name;
        const QJsonObject reply = connector.tool(
            id++, "execute_script",
            {{"code", QString(kMarkers).replace("%1", "'" + QString::fromStdString(file.string()) + "'")}});
        ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
        const QJsonObject result = structured(reply).value("result").toObject();
        EXPECT_EQ(result.value("notes"), json("[]")) << name << show(result);
        // The path comes first, at the bottom, with its markers above it. SVG puts a mid marker on
        // each inner vertex, so one of them means a path of three vertices; Dots, with two, has
        // four.
        EXPECT_EQ(result.value("auto"), json(R"(["Auto Path", "Start Marker", "Mid Marker 1", "End Marker"])"))
            << name << show(result);
        EXPECT_EQ(result.value("dots"),
                  json(R"(["Dots Path", "Start Marker", "Mid Marker 1", "Mid Marker 2", "End Marker"])"))
            << name << show(result);
        // There is no end marker in this list, and none at the start for Degrees: a position
        // without a marker adds no layer, not even an empty one.
        EXPECT_EQ(result.value("corners"), json(R"(["Corners Path", "Start Marker", "Mid Marker 1", "Mid Marker 2"])"))
            << name << show(result);
        EXPECT_EQ(result.value("degrees"), json(R"(["Degrees Path", "End Marker"])")) << name << show(result);
        EXPECT_EQ(result.value("masked"), json(R"(["WithMask Path", "Start Marker", "End Marker"])"))
            << name << show(result);

        const std::filesystem::path png = folder / (std::string(name) + ".png");
        const velmor::test::CommandOutput run = velmor::test::run_command(
            "/usr/bin/rsvg-convert -w 200 -h 160 -o " + velmor::test::shell_quoted(png) + " " +
            velmor::test::shell_quoted(file) + " 2>&1");
        ASSERT_EQ(run.status, 0) << run.text;
        const QImage ours = preview_of(connector, id++, result.value("id"));
        // The preview has to be at the document's size, without scaling, for the comparison pixel
        // by pixel.
        ASSERT_EQ(ours.width(), 200);
        // Only the antialiased edges of the small marker shapes may differ.
        const velmor::test::Rgba theirs = velmor::test::magick_rgba(png);
        // Two measures, because the mean is blind to small losses. On 200 by 160 there are 128000
        // values: a lost marker of 20 pixels that differ by 255 in three channels adds 15300,
        // about 0.12 on average, and would pass.
        EXPECT_LT(mean_difference(ours, theirs), 0.5) << name;
        // The same 20 pixels fail here, where fewer than 8 of the 32000 may be off by more than
        // 96.
        EXPECT_LT(differing_pixels(ours, theirs, 96), 8) << name;
    }

    // This file is checked by its note and its layers without a rendering, because its text is
    // knowingly placed differently from what the SVG asks for.
    const QJsonObject text = structured(connector.tool(
        id++, "execute_script",
        {{"code", "var d = app.open('" + QString::fromStdString((fixtures / "marker-text.svg").string()) +
                      "'); velmor.setResult({notes: d.importNotes, straight: d.findLayer('Straight').children.map("
                      "function (l) { return [l.name, l.isGroup]; })});"}}));
    const QJsonObject texts = text.value("result").toObject();
    // Asks whether the note is among them, leaving room for others.
    EXPECT_TRUE(texts.value("notes").toArray().contains("Text inside an SVG marker was placed without turning it"))
        << show(text);
    // The flags show that neither the path nor the marker instance is wrapped in a further group.
    EXPECT_EQ(texts.value("straight"), json(R"([["Straight Path", false], ["End Marker", false]])")) << show(text);
}

}  // namespace
