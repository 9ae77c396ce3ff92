// The command search: ranking tables, the menu walk on a small menu bar, and
// the popup on the real window (Ctrl+F, typing, Down and Return).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

#include "support/qt_print.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/window/command_search.h"
#include "ui/window/command_search_popup.h"
#include "ui/window/hotkey_registry.h"

namespace velmor::ui {
namespace {

// Checks the command search in three stages: matching on hand-made entries, collecting entries
// from menus and the hotkey registry, and the popup that lists them in a real window. The matcher
// returns indices into the entry list, best match first, and leaves the entries themselves alone.
// The window tests open the popup, find its field and list by object name, type into the field and
// then look at the effect on the window. Closing the popup and running a command may finish later
// in the event loop, so those effects are awaited rather than read at once.
MenuCommandEntry entry(const char* title, const char* path = "", const char* description = "") {
    MenuCommandEntry made;
    made.title = QString::fromUtf8(title);
    made.menu_path = QString::fromUtf8(path);
    made.description = QString::fromUtf8(description);
    return made;
}

// The numbers beside the entries are the indices the expected lists use. Entries 7 to 10 test how
// far a word may sit behind attached letters: up to three Hebrew ones or the Arabic pair still
// match, while four Hebrew letters or one Latin letter do not.
TEST(CommandSearchMatching, RanksByTitleAndDescriptionAndKeepsOrderWithinARank) {
    const std::vector<MenuCommandEntry> entries = {
        entry("Export", "File", "Save a flattened copy"),                  // 0
        entry("Save As", "File"),                                          // 1
        entry("Save", "File"),                                             // 2
        entry("Gaussian Blur", "Filter \u203A Blur", "Smooth soft blur"),  // 3
        entry("Light", "", "A flash of light"),                            // 4
        entry("Layer Mask", "Layer", "Hide parts of the layer"),           // 5
        entry("Mask Overlay", "Layer \u203A Layer Mask", ""),              // 6
        entry("Prefix", "", "\u05D5\u05D4\u05E9save"),                     // 7: three attached letters
        entry("Too many", "", "\u05D5\u05D4\u05E9\u05D1save"),             // 8: four
        entry("Latin letter", "", "xsave"),                                // 9
        entry("Arabic", "", "\u0627\u0644save"),                           // 10
    };
    // The expected indices are in result order, so a case fails on wrong ranking as well as on a
    // missing or extra match.
    struct Case {
        const char* query;
        std::vector<int> expected;
    };
    // For "save", the exact title (2) leads; 0, with the word in its description, and 1, with it
    // in its title, then keep list order. "ash" finds nothing because a description matches from
    // the start of a word and not inside "flash", while "lur" is found inside the title word
    // "Blur". Words may come in either order and from different fields: "mask layer" finds 6 by
    // its title and menu path together. "file" matches three entries by menu path alone.
    const Case cases[] = {
        {"save", {2, 0, 1, 7, 10}},
        {"  SAVE  ", {2, 0, 1, 7, 10}},
        {"ash", {}},
        {"flash", {4}},
        {"lur", {3}},
        {"layer mask", {5, 6}},
        {"mask layer", {5, 6}},
        {"file", {0, 1, 2}},
        {"nothing here", {}},
    };
    for (const Case& c : cases) {
        // Puts the query into failure messages, since all cases share one assertion.
        SCOPED_TRACE(c.query);
        EXPECT_EQ(match_menu_commands(entries, QString::fromUtf8(c.query)), c.expected);
    }
    // A blank query, empty or just spaces, filters nothing and returns all indices in list order.
    std::vector<int> all(entries.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<int>(i);
    }
    EXPECT_EQ(match_menu_commands(entries, QString()), all);
    EXPECT_EQ(match_menu_commands(entries, QStringLiteral("   ")), all);
}

// The folder's title is its whole path, while the file's title is its name alone. "photos"
// therefore finds just the folder: the file has that word in its tooltip, which is not searched.
// "recent" finds both through the label held in menu_path.
TEST(CommandSearchMatching, RecentEntriesMatchTheirLabelAndFileNameOnly) {
    const std::vector<MenuCommandEntry> entries = {
        command_search_path_entry(CommandSearchKind::RecentFile, QStringLiteral("/photos/holiday/beach.png"), [] {}),
        command_search_path_entry(CommandSearchKind::RecentFolder, QStringLiteral("/photos/holiday/"), [] {}),
    };
    EXPECT_EQ(entries[0].title, QStringLiteral("beach.png"));
    EXPECT_EQ(entries[0].menu_path, QStringLiteral("Recent File"));
    EXPECT_EQ(entries[0].tooltip, QStringLiteral("/photos/holiday/beach.png"));
    EXPECT_EQ(entries[1].title, QStringLiteral("/photos/holiday/"));
    EXPECT_EQ(entries[1].menu_path, QStringLiteral("Recent Folder"));
    EXPECT_EQ(match_menu_commands(entries, QStringLiteral("recent")), (std::vector<int>{0, 1}));
    EXPECT_EQ(match_menu_commands(entries, QStringLiteral("beach")), std::vector<int>{0});
    EXPECT_EQ(match_menu_commands(entries, QStringLiteral("photos")), std::vector<int>{1});
}

TEST(CommandSearchText, StripsEllipsesAndKnowsItsDescriptions) {
    EXPECT_EQ(strip_menu_ellipsis(QStringLiteral("Save As...")), QStringLiteral("Save As"));
    EXPECT_EQ(strip_menu_ellipsis(QStringLiteral("Manage Styles\u2026")), QStringLiteral("Manage Styles"));
    // A title made of dots alone strips to an empty string, which the menu walk below leaves out.
    EXPECT_EQ(strip_menu_ellipsis(QStringLiteral("...")), QString());
    EXPECT_EQ(command_search_description(QStringLiteral("file.export_flat")), QStringLiteral("Save a flattened copy"));
    EXPECT_EQ(command_search_description(QStringLiteral("no.such")), QString());
    // Pins the size of the description table: adding or removing a described id means changing
    // this number too.
    EXPECT_EQ(command_search_described_ids().size(), 565);
    EXPECT_EQ(command_search_kind_label(CommandSearchKind::Document), QStringLiteral("Open Document"));
    EXPECT_EQ(command_search_kind_label(CommandSearchKind::Tool), QString());
    EXPECT_TRUE(command_search_kind_icon(CommandSearchKind::RecentFolder).isNull() == false);
    // A kind value without a picture gives a null icon, so callers can pass it on without a check
    // of their own.
    EXPECT_TRUE(command_search_kind_icon(static_cast<CommandSearchKind>(7)).isNull());
}

// Titles lose their mnemonic ampersand and trailing dots, so "&Open..." is listed as "Open". The
// walk with hidden actions included counts four entries: Open, Export Flat, Hidden and Layers. The
// bare dots, the document entry and the second place of Open add nothing.
TEST(CommandSearchCollection, WalksTheMenusOnceAndAddsCommandsNoMenuShows) {
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("&Open..."));
    QMenu* exports = file->addMenu(QStringLiteral("E&xport"));
    QAction* flat = exports->addAction(QStringLiteral("Export &Flat..."));
    QAction* dots = file->addAction(QStringLiteral("..."));
    QAction* document = file->addAction(QStringLiteral("1 Untitled"));
    // The kind property marks this as a document entry, which the menu walk skips; the 2 set on
    // Layers below is carried into its entry instead.
    document->setProperty(kCommandSearchKindProperty, 4);
    QAction* hidden = file->addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    QMenu* edit = bar.addMenu(QStringLiteral("&Edit"));
    edit->addAction(open);  // listed once, at its first place
    QAction* panel = edit->addAction(QStringLiteral("Layers"));
    panel->setProperty(kCommandSearchKindProperty, 2);
    // The run of spaces is deliberate: the expected description has single ones. An action's
    // status tip serves as its description, here for an action without a command id.
    panel->setStatusTip(QStringLiteral("The   layer stack"));
    QAction move_tool(QStringLiteral("Move"));
    QAction swap(QStringLiteral("Swap Colors"));
    QAction channel(QStringLiteral("Red"));
    QAction in_menu_tool(QStringLiteral("Ignored"));
    // Commands that sit in no menu are added from the registry, with their category as the path:
    // Move and Swap Colors appear, but "Red" from the channels category does not. Export Flat is
    // registered too, yet is listed once, with its menu path and kind 0 in spite of its "tools"
    // category.
    HotkeyRegistry registry;
    registry.register_command(&swap, QStringLiteral("color.swap"), {}, QStringLiteral("color"));
    registry.register_command(&move_tool, QStringLiteral("tools.move"), {}, QStringLiteral("tools"));
    registry.register_command(&channel, QStringLiteral("channel.red"), {}, QStringLiteral("channels"));
    registry.register_command(flat, QStringLiteral("file.export_flat"), {}, QStringLiteral("tools"));

