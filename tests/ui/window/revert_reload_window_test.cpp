// Keeping documents in step with their files at the window: Revert in the
// old tab's place and its refusals, the reload question when an open file
// that changed on disk is opened again, Reopen into the same session and
// Rename through the rename dialog, letter case only too.

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// The width doubles as the version of the file: tests rewrite a path with another width and read
// the document's width to tell which content was loaded. It also shifts the time stamp, so widths
// 3 and then 9 put the two stamps at least 6 seconds apart.
QString write_png(const QString& path, int width, int height = 2) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    // The ASSERT macros return without a value and so cannot be used in a function that returns
    // one; a failure here is recorded and the helper goes on.
    EXPECT_TRUE(image.save(path, "PNG"));
    // A rewrite within the same millisecond must still read as a change.
    QFile file(path);
    // setFileTime needs an open file, and ReadWrite opens it without cutting off the image that
    // was just saved.
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(width), QFileDevice::FileModificationTime);
    }
    return path;
}

// Activate turns a second call for an open path into a return to its session instead of a second
// copy. The reload question depends on this.
void open(MainWindow& window, const QString& path) {
    window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
}

QTabWidget& tabs(MainWindow& window) {
    auto* widget = window.findChild<QTabWidget*>();
    EXPECT_NE(widget, nullptr);
    return *widget;
}

// Builds an answer that presses the button with the given label. The label is compared without its
// mnemonic mark, so "&Yes" matches "Yes", and it is captured by value because the answer runs
// after this function has returned. The cast is unchecked: use it only for dialogs that are
// message boxes.
test::DialogAnswerer::Answer click(const QString& text) {
    return [text](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        for (QAbstractButton* button : box.buttons()) {
            if (button->text().remove(QLatin1Char('&')) == text) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    };
}

TEST(Revert, TheThirdOfFiveTabsComesBackAtIndexTwoWithTheFileAsItIsNow) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    QStringList paths;
    for (int index = 0; index < 5; ++index) {
        // The files are 1 to 5 pixels wide, so the third, tab2.png, starts at 3 and no tab has the
        // width of 9 it is given later.
        paths.append(write_png(folder.filePath(QStringLiteral("tab%1.png").arg(index)), index + 1));
        open(window, paths.back());
    }
    // The last file opened is the active one, so the third has to be brought forward before Revert
    // can act on it.
    window.activate_document_session(*window.session_with_id(window.session_store().ids()[2]));
    const std::int64_t old_id = window.session().id;
    ASSERT_TRUE(window.revert_action()->isEnabled());
    write_png(paths[2], 9);
    harness.trigger(QStringLiteral("file.revert"));
    // Revert puts a new session in place of the old one. References and ids taken before it must
    // not be used for the document afterwards.
    ASSERT_NE(window.session().id, old_id);
    EXPECT_EQ(window.session_with_id(old_id), nullptr);
    EXPECT_EQ(window.document().width(), 9);
    // The canvas is the tab's page, so its index is the tab's position. A tab that was closed and
    // simply added again would be at 4.
    EXPECT_EQ(tabs(window).indexOf(window.session().canvas), 2);
    EXPECT_EQ(tabs(window).count(), 5);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Reverted tab2.png"));
}

TEST(Revert, AModifiedDocumentAsksFirstAndCancelKeepsIt) {
    QTemporaryDir folder;
    const QString path = write_png(folder.filePath(QStringLiteral("edited.png")), 3);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open(window, path);
    // Moving the revision ahead of the saved one makes the session count as modified without a
    // real edit.
    window.session().revision = window.session().saved_revision + 1;
    const std::int64_t id = window.session().id;
    test::DialogAnswerer answers;
    // The answer is queued before the command, because the question is asked and answered inside
    // the call to revert_active_document.
    answers.expect(QStringLiteral("revertDocumentMessageBox"), click(QStringLiteral("Cancel")));
    window.revert_active_document();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(window.session().id, id);
    // After Cancel the document is still modified, so the same question comes a second time.
    answers.expect(QStringLiteral("revertDocumentMessageBox"), click(QStringLiteral("Yes")));
    window.revert_active_document();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_NE(window.session().id, id);
    EXPECT_FALSE(session_is_modified(window.session()));
}

