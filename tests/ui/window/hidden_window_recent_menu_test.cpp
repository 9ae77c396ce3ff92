// A hidden window records an opened file in the recent lists at once but
// builds its Open Recent menus only when they are shown; a shown window's
// menus follow each open straight away.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <optional>

#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/recent/recent_history.h"

namespace velmor::ui {
namespace {

// Writes a small real image, so that opening it goes through actual decoding. The absolute path is
// returned because the tests compare it directly with the entries in the recent lists.
QString write_png(const QString& path) {
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    EXPECT_TRUE(image.save(path, "PNG"));
    return QFileInfo(path).absoluteFilePath();
}

// Plain numbered items, as with a native menu bar.
struct PlainRecentMenus {
    // The override is static, so it outlasts any one window. Both tests create this object before
    // the harness, which puts the override in place before the window exists and lifts it only
    // after the window is gone.
    PlainRecentMenus() { MainWindow::set_native_menu_bar_for_testing(true); }
    ~PlainRecentMenus() { MainWindow::set_native_menu_bar_for_testing(std::nullopt); }
    // A copy would clear the override in its own destructor while the first object still relied on
    // it.
    PlainRecentMenus(const PlainRecentMenus&) = delete;
    PlainRecentMenus& operator=(const PlainRecentMenus&) = delete;
};

QString file_in(const test::ScratchFolder& folder, const QString& name) {
    return QString::fromStdString((folder / name.toStdString()).string());
}

void open(MainWindow& window, const QString& path) {
    window.open_document_path(path, MainWindow::OpenExisting::OpenAgain, MainWindow::PdfOpen::ImportOnly,
                              MainWindow::TemplateOpen::AsUntitled);
}

// Keeps only the entries that carry a path in their data. Separators, submenus and items with no
// text there are passed over, so index 0 is the newest path whatever else the menu holds.
QStringList item_paths(const QMenu& menu) {
    QStringList paths;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->menu() == nullptr && action->data().canConvert<QString>() &&
            !action->data().toString().isEmpty()) {
            paths.append(action->data().toString());
        }
    }
    return paths;
}

// Shows the menu as a person would, then closes it again.
QStringList shown_item_paths(MainWindow& window, QMenu& menu) {
    // popup() returns at once, unlike exec(), so the wait is needed before the items are read.
    // They are read while the menu is open, because showing it is what brings a hidden window's
    // menu up to date.
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
    const QStringList paths = item_paths(menu);
    menu.close();
    return paths;
}

TEST(HiddenWindowRecentMenus, TheOpenIsRecordedAndTheMenusCatchUpWhenShown) {
    const PlainRecentMenus plain;
    const test::ScratchFolder folder;
    const QString first = write_png(file_in(folder, QStringLiteral("first.png")));
    const QString second = write_png(file_in(folder, QStringLiteral("second.png")));
    // The argument keeps the window hidden, which the assertion below confirms before anything is
    // opened.
    test::WindowHarness harness(false);
    MainWindow& window = harness.window();
    ASSERT_FALSE(window.isVisible());

    open(window, first);
    open(window, second);
    ASSERT_TRUE(window.has_active_document());
    EXPECT_EQ(window.recent_files().value(0), second);
    EXPECT_EQ(window.recent_files().value(1), first);
    EXPECT_EQ(window.recent_folders().value(0), QFileInfo(first).absolutePath());
    // Read back from the settings, to show that the opens were stored and not merely held in the
    // window's own lists.
    const QList<QString> stored = read_recent_history(QString::fromLatin1(kRecentFilesKey));
    EXPECT_EQ(stored.value(0), second);
    EXPECT_EQ(stored.value(1), first);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu* files = window.recent_files_menu();
    QMenu* folders = window.recent_folders_menu();
    ASSERT_NE(files, nullptr);
    ASSERT_NE(folders, nullptr);
    const QStringList shown = shown_item_paths(window, *files);
    // Stops the test before the two indexed reads if the menu is too short.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0], second);
    EXPECT_EQ(shown[1], first);
    EXPECT_TRUE(files->isEnabled());
    EXPECT_EQ(shown_item_paths(window, *folders).value(0), QFileInfo(first).absolutePath());
}

TEST(HiddenWindowRecentMenus, AShownWindowsMenuFollowsEachOpenAtOnce) {
    const PlainRecentMenus plain;
    const test::ScratchFolder folder;
    const QString first = write_png(file_in(folder, QStringLiteral("shown-first.png")));
    const QString second = write_png(file_in(folder, QStringLiteral("shown-second.png")));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (const QString& path : {first, second}) {
        open(window, path);
        ASSERT_TRUE(window.has_active_document());
        // The menu is read without being shown, since a visible window must have updated it by the
        // time the open returns.
        EXPECT_EQ(item_paths(*window.recent_files_menu()).value(0), path);
    }
    EXPECT_EQ(item_paths(*window.recent_files_menu()).value(1), first);
}

}  // namespace
}  // namespace velmor::ui
