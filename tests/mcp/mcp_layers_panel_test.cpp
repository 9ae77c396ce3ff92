// The Layers panel as an agent's scripts drive it: one list rebuild per
// flush, timed on standard error, and the agent's layers drawn in the
// window's rows.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Two folders, one inside the other, and three layers besides the Background.
constexpr const char* kBuild =
    "var d = app.newDocument(32, 24); var outer = d.addGroup('Outer');"
    "d.addLayer('Ink').fillRect(0, 0, 8, 8, '#ff0000');"
    "d.addLayer('Paper');"
    "var inner = d.addGroup('Inner'); d.addLayer('Deep');"
    "d.moveLayers([inner], {parentId: outer.id, index: 0});"
    "d.moveLayers([d.findLayer('Deep')], {parentId: inner.id, index: 0});"
    "velmor.setResult(d.id);";

QStringList profile_lines(const QString& errors, const QString& stage) {
    QStringList lines;
    for (const QString& line : errors.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("VELMOR_UI_PROFILE stage=") + stage + QLatin1Char(' '))) {
            lines << line;
        }
    }
    return lines;
}

// A run flushes its changes when it starts changing, at most once per 50 ms
// of its view refresh and once per 50 ms of the connector's event pump while
// it lasts, and when it ends; a run that takes longer may flush more often.
[[nodiscard]] qsizetype most_flushes_of_run(qint64 elapsed_ms) { return 2 + 2 * (elapsed_ms / 50); }

