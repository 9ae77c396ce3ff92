// The retouching members of the layer object as an agent calls them through
// velmor-mcp, on images ImageMagick wrote: removeObject, redEye, replaceColor,
// eraseBackground and magicErase answer what changed, change the active
// layer's pixels as the tools do, fall inside the run's one undo step, and
// refuse bad options and other layers before any undo step is taken.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using velmor::test::call_error;
using velmor::test::Connector;
using velmor::test::preview_digest;
using velmor::test::show;
using velmor::test::structured;

constexpr const char* kPupil = VELMOR_TEST_DATA_DIR "/images/imagemagick-red-pupil-40x40.png";
// The tests rely on this layout: light grey (224, 224, 224) from x = 24 to the right edge, blue
// (48, 80, 208) at the left, and a green (32, 160, 64) square over 30..40 in both directions,
// enclosed by the grey.
constexpr const char* kTwoTone = VELMOR_TEST_DATA_DIR "/images/imagemagick-two-tone-48x48.png";
// Outside the middle the rows repeat every four: y % 4 of 0 or 1 is light (200, 180, 150), 2 or 3
// is dark (110, 99, 82). The expected pixels of the removeObject tests follow from this.
constexpr const char* kStriped = VELMOR_TEST_DATA_DIR "/images/imagemagick-striped-square-64x64.png";

// Reads pixel (x, y) of the active layer as [r, g, b, a] inside a script.
constexpr const char* kPixelHelper =
    "function px(x, y) { var l = app.activeDocument.activeLayer; var b = l.getPixels();"
    " var p = new Uint8Array(b.data); var i = ((y - b.y) * b.width + (x - b.x)) * 4;"
    " return [p[i], p[i + 1], p[i + 2], p[i + 3]]; }"
    "function layer() { return app.activeDocument.activeLayer; }";

// GoogleTest builds a new fixture for each test, so each one has its own connector, request ids
// and document, and no undo history carries over from another test.
class McpRetouchCalls : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a connector
    // that did not start.
    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    // Opens the image as the only document; its layer is the active one.
    void open(const char* path) {
        const QJsonValue opened = velmor::test::script_result(
            connector_, next_id_++,
            QStringLiteral("var d = app.open('%1'); velmor.setResult(d.id);").arg(QString::fromUtf8(path)));
        // undo() sends this id, so a test must call open() before it can undo.
        document_ = opened.toString();
        ASSERT_FALSE(document_.isEmpty());
    }

    // The helpers are put in front of the code, so px() and layer() are at hand in each script.
    // One call is one script run and therefore at most one undo step, which is what the tests that
    // count undos build on.
    QJsonValue run(const QString& code) {
        return velmor::test::script_result(connector_, next_id_++, QString::fromUtf8(kPixelHelper) + code);
    }

    // Gives the error text of a run that is expected to fail; the text is empty when the script
    // raised none.
    QString error_of(const QString& call) {
        return call_error(connector_, next_id_++, QString::fromUtf8(kPixelHelper) + call);
    }

    // The layer's bounds come first and its bytes after them, so comparing two results also
    // notices a layer that kept its pixels but moved or changed size. The typed array is copied
    // into a plain one because a Uint8Array would not turn into a JSON array.
    QJsonArray all_pixels() {
        return run("var b = layer().getPixels(); velmor.setResult([b.x, b.y, b.width, b.height,"
                   " Array.prototype.slice.call(new Uint8Array(b.data))]);")
            .toArray();
    }

    // Answers false when there was nothing to undo. The tests use that to show that a refused call
    // left no step behind, or that a run left just one.
    bool undo() {
        const QJsonObject reply = connector_.tool(next_id_++, "undo", {{"documentId", document_}});
        return structured(reply).value("changed").toBool();
    }

    Connector connector_;
    int next_id_ = 1;
    QString document_;
};

