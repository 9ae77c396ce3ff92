// The gradient stops strip, shown in a window of the real main window and
// driven with QTest presses, drags and releases. A small owner applies each
// reported change and pushes the stops back, as the gradient controls do.

#include "ui/appearance/gradient_stops_editor.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/qt_print.h"
#include "support/window_harness.h"

namespace velmor::ui {
namespace {

// Opaque unless a test asks otherwise, so that only the tests concerned with opacity need to
// mention it.
GradientStop stop_at(float location, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t opacity = 255) {
    GradientStop stop;
    stop.location = location;
    stop.color = {r, g, b};
    stop.opacity = opacity;
    return stop;
}

GradientAlphaStop opacity_stop(float location, float opacity, float midpoint = 0.5f) {
    return {location, opacity, midpoint};
}

// The fixture plays the owner: stops_ is its copy of the stops, and log_ records callbacks in
// order as short strings, so a test can compare the whole sequence and notice an extra or missing
// report.
class GradientStopsStrip : public ::testing::Test {
protected:
    GradientStopsStrip() {
        host_ = new QWidget(&harness_.window(), Qt::Window);
        auto* layout = new QVBoxLayout(host_);
        layout->setContentsMargins(0, 0, 0, 0);
        editor_ = new GradientStopsEditorWidget(host_);
        layout->addWidget(editor_);
        // The widget reports whole percent, so 61 is stored as 0.61. Pushing the stops back in the
        // middle of the drag must not end it.
        editor_->on_stop_moved = [this](int row, int percent) {
            log_.push_back("move " + std::to_string(row) + " " + std::to_string(percent));
            stops_[static_cast<std::size_t>(row)].location = static_cast<float>(percent) / 100.0f;
            editor_->set_stops(stops_);
        };
        editor_->on_stop_removed = [this](int row) {
            log_.push_back("remove " + std::to_string(row));
            stops_.erase(stops_.begin() + row);
            editor_->set_stops(stops_);
        };
        editor_->on_stop_activated = [this](int row) { log_.push_back("activate " + std::to_string(row)); };
        editor_->on_current_row_changed = [this](int row) { log_.push_back("current " + std::to_string(row)); };
        // The two midpoint callbacks only log. Nothing is pushed back, so the widget has to carry
        // on with the drag without an echo.
        editor_->on_color_midpoint_moved = [this](int row, int percent) {
            log_.push_back("midpoint " + std::to_string(row) + " " + std::to_string(percent));
        };
        editor_->on_opacity_midpoint_moved = [this](int row, int percent) {
            log_.push_back("opacity midpoint " + std::to_string(row) + " " + std::to_string(percent));
        };
        editor_->on_stop_color_picked = [this](int row, QColor color) {
            // HexArgb puts the alpha first, so a colour that is not opaque would show in the log.
            log_.push_back("picked " + std::to_string(row) + " " + color.name(QColor::HexArgb).toStdString());
        };
        editor_->on_stop_added = [this](GradientStop stop) {
            // The location comes from a pixel and is rarely a round number. At width 400, 0.3 maps
            // to x = 123, which reads back as 113 / 378 = 0.299 and rounds to 30.
            log_.push_back("added " + std::to_string(std::lround(stop.location * 100)));
            stops_.push_back(stop);
            editor_->set_stops(stops_);
            // The new stop goes to the end whatever its location, and the returned index tells the
            // editor which row the running drag now moves.
            return static_cast<int>(stops_.size()) - 1;
        };
    }

