// Floating document windows in the real main window: the Window menu
// commands, where new windows go and how big they are, tiling and cascading,
// a tab torn off the strip and a floating window dragged back onto it, and
// undo, save and close from a floating window.

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/document_float_window.h"

namespace velmor::ui {
namespace {

// Counts docked documents; a floating one has left the tab widget.
[[nodiscard]] int tab_count(MainWindow& window) { return window.document_tabs()->count(); }

// The screen without the areas the desktop reserves, such as a task bar. Placement and size limits
// below are measured against it.
[[nodiscard]] QRect available_area(MainWindow& window) { return window.screen()->availableGeometry(); }

TEST(FloatingDocuments, TheWindowMenuFloatsDocksAndGathersThem) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& first = harness.add_blank_document(16, 16, QStringLiteral("First"));
    DocumentSession& second = harness.add_blank_document(16, 16, QStringLiteral("Second"));
    ASSERT_EQ(tab_count(window), 2);
    // With both documents in tabs there is nothing to dock or gather.
    EXPECT_FALSE(window.registered_action(QStringLiteral("window.dock_document"))->isEnabled());
    EXPECT_FALSE(window.registered_action(QStringLiteral("window.consolidate_all_to_tabs"))->isEnabled());

    harness.trigger(QStringLiteral("window.float_document"));
    ASSERT_NE(second.float_window, nullptr);
    // The index of the tab it left is remembered, so that docking can put it back in the same
    // place. Once docked the value is -1 again.
    EXPECT_EQ(second.docked_tab_index, 1);
    EXPECT_EQ(tab_count(window), 1);
    EXPECT_EQ(window.active_canvas(), second.canvas);
    // The canvas itself has moved: its top-level window is now the floating one, though it is
    // still the active canvas.
    EXPECT_EQ(second.canvas->window(), second.float_window);
    EXPECT_TRUE(second.float_window->isVisible());
    EXPECT_EQ(second.float_window->windowTitle(), session_display_title(second));
    EXPECT_EQ(second.float_window->objectName(), QStringLiteral("documentFloatWindow"));
    EXPECT_TRUE(window.any_document_floated());
    EXPECT_TRUE(window.registered_action(QStringLiteral("window.dock_document"))->isEnabled());
    EXPECT_FALSE(window.registered_action(QStringLiteral("window.float_document"))->isEnabled());
    // The window's shortcuts work while the floating window has the focus.
    EXPECT_TRUE(second.float_window->actions().contains(window.registered_action(QStringLiteral("edit.undo"))));

    harness.trigger(QStringLiteral("window.dock_document"));
    EXPECT_EQ(second.float_window, nullptr);
    EXPECT_EQ(second.docked_tab_index, -1);
    ASSERT_EQ(tab_count(window), 2);
    // Back at index 1, the place it had before it floated, and made the current tab.
    EXPECT_EQ(window.document_tabs()->widget(1), second.canvas);
    EXPECT_EQ(window.document_tabs()->currentWidget(), second.canvas);
    EXPECT_EQ(window.active_canvas(), second.canvas);

    harness.trigger(QStringLiteral("window.float_all"));
    EXPECT_NE(first.float_window, nullptr);
    EXPECT_NE(second.float_window, nullptr);
    EXPECT_EQ(tab_count(window), 0);
    // The first document floats as well, but the active one does not change.
    EXPECT_EQ(window.active_canvas(), second.canvas);
    // The pointer clears itself when the window is deleted, which lets the end of the test check
    // for that without touching a dead object.
    const QPointer<DocumentFloatWindow> gone(first.float_window);

