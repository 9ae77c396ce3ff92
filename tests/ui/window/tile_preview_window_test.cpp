// View > Seamless Tile Preview on the real window: the entry opens the window
// on the active document, the seam button shifts the document as the Image
// command does, refreshes follow the document size rules, the view zooms and
// pans as the pointer asks, and closing unchecks the entry and keeps the size.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/shell/preferences.h"
#include "ui/window/tile_preview_window.h"

namespace velmor::ui {
namespace {

// Drives the preview through the real main window: each test builds a harness, adds documents,
// opens the preview through its menu entry and finds the preview's widgets by object name. Most
// tests then change the document or the active session and call tick() by hand, so a refresh
// happens at a known point rather than when a timer fires. Results are read from the widget's
// source image, its dynamic properties, the status label and, for the outline, a grab of the
// painted view. The two-colour document makes a roll or a hidden layer visible in a single pixel.
constexpr char kSeamKey[] = "velmor.tile.seamOffset";

// Layer 1 fills the canvas with red and layer 2 covers the left w / 2 columns with blue. For 40 x
// 20, pixel (0, 0) is blue and (39, 0) is red; hiding layers()[1] turns (0, 0) red.
Document two_colours(int w, int h) {
    Document document(w, h, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(w, h, 200, 10, 10)));
    document.add_layer(test::placed_layer(2, test::solid_rgba8(w / 2, h, 10, 10, 200)));
    return document;
}

// Borrowed pointers into the preview's widget tree; they are of no use once that window has been
// closed and deleted.
struct Preview {
    TilePreviewWindow* window = nullptr;
    TileViewWidget* view = nullptr;
    QLabel* status = nullptr;
    QPushButton* seam = nullptr;
    QComboBox* zoom = nullptr;

