// The open road at the window: File > Open through the open dialog, already
// open files, the delayed Opening dialog of a slow read, the window closed
// while a read runs and the multi-page TIFF question.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/file_dialog_answers.h"
#include "support/qt_print.h"
#include "support/slow_document_reads.h"
#include "support/window_harness.h"
#include "ui/open/document_loading.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/open/interactive_loading.h"

namespace velmor::ui {
namespace {

// Saves a plain PNG and returns its full path. QImage picks the format from the suffix of the
// name. The check is an EXPECT because ASSERT macros return without a value and do not compile in
// a function that returns a QString, so the path comes back even when saving failed.
QString write_png(const QTemporaryDir& folder, const QString& name, int width, int height) {
    const QString path = folder.filePath(name);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Lists the file paths in the order of the store's ids, so comparing the result also checks the
// order of opening. A session without a path gives an empty string. The ids come straight from the
// store, so the lookup is used without a null check.
std::vector<QString> session_paths(MainWindow& window) {
    std::vector<QString> paths;
    for (const std::int64_t id : window.session_store().ids()) {
        paths.push_back(window.session_with_id(id)->file_path);
    }
    return paths;
}

using test::SlowReads;

// Runs the command twice on one window: first with two new files, then with one of them again. The
// different image sizes show which file the active document came from.
TEST(OpenCommand, OpensEveryChosenFileInOneBatchAndActivatesOneAlreadyOpen) {
    QTemporaryDir folder;
    const QString first = write_png(folder, QStringLiteral("first.png"), 6, 4);
    const QString second = write_png(folder, QStringLiteral("second.png"), 3, 5);
    test::WindowHarness harness;
    MainWindow& window = harness.window();

    test::DialogAnswerer answers;
    // The answer is registered before the command is triggered, because the dialog opens and has
    // to be answered while trigger() is still running.
    answers.expect(QStringLiteral("openFileDialog"),
                   test::open_files_answer(folder.path(), {QStringLiteral("first.png"), QStringLiteral("second.png")}));
    harness.trigger(QStringLiteral("file.open"));
    EXPECT_TRUE(answers.all_answered());
    // The vectors are compared in order: sessions follow the order of the chosen files, and the
    // last one opened ends up active.
    EXPECT_EQ(session_paths(window), (std::vector<QString>{first, second}));
    EXPECT_EQ(window.session().file_path, second);
    EXPECT_EQ(window.document().width(), 3);

    // Choosing an open file again activates its session.
    answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {QStringLiteral("first.png")}));
    harness.trigger(QStringLiteral("file.open"));
    EXPECT_TRUE(answers.all_answered());
    // Still two sessions: the second choice moved the activation from second.png back to first.png
    // and read nothing into a new session.
    EXPECT_EQ(window.session_store().ids().size(), 2U);
    EXPECT_EQ(window.session().file_path, first);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("first.png is already open"));
}

TEST(OpenCommand, ABatchSumsItsImportNotesOnceInTheStatusBar) {
    QTemporaryDir folder;
    // PNG content under a JPEG name: each open keeps a note that Save suggests .png.
    const QString first = folder.filePath(QStringLiteral("first.jpg"));
    const QString second = folder.filePath(QStringLiteral("second.jpg"));
    // Copying keeps the bytes, so the file stays a PNG whatever its new name says. QFile::copy
    // does not overwrite, so the target must not exist yet.
    ASSERT_TRUE(QFile::copy(write_png(folder, QStringLiteral("a.png"), 4, 4), first));
    ASSERT_TRUE(QFile::copy(write_png(folder, QStringLiteral("b.png"), 4, 4), second));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("openFileDialog"),
                   test::open_files_answer(folder.path(), {QStringLiteral("first.jpg"), QStringLiteral("second.jpg")}));
    harness.trigger(QStringLiteral("file.open"));
    ASSERT_EQ(window.session_store().ids().size(), 2U);
    ASSERT_FALSE(window.session().import_notes.isEmpty());
    // The held prompts run after the batch, and the summary follows them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.statusBar()->currentMessage().isEmpty(); }, 2000));
    // Read only after the wait, which keeps the event loop running for up to 2000 ms. Straight
    // after trigger() the message may still be empty.
    const QString summary = window.statusBar()->currentMessage();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("first.jpg: "))) << summary.toStdString();
    // The summary quotes the first file that has notes and only counts the rest: with two such
    // files that leaves "+1 more".
    EXPECT_TRUE(summary.endsWith(QStringLiteral(" (+1 more file(s) with import notes)"))) << summary.toStdString();
    // The active session is the last file of the batch although the summary starts with the first,
    // so the two must not be taken for the same file.
    EXPECT_EQ(window.session().file_path, second);
}

