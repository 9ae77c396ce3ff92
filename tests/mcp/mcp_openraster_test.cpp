// An agent opens and saves OpenRaster files through velmor-mcp: an archive
// made by Python's zipfile from ImageMagick's PNGs opens with its layers and
// shows them composited in get_preview; a document saved with saveAs reads
// back in Python's zipfile and Pillow with the layers, modes and pixels set by
// the script.

#include "support/qt_print.h"

#include "formats/ora/ora_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <random>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::Rgba;
using velmor::test::run_command;
using velmor::test::shell_quoted;
using velmor::test::show;
using velmor::test::structured;
namespace ora_files = velmor::test::ora_files;

// Decodes the base64 PNG in the reply's first content item. RGBA8888 fixes the byte order as red,
// green, blue, alpha on every platform, so callers can compare scan lines byte by byte. Missing or
// bad data gives a null image with width 0, which the caller's size check catches.
QImage preview_image(const QJsonObject& result) {
    const QJsonObject image = result.value("content").toArray().first().toObject();
    EXPECT_EQ(image.value("type"), "image") << show(result);
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGBA8888);
}

// Opens the archive in one call and asks for the preview in a second one by document id, so the
// document has to stay open between the two.
TEST(McpOpenRaster, AgentsOpenArchivesOfOtherProgramsWithTheirLayersAndComposite) {
    ConnectorHome home;
    const velmor::test::ScratchFolder folder("velmor-mcp-ora-open");
    const Rgba bottom = velmor::test::test_picture(16, 12, false, 4);
    const Rgba top = velmor::test::test_picture(5, 4, false, 8);
    const std::filesystem::path file = folder / "made.ora";
    // OpenRaster lists the topmost layer first. The hidden multiply layer reuses the top picture,
    // so ignoring its visibility would change the preview's pixels, while the folder's layer
    // checks that offsets inside a nested stack are applied.
    ora_files::write_archive(
        folder, file,
        "<image w=\"16\" h=\"12\"><stack>"
        "<layer name=\"Shade\" src=\"data/top.png\" composite-op=\"svg:multiply\" visibility=\"hidden\"/>"
        "<stack name=\"Folder\"><layer name=\"Top\" src=\"data/top.png\" x=\"3\" y=\"2\"/></stack>"
        "<layer name=\"Bottom\" src=\"data/bottom.png\"/></stack></image>",
        {{"data/top.png", ora_files::magick_png(folder, "top", top)},
         {"data/bottom.png", ora_files::magick_png(folder, "bottom", bottom)}});
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString code = QStringLiteral(
                             "var d = app.open('%1'); var out = [];"
                             "for (var i = 0; i < d.layers.length; ++i) { var l = d.layers[i];"
                             " out.push([l.name, l.blendMode, l.visible].join(' ')); }"
                             "velmor.setResult({id: d.id, width: d.width, height: d.height, layers: out.join('|')});")
                             .arg(QString::fromStdString(file.string()));
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    EXPECT_EQ(result.value("width").toInt(), 16);
    EXPECT_EQ(result.value("height").toInt(), 12);
    const std::string layers = result.value("layers").toString().toStdString();
    // Looks for each entry as a substring, so the test does not fix the place of the folder or how
    // its child is listed.
    EXPECT_NE(layers.find("Shade multiply false"), std::string::npos) << layers;
    EXPECT_NE(layers.find("Folder"), std::string::npos) << layers;
    EXPECT_NE(layers.find("Bottom normal true"), std::string::npos) << layers;

    const QImage preview = preview_image(connector.tool(2, "get_preview", {{"documentId", result.value("id")}}));
    // The sizes must match before the loop reads scan lines, or it could run past the image.
    ASSERT_EQ(preview.width(), 16);
    ASSERT_EQ(preview.height(), 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The 5 by 4 picture placed at 3, 2 covers columns 3 to 7 and rows 2 to 5.
            const bool in_top = x >= 3 && x < 8 && y >= 2 && y < 6;
            // Picks the source pixel that should show. At 4, 3 that is top pixel (3 - 2) * 5 + (4
            // - 3) = 6, so byte 24; outside the rectangle the bottom picture is read at the same
            // place.
            const std::uint8_t* want = in_top ? top.pixels.data() + ((y - 2) * 5 + (x - 3)) * 4
                                              : bottom.pixels.data() + (y * 16 + x) * 4;
            const std::uint8_t* got = preview.constScanLine(y) + x * 4;
            for (int c = 0; c < 4; ++c) {
                // One step of difference is allowed for rounding in compositing. ASSERT stops at
                // the first bad channel instead of reporting up to 768 of them.
                ASSERT_NEAR(got[c], want[c], 1) << x << "," << y << " channel " << c;
            }
        }
    }
}

