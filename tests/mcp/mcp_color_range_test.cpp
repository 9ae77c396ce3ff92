// An agent selects by colour through velmor-mcp: fixed ranges and sampled
// colours of the composite or the active layer, combined with the current
// selection, and each bad option refused with its name.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// A 60 × 40 document in three bands (red, green, blue, 20 px each) and a
// function answering how many pixels of each band are selected.
constexpr const char* kBands = R"(
var d = app.newDocument(60, 40);
var px = new Uint8Array(60 * 40 * 4);
for (var y = 0; y < 40; ++y) for (var x = 0; x < 60; ++x) {
  var i = (y * 60 + x) * 4, band = Math.floor(x / 20);
  px[i] = band == 0 ? 255 : 0; px[i + 1] = band == 1 ? 200 : 0; px[i + 2] = band == 2 ? 255 : 0; px[i + 3] = 255;
}
d.layers[0].setPixels({x: 0, y: 0, width: 60, height: 40, data: px.buffer});
function bands() {
  var m = d.selection.getMask({x: 0, y: 0, width: 60, height: 40});
  if (!m) return [0, 0, 0];
  var b = new Uint8Array(m.data), out = [0, 0, 0];
  for (var y = 0; y < 40; ++y) for (var x = 0; x < 60; ++x) if (b[y * 60 + x] >= 128) out[Math.floor(x / 20)]++;
  return out;
}
)";

// Each call builds the banded document anew and defines bands() again, so a case never inherits
// the selection of the one before. A test that has to come back to the same document must call the
// tool directly.
QJsonObject run(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", QString(kBands) + code}});
    return structured(reply);
}

TEST(McpColorRange, RangesAndColoursSelectTheirBandsAndCombineWithTheSelection) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    struct Case {
        const char* what;
        const char* code;
        QJsonArray bands;  // pixels selected in the red, green and blue band
    };
    // A whole band is 20 × 40 = 800 pixels. The rectangle from x = 10, 30 wide, covers ten red
    // columns, so intersecting with reds leaves 10 × 40 = 400. The one from x = 45, 5 wide, lies
    // in the blue band and adds 200 to the 800 greens. '#00c800' is exactly the green band's 0,
    // 200, 0, which is why fuzziness 0 still finds it, and 'blue' takes away the same colour that
    // '#0000ff' added.
    const Case cases[] = {
        {"reds", "d.selection.selectColorRange({range: 'reds'});", {800, 0, 0}},
        {"blues of the active layer", "d.selection.selectColorRange({range: 'blues', sampleAllLayers: false});",
         {0, 0, 800}},
        {"a sampled colour", "d.selection.selectColorRange({colors: ['#00c800'], fuzziness: 0});", {0, 800, 0}},
        {"two colours less one", "d.selection.selectColorRange({colors: ['red', '#0000ff'], subtractColors: ['blue']});",
         {800, 0, 0}},
        {"inverted", "d.selection.selectColorRange({range: 'reds', invert: true});", {0, 800, 800}},
        {"intersected with a rectangle",
         "d.selection.selectRect(10, 0, 30, 40); d.selection.selectColorRange({range: 'reds', operation: 'intersect'});",
         {400, 0, 0}},
        {"added to a rectangle",
         "d.selection.selectRect(45, 0, 5, 40); d.selection.selectColorRange({range: 'greens', operation: 'add'});",
         {0, 800, 200}},
        {"subtracted from everything",
         "d.selection.selectAll(); d.selection.selectColorRange({range: 'blues', operation: 'subtract'});",
         {800, 800, 0}},
        {"subtracted from nothing", "d.selection.selectColorRange({range: 'reds', operation: 'subtract'});", {0, 0, 0}},
    };
    int id = 0;
    for (const Case& c : cases) {
        // The case's code runs first and bands() then counts in the same script, while `d` still
        // names the document it changed.
        const QJsonObject result = run(connector, ++id, QString(c.code) + "velmor.setResult(bands());");
        EXPECT_EQ(result.value("result").toArray(), c.bands) << c.what << ": " << show(result);
    }

    // The run's undo step holds the change: undoing the run gives back the
    // selection it started with.
    const QJsonObject changed = run(connector, ++id,
                                    "d.selection.selectRect(0, 0, 10, 40); velmor.setResult(d.id);");
    // The id carries the document over to the next two scripts. They go to the tool without
    // kBands, since that setup would make another document and leave this one behind.
    const QString document = changed.value("result").toString();
    const QJsonObject after = structured(connector.tool(
        ++id, "execute_script",
        {{"code", "var d = app.documents.filter(function (x) { return x.id == '" + document + "'; })[0];"
                  "d.selection.selectColorRange({range: 'greens'});"
                  "var m = d.selection.getMask({x: 0, y: 0, width: 60, height: 40}), b = new Uint8Array(m.data);"
                  "velmor.setResult([b[0], b[30]]);"}}));
    // Sample 0 is the first pixel of the red band, inside the old rectangle, and sample 30 lies in
    // the green band of the same row. With no operation given the new range replaces the
    // selection, so the first drops to 0.
    EXPECT_EQ(after.value("result").toArray(), QJsonArray({0, 255})) << show(after);
    // This undo has to come straight after the script that selected the greens: one step back must
    // undo that run alone and leave the rectangle, which an earlier run selected.
    const QJsonObject undone = structured(connector.tool(
        ++id, "execute_script",
        {{"code", "var d = app.documents.filter(function (x) { return x.id == '" + document + "'; })[0];"
                  "var ok = d.undo();"
                  "var m = d.selection.getMask({x: 0, y: 0, width: 60, height: 40}), b = new Uint8Array(m.data);"
                  "velmor.setResult([ok, b[0], b[30]]);"}}));
    EXPECT_EQ(undone.value("result").toArray(), QJsonArray({true, 255, 0})) << show(undone);
}