    // With false, invisible actions such as Hidden are left out.
    const std::vector<MenuCommandEntry> entries = collect_search_commands(&bar, registry, false);
    QStringList seen;
    for (const MenuCommandEntry& e : entries) {
        // Joining five fields into one string lets a single comparison check content and order.
        // Move comes before Swap Colors although it was registered after it.
        seen.append(e.title + u'|' + e.menu_path + u'|' + e.command_id + u'|' + QString::number(int(e.kind)) + u'|' +
                    e.description);
    }
    EXPECT_EQ(seen, (QStringList{
                        QStringLiteral("Open|File||0|"),
                        QStringLiteral("Export Flat|File \u203A Export|file.export_flat|0|Save a flattened copy"),
                        QStringLiteral("Layers|Edit||2|The layer stack"),
                        QStringLiteral("Move|Tools|tools.move|1|Move layers and selections"),
                        QStringLiteral("Swap Colors|Color|color.swap|3|Exchange foreground and background colors"),
                    }));
    (void)dots;
    // With every command, the hidden one too.
    EXPECT_EQ(collect_menu_entries(&bar, true).size(), 4u);
    // A null menu bar is allowed and gives an empty list.
    EXPECT_TRUE(collect_menu_entries(nullptr, true).empty());
}

// Returns null when no popup is active or when the active one is something else, such as a menu.
// The name check keeps an unrelated popup from passing for the search. Ask again after each step
// instead of keeping the pointer, as the popup may have closed.
QWidget* visible_popup() {
    QWidget* popup = QApplication::activePopupWidget();
    return popup != nullptr && popup->objectName() == QStringLiteral("commandSearchPopup") ? popup : nullptr;
}

TEST(CommandSearchWindow, CtrlFOpensThePopupAndTheKeysRunTheChosenMatch) {
    test::WindowHarness harness;
    Document document(8, 6, PixelFormat::rgba8());
    document.add_layer(Layer(1, "Paint", PixelBuffer(8, 6, PixelFormat::rgba8())));
    // The command chosen below acts on the active layer, so layer 1 must be active before the
    // popup opens.
    document.set_active_layer(1);
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::wait_until([] { return visible_popup() != nullptr; }));
    QWidget* popup = visible_popup();
    auto* field = popup->findChild<QLineEdit*>(QStringLiteral("commandSearchEdit"));
    auto* list = popup->findChild<QListWidget*>(QStringLiteral("commandSearchList"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(field->hasFocus());
    // Nothing is typed yet, so the list holds the unfiltered commands.
    EXPECT_GT(list->count(), 100);
    QTest::keyClicks(field, QStringLiteral("layer mask"));
    // Two Down presses must be able to reach row 2, so fewer than three matches would make the key
    // checks meaningless.
    ASSERT_GE(list->count(), 3);
    // Typing selects the best match, so Return could run it without any arrow key.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Add Layer Mask"));
    // This role holds the entry's menu path, which sets apart commands with similar titles.
    EXPECT_EQ(list->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("Layer \u203A Layer Mask"));
    // Down and Up move the list's row while the caret stays in the field.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 2);
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("layer mask"));
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(test::wait_until([] { return visible_popup() == nullptr; }));
    // The new mask on layer 1 proves that the command ran on the document, not merely that the
    // popup closed.
    ASSERT_TRUE(test::wait_until([&window] { return window.document().find_layer(1)->mask().has_value(); }));
}

TEST(CommandSearchWindow, EscapeClosesWithoutRunningAndTheCommandTogglesThePopup) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    QAction* search = window.registered_action(QStringLiteral("help.search_commands"));
    search->trigger();
    ASSERT_NE(visible_popup(), nullptr);
    // While the popup is open, the same action closes it instead of opening a second one.
    search->trigger();
    EXPECT_TRUE(test::wait_until([] { return visible_popup() == nullptr; }));

