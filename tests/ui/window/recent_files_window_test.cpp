// Recent files and folders at the window: opened files and their folders
// enter the shared lists, a missing file is removed when chosen, the check
// hides deleted files, two windows share one list, the File menu shows the
// lists as numbered items with ranged submenus or as a filterable list, and
// every entry has a context menu; File > Open Folder opens a folder's images.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/recent/recent_file_list.h"
#include "ui/recent/recent_history.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// The tests run real windows against recent lists kept in settings and against PNG files written
// to temporary folders. A list reaches a window in two ways: by opening a file there, or by
// seeding the settings and then calling reload_recent_history(), since a window does not follow
// the stored list by itself. Checks therefore look at both sides, the window's own list and the
// one read_recent_history() returns. Work that may finish later is polled with a time limit, and
// modal dialogs are answered by handlers queued before the step that opens them.
QString write_png(const QString& path, int width = 4, int height = 4) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Replaces the stored list without telling any window, so a window that already exists must reload
// before it shows these paths. Their order is kept, with the first one as the newest entry.
void seed_recent_files(const QStringList& paths) {
    QSettings settings = recent_history_settings();
    settings.setValue(QString::fromLatin1(kRecentFilesKey), paths);
    settings.sync();
}

// Callers check the lists right after this returns, without waiting, so the open has to be
// complete by then.
void open(MainWindow& window, const QString& path) {
    window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
}

// Waits up to five seconds while events keep being processed. A failed assertion here leaves only
// this helper; the calling test records the failure and goes on.
void wait_for_check(MainWindow& window) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.recent_history_check_running(); }, 5000));
}

// Plain numbered items, as with a native menu bar.
struct PlainRecentMenus {
    // The override is static and so applies to every window. The tests declare this object before
    // the harness, so the override is set before the window exists and is lifted only after the
    // window is gone.
    PlainRecentMenus() { MainWindow::set_native_menu_bar_for_testing(true); }
    ~PlainRecentMenus() { MainWindow::set_native_menu_bar_for_testing(std::nullopt); }
    // A copy would lift the override in its own destructor while the original was still in scope.
    PlainRecentMenus(const PlainRecentMenus&) = delete;
    PlainRecentMenus& operator=(const PlainRecentMenus&) = delete;
};

// Collects only the entries for paths, which are recognised by the string in their data.
// Separators, range submenus and the Clear action drop out, and submenus are not searched, so each
// range menu has to be passed in separately.
QList<QAction*> items_of(const QMenu& menu) {
    QList<QAction*> items;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->menu() == nullptr && !action->data().toString().isEmpty()) {
            items.append(action);
        }
    }
    return items;
}

TEST(RecentFiles, OpenedFilesAndTheirFoldersEnterTheSharedListsNewestFirst) {
    QTemporaryDir folder;
    const QString first = write_png(folder.filePath(QStringLiteral("first.png")));
    const QString second = write_png(folder.filePath(QStringLiteral("second.png")));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open(window, first);
    open(window, second);
    EXPECT_EQ(window.recent_files(), (QList<QString>{second, first}));
    // Both files lie in the same folder, so two opens must leave a single folder entry.
    EXPECT_EQ(window.recent_folders(), QList<QString>{QFileInfo(first).absolutePath()});
    // An open file chosen again only moves to the top.
    open(window, first);
    EXPECT_EQ(window.recent_files(), (QList<QString>{first, second}));
    // Reads the settings rather than the window, which shows that the new order was stored as
    // well.
    EXPECT_EQ(read_recent_history(QString::fromLatin1(kRecentFilesKey)), (QList<QString>{first, second}));
}

TEST(RecentFiles, AMissingFileChosenIsRemovedWithAnError) {
    QTemporaryDir folder;
    const QString kept = write_png(folder.filePath(QStringLiteral("kept.png")));
    // Only the path is made and no file is written, so opening this entry must fail.
    const QString gone = folder.filePath(QStringLiteral("gone.png"));
    test::WindowHarness harness;
    seed_recent_files({gone, kept});
    MainWindow& window = harness.window();
    (void)window.reload_recent_history();
    window.open_recent_document(gone);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Recent file is missing"));
    EXPECT_FALSE(window.has_active_document());
    // The entry has to leave the stored list too, or the next reload would bring it back.
    EXPECT_EQ(read_recent_history(QString::fromLatin1(kRecentFilesKey)), QList<QString>{kept});
    EXPECT_EQ(window.recent_files(), QList<QString>{kept});
}

