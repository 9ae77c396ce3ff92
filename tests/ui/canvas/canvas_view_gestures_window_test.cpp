// The view gestures on the real main window's canvas: turning the view by
// script-like calls and by Rotate View drags, the zoom glide and its frames,
// wheel events and native pinches, the Zoom and Hand tools' clicks, marquee
// and scrubby drags, drag-edge auto-scroll and preview point handles; the
// status bar's zoom field after each.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <vector>

#include "core/model/document.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_edge_scroller.h"
#include "ui/canvas/wheel_classification.h"
#include "ui/session/document_session.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

// Drives a canvas inside a real main window with hand-built mouse, wheel, key and gesture events,
// and reads back its zoom, pan, rotation and status bar text. The fixture's helpers build each
// event at a widget position and deliver it synchronously, so an expectation can follow on the
// next line. Each fixture test starts from a blank 400 × 300 document at view zoom 1.0, centred
// and focused. The zoom glide's duration, driver and clock overrides and the wheel burst state are
// shared beyond one canvas, so they are put back after each test. One plain test checks the
// edge-scroll step function without a window.
struct ViewGesturesWindow : testing::Test {
    ViewGesturesWindow() : session(harness.add_blank_document(400, 300)), canvas(*session.canvas) {
        canvas.set_view_zoom(1.0);
        canvas.center_document_in_view();
        canvas.setFocus();
        // Wheel events from an earlier test could otherwise leave a burst open and change how this
        // test's first unphased event is classified.
        reset_wheel_burst_for_testing();
    }
    // The three overrides are static on CanvasWidget and outlive the canvas, so a test that sets
    // one would change the glides of later tests. Clearing them here also covers a test that an
    // ASSERT ends early.
    ~ViewGesturesWindow() override {
        CanvasWidget::set_zoom_animation_duration_for_testing(std::nullopt);
        CanvasWidget::set_zoom_animation_driver_for_testing(std::nullopt);
        CanvasWidget::set_zoom_animation_elapsed_for_testing(std::nullopt);
        reset_wheel_burst_for_testing();
    }

    // Takes a widget position and derives the global one from it, so both agree wherever the
    // window lies. As in Qt, button is the one that changed and buttons is the state after the
    // event: a left press is Left/Left, a drag move None/Left, a release Left/None.
    void send(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, p, canvas.mapToGlobal(p), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
    }
    // Reports the left button as held, so this is a drag step. A hover needs send() with no
    // buttons.
    void move(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m);
    }
    void release(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
    }
    void click(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        press(p, m);
        release(p, m);
    }
    // The angle comes first here, while QWheelEvent takes the pixel delta first; the call below
    // swaps them. Angles are in Qt's eighths of a degree, so 120 is one notch of an ordinary
    // wheel. The pointer is at the view's centre each time, which makes that the anchor of wheel
    // zooms.
    void wheel(QPoint angle, QPoint pixel, Qt::KeyboardModifiers m = Qt::NoModifier,
               Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        const QPointF p = centre();
        QWheelEvent event(p, canvas.mapToGlobal(p), pixel, angle, Qt::NoButton, m, phase, false);
        QApplication::sendEvent(&canvas, &event);
    }
    [[nodiscard]] QPointF centre() const { return canvas.view_content_rect().center(); }
    // A missing field gives an empty text, so the caller's comparison reports it instead of a null
    // pointer being followed.
    [[nodiscard]] QString zoom_field_text() {
        auto* field = harness.window().findChild<ZoomPercentEdit*>();
        return field != nullptr ? field->display_text() : QString();
    }
    void expect_zoom_field() {
        EXPECT_EQ(zoom_field_text(), ZoomPercentEdit::format_zoom_text(canvas.view_zoom()));
    }

    // Must stay the first member. Members are initialised in declaration order, and the session
    // reference comes from the harness and the canvas reference from the session; the harness is
    // also destroyed last, after the destructor body has run.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// Angles are brought into one turn by whole turns of 360: 370 − 360 = 10. The document point under
// the view's centre has to survive the turn, so it is read before and after.
TEST_F(ViewGesturesWindow, SetViewRotationNormalisesAndKeepsTheCentre) {
    const QPointF before = canvas.document_position_f(centre());
    canvas.set_view_rotation(370.0);
    EXPECT_DOUBLE_EQ(canvas.view_rotation(), 10.0);
    const QPointF after = canvas.document_position_f(centre());
    EXPECT_NEAR(after.x(), before.x(), 1e-6);
    EXPECT_NEAR(after.y(), before.y(), 1e-6);
    // −190 + 360 = 170, so a large negative angle comes out positive.
    canvas.set_view_rotation(-190.0);
    EXPECT_DOUBLE_EQ(canvas.view_rotation(), 170.0);
    // 540 − 360 = 180: the half turn is reported as +180, not −180.
    canvas.set_view_rotation(540.0);
    EXPECT_DOUBLE_EQ(canvas.view_rotation(), 180.0);
}

