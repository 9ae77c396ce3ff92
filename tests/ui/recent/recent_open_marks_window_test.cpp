// The File menu's recent list at the window: the filter's extension token and
// the open marks, which tell two names differing only in case apart on a
// case-sensitive file system.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/recent/recent_file_list.h"
#include "ui/recent/recent_history.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Drives a real main window through its recent files menu. Two PNG files whose names differ only
// in case and a text file are put into the stored history, the window reloads it and opens one of
// the two, and a filter is typed into the open menu. The rows left and the open marks are then
// read from the list widget itself. The order counts: store, reload, open, show, type.
QString write_png(const QString& path) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// The path is compared exactly, case included, so the two variants find different rows; null means
// the filter dropped the path.
QListWidgetItem* row_of(const RecentFileList& list, const QString& path) {
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->data(kRecentPathRole).toString() == path) {
            return list.item(row);
        }
    }
    return nullptr;
}

TEST(RecentOpenMarks, OnlyTheOpenFileOfTwoCaseVariantsIsMarked) {
    const test::ScratchFolder scratch("recent-marks-window");
    const QString folder = QString::fromStdString(scratch.path().string());
    const QString upper = write_png(folder + QStringLiteral("/Shot.png"));
    const QString lower = write_png(folder + QStringLiteral("/shot.png"));
    const QString notes = folder + QStringLiteral("/png-notes.txt");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    {
        QSettings settings = recent_history_settings();
        settings.setValue(QString::fromLatin1(kRecentFilesKey), QStringList{lower, upper, notes});
        // sync() puts the list into the file before the window is told to read it again.
        settings.sync();
    }
    (void)window.reload_recent_history();
    window.open_document_path(upper, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.has_active_document(); }, 5000));

    QCursor::setPos(window.screen(), QPoint(0, 0));
    // popup() returns at once, unlike exec(), so the test can go on to type into the menu.
    window.recent_files_menu()->popup(window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.recent_files_menu()->isVisible(); }, 2000));
    RecentFileList* list = window.recent_files_list_menu().list;
    QLineEdit* edit = window.recent_files_list_menu().filter_edit;
    ASSERT_NE(list, nullptr);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("*.PNG"));
    ASSERT_EQ(list->count(), 2);
    // png is in this file's name but is not its extension, so *.PNG must leave it out.
    EXPECT_EQ(row_of(*list, notes), nullptr);
    ASSERT_NE(row_of(*list, upper), nullptr);
    ASSERT_NE(row_of(*list, lower), nullptr);
    EXPECT_TRUE(list->is_open_path(upper));
    EXPECT_FALSE(list->is_open_path(lower));
    window.recent_files_menu()->close();
}

}  // namespace
}  // namespace velmor::ui
