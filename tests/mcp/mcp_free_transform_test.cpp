// Layer transforms as an agent sends them: scripts to velmor-mcp through
// execute_script (one undo step each), undone with the undo tool. The
// transforms run through the canvas's Free Transform session.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;

// Helpers every script starts with: a layer's bounds, a hash of its bytes,
// one pixel, and the mask value at a document point.
constexpr const char* kHelpers =
    "function box(l) { var b = l.bounds; return [b.x, b.y, b.width, b.height].join(','); }"
    "function hash(l) { var a = new Uint8Array(l.getPixels().data); var h = 7;"
    "  for (var i = 0; i < a.length; ++i) { h = (h * 31 + a[i]) >>> 0; } return h; }"
    "function px(l, x, y) { var p = l.getPixels(); var a = new Uint8Array(p.data);"
    "  var i = ((y - p.y) * p.width + (x - p.x)) * 4; return [a[i], a[i + 1], a[i + 2], a[i + 3]].join(','); }"
    "function maskAt(l, x, y) { var m = l.getLayerMask();"
    "  if (x < m.x || y < m.y || x >= m.x + m.width || y >= m.y + m.height) { return m.defaultColor; }"
    "  return new Uint8Array(m.data)[(y - m.y) * m.width + (x - m.x)]; }"
    "function names(d) { return d.layers.map(function (l) { return l.name; }).join(' '); }";

// Keeps one connector for the length of a test, and as text the ids of the document and layer that
// open() made. Each run is a separate script, so state passes between calls through these ids:
// prelude() looks d and l up again at the start of a script. Tests that use prelude() or undo()
// must call open() first.
class McpFreeTransform : public ::testing::Test {
protected:
    McpFreeTransform() : connector_({}, {{"VELMOR_RENDER_SINGLE_THREADED", "1"}}) {}

    // A failed ASSERT in here makes googletest skip the test body, so no script is sent to a
    // connector that did not start.
    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    // Runs the helpers and the body; the result text, or "error: " and the message.
    QString run(const QString& body) {
        // The id goes up with each request and undo() draws from the same counter, so no two of
        // these requests in a test share one.
        const QJsonObject reply = connector_.tool(next_id_++, "execute_script",
                                                  {{"code", QString::fromLatin1(kHelpers) + body}});
        // An error comes back as text instead of failing here, so the comparison in the test fails
        // and prints the message.
        if (reply.value("isError").toBool()) {
            return QStringLiteral("error: ") + QString::fromStdString(show(reply));
        }
        return structured(reply).value("result").toString();
    }

    // A 40 × 30 document with an opaque red 10 × 10 "Box" at (0, 0).
    void open() {
        // The script returns both ids with a space between them, and the two section calls split
        // them again.
        const QString made = run(
            "var d = app.newDocument(40, 30); var l = d.addLayer('Box'); l.fillRect(0, 0, 10, 10, '#ff0000');"
            "velmor.setResult(d.id + ' ' + l.id);");
        document_ = made.section(' ', 0, 0);
        layer_ = made.section(' ', 1, 1);
        ASSERT_FALSE(layer_.isEmpty()) << made.toStdString();
    }
    QString prelude() const {
        return QStringLiteral("var d = app.getDocument('%1'); var l = d.getLayer('%2');").arg(document_, layer_);
    }
    static std::string str(const QString& text) { return text.toStdString(); }
    // Returns the tool's own changed flag; a reply without one reads as false, so ASSERT_TRUE also
    // catches a failed call.
    bool undo() {
        const QJsonObject undone = connector_.tool(next_id_++, "undo", {{"documentId", document_}});
        return structured(undone).value("changed").toBool();
    }

    Connector connector_;
    int next_id_ = 10;
    QString document_;
    QString layer_;
};

// Each transform is followed by a single undo and a comparison with the starting bounds and hash,
// which would fail if the script had recorded more than one step.
TEST_F(McpFreeTransform, AMatrixMovesOrScalesTheLayerAsOneUndoStep) {
    open();
    // The box gives the position and the hash covers the pixel bytes, so a pure move must change
    // the first and keep the second.
    const QString before = run(prelude() + "velmor.setResult(box(l) + ' ' + hash(l));");
    EXPECT_EQ(before.section(' ', 0, 0), "0,0,10,10");
    // A whole-pixel move with nearest neighbour copies the pixels.
    EXPECT_EQ(run(prelude() + "l.transform({matrix: [1, 0, 0, 1, 3, -2], interpolation: 'nearest'});"
                              "velmor.setResult(box(l) + ' ' + hash(l));"),
              QStringLiteral("3,-2,10,10 ") + before.section(' ', 1, 1));
    ASSERT_TRUE(undo());
    EXPECT_EQ(run(prelude() + "velmor.setResult(box(l) + ' ' + hash(l));"), before);

    // The factor 2 turns the 10 x 10 box at (0, 0) into 20 x 20. The sampled points lie away from
    // the new edges, where interpolation could soften the colour.
    EXPECT_EQ(run(prelude() + "l.transform({matrix: [2, 0, 0, 2, 0, 0]});"
                              "velmor.setResult(box(l) + ' ' + px(l, 10, 10) + ' ' + px(l, 3, 17));"),
              "0,0,20,20 255,0,0,255 255,0,0,255");
    ASSERT_TRUE(undo());
    EXPECT_EQ(run(prelude() + "velmor.setResult(box(l) + ' ' + hash(l));"), before);
}

