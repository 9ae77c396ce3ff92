/*
 * Drives the window's undo history through its own calls instead of through menus. The fixture
 * adds a 32 x 32 document with a single pixel layer as the active session; tests push a snapshot,
 * change the document and then read the history, labels, revision and modified marks. The push has
 * to come before the change, because it records the document as it stands at that moment. A single
 * byte at pixel (4, 4) tells the states apart after undo and redo.
 */
#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <stdexcept>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "ui/session/canvas_events.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

constexpr std::uint64_t kLayer = 1;

// Points the settings and the recovery folder at temporary directories, so that a window under
// test does not use the user's own. The destructor body runs before the members are destroyed, so
// both redirections are gone before the directories are removed.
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
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
};

Document painted_document() {
    Document document(32, 32, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, 32, 32}));
    return document;
}

// Writes straight into the layer and records nothing, so a test that wants to undo the value has
// to push a snapshot first.
void paint(DocumentSession& session, std::uint8_t value) {
    session.document.find_layer(kLayer)->pixels().pixel(4, 4)[0] = value;
}

std::uint8_t red(const DocumentSession& session) {
    return session.document.find_layer(kLayer)->pixels().pixel(4, 4)[0];
}

struct WindowHistory : testing::Test {
    WindowHistory() {
        window.add_document_session(painted_document(), "poster.png", QString(), "Open",
                                    MainWindow::SessionActivation::activate, {});
        session = &window.session();
    }

    [[nodiscard]] QString tab_text() const { return window.document_tabs()->tabText(0); }

    // Members are built in this order and destroyed in reverse, so the folders are redirected
    // before the window exists and stay so until it is gone. Swapping the two would let the window
    // start with the ordinary folders.
    ScopedWindowFolders folders;
    MainWindow window;
    // Points at a session held by the window, fetched once the constructor has added it; the
    // fixture does not own it.
    DocumentSession* session = nullptr;
};

TEST_F(WindowHistory, APushRecordsTheDocumentBeforeTheChangeAndMarksTheSession) {
    EXPECT_EQ(tab_text(), "poster.png");
    window.push_undo_snapshot("Brush");
    paint(*session, 50);
    ASSERT_EQ(session->history.undo_states.size(), 1u);
    // A stored state keeps the label it had while it was current. The state before the change is
    // therefore "Open", and "Brush" names the document as it is now.
    EXPECT_EQ(session->history.undo_states.back().label, "Open");
    EXPECT_EQ(session->history.current_label, "Brush");
    EXPECT_EQ(session->revision, 1);
    EXPECT_EQ(tab_text(), "poster.png*");
    EXPECT_EQ(window.windowTitle(), "poster.png[*]");
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_EQ(window.statusBar()->currentMessage(), "Brush");

    window.undo();
    EXPECT_EQ(red(*session), 0);
    EXPECT_FALSE(window.session_is_modified(*session));
    EXPECT_EQ(tab_text(), "poster.png");
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(window.statusBar()->currentMessage(), "Undo");
    window.redo();
    EXPECT_EQ(red(*session), 50);
    EXPECT_EQ(tab_text(), "poster.png*");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Redo");
    window.redo();  // nothing left: no change, no message
    EXPECT_EQ(window.statusBar()->currentMessage(), "Redo");
}

// The modified mark follows the distance from the saved state, not the undo depth: undo leaves the
// saved state and marks the tab although the history is then at its start, and redo returns to it
// and clears the mark.
TEST_F(WindowHistory, SavingThenUndoingPastTheSavedStateMarksTheSessionAgain) {
    window.push_undo_snapshot("Fill");
    paint(*session, 9);
    window.set_session_saved(*session);
    EXPECT_EQ(tab_text(), "poster.png");
    window.undo();
    EXPECT_TRUE(window.session_is_modified(*session));
    EXPECT_EQ(tab_text(), "poster.png*");
    window.redo();
    EXPECT_FALSE(window.session_is_modified(*session));
}

