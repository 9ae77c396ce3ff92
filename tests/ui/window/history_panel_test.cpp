/*
 * Drives a main window with a history panel over a small document in which the red value of one
 * pixel tells the states apart. Edits push a snapshot, paint that pixel and refresh the rows. Row
 * clicks, the list's signal and the context menu then lead either to a jump within the same
 * session or to a new session made from the chosen state. The checks compare the pixel, the undo
 * and redo lists, the selected row and the status bar. The fixture keeps pointers to its first
 * session and to the list, so later sessions can be compared with the source.
 */
#include "ui/window/history_panel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "ui/session/canvas_events.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

constexpr std::uint64_t kLayer = 1;

// The sampled pixel starts with red 0, the value expected again once every edit has been undone.
Document painted_document() {
    Document document(16, 16, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, 16, 16}));
    return document;
}

// Reads the same pixel that edit() paints, so the number returned says which state the document is
// in.
std::uint8_t red_of(const Document& document) {
    return document.find_layer(kLayer)->pixels().pixel(4, 4)[0];
}

// Opens one document under the history label "Open", which becomes row 0. The session pointer
// stays on this document even when a test opens another one and makes that active.
struct HistoryPanelWindow : testing::Test {
    HistoryPanelWindow() {
        window.create_history_panel();
        window.add_document_session(painted_document(), "poster.png", QString(), "Open",
                                    MainWindow::SessionActivation::activate, {});
        session = &window.session();
        list = window.history_panel()->list();
    }

    // A change the way every command makes one: snapshot, then paint.
    void edit(const QString& label, std::uint8_t red) {
        // The snapshot must come before the paint, or the undo state would already hold the new
        // pixel. The label names the state after the change: edit("Brush", 10) gives the rows Open
        // with red 0 and Brush with red 10.
        window.push_undo_snapshot(*session, label, 0);
        session->document.find_layer(kLayer)->pixels().pixel(4, 4)[0] = red;
        window.refresh_history_panel();
    }

    [[nodiscard]] std::vector<QString> row_texts() const {
        std::vector<QString> texts;
        for (int row = 0; row < list->count(); ++row) {
            texts.push_back(list->item(row)->text());
        }
        return texts;
    }

    // The id travels with the item, so a row can be matched to its history state without relying
    // on its text.
    [[nodiscard]] std::int64_t row_id(int row) const { return history_row_state_id(*list->item(row)); }

    // The centre of the row in the coordinates of the list's viewport, which is where the mouse
    // click is sent.
    [[nodiscard]] QPoint row_position(int row) const { return list->visualItemRect(list->item(row)).center(); }

    // Declared before the window so that it is set up first and torn down last.
    ScopedWindowEnvironment environment;
    MainWindow window;
    DocumentSession* session = nullptr;
    QListWidget* list = nullptr;
};

TEST_F(HistoryPanelWindow, ThePanelAndItsListCarryTheirNamesAndAreBuiltOnce) {
    HistoryPanel* panel = window.history_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), "historyPanel");
    EXPECT_EQ(list->objectName(), "historyList");
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    // A second call must keep the existing panel; a replacement would leave the fixture's list
    // pointer behind.
    window.create_history_panel();
    EXPECT_EQ(window.history_panel(), panel);
}

// Undoing twice from Fill leaves Brush current, Open as the one undo state, and Fill then Erase in
// the redo list. The panel reads that redo list backwards, so row 2 is redo_states[1] and row 3 is
// redo_states[0].
TEST_F(HistoryPanelWindow, RowsListUndoStatesThenTheCurrentOneThenRedoStatesMuted) {
    edit("Brush", 10);
    edit("Erase", 20);
    edit("Fill", 30);
    window.undo();
    window.undo();
    window.refresh_history_panel();

    // The redo list keeps the next redo last; the panel shows it first.
    const SessionHistory& history = session->history;
    ASSERT_EQ(history.redo_states.size(), 2u);
    EXPECT_EQ(row_texts(), (std::vector<QString>{"Open", "Brush", "Erase", "Fill"}));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(row_id(0), history.undo_states[0].id);
    EXPECT_EQ(row_id(1), history.current_id);
    EXPECT_EQ(row_id(2), history.redo_states[1].id);
    EXPECT_EQ(row_id(3), history.redo_states[0].id);
    for (int row = 0; row < list->count(); ++row) {
        const QVariant foreground = list->item(row)->data(Qt::ForegroundRole);
        // Only redo rows set a colour of their own. For the others the role is unset, so they are
        // drawn in the list's normal text colour.
        EXPECT_EQ(foreground.isValid(), row >= 2) << "row " << row;
        EXPECT_FALSE(list->item(row)->flags() & Qt::ItemIsEditable);
    }
    // A default brush has no style and would paint nothing, so the muted colour has to come as a
    // solid brush.
    EXPECT_EQ(list->item(3)->foreground().style(), Qt::SolidPattern);
}

