// Type layers that arrive without pixels (text.psd, written by ag-psd, keeps
// none) open through velmor-mcp drawn from their text where the file placed
// them: the preview shows ink around each layer's stored origin, and the
// layers say their pixels are a preview of the file's type.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonObject>

#include <filesystem>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::preview_image;
using velmor::test::show;
using velmor::test::structured;

// Pixels in the rectangle that are not the white background.
int inked(const QImage& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200 ? 1 : 0;
        }
    }
    return count;
}

TEST(McpPsdRasterLessType, TextWithoutPixelsIsDrawnWhereTheFilePlacedIt) {
    ConnectorHome home;
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString code = QStringLiteral("var d = app.open('%1');"
                                        "var rows = d.layers.map(function (l) {"
                                        "  var b = l.bounds;"
                                        "  return [l.name, b.x, b.y, b.width, b.height].join(' ');"
                                        "});"
                                        "velmor.setResult({id: d.id, rows: rows.join(',')});")
                             .arg(QString::fromStdString(source.string()));
    const QJsonObject opened = structured(connector.tool(1, "execute_script", {{"code", code}}));
    const QString id = opened.value("result").toObject().value("id").toString();
    ASSERT_FALSE(id.isEmpty()) << show(opened);
    const QString rows = opened.value("result").toObject().value("rows").toString();
    const QImage preview = preview_image(connector.tool(2, "get_preview", {{"documentId", id}}));
    ASSERT_FALSE(preview.isNull());
    // The preview may be scaled; the canvas is 48 x 32.
    const double sx = preview.width() / 48.0;
    const double sy = preview.height() / 32.0;
    const auto at = [&](int l, int t, int r, int b) {
        return inked(preview, static_cast<int>(l * sx), static_cast<int>(t * sy), static_cast<int>(r * sx),
                     static_cast<int>(b * sy));
    };
    // "Hello", 10 px red, with its baseline origin at 4,12: ink above the baseline, right of x 4.
    EXPECT_GT(at(4, 3, 30, 13), 20) << rows.toStdString();
    // The red of "Hello" is red.
    bool red = false;
    for (int y = static_cast<int>(3 * sy); y < static_cast<int>(13 * sy); ++y) {
        for (int x = static_cast<int>(4 * sx); x < static_cast<int>(30 * sx); ++x) {
            const QRgb p = preview.pixel(x, y);
            red = red || (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80);
        }
    }
    EXPECT_TRUE(red);
    // "Winter Sale -40%", 6 px in a 44 x 14 box from 2,16.
    EXPECT_GT(at(2, 16, 46, 30), 20) << rows.toStdString();
    // Nothing above the first line's ink.
    EXPECT_EQ(at(0, 0, 48, 2), 0);

    const QString status = QStringLiteral("var d = app.activeDocument;"
                                          "velmor.setResult(d.layers.map(function (l) {"
                                          "  return l.name + '=' + (l.isText ? 'text' : 'pixels');"
                                          "}).join(','));");
    const QJsonObject statuses = structured(connector.tool(3, "execute_script", {{"code", status}}));
    EXPECT_EQ(statuses.value("result").toString(),
              QStringLiteral("Background=pixels,Hello=text,Winter Sale -40%=text"))
        << show(statuses);
}

}  // namespace
