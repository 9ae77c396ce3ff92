// A visible window as an agent sees it: the panel column is drawn right of
// the canvas area.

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
using velmor::test::script_result;
using velmor::test::show;

// The preview of the whole window as an RGB picture.
QImage window_preview(Connector& connector, int id) {
    const QJsonObject preview = connector.tool(id, "get_preview", {{"target", "window"}}, 30000);
    EXPECT_FALSE(preview.value("isError").toBool()) << show(preview);
    const QJsonArray content = preview.value("content").toArray();
    if (content.isEmpty()) {
        return {};
    }
    const QString data = content.first().toObject().value("data").toString();
    return QImage::fromData(QByteArray::fromBase64(data.toLatin1()), "PNG").convertToFormat(QImage::Format_RGB32);
}

// The number of different colours in the given columns between two rows.
int colours_in_columns(const QImage& image, int first, int end, int top, int bottom) {
    QSet<QRgb> colours;
    for (int x = first; x < end; ++x) {
        for (int y = top; y < bottom; ++y) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// With no document open the window shows its home screen: the start panel
// over the whole window below the menu bar, the toolbars, the status bar and
// the panel column hidden; they come back with the first document.
TEST(McpVisiblePanelColumn, TheWindowPreviewShowsTheHomeScreenUntilADocumentOpens) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QImage home = window_preview(connector, 1);
    ASSERT_FALSE(home.isNull());
    (void)script_result(connector, 2, "app.newDocument(64, 48); velmor.setResult(true);");
    const QImage working = window_preview(connector, 3);
    ASSERT_EQ(working.size(), home.size());
    if (qEnvironmentVariableIsSet("VELMOR_SAVE_WINDOW_PREVIEW")) {
        home.save(qEnvironmentVariable("VELMOR_SAVE_WINDOW_PREVIEW") + QStringLiteral(".home.png"));
    }
    // The right-hand strip where the panel column stands, below the menu
    // bar: plain start-screen background before, the panels after.
    const int strip = home.width() - 40;
    const int top = home.height() / 10;
    const int bottom = home.height() * 3 / 4;
    EXPECT_EQ(colours_in_columns(home, strip, home.width(), top, bottom), 1);
    EXPECT_GT(colours_in_columns(working, strip, working.width(), top, bottom), 8);
    // The bottom rows: the start screen's plain background, then the status bar.
    int changed_at_bottom = 0;
    for (int y = home.height() - 12; y < home.height(); ++y) {
        for (int x = 0; x < home.width() / 2; ++x) {
            changed_at_bottom += home.pixel(x, y) != working.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(changed_at_bottom, 100);
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpVisiblePanelColumn, TheWindowPreviewShowsTheColumnRightOfTheCanvasArea) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The home screen hides the column; a document brings it back.
    (void)script_result(connector, 1, "app.newDocument(64, 48); velmor.setResult(true);");
    const QJsonObject preview = connector.tool(2, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(preview.value("isError").toBool()) << show(preview);
    const QJsonObject content = preview.value("content").toArray().first().toObject();
    const QImage image = QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull()) << show(preview);
    if (qEnvironmentVariableIsSet("VELMOR_SAVE_WINDOW_PREVIEW")) {
        image.save(qEnvironmentVariable("VELMOR_SAVE_WINDOW_PREVIEW"));
    }

    // Below the menu and options bars and above the status bar, the canvas
    // area (the small document in its middle) ends in a stretch of one plain
    // colour, and the column drawn right of it holds the panels' headers:
    // walking in from the right edge, the first plain pixel column is the
    // canvas area's.
    const int top = image.height() / 5;
    const int bottom = image.height() * 3 / 4;
    const auto plain = [&](int x) {
        for (int y = top + 1; y < bottom; ++y) {
            if (image.pixel(x, y) != image.pixel(x, top)) {
                return false;
            }
        }
        return true;
    };
    int first_drawn = 0;
    for (int x = image.width() - 1; x >= image.width() / 4; --x) {
        if (plain(x)) {
            first_drawn = x + 1;
            break;
        }
    }
    EXPECT_GT(first_drawn, image.width() / 2);
    EXPECT_LT(first_drawn, image.width() - 120);
    QSet<QRgb> column_colours;
    for (int x = first_drawn; x < image.width(); ++x) {
        for (int y = 0; y < bottom; ++y) {
            column_colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(column_colours.size(), 8);
    EXPECT_EQ(connector.finish(), 0);
}

// An agent collapses and closes panels and reads their state back; the
// window preview still draws the column.
TEST(McpVisiblePanelColumn, AnAgentCollapsesAndClosesPanels) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonValue before = script_result(connector, 2, "velmor.setResult(velmor.ui.panelState('layers'));");
    EXPECT_EQ(before.toObject(), QJsonObject({{"open", true}, {"front", true}, {"expanded", true}})) << show(before);
    (void)script_result(connector, 3, "velmor.ui.collapsePanel('layers');");
    EXPECT_EQ(script_result(connector, 4, "velmor.setResult(velmor.ui.panelState('channels'));").toObject(),
              QJsonObject({{"open", true}, {"front", false}, {"expanded", false}}));
    (void)script_result(connector, 5, "velmor.ui.closePanel('history');");
    EXPECT_FALSE(script_result(connector, 6, "velmor.setResult(velmor.ui.panelState('history').open);").toBool(true));
    (void)script_result(connector, 7, "velmor.ui.expandPanel('history');");
    EXPECT_EQ(script_result(connector, 8, "velmor.setResult(velmor.ui.panelState('history'));").toObject(),
              QJsonObject({{"open", true}, {"front", true}, {"expanded", true}}));
    const QJsonObject preview = connector.tool(9, "get_preview", {{"target", "window"}}, 30000);
    EXPECT_FALSE(preview.value("isError").toBool()) << show(preview);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace

namespace {

// The number of pixels of exactly that colour in the picture.
int pixels_of(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// The Color and Palette panels are filled: the palette's swatches are drawn in the window preview.
TEST(McpVisiblePanelColumn, TheColorAndPalettePanelsShowTheDocumentPalette) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonValue color = script_result(connector, 2, "velmor.setResult(velmor.ui.panelState('color'));");
    EXPECT_EQ(color.toObject(), QJsonObject({{"open", true}, {"front", true}, {"expanded", true}})) << show(color);
    (void)script_result(connector, 3,
                        "var doc = app.newDocument(64, 48); doc.setPalette(['#ff00ff', '#00ffcc', '#123456']);"
                        "velmor.ui.expandPanel('palette');");
    EXPECT_EQ(script_result(connector, 4, "velmor.setResult(velmor.ui.panelState('palette').front);").toBool(), true);
    const QJsonObject preview = connector.tool(5, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(preview.value("isError").toBool()) << show(preview);
    const QJsonObject content = preview.value("content").toArray().first().toObject();
    const QImage image = QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    // A swatch is 18 pixels square inside its frame.
    for (const QRgb swatch : {qRgb(255, 0, 255), qRgb(0, 255, 204), qRgb(0x12, 0x34, 0x56)}) {
        EXPECT_GE(pixels_of(image, swatch), 14 * 14) << std::hex << swatch;
    }
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
