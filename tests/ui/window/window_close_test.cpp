// Closing the real window: the save questions over the modified documents,
// the edit lock, the inline text editor, an unattended window and a
// downloaded update whose installer does not start.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>

#include <string>
#include <vector>

#include "core/model/layer.h"
#include "support/dialog_child.h"
#include "support/type_tool_input.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/update_install.h"
#include "ui/window/window_updates.h"

namespace velmor {
namespace {

using ui::CanvasTool;

// Closes a real window in different states and checks three things: whether the close was
// accepted, which questions were asked and which documents are still open. Dialogs run inside the
// close call, so each test queues its answers beforehand and the handlers note what they saw.
// Titles are read through the session store, in its order, so a list comparison also shows that
// the remaining documents kept their places.
std::vector<QString> open_titles(ui::MainWindow& window) {
    std::vector<QString> titles;
    for (const std::int64_t id : window.session_store().ids()) {
        titles.push_back(window.session_with_id(id)->title);
    }
    return titles;
}

// The modified mark is what makes the window ask about a document. A blank document without it is
// closed over in silence.
void add_modified(test::WindowHarness& harness, const QString& title) {
    ui::DocumentSession& session = harness.add_blank_document(16, 16, title);
    harness.window().mark_session_modified(session);
}

// Answers one save question: records which document it named, then clicks.
void expect_question(test::DialogAnswerer& answers, std::vector<QString>& asked, QMessageBox::StandardButton answer) {
    // The list is held by reference and must outlive the last question, while the answer is
    // copied. Each call covers one dialog, so a test with two questions calls this twice, in the
    // order of the answers.
    answers.expect("saveChangesMessageBox", [&asked, answer](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        asked.push_back(box.text());
        box.button(answer)->click();
    });
}

TEST(WindowClose, AsksAboutTheModifiedDocumentsLastFirstAndACancelKeepsTheRestOpen) {
    test::WindowHarness harness;
    add_modified(harness, "One");
    harness.add_blank_document(16, 16, "Clean");
    add_modified(harness, "Two");
    add_modified(harness, "Three");
    test::DialogAnswerer answers;
    std::vector<QString> asked;
    expect_question(answers, asked, QMessageBox::Discard);
    expect_question(answers, asked, QMessageBox::Cancel);

    // Three is asked about first and discarded, then Two is cancelled, which stops the round
    // before One is reached. Discarding took effect at once, so Three is gone although the window
    // stays.
    EXPECT_FALSE(harness.window().close());
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0], "Save changes to \"Three\" before closing?");
    EXPECT_EQ(asked[1], "Save changes to \"Two\" before closing?");
    EXPECT_TRUE(harness.window().isVisible());
    EXPECT_EQ(open_titles(harness.window()), (std::vector<QString>{"One", "Clean", "Two"}));
}

TEST(WindowClose, DiscardingEveryQuestionClosesTheWindowAndLeavesTheCleanDocuments) {
    test::WindowHarness harness;
    add_modified(harness, "One");
    harness.add_blank_document(16, 16, "Clean");
    add_modified(harness, "Two");
    test::DialogAnswerer answers;
    std::vector<QString> asked;
    expect_question(answers, asked, QMessageBox::Discard);
    expect_question(answers, asked, QMessageBox::Discard);

    EXPECT_TRUE(harness.window().close());
    EXPECT_EQ(asked.size(), 2U);
    EXPECT_FALSE(harness.window().isVisible());
    // Only the documents that were asked about are removed one by one. The clean one is still in
    // the store after the window has closed.
    EXPECT_EQ(open_titles(harness.window()), std::vector<QString>{"Clean"});
}

TEST(WindowClose, WithoutChangesNothingIsAsked) {
    test::WindowHarness harness;
    harness.add_blank_document();
    test::DialogAnswerer answers;
    std::vector<QString> asked;
    // This answer is expected to stay unused. If a question did appear, it would be recorded and
    // its Cancel would refuse the close, so both checks below would fail.
    expect_question(answers, asked, QMessageBox::Cancel);
    EXPECT_TRUE(harness.window().close());
    EXPECT_TRUE(asked.empty());
}