    search->trigger();
    QWidget* popup = visible_popup();
    ASSERT_NE(popup, nullptr);
    auto* field = popup->findChild<QLineEdit*>(QStringLiteral("commandSearchEdit"));
    QTest::keyClicks(field, QStringLiteral("new"));
    // Watches the New command's triggered signal, and is attached before Escape so that no run can
    // be missed.
    QSignalSpy undo_stack(window.registered_action(QStringLiteral("file.new")), &QAction::triggered);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(test::wait_until([] { return visible_popup() == nullptr; }));
    // Lets a command still waiting in the event queue run before the count is read; otherwise a
    // late one would slip past the zero check.
    QApplication::processEvents();
    EXPECT_EQ(undo_stack.count(), 0);
    EXPECT_EQ(window.session_store().sessions().size(), 0u);
}

TEST(CommandSearchWindow, ListsOpenDocumentsAndRunsRecentFilesThroughTheirPath) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(8, 8, QStringLiteral("First"));
    harness.add_blank_document(8, 8, QStringLiteral("Second"));
    window.registered_action(QStringLiteral("help.search_commands"))->trigger();
    QWidget* popup = visible_popup();
    ASSERT_NE(popup, nullptr);
    auto* field = popup->findChild<QLineEdit*>(QStringLiteral("commandSearchEdit"));
    auto* list = popup->findChild<QListWidget*>(QStringLiteral("commandSearchList"));
    // The words match the kind label stored as the entry's path, not the titles "First" and
    // "Second".
    QTest::keyClicks(field, QStringLiteral("open document"));
    QStringList documents;
    int first_row = -1;
    for (int row = 0; row < list->count(); ++row) {
        // Other commands may match the same words, so rows are picked by the kind stored in this
        // role rather than by position.
        if (list->item(row)->data(Qt::UserRole + 6).toInt() == int(CommandSearchKind::Document)) {
            documents.append(list->item(row)->text());
            EXPECT_EQ(list->item(row)->data(Qt::UserRole + 1).toString(), QStringLiteral("Open Document"));
            // Keeps the row of the first document found; -1 means none so far, which the assertion
            // after the loop catches before the row is used.
            first_row = first_row < 0 ? row : first_row;
        }
    }
    EXPECT_EQ(documents, (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    ASSERT_GE(first_row, 0);
    // Choosing the first document makes it the active one again.
    list->setCurrentRow(first_row);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::wait_until([&window] { return window.session().title == QStringLiteral("First"); }));
}

