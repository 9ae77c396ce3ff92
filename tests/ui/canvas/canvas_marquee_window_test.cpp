// Marquee drags on the real main window's canvas: the rectangle each style
// and modifier gives, soft and hard shapes, the undo step each drag leaves,
// clicks that deselect, and resizing the marquee by its handles.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// At this zoom a document pixel covers 2 × 2 widget pixels. The (1, 1) that at() adds therefore
// stays within the pixel; at zoom 1 it would land on the next one.
constexpr int kZoom = 2;

struct MarqueeWindow : testing::Test {
    MarqueeWindow() : session(harness.add_blank_document(100, 80)), canvas(*session.canvas) {
        canvas.set_zoom(kZoom);
        canvas.center_document_in_view();
        canvas.set_tool(CanvasTool::Marquee);
        // These drags measure the shapes; snapping has tests of its own.
        canvas.set_snap_enabled(false);
        canvas.setFocus();
    }

    // The widget point inside document pixel p.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }

    // Delivers the event synchronously, so a test can check the canvas as soon as this returns. As
    // Qt expects, button is the one that changed and buttons is what is held after the event: a
    // press passes left and left, a move none and left, a release left and none.
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF local = at(p);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void move(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Press, two moves and release, the modifiers held throughout.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(from, modifiers);
        // The halfway move makes the canvas handle an intermediate shape first, so the result has
        // to follow from the last position and not from adding up moves.
        move((from + to) / 2, modifiers);
        move(to, modifiers);
        release(to, modifiers);
    }

    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    // The order of these three members matters: session is taken from the harness and canvas from
    // the session, and members are initialised in the order they are declared. The harness is also
    // destroyed last.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(MarqueeWindow, DragsGiveTheRectangleOfTheirStyle) {
    struct Case {
        const char* name;
        MarqueeStyle style;
        // Read as a ratio or as a size in pixels, depending on the style. It is left empty for the
        // normal style.
        QSize fixed;
        Qt::KeyboardModifiers modifiers;
        QPoint from, to;
        QRect expected;
    };
    // A normal drag includes the pixels at both ends, so 10 to 20 is 11 wide. Shift takes the
    // shorter distance, here 5, and keeps the pressed corner fixed. Alt uses the distance as half
    // the size: 10 and 5 give 20 × 10 around (50, 50). A fixed size is cut to the 100 × 80 canvas:
    // 100 × 50 around (10, 10) would span -40 to 60 and -15 to 35, which leaves 60 × 35. Points
    // outside are pulled to the last pixel, (99, 79).
    const Case cases[] = {
        {"normal", MarqueeStyle::Normal, {}, Qt::NoModifier, {10, 10}, {20, 15}, QRect(10, 10, 11, 6)},
        {"normal reversed", MarqueeStyle::Normal, {}, Qt::NoModifier, {20, 15}, {10, 10}, QRect(10, 10, 11, 6)},
        {"square", MarqueeStyle::Normal, {}, Qt::ShiftModifier, {10, 10}, {20, 15}, QRect(10, 10, 5, 5)},
        {"square up-left", MarqueeStyle::Normal, {}, Qt::ShiftModifier, {10, 10}, {0, 5}, QRect(5, 5, 5, 5)},
        {"from centre", MarqueeStyle::Normal, {}, Qt::AltModifier, {50, 50}, {60, 55}, QRect(40, 45, 20, 10)},
        {"fixed ratio", MarqueeStyle::FixedRatio, {2, 1}, Qt::NoModifier, {10, 10}, {40, 40}, QRect(10, 10, 30, 15)},
        {"fixed ratio 3:2", MarqueeStyle::FixedRatio, {3, 2}, Qt::NoModifier, {10, 10}, {70, 70},
         QRect(10, 10, 60, 40)},
        {"fixed ratio up-left", MarqueeStyle::FixedRatio, {3, 2}, Qt::NoModifier, {70, 70}, {10, 10},
         QRect(10, 30, 60, 40)},
        {"fixed ratio from centre", MarqueeStyle::FixedRatio, {2, 1}, Qt::AltModifier, {50, 40}, {60, 50},
         QRect(30, 30, 40, 20)},
        {"fixed size from centre", MarqueeStyle::FixedSize, {100, 50}, Qt::AltModifier, {10, 10}, {10, 10},
         QRect(0, 0, 60, 35)},
        {"fixed size", MarqueeStyle::FixedSize, {30, 20}, Qt::NoModifier, {90, 70}, {5, 5}, QRect(90, 70, 10, 10)},
        {"outside the canvas", MarqueeStyle::Normal, {}, Qt::NoModifier, {110, 90}, {130, 95}, QRect(99, 79, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a selection present, Shift or Alt at the press would combine with it instead of
        // shaping the rectangle. Clearing it first is what makes the square and centre cases test
        // the shape.
        canvas.clear_selection();
        canvas.set_marquee_style(c.style);
        // A default QSize is empty, so the normal cases skip the setter.
        if (!c.fixed.isEmpty()) {
            canvas.set_marquee_fixed_size(c.fixed.width(), c.fixed.height());
        }
        // Counted after the clearing and the style changes, so the difference below belongs to the
        // drag alone.
        const std::size_t steps = undo_count();
        drag(c.from, c.to, c.modifiers);
        EXPECT_EQ(canvas.selected_document_region(), QRegion(c.expected));
        EXPECT_FALSE(canvas.selection_has_partial_alpha());
        ASSERT_TRUE(canvas.active_marquee_shape().has_value());
        EXPECT_EQ(canvas.active_marquee_shape()->rect, c.expected);
        EXPECT_EQ(undo_count(), steps + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("Rectangular Marquee"));
        EXPECT_FALSE(canvas.marquee_drag_active());
    }
}

// The base covers 0 to 14 both ways and the shape starts at (10, 10), so they share a 5 × 5 square
// and all four results differ. Shift and Alt stay held for the whole drag, yet the shape remains
// 11 × 6: a modifier used at the press to choose the mode does not also make a square or draw from
// the centre.
TEST_F(MarqueeWindow, ModifiersAtThePressCombineWithTheSelection) {
    const QRegion base(0, 0, 15, 15);
    const QRect shape(10, 10, 11, 6);
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        QRegion expected;
    };
    const Case cases[] = {
        {"add", Qt::ShiftModifier, base.united(shape)},
        {"subtract", Qt::AltModifier, base.subtracted(shape)},
        {"intersect", Qt::ShiftModifier | Qt::AltModifier, base.intersected(shape)},
        {"new", Qt::NoModifier, QRegion(shape)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for every case, since the drag before it has changed the selection.
        canvas.set_selection_from_region(base);
        // Pressed outside the selection: a plain press inside it would move it.
        drag({20, 15}, {10, 10}, c.modifiers);
        EXPECT_EQ(canvas.selected_document_region(), c.expected);
        // Only a new selection keeps its marquee for the handles.
        EXPECT_EQ(canvas.active_marquee_shape().has_value(), c.modifiers == Qt::NoModifier);
    }
}

// Shift at the press means add. Only after it has been let go and pressed again does it constrain
// the shape: the last point is 10 across and 5 down, which gives a 5 × 5 square, still added to
// the old selection.
TEST_F(MarqueeWindow, ShiftPressedAgainDuringTheDragMakesASquare) {
    canvas.set_selection_from_region(QRegion(0, 0, 4, 4));
    press({10, 10}, Qt::ShiftModifier);
    move({15, 12}, Qt::ShiftModifier);
    // This move without Shift is how the canvas learns that the key was let go.
    move({18, 14}, Qt::NoModifier);
    move({20, 15}, Qt::ShiftModifier);
    release({20, 15}, Qt::ShiftModifier);
    EXPECT_EQ(canvas.selected_document_region(), QRegion(0, 0, 4, 4).united(QRect(10, 10, 5, 5)));
}

TEST_F(MarqueeWindow, AClickDeselectsAsOneStep) {
    drag({10, 10}, {30, 30});
    const SelectionSnapshot made = canvas.capture_selection_snapshot();
    // Taken after the drag, so the one extra step counted below is the deselection.
    const std::size_t steps = undo_count();
    press({50, 50});
    release({50, 50});
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Deselect"));

    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(canvas.selected_document_region(), made.region);
    ASSERT_TRUE(canvas.active_marquee_shape().has_value());
    // Undo has to bring back the marquee as well as the region, or the handles would be lost. From
    // 10 to 30 with both ends is 21 pixels.
    EXPECT_EQ(canvas.active_marquee_shape()->rect, QRect(10, 10, 21, 21));
    harness.trigger(QStringLiteral("edit.redo"));
    EXPECT_FALSE(canvas.has_selection());

    // A click with nothing selected changes nothing and records nothing.
    press({50, 50});
    release({50, 50});
    EXPECT_EQ(undo_count(), steps + 1);
}

// Two soft drags make two steps, and undo and redo must give back the mask itself, not only the
// region: a region holds no partial alpha, so comparing it alone would miss a lost feather.
TEST_F(MarqueeWindow, UndoAndRedoRestoreTheSnapshot) {
    canvas.set_selection_feather_radius(3);
    drag({10, 10}, {40, 30});
    ASSERT_TRUE(canvas.selection_has_partial_alpha());
    const SelectionSnapshot soft = canvas.capture_selection_snapshot();
    drag({60, 50}, {70, 60}, Qt::ShiftModifier);
    const SelectionSnapshot added = canvas.capture_selection_snapshot();
    // If the second drag had changed nothing, the undo check that follows would pass without
    // proving anything.
    ASSERT_NE(added.region, soft.region);

    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(canvas.selected_document_region(), soft.region);
    EXPECT_EQ(canvas.selection_mask(), soft.mask);
    EXPECT_EQ(canvas.active_marquee_shape(), soft.marquee_shape);
    // The second undo passes the first drag, before which nothing was selected.
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_FALSE(canvas.has_selection());
    harness.trigger(QStringLiteral("edit.redo"));
    harness.trigger(QStringLiteral("edit.redo"));
    EXPECT_EQ(canvas.selected_document_region(), added.region);
    EXPECT_EQ(canvas.selection_mask(), added.mask);
}

TEST_F(MarqueeWindow, SoftShapesComeFromTheirMask) {
    struct Case {
        const char* name;
        CanvasTool tool;
        int radius, feather;
        bool antialias;
        QPoint from, to;
        bool soft;
        QRect mask_rect;  // when soft
    };
    // A plain rectangle lies on pixel borders, so antialiasing leaves it hard, while an ellipse is
    // soft only with antialiasing on. The feathered drag is 11 × 11 in the corner of the canvas:
    // its mask grows by 10, twice the radius, to the right and down, giving 21, and is cut off at
    // 0 on the other two sides.
    const Case cases[] = {
        {"plain", CanvasTool::Marquee, 0, 0, true, {10, 10}, {30, 15}, false, {}},
        {"rounded", CanvasTool::Marquee, 10, 0, true, {10, 10}, {30, 15}, true, QRect(10, 10, 21, 6)},
        {"ellipse", CanvasTool::EllipticalMarquee, 0, 0, true, {10, 10}, {40, 30}, true, QRect(10, 10, 31, 21)},
        {"hard ellipse", CanvasTool::EllipticalMarquee, 0, 0, false, {10, 10}, {40, 30}, false, {}},
        {"feather at the edge", CanvasTool::Marquee, 0, 5, false, {0, 0}, {10, 10}, true, QRect(0, 0, 21, 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.clear_selection();
        // These settings stay on the canvas from one case to the next, so each case sets all of
        // them.
        canvas.set_tool(c.tool);
        canvas.set_marquee_corner_radius(c.radius);
        canvas.set_selection_feather_radius(c.feather);
        canvas.set_selection_antialias(c.antialias);
        drag(c.from, c.to);
        EXPECT_EQ(canvas.selection_has_partial_alpha(), c.soft);
        if (c.soft) {
            EXPECT_EQ(canvas.selection_mask_rect(), c.mask_rect);
        }
        EXPECT_EQ(session.history.current_label, c.tool == CanvasTool::EllipticalMarquee
                                                     ? QStringLiteral("Elliptical Marquee")
                                                     : QStringLiteral("Rectangular Marquee"));
    }
}

// The radius is limited to half the shorter side: 10 is asked for, but a height of 6 allows only
// 3. The elliptical tool reports 0 for the same rectangle, although the setting is still 10.
TEST_F(MarqueeWindow, CornerRadiusFitsTheRectangle) {
    canvas.set_marquee_corner_radius(10);
    EXPECT_DOUBLE_EQ(canvas.marquee_effective_corner_radius(QRect(10, 10, 21, 6)), 3.0);
    drag({10, 10}, {30, 15});
    // Radius 3: the corner pixel is only partly covered, the middle wholly.
    EXPECT_LT(canvas.selection_alpha_at(QPoint(10, 10)), 128);
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(20, 12)), 255);
    // Three pixels along the top edge from the corner the curve has ended, so this pixel is fully
    // selected.
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(13, 10)), 255);
    canvas.set_tool(CanvasTool::EllipticalMarquee);
    EXPECT_DOUBLE_EQ(canvas.marquee_effective_corner_radius(QRect(10, 10, 21, 6)), 0.0);
}

