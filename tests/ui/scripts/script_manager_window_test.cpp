// The Script Manager on the real window and its script host: the tree of the
// shipped fixture scripts and the test's user folder, loading and the
// unsaved-changes question, saves of user copies, revert, runs with their
// console, and the command line button.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <sys/stat.h>

#include <memory>

#include "scripting/script_engine_host.h"
#include "scripting/script_manager/script_editor_dialog.h"
#include "scripting/script_manager/script_tree_widgets_p.h"
#include "support/file_dialog_answers.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/script_code_editor.h"
#include "ui/scripts/script_folders_fixture.h"
#include "ui/shell/appimage_paths.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/script_folders.h"

namespace velmor::test {
namespace {

using ui::ScriptEditorDialog;

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same here. The file is read without text mode, so line ends compare exactly as they stand on the
// disk.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each item as "indent + title", with "(folder)" on items that are not scripts.
QStringList tree_rows(const QTreeWidget& tree) {
    QStringList rows;
    // The iterator takes a non-const tree, hence the cast, though nothing is changed. It visits a
    // parent before its children, top to bottom, so the rows come out in the order the tree shows
    // them.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it != nullptr; ++it) {
        int depth = 0;
        // A top-level item has no parent and gets depth 0. Snake sits under Games, which sits
        // under Bundled, so its depth is 2 and its row starts with four spaces.
        for (const QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) {
            ++depth;
        }
        // An item without a value under PathRole gives an empty string, and that is what marks it
        // as a folder.
        const bool script = !(*it)->data(0, ScriptEditorDialog::PathRole).toString().isEmpty();
        rows << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0) + (script ? QString() : QStringLiteral(" (folder)"));
    }
    return rows;
}

// Finds the first item whose PathRole names the same file, or nullptr. QFileInfo does the
// comparing, so two spellings of one path still match. A shipped script that has a user copy is
// found by the copy's path, because the shipped path then stands under BundledPathRole.
QTreeWidgetItem* item_of(const QTreeWidget& tree, const QString& path) {
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it != nullptr; ++it) {
        if (QFileInfo((*it)->data(0, ScriptEditorDialog::PathRole).toString()) == QFileInfo(path)) {
            return *it;
        }
    }
    return nullptr;
}

// Splitting into lines lets contains() and count() on the result match whole console lines, so a
// text that is merely part of a longer line does not pass.
QStringList console_lines(const ScriptEditorDialog& manager) {
    return manager.console()->toPlainText().split(QLatin1Char('\n'));
}

// The foreground of the console line holding the text; invalid when plain.
QColor console_colour(const ScriptEditorDialog& manager, const QString& text) {
    // Takes the first line with the text and judges it by its first character, so a line that
    // changes colour halfway is reported by its start.
    for (QTextBlock block = manager.console()->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(text)) {
            QTextCursor cursor(block);
            // charFormat() describes the character before the cursor. One step to the right makes
            // that the first character of the line.
            cursor.movePosition(QTextCursor::NextCharacter);
            const QTextCharFormat format = cursor.charFormat();
            // Without an explicit foreground the format would still hand back a default brush.
            // Asking for the property first keeps "no colour set" apart from "set to black".
            return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
        }
    }
    // ASSERT macros return without a value and cannot be used in a function that returns one, so
    // the failure is recorded and an invalid colour goes back.
    ADD_FAILURE() << "no console line " << text.toStdString();
    return {};
}

