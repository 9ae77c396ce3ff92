// The canvas's event entry and filter: modifier keys update only the visible
// canvas, the swap status names the partner tool, shortcut keys are claimed
// only when the canvas needs them, and the device-pixel-ratio watch fires on
// real changes only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/device_pixel_ratio_watch.h"

namespace velmor::ui {
namespace {

// sendEvent delivers before it returns and does not take ownership, so the event can live on the
// stack.
void send_key(QObject* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool repeat = false) {
    QKeyEvent event(type, key, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &event);
}

TEST(CanvasEventRouting, SwapKeyNamesThePartnerOnTheVisibleCanvasOnly) {
    Document document(16, 16, PixelFormat::rgba8());
    CanvasWidget shown;
    CanvasWidget hidden;
    QStringList shown_status;
    QStringList hidden_status;
    // Both canvases get the same document and tool, so visibility is the one difference that can
    // explain their different status lists.
    for (auto* canvas : {&shown, &hidden}) {
        canvas->set_document(&document);
        canvas->set_tool(CanvasTool::Dodge);
    }
    shown.set_status_callback([&](const QString& text) { shown_status << text; });
    hidden.set_status_callback([&](const QString& text) { hidden_status << text; });
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));

    // The swap key is looked up, not fixed, so the test follows whatever binding the tool has. The
    // expected key name is derived from the same lookup.
    const Qt::Key swap = tool_modifier_key(ToolModifierRole::ToningSwap, CanvasTool::Dodge);
    const Qt::KeyboardModifier swap_modifier = tool_modifier(ToolModifierRole::ToningSwap, CanvasTool::Dodge);
    QWidget elsewhere;  // the filter sees keys sent anywhere in the application
    send_key(&elsewhere, QEvent::KeyPress, swap, Qt::NoModifier);
    send_key(&elsewhere, QEvent::KeyPress, swap, swap_modifier, true);  // auto-repeat: nothing
    // The release puts the tool's own name back in the status. With the repeat ignored, three
    // events give two messages.
    send_key(&elsewhere, QEvent::KeyRelease, swap, swap_modifier);
    const QString key_name = swap == Qt::Key_Alt ? QStringLiteral("Alt") : QStringLiteral("Ctrl");
    EXPECT_EQ(shown_status, (QStringList{QStringLiteral("Burn while %1 is held").arg(key_name), QStringLiteral("Dodge")}));
    EXPECT_TRUE(hidden_status.isEmpty());

    // Sponge has no partner.
    shown_status.clear();
    // The list is cleared before the tool change, so the check below also requires that set_tool
    // itself reports nothing.
    shown.set_tool(CanvasTool::Sponge);
    send_key(&elsewhere, QEvent::KeyPress, swap, Qt::NoModifier);
    EXPECT_TRUE(shown_status.isEmpty());
}

