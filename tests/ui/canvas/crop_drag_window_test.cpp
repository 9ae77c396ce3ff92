// Crop box drags on the real main window: drag-outs with Shift, Alt and a
// ratio, clicks that make nothing, handle, move and rotate drags, Space
// moving the box, the straighten line by Ctrl and by the options bar's
// Straighten button, Escape, and the crop Return then commits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <cmath>
#include <cstdint>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct CropDragWindow : testing::Test {
    CropDragWindow() : session(harness.add_blank_document(300, 200)), canvas(*session.canvas) {
        canvas.set_zoom(1);
        canvas.center_document_in_view();
        canvas.setFocus();
        harness.window().activate_tool(CanvasTool::Crop);
        canvas.set_snap_enabled(false);
    }

    // The widget point over a document point.
    [[nodiscard]] QPointF at(QPointF document) const { return canvas.widget_position_f(document); }
    [[nodiscard]] QPointF at(double x, double y) const { return at(QPointF(x, y)); }

    void send(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(type, position, canvas.mapToGlobal(position), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // A left drag in document pixels through `points`, each move handled before
    // the next.
    void drag(std::initializer_list<QPointF> points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF *p = points.begin();
        send(QEvent::MouseButtonPress, at(*p), Qt::LeftButton, Qt::LeftButton, modifiers);
        for (++p; p != points.end(); ++p) {
            send(QEvent::MouseMove, at(*p), Qt::NoButton, Qt::LeftButton, modifiers);
        }
        send(QEvent::MouseButtonRelease, at(*(points.end() - 1)), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    [[nodiscard]] QRect box() const { return canvas.crop_session_rect().value_or(QRect()); }
    // A user box at (x, y) of the size.
    void place_box(QRect target) {
        canvas.set_crop_session_size(target.size());
        canvas.nudge_crop_rect(target.topLeft() - box().topLeft());
        ASSERT_EQ(box(), target);
    }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    test::WindowHarness harness;
    DocumentSession &session;
    CanvasWidget &canvas;
};

TEST_F(CropDragWindow, AClickMakesNoSessionAndLeavesADefaultBox) {
    // On the default box a click is a drag-out that never started.
    drag({{120, 80}, {121, 80}});
    EXPECT_EQ(box(), QRect(0, 0, 300, 200));
    EXPECT_FALSE(canvas.crop_session_can_reset());
    canvas.cancel_crop_session();
    ASSERT_FALSE(canvas.crop_session_active());
    drag({{120, 80}, {121, 80}});
    EXPECT_FALSE(canvas.crop_session_active());
    drag({{120, 80}, {170, 130}});
    ASSERT_TRUE(canvas.crop_session_active());
    EXPECT_EQ(box(), QRect(QPoint(120, 80), QPoint(170, 130)));
}

TEST_F(CropDragWindow, SnappingPullsTheDraggedCornerToTheCanvasEdge) {
    canvas.set_snap_enabled(true);
    canvas.set_snap_to_document(true);
    drag({{100.25, 100.25}, {296.25, 150.25}});
    EXPECT_EQ(box().right(), 299);
}

struct DragOutCase {
    const char *name;
    double ratio_width;
    double ratio_height;
    Qt::KeyboardModifiers modifiers;
    QPoint from;
    QPoint to;
    QRect expected;
};

TEST_F(CropDragWindow, DragOutsFollowShiftAltAndTheRatio) {
    const DragOutCase cases[] = {
        {"Alt, 2:1", 2, 1, Qt::AltModifier, {100, 100}, {150, 100}, QRect(QPoint(50, 75), QPoint(149, 124))},
        {"Shift, no ratio", 0, 0, Qt::ShiftModifier, {10, 10}, {4, 30}, QRect(QPoint(4, 10), QPoint(9, 15))},
        {"2:1 up and left", 2, 1, Qt::NoModifier, {200, 150}, {100, 140}, QRect(QPoint(180, 140), QPoint(199, 149))},
        {"Shift, Alt",
         0,
         0,
         Qt::ShiftModifier | Qt::AltModifier,
         {100, 100},
         {130, 110},
         QRect(QPoint(90, 90), QPoint(109, 109))},
        {"plain, backwards", 0, 0, Qt::NoModifier, {200, 150}, {100, 60}, QRect(QPoint(100, 60), QPoint(200, 150))},
    };
    for (const DragOutCase &c : cases) {
        SCOPED_TRACE(c.name);
        canvas.set_crop_ratio(c.ratio_width, c.ratio_height);
        canvas.reset_crop_session_to_canvas();
        drag({QPointF(c.from) + QPointF(0.25, 0.25), QPointF(c.to) + QPointF(0.25, 0.25)}, c.modifiers);
        EXPECT_EQ(box(), c.expected);
        EXPECT_TRUE(canvas.crop_session_can_reset());
    }
}

TEST_F(CropDragWindow, HandlesResizeKeepProportionsAndFlipPastTheOppositeEdge) {
    place_box(QRect(0, 0, 100, 50));
    canvas.set_crop_keep_proportions(true);
    // The right handle sits on the box's right edge, half way down.
    drag({{100, 25}, {150, 25}, {200, 25}});
    EXPECT_EQ(box(), QRect(QPoint(0, -25), QPoint(199, 74)));
    canvas.set_crop_keep_proportions(false);
    place_box(QRect(100, 50, 100, 50));
    drag({{100, 75}, {250, 75}});
    EXPECT_EQ(box(), QRect(QPoint(200, 50), QPoint(249, 99)));
    // Exactly onto the opposite edge: one pixel wide, not empty.
    place_box(QRect(100, 50, 100, 50));
    drag({{100, 75}, {200, 75}});
    EXPECT_EQ(box(), QRect(QPoint(200, 50), QPoint(200, 99)));
    // A corner with Shift keeps the box's proportion; Alt resizes about the
    // centre.
    place_box(QRect(100, 50, 100, 50));
    drag({{200, 100}, {260, 110}}, Qt::ShiftModifier);
    EXPECT_EQ(box(), QRect(100, 50, 120, 60));
    place_box(QRect(100, 50, 100, 50));
    drag({{200, 75}, {220, 75}}, Qt::AltModifier);
    EXPECT_EQ(box(), QRect(80, 50, 140, 50));
}

TEST_F(CropDragWindow, InsideAUserBoxMovesItAndSpaceMovesAResize) {
    // Inside the default box a press drags out a new one: the cross; inside the user's box, the move cursor.
    send(QEvent::MouseMove, at(100, 80), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    place_box(QRect(50, 50, 100, 60));
    send(QEvent::MouseMove, at(100, 80), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeAllCursor);
    drag({{100, 80}, {110, 85}, {112, 90}});
    EXPECT_EQ(box(), QRect(62, 60, 100, 60));
    // While Space is held a resize moves the whole box and goes on from there.
    send(QEvent::MouseButtonPress, at(162, 90), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, at(172, 90), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(box(), QRect(62, 60, 110, 60));
    QTest::keyPress(&canvas, Qt::Key_Space);
    send(QEvent::MouseMove, at(172, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(box(), QRect(62, 70, 110, 60));
    QTest::keyRelease(&canvas, Qt::Key_Space);
    send(QEvent::MouseMove, at(182, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, at(182, 100), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(box(), QRect(62, 70, 120, 60));
}

TEST_F(CropDragWindow, OutsideAUserBoxTurnsItInFifteenDegreeStepsWithShift) {
    place_box(QRect(100, 50, 100, 100));
    // The box centre is (150, 100); the press lies right of it, off the box.
    drag({{260, 100}, {150 + 110 * std::cos(20 * kPi / 180), 100 + 110 * std::sin(20 * kPi / 180)}});
    EXPECT_NEAR(canvas.crop_session_angle(), 20.0, 1e-9);
    canvas.reset_crop_session_to_canvas();
    place_box(QRect(100, 50, 100, 100));
    drag({{260, 100}, {150 + 110 * std::cos(37 * kPi / 180), 100 + 110 * std::sin(37 * kPi / 180)}}, Qt::ShiftModifier);
    EXPECT_EQ(canvas.crop_session_angle(), 30.0);
    // Just above the far side snaps to −180, which is stored as 180.
    canvas.reset_crop_session_to_canvas();
    place_box(QRect(100, 50, 100, 100));
    drag({{260, 100}, {40, 99}}, Qt::ShiftModifier);
    EXPECT_EQ(canvas.crop_session_angle(), 180.0);
    // Return commits the turned box as one Crop step.
    const std::size_t steps = undo_count();
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Crop"));
    EXPECT_EQ(session.document.width(), 100);
}

struct StraightenCase {
    double degrees;
    double expected;
};

TEST_F(CropDragWindow, ACtrlLineLevelsTheBox) {
    for (const StraightenCase c :
         {StraightenCase{3, 3}, StraightenCase{88, -2}, StraightenCase{45, -45}, StraightenCase{-90, 0}}) {
        SCOPED_TRACE(c.degrees);
        canvas.reset_crop_session_to_canvas();
        const QPointF start(80, 100);
        const QPointF end = start + 60 * QPointF(std::cos(c.degrees * kPi / 180), std::sin(c.degrees * kPi / 180));
        drag({start, end}, Qt::ControlModifier);
        EXPECT_NEAR(canvas.crop_session_angle(), c.expected, 1e-9);
        EXPECT_FALSE(canvas.crop_straighten_line_active());
    }
}

TEST_F(CropDragWindow, TheStraightenLineIsDrawnLightOnADarkOutline) {
    // The darkest and lightest red across the line's rows, half way along it.
    const auto across = [this](double y) {
        const QImage image = canvas.grab().toImage();
        const QPointF middle = at(130, y);
        int darkest = 255;
        int lightest = 0;
        for (int dy = -3; dy <= 3; ++dy) {
            const QRgb pixel = image.pixel(static_cast<int>(middle.x()), static_cast<int>(std::floor(middle.y())) + dy);
            darkest = std::min(darkest, qRed(pixel));
            lightest = std::max(lightest, qRed(pixel));
        }
        return std::pair{darkest, lightest};
    };
    // A document row whose middle falls on a widget pixel's middle, so the line covers whole pixels.
    const double y = 100.0 + (0.5 - (at(0, 100).y() - std::floor(at(0, 100).y())));
    send(QEvent::MouseButtonPress, at(80, y), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    send(QEvent::MouseMove, at(180, y), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(canvas.crop_straighten_line_active());
    const auto [dark, light] = across(y);
    EXPECT_LE(dark, 30);
    EXPECT_GE(light, 240);
    send(QEvent::MouseButtonRelease, at(180, y), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(canvas.crop_session_angle(), 0.0);
    EXPECT_GT(across(y).first, 120);
}

TEST_F(CropDragWindow, TheStraightenButtonStaysArmedAfterAClickAndDisarmsAfterOneLine) {
    auto *button = harness.window().findChild<QPushButton *>(QStringLiteral("cropStraightenButton"));
    ASSERT_NE(button, nullptr);
    QCoreApplication::processEvents();
    ASSERT_TRUE(button->isEnabled());
    button->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(canvas.crop_straighten_armed());
    EXPECT_TRUE(button->isChecked());
    drag({{80, 100}, {80.5, 100}});
    EXPECT_TRUE(canvas.crop_straighten_armed());
    EXPECT_EQ(canvas.crop_session_angle(), 0.0);
    drag({{80, 100}, {80 + 60 * std::cos(3 * kPi / 180), 100 + 60 * std::sin(3 * kPi / 180)}});
    EXPECT_NEAR(canvas.crop_session_angle(), 3.0, 1e-9);
    EXPECT_FALSE(canvas.crop_straighten_armed());
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isChecked());
    // Escape first ends a line being drawn, then disarms, and only then resets
    // the box.
    button->click();
    send(QEvent::MouseButtonPress, at(80, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, at(140, 120), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(canvas.crop_straighten_line_active());
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas.crop_straighten_line_active());
    send(QEvent::MouseButtonRelease, at(140, 120), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(canvas.crop_straighten_armed());
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas.crop_straighten_armed());
    EXPECT_NEAR(canvas.crop_session_angle(), 3.0, 1e-9);
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_EQ(canvas.crop_session_angle(), 0.0);
    // Without a session the button is disabled.
    canvas.cancel_crop_session();
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(CropDragWindow, CropToSelectionAdvancedRefusesATurnedBoxAndStartsFromAStraightOne) {
    place_box(QRect(100, 50, 100, 100));
    drag({{260, 100}, {150 + 110 * std::cos(20 * kPi / 180), 100 + 110 * std::sin(20 * kPi / 180)}});
    ASSERT_NE(canvas.crop_session_angle(), 0.0);
    const std::size_t steps = undo_count();
    harness.trigger(QStringLiteral("image.crop_to_selection_advanced"));
    EXPECT_EQ(
        harness.window().statusBar()->currentMessage(),
        QStringLiteral("Crop to Selection (Advanced) cannot straighten a rotated crop box; use Crop to Selection"));
    EXPECT_EQ(undo_count(), steps);
    EXPECT_EQ(session.document.width(), 300);

    canvas.reset_crop_session_to_canvas();
    place_box(QRect(100, 50, 40, 30));
    test::DialogAnswerer answerer;
    answerer.expect(QStringLiteral("velmorCanvasSizeDialog"), [](QWidget& dialog) {
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("canvasSizeOkButton"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    harness.trigger(QStringLiteral("image.crop_to_selection_advanced"));
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(session.document.width(), 40);
    EXPECT_EQ(session.document.height(), 30);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Crop"));
}

}  // namespace
}  // namespace velmor::ui
