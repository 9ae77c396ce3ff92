// The tool palette's artwork as an agent sees it in a capture of the window.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using velmor::test::Connector;
using velmor::test::show;

TEST(McpWindowIcons, TheWindowCaptureShowsThePalettesIcons) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The home screen hides the palette; a document brings it back.
    const QJsonObject opened =
        connector.tool(10, "execute_script", {{"code", "app.newDocument(64, 48); velmor.setResult(1);"}});
    ASSERT_FALSE(opened.value("isError").toBool()) << show(opened);
    const QJsonObject preview = connector.tool(1, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(preview.value("isError").toBool()) << show(preview);
    const QJsonObject content = preview.value("content").toArray().first().toObject();
    const QImage window = QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
                              .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(connector.finish(), 0);

    // The palette is the window's left strip; its artwork draws in the dark
    // scheme's icon accent, which no text of the palette uses.
    const QColor accent(0x74, 0xc0, 0xff);
    int accent_pixels = 0;
    const int strip = std::max(1, window.width() / 25);
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < strip; ++x) {
            const QColor pixel = window.pixelColor(x, y);
            if (std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green()) +
                    std::abs(pixel.blue() - accent.blue()) <
                24) {
                ++accent_pixels;
            }
        }
    }
    EXPECT_GT(accent_pixels, 40) << window.width() << "x" << window.height();
}

}  // namespace