TEST(McpLayersPanel, EachFlushRebuildsTheListOnceAndCountsNestedRows) {
    Connector connector({}, {{"VELMOR_UI_PROFILE", "1"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    QElapsedTimer clock;
    clock.start();
    const QJsonObject built = connector.tool(1, "execute_script", {{"code", kBuild}});
    const qint64 build_ms = clock.restart();
    ASSERT_FALSE(built.value("isError").toBool()) << show(built);
    // Twelve layers in one run: a rebuild per layer would exceed the bound
    // below unless the run were slow.
    const QJsonObject added = connector.tool(
        2, "execute_script",
        {{"code", QStringLiteral("var d = app.getDocument('%1'); for (var i = 1; i <= 12; ++i) {"
                                 " d.addLayer('Added ' + i); } velmor.setResult(d.layers.length);")
                      .arg(structured(built).value("result").toString())}});
    const qint64 add_ms = clock.elapsed();
    ASSERT_FALSE(added.value("isError").toBool()) << show(added);
    EXPECT_EQ(connector.finish(), 0);

    const QStringList lines = profile_lines(connector.errors(), QStringLiteral("refresh_layer_list"));
    ASSERT_FALSE(lines.isEmpty());
    // The last flush lists Background, Outer, Inner, Deep, Ink, Paper and the
    // twelve added layers: nested rows count.
    const QRegularExpression shape(QStringLiteral(
        "^VELMOR_UI_PROFILE stage=refresh_layer_list elapsed_ms=[0-9.e+-]+ detail=\"rows=([0-9]+) clear_ms=\\S+ "
        "build_ms=\\S+ item_ms=\\S+ widget_ms=\\S+ set_widget_ms=\\S+ restyle_ms=\\S+ widths_ms=\\S+ "
        "repaint_ms=\\S+ paths_ms=\\S+\"$"));
    const QRegularExpressionMatch last = shape.match(lines.last());
    ASSERT_TRUE(last.hasMatch()) << lines.last().toStdString();
    EXPECT_EQ(last.captured(1).toInt(), 18);
    // One rebuild for the document's creation and one per flush of each run,
    // not one per layer; the bound grows only with the time the runs took.
    EXPECT_LE(lines.size(), 1 + most_flushes_of_run(build_ms) + most_flushes_of_run(add_ms))
        << "runs of " << build_ms << " and " << add_ms << " ms\n" << lines.join('\n').toStdString();
}

// A hidden workspace builds its rows' widgets only when the window is pictured.
TEST(McpLayersPanel, TheWindowPreviewShowsTheAgentsRows) {
    for (const QStringList& arguments : {QStringList{"--visible"}, QStringList{}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        Connector connector(arguments, {{"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QJsonObject before = connector.tool(1, "get_preview", {{"target", "window"}}, 30000);
        ASSERT_FALSE(before.value("isError").toBool()) << show(before);
        const QJsonObject built = connector.tool(2, "execute_script", {{"code", kBuild}});
        ASSERT_FALSE(built.value("isError").toBool()) << show(built);
        const QJsonObject after = connector.tool(3, "get_preview", {{"target", "window"}}, 30000);
        ASSERT_FALSE(after.value("isError").toBool()) << show(after);
        const auto image_of = [](const QJsonObject& preview) {
            const QJsonObject content = preview.value("content").toArray().first().toObject();
            return QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage empty = image_of(before);
        const QImage shown = image_of(after);
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(shown.size(), empty.size());
        if (qEnvironmentVariableIsSet("VELMOR_SAVE_WINDOW_PREVIEW")) {
            shown.save(qEnvironmentVariable("VELMOR_SAVE_WINDOW_PREVIEW"));
        }
        // The rows are drawn in the right-hand column: text appears there that
        // the empty window did not show.
        int changed_in_column = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = shown.width() * 3 / 4; x < shown.width(); ++x) {
                changed_in_column += shown.pixel(x, y) != empty.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(changed_in_column, 400);
        EXPECT_EQ(connector.finish(), 0);
    }
}

// A hidden workspace paints nothing until it is pictured: a first picture
// taken only after the agent's edits draws their rows and the canvas then.
TEST(McpLayersPanel, AFirstPictureAfterUnseenEditsDrawsTheRowsAndTheCanvas) {
    const auto image_of = [](const QJsonObject& preview) {
        const QJsonObject content = preview.value("content").toArray().first().toObject();
        return QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    };
    QImage empty;
    {
        Connector connector(QStringList{}, {{"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QJsonObject before = connector.tool(1, "get_preview", {{"target", "window"}}, 30000);
        ASSERT_FALSE(before.value("isError").toBool()) << show(before);
        empty = image_of(before);
        EXPECT_EQ(connector.finish(), 0);
    }
    Connector connector(QStringList{}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject built = connector.tool(1, "execute_script", {{"code", kBuild}});
    ASSERT_FALSE(built.value("isError").toBool()) << show(built);
    const QJsonObject after = connector.tool(2, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(after.value("isError").toBool()) << show(after);
    const QImage shown = image_of(after);
    ASSERT_FALSE(shown.isNull());
    ASSERT_EQ(shown.size(), empty.size());
    int changed_in_column = 0;
    int red = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if (x >= shown.width() * 3 / 4) {
                changed_in_column += pixel != empty.pixel(x, y) ? 1 : 0;
            } else {
                red += qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(changed_in_column, 400);
    // The Ink layer's red square, drawn by the canvas at the picture.
    EXPECT_GT(red, 16);
    EXPECT_EQ(connector.finish(), 0);
}

// A document of ten layers: the Background and L1 to L9.
constexpr const char* kTenLayers =
    "var d = app.newDocument(32, 24);"
    "for (var i = 1; i <= 9; ++i) { d.addLayer('L' + i); }"
    "velmor.setResult(d.id);";

QImage window_image(const QJsonObject& preview) {
    const QJsonObject content = preview.value("content").toArray().first().toObject();
    return QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// In a window that shows its rows: the hidden workspace renders no thumbnails until it is pictured.
TEST(McpLayersPanel, FillingOneOfTenLayersRendersOneThumbnailAtTheNextFlush) {
    Connector connector({"--visible"}, {{"VELMOR_UI_PROFILE", "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject built = connector.tool(1, "execute_script", {{"code", kTenLayers}});
    ASSERT_FALSE(built.value("isError").toBool()) << show(built);
    const QString id = structured(built).value("result").toString();
    const QJsonObject filled = connector.tool(
        2, "execute_script",
        {{"code", QStringLiteral("var d = app.getDocument('%1'); d.findLayer('L5').fillRect(0, 0, 8, 8, '#00ff00');"
                                 " velmor.setResult(1);")
                      .arg(id)}});
    ASSERT_FALSE(filled.value("isError").toBool()) << show(filled);
    EXPECT_EQ(connector.finish(), 0);

    const QStringList lines = profile_lines(connector.errors(), QStringLiteral("refresh_layer_thumbnails"));
    ASSERT_FALSE(lines.isEmpty()) << connector.errors().toStdString();
    const QRegularExpression shape(QStringLiteral(
        "^VELMOR_UI_PROFILE stage=refresh_layer_thumbnails elapsed_ms=[0-9.e+-]+ detail=\"content_refreshed=([0-9]+) "
        "content_skipped=([0-9]+) mask_refreshed=0 mask_skipped=0\"$"));
    // Over both runs exactly one picture is rendered again, by the fill's flush.
    int refreshed = 0;
    bool one_of_ten = false;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = shape.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        refreshed += match.captured(1).toInt();
        one_of_ten = one_of_ten || (match.captured(1) == "1" && match.captured(2) == "9");
    }
    EXPECT_EQ(refreshed, 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(one_of_ten) << lines.join('\n').toStdString();
}

TEST(McpLayersPanel, TheWindowPreviewShowsAFilledLayersNewThumbnail) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject built = connector.tool(1, "execute_script", {{"code", kTenLayers}});
    ASSERT_FALSE(built.value("isError").toBool()) << show(built);
    const QString id = structured(built).value("result").toString();
    const QJsonObject before = connector.tool(2, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(before.value("isError").toBool()) << show(before);
    const QJsonObject filled = connector.tool(
        3, "execute_script",
        {{"code", QStringLiteral("var d = app.getDocument('%1'); d.findLayer('L9').fillRect(0, 0, 32, 24, '#00ff00');"
                                 " velmor.setResult(1);")
                      .arg(id)}});
    ASSERT_FALSE(filled.value("isError").toBool()) << show(filled);
    const QJsonObject after = connector.tool(4, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(after.value("isError").toBool()) << show(after);
    const QImage old_image = window_image(before);
    const QImage new_image = window_image(after);
    ASSERT_FALSE(new_image.isNull());
    ASSERT_EQ(new_image.size(), old_image.size());
    // The top row's thumbnail turns green in the panel column, the right half
    // of the window (the filled rectangle on the canvas stays in the left half).
    int green_in_column = 0;
    for (int y = 0; y < new_image.height(); ++y) {
        for (int x = new_image.width() / 2; x < new_image.width(); ++x) {
            const QRgb now = new_image.pixel(x, y);
            green_in_column += now != old_image.pixel(x, y) && qGreen(now) > 200 && qRed(now) < 60 ? 1 : 0;
        }
    }
    EXPECT_GT(green_in_column, 200);
    EXPECT_EQ(connector.finish(), 0);
}

// An agent's opacity edit reaches the Layers panel of a visible window: the
// opacity field and the layer's row both show the new value after the flush
// (the Properties section is collapsed in the default arrangement).
TEST(McpLayersPanel, AnAgentsOpacityEditShowsInTheOpacityFieldAndTheRow) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject built = connector.tool(
        1, "execute_script",
        {{"code", "var d = app.newDocument(32, 24); var l = d.addLayer('Ink'); l.fillRect(0, 0, 8, 8, '#ff0000');"
                  "velmor.setResult(d.id);"}});
    ASSERT_FALSE(built.value("isError").toBool()) << show(built);
    const QJsonObject before = connector.tool(2, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(before.value("isError").toBool()) << show(before);
    const QJsonObject edited = connector.tool(
        3, "execute_script",
        {{"code", QStringLiteral("var d = app.getDocument('%1'); d.findLayer('Ink').opacity = 40; velmor.setResult(1);")
                      .arg(structured(built).value("result").toString())}});
    ASSERT_FALSE(edited.value("isError").toBool()) << show(edited);
    const QJsonObject after = connector.tool(4, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(after.value("isError").toBool()) << show(after);
    const QImage first = window_image(before);
    const QImage second = window_image(after);
    ASSERT_FALSE(second.isNull());
    ASSERT_EQ(first.size(), second.size());
    if (qEnvironmentVariableIsSet("VELMOR_SAVE_WINDOW_PREVIEW")) {
        first.save(qEnvironmentVariable("VELMOR_SAVE_WINDOW_PREVIEW") + QStringLiteral(".before.png"));
        second.save(qEnvironmentVariable("VELMOR_SAVE_WINDOW_PREVIEW") + QStringLiteral(".after.png"));
    }
    // The column's changed lines form two bands: the opacity field above the
    // list and the row's details line.
    std::vector<int> changed_lines;
    for (int y = 0; y < second.height(); ++y) {
        for (int x = second.width() / 2; x < second.width(); ++x) {
            if (second.pixel(x, y) != first.pixel(x, y)) {
                changed_lines.push_back(y);
                break;
            }
        }
    }
    int bands = 0;
    for (std::size_t index = 0; index < changed_lines.size(); ++index) {
        bands += index == 0 || changed_lines[index] - changed_lines[index - 1] > 12 ? 1 : 0;
    }
    EXPECT_EQ(bands, 2) << changed_lines.size();
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
