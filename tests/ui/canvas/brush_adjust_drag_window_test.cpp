// The brush adjust drag on the real main window: Alt with a right-button
// drag (or the pen's barrel button) resizes the brush sideways and softens it
// up and down; release keeps the values and notifies once, Escape restores
// them silently. Also the Brush's dab overlay at the pointer.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "support/tablet_events.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/platform_window_fixes.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Each pixel starts as opaque grey 128, so a colour read from a grab follows from the overlay
// colour and this one value.
Document mid_grey() {
    Document document(200, 200, PixelFormat::rgba8());
    document.add_pixel_layer("Grey", test::solid_rgba8(200, 200, 128, 128, 128));
    return document;
}

// Restores the platform answers a test replaced and the pointer the drags put back.
struct PlatformOverrides {
    QPoint pointer = QCursor::pos();
    // The hooks capture locals of a test body by reference, so they must not stay installed once
    // the test is over. An empty value replaces both of them here, and the pointer returns to
    // where it stood at construction. The fixture declares this member after the harness, so it is
    // destroyed while the harness still exists.
    ~PlatformOverrides() {
        (void)set_platform_can_move_pointer_for_tests({});
        (void)set_pointer_lock_factory_for_tests({});
        QCursor::setPos(pointer);
    }
};

// The drag hides the pointer while it runs.
bool dragging(const CanvasWidget& canvas) { return canvas.cursor().shape() == Qt::BlankCursor; }

class BrushAdjustDragWindow : public ::testing::Test {
protected:
    // Adds a fresh document at each call, so a loop over cases starts again at size 20 and
    // softness 50. The callback goes in after the setters, which keeps their changes out of the
    // count; notices_ itself is not reset here.
    CanvasWidget& open(double zoom, CanvasTool tool = CanvasTool::Brush) {
        session_ = &harness_.add_document(mid_grey());
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_tool(tool);
        canvas.set_brush_size(20);
        canvas.set_brush_softness(50);
        canvas.set_zoom(zoom);
        canvas.center_document_in_view();
        canvas.set_brush_settings_changed_callback([this] { ++notices_; });
        QCoreApplication::processEvents();
        return canvas;
    }