TEST_F(ViewGesturesWindow, RotateViewDragsWithAndWithoutShift) {
    canvas.set_tool(CanvasTool::RotateView);
    const QPointF c = centre();
    // Gives the point 100 pixels from the view's centre, far outside the small zone where a press
    // does not yet fix the start. Widget y grows downwards, so a growing angle runs clockwise on
    // the screen.
    const auto at_angle = [c](double degrees) {
        const double r = degrees * 3.141592653589793 / 180.0;
        return c + 100.0 * QPointF(std::cos(r), std::sin(r));
    };
    struct Case {
        double angle;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    // Shift snaps to multiples of 15 with halves away from zero: 22.4 / 15 is 1.49 and gives 15,
    // 22.5 / 15 is 1.5 and gives 30, and −22.5 gives −30. Without Shift the angle is taken as it
    // is.
    const Case cases[] = {{22.4, Qt::ShiftModifier, 15.0},
                          {22.5, Qt::ShiftModifier, 30.0},
                          {-22.5, Qt::ShiftModifier, -30.0},
                          {22.4, Qt::NoModifier, 22.4}};
    for (const Case& k : cases) {
        canvas.set_view_rotation(0.0);
        press(at_angle(0.0));
        EXPECT_TRUE(canvas.rotating_view());
        // The halfway move shows that snapping starts from the press and not from the last snapped
        // angle. For 22.4 the stop at 11.2 already snaps to 15; adding the other 11.2 to that
        // would give 26.2 and snap to 30 instead of 15.
        move(at_angle(k.angle / 2), k.modifiers);
        move(at_angle(k.angle), k.modifiers);
        release(at_angle(k.angle), k.modifiers);
        EXPECT_NEAR(canvas.view_rotation(), k.expected, 1e-6) << k.angle;
        EXPECT_FALSE(canvas.rotating_view());
    }
    // Escape cancels: the angle of the press comes back.
    canvas.set_view_rotation(5.0);
    press(at_angle(0.0));
    move(at_angle(40.0));
    // The drag adds to the angle the view had at the press: 5 + 40 = 45.
    EXPECT_NEAR(canvas.view_rotation(), 45.0, 1e-6);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &escape);
    EXPECT_DOUBLE_EQ(canvas.view_rotation(), 5.0);
    release(at_angle(40.0));
    // A press near the centre does not jump: the first move past 6 pixels fixes the start.
    canvas.set_view_rotation(0.0);
    press(c + QPointF(3, 0));
    // This point lies at 90 degrees from the centre and becomes the start, so the view stays at 0.
    // The next point lies at 180 degrees, and 180 − 90 = 90 is the turn expected there.
    move(c + QPointF(0, 50));
    EXPECT_DOUBLE_EQ(canvas.view_rotation(), 0.0);
    move(c + QPointF(-50, 0));
    EXPECT_NEAR(canvas.view_rotation(), 90.0, 1e-6);
    release(c + QPointF(-50, 0));
}

TEST_F(ViewGesturesWindow, TheTurnedViewIsPaintedWithUprightCheckers) {
    // Opaque red over the document's top-left quarter and blue under it; the
    // right half is clear and shows the checkerboard.
    PixelBuffer pixels(400, 300, PixelFormat::rgba8());
    // Fills columns 0 to 199 only. Each pixel has four bytes, hence x * 4; byte 0 is red, byte 2
    // blue and byte 3 alpha, so rows 0 to 149 become opaque red and the rest opaque blue.
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 200; ++x) {
            std::uint8_t* p = pixels.row(y).data() + x * 4;
            p[y < 150 ? 0 : 2] = 255;
            p[3] = 255;
        }
    }
    session.document.add_pixel_layer("red", std::move(pixels));
    // The layer went straight into the document, so the canvas has to be told before it is
    // rendered.
    canvas.document_changed();
    canvas.set_view_rotation(90.0);
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // Rendering into an image of the canvas's own size makes widget positions usable as pixel
    // positions in the frame below. The image starts uninitialised, so the colours read from it
    // come from this call.
    canvas.render(&frame);
    // The flatten turned a quarter clockwise: its top lies on the right, its left at the top.
    const QPoint red = canvas.widget_position_f(QPointF(100, 75)).toPoint();
    const QPoint blue = canvas.widget_position_f(QPointF(100, 225)).toPoint();
    const QPoint clear = canvas.widget_position_f(QPointF(300, 150)).toPoint();
    // At zoom 1 the red and blue points are 225 − 75 = 150 pixels apart, now horizontally, and the
    // clear point lies 300 − 100 = 200 pixels below the red one. The margin of 100 leaves room
    // while still ruling out the unturned layout, where red lies directly above blue.
    EXPECT_GT(red.x(), blue.x() + 100);
    EXPECT_EQ(red.y(), blue.y());
    EXPECT_LT(red.y(), clear.y() - 100);
    EXPECT_EQ(QColor(frame.pixel(red)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(frame.pixel(blue)), QColor(0, 0, 255));
    // Checker cells are 12 pixels and aligned to the screen: two points 12
    // pixels apart horizontally lie in cells of different shade, two 24
    // apart in the same.
    const QRgb a = frame.pixel(clear);
    const QRgb b = frame.pixel(clear + QPoint(12, 0));
    const QRgb d = frame.pixel(clear + QPoint(24, 0));
    // The shade changes one cell down as well, which tells a checkerboard from vertical stripes.
    const QRgb e = frame.pixel(clear + QPoint(0, 12));
    EXPECT_NE(a, b);
    EXPECT_EQ(a, d);
    EXPECT_NE(a, e);
}