TEST(RecentFiles, TheCheckHidesADeletedFileButKeepsItStored) {
    QTemporaryDir folder;
    const QString kept = write_png(folder.filePath(QStringLiteral("kept.png")));
    const QString doomed = write_png(folder.filePath(QStringLiteral("doomed.png")));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    seed_recent_files({doomed, kept});
    // Lets a check that may already be running finish first, so that the one requested after the
    // deletion is the one being tested.
    wait_for_check(window);
    (void)window.reload_recent_history();
    // Both files still exist here. This baseline ties the shorter list further down to the
    // deletion.
    ASSERT_EQ(window.recent_files().size(), 2);
    ASSERT_TRUE(QFile::remove(doomed));
    window.schedule_recent_history_check(true);
    wait_for_check(window);
    EXPECT_EQ(window.recent_files(), QList<QString>{kept});
    // The stored list keeps the hidden entry in its old place, so a check only changes what is
    // shown.
    EXPECT_EQ(window.stored_recent_files(), (QList<QString>{doomed, kept}));
    // Opened again, the file is shown again at once.
    write_png(doomed);
    open(window, doomed);
    // No check is awaited before this, so the open itself must bring the entry back into view.
    EXPECT_EQ(window.recent_files(), (QList<QString>{doomed, kept}));
}

TEST(RecentFiles, TwoWindowsShareOneRecentFile) {
    QTemporaryDir folder;
    const QString path = write_png(folder.filePath(QStringLiteral("shared.png")));
    test::WindowHarness harness;
    MainWindow& first = harness.window();
    // The harness does not own this second window; the test destroys it at the end, while the
    // harness is still alive.
    auto second = std::make_unique<MainWindow>();
    open(first, path);
    EXPECT_TRUE(second->recent_files().isEmpty());
    // The other window takes the change in when its File menu is about to show.
    QMenu* file_menu = qobject_cast<QMenu*>(second->recent_files_menu()->parent());
    ASSERT_NE(file_menu, nullptr);
    // Emits the signal by name without popping up the menu. Sender and caller share a thread, so
    // directly connected slots have run when this returns.
    QMetaObject::invokeMethod(file_menu, "aboutToShow");
    EXPECT_EQ(second->recent_files(), QList<QString>{path});
    // A rename in the second window reaches the first one's list in place.
    const QString renamed = folder.filePath(QStringLiteral("Renamed.png"));
    // Only the list entry changes: no file is renamed on disk, and the old path must be replaced
    // rather than joined by the new one.
    second->replace_recent_file(path, renamed);
    (void)first.reload_recent_history();
    EXPECT_EQ(first.recent_files(), QList<QString>{renamed});
    second.reset();
}

TEST(RecentFilesMenu, FiftyOneEntriesGiveFiftyItemsAndOneRangedSubmenu) {
    const PlainRecentMenus plain;
    test::WindowHarness harness;
    QStringList paths;
    for (int index = 1; index <= 51; ++index) {
        // The files need not exist, because the menu is expected to list all the paths right after
        // the reload.
        paths.append(QStringLiteral("/nowhere/recent%1.png").arg(index));
    }
    seed_recent_files(paths);
    MainWindow& window = harness.window();
    (void)window.reload_recent_history();
    QMenu* menu = window.recent_files_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isEnabled());
    const QList<QAction*> items = items_of(*menu);
    // Entries 1 to 50 sit directly in the menu. The 51st belongs to the submenu, which items_of()
    // does not enter.
    ASSERT_EQ(items.size(), 50);
    EXPECT_EQ(items.front()->text(), QStringLiteral("&1 ") + QDir::toNativeSeparators(paths.front()));
    EXPECT_EQ(items.front()->property("velmor.commandSearchKind").toInt(), 5);
    // The number at the end of the object name is the first entry the submenu holds. With 51 paths
    // that entry is also the last, hence the title "51-51".
    auto* range = menu->findChild<QMenu*>(QStringLiteral("fileOpenRecentRangeMenu51"));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->title(), QStringLiteral("Recent Files 51-51"));
    ASSERT_EQ(items_of(*range).size(), 1);
    // Numbering runs on from the parent menu instead of starting again at 1.
    EXPECT_EQ(items_of(*range).front()->text(), QStringLiteral("&51 /nowhere/recent51.png"));
    EXPECT_TRUE(range->property("velmor.recentFilesMenu").toBool());
    const QList<QAction*> actions = menu->actions();
    // Fifty items are followed by a separator, the range submenu, another separator and the Clear
    // action. They take indices 50 to 53, which the lines below rely on.
    ASSERT_EQ(actions.size(), 50 + 4);
    EXPECT_TRUE(actions[50]->isSeparator());
    EXPECT_EQ(actions[51]->menu(), range);
    EXPECT_TRUE(actions[52]->isSeparator());
    EXPECT_EQ(actions[53]->objectName(), QStringLiteral("fileClearRecentAction"));

    // Clear empties the files list only; the folders stay.
    window.add_recent_folder(QStringLiteral("/nowhere"));
    actions[53]->trigger();
    // Polled, so the test does not depend on the list being emptied before trigger() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.recent_files().isEmpty(); }, 2000));
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(window.recent_folders(), QList<QString>{QStringLiteral("/nowhere")});
    EXPECT_TRUE(read_recent_history(QString::fromLatin1(kRecentFilesKey)).isEmpty());
}

