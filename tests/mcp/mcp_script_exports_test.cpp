// An agent writes files from scripts through velmor-mcp: two documents into
// one PDF (read back with poppler's pdfinfo and pdfimages), the artboards of a
// document each into its own PNG, JPEG or TIFF file (read with ImageMagick's
// identify), and the images of a PDF that ghostscript wrote listed and opened.

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <string>

namespace {

using velmor::test::call_error;
using velmor::test::Connector;
using velmor::test::run_command;
using velmor::test::script_result;
using velmor::test::shell_quoted;
using velmor::test::show;

// Adds quotes and nothing else: a quote, backslash or line break in the text is not escaped and
// would change the script it is put into.
QString js(const QString& text) { return "'" + text + "'"; }

// Error output is merged into the text, so a failing tool's own words show in the message. A
// non-zero status is recorded with EXPECT_EQ, since the ASSERT macros cannot be used in a function
// that returns a value; the caller then goes on with whatever was printed.
std::string output_of(const std::string& command) {
    const velmor::test::CommandOutput result = run_command(command + " 2>&1");
    EXPECT_EQ(result.status, 0) << command << ": " << result.text;
    return result.text;
}

// The "width height enc" columns of `pdfimages -list`, one line per image.
QStringList poppler_images(const QString& pdf) {
    QStringList rows;
    const QStringList lines =
        QString::fromStdString(output_of("/usr/bin/pdfimages -list " + shell_quoted(pdf.toStdString())))
            .split('\n', Qt::SkipEmptyParts);
    // The first two lines are the column names and a rule of dashes.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList columns = lines[i].simplified().split(' ');
        // Column 8 is the last one read, so a row needs at least nine. A row starting "1 0 image
        // 20 50 rgb 3 8 image" gives "1 20x50 image". The encoding reads "jpeg" for JPEG data and
        // "image" for pixels stored without an image codec.
        if (columns.size() > 8) {
            rows << columns[0] + " " + columns[3] + "x" + columns[4] + " " + columns[8];
        }
    }
    return rows;
}

// GoogleTest builds a new fixture for each test, so each has its own connector, output folder and
// call numbers. Members are destroyed in reverse order: the connector goes before the folder its
// scripts write to.
class McpScriptExports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(connector.started());
        connector.initialize();
    }
    QTemporaryDir folder;
    Connector connector;
    int id = 1;
};

// The lines naming PDF of the connector's preference file, under its temporary settings folder.
QStringList pdf_preferences(const Connector& connector) {
    const QStringList folders = QDir(connector.home().temporary()).entryList({"velmor-mcp-*"}, QDir::Dirs);
    // With no settings folder the name is empty, the open fails and the list comes back empty, the
    // same as for a file without a matching line.
    QFile file(folders.isEmpty() ? QString()
                                 : connector.home().temporary() + "/" + folders.front() + "/Tolvane/Velmor/Velmor.ini");
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    return text.split('\n').filter(QStringLiteral("pdf"), Qt::CaseInsensitive);
}