TEST(CommandSearchWindow, ARecentFileEntryOpensItsPath) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    QStringList paths;
    for (const char* name : {"first.png", "second.png"}) {
        paths.append(folder.filePath(QString::fromLatin1(name)));
        QImage image(4, 4, QImage::Format_RGBA8888);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(paths.back(), "PNG"));
        // Opening each file also puts it among the recent files, which the search reads later. The
        // second file ends up active, so a return to the first is visible.
        window.open_document_path(paths.back(), MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                  MainWindow::TemplateOpen::AsUntitled);
    }
    ASSERT_TRUE(test::wait_until([&window] { return window.session().file_path.endsWith(u"second.png"); }));
    window.registered_action(QStringLiteral("help.search_commands"))->trigger();
    QWidget* popup = visible_popup();
    ASSERT_NE(popup, nullptr);
    auto* field = popup->findChild<QLineEdit*>(QStringLiteral("commandSearchEdit"));
    auto* list = popup->findChild<QListWidget*>(QStringLiteral("commandSearchList"));
    // "recent" matches the entry's label and "first" its title, which leaves a single row. The
    // open document of the same name is labelled "Open Document" and drops out.
    QTest::keyClicks(field, QStringLiteral("recent first"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("first.png"));
    EXPECT_EQ(list->item(0)->toolTip(), QDir::toNativeSeparators(paths[0]));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(test::wait_until([&window] { return window.session().file_path.endsWith(u"first.png"); }));
    // The path was already open, so its existing session is activated: still two sessions, not
    // three.
    EXPECT_EQ(window.session_store().sessions().size(), 2u);
}

TEST(CommandSearchButton, TriggersItsActionBesideTheLastMenuTitle) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // Wide enough for all menu titles, so that the button has room to show.
    window.resize(1400, 700);
    auto* button = window.menuBar()->findChild<QToolButton*>(QStringLiteral("menuBarCommandSearchButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), window.registered_action(QStringLiteral("help.search_commands")));
    ASSERT_TRUE(test::wait_until([button] { return button->isVisible(); }));
    QMenuBar* bar = window.menuBar();
    // Ends as the last visible action that has a menu; hidden ones and plain actions leave the
    // previous choice in place.
    QAction* last = nullptr;
    for (QAction* action : bar->actions()) {
        last = action->isVisible() && action->menu() != nullptr ? action : last;
    }
    ASSERT_NE(last, nullptr);
    // QRect::right() is the last pixel inside the title, so +3 leaves a gap of two: a title ending
    // at pixel 49 puts the button at 52.
    EXPECT_EQ(button->geometry().left(), bar->actionGeometry(last).right() + 3);
    button->click();
    EXPECT_NE(visible_popup(), nullptr);
    visible_popup()->close();
    // Too narrow for the last title: the button hides.
    window.resize(300, 700);
    EXPECT_TRUE(test::wait_until([button] { return !button->isVisible(); }));
}

}  // namespace
}  // namespace velmor::ui
