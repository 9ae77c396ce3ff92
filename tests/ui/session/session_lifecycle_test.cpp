/*
 * Drives a real main window through adding, activating, locking and closing documents, and checks
 * which sessions stay open and which one is active. Each fixture test builds its own window over
 * temporary folders, adds small documents, marks some of them modified and then calls one of the
 * close methods. A close call can block on a modal question, so a timer-driven helper has to exist
 * before that call to click the queued answers from inside the dialog's event loop. The checks
 * then compare the session store, the tab widget, the active canvas and the recorded questions.
 * One test uses a window harness with a fake script run instead of the fixture.
 */
#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "support/window_harness.h"

namespace velmor::ui {
namespace {

// Points settings and recovery data at temporary folders for as long as it lives. Both
// redirections are process-wide, so two instances must not overlap: the first one destroyed would
// clear the paths for the other.
class ScopedWindowFolders {
public:
    ScopedWindowFolders() {
        set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
    }
    ~ScopedWindowFolders() {
        qunsetenv("VELMOR_RECOVERY_DIR");
        set_app_settings_root(QString());
    }

private:
    // The members are built before the constructor body reads their paths, and their folders are
    // removed only after the destructor body has cleared both redirections, so neither setting
    // ever names a deleted folder.
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
};

Document small_document() { return Document(8, 8, PixelFormat::rgba8()); }

// Answers the window's questions in order, noting each one's object name and
// whether it offered No to All.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(std::deque<QMessageBox::StandardButton> answers) : answers_(std::move(answers)) {
        // Polling is needed because the test is stuck inside the close call while a question is
        // open. The dialog's own event loop still delivers timer events, so the answer arrives
        // within a few milliseconds of the box appearing.
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }

    std::vector<QString> names;
    // Filled in step with names, so entry i of both vectors describes the same question.
    std::vector<bool> offered_no_to_all;

private:
    void answer() {
        // Most ticks find no modal widget, or one that is not a message box; the cast then gives
        // null and the tick does nothing. Once the queue is empty a box is neither recorded nor
        // clicked.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || answers_.empty()) {
            return;
        }
        names.push_back(box->objectName());
        offered_no_to_all.push_back(box->button(QMessageBox::NoToAll) != nullptr);
        QAbstractButton* button = box->button(answers_.front());
        // The answer leaves the queue before the click, because the click can end the dialog and
        // resume the window's code, and the next question must find the next answer at the front.
        answers_.pop_front();
        ASSERT_NE(button, nullptr);
        button->click();
    }

    std::deque<QMessageBox::StandardButton> answers_;
    QTimer timer_;
};

struct SessionLifecycle : testing::Test {
    // Returns the session at the back of the store, which relies on new sessions being appended.
    // The reference is to the pointed-to session, not to the store's slot, so it stays usable
    // while more are added, but not after that session closes.
    DocumentSession& add(const QString& title,
                         MainWindow::SessionActivation activation = MainWindow::SessionActivation::activate) {
        window.add_document_session(small_document(), title, QString(), QString(), activation, {});
        return *window.session_store().sessions().back();
    }
    void modify(DocumentSession& session) { window.mark_session_modified(session); }
    // Titles come in store order, which the tests compare directly, so a change of order fails
    // them as well as a missing document.
    [[nodiscard]] std::vector<QString> open_titles() const {
        std::vector<QString> titles;
        for (const auto& session : window.session_store().sessions()) {
            titles.push_back(session->title);
        }
        return titles;
    }

    ScopedWindowFolders folders;
    // Declared after folders so that the window is constructed with the redirections in place and
    // destroyed before they are undone.
    MainWindow window;
};

TEST_F(SessionLifecycle, AddingActivatesAndLabelsTheFirstState) {
    // The title is wrapped in the Unicode characters that open and close a directional isolate.
    // They are invisible on screen, and the session must store the title without them.
    DocumentSession& first = add(QStringLiteral("\u2066Poster\u2069"));
    EXPECT_EQ(first.title, QStringLiteral("Poster"));
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(window.active_canvas(), first.canvas);
    EXPECT_EQ(first.history.current_label, QStringLiteral("New document"));
    ASSERT_EQ(window.document_tabs()->count(), 1);
    EXPECT_EQ(window.document_tabs()->currentWidget(), first.canvas);
    // The widget style decides which side of a tab holds the close button, so the right side is
    // tried first and then the left.
    QWidget* close_button = window.document_tabs()->tabBar()->tabButton(0, QTabBar::RightSide);
    if (close_button == nullptr) {
        close_button = window.document_tabs()->tabBar()->tabButton(0, QTabBar::LeftSide);
    }
    ASSERT_NE(close_button, nullptr);
    EXPECT_EQ(close_button->toolTip(), QStringLiteral("Close Tab"));
}