TEST_F(ViewGesturesWindow, UprightOverlayScopesNestAndOnlyTheOutermostTurnsThePainter) {
    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    {
        // With the view unturned there is nothing to undo, so the scope does not even count
        // itself.
        const CanvasWidget::UprightOverlayScope unturned(canvas, &painter);
        EXPECT_EQ(canvas.upright_overlay_depth(), 0);
    }
    canvas.set_view_rotation(30.0);
    {
        const CanvasWidget::UprightOverlayScope outer(canvas, &painter);
        EXPECT_EQ(canvas.upright_overlay_depth(), 1);
        EXPECT_EQ(painter.transform(), canvas.upright_overlay_to_widget());
        // While a scope is open the view answers as if it were unturned, although its rotation is
        // still 30 degrees; overlay code can take its axis-aligned path.
        EXPECT_TRUE(canvas.view_axis_aligned());
        {
            const CanvasWidget::UprightOverlayScope inner(canvas, &painter);
            EXPECT_EQ(canvas.upright_overlay_depth(), 2);
            // The inner scope raises the depth but leaves the painter alone. Had it applied the
            // transform again, the painter would hold the product of two and differ from the
            // single one.
            EXPECT_EQ(painter.transform(), canvas.upright_overlay_to_widget());
        }
    }
    EXPECT_EQ(canvas.upright_overlay_depth(), 0);
    // Closing the scopes has to give the painter back as it was, or whatever is painted next would
    // be turned too.
    EXPECT_TRUE(painter.transform().isIdentity());
    // The upright frame's point maps back onto the turned view's point.
    const QPointF p(200, 150);
    // Both mappings are used here with no scope open, so they depend on the view's rotation and
    // not on the depth.
    const QPointF q = canvas.upright_overlay_point(p);
    const QPointF back = canvas.upright_overlay_to_widget().map(q);
    EXPECT_NEAR(back.x(), p.x(), 1e-9);
    EXPECT_NEAR(back.y(), p.y(), 1e-9);
}

TEST_F(ViewGesturesWindow, TheZoomGlideFollowsItsCurveAndHoldsTheAnchor) {
    // A duration has to be forced: the tests' platform otherwise has glides of 0 ms, and no
    // intermediate zoom could be seen.
    CanvasWidget::set_zoom_animation_duration_for_testing(120);
    canvas.set_zoom(1.0);
    const QPointF p = centre() + QPointF(40, 30);
    const QPointF anchor = canvas.document_position_f(p);
    canvas.zoom_at_widget_point_animated(p, 4.0);
    ASSERT_TRUE(canvas.zoom_animation_active());
    EXPECT_DOUBLE_EQ(canvas.zoom(), 1.0);  // nothing happens before the first frame
    canvas.step_zoom_animation_for_testing(0.5);
    // Half the time is eased to 1 − (1 − 0.5)³ = 0.875 of the way, and the zoom moves by powers
    // and not linearly: 4^0.875 = 3.364. A linear path would give 1 + 3 × 0.875 = 3.625.
    EXPECT_NEAR(canvas.zoom(), std::pow(4.0, 0.875), 1e-9);
    EXPECT_NEAR(canvas.zoom(), 3.364, 5e-4);
    QPointF held = canvas.document_position_f(p);
    EXPECT_NEAR(held.x(), anchor.x(), 1e-6);
    EXPECT_NEAR(held.y(), anchor.y(), 1e-6);
    expect_zoom_field();
    // A second step composes on the first one's target.
    canvas.zoom_at_widget_point_animated(p, 1.5);
    // 4.0 × 1.5 = 6.0, from the target of the glide under way. Composing on the zoom reached so
    // far would give 3.364 × 1.5 = 5.05, and quick steps would lose part of their effect.
    EXPECT_DOUBLE_EQ(canvas.zoom_animation_target_zoom(), 6.0);
    canvas.finish_zoom_animation();
    EXPECT_DOUBLE_EQ(canvas.zoom(), 6.0);
    held = canvas.document_position_f(p);
    EXPECT_NEAR(held.x(), anchor.x(), 1e-6);
    EXPECT_FALSE(canvas.zoom_animation_active());
    expect_zoom_field();
    // A change made by someone else ends the glide where it is.
    canvas.zoom_at_widget_point_animated(p, 0.5);
    canvas.step_zoom_animation_for_testing(0.2);
    const double mid = canvas.zoom();
    canvas.apply_touchpad_manipulation(QPointF(3, -2), 1.0, p);  // finishes first: a proper view change
    // 6.0 × 0.5 = 3.0 is the glide's target. The scale of 1.0 adds no zoom of its own, so the
    // value shows that the glide was completed before the pan.
    EXPECT_DOUBLE_EQ(canvas.zoom(), 3.0);
    canvas.zoom_at_widget_point_animated(p, 2.0);
    canvas.step_zoom_animation_for_testing(0.3);
    const double part = canvas.zoom();
    // Confirms that the glide is part way between 3.0 and its target 3.0 × 2.0 = 6.0, so that the
    // press below has something to finish.
    EXPECT_GT(part, 3.0);
    send(QEvent::MouseButtonPress, p, Qt::MiddleButton, Qt::MiddleButton);  // a press finishes the glide
    EXPECT_DOUBLE_EQ(canvas.zoom(), 6.0);
    send(QEvent::MouseButtonRelease, p, Qt::MiddleButton, Qt::NoButton);
    Q_UNUSED(mid);
}