TEST_F(McpScriptExports, TwoDocumentsBecomeOnePdfInTheGivenOrder) {
    const QString pdf = folder.path() + "/both.pdf";
    // Read before the first export, so the comparison at the end of the test covers the options of
    // every export in between.
    const QStringList stored = pdf_preferences(connector);
    ASSERT_TRUE(
        script_result(connector, id++,
                      QStringLiteral("var a = app.newDocument(40, 30, {name: 'Wide'});var b = app.newDocument(20, 50, "
                                     "{name: 'Tall'});velmor.setResult(app.exportPdf([b, a], %1));")
                          .arg(js(pdf)))
            .toBool());
    const std::string info = output_of("/usr/bin/pdfinfo -f 1 -l 2 " + shell_quoted(pdf.toStdString()));
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    // 300 pixels per inch: the tall one first.
    EXPECT_NE(info.find("Page    1 size:  4.8 x 12 pts"), std::string::npos) << info;
    // Points are pixels times 72 / 300: 40 x 30 gives 9.6 x 7.2, and 20 x 50 gives the 4.8 x 12
    // above.
    EXPECT_NE(info.find("Page    2 size:  9.6 x 7.2 pts"), std::string::npos) << info;
    EXPECT_EQ(poppler_images(pdf), (QStringList{"1 20x50 image", "2 40x30 image"}));

    // The later key wins: JPEG pages, then lossless again.
    const QString lossy = folder.path() + "/lossy.pdf";
    const QString back = folder.path() + "/back.pdf";
    ASSERT_TRUE(script_result(connector, id++,
                              QStringLiteral("var docs = app.documents;velmor.setResult(app.exportPdf(docs[0], %1, "
                                             "{lossless: false}) && app.exportPdf(docs, %2, {lossless: false, "
                                             "imageQuality: 'lossless', pages: 'canvas', artboardPages: true}));")
                                  .arg(js(lossy), js(back)))
                    .toBool());
    EXPECT_EQ(poppler_images(lossy), QStringList{"1 40x30 jpeg"});
    // Neither document has artboards, so the page options leave one page each. The wide one is
    // first here because app.documents lists it first, unlike the array of the first export.
    EXPECT_EQ(poppler_images(back), (QStringList{"1 40x30 image", "2 20x50 image"}));

    // A document with artboards gives a page per artboard unless the canvas is asked for.
    const QString boards = folder.path() + "/boards.pdf";
    const QString canvas = folder.path() + "/canvas.pdf";
    const QString flag = folder.path() + "/flag.pdf";
    ASSERT_TRUE(script_result(connector, id++,
                              QStringLiteral("var c = app.newDocument(100, 50);"
                                             "c.addArtboard('A', {x: 0, y: 0, width: 30, height: 20});"
                                             "c.addArtboard('B', {x: 40, y: 0, width: 10, height: 10});"
                                             "velmor.setResult(app.exportPdf(c, %1) && app.exportPdf([c], %2,"
                                             " {pages: 'canvas'}) && app.exportPdf(c, %3, {artboardPages: false}));")
                                  .arg(js(boards), js(canvas), js(flag)))
                    .toBool());
    const auto pages = [](const QString& file) {
        const std::string text = output_of("/usr/bin/pdfinfo " + shell_quoted(file.toStdString()));
        const std::size_t at = text.find("Pages:");
        // Skips the six characters of "Pages:"; stoi passes over the spaces that follow and stops
        // at the line's end. Without such a line the result is -1, which equals no expected count.
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + 6));
    };
    EXPECT_EQ(pages(boards), 2);
    EXPECT_EQ(pages(canvas), 1);
    EXPECT_EQ(pages(flag), 1);

    const QString shown = QDir::toNativeSeparators(folder.path() + "/never.pdf");
    struct Refusal {
        QString call;
        QString message;
    };
    // Documents stay open from one call to the next, so app.documents[0] is a real document and in
    // the second case it is the 5 that is refused. 'Canvas' fails on its capital letter. The last
    // call has well-formed arguments but a closed document, so its error names the output path.
    const Refusal refusals[] = {
        {"app.exportPdf([], 'x.pdf')", "exportPdf needs one open document or an array of them."},
        {"app.exportPdf([app.documents[0], 5], 'x.pdf')", "exportPdf needs one open document or an array of them."},
        {"app.exportPdf('Wide', 'x.pdf')", "exportPdf needs one open document or an array of them."},
        {"app.exportPdf(app.documents, '  ')", "exportPdf needs an output path."},
        {"app.exportPdf(app.documents, 'x.pdf', {pages: 'Canvas'})",
         "exportPdf pages must be \"artboards\", \"groups\" or \"canvas\"."},
        {"app.exportPdf(app.documents, 'x.pdf', {imageQuality: 'best'})",
         "exportPdf imageQuality must be \"lossless\", \"high\", \"medium\", or \"low\"."},
        {QStringLiteral("var gone = app.newDocument(8, 8); gone.close(); app.exportPdf([app.documents[0], gone], %1)")
             .arg(js(folder.path() + "/never.pdf")),
         QStringLiteral("Could not export %1: One of the documents is no longer open.").arg(shown)},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(call_error(connector, id++, refusal.call), refusal.message) << refusal.call.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/never.pdf"));
    EXPECT_FALSE(QFileInfo::exists(connector.home().work() + "/x.pdf"));
    // The options applied to their calls only.
    EXPECT_EQ(pdf_preferences(connector), stored);
}

