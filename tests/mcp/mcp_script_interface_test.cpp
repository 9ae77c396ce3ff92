// What an agent's script reaches of the interface: the view of the document
// it made, panels, forms that answer at once, CMYK colour and the refusal of
// menu commands, headless and at a visible window.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// The pieces join into one line without breaks, so each statement needs its semicolon and a //
// comment would swallow the rest. Expected errors are caught and kept as text, because an uncaught
// one would end the script before setResult and lose the other values.
constexpr const char* kScript =
    "var d = app.newDocument(300, 200);"
    "var ui = velmor.ui;"
    "ui.zoom = 1e6; var most = ui.zoom;"
    "ui.zoom = 250; var zoom = ui.zoom;"
    "ui.rotation = 540; var turned = ui.rotation; ui.rotation = 0;"
    "var overlap = '';"
    "try { ui.zoomToRect({x: 1, y: 1, width: 1, height: 1}); } catch (e) { overlap = e.message; }"
    "var command = '';"
    "try { app.runCommand('image.flip_horizontal'); } catch (e) { command = e.message; }"
    "var form = ui.showOptions({fields: [{key: 'size', type: 'number', value: 4},"
    "  {key: 'sharp', type: 'checkbox'}]});"
    "var canvas = '';"
    "try { ui.createCanvas({width: 100}); } catch (e) { canvas = e.message; }"
    "var panel = '';"
    "try { ui.panelState('Layers'); } catch (e) { panel = e.message; }"
    "velmor.setResult({most: most, zoom: zoom, turned: turned, overlap: overlap, command: command, canvas: canvas,"
    "  refused: app.runCommand('edit.undo'), form: form, panel: panel,"
    "  ink: (function (c) { return ['c', 'm', 'y', 'k'].every(function (k) {"
    "    return typeof c[k] === 'number' && c[k] >= 0 && c[k] <= 100; }); })(app.colorToCmyk('#000')),"
    "  palette: ui.toolPalette.layout});";

TEST(McpScriptInterface, AnAgentDrivesTheViewAndIsKeptFromMenuCommands) {
    for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("--visible")}}) {
        // A new connector for each round, first headless and then with a window, so the view, the
        // documents and call id 1 start afresh. The offscreen platform lets the visible round run
        // without a display.
        Connector connector(arguments, {{"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QJsonObject reply = connector.tool(1, "execute_script", {{"code", kScript}});
        ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
        const QJsonObject result = structured(reply).value("result").toObject();
        const std::string mode = arguments.join(' ').toStdString();
        // Setting 1e6 does not throw: the zoom is held at its upper limit, while 250 lies within
        // the range and is kept as it is.
        EXPECT_EQ(result.value("most").toDouble(), 12800.0) << mode;
        EXPECT_EQ(result.value("zoom").toDouble(), 250.0) << mode;
        // Rotation wraps at a full turn: 540 - 360 = 180.
        EXPECT_EQ(result.value("turned").toDouble(), 180.0) << mode;
        EXPECT_EQ(result.value("overlap").toString(), "zoomToRect needs a rectangle that overlaps the document.")
            << mode;
        EXPECT_EQ(result.value("command").toString(),
                  "Menu commands are unavailable in the background connector. Use the scripting API.")
            << mode;
        // This command answers false instead of throwing. It is called outside any try block, so
        // an error here would fail the whole script.
        EXPECT_EQ(result.value("refused"), false) << mode;
        EXPECT_EQ(result.value("canvas").toString(),
                  "Script windows are unavailable in the background connector. Use a document preview.")
            << mode;
        // Nobody has to close the form: the answer holds the starting values, 4 as given for size
        // and false for the checkbox that was given none.
        EXPECT_EQ(result.value("form").toObject(), (QJsonObject{{"size", 4}, {"sharp", false}})) << mode;
        // Panel names are matched with their case: "Layers" is refused although "layers" is in the
        // list.
        EXPECT_EQ(result.value("panel").toString(),
                  "Unknown panel \"Layers\". Panels: \"layers\", \"channels\", \"paths\", \"history\", "
                  "\"properties\", \"info\", \"palette\", \"color\", \"assets\".")
            << mode;
        EXPECT_EQ(result.value("ink"), true) << mode;
        EXPECT_EQ(result.value("palette").toString(), "oneColumn") << mode;
        EXPECT_EQ(connector.finish(), 0) << mode;
    }
}

// The palette at the window's left edge turns into two columns: the window
// picture changes there and not only in the canvas.
TEST(McpScriptInterface, AToolPaletteAssignmentShowsInTheWindowPicture) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The home screen hides the palette; a document brings it back.
    const QJsonObject opened =
        connector.tool(10, "execute_script", {{"code", "app.newDocument(64, 48); velmor.setResult(1);"}});
    ASSERT_FALSE(opened.value("isError").toBool()) << show(opened);
    // Taken after the document is open, so the palette is in both pictures and the assignment is
    // the one step between them.
    const QJsonObject before = connector.tool(1, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(before.value("isError").toBool()) << show(before);
    const QJsonObject assigned = connector.tool(
        2, "execute_script", {{"code", "velmor.ui.toolPalette = {layout: 'twoColumns'}; velmor.setResult(1);"}});
    ASSERT_FALSE(assigned.value("isError").toBool()) << show(assigned);
    const QJsonObject after = connector.tool(3, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(after.value("isError").toBool()) << show(after);
    const QImage old_image = velmor::test::preview_image(before);
    const QImage new_image = velmor::test::preview_image(after);
    ASSERT_FALSE(new_image.isNull());
    // Fatal, because the loop reads both pictures at the same coordinates. Together with the null
    // check it also rules out an empty first picture.
    ASSERT_EQ(new_image.size(), old_image.size());
    int changed = 0;
    for (int y = 0; y < new_image.height(); ++y) {
        // Compares the left 100 columns at most, where the palette is, so a change further right
        // in the canvas does not count.
        for (int x = 0; x < 100 && x < new_image.width(); ++x) {
            changed += new_image.pixel(x, y) != old_image.pixel(x, y) ? 1 : 0;
        }
    }
    // 500 pixels are five full rows of the 100-column strip, so a few stray differences are not
    // taken for a new layout.
    EXPECT_GT(changed, 500);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