TEST_F(HistoryPanelWindow, AnEmptyLabelIsListedAsEdit) {
    edit(QString(), 10);
    EXPECT_EQ(row_texts(), (std::vector<QString>{"Open", "Edit"}));
}

TEST_F(HistoryPanelWindow, WithoutAnActiveSessionTheListIsEmpty) {
    // The fixture's window already has a document, so a second window is needed to get one without
    // a session.
    ScopedWindowEnvironment other_environment;
    MainWindow empty;
    empty.create_history_panel();
    ASSERT_NE(empty.history_panel(), nullptr);
    EXPECT_EQ(empty.history_panel()->list()->count(), 0);
    // Every operation skips quietly without a session.
    empty.jump_to_history_state(1);
    empty.open_history_state_as_new_document(1);
    empty.show_history_context_menu(QPoint(1, 1));
    EXPECT_TRUE(empty.session_store().empty());
}

// Each step paints ten times its number, so red 50 belongs to "Brush 5" and red 0 to the document
// as opened.
TEST_F(HistoryPanelWindow, ClickingTheOldestRowUndoesEveryStepInOneRestore) {
    for (int step = 1; step <= 5; ++step) {
        edit(QStringLiteral("Brush %1").arg(step), static_cast<std::uint8_t>(step * 10));
    }
    ASSERT_EQ(list->count(), 6);
    window.handle_history_row_clicked(list->item(0));

    EXPECT_EQ(red_of(session->document), 0);
    EXPECT_EQ(session->history.current_label, "Open");
    EXPECT_TRUE(session->history.undo_states.empty());
    // All five steps have moved to the redo side, which is why the panel still lists six rows.
    EXPECT_EQ(session->history.redo_states.size(), 5u);
    // Returning to the state that was opened also clears the modified mark.
    EXPECT_FALSE(window.session_is_modified(*session));
    EXPECT_EQ(window.statusBar()->currentMessage(), "Open");
    EXPECT_EQ(list->count(), 6);
    EXPECT_EQ(list->currentRow(), 0);

    // And the furthest redo row comes back in one jump too.
    window.handle_history_row_clicked(list->item(5));
    EXPECT_EQ(red_of(session->document), 50);
    EXPECT_EQ(session->history.current_label, "Brush 5");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Brush 5");
    EXPECT_EQ(list->currentRow(), 5);
}

// The first click goes back two steps from C to A, and the second goes forward one to B. That
// leaves C as the only redo state.
TEST_F(HistoryPanelWindow, JumpsLandOnTheStateOfTheClickedRowInEitherDirection) {
    edit("A", 10);
    edit("B", 20);
    edit("C", 30);
    // Rows: Open, A, B, C (current).
    window.handle_history_row_clicked(list->item(1));
    EXPECT_EQ(red_of(session->document), 10);
    EXPECT_EQ(list->currentRow(), 1);
    window.handle_history_row_clicked(list->item(2));
    EXPECT_EQ(red_of(session->document), 20);
    EXPECT_EQ(session->history.current_label, "B");
    EXPECT_EQ(session->history.redo_states.size(), 1u);
    EXPECT_EQ(list->currentRow(), 2);
}