TEST_F(McpScriptExports, ArtboardsBecomeFilesNamedAfterThem) {
    const QString out = folder.path() + "/boards";
    const QJsonArray paths =
        script_result(
            connector, id++,
            QStringLiteral(
                "var d = app.newDocument(200, 100, {name: 'Poster.psd'});d.addArtboard('Hero', {x: 0, y: 0, width: 40, "
                "height: 30});d.addArtboard('hero', {x: 50, y: 0, width: 20, height: 10});d.addArtboard('. . .', {x: "
                "80, y: 0, width: 16, height: 12});var order = d.artboards.map(function (a) { return a.name; "
                "});velmor.setResult([order, d.exportArtboards(%1, {prefix: 'p-'}), d.exportArtboards(%1, {format: "
                "'JPG', artboards: [d.artboards[2]]}), d.exportArtboards(%1, {format: 'tif', prefix: '', artboards: "
                "[d.artboards[0]]})]);")
                .arg(js(out)))
            .toArray();
    ASSERT_EQ(paths.size(), 4) << show(paths);
    // Top-most first: the last added comes first.
    EXPECT_EQ(paths[0].toArray(), (QJsonArray{". . .", "hero", "Hero"})) << show(paths[0].toArray());
    // ". . ." leaves nothing to name a file with and becomes "Frame 1". Names within one call are
    // told apart without regard to case: "hero" comes first and keeps its name, so "Hero" becomes
    // "Hero 2".
    EXPECT_EQ(paths[1].toArray(), (QJsonArray{out + "/p-Frame 1.png", out + "/p-hero.png", out + "/p-Hero 2.png"}))
        << show(paths[1].toArray());
    // With no prefix given, the document's name without .psd and " - " go in front. Index 2 is
    // "Hero" in the top-most-first order; it is alone in this call and needs no number.
    EXPECT_EQ(paths[2].toArray(), QJsonArray{out + "/Poster - Hero.jpg"}) << show(paths[2].toArray());
    EXPECT_EQ(paths[3].toArray(), QJsonArray{out + "/Frame 1.tif"}) << show(paths[3].toArray());
    const auto identified = [](const QString& path) {
        return QString::fromStdString(
            output_of("/usr/bin/identify -format '%m %wx%h' " + shell_quoted(path.toStdString())));
    };
    EXPECT_EQ(identified(out + "/p-Frame 1.png"), "PNG 16x12");
    EXPECT_EQ(identified(out + "/p-hero.png"), "PNG 20x10");
    EXPECT_EQ(identified(out + "/p-Hero 2.png"), "PNG 40x30");
    EXPECT_EQ(identified(out + "/Poster - Hero.jpg"), "JPEG 40x30");
    EXPECT_EQ(identified(out + "/Frame 1.tif"), "TIFF 16x12");

    // Existing files stay unless overwriting; the new names get " 2".
    QFile kept(out + "/p-hero.png");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray before = kept.readAll();
    kept.close();
    // Cut to three bytes, the file is no longer a readable PNG: identify can report 40x30 at the
    // end only if the overwriting export wrote it anew.
    ASSERT_TRUE(QFile::resize(out + "/p-Hero 2.png", 3));
    const QJsonArray again =
        script_result(connector, id++,
                      QStringLiteral("var d = app.activeDocument;velmor.setResult([d.exportArtboards(%1, {prefix: "
                                     "'p-', artboards: [d.artboards[1]]}), d.exportArtboards(%1, {prefix: 'p-', "
                                     "overwrite: true, artboards: [d.artboards[1], d.artboards[2]]})]);")
                          .arg(js(out)))
            .toArray();
    // p-hero.png exists, so the new file takes " 2". The existing "p-Hero 2.png" is not in the
    // way, as a case-sensitive file system holds it as a different name.
    EXPECT_EQ(again[0].toArray(), QJsonArray{out + "/p-hero 2.png"}) << show(again[0].toArray());
    // Overwriting lifts the check against files on disk but not the one between names of the same
    // call, so "Hero" is still written as "Hero 2" beside "hero".
    EXPECT_EQ(again[1].toArray(), (QJsonArray{out + "/p-hero.png", out + "/p-Hero 2.png"})) << show(again[1].toArray());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The second call has written this file again from the unchanged artboard, so equal bytes also
    // depend on the PNG writer giving the same output for the same pixels.
    EXPECT_EQ(kept.readAll(), before);
    EXPECT_EQ(identified(out + "/p-Hero 2.png"), "PNG 40x30");

    EXPECT_EQ(call_error(connector, id++,
                         QStringLiteral("app.activeDocument.exportArtboards(%1, {format: 'svg'})").arg(js(out))),
              "exportArtboards cannot write .svg files.");
}

