// The File menu's Scripts sub-menu in the real window: its entries from the
// shipped fixture scripts beside the program and a user folder of the test's
// own, the context menu of a script, and Browse Scripts Folder.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <vector>

#include "scripting/script_engine_host.h"
#include "scripting/script_manager/script_editor_dialog.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/scripts/script_folders_fixture.h"
#include "ui/dialogs/script_code_editor.h"
#include "ui/shell/appimage_paths.h"
#include "ui/window/hotkey_editor_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/script_folders.h"

namespace velmor::test {
namespace {

using ui::MainWindow;

// The printed text differs from that of the shipped script, so the host's messages tell which of
// the two files ran.
const QByteArray kUserSnake = "// @name Snake\nconsole.log(\"user snake\");\n";

// What a menu shows: sub-menus as "[title]", separators as "-", other
// actions by their text.
QStringList entries(const QMenu& menu) {
    QStringList shown;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            shown << QStringLiteral("-");
        } else if (action->menu() != nullptr) {
            // Titles are compared as stored, including the ampersand that marks a shortcut letter,
            // as in "Script &Manager...".
            shown << QStringLiteral("[%1]").arg(action->text());
        } else {
            shown << action->text();
        }
    }
    return shown;
}

// Looks at the menu's direct entries and returns nullptr when none has this title. Do not keep the
// result across a new opening of the Scripts menu; fetch it again, as the tests do.
QMenu* sub_menu(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->menu() != nullptr && action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// The text must match in full, so a user copy is found as "Snake (modified)" and not as "Snake".
// Returns nullptr when nothing matches.
QAction* action_titled(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Opens the window's real Scripts menu and clicks in it with test events. The menu itself stays
// the same object through a test, so its reference can be kept, while its content follows the
// script folders.
class ScriptsMenu : public ScriptFoldersFixture {
protected:
    // The Scripts menu as a person opens it: shown, which rebuilds it.
    QMenu& open_scripts_menu() {
        QMenu* menu = harness_.window().scripts_menu();
        EXPECT_NE(menu, nullptr);
        // popup() shows the menu and returns at once. exec() would block here until the menu is
        // closed.
        menu->popup(QPoint(20, 20));
        return *menu;
    }

    // Right-clicks the entry in its menu and, when the context menu opens,
    // picks its entry of that object name (none: closes it). Returns the
    // context menu's entries by object name, separators as "-"; empty when
    // none opened.
    QStringList right_click(QMenu& menu, QAction* action, const QString& choice) {
        QStringList names;
        DialogAnswerer answers;
        // Set up before the click, because the context menu may open and wait for its answer while
        // the mouse events below are still being handled.
        choose_from_menu(answers, QStringLiteral("scriptMenuContextMenu"), choice, &names);
        // Sub-menus are passed in without having been opened by their parent. An entry's geometry
        // is meaningful once the menu is laid out, so the menu is shown before the position is
        // taken.
        menu.popup(menu.pos());
        const QPoint at = menu.actionGeometry(action).center();
        QTest::mousePress(&menu, Qt::RightButton, {}, at);
        // The release is sent too, as it is part of a real click and the point at which a menu
        // would normally trigger the entry under the pointer.
        QTest::mouseRelease(&menu, Qt::RightButton, {}, at);
        // Lets events posted by the click be handled before the names are returned.
        QCoreApplication::processEvents();
        return names;
    }

};

TEST_F(ScriptsMenu, ListsShippedFoldersThenTheUsersAndFollowsTheFolders) {
    // Shipped only: no separator after them.
    QMenu& menu = open_scripts_menu();
    // These entries head the menu in each state, so the expected lists below add only what the
    // folders contribute.
    const QStringList fixed{QStringLiteral("Script &Manager..."), QStringLiteral("&Browse Scripts Folder..."),
                            QStringLiteral("-")};
    EXPECT_EQ(entries(menu), (fixed + QStringList{"[Demos]", "[Games]"}));
    ASSERT_NE(sub_menu(menu, "Games"), nullptr);
    EXPECT_EQ(entries(*sub_menu(menu, "Games")), QStringList{"Snake"});
    menu.hide();

    write_user(QStringLiteral("Tools/zeta.js"), "// @name Zeta\n");
    write_user(QStringLiteral("apple.js"), "// @name apple\n");
    // An empty script has no @name line, so its entry falls back to the file name without the
    // extension.
    write_user(QStringLiteral("Banana.js"), "");
    write_user(QStringLiteral("Games/snake.js"), kUserSnake);
    // The files were written after the first opening. Showing the menu again is what picks them
    // up.
    open_scripts_menu();
    // The user's part lists folders before scripts and sorts without regard to case. By character
    // code, B (66) would come before a (97) and Banana would precede apple.
    EXPECT_EQ(entries(menu), (fixed + QStringList{"[Demos]", "[Games]", "-", "[Tools]", "apple", "Banana"}));
    // The user copy runs in the shipped script's place, listed once.
    EXPECT_EQ(entries(*sub_menu(menu, "Games")), QStringList{"Snake (modified)"});
    EXPECT_EQ(entries(*sub_menu(menu, "Tools")), QStringList{"Zeta"});
    menu.hide();

    ASSERT_TRUE(QFile::remove(user_folder() + "/apple.js"));
    ASSERT_TRUE(QFile::remove(user_folder() + "/Games/snake.js"));
    open_scripts_menu();
    // The separator stays because Tools and Banana are still there, and Snake loses its mark as
    // soon as the copy is gone.
    EXPECT_EQ(entries(menu), (fixed + QStringList{"[Demos]", "[Games]", "-", "[Tools]", "Banana"}));
    EXPECT_EQ(entries(*sub_menu(menu, "Games")), QStringList{"Snake"});
    menu.hide();
}

TEST_F(ScriptsMenu, ContextMenuOfAUserCopyEndsWithRevertAndRevertRestoresTheShippedScript) {
    write_user(QStringLiteral("Games/snake.js"), kUserSnake);
    write_user(QStringLiteral("mine.js"), "// @name Mine\n");
    QMenu& menu = open_scripts_menu();
    const QStringList common{"scriptMenuRunAction",     "scriptMenuEditAction",   "scriptMenuRevealAction",
                             "scriptMenuCliAction",     "scriptMenuHotkeyAction", "scriptMenuIconAction"};
    // An empty choice closes the context menu again, so this only reads its entries. Mine has no
    // shipped counterpart and therefore no revert entry.
    EXPECT_EQ(right_click(menu, action_titled(menu, "Mine"), QString()), common);
    // Showing the Scripts menu again made its folders anew.
    QMenu* games = sub_menu(menu, "Games");
    ASSERT_NE(games, nullptr);

    // Declined: the copy stays.
    DialogAnswerer answers;
    QString question;
    // This answerer waits for the message box, while right_click() uses one of its own for the
    // context menu. The box opens as a result of the choice made there.
    answers.expect(QStringLiteral("scriptEditorRevertMessageBox"), [&question](QWidget& box) {
        question = static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).button(QMessageBox::No)->click();
    });
    // For a copy the same entries are followed by a separator and the revert entry, so the
    // destructive action stands apart at the end.
    EXPECT_EQ(right_click(*games, action_titled(*games, "Snake (modified)"), "scriptMenuRevertAction"),
              (common + QStringList{"-", "scriptMenuRevertAction"}));
    EXPECT_EQ(question, QStringLiteral("Delete your modified copy of snake.js and restore the bundled script?"));
    EXPECT_TRUE(QFileInfo::exists(user_folder() + "/Games/snake.js"));

    answers.expect(QStringLiteral("scriptEditorRevertMessageBox"), [](QWidget& box) {
        static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click();
    });
    // The first attempt went through the old sub-menu. Opening the Scripts menu again makes a new
    // one, so the pointer is fetched afresh before the second click.
    open_scripts_menu();
    games = sub_menu(menu, "Games");
    ASSERT_NE(games, nullptr);
    (void)right_click(*games, action_titled(*games, "Snake (modified)"), "scriptMenuRevertAction");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_FALSE(QFileInfo::exists(user_folder() + "/Games/snake.js"));
    // Reverting deletes the user's file and must leave the shipped one in place, since that is the
    // script that runs from then on.
    EXPECT_TRUE(QFileInfo::exists(shipped_scripts_folder() + "/Games/snake.js"));
    open_scripts_menu();
    EXPECT_EQ(entries(*sub_menu(menu, "Games")), QStringList{"Snake"});
    menu.hide();
}

TEST_F(ScriptsMenu, RightClicksOnFoldersAndFixedEntriesOpenNothingAndTriggerNothing) {
    QMenu& menu = open_scripts_menu();
    // Taken from the window by object name, as this entry is a fixed action and not one made from
    // a script file.
    QAction* manager = harness_.window().findChild<QAction*>(QStringLiteral("fileScriptEditorAction"));
    ASSERT_NE(manager, nullptr);
    bool triggered = false;
    QObject::connect(manager, &QAction::triggered, [&triggered] { triggered = true; });
    // An empty list means that no context menu opened. A script's menu would have given at least
    // its run entry.
    EXPECT_TRUE(right_click(menu, manager, QString()).isEmpty());
    EXPECT_TRUE(right_click(menu, sub_menu(menu, "Games")->menuAction(), QString()).isEmpty());
    // Guards against the right button's release being taken as a choice, which would open the
    // Script Manager.
    EXPECT_FALSE(triggered);
    menu.hide();
}

TEST_F(ScriptsMenu, TheMenuKeyOpensTheHighlightedScriptsMenuAndTheMousesEchoDoesNot) {
    write_user(QStringLiteral("mine.js"), "// @name Mine\n");
    QMenu& menu = open_scripts_menu();
    QAction* mine = action_titled(menu, "Mine");
    ASSERT_NE(mine, nullptr);
    // A key press has no position of its own, so the highlighted entry decides which script the
    // menu is for.
    menu.setActiveAction(mine);
    QStringList names;
    DialogAnswerer answers;
    choose_from_menu(answers, QStringLiteral("scriptMenuContextMenu"), QString(), &names);
    const QPoint at = menu.actionGeometry(mine).center();
    // The right mouse press opens the menu by itself, and the window system sends this event in
    // addition. Acting on both would open the menu twice, so the one with the mouse as its reason
    // is ignored even when it lies on a script.
    QContextMenuEvent from_mouse(QContextMenuEvent::Mouse, at, menu.mapToGlobal(at));
    QApplication::sendEvent(&menu, &from_mouse);
    EXPECT_TRUE(names.isEmpty());
    // The position is the menu's corner and not Mine's entry, so a menu that opens for the script
    // must have gone by the highlight.
    QContextMenuEvent from_keyboard(QContextMenuEvent::Keyboard, QPoint(0, 0), menu.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&menu, &from_keyboard);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(names.value(0), QStringLiteral("scriptMenuRunAction"));
    menu.hide();
}

TEST_F(ScriptsMenu, RunShowInFolderAndCommandLineWorkOnTheScriptThatRuns) {
    write_user(QStringLiteral("Games/snake.js"), kUserSnake);
    const QString copy = QFileInfo(user_folder() + "/Games/snake.js").absoluteFilePath();
    QMenu& menu = open_scripts_menu();
    QMenu* games = sub_menu(menu, "Games");
    ASSERT_NE(games, nullptr);

    (void)right_click(*games, action_titled(*games, "Snake (modified)"), "scriptMenuRunAction");
    // Asked for after the run was started. The lookup can give nullptr, so it is checked before
    // the host is used.
    ui::ScriptEngineHost* host = harness_.window().existing_script_engine_host();
    ASSERT_NE(host, nullptr);
    // Both conditions are needed: before the run has begun nothing is active either, and the
    // message shows that the copy really ran.
    EXPECT_TRUE(wait_until([host] { return !host->run_active() && host->messages().contains("user snake"); }));
    EXPECT_FALSE(host->messages().contains("shipped snake"));
    EXPECT_FALSE(menu.isVisible());

    open_scripts_menu();
    games = sub_menu(menu, "Games");
    (void)right_click(*games, action_titled(*games, "Snake (modified)"), "scriptMenuRevealAction");
    ASSERT_EQ(opened.size(), 1U);
    // The folder holding the script is opened, not the script file, so the expected address ends
    // at Games.
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QFileInfo(copy).absolutePath()));

    // The dialog shows the quoted line exactly, and Copy puts it on the clipboard.
    QString shown;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("scriptEditorCliDialog"), [&shown](QWidget& dialog) {
        shown = dialog.findChild<QPlainTextEdit*>(QStringLiteral("scriptEditorCliCommand"))->toPlainText();
        auto* copy_button = dialog.findChild<QPushButton*>(QStringLiteral("scriptEditorCliCopyButton"));
        copy_button->click();
        EXPECT_EQ(copy_button->text(), QStringLiteral("Copied"));
        dialog.findChild<QPushButton*>(QStringLiteral("scriptEditorCliCloseButton"))->click();
    });
    open_scripts_menu();
    games = sub_menu(menu, "Games");
    (void)right_click(*games, action_titled(*games, "Snake (modified)"), "scriptMenuCliAction");
    // The answerer takes the dialog before its answer runs: wait for the answer itself.
    ASSERT_TRUE(wait_until([&shown] { return !shown.isEmpty(); }));
    const QString expected = ui::script_cli_example_command(ui::user_visible_executable_path(), copy,
                                                            ui::read_script_metadata(copy), ui::CliShell::terminal);
    EXPECT_EQ(shown, expected);
    // The clipboard must hold the very text that was shown, with nothing added or trimmed on the
    // way.
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(ScriptsMenu, AssignHotkeyOpensTheHotkeysPageAtTheScriptsRow) {
    QMenu& menu = open_scripts_menu();
    QMenu* games = sub_menu(menu, "Games");
    ASSERT_NE(games, nullptr);
    // The id is built from the path relative to the scripts folder. The same id names the row on
    // the Hotkeys page and the window's action.
    const QString id = ui::script_hotkey_command_id(QStringLiteral("Games/snake.js"));
    QString search;
    bool row_shown = false;
    // Starts as true while the flag above starts as false, so both checks at the end fail if the
    // answer never runs.
    bool other_row_shown = true;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorPreferencesDialog"), [&](QWidget& dialog) {
        // The panel may be built after the dialog appears, so it is awaited. A failed assertion
        // here leaves the lambda, not the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChild<ui::HotkeyEditorPanel*>() != nullptr; }));
        search = dialog.findChild<QLineEdit*>(QStringLiteral("hotkeySearchEdit"))->text();
        QWidget* row = dialog.findChild<QWidget*>(QStringLiteral("hotkeyRow.") + id);
        QWidget* other = dialog.findChild<QWidget*>(QStringLiteral("hotkeyRow.file.save"));
        // isVisibleTo() asks whether the row is hidden within the dialog. It also counts a row as
        // visible when it is merely scrolled out of sight.
        row_shown = row != nullptr && row->isVisibleTo(&dialog);
        // A missing row counts as shown, so a renamed or absent row makes the test fail instead of
        // passing for a filter that hid nothing.
        other_row_shown = other == nullptr || other->isVisibleTo(&dialog);
        dialog.close();
    });
    (void)right_click(*games, action_titled(*games, "Snake"), "scriptMenuHotkeyAction");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(search, QStringLiteral("Snake"));
    EXPECT_TRUE(row_shown);
    EXPECT_FALSE(other_row_shown);
    // The header's hotkey is the command's default.
    ASSERT_NE(harness_.window().script_actions().value(id), nullptr);
    // The shortcut comes from the script itself. Nothing was assigned in this test.
    EXPECT_EQ(harness_.window().script_actions().value(id)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
}

