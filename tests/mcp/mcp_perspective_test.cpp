// An agent works with perspective planes through velmor-mcp: checking
// quadrilaterals, keeping a document's planes, pasting, placing, painting
// and cloning in perspective, and every refusal with its message.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

namespace {

using velmor::test::call_error;
using velmor::test::Connector;
using velmor::test::script_result;
using velmor::test::show;

// A 120 × 120 document with a 40 × 40 source in four colours (red top left,
// green top right, yellow bottom left, blue bottom right), an empty target
// layer above it, and a reader of one layer pixel.
constexpr const char* kSetup = R"(
function setup() {
  var d = app.newDocument(120, 120);
  var src = d.addLayer('src');
  var px = new Uint8Array(40 * 40 * 4);
  var colours = [[255, 0, 0], [0, 255, 0], [255, 255, 0], [0, 0, 255]];
  for (var y = 0; y < 40; ++y) for (var x = 0; x < 40; ++x) {
    var c = colours[(y < 20 ? 0 : 2) + (x < 20 ? 0 : 1)], i = (y * 40 + x) * 4;
    px[i] = c[0]; px[i + 1] = c[1]; px[i + 2] = c[2]; px[i + 3] = 255;
  }
  src.setPixels({x: 0, y: 0, width: 40, height: 40, data: px.buffer});
  var target = d.addLayer('target');
  return {d: d, src: src, target: target};
}
function pixel(layer, x, y) {
  var b = layer.getPixels(), a = new Uint8Array(b.data);
  if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) return [0, 0, 0, 0];
  var i = ((y - b.y) * b.width + (x - b.x)) * 4;
  return [a[i], a[i + 1], a[i + 2], a[i + 3]];
}
var Q = [[30, 20], [100, 30], [95, 105], [25, 95]];
var P = velmor.perspective;
)";

// The prefix only declares functions and the variables Q and P, so a run gets a document from it
// only where its code calls setup().
QString with_setup(const QString& code) { return QString(kSetup) + code; }

