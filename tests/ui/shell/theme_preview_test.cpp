// Theme pictures and theme list rows: the split picture of "Follow system",
// backdrops reduced to the canvas height and tiled, and rows that failed to
// load drawn faded.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "ui/shell/theme_palette.h"
#include "ui/shell/theme_preview.h"

namespace velmor::ui {
namespace {

[[nodiscard]] QImage picture(const ThemePalette* palette, const QImage& backdrop, QSize size, double ratio = 1.0) {
    return theme_preview_pixmap(palette, backdrop, size, ratio).toImage();
}

TEST(ThemePreview, FollowSystemIsDarkAboveTheDiagonalAndLightBelowIt) {
    const QSize size(64, 40);
    const QImage split = picture(nullptr, {}, size);
    const QImage dark = picture(&theme(ColorScheme::Dark), {}, size);
    const QImage light = picture(&theme(ColorScheme::Light), {}, size);
    ASSERT_NE(dark.pixel(4, 10), light.pixel(4, 10));
    ASSERT_NE(dark.pixel(60, 38), light.pixel(60, 38));
    EXPECT_EQ(split.pixel(4, 10), dark.pixel(4, 10));      // upper left: tool palette
    EXPECT_EQ(split.pixel(60, 38), light.pixel(60, 38));  // lower right: status bar
    // Each half carries its own outline.
    EXPECT_EQ(QColor(split.pixel(0, 20)).name(), theme(ColorScheme::Dark).window_border.name());
    EXPECT_EQ(QColor(split.pixel(63, 30)).name(), theme(ColorScheme::Light).window_border.name());
}

TEST(ThemePreview, PicturesFollowTheDevicePixelRatio) {
    const QPixmap sharp = theme_preview_pixmap(&theme(ColorScheme::Dark), {}, QSize(64, 40), 1.5);
    EXPECT_EQ(sharp.size(), QSize(96, 60));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 1.5);
    EXPECT_EQ(theme_preview_pixmap(nullptr, {}, QSize(5, 3), 1.5).size(), QSize(8, 5));  // 7.5 and 4.5 round up
}

TEST(ThemePreview, ATallBackdropIsReducedToTheCanvasHeightAndTiled) {
    // Red above blue: scaled to 100 px (0.7 of 144, floored) the red band
    // comes back at 100 px; unscaled it would fill the whole canvas.
    QImage tall(4000, 4000, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::red);
    QPainter(&tall).fillRect(0, 2000, 4000, 2000, Qt::blue);
    const QImage shown = picture(&theme(ColorScheme::Dark), tall, QSize(240, 144));
    const int x = 36;  // on the canvas, left of the document
    EXPECT_EQ(QColor(shown.pixel(x, 40)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(x, 75)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shown.pixel(x, 120)), QColor(Qt::red));

    // A small one repeats at its own size; one pixel high is no division by zero.
    QImage small(10, 10, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::green);
    QPainter(&small).fillRect(0, 5, 10, 5, Qt::yellow);
    const QImage tiled = picture(&theme(ColorScheme::Dark), small, QSize(240, 144));
    EXPECT_EQ(QColor(tiled.pixel(x, 41)), QColor(Qt::green));
    EXPECT_EQ(QColor(tiled.pixel(x, 46)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(tiled.pixel(x, 51)), QColor(Qt::green));
    QImage line(3, 1, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::magenta);
    EXPECT_EQ(QColor(picture(&theme(ColorScheme::Dark), line, QSize(240, 144)).pixel(x, 40)), QColor(Qt::magenta));
}

// One row of a list painted by the delegate onto a transparent image.
[[nodiscard]] QImage painted_row(QListWidgetItem& item, bool enabled, bool selected) {
    QListWidget& list = *item.listWidget();
    auto* delegate = static_cast<ThemeListDelegate*>(list.itemDelegate());
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = QRect(0, 0, 300, 54);
    option.state = QStyle::State_None;
    if (enabled) {
        option.state |= QStyle::State_Enabled;
    }
    if (selected) {
        option.state |= QStyle::State_Selected;
    }
    QImage image(300, 54, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    delegate->paint(&painter, option, list.model()->index(list.row(&item), 0));
    return image;
}

TEST(ThemeListDelegate, RowsThatFailedToLoadAreFadedAndGrey) {
    QListWidget list;
    list.setItemDelegate(new ThemeListDelegate(&list));
    QPixmap red(64, 40);
    red.fill(Qt::red);
    auto* item = new QListWidgetItem(QStringLiteral("Broken"), &list);
    item->setData(kThemeRowPictureRole, red);
    item->setData(kThemeRowSubtitleRole, QStringLiteral("Could not be loaded"));

    const QImage enabled = painted_row(*item, true, false);
    item->setFlags(Qt::NoItemFlags);
    const QImage faded = painted_row(*item, false, true);
    const QPoint inside(6 + 32, (53 - 39) / 2 + 20);
    EXPECT_EQ(qAlpha(enabled.pixel(inside)), 255);
    EXPECT_NEAR(qAlpha(faded.pixel(inside)), 102, 2);

    // Text in text_disabled even though selected: no pixel of the text area in the selection colour.
    bool disabled_ink = false;
    bool selection_ink = false;
    for (int y = 0; y < 54; ++y) {
        for (int x = 80; x < 294; ++x) {
            const QColor c = QColor::fromRgba(faded.pixel(x, y));
            disabled_ink = disabled_ink || (c.alpha() == 255 && c.rgb() == theme().text_disabled.rgb());
            selection_ink = selection_ink || (c.alpha() == 255 && c.rgb() == theme().list_selection_text.rgb() &&
                                              c.rgb() != theme().text_disabled.rgb());
        }
    }
    EXPECT_TRUE(disabled_ink);
    EXPECT_FALSE(selection_ink);
}

TEST(ThemeListDelegate, HeadersAreOneLineTallAndRowsAtLeastFifty) {
    QListWidget list;
    auto* delegate = new ThemeListDelegate(&list);
    list.setItemDelegate(delegate);
    auto* header = new QListWidgetItem(QStringLiteral("Included themes"), &list);
    header->setData(kThemeRowHeaderRole, true);
    new QListWidgetItem(QStringLiteral("Dark"), &list);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = QRect(0, 0, 200, 10);
    const int line = QFontMetrics(option.font).height();
    EXPECT_EQ(delegate->sizeHint(option, list.model()->index(0, 0)), QSize(200, line + 14));
    EXPECT_EQ(delegate->sizeHint(option, list.model()->index(1, 0)), QSize(200, std::max(2 * line, 36) + 14));
    EXPECT_GE(delegate->sizeHint(option, list.model()->index(1, 0)).height(), 50);
}

}  // namespace
}  // namespace velmor::ui
