// The tool palette as an agent reaches it: the command ids of every tool,
// cycle and colour command, and the palette with its footer at the left of
// a visible window's preview.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

constexpr const char* kScript =
    "var ids = app.commandIds();"
    "var tools = ids.filter(function (id) { return id.indexOf('tools.') === 0 && id.indexOf('tools.cycle.') !== 0; });"
    "var cycles = ids.filter(function (id) { return id.indexOf('tools.cycle.') === 0; });"
    "velmor.setResult({tools: tools.length, cycles: cycles.length,"
    " wanted: ['color.default', 'color.swap', 'window.customize_tool_palette', 'tools.lasso', 'tools.zoom',"
    "          'tools.cycle.gradient', 'tools.cycle.path_select'].filter(function (id) { return ids.indexOf(id) < 0; }),"
    " objectSelect: ids.indexOf('tools.object_select') >= 0});";

TEST(McpToolPalette, CommandIdsHoldEveryToolCycleAndColourCommand) {
    Connector connector({}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", kScript}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    EXPECT_EQ(result.value("tools").toInt(), 51) << show(reply);
    EXPECT_EQ(result.value("cycles").toInt(), 18) << show(reply);
    EXPECT_EQ(result.value("wanted").toArray(), QJsonArray()) << show(reply);
    EXPECT_EQ(result.value("objectSelect"), false);
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpToolPalette, TheWindowPreviewShowsThePaletteAndItsFooterAtTheLeft) {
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
    const QImage image = QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull()) << show(preview);
    if (qEnvironmentVariableIsSet("VELMOR_SAVE_WINDOW_PREVIEW")) {
        image.save(qEnvironmentVariable("VELMOR_SAVE_WINDOW_PREVIEW"));
    }

    // The canvas area is one plain colour; left of it the palette draws its
    // tool icons in its top part and the two colour wells (black over white)
    // in its bottom part.
    const QRgb canvas = image.pixel(image.width() / 4, image.height() / 2);
    const int strip = 43;
    QSet<QRgb> top_colours;
    for (int x = 0; x < strip; ++x) {
        for (int y = image.height() / 10; y < image.height() / 3; ++y) {
            top_colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(top_colours.size(), 4);
    EXPECT_FALSE(top_colours.contains(canvas) && top_colours.size() == 1);
    bool black = false;
    bool white = false;
    for (int x = 0; x < strip; ++x) {
        for (int y = image.height() / 2; y < image.height() - 30; ++y) {
            black = black || image.pixel(x, y) == qRgb(0, 0, 0);
            white = white || image.pixel(x, y) == qRgb(255, 255, 255);
        }
    }
    EXPECT_TRUE(black);
    EXPECT_TRUE(white);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
