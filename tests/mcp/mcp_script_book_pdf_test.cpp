// An agent turns a book scan folder into a PDF through velmor-mcp: the scans
// are ImageMagick's, the manifest is written here as a file of its own, and
// the PDF is read back with poppler's pdfinfo, pdfimages and pdftotext.

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <string>

namespace {

using velmor::test::call_error;
using velmor::test::Connector;
using velmor::test::run_command;
using velmor::test::script_result;
using velmor::test::shell_quoted;

// Drives app.buildBookPdf from scripts and judges the PDFs with outside tools, so the writer is
// not checked by its own reader. make_book lays out a folder of scans plus book.json, the tests
// pass its path to a connector, and output_of runs the command line tools whose text is then
// compared. Each test has its own temporary folder and connector, and request ids count up within
// a connector. Paths enter the scripts through js, which only adds single quotes and escapes
// nothing, so the text must hold no quote or backslash.
QString js(const QString& text) { return "'" + text + "'"; }

// Error output is merged into the text so that a failing tool's own message shows up in the test
// log. A failure is recorded but does not stop the test, and the caller still gets whatever was
// printed.
std::string output_of(const std::string& command) {
    const velmor::test::CommandOutput result = run_command(command + " 2>&1");
    EXPECT_EQ(result.status, 0) << command << ": " << result.text;
    return result.text;
}

// "page width x height color bpc enc" for every image of `pdfimages -list`.
QStringList poppler_images(const QString& pdf) {
    QStringList rows;
    const QStringList lines =
        QString::fromStdString(output_of("/usr/bin/pdfimages -list " + shell_quoted(pdf.toStdString())))
            .split('\n', Qt::SkipEmptyParts);
    // The first two lines are the column titles and a dashed rule.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // Columns are padded with runs of spaces, so they are collapsed before splitting. A row
        // such as "1 0 image 300 400 rgb 3 8 image" gives "1 300x400 rgb 8 image"; the image
        // number, type and component count are dropped. Index 8 is the last one used, hence the
        // size check.
        const QStringList c = lines[i].simplified().split(' ');
        if (c.size() > 8) {
            rows << c[0] + " " + c[3] + "x" + c[4] + " " + c[5] + " " + c[7] + " " + c[8];
        }
    }
    return rows;
}

// Two one-page scans of 3 x 4 inches at 100 ppi and a two-page spread.
QString make_book(const QString& root) {
    const QString folder = root + "/book";
    QDir().mkpath(folder + "/scans");
    for (const char* name : {"page-0001", "page-0002"}) {
        // The blue rectangle fills the page box given in the manifest: centre 170,220 with size
        // 300 x 400 spans 20 to 320 across and 20 to 420 down. The white rim lies outside the
        // page.
        output_of("/usr/bin/convert -size 340x440 xc:white -fill '#3050a0' -draw 'rectangle 20,20 320,420' " +
                  shell_quoted((folder + "/scans/" + name + ".png").toStdString()));
    }
    // A single flat colour could otherwise be stored as a palette image; TrueColor keeps the scan
    // RGB.
    output_of("/usr/bin/convert -size 640x440 xc:'#e0d8c0' -type TrueColor " +
              shell_quoted((folder + "/scans/spread-0003.png").toStdString()));
    // Boxes are given by centre and size in scan pixels, not by a corner.
    const auto box = [](double cx, double cy, double w, double h) {
        return QJsonObject{{"cx", cx}, {"cy", cy}, {"w", w}, {"h", h}, {"angle", 0}};
    };
    // The book is one-page by default and only the third scan overrides that, so three scans make
    // 1 + 1 + 2 = 4 pages. The spread's box is 600 x 400, which halves into two pages of 300 x 400
    // like the others.
    const QJsonObject manifest{
        {"format", "velmor-book-scan"},
        {"version", 1},
        {"title", "Script Book"},
        {"mode", "one-page"},
        {"scans",
         QJsonArray{QJsonObject{{"file", "scans/page-0001.png"}, {"dpi", 100}, {"spread", box(170, 220, 300, 400)}},
                    QJsonObject{{"file", "scans/page-0002.png"}, {"dpi", 100}, {"spread", box(170, 220, 300, 400)}},
                    QJsonObject{{"file", "scans/spread-0003.png"},
                                {"dpi", 100},
                                {"pagesPerScan", "two-pages"},
                                {"spread", box(320, 220, 600, 400)}}}},
        {"output", QJsonObject{{"quality", "lossless"}}}};
    // The file is closed when this function returns, so the manifest is fully written before a
    // script opens the folder.
    QFile file(folder + "/book.json");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(manifest).toJson());
    return folder;
}