TEST(McpColorRange, BadOptionsAndTargetsAreRefusedWithTheirNames) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Builds 33 different colours, '#000010' to '#000042', one more than the limit of 32. Counting
    // from 10 keeps two digits at the end, so each is a valid colour and the count is the one
    // thing left to refuse.
    QString many = "[";
    for (int i = 0; i < 33; ++i) {
        many += QString(i ? ", " : "") + "'#0000" + QString::number(10 + i) + "'";
    }
    many += "]";
    // Most rows pair a valid range with one bad option, so the message can come from that option
    // alone. Names are matched with their case, 'Reds' and 'Add' being refused, and an unknown key
    // is refused too. The empty object shows that the range defaults to "sampled", which needs a
    // colour to add; one to subtract does not count.
    const std::pair<QString, QString> cases[] = {
        {"{range: 'pinks'}", "Invalid selectColorRange option: range."},
        {"{range: 'Reds'}", "Invalid selectColorRange option: range."},
        {"{colors: '#ff0000'}", "Invalid selectColorRange option: colors."},
        {"{colors: ['not a colour']}", "Invalid selectColorRange option: colors."},
        {"{range: 'reds', subtractColors: [7]}", "Invalid selectColorRange option: subtractColors."},
        {"{colors: " + many + "}", "Invalid selectColorRange option: colors (at most 32 with subtractColors)."},
        {"{}", "Invalid selectColorRange option: colors (range \"sampled\" needs at least one)."},
        {"{subtractColors: ['red']}", "Invalid selectColorRange option: colors (range \"sampled\" needs at least one)."},
        {"{range: 'reds', fuzziness: 2.5}", "Invalid selectColorRange option: fuzziness."},
        {"{range: 'reds', fuzziness: 201}", "Invalid selectColorRange option: fuzziness."},
        {"{range: 'reds', operation: 'Add'}", "Invalid selectColorRange option: operation."},
        {"{range: 'reds', invert: 'yes'}", "Invalid selectColorRange option: invert."},
        {"{range: 'reds', tolerance: 3}", "Invalid selectColorRange option: tolerance."},
        {"7", "Invalid selectColorRange option: object."},
    };
    int id = 0;
    for (const auto& [options, message] : cases) {
        // The 5 × 5 rectangle gives the refused call a selection to damage. Should the call go
        // through, the result is an empty string, which reads below as an empty object, and both
        // checks fail.
        const QJsonObject result = run(connector, ++id,
                                       "d.selection.selectRect(0, 0, 5, 5);"
                                       "try { d.selection.selectColorRange(" + options + "); velmor.setResult('');"
                                       "} catch (e) { velmor.setResult({message: e.message, bands: bands()}); }");
        const QJsonObject answer = result.value("result").toObject();
        EXPECT_EQ(answer.value("message").toString(), message) << options.toStdString() << ": " << show(result);
        // 5 × 5 = 25 pixels, all in the red band: the rectangle as it was before the refused call.
        EXPECT_EQ(answer.value("bands").toArray(), QJsonArray({25, 0, 0})) << "the selection changed: " << show(result);
    }

    // The options are valid this time, so what is refused is the target: with its layer removed,
    // the document has no active layer to sample.
    const QJsonObject empty = run(connector, ++id,
                                  "d.layers[0].remove();"
                                  "try { d.selection.selectColorRange({range: 'reds', sampleAllLayers: false});"
                                  " velmor.setResult(''); } catch (e) { velmor.setResult(e.message); }");
    EXPECT_EQ(empty.value("result").toString(), "sampleAllLayers false needs an active layer.") << show(empty);
}

}  // namespace