TEST(WindowClose, AnOpenPreviewDialogRefusesTheClose) {
    test::WindowHarness harness;
    add_modified(harness, "One");
    harness.window().begin_preview_dialog_edit_lock();
    test::DialogAnswerer answers;
    std::vector<QString> asked;
    expect_question(answers, asked, QMessageBox::Discard);
    EXPECT_FALSE(harness.window().close());
    harness.window().end_preview_dialog_edit_lock();
    // A question that was merely put off until the lock ended would appear in this turn of the
    // event loop and be recorded.
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(harness.window().isVisible());
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Finish the open dialog before editing the document");
    EXPECT_EQ(open_titles(harness.window()), std::vector<QString>{"One"});
}

TEST(WindowClose, AnUnattendedWindowNeverClosesAModifiedDocument) {
    test::WindowHarness harness;
    add_modified(harness, "One");
    harness.window().set_unattended_automation(true);
    // No answer is queued here: the refusal has to come without a question, as nobody would be
    // there to answer it.
    EXPECT_FALSE(harness.window().close());
    harness.window().set_unattended_automation(false);
    EXPECT_EQ(open_titles(harness.window()), std::vector<QString>{"One"});
    EXPECT_TRUE(harness.window().isVisible());
}

TEST(WindowClose, TextTypedInTheInlineEditorIsCommittedBeforeTheQuestion) {
    test::WindowHarness harness;
    harness.add_blank_document(200, 120, "Typed");
    // The new document is marked as saved, so the question below can only come from the typed
    // text.
    harness.window().set_session_saved(harness.window().session());
    harness.window().activate_tool(CanvasTool::Type);
    ui::CanvasWidget& canvas = *harness.window().active_canvas();
    // A drag that ends where it began is a click, which opens the inline editor at that point.
    test::drag_on_canvas(canvas, QPoint(20, 40), QPoint(20, 40));
    QTextEdit* editor = test::inline_text_editor(canvas);
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, "Hi");
    test::DialogAnswerer answers;
    std::vector<QString> asked;
    std::vector<std::string> names_when_asked;
    answers.expect("saveChangesMessageBox", [&](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        asked.push_back(box.text());
        // The layer names are collected while the question is still open. Read after the close,
        // they could not show whether the text was committed before or after the question.
        for (const auto& layer : harness.window().document().layers()) {
            names_when_asked.push_back(layer.name());
        }
        box.button(QMessageBox::Cancel)->click();
    });
    EXPECT_FALSE(harness.window().close());
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0], "Save changes to \"Typed\" before closing?");
    // The provisional "Type" layer holds the typed text by then.
    EXPECT_EQ(names_when_asked, std::vector<std::string>{"Hi"});
    // The close was cancelled, yet the editor is gone: committing the text is not undone by the
    // answer.
    EXPECT_EQ(test::inline_text_editor(canvas), nullptr);
}

TEST(WindowClose, AnInstallerThatDoesNotStartKeepsTheWindowAndSaysWhyAfterwards) {
    test::WindowHarness harness;
    QTemporaryDir folder;
    ui::UpdateInstallerLaunch launch;
    // The folder is new and empty, so there is no file at this path and the launch must fail.
    launch.installer_path = folder.filePath("missing-installer");
    launch.expected_size = 10;
    launch.download_url = QUrl("https://velmor.org/download/");
    ui::set_pending_update_launch(harness.window(), launch);
    test::DialogAnswerer answers;
    bool closing_returned = false;
    bool shown_after_return = false;
    answers.expect("updateInstallFailedMessageBox", [&](QWidget& box) {
        // The flag turns true only after the close call has returned. A box shown from inside that
        // call would store false here.
        shown_after_return = closing_returned;
        static_cast<QMessageBox&>(box).reject();
    });
    EXPECT_FALSE(harness.window().close());
    closing_returned = true;
    // The failed launch is dropped, not kept for another try. Otherwise the second close at the
    // end would run into the same failure.
    EXPECT_FALSE(ui::has_pending_update_launch(harness.window()));
    EXPECT_TRUE(harness.window().isVisible());
    // The message comes from the event loop after the close, so the loop has to run until the box
    // has been answered.
    EXPECT_TRUE(test::wait_until([&] { return answers.all_answered(); }));
    EXPECT_TRUE(shown_after_return);
    // The next close has nothing to hand over and goes through.
    EXPECT_TRUE(harness.window().close());
}

}  // namespace
}  // namespace velmor