TEST_F(ViewGesturesWindow, AGlideEndsWhenFramesComeLateAndAtOnceOffscreen) {
    CanvasWidget::set_zoom_animation_duration_for_testing(120);
    // Under this driver a glide asks the window for its frames, which the request flag below
    // shows. The test then plays the frames itself through advance_zoom_animation().
    CanvasWidget::set_zoom_animation_driver_for_testing(CanvasWidget::ZoomAnimationDriver::WindowUpdate);
    const QPointF p = centre();
    canvas.zoom_at_widget_point_animated(p, 2.0);
    ASSERT_TRUE(canvas.navigation_frame_requested());
    // The first frame never ends the glide, even late.
    CanvasWidget::set_zoom_animation_elapsed_for_testing(70);
    canvas.advance_zoom_animation();
    EXPECT_TRUE(canvas.zoom_animation_active());
    // 61 ms after the previous frame: more than half the duration.
    CanvasWidget::set_zoom_animation_elapsed_for_testing(100);
    canvas.advance_zoom_animation();
    EXPECT_TRUE(canvas.zoom_animation_active());  // 30 ms apart is in time
    CanvasWidget::set_zoom_animation_elapsed_for_testing(161);
    canvas.advance_zoom_animation();
    EXPECT_FALSE(canvas.zoom_animation_active());
    // The ended glide stands exactly on its target, 1.0 × 2.0, and not on the zoom of its last
    // frame.
    EXPECT_DOUBLE_EQ(canvas.zoom(), 2.0);
    // Without the override the platform is "offscreen": every glide is a jump.
    CanvasWidget::set_zoom_animation_duration_for_testing(std::nullopt);
    EXPECT_EQ(CanvasWidget::zoom_animation_duration_ms(), 0);
    canvas.zoom_at_widget_point_animated(p, 2.0);
    EXPECT_FALSE(canvas.zoom_animation_active());
    // 2.0 × 2.0 = 4.0 is reached within the call, with no frame played.
    EXPECT_DOUBLE_EQ(canvas.zoom(), 4.0);
}

TEST_F(ViewGesturesWindow, TouchpadManipulationPansOrZooms) {
    const QPointF anchor = centre() + QPointF(-20, 10);
    const QPointF pan = canvas.pan();
    canvas.apply_touchpad_manipulation(QPointF(3, -2), 1.0, anchor);
    EXPECT_EQ(canvas.pan(), pan + QPointF(3, -2));
    const QPointF d = canvas.document_position_f(anchor);
    // With a scale other than 1 the pan of (50, 50) is dropped: the point under the anchor stays,
    // whereas that pan would have moved it by 50 / 1.1, about 45 document pixels.
    canvas.apply_touchpad_manipulation(QPointF(50, 50), 1.1, anchor);
    EXPECT_NEAR(canvas.zoom(), 1.1, 1e-9);
    EXPECT_NEAR(canvas.document_position_f(anchor).x(), d.x(), 1e-6);
    const QPointF zoomed_pan = canvas.pan();
    // A scale of 0, or the infinite one below, cannot be used as a zoom factor and counts as no
    // zoom. The pan still applies, so the two calls add up to (2, 2).
    canvas.apply_touchpad_manipulation(QPointF(1, 1), 0.0, anchor);
    EXPECT_EQ(canvas.pan(), zoomed_pan + QPointF(1, 1));
    canvas.apply_touchpad_manipulation(QPointF(1, 1), std::numeric_limits<double>::infinity(), anchor);
    EXPECT_EQ(canvas.pan(), zoomed_pan + QPointF(2, 2));
    expect_zoom_field();
}