TEST_F(SessionLifecycle, BackgroundAdditionLeavesTheActiveDocument) {
    // With nothing active, background behaves as activate.
    DocumentSession& first = add(QStringLiteral("A"), MainWindow::SessionActivation::background);
    EXPECT_EQ(window.active_canvas(), first.canvas);
    EXPECT_FALSE(first.opening_view_pending);

    // Now A is active, so B gets a tab but not the focus, and its opening view stays pending until
    // it is first activated below.
    DocumentSession& second = add(QStringLiteral("B"), MainWindow::SessionActivation::background);
    EXPECT_EQ(window.active_canvas(), first.canvas);
    EXPECT_EQ(window.document_tabs()->currentWidget(), first.canvas);
    EXPECT_TRUE(second.opening_view_pending);

    window.activate_document_session(second);
    EXPECT_EQ(window.active_canvas(), second.canvas);
    EXPECT_EQ(window.document_tabs()->currentWidget(), second.canvas);
    EXPECT_FALSE(second.opening_view_pending);
}

TEST_F(SessionLifecycle, GridSpacingTakesThePreferenceOnlyForUntouchedDocuments) {
    // Traced by row: 576 without guides stays 576; 100 with a guide stays 100; 64 without guides
    // stays 64, since a spacing other than the default already counts as a change.
    struct Case {
        bool guides;
        std::int32_t horizontal;
        std::int32_t vertical;
        std::int32_t expected_horizontal;
    };
    // The window's preferred spacing is the default 576, so a changed document
    // must keep its own values and an untouched one keeps 576.
    for (const Case c : {Case{false, 576, 576, 576}, Case{true, 100, 576, 100}, Case{false, 64, 64, 64}}) {
        Document document = small_document();
        document.grid_settings() = DocumentGridSettings{c.horizontal, c.vertical};
        if (c.guides) {
            document.guides().push_back(DocumentGuide{});
        }
        window.add_document_session(std::move(document), QStringLiteral("G"), QString(), QString(),
                                    MainWindow::SessionActivation::activate, {});
        // The document was moved into the window, so the result is read from the newest session.
        // Sessions from earlier rows stay open, which is why the back of the store is used.
        EXPECT_EQ(window.session_store().sessions().back()->document.grid_settings().horizontal_cycle,
                  c.expected_horizontal);
    }
}

TEST_F(SessionLifecycle, PreviewLockBringsTheProtectedDocumentBack) {
    DocumentSession& first = add(QStringLiteral("A"));
    DocumentSession& second = add(QStringLiteral("B"));
    // The lock protects whichever canvas is active when it begins, here B's, as B was added last.
    window.begin_preview_dialog_edit_lock();
    ASSERT_EQ(window.preview_lock_canvas(), second.canvas);
    // Tab 0 is A. The switch must be undone in both places, the active canvas and the visible tab,
    // or the two would disagree.
    window.activate_document_tab(0);
    EXPECT_EQ(window.active_canvas(), second.canvas);
    EXPECT_EQ(window.document_tabs()->currentWidget(), second.canvas);
    window.activate_document_canvas(second.canvas, {});
    EXPECT_EQ(window.active_canvas(), second.canvas);
    // While the lock is held even a confirmed close is refused, and this holds for A, which is not
    // the protected document.
    EXPECT_FALSE(window.close_document_session(first, MainWindow::CloseConfirmation::confirmed));
    window.end_preview_dialog_edit_lock();
}

