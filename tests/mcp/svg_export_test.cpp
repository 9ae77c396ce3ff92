// An agent saves documents as SVG through velmor-mcp: shape layers become
// paths with their fills and strokes, groups stay groups, and what SVG cannot
// express is merged into embedded PNG images. Every file is checked by
// xmllint and rendered by rsvg-convert against the editor's own composite.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Drives SVG export through velmor-mcp and judges the written file by expected text, by xmllint,
// by comparing rsvg-convert's drawing with the editor's own PNG, and in two tests by reopening it
// and comparing the layers. Each test starts its own connector, which is initialized before the
// first tool call, and keeps its output in a scratch folder. run sends one script and records a
// failure when the reply is an error, yet still returns the reply, so a test goes on to its own
// checks and can print it. Calls on one connector use different ids.
QJsonObject run(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return reply;
}

// Turns the bytes into characters one for one, so later comparisons count and compare bytes, not
// decoded letters.
std::string text_of(const std::filesystem::path& path) {
    const velmor::test::Bytes bytes = velmor::test::read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// Builds a single-quoted JavaScript literal for a script. Nothing is escaped, so the path must
// hold no quote or backslash.
QString quoted(const std::filesystem::path& path) { return "'" + QString::fromStdString(path.string()) + "'"; }

// With --noout xmllint prints nothing for a well-formed file, and echo then adds its exit status,
// so the complete output is a zero and a newline. Standard error is folded in, so a warning, a
// parse error or an xmllint that cannot be started makes the comparison false.
bool xml_well_formed(const std::filesystem::path& path) {
    return velmor::test::run_command("xmllint --noout " + velmor::test::shell_quoted(path.string()) + " 2>&1; echo $?")
               .text == "0\n";
}

// The share of pixels whose channels differ from ours by more than 48.
double mismatch_share(const velmor::test::Rgba& ours, const velmor::test::Rgba& theirs) {
    // Images of different size, or with no pixels, count as a full mismatch. A failed rendering
    // therefore cannot pass as one without differences, the index below stays inside both arrays,
    // and the division at the end has a divisor above zero.
    if (ours.width != theirs.width || ours.height != theirs.height || ours.pixels.size() != theirs.pixels.size() ||
        ours.pixels.empty()) {
        return 1.0;
    }
    std::size_t differing = 0;
    // Steps by whole pixels of four bytes. A 200 by 100 canvas has 80000 bytes and 20000 pixels,
    // so 600 differing pixels give 0.03, which already fails a check for less than 0.03.
    for (std::size_t i = 0; i < ours.pixels.size(); i += 4) {
        for (std::size_t c = 0; c < 4; ++c) {
            // The bytes are widened to int so that the difference can be negative before abs. A
            // distance of exactly 48 still counts as equal.
            if (std::abs(int{ours.pixels[i + c]} - int{theirs.pixels[i + c]}) > 48) {
                ++differing;
                // One channel is enough: leaving the loop here counts the pixel once, however many
                // of its channels differ, which keeps the share at or below 1.
                break;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>(ours.pixels.size() / 4);
}

// The golden text of a larger case, kept under tests/data/svg. With
// VELMOR_WRITE_GOLDEN set, the file is written from the output instead.
void expect_golden(const std::string& text, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "svg" / name;
    // The variable counts as set even when its value is empty. Such a run replaces the golden file
    // and returns before comparing, so it says nothing about whether the text was right.
    if (std::getenv("VELMOR_WRITE_GOLDEN") != nullptr) {
        velmor::test::write_bytes(golden, velmor::test::Bytes(text.begin(), text.end()));
        return;
    }
    const std::string expected = text_of(golden);
    if (text == expected) {
        return;
    }
    // Finds the first byte where the texts part, or the end of the shorter one when it is a prefix
    // of the other.
    std::size_t at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at]) {
        ++at;
    }
    // Starts the excerpt 80 bytes before the difference, so a difference at byte 500 shows bytes
    // 420 to 619 of both texts. The test against 80 is needed because the subtraction is unsigned:
    // at byte 30 it would wrap to a huge start and substr would throw. The start cannot pass the
    // end of either text, since the walk stopped inside both.
    const std::size_t from = at < 80 ? 0 : at - 80;
    ADD_FAILURE() << name << " differs at byte " << at << "\nexpected: " << expected.substr(from, 200)
                  << "\nwritten:  " << text.substr(from, 200);
}

// rsvg-convert's rendering of the file at the canvas size.
velmor::test::Rgba rsvg_rgba(const std::filesystem::path& svg, int width, int height) {
    // The suffix is added to the full SVG name, giving shapes.svg.rsvg.png, so the rendering does
    // not overwrite the editor's own shapes.png in the same folder.
    const std::filesystem::path png = svg.string() + ".rsvg.png";
    velmor::test::run_command("rsvg-convert -w " + std::to_string(width) + " -h " + std::to_string(height) + " -o " +
                              velmor::test::shell_quoted(png.string()) + " " +
                              velmor::test::shell_quoted(svg.string()));
    return velmor::test::magick_rgba(png);
}

// A new document comes with a layer, which is removed first. Comparing the complete text then
// shows that nothing else is written for an empty document, not even an empty defs element, and
// that the size appears both as width and height and as the viewBox.
TEST(SvgExport, ADocumentWithoutLayersIsTheRootElementAlone) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-export-empty");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path path = folder / "empty.svg";
    run(connector, 1,
        "var d = app.newDocument(100, 50); d.layers[0].remove(); velmor.setResult(d.exportAs(" + quoted(path) +
            "));");
    EXPECT_EQ(text_of(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
              "width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">\n"
              "</svg>\n");
    EXPECT_TRUE(xml_well_formed(path));
}

// One document holds a shape for each stroke alignment, a group, a blended layer and awkward layer
// names. Both files are exported by the same script from the same state, so a pixel difference
// comes from the SVG and its rendering and not from a changed document.
TEST(SvgExport, ShapesStayPathsWithTheirStrokesAndRenderAsTheEditorDraws) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-export-shapes");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path svg = folder / "shapes.svg";
    const std::filesystem::path png = folder / "shapes.png";
    run(connector, 1,
        "var d = app.newDocument(200, 100); d.layers[0].fill('#ffffff');"
        "d.addShape('Tri', {type: 'path', path: {subpaths: [{closed: true, anchors: [{x: 0, y: 0}, {x: 10, y: 0},"
        " {x: 10, y: 10}]}]}}, {fill: '#00ff00'});"
        "d.addShape('Box', {type: 'rectangle', x: 20, y: 20, width: 60, height: 40},"
        " {fill: '#2563eb', stroke: {width: 3, paint: '#ff0000', alignment: 'center', miterLimit: 4}});"
        "d.addShape('Out', {type: 'rectangle', x: 110, y: 20, width: 30, height: 30},"
        " {fill: '#000000', stroke: {width: 3, paint: '#ff0000', alignment: 'outside', miterLimit: 4}});"
        "d.addShape('Dash', {type: 'rectangle', x: 150, y: 20, width: 40, height: 40},"
        " {fill: 'none', stroke: {width: 2, paint: '#111827', dashes: [3, 1]}});"
        "var g = d.addGroup('Set'); g.blendMode = 'normal';"
        "var m = d.addShape('Layer 1', {type: 'ellipse', x: 20, y: 70, width: 20, height: 20}, {fill: '#dc2626'});"
        "m.blendMode = 'multiply'; m.opacity = 50;"
        "d.addShape('Layer 1', {type: 'ellipse', x: 50, y: 70, width: 20, height: 20}, {fill: '#16a34a'});"
        "d.addShape('3D', {type: 'ellipse', x: 80, y: 70, width: 20, height: 20}, {fill: '#f59e0b'});"
        "d.addShape('grad1', {type: 'ellipse', x: 110, y: 70, width: 20, height: 20}, {fill: '#7c3aed'});"
        "d.exportAs(" +
            quoted(png) + "); velmor.setResult(d.exportAs(" + quoted(svg) + "));");
    const std::string text = text_of(svg);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(xml_well_formed(svg));
    EXPECT_NE(text.find("<path d=\"M0 0L10 0L10 10Z\" fill-rule=\"evenodd\" id=\"Tri\" fill=\"#00ff00\"/>"),
              std::string::npos)
        << text;
    // A centred stroke matches SVG's own model and keeps its width of 3. The element ends right
    // after the line join: the miter limit of 4 is SVG's initial value, so no attribute is written
    // for it.
    EXPECT_NE(text.find(" stroke=\"#ff0000\" stroke-width=\"3\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\"/>"),
              std::string::npos)
        << text;
    // SVG centres strokes on the outline, so an outside stroke of 3 is written 6 wide and painted
    // before the fill, which covers the inner 3. The data attributes record the alignment and the
    // original width, which the doubled number alone would not tell.
    EXPECT_NE(text.find(" stroke=\"#ff0000\" stroke-width=\"6\" data-velmor-stroke-align=\"outside\" "
                        "data-velmor-stroke-width=\"3\" paint-order=\"stroke\" stroke-linecap=\"butt\" "
                        "stroke-linejoin=\"miter\"/>"),
              std::string::npos)
        << text;
    // Dash names no alignment and comes out as an inside stroke: its width of 2 is doubled to 4,
    // and the clip path takes away the outer half.
    EXPECT_NE(text.find("fill=\"none\" stroke=\"#111827\" stroke-width=\"4\" data-velmor-stroke-align=\"inside\""), std::string::npos) << text;
    // Dash lengths are given in stroke widths. With the layer's width of 2, [3, 1] becomes 6 2;
    // using the doubled width of 4 would give 12 4. Dash sets no miter limit either, and here 100
    // is written, as it differs from SVG's initial value.
    EXPECT_NE(text.find(" stroke-miterlimit=\"100\" stroke-dasharray=\"6 2\" clip-path=\"url(#clip1)\"/>"), std::string::npos) << text;
    // An inside stroke is clipped to its own shape.
    EXPECT_NE(text.find("<defs><clipPath id=\"clip1\"><path fill-rule=\"evenodd\" d=\"M150 20L190 20L190 60L150 60Z\"/>"
                        "</clipPath></defs>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("style=\"opacity:0.5;mix-blend-mode:multiply;\""), std::string::npos) << text;
    // The group was set to normal blending, so it is written as isolated: blend modes of its
    // children then mix inside the group and not with what lies behind it.
    EXPECT_NE(text.find("<g id=\"Set\" style=\"isolation:isolate;\">"), std::string::npos) << text;
    // Ids have to be unique and usable as XML names. A space becomes an underscore, the second
    // Layer 1 gets a number, and 3D gets a prefix because a name may not begin with a digit.
    for (const char* id : {"id=\"Layer_1\"", "id=\"Layer_1_2\"", "id=\"layer-3D\"", "id=\"grad1_2\""}) {
        EXPECT_NE(text.find(id), std::string::npos) << id << "\n" << text;
    }
    // The layer name grad1 receives a suffix although no other layer bears it, and the plain id
    // must not occur in the file at all.
    EXPECT_EQ(text.find("id=\"grad1\""), std::string::npos);

    // The size passed to rsvg-convert has to equal the canvas, as mismatch_share answers 1.0 for
    // images of different size.
    EXPECT_LT(mismatch_share(velmor::test::magick_rgba(png), rsvg_rgba(svg, 200, 100)), 0.03);
}

// An adjustment changes the picture beneath it, so it is flattened together with the layers below
// into one embedded image. The rectangle added above it is outside that merge and has to stay a
// path.
TEST(SvgExport, AnAdjustmentLayerMergesEverythingBelowItIntoOneImage) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-export-merge");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path source = "/work/shared/fixtures/psd/invert-over-halves.psd";
    const std::filesystem::path svg = folder / "merged.svg";
    const std::filesystem::path png = folder / "merged.png";
    const QJsonObject reply =
        run(connector, 1,
            "var d = app.open(" + quoted(source) + ");"
            "d.addShape('Top', {type: 'rectangle', x: 2, y: 2, width: 4, height: 4}, {fill: '#00ff00'});"
            "d.exportAs(" + quoted(png) + "); velmor.setResult({size: [d.width, d.height], names:"
            " d.layers.map(function (l) { return l.name; }), written: d.exportAs(" + quoted(svg) + ")});");
    const QJsonObject result = structured(reply).value("result").toObject();
    // The canvas size is read back from the document, because the fixture sets it and the
    // rendering must be made at the same size.
    const int width = result.value("size").toArray().at(0).toInt();
    const int height = result.value("size").toArray().at(1).toInt();
    const std::string text = text_of(svg);
    EXPECT_TRUE(xml_well_formed(svg));
    EXPECT_NE(text.find("<image id=\"Merged\" x=\"0\" y=\"0\""), std::string::npos) << text.substr(0, 400);
    // The inner search finds the first image and the outer one starts a byte later, so a miss
    // means that no second image was written.
    EXPECT_EQ(text.find("<image", text.find("<image") + 1), std::string::npos);
    EXPECT_NE(text.find("id=\"Top\" fill=\"#00ff00\""), std::string::npos);
    // SVG paints in document order, so a later position puts Top over the merged picture.
    EXPECT_GT(text.find("id=\"Top\""), text.find("id=\"Merged\""));
    EXPECT_LT(mismatch_share(velmor::test::magick_rgba(png), rsvg_rgba(svg, width, height)), 0.01)
        << show(reply);
}