// A move without a button, as the window system delivers it (QTest's own
// only moves the cursor, which the off-screen platform does not report).
void hover(QWidget& widget, QPoint position) {
    QMouseEvent move(QEvent::MouseMove, position, widget.mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent() delivers the move before it returns, so a caller can check at once what the move
    // hides. What shows up after a delay still needs a wait.
    QApplication::sendEvent(&widget, &move);
}

// Holds one Script Manager per test, built over the harness window. The tests drive it through its
// widgets' object names and read the result from the editor, the tree, the console and the files
// on disk.
class ScriptManager : public ScriptFoldersFixture {
protected:
    // The dialog is made at the first call and kept. A test that wants user scripts in the tree
    // from the start must write them before it first calls this or any helper that uses it; files
    // written later need a refresh or a rescan.
    ScriptEditorDialog& manager() {
        if (!manager_) {
            ui::ScriptEngineHost* host = harness_.window().script_engine_host();
            EXPECT_NE(host, nullptr);
            manager_ = std::make_unique<ScriptEditorDialog>(harness_.window(), *host);
            manager_->show();
        }
        return *manager_;
    }
    // Goes through manager(), so it may be the call that creates the dialog. A wrong object name
    // is reported with that name.
    QPushButton& button(const char* name) {
        auto* found = manager().findChild<QPushButton*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // Clicks the item as a person does: once, or twice (which activates it).
    void click(const QString& path, bool twice = false) {
        QTreeWidget& tree = *manager().tree();
        QTreeWidgetItem* item = item_of(tree, path);
        // The assertion leaves this helper, not the test that called it, which carries on with no
        // click made.
        ASSERT_NE(item, nullptr) << path.toStdString();
        // Scrolling must come before the rectangle is taken: visualItemRect() is in viewport
        // coordinates, which shift with the scroll position, and an item out of view could not be
        // hit.
        tree.scrollToItem(item);
        const QPoint at = tree.visualItemRect(item).center();
        if (twice) {
            // Item views receive their mouse input through the viewport, so the events go there
            // and not to the tree widget itself.
            QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
        }
    }
    // Typed over the whole text, as a person's edit (which marks it modified).
    void retype(const QString& text) {
        // Inserting over a selection counts as an edit. setPlainText() would load the text as
        // fresh and clear the modified mark, which the tests for unsaved changes depend on.
        manager().editor()->selectAll();
        manager().editor()->insertPlainText(text);
    }
    void type(const QString& text) {
        manager().editor()->setFocus();
        // insertPlainText() writes at the cursor, so the cursor goes to the end first. The saved
        // text is then the loaded text plus the typed text, which the save test compares byte for
        // byte.
        manager().editor()->moveCursor(QTextCursor::End);
        manager().editor()->insertPlainText(text);
    }

    const QString shipped_snake_ = shipped_scripts_folder() + QStringLiteral("/Games/snake.js");
    const QString shipped_hello_ = shipped_scripts_folder() + QStringLiteral("/Demos/hello.js");
    // Destroyed before the members of the base class, so the dialog goes while the inherited
    // harness and the window it refers to still exist.
    std::unique_ptr<ScriptEditorDialog> manager_;
};

// Checks the layout with an empty user folder, then again after two user scripts are added: one at
// the same relative path as a shipped script and one without a shipped counterpart.
TEST_F(ScriptManager, TreeGroupsShippedAndUserScriptsAndMyScriptsIsAlwaysThere) {
    EXPECT_EQ(tree_rows(*manager().tree()),
              (QStringList{"Bundled (folder)", "  Demos (folder)", "    Hello", "  Games (folder)", "    Snake",
                           "My Scripts (folder)"}));
    // A script row can be selected and a folder row cannot. The title is printed on failure to
    // show which row broke the rule.
    for (QTreeWidgetItemIterator it(manager().tree()); *it != nullptr; ++it) {
        const bool script = !(*it)->data(0, ScriptEditorDialog::PathRole).toString().isEmpty();
        EXPECT_EQ(((*it)->flags() & Qt::ItemIsSelectable) != 0, script) << (*it)->text(0).toStdString();
    }

    // The same relative path as the shipped script makes this its user copy. It takes over the row
    // under Bundled and gets none under My Scripts. Its title is Snake as well, so the rows alone
    // cannot tell the two apart and the item's roles are checked below.
    write_user(QStringLiteral("Games/snake.js"), "// @name Snake\n// @author Me\nconsole.log('user snake');\n");
    write_user(QStringLiteral("Tools/mine.js"), "// @name Mine\n");
    // The tree was built before these files existed, so it has to be refreshed to show them.
    manager().findChild<QPushButton*>(QStringLiteral("scriptEditorRefreshButton"))->click();
    EXPECT_EQ(tree_rows(*manager().tree()),
              (QStringList{"Bundled (folder)", "  Demos (folder)", "    Hello", "  Games (folder)", "    Snake",
                           "My Scripts (folder)", "  Tools (folder)", "    Mine"}));
    QTreeWidgetItem* snake = item_of(*manager().tree(), user_path("Games/snake.js"));
    ASSERT_NE(snake, nullptr);
    EXPECT_EQ(QFileInfo(snake->data(0, ScriptEditorDialog::BundledPathRole).toString()), QFileInfo(shipped_snake_));
    EXPECT_EQ(snake->data(0, ScriptEditorDialog::AuthorRole).toString(), QStringLiteral("Me"));
    EXPECT_EQ(snake->data(0, ScriptEditorDialog::RelativePathRole).toString(), QStringLiteral("Games/snake.js"));
    // A user script without a shipped counterpart leaves BundledPathRole unset. That is how the
    // rest of the code can tell a plain user script from a copy.
    EXPECT_FALSE(item_of(*manager().tree(), user_path("Tools/mine.js"))
                     ->data(0, ScriptEditorDialog::BundledPathRole)
                     .isValid());
}

TEST_F(ScriptManager, TheWindowsRescanRefreshesAnOpenTreeKeepingItsScript) {
    // Makes Hello the current item, the state the rescan has to keep.
    click(shipped_hello_);
    write_user(QStringLiteral("later.js"), "// @name Later\n");
    (void)harness_.window().rescan_scripts();
    EXPECT_NE(item_of(*manager().tree(), user_path("later.js")), nullptr);
    ASSERT_NE(manager().tree()->currentItem(), nullptr);
    // Compared by title and not by pointer, since a refreshed tree may hold new items.
    EXPECT_EQ(manager().tree()->currentItem()->text(0), QStringLiteral("Hello"));
}

// The single click loads a script while the editor is clean and leaves the editor alone once it
// holds edits. The double click asks, and both answers are tried in turn on the same edit.
TEST_F(ScriptManager, UnsavedEditsSurviveASingleClickAndADoubleClickAsksFirst) {
    click(shipped_snake_);
    EXPECT_EQ(manager().editor()->toPlainText().toUtf8(), file_bytes(shipped_snake_));
    EXPECT_EQ(manager().findChild<QLabel*>(QStringLiteral("scriptEditorFileLabel"))->text(), QStringLiteral("snake.js"));
    type(QStringLiteral("// edited\n"));
    EXPECT_EQ(manager().findChild<QLabel*>(QStringLiteral("scriptEditorFileLabel"))->text(),
              QStringLiteral("snake.js *"));
    const QString edited = manager().editor()->toPlainText();

    // The text and the current path must both stay with snake.js. If only one of them moved, a
    // later save would write the edits to the wrong script.
    click(shipped_hello_);
    EXPECT_EQ(manager().editor()->toPlainText(), edited);
    EXPECT_EQ(QFileInfo(manager().current_path()), QFileInfo(shipped_snake_));

    QString question;
    DialogAnswerer answers;
    // The answer has to be in place before the double click, because the question opens during
    // that click and waits there for a button.
    answers.expect(QStringLiteral("scriptEditorDiscardMessageBox"), [&question](QWidget& box) {
        question = static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).button(QMessageBox::No)->click();
    });
    click(shipped_hello_, true);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(question, QStringLiteral("Discard unsaved changes to snake.js?"));
    EXPECT_EQ(manager().editor()->toPlainText(), edited);

    // The refused question left the edits in place, so the same double click asks again and needs
    // a new answer.
    answers.expect(QStringLiteral("scriptEditorDiscardMessageBox"), [](QWidget& box) {
        static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click();
    });
    click(shipped_hello_, true);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(manager().editor()->toPlainText().toUtf8(), file_bytes(shipped_hello_));
    EXPECT_EQ(QFileInfo(manager().current_path()), QFileInfo(shipped_hello_));
    EXPECT_FALSE(manager().editor_modified());
}

TEST_F(ScriptManager, SavingAShippedScriptWritesOneUserCopyThatThenRunsInItsPlace) {
    // Read before the edit, so that the later comparisons show both that the copy starts from
    // these bytes and that the shipped file kept them.
    const QByteArray shipped_before = file_bytes(shipped_snake_);
    click(shipped_snake_);
    type(QStringLiteral("console.log('edited');\n"));
    button("scriptEditorSaveButton").click();

    const QString copy = user_path("Games/snake.js");
    EXPECT_EQ(file_bytes(copy), shipped_before + "console.log('edited');\n");
    EXPECT_EQ(file_bytes(shipped_snake_), shipped_before);
    // The editor now belongs to the copy. This is what sends the next save straight to the user's
    // file instead of making a copy again.
    EXPECT_EQ(QFileInfo(manager().current_path()), QFileInfo(copy));
    EXPECT_FALSE(manager().editor_modified());
    const QString saved_note = QStringLiteral(
        "Saved your copy to %1; it now runs instead of the bundled script (right-click it for Revert to Bundled).")
                                   .arg(QDir::toNativeSeparators(copy));
    // Counts whole lines. The same count of 1 after the second save shows that the note was not
    // printed again.
    EXPECT_EQ(console_lines(manager()).count(saved_note), 1);
    // The entry under Bundled is the copy, badged as modified.
    QTreeWidgetItem* current = manager().tree()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(QFileInfo(current->data(0, ScriptEditorDialog::PathRole).toString()), QFileInfo(copy));
    EXPECT_EQ(QFileInfo(current->data(0, ScriptEditorDialog::BundledPathRole).toString()), QFileInfo(shipped_snake_));
    // Two steps up from the script: Snake, then Games, then Bundled. The copy keeps the shipped
    // script's place in the tree.
    EXPECT_EQ(current->parent()->parent()->text(0), QStringLiteral("Bundled"));
    // The window's command runs the copy from now on.
    QAction* command =
        harness_.window().script_actions().value(ui::script_hotkey_command_id(QStringLiteral("Games/snake.js")));
    // The command is looked up by the script's relative path, which the shipped file and its copy
    // share. The copy therefore takes over the existing command and changes its title.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("Snake (modified)"));

    // A second save writes the copy itself and says nothing.
    type(QStringLiteral("// again\n"));
    button("scriptEditorSaveButton").click();
    EXPECT_TRUE(file_bytes(copy).endsWith("// again\n"));
    EXPECT_EQ(console_lines(manager()).count(saved_note), 1);
    EXPECT_EQ(file_bytes(shipped_snake_), shipped_before);
}

TEST_F(ScriptManager, ASaveThatCannotReplaceTheFileKeepsTheEditsAndSaysWhy) {
    write_user(QStringLiteral("mine.js"), "// @name Mine\n");
    // A FIFO in the copy's place: never opened, never written through.
    QDir().mkpath(user_path("Games"));
    // mkfifo() is a plain C call, so the path is handed over in the local 8-bit encoding. The
    // shipped script has no regular user copy at this point, and the save below runs into the FIFO
    // at the place where the copy would go.
    ASSERT_EQ(::mkfifo(user_path("Games/snake.js").toLocal8Bit().constData(), 0600), 0);
    click(shipped_snake_);
    type(QStringLiteral("// edited\n"));
    button("scriptEditorSaveButton").click();
    // After a failed save the text still counts as modified and the path still names the shipped
    // script, so the edits are not lost and the save can be tried again.
    EXPECT_TRUE(manager().editor_modified());
    EXPECT_EQ(QFileInfo(manager().current_path()), QFileInfo(shipped_snake_));
    // value(0) gives an empty string when no line matches, so a missing message fails the check
    // below instead of reading past the list.
    const QString failure = console_lines(manager()).filter(QStringLiteral("Could not write ")).value(0);
    // Only the beginning is fixed. The reason after the colon is left open and is printed if the
    // check fails.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Could not write %1: ")
                                       .arg(QDir::toNativeSeparators(user_path("Games/snake.js")))))
        << failure.toStdString();
    EXPECT_EQ(console_colour(manager(), QStringLiteral("Could not write ")).name(), ui::theme().console_error_text.name());
    EXPECT_TRUE(QFileInfo(user_path("Games/snake.js")).exists());
    // Something exists at the path but it is not a regular file, so the failed save did not swap
    // the FIFO for one.
    EXPECT_FALSE(QFileInfo(user_path("Games/snake.js")).isFile());
}