TEST_F(ViewGesturesWindow, WheelNotchesScrollOrZoom) {
    // Fixes the device, so these deltas are taken as wheel notches whatever burst the classifier
    // would otherwise see.
    canvas.set_scroll_device(ScrollDevicePreference::Wheel);
    canvas.set_wheel_zooms(false);
    canvas.set_view_zoom(4.0);  // the document is larger than the view: the pan limit stays away
    canvas.center_document_in_view();
    QPointF pan = canvas.pan();
    // One notch of 120 scrolls 60 pixels; a positive angle moves the document down. Shift sends
    // the same 60 pixels to the horizontal axis.
    wheel(QPoint(0, 120), QPoint());
    EXPECT_EQ(canvas.pan(), pan + QPointF(0, 60));
    pan = canvas.pan();
    wheel(QPoint(0, 120), QPoint(), Qt::ShiftModifier);
    EXPECT_EQ(canvas.pan(), pan + QPointF(60, 0));
    // With the wheel zooming: 1.1 per notch about the pointer; Shift still scrolls.
    canvas.set_wheel_zooms(true);
    const QPointF d = canvas.document_position_f(centre());
    wheel(QPoint(0, 120), QPoint());
    EXPECT_NEAR(canvas.zoom(), 4.4, 1e-9);
    EXPECT_NEAR(canvas.document_position_f(centre()).x(), d.x(), 1e-6);
    expect_zoom_field();
    // A notch back multiplies by 0.9, which is not the inverse of 1.1: 4.0 goes to 4.4 and then to
    // 3.96, not back to 4.0.
    wheel(QPoint(0, -120), QPoint());
    EXPECT_NEAR(canvas.zoom(), 4.4 * 0.9, 1e-9);
    pan = canvas.pan();
    wheel(QPoint(0, 120), QPoint(), Qt::ShiftModifier);
    EXPECT_EQ(canvas.pan(), pan + QPointF(60, 0));
    // Alt zooms whatever the wheel setting.
    canvas.set_wheel_zooms(false);
    canvas.set_view_zoom(2.0);
    wheel(QPoint(0, 120), QPoint(), Qt::AltModifier);
    EXPECT_NEAR(canvas.zoom(), 2.2, 1e-9);
}

TEST_F(ViewGesturesWindow, TrackpadScrollingPansAndZoomsWithAlt) {
    canvas.set_view_zoom(4.0);
    canvas.center_document_in_view();
    // Phase ScrollUpdate, angle (0, 7), pixel (0, 3): continuous.
    QWheelEvent probe(QPointF(), QPointF(), QPoint(0, 3), QPoint(0, 7), Qt::NoButton, Qt::NoModifier,
                      Qt::ScrollUpdate, false);
    EXPECT_TRUE(CanvasWidget::wheel_event_is_continuous_scroll(probe));
    // The factor is taken from the pixel delta 3 and not from the angle 7: 1.004³ is about
    // 1.01205, so the Alt scroll below takes 4.0 to about 4.048.
    EXPECT_DOUBLE_EQ(CanvasWidget::wheel_zoom_factor(probe), std::pow(1.004, 3));
    QPointF pan = canvas.pan();
    wheel(QPoint(0, 7), QPoint(0, 3), Qt::NoModifier, Qt::ScrollUpdate);
    EXPECT_EQ(canvas.pan(), pan + QPointF(0, 3));
    wheel(QPoint(0, 7), QPoint(0, 3), Qt::AltModifier, Qt::ScrollUpdate);
    EXPECT_NEAR(canvas.zoom(), 4.0 * std::pow(1.004, 3), 1e-9);
    // Momentum after a press is ignored until the next scroll begins.
    const double zoom = canvas.zoom();
    canvas.set_tool(CanvasTool::Hand);
    // A plain Hand click neither zooms nor pans, but its press cuts off the momentum of the scroll
    // before it.
    click(centre());
    pan = canvas.pan();
    wheel(QPoint(0, 7), QPoint(0, 3), Qt::NoModifier, Qt::ScrollMomentum);
    EXPECT_EQ(canvas.pan(), pan);
    // A new scroll lifts the block. Its own deltas are zero, so the 3 pixels found below come from
    // the momentum event alone.
    wheel(QPoint(0, 0), QPoint(0, 0), Qt::NoModifier, Qt::ScrollBegin);
    wheel(QPoint(0, 7), QPoint(0, 3), Qt::NoModifier, Qt::ScrollMomentum);
    EXPECT_EQ(canvas.pan(), pan + QPointF(0, 3));
    EXPECT_DOUBLE_EQ(canvas.zoom(), zoom);
    // An unphased fine delta under the automatic preference starts a trackpad burst: it pans.
    canvas.set_scroll_device(ScrollDevicePreference::Automatic);
    reset_wheel_burst_for_testing();
    pan = canvas.pan();
    // No phase and no pixel delta leave just the size of the angle to judge by. The 10 pixels show
    // that the trackpad path was taken: at the notch rate of 60 per 120, an angle of 12 would pan
    // by 6.
    wheel(QPoint(0, 12), QPoint());
    EXPECT_EQ(canvas.pan(), pan + QPointF(0, 10));
}

