// The recent file list on its own: grid geometry, the placeholder, keyboard
// rows, the painted remove button and what a grid cell draws from the
// thumbnail cache.

#include "ui/recent/recent_file_list.h"

#include "support/scratch_folder.h"
#include "ui/recent/recent_thumbnail_cache.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_text_size.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <chrono>

namespace velmor::ui {
namespace {

// Checks the list's sizes, keyboard focus, remove button and painted cells without a main window
// around it. The paths built here are only names, as no files are created for them, which is
// enough for layout and input. Tests set the view mode, fill the list through
// fill_recent_file_list, and then size or show it, since the row counts depend on both the entries
// and the width. Layout tests pass no thumbnail cache; the cell tests pass a real one, which is
// asked when a cell is first painted, so they wait for it before comparing pixels.
QList<QString> names(const QString& folder, int n) {
    QList<QString> paths;
    for (int i = 0; i < n; ++i) {
        paths.append(folder + QStringLiteral("/file%1.png").arg(i));
    }
    return paths;
}

TEST(RecentFileListGrid, ColumnsCellsAndPictures) {
    // The pairs sit on either side of each step: 299 gives one column and 300 two, 499 still two
    // and 500 three. Even a width of 0 gives one column.
    const std::pair<int, int> widths[] = {{299, 1}, {300, 2}, {499, 2}, {500, 3}, {1, 1}, {0, 1}};
    for (const auto& [width, columns] : widths) {
        EXPECT_EQ(RecentFileList::grid_columns_for_width(width), columns) << width;
    }
    // A margin of 8 on each side leaves 218 - 16 = 202 for the width, and 151 is three quarters of
    // that without the fraction. The cell's height of 300 plays no part.
    EXPECT_EQ(RecentFileList::grid_picture_rect(QRect(0, 0, 218, 300)), QRect(8, 8, 202, 151));
    EXPECT_EQ(RecentFileList::grid_cell_height(218), 151 + ui_text_length(18) + 18);
    // The remove button sits 3 inside the picture's top-right corner.
    EXPECT_EQ(RecentFileList::grid_remove_button_rect(QRect(0, 0, 218, 300)), QRect(185, 11, 22, 22));
    // In a list row the button leaves 7 free at the right, 10 above and 8 below.
    EXPECT_EQ(RecentFileList::remove_button_rect(QRect(0, 0, 300, 40)), QRect(271, 10, 22, 22));
}

TEST(RecentFileListGrid, RowsShownStopAtTheMostGridRows) {
    const test::ScratchFolder scratch("recent-list-grid");
    const QString folder = QString::fromStdString(scratch.path().string());
    RecentFileList list(nullptr, 8);
    list.set_grid_view(true, nullptr, 3);
    // The width is derived from the wanted column count, so the cases below depend only on the
    // number of entries.
    list.resize(list.width_for_grid_columns(3), 400);
    struct Case {
        int entries;
        int rows;
    };
    // Rows are entries divided by three, rounded up and capped at three: 7 gives 3, 5 gives 2, 10
    // would need 4 but stops at 3, and 1 gives 1.
    for (const Case c : {Case{7, 3}, Case{5, 2}, Case{10, 3}, Case{1, 1}}) {
        fill_recent_file_list(list, names(folder, c.entries), QString(), QStringLiteral("None"));
        ASSERT_TRUE(list.grid_active());
        ASSERT_EQ(list.grid_columns(), 3);
        EXPECT_EQ(list.grid_rows_shown(), c.rows) << c.entries;
        EXPECT_EQ(list.sizeHint().height(), c.rows * list.grid_cell_size().height() + 14) << c.entries;
        EXPECT_EQ(list.gridSize(), list.grid_cell_size());
    }
    // A placeholder alone is laid out as a list even in grid view.
    EXPECT_EQ(fill_recent_file_list(list, names(folder, 2), QStringLiteral("nothing"), QStringLiteral("None")), 0);
    ASSERT_EQ(list.count(), 1);
    EXPECT_FALSE(list.grid_active());
    // The placeholder can be neither selected nor activated, and it carries no path.
    EXPECT_EQ(list.item(0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(list.item(0)->data(kRecentPathRole).toString(), QString());
    // With no entries at all there is not even a placeholder, unlike a filter that matches
    // nothing.
    EXPECT_EQ(fill_recent_file_list(list, {}, QStringLiteral("nothing"), QStringLiteral("None")), 0);
    EXPECT_EQ(list.count(), 0);

    // List view: min(max rows, entries) rows of 40.
    RecentFileList rows(nullptr, 4);
    fill_recent_file_list(rows, names(folder, 6), QString(), QStringLiteral("None"));
    EXPECT_EQ(rows.sizeHint().height(), 4 * recent_row_height() + 14);
    // A fixed row count takes over from the maximum of 4 given at construction.
    rows.set_fixed_rows(2);
    EXPECT_EQ(rows.sizeHint().height(), 2 * recent_row_height() + 14);
}

TEST(RecentFileListKeyboard, FocusLandsOnASelectedRowAndPathsPickTheirRow) {
    const test::ScratchFolder scratch("recent-list-keys");
    const QList<QString> paths = names(QString::fromStdString(scratch.path().string()), 4);
    RecentFileList list(nullptr, 8);
    list.enable_keyboard_rows();
    fill_recent_file_list(list, paths, QString(), QStringLiteral("None"));
    EXPECT_EQ(list.focusPolicy(), Qt::TabFocus);
    list.show();
    list.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.hasFocus(); }, 2000));
    // Gaining focus selects the first row, so the keyboard has a starting point.
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.keyboard_path(), paths[0]);
    list.select_keyboard_path(paths[2], 0);
    EXPECT_EQ(list.keyboard_path(), paths[2]);
    // The path is not in the list, so the second argument decides; 99 is past the end and is
    // brought back to the last row, 3.
    list.select_keyboard_path(QStringLiteral("/nowhere.png"), 99);
    EXPECT_EQ(list.currentRow(), 3);
    list.clearFocus();
    // The keyboard path is reported only while the list has focus.
    EXPECT_EQ(list.keyboard_path(), QString());
    // Only a placeholder: nothing to walk to.
    fill_recent_file_list(list, paths, QStringLiteral("zzz"), QStringLiteral("None"));
    EXPECT_EQ(list.focusPolicy(), Qt::NoFocus);
}