TEST(RecentFilesMenu, ChoosingAnItemOpensTheFile) {
    const PlainRecentMenus plain;
    QTemporaryDir folder;
    // The size differs from the 4 by 4 default, so a document width of 7 shows that this very
    // image was loaded.
    const QString path = write_png(folder.filePath(QStringLiteral("pick.png")), 7, 3);
    test::WindowHarness harness;
    seed_recent_files({path});
    MainWindow& window = harness.window();
    (void)window.reload_recent_history();
    const QList<QAction*> items = items_of(*window.recent_files_menu());
    ASSERT_EQ(items.size(), 1);
    items.front()->trigger();
    // Unlike the open() helper, choosing a menu item may open the file only after trigger() has
    // returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.has_active_document(); }, 5000));
    EXPECT_EQ(window.session().file_path, path);
    EXPECT_EQ(window.document().width(), 7);
}

// Fixture for the filterable form of the menu, which the window builds here because no
// PlainRecentMenus override is set. Its three files exist on disk and fill rows 0 to 2 in the
// order of paths, so a row number and an index into paths mean the same entry until something is
// filtered or removed.
class RecentFilterList : public ::testing::Test {
protected:
    void SetUp() override {
        paths = {write_png(folder.filePath(QStringLiteral("alpha.png"))),
                 write_png(folder.filePath(QStringLiteral("beta.jpg.png"))),
                 write_png(folder.filePath(QStringLiteral("gamma.png")))};
        harness = std::make_unique<test::WindowHarness>();
        seed_recent_files(paths);
        (void)harness->window().reload_recent_history();
    }
    void TearDown() override {
        // This also runs after a failed assertion, when the menu may still be open, so the popup
        // is closed before its window is destroyed.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        harness.reset();
    }
    MainWindow& window() { return harness->window(); }
    // Asks the window on each call instead of keeping a pointer, so the tests follow the menu if
    // its widgets are replaced.
    RecentFileList* list() { return window().recent_files_list_menu().list; }
    QLineEdit* edit() { return window().recent_files_list_menu().filter_edit; }

    QTemporaryDir folder;
    QStringList paths;
    std::unique_ptr<test::WindowHarness> harness;
};

TEST_F(RecentFilterList, TheMenuIsAFilterFieldOverAListOfEveryEntry) {
    ASSERT_NE(list(), nullptr);
    ASSERT_NE(edit(), nullptr);
    EXPECT_EQ(edit()->objectName(), QStringLiteral("fileOpenRecentFilterEdit"));
    EXPECT_EQ(edit()->placeholderText(), QStringLiteral("Filter recent files..."));
    EXPECT_EQ(list()->objectName(), QStringLiteral("fileOpenRecentList"));
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("alpha.png"));
    // The row shows only the file name; the full path travels in the item data.
    EXPECT_EQ(list()->item(0)->data(kRecentPathRole).toString(), paths[0]);
    EXPECT_EQ(list()->currentRow(), 0);
}