// The quad lists the corners clockwise from the top left, and here they are the ones the layer
// already has.
TEST_F(McpFreeTransform, TheLayersOwnQuadChangesAndRecordsNothing) {
    open();
    EXPECT_EQ(run(prelude() + "l.transform({quad: [[0, 0], [10, 0], [10, 10], [0, 10]]});"
                              "velmor.setResult(box(l));"),
              "0,0,10,10");
    // The only step left is the one that made the layer.
    ASSERT_TRUE(undo());
    // If the transform had recorded a step, the undo would have taken back only that and Box would
    // still be listed.
    EXPECT_EQ(run(QStringLiteral("velmor.setResult(names(app.getDocument('%1')));").arg(document_)), "Background");
}

TEST_F(McpFreeTransform, RefusalsLeaveTheLayerAndTheHistoryAlone) {
    open();
    // Both layers are made in one script and so form one undo step, which the end of the test
    // relies on.
    const QString made = run(prelude() +
                             "var t = d.addTextLayer('Hi', {x: 20, y: 20}); var e = d.addLayer('Empty');"
                             "e.fill('transparent'); velmor.setResult(t.id + ' ' + e.id);");
    const QString text = made.section(' ', 0, 0);
    const QString empty = made.section(' ', 1, 1);
    ASSERT_FALSE(empty.isEmpty()) << made.toStdString();
    const QString before = run(prelude() + "velmor.setResult(box(l) + ' ' + hash(l));");
    // The refused calls are a text layer whose top edge is narrowed by 2 on each side, which no
    // matrix can express; corners in an order that makes the sides cross; a layer filled with
    // transparency; and a matrix of zeros, which puts all four corners on (0, 0).
    const struct {
        QString call;
        const char* message;
    } cases[] = {
        {QStringLiteral("var t = d.getLayer('%1'); var b = t.bounds;"
                        "t.transform({quad: [[b.x + 2, b.y], [b.x + b.width - 2, b.y], [b.x + b.width, b.y + b.height],"
                        " [b.x, b.y + b.height]]});")
             .arg(text),
         "Rasterize the layer to distort it"},
        {QStringLiteral("l.transform({quad: [[0, 0], [10, 10], [10, 0], [0, 10]]});"),
         "Transform corners must form a convex shape"},
        {QStringLiteral("d.getLayer('%1').transform({matrix: [1, 0, 0, 1, 4, 0]});").arg(empty),
         "Layer has no opaque pixels to transform"},
        {QStringLiteral("l.transform({matrix: [0, 0, 0, 0, 0, 0]});"), "Transform corners must form a convex shape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        // Without an exception the result is 'done', which matches none of the expected messages.
        EXPECT_EQ(run(prelude() + "try { " + c.call + " velmor.setResult('done'); }"
                                  " catch (e) { velmor.setResult(String(e.message)); }"),
                  QString::fromLatin1(c.message));
        // Checked after each case, so a refusal that still altered the layer is reported under its
        // own call.
        EXPECT_EQ(run(prelude() + "velmor.setResult(box(l) + ' ' + hash(l));"), before);
    }
    // Nothing was recorded: one undo takes away the text and empty layers' step.
    ASSERT_TRUE(undo());
    EXPECT_EQ(run(QStringLiteral("velmor.setResult(names(app.getDocument('%1')));").arg(document_)), "Background Box");
}

// Moves only the selected left half of a green 10 x 10 square by 10 to the right. Columns 0 to 4
// land on 10 to 14 while 5 to 9 stay, so the layer's box grows to 15 wide.
TEST_F(McpFreeTransform, ASelectionFloatsItsPixelsAndMovesWithThem) {
    const QString made =
        run("var d = app.newDocument(40, 30); d.layers[0].remove(); var l = d.addLayer('Ink');"
            "l.fillRect(0, 0, 10, 10, '#00ff00'); d.selection.selectRect(0, 0, 5, 10);"
            "l.transform({matrix: [1, 0, 0, 1, 10, 0], interpolation: 'nearest'});"
            "var s = d.selection.bounds;"
            "velmor.setResult([box(l), px(l, 2, 5).split(',')[3], px(l, 7, 5), px(l, 12, 5),"
            " [s.x, s.y, s.width, s.height].join(',')].join(' '));");
    // Alpha 0 at (2, 5) shows that the pixels were lifted and not copied; (12, 5) is the same
    // point moved by 10. The selection goes along, from x 0 to x 10.
    EXPECT_EQ(made, "0,0,15,10 0 0,255,0,255 0,255,0,255 10,0,5,10");
}

// The mask is white but for a black 2 x 2 corner: in rows of 10, the indexes 0, 1, 10 and 11 are
// the points (0, 0), (1, 0), (0, 1) and (1, 1).
TEST_F(McpFreeTransform, ALinkedRevealAllMaskFollowsTheLayer) {
    open();
    EXPECT_EQ(run(prelude() +
                  "var a = new Uint8Array(100); a.fill(255); a[0] = 0; a[1] = 0; a[10] = 0; a[11] = 0;"
                  "l.setLayerMask({x: 0, y: 0, width: 10, height: 10, data: a.buffer, defaultColor: 255});"
                  "velmor.setResult(String(maskAt(l, 0, 0)));"),
              "0");
    const QString moved = run(prelude() +
                  "l.transform({matrix: [1, 0, 0, 1, 10, 0], interpolation: 'nearest'});"
                  "velmor.setResult([box(l), maskAt(l, 0, 0), maskAt(l, 1, 1), maskAt(l, 10, 0), maskAt(l, 11, 1),"
                  " maskAt(l, 12, 0), maskAt(l, 35, 25)].join(' '));");
    // The black corner is now expected at (10, 0) and (11, 1). The points it left must read 255,
    // and so must (35, 25), far from the layer. maskAt answers with the default colour outside the
    // mask's rectangle, so the size in which the mask is stored does not matter.
    EXPECT_EQ(moved, "10,0,10,10 255 255 0 0 255 255") << str(moved);
    ASSERT_TRUE(undo());
    // One undo brings back the layer and its mask together.
    EXPECT_EQ(run(prelude() + "velmor.setResult(box(l) + ' ' + maskAt(l, 0, 0));"), "0,0,10,10 0");
}

// Compares the change in the bounds and not their values, since the bounds of drawn text depend on
// the font.
TEST_F(McpFreeTransform, ATextLayerStaysText) {
    open();
    EXPECT_EQ(run(prelude() + "var t = d.addTextLayer('Hello', {x: 5, y: 15}); var b = t.bounds;"
                              "t.transform({matrix: [1, 0, 0, 1, 6, 2]});"
                              "var c = t.bounds; velmor.setResult([t.isText, t.text, c.x - b.x, c.y - b.y].join(' '));"),
              "true Hello 6 2");
}

// psd-tools reads the type layer's transform as (xx, xy, yx, yy, tx, ty).
constexpr const char* kPsdToolsTypeTransforms = R"(
import sys
from psd_tools import PSDImage
for layer in PSDImage.open(sys.argv[1]).descendants():
    if layer.kind == 'type':
        print(' '.join('%.4f' % v for v in layer.transform[:4]))
)";

