// Aligning and distributing layers as an agent sends it: scripts to
// velmor-mcp through execute_script, a group moving as one unit, locked
// layers left in place, the refusals, and the undo tool taking the move back.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// The top-left opaque pixel of a layer. A 100 × 60 document: "A" 10 × 10 at (10, 5), "B" 20 × 10 at (40, 20),
// "C" 10 × 10 at (80, 40), and group "G" holding "D" (20, 30) and "E" (30, 45).
constexpr const char* kPrelude =
    "function box(l) { var p = l.getPixels(); var a = new Uint8Array(p.data);"
    "  for (var y = 0; y < p.height; ++y) { for (var x = 0; x < p.width; ++x) {"
    "    if (a[(y * p.width + x) * 4 + 3]) { return (p.x + x) + ',' + (p.y + y); } } } return 'none'; }"
    "function make() { var d = app.newDocument(100, 60);"
    "  var a = d.addLayer('A'); a.fillRect(10, 5, 10, 10, '#ff0000');"
    "  var b = d.addLayer('B'); b.fillRect(40, 20, 20, 10, '#00ff00');"
    "  var c = d.addLayer('C'); c.fillRect(80, 40, 10, 10, '#0000ff');"
    "  var dl = d.addLayer('D'); dl.fillRect(20, 30, 10, 10, '#ffff00');"
    "  var e = d.addLayer('E'); e.fillRect(30, 45, 10, 10, '#00ffff');"
    "  d.groupLayers([dl, e], 'G'); return d; }"
    "function find(d, name) { var out = null; (function walk(ls) { ls.forEach(function (l) {"
    "  if (l.name === name) { out = l; } if (l.isGroup) { walk(l.children); } }); })(d.layers); return out; }";

// GoogleTest builds a new fixture for each test, so each test has its own connector and no
// documents left from another.
class McpLayerAlignment : public ::testing::Test {
protected:
    McpLayerAlignment() : connector_({}, {{"VELMOR_RENDER_SINGLE_THREADED", "1"}}) {}

    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    // Puts the helper functions in front of the body, so every script can call box, make and find.
    // A tool error comes back as text starting with "error: ", which makes a comparison fail with
    // the reply in its message. Scripts must set a string, because toString() gives an empty
    // string for a number.
    QString run(const QString& body) {
        const QJsonObject reply =
            connector_.tool(next_id_++, "execute_script", {{"code", QString::fromLatin1(kPrelude) + body}});
        if (reply.value("isError").toBool()) {
            return QStringLiteral("error: ") + QString::fromStdString(show(reply));
        }
        return structured(reply).value("result").toString();
    }
    static std::string str(const QString& text) { return text.toStdString(); }

    Connector connector_;
    int next_id_ = 10;
};

TEST_F(McpLayerAlignment, GroupsMoveAsOneUnitLockedLayersStayAndUndoPutsThemBack) {
    const QString id = run("var d = make(); find(d, 'C').locked = true; velmor.setResult(d.id);");
    ASSERT_FALSE(id.startsWith(QStringLiteral("error"))) << str(id);
    // Each run is a separate script, so the document is fetched again by its id. all() lists the
    // first opaque pixel of the five drawn layers in the fixed order A to E, which is the order of
    // the expected strings.
    const QString prelude = QStringLiteral(
                                "var d = app.getDocument('%1'); var all = function () {"
                                " return ['A', 'B', 'C', 'D', 'E'].map(function (n) {"
                                " return box(find(d, n)); }).join(' '); };")
                                .arg(id);
    // Takes back one step through the undo tool. A single call has to restore every layer that the
    // alignment or distribution moved, as the checks after it compare all five positions.
    const auto undo = [&] {
        const QJsonObject undone = connector_.tool(next_id_++, "undo", {{"documentId", id}});
        EXPECT_TRUE(structured(undone).value("changed").toBool()) << show(undone);
    };
    // The results below put the returned number in front of these positions. It matches the drawn
    // layers that changed place: aligning gives 3 for B, D and E, since A is already at 10 and C
    // is locked.
    const std::string original = "10,5 40,20 80,40 20,30 30,45";
    ASSERT_EQ(str(run(prelude + "velmor.setResult(all());")), original);

    // The units' common left edge is 10: B moves 30, the group's leaves 10 together, locked C stays.
    EXPECT_EQ(str(run(prelude + "var n = d.alignLayers('left', {layers: [find(d, 'A'), find(d, 'B'), find(d, 'G'),"
                                " find(d, 'C')]}); velmor.setResult(n + ' ' + all());")),
              "3 10,5 10,20 80,40 10,30 20,45");
    // The distribution below counts on the original edges, so the alignment must be taken back
    // first.
    undo();
    EXPECT_EQ(str(run(prelude + "velmor.setResult(all());")), original);

    // Left edges 10, 20 and 40: the group in the middle goes to 25.
    EXPECT_EQ(str(run(prelude + "var n = d.distributeLayers('left', {layers: [find(d, 'B'), find(d, 'G'),"
                                " find(d, 'A')]}); velmor.setResult(n + ' ' + all());")),
              "2 10,5 40,20 80,40 25,30 35,45");
    // The distribution returned 2, for D and E, which both went 5 to the right with their group
    // while the outer units A and B stayed.
    undo();
    EXPECT_EQ(str(run(prelude + "velmor.setResult(all());")), original);
}

TEST_F(McpLayerAlignment, RefusalsNameTheCall) {
    struct Case {
        const char* call;
        const char* message;
    };
    // In the first call the assignment yields true, so && goes on to align the layer it has just
    // locked. With vspacing, A, D and E span rows 5 to 55 and fill 30 of those 50, which leaves
    // two gaps of 10: D moves up from 30 to 25 and the ends stay. Aligning C to the canvas moves
    // its right edge from 90 to 100.
    const Case cases[] = {
        {"(find(d, 'C').locked = true) && d.alignLayers('top', {layers: [find(d, 'C')]})",
         "alignLayers needs at least one movable layer."},
        {"d.distributeLayers('left', {layers: [find(d, 'A'), find(d, 'B')]})",
         "distributeLayers needs at least three movable layers."},
        {"d.distributeLayers('vspacing', {layers: [find(d, 'A'), find(d, 'D'), find(d, 'E')]})", "moved 1"},
        {"d.alignLayers('right', {layers: [find(d, 'C')], alignTo: 'canvas'})", "moved 1"},
    };
    for (const Case& c : cases) {
        // Every case starts from a new document, so the lock set by the first does not carry over.
        // The brackets around %1 keep the && of that call from splitting the string concatenation.
        // Success and refusal both come back as text and share one comparison.
        EXPECT_EQ(str(run(QStringLiteral("var d = make(); try { velmor.setResult('moved ' + (%1)); }"
                                         " catch (e) { velmor.setResult(e.message); }")
                              .arg(QString::fromLatin1(c.call)))),
                  c.message)
            << c.call;
    }
}

}  // namespace