TEST_F(RecentFilterList, TypedWordsFilterAndReturnOpensTheCurrentRow) {
    // A pointer left over the popup by an earlier test would hover a row and make it current.
    QCursor::setPos(window().screen(), QPoint(0, 0));
    // popup() returns at once, so the test waits for the menu to be visible before it sends keys.
    window().recent_files_menu()->popup(window().mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().recent_files_menu()->isVisible(); }, 2000));
    QTest::keyClicks(edit(), QStringLiteral("*.png a"));
    // Every word must match: ".png" ends each name, "a" is in all three.
    EXPECT_EQ(list()->count(), 3);
    edit()->clear();
    // Only "gamma.png" has an "m" in its name. The folder part must not count, since a temporary
    // path such as one under /tmp would let every row match.
    QTest::keyClicks(edit(), QStringLiteral("m"));
    ASSERT_EQ(list()->count(), 1);
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("gamma.png"));
    edit()->clear();
    QTest::keyClicks(edit(), QStringLiteral("zzz"));
    // The notice is itself a row, so an empty result gives a count of 1, not 0. It is disabled so
    // that it cannot be chosen.
    ASSERT_EQ(list()->count(), 1);
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("No matching recent files"));
    EXPECT_FALSE(list()->item(0)->flags() & Qt::ItemIsEnabled);
    // Return with no match opens nothing.
    QTest::keyClick(edit(), Qt::Key_Return);
    // An open could arrive late, so events are processed for a moment before the test concludes
    // that nothing happened.
    QTest::qWait(20);
    EXPECT_FALSE(window().has_active_document());

    edit()->clear();
    ASSERT_EQ(list()->count(), 3);
    // The key goes to the filter field, yet it is the list's current row that moves. Clearing the
    // filter made row 0 current again, so one step down reaches row 1, the file paths[1].
    QTest::keyClick(edit(), Qt::Key_Down);
    EXPECT_EQ(list()->currentRow(), 1);
    QTest::keyClick(edit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().has_active_document(); }, 5000));
    EXPECT_EQ(window().session().file_path, paths[1]);
    EXPECT_FALSE(window().recent_files_menu()->isVisible());
}

TEST_F(RecentFilterList, TheRemoveButtonKeepsTheRowAndTheMenuIsRebuiltLater) {
    ASSERT_TRUE(list()->has_remove_handler());
    // Kept to show below that removing an entry updates this same list widget rather than
    // replacing it under the pointer.
    RecentFileList* before = list();
    // The row's rectangle gives the button's rectangle, all in viewport coordinates, which is why
    // the mouse events are sent to the viewport and not to the list.
    const QPoint button = list()->remove_button_rect_in(list()->visualItemRect(list()->item(1))).center();
    EXPECT_EQ(list()->remove_button_row_at(button), 1);
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, button);
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, button);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return read_recent_history(QString::fromLatin1(kRecentFilesKey)).size() == 2; }, 2000));
    EXPECT_EQ(read_recent_history(QString::fromLatin1(kRecentFilesKey)), (QList<QString>{paths[0], paths[2]}));
    ASSERT_EQ(list(), before);
    ASSERT_EQ(list()->count(), 2);
    // With row 1 gone, the third file moves up from row 2 to row 1 and becomes current, so the
    // selection stays at the same position.
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(list()->item(1)->data(kRecentPathRole).toString(), paths[2]);
}

TEST_F(RecentFilterList, TheContextMenuCopiesThePathAndRemovesTheEntry) {
    test::DialogAnswerer answers;
    const auto choose = [](const QString& name) {
        // The name is captured by value because this handler runs after choose() has returned.
        return [name](QWidget& widget) {
            auto* action = widget.findChild<QAction*>(name);
            ASSERT_NE(action, nullptr);
            action->trigger();
            // Triggering an action from code does not close the menu, so it is closed here to let
            // the call that showed it return.
            static_cast<QMenu&>(widget).close();
        };
    };
    // Queued before the menu is shown, because the handler has to run while the call below is
    // still in progress; all_answered() is checked as soon as it returns.
    answers.expect(QStringLiteral("recentFileContextMenu"), choose(QStringLiteral("recentFileCopyPathAction")));
    window().show_recent_path_context_menu(list(), window().recent_files_menu(), paths[2], false,
                                           window().mapToGlobal(QPoint(30, 30)));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(paths[2]));
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("File path copied"));

    answers.expect(QStringLiteral("recentFileContextMenu"), choose(QStringLiteral("recentFileRemoveAction")));
    window().show_recent_path_context_menu(list(), window().recent_files_menu(), paths[2], false,
                                           window().mapToGlobal(QPoint(30, 30)));
    // Removing is polled, while the copy above is checked at once. The list must then show the two
    // remaining entries without being opened again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().recent_files().size() == 2; }, 2000));
    EXPECT_EQ(list()->count(), 2);
}

// ---- Open Folder.

