// An agent asks through velmor-mcp which installed face draws a line of text:
// the composite and a layer ranked with the drawing face first, the families
// filter, and each bad option refused with its name and nothing changed.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <utility>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// "Hamburgefonts" in 48 px Liberation Serif on a white page.
constexpr const char* kLine = R"(
var d = app.newDocument(600, 160);
var t = d.addTextLayer('Hamburgefonts', {font: 'Liberation Serif', size: 48, color: '#000000', x: 40, y: 50});
var area = {x: 20, y: 30, width: 560, height: 100};
)";

// Puts kLine before each piece of code, so every call makes a new document and the code can use d,
// t and area without depending on an earlier call.
QJsonObject run(Connector& connector, int id, const QString& code) {
    return structured(connector.tool(id, "execute_script", {{"code", QString(kLine) + code}}));
}

// The same text is searched twice: in an area of the composite, and on the text layer alone with a
// short family list. Liberation Serif drew the line, so it must come first in both.
TEST(McpFontMatching, TheDrawingFaceRanksFirstOnTheCompositeAndTheLayer) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject result = run(connector, 1,
                                   "var all = d.findMatchingFonts('Hamburgefonts', {rect: area});"
                                   "var own = t.findMatchingFonts('Hamburgefonts', {count: 3,"
                                   "  families: ['  liberation SERIF ', 'Liberation Sans', 'DejaVu Sans']});"
                                   "velmor.setResult({all: all, own: own, layers: d.layers.length});");
    const QJsonObject answer = result.value("result").toObject();
    const QJsonObject all = answer.value("all").toObject();
    const QJsonArray matches = all.value("matches").toArray();
    // The call gives no count, so 20 is the default number of matches.
    ASSERT_EQ(matches.size(), 20) << show(result);
    const QJsonObject first = matches.first().toObject();
    EXPECT_EQ(first.value("family").toString(), "Liberation Serif") << show(result);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical; a field added to
    // a match makes this fail.
    EXPECT_EQ(first.keys(), QStringList({"difference", "family", "pixelSize", "size", "style", "tracking"}));
    // The drawing was 48 px; the size is in points at the document's resolution.
    EXPECT_NEAR(first.value("pixelSize").toInt(), 48, 3) << show(result);
    EXPECT_GT(first.value("size").toDouble(), 0.0);
    const double difference = first.value("difference").toDouble();
    // Multiplying by 10000, rounding and dividing back changes nothing when the value has at most
    // four decimals: 0.0123 stays as it is, while 0.01234 would become 0.0123.
    EXPECT_DOUBLE_EQ(difference, std::round(difference * 10000.0) / 10000.0);
    EXPECT_GT(all.value("fontsTried").toInt(), 20);
    EXPECT_GE(all.value("fontsSkipped").toInt(), 0);
    // A smaller difference is a better match, and neighbours may tie.
    for (int i = 1; i < matches.size(); ++i) {
        EXPECT_LE(matches[i - 1].toObject().value("difference").toDouble(),
                  matches[i].toObject().value("difference").toDouble());
    }

    // Only the three families' faces are tried, whatever their case and spaces.
    const QJsonObject own = answer.value("own").toObject();
    const QJsonArray three = own.value("matches").toArray();
    ASSERT_EQ(three.size(), 3) << show(result);
    EXPECT_EQ(three.first().toObject().value("family").toString(), "Liberation Serif");
    for (const QJsonValue& match : three) {
        const QString family = match.toObject().value("family").toString();
        EXPECT_TRUE(family == "Liberation Serif" || family == "Liberation Sans" || family == "DejaVu Sans")
            << family.toStdString();
    }
    // The smaller number shows that the filter cuts down the faces compared, not just the ones
    // returned.
    EXPECT_LT(own.value("fontsTried").toInt(), all.value("fontsTried").toInt());
    // The new document's first layer and the text layer; neither search may leave a layer behind.
    EXPECT_EQ(answer.value("layers").toInt(), 2);
}

// Compares whole messages, so the wording and the option named are both fixed here.
TEST(McpFontMatching, BadOptionsAndEmptySourcesAreRefused) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // count is refused at 0, at 201 and for the fraction 2.5. An unknown rect key is refused by
    // its own name, w, but a rect with no height is not reported as a bad option: it ends as an
    // area with nothing in it. The 10 x 10 corner is blank page, since the text is placed at x 40,
    // y 50.
    const std::pair<QString, QString> cases[] = {
        {"d.findMatchingFonts('Ham', {count: 0})", "Invalid findMatchingFonts option: count."},
        {"d.findMatchingFonts('Ham', {count: 201})", "Invalid findMatchingFonts option: count."},
        {"d.findMatchingFonts('Ham', {count: 2.5})", "Invalid findMatchingFonts option: count."},
        {"d.findMatchingFonts('Ham', {families: 'Liberation Serif'})",
         "Invalid findMatchingFonts option: families (an array of family names)."},
        {"d.findMatchingFonts('Ham', {families: ['Liberation Serif', 7]})",
         "Invalid findMatchingFonts option: families (an array of family names)."},
        {"d.findMatchingFonts('Ham', {rect: {x: 0, y: 0, w: 5, height: 5}})",
         "Invalid findMatchingFonts option: w."},
        {"d.findMatchingFonts('Ham', {rect: {x: 40000, y: 0, width: 5, height: 5}})",
         "Invalid findMatchingFonts option: x."},
        {"d.findMatchingFonts('Ham', {size: 3})", "Invalid findMatchingFonts option: size."},
        {"d.findMatchingFonts('Ham', 7)", "Invalid findMatchingFonts option: object."},
        {"d.findMatchingFonts('Ham', {rect: {x: 0, y: 0, width: 50}})",
         "There is nothing in that area to read text from."},
        {"d.findMatchingFonts('   ', {rect: area})", "Type the text the selection shows."},
        {"d.findMatchingFonts('Ham', {rect: {x: 0, y: 0, width: 10, height: 10}})",
         "The selection holds no text to compare: select one line of text."},
        {"d.addLayer('Empty').findMatchingFonts('Ham')",
         "The layer has nothing visible to read text from."},
    };
    int id = 0;
    for (const auto& [call, message] : cases) {
        const QJsonObject result =
            run(connector, ++id,
                "try { " + call + "; velmor.setResult('no error'); }"
                " catch (e) { velmor.setResult({message: e.message}); }");
        // When nothing is thrown the result is the string 'no error', which toObject turns into an
        // empty object, so the message comes out empty and the comparison fails.
        const QJsonObject answer = result.value("result").toObject();
        EXPECT_EQ(answer.value("message").toString(), message) << call.toStdString() << ": " << show(result);
    }
}

}  // namespace