    // Sends one event straight to the canvas with Alt held. The first button argument is the one
    // that changed, the second the state afterwards: a move names no button but keeps the right
    // one held, and a release names the right one with none held. Pending events are processed
    // before the return, so callers can check the result at once.
    static void mouse(CanvasWidget& canvas, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), canvas.mapToGlobal(QPointF(at)), button, buttons, Qt::AltModifier);
        QCoreApplication::sendEvent(&canvas, &event);
        QCoreApplication::processEvents();
    }
    static void press(CanvasWidget& canvas, QPoint at) {
        mouse(canvas, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    }
    static void move(CanvasWidget& canvas, QPoint at) {
        mouse(canvas, QEvent::MouseMove, at, Qt::NoButton, Qt::RightButton);
    }
    static void release(CanvasWidget& canvas, QPoint at) {
        mouse(canvas, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
    PlatformOverrides overrides_;
    int notices_ = 0;
};

// At zoom 1 each widget pixel sideways adds 2 to the size: 20 + 10 * 2 = 40. At zoom 2 the same
// drag covers half as many document pixels: 20 + 10 = 30. Moving 25 pixels down takes 25 * 0.4 =
// 10 off the softness. The two long drags would reach 20 - 400 and 50 + 160, so they show the
// limits of 1 and 100.
TEST_F(BrushAdjustDragWindow, SidewaysResizesAtTheZoomAndDownHardens) {
    const struct {
        const char* name;
        double zoom;
        // False doubles the rate, 20 + 10 * 4 = 60, and leaves the pointer where the button was
        // released.
        bool can_move_pointer;
        QPoint drag;
        int size;
        int softness;
    } cases[] = {
        {"zoom 1", 1.0, true, {10, 0}, 40, 50},
        {"zoom 2", 2.0, true, {10, 0}, 30, 50},
        {"down 25", 1.0, true, {0, 25}, 20, 40},
        {"far left stops at 1", 1.0, true, {-200, 0}, 1, 50},
        {"up softens to 100 at most", 1.0, true, {0, -400}, 20, 100},
        {"unlocked doubles the rate", 1.0, false, {10, 0}, 60, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)set_platform_can_move_pointer_for_tests([&c] { return c.can_move_pointer; });
        CanvasWidget& canvas = open(c.zoom);
        // All cases share one fixture, so the count of the case before would carry over.
        notices_ = 0;
        const QPoint start = canvas.rect().center();
        press(canvas, start);
        ASSERT_EQ(canvas.cursor().shape(), Qt::BlankCursor);  // the drag runs
        move(canvas, start + c.drag);
        EXPECT_EQ(canvas.brush_size(), c.size);
        EXPECT_EQ(canvas.brush_softness(), c.softness);
        EXPECT_EQ(notices_, 0);
        release(canvas, start + c.drag);
        EXPECT_FALSE(dragging(canvas));
        EXPECT_EQ(canvas.brush_size(), c.size);
        EXPECT_EQ(canvas.brush_softness(), c.softness);
        EXPECT_EQ(notices_, 1);
        // A platform that can move the pointer puts it back at the press point.
        EXPECT_EQ(canvas.last_widget_position(), c.can_move_pointer ? start : start + c.drag);
    }
}

TEST_F(BrushAdjustDragWindow, EscapeRestoresWithoutANotice) {
    CanvasWidget& canvas = open(1.0);
    const QPoint start = canvas.rect().center();
    press(canvas, start);
    move(canvas, start + QPoint(30, 25));
    // Nothing sets the platform's answer in this test, so the drag may run at either rate; the
    // check asks for a change and not for an exact size.
    EXPECT_NE(canvas.brush_size(), 20);
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(dragging(canvas));
    EXPECT_EQ(canvas.brush_size(), 20);
    EXPECT_EQ(canvas.brush_softness(), 50);
    EXPECT_EQ(notices_, 0);
    // The button is still down after Escape, and its late release must not bring the dragged size
    // back.
    release(canvas, start);
    EXPECT_EQ(canvas.brush_size(), 20);
}

TEST_F(BrushAdjustDragWindow, ThePenBarrelButtonDragsUnlocked) {
    CanvasWidget& canvas = open(1.0);
    const test::TabletPen pen;
    const QPointF start(canvas.rect().center());
    // The barrel button arrives as the right button of a tablet event, so with Alt it makes the
    // same gesture as the mouse.
    pen.send(canvas, QEvent::TabletPress, start, {}, Qt::RightButton, Qt::RightButton, Qt::AltModifier);
    ASSERT_TRUE(dragging(canvas));
    pen.send(canvas, QEvent::TabletMove, start + QPointF(10, 0), {}, Qt::NoButton, Qt::RightButton, Qt::AltModifier);
    EXPECT_EQ(canvas.brush_size(), 60);  // the pen drags at the doubled rate
    pen.send(canvas, QEvent::TabletRelease, start + QPointF(10, 0), {}, Qt::RightButton, Qt::NoButton, Qt::AltModifier);
    EXPECT_FALSE(dragging(canvas));
    EXPECT_EQ(canvas.brush_size(), 60);
    EXPECT_EQ(notices_, 1);
    // The mouse takes over again: the pen's cursor override goes.
    QMouseEvent mouse_move(QEvent::MouseMove, start, canvas.mapToGlobal(start), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &mouse_move);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(BrushAdjustDragWindow, ALockedPointerDragsByRelativeMotion) {
    // The factory keeps the canvas's handlers here and returns a plain PointerLockSession, so the
    // test plays the platform: it decides when the lock holds and which motion is reported.
    PointerLockEvents lock_events;
    int locks = 0;
    (void)set_pointer_lock_factory_for_tests([&](QWidget&, QPoint, PointerLockEvents events) {
        ++locks;
        lock_events = std::move(events);
        return std::make_unique<PointerLockSession>();
    });
    CanvasWidget& canvas = open(1.0);
    const QPoint start = canvas.rect().center();
    press(canvas, start);
    // An assertion, because the calls below need the handlers that the factory stores.
    ASSERT_EQ(locks, 1);
    lock_events.on_locked();
    move(canvas, start + QPoint(300, 0));  // absolute moves wait while the lock reports motion
    EXPECT_EQ(canvas.brush_size(), 20);
    // Relative steps add up at the single rate: 4 + 6 = 10 pixels, and 20 + 10 * 2 = 40.
    lock_events.on_motion(QPointF(4.0, 0.0));
    lock_events.on_motion(QPointF(6.0, 0.0));
    EXPECT_EQ(canvas.brush_size(), 40);
    release(canvas, start + QPoint(300, 0));
    EXPECT_EQ(canvas.last_widget_position(), start);  // the locked pointer stayed at the press
}

TEST_F(BrushAdjustDragWindow, TheDabOverlayShowsTheDabInTheForegroundColour) {
    CanvasWidget& canvas = open(4.0);
    // With softness 0 the dab has no falloff, so the pixel under the pointer shows the plain brush
    // colour.
    canvas.set_brush_softness(0);
    canvas.set_primary_color(QColor(200, 30, 30));
    const QPoint at = canvas.widget_position(QPoint(100, 100)) + QPoint(2, 2);
    QMouseEvent hover(QEvent::MouseMove, QPointF(at), canvas.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &hover);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.grab().toImage().pixelColor(at), QColor(128, 128, 128)) << "off by default";
    canvas.set_brush_overlay_shown(true);
    EXPECT_EQ(canvas.grab().toImage().pixelColor(at), QColor(200, 30, 30));
    canvas.set_brush_overlay_opacity(50);
    const QColor half = canvas.grab().toImage().pixelColor(at);
    // Half opacity gives the mean of the overlay and the grey: (200 + 128) / 2 = 164 and (30 +
    // 128) / 2 = 79.
    EXPECT_NEAR(half.red(), 164, 2);
    EXPECT_NEAR(half.green(), 79, 2);
    // Outside the 20-pixel dab the document shows.
    EXPECT_EQ(canvas.grab().toImage().pixelColor(canvas.widget_position(QPoint(115, 100))), QColor(128, 128, 128));
    // The overlay stays switched on, so the grey that returns is due to the change of tool.
    canvas.set_tool(CanvasTool::Eraser);
    EXPECT_EQ(canvas.grab().toImage().pixelColor(at), QColor(128, 128, 128)) << "the Brush's only";
}

}  // namespace
}  // namespace velmor::ui