    harness.trigger(QStringLiteral("window.consolidate_all_to_tabs"));
    EXPECT_FALSE(window.any_document_floated());
    ASSERT_EQ(tab_count(window), 2);
    // Each goes back to the index it had when it floated: the second left
    // index 0 after the first had gone, so it docks in front of it.
    EXPECT_EQ(window.document_tabs()->widget(0), second.canvas);
    EXPECT_EQ(window.document_tabs()->widget(1), first.canvas);
    EXPECT_EQ(window.active_canvas(), second.canvas);
    // The deletion may come a little after the docking, once events are processed, so the check
    // retries.
    QTRY_VERIFY(gone.isNull());
}

TEST(FloatingDocuments, NewWindowsStepDownFromTheWorkspaceCornerAndStayOnScreen) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (const char* title : {"A", "B", "C"}) {
        harness.add_blank_document(16, 16, QString::fromLatin1(title));
    }
    const QRect available = available_area(window);
    const QRect workspace = window.document_workspace_global();
    std::vector<DocumentSession*> sessions;
    for (const std::int64_t id : window.session_store().ids()) {
        sessions.push_back(window.session_with_id(id));
    }
    // The first window sits 24 pixels in from the workspace corner, and the next ones 32 pixels
    // further each: 24, 56, 88.
    const int offsets[] = {24, 56, 88};
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        // A canvas this small would make a tiny window, so the smallest opening size of 320 by 240
        // applies.
        sessions[i]->canvas->resize(40, 30);
        window.float_document_session(*sessions[i]);
        DocumentFloatWindow* floating = sessions[i]->float_window;
        ASSERT_NE(floating, nullptr);
        EXPECT_EQ(floating->size(), QSize(320, 240));
        const QPoint wanted = workspace.topLeft() + QPoint(offsets[i], offsets[i]);
        const QSize frame = floating->frameGeometry().size();
        // The wanted corner is pulled back until the frame fits. QRect::right() is left + width -
        // 1, so on an area 1000 wide from 0 a 320 wide frame can start at 679 at most and ends at
        // 998.
        const QPoint clamped(std::clamp(wanted.x(), available.left(), available.right() - frame.width()),
                             std::clamp(wanted.y(), available.top(), available.bottom() - frame.height()));
        EXPECT_EQ(floating->pos(), clamped) << i;
        EXPECT_TRUE(available.contains(floating->frameGeometry())) << i;
    }
    // Floating one that already floats only brings it to the front.
    window.float_document_session(*sessions[0]);
    // The sessions were floated in order, so the first one was not the active one before this
    // call.
    EXPECT_EQ(window.active_canvas(), sessions[0]->canvas);
    // The window has to keep its first place, 24 pixels in, and not take a further step as a newly
    // floated one would.
    EXPECT_EQ(sessions[0]->float_window->pos().x(),
              std::clamp(workspace.left() + 24, available.left(),
                         available.right() - sessions[0]->float_window->frameGeometry().width()));
}

TEST(FloatingDocuments, AHugeCanvasFloatsAtNinetyPercentOfTheScreen) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document(16, 16, QStringLiteral("Huge"));
    // Larger than the screen in both directions, so the canvas size cannot decide the size of the
    // window.
    session.canvas->resize(20000, 15000);
    window.float_document_session(session);
    ASSERT_NE(session.float_window, nullptr);
    const QRect available = available_area(window);
    // The limit applies to the window without its frame: an area of 1920 by 1040 gives 1728 by
    // 936. The next check makes sure that the frame around it still fits.
    EXPECT_EQ(session.float_window->size(), QSize(static_cast<int>(std::lround(available.width() * 0.9)),
                                                  static_cast<int>(std::lround(available.height() * 0.9))));
    EXPECT_TRUE(available.contains(session.float_window->frameGeometry()))
        << available.x() << "," << available.y() << " " << available.width() << "x" << available.height() << " / "
        << session.float_window->frameGeometry().x() << "," << session.float_window->frameGeometry().y() << " "
        << session.float_window->frameGeometry().width() << "x" << session.float_window->frameGeometry().height();
}