    // Must come before any pixel position is asked for, since the scale depends on the width. The
    // height follows the opacity track: 96 with it, 66 without.
    void show(int width, bool opacity_track) {
        editor_->set_opacity_track_enabled(opacity_track);
        host_->resize(width, opacity_track ? 96 : 66);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_));
        ASSERT_EQ(editor_->width(), width);
    }
    void set(std::vector<GradientStop> stops) {
        stops_ = std::move(stops);
        editor_->set_stops(stops_);
    }
    // Reads the location from the owner's copy, so the point follows earlier moves. The handle row
    // starts lower when the opacity track is on, giving y = 78 instead of 50.
    QPoint handle_of(int row) const {
        return {editor_->x_from_position(stops_[static_cast<std::size_t>(row)].location),
                (editor_->opacity_track_enabled() ? 66 : 38) + 12};
    }
    void press(QPoint at) { QTest::mousePress(editor_, Qt::LeftButton, Qt::NoModifier, at); }
    // Sent by hand with the left button marked as held, so that the widget sees a drag in
    // progress.
    void move(QPoint at) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), editor_->mapToGlobal(QPointF(at)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor_, &event);
    }
    void release(QPoint at) { QTest::mouseRelease(editor_, Qt::LeftButton, Qt::NoModifier, at); }

    test::WindowHarness harness_;
    QWidget* host_ = nullptr;
    GradientStopsEditorWidget* editor_ = nullptr;
    std::vector<GradientStop> stops_;
    std::vector<std::string> log_;
};

TEST_F(GradientStopsStrip, GeometryFollowsTheTrack) {
    show(400, true);
    EXPECT_EQ(editor_->bar_rect(), QRect(10, 30, 379, 31));
    EXPECT_EQ(editor_->x_from_position(0.0), 10);
    // The bar covers 379 pixels from 10, so its last one is 388 and the scale has 378 steps.
    // Positions beyond 1 clamp to that end.
    EXPECT_EQ(editor_->x_from_position(1.0), 388);
    EXPECT_EQ(editor_->x_from_position(2.0), 388);
    EXPECT_DOUBLE_EQ(editor_->position_from_x(0), 0.0);
    // (199 - 10) / 378 is exactly 0.5, while an x left of the bar clamps to 0.
    EXPECT_DOUBLE_EQ(editor_->position_from_x(199), 0.5);
    EXPECT_EQ(editor_->sizeHint(), QSize(420, 96));
    editor_->set_opacity_track_enabled(false);
    EXPECT_EQ(editor_->bar_rect().top(), 2);
    EXPECT_EQ(editor_->minimumHeight(), 66);
    EXPECT_EQ(editor_->sizeHint(), QSize(420, 66));
}

TEST_F(GradientStopsStrip, TwoStopsAreNeverDeletedByADrag) {
    show(400, false);
    set({stop_at(0.0f, 0, 0, 0), stop_at(1.0f, 255, 255, 255)});
    const QPoint start = handle_of(1);
    press(start);
    // A first move along the handle row starts the drag before the pointer goes far below the
    // strip.
    move(start + QPoint(-20, 0));
    move(QPoint(editor_->x_from_position(0.5), 300));
    release(QPoint(editor_->x_from_position(0.5), 300));
    ASSERT_EQ(stops_.size(), 2U);
    // At y = 300 a third stop would be hidden and removed. With two left, the drag goes on
    // tracking x instead.
    EXPECT_FLOAT_EQ(stops_[1].location, 0.5f);
    EXPECT_EQ(log_.back(), "move 1 50");
}

TEST_F(GradientStopsStrip, WithThreeStopsADragOffTheAreaHidesAndTheReleaseRemoves) {
    show(400, false);
    set({stop_at(0.0f, 0, 0, 0), stop_at(0.5f, 200, 0, 0), stop_at(1.0f, 255, 255, 255)});
    const QPoint start = handle_of(1);
    press(start);
    // 25 .. max(H, 33) + 7 is the keep band: 73 keeps, 74 hides.
    move(QPoint(start.x() + 40, 73));
    // The pointer is at 199 + 40 = 239, and 229 / 378 = 0.606 gives 61.
    EXPECT_EQ(log_.back(), "move 1 61");
    move(QPoint(start.x() + 40, 74));
    move(QPoint(start.x() + 40, 120));
    // Neither move outside the band is reported, so the owner still holds the stop at 61 while it
    // is hidden.
    EXPECT_EQ(log_.back(), "move 1 61");
    // Back inside first shows it again and reports where it is.
    move(QPoint(start.x() + 20, 40));
    EXPECT_EQ(log_.back(), "move 1 55");
    move(QPoint(start.x(), 120));
    release(QPoint(start.x(), 120));
    // Removal is reported on release, not when the stop is hidden, which is why the pointer could
    // come back earlier in the same drag.
    EXPECT_EQ(log_.back(), "remove 1");
    EXPECT_EQ(stops_.size(), 2U);
}