// The selection is already replaced while the drag runs, as the check before Escape shows, so
// cancelling has to restore the old one. The release that follows finds no drag to finish and must
// not record a step.
TEST_F(MarqueeWindow, EscapeDuringTheDragPutsTheSelectionBack) {
    canvas.set_selection_from_region(QRegion(0, 0, 5, 5));
    const std::size_t steps = undo_count();
    press({10, 10});
    move({30, 30});
    EXPECT_EQ(canvas.selected_document_region(), QRegion(10, 10, 21, 21));
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas.marquee_drag_active());
    EXPECT_EQ(canvas.selected_document_region(), QRegion(0, 0, 5, 5));
    release({30, 30});
    EXPECT_EQ(undo_count(), steps);
}

TEST_F(MarqueeWindow, HandlesResizeTheMarquee) {
    struct Case {
        const char* name;
        QPoint handle_pixel;  // a document pixel on the handle
        QPoint to;
        Qt::KeyboardModifiers modifiers;
        QRect expected;
    };
    // The marquee is (20, 20)–(39, 29), 20 × 10.
    const Case cases[] = {
        {"right edge", {40, 25}, {50, 25}, Qt::NoModifier, QRect(20, 20, 30, 10)},
        {"bottom right flips past the top left", {40, 30}, {10, 15}, Qt::NoModifier, QRect(10, 15, 10, 5)},
        {"bottom right keeps the ratio", {40, 30}, {60, 60}, Qt::ShiftModifier, QRect(20, 20, 40, 20)},
        {"bottom right about the centre", {40, 30}, {45, 35}, Qt::AltModifier, QRect(15, 15, 30, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.clear_selection();
        drag({20, 20}, {39, 29});
        ASSERT_EQ(canvas.selected_document_region(), QRegion(20, 20, 20, 10));
        const std::size_t steps = undo_count();
        // Handles sit on the rectangle's edges in widget pixels.
        const QPoint handle = canvas.widget_position(c.handle_pixel);
        // Zero means that no handle is there. Without this check a missed handle would start a new
        // marquee and fail later in a less clear way.
        ASSERT_NE(canvas.marquee_resize_handle_at(handle), 0);
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(handle), canvas.mapToGlobal(QPointF(handle)),
                         Qt::LeftButton, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(&canvas, &down);
        ASSERT_TRUE(canvas.marquee_resize_active());
        move(c.to, c.modifiers);
        send(QEvent::MouseButtonRelease, c.to, Qt::LeftButton, Qt::NoButton, c.modifiers);
        EXPECT_FALSE(canvas.marquee_resize_active());
        EXPECT_EQ(canvas.selected_document_region(), QRegion(c.expected));
        ASSERT_TRUE(canvas.active_marquee_shape().has_value());
        EXPECT_EQ(canvas.active_marquee_shape()->rect, c.expected);
        EXPECT_EQ(undo_count(), steps + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("Resize Selection"));
        // One undo returns to the rectangle as it was before the resize, not to an empty
        // selection.
        harness.trigger(QStringLiteral("edit.undo"));
        EXPECT_EQ(canvas.selected_document_region(), QRegion(20, 20, 20, 10));
    }
}

TEST_F(MarqueeWindow, SpaceMovesTheRectangleDuringAResize) {
    drag({20, 20}, {39, 29});
    const QPoint handle = canvas.widget_position(QPoint(40, 25));
    ASSERT_NE(canvas.marquee_resize_handle_at(handle), 0);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(handle), canvas.mapToGlobal(QPointF(handle)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &down);
    move({50, 25});
    ASSERT_EQ(canvas.selected_document_region(), QRegion(20, 20, 30, 10));
    // Press and release are sent separately, because Space has to be held across a move; a key
    // click would send both at once.
    const auto key = [this](QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    };
    key(QEvent::KeyPress);
    move({60, 35});  // the whole rectangle follows by (10, 10)
    EXPECT_EQ(canvas.selected_document_region(), QRegion(30, 30, 30, 10));
    key(QEvent::KeyRelease);
    // Dragging the right edge ignores the vertical movement: the left side stays at 30, 70 - 30
    // gives a width of 40, and the height remains 10.
    move({70, 45});  // the right edge again, from the moved rectangle
    release({70, 45});
    EXPECT_EQ(canvas.selected_document_region(), QRegion(30, 30, 40, 10));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Resize Selection"));
}

// Adding a second rectangle leaves a region that no single marquee describes, so the resizable
// rectangle goes away. The point tested is the first marquee's bottom right corner, where its
// handle would be.
TEST_F(MarqueeWindow, NoHandlesWithoutANewMarquee) {
    drag({20, 20}, {39, 29}, Qt::NoModifier);
    drag({50, 50}, {60, 60}, Qt::ShiftModifier);
    EXPECT_FALSE(canvas.resizable_marquee_rect().has_value());
    EXPECT_EQ(canvas.marquee_resize_handle_at(canvas.widget_position(QPoint(40, 30))), 0);
}

}  // namespace
}  // namespace velmor::ui
