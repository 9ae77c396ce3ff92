// An agent scans for invisible watermarks and asks for one through
// velmor-mcp: a PNG carrying a known block-chroma pattern is found, a clean
// image finds nothing, and addInvisibleWatermark checks its options in
// order and then answers that the TrustMark models cannot run.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <stdexcept>
#include <string_view>
#include <utility>

#include "ai/watermark_detection.h"
#include "support/dwt_dct_marks.h"
#include "support/scratch_folder.h"

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Runs scripts in a velmor-mcp process and checks the JSON they return for watermark scans and
// watermark requests. The first test builds its own input: known() supplies the bits of a listed
// pattern, marked_png() puts them into a 256 by 256 picture in a scratch folder, and one script
// scans that picture beside a blank document. The second test needs no picture file; it pastes a
// table of option expressions into scripts for one process and compares each thrown message with
// the expected text.
const velmor::KnownInvisibleWatermark& known(std::string_view id) {
    for (const velmor::KnownInvisibleWatermark& mark : velmor::known_invisible_watermarks()) {
        if (mark.id == id) {
            return mark;
        }
    }
    // There is no entry to bind the returned reference to, so an id missing from the list ends the
    // calling test with an exception instead of a dangling result.
    throw std::runtime_error("no such watermark");
}

// PNG is lossless, so the scanner gets the exact pixel values that dwt_dct_marked() produced.
QString marked_png(const velmor::test::ScratchFolder& folder) {
    const velmor::PixelBuffer pixels =
        velmor::test::dwt_dct_marked(256, 256, known("stableDiffusion2").bits, {false, false, 3, 5});
    // QImage neither copies nor owns memory handed to it, so pixels must outlive image. The row
    // length is passed because QImage otherwise expects every row to start on a 32-bit boundary,
    // which three-byte pixels meet only at some widths.
    const QImage image(pixels.data().data(), pixels.width(), pixels.height(),
                       static_cast<qsizetype>(pixels.row(0).size()), QImage::Format_RGB888);
    const QString path = QString::fromStdString((folder / "marked.png").string());
    // A fatal ASSERT compiles only in functions returning void, so a failed save is recorded here
    // and the path is still returned.
    EXPECT_TRUE(image.copy().save(path, "PNG"));
    return path;
}