// Checks the answer, the pixels and the rendered preview against each other: the answer has to lie
// inside the box, the centre has to lose its red, and the preview has to change and then return
// with the undo.
TEST_F(McpRetouchCalls, RedEyeDarkensThePupilInsideTheBoxAndAnswersWhatChanged) {
    open(kPupil);
    const QJsonArray before = all_pixels();
    const QByteArray preview_before = preview_digest(connector_, next_id_++);
    const QJsonObject answer =
        run("var r = layer().redEye({x: 10, y: 10, width: 21, height: 21});"
            "velmor.setResult({keys: Object.keys(r), r: r, centre: px(20, 20), corner: px(2, 2)});")
            .toObject();
    EXPECT_EQ(answer.value("keys").toArray(), (QJsonArray{"pupilPixels", "x", "y", "width", "height"}));
    const QJsonObject r = answer.value("r").toObject();
    EXPECT_GT(r.value("pupilPixels").toDouble(), 40.0) << show(r);
    // The change stays inside the box and covers the pupil.
    EXPECT_GE(r.value("x").toInt(), 10);
    EXPECT_GE(r.value("y").toInt(), 10);
    // The box covers 10..30 in both directions, so its exclusive end is 10 + 21 = 31.
    EXPECT_LE(r.value("x").toInt() + r.value("width").toInt(), 31);
    EXPECT_LE(r.value("y").toInt() + r.value("height").toInt(), 31);
    EXPECT_GE(r.value("width").toInt(), 9);
    const QJsonArray centre = answer.value("centre").toArray();
    EXPECT_LT(centre.at(0).toInt(), 120) << show(centre);
    // (2, 2) lies outside the box, so it has to keep the exact grey of the image.
    EXPECT_EQ(answer.value("corner").toArray(), (QJsonArray{144, 144, 144, 255}));
    EXPECT_NE(preview_digest(connector_, next_id_++), preview_before);

    EXPECT_TRUE(undo());
    EXPECT_EQ(all_pixels(), before);
    EXPECT_EQ(preview_digest(connector_, next_id_++), preview_before);
}

// The point lies in the light grey area, whose three channels are equal, so there is no red to
// find. The failed call must leave nothing to undo, and opening the image does not count as a step
// either.
TEST_F(McpRetouchCalls, RedEyeAtAPointWithoutRedRefusesWithItsOwnMessage) {
    open(kTwoTone);
    EXPECT_EQ(error_of("layer().redEye({x: 40, y: 5})"), "redEye found no red pixels.");
    EXPECT_FALSE(undo());
}