TEST_F(ScriptManager, RevertAnsweredNoKeepsTheCopyAndYesLoadsTheShippedScript) {
    // Written before the manager is first used, so the copy is already there when the tree is
    // built.
    write_user(QStringLiteral("Games/snake.js"), "console.log('user snake');\n");
    const QString copy = user_path("Games/snake.js");
    manager().open_script(copy);
    ASSERT_EQ(QFileInfo(manager().current_path()), QFileInfo(copy));

    DialogAnswerer answers;
    answers.expect(QStringLiteral("scriptEditorRevertMessageBox"), [](QWidget& box) {
        static_cast<QMessageBox&>(box).button(QMessageBox::No)->click();
    });
    // The call returns once the question is answered, so the file and the editor can be checked
    // right after it.
    manager().revert_override_to_bundled(copy, shipped_snake_);
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(manager().editor()->toPlainText(), QStringLiteral("console.log('user snake');\n"));

    // Leaves unsaved edits in the editor on purpose. An answer is prepared for the revert question
    // alone, so no question about discarding the edits is expected.
    type(QStringLiteral("// dropped without a second question\n"));
    answers.expect(QStringLiteral("scriptEditorRevertMessageBox"), [](QWidget& box) {
        static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click();
    });
    manager().revert_override_to_bundled(copy, shipped_snake_);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(manager().editor()->toPlainText().toUtf8(), file_bytes(shipped_snake_));
    EXPECT_EQ(QFileInfo(manager().current_path()), QFileInfo(shipped_snake_));
    QTreeWidgetItem* snake = item_of(*manager().tree(), shipped_snake_);
    ASSERT_NE(snake, nullptr);
    // The item is found by the shipped path again and has no bundled counterpart any more, so the
    // row is back to what it was before there was a copy.
    EXPECT_FALSE(snake->data(0, ScriptEditorDialog::BundledPathRole).isValid());
}

