// The home screen's hold on the real window: the toolbars, the status bar and
// the panel column hidden while no document is open and back as they were
// when one opens; rearranging commands that lift the hiding; the stored
// layout; and the recent thumbnails taken from the documents themselves.

#include "ui/window/start/home_screen.h"

#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/panel_column.h"
#include "ui/recent/recent_history.h"
#include "ui/recent/recent_thumbnail_cache.h"
#include "ui/recent/recent_thumbnail_store.h"
#include "ui/window/main_window.h"
#include "ui/window/start/start_panel.h"
#include "ui/window/window_layout_p.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QScopeGuard>
#include <QTest>
#include <QToolBar>

namespace velmor::ui {
namespace {

// Drives a real main window through a harness and checks which bars the home screen hides, what it
// restores when a document opens, and what it leaves in stored settings and thumbnail files. Each
// test calls start() before touching window(), panel() or toolbar(), because all three go through
// the harness it creates. From there documents are added and closed, and the hiding is read back
// both as a window-wide state and from the widgets themselves. Files and the recent list are set
// up through the scratch folder and the settings. TearDown destroys the window while the scratch
// folder still exists.
class HomeScreenChrome : public ::testing::Test {
protected:
    velmor::test::ScratchFolder scratch{"velmor-home-screen-chrome"};
    std::unique_ptr<test::WindowHarness> harness;

    // Polls until the start panel can be found, for up to 5 seconds, so later calls to panel()
    // have something to return. A shown value of false builds the window without showing it.
    void start(bool shown = true, const test::WindowHarness::SettingsSeed& seed = {}) {
        harness = std::make_unique<test::WindowHarness>(seed, shown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel() != nullptr; }, 5000));
    }
    void TearDown() override { harness.reset(); }

    MainWindow& window() { return harness->window(); }
    StartPanel* panel() { return window().findChild<StartPanel*>(QStringLiteral("startPanel")); }
    QToolBar* toolbar(const char* name) { return window().findChild<QToolBar*>(QString::fromLatin1(name)); }
    // Counts only toolbars parented directly to the window. It asks isHidden() rather than
    // isVisible(), so a bar inside an unshown window still counts as shown unless it was hidden
    // itself.
    QList<QToolBar*> shown_toolbars() {
        QList<QToolBar*> shown;
        for (QToolBar* bar : window().findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
            if (!bar->isHidden()) {
                shown.append(bar);
            }
        }
        return shown;
    }
    // One solid colour in a lossless format means any pixel, such as the centre one, later
    // identifies which file a picture came from.
    QString made_png(const char* name, QRgb colour) {
        QImage image(48, 32, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = QString::fromStdString((scratch / name).string());
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The document need not be active when the open call returns, so this waits up to 30 seconds
    // for it.
    void open(const QString& path) {
        window().open_recent_document(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().has_active_document(); }, 30000));
    }
    // Replaces the whole recent list in the settings, syncs it to storage, and then has the window
    // reload it. The reload has to come last to pick up the new list.
    void remember_recent(const QList<QString>& paths) {
        QSettings settings = recent_history_settings();
        settings.setValue(QString::fromLatin1(kRecentFilesKey), QStringList(paths));
        settings.sync();
        (void)window().reload_recent_history();
    }
};

TEST_F(HomeScreenChrome, BarsHideWhileNoDocumentIsOpenAndComeBackAsTheyWere) {
    start();
    // Drop the first pass's hiding to find the bars as the person left them.
    set_home_screen_chrome_hidden(window(), false);
    QToolBar* options = toolbar("Options");
    ASSERT_NE(options, nullptr);
    options->hide();  // closed by the person before the home screen returns
    const QList<QToolBar*> before = shown_toolbars();
    // An empty list here would make the later comparison with the restored bars prove nothing.
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(window().panel_column()->isHidden());
    ASSERT_FALSE(window().statusBar()->isHidden());
    // With no document open, this puts the hiding back and must remember that Options was already
    // closed.
    sync_home_screen_chrome(window());

    ASSERT_TRUE(home_screen_chrome_hidden(window()));
    EXPECT_TRUE(shown_toolbars().isEmpty());
    EXPECT_TRUE(window().statusBar()->isHidden());
    EXPECT_TRUE(window().panel_column()->isHidden());
    // The menu bar is outside the hiding and stays available on the home screen.
    EXPECT_FALSE(window().menuBar()->isHidden());
    EXPECT_TRUE(panel()->isVisible());
    // The registered commands keep their keys while the bars are gone.
    EXPECT_TRUE(window_layout_state(window()).shortcut_host_on);

    // No explicit sync follows: adding the document must lift the hiding by itself.
    harness->add_blank_document();
    EXPECT_FALSE(home_screen_chrome_hidden(window()));
    // Compares the same toolbar pointers in the same order, so a bar too many fails as surely as
    // one missing.
    EXPECT_EQ(shown_toolbars(), before);
    EXPECT_TRUE(options->isHidden());
    EXPECT_FALSE(window().statusBar()->isHidden());
    EXPECT_FALSE(window().panel_column()->isHidden());
    EXPECT_FALSE(window_layout_state(window()).shortcut_host_on);

    // Closing the only document brings the home screen back, so the hiding has to work a second
    // time after a restore.
    window().close_document_session(window().session(), MainWindow::CloseConfirmation::confirmed);
    EXPECT_TRUE(home_screen_chrome_hidden(window()));
    EXPECT_TRUE(shown_toolbars().isEmpty());
    EXPECT_TRUE(window().panel_column()->isHidden());
}