TEST(FloatingDocuments, TilingFiveWindowsMakesThreeColumnsAndTwoRows) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (int i = 0; i < 5; ++i) {
        harness.add_blank_document(16, 16, QStringLiteral("Doc %1").arg(i));
    }
    const QRect workspace = window.document_workspace_global();
    // Tiling first floats the documents that are still in tabs, which is why none is left
    // afterwards.
    harness.trigger(QStringLiteral("window.tile_windows"));
    EXPECT_EQ(tab_count(window), 0);
    // Whole-number division, so a workspace 1000 wide gives columns of 333 and leaves one pixel
    // over at the right.
    const int cell_width = workspace.width() / 3;
    const int cell_height = workspace.height() / 2;
    int i = 0;
    for (const std::int64_t id : window.session_store().ids()) {
        const DocumentFloatWindow* floating = window.session_with_id(id)->float_window;
        ASSERT_NE(floating, nullptr);
        // The window's own floor of 200 x 150 (with its decorations) stands above the tile minimum.
        const QSize decoration = floating->frameGeometry().size() - floating->size();
        // Windows fill the grid row by row. Number 4 lands in column 1 of row 1: in a 1000 by 800
        // workspace that is 333 to the right and 400 down. Where a cell is smaller than the
        // window's minimum the frame keeps the minimum, so neighbours may overlap.
        const QRect expected(workspace.left() + (i % 3) * cell_width, workspace.top() + (i / 3) * cell_height,
                             std::max(200 + decoration.width(), cell_width),
                             std::max(150 + decoration.height(), cell_height));
        EXPECT_EQ(floating->frameGeometry(), expected) << i;
        ++i;
    }
    // Shows that the loop really went through five sessions.
    EXPECT_EQ(i, 5);
}

TEST(FloatingDocuments, CascadingStepsThirtySixPixelsWithThreeFifthFrames) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (int i = 0; i < 3; ++i) {
        harness.add_blank_document(16, 16, QStringLiteral("Doc %1").arg(i));
    }
    harness.trigger(QStringLiteral("window.cascade_windows"));
    const QRect workspace = window.document_workspace_global();
    // Multiplying before dividing keeps the fraction: 3 * 1003 / 5 is 601, while dividing first
    // would give 600.
    const QSize frame((3 * workspace.width()) / 5, (3 * workspace.height()) / 5);
    int k = 0;
    for (const std::int64_t id : window.session_store().ids()) {
        const DocumentFloatWindow* floating = window.session_with_id(id)->float_window;
        ASSERT_NE(floating, nullptr);
        const QSize decoration = floating->frameGeometry().size() - floating->size();
        // The third window, with k at 2, starts 72 pixels right and down of the corner. expandedTo
        // takes the larger value in each direction, so the minimum size wins in a small workspace.
        EXPECT_EQ(floating->frameGeometry(), QRect(workspace.topLeft() + QPoint(36 * k, 36 * k),
                                                   frame.expandedTo(QSize(200, 150) + decoration)))
            << k;
        ++k;
    }
}

TEST(FloatingDocuments, CascadingInAThousandByEightHundredGivesSixHundredByFourEighty) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (int i = 0; i < 2; ++i) {
        harness.add_blank_document(16, 16, QStringLiteral("Doc %1").arg(i));
    }
    // The documents float first, so the resize below meets an empty tab area and the cascade only
    // has to arrange windows.
    window.float_all_documents();
    // The tab area itself is the workspace once it is at least 200 x 150.
    window.document_tabs()->resize(1000, 800);
    // The fixed numbers below hold only for this size, so the test stops if the resize did not
    // take.
    ASSERT_EQ(window.document_workspace_global().size(), QSize(1000, 800));
    window.cascade_float_windows();
    const QPoint corner = window.document_workspace_global().topLeft();
    int k = 0;
    for (const std::int64_t id : window.session_store().ids()) {
        const DocumentFloatWindow* floating = window.session_with_id(id)->float_window;
        // Three fifths of 1000 by 800 is 600 by 480. This is the outer size with the frame, so no
        // decoration is added.
        EXPECT_EQ(floating->frameGeometry(), QRect(corner + QPoint(36 * k, 36 * k), QSize(600, 480))) << k;
        ++k;
    }
}