TEST_F(GradientStopsStrip, AClickWithinTheDragDistanceActivatesTheCurrentStopAndMovesNothing) {
    show(400, false);
    set({stop_at(0.0f, 0, 0, 0), stop_at(1.0f, 255, 255, 255)});
    editor_->set_current_row(1);
    const QPoint start = handle_of(1);
    press(start);
    // One pixel is too short to start a drag, so the release still counts as a click.
    move(start + QPoint(1, 0));
    release(start + QPoint(1, 0));
    EXPECT_EQ(log_, (std::vector<std::string>{"current 1", "activate 1"}));
    // A stop that was not current is only selected.
    log_.clear();
    press(handle_of(0));
    release(handle_of(0));
    EXPECT_EQ(log_, (std::vector<std::string>{"current 0"}));
}

TEST_F(GradientStopsStrip, MidpointsStopAtFiveAndNinetyFive) {
    show(400, true);
    set({stop_at(0.2f, 0, 0, 0), stop_at(0.8f, 255, 255, 255), stop_at(0.8f, 0, 0, 255)});
    editor_->set_opacity_stops({opacity_stop(0.0f, 1.0f), opacity_stop(1.0f, 0.0f, 0.25f)});
    // Equal locations have no midpoint between them.
    EXPECT_TRUE(editor_->color_midpoint_path(2).isEmpty());
    ASSERT_FALSE(editor_->color_midpoint_path(1).isEmpty());
    // The midpoint between the stops at 0.2 and 0.8 lies at 0.2 + 0.5 * 0.6 = 0.5. It is addressed
    // by the row of the later stop, here 1.
    const QPoint midpoint(editor_->x_from_position(0.5), 54);
    press(midpoint);
    move(QPoint(2, 54));
    move(QPoint(395, 54));
    release(QPoint(395, 54));
    // The percentage is measured between the two stops, and x = 2 and x = 395 lie beyond them on
    // either side, so the reports stop at the limits.
    EXPECT_EQ(log_, (std::vector<std::string>{"current 1", "midpoint 1 5", "midpoint 1 95"}));
    EXPECT_EQ(editor_->current_row(), 1);
    log_.clear();
    const QPoint opacity_midpoint(editor_->x_from_position(0.25), 36);
    press(opacity_midpoint);
    move(QPoint(editor_->x_from_position(0.6), 36));
    release(QPoint(editor_->x_from_position(0.6), 36));
    EXPECT_EQ(log_, (std::vector<std::string>{"opacity midpoint 1 60"}));
    EXPECT_EQ(editor_->current_opacity_row(), 1);
    // Taking hold of an opacity midpoint clears the colour row. The log above shows that this is
    // not reported as a change of the current row.
    EXPECT_EQ(editor_->current_row(), -1);
}

TEST_F(GradientStopsStrip, TheHigherRowWinsWhereHandlesOverlap) {
    show(400, false);
    set({stop_at(0.5f, 0, 0, 0), stop_at(0.51f, 255, 0, 0), stop_at(1.0f, 255, 255, 255)});
    // The two handles are about 4 pixels apart, so the centre of row 0 is also covered by row 1.
    EXPECT_EQ(editor_->hit_stop(handle_of(0)), 1);
    EXPECT_EQ(editor_->hit_opacity_stop(QPoint(200, 10)), -1);
}

TEST_F(GradientStopsStrip, BarSamplesAreCappedAt1024) {
    show(1200, true);
    // The bar is 21 pixels narrower than the widget: 1179 pixels are capped to 1024 samples, while
    // 479 stay one per pixel.
    EXPECT_EQ(editor_->bar_sample_count(), 1024);
    host_->resize(500, 96);
    // The layout passes the new size on to the editor through the event loop.
    QApplication::processEvents();
    EXPECT_EQ(editor_->bar_sample_count(), 479);
}

