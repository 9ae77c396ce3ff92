// An agent lists the images of a PDF and opens chosen ones through velmor-mcp:
// the listing agrees with pdfimages -list, numbers [3, 1] open the third image
// and then the first as modified documents with their titles and pixels
// (against pdfimages' own output), and refusals name the file and the reason.
// Opening the PDF itself still answers that this build cannot.

#include "support/pdf_fixtures.h"
#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::run_command;
using velmor::test::ScratchFolder;
using velmor::test::shell_quoted;
using velmor::test::show;
using velmor::test::structured;

// Builds a PDF with three images, asks a velmor-mcp child about it through scripts, and holds the
// answers against what pdfimages says of the same file. The scripts go through run_script, which
// returns the object a script set as its result, with request ids from one counter in the test.
// Calls meant to throw are wrapped by caught(), so their message comes back as data. All steps
// share one child: the two documents opened halfway are the ones the last count expects.
QJsonObject run_script(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// Makes a JavaScript string literal for use in script text; paths in commands go through
// shell_quoted instead.
QString quoted(const std::filesystem::path& path) { return "'" + QString::fromStdString(path.string()) + "'"; }

// A call that succeeds against expectation answers ok without an error field, so the caller
// compares an empty string with the expected message and fails.
QString caught(const QString& call) {
    return QStringLiteral("try { %1; velmor.setResult({ok: true}); }"
                          " catch (e) { velmor.setResult({error: e.message}); }")
        .arg(call);
}

TEST(McpPdfImages, AnAgentListsAndOpensTheImagesOfAPdf) {
    ScratchFolder folder("velmor-mcp-pdf-images");
    // A fatal failure inside a helper only returns from that helper; the wrapper is what stops
    // this test when the PDF could not be written.
    ASSERT_NO_FATAL_FAILURE(velmor::test::write_three_image_pdf(folder.path, "three"));
    const auto pdf = folder / "three.pdf";
    ASSERT_EQ(run_command("/usr/bin/pdfimages -all " + shell_quoted(pdf) + " " + shell_quoted(folder / "out")).status,
              0);
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;

    // The keys are taken inside the script because Object.keys keeps the order of the properties,
    // which a QJsonObject does not.
    const QJsonObject listed = run_script(
        connector, id++,
        QStringLiteral("var list = app.pdfImages(%1); velmor.setResult({list: list, keys: Object.keys(list[1])});")
            .arg(quoted(pdf)));
    EXPECT_EQ(listed.value("keys").toArray(),
              (QJsonArray{"number", "page", "width", "height", "type", "hasMask"}));
    const QJsonArray list = listed.value("list").toArray();
    ASSERT_EQ(list.size(), 3);
    // Whole objects are compared, so a missing or an additional property fails too. Numbers start
    // at 1, and the mask of image 2 is a flag on it, not an entry of its own.
    const QJsonObject expected[] = {
        {{"number", 1}, {"page", 1}, {"width", 24}, {"height", 16}, {"type", "jpeg"}, {"hasMask", false}},
        {{"number", 2}, {"page", 1}, {"width", 24}, {"height", 16}, {"type", "jpeg"}, {"hasMask", true}},
        {{"number", 3}, {"page", 1}, {"width", 8}, {"height", 4}, {"type", "png"}, {"hasMask", false}},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].toObject(), expected[i]) << i;
    }
    const std::string poppler = run_command("/usr/bin/pdfimages -list " + shell_quoted(pdf)).text;
    // The column spacing must match what pdfimages prints. Images 1 and 2 share size and type, so
    // finding this row does not tell them apart; the third, png in the app's list, is called image
    // here.
    EXPECT_NE(poppler.find("   24    16  rgb     3   8  jpeg"), std::string::npos) << poppler;
    EXPECT_NE(poppler.find("    8     4  rgb     3   8  image"), std::string::npos) << poppler;

    // Documents come back in the order asked for, not the order in the PDF, so docs[0] is image 3
    // and raw holds 8 by 4 pixels of 4 bytes, 128 values.
    const QJsonObject opened = run_script(
        connector, id++,
        QStringLiteral("var docs = app.openPdfImages(%1, [3, 1]); var raw = docs[0].layers[0].getPixels();"
                       "velmor.setResult({names: docs.map(function (d) { return d.name; }),"
                       " modified: docs.map(function (d) { return d.modified; }),"
                       " sizes: docs.map(function (d) { return d.width + 'x' + d.height; }),"
                       " raw: Array.from(new Uint8Array(raw.data)), count: app.documents.length,"
                       " active: app.activeDocument.name});")
            .arg(quoted(pdf)));
    EXPECT_EQ(opened.value("names").toArray(), (QJsonArray{"three-3", "three-1"}));
    EXPECT_EQ(opened.value("modified").toArray(), (QJsonArray{true, true}));
    EXPECT_EQ(opened.value("sizes").toArray(), (QJsonArray{"8x4", "24x16"}));
    EXPECT_EQ(opened.value("count").toInt(), 2);
    EXPECT_EQ(opened.value("active").toString(), QStringLiteral("three-3"));
    // pdfimages counts from 0 and gives the mask of image 2 a number of its own: 000, 001, 002 for
    // the mask, then 003 for the app's image 3.
    const velmor::test::Rgba raw = velmor::test::magick_rgba(folder / "out-003.png");
    const QJsonArray ours = opened.value("raw").toArray();
    // The lengths must agree before the loop, which indexes both arrays with one counter.
    ASSERT_EQ(ours.size(), static_cast<qsizetype>(raw.pixels.size()));
    for (qsizetype i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(ours[i].toInt(), raw.pixels[static_cast<std::size_t>(i)]) << "byte " << i;
    }

    // The refusals show the path with native separators, so the expected text is built the same
    // way.
    const QString shown = QDir::toNativeSeparators(QString::fromStdString(pdf.string()));
    struct Refusal {
        QString call;
        QString error;
    };
    ASSERT_EQ(run_command("/usr/bin/qpdf --encrypt secret secret 256 -- " + shell_quoted(pdf) + " " +
                          shell_quoted(folder / "locked.pdf"))
                  .status,
              0);
    const QString locked = QDir::toNativeSeparators(QString::fromStdString((folder / "locked.pdf").string()));
    // Image 4 is one past the last. The locked copy is tried by listing and by opening without
    // numbers, and both must give the same reason. The plain PDF is refused by app.open although
    // its images opened above.
    const Refusal refusals[] = {
        {QStringLiteral("app.openPdfImages(%1, [4])").arg(quoted(pdf)),
         QStringLiteral("Could not open %1: The PDF has no image 4.").arg(shown)},
        {QStringLiteral("app.pdfImages(%1)").arg(quoted(folder / "locked.pdf")),
         QStringLiteral("Could not open %1: This PDF is password protected.").arg(locked)},
        {QStringLiteral("app.openPdfImages(%1)").arg(quoted(folder / "locked.pdf")),
         QStringLiteral("Could not open %1: This PDF is password protected.").arg(locked)},
        {QStringLiteral("app.open(%1)").arg(quoted(pdf)),
         QStringLiteral("Could not open %1: This build of Velmor cannot open PDF files.").arg(shown)},
    };
    for (const Refusal& refusal : refusals) {
        const QJsonObject result = run_script(connector, id++, caught(refusal.call));
        EXPECT_EQ(result.value("error").toString(), refusal.error) << refusal.call.toStdString();
    }
    // Nothing half-made stayed open.
    EXPECT_EQ(run_script(connector, id++, QStringLiteral("velmor.setResult({count: app.documents.length});"))
                  .value("count")
                  .toInt(),
              2);
}

}  // namespace