TEST(Revert, IsRefusedForUntitledDocumentsOpenSmartObjectContentsAndGoneFiles) {
    QTemporaryDir folder;
    const QString path = write_png(folder.filePath(QStringLiteral("parent.png")), 3);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // A blank document has no file to go back to, so both the check and the action must say no.
    harness.add_blank_document();
    EXPECT_FALSE(window.active_document_can_revert());
    EXPECT_FALSE(window.revert_action()->isEnabled());

    open(window, path);
    const std::int64_t parent_id = window.session().id;
    DocumentSession& contents = harness.add_document(Document(4, 4, PixelFormat::rgba8()), QStringLiteral("Layer.psb"),
                                                     folder.filePath(QStringLiteral("Layer.psb")));
    // The link to parent_id makes this session the open contents of the parent. That bars Revert
    // twice: for the contents themselves, and for the parent while they are open.
    contents.smart_object_link = DocumentSession::SmartObjectLink{parent_id, "source", false, {}};
    EXPECT_FALSE(window.session_can_revert(contents));
    // Revert works on the active session, so the parent has to be in front for its own refusal to
    // be tested.
    window.activate_document_session(*window.session_with_id(parent_id));
    window.revert_active_document();
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Close the open smart object contents of parent.png before reverting"));
    EXPECT_EQ(window.session().id, parent_id);

    // The contents are still open here, yet the message is about the missing file, so that check
    // comes before the one for open contents.
    ASSERT_TRUE(QFile::remove(path));
    window.revert_active_document();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("%1 is no longer on disk").arg(path));
    EXPECT_EQ(window.session().id, parent_id);
}

TEST(ReloadQuestion, ComesWhenAChangedOpenFileIsOpenedAgain) {
    QTemporaryDir folder;
    const QString path = write_png(folder.filePath(QStringLiteral("watched.png")), 3);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open(window, path);
    const std::int64_t id = window.session().id;
    EXPECT_FALSE(window.session_file_changed_on_disk(window.session()));
    write_png(path, 6);
    ASSERT_TRUE(window.session_file_changed_on_disk(window.session()));

    test::DialogAnswerer answers;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The icon is read before the click, while the box is still up.
    answers.expect(QStringLiteral("changedFileMessageBox"), [&](QWidget& widget) {
        icon = static_cast<QMessageBox&>(widget).icon();
        click(QStringLiteral("Keep"))(widget);
    });
    open(window, path);
    // The question may come after open has returned, so the test runs the event loop until it has
    // been answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered(); }, 3000));
    // Lets events that follow the click run, so a reload started in spite of Keep would have a
    // chance to show.
    QTest::qWait(10);
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(window.session().id, id);
    EXPECT_EQ(window.document().width(), 3);

    // Keep does not accept the new file as the known state: the file still counts as changed, and
    // opening it again asks again.
    answers.expect(QStringLiteral("changedFileMessageBox"), click(QStringLiteral("Reload")));
    open(window, path);
    // Reload, like Revert, ends in a session with a new id, so the change of id is the sign that
    // it is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.session().id != id; }, 3000));
    EXPECT_EQ(window.document().width(), 6);
    EXPECT_EQ(window.session_store().ids().size(), 1U);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Reloaded watched.png"));
}

// Reads the file system as an ordinary user for its scope, also when the
// tests run as root (the file-system user id is the calling thread's alone).
class OrdinaryFileAccess {
public:
    // Permission bits do not hold root back, so only root has to switch. setfsuid returns the id
    // that was in force before, which is kept for the destructor; -1 marks that nothing was
    // switched.
    OrdinaryFileAccess() : previous_(geteuid() == 0 ? ::setfsuid(65534) : -1) {}
    ~OrdinaryFileAccess() {
        if (previous_ >= 0) {
            (void)::setfsuid(static_cast<uid_t>(previous_));
        }
    }
    // A copy would put the old id back when it is destroyed, while the first object is still in
    // scope.
    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

private:
    // The file-system user id to restore, or -1 if the process was not root and nothing is to be
    // undone.
    int previous_;
};

TEST(ReloadQuestion, AFileThatCannotBeReadYetHasNotChanged) {
    QTemporaryDir folder;
    // QTemporaryDir makes a folder for its owner alone. Without this the ordinary user could not
    // reach the file at all, and the second check would fail whatever the file's own mode.
    ASSERT_EQ(::chmod(folder.path().toUtf8().constData(), 0755), 0);
    const QString path = write_png(folder.filePath(QStringLiteral("writing.png")), 3);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open(window, path);
    write_png(path, 5);
    // The file has really changed by now, but with no permission bits set it cannot be read, as if
    // another program were still writing it.
    ASSERT_EQ(::chmod(path.toUtf8().constData(), 0), 0);
    {
        // The switch lasts for the check only, since the chmod that follows needs the owner's
        // rights again.
        const OrdinaryFileAccess ordinary;
        EXPECT_FALSE(window.session_file_changed_on_disk(window.session()));
    }
    ASSERT_EQ(::chmod(path.toUtf8().constData(), 0644), 0);
    {
        const OrdinaryFileAccess ordinary;
        // The same change is reported once the file is readable, so the earlier answer was a delay
        // and did not use the change up.
        EXPECT_TRUE(window.session_file_changed_on_disk(window.session()));
    }
}