TEST_F(SessionLifecycle, ClosingWithoutChangesOrTemporaryAsksNothing) {
    add(QStringLiteral("A"));
    DocumentSession& scratch = add(QStringLiteral("Scratch"));
    // The temporary flag outweighs the modified state set on the next line, so this session closes
    // without a question.
    scratch.temporary = true;
    modify(scratch);
    QuestionAnswerer answerer({});
    window.close_all_document_tabs();
    EXPECT_TRUE(window.session_store().empty());
    EXPECT_TRUE(answerer.names.empty());
    EXPECT_EQ(window.active_canvas(), nullptr);
    EXPECT_EQ(window.document_tabs()->count(), 0);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("No document"));
}

TEST_F(SessionLifecycle, UnattendedWindowKeepsModifiedDocumentsOpen) {
    DocumentSession& plain = add(QStringLiteral("Plain"));
    DocumentSession& changed = add(QStringLiteral("Changed"));
    modify(changed);
    window.set_unattended_automation(true);
    QuestionAnswerer answerer({});

    EXPECT_FALSE(window.close_document_session(changed, MainWindow::CloseConfirmation::ask));
    // Unmodified documents still close under ask when unattended; only the one with changes is
    // refused.
    EXPECT_TRUE(window.close_document_session(plain, MainWindow::CloseConfirmation::ask));
    EXPECT_EQ(open_titles(), std::vector<QString>{QStringLiteral("Changed")});
    EXPECT_TRUE(answerer.names.empty());
    // A caller that settled the changes itself may still close it.
    EXPECT_TRUE(window.close_document_session(*window.session_store().sessions().back(),
                                              MainWindow::CloseConfirmation::confirmed));
    EXPECT_TRUE(window.session_store().empty());
}

// A visible window is unattended while an agent's script runs in it, and
// attended again while the person edits during a manual pause.
TEST(SessionLifecycleRuns, AnAgentsRunKeepsModifiedDocumentsOpenWithoutAsking) {
    test::WindowHarness harness(true, true);
    test::FakeScriptRunControl* run = harness.run_control();
    ASSERT_NE(run, nullptr);
    MainWindow& window = harness.window();
    DocumentSession& changed = harness.add_blank_document(8, 8, QStringLiteral("Changed"));
    window.mark_session_modified(changed);

    run->active = true;
    run->unattended = true;
    {
        // A Discard is queued although no question is expected: if one did appear, it would be
        // recorded and answered, failing the checks instead of blocking the test. The scope ends
        // this helper before the next is made, so two timers never compete for one box.
        QuestionAnswerer answerer({QMessageBox::Discard});
        EXPECT_FALSE(window.close_document_session(changed, MainWindow::CloseConfirmation::ask));
        EXPECT_TRUE(answerer.names.empty());
        EXPECT_EQ(window.session_store().sessions().size(), 1u);
    }

    // The run stays active and unattended; the manual pause alone makes the window ask again, and
    // the same close now succeeds through Discard.
    run->pause = true;
    run->manual = true;
    QuestionAnswerer answerer({QMessageBox::Discard});
    EXPECT_TRUE(window.close_document_session(changed, MainWindow::CloseConfirmation::ask));
    EXPECT_EQ(answerer.names.size(), 1u);
    EXPECT_TRUE(window.session_store().empty());
}