TEST(OpenCommand, ATemplateOpensAsAnUntitledSessionEachTime) {
    QTemporaryDir folder;
    const QString source = write_png(folder, QStringLiteral("layout.png"), 4, 4);
    const QString path = folder.filePath(QStringLiteral("layout.psdt"));
    // The psd: prefix sets ImageMagick's output format, so the content is PSD although the suffix
    // is psdt.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/local/bin/convert"), {source, QStringLiteral("psd:") + path}), 0);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // Both rounds ask to activate a file that is already open. The session of a template keeps no
    // path to match, so the second round opens another one, which makes two.
    for (int round = 0; round < 2; ++round) {
        window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                  MainWindow::TemplateOpen::AsUntitled);
    }
    ASSERT_EQ(window.session_store().ids().size(), 2U);
    // The title is the file name without its suffix, and neither a path nor a file stamp ties the
    // session to the template.
    EXPECT_EQ(window.session().title, QStringLiteral("layout"));
    EXPECT_TRUE(window.session().file_path.isEmpty());
    EXPECT_FALSE(window.session().file_stamp.has_value());
}

// The open blocks this function until the read is done, so the dialog can only be looked at from
// timers that fire while it waits.
TEST(OpeningDialog, AppearsOnlyOnceASlowReadHasTakenTheDelay) {
    QTemporaryDir folder;
    const QString path = write_png(folder, QStringLiteral("slow.png"), 8, 8);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // Slows the reads for as long as this object lives. At 1100 ms the read outlasts both looks,
    // at 250 ms and at 800 ms.
    const SlowReads slow(std::chrono::milliseconds(1100));

    // Both flags start at the opposite of what is expected, so a timer that never fired would fail
    // the test instead of passing it unnoticed.
    bool shown_early = true;
    bool shown_late = false;
    // The timers are set before the open, since code after that call runs only when the read is
    // over. Together they place the dialog's delay between 250 and 800 ms.
    QTimer::singleShot(250, &window, [&] {
        shown_early = test::DialogAnswerer::find_visible(QStringLiteral("openProgressDialog")) != nullptr;
    });
    QTimer::singleShot(800, &window, [&] {
        shown_late = test::DialogAnswerer::find_visible(QStringLiteral("openProgressDialog")) != nullptr;
    });
    window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    EXPECT_FALSE(shown_early);
    EXPECT_TRUE(shown_late);
    // The dialog must be gone by the time the call returns, not at some later turn of the event
    // loop.
    EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("openProgressDialog")), nullptr);
    ASSERT_TRUE(window.has_active_document());
    EXPECT_EQ(window.session().file_path, path);
}

TEST(OpeningDialog, AnUnattendedSlowReadShowsNoDialog) {
    QTemporaryDir folder;
    const QString path = write_png(folder, QStringLiteral("slow.png"), 8, 8);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // Set before the open. With it the window may not put up the dialog, however long the read
    // takes.
    window.set_unattended_automation(true);
    const SlowReads slow(std::chrono::milliseconds(700));
    bool shown = false;
    // The look at 550 ms still falls inside the 700 ms read.
    QTimer::singleShot(550, &window, [&] {
        shown = test::DialogAnswerer::find_visible(QStringLiteral("openProgressDialog")) != nullptr;
    });
    window.open_document_path(path, MainWindow::OpenExisting::OpenAgain, MainWindow::PdfOpen::ImportOnly,
                              MainWindow::TemplateOpen::AsUntitled);
    EXPECT_FALSE(shown);
    // Leaving out the dialog must not cost the document: the slow read still ends in an open
    // session.
    EXPECT_TRUE(window.has_active_document());
}

// The session that was active when the read began and the window itself both go away in the middle
// of the read. The open then has to return without touching the closed session and without adding
// a new one.
TEST(OpeningDialog, TheWindowClosedDuringASlowReadEndsTheOpenQuietly) {
    QTemporaryDir folder;
    const QString path = write_png(folder, QStringLiteral("slow.png"), 8, 8);
    const QString other = write_png(folder, QStringLiteral("other.png"), 5, 5);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    window.open_document_path(other, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    // Keeps the id and not a reference, because the session is closed during the second open.
    // Looking the id up afterwards gives null.
    const std::int64_t other_id = window.session().id;
    const SlowReads slow(std::chrono::milliseconds(600));
    // A queued close of the open session and of the window both land while the read runs.
    QTimer::singleShot(100, &window, [&] {
        // Looked up when the timer fires, so the pointer is fresh and the close is skipped if the
        // session is already gone.
        if (DocumentSession* open = window.session_with_id(other_id)) {
            window.close_document_session(*open, MainWindow::CloseConfirmation::confirmed);
        }
        window.close();
    });
    // The timer fires at 100 ms, well inside the 600 ms read, so the close arrives before there is
    // a document to add.
    window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.session_with_id(other_id), nullptr);
    // Empty for two reasons: other.png was closed, and slow.png got no session although its read
    // had started.
    EXPECT_TRUE(window.session_store().ids().empty());
    EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("openProgressDialog")), nullptr);
}