TEST_F(ScriptManager, RunPrintsToTheConsoleInTheThemeColoursAndStopEndsAKeptRun) {
    manager().new_script();
    EXPECT_EQ(manager().editor()->document()->blockCount(), 14);  // 13 lines and the empty one after
    // The new script has no file yet, so there is no path a command line could name. The button
    // comes on once the script is saved.
    EXPECT_FALSE(button("scriptEditorCliButton").isEnabled());
    // The tag in the warning checks that the console shows script output as literal text and does
    // not read it as markup.
    retype(QStringLiteral("console.log('plain'); console.warn('careful <b>');"));
    button("scriptEditorRunButton").click();
    ui::ScriptEngineHost& host = *harness_.window().existing_script_engine_host();
    // The run ends on its own but not necessarily within the click, so the console is read only
    // after the host reports that nothing is active.
    ASSERT_TRUE(wait_until([&host] { return !host.run_active(); }));
    const QStringList lines = console_lines(manager());
    // The header carries the star of unsaved text, which shows that the run took the editor's
    // content and not a saved file.
    EXPECT_TRUE(lines.contains(QStringLiteral("--- untitled.js * ---"))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("plain")));
    EXPECT_TRUE(lines.contains(QStringLiteral("careful <b>")));
    EXPECT_FALSE(console_colour(manager(), QStringLiteral("plain")).isValid());
    EXPECT_EQ(console_colour(manager(), QStringLiteral("careful")).name(), ui::theme().console_warning_text.name());

    retype(QStringLiteral("throw new Error('broken on purpose');"));
    // F5 pressed in the editor must start a run just as the button does. The thrown error then has
    // to appear in the error colour.
    QTest::keyClick(manager().editor(), Qt::Key_F5);
    ASSERT_TRUE(wait_until([&host] { return !host.run_active(); }));
    EXPECT_EQ(console_colour(manager(), QStringLiteral("broken on purpose")).name(),
              ui::theme().console_error_text.name());

    // A timer keeps the run alive until Stop.
    retype(QStringLiteral("setTimeout(function () {}, 600000);"));
    button("scriptEditorRunButton").click();
    ASSERT_TRUE(host.run_active());
    EXPECT_FALSE(button("scriptEditorRunButton").isEnabled());
    EXPECT_TRUE(button("scriptEditorStopButton").isEnabled());
    auto* status = manager().findChild<QLabel*>(QStringLiteral("scriptEditorStatusLabel"));
    // Only the beginning is compared, because the seconds after it depend on how fast the test
    // runs.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Running... ")));
    EXPECT_EQ(status->toolTip(), QStringLiteral("untitled.js"));
    // The tree's Run leaves the running script alone.
    DialogAnswerer answers;
    // The choice is set up before the signal, since the menu opens while the signal is handled and
    // waits for an answer.
    choose_from_menu(answers, QStringLiteral("scriptEditorTreeMenu"), QStringLiteral("scriptEditorTreeRunAction"));
    // Emitting the signal by hand stands in for a right-click. The position is in viewport
    // coordinates, the same ones visualItemRect() uses.
    emit manager().tree()->customContextMenuRequested(
        manager().tree()->visualItemRect(item_of(*manager().tree(), shipped_hello_)).center());
    ASSERT_TRUE(answers.all_answered());
    // The refusal names the script that is running, not the one that was asked for.
    EXPECT_TRUE(console_lines(manager()).contains(QStringLiteral("A script is already running: untitled.js")));
    EXPECT_FALSE(host.messages().contains(QStringLiteral("shipped hello")));
    button("scriptEditorStopButton").click();
    // Stop is a request. The buttons and the status line are checked after the host has let go of
    // the run.
    ASSERT_TRUE(wait_until([&host] { return !host.run_active(); }));
    EXPECT_TRUE(button("scriptEditorRunButton").isEnabled());
    EXPECT_FALSE(button("scriptEditorStopButton").isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(console_lines(manager()).contains(QStringLiteral("Script stopped.")));
}

