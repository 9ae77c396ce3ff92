// A visible window as an agent sees it: the canvas shows the open document.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// The picture arrives as base64 PNG text in the first content entry. Data that does not decode
// gives a null image, which the callers check for. RGB32 makes each pixel opaque, so it can be
// compared directly with a qRgb() value.
QImage window_preview(Connector& connector, int id) {
    const QJsonObject preview = connector.tool(id, "get_preview", {{"target", "window"}}, 30000);
    EXPECT_FALSE(preview.value("isError").toBool()) << show(preview);
    const QJsonObject content = preview.value("content").toArray().first().toObject();
    return QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

int pixels_of(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// The largest solid box of the colour: its longest row run, then the
// longest column run through that run's middle.
QRect largest_box_of(const QImage& image, QRgb colour) {
    QRect best_row;
    for (int y = 0; y < image.height(); ++y) {
        int start = -1;
        // The loop goes one step past the last column so that a run touching the right edge is
        // closed too: in a row 5 wide with the colour at 3 and 4, x = 5 ends a run of 2.
        for (int x = 0; x <= image.width(); ++x) {
            const bool in = x < image.width() && image.pixel(x, y) == colour;
            if (in && start < 0) {
                start = x;
            } else if (!in && start >= 0) {
                // Only a longer run replaces the best one, so among equal rows the topmost stays.
                if (x - start > best_row.width()) {
                    best_row = QRect(start, y, x - start, 1);
                }
                start = -1;
            }
        }
    }
    if (best_row.isEmpty()) {
        return QRect();
    }
    const int x = best_row.center().x();
    int top = best_row.top();
    int bottom = best_row.top();
    while (top > 0 && image.pixel(x, top - 1) == colour) {
        --top;
    }
    while (bottom + 1 < image.height() && image.pixel(x, bottom + 1) == colour) {
        ++bottom;
    }
    // Both ends are inclusive, so rows 4 to 6 make a height of 3.
    return QRect(best_row.left(), top, best_row.width(), bottom - top + 1);
}

TEST(McpVisibleCanvas, TheWindowPreviewShowsTheDocumentInTheCanvas) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QImage empty = window_preview(connector, 1);
    ASSERT_FALSE(empty.isNull());
    const QRgb orange = qRgb(250, 120, 10);
    // The window's own colours must not include this orange, or the search below could measure
    // something other than the document.
    EXPECT_EQ(pixels_of(empty, orange), 0);

    const QJsonObject made = structured(connector.tool(
        2, "execute_script",
        {{"code", "var d = app.newDocument(200, 150); d.addFillLayer('Orange', '#fa780a'); velmor.setResult(d.id);"}}));
    ASSERT_FALSE(made.value("result").toString().isEmpty()) << show(made);
    const QImage shown = window_preview(connector, 3);
    ASSERT_FALSE(shown.isNull());
    if (qEnvironmentVariableIsSet("VELMOR_SAVE_WINDOW_PREVIEW")) {
        shown.save(qEnvironmentVariable("VELMOR_SAVE_WINDOW_PREVIEW"));
    }
    // The whole document shows at some zoom as one solid orange box of its
    // proportions (the Layers panel's thumbnail is orange too, but smaller).
    const QRect box = largest_box_of(shown, orange);
    // The limit is 1875 pixels, the area of the document at a quarter of its size.
    EXPECT_GT(box.width() * box.height(), 200 * 150 / 16) << box.width() << " x " << box.height();
    EXPECT_NEAR(double(box.width()) / box.height(), 200.0 / 150.0, 0.05) << box.width() << " x " << box.height();
    // The box was measured along one row and one column only, so the corners confirm that it is
    // filled and not a cross or another shape.
    for (const QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        EXPECT_EQ(shown.pixel(corner), orange);
    }
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