// The archive's decoded layers (four bytes a pixel) and unpacked entries are
// held to the editor's memory budget before anything of their size is made.
TEST(McpOpenRaster, OpeningHoldsArchivesToTheMemoryBudget) {
    const velmor::test::ScratchFolder folder("velmor-mcp-ora-budget");
    const std::filesystem::path wide = folder / "wide.ora";
    // The canvas is only 8 by 8, but the layer decodes to 1200 × 1200 × 4 = 5,760,000 bytes, which
    // is over a 2 MB budget and well under 64.
    ora_files::write_archive(folder, wide, "<image w=\"8\" h=\"8\"><stack><layer src=\"data/wide.png\"/></stack></image>",
                             {{"data/wide.png", ora_files::magick_png(folder, "wide",
                                                                      velmor::test::test_picture(1200, 1200, true))}});
    // Three MiB that are no PNG: the layer opens empty when the entry may be unpacked.
    std::mt19937 noise(11);
    // Random bytes hardly compress, and the fixed seed makes them the same on each run. At
    // 3,145,728 bytes the entry alone exceeds the small budget.
    velmor::test::Bytes bulk(std::size_t{3} << 20);
    for (std::uint8_t& byte : bulk) {
        byte = static_cast<std::uint8_t>(noise());
    }
    velmor::test::write_bytes(folder / "bulk.bin", bulk);
    const std::filesystem::path bulky = folder / "bulky.ora";
    ora_files::write_archive(folder, bulky,
                             "<image w=\"8\" h=\"8\"><stack><layer name=\"Bulk\" src=\"data/bulk.png\"/></stack></image>",
                             {{"data/bulk.png", folder / "bulk.bin"}});
    // The file is held by pointer, so both paths must outlive the table; they are locals of the
    // same test.
    struct Case {
        const char* budget_mb;
        const std::filesystem::path* file;
        const char* answer;
    };
    // An answer for a successful open is the canvas size, then the width of the first layer's
    // bounds: 1200 for the wide layer, 0 for the one that opens empty. Each file runs under both
    // budgets, so the refusals can only come from the limit.
    const Case cases[] = {
        {"64", &wide, "8x8 1200"},
        {"64", &bulky, "8x8 0"},
        {"2", &wide, "The OpenRaster file is too large to open"},
        {"2", &bulky, "The OpenRaster file is too large to open"},
    };
    for (const Case& c : cases) {
        // The budget is handed over in the environment when the process starts, so each case needs
        // a connector of its own.
        Connector connector(QStringList{}, {{"VELMOR_HISTORY_BUDGET_TEST_MB", c.budget_mb}});
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QString code =
            QStringLiteral("try { var d = app.open('%1');"
                           " velmor.setResult(d.width + 'x' + d.height + ' ' + d.layers[0].bounds.width); }"
                           "catch (e) { velmor.setResult(String(e.message)); }")
                .arg(QString::fromStdString(c.file->string()));
        const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
        ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
        const QString result = structured(reply).value("result").toString();
        // Compares only the end, because a thrown message may put other text, such as the path,
        // before the reason.
        EXPECT_TRUE(result.endsWith(QLatin1String(c.answer)))
            << c.budget_mb << " " << c.file->string() << ": " << result.toStdString();
    }
}

// Saves through the script, then has Python's own zip, XML and image readers print what they find,
// so the check does not depend on the editor's reader.
TEST(McpOpenRaster, SaveAsWritesAnArchiveThatPythonReadsBack) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString target = home.work() + "/saved.ora";
    // Two layers with different modes, and one with half opacity, let the output show that these
    // values are stored per layer.
    const QString code = QStringLiteral(
                             "var d = app.newDocument(20, 10);"
                             "var ink = d.addLayer('Ink'); ink.fill('#336699'); ink.blendMode = 'multiply';"
                             "var burn = d.addLayer('Burn'); burn.fill('#ff8000'); burn.blendMode = 'linear-burn';"
                             "burn.opacity = 50;"
                             "velmor.setResult(d.saveAs('%1'));")
                             .arg(target);
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    EXPECT_EQ(structured(reply).value("result"), true) << show(reply);
    // The program sits inside shell single quotes, so it uses only double quotes itself. testzip
    // returns None when each entry's checksum is right; a failed assertion or exception ends
    // Python with a nonzero status. Each layer then prints one line: name, mode, opacity, size and
    // first pixel.
    const velmor::test::CommandOutput out = run_command(
        "/usr/bin/python3 -c 'import sys, io, zipfile\n"
        "import xml.etree.ElementTree as ET\n"
        "from PIL import Image\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "print(\" \".join(z.namelist()))\n"
        "for e in ET.fromstring(z.read(\"stack.xml\")).iter(\"layer\"):\n"
        "    im = Image.open(io.BytesIO(z.read(e.get(\"src\")))).convert(\"RGBA\")\n"
        "    print(e.get(\"name\"), e.get(\"composite-op\"), e.get(\"opacity\"), im.size, im.getpixel((0, 0)))\n' " +
        shell_quoted(target.toStdString()) + " 2>&1");
    ASSERT_EQ(out.status, 0) << out.text;
    const std::string text = out.text;
    // namelist keeps the archive's order, and OpenRaster requires mimetype to be the first entry.
    EXPECT_NE(text.find("mimetype stack.xml data/layer0.png"), std::string::npos) << text;
    EXPECT_NE(text.find("mergedimage.png Thumbnails/thumbnail.png"), std::string::npos) << text;
    // The fill #ff8000 is 255, 128, 0. Its alpha stays 255 because the 50 percent opacity is
    // written as the attribute 0.5 and not multiplied into the pixels. Linear burn is written
    // under a krita: name, while multiply below has an svg: one.
    EXPECT_NE(text.find("Burn krita:linear_burn 0.5 (20, 10) (255, 128, 0, 255)"), std::string::npos) << text;
    // The fill #336699 reads back as 51, 102, 153, and the untouched opacity is written as 1.
    EXPECT_NE(text.find("Ink svg:multiply 1 (20, 10) (51, 102, 153, 255)"), std::string::npos) << text;
}

}  // namespace