TEST_F(ScriptManager, HoverCardDescribesAScriptOnceThePointerSettlesAndNeverAFolder) {
    QTreeWidget& tree = *manager().tree();
    QTreeWidgetItem* snake = item_of(tree, shipped_snake_);
    ASSERT_NE(snake, nullptr);
    hover(*tree.viewport(), tree.visualItemRect(snake).center());
    // Looked up anew at each use, because the card need not exist before the first hover. The wait
    // below tests for nullptr first for the same reason.
    auto card = [this] { return manager().findChild<ui::ScriptHoverCard*>(QStringLiteral("scriptHoverCard")); };
    ASSERT_TRUE(wait_until([&card] { return card() != nullptr && card()->isVisible(); }));
    const ui::ScriptHoverCard::Content& content = card()->content();
    EXPECT_EQ(content.title, QStringLiteral("Snake"));
    EXPECT_EQ(content.byline, QStringLiteral("by Velmor"));
    EXPECT_EQ(content.description, QStringLiteral("Eat the apples."));
    EXPECT_EQ(content.file_name, QStringLiteral("snake.js"));
    EXPECT_EQ(content.window_note, QStringLiteral("Creates its own window or document"));
    // There is no user copy of Snake in this test, so the card has nothing to say about an
    // override.
    EXPECT_TRUE(content.override_note.isEmpty());
    EXPECT_EQ(card()->width(), 340);

    // Onto a folder: the card goes and no other comes.
    QTreeWidgetItem* games = snake->parent();
    hover(*tree.viewport(), tree.visualItemRect(games).center());
    // Checked without a wait: the card must be gone by the time the move has been handled.
    EXPECT_FALSE(card()->isVisible());
    hover(*tree.viewport(), tree.visualItemRect(snake).center());
    ASSERT_TRUE(wait_until([&card] { return card()->isVisible(); }));
    // A mouse press anywhere in the tree hides the card as well, here again without a delay.
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(games).center());
    EXPECT_FALSE(card()->isVisible());

    // Without description, byline or notes the card is the icon's height and the file line.
    QTreeWidgetItem* hello = item_of(tree, shipped_hello_);
    hover(*tree.viewport(), tree.visualItemRect(hello).center());
    // Waiting for the title as well as for visibility makes sure the height below is measured on
    // Hello's card and not on the one shown for Snake.
    ASSERT_TRUE(wait_until([&card] { return card()->isVisible() && card()->content().title == "Hello"; }));
    const int line = QFontMetrics(ui::scaled_font(card()->font(), 0.88)).height();
    // The line height comes from the card's own font scaled by 0.88, so the sum holds on machines
    // with other fonts. With a line of 15 pixels the card is 96 + 14 + 15 + 26 = 151 high.
    EXPECT_EQ(card()->height(), 96 + 14 + line + 26);
    EXPECT_TRUE(card()->description_rect().isNull());

    // Near the screen's right edge the card goes to the left of the tree.
    const QRect area = manager().screen()->availableGeometry();
    // Puts the tree so close to the edge that a card of 340 pixels cannot fit to its right. With
    // the right edge at 1919 and a viewport 300 wide, the window moves to 1919 - 300 - 40 = 1579,
    // which leaves at most about 40 pixels beside the tree.
    manager().move(area.right() - tree.viewport()->width() - 40, manager().y());
    // Hides the card first, so that the next hover has to place it anew from the window's new
    // position.
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(games).center());
    hover(*tree.viewport(), tree.visualItemRect(snake).center());
    ASSERT_TRUE(wait_until([&card] { return card()->isVisible() && card()->content().title == "Snake"; }));
    // The card's width of 340 and a gap of 6 are taken off the tree's left edge. With that edge at
    // 1579 the card starts at 1233.
    EXPECT_EQ(card()->x(), tree.viewport()->mapToGlobal(QPoint(0, 0)).x() - 340 - 6);
}

