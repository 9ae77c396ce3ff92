// Quick Select on the real main window's canvas: a stroke over a coloured
// square selects the square, New turns into Add after the first stroke, the
// subtract key removes, the intersect keys add, a tool change cancels a
// stroke, and each stroke is one "Quick Select" undo step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStatusBar>

#include <cstdint>
#include <string>
#include <memory>

#include "core/model/document.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 90;

// Writes four bytes per pixel without clipping, so the rectangle must lie inside an rgba8 buffer.
// QRect's right() and bottom() are the last pixels inside, hence <=: QRect(20, 20, 40, 40) ends at
// 59.
void paint(PixelBuffer& pixels, const QRect& rect, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            std::uint8_t* p = pixels.row(y).data() + static_cast<std::size_t>(x) * 4;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    }
}

// A grey ground with a red square (20..59, 20..59) and a blue one (75..104, 30..59).
[[nodiscard]] Document two_squares() {
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    PixelBuffer pixels(kWidth, kHeight, PixelFormat::rgba8());
    // The ground goes first because each call overwrites what is below it. Between the squares 15
    // grey columns remain, 60..74.
    paint(pixels, QRect(0, 0, kWidth, kHeight), 128, 128, 128);
    paint(pixels, QRect(20, 20, 40, 40), 220, 30, 30);
    paint(pixels, QRect(75, 30, 30, 30), 30, 40, 210);
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.set_active_layer(document.layers().front().id());
    return document;
}

// Equal when no pixel belongs to just one of the two, however each region is split into
// rectangles.
[[nodiscard]] bool same_area(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

// Text for failure messages, such as "20,20 40x40".
[[nodiscard]] std::string described(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Opens the two squares at zoom 2 with Quick Select active and a size 20 brush, and turns document
// points into mouse events on the canvas.
struct QuickSelectWindow : testing::Test {
    QuickSelectWindow() : session(harness.add_document(two_squares())), canvas(*session.canvas) {
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        harness.trigger(QStringLiteral("tools.quick_select"));
        canvas.setFocus();
        canvas.set_quick_select_size(20);
    }

    // At zoom 2 a document pixel is 2 by 2 widget pixels; the offset of 1 keeps the point off the
    // border with its neighbour.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }
    // sendEvent returns after the canvas has handled the event, so a test can look at the result
    // right away.
    void send(QEvent::Type type, QPoint document_point, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF local = at(document_point);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // A stroke through the points, pressed at the first and released at the last.
    void stroke(std::initializer_list<QPoint> points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The list needs at least one point, since the first is read unconditionally. A single
        // point gives a press and a release with no move between them.
        const QPoint* p = points.begin();
        send(QEvent::MouseButtonPress, *p, Qt::LeftButton, Qt::LeftButton, modifiers);
        for (++p; p != points.end(); ++p) {
            send(QEvent::MouseMove, *p, Qt::NoButton, Qt::LeftButton, modifiers);
        }
        send(QEvent::MouseButtonRelease, *(points.end() - 1), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    [[nodiscard]] QStringList shown() { return messages.taken(); }

    // Members are built in this order: session and canvas refer to objects the harness holds, and
    // messages needs its window, so harness must stay first.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
    test::StatusMessages messages{harness.window().statusBar()};
};

TEST_F(QuickSelectWindow, AStrokeSelectsTheSquareAndTheNextStrokeAdds) {
    // Fatal, because the strokes below would mean something else to another tool.
    ASSERT_EQ(canvas.tool(), CanvasTool::QuickSelect);
    const std::size_t steps = session.history.undo_states.size();
    // The points stay 11 pixels inside the square (31 - 20, 59 - 48), so the size 20 circle never
    // reaches its corners. Selecting all of it takes more than the brushed pixels.
    stroke({QPoint(31, 31), QPoint(40, 35), QPoint(48, 45), QPoint(35, 48)});
    EXPECT_FALSE(canvas.quick_select_stroke_active());
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(20, 20, 40, 40))))
        << described(canvas.selected_document_region().boundingRect());
    EXPECT_TRUE(shown().contains(QStringLiteral("Quick Select selected %1 px").arg(40 * 40)));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Quick Select"));
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    EXPECT_EQ(canvas.selection_mode(), SelectionMode::Add);

    // Now in Add mode, a stroke over the blue square joins it without a modifier.
    stroke({QPoint(86, 41), QPoint(93, 48), QPoint(87, 47)});
    // On failure the first rectangle bounds what is selected beyond the red square, the second
    // what is missing from the blue one.
    EXPECT_TRUE(same_area(canvas.selected_document_region(),
                          QRegion(QRect(20, 20, 40, 40)).united(QRect(75, 30, 30, 30))))
        << described(canvas.selected_document_region().subtracted(QRect(20, 20, 40, 40)).boundingRect()) << " "
        << described(QRegion(QRect(75, 30, 30, 30)).subtracted(canvas.selected_document_region()).boundingRect());
    // One undo takes back the second stroke alone and leaves the red square selected.
    harness.window().undo();
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(20, 20, 40, 40))));
}

