// The contour graph: its geometry and level maps, hit testing, adding,
// dragging (off the graph and back), the keys, the callbacks it reports, the
// read-only preview and the percent conversions of the editor's fields.

#include "ui/presets/contour_graph_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <vector>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

StyleContour three_points(float middle_x = 128, float middle_y = 128) {
    return StyleContour{"Three", {{0, 0, false}, {middle_x, middle_y, false}, {255, 255, false}}};
}

// A shown 320 x 320 graph counting its two callbacks.
struct Graph {
    // The callbacks capture this, so a Graph must stay where it was built and not be copied. The
    // exposure check is an EXPECT because ASSERT cannot return from a constructor.
    Graph() {
        widget.resize(320, 320);
        widget.on_contour_changed = [this] { ++curve_changes; };
        widget.on_selection_changed = [this] { ++selection_changes; };
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    // Rounds to whole pixels. At 320 x 320 one level is 293 / 255 = 1.15 pixels, so rounding costs
    // at most 0.44 of a level and the pixel maps back to the same whole level. That is why the
    // tests can expect exact values.
    QPoint at(double input, double output) const { return widget.position_for_levels(input, output).toPoint(); }
    void press(QPoint p) { QTest::mousePress(&widget, Qt::LeftButton, {}, p); }
    // Builds a move with the left button held: no button caused the event, but the button state
    // names it. Sending it directly also serves positions outside the widget.
    void move(QPoint p) {
        QMouseEvent event(QEvent::MouseMove, p, widget.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&widget, &event);
    }
    void release(QPoint p) { QTest::mouseRelease(&widget, Qt::LeftButton, {}, p); }
    void reset_counts() { curve_changes = selection_changes = 0; }
    [[nodiscard]] std::size_t count() const { return widget.contour().points.size(); }

    ContourGraphWidget widget;
    int curve_changes = 0;
    int selection_changes = 0;
};

// The frame is a square of the shorter side less 10 pixels at each edge, and the plot lies 3
// pixels further in. For 320 that is 300 and 294. The 294 pixels run from 13 to 306, so the
// highest level falls on 13 + 293 and not on 307.
TEST(ContourGraphGeometry, FramePlotAndLevelPositions) {
    struct Case {
        QSize size;
        QRect frame;
        QRect plot;
        QPointF top_right;    // level (255, 255)
        QPointF bottom_left;  // level (0, 0)
    };
    const Case cases[] = {
        {{320, 320}, {10, 10, 300, 300}, {13, 13, 294, 294}, {306, 13}, {13, 306}},
        // Wider than tall: the square is centred horizontally.
        {{400, 320}, {50, 10, 300, 300}, {53, 13, 294, 294}, {346, 13}, {53, 306}},
        // An odd leftover truncates toward zero.
        {{320, 401}, {10, 50, 300, 300}, {13, 53, 294, 294}, {306, 53}, {13, 346}},
        {{276, 276}, {10, 10, 256, 256}, {13, 13, 250, 250}, {262, 13}, {13, 262}},
    };
    for (const Case& c : cases) {
        ContourGraphWidget widget;
        widget.resize(c.size);
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        EXPECT_EQ(widget.frame_rect(), c.frame);
        EXPECT_EQ(widget.plot_rect(), c.plot);
        EXPECT_EQ(widget.position_for_levels(255, 255), c.top_right);
        EXPECT_EQ(widget.position_for_levels(0, 0), c.bottom_left);
        // Levels outside 0..255 are clamped first.
        EXPECT_EQ(widget.position_for_levels(400, -9), QPointF(c.top_right.x(), c.bottom_left.y()));
    }
    EXPECT_EQ(ContourGraphWidget().sizeHint(), QSize(320, 320));
}

TEST(ContourGraphGeometry, PositionsMapBackToLevels) {
    ContourGraphWidget widget;
    widget.resize(320, 320);
    struct Case {
        // The same number is tried as an x and as a y, which run in opposite directions. 159.5 is
        // 146.5 into the span of 293, exactly half, so both give 127.5. One level past 13 is input
        // 1 but output 254. Numbers off the plot are clamped to its ends.
        double coordinate;
        double input;
        double output;
    };
    // span 293: x from 13 to 306 is input 0..255; y from 306 up to 13 is output 0..255.
    const Case cases[] = {
        {13, 0, 255},   {306, 255, 0}, {0, 0, 255},  {400, 255, 0},
        {159.5, 127.5, 127.5},          {-50, 0, 255}, {13 + 293.0 / 255.0, 1, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinate);
        EXPECT_NEAR(widget.input_for_x(c.coordinate), c.input, 1e-9);
        EXPECT_NEAR(widget.output_for_y(c.coordinate), c.output, 1e-9);
    }
}

TEST(ContourGraphPercent, LevelsAndPercents) {
    // Percents outside 0..100 are clamped. 50 % is 127.5 and rounds up to 128; 7 % is 17.85, so
    // 18.
    const std::pair<int, int> to_level[] = {{50, 128}, {140, 255}, {-5, 0}, {0, 0}, {100, 255}, {7, 18}, {75, 191}};
    for (const auto& [percent, level] : to_level) {
        EXPECT_EQ(contour_percent_level(percent), level) << percent;
    }
    // The way back returns the percent that was typed: 18 / 255 is 7.06 %, so 7, and 191 / 255 is
    // 74.9 %, so 75. Otherwise an editor field would alter a number just entered.
    const std::pair<double, int> to_percent[] = {{128, 50}, {-3, 0}, {255, 100}, {300, 100}, {18, 7}, {191, 75}};
    for (const auto& [level, percent] : to_percent) {
        EXPECT_EQ(contour_level_percent(level), percent) << level;
    }
}

TEST(ContourGraph, AFreshGraphIsTheStraightLineWithTheFirstPointSelected) {
    Graph graph;
    ContourGraphWidget& widget = graph.widget;
    EXPECT_EQ(widget.objectName(), "contourEditorGraph");
    EXPECT_EQ(widget.minimumSize(), QSize(276, 276));
    EXPECT_EQ(widget.focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(widget.toolTip().isEmpty());
    ASSERT_EQ(graph.count(), 2u);
    EXPECT_EQ(widget.contour().points[0].x, 0.0f);
    EXPECT_EQ(widget.contour().points[1].y, 255.0f);
    EXPECT_EQ(widget.selected_index(), 0);
    // The page keys wrap at both ends: 0 to 1, back round to 0, then up from 0 to 1.
    QTest::keyClick(&widget, Qt::Key_PageDown);
    EXPECT_EQ(widget.selected_index(), 1);
    QTest::keyClick(&widget, Qt::Key_PageDown);
    EXPECT_EQ(widget.selected_index(), 0);
    QTest::keyClick(&widget, Qt::Key_PageUp);
    EXPECT_EQ(widget.selected_index(), 1);
    EXPECT_EQ(graph.selection_changes, 3);
    EXPECT_EQ(graph.curve_changes, 0);
    // Two points: nothing to delete, nothing reported.
    graph.reset_counts();
    EXPECT_FALSE(widget.can_delete_selected_point());
    QTest::keyClick(&widget, Qt::Key_Backspace);
    EXPECT_EQ(graph.count(), 2u);
    EXPECT_EQ(graph.curve_changes + graph.selection_changes, 0);
}

TEST(ContourGraph, ClicksSelectWithinTenPixelsAndAddFartherAway) {
    Graph graph;
    ContourGraphWidget& widget = graph.widget;
    // Selecting the other point first makes the press on (0, 0) a real change of selection.
    widget.set_selected_point(1);
    graph.reset_counts();
    // Exactly 10 pixels from (0, 0): selects it; a click that does not move
    // leaves the point where it was.
    graph.press(graph.at(0, 0) + QPoint(10, 0));
    graph.release(graph.at(0, 0) + QPoint(10, 0));
    EXPECT_EQ(widget.selected_index(), 0);
    EXPECT_EQ(graph.count(), 2u);
    // The press was about 8.7 levels off, yet the point does not jump to the pointer.
    EXPECT_EQ(graph.curve_changes, 0);
    EXPECT_EQ(graph.selection_changes, 1);
    // 11 pixels away: a new point, selected, reported as a curve change.
    graph.reset_counts();
    // 11 pixels are 11 * 255 / 293 = 9.57 levels, rounded to input 10. Points are kept in input
    // order, so the new one gets index 1, between 0 and 255.
    const QPoint eleven = graph.at(0, 0) + QPoint(11, 0);
    graph.press(eleven);
    graph.release(eleven);
    ASSERT_EQ(graph.count(), 3u);
    EXPECT_EQ(widget.selected_index(), 1);
    EXPECT_EQ(widget.contour().points[1].x, 10.0f);
    EXPECT_EQ(widget.contour().points[1].y, 0.0f);
    EXPECT_GE(graph.curve_changes, 1);
    // Far outside the grown frame: the graph ignores the press.
    graph.reset_counts();
    graph.press(QPoint(-30, -30));
    EXPECT_EQ(graph.count(), 3u);
    EXPECT_EQ(graph.curve_changes + graph.selection_changes, 0);
    graph.release(QPoint(-30, -30));
}

TEST(ContourGraph, RefusedPointsLeaveTheCurveAlone) {
    Graph graph;
    ContourGraphWidget& widget = graph.widget;
    // A click 11 pixels above a point lands on its input level: refused.
    widget.set_contour(three_points(100, 100));
    graph.reset_counts();
    // At 11 pixels the point is just too far away to be selected, so this is an attempt to add
    // one. Its input would be 100 again, and two points may not share an input, so no point is
    // added and no drag begins.
    const QPoint above = graph.at(100, 100) - QPoint(0, 11);
    graph.press(above);
    graph.release(above);
    EXPECT_EQ(graph.count(), 3u);
    EXPECT_EQ(graph.curve_changes, 0);
    EXPECT_FALSE(widget.dragging());
    // Sixteen points take no seventeenth.
    StyleContour full{"Full", {}};
    for (int i = 0; i < 16; ++i) {
        full.points.push_back({static_cast<float>(i * 17), static_cast<float>(i * 17), false});
    }
    widget.set_contour(full);
    ASSERT_EQ(graph.count(), 16u);
    graph.reset_counts();
    // Input 144.5 lies between the points at 136 and 153, and output 250 is far from both. The
    // click neither selects a point nor meets a taken input, which leaves the full count as the
    // reason to refuse it.
    const QPoint gap = graph.at(8.5 * 17, 250);
    graph.press(gap);
    graph.release(gap);
    EXPECT_EQ(graph.count(), 16u);
    EXPECT_EQ(graph.curve_changes, 0);
}

TEST(ContourGraph, DraggingOffTheGraphHidesAndReleasingThereDeletes) {
    Graph graph;
    ContourGraphWidget& widget = graph.widget;
    widget.set_contour(three_points());
    graph.press(graph.at(128, 128));
    EXPECT_TRUE(widget.dragging());
    EXPECT_EQ(widget.selected_index(), 1);
    // The frame ends at 10; grown by 24 it reaches -14.
    graph.move(QPoint(160, -14));
    EXPECT_EQ(graph.count(), 3u);
    graph.move(QPoint(160, -15));
    // The dragged point drops out of contour() while the pointer is outside, but the drag still
    // holds it and can put it back.
    EXPECT_EQ(graph.count(), 2u);
    // Back inside: the point returns under the pointer.
    graph.move(graph.at(64, 200));
    ASSERT_EQ(graph.count(), 3u);
    EXPECT_EQ(widget.contour().points[1].x, 64.0f);
    EXPECT_EQ(widget.contour().points[1].y, 200.0f);
    graph.reset_counts();
    // No move comes before this release, so the release has to judge its own position. Taking the
    // point off and ending the drag are reported as one change.
    graph.release(QPoint(160, -40));
    EXPECT_EQ(graph.count(), 2u);
    EXPECT_FALSE(widget.dragging());
    EXPECT_EQ(graph.curve_changes, 1);
}

TEST(ContourGraph, DragsStopShortOfNeighboursAndTwoPointsCannotBeDraggedOff) {
    Graph graph;
    ContourGraphWidget& widget = graph.widget;
    widget.set_contour(three_points());
    graph.press(graph.at(128, 128));
    graph.move(graph.at(255, 40));
    // The last point holds input 255, so the dragged one stops at 254. The output has no such
    // limit and follows the pointer.
    EXPECT_EQ(widget.contour().points[1].x, 254.0f);
    EXPECT_EQ(widget.contour().points[1].y, 40.0f);
    graph.release(graph.at(255, 40));
    // The first point may go down to 0 and up to one short of the next.
    graph.press(graph.at(0, 0));
    graph.move(graph.at(300, 30));
    // Input 300 is clamped to 255, but the next point now stands at 254, hence 253.
    EXPECT_EQ(widget.contour().points[0].x, 253.0f);
    // Left of the plot but within the grown frame: input 0.
    graph.move(QPoint(-10, 200));
    EXPECT_EQ(widget.contour().points[0].x, 0.0f);
    graph.release(QPoint(-10, 200));

    widget.set_contour(StyleContour{"Linear", {}});
    graph.press(graph.at(255, 255));
    // With two points neither may be removed, so the point stays on the curve with clamped levels:
    // x 500 gives input 255 and y 500 gives output 0.
    graph.move(QPoint(500, 500));
    graph.release(QPoint(500, 500));
    ASSERT_EQ(graph.count(), 2u);
    EXPECT_EQ(widget.contour().points[1].x, 255.0f);
    EXPECT_EQ(widget.contour().points[1].y, 0.0f);
}

TEST(ContourGraph, ArrowKeysMoveTheSelectedPoint) {
    Graph graph;
    ContourGraphWidget& widget = graph.widget;
    widget.set_contour(StyleContour{"K", {{0, 0, false}, {250, 100, false}, {255, 255, false}}});
    widget.set_selected_point(1);
    widget.setFocus();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        float x;
        float y;
    };
    // The rows build on each other. An arrow moves by 1 level, with Shift by 10: the first row
    // would go from 250 to 260 and is held at 254, then come 253 and 243, while the output goes
    // from 100 to 110 and 109.
    const Case cases[] = {
        {Qt::Key_Right, Qt::ShiftModifier, 254, 100},  // stops one short of 255
        {Qt::Key_Left, Qt::NoModifier, 253, 100},
        {Qt::Key_Left, Qt::ShiftModifier, 243, 100},
        {Qt::Key_Up, Qt::ShiftModifier, 243, 110},
        {Qt::Key_Down, Qt::NoModifier, 243, 109},
    };
    for (const Case& c : cases) {
        QTest::keyClick(&widget, c.key, c.modifiers);
        EXPECT_EQ(widget.contour().points[1].x, c.x) << c.key;
        EXPECT_EQ(widget.contour().points[1].y, c.y) << c.key;
    }
    graph.reset_counts();
    QTest::keyClick(&widget, Qt::Key_Delete);
    EXPECT_EQ(graph.count(), 2u);
    EXPECT_EQ(widget.selected_index(), 1);  // the point that followed
    EXPECT_EQ(graph.curve_changes, 1);
}

TEST(ContourGraph, OwnerEditsReportAndSetContourDoesNot) {
    Graph graph;
    ContourGraphWidget& widget = graph.widget;
    widget.set_contour(three_points());
    // Index 2 does not exist in the two-point line set next, so the selection will have to drop to
    // 1.
    widget.set_selected_point(2);
    graph.reset_counts();
    // set_contour clamps the selection and calls nothing.
    widget.set_contour(StyleContour{"Linear", {}});
    EXPECT_EQ(widget.selected_index(), 1);
    EXPECT_EQ(graph.curve_changes + graph.selection_changes, 0);
    // A corner change is reported through both callbacks, though the selected index stays the
    // same.
    widget.set_selected_corner(true);
    EXPECT_TRUE(widget.contour().points[1].corner);
    EXPECT_EQ(graph.curve_changes, 1);
    EXPECT_EQ(graph.selection_changes, 1);
    // A move that changes nothing reports nothing.
    graph.reset_counts();
    widget.set_selected_levels(255, 255);
    EXPECT_EQ(graph.curve_changes + graph.selection_changes, 0);
    // The last point has no neighbour on its right, so its input may reach 255 itself.
    widget.set_selected_levels(300, -20);
    EXPECT_EQ(widget.contour().points[1].x, 255.0f);
    EXPECT_EQ(widget.contour().points[1].y, 0.0f);
    EXPECT_EQ(graph.curve_changes, 1);
}

TEST(ContourGraph, ReadOnlyIgnoresInputAndDrawsNoSelection) {
    Graph graph;
    ContourGraphWidget& widget = graph.widget;
    widget.set_contour(three_points());
    widget.set_read_only(true);
    EXPECT_EQ(widget.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(widget.toolTip().isEmpty());
    graph.reset_counts();
    // On an editable graph this press would add a point, as it is far from the three present.
    graph.press(graph.at(40, 200));
    graph.release(graph.at(40, 200));
    // QTest hands the key straight to the widget, so the key handling has to refuse it; the
    // missing focus alone would not stop it.
    QTest::keyClick(&widget, Qt::Key_PageDown);
    EXPECT_EQ(graph.count(), 3u);
    EXPECT_EQ(graph.curve_changes + graph.selection_changes, 0);
    // The selected point has the normal fill when read-only.
    const ThemePalette& colors = theme();
    // This pixel is the centre of point 0, which stays selected throughout. Read-only changes how
    // the point is drawn and not the selection, so the selected fill returns at the end.
    const QPoint first = graph.at(0, 0);
    EXPECT_EQ(widget.grab().toImage().pixelColor(first).rgb(), colors.curves_graph_point_bg.rgb());
    widget.set_read_only(false);
    EXPECT_EQ(widget.focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(widget.toolTip().isEmpty());
    EXPECT_EQ(widget.grab().toImage().pixelColor(first).rgb(), colors.curves_graph_point_selected_bg.rgb());
}

TEST(ContourGraph, TheBorderThickensInTheFocusColour) {
    Graph graph;
    ContourGraphWidget& widget = graph.widget;
    // hasFocus() needs an active window, so the test waits for one before it compares borders.
    widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    const ThemePalette& colors = theme();
    // Showing or activating the window may already have given the widget focus.
    widget.clearFocus();
    QImage image = widget.grab().toImage();
    // Column 10 is the left edge of the frame, and row 100 is clear of points and curve there. The
    // border is 1 pixel wide without focus and 2 with it; column 12 stays background in both
    // cases.
    EXPECT_EQ(image.pixelColor(10, 100).rgb(), colors.curves_graph_border.rgb());
    EXPECT_EQ(image.pixelColor(11, 100).rgb(), colors.curves_graph_well_bg.rgb());
    widget.setFocus();
    ASSERT_TRUE(widget.hasFocus());
    image = widget.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 100).rgb(), colors.curves_graph_focus.rgb());
    EXPECT_EQ(image.pixelColor(11, 100).rgb(), colors.curves_graph_focus.rgb());
    EXPECT_EQ(image.pixelColor(12, 100).rgb(), colors.curves_graph_well_bg.rgb());
}

}  // namespace
}  // namespace velmor::ui