TEST_F(ViewGesturesWindow, APinchZoomsAboutItsPosition) {
    const QPointF p = centre() + QPointF(30, -20);
    const QPointF d = canvas.document_position_f(p);
    // The gesture's value is an increment, not a factor: 0.05 multiplies the zoom by 1 + 0.05 =
    // 1.05.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, p, p,
                              canvas.mapToGlobal(p), 0.05, QPointF());
    QApplication::sendEvent(&canvas, &pinch);
    EXPECT_TRUE(pinch.isAccepted());
    EXPECT_NEAR(canvas.zoom(), 1.05, 1e-9);
    EXPECT_NEAR(canvas.document_position_f(p).x(), d.x(), 1e-6);
    EXPECT_NEAR(canvas.document_position_f(p).y(), d.y(), 1e-6);
    expect_zoom_field();
    // Other gestures go on to Qt.
    QNativeGestureEvent rotate(Qt::RotateNativeGesture, QPointingDevice::primaryPointingDevice(), 2, p, p,
                               canvas.mapToGlobal(p), 10, QPointF());
    QApplication::sendEvent(&canvas, &rotate);
    EXPECT_NEAR(canvas.zoom(), 1.05, 1e-9);
}

TEST_F(ViewGesturesWindow, ZoomToolClicksFollowTheLadder) {
    canvas.set_tool(CanvasTool::Zoom);
    const QPointF p = centre();
    struct Case {
        double from;
        Qt::KeyboardModifiers modifiers;
        double to;
    };
    // A click goes to the next rung up, an Alt click to the next one down. 0.999 is close enough
    // to 1.0 to count as standing on that rung and goes on to 2.0, while 0.99 stops at 1.0 first.
    // At the limits 128 and 0.0001 a further click changes nothing.
    const Case cases[] = {{1.0, Qt::NoModifier, 2.0},   {0.99, Qt::NoModifier, 1.0},  {0.999, Qt::NoModifier, 2.0},
                          {128.0, Qt::NoModifier, 128.0}, {1.0, Qt::AltModifier, 2.0 / 3.0},
                          {0.0001, Qt::AltModifier, 0.0001}};
    for (const Case& c : cases) {
        canvas.set_view_zoom(c.from);
        canvas.center_document_in_view();
        click(p, c.modifiers);
        EXPECT_NEAR(canvas.view_zoom(), c.to, 1e-9) << c.from;
        expect_zoom_field();
    }
    // A click left of the document zooms about its left edge at the click's height.
    canvas.set_view_zoom(0.5);
    canvas.center_document_in_view();
    const QPointF outside(canvas.widget_position_f(QPointF(0, 0)).x() - 30, p.y());
    // Read before the click, because the zoom changes which document row lies at this height.
    const double y = canvas.document_position_f(outside).y();
    click(outside);
    EXPECT_NEAR(canvas.view_zoom(), 2.0 / 3.0, 1e-9);
    const QPointF edge = canvas.document_position_f(QPointF(outside.x() + 30, outside.y()));
    // outside.x() + 30 is where the left edge lay before the click. Finding it there again shows
    // that the edge was the anchor and not the clicked point beside it.
    EXPECT_NEAR(canvas.widget_position_f(QPointF(0, y)).x(), outside.x() + 30, 1e-6);
    Q_UNUSED(edge);
}

TEST_F(ViewGesturesWindow, ZoomToolMarqueeAndScrubbyDrags) {
    canvas.set_tool(CanvasTool::Zoom);
    // A marquee of at least 8 widget pixels zooms to its rectangle.
    const QPointF a = canvas.widget_position_f(QPointF(100, 100));
    const QPointF b = canvas.widget_position_f(QPointF(150, 130));
    press(a);
    move(b);
    EXPECT_TRUE(canvas.zoom_tool_press_held());
    release(b);
    EXPECT_FALSE(canvas.zoom_tool_press_held());
    EXPECT_GT(canvas.zoom(), 4.0);
    const QPointF middle = canvas.view_center_document_point();
    // With both end pixels counted, the rectangle is 51 × 31, so its middle is 100 + 51 / 2 =
    // 125.5 and 100 + 31 / 2 = 115.5.
    EXPECT_NEAR(middle.x(), 125.5, 1.0);
    EXPECT_NEAR(middle.y(), 115.5, 1.0);
    expect_zoom_field();
    // A drag of 7 pixels is a click.
    canvas.set_view_zoom(1.0);
    press(centre());
    move(centre() + QPointF(7, 0));
    release(centre() + QPointF(7, 0));
    EXPECT_NEAR(canvas.view_zoom(), 2.0, 1e-9);
    // Scrubby: 100 pixels right multiply by 1.01^100, back left undoes it.
    canvas.set_zoom_scrubby(true);
    canvas.set_view_zoom(1.0);
    const QPointF start = centre();
    press(start);
    move(start + QPointF(5, 0));  // below the 8-pixel start: nothing
    EXPECT_DOUBLE_EQ(canvas.zoom(), 1.0);
    // The exponent is the whole distance from the press, the first 5 idle pixels included:
    // 1.01^100 and not 1.01^95.
    move(start + QPointF(100, 0));
    EXPECT_NEAR(canvas.zoom(), std::pow(1.01, 100), 1e-9);
    EXPECT_NEAR(canvas.zoom(), 2.705, 1e-3);
    // Each move is worked out from the press, so returning to it gives 1.01^0 = 1 without drift.
    move(start);
    EXPECT_NEAR(canvas.zoom(), 1.0, 1e-9);
    release(start);
    EXPECT_NEAR(canvas.zoom(), 1.0, 1e-9);  // a scrubby drag that zoomed does not click
    expect_zoom_field();
}