TEST(CanvasEventRouting, ShortcutOverrideIsClaimedOnlyWhenNeeded) {
    CanvasWidget canvas;
    const auto claimed = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::ShortcutOverride, key, modifiers);
        // The event starts out unaccepted, so an accepted flag afterwards can only come from its
        // delivery.
        event.ignore();
        QApplication::sendEvent(&canvas, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(claimed(Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_FALSE(claimed(Qt::Key_Z, Qt::ControlModifier));
    bool inside = false;
    canvas.wait_for_processing_operation(
        [&] {
            // Ctrl+Z was refused just above and is claimed here, so the wait makes the difference.
            // If the operation never ran, the flag would stay false and the test would fail.
            inside = claimed(Qt::Key_Z, Qt::ControlModifier) && claimed(Qt::Key_Backspace, Qt::ShiftModifier);
            return true;
        },
        false);
    EXPECT_TRUE(inside);  // every key while a processing wait runs
}

TEST(CanvasEventRouting, ResizeBeforeTheFirstViewChangeDoesNotRecentre) {
    Document document(100, 100, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    int notices = 0;
    // The callback is set after the window is exposed, so notices from showing it are not counted.
    canvas.set_view_changed_callback([&] { ++notices; });
    const QPointF pan = canvas.pan();
    canvas.resize(canvas.size() + QSize(200, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.pan(), pan);
    EXPECT_EQ(notices, 0);
    // After a view change the resize keeps the centred document centred, and tells.
    canvas.center_document_in_view();
    const QPointF centred = canvas.pan();
    canvas.resize(canvas.size() + QSize(40, 20));
    QCoreApplication::processEvents();
    // The centre moves by half of the growth: 40 by 20 more widget pixels shift the pan by 20 and
    // 10. The two notices are one for the centring and one for this resize.
    EXPECT_EQ(canvas.pan(), centred + QPointF(20, 10));
    EXPECT_EQ(notices, 2);
}

// Counts the update requests that reach the window after the application's filters.
class UpdateRequestCounter : public QObject {
public:
    // Returning false lets each event travel on, so counting does not change the delivery it
    // measures.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && watched == target) {
            ++count;
        }
        return false;
    }
    QObject* target = nullptr;
    int count = 0;
};

TEST(CanvasEventRouting, FrameUpdateRequestsAreNeverSwallowed) {
    CanvasWidget canvas;
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QWindow* frame = canvas.windowHandle();
    ASSERT_NE(frame, nullptr);
    UpdateRequestCounter counter;
    counter.target = frame;
    // If an application-wide filter returned true for the request, this filter would not be called
    // and the count would stay behind.
    frame->installEventFilter(&counter);  // runs after the application-wide filters

    canvas.request_navigation_frame();
    EXPECT_TRUE(canvas.navigation_frame_requested());
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(frame, &request);
    // No animation runs: the frame pointer is let go, and the request reached the window.
    EXPECT_FALSE(canvas.navigation_frame_requested());
    EXPECT_EQ(counter.count, 1);
    // A second request, sent with no navigation frame pending, must pass through as well.
    QCoreApplication::sendEvent(frame, &request);
    EXPECT_EQ(counter.count, 2);
    frame->removeEventFilter(&counter);
}

TEST(CanvasEventRouting, ABorrowedPressGoesToTheReadingDialogAndEndsItsGrab) {
    Document document(40, 40, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.resize(300, 300);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    canvas.set_zoom(2.0);
    std::vector<std::pair<std::uint32_t, QPoint>> seen;
    canvas.set_transient_read_interaction(
        [&](const CanvasReadGesture& gesture) { seen.emplace_back(gesture.phase, gesture.document_position); },
        QCursor(Qt::CrossCursor));
    // At zoom 2 a document pixel covers two widget pixels each way, so the extra (1, 1) keeps the
    // point within pixel (7, 9) and off its edge.
    const QPoint inside = canvas.widget_position(QPoint(7, 9)) + QPoint(1, 1);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(QWidget::mouseGrabber(), &canvas);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Outside the document a press is taken but nothing is reported.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.widget_position(QPoint(-5, 3)));
    // Two entries, phase 0 for the press and phase 2 for the release, also prove that the click
    // outside added none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(std::uint32_t{0}, QPoint(7, 9)));
    EXPECT_EQ(seen[1], std::make_pair(std::uint32_t{2}, QPoint(7, 9)));
}

TEST(DevicePixelRatioWatch, RunsItsActionOnlyWhenTheRatioChanges) {
    double ratio = 1.0;
    int changes = 0;
    // The ratio is read through a function, so the test can change it without a real screen doing
    // so. Both lambdas refer to locals declared before the watch, which therefore outlive it.
    DevicePixelRatioWatch watch([&] { return ratio; }, [&] { ++changes; });
    QWindow window;
    // This creates the platform window without showing it.
    window.create();
    watch.attach(&window);
    EXPECT_EQ(changes, 0);
    emit window.screenChanged(window.screen());
    EXPECT_EQ(changes, 0);  // same ratio
    ratio = 2.0;
    emit window.screenChanged(window.screen());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(watch.last_ratio(), 2.0);
    ratio = 1.5;
    ASSERT_NE(window.screen(), nullptr);
    // The ratio was set to 1.5 beforehand, so the check behind the screen's signal finds a
    // difference from the last 2.0. The 120 passed along is a dots-per-inch figure, not the ratio.
    emit window.screen()->logicalDotsPerInchChanged(120.0);
    EXPECT_EQ(changes, 2);
    watch.attach(nullptr);
    ratio = 3.0;
    emit window.screenChanged(window.screen());
    EXPECT_EQ(changes, 2);  // the window is no longer followed
    // A direct check still works with no window attached: it finds 3.0 against the last 1.5, runs
    // the action and returns true.
    EXPECT_TRUE(watch.check());
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace velmor::ui
