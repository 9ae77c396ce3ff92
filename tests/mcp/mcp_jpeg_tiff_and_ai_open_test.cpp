// An agent opens JPEG-compressed TIFF files written by tiffcp and
// ImageMagick, and files named ".ai" of every kind, through velmor-mcp: the
// TIFFs open at tiffinfo's size with the source's pixels within JPEG error
// (one that libtiff refuses through our own strip reader), and each ".ai"
// opens or says why it does not.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdlib>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::run_command;
using velmor::test::shell_quoted;
using velmor::test::show;
using velmor::test::structured;

// The value ends in a slash, so file names are appended to it directly.
const std::string kData = VELMOR_TEST_DATA_DIR "/tiff-jpeg/";

// Sends the script as one execute_script call and returns the object it gave to velmor.setResult.
// A tool error is recorded as a non-fatal failure and the test goes on. A reply without a result
// object yields an empty object, so the callers' field checks then fail on missing values.
QJsonObject run_script(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// Makes a single-quoted script literal without escaping, so the path must hold no quote or
// backslash.
QString quoted(const std::string& path) { return "'" + QString::fromStdString(path) + "'"; }

// Builds a script that reports a refused open as an ordinary result with an error field, so
// run_script sees a successful call either way. Both branches report the number of open documents,
// which shows whether a refusal left one behind. Array.from turns the pixel bytes into a plain
// array that can be read back as a QJsonArray.
QString open_script(const std::string& path) {
    return QStringLiteral("try { var d = app.open(%1); var p = d.layers[0].getPixels();"
                          " velmor.setResult({width: d.width, height: d.height, pixels: Array.from(new "
                          "Uint8Array(p.data)), documents: app.documents.length}); }"
                          " catch (e) { velmor.setResult({error: e.message, documents: app.documents.length}); }")
        .arg(quoted(path));
}

// Finds the first place tiffinfo prints the field and reads the number right after it. atoi stops
// at the first character that is not a digit, so "Image Width: 100 Image Length: 70" gives 100 for
// "Image Width: ". The result is -1 when the field is not printed, for instance when tiffinfo
// prints nothing for the file.
int tiffinfo_field(const std::string& path, const std::string& field) {
    const std::string text = run_command("tiffinfo " + shell_quoted(path) + " 2>/dev/null").text;
    const std::size_t at = text.find(field);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + field.size());
}

TEST(McpJpegTiffOpen, FilesOfTiffcpAndImageMagickOpenWithTheirSourcePixels) {
    const QImage source =
        QImage(QString::fromStdString(kData + "source-100x70.png")).convertToFormat(QImage::Format_RGB888);
    // The pixel loop below walks 100 x 70 by constant, so a missing or differently sized source
    // must stop the test here.
    ASSERT_EQ(source.size(), QSize(100, 70));
    struct Case {
        const char* file;
        double mean;  // below 0: size only
    };
    const Case cases[] = {
        {"tiffcp-ycbcr-strips.tif", 3.0}, {"im-strips.tif", 3.0}, {"im-tiles.tif", 3.0},
        {"im-cmyk.tif", -1.0},            {"hand-no-bits-per-sample.tif", 3.0},
    };
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kData + c.file;
        const QJsonObject result = run_script(connector, id++, open_script(path));
        ASSERT_FALSE(result.contains("error")) << result.value("error").toString().toStdString();
        // tiffinfo may give no size for a file, in which case the field is -1 and the checks below
        // fall back to the source's 100 x 70.
        const int width = tiffinfo_field(path, "Image Width: ");
        const int height = tiffinfo_field(path, "Image Length: ");
        EXPECT_EQ(result.value("width").toInt(), width > 0 ? width : 100);
        EXPECT_EQ(result.value("height").toInt(), height > 0 ? height : 70);
        const QJsonArray pixels = result.value("pixels").toArray();
        // Four bytes a pixel make 28000 values. The count is asserted because the loop indexes the
        // array without further checks.
        ASSERT_EQ(pixels.size(), 100 * 70 * 4);
        if (c.mean < 0) {
            // ImageMagick's CMYK has no profile and the open converts through the working CMYK profile.
            continue;
        }
        long long total = 0;
        for (int y = 0; y < 70; ++y) {
            for (int x = 0; x < 100; ++x) {
                for (int channel = 0; channel < 3; ++channel) {
                    total += std::abs(pixels[(y * 100 + x) * 4 + channel].toInt() -
                                      source.constScanLine(y)[x * 3 + channel]);
                }
            }
        }
        // The mean runs over 100 * 70 * 3 = 21000 samples, so a limit of 3.0 allows a summed
        // difference just under 63000.
        EXPECT_LT(double(total) / (100 * 70 * 3), c.mean);
    }
    // The tiled 1000 x 700 file of 4 x 3 tiles, clipped at the right and bottom.
    const std::string tiles = kData + "tiffcp-ycbcr-tiles-1000x700.tif";
    // Only the colour of the last pixel is sent back, as the whole image would be 2800000 numbers.
    // That pixel lies in the bottom right tile, the one clipped on both sides.
    const QJsonObject result = run_script(
        connector, id++,
        QStringLiteral("var d = app.open(%1); var p = d.layers[0].getPixels(); var a = new Uint8Array(p.data);"
                       " velmor.setResult({width: d.width, height: d.height,"
                       " last: [a[a.length - 4], a[a.length - 3], a[a.length - 2]]});")
            .arg(quoted(tiles)));
    EXPECT_EQ(result.value("width").toInt(), 1000);
    EXPECT_EQ(result.value("height").toInt(), 700);
    const velmor::test::Rgba magick = velmor::test::magick_rgba(tiles);
    const QJsonArray last = result.value("last").toArray();
    for (int channel = 0; channel < 3; ++channel) {
        // The last pixel's red is value 2800000 - 4 = 2799996 of ImageMagick's reading. The two
        // decoders may differ by 3 in each channel.
        EXPECT_LE(std::abs(last[channel].toInt() - magick.pixels[magick.pixels.size() - 4 + channel]), 3);
    }
}