TEST_F(McpScriptExports, TheImagesOfAGhostscriptPdfAreListedAndOpened) {
    // A 6 x 4 image of known bytes and a 3 x 2 one, on two pages, kept lossless and as image objects (the
    // reader does not list images drawn inline in a page's content, which ghostscript makes of small ones).
    QString first;
    // Each channel must fit two hex digits: over i = 0 to 23 red rises from 0 to 230, green falls
    // from 250 to 43 and blue wraps at 256. Pixel 7 is 70, 187 and 259 % 256 = 3, written 46bb03.
    for (int i = 0; i < 6 * 4; ++i) {
        first += QStringLiteral("%1%2%3")
                     .arg(i * 10, 2, 16, QLatin1Char('0'))
                     .arg(250 - i * 9, 2, 16, QLatin1Char('0'))
                     .arg((i * 37) % 256, 2, 16, QLatin1Char('0'));
    }
    const QString second = QStringLiteral("ff0000 00ff00 0000ff ffffff 000000 808080");
    // The negative height in the matrix, [6 0 0 -4 0 4] for the first page, makes the data run
    // from the top row down. The > after the hex digits ends the filter's data, so that grestore
    // is read as a command again.
    const auto page = [](int width, int height, const QString& hex) {
        return QStringLiteral(
                   "<< /PageSize [100 100] >> setpagedevice /DeviceRGB setcolorspace\ngsave 10 10 translate 60 40 "
                   "scale\n<< /ImageType 1 /Width %1 /Height %2 /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix "
                   "[%1 0 0 -%2 0 %2] /DataSource currentfile /ASCIIHexDecode filter >> image\n%3>\ngrestore "
                   "showpage\n")
            .arg(width)
            .arg(height)
            .arg(hex);
    };
    const QString ps = folder.path() + "/two.ps";
    QFile source(ps);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(("%!PS\n" + page(6, 4, first) + page(3, 2, second)).toLatin1());
    source.close();
    const QString pdf = folder.path() + "/two.pdf";
    // Automatic filter choice has to be off for the Flate filter to apply: JPEG data would not
    // survive the exact pixel comparison below. Downsampling is off to keep the sizes.
    output_of(
        "/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dAutoFilterColorImages=false "
        "-dColorImageFilter=/FlateEncode -dDownsampleColorImages=false -dMaxInlineImageSize=0 -sOutputFile=" +
        shell_quoted(pdf.toStdString()) + " " + shell_quoted(ps.toStdString()));
    const QStringList poppler = poppler_images(pdf);
    ASSERT_EQ(poppler, (QStringList{"1 6x4 image", "2 3x2 image"}));

    // The images are asked for as 2 then 1, so docs[1] is the 6 x 4 one. Its pixels go into a
    // plain array because a typed array does not become a JSON array by itself.
    const QJsonObject result =
        script_result(
            connector, id++,
            QStringLiteral("var list = app.pdfImages(%1); var docs = app.openPdfImages(%1, [2, "
                           "1]);velmor.setResult({list: list, sizes: docs.map(function (d) { return d.width + 'x' + "
                           "d.height; }), pixels: Array.from(new Uint8Array(docs[1].layers[0].getPixels().data))});")
                .arg(js(pdf)))
            .toObject();
    const QJsonArray list = result.value("list").toArray();
    ASSERT_EQ(list.size(), poppler.size()) << show(result);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject image = list[i].toObject();
        EXPECT_EQ(QStringLiteral("%1 %2x%3 image")
                      .arg(image.value("page").toInt())
                      .arg(image.value("width").toInt())
                      .arg(image.value("height").toInt()),
                  poppler[i]);
        // The number counts through the whole PDF and not per page: the one image of page 2 is
        // number 2, as openPdfImages takes it.
        EXPECT_EQ(image.value("number").toInt(), i + 1);
        EXPECT_EQ(image.value("type").toString(), "png");
    }
    EXPECT_EQ(result.value("sizes").toArray(), (QJsonArray{"3x2", "6x4"})) << show(result.value("sizes").toArray());
    const QJsonArray pixels = result.value("pixels").toArray();
    ASSERT_EQ(pixels.size(), 6 * 4 * 4);
    for (int i = 0; i < 6 * 4; ++i) {
        // The formulas that made the hex data, plus an opaque alpha. Pixel 7, the second of the
        // second row, is at bytes 28 to 31: 70, 187, 3, 255.
        const int expected[] = {i * 10, 250 - i * 9, (i * 37) % 256, 255};
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(pixels[i * 4 + c].toInt(), expected[c]) << "pixel " << i << " channel " << c;
        }
    }
    // With two images in the PDF, 3 is a well-formed number that finds nothing, so the error names
    // the file; 1.5 below is refused as an argument, without a path.
    EXPECT_EQ(call_error(connector, id++, QStringLiteral("app.openPdfImages(%1, [3])").arg(js(pdf))),
              QStringLiteral("Could not open %1: The PDF has no image 3.").arg(QDir::toNativeSeparators(pdf)));
    EXPECT_EQ(call_error(connector, id++, QStringLiteral("app.openPdfImages(%1, [1.5])").arg(js(pdf))),
              "openPdfImages numbers must be whole numbers from 1.");
}

}  // namespace