TEST_F(QuickSelectWindow, TheSubtractKeyRemovesAndTheIntersectKeysAdd) {
    // Covers both squares, so the stroke has to cut a hole shaped like the blue one and leave the
    // red one selected.
    canvas.select_region(QRegion(QRect(10, 10, 100, 60)));
    stroke({QPoint(86, 41), QPoint(93, 48), QPoint(87, 47)}, Qt::AltModifier);
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(10, 10, 100, 60)).subtracted(QRect(75, 30, 30, 30))))
        << described(QRegion(QRect(10, 10, 100, 60)).subtracted(canvas.selected_document_region()).boundingRect());
    // The message counts the pixels taken away, 900, not those that remain.
    EXPECT_TRUE(shown().contains(QStringLiteral("Quick Select removed %1 px").arg(30 * 30)));

    // Shift with the subtract key would intersect; Quick Select adds instead.
    canvas.select_region(QRegion(QRect(0, 0, 10, 10)));
    stroke({QPoint(31, 31), QPoint(40, 35), QPoint(48, 45), QPoint(35, 48)}, Qt::ShiftModifier | Qt::AltModifier);
    // The old selection lies apart from the red square, so intersecting would leave nothing, while
    // adding leaves two separate rectangles.
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, 10, 10)).united(QRect(20, 20, 40, 40))));
}

TEST_F(QuickSelectWindow, ChangingTheToolCancelsAStrokeAndAStrokeOnNothingChangesNothing) {
    const std::size_t steps = session.history.undo_states.size();
    // A press and a move without a release keep the stroke open for the tool change below.
    send(QEvent::MouseButtonPress, QPoint(30, 30), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(canvas.quick_select_stroke_active());
    harness.trigger(QStringLiteral("tools.magic_wand"));
    EXPECT_FALSE(canvas.quick_select_stroke_active());
    // The cancelled stroke leaves neither a selection nor an undo step behind.
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(session.history.undo_states.size(), steps);

    // A subtract stroke over a selection that the stroke does not touch removes nothing.
    harness.trigger(QStringLiteral("tools.quick_select"));
    canvas.select_region(QRegion(QRect(0, 0, 10, 10)));
    stroke({QPoint(30, 30), QPoint(40, 40)}, Qt::AltModifier);
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, 10, 10))));
}

TEST_F(QuickSelectWindow, TheCursorIsTheBrushCircleWithinItsLimits) {
    // In these cases the side is size * zoom + 5, with the circle taken as at least 16 and the
    // side as at most 160: 10 gives 16 + 5 = 21, 40 at zoom 2 gives 85, and 200 would give 205 but
    // is held at 160.
    const struct {
        int size;
        double zoom;
        int side;
    } cases[] = {{10, 1.0, 21}, {15, 1.0, 21}, {16, 1.0, 21}, {20, 1.0, 25}, {200, 1.0, 160}, {40, 2.0, 85}};
    for (const auto& c : cases) {
        canvas.set_quick_select_size(c.size);
        canvas.set_zoom(c.zoom);
        const QCursor cursor = canvas.quick_select_cursor(SelectionMode::New);
        EXPECT_EQ(cursor.pixmap().width(), c.side) << c.size << " at " << c.zoom;
        EXPECT_EQ(cursor.hotSpot(), QPoint(c.side / 2, c.side / 2));
    }
    // Sizes outside 1..512 are brought to the nearer end, not refused.
    canvas.set_quick_select_size(0);
    EXPECT_EQ(canvas.quick_select_size(), 1);
    canvas.set_quick_select_size(9000);
    EXPECT_EQ(canvas.quick_select_size(), 512);
}

TEST_F(QuickSelectWindow, TheCanvasShowsTheCursorWithTheBadgeOfTheHeldKeys) {
    // QPixmap has no comparison by content, so both cursors are compared as images. The badge is
    // part of the picture and tells the modes apart.
    const auto shown_is = [this](SelectionMode mode) {
        return canvas.cursor().pixmap().toImage() == canvas.quick_select_cursor(mode).pixmap().toImage();
    };
    EXPECT_EQ(canvas.cursor().pixmap().width(), 45);  // size 20 at zoom 2
    EXPECT_TRUE(shown_is(SelectionMode::New));
    // Unlike a stroke, select_region leaves the mode at New, which the cursor has to show again
    // once the keys are up.
    canvas.select_region(QRegion(0, 0, 10, 10));
    // The modifiers are the state after the event: pressing Alt includes it, releasing it does
    // not.
    const auto key = [this](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(&canvas, &event);
    };
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(shown_is(SelectionMode::Subtract));
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(shown_is(SelectionMode::Add)) << "the stroke adds where the keys ask to intersect";
    // Shift is still held and asks for Add by itself, so the badge stays the same although the
    // reason has changed.
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::ShiftModifier);
    EXPECT_TRUE(shown_is(SelectionMode::Add));
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(shown_is(SelectionMode::New));
    // The cursor on display follows a new size at once: 40 * 2 + 5 = 85.
    canvas.set_quick_select_size(40);
    EXPECT_EQ(canvas.cursor().pixmap().width(), 85);
    harness.trigger(QStringLiteral("tools.marquee"));
    EXPECT_NE(canvas.cursor().pixmap().width(), 85);
}

}  // namespace
}  // namespace velmor::ui