TEST(Reopen, LoadsTheFileIntoTheSameSessionAsSaved) {
    QTemporaryDir folder;
    const QString path = write_png(folder.filePath(QStringLiteral("again.png")), 3);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open(window, path);
    DocumentSession& session = window.session();
    const std::int64_t id = session.id;
    // Reopen keeps the session and its canvas and swaps only the content, where Revert makes a new
    // session.
    CanvasWidget* canvas = session.canvas;
    write_png(path, 8);
    window.reopen_document_session(session);
    ASSERT_EQ(window.session().id, id);
    EXPECT_EQ(window.session().canvas, canvas);
    EXPECT_EQ(window.document().width(), 8);
    EXPECT_FALSE(session_is_modified(window.session()));
    // Reopen also takes over the file's new stamp; otherwise the next open would ask about a
    // change that is already loaded.
    EXPECT_FALSE(window.session_file_changed_on_disk(window.session()));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Reopened %1").arg(path));

    // A modified session in an unattended window is left alone.
    window.session().revision = window.session().saved_revision + 1;
    // No dialog answer is queued in this test: an unattended window must turn the reopen down
    // without asking. The width stays 8 although the file is now 2 wide.
    window.set_unattended_automation(true);
    write_png(path, 2);
    window.reopen_document_session(window.session());
    EXPECT_EQ(window.document().width(), 8);
}

// A failed ASSERT leaves only this helper, so the answer that called it carries on.
void click_rename(QWidget& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Ok)->click();
}

// Takes the name without its suffix; the dialog's file keeps its own, so "new" leads to new.png.
test::DialogAnswerer::Answer rename_to(const QString& base) {
    return [base](QWidget& widget) {
        auto* edit = widget.findChild<QLineEdit*>(QStringLiteral("renameFileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(base);
        click_rename(widget);
    };
}

TEST(Rename, CarriesEverySessionTheRecentFilesAndNumberedTitlesOver) {
    QTemporaryDir folder;
    const QString path = write_png(folder.filePath(QStringLiteral("old.png")), 3);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open(window, path);
    // OpenAgain gives the same file a second session, which becomes the active one.
    window.open_document_path(path, MainWindow::OpenExisting::OpenAgain, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    ASSERT_EQ(window.session_store().ids().size(), 2U);
    window.session().title = QStringLiteral("old.png (2)");
    // The rename is asked for through the older, inactive session, so the checks on
    // window.session() show that the other one is carried along.
    const std::int64_t first_id = window.session_store().ids().front();

    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorRenameFileDialog"), rename_to(QStringLiteral("new")));
    window.rename_document_file(first_id);
    EXPECT_TRUE(answers.all_answered());
    const QString renamed = folder.filePath(QStringLiteral("new.png"));
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(window.session_with_id(first_id)->file_path, renamed);
    EXPECT_EQ(window.session_with_id(first_id)->title, QStringLiteral("new.png"));
    EXPECT_EQ(window.session().file_path, renamed);
    // Only the file name inside the title is replaced; the number that tells the two tabs apart
    // stays.
    EXPECT_EQ(window.session().title, QStringLiteral("new.png (2)"));
    EXPECT_EQ(window.recent_files().front(), renamed);
    EXPECT_FALSE(window.recent_files().contains(path));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Renamed to new.png"));
    // The stamp stays, so the renamed file still counts as unchanged.
    EXPECT_FALSE(window.session_file_changed_on_disk(window.session()));

    // A rename that changes only letter case goes through.
    answers.expect(QStringLiteral("velmorRenameFileDialog"), rename_to(QStringLiteral("New")));
    window.rename_document_file(first_id);
    EXPECT_TRUE(answers.all_answered());
    // Where a file system ignores letter case, New.png would already be found as new.png, so a
    // file's own name must not count as taken.
    const QString cased = folder.filePath(QStringLiteral("New.png"));
    EXPECT_TRUE(QFileInfo::exists(cased));
    EXPECT_EQ(window.session_with_id(first_id)->file_path, cased);
    EXPECT_EQ(window.session_with_id(first_id)->title, QStringLiteral("New.png"));
}

TEST(Rename, AnExistingNameIsAnsweredIntoTheDialog) {
    QTemporaryDir folder;
    const QString path = write_png(folder.filePath(QStringLiteral("mine.png")), 3);
    write_png(folder.filePath(QStringLiteral("taken.png")), 4);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open(window, path);
    test::DialogAnswerer answers;
    QString problem;
    answers.expect(QStringLiteral("velmorRenameFileDialog"), [&](QWidget& widget) {
        auto* edit = widget.findChild<QLineEdit*>(QStringLiteral("renameFileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("taken"));
        click_rename(widget);
        // The refusal is written into the open dialog, so its label has to be read before the
        // dialog is closed.
        if (auto* label = widget.findChild<QLabel*>(QStringLiteral("renameFileProblemLabel"))) {
            problem = label->text();
        }
        // The dialog stays up after a refused name. It must be closed here for
        // rename_document_file to return.
        static_cast<QDialog&>(widget).reject();
    });
    window.rename_document_file(window.session().id);
    EXPECT_EQ(problem, QStringLiteral("A file named taken.png already exists in this folder."));
    EXPECT_EQ(window.session().file_path, path);
}

}  // namespace
}  // namespace velmor::ui