TEST(FloatingDocuments, ATabDraggedOutOfTheStripFloatsUnderTheCursor) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(16, 16, QStringLiteral("Stays"));
    DocumentSession& torn = harness.add_blank_document(16, 16, QStringLiteral("Torn"));
    QTabBar* bar = window.document_tabs()->tabBar();
    // Tab 1 is the second document, the one to be torn off.
    const QPoint grip = bar->tabRect(1).center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
    // Within 24 pixels of the strip the tab only moves.
    QTest::mouseMove(bar, grip + QPoint(4, bar->height()));
    EXPECT_EQ(torn.float_window, nullptr);
    // Half a bar height plus 60 pixels below the strip, well past the limit, whatever the height
    // of the bar.
    const QPoint outside = grip + QPoint(10, bar->height() + 60);
    QTest::mouseMove(bar, outside);
    ASSERT_NE(torn.float_window, nullptr);
    EXPECT_EQ(tab_count(window), 1);
    const QPoint global = bar->mapToGlobal(outside);
    const QRect available = available_area(window);
    const int width = torn.float_window->width();
    // The cursor ends up a quarter of the way along the window and 12 pixels below its top. With a
    // width of 320 and the cursor at (500, 300) the window sits at (420, 288).
    EXPECT_EQ(torn.float_window->pos(), QPoint(global.x() - width / 4, global.y() - 12))
        << available.width() << "x" << available.height();
    EXPECT_EQ(window.active_canvas(), torn.canvas);
    // The bar took the press, so it gets the release too; otherwise the button would still count
    // as held after the test.
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, outside);
}

TEST(FloatingDocuments, AFloatingWindowDroppedOnTheStripDocksOnceTheDragHasRested) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(16, 16, QStringLiteral("Tab"));
    DocumentSession& session = harness.add_blank_document(16, 16, QStringLiteral("Floats"));
    window.float_document_session(session);
    DocumentFloatWindow* floating = session.float_window;
    ASSERT_NE(floating, nullptr);
    // The window has to be on screen before it is pressed and moved.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));

    const QRect zone = window.float_dock_zone_global();
    ASSERT_FALSE(zone.isEmpty());
    // The left button held on the floating window, as while dragging its title bar.
    QTest::mousePress(floating, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The rest of the test depends on the application seeing the button as held, so it stops here
    // if the press was not registered.
    ASSERT_TRUE(QGuiApplication::mouseButtons() & Qt::LeftButton);
    QCursor::setPos(zone.center());
    // Puts the pressed point (20, 20) under the cursor in the middle of the zone, as a real drag
    // would.
    floating->move(zone.center() - QPoint(20, 20));
    auto* highlight = window.document_tabs()->findChild<QWidget*>(QStringLiteral("floatDockHighlight"));
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(highlight->isVisible());
    // The highlight's geometry is relative to the tab widget, while the zone is in screen
    // coordinates, so the corner is mapped first.
    EXPECT_EQ(QRect(window.document_tabs()->mapToGlobal(highlight->geometry().topLeft()), highlight->size()), zone);
    // Still held after the dock delay: nothing docks.
    QTest::qWait(250);
    EXPECT_EQ(session.float_window, floating);
    // A last move of two pixels starts the rest period again. The release below uses (22, 20),
    // which is the same screen point.
    floating->move(zone.center() - QPoint(22, 20));
    QElapsedTimer since_last_move;
    since_last_move.start();
    QTest::mouseRelease(floating, Qt::LeftButton, Qt::NoModifier, QPoint(22, 20));
    QCursor::setPos(zone.center());
    // Docking follows some time after the release, so the test polls for it; 2000 ms only ends the
    // wait, and the real limits come next.
    QTRY_VERIFY_WITH_TIMEOUT(session.float_window == nullptr, 2000);
    // Docking straight on the release would fail here. The upper limit catches a delay that a user
    // would notice as a hang.
    EXPECT_GE(since_last_move.elapsed(), 140);
    EXPECT_LT(since_last_move.elapsed(), 1000);
    EXPECT_EQ(tab_count(window), 2);
    // The highlight has to go away once the window is docked.
    EXPECT_FALSE(highlight->isVisible());
}

