// Message boxes at the window: relabelled Save/Discard rows, letter keys and
// the unattended skip.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Drives modal message boxes from inside the call that opens them. A test registers a callback
// under the box's object name, then calls the show function or closes a document; the callback
// presses a key, and the returned button or the session store shows what was answered. The
// callback must be registered first, because the show call does not return until the box is
// answered. In the unattended cases no answer is given, and the call must return by itself.
constexpr auto kSaveDiscardCancel = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;

TEST(MessageBoxes, LetterKeysAnswerWarnings) {
    struct Case {
        QFlags<QMessageBox::StandardButton> buttons;
        Qt::Key key;
        QMessageBox::StandardButton expected;
    };
    // Y and N reach Save and Discard when the box has no Yes or No, while S, D and C work by the
    // buttons' own letters. A reaches NoToAll. The last two rows check that real Yes and No
    // buttons take the same keys.
    const Case cases[] = {
        {kSaveDiscardCancel, Qt::Key_Y, QMessageBox::Save},
        {kSaveDiscardCancel, Qt::Key_N, QMessageBox::Discard},
        {kSaveDiscardCancel, Qt::Key_C, QMessageBox::Cancel},
        {kSaveDiscardCancel, Qt::Key_S, QMessageBox::Save},
        {kSaveDiscardCancel, Qt::Key_D, QMessageBox::Discard},
        {kSaveDiscardCancel | QMessageBox::NoToAll, Qt::Key_A, QMessageBox::NoToAll},
        {QMessageBox::Yes | QMessageBox::No, Qt::Key_Y, QMessageBox::Yes},
        {QMessageBox::Yes | QMessageBox::No, Qt::Key_N, QMessageBox::No},
    };
    WindowHarness harness;
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        // A new answerer for each row keeps one row's expectation from answering the box of the
        // next.
        DialogAnswerer answerer;
        answerer.expect("kitWarningBox", [&](QWidget& widget) { QTest::keyClick(&widget, c.key); });
        EXPECT_EQ(show_warning_message(&harness.window(), QStringLiteral("Question"), QStringLiteral("Answer?"),
                                       c.buttons, QMessageBox::NoButton, QStringLiteral("kitWarningBox")),
                  c.expected);
    }
}

TEST(MessageBoxes, SaveAndDiscardReadAsYesAndNoAtOneWidth) {
    WindowHarness harness;
    DialogAnswerer answerer;
    answerer.expect("kitWarningBox", [](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        EXPECT_EQ(box.button(QMessageBox::Save)->text(), QStringLiteral("&Yes"));
        EXPECT_EQ(box.button(QMessageBox::Discard)->text(), QStringLiteral("&No"));
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("&Cancel"));
        // Save's minimum width is the measure for the other two. It must be above 0, since widgets
        // left at the default minimum of 0 would pass the comparisons below as well.
        const int width = box.button(QMessageBox::Save)->minimumWidth();
        EXPECT_GT(width, 0);
        EXPECT_EQ(box.button(QMessageBox::Discard)->minimumWidth(), width);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->minimumWidth(), width);
        // A modified letter clicks nothing through the letter keys.
        QTest::keyClick(&widget, Qt::Key_Y, Qt::ShiftModifier);
        EXPECT_TRUE(widget.isVisible());
        // Cancel is the result expected from this call, so an answer of Save would show that the
        // shifted Y had got through.
        QTest::keyClick(&widget, Qt::Key_C);
    });
    answerer.expect("kitSaveCancelBox", [](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        // Without a Discard button the question is not a yes or no one, so Save keeps its own
        // label.
        EXPECT_NE(box.button(QMessageBox::Save)->text(), QStringLiteral("&Yes"));
        // D names no button here.
        QTest::keyClick(&widget, Qt::Key_D);
        EXPECT_TRUE(widget.isVisible());
        QTest::keyClick(&widget, Qt::Key_Y);  // Save stands in for Yes
    });
    // The default button is Save but Cancel is expected, so the result has to come from the key
    // and not from the default.
    EXPECT_EQ(show_warning_message(&harness.window(), QStringLiteral("Save"), QStringLiteral("Save?"),
                                   kSaveDiscardCancel, QMessageBox::Save, QStringLiteral("kitWarningBox")),
              QMessageBox::Cancel);
    EXPECT_EQ(show_warning_message(&harness.window(), QStringLiteral("Save"), QStringLiteral("Save?"),
                                   QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save,
                                   QStringLiteral("kitSaveCancelBox")),
              QMessageBox::Save);
    // The checks inside the callbacks count for nothing if a box never opened; this proves that
    // both ran.
    EXPECT_TRUE(answerer.all_answered());
}

TEST(MessageBoxes, AnUnattendedWindowIsNeverAsked) {
    WindowHarness harness;
    harness.window().set_unattended_automation(true);
    DialogAnswerer answerer;
    // This answer is a tripwire: if a box opened, it would press Y and the call would return Yes
    // instead of NoButton.
    answerer.expect("kitWarningBox", [](QWidget& widget) { QTest::keyClick(&widget, Qt::Key_Y); });
    EXPECT_EQ(show_warning_message(&harness.window(), QStringLiteral("Q"), QStringLiteral("?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                                   QStringLiteral("kitWarningBox")),
              QMessageBox::NoButton);
    // The information and critical boxes use the same object name, so the one unused expectation
    // at the end covers all three calls.
    show_information_message(&harness.window(), QStringLiteral("Note"), QStringLiteral("."),
                             QStringLiteral("kitWarningBox"));
    show_critical_message(&harness.window(), QStringLiteral("Error"), QStringLiteral("."),
                          QStringLiteral("kitWarningBox"));
    EXPECT_FALSE(answerer.all_answered());
}

TEST(MessageBoxes, AModifiedDocumentsSaveQuestionAnswersDiscardByItsLetter) {
    WindowHarness harness;
    DocumentSession& session = harness.add_blank_document();
    session.saved_revision = -1;  // modified from the start
    DialogAnswerer answerer;
    answerer.expect("saveChangesMessageBox", [](QWidget& widget) { QTest::keyClick(&widget, Qt::Key_N); });
    // N reaches the Discard button, so the close goes through and the session leaves the store
    // without being saved.
    EXPECT_TRUE(harness.window().close_active_document());
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_TRUE(harness.window().session_store().empty());
}

TEST(MessageBoxes, AnUnattendedSaveQuestionKeepsTheDocument) {
    WindowHarness harness(true, true);
    DocumentSession& session = harness.add_blank_document();
    session.saved_revision = -1;  // modified from the start
    // Here the unattended state comes from the run control and not from the window's own setter.
    // Both flags are set before the close is tried.
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    // With nobody to answer, the close has to count as refused: treating the missing answer as
    // Discard would lose the unsaved changes.
    EXPECT_FALSE(harness.window().close_active_document());
    EXPECT_FALSE(harness.window().session_store().empty());
}

}  // namespace
}  // namespace velmor::ui
