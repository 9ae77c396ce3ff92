// The document tab's context menu and Duplicate Document at the real window:
// which entries a session offers, and a duplicate that continues the
// source's history next to its tab.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/session/document_context_menu.h"

namespace velmor::ui {
namespace {

// Two helpers answer the tab's context menu under its object name: one reads the enabled state of
// its entries, the other triggers a single entry. In both, the answer is registered before the
// menu is shown, the handler closes the menu itself, and all_answered is checked once the show
// call has returned. The tests fill a WindowHarness with blank documents or a PNG from a temporary
// folder, then compare the entries, clipboard, status bar, tab order and layer counts. The menu is
// placed by a point in tab bar coordinates, taken from the middle of the tab's rectangle.
QPoint tab_centre(MainWindow& window, int index) {
    return window.document_tabs()->tabBar()->tabRect(index).center();
}

// The enabled state of every entry of the tab's menu, by object name.
std::map<QString, bool> tab_menu_entries(MainWindow& window, int index) {
    std::map<QString, bool> entries;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("documentTabContextMenu"), [&](QWidget& widget) {
        for (QAction* action : widget.actions()) {
            // A separator would add a key of its own to the map and break the exact comparison
            // with the expected entries.
            if (!action->isSeparator()) {
                entries[action->objectName()] = action->isEnabled();
            }
        }
        static_cast<QMenu&>(widget).close();
    });
    // The handler fills entries by reference and the map is returned straight after this call, so
    // the menu has to be answered before the call comes back.
    show_document_tab_context_menu(window, tab_centre(window, index));
    EXPECT_TRUE(answers.all_answered());
    return entries;
}

void run_tab_menu_entry(MainWindow& window, int index, const QString& entry) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("documentTabContextMenu"), [entry](QWidget& widget) {
        // The entry is looked up by object name among the menu's children, so renaming an action
        // makes this assertion fail and print the name asked for.
        auto* action = widget.findChild<QAction*>(entry);
        ASSERT_NE(action, nullptr) << entry.toStdString();
        action->trigger();
        static_cast<QMenu&>(widget).close();
    });
    show_document_tab_context_menu(window, tab_centre(window, index));
    EXPECT_TRUE(answers.all_answered());
}

// A small PNG written there and opened.
void open_new_png(MainWindow& window, const QString& path) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // A failed ASSERT leaves only this helper and not the calling test, which is why the callers
    // assert has_active_document before they go on.
    ASSERT_TRUE(image.save(path, "PNG"));
    window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
}

TEST(DocumentContextMenu, AnUnsavedDocumentOffersNoFileEntries) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(8, 8, QStringLiteral("Only"));
    const std::map<QString, bool> entries = tab_menu_entries(window, 0);
    // The whole map is compared, so an entry added to the menu fails here until it is listed. With
    // one tab there are no others to close, and without a file path the five file entries are off.
    const std::map<QString, bool> expected = {
        {"documentTabCloseAction", true},           {"documentTabCloseOthersAction", false},
        {"documentTabCloseAllAction", true},        {"documentTabFloatAction", true},
        {"documentTabDuplicateAction", true},       {"documentTabCopyImageAction", true},
        {"documentTabReopenAction", false},         {"documentTabRevertAction", false},
        {"documentTabRevealAction", false},         {"documentTabCopyPathAction", false},
        {"documentTabRenameFileAction", false},     {"documentTabScanForWatermarksAction", true},
    };
    EXPECT_EQ(entries, expected);
    // The clicked tab's menu opens without making it the active one.
    harness.add_blank_document(8, 8, QStringLiteral("Second"));
    EXPECT_TRUE(tab_menu_entries(window, 0).at(QStringLiteral("documentTabCloseOthersAction")));
    EXPECT_EQ(window.session().title, QStringLiteral("Second"));
}

TEST(DocumentContextMenu, ASavedDocumentsPathIsCopiedAndItsFileEntriesAreOn) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.png"));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open_new_png(window, path);
    ASSERT_TRUE(window.has_active_document());
    const std::map<QString, bool> entries = tab_menu_entries(window, 0);
    for (const char* name : {"documentTabReopenAction", "documentTabRevertAction", "documentTabRevealAction",
                             "documentTabCopyPathAction", "documentTabRenameFileAction"}) {
        EXPECT_TRUE(entries.at(QString::fromLatin1(name))) << name;
    }
    run_tab_menu_entry(window, 0, QStringLiteral("documentTabCopyPathAction"));
    // The temporary folder's path uses forward slashes, while the clipboard is expected to hold
    // the platform's own separators.
    EXPECT_EQ(QApplication::clipboard()->text(), QDir::toNativeSeparators(path));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("File path copied"));
}

TEST(DocumentContextMenu, ADuplicateContinuesTheHistoryRightAfterItsSource) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("source.png"));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open_new_png(window, path);
    ASSERT_TRUE(window.has_active_document());
    DocumentSession& source = window.session();
    // The id is kept by value because the later checks look the source up again through
    // session_with_id, after more sessions have been added.
    const std::int64_t source_id = source.id;
    // This gives the source one step of history for the duplicate to carry on. If layers is 2
    // below, undo in the copy must show 1 while the source still has 2.
    window.add_layer(nullptr, false);
    const std::size_t layers = source.document.layers().size();
    // "Last" becomes the active tab at index 1. The duplicate is therefore asked for on an
    // inactive tab, and index 1 for the copy proves it was inserted and not appended, which would
    // give 2.
    harness.add_blank_document(8, 8, QStringLiteral("Last"));
    ASSERT_EQ(window.document_tabs()->count(), 2);

    run_tab_menu_entry(window, 0, QStringLiteral("documentTabDuplicateAction"));
    // QTRY_COMPARE keeps the event loop running until the count matches or its time runs out, so
    // the new tab may appear after the menu call has returned.
    QTRY_COMPARE(window.document_tabs()->count(), 3);
    DocumentSession& copy = window.session();
    ASSERT_NE(copy.id, source_id);
    EXPECT_TRUE(copy.file_path.isEmpty());
    EXPECT_NE(copy.title, window.session_with_id(source_id)->title);
    EXPECT_TRUE(session_is_modified(copy));
    EXPECT_EQ(copy.document.layers().size(), layers);
    // Right after the source's tab, before "Last".
    EXPECT_EQ(window.document_tabs()->indexOf(copy.canvas), 1);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Duplicated source.png as %1").arg(copy.title));
    // Its undo goes back through the source's steps; it stays modified.
    window.undo();
    // Undo acts on the active session, which is the copy. The source keeping its layer count shows
    // that the two histories move independently.
    EXPECT_EQ(window.session().document.layers().size(), layers - 1);
    EXPECT_TRUE(session_is_modified(window.session()));
    EXPECT_EQ(window.session_with_id(source_id)->document.layers().size(), layers);

    // The Image menu's command does the same for the active document.
    harness.trigger(QStringLiteral("image.duplicate_document"));
    EXPECT_EQ(window.document_tabs()->count(), 4);
}

}  // namespace
}  // namespace velmor::ui