TEST_F(ScriptsMenu, SetIconWritesTheActiveImageAsTheScriptsIconInTheUserFolder) {
    QMenu& menu = open_scripts_menu();
    QMenu* games = sub_menu(menu, "Games");
    ASSERT_NE(games, nullptr);
    // Without an image there is nothing to take.
    (void)right_click(*games, action_titled(*games, "Snake"), "scriptMenuIconAction");
    EXPECT_EQ(harness_.window().statusBar()->currentMessage(),
              QStringLiteral("Open a document or a script window first, then set the icon from it."));

    // Gives the window an active image. Its 60 by 30 size differs from the icon's, so the size
    // check below shows that it was scaled.
    harness_.add_blank_document(60, 30);
    open_scripts_menu();
    games = sub_menu(menu, "Games");
    (void)right_click(*games, action_titled(*games, "Snake"), "scriptMenuIconAction");
    const QString icon = QFileInfo(user_folder() + "/Games/snake.png").absoluteFilePath();
    EXPECT_EQ(harness_.window().statusBar()->currentMessage(),
              QStringLiteral("Saved icon to %1").arg(QDir::toNativeSeparators(icon)));
    const QImage written(icon);
    EXPECT_EQ(written.size(), QSize(128, 128));
    // The shipped script, not copied, wears the user folder's icon.
    EXPECT_FALSE(QFileInfo::exists(user_folder() + "/Games/snake.js"));
    const QString id = ui::script_hotkey_command_id(QStringLiteral("Games/snake.js"));
    // Both pictures are brought to one pixel format first, because image comparison would
    // otherwise depend on how each of them is stored.
    EXPECT_EQ(harness_.window().script_actions().value(id)->icon().pixmap(128).toImage().convertToFormat(
                  QImage::Format_ARGB32),
              written.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(ScriptsMenu, EditInScriptManagerOpensTheManagerWithTheScriptLoaded) {
    write_user(QStringLiteral("mine.js"), "// @name Mine\nconsole.log(1);\n");
    QMenu& menu = open_scripts_menu();
    // The path and the text are copied out while the dialog is open, since the answer closes it
    // before the checks are made.
    QString loaded_path;
    QString loaded_text;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("scriptEditorDialog"), [&](QWidget& dialog) {
        auto& manager = static_cast<ui::ScriptEditorDialog&>(dialog);
        loaded_path = manager.current_path();
        loaded_text = manager.editor()->toPlainText();
        manager.close();
    });
    (void)right_click(menu, action_titled(menu, "Mine"), "scriptMenuEditAction");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(QFileInfo(loaded_path), QFileInfo(user_folder() + "/mine.js"));
    // The text is compared in full, so the manager must have loaded the script and not merely
    // selected it in the tree.
    EXPECT_EQ(loaded_text, QStringLiteral("// @name Mine\nconsole.log(1);\n"));
}

TEST_F(ScriptsMenu, CommandSearchFindsScriptsAddedSinceStartUp) {
    // The window already exists, so the search has to look at the folders again to know this
    // script.
    write_user(QStringLiteral("Tools/mine.js"), "// @name Mine\n");
    harness_.trigger(QStringLiteral("help.search_commands"));
    // The popup does not block the trigger, so it is looked for directly instead of through a
    // prepared answer.
    QWidget* popup = DialogAnswerer::find_visible(QStringLiteral("commandSearchPopup"));
    ASSERT_NE(popup, nullptr);
    auto* field = popup->findChild<QLineEdit*>(QStringLiteral("commandSearchEdit"));
    auto* list = popup->findChild<QListWidget*>(QStringLiteral("commandSearchList"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(list, nullptr);
    QStringList found;
    for (const char* words : {"mine", "snake"}) {
        // The field is emptied first. Otherwise the second round would search for "minesnake".
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(words));
        // Takes the top hit, or an empty string when there is none, so each word adds exactly one
        // entry and a miss shows up in its place in the comparison.
        found << (list->count() > 0 ? list->item(0)->text() : QString());
    }
    EXPECT_EQ(found, (QStringList{"Mine", "Snake"}));
    popup->close();
}

TEST_F(ScriptsMenu, BrowseScriptsFolderOpensTheUserFolderMadeWhenMissing) {
    // Takes away the folder itself and not just its content, so that the command has to create it.
    ASSERT_TRUE(QDir(user_folder()).removeRecursively());
    harness_.trigger(QStringLiteral("file.scripts.browse_folder"));
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QFileInfo(user_folder()).absoluteFilePath()));
    // The address alone would be the same without a folder behind it, so the folder is checked on
    // the disk as well.
    EXPECT_TRUE(QFileInfo(user_folder()).isDir());
}

}  // namespace
}  // namespace velmor::test