// The ellipse spans x 50 to 90 and y 30 to 70, while the board ends at x 70 and y 50. Moved into
// the board it must be cut off at those edges, which the clip path does and the pixel comparison
// confirms.
TEST(SvgExport, AnArtboardIsWrittenAsAGroupWithItsBackgroundAndItsEdges) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-export-artboard");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path svg = folder / "board.svg";
    const std::filesystem::path png = folder / "board.png";
    const QJsonObject reply = run(
        connector, 1,
        "var d = app.newDocument(120, 80); d.layers[0].remove();"
        "var a = d.addArtboard('Board', {x: 10, y: 10, width: 60, height: 40}, {background: 'black'});"
        "var s = d.addShape('Dot', {type: 'ellipse', x: 50, y: 30, width: 40, height: 40}, {fill: '#ff0000'});"
        "d.moveLayers([s], {parentId: a.id, index: 0});"
        "d.exportAs(" + quoted(png) + "); velmor.setResult([d.layers.length, d.exportAs(" + quoted(svg) + ")]);");
    const std::string text = text_of(svg);
    EXPECT_TRUE(xml_well_formed(svg));
    // The board at 10, 10 with size 60 by 40 has its far corner at 70, 50. The same outline serves
    // as the clip path here and as the background path below.
    EXPECT_NE(text.find("<clipPath id=\"clip1\"><path fill-rule=\"evenodd\" d=\"M10 10L70 10L70 50L10 50Z\"/>"),
              std::string::npos)
        << text << show(reply);
    EXPECT_NE(text.find("<g id=\"Board\" clip-path=\"url(#clip1)\" style=\"isolation:isolate;\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("d=\"M10 10L70 10L70 50L10 50Z\" fill-rule=\"evenodd\" id=\"Board_Background\" "
                        "fill=\"#000000\""),
              std::string::npos)
        << text;
    // The background comes first in the group, otherwise it would cover the dot.
    EXPECT_GT(text.find("id=\"Dot\""), text.find("id=\"Board_Background\""));
    EXPECT_LT(mismatch_share(velmor::test::magick_rgba(png), rsvg_rgba(svg, 120, 80)), 0.03);
}

