// The Ruler tool's measuring drag on the real main window: new lines, the
// ends and the whole line moved, Shift's 45-degree steps, the Alt
// protractor arm, Escape, the options bar readout following each step, the
// overlay drawn over the canvas and Straighten Layer from a drawn line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Sends synthetic mouse and key events straight to the canvas of a real main window and checks the
// ruler line, the labels and the pixels that result. The fixture opens a blank 300 by 200
// document, selects the Ruler and gives the tests helpers that take document coordinates. Those
// pass through at() to widget positions, so a press, its moves and its release run the canvas's
// own event handling. Lines are also set directly with set_ruler_line where a test needs a known
// one to grab. The tests share no state, since gtest builds a new fixture, and so a new window,
// for each.
struct RulerDragWindow : testing::Test {
    RulerDragWindow() : session(harness.add_blank_document(300, 200)), canvas(*session.canvas) {
        // At zoom 1 a document pixel covers one widget pixel, so the grab distances and the pixel
        // checks below can be reckoned in either system.
        canvas.set_zoom(1);
        canvas.center_document_in_view();
        canvas.setFocus();
        harness.window().activate_tool(CanvasTool::Ruler);
        // With snapping on, a drag point could be pulled away from the coordinates the tests
        // expect exactly.
        canvas.set_snap_enabled(false);
    }

    // Tests mostly pass half coordinates such as 50.5, the centre of pixel 50, so a small rounding
    // error in the mapping cannot tip a point into the next pixel.
    [[nodiscard]] QPointF at(QPointF document) const { return canvas.widget_position_f(document); }

