// An agent opens TIFF files the framework's reader gives no image for
// through velmor-mcp: they open through our own flat TIFF reader with the
// pixels ImageMagick decodes from them.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;

// Has ImageMagick write a 12-bit TIFF, decodes it once with ImageMagick and once through a script
// sent to the connector, and compares the two pixel by pixel. run starts a program, waits up to a
// minute and returns its standard output; ok turns true only on a normal exit with code 0, and the
// caller must check it before using the bytes.
QByteArray run(const QString& program, const QStringList& arguments, bool* ok) {
    QProcess process;
    process.start(program, arguments);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

TEST(McpFlatTiffOpen, TwelveBitFilesOpenThroughTheOwnReaderWithImageMagicksPixels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tiff = dir.filePath(QStringLiteral("twelve.tif"));
    bool ok = false;
    run(QStringLiteral("/usr/bin/convert"),
        {QStringLiteral("-size"), QStringLiteral("40x6"), QStringLiteral("gradient:red-blue"), QStringLiteral("-depth"),
         QStringLiteral("12"), QStringLiteral("-compress"), QStringLiteral("lzw"), tiff},
        &ok);
    ASSERT_TRUE(ok);
    // rgb:- writes headerless samples to standard output, three bytes per pixel, so 40 x 6 pixels
    // must give 720 bytes.
    const QByteArray peer = run(QStringLiteral("/usr/bin/convert"),
                                {tiff, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(peer.size(), 40 * 6 * 3);

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The depth is read before convertBitDepth(8), so bits tells how the file was opened, while
    // the pixels are taken afterwards with one byte per channel.
    const QJsonObject opened =
        script_result(connector, 1,
                      QStringLiteral("var d = app.open('%1'); var bits = d.bitDepth; d.convertBitDepth(8);"
                                     "var p = d.layers[0].getPixels();"
                                     "velmor.setResult({bits: bits, name: d.layers[0].name, width: p.width,"
                                     "  pixels: Array.from(new Uint8Array(p.data))});")
                          .arg(tiff))
            .toObject();
    EXPECT_EQ(opened.value("bits").toInt(), 16);
    EXPECT_EQ(opened.value("name").toString(), QStringLiteral("twelve"));
    ASSERT_EQ(opened.value("width").toInt(), 40);
    const QJsonArray pixels = opened.value("pixels").toArray();
    ASSERT_EQ(pixels.size(), 40 * 6 * 4);
    for (int i = 0; i < 40 * 6; ++i) {
        for (int c = 0; c < 3; ++c) {
            // The script's pixels have four channels and the peer's three: pixel 41 starts at 164
            // in one and at 123 in the other. The cast to unsigned char keeps a byte of 255 from
            // turning into -1 where char is signed, and the margin of 1 allows for rounding to 8
            // bits.
            ASSERT_LE(std::abs(pixels[i * 4 + c].toInt() - int(static_cast<unsigned char>(peer[i * 3 + c]))), 1)
                << "pixel " << i << " channel " << c;
        }
    }
}

}  // namespace