TEST(RecentFileListRemove, OnlyAReleaseOnThePressedButtonRemovesAndNothingIsSelected) {
    const test::ScratchFolder scratch("recent-list-remove");
    const QList<QString> paths = names(QString::fromStdString(scratch.path().string()), 3);
    // List rows and grid cells place the button differently, so the same press and release steps
    // run in both views.
    for (const bool grid : {false, true}) {
        RecentFileList list(nullptr, 8);
        list.set_grid_view(grid, nullptr, 3);
        QStringList removed;
        list.set_remove_handler([&removed](const QString& path) { removed.append(path); },
                                QStringLiteral("Remove"));
        fill_recent_file_list(list, paths, QString(), QStringLiteral("None"));
        list.resize(list.width_for_grid_columns(3), 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        const QRect second = list.visualItemRect(list.item(1));
        const QPoint button = list.remove_button_rect_in(second).center();
        // Confirms that the point really hits the button of row 1; otherwise the clicks below
        // would test nothing.
        ASSERT_EQ(list.remove_button_row_at(button), 1) << grid;
        EXPECT_EQ(list.remove_button_row_at(second.topLeft() + QPoint(30, 30)), -1) << grid;

        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, button);
        // The release lands on the same item but off its button, which must cancel the removal.
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, second.center() + QPoint(0, 4));
        // Delivers anything queued, so a removal that was merely delayed would be caught by the
        // next check.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(removed.isEmpty()) << grid;
        EXPECT_TRUE(list.selectedItems().isEmpty()) << grid;

        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, button);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, button);
        // The handler runs from the event loop, never inside the mouse event.
        EXPECT_TRUE(removed.isEmpty()) << grid;
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(removed, QStringList{paths[1]}) << grid;
        EXPECT_TRUE(list.selectedItems().isEmpty()) << grid;
    }
}

class RecentFileListCells : public ::testing::Test {
protected:
    test::ScratchFolder scratch{"recent-list-cells"};
    // Initialised from scratch, so it has to be declared after it.
    QString folder = QString::fromStdString(scratch.path().string());