    [[nodiscard]] QString status_text() const { return status->text(); }
};

// Triggering the entry toggles it, so call this only while the preview is closed; with it open,
// the trigger would close it. When no window appears, the failure is recorded and all pointers
// stay null, which is why callers assert on window before going on.
Preview open_preview(test::WindowHarness& harness) {
    harness.trigger(QStringLiteral("view.tile_preview"));
    Preview preview;
    preview.window = tile_preview_window(harness.window());
    if (preview.window == nullptr) {
        ADD_FAILURE() << "no preview window";
        return preview;
    }
    // Found by name as a plain QWidget and then cast, so a widget of another type gives null and
    // fails the expectation below.
    preview.view =
        dynamic_cast<TileViewWidget*>(preview.window->findChild<QWidget*>(QStringLiteral("tilePreviewView")));
    preview.status = preview.window->findChild<QLabel*>(QStringLiteral("tilePreviewStatusLabel"));
    preview.seam = preview.window->findChild<QPushButton*>(QStringLiteral("tilePreviewSeamButton"));
    preview.zoom = preview.window->findChild<QComboBox*>(QStringLiteral("tilePreviewZoomCombo"));
    EXPECT_NE(preview.view, nullptr);
    EXPECT_NE(preview.status, nullptr);
    EXPECT_NE(preview.seam, nullptr);
    EXPECT_NE(preview.zoom, nullptr);
    return preview;
}

// Runs pending deleteLater() deletions for all receivers at once, since the test body does not
// return to an event loop that would do it.
void drop_closed_windows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Reads the image held by the view in document coordinates, so zoom, pan and outline have no
// effect on the result.
QRgb view_pixel(const Preview& preview, int x, int y) { return preview.view->image.pixel(x, y); }

TEST(TilePreviewWindow, OpensFromTheViewMenuAndShiftsSeamsLikeTheImageCommand) {
    test::WindowHarness harness;
    harness.add_document(two_colours(40, 20));
    QAction* entry = harness.window().registered_action(QStringLiteral("view.tile_preview"));
    ASSERT_NE(entry, nullptr);
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(preview.window->isVisible());
    EXPECT_EQ(preview.status_text().toStdString(), "40 x 20, live");
    EXPECT_EQ(preview.view->image.size(), QSize(40, 20));
    EXPECT_EQ(view_pixel(preview, 0, 0), qRgb(10, 10, 200));
    EXPECT_EQ(view_pixel(preview, 39, 0), qRgb(200, 10, 10));
    EXPECT_EQ(preview.seam->text().toStdString(), "Shift Seams to Center");
    ASSERT_TRUE(preview.seam->isEnabled());

    QTest::mouseClick(preview.seam, Qt::LeftButton);
    const Document& shifted = harness.window().document();
    // Half of 40 x 20 gives the offset "20,10". A missing key makes at() throw, which also fails
    // the test.
    EXPECT_EQ(shifted.metadata().text_entries.at(kSeamKey), "20,10");
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Shift seams"));
    EXPECT_EQ(preview.seam->text().toStdString(), "Shift Seams Back");
    // Rolled by half: the blue half now starts in the middle.
    EXPECT_EQ(view_pixel(preview, 0, 0), qRgb(200, 10, 10));
    EXPECT_EQ(view_pixel(preview, 20, 0), qRgb(10, 10, 200));

    // Undo must bring back both the pixels and the button text; the explicit tick picks the change
    // up without waiting for the timer.
    harness.window().undo();
    preview.window->tick();
    EXPECT_EQ(preview.seam->text().toStdString(), "Shift Seams to Center");
    EXPECT_EQ(view_pixel(preview, 0, 0), qRgb(10, 10, 200));

    // The chrome's close unchecks the entry and the next use makes a new window.
    preview.window->resize(500, 520);
    auto* close = preview.window->findChild<QAbstractButton*>(QStringLiteral("dialogChromeCloseButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip().toStdString(), "Close");
    close->click();
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(tile_preview_window(harness.window()), nullptr);
    // 500 x 520 differs from the 420 x 460 default, so finding it again in the reopened window
    // shows that the size was stored and read back.
    EXPECT_EQ(harness.setting(QStringLiteral("ui/tilePreviewWindowSize")).toSize(), QSize(500, 520));
    drop_closed_windows();
    Preview again = open_preview(harness);
    ASSERT_NE(again.window, nullptr);
    EXPECT_EQ(again.window->size(), QSize(500, 520));
    // The entry is checked here, so triggering it again closes the preview.
    entry->trigger();
    EXPECT_EQ(tile_preview_window(harness.window()), nullptr);
}

// How soon a change shows, by document size: every tick up to 1,000,000
// pixels, once an interval passes without change up to 4096 x 4096, and only
// on request above.
TEST(TilePreviewWindow, RefreshesByDocumentSize) {
    // first_tick and second_tick tell whether the hidden layer's change is visible after that many
    // ticks; the second stays true when the first tick already redrew.
    struct Case {
        int w, h;
        const char* status;
        bool first_tick, second_tick;
    };
    // Sizes sit on each limit and just past it: 1000 x 1000 is exactly 1,000,000 pixels and 1001 x
    // 1000 is 1,001,000, while 4097 x 4096 is one column over the upper limit.
    const Case cases[] = {
        {1000, 1000, "1000 x 1000, live", true, true},
        {1001, 1000, "1001 x 1000, live", false, true},
        {4096, 4096, "4096 x 4096, live", false, true},
        {4097, 4096, "Large document: use Refresh to update", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        test::WindowHarness harness;
        harness.add_document(two_colours(c.w, c.h));
        Preview preview = open_preview(harness);
        ASSERT_NE(preview.window, nullptr);
        EXPECT_EQ(preview.status_text().toStdString(), c.status);
        // Opening draws even the largest document. Starting from blue matters, because red below
        // then proves a redraw.
        ASSERT_EQ(view_pixel(preview, 0, 0), qRgb(10, 10, 200));
        harness.window().document().layers()[1].set_visible(false);
        preview.window->tick();
        EXPECT_EQ(view_pixel(preview, 0, 0) == qRgb(200, 10, 10), c.first_tick);
        // Nothing changed since the previous tick, so the middle sizes redraw now.
        preview.window->tick();
        EXPECT_EQ(view_pixel(preview, 0, 0) == qRgb(200, 10, 10), c.second_tick);
        // An explicit refresh shows the change at every size, including the one that ignores both
        // ticks.
        QTest::mouseClick(preview.window->findChild<QPushButton*>(QStringLiteral("tilePreviewRefreshButton")),
                          Qt::LeftButton);
        EXPECT_EQ(view_pixel(preview, 0, 0), qRgb(200, 10, 10));
    }
}

// The window's own 150 ms check redraws a changed small document; showing redraws at once.
TEST(TilePreviewWindow, TheTimerRedrawsAChangedDocument) {
    test::WindowHarness harness;
    harness.add_document(two_colours(40, 20));
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    ASSERT_EQ(view_pixel(preview, 0, 0), qRgb(10, 10, 200));
    harness.window().document().layers()[1].set_visible(false);
    // The macro keeps processing events while it waits, which lets the timer fire; 5000 ms leaves
    // ample room for slow machines.
    QTRY_COMPARE_WITH_TIMEOUT(view_pixel(preview, 0, 0), qRgb(200, 10, 10), 5000);
    // Showing again redraws at once, before any check runs.
    preview.window->hide();
    harness.window().document().layers()[1].set_visible(true);
    preview.window->show();
    // A plain comparison with no event processing, so the redraw has to come from show() itself.
    EXPECT_EQ(view_pixel(preview, 0, 0), qRgb(10, 10, 200));
}

TEST(TilePreviewWindow, FollowsAnotherDocumentAndShowsNoDocumentAfterTheLastCloses) {
    test::WindowHarness harness;
    DocumentSession& big = harness.add_document(two_colours(4097, 4096), QStringLiteral("big"));
    // The id is kept so the session can be looked up again after another document is added,
    // without relying on the earlier reference.
    const std::int64_t big_id = big.id;
    harness.add_document(two_colours(30, 10), QStringLiteral("small"));
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    EXPECT_EQ(preview.status_text().toStdString(), "30 x 10, live");
    harness.window().activate_document_session(*harness.window().session_with_id(big_id));
    preview.window->tick();
    // Switching documents redraws on the next tick even above the size limit, where a mere layer
    // change would wait for Refresh.
    EXPECT_EQ(preview.view->image.size(), QSize(4097, 4096));
    while (harness.window().has_active_document()) {
        harness.window().close_document_session(harness.window().session(), MainWindow::CloseConfirmation::confirmed);
    }
    preview.window->tick();
    EXPECT_EQ(preview.status_text().toStdString(), "No document");
    EXPECT_TRUE(preview.view->image.isNull());
    EXPECT_FALSE(preview.seam->isEnabled());
    EXPECT_EQ(preview.seam->text().toStdString(), "Shift Seams to Center");
}

// Sends one wheel notch (120 units of angle delta) at the view's centre, delivered synchronously.
void wheel(QWidget* view, bool in) {
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, in ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
}

// 0 stands for fit. A missing property would also read as 0, so the later non-zero checks matter.
int zoom_of(const Preview& preview) { return preview.view->property("zoomPercent").toInt(); }
QPoint pan_of(const Preview& preview) { return preview.view->property("panOffset").toPoint(); }

TEST(TilePreviewWindow, WheelComboDragAndDoubleClickDriveTheView) {
    test::WindowHarness harness;
    harness.add_document(two_colours(100, 100));
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    // The pan and pixel numbers below depend on a view of exactly 300 x 300; processing events
    // lets the layout settle first.
    preview.view->setFixedSize(300, 300);
    QApplication::processEvents();
    ASSERT_EQ(preview.view->size(), QSize(300, 300));
    EXPECT_EQ(zoom_of(preview), 0);
    EXPECT_EQ(pan_of(preview), QPoint(0, 0));

    wheel(preview.view, true);  // Fit is 100% here
    EXPECT_EQ(zoom_of(preview), 125);
    // 125 is not a combo entry, so the selection is cleared and the placeholder carries the value.
    EXPECT_EQ(preview.zoom->currentIndex(), -1);
    EXPECT_EQ(preview.zoom->placeholderText().toStdString(), "125%");
    preview.zoom->setCurrentIndex(preview.zoom->findData(100));
    wheel(preview.view, false);
    // One notch is a factor of 1.25: 100 / 1.25 = 80.
    EXPECT_EQ(zoom_of(preview), 80);
    // More notches than needed in each direction, so the zoom stops at its limits of 13 and 1600.
    for (int i = 0; i < 30; ++i) {
        wheel(preview.view, false);
    }
    EXPECT_EQ(zoom_of(preview), 13);
    for (int i = 0; i < 40; ++i) {
        wheel(preview.view, true);
    }
    EXPECT_EQ(zoom_of(preview), 1600);
    EXPECT_EQ(preview.zoom->currentIndex(), -1);
    EXPECT_EQ(preview.zoom->placeholderText().toStdString(), "1600%");

    // A right-button drag pans; the combo keeps the pan; a double-click recentres.
    const QPoint pan_before = pan_of(preview);
    QTest::mousePress(preview.view, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(preview.view, QPoint(130, 90));
    QTest::mouseRelease(preview.view, Qt::RightButton, Qt::NoModifier, QPoint(130, 90));
    EXPECT_EQ(pan_of(preview), pan_before + QPoint(30, -10));
    preview.zoom->setCurrentIndex(preview.zoom->findData(200));
    EXPECT_EQ(zoom_of(preview), 200);
    EXPECT_EQ(pan_of(preview), pan_before + QPoint(30, -10));
    QTest::mouseDClick(preview.view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(pan_of(preview), QPoint(0, 0));
    EXPECT_EQ(zoom_of(preview), 200);

    // The centre tile at 100% in a 300 view with no pan starts at 100 and is outlined.
    preview.zoom->setCurrentIndex(preview.zoom->findData(100));
    // Tiles are 100 wide, so the centre one spans 100 to 199 and its left neighbour 0 to 99.
    // Column 99 is the neighbour's red right edge, column 100 would be blue without the outline,
    // and column 101 is blue again. The coordinates assume a device pixel ratio of 1.
    const QImage shown = preview.view->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(0, 0)).rgb(), qRgb(10, 10, 200));
    EXPECT_EQ(QColor(shown.pixel(99, 150)).rgb(), qRgb(200, 10, 10));
    EXPECT_NE(QColor(shown.pixel(100, 150)).rgb(), qRgb(10, 10, 200));  // the outline
    EXPECT_EQ(QColor(shown.pixel(101, 150)).rgb(), qRgb(10, 10, 200));
}

TEST(TilePreviewWindow, StoredSizeIsRaisedToTheMinimumOrIgnoredWithASideOfZero) {
    // A zero side discards the whole stored size, even though the height of 500 would be usable.
    for (const QSize stored : {QSize(100, 100), QSize(0, 500)}) {
        test::WindowHarness harness(
            [stored](QSettings& settings) { settings.setValue(QStringLiteral("ui/tilePreviewWindowSize"), stored); });
        harness.add_blank_document(20, 20);
        Preview preview = open_preview(harness);
        ASSERT_NE(preview.window, nullptr);
        if (stored.width() > 0) {
            EXPECT_EQ(preview.window->size(), stored.expandedTo(preview.window->minimumSizeHint()));
            // Guards the line above, which would also hold if the minimum were smaller than the
            // stored 100.
            EXPECT_GT(preview.window->width(), 100);
        } else {
            EXPECT_EQ(preview.window->size(), QSize(420, 460));
        }
    }
}

TEST(TilePreviewWindow, ClosingTheMainWindowClosesIt) {
    test::WindowHarness harness;
    harness.add_blank_document(20, 20);
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    // close() returns true only when the close was accepted; the main window object still exists
    // afterwards, so the lookup below is valid.
    EXPECT_TRUE(harness.window().close());
    EXPECT_EQ(tile_preview_window(harness.window()), nullptr);
}

}  // namespace
}  // namespace velmor::ui