// All runs share one connector, so the document made by an early run is still the active one in
// the later runs, and its planes carry over from run to run.
TEST(McpPerspective, PlanesAreCheckedKeptWithTheDocumentAndNeitherSavedNorUndone) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    struct Case {
        const char* code;
        QJsonValue result;
    };
    // An empty string means the corners make a plane; otherwise the result names the reason. In
    // the crossing case the edge from (0, 0) to (100, 100) cuts the edge from (100, 0) to (0, 100)
    // at (50, 50). In the concave case (30, 30) lies inside the triangle of the other three
    // corners. Corners may be pairs, x/y objects or a mix of both.
    const Case checks[] = {
        {"P.checkPlane([[0, 0], [100, 0], [100, 100], [0, 100]])", ""},
        {"P.checkPlane({corners: [[0, 0], [100, 0], [100, 100], [0, 100]]})", ""},
        {"P.checkPlane([[0, 0], [100, 100], [100, 0], [0, 100]])", "crossing"},
        {"P.checkPlane([[0, 0], [2, 0], [2, 100], [0, 100]])", "tooSmall"},
        {"P.checkPlane([[0, 0], [100, 0], [30, 30], [0, 100]])", "concave"},
        {"P.checkPlane([{x: 0, y: 0}, {x: 100, y: 0}, [100, 100], [0, 100]])", ""},
    };
    // Incremented before each request, so no two requests of this session carry the same number.
    int id = 0;
    for (const Case& c : checks) {
        EXPECT_EQ(script_result(connector, ++id, with_setup(QStringLiteral("velmor.setResult(%1);").arg(c.code))),
                  c.result)
            << c.code;
    }
    // {x: Infinity} is a point; [Infinity, 0] is not.
    EXPECT_EQ(call_error(connector, ++id,
                         with_setup("P.checkPlane([{x: Infinity, y: 0}, [100, 0], [100, 100], [0, 100]])")),
              "");
    // Three corners, five corners, an infinite number in a pair, a string and a corners value that
    // is no list all count as malformed input. They raise an error, while a well-formed but
    // unusable quadrilateral above only returns its reason.
    for (const char* bad : {"[[0, 0], [100, 0], [100, 100]]", "[[0, 0], [1, 0], [2, 0], [3, 0], [4, 0]]",
                            "[[Infinity, 0], [100, 0], [100, 100], [0, 100]]", "'square'", "{corners: 4}"}) {
        EXPECT_EQ(call_error(connector, ++id, with_setup(QStringLiteral("P.checkPlane(%1)").arg(bad))),
                  "checkPlane: pass four [x, y] corners.")
            << bad;
    }

    // The layers are added in a run of their own, and the document's id is kept because the undo
    // request further down addresses the document by it.
    const QString document = script_result(connector, ++id, with_setup("velmor.setResult(setup().d.id);")).toString();
    // One run goes through storing, reading back and refusing. A negative grid is kept as 0, and a
    // bare corner list is taken as a plane with grid 0. The failing call has one good plane before
    // the bad one, and the count afterwards shows that neither replaced the stored three. The
    // closed document was active for a moment, so d is activated again for the runs that follow.
    const QJsonValue planes = script_result(connector, ++id, with_setup(R"(
var d = app.activeDocument, out = {};
out.none = P.getPlanes(d);
P.setPlanes(d, [{corners: Q, grid: -5}, {corners: Q, grid: 12}, Q]);
out.kept = P.getPlanes(d);
try { P.setPlanes(d, [Q, [[0, 0]]]); } catch (e) { out.bad = e.message; }
out.afterBad = P.getPlanes(d).length;
try { P.setPlanes(d, 'x'); } catch (e) { out.notArray = e.message; }
try { P.getPlanes({}); } catch (e) { out.notDocument = e.message; }
var gone = app.newDocument(10, 10); gone.close();
try { P.getPlanes(gone); } catch (e) { out.closed = e.message; }
try { P.setPlanes(gone, []); } catch (e) { out.closedSet = e.message; }
d.activate();
velmor.setResult(out);
)"));
    // The same corners as Q in the script. Planes come back as lists of [x, y] pairs.
    const QJsonArray corners{QJsonArray{30, 20}, QJsonArray{100, 30}, QJsonArray{95, 105}, QJsonArray{25, 95}};
    // Plane numbers in messages count from 0, so the bad second entry is plane 1. The count after
    // that failure is still 3, the number stored before it. A closed document gets the same
    // message from getPlanes as an object that never was a document.
    const QJsonObject expected{
        {"none", QJsonArray{}},
        {"kept", QJsonArray{QJsonObject{{"corners", corners}, {"grid", 0}},
                            QJsonObject{{"corners", corners}, {"grid", 12}},
                            QJsonObject{{"corners", corners}, {"grid", 0}}}},
        {"bad", "setPlanes: plane 1 needs four [x, y] corners."},
        {"afterBad", 3},
        {"notArray", "setPlanes: pass a document and an array of planes."},
        {"notDocument", "getPlanes needs an open document."},
        {"closed", "getPlanes needs an open document."},
        {"closedSet", "setPlanes needs an open document."},
    };
    EXPECT_EQ(planes.toObject(), expected) << show(planes);
    // The planes made no undo step: undo takes back the layers the first run added, and the planes stay.
    const QJsonObject undo = connector.tool(++id, "undo", {{"documentId", document}});
    EXPECT_FALSE(undo.value("isError").toBool()) << show(undo);
    // A new document starts with one layer, and setup adds two. One layer left means the undo went
    // back past the planes run to the run that added src and target, while the three planes are
    // still there.
    EXPECT_EQ(script_result(connector, ++id, with_setup("var d = app.activeDocument; velmor.setResult("
                                                        "[d.layers.length, P.getPlanes(d).length]);")),
              (QJsonArray{1, 3}));
    // An empty array is a valid argument and removes the stored planes; it is not refused as
    // missing input.
    EXPECT_EQ(script_result(connector, ++id, with_setup("var d = app.activeDocument; P.setPlanes(d, []); "
                                                        "velmor.setResult(P.getPlanes(d).length);")),
              0);
    EXPECT_EQ(connector.finish(), 0);
}

