// recognizeText through an agent's execute_script, over the scripted test
// engine that "VELMOR_FAKE_OCR" installs: the lines and words handed back,
// the group of text layers on request, and each bad option refused with its
// name and nothing added.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <utility>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Three lines separated by semicolons, each as x,y,width,height=text. The boxes fit the 400 by 200
// page: the lowest ends at 120 + 30 = 150.
constexpr const char* kFakeLines = "20,20,200,30=Hello brave world;20,70,150,30=Second line;20,120,120,30=Third";

// A white page with a pixel layer above the background.
constexpr const char* kPage = R"(
var d = app.newDocument(400, 200);
var l = d.addLayer('Ink');
l.fill('#202020');
)";

std::map<QString, QString> fake_engine() {
    return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
            {QStringLiteral("VELMOR_FAKE_OCR"), QString::fromLatin1(kFakeLines)}};
}

// Puts the page script in front of the code, so each call works on a new document and finds it as
// d and its Ink layer as l. The script has to finish without an error; a test that expects a
// refusal must catch it inside its own code.
QJsonObject run(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", QString(kPage) + code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

TEST(McpScriptRecognizeText, TheDocumentReadsLinesAndWordsAndAddsNothing) {
    Connector connector({}, fake_engine());
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // canUndo is read before and after the reading, so a history step added to a document that had
    // none would show.
    const QJsonObject answer = run(connector, 1,
                                   "var undoable = d.canUndo; var r = d.recognizeText();"
                                   "velmor.setResult({r: r, layers: d.layers.length,"
                                   " historyKept: d.canUndo === undoable});");
    const QJsonObject r = answer.value("r").toObject();
    // The keys come back sorted, so this fixes the set of fields and not their order.
    EXPECT_EQ(r.keys(), (QStringList{"angle", "engine", "group", "language", "lines", "text"})) << show(answer);
    EXPECT_EQ(r.value("engine").toString(), QStringLiteral("fake"));
    EXPECT_EQ(r.value("text").toString(), QStringLiteral("Hello brave world\nSecond line\nThird"));
    // The field is present and null when no layers are asked for; a missing field would be
    // undefined and fail this check.
    EXPECT_TRUE(r.value("group").isNull());
    EXPECT_DOUBLE_EQ(r.value("angle").toDouble(), 0.0);
    // The background and the Ink layer, with nothing added.
    EXPECT_EQ(answer.value("layers").toInt(), 2);
    EXPECT_TRUE(answer.value("historyKept").toBool());
    const QJsonArray lines = r.value("lines").toArray();
    ASSERT_EQ(lines.size(), 3) << show(answer);
    const QJsonObject first = lines.first().toObject();
    EXPECT_EQ(first.keys(), (QStringList{"angle", "height", "text", "vertical", "width", "words", "x", "y"}));
    EXPECT_DOUBLE_EQ(first.value("x").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(first.value("y").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(first.value("width").toDouble(), 200.0);
    EXPECT_FALSE(first.value("vertical").toBool());
    const QJsonArray words = first.value("words").toArray();
    ASSERT_EQ(words.size(), 3) << show(answer);
    EXPECT_EQ(words.at(1).toObject().value("text").toString(), QStringLiteral("brave"));
    EXPECT_EQ(words.at(1).toObject().keys(), (QStringList{"height", "text", "width", "x", "y"}));
    // The second word must start to the right of the line's left edge at 20. How the line's width
    // is shared among its words is left open.
    EXPECT_GT(words.at(1).toObject().value("x").toDouble(), 20.0);
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpScriptRecognizeText, LayerModesAddAGroupOfTextLayers) {
    Connector connector({}, fake_engine());
    ASSERT_TRUE(connector.started());
    connector.initialize();
    struct Case {
        QString call;
        bool group_visible;
        bool ink_visible;
    };
    // The cases cover both ways to call: on the document and on one layer. Only "replace" hides
    // the layer that was read, and "hidden" adds its group without showing it. The font name with
    // blanks around it and the short colour #f00 must both be accepted.
    const Case cases[] = {
        {"d.recognizeText({layers: 'visible', grouping: 'lines', font: '  Liberation Sans '})", true, true},
        {"d.recognizeText({layers: 'hidden', color: '#f00'})", false, true},
        {"l.recognizeText({layers: 'replace', matchStyle: false, color: '#00ff00'})", true, false},
    };
    int id = 0;
    // Unlike run(), this does not put the page in front of the code, so making the page and
    // reading it can be two separate runs. It advances the id itself, because each case makes
    // three calls.
    const auto script = [&](const QString& code) {
        const QJsonObject reply = connector.tool(++id, "execute_script", {{"code", code}});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        return structured(reply).value("result").toObject();
    };
    for (const Case& c : cases) {
        // Each run is an undo step of its own, so the page is made in a run before.
        script(QString(kPage));
        // The Ink layer is fetched before the call, while it is still at index 1, so l.visible is
        // about that layer wherever the new group goes.
        const QJsonObject answer =
            script("var d = app.activeDocument, l = d.layers[1]; var r = " + c.call + ";"
                   "velmor.setResult({name: r.group.name, visible: r.group.visible, ink: l.visible,"
                   " layers: d.layers.length, text: r.text});");
        EXPECT_EQ(answer.value("name").toString(), QStringLiteral("Recognized Text")) << c.call.toStdString();
        EXPECT_EQ(answer.value("visible").toBool(), c.group_visible) << c.call.toStdString();
        EXPECT_EQ(answer.value("ink").toBool(), c.ink_visible) << c.call.toStdString();
        // Background, Ink and the group make three: the text layers inside the group are not
        // counted at the top level.
        EXPECT_EQ(answer.value("layers").toInt(), 3) << c.call.toStdString();
        EXPECT_EQ(answer.value("text").toString(), QStringLiteral("Hello brave world\nSecond line\nThird"));
        // One undo takes the group out and shows the source again.
        const QJsonObject undone = script("var d = app.activeDocument; d.undo();"
                                          "velmor.setResult({layers: d.layers.length, ink: d.layers[1].visible});");
        // From three layers back to two in a single undo. For "replace" the same step must also
        // show the Ink layer again, so adding the group and hiding the source belong to one
        // history entry.
        EXPECT_EQ(undone.value("layers").toInt(), 2) << c.call.toStdString();
        EXPECT_TRUE(undone.value("ink").toBool()) << c.call.toStdString();
    }
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpScriptRecognizeText, BadOptionsAndEmptySourcesAreRefusedAndAddNothing) {
    Connector connector({}, fake_engine());
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Option values are matched with case, so 'Visible' fails where 'visible' works. A misspelt
    // key inside rect is reported under its own name, w, and a fraction under the field that holds
    // it. A rect without a width is no bad option but an area with nothing in it, and #12345 fails
    // for having five digits. The last case calls the empty layer e that the loop below adds.
    const std::pair<QString, QString> cases[] = {
        {"d.recognizeText({layers: 'Visible'})",
         "Invalid recognizeText option: layers (none, visible, hidden or replace)."},
        {"d.recognizeText({grouping: 'words'})", "Invalid recognizeText option: grouping (blocks or lines)."},
        {"d.recognizeText({rect: 5})", "Invalid recognizeText option: rect."},
        {"d.recognizeText({rect: {x: 0, y: 0, w: 5, height: 5}})", "Invalid recognizeText option: w."},
        {"d.recognizeText({rect: {x: 1.5, y: 0, width: 5, height: 5}})", "Invalid recognizeText option: x."},
        {"d.recognizeText({rect: {x: 0, y: 0, height: 5}, layers: 'visible'})",
         "There is nothing in that area to read text from."},
        {"d.recognizeText({color: 'red', layers: 'visible'})",
         "Invalid recognizeText option: color (\"sample\" or \"#rrggbb\")."},
        {"d.recognizeText({color: '#12345', layers: 'visible'})",
         "Invalid recognizeText option: color (\"sample\" or \"#rrggbb\")."},
        {"d.recognizeText({lang: 'en'})", "Invalid recognizeText option: lang."},
        {"d.recognizeText(7)", "Invalid recognizeText option: object."},
        {"d.recognizeText({engine: 'nope', layers: 'visible'})",
         "There is no text recognition engine named \"nope\"."},
        {"e.recognizeText({layers: 'visible'})",
         "The layer has nothing visible to read text from."},
    };
    int id = 0;
    for (const auto& [call, message] : cases) {
        // The refusal is caught in the script, so the run itself succeeds and can report the
        // message. The name in the catch clause is local to that block and does not disturb the
        // layer e outside it. A call that is wrongly accepted leaves "no error" in m and fails the
        // comparison.
        const QJsonObject answer =
            run(connector, ++id,
                "var e = d.addLayer('Empty'); var before = d.layers.length; var m = 'no error';"
                "try { " + call + "; } catch (e) { m = e.message; }"
                "velmor.setResult({message: m, added: d.layers.length - before});");
        EXPECT_EQ(answer.value("message").toString(), message) << call.toStdString() << ": " << show(answer);
        // The count before was taken after the empty layer was added, so that layer does not
        // count: three before and three after give 0.
        EXPECT_EQ(answer.value("added").toInt(), 0) << call.toStdString();
    }
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