test::DialogAnswerer::Answer choose_folder(const QString& folder) {
    // Types the folder into the name field of Qt's own file dialog and confirms it with Return.
    // The field is looked up by its Qt object name, so this works only with the widget dialog and
    // not with a native one. The path is captured by value because the handler outlives this
    // function's argument.
    return [folder](QWidget& widget) {
        auto& dialog = static_cast<QFileDialog&>(widget);
        dialog.setDirectory(folder);
        auto* edit = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(folder);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

TEST(OpenFolder, OpensTheSupportedImagesInNaturalOrderAndReportsTheBrokenOne) {
    QTemporaryDir folder;
    // Each width matches the number in the file name, so the widths identify the documents later.
    // Natural order ignoring case gives A1, a2, a10, where a plain text sort would put a10 before
    // a2.
    write_png(folder.filePath(QStringLiteral("a10.png")), 10, 1);
    write_png(folder.filePath(QStringLiteral("a2.png")), 2, 1);
    write_png(folder.filePath(QStringLiteral("A1.png")), 1, 1);
    // This file and the next ones hold valid PNG data, so they can be left out only for their name
    // or place: a hidden file, two extensions that are not taken as images, and a file in a
    // subfolder.
    write_png(folder.filePath(QStringLiteral(".hidden.png")));
    write_png(folder.filePath(QStringLiteral("report.pdf")));
    write_png(folder.filePath(QStringLiteral("logo.AI")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    write_png(folder.filePath(QStringLiteral("sub/inner.png")));
    QFile broken(folder.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The extension is supported but the content is not an image, so the file is tried and counted
    // as a failure instead of being skipped.
    broken.write("not a png at all");
    broken.close();

    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::DialogAnswerer answers;
    // Both answers are queued before the command runs: first the folder dialog, then the box that
    // reports the failed file.
    answers.expect(QStringLiteral("openFolderDialog"), choose_folder(folder.path()));
    QString failure_text;
    answers.expect(QStringLiteral("openFolderFailedMessageBox"), [&](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        failure_text = box.text();
        box.accept();
    });
    harness.trigger(QStringLiteral("file.open_folder"));
    EXPECT_TRUE(answers.all_answered());
    const QString display = QDir::toNativeSeparators(QFileInfo(folder.path()).absoluteFilePath());
    std::vector<int> widths;
    for (const std::int64_t id : window.session_store().ids()) {
        widths.push_back(window.session_with_id(id)->document.width());
    }
    // The ids come in the order the documents were opened, so this checks the sorting as well as
    // the selection of files.
    EXPECT_EQ(widths, (std::vector<int>{1, 2, 10}));
    // The first image is the active one afterwards, not the last one opened.
    EXPECT_EQ(window.document().width(), 1);
    EXPECT_EQ(failure_text, QStringLiteral("These files could not be opened:\n\nbroken.png"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Opened 3 image(s) from %1 (1 could not be opened)").arg(display));
    EXPECT_TRUE(window.recent_folders().contains(QFileInfo(folder.path()).absoluteFilePath()));

    // A second run finds every image open already.
    window.activate_document_session(*window.session_with_id(window.session_store().ids().back()));
    // The broken file never became a document, so it is tried again and its message box returns.
    // No folder dialog is expected, because the path is passed in directly.
    answers.expect(QStringLiteral("openFolderFailedMessageBox"), [](QWidget& widget) {
        static_cast<QMessageBox&>(widget).accept();
    });
    // The result counts newly opened images only, so it is 0 although three of the files are open.
    EXPECT_EQ(window.open_folder_path(folder.path()), 0);
    EXPECT_EQ(window.session_store().ids().size(), 3U);
    EXPECT_EQ(window.document().width(), 1);
}

TEST(OpenFolder, AFolderWithoutImagesIsAnError) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    EXPECT_EQ(window.open_folder_path(folder.path()), 0);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("No supported images in %1").arg(QDir::toNativeSeparators(folder.path())));
    // A folder that yields no images must not enter the recent folders.
    EXPECT_TRUE(window.recent_folders().isEmpty());
}

TEST(OpenFolder, AllOpenAlreadyReadsSoWhenNothingFails) {
    QTemporaryDir folder;
    const QString only = write_png(folder.filePath(QStringLiteral("only.png")));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open(window, only);
    // A second document without a file path becomes active, so the check on file_path below shows
    // that the run switches back to the image that was already open.
    window.add_document_session(Document(8, 8, PixelFormat::rgba8()), QStringLiteral("Other"), QString(), QString(),
                                MainWindow::SessionActivation::activate, {});
    // Returns 0 just as for a folder without images; only the status message tells the two cases
    // apart.
    EXPECT_EQ(window.open_folder_path(folder.path()), 0);
    EXPECT_EQ(window.session().file_path, only);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("The images in %1 are already open").arg(QDir::toNativeSeparators(folder.path())));
}

}  // namespace
}  // namespace velmor::ui