// Fixture documents written by an independent program, saved as SVG: the text
// equals the golden file and rsvg-convert draws it as the editor does.
TEST(SvgExport, FixtureDocumentsWriteTheirGoldenTextAndRenderAsTheEditorDraws) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-export-fixtures");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Each fixture has its own limit for the share of differing pixels: 0.01 allows less than one
    // pixel in a hundred, 0.03 less than three.
    const struct {
        const char* psd;
        double tolerance;
    } cases[] = {{"shapes", 0.03}, {"groups", 0.01}, {"masks", 0.01}, {"blend-modes", 0.01}, {"effects", 0.03}};
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.psd);
        const std::filesystem::path source =
            std::filesystem::path("/work/shared/fixtures/psd") / (std::string(c.psd) + ".psd");
        const std::filesystem::path svg = folder / (std::string(c.psd) + ".svg");
        const std::filesystem::path png = folder / (std::string(c.psd) + ".png");
        const QJsonObject reply = run(connector, id++,
                                      "var d = app.open(" + quoted(source) + "); d.exportAs(" + quoted(png) +
                                          "); velmor.setResult({size: [d.width, d.height], written: d.exportAs(" +
                                          quoted(svg) + ")});");
        const QJsonArray size = structured(reply).value("result").toObject().value("size").toArray();
        const std::string text = text_of(svg);
        // Stops the whole test, not just this case, since the checks that follow need a written
        // file.
        ASSERT_FALSE(text.empty()) << show(reply);
        EXPECT_TRUE(xml_well_formed(svg));
        expect_golden(text, std::string(c.psd) + ".svg");
        const velmor::test::Rgba theirs = rsvg_rgba(svg, size.at(0).toInt(), size.at(1).toInt());
        EXPECT_LT(mismatch_share(velmor::test::magick_rgba(png), theirs), c.tolerance)
            << show(reply);
    }
}