TEST_F(ViewGesturesWindow, HandToolModifierClicksZoom) {
    canvas.set_tool(CanvasTool::Hand);
    // With the Hand tool, Ctrl clicks zoom in and Alt clicks zoom out, here from 1.0 to 2.0 and
    // back.
    click(centre(), Qt::ControlModifier);
    EXPECT_NEAR(canvas.view_zoom(), 2.0, 1e-9);
    click(centre(), Qt::AltModifier);
    EXPECT_NEAR(canvas.view_zoom(), 1.0, 1e-9);
    // A plain drag pans.
    const QPointF pan = canvas.pan();
    press(centre());
    move(centre() + QPointF(10, 5));
    release(centre() + QPointF(10, 5));
    EXPECT_EQ(canvas.pan(), pan + QPointF(10, 5));
    // Without a pan begun, a move is refused and the view stays put.
    EXPECT_FALSE(canvas.pan_to_global_position(QPoint(0, 0)));
    ASSERT_TRUE(canvas.begin_pan_at_global_position(canvas.mapToGlobal(QPoint(100, 100))));
    EXPECT_TRUE(canvas.pan_to_global_position(canvas.mapToGlobal(QPoint(104, 97))));
    // The global drag of (104 − 100, 97 − 100) = (4, −3) adds to the (10, 5) of the mouse drag
    // before it, which gives (14, 2).
    EXPECT_EQ(canvas.pan(), pan + QPointF(14, 2));
    EXPECT_TRUE(canvas.end_pan());
    // The pan is already over, so a second end reports that there was nothing to end.
    EXPECT_FALSE(canvas.end_pan());
}

TEST(DragEdgeScroll, TheStepGrowsWithTheDepth) {
    DragEdgeScrollArea area;
    area.inner = QRectF(10, 10, 100, 100);
    area.outer = QRectF(0, 0, 120, 120);
    struct Case {
        QPointF point;
        DragEdgeScrollReach reach;
        QPointF step;
    };
    // The steps fit 4 + depth / 2 on each axis, capped at 18 and pointing towards the pointer: x =
    // 9 is 1 deep and gives −4.5, x = −10 is 20 deep and gives −14, and x = 139 reaches the cap. A
    // point at 110, the right or bottom edge itself, already counts as 1 deep. With WithinEdgeBand
    // a point beyond the outer rectangle, such as x = 140, gives nothing; Unlimited ignores that
    // bound.
    const Case cases[] = {
        {{9, 50}, DragEdgeScrollReach::WithinEdgeBand, {-4.5, 0}},
        {{139, 50}, DragEdgeScrollReach::Unlimited, {18, 0}},
        {{50, 50}, DragEdgeScrollReach::WithinEdgeBand, {0, 0}},
        {{110, 110}, DragEdgeScrollReach::WithinEdgeBand, {4.5, 4.5}},
        {{140, 50}, DragEdgeScrollReach::WithinEdgeBand, {0, 0}},
        {{-10, -10}, DragEdgeScrollReach::Unlimited, {-14, -14}},
    };
    for (const Case& c : cases) {
        area.reach = c.reach;
        EXPECT_EQ(drag_edge_scroll_step(area, c.point), c.step) << c.point.x() << ", " << c.point.y();
    }
    // An inner rectangle without width gives no step at all, even though the reach is still
    // Unlimited from the last case and x = −5 would be 15 deep.
    area.inner = QRectF(10, 10, 0, 100);
    EXPECT_EQ(drag_edge_scroll_step(area, QPointF(-5, 50)), QPointF());
}

