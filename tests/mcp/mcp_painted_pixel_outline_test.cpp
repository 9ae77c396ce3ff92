// The painted-pixel outline as an agent sees it: the window's picture of a
// magnified document gains a ring around the active layer's painted pixels
// when the script switches the outline on, and loses it when switched off.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using velmor::test::Connector;
using velmor::test::show;

constexpr const char* kBuild =
    "var d = app.newDocument(48, 36); d.addLayer('Ink').fillRect(16, 12, 12, 10, '#20a040');"
    "velmor.ui.zoom = 400; velmor.setResult(velmor.ui.paintedPixelOutline);";

QImage window_picture(Connector& connector, int id) {
    const QJsonObject preview = connector.tool(id, "get_preview", {{"target", "window"}}, 30000);
    EXPECT_FALSE(preview.value("isError").toBool()) << show(preview);
    const QJsonObject content = preview.value("content").toArray().first().toObject();
    return QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

int differing_pixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

TEST(McpPaintedPixelOutline, TheWindowShowsTheRingWhileTheScriptKeepsItOn) {
    Connector connector({QStringLiteral("--visible")}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject built = connector.tool(1, "execute_script", {{"code", kBuild}});
    ASSERT_FALSE(built.value("isError").toBool()) << show(built);
    const QImage plain = window_picture(connector, 2);
    ASSERT_FALSE(plain.isNull());

    const QJsonObject on =
        connector.tool(3, "execute_script", {{"code", "velmor.ui.paintedPixelOutline = true;"
                                                       "velmor.setResult(velmor.ui.paintedPixelOutline);"}});
    ASSERT_FALSE(on.value("isError").toBool()) << show(on);
    (void)window_picture(connector, 4);  // the outline asks for a full repaint after its first draw
    const QImage ringed = window_picture(connector, 5);
    ASSERT_EQ(ringed.size(), plain.size());
    // A ring of 3 pixels around a 48 × 40 pixel block, at least.
    EXPECT_GT(differing_pixels(plain, ringed), 2 * 3 * (48 + 40));

    const QJsonObject off =
        connector.tool(6, "execute_script", {{"code", "velmor.ui.paintedPixelOutline = false; velmor.setResult(1);"}});
    ASSERT_FALSE(off.value("isError").toBool()) << show(off);
    (void)window_picture(connector, 7);
    EXPECT_EQ(differing_pixels(plain, window_picture(connector, 8)), 0);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