TEST(McpDocumentWatermarks, TheScanFindsAKnownPatternAndNothingOnACleanImage) {
    const velmor::test::ScratchFolder folder("velmor-mcp-wm-scan");
    const QString path = marked_png(folder);
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The object literal is evaluated in order, so d.layers.length is read after both scans; the
    // value 1 expected below shows that scanning left no extra layer in the opened picture.
    const QJsonObject result = structured(connector.tool(
        1, "execute_script",
        {{"code", QStringLiteral("var d = app.open('%1'); var clean = app.newDocument(256, 256);"
                                 "velmor.setResult({marked: d.scanForWatermarks(), clean: clean.scanForWatermarks(),"
                                 "  layers: d.layers.length});")
                      .arg(path)}}));
    const QJsonObject answer = result.value("result").toObject();
    const QJsonObject marked = answer.value("marked").toObject();
    EXPECT_TRUE(marked.value("scanned").toBool()) << show(result);
    const QJsonArray matches = marked.value("matches").toArray();
    // Asserted because first() needs an entry. The exact count also rules out a second known
    // pattern being reported for the same picture.
    ASSERT_EQ(matches.size(), 1) << show(result);
    const QJsonObject match = matches.first().toObject();
    EXPECT_EQ(match.value("id").toString(), "stableDiffusion2");
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order they were
    // written in, and an added or dropped key fails the test.
    EXPECT_EQ(match.keys(), QStringList({"bits", "differingBits", "id", "name", "redBlueSwapped"}));
    EXPECT_FALSE(match.value("redBlueSwapped").toBool());
    // Comparing the whole object requires an empty marks list, not a missing one, while TrustMark
    // is unavailable.
    EXPECT_EQ(marked.value("trustmark").toObject(), QJsonObject({{"available", false}, {"marks", QJsonArray()}}));

    const QJsonArray checks = marked.value("checks").toArray();
    // The loop below starts at size() - 4, which would be negative for a shorter list.
    ASSERT_GE(checks.size(), 4);
    QStringList last;
    for (qsizetype i = checks.size() - 4; i < checks.size(); ++i) {
        last << checks[i].toObject().value("id").toString();
    }
    EXPECT_EQ(last, QStringList({"trustmarkQ", "trustmarkP", "trustmarkC", "c2paDeclared"}));
    EXPECT_TRUE(checks.last().toObject().value("declarations").isArray());
    // The expectations inside the branch are skipped if no check has this id; the flag makes that
    // case fail.
    bool found = false;
    for (const QJsonValue& value : checks) {
        const QJsonObject check = value.toObject();
        if (check.value("id").toString() == "stableDiffusion2") {
            found = true;
            EXPECT_EQ(check.value("status").toString(), "found");
            EXPECT_EQ(check.value("match").toObject().value("id").toString(), "stableDiffusion2");
        } else {
            // A check without a hit has to leave these keys out: contains() is true even for a key
            // whose value is null.
            EXPECT_FALSE(check.contains("match")) << show(check);
            EXPECT_FALSE(check.contains("mark")) << show(check);
        }
    }
    EXPECT_TRUE(found) << show(result);

    const QJsonObject clean = answer.value("clean").toObject();
    EXPECT_TRUE(clean.value("matches").toArray().isEmpty()) << show(result);
    // A scan without a hit still lists as many checks as one with a hit.
    EXPECT_EQ(clean.value("checks").toArray().size(), checks.size());
    EXPECT_EQ(answer.value("layers").toInt(), 1);
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpDocumentWatermarks, AddInvisibleWatermarkChecksItsOptionsThenNamesTheMissingModels) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString models = "The watermark models are not downloaded; call app.downloadWatermarkModels() first.";
    // The first string is JavaScript pasted between the parentheses of the call, so undefined and
    // repeat() are evaluated by the script. Strengths 0.09 and 2.01 fall just outside the range,
    // while rows with 0.1 and 2 get as far as the model message, so both ends are allowed.
    // Likewise nine characters are refused for BCH_5 and eight pass. An empty text beside an id
    // does not count as giving both.
    const std::pair<QString, QString> cases[] = {
        {"7", "addInvisibleWatermark options must be an object such as {text: \"Velmor\"}."},
        {"['Velmor']", "addInvisibleWatermark options must be an object such as {text: \"Velmor\"}."},
        {"{schema: 'bch_5'}", "addInvisibleWatermark: unknown schema bch_5."},
        {"{strength: 0.09}", "addInvisibleWatermark: strength must be between 0.1 and 2."},
        {"{strength: 2.01}", "addInvisibleWatermark: strength must be between 0.1 and 2."},
        {"{strength: NaN}", "addInvisibleWatermark: strength must be between 0.1 and 2."},
        {"{strength: '1'}", "addInvisibleWatermark: unknown option strength."},
        {"{label: 'x'}", "addInvisibleWatermark: unknown option label."},
        {"{text: 'a', id: 'g'}", "addInvisibleWatermark takes text or id, not both."},
        {"{text: 'tab\\there'}", "addInvisibleWatermark: text must be printable ASCII."},
        {"{text: 'caf\\u00e9'}", "addInvisibleWatermark: text must be printable ASCII."},
        {"{text: 'ninechars'}", "addInvisibleWatermark: BCH_5 holds at most 8 characters."},
        {"{text: 'abcdef', schema: 'BCH_SUPER'}", "addInvisibleWatermark: BCH_SUPER holds at most 5 characters."},
        {"{id: '12g4'}", "addInvisibleWatermark: id must be hexadecimal."},
        {"{id: '0x' + '1'.repeat(17)}", "addInvisibleWatermark: the id is longer than 61 bits."},
        // Past the option checks the models are what is missing.
        {"undefined", models},
        {"{text: '12345678'}", models},
        {"{text: '1234567890', schema: 'BCH_3', strength: 2}", models},
        {"{text: '', id: '0X' + 'f'.repeat(16), strength: 0.1}", models},
    };
    int id = 0;
    for (const auto& [options, message] : cases) {
        // Each row makes a new document, so no row depends on what an earlier one did to it. The
        // catch turns the error into a normal result.
        const QJsonObject result = structured(connector.tool(
            ++id, "execute_script",
            {{"code", "var d = app.newDocument(300, 300);"
                      "try { d.addInvisibleWatermark(" + options + "); velmor.setResult('no error'); }"
                      " catch (e) { velmor.setResult({message: e.message}); }"}}));
        // If nothing was thrown the result is a plain string, toObject() gives an empty object,
        // and the comparison fails with an empty message.
        const QJsonObject answer = result.value("result").toObject();
        EXPECT_EQ(answer.value("message").toString(), message) << options.toStdString() << ": " << show(result);
    }
}

}  // namespace