TEST_F(SessionLifecycle, CloseAllOffersNoToAllWhileOthersWait) {
    for (const char* title : {"A", "B", "C"}) {
        modify(add(QString::fromLatin1(title)));
    }
    QuestionAnswerer answerer({QMessageBox::Discard, QMessageBox::Discard, QMessageBox::Discard});
    window.close_all_document_tabs();
    EXPECT_TRUE(window.session_store().empty());
    // Questions come for C, B and A. C has two documents waiting behind it and B has one, so both
    // offer No to All; A is last and does not.
    EXPECT_EQ(answerer.offered_no_to_all, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(answerer.names.front(), QStringLiteral("saveChangesMessageBox"));
}

TEST_F(SessionLifecycle, NoToAllDiscardsTheRest) {
    for (const char* title : {"A", "B", "C"}) {
        modify(add(QString::fromLatin1(title)));
    }
    // The single answer is given for C, and B and A are then discarded without further questions.
    QuestionAnswerer answerer({QMessageBox::NoToAll});
    window.close_all_document_tabs();
    EXPECT_TRUE(window.session_store().empty());
    EXPECT_EQ(answerer.names.size(), 1U);
}

TEST_F(SessionLifecycle, CloseAllStopsAtCancel) {
    for (const char* title : {"A", "B", "C"}) {
        modify(add(QString::fromLatin1(title)));
    }
    // C is asked first (backwards through store order), then B cancels.
    QuestionAnswerer answerer({QMessageBox::Discard, QMessageBox::Cancel});
    window.close_all_document_tabs();
    // A is still modified but was never asked about, and C stays closed: cancelling stops the walk
    // without bringing back what was already discarded.
    EXPECT_EQ(open_titles(), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(SessionLifecycle, CloseOthersActivatesTheKeptDocumentAfterCancel) {
    DocumentSession& kept = add(QStringLiteral("Kept"));
    modify(add(QStringLiteral("Changed")));
    add(QStringLiteral("Plain"));
    QuestionAnswerer answerer({QMessageBox::Cancel});
    window.close_other_document_sessions(kept.id);
    // Plain was active and closes without a question, even though Changed is cancelled. The cancel
    // must still leave Kept active, not Changed.
    EXPECT_EQ(open_titles(), (std::vector<QString>{QStringLiteral("Kept"), QStringLiteral("Changed")}));
    EXPECT_EQ(window.active_canvas(), kept.canvas);
}

TEST_F(SessionLifecycle, SaveAnswerSavesAndAsksAgainAfterAFailedSave) {
    DocumentSession& changed = add(QStringLiteral("Changed"));
    modify(changed);
    int saves = 0;
    // The lambda holds saves by reference, so it may only run while this test body does. Returning
    // false leaves the session modified and open, which brings the question back; the second call
    // marks it saved and lets the close go on.
    window.set_document_saver([this, &saves](DocumentSession& session) {
        // The first save fails; the second writes.
        if (++saves == 1) {
            return false;
        }
        window.set_session_saved(session);
        return true;
    });
    QuestionAnswerer answerer({QMessageBox::Save, QMessageBox::Save});
    EXPECT_TRUE(window.close_active_document());
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(answerer.names.size(), 2U);
    EXPECT_TRUE(window.session_store().empty());
}

TEST_F(SessionLifecycle, ParentClosesOnlyAfterItsSmartObjectChildren) {
    DocumentSession& parent = add(QStringLiteral("Parent"));
    DocumentSession& child = add(QStringLiteral("Child"));
    // The child refers to its parent by session id, and this link is what makes closing the parent
    // involve the child.
    child.smart_object_link = DocumentSession::SmartObjectLink{parent.id, "source", false, {}};
    modify(child);

    {
        QuestionAnswerer answerer({QMessageBox::Cancel});
        // Cancelling the question about the children keeps both documents open, the unmodified
        // parent included.
        EXPECT_FALSE(window.close_document_session(parent, MainWindow::CloseConfirmation::ask));
        EXPECT_EQ(answerer.names, std::vector<QString>{QStringLiteral("closeSmartObjectChildrenMessageBox")});
        EXPECT_EQ(window.session_store().size(), 2U);
    }
    // Yes agrees to close the children, and Discard then answers for the modified child. The
    // parent has no changes, so no third question follows.
    QuestionAnswerer answerer({QMessageBox::Yes, QMessageBox::Discard});
    EXPECT_TRUE(window.close_document_session(parent, MainWindow::CloseConfirmation::ask));
    EXPECT_EQ(answerer.names, (std::vector<QString>{QStringLiteral("closeSmartObjectChildrenMessageBox"),
                                                    QStringLiteral("saveChangesMessageBox")}));
    EXPECT_TRUE(window.session_store().empty());
}

TEST_F(SessionLifecycle, ClosingAnInactiveDocumentKeepsTheActiveOne) {
    DocumentSession& first = add(QStringLiteral("A"));
    DocumentSession& second = add(QStringLiteral("B"));
    CanvasWidget* active = second.canvas;
    // Closing A at index 0 moves B from index 1 to 0, so the later close of tab 0 hits B. Index 5
    // is out of range and simply returns false.
    EXPECT_TRUE(window.close_document_tab(0));
    EXPECT_EQ(window.active_canvas(), active);
    static_cast<void>(first);
    EXPECT_FALSE(window.close_document_tab(5));
    EXPECT_TRUE(window.close_document_tab(0));
    EXPECT_EQ(window.active_canvas(), nullptr);
}

}  // namespace
}  // namespace velmor::ui
