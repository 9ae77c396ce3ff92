/*
 * Runs refused addTextLayer calls from scripts and compares the message each one raises with the
 * expected text. The fixture opens a document with a single background layer and keeps its id; a
 * table pairs each call with its message, built from shared path literals and message templates.
 * One loop runs the whole table against that same document. The undo and layer counts are read
 * once after the loop, so a refused call that still left a step or a layer behind shows up there.
 */
#include <gtest/gtest.h>

#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

struct AddTextLayerScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    AddTextLayerScripts() {
        Document document(200, 100, PixelFormat::rgba8());
        document.add_layer(test::filled_layer(1, "Background", Rect{0, 0, 200, 100}, PixelFormat::rgba8(), 255));
        // The document is moved into the fixture, so from here on the tests reach it through this
        // id.
        id = add_document(std::move(document));
    }
};

TEST_F(AddTextLayerScripts, OptionsAreCheckedInOrderBeforeAnyUndoStep) {
    // Three anchors with closed set to false give two segments, so a pathRange end of 3 lies
    // outside this path. closed3 leaves the closed key out, and its closing segment makes 4 the
    // refused end there.
    const QString open3 = QStringLiteral(
        "{subpaths: [{closed: false, anchors: [{x: 0, y: 0}, {x: 50, y: 20}, {x: 100, y: 0}]}]}");
    const QString closed3 =
        QStringLiteral("{subpaths: [{anchors: [{x: 10, y: 10}, {x: 90, y: 10}, {x: 50, y: 80}]}]}");
    const QString two = QStringLiteral("{subpaths: [{anchors: [{x: 0, y: 0}, {x: 4, y: 0}]},"
                                       " {anchors: [{x: 9, y: 9}, {x: 14, y: 9}]}]}");
    // Refused for its coordinate of 30001, yet under the same area.closedContour message that an
    // open contour gets.
    const QString wide = QStringLiteral("{subpaths: [{anchors: [{x: 0, y: 0}, {x: 30001, y: 0}, {x: 0, y: 50}]}]}");
    const QString vector = QStringLiteral("Invalid vector option or target: %1.");
    // The message names only the lower limit, but the table also holds refusals of 30001, Infinity
    // and the string '40': sizes have an upper limit too and are not converted from text. A width
    // of 15 is the case just under the minimum.
    const QString box = QStringLiteral("box must be {width, height} of at least 16 document pixels each.");
    const QString align = QStringLiteral(
        "align must be 'left', 'center', 'right', 'justify', 'justifyCenter', 'justifyRight' or 'justifyAll'.");
    struct Case {
        QString call;
        QString message;
    } const cases[] = {
        {"doc.addTextLayer({text: 'a'})", "addTextLayer: text must be a string or an array of runs."},
        {"doc.addTextLayer([])", "addTextLayer: runs must not be empty."},
        {"doc.addTextLayer([{text: 1}])", "addTextLayer: run 0 needs a text string."},
        {"doc.addTextLayer(['a', {text: 'b', caps: 'SMALL'}])",
         "addTextLayer: run 1 caps must be 'small', 'all' or 'none'."},
        {"doc.addTextLayer('a', {color: 'nocolour'})", "Invalid color: nocolour (use \"#rrggbb\" or a named color)"},
        {"doc.addTextLayer('a', {orientation: 'diagonal'})", "orientation must be 'horizontal' or 'vertical'."},
        {"doc.addTextLayer('a', {direction: 'up'})", "direction must be 'auto', 'ltr' or 'rtl'."},
        {"doc.addTextLayer('a', {box: {width: 15, height: 40}})", box},
        {"doc.addTextLayer('a', {box: {width: 40, height: 30001}})", box},
        {"doc.addTextLayer('a', {box: {width: 40, height: Infinity}})", box},
        {"doc.addTextLayer('a', {box: {width: '40', height: 40}})", box},
        {"doc.addTextLayer('a', {box: 40})", box},
        {"doc.addTextLayer('a', {box: {width: 40, height: 40}, area: " + closed3 + "})", vector.arg("area/box")},
        {"doc.addTextLayer('a', {area: " + open3 + "})", vector.arg("area.closedContour")},
        {"doc.addTextLayer('a', {area: " + wide + "})", vector.arg("area.closedContour")},
        {"doc.addTextLayer('a', {area: 5})", vector.arg("object")},
        {"doc.addTextLayer('a', {box: {width: 40, height: 40}, path: " + open3 + "})", vector.arg("path/box")},
        {"doc.addTextLayer('a', {area: " + closed3 + ", path: " + open3 + "})", vector.arg("path/area")},
        {"doc.addTextLayer('a', {path: " + two + "})", vector.arg("path.oneContour")},
        {"doc.addTextLayer('a', {path: " + open3 + ", pathRange: {start: 2, end: 1}})",
         vector.arg("pathRange.startEnd")},
        {"doc.addTextLayer('a', {path: " + open3 + ", pathRange: {start: 0, end: 3}})",
         vector.arg("pathRange.outsidePath")},
        {"doc.addTextLayer('a', {path: " + closed3 + ", pathRange: {start: 0, end: 4}})",
         vector.arg("pathRange.outsidePath")},
        {"doc.addTextLayer('a', {path: " + closed3 + ", pathRange: 'all'})", vector.arg("pathRange.startEnd")},
        {"doc.addTextLayer('a', {align: 'Left'})", align},
        {"doc.addTextLayer('a', {align: ''})", align},
        {"doc.addTextLayer('a', {paragraph: []})",
         "addTextLayer: paragraph must be an object with firstLineIndent, startIndent, endIndent, spaceBefore and "
         "spaceAfter numbers (document pixels)."},
        {"doc.addTextLayer('a', {paragraph: {spaceAfter: 'x'}})",
         "addTextLayer: paragraph.spaceAfter must be a number (document pixels)."},
        // The first fault in the fixed key order wins, whatever the object's order.
        {"doc.addTextLayer('a', {align: 'x', direction: 'up', orientation: 'x'})",
         "orientation must be 'horizontal' or 'vertical'."},
        {"gone.addTextLayer('a')", "The document is no longer open."},
    };
    for (const Case& c : cases) {
        // The script catches the exception itself and returns the bare message, without the
        // "error: " prefix of an uncaught one. A call that is accepted returns 'no error', which
        // matches no row, so a dropped check fails here.
        EXPECT_EQ(text(id, QStringLiteral("try { %1; return 'no error'; } catch (e) { return e.message; }").arg(c.call)),
                  c.message)
            << c.call.toStdString();
    }
    EXPECT_EQ(undo_steps(id), 0u);
    EXPECT_EQ(document(id).layers().size(), 1u);
}

}  // namespace
}  // namespace velmor::ui