// Rotates a text layer by 15 degrees, saves it and lets psd-tools read the matrix back, so the
// check does not rest on the application's own PSD reader.
TEST(McpFreeTransformPsd, ARotatedTextLayerKeepsItsTransformInAPsd) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString file = home.work() + "/tilt.psd";
    const double c = std::cos(15.0 * M_PI / 180.0);
    const double s = std::sin(15.0 * M_PI / 180.0);
    // 17 significant digits carry a double through text unchanged. The path is filled in last, so
    // a percent sign in it cannot be taken for the marker of a later arg.
    const QJsonValue saved = script_result(
        connector, 1,
        QStringLiteral("var d = app.newDocument(120, 90); var t = d.addTextLayer('Tilt', {x: 30, y: 40, size: 18});"
                       "t.transform({matrix: [%1, %2, %3, %1, 0, 0]}); d.saveAs('%4');"
                       "velmor.setResult(String(t.isText));")
            .arg(c, 0, 'g', 17)
            .arg(s, 0, 'g', 17)
            .arg(-s, 0, 'g', 17)
            .arg(file));
    EXPECT_EQ(saved.toString(), "true");
    QProcess python;
    python.start("/usr/bin/python3", {"-c", kPsdToolsTypeTransforms, file});
    // waitForFinished is also false when Python cannot be started, so the test stops before it
    // reads any output.
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // For 15 degrees the expected line is 0.9659 0.2588 -0.2588 0.9659, in the order in which the
    // matrix was sent. The script prints a line for each type layer, so a second one would break
    // the comparison too.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("%1 %2 %3 %1").arg(c, 0, 'f', 4).arg(s, 0, 'f', 4).arg(-s, 0, 'f', 4));
}

}  // namespace