TEST_F(ScriptManager, SetIconTakesTheRunningScriptsDrawingWindow) {
    // One plain colour makes the result easy to recognise after scaling, whatever the canvas size.
    retype(QStringLiteral("var w = velmor.ui.createCanvas({width: 40, height: 20}); w.graphics.clear('#ff0000');"));
    button("scriptEditorRunButton").click();
    ui::ScriptEngineHost& host = *harness_.window().existing_script_engine_host();
    // The script's last statement is done by now, yet the run still counts as active, which is
    // what lets the icon be taken from its window.
    ASSERT_TRUE(host.run_active());
    ASSERT_FALSE(host.active_canvas_window_image().isNull());

    QTreeWidget& tree = *manager().tree();
    QTreeWidgetItem* snake = item_of(tree, shipped_snake_);
    ASSERT_NE(snake, nullptr);
    QStringList names;
    DialogAnswerer answers;
    choose_from_menu(answers, QStringLiteral("scriptEditorTreeMenu"), QStringLiteral("scriptEditorTreeIconAction"),
                     &names);
    emit tree.customContextMenuRequested(tree.visualItemRect(snake).center());
    ASSERT_TRUE(answers.all_answered());
    // The whole list is compared, order included. It has no revert entry, as Snake has no user
    // copy here.
    EXPECT_EQ(names, (QStringList{"scriptEditorTreeRunAction", "scriptEditorTreeRevealAction",
                                  "scriptEditorTreeCliAction", "scriptEditorTreeHotkeyAction",
                                  "scriptEditorTreeIconAction"}));
    // The icon goes to the user folder under the script's relative path, with png in place of js.
    // The shipped folder is not the target.
    const QString icon = user_path("Games/snake.png");
    EXPECT_TRUE(console_lines(manager()).contains(
        QStringLiteral("Saved icon to %1").arg(QDir::toNativeSeparators(icon))));
    const QImage written = QImage(icon).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(written.size(), QSize(128, 128));
    // The centre is red whether the 40 by 20 picture is stretched to the square or fitted into it
    // with its proportions kept, so the check does not depend on how the margins are filled.
    EXPECT_EQ(written.pixel(64, 64), qRgb(255, 0, 0));
    // The canvas would keep the run going, so it is stopped here and awaited before the fixture is
    // taken down.
    host.stop_active_run();
    ASSERT_TRUE(wait_until([&host] { return !host.run_active(); }));
}