TEST(McpScriptBookPdf, ABookFolderBecomesAPdfWithTheCallsOptions) {
    QTemporaryDir root;
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    const QString folder = make_book(root.path());
    const QString pdf = root.path() + "/book.pdf";

    EXPECT_EQ(script_result(connector, id++,
                            QStringLiteral("velmor.setResult(app.buildBookPdf(%1, %2));").arg(js(folder), js(pdf)))
                  .toInt(),
              4);
    const std::string info = output_of("/usr/bin/pdfinfo " + shell_quoted(pdf.toStdString()));
    EXPECT_NE(info.find("Pages:           4\n"), std::string::npos) << info;
    // 300 x 400 pixels at 100 ppi are 3 x 4 inches, and at 72 points to the inch that is 216 x
    // 288.
    EXPECT_NE(info.find("Page size:       216 x 288 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Script Book"), std::string::npos) << info;
    EXPECT_EQ(poppler_images(pdf), (QStringList{"1 300x400 rgb 8 image", "2 300x400 rgb 8 image",
                                                "3 300x400 rgb 8 image", "4 300x400 rgb 8 image"}));

    // Options apply to this call only: black and white at 50 ppi, a custom size.
    const QString small = root.path() + "/small.pdf";
    // The threshold of 300.7 is neither whole nor within 8 bits, yet the call must still succeed
    // and return all four pages.
    EXPECT_EQ(script_result(connector, id++,
                            QStringLiteral("velmor.setResult(app.buildBookPdf(%1, %2, {mode: 'bw', dpi: 50, "
                                           "pageSize: [4, 5], title: 'Other', threshold: 300.7}));")
                                .arg(js(folder), js(small)))
                  .toInt(),
              4);
    // The image follows the custom page size: 4 x 5 inches at 50 ppi are 200 x 250 pixels, and the
    // page itself is 288 x 360 points.
    EXPECT_EQ(poppler_images(small).first(), "1 200x250 gray 1 image");
    EXPECT_NE(output_of("/usr/bin/pdfinfo " + shell_quoted(small.toStdString())).find("Page size:       288 x 360 pts"),
              std::string::npos);
    // Reading the manifest back shows that the call's mode was not saved into the book.
    QFile manifest(folder + "/book.json");
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_FALSE(manifest.readAll().contains("\"bw\""));
}

TEST(McpScriptBookPdf, RefusalsNameWhatIsWrong) {
    QTemporaryDir root;
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    const QString folder = make_book(root.path());
    const QString pdf = root.path() + "/never.pdf";
    // The id is captured by reference, so each refusal goes out as a new request on the same
    // connector.
    const auto call = [&](const QString& arguments) {
        return call_error(connector, id++, QStringLiteral("app.buildBookPdf(%1)").arg(arguments));
    };
    const QString both = js(folder) + ", " + js(pdf);
    EXPECT_EQ(call("'  ', " + js(pdf)), "buildBookPdf needs a book scan folder and an output path.");
    // The root folder exists but the manifest sits one level down in book, so this tests a real
    // folder that is not a book.
    EXPECT_EQ(call(js(root.path()) + ", " + js(pdf)),
              "buildBookPdf could not open " + root.path() + ": This folder does not hold a Velmor book scan.");
    EXPECT_EQ(call(both + ", {mode: 'BW'}"), "buildBookPdf mode must be \"color\", \"gray\" or \"bw\".");
    EXPECT_EQ(call(both + ", {imageQuality: 'best'}"),
              "buildBookPdf imageQuality must be \"lossless\", \"high\", \"medium\", or \"low\".");
    // 'cover' is a word the message itself lists, yet it is refused for this book, whose manifest
    // has no cover entry. The arrays fail for a missing height and for a zero one.
    for (const char* size : {"'cover'", "null", "[4]", "[4, 0]", "'A4'"}) {
        EXPECT_EQ(call(both + ", {pageSize: " + size + "}"),
                  "buildBookPdf pageSize must be \"median\", \"largest\", \"cover\" or [width, height] in inches.")
            << size;
    }
    EXPECT_EQ(call(both + ", {searchable: true, ocrEngine: 'nothing-here'}"),
              "buildBookPdf cannot make the PDF searchable: There is no text recognition engine named "
              "\"nothing-here\".");
    // 1e300 is a positive, finite number, so it passes the option check and fails only during
    // export, which is why the message starts differently.
    const QString huge = call(both + ", {pageSize: [1e300, 5]}");
    EXPECT_TRUE(huge.startsWith("Could not export " + pdf + ": Page 1 is too large to export: ")) << huge.toStdString();
    // All calls so far shared this output path, so one check covers them together.
    EXPECT_FALSE(QFile::exists(pdf));
    // This has to come last because it damages the folder the earlier calls rely on. The manifest
    // still lists the scan, so the book opens and the export is what fails.
    QFile::remove(folder + "/scans/page-0002.png");
    EXPECT_EQ(call(both), "Could not export " + pdf + ": A scan of this book could not be read.");
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(McpScriptBookPdf, SearchableBooksCarryTheRecognizedText) {
    QTemporaryDir root;
    // The recognized phrase is fixed when the connector is created, so the result does not depend
    // on what the plain coloured scans show.
    Connector connector({}, {{"VELMOR_FAKE_OCR", "20,30,200,40=Recognized in velmor"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString folder = make_book(root.path());
    const QString pdf = root.path() + "/searchable.pdf";
    EXPECT_EQ(
        script_result(connector, 1,
                      QStringLiteral("velmor.setResult(app.buildBookPdf(%1, %2, {searchable: true, mode: 'gray'}));")
                          .arg(js(folder), js(pdf)))
            .toInt(),
        4);
    // The closing dash makes pdftotext write to standard output instead of a file.
    const QString text =
        QString::fromStdString(output_of("/usr/bin/pdftotext " + shell_quoted(pdf.toStdString()) + " -"));
    // One hit for each of the four pages, so both halves of the spread must carry the text.
    EXPECT_EQ(text.count("Recognized in velmor"), 4) << text.toStdString();
    // No dpi is passed here, so the pages keep the 300 x 400 pixels of the scans; only the colour
    // changes to gray.
    EXPECT_EQ(poppler_images(pdf).first(), "1 300x400 gray 8 image");
}

}  // namespace
