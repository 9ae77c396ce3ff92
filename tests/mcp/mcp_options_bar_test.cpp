// The tool options bar in the visible window's preview: a band of controls
// right under the menu bar, before and after an agent's strokes.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

QImage window_preview(Connector& connector, int id) {
    const QJsonObject preview = connector.tool(id, "get_preview", {{"target", "window"}}, 30000);
    EXPECT_FALSE(preview.value("isError").toBool()) << show(preview);
    const QJsonObject content = preview.value("content").toArray().first().toObject();
    return QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// Rows under the menu bar whose right end is one plain colour and whose left
// part holds drawn controls: the options bar. Its height, 0 when none.
int options_band_height(const QImage& image) {
    const int x_plain = image.width() - 4;
    // The menu bar band ends where the right end's colour first changes.
    const QRgb menu = image.pixel(x_plain, 8);
    int y = 8;
    while (y < image.height() / 2 && image.pixel(x_plain, y) == menu) {
        ++y;
    }
    // Skip the bar's top edge line.
    while (y < image.height() / 2 && image.pixel(x_plain, y) != image.pixel(x_plain, y + 2)) {
        ++y;
    }
    const QRgb band = image.pixel(x_plain, y);
    const int top = y;
    while (y < image.height() / 2 && image.pixel(x_plain, y) == band) {
        ++y;
    }
    const int height = y - top;
    int drawn = 0;
    for (int row = top; row < top + height; ++row) {
        for (int x = 0; x < 400; ++x) {
            drawn += image.pixel(x, row) != band ? 1 : 0;
        }
    }
    // A plain band taller than two rows of controls is the panels, not the bar.
    return drawn > 150 && height <= 120 ? height : 0;
}

TEST(McpOptionsBar, TheVisibleWindowShowsTheBarUnderTheMenuBarBeforeAndAfterStrokes) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The home screen hides the bar until a document opens.
    const QImage home = window_preview(connector, 1);
    ASSERT_GT(home.width(), 400);
    EXPECT_EQ(options_band_height(home), 0) << "an options bar on the home screen";

    const QJsonObject created = connector.tool(
        2, "execute_script",
        {{"code", "var d = app.newDocument(64, 48); var l = d.addLayer('Ink');"
                  "velmor.setResult({document: d.id, layer: l.id});"}});
    ASSERT_FALSE(created.value("isError").toBool()) << show(created);
    const QImage before = window_preview(connector, 5);
    EXPECT_GE(options_band_height(before), 30) << "no options bar under the menu bar";
    const QJsonObject ids = structured(created).value("result").toObject();
    const QString token = structured(created).value("state").toObject().value("stateToken").toString();
    const QJsonObject painted = connector.tool(
        3, "draw_strokes",
        {{"documentId", ids.value("document")},
         {"layerId", ids.value("layer")},
         {"expectedState", token},
         {"strokes", QJsonArray{QJsonObject{
                         {"color", "#000000"},
                         {"size", 8},
                         {"points", QJsonArray{QJsonObject{{"x", 4}, {"y", 24}}, QJsonObject{{"x", 60}, {"y", 24}}}}}}}});
    ASSERT_FALSE(painted.value("isError").toBool()) << show(painted);

    const QImage after = window_preview(connector, 4);
    EXPECT_GE(options_band_height(after), 30) << "no options bar after the strokes";
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