TEST_F(ScriptManager, AGroupsMenuOffersANewScriptAndItsFolder) {
    QTreeWidget& tree = *manager().tree();
    // My Scripts is the last of the top-level groups. The title is asserted before the menu is
    // opened on it.
    QTreeWidgetItem* mine = tree.topLevelItem(tree.topLevelItemCount() - 1);
    ASSERT_EQ(mine->text(0), QStringLiteral("My Scripts"));
    QStringList names;
    DialogAnswerer answers;
    choose_from_menu(answers, QStringLiteral("scriptEditorTreeMenu"), QStringLiteral("scriptEditorTreeRevealAction"),
                     &names);
    emit tree.customContextMenuRequested(tree.visualItemRect(mine).center());
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(names, (QStringList{"scriptEditorTreeNewAction", "scriptEditorTreeRevealAction"}));
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QFileInfo(user_folder()).absoluteFilePath()));

    choose_from_menu(answers, QStringLiteral("scriptEditorTreeMenu"), QStringLiteral("scriptEditorTreeNewAction"));
    emit tree.customContextMenuRequested(tree.visualItemRect(mine).center());
    ASSERT_TRUE(answers.all_answered());
    EXPECT_TRUE(manager().editor()->toPlainText().startsWith(QStringLiteral("// @name My Script\n")));
    EXPECT_TRUE(manager().current_path().isEmpty());
    // No star: the template text of a new script counts as unmodified until somebody types.
    EXPECT_EQ(manager().findChild<QLabel*>(QStringLiteral("scriptEditorFileLabel"))->text(),
              QStringLiteral("untitled.js"));
}