// The undo count runs 1, 1, 2 for keys 5, 5, 6. Undo brings it to 1, the repeated key 6 makes it 2
// again, and the two pushes with key 0 end at 4.
TEST_F(WindowHistory, EqualNonZeroMergeKeysJoinOneStepUntilAnUndo) {
    window.push_undo_snapshot(*session, "Nudge", 5);
    paint(*session, 1);
    window.push_undo_snapshot(*session, "Nudge", 5);
    paint(*session, 2);
    EXPECT_EQ(session->history.undo_states.size(), 1u);
    EXPECT_EQ(session->revision, 2) << "marked modified both times";

    window.push_undo_snapshot(*session, "Nudge", 6);
    EXPECT_EQ(session->history.undo_states.size(), 2u);
    window.undo();
    window.push_undo_snapshot(*session, "Nudge", 6);
    EXPECT_EQ(session->history.undo_states.size(), 2u) << "the undo cleared the key, so a new state";
    EXPECT_TRUE(session->history.redo_states.empty());
    window.push_undo_snapshot(*session, "Zero", 0);
    window.push_undo_snapshot(*session, "Zero", 0);
    EXPECT_EQ(session->history.undo_states.size(), 4u) << "key 0 never merges";
}

// The last argument allows merging. The count runs 1, 1 for the two Marquee changes, 2 for
// Deselect, 3 for Brush and 4 for the next Marquee, which cannot join across the Brush state.
TEST_F(WindowHistory, MergeableSelectionChangesFormOneStepAndDoNotModify) {
    window.push_selection_history(*session, "Marquee", SelectionSnapshot(), true);
    window.push_selection_history(*session, "Marquee", SelectionSnapshot(QRegion(0, 0, 2, 2)), true);
    EXPECT_EQ(session->history.undo_states.size(), 1u);
    EXPECT_FALSE(window.session_is_modified(*session));
    window.push_selection_history(*session, "Deselect", SelectionSnapshot(), false);
    EXPECT_EQ(session->history.undo_states.size(), 2u);
    window.push_undo_snapshot("Brush");
    window.push_selection_history(*session, "Marquee", SelectionSnapshot(), true);
    EXPECT_EQ(session->history.undo_states.size(), 4u) << "another state started a new selection step";
}

TEST_F(WindowHistory, AFinishedStrokeShrinksItsSnapshotToAPatch) {
    window.push_undo_snapshot(*session, "Brush", 0);
    PaintStrokeHistoryEvent event;
    event.layer_id = kLayer;
    // The event with its default phase opens the stroke and has to be sent before the pixels
    // change; the one with phase 1 closes it and brings the dirty rectangle.
    window.handle_paint_stroke_history_event(session->canvas, event);
    paint(*session, 120);
    event.phase = 1;
    // The rectangle covers x and y from 3 to 5 and so contains the painted pixel (4, 4), which the
    // patch needs in order to restore it.
    event.dirty_rect = QRect(3, 3, 3, 3);
    window.handle_paint_stroke_history_event(session->canvas, event);
    ASSERT_TRUE(session->history.undo_states.back().stroke_patch.has_value());

    // With the snapshot reduced to a patch, undo and redo must still give both values, 0 and 120.
    window.undo();
    EXPECT_EQ(red(*session), 0);
    window.redo();
    EXPECT_EQ(red(*session), 120);
}

// This is a plain TEST because the fixture would add a session. Asking for the document or pushing
// without a session throws, while undo and redo do nothing and leave the bare window title.
TEST(WindowHistoryWithoutDocuments, TheOneArgumentPushNeedsAnActiveSession) {
    ScopedWindowFolders folders;
    MainWindow window;
    try {
        window.push_undo_snapshot("Brush");
        FAIL() << "expected std::logic_error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "No active document session");
    }
    EXPECT_THROW(static_cast<void>(window.document()), std::logic_error);
    window.undo();
    window.redo();
    EXPECT_EQ(window.windowTitle(), "Velmor");
}

}  // namespace
}  // namespace velmor::ui