TEST_F(HistoryPanelWindow, ClickingTheCurrentRowChangesNothingAndPutsTheSelectionBack) {
    edit("Brush", 10);
    const std::int64_t revision = session->revision;
    // Moves the selection first, as a real click can do before the handler runs, so the test can
    // see the handler put it back on the current state.
    list->setCurrentRow(0);
    window.handle_history_row_clicked(list->item(1));
    EXPECT_EQ(session->revision, revision);
    EXPECT_EQ(red_of(session->document), 10);
    EXPECT_EQ(list->currentRow(), 1);

    // A missing item and an unknown id are both ignored, leaving the revision and the selection as
    // they were.
    window.handle_history_row_clicked(static_cast<QListWidgetItem*>(nullptr));
    window.jump_to_history_state(987654);  // in neither list
    EXPECT_EQ(session->revision, revision);
    EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(HistoryPanelWindow, AClickWhileAPreviewDialogHoldsTheLockShowsTheLockMessage) {
    edit("Brush", 10);
    // Shows the message once to learn its text, so the wording is not repeated here. The bar is
    // then cleared, so a later match can only come from the refused action.
    window.show_preview_dialog_edit_lock_message();
    const QString lock_message = window.statusBar()->currentMessage();
    window.statusBar()->clearMessage();
    {
        // The lock is held by this object, so everything that must be refused has to happen inside
        // the block.
        const MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        list->setCurrentRow(0);
        window.handle_history_row_clicked(list->item(0));
        EXPECT_EQ(window.statusBar()->currentMessage(), lock_message);
        EXPECT_EQ(red_of(session->document), 10);
        // The click was refused, and the selection went back to the current state's row.
        EXPECT_EQ(list->currentRow(), 1);

        window.statusBar()->clearMessage();
        window.open_history_state_as_new_document(row_id(0));
        EXPECT_EQ(window.statusBar()->currentMessage(), lock_message);
        EXPECT_EQ(window.session_store().size(), 1u);
    }
}

TEST_F(HistoryPanelWindow, AnEarlierStateOpensAsANewModifiedDocument) {
    edit("Brush", 10);
    edit("Erase", 20);
    const std::int64_t source_current = session->history.current_id;
    const std::int64_t source_revision = session->revision;
    window.open_history_state_as_new_document(row_id(1));

    ASSERT_EQ(window.session_store().size(), 2u);
    DocumentSession& created = window.session();
    // The new document has become the active one; the fixture's pointer still means the source.
    ASSERT_NE(&created, session);
    EXPECT_EQ(created.title, "Brush");
    EXPECT_TRUE(created.file_path.isEmpty());
    EXPECT_EQ(red_of(created.document), 10);
    // It counts as modified although its undo list is empty, because its content has no file
    // behind it.
    EXPECT_TRUE(window.session_is_modified(created));
    EXPECT_TRUE(created.history.undo_states.empty());
    EXPECT_EQ(created.history.current_label, "New document");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Created new document from \"Brush\"");
    EXPECT_EQ(window.document_tabs()->count(), 2);

    // The source must be untouched: same current state, same revision, and still the red 20 of its
    // latest edit.
    EXPECT_EQ(session->history.current_id, source_current);
    EXPECT_EQ(session->revision, source_revision);
    EXPECT_EQ(red_of(session->document), 20);
}

TEST_F(HistoryPanelWindow, RedoStatesAndTheCurrentStateOpenToo) {
    edit("Brush", 10);
    edit("Erase", 20);
    window.undo();
    window.refresh_history_panel();
    window.open_history_state_as_new_document(row_id(2));  // the undone "Erase"
    EXPECT_EQ(window.session().title, "Erase");
    EXPECT_EQ(red_of(window.session().document), 20);

    DocumentSession* source = window.session_with_id(session->id);
    ASSERT_NE(source, nullptr);
    // The first open left the new document active, so the source is activated again before one of
    // its own state ids is used.
    window.activate_document_session(*source);
    window.open_history_state_as_new_document(source->history.current_id);
    EXPECT_EQ(window.session().title, "Brush");
    EXPECT_EQ(red_of(window.session().document), 10);
}

// With two sessions open the new one is the third, hence "Untitled-3". An empty label is therefore
// shown as "Edit" in the list but never used as a title. The second document is added in the
// background so that the fixture's session stays active.
TEST_F(HistoryPanelWindow, AnUnnamedStateIsTitledAfterTheNumberOfSessions) {
    window.add_document_session(painted_document(), "second.png", QString(), "Open",
                                MainWindow::SessionActivation::background, {});
    edit(QString(), 10);
    window.open_history_state_as_new_document(session->history.current_id);
    EXPECT_EQ(window.session().title, "Untitled-3");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Created new document from \"Untitled-3\"");
}