// Each call runs as script text in which s offers the document d and the layers src, target, clear
// (filled transparent) and text. The expected message is compared in full, so rewording a message
// in the program means changing it here too.
TEST(McpPerspective, EveryRefusalNamesItsProblemAndChangesNothing) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    struct Case {
        const char* call;
        const char* message;
    };
    // A fresh document has no planes, so index 0 is refused as well. With two planes stored the
    // valid indices are 0 and 1, which is why 2 and -1 are the ones tried. A placement object has
    // to give its rotation too: {x: 10, y: 10, scale: 2} is refused although its scale is
    // positive. Where a call lacks more than one thing, the row also fixes which problem is
    // reported first, as with paint given points but no plane or with another document active.
    const Case cases[] = {
        {"P.paste(s.target)", "perspective.paste: pass a layer and {plane, source}."},
        {"P.paste(s.d, {plane: Q, source: s.src})", "perspective.paste: pass a layer and {plane, source}."},
        {"P.paste(s.target, {plane: Q})",
         "perspective.paste: plane must be four [x, y] corners or a plane index, and source a layer of this document."},
        {"P.paste(s.target, {plane: 0, source: s.src})",
         "perspective.paste: plane must be four [x, y] corners or a plane index, and source a layer of this document."},
        {"P.paste(s.target, {plane: Q, source: app.newDocument(8, 8).layers[0]})",
         "perspective.paste: plane must be four [x, y] corners or a plane index, and source a layer of this document."},
        {"P.paste(s.target, {plane: Q, source: s.src, placement: 'stretch'})",
         "perspective.paste: placement is \"fill\", \"fit\" or {x, y, scale, rotation}."},
        {"P.paste(s.target, {plane: Q, source: s.src, placement: 3})",
         "perspective.paste: placement is \"fill\", \"fit\" or {x, y, scale, rotation}."},
        {"P.paste(s.target, {plane: Q, source: s.src, placement: {x: 10, y: 10, scale: 2}})",
         "perspective.paste: placement needs finite x and y and a positive scale."},
        {"P.paste(s.target, {plane: Q, source: s.src, placement: {x: 10, y: 10, scale: 0, rotation: 0}})",
         "perspective.paste: placement needs finite x and y and a positive scale."},
        {"P.paste(s.target, {plane: [[0, 0], [100, 100], [100, 0], [0, 100]], source: s.src})",
         "velmor.perspective: the plane's corners cannot be a plane (crossing)."},
        {"P.placeLayer(s.src)", "perspective.placeLayer: pass a layer and {plane}."},
        {"P.placeLayer(s.src, {plane: 'Q'})",
         "perspective.placeLayer: plane must be four [x, y] corners or a plane index."},
        {"P.placeLayer(s.src, {plane: Q, placement: true})",
         "perspective.placeLayer: placement is \"fill\", \"fit\" or {x, y, scale, rotation}."},
        {"P.placeLayer(s.src, {plane: Q, placement: {x: NaN, y: 0, rotation: 0}})",
         "perspective.placeLayer: placement needs finite x and y and a positive scale."},
        {"P.placeLayer(s.clear, {plane: Q})", "perspective.placeLayer: the layer is empty."},
        // A text layer's pixels are drawn again at its next edit: they are not edited in place.
        {"P.placeLayer(s.text, {plane: Q})",
         "Rasterize Text, Smart Object, and Shape layers before editing their pixels"},
        {"P.paste(s.text, {plane: Q, source: s.src, target: 'layer'})",
         "Rasterize Text, Smart Object, and Shape layers before editing their pixels"},
        {"P.paint(s.target, 5)", "perspective.paint: pass a layer and an options object."},
        {"P.paint(s.target, {points: [[50, 50]]})",
         "perspective.paint: plane must be four [x, y] corners or a plane index."},
        {"P.setPlanes(s.d, [Q, Q]); P.paint(s.target, {plane: 2, points: [[50, 50]]})",
         "perspective.paint: plane must be four [x, y] corners or a plane index."},
        {"P.setPlanes(s.d, [Q, Q]); P.paint(s.target, {plane: -1, points: [[50, 50]]})",
         "perspective.paint: plane must be four [x, y] corners or a plane index."},
        {"P.paint(s.target, {plane: Q})", "perspective.paint: points needs at least one [x, y] point."},
        {"P.paint(s.target, {plane: Q, points: []})", "perspective.paint: points needs at least one [x, y] point."},
        {"P.paint(s.target, {plane: Q, points: [[50, 50], [50]]})", "perspective.paint: points must be [x, y] pairs."},
        {"P.paint(s.target, {plane: Q, points: [[50, 50]], color: [1, 2]})",
         "perspective.paint: color is \"#rrggbb\" or [r, g, b]."},
        {"P.paint(s.target, {plane: Q, points: [[50, 50]], color: 12})",
         "perspective.paint: color is \"#rrggbb\" or [r, g, b]."},
        {"P.paint(s.target, {plane: Q, points: [[50, 50]], color: 'not a colour'})",
         "perspective.paint: color is \"#rrggbb\" or [r, g, b]."},
        {"P.clone(s.target, {plane: Q, points: [[50, 50]]})",
         "perspective.clone: from must be an [x, y] point on sourcePlane (default: plane)."},
        {"P.clone(s.target, {plane: Q, points: [[50, 50]], from: [40, 40], sourcePlane: 0})",
         "perspective.clone: from must be an [x, y] point on sourcePlane (default: plane)."},
        {"P.clone(s.target, {plane: Q, points: [[50, 50]], from: [40, 40], sample: 'below'})",
         "perspective.clone: sample is \"current\", \"currentAndBelow\" or \"all\"."},
        {"s.target.locked = true; P.paint(s.target, {plane: Q, points: [[50, 50]]})", "Layer pixels are locked."},
        {"var t = s.d.addLayer('text'); t.remove(); P.paint(t, {plane: Q, points: [[50, 50]]})",
         "velmor.perspective needs an editable 8-bit or 16-bit RGB pixel layer."},
        // Another document is active: each member says so in its own words.
        {"app.newDocument(8, 8); P.paint(s.target, {plane: Q, points: [[50, 50]]})",
         "velmor.perspective edits the active document (call doc.activate() first)."},
        {"app.newDocument(8, 8); P.clone(s.target, {plane: Q, points: [[50, 50]], from: [40, 40]})",
         "velmor.perspective edits the active document (call doc.activate() first)."},
        {"app.newDocument(8, 8); P.paste(s.target, {plane: Q, source: s.src})",
         "perspective.paste: the source must be an 8-bit or 16-bit pixel layer."},
        {"app.newDocument(8, 8); P.placeLayer(s.src, {plane: Q})",
         "perspective.placeLayer needs an 8-bit layer with transparency."},
    };
    int id = 0;
    // Every case calls setup() again and gets its own document, so a layer locked or planes stored
    // by one case cannot influence the next.
    for (const Case& c : cases) {
        // The check after the refusal: the layers and their pixels as they were.
        const QString call = QStringLiteral(
                                 "var s = setup(); s.clear = s.d.addLayer('clear'); s.clear.fill('transparent'); "
                                 "s.text = s.d.addTextLayer('Words'); "
                                 "s.d.activate(); var before = JSON.stringify([s.d.layers.length, "
                                 "pixel(s.src, 5, 5), JSON.stringify(s.target.bounds)]); "
                                 "try { %1; velmor.setResult('no error'); } catch (e) { "
                                 "s.d.activate(); var after = JSON.stringify([s.d.layers.length, pixel(s.src, 5, 5), "
                                 "JSON.stringify(s.target.bounds)]); "
                                 "velmor.setResult(after == before ? e.message : 'changed: ' + before + after); }")
                                 .arg(c.call);
        // The script returns one of three texts: the error message if the state is the same,
        // "changed:" with both states if it differs, or "no error" if the call went through. A
        // failure therefore shows which of these happened. The state is taken after the clear and
        // text layers are added, and the document is activated again before the second look
        // because some cases leave another one active.
        EXPECT_EQ(script_result(connector, ++id, with_setup(call)).toString().toStdString(), std::string(c.message))
            << c.call;
    }
    EXPECT_EQ(connector.finish(), 0);
}