TEST(FloatingDocuments, AFloatingWindowReleasedAwayFromTheStripStaysAfloat) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document(16, 16, QStringLiteral("Floats"));
    window.float_document_session(session);
    DocumentFloatWindow* floating = session.float_window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    const QRect zone = window.float_dock_zone_global();
    // Straight below the zone, so the vertical distance alone keeps the window from docking.
    const QPoint away(zone.center().x(), zone.bottom() + 200);
    QTest::mousePress(floating, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCursor::setPos(away);
    floating->move(away);
    QTest::mouseRelease(floating, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // Waits longer than the 250 ms used in the docking test, so that a late docking would show.
    QTest::qWait(300);
    EXPECT_EQ(session.float_window, floating);
}

TEST(FloatingDocuments, UndoSaveAndCloseWorkFromAFloatingWindow) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const QString path = folder.filePath(QStringLiteral("floating.png"));
    // The session gets a file path from the start, which gives save_document() a target without a
    // file dialog.
    DocumentSession& session =
        harness.add_document(Document(24, 16, PixelFormat::rgba8()), QStringLiteral("floating.png"), path);
    window.float_document_session(session);
    ASSERT_NE(session.float_window, nullptr);
    const std::size_t layers = session.document.layers().size();

    // The commands belong to the main window but have to act on the floating document.
    harness.trigger(QStringLiteral("layer.new"));
    EXPECT_EQ(session.document.layers().size(), layers + 1);
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(session.document.layers().size(), layers);
    // Redo followed by undo leaves the document as it was at the start, so the file saved below
    // holds no extra layer.
    harness.trigger(QStringLiteral("edit.redo"));
    harness.trigger(QStringLiteral("edit.undo"));

    // Marks the document as changed explicitly, so that the save has a state to clear whatever
    // undo made of it.
    window.mark_session_modified(session);
    EXPECT_TRUE(window.save_document());
    EXPECT_FALSE(window.session_is_modified(session));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A PNG file starts with the byte 0x89 and the letters PNG. The escape ends before the P,
    // because that is not a hexadecimal digit.
    EXPECT_EQ(written.read(4), QByteArray("\x89PNG"));
    // Decodes the file as well, since the right first bytes alone do not make a whole image.
    EXPECT_EQ(QImage(path).size(), QSize(24, 16));

    // Kept to see the window being deleted. After the close the session is gone, so its reference
    // is not used again.
    const QPointer<DocumentFloatWindow> floating(session.float_window);
    // The document was just saved, so the window closes without a question, and its session goes
    // with it.
    EXPECT_TRUE(floating->close());
    EXPECT_TRUE(window.session_store().empty());
    EXPECT_EQ(window.active_canvas(), nullptr);
    QTRY_VERIFY(floating.isNull());
}

TEST(FloatingDocuments, AChangedFloatingDocumentAsksBeforeItsWindowCloses) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document(16, 16, QStringLiteral("Changed"));
    window.float_document_session(session);
    window.mark_session_modified(session);
    DocumentFloatWindow* floating = session.float_window;
    test::DialogAnswerer answerer;
    // Registered before close() is called, because the question is asked and answered inside that
    // call. Escape stands for cancelling.
    answerer.expect(QStringLiteral("saveChangesMessageBox"), [](QWidget& box) {
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    // A cancelled question refuses the close: the session, its window and the window's visibility
    // all have to stay as they were.
    EXPECT_FALSE(floating->close());
    EXPECT_EQ(answerer.answered().size(), 1U);
    EXPECT_EQ(window.session_store().size(), 1U);
    EXPECT_EQ(session.float_window, floating);
    EXPECT_TRUE(floating->isVisible());
}

TEST(FloatingDocuments, TheFloatingWindowsDocumentMenuDocksIt) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(16, 16, QStringLiteral("Tab"));
    DocumentSession& session = harness.add_blank_document(16, 16, QStringLiteral("Floats"));
    window.float_document_session(session);
    DocumentFloatWindow* floating = session.float_window;
    ASSERT_NE(floating, nullptr);
    test::DialogAnswerer answerer;
    // The menu is met like a dialog, by its object name, and answered while it is open.
    answerer.expect(QStringLiteral("documentFloatContextMenu"), [](QWidget& menu) {
        auto* dock = menu.findChild<QAction*>(QStringLiteral("documentTabDockAction"));
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock->text(), QStringLiteral("Dock to Tabs"));
        dock->trigger();
        // Triggering the action from code does not close the menu as a click on it would, so it is
        // closed by hand.
        static_cast<QMenu&>(menu).close();
    });
    // The menu position is given in screen coordinates.
    floating->show_document_menu(floating->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(answerer.all_answered());
    // Docking may finish only after the menu call has returned, so this retries instead of
    // checking once.
    QTRY_COMPARE(session.float_window, nullptr);
    EXPECT_EQ(tab_count(window), 2);
    EXPECT_EQ(window.active_canvas(), session.canvas);
}

}  // namespace
}  // namespace velmor::ui