TEST_F(HomeScreenChrome, TheFirstShowHidesTheBarsAndAHiddenWindowWaitsForItsShow) {
    // The window is built but not shown, so the hiding has not been applied yet.
    start(false);
    EXPECT_FALSE(home_screen_chrome_hidden(window()));
    EXPECT_FALSE(toolbar("toolPalette")->isHidden());
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_TRUE(home_screen_chrome_hidden(window()));
    EXPECT_TRUE(toolbar("toolPalette")->isHidden());

    harness->add_blank_document();
    window().hide();
    window().close_document_session(window().session(), MainWindow::CloseConfirmation::confirmed);
    // The state and the widgets differ on purpose here: the window already counts as hiding its
    // chrome, while the tool palette itself is untouched until the next show.
    ASSERT_TRUE(home_screen_chrome_hidden(window()));
    // Nothing is hidden in a window nobody sees: the bars go at its show.
    EXPECT_FALSE(toolbar("toolPalette")->isHidden());
    window().show();
    EXPECT_TRUE(toolbar("toolPalette")->isHidden());
    EXPECT_TRUE(window().statusBar()->isHidden());
}

TEST_F(HomeScreenChrome, BringingTheBarsBackKeepsTheWindowSizeAndTheColumnWidth) {
    start();
    set_home_screen_chrome_hidden(window(), false);
    window().resize(1000, 700);
    // Lets the resize be processed before the column width is set on top of it.
    QTest::qWait(0);
    apply_right_column_width(window(), 310);
    // Delivers the pending layout requests so that the width measured next is the settled one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Measured rather than taken as 310, since the layout has the last word on the width.
    const int column_width = window().panel_column()->width();
    sync_home_screen_chrome(window());
    ASSERT_TRUE(window().panel_column()->isHidden());

    harness->add_blank_document();
    // The window cannot be smaller than its minimum, so the larger value of each dimension counts.
    // A minimum of 1100 x 600, for example, would give 1100 x 700.
    const QSize expected = QSize(1000, 700).expandedTo(window().minimumSize());
    EXPECT_EQ(window().size(), expected);
    EXPECT_EQ(window().panel_column()->width(), column_width);
}

TEST_F(HomeScreenChrome, AskedPanelShowsTheColumnAloneAndCommandsLiftTheHiding) {
    start();
    ASSERT_TRUE(home_screen_chrome_hidden(window()));
    PanelColumn& column = *window().panel_column();
    // Switched off first so that the command has to turn the panel on, and with it show the
    // column.
    column.set_panel_visible(QStringLiteral("historyDock"), false);
    harness->trigger(QStringLiteral("window.panel_history"));
    EXPECT_FALSE(column.isHidden());
    EXPECT_TRUE(column.panel_visible(QStringLiteral("historyDock")));
    EXPECT_TRUE(shown_toolbars().isEmpty());
    EXPECT_TRUE(window().statusBar()->isHidden());
    // Hiding is tracked per widget: once the column has been asked for, it no longer counts as
    // hidden by the home screen, although the toolbars and status bar still do.
    EXPECT_FALSE(home_screen_hid(window(), &column));

    // Hide Panels and a screen mode round trip work on the real bars and
    // leave the home screen's hiding in place.
    window().set_panels_hidden(true);
    window().set_panels_hidden(false);
    EXPECT_TRUE(shown_toolbars().isEmpty());
    window().set_screen_mode(MainWindow::ScreenMode::FullScreenWithMenus);
    window().set_screen_mode(MainWindow::ScreenMode::Standard);
    EXPECT_TRUE(home_screen_chrome_hidden(window()));
    EXPECT_TRUE(shown_toolbars().isEmpty());
    EXPECT_TRUE(window().statusBar()->isHidden());

    harness->add_blank_document();
    EXPECT_FALSE(toolbar("toolPalette")->isHidden());
    EXPECT_FALSE(window().statusBar()->isHidden());
    EXPECT_FALSE(column.isHidden());
}

TEST_F(HomeScreenChrome, TheStoredLayoutKeepsBarsTheHomeScreenHid) {
    start();
    ASSERT_TRUE(home_screen_chrome_hidden(window()));
    // The layout is written while the tool palette is hidden by the home screen alone, which must
    // not be stored as the person's choice.
    write_panel_layout(window());
    EXPECT_FALSE(harness->setting(QStringLiteral("window/hiddenPanels")).toStringList().contains(
        QStringLiteral("toolPalette")));

    harness->add_blank_document();
    // This time the palette is closed while a document is open, so the same write must list it
    // even though the home screen hides it as well.
    toolbar("toolPalette")->hide();
    window().close_document_session(window().session(), MainWindow::CloseConfirmation::confirmed);
    write_panel_layout(window());
    EXPECT_TRUE(harness->setting(QStringLiteral("window/hiddenPanels")).toStringList().contains(
        QStringLiteral("toolPalette")));
    // Reading the layout back on the start screen leaves the bars hidden.
    read_panel_layout(window());
    EXPECT_TRUE(home_screen_chrome_hidden(window()));
    EXPECT_TRUE(shown_toolbars().isEmpty());
}