// The names, kinds and places of the layers of an opened document.
constexpr const char* kTreeScript = R"(
function tree(layers) {
  return layers.map(function (l) {
    var o = {name: l.name, group: l.isGroup, shape: l.isShape, visible: l.visible,
             bounds: [l.bounds.x, l.bounds.y, l.bounds.width, l.bounds.height]};
    if (l.isGroup) o.children = tree(l.children);
    return o;
  });
})";

// Our SVG reopened through our own SVG import gives back the layers it was
// written from: groups as groups, shapes as shape layers in the same places.
TEST(SvgExport, ReopeningTheFileGivesTheSameLayerNamesAndShapes) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-export-reopen");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path svg = folder / "poster.svg";
    const std::filesystem::path png = folder / "poster.png";
    // The tree is taken in the script that writes the file, so it describes the very state that
    // was exported. Gradients, a polygon, a stroke and two groups with different blend modes take
    // part, to see that none of them changes the kind, name or place of a layer.
    const QJsonObject written = run(
        connector, 1,
        QString(kTreeScript) +
            "var d = app.newDocument(160, 120); d.layers[0].remove();"
            "d.addShape('Card', {type: 'rectangle', x: 20, y: 20, width: 80, height: 60},"
            " {fill: '#dc2626', stroke: {width: 2, paint: '#111827', alignment: 'center', miterLimit: 4}});"
            "var g = d.addGroup('Set'); g.blendMode = 'normal';"
            "var a = d.addShape('Disc', {type: 'ellipse', x: 110, y: 20, width: 40, height: 40}, {fill: '#facc15'});"
            "var b = d.addShape('Star', {type: 'polygon', cx: 130, cy: 90, radius: 20, starInset: 50},"
            " {fill: '#2563eb'});"
            "d.moveLayers([a, b], {parentId: g.id, index: 0});"
            "var h = d.addGroup('Screened'); h.blendMode = 'screen';"
            "var c = d.addShape('Bar', {type: 'rectangle', x: 10, y: 100, width: 90, height: 10}, {fill: '#16a34a'});"
            "d.moveLayers([c], {parentId: h.id, index: 0});"
            "d.addShape('Sky', {type: 'rectangle', x: 110, y: 65, width: 45, height: 15}, {fill: {type: 'gradient',"
            " gradient: {type: 'linear', angle: 0, colorStops: [{position: 0, color: '#ff0000'},"
            " {position: 1, color: '#0000ff'}]}}});"
            "d.addShape('Sun', {type: 'ellipse', x: 10, y: 5, width: 30, height: 30}, {fill: {type: 'gradient',"
            " gradient: {type: 'radial', colorStops: [{position: 0, color: '#ffffff'},"
            " {position: 1, color: '#f97316'}]}}});"
            "d.exportAs(" + quoted(png) + "); d.exportAs(" + quoted(svg) + ");"
            "velmor.setResult(tree(d.layers));");
    const QJsonArray before = structured(written).value("result").toArray();
    ASSERT_FALSE(before.isEmpty()) << show(written);
    EXPECT_TRUE(xml_well_formed(svg));
    EXPECT_LT(mismatch_share(velmor::test::magick_rgba(png), rsvg_rgba(svg, 160, 120)), 0.03);
    expect_golden(text_of(svg), "poster.svg");

    // The tree function is sent again, so the second script does not depend on anything the first
    // one left behind.
    const QJsonObject reopened =
        run(connector, 2, QString(kTreeScript) + "velmor.setResult(tree(app.open(" + quoted(svg) + ").layers));");
    // Whole arrays are compared, so order, nesting, visibility and bounds have to match as well as
    // names.
    EXPECT_EQ(structured(reopened).value("result").toArray(), before)
        << QJsonDocument(before).toJson().toStdString() << show(reopened);
}