TEST(ScriptManagerStatus, RunningTimeSwitchesToMinutesAtOneMinute) {
    // Part seconds are cut off, not rounded: 59999 ms is 59 s. From 60000 ms on, minutes appear
    // and the seconds take two digits. 61 * 60000 + 5000 ms gives 61 minutes and 05 seconds, so an
    // hour is not split off.
    const struct {
        qint64 elapsed_ms;
        const char* text;
    } cases[] = {
        {0, "Running... 0s"},          {59999, "Running... 59s"},        {60000, "Running... 1m 00s"},
        {61 * 60000 + 5000, "Running... 61m 05s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptEditorDialog::running_status_text(c.elapsed_ms), QString::fromLatin1(c.text)) << c.elapsed_ms;
    }
}

TEST_F(ScriptManager, SaveAsWritesTheNewFileIntoTheTreeAndTheCommandLineButtonShowsIt) {
    manager().new_script();
    const QString target = user_path("fresh.js");
    QString offered;
    DialogAnswerer answers;
    // Answers the dialog with the target and keeps the path it first proposed, so both the
    // suggestion and the final file can be checked.
    answers.expect(QStringLiteral("scriptEditorSaveDialog"), save_dialog_answer(target, &offered));
    button("scriptEditorSaveButton").click();
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(QFileInfo(offered), QFileInfo(user_path("untitled.js")));
    EXPECT_EQ(file_bytes(target), manager().editor()->toPlainText().toUtf8());
    EXPECT_EQ(QFileInfo(manager().current_path()), QFileInfo(target));
    ASSERT_NE(manager().tree()->currentItem(), nullptr);
    // The title comes from the template's @name line, not from the file name fresh.js.
    EXPECT_EQ(manager().tree()->currentItem()->text(0), QStringLiteral("My Script"));
    EXPECT_EQ(manager().tree()->currentItem()->parent()->text(0), QStringLiteral("My Scripts"));
    EXPECT_TRUE(button("scriptEditorCliButton").isEnabled());

    QString shown;
    // Both variables are written by the answer through references. Waiting for this flag also
    // keeps them alive until the answer has run.
    bool read = false;
    answers.expect(QStringLiteral("scriptEditorCliDialog"), [&shown, &read](QWidget& dialog) {
        shown = dialog.findChild<QPlainTextEdit*>(QStringLiteral("scriptEditorCliCommand"))->toPlainText();
        read = true;
        dialog.close();
    });
    button("scriptEditorCliButton").click();
    // The answerer takes the dialog before its answer runs: wait for the answer itself.
    ASSERT_TRUE(wait_until([&read] { return read; }));
    // The expected line is built by the same function the program offers, so this checks which
    // program, script and shell go into it, not the wording of the command.
    EXPECT_EQ(shown, ui::script_cli_example_command(ui::user_visible_executable_path(), target,
                                                    ui::read_script_metadata(target), ui::CliShell::terminal));
}

// Leaves the fixture's manager() unused, so the dialogs counted at the end are those made by the
// menu command.
TEST_F(ScriptManager, TheMenuCommandOpensOneManagerAndBringsItBack) {
    ui::ScriptEditorDialog* first = nullptr;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("scriptEditorDialog"), [&first](QWidget& dialog) {
        first = static_cast<ScriptEditorDialog*>(&dialog);
        dialog.close();
    });
    harness_.trigger(QStringLiteral("file.scripts.editor"));
    ASSERT_TRUE(answers.all_answered());
    ASSERT_NE(first, nullptr);
    // The pointer is used after the dialog was closed, which works because closing hides the
    // dialog and does not delete it.
    EXPECT_FALSE(first->isVisible());
    harness_.trigger(QStringLiteral("file.scripts.editor"));
    EXPECT_TRUE(first->isVisible());
    // The second trigger must show the first dialog again. A second instance under the window
    // would make this 2.
    EXPECT_EQ(harness_.window().findChildren<ScriptEditorDialog*>().size(), 1);
    first->close();
}

}  // namespace
}  // namespace velmor::test