// Tolerance 0 without antialiasing makes the erased area exact, so the answered rectangles can be
// compared to the pixel. The second erase works on the result of the first.
TEST_F(McpRetouchCalls, MagicEraseClearsTheContiguousAreaItWasClickedIn) {
    open(kTwoTone);
    const QJsonObject answer = run("var r = layer().magicErase({x: 40, y: 5, tolerance: 0, antiAlias: false});"
                                   "velmor.setResult({r: r, light: px(45, 45), blue: px(5, 5), green: px(35, 35)});")
                                   .toObject();
    // The click at (40, 5) spreads over the grey half, columns 24..47 and all 48 rows. The
    // rectangle also spans the green square, which keeps its pixels; (45, 45) shows that the erase
    // went round it to the far corner.
    EXPECT_EQ(answer.value("r").toObject(), (QJsonObject{{"x", 24}, {"y", 0}, {"width", 24}, {"height", 48}}));
    EXPECT_EQ(answer.value("light").toArray().at(3).toInt(), 0);
    EXPECT_EQ(answer.value("blue").toArray(), (QJsonArray{48, 80, 208, 255}));
    EXPECT_EQ(answer.value("green").toArray(), (QJsonArray{32, 160, 64, 255}));

    // Not contiguous, a click on the green square takes only that colour.
    const QJsonObject second =
        run("var r = layer().magicErase({x: 35, y: 35, tolerance: 0, antiAlias: false, contiguous: false});"
            "velmor.setResult({r: r, green: px(35, 35), blue: px(5, 5)});")
            .toObject();
    // The green square runs from 30 to 40 inclusive, hence 11 pixels each way.
    EXPECT_EQ(second.value("r").toObject(), (QJsonObject{{"x", 30}, {"y", 30}, {"width", 11}, {"height", 11}}));
    EXPECT_EQ(second.value("green").toArray().at(3).toInt(), 0);
    EXPECT_EQ(second.value("blue").toArray(), (QJsonArray{48, 80, 208, 255}));

    // Opacity 0 erases nothing and answers the empty rectangle.
    EXPECT_EQ(run("velmor.setResult(layer().magicErase({x: 5, y: 5, opacity: 0}));").toObject(),
              (QJsonObject{{"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}}));
}

// The stroke runs from x = 16 to 32 and so crosses the border between blue and grey at x = 24.
// Both (20, 10) and (30, 10) lie under the brush, but only the grey one matches the background
// colour and turns transparent.
TEST_F(McpRetouchCalls, EraseBackgroundClearsOnlyTheSampledColourUnderTheBrush) {
    open(kTwoTone);
    const QJsonArray before = all_pixels();
    const QJsonObject answer =
        run("var r = layer().eraseBackground({points: [{x: 16, y: 10}, {x: 32, y: 10}], size: 9,"
            " tolerance: 10, sampling: 'background', backgroundColor: '#e0e0e0'});"
            "velmor.setResult({r: r, light: px(30, 10), blue: px(20, 10), outside: px(30, 30)});")
            .toObject();
    const QJsonObject r = answer.value("r").toObject();
    EXPECT_GT(r.value("width").toInt(), 0) << show(r);
    EXPECT_EQ(answer.value("light").toArray().at(3).toInt(), 0);
    EXPECT_EQ(answer.value("blue").toArray(), (QJsonArray{48, 80, 208, 255}));
    // The brush is 9 px wide around y = 10, so row 30 is far out of its reach.
    EXPECT_EQ(answer.value("outside").toArray().at(3).toInt(), 255);

    // A protected colour is spared even where it is sampled.
    EXPECT_TRUE(undo());
    // The next stroke needs the grey at (30, 10) back. Without the undo the pixel would still be
    // transparent and the protection could not be told from an earlier erase.
    EXPECT_EQ(all_pixels(), before);
    const QJsonArray spared =
        run("layer().eraseBackground({points: [{x: 30, y: 10}], size: 9, sampling: 'background',"
            " backgroundColor: '#e0e0e0', protectColor: '#e0e0e0'}); velmor.setResult(px(30, 10));")
            .toArray();
    EXPECT_EQ(spared, (QJsonArray{224, 224, 224, 255}));
}

// Recolours and erases in a single script, then expects one undo to bring back both changes and a
// second undo to find nothing.
TEST_F(McpRetouchCalls, ReplaceColorRecoloursTheSampledColourAndTheRunIsOneUndoStep) {
    open(kTwoTone);
    const QJsonArray before = all_pixels();
    const QJsonObject answer =
        run("var r = layer().replaceColor({points: [{x: 35, y: 35}], color: '#ff0000', size: 9, tolerance: 10,"
            " mode: 'hue', antiAlias: false});"
            "var e = layer().magicErase({x: 5, y: 5});"
            "velmor.setResult({r: r, green: px(35, 35), light: px(35, 28), erased: px(5, 5)});")
            .toObject();
    const QJsonObject r = answer.value("r").toObject();
    // A brush of 9 around x = 35 covers 31..39, which lies wholly inside the green square at
    // 30..40, so the changed width equals the brush size.
    EXPECT_EQ(r.value("width").toInt(), 9) << show(r);
    const QJsonArray green = answer.value("green").toArray();
    // Hue mode need not give pure red, so the test asks only that red now outweighs green; in the
    // original colour it is 32 against 160.
    EXPECT_GT(green.at(0).toInt(), green.at(1).toInt()) << show(green);
    // (35, 28) is 7 px above the brush centre and so beyond its radius of about 4.5, and has to
    // stay as it was.
    EXPECT_EQ(answer.value("light").toArray(), (QJsonArray{224, 224, 224, 255}));
    EXPECT_EQ(answer.value("erased").toArray().at(3).toInt(), 0);

    EXPECT_TRUE(undo());
    EXPECT_EQ(all_pixels(), before);
    EXPECT_FALSE(undo());
}

// Each row pairs a call with the full message it must raise. The fractional values test that
// limits apply before rounding: a size of 1024.4 would round to 1024 and a tolerance of 100.4 to
// 100, both allowed, yet they are refused. The call to removeObject without a selection stands
// before the two rows that make one, so keep that order when adding rows.
TEST_F(McpRetouchCalls, RefusalsNameTheFaultAndTakeNoUndoStep) {
    open(kTwoTone);
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"layer().redEye()", "redEye: pass {x, y} or {x, y, width, height}."},
        {"layer().redEye({x: 1, y: 2, width: 3})", "redEye: pass {x, y} or {x, y, width, height}."},
        {"layer().redEye({x: 1, y: 2, pupilSize: 'big'})", "redEye: pupilSize must be a number."},
        {"layer().redEye({x: 1, y: 2, radius: 3})", "redEye: unknown option radius."},
        {"layer().redEye({x: 1, y: 2, width: 0, height: 3})", "redEye: width and height must be at least 1."},
        {"layer().replaceColor({color: '#f00'})", "replaceColor: pass {points, color} and optional settings."},
        {"layer().replaceColor({points: [], color: '#f00'})",
         "replaceColor: points must be an array of 1 to 100000 {x, y} points."},
        {"layer().replaceColor({points: [{x: 100000.5, y: 0}], color: '#f00'})",
         "replaceColor: points must be an array of 1 to 100000 {x, y} points."},
        {"layer().replaceColor({points: new Array(100001).fill({x: 1, y: 1}), color: '#f00'})",
         "replaceColor: points must be an array of 1 to 100000 {x, y} points."},
        {"layer().replaceColor({points: [{x: 1, y: 1}], color: '#f00', size: 0.4})",
         "replaceColor: size must be a number from 1 to 1024."},
        {"layer().replaceColor({points: [{x: 1, y: 1}], color: '#f00', size: 1024.4})",
         "replaceColor: size must be a number from 1 to 1024."},
        {"layer().replaceColor({points: [{x: 1, y: 1}], color: 7})", "replaceColor: color must be a color string."},
        {"layer().replaceColor({points: [{x: 1, y: 1}], color: '#f00', mode: 'Hue'})",
         "replaceColor: unknown mode value."},
        {"layer().replaceColor({points: [{x: 1, y: 1}], color: '#f00', antiAlias: 1})",
         "replaceColor: antiAlias must be true or false."},
        {"layer().replaceColor({points: [{x: 1, y: 1}], color: '#f00', sampling: 'background', radius: 2})",
         "replaceColor: unknown option radius."},
        {"layer().replaceColor({points: [{x: 1, y: 1}], color: '#f00', sampling: 'background'})",
         "replaceColor: sampling \"background\" needs backgroundColor."},
        {"layer().eraseBackground()", "eraseBackground: pass an options object with points."},
        {"layer().eraseBackground({size: 20})", "eraseBackground: pass an options object with points."},
        {"layer().eraseBackground({points: [{x: 1, y: 1}], size: 0})",
         "eraseBackground: size must be a number from 1 to 1024."},
        {"layer().eraseBackground({points: [{x: 1, y: 1}], tolerance: 100.4})",
         "eraseBackground: tolerance must be a number from 0 to 100."},
        {"layer().eraseBackground({points: [{x: 1, y: 1}], limits: 'Contiguous'})",
         "eraseBackground: unknown limits value."},
        {"layer().eraseBackground({points: [{x: 1, y: 1}], sampling: 'background'})",
         "eraseBackground: sampling \"background\" needs backgroundColor."},
        {"layer().magicErase({x: 1})", "magicErase: pass an options object with x, y."},
        {"layer().magicErase({x: -100001, y: 1})", "magicErase: x must be a number from -100000 to 100000."},
        {"layer().magicErase({x: 1, y: 1, antiAlias: 1})", "magicErase: antiAlias must be true or false."},
        {"layer().magicErase({x: 1, y: 1, tolerance: 256})", "magicErase: tolerance must be a number from 0 to 255."},
        {"layer().magicErase({x: 1, y: 1, radius: 4})", "magicErase: unknown option radius."},
        {"layer().magicErase({x: 1, y: 1, backgroundColor: 'nocolour'})",
         "Invalid color: nocolour (use \"#rrggbb\" or a named color)"},
        {"layer().removeObject()", "removeObject needs a selection."},
        {"app.activeDocument.selection.selectRect(2, 2, 4, 4); layer().removeObject({method: 'ContentAware'})",
         "removeObject: method must be contentAware or nearestEdge."},
        {"app.activeDocument.selection.selectRect(2, 2, 4, 4); layer().removeObject({radius: 3})",
         "removeObject: unknown option radius."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(error_of(QString::fromUtf8(c.call)), QString::fromUtf8(c.message));
    }
    // One check after the loop covers all rows, since a step left by any of them would still be
    // there to undo. That includes the runs that made a selection before they failed.
    EXPECT_FALSE(undo());
}

// Each method is called on a layer that exists but is not active, with options that are valid for
// it, so that the refusal can only be about the layer.
TEST_F(McpRetouchCalls, AnotherLayerThanTheActiveOneIsRefusedByEveryCall) {
    open(kTwoTone);
    const struct {
        const char* call;
        const char* name;
    } cases[] = {
        {"redEye({x: 1, y: 1})", "redEye"},
        {"replaceColor({points: [{x: 1, y: 1}], color: '#f00'})", "replaceColor"},
        {"eraseBackground({points: [{x: 1, y: 1}]})", "eraseBackground"},
        {"magicErase({x: 1, y: 1})", "magicErase"},
        {"removeObject()", "removeObject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The selection is there so that removeObject cannot fail for want of one. The active
        // layer is remembered and set again after addLayer, so the new layer n is certainly not
        // the active one when the call in %1 runs on it.
        const QString call = QStringLiteral(
                                 "var d = app.activeDocument; var other = d.layers[0]; var keep = d.activeLayer;"
                                 "d.selection.selectRect(1, 1, 4, 4); var n = d.addLayer('Other');"
                                 "d.activeLayer = keep; n.%1")
                                 .arg(QString::fromUtf8(c.call));
        EXPECT_EQ(error_of(call),
                  QStringLiteral("%1 needs the document's active layer (set doc.activeLayer first).").arg(c.name));
    }
}

// The guide names the example's file; a script reads it from the kit's folder, as the guide says.
TEST_F(McpRetouchCalls, TheRetouchExampleTheGuideNamesRunsAsItIs) {
    // Follows the route an agent would take: the guide names the script, get_info tells the kit's
    // folder, and a script reads the file from there. No image is opened beforehand, so the
    // example has to provide its own document.
    const QString guide =
        structured(connector_.tool(next_id_++, "get_help", {{"topic", "guide"}})).value("text").toString();
    ASSERT_TRUE(guide.contains("`scripts/retouch.js`"));
    const QString kit = structured(connector_.tool(next_id_++, "get_info")).value("skillDirectory").toString();
    // The folder is handed over as an argument instead of being pasted into the code, so quotes or
    // backslashes in the path cannot break the script.
    const QJsonObject read = connector_.tool(
        next_id_++, "execute_script",
        {{"code", "velmor.setResult(velmor.io.readTextFile(velmor.args.kit + '/scripts/retouch.js'));"},
         {"args", QJsonObject{{"kit", kit}}}});
    const QString code = structured(read).value("result").toString();
    // Stops if the file was not read, since running an empty text would only give confusing
    // failures further down.
    ASSERT_TRUE(code.contains("magicErase")) << show(read);
    // Calls script_result directly and not run(), which would put the pixel helpers in front; the
    // example has to work without them.
    const QJsonObject result = velmor::test::script_result(connector_, next_id_++, code).toObject();
    EXPECT_GT(result.value("eye").toObject().value("pupilPixels").toDouble(), 0.0) << show(result);
    EXPECT_EQ(result.value("removed").toObject().value("method").toString(), "contentAware") << show(result);
    for (const char* key : {"recoloured", "erased", "cleared"}) {
        EXPECT_GT(result.value(key).toObject().value("width").toInt(), 0) << key << show(result);
    }
}

// Shrinks the box step by step around a 2 x 2 spot to pin down where it ends. An end that was off
// by one in either direction would change one of the three outcomes.
TEST_F(McpRetouchCalls, TheRedEyeBoxEndsAtItsLastColumnAndRowInclusive) {
    // A red spot at (13..14, 22..23): the box (10, 20) of 5 × 4 ends at (14, 23) and holds it;
    // one column and row less still meets (13, 22), two less misses it.
    const QString make =
        "var d = app.newDocument(40, 40); var l = d.addLayer('Eye'); l.fill('#909090');"
        "l.fillRect(13, 22, 2, 2, '#d01c1c'); d.activeLayer = l;";
    // The setup text makes a new document in each run, so the spot is red again every time and no
    // undo is needed in between.
    const QJsonObject found = run(make + "velmor.setResult(l.redEye({x: 10, y: 20, width: 5, height: 4}));").toObject();
    EXPECT_EQ(found.value("x").toInt(), 13) << show(found);
    EXPECT_EQ(found.value("y").toInt(), 22) << show(found);
    // Width 4 and height 3 end the box at 10 + 4 - 1 = 13 and 20 + 3 - 1 = 22, so it shares just
    // one pixel with the spot.
    const QJsonObject corner =
        run(make + "velmor.setResult(l.redEye({x: 10, y: 20, width: 4, height: 3}));").toObject();
    EXPECT_GT(corner.value("pupilPixels").toDouble(), 0.0) << show(corner);
    // Now the box ends at column 12 and row 21, one short of the spot both ways.
    EXPECT_EQ(error_of(make + "l.redEye({x: 10, y: 20, width: 3, height: 2})"), "redEye found no red pixels.");
}

// The counterpart to the refusals: values at or just inside the limits have to pass. A size of
// 1023.6 and a tolerance of 99.5 are within range before and after rounding, and coordinates of
// exactly 100000 or -100000 are taken although they lie far outside the 48 x 48 image.
TEST_F(McpRetouchCalls, ValuesAtTheBoundsAreAcceptedAndRounded) {
    open(kTwoTone);
    const char* calls[] = {
        "layer().replaceColor({points: [{x: 35, y: 35}], color: '#f00', size: 1023.6})",
        "layer().replaceColor({points: [{x: 35, y: 35}], color: '#f00', sampling: 'background',"
        " backgroundColor: '#20a040', limits: 'findEdges', mode: 'luminosity', hardness: 0})",
        "layer().eraseBackground({points: [{x: 40, y: 5}], tolerance: 99.5, backgroundColor: '#e0e0e0',"
        " sampling: 'background'})",
        "layer().eraseBackground({sampling: 'once', points: [{x: -100000, y: 100000}], limits: 'discontiguous'})",
        "layer().magicErase({x: 100000, y: -100000, tolerance: 255})",
        "layer().redEye({x: 20, y: 20, pupilSize: 0, darkenAmount: 250}) === undefined ||"
        " layer().redEye({x: 20, y: 20, pupilSize: 2.5})",
    };
    // The calls run one after another on the same document without an undo, so only their errors
    // are checked here and not the pixels they leave.
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        const QString error = error_of(QString::fromUtf8(call));
        // The last call runs on an image without red: it gets that far only when its options passed.
        EXPECT_TRUE(error.isEmpty() || error == "redEye found no red pixels.") << error.toStdString();
    }
}

// ---- removeObject.

TEST_F(McpRetouchCalls, RemoveObjectFillsTheSelectionFromTheStripesAroundIt) {
    // The selection covers 26..37 in both directions. The script samples column 31 in rows 28..35,
    // which keeps two rows clear of the selection's edge, where a fill may blend with its
    // surroundings.
    open(kStriped);
    const QJsonArray before = all_pixels();
    const QByteArray preview_before = preview_digest(connector_, next_id_++);
    const QJsonObject answer =
        run("app.activeDocument.selection.selectRect(26, 26, 12, 12);"
            "var r = layer().removeObject({method: 'contentAware'});"
            "var inside = []; for (var y = 28; y < 36; ++y) inside.push(px(31, y)[0]);"
            "velmor.setResult({keys: Object.keys(r), r: r, inside: inside, outside: px(10, 10)});")
            .toObject();
    // Object.keys lists names in the order they were set, so this fixes the order of the answer's
    // members as well as their names.
    EXPECT_EQ(answer.value("keys").toArray(), (QJsonArray{"method", "patches", "source", "sourceCount", "attempt"}));
    const QJsonObject r = answer.value("r").toObject();
    EXPECT_EQ(r.value("method").toString(), "contentAware") << show(r);
    EXPECT_GT(r.value("patches").toDouble(), 0.0) << show(r);
    EXPECT_EQ(r.value("source").toInt(), 1);
    EXPECT_EQ(r.value("sourceCount").toInt(), 1);
    EXPECT_EQ(r.value("attempt").toInt(), 0);
    // The stripes go on through the hole: light rows 28, 29, 32, 33; dark 30, 31, 34, 35.
    const QJsonArray inside = answer.value("inside").toArray();
    for (int i = 0; i < 8; ++i) {
        // Repeats the row pattern of the image: 28 % 4 is 0, so light, and 30 % 4 is 2, so dark.
        const bool light = (28 + i) % 4 < 2;
        const int red = inside.at(i).toInt();
        // The margin of 30 allows 170..230 for light and 80..140 for dark. The ranges do not meet,
        // so a fill of one even tone, such as the mean 155, cannot pass.
        EXPECT_NEAR(red, light ? 200 : 110, 30) << "row " << 28 + i << show(inside);
    }
    EXPECT_EQ(answer.value("outside").toArray(), (QJsonArray{110, 99, 82, 255}));
    EXPECT_NE(preview_digest(connector_, next_id_++), preview_before);

    EXPECT_TRUE(undo());
    EXPECT_EQ(all_pixels(), before);
    EXPECT_EQ(preview_digest(connector_, next_id_++), preview_before);
}

// Repeats a removal on the same selection in separate runs and watches the source number go 1, 2,
// 3, which shows that the place in the sequence is kept from one run to the next.
TEST_F(McpRetouchCalls, RemoveObjectByNearestEdgeTakesTheNextSourceEachRun) {
    open(kStriped);
    const QJsonArray before = all_pixels();
    const QString remove =
        "app.activeDocument.selection.selectRect(26, 26, 12, 12);"
        "velmor.setResult(layer().removeObject(%1));";
    const QJsonObject first = run(remove.arg("{method: 'nearestEdge'}")).toObject();
    EXPECT_EQ(first.value("method").toString(), "nearestEdge") << show(first);
    EXPECT_EQ(first.value("patches").toDouble(), 0.0);
    const int sources = first.value("sourceCount").toInt();
    // With fewer than three sources the third run would wrap round to an earlier one and the
    // expectations below would not hold.
    ASSERT_GE(sources, 3) << show(first);
    EXPECT_EQ(first.value("source").toInt(), 1);
    EXPECT_EQ(run(remove.arg("{method: 'nearestEdge'}")).toObject().value("source").toInt(), 2);
    EXPECT_EQ(run(remove.arg("{method: 'nearestEdge'}")).toObject().value("source").toInt(), 3);
    const QJsonObject seventh = run(remove.arg("{method: 'nearestEdge', attempt: 7}")).toObject();
    // An explicit attempt wraps at the number of sources and source counts from 1: with 4 sources,
    // attempt 7 becomes 3 and the source 4.
    EXPECT_EQ(seventh.value("attempt").toInt(), 7 % sources) << show(seventh);
    EXPECT_EQ(seventh.value("source").toInt(), 7 % sources + 1);
    // Bounded options pass; a negative attempt counts as the first.
    const QJsonObject bounded = run(remove.arg("{method: 'nearestEdge', attempt: -3, toneMatch: 250}")).toObject();
    EXPECT_EQ(bounded.value("attempt").toInt(), 0) << show(bounded);
    // Each run was one step.
    for (int i = 0; i < 5; ++i) {
        // Five runs changed the layer: three that advanced by themselves, the one with attempt 7
        // and the bounded one. The count must follow if a run is added, as the undo after the loop
        // has to find nothing.
        EXPECT_TRUE(undo()) << i;
    }
    EXPECT_EQ(all_pixels(), before);
    EXPECT_FALSE(undo());
}

// The second removal works on the first one's result with a feather of 3. Samples at two image
// corners and at columns 12 and 51, each 14 px from the selection, show that neither call reached
// beyond its surroundings.
TEST_F(McpRetouchCalls, TwoRemovalsInOneRunAreOneUndoStepAndLeaveTheRestAlone) {
    open(kStriped);
    const QJsonArray before = all_pixels();
    const QJsonArray outside =
        run("var d = app.activeDocument; d.selection.selectRect(26, 26, 12, 12);"
            "layer().removeObject({method: 'nearestEdge'}); layer().removeObject({toneMatch: 50, feather: 3});"
            "d.selection.deselect(); velmor.setResult([px(0, 0), px(63, 63), px(12, 31), px(51, 31)]);")
            .toArray();
    // Row 0 is light since 0 % 4 is 0; rows 63 and 31 both leave 3 and are dark.
    EXPECT_EQ(outside, (QJsonArray{QJsonArray{200, 180, 150, 255}, QJsonArray{110, 99, 82, 255},
                                   QJsonArray{110, 99, 82, 255}, QJsonArray{110, 99, 82, 255}}));
    EXPECT_TRUE(undo());
    EXPECT_EQ(all_pixels(), before);
    EXPECT_FALSE(undo());
}

}  // namespace