// The source has a different colour in each quarter, so a paste that is mirrored, turned or has
// two corners swapped puts a wrong colour at one of the sampled points.
TEST(McpPerspective, APastedCheckerboardLandsOnTheQuadrilateralCornerByCorner) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Setting up in a separate run keeps the document's creation out of the undo step that is
    // tested at the end.
    const QString document = script_result(connector, 1, with_setup("velmor.setResult(setup().d.id);")).toString();
    // Layer 0 is the one a new document starts with, so src is 1 and target 2. The first paste
    // makes a new layer; the second, with target 'layer', draws into the given layer and leaves
    // the count at before + 1. The index 0.7 is accepted and finds the only stored plane, number
    // 0. The sample points sit a few pixels inside the corners, such as (36, 27) for (30, 20), to
    // stay clear of the edges.
    const QJsonValue result = script_result(connector, 2, with_setup(R"(
var d = app.activeDocument, out = {};
var s = {d: d, src: d.layers[1], target: d.layers[2]};
var before = d.layers.length;
var layer = P.paste(s.target, {plane: Q, source: s.src});
out.newLayer = layer.id != s.target.id && d.layers.length == before + 1;
out.name = layer.name;
// Each corner of the plane, a few pixels towards its middle.
var inside = [[36, 27], [93, 36], [89, 98], [31, 89]];
out.corners = inside.map(function (p) { return pixel(layer, p[0], p[1]); });
out.outside = pixel(layer, 10, 10);
// The plane given by index, and the layer itself as the target.
P.setPlanes(d, [Q]);
s.target.fill('transparent');
var same = P.paste(s.target, {plane: 0.7, source: s.src, target: 'layer'});
out.sameLayer = same.id == s.target.id && d.layers.length == before + 1;
out.intoLayer = pixel(s.target, 36, 27);
velmor.setResult(out);
)"));
    // The colours follow the corners of Q, which run clockwise from the top left: red, green,
    // blue, yellow. The source lists its quarters row by row, so yellow comes before blue there.
    // The point (10, 10) lies outside Q and has to stay transparent.
    const QJsonObject expected{
        {"newLayer", true},
        {"name", "Perspective"},
        {"corners", QJsonArray{QJsonArray{255, 0, 0, 255}, QJsonArray{0, 255, 0, 255}, QJsonArray{0, 0, 255, 255},
                               QJsonArray{255, 255, 0, 255}}},
        {"outside", QJsonArray{0, 0, 0, 0}},
        {"sameLayer", true},
        {"intoLayer", QJsonArray{255, 0, 0, 255}},
    };
    EXPECT_EQ(result.toObject(), expected) << show(result);

    // The run's edits are one undo step; the planes stay.
    const QJsonObject undo = connector.tool(3, "undo", {{"documentId", document}});
    EXPECT_FALSE(undo.value("isError").toBool()) << show(undo);
    // This script goes without the setup prefix and so uses the full name velmor.perspective.
    const QJsonValue undone = script_result(connector, 4, R"(
var d = app.activeDocument;
velmor.setResult([d.layers.length, d.layers[2].bounds.width, velmor.perspective.getPlanes(d).length]);
)");
    // Three layers means the pasted one is gone. Width 0 means the target is empty again, so both
    // its fill and the paste into it were taken back. One plane is left although setPlanes ran in
    // the same, now undone, run.
    EXPECT_EQ(undone, (QJsonArray{3, 0, 1})) << show(undone);
    EXPECT_EQ(connector.finish(), 0);
}

