// "Move Image Under Crop Box" on the real main window: the view turns
// against the crop box so that the box stays upright, and moving, nudging,
// turning and straightening the box move or turn the image under a box
// that keeps its place on screen, up to the limits of the pan.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <initializer_list>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

struct CropViewTurnWindow : testing::Test {
    CropViewTurnWindow() : session(harness.add_blank_document(300, 200)), canvas(*session.canvas) {
        canvas.set_zoom(1);
        canvas.center_document_in_view();
        canvas.setFocus();
        harness.window().activate_tool(CanvasTool::Crop);
        canvas.set_snap_enabled(false);
    }

    void set_move_image(bool on) {
        if (canvas.crop_overlay_options().move_image_under_box != on) {
            auto* command = harness.window().findChild<QAction*>(QStringLiteral("cropMoveImageCommand"));
            ASSERT_NE(command, nullptr);
            command->trigger();
        }
        ASSERT_EQ(canvas.crop_overlay_options().move_image_under_box, on);
    }
    void send(QEvent::Type type, QPointF widget, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, widget, canvas.mapToGlobal(widget), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // A left drag through widget points.
    void drag(std::initializer_list<QPointF> points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF* p = points.begin();
        send(QEvent::MouseButtonPress, *p, Qt::LeftButton, Qt::LeftButton, modifiers);
        for (++p; p != points.end(); ++p) {
            send(QEvent::MouseMove, *p, Qt::NoButton, Qt::LeftButton, modifiers);
        }
        send(QEvent::MouseButtonRelease, *(points.end() - 1), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    [[nodiscard]] QRect box() const { return canvas.crop_session_rect().value_or(QRect()); }
    [[nodiscard]] QPointF centre_on_screen() const {
        return canvas.widget_position_f(canvas.crop_box_center_document());
    }
    [[nodiscard]] double shown_rotation() const { return canvas.view_transform().rotation(); }
    // A user box of 100 × 60 in the middle of the document.
    void place_box() {
        canvas.set_crop_session_size(QSize(100, 60));
        ASSERT_EQ(box(), QRect(100, 70, 100, 60));
    }
    void turn_box_by_straighten(double degrees) {
        const double r = degrees * 3.14159265358979323846 / 180.0;
        const QPointF a = canvas.widget_position_f(QPointF(40, 40));
        const QPointF b = a + QPointF(100 * std::cos(r), 100 * std::sin(r));
        drag({a, b}, Qt::ControlModifier);
    }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(CropViewTurnWindow, TheViewTurnsAgainstTheBoxAndBackWithItsCentreStill) {
    place_box();
    turn_box_by_straighten(30.0);
    ASSERT_NEAR(canvas.crop_session_angle(), 30.0, 1e-9);
    EXPECT_EQ(shown_rotation(), 0.0);  // the option is off: the box turns on screen
    const QPointF centre = centre_on_screen();
    set_move_image(true);
    EXPECT_TRUE(canvas.crop_view_follows_box());
    EXPECT_NEAR(shown_rotation(), -30.0, 1e-9);
    EXPECT_EQ(canvas.view_rotation(), 0.0);  // the user's own rotation is kept apart
    // The turned box could be reset, so it is centred in the view.
    const QPointF middle = canvas.view_content_rect().center();
    EXPECT_NEAR(centre_on_screen().x(), middle.x(), 0.01);
    EXPECT_NEAR(centre_on_screen().y(), middle.y(), 0.01);
    const QPointF centred = centre_on_screen();
    // On screen the turned box stands upright: its corners lie square about its centre.
    const auto handle_at = [this](QPointF p) { return canvas.crop_handle_at(p.toPoint()); };
    EXPECT_EQ(handle_at(centred - QPointF(50, 30)), CanvasWidget::TransformHandle::TopLeft);
    EXPECT_EQ(handle_at(centred + QPointF(50, 30)), CanvasWidget::TransformHandle::BottomRight);
    EXPECT_EQ(handle_at(centred + QPointF(0, 30)), CanvasWidget::TransformHandle::Bottom);
    set_move_image(false);
    EXPECT_EQ(shown_rotation(), 0.0);
    EXPECT_NEAR(centre_on_screen().x(), centred.x(), 0.01);
    EXPECT_NEAR(centre_on_screen().y(), centred.y(), 0.01);
    Q_UNUSED(centre);
}

TEST_F(CropViewTurnWindow, TurningAndStraighteningTurnTheImageUnderAnUprightBox) {
    set_move_image(true);
    place_box();
    const QPointF centre = centre_on_screen();
    // A drag outside the box, a quarter circle clockwise on screen, turns the image that way.
    drag({centre + QPointF(120, 0), centre + QPointF(85, 85), centre + QPointF(0, 120)}, Qt::ShiftModifier);
    EXPECT_NEAR(canvas.crop_session_angle(), -90.0, 1e-9);
    EXPECT_NEAR(shown_rotation(), 90.0, 1e-9);
    EXPECT_NEAR(centre_on_screen().x(), centre.x(), 0.01);
    EXPECT_NEAR(centre_on_screen().y(), centre.y(), 0.01);
    // Resetting gives the user's rotation back.
    key(Qt::Key_Escape);
    EXPECT_EQ(canvas.crop_session_angle(), 0.0);
    EXPECT_EQ(shown_rotation(), 0.0);

    place_box();
    turn_box_by_straighten(3.0);
    EXPECT_NEAR(canvas.crop_session_angle(), 3.0, 1e-6);
    EXPECT_NEAR(shown_rotation(), -3.0, 1e-6);
    // Commit hands the window the turned box; the crop ends the session and the turn.
    key(Qt::Key_Return);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Crop"));
    EXPECT_EQ(shown_rotation(), 0.0);
}

TEST_F(CropViewTurnWindow, MovingFromInsideMovesTheImageAndStopsAtThePanLimit) {
    set_move_image(true);
    place_box();
    const QPointF centre = centre_on_screen();
    // The image is grabbed: an open hand over the box, a closed one while dragging.
    send(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    send(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, centre + QPointF(10, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(canvas.cursor().shape(), Qt::ClosedHandCursor);
    send(QEvent::MouseMove, centre + QPointF(20, 5), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, centre + QPointF(20, 5), Qt::LeftButton, Qt::NoButton);
    // The box keeps its place on screen; the image went right, so the box lies further left on it.
    EXPECT_EQ(box(), QRect(80, 65, 100, 60));
    EXPECT_NEAR(centre_on_screen().x(), centre.x(), 0.01);
    EXPECT_NEAR(centre_on_screen().y(), centre.y(), 0.01);

    // Far past the pan limit the box stops where the limit is, not back at the press.
    const QRect before = box();
    drag({centre, centre + QPointF(-2000, 0), centre + QPointF(-4000, 0)});
    EXPECT_GT(box().left(), before.left());
    EXPECT_LT(box().left(), before.left() + 4000);
    EXPECT_EQ(box().top(), before.top());

    // Nudging further toward the limit leaves box and view alone.
    const QRect at_limit = box();
    const QPointF pan = canvas.pan();
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(box(), at_limit);
    EXPECT_EQ(canvas.pan(), pan);
}

TEST_F(CropViewTurnWindow, ArrowsMoveTheImageUnderTheBox) {
    set_move_image(true);
    place_box();
    const QPointF centre = centre_on_screen();
    key(Qt::Key_Right);
    EXPECT_EQ(box(), QRect(99, 70, 100, 60));
    EXPECT_NEAR(centre_on_screen().x(), centre.x(), 0.01);
    set_move_image(false);
    key(Qt::Key_Right);
    EXPECT_EQ(box(), QRect(100, 70, 100, 60));
}

}  // namespace
}  // namespace velmor::ui
