// What the real window's filter does for widgets that are not the active
// canvas: a pen over the canvas brings the canvas's cursor and hovering pens
// get tooltips, the wheel over the inline text editor moves the canvas, and
// another document's canvas becomes the active one when pressed or focused.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include "support/tablet_events.h"
#include "support/type_tool_input.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/window_key_routing.h"

namespace velmor {
namespace {

using ui::CanvasTool;

void send_move(QWidget& widget, QPoint at, Qt::MouseEventSource source) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier, source);
    QApplication::sendEvent(&widget, &move);
}

TEST(WindowEventFilter, APenOverTheCanvasShowsTheCanvasCursorUntilTheMouseMoves) {
    test::WindowHarness harness;
    harness.add_blank_document(120, 80, "Pen");
    harness.window().activate_tool(CanvasTool::Brush);
    ui::CanvasWidget& canvas = *harness.window().active_canvas();
    const test::TabletPen pen;
    pen.move(canvas, QPointF(40, 30), {}, Qt::NoButton);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), canvas.cursor().shape());
    // A pen over a panel shows that panel's own cursor.
    QWidget* panel = harness.window().findChild<QWidget*>(QStringLiteral("layersPanel"));
    ASSERT_NE(panel, nullptr);
    pen.move(*panel, QPointF(5, 5), {}, Qt::NoButton);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    pen.move(canvas, QPointF(40, 30), {}, Qt::NoButton);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // A move synthesized from the pen keeps it; a real mouse ends it.
    send_move(canvas, QPoint(41, 30), Qt::MouseEventSynthesizedByQt);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    send_move(canvas, QPoint(42, 30), Qt::MouseEventNotSynthesized);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WindowEventFilter, AHoveringPenShowsAWidgetsTooltipAndTheMouseCancelsIt) {
    test::WindowHarness harness;
    harness.add_blank_document(120, 80, "Hover");
    QToolButton* button = nullptr;
    for (QToolButton* candidate : harness.window().findChildren<QToolButton*>()) {
        // One the pointer can reach: its centre lies on the screen.
        if (candidate->isVisible() && !candidate->toolTip().isEmpty() && candidate->width() > 4 &&
            QApplication::widgetAt(candidate->mapToGlobal(candidate->rect().center())) == candidate) {
            button = candidate;
            break;
        }
    }
    ASSERT_NE(button, nullptr);
    const QPoint centre = button->rect().center();
    ASSERT_EQ(QApplication::widgetAt(button->mapToGlobal(centre)), button);
    QToolTip::hideText();
    send_move(*button, centre, Qt::MouseEventSynthesizedByQt);
    QTRY_VERIFY(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), button->toolTip());
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    // A real mouse move before the delay ends the wait: its timeout then shows nothing.
    send_move(*button, centre + QPoint(1, 0), Qt::MouseEventSynthesizedByQt);
    send_move(*button, centre, Qt::MouseEventNotSynthesized);
    ui::show_pen_hover_tooltip(harness.window());
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST(WindowEventFilter, TheWheelOverTheInlineEditorMovesTheCanvas) {
    test::WindowHarness harness;
    harness.add_blank_document(3000, 2000, "Wheel");
    harness.window().activate_tool(CanvasTool::Type);
    ui::CanvasWidget& canvas = *harness.window().active_canvas();
    canvas.set_zoom(1.0);
    test::drag_on_canvas(canvas, QPoint(60, 60), QPoint(60, 60));
    QTextEdit* editor = test::inline_text_editor(canvas);
    ASSERT_NE(editor, nullptr);
    const QPointF before = canvas.pan();
    QWidget* port = editor->viewport();
    const QPointF at(4, 4);
    QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_NE(canvas.pan(), before);
    EXPECT_EQ(test::inline_text_editor(canvas), editor);
}

TEST(WindowEventFilter, AnotherDocumentsCanvasBecomesActiveWhenPressedOrFocused) {
    test::WindowHarness harness;
    ui::DocumentSession& first = harness.add_blank_document(100, 80, "First");
    ui::DocumentSession& second = harness.add_blank_document(100, 80, "Second");
    harness.window().float_document_session(first);
    QCoreApplication::processEvents();
    harness.window().activate_document_canvas(second.canvas, {});
    ASSERT_EQ(harness.window().active_canvas(), second.canvas);
    harness.window().activate_tool(CanvasTool::Hand);

    // The press goes on to the canvas it activated.
    ui::CanvasWidget& floating = *first.canvas;
    ASSERT_TRUE(floating.isVisible());
    QTest::mouseClick(&floating, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(harness.window().active_canvas(), &floating);

    // The focus given back with its window, or by a popup, activates nothing; any other focus does.
    const auto focus_in = [&second](Qt::FocusReason reason) {
        QFocusEvent event(QEvent::FocusIn, reason);
        QApplication::sendEvent(second.canvas, &event);
        QCoreApplication::processEvents();
    };
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::MenuBarFocusReason}) {
        focus_in(reason);
        EXPECT_EQ(harness.window().active_canvas(), &floating) << reason;
    }
    focus_in(Qt::TabFocusReason);
    EXPECT_EQ(harness.window().active_canvas(), second.canvas);
}

}  // namespace
}  // namespace velmor