// One run covers the three drawing calls. Each adds its result to a single object, so one
// comparison shows all of them at once.
TEST(McpPerspective, PaintCloneAndPlaceLayerDrawInPerspective) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The clone plane is the whole 120 × 120 square, so nothing is distorted and the result can be
    // read off: the sample point (30, 60) is in the red left half, the stroke at (90, 60) in the
    // blue half. A size of 8 keeps both well away from the border at x = 60. For placeLayer, (62,
    // 62) is close to the middle of Q, whose corners average (62.5, 62.5), and (2, 2) is where the
    // art was before.
    const QJsonValue result = script_result(connector, 1, with_setup(R"(
var s = setup(), out = {};
// Paint: the colour's channels clamped, the stroke opaque whatever the text's alpha.
var painted = P.paint(s.target, {plane: Q, points: [[60, 60]], color: [300, -5, 128], size: 10, hardness: 100});
out.paint = [painted.id != s.target.id, pixel(painted, 60, 60)];
s.target.fill('transparent');
var translucent = P.paint(s.target, {plane: Q, points: [[70, 70]], color: '#4000ff00', hardness: 100,
                                     target: 'layer'});
out.opaque = [translucent.id == s.target.id, pixel(s.target, 70, 70)];
// Clone: from the left half of a two-colour layer onto the right half of the same plane.
var base = s.d.addLayer('base');
base.fill('#0000ff');
base.fillRect(0, 0, 60, 120, '#ff0000');
var cloned = P.clone(base, {plane: [[0, 0], [120, 0], [120, 120], [0, 120]], points: [[90, 60]], from: [30, 60],
                            size: 8, hardness: 100});
out.clone = [cloned.id != base.id, pixel(cloned, 90, 60)];
// Place: the layer's own pixels lifted and laid over the plane.
var art = s.d.addLayer('art');
art.fill('transparent');
art.fillRect(0, 0, 10, 10, '#00ff00');
var placed = P.placeLayer(art, {plane: Q});
out.place = [placed.id == art.id, pixel(art, 62, 62), pixel(art, 2, 2)[3]];
velmor.setResult(out);
)"));
    // The colour [300, -5, 128] ends as 255, 0, 128. The text #4000ff00 has its alpha first, and
    // the green is still drawn with alpha 255. Paint and clone return a new layer by default,
    // while placeLayer changes the layer it was given: green in the middle of the plane, alpha 0
    // at the old place.
    const QJsonObject expected{
        {"paint", QJsonArray{true, QJsonArray{255, 0, 128, 255}}},
        {"opaque", QJsonArray{true, QJsonArray{0, 255, 0, 255}}},
        {"clone", QJsonArray{true, QJsonArray{255, 0, 0, 255}}},
        {"place", QJsonArray{true, QJsonArray{0, 255, 0, 255}, 0}},
    };
    EXPECT_EQ(result.toObject(), expected) << show(result);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