// Live shapes go out as SVG basic shapes and a group's layer mask as an SVG
// mask; both come back on reopening, and rsvg draws the file as we do.
TEST(SvgExport, LiveShapesAndLayerMasksComeBackFromTheWrittenFile) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-export-live");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path svg = folder / "live.svg";
    const std::filesystem::path png = folder / "live.png";
    // Walks the layers into one flat list, each group followed by its children. A mask is
    // described by its box, its default colour and its first and last byte, enough to notice a
    // shifted or inverted mask without sending all its data.
    constexpr const char* kDescribe = R"(
function describe(d) {
  var out = [];
  function walk(layers) {
    layers.forEach(function (l) {
      var o = {name: l.name};
      // Arrowhead sizes count only with arrowheads.
      if (l.isShape) {
        o.live = l.getShape().liveShapes.map(function (s) {
          var g = s.geometry; delete g.arrowWidth; delete g.arrowLength; return g;
        });
      }
      var m = l.getLayerMask();
      if (m) {
        var bytes = new Uint8Array(m.data);
        o.mask = [m.x, m.y, m.width, m.height, m.defaultColor, bytes[0], bytes[bytes.length - 1]];
      }
      out.push(o);
      if (l.isGroup) walk(l.children);
    });
  }
  walk(d.layers);
  return out;
})";
    // The mask is 60 by 30, hence 1800 bytes: columns 0 to 29 hold 255 and columns 30 to 59 hold
    // 96, so its first byte is 255 and its last, at column 59, is 96. The disc reaches from x 20
    // to 100 but the mask ends at 80; the default colour 0 hides the rest, which the SVG mask must
    // reproduce.
    const QJsonObject written = run(
        connector, 1,
        QString(kDescribe) +
            "var d = app.newDocument(120, 80); d.layers[0].remove();"
            "d.addShape('Box', {type: 'rectangle', x: 10, y: 10, width: 40, height: 20}, {fill: '#dc2626'});"
            "d.addShape('Pill', {type: 'roundedRectangle', x: 60, y: 10, width: 50, height: 20, radius: 6},"
            " {fill: '#2563eb'});"
            "d.addShape('Rule', {type: 'line', x1: 10, y1: 40, x2: 110, y2: 40, weight: 3}, {fill: '#111827'});"
            "var g = d.addGroup('Faded'); g.blendMode = 'normal';"
            "var e = d.addShape('Disc', {type: 'ellipse', x: 20, y: 45, width: 80, height: 30}, {fill: '#16a34a'});"
            "d.moveLayers([e], {parentId: g.id, index: 0});"
            "var bytes = new Uint8Array(60 * 30); for (var i = 0; i < bytes.length; ++i) bytes[i] = i % 60 < 30 ? 255 : 96;"
            "g.setLayerMask({x: 20, y: 45, width: 60, height: 30, data: bytes.buffer, defaultColor: 0});"
            "d.exportAs(" + quoted(png) + "); d.exportAs(" + quoted(svg) + ");"
            "velmor.setResult(describe(d));");
    const QJsonArray before = structured(written).value("result").toArray();
    // Four shapes and the group that holds one of them, as the walk lists groups too.
    ASSERT_EQ(before.size(), 5) << show(written);
    const std::string text = text_of(svg);
    EXPECT_TRUE(xml_well_formed(svg));
    EXPECT_NE(text.find(R"x(<rect x="10" y="10" width="40" height="20" id="Box" fill="#dc2626"/>)x"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"x(<rect x="60" y="10" width="50" height="20" rx="6" id="Pill")x"), std::string::npos);
    // A line has no area in SVG, so the shape's fill colour becomes the stroke and its weight of 3
    // the stroke width.
    EXPECT_NE(text.find(R"x(<line x1="10" y1="40" x2="110" y2="40" stroke="#111827" stroke-width="3")x"),
              std::string::npos);
    EXPECT_NE(text.find(R"x(<g id="Faded" mask="url(#mask1)")x"), std::string::npos) << text;
    // The box at 20, 45 with size 80 by 30 turns into a centre of 60, 60 and radii of 40 and 15.
    EXPECT_NE(text.find(R"x(<ellipse cx="60" cy="60" rx="40" ry="15" id="Disc")x"), std::string::npos);
    EXPECT_LT(mismatch_share(velmor::test::magick_rgba(png), rsvg_rgba(svg, 120, 80)), 0.03);

    const QJsonObject reopened =
        run(connector, 2, QString(kDescribe) + "velmor.setResult(describe(app.open(" + quoted(svg) + ")));");
    EXPECT_EQ(structured(reopened).value("result").toArray(), before)
        << QJsonDocument(before).toJson().toStdString() << show(reopened);
}

}  // namespace