    // Follows Qt's convention for the two button arguments: button is the one that caused the
    // event, buttons those held after it. A move therefore has NoButton with the left button held,
    // and a release has the left button with none held.
    void send(QEvent::Type type, QPointF document, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF position = at(document);
        QMouseEvent event(type, position, canvas.mapToGlobal(position), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPointF document, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, document, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void move(QPointF document, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, document, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(QPointF document, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, document, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Needs at least one point, as the first is read unconditionally. The release repeats the last
    // point, and the same modifiers are held from press to release. Two equal points make a click
    // with one move in between.
    void drag(std::initializer_list<QPointF> points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF* p = points.begin();
        press(*p, modifiers);
        for (++p; p != points.end(); ++p) {
            move(*p, modifiers);
        }
        release(*(points.end() - 1), modifiers);
    }
    // Goes to the canvas directly, so it does not depend on which widget has the keyboard focus.
    // No key release follows.
    void key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    [[nodiscard]] QString readout(const char* name) {
        const auto* label = harness.window().findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label gives a text that matches no expected number and is not empty, so the
        // test fails with a readable message instead of a null dereference.
        return label != nullptr ? label->text() : QStringLiteral("<missing>");
    }
    // RGB32 has no alpha channel, so pixel comparisons depend on the colour alone.
    [[nodiscard]] QImage grab() { return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The order of these three members matters: members are initialised in declaration order,
    // session comes from harness and canvas from session. Both references stay valid only as long
    // as the harness keeps the document open.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(RulerDragWindow, AClickLeavesNoLineAndReportsOnPressAndTwiceOnRelease) {
    int changes = 0;
    canvas.set_ruler_changed_callback([&changes] { ++changes; });
    press({50.5, 50.5});
    EXPECT_EQ(changes, 1);
    // During the press a line of no length exists; the release on the same pixel is what drops it.
    EXPECT_TRUE(canvas.ruler_line().has_value());
    release({50.5, 50.5});
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(canvas.ruler_line().has_value());
}

TEST_F(RulerDragWindow, ADragMakesALineInWholePixelsAndTheReadoutFollows) {
    press({10.7, 3.2});
    move({60.4, 3.5});
    // The readout follows each step of the drag.
    EXPECT_TRUE(readout("rulerReadoutW").startsWith(QStringLiteral("50"))) << readout("rulerReadoutW").toStdString();
    // No move is sent to this point, so the release itself has to set the final end.
    release({110.2, 3.9});
    ASSERT_TRUE(canvas.ruler_line().has_value());
    // Mouse points take the pixel they lie in: 10.7 becomes 10, not 11, and 3.9 at the release
    // becomes 3. set_ruler_line rounds to the nearest instead, as LinesAreKeptInWholePixels shows.
    EXPECT_EQ(canvas.ruler_line()->start, QPointF(10, 3));
    EXPECT_EQ(canvas.ruler_line()->end, QPointF(110, 3));
    EXPECT_FALSE(canvas.ruler_line()->protractor_end.has_value());
    EXPECT_TRUE(readout("rulerReadoutX").startsWith(QStringLiteral("10"))) << readout("rulerReadoutX").toStdString();
    EXPECT_TRUE(readout("rulerReadoutL1").startsWith(QStringLiteral("100.0")))
        << readout("rulerReadoutL1").toStdString();
    EXPECT_TRUE(readout("rulerReadoutL2").isEmpty());
}

TEST_F(RulerDragWindow, ShiftHoldsTheDraggedEndTo45DegreeSteps) {
    const struct {
        QPointF toward;
        QPointF end;
    } cases[] = {{{100.5, 40.5}, {100, 0}}, {{100.5, 90.5}, {95, 95}}, {{-30.5, 100.5}, {0, 100}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toward.x());
        // Without this the next press at (0.5, 0.5) would grab the start of the previous line and
        // move it instead of beginning a new one.
        canvas.clear_ruler_line();
        drag({{0.5, 0.5}, c.toward}, Qt::ShiftModifier);
        ASSERT_TRUE(canvas.ruler_line().has_value());
        EXPECT_EQ(canvas.ruler_line()->start, QPointF(0, 0));
        EXPECT_EQ(canvas.ruler_line()->end, c.end);
    }
}

TEST_F(RulerDragWindow, EndsAndTheWholeLineMoveAndAPressOffTheLineStartsAnother) {
    canvas.set_ruler_line(RulerLine{QPointF(20, 20), QPointF(120, 20), std::nullopt});
    drag({{120.5, 20.5}, {120.5, 80.5}});  // the end
    EXPECT_EQ(canvas.ruler_line()->end, QPointF(120, 80));
    drag({{20.5, 20.5}, {30.5, 25.5}});  // the start
    EXPECT_EQ(canvas.ruler_line()->start, QPointF(30, 25));
    // The body: every step starts from the line of the press.
    drag({{75.5, 52.5}, {80.9, 55.2}, {76.3, 63.8}, {85.5, 62.5}});
    // The last point is 10 right of and 10 below the press, (85.5 - 75.5, 62.5 - 52.5), so (30,
    // 25) and (120, 80) both shift by exactly that. Adding up rounded steps through the fractional
    // points between could drift.
    EXPECT_EQ(canvas.ruler_line()->start, QPointF(40, 35));
    EXPECT_EQ(canvas.ruler_line()->end, QPointF(130, 90));
    // Off the line a press replaces it.
    drag({{200.5, 150.5}, {250.5, 150.5}});
    EXPECT_EQ(canvas.ruler_line()->start, QPointF(200, 150));
    EXPECT_EQ(canvas.ruler_line()->end, QPointF(250, 150));
}

TEST_F(RulerDragWindow, AltOnAnEndPullsAProtractorArmFromIt) {
    canvas.set_ruler_line(RulerLine{QPointF(0, 0), QPointF(100, 0), std::nullopt});
    // An Alt-click on an end leaves no arm, and the line keeps its ends swapped.
    drag({{100.5, 0.5}, {100.5, 0.5}}, Qt::AltModifier);
    // Pulling from the end makes that end the vertex, and the vertex is stored as start, hence the
    // swap. An arm of no length is dropped on release, but the swap stays.
    ASSERT_TRUE(canvas.ruler_line().has_value());
    EXPECT_EQ(canvas.ruler_line()->start, QPointF(100, 0));
    EXPECT_EQ(canvas.ruler_line()->end, QPointF(0, 0));
    EXPECT_FALSE(canvas.ruler_line()->protractor_end.has_value());

    // (100, 0) is now the start, so this pull needs no swap. The legs run left to (0, 0) and down
    // to (100, 60), which gives the 90 degrees and the 60.0 checked below.
    drag({{100.5, 0.5}, {100.5, 60.5}}, Qt::AltModifier);
    ASSERT_TRUE(canvas.ruler_line()->protractor_end.has_value());
    EXPECT_EQ(canvas.ruler_line()->start, QPointF(100, 0));
    EXPECT_EQ(*canvas.ruler_line()->protractor_end, QPointF(100, 60));
    EXPECT_TRUE(readout("rulerReadoutA").contains(QStringLiteral("90"))) << readout("rulerReadoutA").toStdString();
    EXPECT_TRUE(readout("rulerReadoutL2").startsWith(QStringLiteral("60.0")))
        << readout("rulerReadoutL2").toStdString();
    // The arm's end is dragged on its own; Alt there adds nothing more.
    drag({{100.5, 60.5}, {40.5, 60.5}}, Qt::AltModifier);
    EXPECT_EQ(*canvas.ruler_line()->protractor_end, QPointF(40, 60));
    EXPECT_EQ(canvas.ruler_line()->end, QPointF(0, 0));
}

TEST_F(RulerDragWindow, EscapePutsBackTheLineOfThePress) {
    press({10.5, 10.5});
    move({90.5, 10.5});
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.ruler_drag_active());
    // There was no line at the press, so putting back that state means having none.
    EXPECT_FALSE(canvas.ruler_line().has_value());
    // The button is still down when Escape arrives, so a release follows in real use. It must not
    // finish the cancelled drag and bring the line back.
    release({90.5, 10.5});
    EXPECT_FALSE(canvas.ruler_line().has_value());

    canvas.set_ruler_line(RulerLine{QPointF(20, 20), QPointF(120, 20), std::nullopt});
    press({70.5, 20.5});
    move({70.5, 80.5});
    // A body drag by (0, 60) moves start from y 20 to 80, which shows that the line had really
    // changed before Escape undid it.
    EXPECT_EQ(canvas.ruler_line()->start, QPointF(20, 80));
    key(Qt::Key_Escape);
    EXPECT_EQ(canvas.ruler_line()->start, QPointF(20, 20));
    // A tool change ends a drag the same way.
    press({120.5, 20.5});
    move({150.5, 90.5});
    harness.window().activate_tool(CanvasTool::Move);
    EXPECT_FALSE(canvas.ruler_drag_active());
    EXPECT_EQ(canvas.ruler_line()->end, QPointF(120, 20));
}

TEST_F(RulerDragWindow, LinesAreKeptInWholePixels) {
    // Both points round to (3, 6), and a line whose ends coincide is not kept.
    canvas.set_ruler_line(RulerLine{QPointF(3.4, 5.5), QPointF(3.2, 5.6), std::nullopt});
    EXPECT_FALSE(canvas.ruler_line().has_value());
    canvas.set_ruler_line(RulerLine{QPointF(-2.5, 5.5), QPointF(9.49, 1.2), QPointF(0.5, 7.7)});
    ASSERT_TRUE(canvas.ruler_line().has_value());
    // Halves round away from zero: -2.5 gives -3 and 5.5 gives 6. The arm's end is rounded the
    // same way, 0.5 to 1.
    EXPECT_EQ(canvas.ruler_line()->start, QPointF(-3, 6));
    EXPECT_EQ(canvas.ruler_line()->end, QPointF(9, 1));
    EXPECT_EQ(*canvas.ruler_line()->protractor_end, QPointF(1, 8));
}

TEST_F(RulerDragWindow, TheCursorShowsWhereAPressMovesTheWholeLine) {
    canvas.set_ruler_line(RulerLine{QPointF(20, 20), QPointF(120, 20), std::nullopt});
    const struct {
        QPointF at;
        Qt::CursorShape shape;
    } cases[] = {{{70.5, 20.5}, Qt::SizeAllCursor}, {{120.5, 20.5}, Qt::CrossCursor}, {{70.5, 60.5}, Qt::CrossCursor}};
    for (const auto& c : cases) {
        // The sum tells the cases apart, 91, 141 and 131, where x alone would be 70.5 twice.
        SCOPED_TRACE(c.at.x() + c.at.y());
        // No button is held, so this is a hover and starts no drag.
        send(QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_EQ(canvas.cursor().shape(), c.shape);
    }
}

TEST_F(RulerDragWindow, TheLineIsDrawnWithTheRulerOnly) {
    // Taken before a line exists, as the reference for the comparisons below.
    const QImage plain = grab();
    canvas.set_ruler_line(RulerLine{QPointF(20, 100), QPointF(220, 100), QPointF(20, 30)});
    // Lets pending events run before the canvas is grabbed.
    QTest::qWait(0);
    const QImage drawn = grab();
    const QPoint on_line = at(QPointF(120, 100)).toPoint();
    const QPoint on_arm = at(QPointF(20, 60)).toPoint();
    const QPoint beside = at(QPointF(120, 90)).toPoint();
    EXPECT_NE(drawn.pixel(on_line), plain.pixel(on_line));
    EXPECT_NE(drawn.pixel(on_arm), plain.pixel(on_arm));
    EXPECT_EQ(drawn.pixel(beside), plain.pixel(beside));
    // The arc between the arms, 18 pixels from the vertex.
    const QPoint on_arc = (at(QPointF(20, 100)) + QPointF(12.73, -12.73)).toPoint();
    EXPECT_NE(drawn.pixel(on_arc), plain.pixel(on_arc));
    harness.window().activate_tool(CanvasTool::Move);
    QTest::qWait(0);
    EXPECT_EQ(grab().pixel(on_line), plain.pixel(on_line));
}

TEST_F(RulerDragWindow, StraightenLayerLevelsTheDrawnLineInOneStep) {
    Document document(200, 100, PixelFormat::rgba8());
    // The id is kept apart because the document is moved into the session below; the layer is
    // later looked up in the session's copy.
    const std::uint64_t id = document.allocate_layer_id();
    document.layers().push_back(test::placed_layer(id, test::solid_rgba8(40, 20, 255, 255, 255), 80, 40));
    document.set_active_layer(id);
    DocumentSession& second = harness.add_document(std::move(document));
    CanvasWidget& view = *second.canvas;
    view.set_zoom(1);
    view.center_document_in_view();
    harness.window().activate_tool(CanvasTool::Ruler);
    // The fixture's helpers send to the fixture's own canvas, so this second document needs its
    // own mapping and mouse helper.
    const auto point = [&view](double x, double y) { return view.widget_position_f(QPointF(x, y)); };
    const auto mouse = [&view](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, p, view.mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    mouse(QEvent::MouseButtonPress, point(10.5, 10.5), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, point(110.5, 15.5), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, point(110.5, 15.5), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(view.ruler_line().has_value());
    auto* button = harness.window().findChild<QPushButton*>(QStringLiteral("rulerStraightenLayerButton"));
    ASSERT_NE(button, nullptr);
    // A disabled button ignores clicks, so this check separates a button left disabled from a
    // command that did nothing.
    ASSERT_TRUE(button->isEnabled());
    // Counted after the line is drawn, so the step added below comes from the click alone.
    const std::size_t before = second.history.undo_states.size();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(second.history.undo_states.size(), before + 1);
    EXPECT_EQ(second.history.current_label, QStringLiteral("Straighten Layer"));
    // The line falls 5 pixels over 100, about 2.9 degrees. A 40 by 20 layer turned by that needs
    // 20 cos + 40 sin, about 22 rows, so a height above 20 shows that the pixels were turned.
    EXPECT_GT(second.document.find_layer(id)->bounds().height, 20);
    EXPECT_FALSE(view.ruler_line().has_value());
}

}  // namespace
}  // namespace velmor::ui