// A one-page PDF whose page draws the given content, with the standard font F1.
std::string pdf_page(const std::string& content) {
    // The stream length is computed from the content, so callers can pass page content of any
    // size. The content is stored uncompressed, and the file has a trailer but no cross-reference
    // table.
    return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
           " /Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
           "4 0 obj << /Length " +
           std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream endobj\n"
           "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
           "trailer << /Root 1 0 R >>\n%%EOF\n";
}

TEST(McpIllustratorOpen, EachKindOpensOrSaysWhy) {
    const velmor::test::ScratchFolder folder("velmor-mcp-ai-open");
    // Writes the bytes under the given name in the scratch folder and returns the full path. The
    // end of the test calls it again with a name already in use to replace that file's content.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const auto path = folder / name;
        velmor::test::write_bytes(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        return path.string();
    };
    const std::string postscript = write("old.ai", "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n%%EOF\n");
    const std::string notice =
        write("notice.ai", pdf_page("BT /F1 9 Tf 10 50 Td (This is an Adobe\\256 Illustrator\\256 File that was "
                                    "saved without PDF Content.) Tj ET"));
    // It has the same PDF wrapper as the notice file, so only the page content tells the two
    // apart.
    const std::string drawing = write("drawing.ai", pdf_page("1 0 0 rg 10 10 80 40 re f"));
    const std::string png = (folder / "picture.ai").string();
    // The "png:" prefix makes ImageMagick write a PNG although the name ends in .ai.
    ASSERT_EQ(run_command("/usr/bin/convert -size 6x4 xc:red png:" + shell_quoted(png)).status, 0);
    const std::string text = write("notes.ai", "nothing to see here");

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    struct Case {
        std::string path;
        QString reason;  // empty: opens
    };
    const Case cases[] = {
        {postscript, "This file was saved by Illustrator 8 or older, in a PostScript format that Velmor does not "
                     "open. Save it again from Illustrator 9 or later, or as a PDF."},
        {notice, "This Illustrator file was saved without PDF content, so it holds nothing Velmor can read. Open it "
                 "in Illustrator and save it again with \"Create PDF Compatible File\" turned on."},
        {drawing, "This build of Velmor cannot open PDF files."},
        {png, ""},
        {text, "This file is named .ai but holds neither PDF nor PostScript content, nor an image Velmor can read."},
    };
    int id = 1;
    // Counts the documents that should be open after each case. Only the picture opens, so the
    // expected counts are 0, 0, 0, 1, 1, and the last case shows that a refusal leaves the open
    // document alone.
    int documents = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QJsonObject result = run_script(connector, id++, open_script(c.path));
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(result.contains("error")) << result.value("error").toString().toStdString();
            EXPECT_EQ(result.value("width").toInt(), 6);
            ++documents;
        } else {
            // The whole message is compared, path included, so any change to the wording must be
            // made here too.
            EXPECT_EQ(result.value("error").toString(),
                      "Could not open " + QString::fromStdString(c.path) + ": " + c.reason);
        }
        EXPECT_EQ(result.value("documents").toInt(), documents);
    }
    // Written again with content, the notice file is classified again: now it reaches the PDF road.
    write("notice.ai", pdf_page("0 0 1 rg 0 0 200 100 re f"));
    // The path and the connector process are the same as in the loop, so an answer remembered from
    // the first open would show up as the old message.
    const QJsonObject again = run_script(connector, id++, open_script(notice));
    EXPECT_EQ(again.value("error").toString(),
              "Could not open " + QString::fromStdString(notice) + ": This build of Velmor cannot open PDF files.");
}

}  // namespace
