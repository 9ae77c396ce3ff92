// An agent opens a 32-bit float TIFF without a colour profile through
// velmor-mcp. Float samples are linear light (1.0 = white), as libvips reads
// such a file (scRGB); the 8-bit view of the opened layer is libvips' own
// conversion to sRGB. ImageMagick, which keeps the stored value as it is,
// writes the file.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;

// Checks that float samples are opened as linear light by comparing two 8-bit views of one file.
// ImageMagick writes a small float gradient, libvips converts it to an sRGB PNG, and a script sent
// to the connector opens the same TIFF and converts the document to 8 bits. run only reports
// whether a program ended normally with code 0 within a minute, so results pass between the
// programs as files in the temporary directory.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(McpFloatTiffOpen, UntaggedFloatSamplesOpenAsLinearLightAsLibvipsReadsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tiff = dir.filePath(QStringLiteral("float.tif"));
    const QString srgb = dir.filePath(QStringLiteral("libvips-srgb.png"));
    // -strip removes embedded profiles, so the file leaves the meaning of its samples to the
    // reader.
    ASSERT_TRUE(run(QStringLiteral("/usr/bin/convert"),
                    {QStringLiteral("-size"), QStringLiteral("64x4"), QStringLiteral("gradient:black-white"),
                     QStringLiteral("-type"), QStringLiteral("truecolor"), QStringLiteral("-depth"), QStringLiteral("32"),
                     QStringLiteral("-define"), QStringLiteral("quantum:format=floating-point"), QStringLiteral("-compress"),
                     QStringLiteral("zip"), QStringLiteral("-strip"),
                     tiff}));
    ASSERT_TRUE(run(QStringLiteral("/usr/bin/vips"), {QStringLiteral("colourspace"), tiff, srgb, QStringLiteral("srgb")}));
    const QImage peer = QImage(srgb).convertToFormat(QImage::Format_RGB888);
    // An image that failed to load is null with a size of 0 x 0, so this also catches a missing
    // PNG.
    ASSERT_EQ(peer.size(), QSize(64, 4));

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonValue result = script_result(
        connector, 1,
        QStringLiteral("var d = app.open('%1'); var bits = d.bitDepth; d.convertBitDepth(8);"
                       "var p = d.layers[0].getPixels();"
                       "velmor.setResult({bits: bits, width: p.width, height: p.height,"
                       "  pixels: Array.from(new Uint8Array(p.data))});")
            .arg(tiff));
    const QJsonObject opened = result.toObject();
    EXPECT_EQ(opened.value("bits").toInt(), 32);
    ASSERT_EQ(opened.value("width").toInt(), 64);
    ASSERT_EQ(opened.value("height").toInt(), 4);
    const QJsonArray pixels = opened.value("pixels").toArray();
    ASSERT_EQ(pixels.size(), 64 * 4 * 4);
    for (int y = 0; y < 4; ++y) {
        const uchar* row = peer.constScanLine(y);
        for (int x = 0; x < 64; ++x) {
            for (int c = 0; c < 3; ++c) {
                // A stored 0.5 taken as linear light comes out near 188 in 8-bit sRGB, but near
                // 128 if taken as already encoded, so a margin of 1 tells the two apart. Alpha is
                // skipped: for x = 2, y = 1 the indexes start at 264 in the script's pixels and at
                // 6 in the row.
                ASSERT_LE(std::abs(pixels[(y * 64 + x) * 4 + c].toInt() - row[x * 3 + c]), 1)
                    << x << "," << y << " channel " << c;
            }
        }
    }
}

}  // namespace