// Two pages written by ImageMagick.
QString write_two_page_tiff(const QTemporaryDir& folder) {
    const QString path = folder.filePath(QStringLiteral("pages.tif"));
    // Each xc: item is one 6x4 image, and two images written to a single .tif become its two
    // pages. The check is an EXPECT because the function returns a value, so a failure is recorded
    // and the path is still returned.
    EXPECT_EQ(QProcess::execute(QStringLiteral("/usr/local/bin/convert"),
                                {QStringLiteral("-size"), QStringLiteral("6x4"), QStringLiteral("xc:red"),
                                 QStringLiteral("-size"), QStringLiteral("6x4"), QStringLiteral("xc:lime"), path}),
              0);
    return path;
}

// Runs the same open once for each button and checks three results: how many sessions there are,
// how the pages lie in the first one, and what the settings hold afterwards.
TEST(TiffPagesQuestion, EachAnswerOpensThePagesItsWayAndIsStored) {
    // One row of the table: the answer given in the box, then what must follow from it.
    struct Case {
        const char* button;
        // The state given to the "don't ask" check box. It decides whether the open setting takes
        // the answer or stays at "ask".
        bool dont_ask;
        std::size_t sessions;
        // Layers in the first session's document: 2 when both pages are stacked in one document,
        // otherwise 1.
        std::size_t first_layers;
        // The answer as stored in "imports/tiffPagesTarget", which is written whether or not the
        // box is ticked.
        const char* target;
        const char* open;  // "imports/tiffPagesOpen" afterwards
    };
    // The first row puts both pages in one document, giving 1 session with 2 layers, and the next
    // open will ask again. The second gives 2 sessions of 1 layer and, being ticked, stores
    // "documents" as the standing choice.
    const Case cases[] = {
        {"tiffPagesLayersButton", false, 1, 2, "layers", "ask"},
        {"tiffPagesDocumentsButton", true, 2, 1, "documents", "documents"},
        {"tiffPagesFirstButton", false, 1, 1, "first", "ask"},
    };
    for (const Case& c : cases) {
        // Names the button in each failure message, since the rows share the same checks.
        SCOPED_TRACE(c.button);
        QTemporaryDir folder;
        const QString path = write_two_page_tiff(folder);
        // Each row gets its own window: the second row stores "documents", and an open that found
        // this setting would not ask.
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        test::DialogAnswerer answers;
        QString question;
        // Captures by reference, which works because the box is answered inside
        // open_document_path(), while question and c are still alive.
        answers.expect(QStringLiteral("tiffPagesMessageBox"), [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            question = box.text();
            // The default button is the layers one in each row, whichever button the row goes on
            // to press.
            EXPECT_EQ(box.defaultButton()->objectName(), QStringLiteral("tiffPagesLayersButton"));
            // Ticked before the click, because the click ends the box and the choice is read with
            // it.
            box.findChild<QCheckBox*>(QStringLiteral("tiffPagesDontAskCheck"))->setChecked(c.dont_ask);
            box.findChild<QAbstractButton*>(QString::fromLatin1(c.button))->click();
        });
        window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                  MainWindow::TemplateOpen::AsUntitled);
        EXPECT_TRUE(answers.all_answered());
        EXPECT_EQ(question, QStringLiteral("pages.tif holds 2 pages. How should Velmor open them?"));
        ASSERT_EQ(window.session_store().ids().size(), c.sessions);
        const DocumentSession& opened = *window.session_with_id(window.session_store().ids().front());
        EXPECT_EQ(opened.document.layers().size(), c.first_layers);
        EXPECT_EQ(harness.setting(QStringLiteral("imports/tiffPagesTarget")).toString(), QString(c.target));
        // Falls back to "ask", so a key that was never written counts the same as one that holds
        // "ask".
        EXPECT_EQ(app_settings().value(QStringLiteral("imports/tiffPagesOpen"), QStringLiteral("ask")).toString(),
                  QString(c.open));
    }
}

// Uses one window for both halves. The cancelled open leaves no session behind, so the later count
// of 2 comes from the second open alone.
TEST(TiffPagesQuestion, EscapeOpensNothingAndAStoredAnswerAsksNothing) {
    QTemporaryDir folder;
    const QString path = write_two_page_tiff(folder);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("tiffPagesMessageBox"),
                   [](QWidget& widget) { QTest::keyClick(&widget, Qt::Key_Escape); });
    window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(window.session_store().ids().empty());
    // Cancelling is the user's choice and not an error, so no failure box may appear.
    EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("openFailedMessageBox")), nullptr);

    // Written while the window is already running: the next open reads the setting afresh, and no
    // further answer is registered because no box is expected.
    app_settings().setValue(QStringLiteral("imports/tiffPagesOpen"), QStringLiteral("documents"));
    window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    ASSERT_EQ(window.session_store().ids().size(), 2U);
    const DocumentSession& first = *window.session_with_id(window.session_store().ids().front());
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_FALSE(first.import_notes.isEmpty());
    EXPECT_EQ(first.import_notes.front(),
              QStringLiteral("Multi-page TIFF opened as separate documents (change this in Preferences)"));
}

}  // namespace
}  // namespace velmor::ui