TEST_F(ViewGesturesWindow, AnExternalDragPastTheEdgeScrollsUntilThePanLimit) {
    canvas.set_view_zoom(4.0);
    canvas.center_document_in_view();
    // With the timer off, the view scrolls just when the test asks for a step, so steps and calls
    // can be counted.
    canvas.set_drag_edge_scroll_timer_enabled_for_testing(false);
    int calls = 0;
    bool go_on = true;
    const QRectF k = canvas.view_content_rect();
    canvas.track_external_drag_edge_scroll(canvas.mapToGlobal(QPointF(k.left() - 5, k.center().y())),
                                           DragEdgeScrollReach::Unlimited, [&](QPointF) {
                                               ++calls;
                                               return go_on;
                                           });
    EXPECT_EQ(canvas.drag_edge_scroll_state(), DragEdgeScrollState::Armed);
    EXPECT_EQ(canvas.drag_edge_scroll_mode(), 2);
    // Read after the tracking call: arming alone must not move the view.
    const QPointF pan = canvas.pan();
    // The step towards the left is −(4 + 6 / 2) = −7, and the pan moves against it, so the
    // document shifts right and uncovers what lies to the left.
    ASSERT_TRUE(canvas.step_drag_edge_scroll_for_testing());
    // The inner edge lies 1 pixel inside the widget: 5 pixels outside is 6 deep, a step of 7.
    EXPECT_EQ(canvas.pan(), pan + QPointF(7, 0));
    EXPECT_EQ(calls, 1);
    expect_zoom_field();
    // Held there, the view scrolls until the pan limit stops it; the scroller disarms.
    int steps = 0;
    // The count is a guard: if the pan limit did not stop the scrolling, the loop would end at
    // 10000 and the check below would fail instead of the test hanging.
    while (canvas.step_drag_edge_scroll_for_testing() && steps < 10000) {
        ++steps;
    }
    EXPECT_LT(steps, 10000);
    // Reaching the limit does not end the drag: the scroller still tracks the pointer, unlike the
    // Idle state after a refusing callback.
    EXPECT_EQ(canvas.drag_edge_scroll_state(), DragEdgeScrollState::Tracking);
    // A callback that answers false ends the auto-scroll after its step.
    canvas.center_document_in_view();
    canvas.track_external_drag_edge_scroll(canvas.mapToGlobal(QPointF(k.right() + 3, k.center().y())),
                                           DragEdgeScrollReach::Unlimited, [&](QPointF) {
                                               ++calls;
                                               return go_on;
                                           });
    // The callback captures go_on by reference, so the change reaches the tracking already armed.
    // The step itself still succeeds, because the answer is asked for after the view has moved.
    go_on = false;
    EXPECT_TRUE(canvas.step_drag_edge_scroll_for_testing());
    EXPECT_EQ(canvas.drag_edge_scroll_state(), DragEdgeScrollState::Idle);
    EXPECT_EQ(canvas.drag_edge_scroll_mode(), 0);
}

TEST_F(ViewGesturesWindow, PreviewPointHandlesTakeThePointerFirst) {
    canvas.set_tool(CanvasTool::Brush);
    std::vector<std::pair<int, bool>> reports;
    QPointF last;
    canvas.set_preview_point_handles({QPointF(100, 100), QPointF(100, 100), QPointF(300, 200)},
                                     [&](int index, QPointF position, bool final) {
                                         reports.emplace_back(index, final);
                                         last = position;
                                     });
    const QPointF h = canvas.preview_point_handle_widget_position(0);
    EXPECT_EQ(canvas.preview_point_handle_at(h), 1);  // the later of two at one place
    // 11 pixels away is out of a handle's reach, and −1 means none.
    EXPECT_EQ(canvas.preview_point_handle_at(h + QPointF(11, 0)), -1);
    // Index 7 of three handles gives a null point instead of reading past the list.
    EXPECT_EQ(canvas.preview_point_handle(7), QPointF());
    // Hovering elsewhere, the Brush shows the arrow.
    send(QEvent::MouseMove, h + QPointF(40, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
    // A drag of the handle reports every step; only the last is final.
    press(h + QPointF(3, 0));
    EXPECT_EQ(canvas.active_preview_point_handle(), 1);
    move(h + QPointF(23, 0));
    // An update from the dialog during the drag keeps the dragged point.
    canvas.set_preview_point_handles({QPointF(1, 1), QPointF(2, 2), QPointF(3, 3)},
                                     [&](int index, QPointF position, bool final) {
                                         reports.emplace_back(index, final);
                                         last = position;
                                     });
    // The pointer went from +3 to +23, and at zoom 1 that takes the handle from 100 to 120. The
    // (2, 2) of the new list does not replace it while it is held.
    EXPECT_NEAR(canvas.preview_point_handle(1).x(), 120.0, 1e-9);
    move(h + QPointF(43, 10));
    release(h + QPointF(43, 10));
    // Two moves and the release make three reports; the press makes none. Both callbacks write to
    // the same vector, so replacing the callback in mid-drag loses nothing.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::make_pair(1, false));
    EXPECT_EQ(reports[1], std::make_pair(1, false));
    EXPECT_EQ(reports[2], std::make_pair(1, true));
    // 100 + (43 − 3) = 140 across and 100 + 10 = 110 down, again without the 3 pixels of the grab.
    EXPECT_NEAR(last.x(), 140.0, 1e-9);
    EXPECT_NEAR(last.y(), 110.0, 1e-9);
    EXPECT_EQ(canvas.active_preview_point_handle(), -1);
    // A press 11 pixels from every handle falls through to the tool.
    canvas.clear_preview_point_handles();
    EXPECT_EQ(canvas.preview_point_handle_count(), 0);
}

}  // namespace
}  // namespace velmor::ui
