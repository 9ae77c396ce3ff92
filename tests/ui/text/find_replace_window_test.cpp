/*
 * Drives the find and replace dialog against a real main window and checks the status it reports,
 * the text stored in the layers and the undo steps left behind. The fixture types two text layers
 * through the inline editor; the dialog is then opened by its menu command, handed to the test's
 * lambda and closed again, so results are copied into locals and mostly checked afterwards.
 * Stepping through matches can leave an inline editor open, so those tests finish it before they
 * read the layers. The last test skips the dialog and calls the window's step functions directly.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/session/document_session.h"
#include "ui/text/find_replace_text_dialog.h"
#include "ui/text/text_find_replace.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Two typed text layers, "two one" above "one two one".
class FindReplaceWindow : public ::testing::Test {
protected:
    // The lower text must be typed first: new layers go to the end of the list, so the second one
    // ends up on top and active, and that is where a search begins.
    FindReplaceWindow() {
        harness_.add_blank_document(320, 200);
        lower_ = type({10, 40}, QStringLiteral("one two one"));
        upper_ = type({10, 120}, QStringLiteral("two one"));
    }

    MainWindow& window() { return harness_.window(); }
    // Goes through the inline editor as a user would, then takes the id of the last layer in the
    // list, which holds only while a new text layer is appended there. A missing editor records a
    // failure and gives 0.
    std::uint64_t type(QPoint at, const QString& text) {
        window().add_text_at(at, QRect(), true);
        auto* editor = window().active_canvas()->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
        EXPECT_NE(editor, nullptr);
        if (editor == nullptr) {
            return 0;
        }
        editor->insertPlainText(text);
        window().commit_active_text_editor();
        QCoreApplication::processEvents();
        return window().document().layers().back().id();
    }
    QString text_of(std::uint64_t id) { return stored_layer_text(*window().document().find_layer(id)); }
    int undo_steps() { return static_cast<int>(window().session().history.undo_states.size()); }
    QString undo_label() { return window().session().history.current_label; }

    // Runs the dialog from the command table; `use` works it and it closes after.
    void with_dialog(const std::function<void(QDialog&)>& use) {
        // The answer has to be registered before the command opens the dialog. The check of
        // all_answered at the end catches a command that opened none.
        test::DialogAnswerer answerer;
        answerer.expect("findReplaceTextDialog", [&](QWidget& widget) {
            auto& dialog = static_cast<QDialog&>(widget);
            use(dialog);
            dialog.findChild<QPushButton*>("findReplaceCloseButton")->click();
        });
        run_menu_command(window(), "edit.find_replace_text", false, nullptr);
        EXPECT_TRUE(answerer.all_answered());
    }
    // The label is read straight after the click, so this only works for buttons that set their
    // status synchronously.
    static QString press(QDialog& dialog, const char* button) {
        dialog.findChild<QPushButton*>(button)->click();
        return dialog.findChild<QLabel*>("findReplaceStatusLabel")->text();
    }

    test::WindowHarness harness_;
    std::uint64_t lower_ = 0;
    std::uint64_t upper_ = 0;
};

TEST_F(FindReplaceWindow, FindNextWalksTheLayersWrapsAroundAndLeavesNoUndoStep) {
    // Counted after the fixture has typed its layers, so their own undo steps don't matter.
    const int steps = undo_steps();
    QStringList seen;
    QStringList backwards;
    with_dialog([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Find and Replace Text");
        auto* find = dialog.findChild<QLineEdit*>("findReplaceFindEdit");
        for (const char* name : {"findReplaceFindNextButton", "findReplaceFindPreviousButton",
                                 "findReplaceReplaceButton", "findReplaceReplaceAllButton"}) {
            // With an empty search field there is nothing to act on, so all four buttons start
            // disabled.
            EXPECT_FALSE(dialog.findChild<QPushButton*>(name)->isEnabled()) << name;
        }
        find->setText("one");
        EXPECT_TRUE(dialog.findChild<QPushButton*>("findReplaceFindNextButton")->isEnabled());
        // There are three matches in all, so the fourth press has to wrap to the first. From
        // there, two presses back wrap the other way, to the lower layer's second match and then
        // its first.
        for (int i = 0; i < 4; ++i) {
            seen.append(press(dialog, "findReplaceFindNextButton"));
        }
        for (int i = 0; i < 2; ++i) {
            backwards.append(press(dialog, "findReplaceFindPreviousButton"));
        }
    });
    ASSERT_EQ(seen.size(), 4);
    // The active (upper) layer first, then the lower one's two, then around.
    EXPECT_TRUE(seen[0].startsWith("Match 1 of 1 in layer ")) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].startsWith("Match 1 of 2 in layer ")) << seen[1].toStdString();
    EXPECT_TRUE(seen[2].startsWith("Match 2 of 2 in layer ")) << seen[2].toStdString();
    EXPECT_EQ(seen[3], seen[0]);
    EXPECT_EQ(backwards[0], seen[2]);
    EXPECT_EQ(backwards[1], seen[1]);
    // Browsing opened editors and closed them untouched.
    window().finish_active_text_editor();
    QCoreApplication::processEvents();
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(text_of(lower_), "one two one");
    EXPECT_EQ(text_of(upper_), "two one");
}

TEST_F(FindReplaceWindow, ReplaceChangesTheSelectedMatchUntilNoneIsLeft) {
    QStringList statuses;
    with_dialog([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("findReplaceFindEdit")->setText("one");
        dialog.findChild<QLineEdit*>("findReplaceReplaceEdit")->setText("three");
        // Nothing is selected yet: the first press only finds.
        for (int i = 0; i < 5 && !statuses.contains("Replaced. No more matches."); ++i) {
            // The limit of five presses ends the loop even if the closing status never comes.
            statuses.append(press(dialog, "findReplaceReplaceButton"));
        }
    });
    // Three matches take four presses: one to select the first match, then three that each replace
    // the selected match and move on.
    EXPECT_EQ(statuses.size(), 4) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(statuses.front().startsWith("Match 1 of 1")) << statuses.join(" | ").toStdString();
    EXPECT_EQ(statuses.back(), "Replaced. No more matches.");
    window().finish_active_text_editor();
    QCoreApplication::processEvents();
    EXPECT_EQ(text_of(lower_), "three two three");
    EXPECT_EQ(text_of(upper_), "two three");
}

TEST_F(FindReplaceWindow, ReplaceAllIsOneStepAndTheDialogKeepsItsValues) {
    const int steps = undo_steps();
    QString status;
    with_dialog([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("findReplaceFindEdit")->setText("one");
        dialog.findChild<QLineEdit*>("findReplaceReplaceEdit")->setText("six");
        status = press(dialog, "findReplaceReplaceAllButton");
    });
    // One match in the upper layer and two in the lower make three, over two layers.
    EXPECT_EQ(status, "Replaced 3 match(es). 2 text layer(s) changed.");
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(undo_label(), "Replace Text");
    EXPECT_EQ(text_of(lower_), "six two six");
    EXPECT_EQ(text_of(upper_), "two six");

    // The next opening shows the values, and a search without matches says so.
    with_dialog([&](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>("findReplaceFindEdit")->text(), "one");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("findReplaceReplaceEdit")->text(), "six");
        // The field still holds "one", but both layers now say "six", so the same search comes up
        // empty.
        status = press(dialog, "findReplaceFindNextButton");
    });
    EXPECT_EQ(status, "No matches found.");
    // A single undo brings back both layers, because the replacement was recorded as one step.
    window().undo();
    EXPECT_EQ(text_of(lower_), "one two one");
    EXPECT_EQ(text_of(upper_), "two one");
}

TEST(FindReplaceEmptyDocument, StepsSayWhyNothingIsSearched) {
    test::WindowHarness harness;
    harness.add_blank_document(64, 64);
    FindReplaceTextState state;
    state.find_text = "x";
    EXPECT_EQ(harness.window().find_text_step(state, true, nullptr), "This document has no text layers.");
    // An empty search text is tested before the layers are: the same document now gives an empty
    // status instead of the message about missing text layers.
    state.find_text.clear();
    EXPECT_EQ(harness.window().find_text_step(state, true, nullptr), "");
    EXPECT_EQ(harness.window().replace_found_text(state), "");
}

}  // namespace
}  // namespace velmor::ui
