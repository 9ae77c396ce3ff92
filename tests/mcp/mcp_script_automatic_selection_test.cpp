// The automatic selection members through an agent's execute_script, in a
// build without a segmentation engine: the options refused by name first,
// then the engine's reason, and the selection and layers left as they were.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <utility>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Runs small scripts through a connector process and checks how the automatic selection calls fail
// when no engine is present. A first script reads the availability flags; after that a table pairs
// call texts with expected messages, and one loop runs each pair. Every pass builds its own
// document, selection and layer, so a call can't be affected by the one before it. The script
// catches the error and reports the document's state in the same answer, which lets one reply
// prove both the message and that nothing changed.
TEST(McpScriptAutomaticSelection, OptionsAreCheckedThenTheMissingEngineRefusesAndNothingChanges) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject state = structured(connector.tool(
        1, "execute_script",
        {{"code", "var s = app.newDocument(64, 48).selection;"
                  "velmor.setResult({a: s.automaticSelectionAvailable, s: s.subjectSelectionAvailable,"
                  " m: s.objectSelectionModel});"}}));
    const QJsonObject flags = state.value("result").toObject();
    // A missing key also reads as false, so the string check on m is what shows that the script
    // really returned its object.
    EXPECT_FALSE(flags.value("a").toBool()) << show(state);
    EXPECT_FALSE(flags.value("s").toBool());
    EXPECT_EQ(flags.value("m").toString(), QStringLiteral("standard"));

    // The text stops at the opening bracket because the reason inside it is not pinned down; the
    // loop compares prefixes only.
    const QString unavailable = QStringLiteral("Automatic selection is not available in this build (");
    // The first six calls are well formed and must get as far as the engine's refusal. The others
    // each break one option and must be refused by that option's name instead, though the engine
    // is just as absent. 'intersect' appears on both sides: selectSubject takes it, objectSelect
    // with a point does not.
    const std::pair<QString, QString> cases[] = {
        {"s.selectSubject()", unavailable},
        {"s.selectSubject({operation: 'intersect', feather: 2, antialias: false, sampleAllLayers: false})",
         unavailable},
        {"s.selectBackground()", unavailable},
        {"s.objectSelect({rect: {x: 1, y: 1, width: 10, height: 10}})", unavailable},
        {"s.objectSelect({point: {x: 3.5, y: 4}, operation: 'add'})", unavailable},
        {"l.removeBackground()", unavailable},
        {"s.selectSubject({operation: 'xor'})", "Invalid selectSubject option: operation."},
        {"s.selectSubject({feather: 1001})", "Invalid selectSubject option: feather."},
        {"s.selectSubject({tolerance: 3})", "Invalid selectSubject option: tolerance."},
        {"s.selectBackground({antialias: 1})", "Invalid selectBackground option: antialias."},
        {"s.objectSelect({rect: {width: 4, height: 4}, point: {x: 1, y: 1}})",
         "Invalid objectSelect option: rect or point (exactly one)."},
        {"s.objectSelect({})", "Invalid objectSelect option: rect or point (exactly one)."},
        {"s.objectSelect()", "Invalid objectSelect option: object."},
        {"s.objectSelect({point: {x: 1, y: 1}, operation: 'intersect'})",
         "Invalid objectSelect option: operation."},
        {"s.objectSelect({point: {x: 30000.5, y: 1}})", "Invalid objectSelect option: x."},
        {"s.objectSelect({point: {x: 1}})", "Invalid objectSelect option: y."},
        {"s.objectSelect({rect: {x: 0, y: 0, w: 3}})", "Invalid objectSelect option: w."},
        {"l.removeBackground({sampleAllLayers: 'yes'})", "Invalid removeBackground option: sampleAllLayers."},
        {"l.removeBackground({feather: 1})", "Invalid removeBackground option: feather."},
    };
    // Id 1 went to the flags request, and the increment comes first, so the table starts at 2.
    int id = 1;
    for (const auto& [call, message] : cases) {
        // m starts as 'no error', so a call that returns without throwing fails the message check
        // instead of passing unnoticed.
        const QJsonObject result = structured(connector.tool(
            ++id, "execute_script",
            {{"code", "var d = app.newDocument(64, 48), s = d.selection, l = d.addLayer('Ink');"
                      "s.selectRect(2, 2, 8, 8); var m = 'no error';"
                      "try { " + call + "; } catch (e) { m = e.message; }"
                      "velmor.setResult({message: m, bounds: s.bounds, layers: d.layers.length,"
                      " mask: l.getLayerMask() !== null});"}}));
        const QJsonObject answer = result.value("result").toObject();
        EXPECT_TRUE(answer.value("message").toString().startsWith(message))
            << call.toStdString() << ": " << show(result);
        const QJsonObject bounds = answer.value("bounds").toObject();
        EXPECT_EQ(bounds.value("x").toInt(), 2) << call.toStdString();
        EXPECT_EQ(bounds.value("width").toInt(), 8) << call.toStdString();
        // Two layers are the new document's own and 'Ink'. A missing answer would read as 0 here,
        // which also guards the mask check below, where a missing key would pass as false.
        EXPECT_EQ(answer.value("layers").toInt(), 2) << call.toStdString();
        EXPECT_FALSE(answer.value("mask").toBool()) << call.toStdString();
    }
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