TEST_F(HistoryPanelWindow, AStateHeldAsAStrokePatchOpensAsItWasThen) {
    edit("Fill", 10);
    window.push_undo_snapshot(*session, "Brush", 0);
    PaintStrokeHistoryEvent event;
    event.layer_id = kLayer;
    // The first event goes out before the pixel changes and the second, with phase 1, after it.
    // The dirty rectangle spans 3 to 5 on both axes and so takes in the painted pixel at (4, 4).
    window.handle_paint_stroke_history_event(session->canvas, event);
    session->document.find_layer(kLayer)->pixels().pixel(4, 4)[0] = 120;
    event.phase = 1;
    event.dirty_rect = QRect(3, 3, 3, 3);
    window.handle_paint_stroke_history_event(session->canvas, event);
    // Makes sure the state really is held as a patch; otherwise the rest would only repeat the
    // test for plain snapshots.
    ASSERT_TRUE(session->history.undo_states.back().stroke_patch.has_value());
    window.refresh_history_panel();

    window.open_history_state_as_new_document(row_id(1));  // "Fill", before the stroke
    EXPECT_EQ(window.session().title, "Fill");
    // The earlier value 10 has to be rebuilt from the patch, as the live document already holds
    // 120.
    EXPECT_EQ(red_of(window.session().document), 10);
}

TEST_F(HistoryPanelWindow, TheContextMenuOffersOneCommandThatOpensTheRow) {
    edit("Brush", 10);
    edit("Erase", 20);
    QStringList offered;
    bool icons_hidden = false;
    // The menu call does not return until the menu closes, so the answer is queued beforehand and
    // runs from the menu's own event loop.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            offered << action->text();
            icons_hidden = !action->isIconVisibleInMenu();
        }
        // Return triggers the active entry. The key is sent straight to the menu, so the test does
        // not depend on which window has the keyboard focus.
        menu->setActiveAction(menu->actions().value(0));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &press);
    });
    window.show_history_context_menu(row_position(1));

    EXPECT_EQ(offered, QStringList{"New Document From This State"});
    EXPECT_TRUE(icons_hidden);
    ASSERT_EQ(window.session_store().size(), 2u);
    EXPECT_EQ(window.session().title, "Brush");
}

TEST_F(HistoryPanelWindow, TheContextMenuNeedsARowUnderThePosition) {
    bool menu_shown = false;
    // If a menu did open, this would record it and close it, so the test would fail instead of
    // hanging.
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menu_shown = true;
            popup->close();
        }
    });
    // Just below the last row, wherever the style sheet's row height puts it.
    window.show_history_context_menu(QPoint(5, list->visualItemRect(list->item(list->count() - 1)).bottom() + 2));
    // With no menu there is no inner event loop, so the queued check has to be run here before its
    // result is read.
    QApplication::processEvents();
    EXPECT_FALSE(menu_shown);
    EXPECT_EQ(window.session_store().size(), 1u);
}

TEST_F(HistoryPanelWindow, RowClicksReachTheWindowThroughTheListSignal) {
    edit("Brush", 10);
    // Emits the list's own signal instead of calling the handler, so a lost connection between the
    // list and the window would show up.
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(red_of(session->document), 0);
    EXPECT_EQ(list->currentRow(), 0);
}

TEST_F(HistoryPanelWindow, AClickedRowStaysWhereItWasWithTheRedoRowsAfterItInView) {
    for (int step = 1; step <= 30; ++step) {
        // Step n paints red n and sits in row n, so the red value and the row number can be
        // compared directly later on.
        edit(QStringLiteral("Step %1").arg(step), static_cast<std::uint8_t>(step));
    }
    // The panel on its own, a few rows high.
    HistoryPanel* panel = window.history_panel();
    QWidget* parent = panel->parentWidget();
    // Without a parent the panel is its own window, so its height can be set exactly: six rows
    // plus the frame at top and bottom. Thirty-one rows then have to scroll.
    panel->setParent(nullptr);
    panel->resize(220, 6 * list->sizeHintForRow(0) + 2 * list->frameWidth());
    panel->show();
    QApplication::processEvents();
    // With row 10 at the top and about six rows in view, rows 12 and 13 are both visible before
    // the click.
    list->scrollToItem(list->item(10), QAbstractItemView::PositionAtTop);
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    const int clicked = 12;
    ASSERT_TRUE(list->viewport()->rect().contains(row_position(clicked + 1)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row_position(clicked));
    QApplication::processEvents();
    // The jump itself worked: row 12 holds the state with red 12.
    EXPECT_EQ(red_of(session->document), clicked);
    EXPECT_EQ(list->currentRow(), clicked);
    // Rebuilding or selecting rows must not move the view, so the clicked row stays under the
    // pointer and the first redo row remains visible below it.
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(list->viewport()->rect().contains(row_position(clicked + 1)));
    panel->hide();
    // Hands the panel back to its former parent, so that ownership is as before when the fixture
    // tears the window down.
    panel->setParent(parent);
}

}  // namespace
}  // namespace velmor::ui