    // Points the stored thumbnails at the scratch folder before a test creates its cache.
    void SetUp() override { qputenv("VELMOR_RECENT_THUMBNAILS_DIR", (folder + QStringLiteral("/cache")).toUtf8()); }
    // Background workers have to finish before the variable is cleared, as one still running could
    // otherwise see a different folder.
    void TearDown() override {
        EXPECT_TRUE(wait_for_tracked_background_workers(std::chrono::seconds(20)));
        qunsetenv("VELMOR_RECENT_THUMBNAILS_DIR");
    }
    // The first cell of a one-column grid, painted once the cache has answered.
    static QImage first_cell(RecentFileList& list, RecentThumbnailCache& cache) {
        list.resize(list.width_for_grid_columns(1), 600);
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.grab();  // the first paint asks the cache
        EXPECT_TRUE(QTest::qWaitFor([&cache] { return !cache.busy(); }, 20000));
        // Delivers what the finished cache has queued, so the second grab draws its answer.
        QCoreApplication::sendPostedEvents();
        const QRect cell = list.visualItemRect(list.item(0));
        // Converting to a format without alpha lets two cells be compared by their colours alone.
        return list.viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(RecentFileListCells, ASuffixBadgeIsNotRepeatedOverTheBigSuffix) {
    const QString missing = folder + QStringLiteral("/gone.psd");
    // Every call builds its own cache and list, so the badge is the only thing that differs
    // between the images.
    const auto cell_with_badge = [&](const QString& badge) {
        RecentThumbnailCache cache;
        RecentFileList list(nullptr, 8);
        list.set_grid_view(true, &cache, 3);
        fill_recent_file_list(list, {missing}, QString(), QStringLiteral("None"));
        // Set after filling, because the item does not exist before that.
        list.item(0)->setData(kRecentBadgeRole, badge);
        QImage image = first_cell(list, cache);
        EXPECT_EQ(cache.state(missing), RecentThumbnailCache::State::unavailable);
        return image;
    };
    const QImage plain = cell_with_badge(QString());
    EXPECT_EQ(cell_with_badge(QStringLiteral("PSD")), plain);
    // A different text must change the image, which shows that badges are drawn and the equality
    // above is not trivial.
    EXPECT_NE(cell_with_badge(QStringLiteral("2.0 KB")), plain);
}

TEST_F(RecentFileListCells, TheCheckerboardShowsOnlyBehindATransparentPicture) {
    const QString path = folder + QStringLiteral("/clear.png");
    QImage clear(60, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    ASSERT_TRUE(clear.save(path, "PNG"));
    RecentThumbnailCache cache;
    RecentFileList list(nullptr, 8);
    list.set_grid_view(true, &cache, 3);
    fill_recent_file_list(list, {path}, QString(), QStringLiteral("None"));
    const QImage cell = first_cell(list, cache);
    ASSERT_EQ(cache.state(path), RecentThumbnailCache::State::ready);
    // The grabbed image starts at 0, 0, so the picture area is worked out for a cell moved to the
    // origin.
    const QRect picture = RecentFileList::grid_picture_rect(QRect(QPoint(0, 0), cell.size()));
    const QPoint centre = picture.center();
    const auto grey = [](QRgb pixel) { return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel); };
    // Inside the 60 x 40 picture: the light and dark squares of the board.
    QSet<int> shades;
    // Reaching 25 to either side stays within the 60 pixel width, and steps of 3 give 17 samples
    // along the middle row.
    for (int x = centre.x() - 25; x <= centre.x() + 25; x += 3) {
        const QRgb pixel = cell.pixel(x, centre.y());
        ASSERT_TRUE(grey(pixel));
        shades.insert(qRed(pixel));
    }
    EXPECT_TRUE(shades.contains(188));
    EXPECT_TRUE(shades.contains(236));
    // Outside it, the picture area's own fill.
    EXPECT_EQ(cell.pixel(picture.left() + 4, centre.y()), theme().window_bg.rgb());
    EXPECT_EQ(cell.pixel(centre.x(), picture.top() + 4), theme().window_bg.rgb());
}

}  // namespace
}  // namespace velmor::ui