TEST_F(GradientStopsStrip, ColourOnlyBarClickPicksTheInterpolatedColourOpaque) {
    show(400, false);
    set({stop_at(0.0f, 0, 0, 0, 0), stop_at(1.0f, 200, 100, 50, 255)});
    editor_->set_opacity_stops({opacity_stop(0.5f, 0.0f)});
    editor_->set_current_row(0);
    log_.clear();
    press(QPoint(editor_->x_from_position(0.5), 10));
    release(QPoint(editor_->x_from_position(0.5), 10));
    // Halfway from black to 200, 100, 50 is 100, 50, 25, or 64 32 19 in hex. The alpha is ff
    // although stop 0 and the opacity stop are both fully transparent.
    EXPECT_EQ(log_, (std::vector<std::string>{"picked 0 #ff643219"}));
    EXPECT_TRUE(editor_->opacity_midpoint_path(0).isEmpty() || editor_->hit_opacity_midpoint(QPoint(200, 8)) < 0);
}

TEST_F(GradientStopsStrip, AClickInTheHandleAreaAddsAStopThatFollowsThePointer) {
    show(400, true);
    set({stop_at(0.0f, 0, 0, 0), stop_at(1.0f, 255, 255, 255)});
    const QPoint at(editor_->x_from_position(0.3), 85);
    press(at);
    ASSERT_EQ(stops_.size(), 3U);
    // The press alone adds the stop and makes the returned index current, so the move that follows
    // drags row 2 without a second press.
    EXPECT_EQ(editor_->current_row(), 2);
    move(QPoint(editor_->x_from_position(0.4), 85));
    release(QPoint(editor_->x_from_position(0.4), 85));
    EXPECT_EQ(log_, (std::vector<std::string>{"added 30", "move 2 40"}));
}

TEST(GradientStopsEditorSetters, RowsClampByMode) {
    struct Case {
        bool opacity_track;
        int stops;
        int asked;
        int current;
    };
    // Without the opacity track some colour stop must be current, so -1 becomes 0. With it, -1 is
    // kept, because an opacity stop may be the current one instead. Row 7 of 3 clamps to 2, and an
    // empty list gives -1.
    const Case cases[] = {{false, 3, -1, 0}, {true, 3, -1, -1}, {false, 3, 7, 2}, {true, 3, 1, 1}, {false, 0, 2, -1}};
    for (const Case& c : cases) {
        GradientStopsEditorWidget editor;
        editor.set_opacity_track_enabled(c.opacity_track);
        editor.set_stops(std::vector<GradientStop>(static_cast<std::size_t>(c.stops)));
        // Starting from a row other than the expected one makes the asked row do the work in the
        // cases with three stops.
        editor.set_current_row(2);
        editor.set_current_row(c.asked);
        EXPECT_EQ(editor.current_row(), c.current) << c.opacity_track << " " << c.asked;
    }
    GradientStopsEditorWidget editor;
    editor.set_opacity_track_enabled(true);
    editor.set_stops(std::vector<GradientStop>(2));
    editor.set_opacity_stops(std::vector<GradientAlphaStop>(2));
    editor.set_current_row(1);
    editor.set_current_opacity_row(5);
    // Row 5 of 2 clamps to 1. The colour row and the opacity row exclude each other, so setting
    // one clears the other, in both directions.
    EXPECT_EQ(editor.current_opacity_row(), 1);
    EXPECT_EQ(editor.current_row(), -1);
    editor.set_current_row(0);
    EXPECT_EQ(editor.current_opacity_row(), -1);
}

TEST(GradientStopsEditorSetters, ANewStopCountResetsTheMidpoints) {
    GradientStopsEditorWidget editor;
    editor.set_stops(std::vector<GradientStop>(2));
    editor.set_color_midpoints({0.2f, 0.3f, 0.9f});
    // The list is cut to the number of stops, so the third value is dropped.
    EXPECT_EQ(editor.color_midpoints(), (std::vector<float>{0.2f, 0.3f}));
    editor.set_stops(std::vector<GradientStop>(2));
    // Pushing back the same number of stops keeps the midpoints, which matters because an owner
    // does that on each reported move.
    EXPECT_EQ(editor.color_midpoints(), (std::vector<float>{0.2f, 0.3f}));
    editor.set_stops(std::vector<GradientStop>(3));
    EXPECT_EQ(editor.color_midpoints(), (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

}  // namespace
}  // namespace velmor::ui