// The keys of the pictures handed to the store by the window, not read from disk.
struct GivenPictures {
    // Guards both lists, which the maker fills and the test reads. It is not recursive, so code
    // holding it must not call a helper that locks it again.
    std::mutex mutex;
    QStringList keys;
    // Runs parallel to keys: the entry at one index belongs to the key at the same index.
    QList<QRgb> centres;
};

TEST_F(HomeScreenChrome, TheGridTakesAnOpenedDocumentsPictureAListDoesNot) {
    const QString grid_file = made_png("grid.png", qRgb(200, 10, 10));
    const QString list_file = made_png("list.png", qRgb(10, 200, 10));
    // Shared ownership keeps the lists alive for as long as any copy of the maker exists, even
    // past the end of the test body.
    auto given = std::make_shared<GivenPictures>();
    // Nothing is read or written: only what the window hands over counts.
    RecentThumbnailCache::set_maker_for_testing([given](const QString& /*folder*/, const QString& key,
                                                        const QImage& image, const std::optional<FileStamp>& stamp,
                                                        QSize /*box*/, RecentThumbnailPass /*pass*/) {
        // Only calls that bring both an image and a file stamp are recorded; the rest fall through
        // to the empty result.
        if (!image.isNull() && stamp.has_value()) {
            const std::lock_guard lock(given->mutex);
            given->keys.append(key);
            given->centres.append(image.pixel(image.width() / 2, image.height() / 2));
        }
        return ThumbnailResult{};
    });
    // The maker is static and would carry over into other tests, so the guard clears it even when
    // an assertion leaves the test early.
    const auto restore = qScopeGuard([] { RecentThumbnailCache::set_maker_for_testing({}); });
    start(true, [](QSettings& settings) { settings.setValue("startPanel/recentFilesGridView", false); });
    remember_recent({grid_file, list_file});
    // A plain list takes no pictures from its documents.
    open(list_file);
    // Waits until the canvas has a composite, so the list view had a picture available and still
    // took none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window().active_canvas()->current_composite().isNull(); }, 30000));
    window().close_document_session(window().session(), MainWindow::CloseConfirmation::confirmed);

    // The grid takes the opened document's picture once its canvas has one.
    panel()->set_recent_grid_view(true);
    open(grid_file);
    const auto given_keys = [given] {
        const std::lock_guard lock(given->mutex);
        return given->keys;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !given_keys().isEmpty(); }, 30000));
    // Exactly one key is expected. A picture taken earlier from the list file would show up here
    // as an extra entry.
    EXPECT_EQ(given_keys(), QStringList{thumbnail_key(grid_file)});
    // Taken only after the last call to given_keys(), which locks the same mutex.
    const std::lock_guard lock(given->mutex);
    // The mask drops the alpha byte, leaving 200, 10, 10 as C8, 0A, 0A.
    EXPECT_EQ(given->centres.value(0) & 0xFFFFFFu, 0xC80A0Au);
}

TEST_F(HomeScreenChrome, AListKeepingNoThumbnailsDropsTheStoredOnes) {
    const QString path = made_png("kept.png", qRgb(0, 0, 200));
    start(true, [](QSettings& settings) { settings.setValue("startPanel/recentFilesGridView", false); });
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // The stamp of the file as it is now goes into the cache entry written below.
    const std::optional<FileStamp> stamp = current_file_stamp(path);
    ASSERT_TRUE(stamp.has_value());
    ASSERT_TRUE(write_cache_file(recent_thumbnails_directory(), recent_thumbnail_cache_file(path), picture, *stamp));
    const QString stored = recent_thumbnail_cache_file(path);
    // Proves the file was there, so its later absence means it was deleted.
    ASSERT_TRUE(QFile::exists(stored));
    remember_recent({path});
    // The clean-up after start-up, with no thumbnail asked for by a list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(stored); }, 20000));

    // With the preference on, a list keeps them.
    QSettings settings = app_settings();
    settings.setValue("startPanel/keepThumbnailsInListView", true);
    settings.sync();
    // Written again because the first part of the test ended with the file gone.
    ASSERT_TRUE(write_cache_file(recent_thumbnails_directory(), recent_thumbnail_cache_file(path), picture, *stamp));
    delete_recent_thumbnails_for_list_view(window());
    QTest::qWait(0);
    // A file that still exists proves little while work is pending, so the check waits until the
    // cache is idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->thumbnail_cache().busy(); }, 5000));
    EXPECT_TRUE(QFile::exists(stored));
}

}  // namespace
}  // namespace velmor::ui
