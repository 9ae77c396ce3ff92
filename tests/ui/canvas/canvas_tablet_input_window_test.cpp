// Pen tablet input on the real main window: tablet events built by the test
// and sent to the canvas become pen samples, strokes, pans, zooms, colour
// picks and sample sources, and pen input turned off leaves them to Qt.

#include <gtest/gtest.h>

#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/tablet_events.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::PenReading;
using test::TabletPen;

// Width and height of the test document. The coordinates painted below lie between 5 and 56, so
// the pen lands inside the document, and a row or column scan runs from 0 to 63.
constexpr int kSide = 64;

// Grey, with one blue pixel at (12, 12) to pick.
Document grey_document() {
    Document document(kSide, kSide, PixelFormat::rgba8());
    PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
    // The fill covers the alpha bytes too, so an untouched pixel is {200, 200, 200, 200} and not
    // opaque. The change counters compare against exactly that value, so the two must stay in
    // step.
    std::fill(pixels.data().begin(), pixels.data().end(), 200);
    std::uint8_t* blue = pixels.pixel(12, 12);
    blue[0] = 0;
    blue[1] = 0;
    blue[2] = 255;
    blue[3] = 255;
    document.add_pixel_layer("Grey", pixels);
    // Paint goes to the active layer while the helpers below read the last one, so both have to be
    // the layer just added.
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Returns a copy of the four bytes, so a result stays valid after later painting. There is no
// bounds check: x and y must lie in 0 to 63.
std::array<std::uint8_t, 4> pixel_at(const Document& document, int x, int y) {
    const std::uint8_t* p = document.layers().back().pixels().pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Counts pixels that differ from the grey fill in at least one channel, alpha included, so erasing
// counts as a change as much as painting does. Row 12 already yields 1 on a fresh document because
// of the blue pixel; the tests scan other rows.
int changed_pixels_in_row(const Document& document, int y) {
    int count = 0;
    for (int x = 0; x < kSide; ++x) {
        if (pixel_at(document, x, y) != std::array<std::uint8_t, 4>{200, 200, 200, 200}) {
            ++count;
        }
    }
    return count;
}

// Holds one window for the length of a test. A test calls open() first, then sends pen events to
// the returned canvas and reads the outcome from the canvas, from session_ or from the status bar.
class CanvasTabletInput : public ::testing::Test {
protected:
    // The seed reaches the harness as it is constructed, before open() can add a document, so a
    // derived fixture can put values in the settings ahead of the canvas it tests. The default
    // seed is empty.
    explicit CanvasTabletInput(const test::WindowHarness::SettingsSeed& seed = {}) : harness_(seed) {}

    // Adds a fresh grey document on each call and points session_ at it, so a loop that calls this
    // per case starts from clean pixels. The window is shared between those calls, so window state
    // such as the status bar message carries over.
    CanvasWidget& open(CanvasTool tool = CanvasTool::Brush) {
        session_ = &harness_.add_document(grey_document());
        CanvasWidget& canvas = *session_->canvas;
        // At zoom 1 a widget pixel spans one document pixel, which lets the tests compare drags
        // and widths as plain numbers. Centring comes afterwards so that it works with this zoom.
        canvas.set_zoom(1.0);
        canvas.center_document_in_view();
        canvas.set_tool(tool);
        canvas.set_brush_size(20);
        // Softness 0 gives a hard edge, so the centre of a full-pressure dab can be expected to be
        // exactly the primary colour.
        canvas.set_brush_softness(0);
        canvas.set_primary_color(QColor(255, 0, 0));
        return canvas;
    }

    // The widget point at the centre of a document pixel.
    [[nodiscard]] QPointF at(const CanvasWidget& canvas, int x, int y) const {
        // The half pixel aims at the middle of the pixel instead of its corner, so a tiny rounding
        // error in the mapping cannot move the point to a neighbour. Pixel (8, 8) becomes document
        // point (8.5, 8.5).
        return canvas.widget_position_f(QPointF(x + 0.5, y + 0.5));
    }

    // Empty when no temporary message is showing.
    [[nodiscard]] QString status() { return harness_.window().statusBar()->currentMessage(); }

    test::WindowHarness harness_;
    // Not owned: it refers to the session the harness returned from the latest open(), and is null
    // until then.
    DocumentSession* session_ = nullptr;
};

TEST_F(CanvasTabletInput, SamplesRecordWhatThePenReports) {
    CanvasWidget& canvas = open(CanvasTool::Hand);
    // NaN compares false with every number, so a clamp to 0 to 1 alone would let it through; it
    // has a case of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using C = QInputDevice::Capability;
    // Each row pairs what the pen sends with what the sample should hold. In the last row the view
    // is turned by 90 degrees: a tilt of (20, 0) becomes (0, -20), and a barrel angle of 100
    // becomes 100 - 90 = 10.
    const struct {
        const char* name;
        QPointingDevice::PointerType pointer;
        QInputDevice::Capabilities capabilities;
        PenReading reading;
        double view_rotation;
        float pressure;
        bool has_pressure;
        float x_tilt;
        float y_tilt;
        double rotation;
        // 1 for a pen tip, 2 for the eraser end, 3 for a puck.
        int pointer_kind;
    } cases[] = {
        {"full pen", QPointingDevice::PointerType::Pen, TabletPen::full_capabilities(), {0.4, 30.0f, -10.0f, 0.5f, 45.0, 3.0f},
         0.0, 0.4f, true, 30.0f, -10.0f, 45.0, 1},
        {"pressure above 1 is clamped", QPointingDevice::PointerType::Pen, TabletPen::full_capabilities(), {1.7},
         0.0, 1.0f, true, 0.0f, 0.0f, 0.0, 1},
        {"a pressure that is not finite reads 1", QPointingDevice::PointerType::Pen, TabletPen::full_capabilities(), {nan},
         0.0, 1.0f, true, 0.0f, 0.0f, 0.0, 1},
        {"no pressure support records 1", QPointingDevice::PointerType::Pen, C::Position | C::XTilt | C::YTilt, {0.2},
         0.0, 1.0f, false, 0.0f, 0.0f, 0.0, 1},
        {"eraser end", QPointingDevice::PointerType::Eraser, TabletPen::full_capabilities(), {0.8},
         0.0, 0.8f, true, 0.0f, 0.0f, 0.0, 2},
        {"puck", QPointingDevice::PointerType::Cursor, C::Position, {}, 0.0, 1.0f, false, 0.0f, 0.0f, 0.0, 3},
        // A quarter turn of the view: the screen's tilt to the right points up the document,
        // and the barrel's angle is measured against the document.
        {"rotated view", QPointingDevice::PointerType::Pen, TabletPen::full_capabilities(), {1.0, 20.0f, 0.0f, 0.0f, 100.0},
         90.0, 1.0f, true, 0.0f, -20.0f, 10.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before at(), which maps through the current view; a point computed earlier
        // would land on another pixel once the view turns.
        canvas.set_view_rotation(c.view_rotation);
        const TabletPen pen(c.pointer, c.capabilities, 99);
        const QPointF point = at(canvas, 8, 8);
        EXPECT_TRUE(pen.send(canvas, QEvent::TabletMove, point, c.reading));
        // An assertion, not an expectation, because the next line dereferences the optional. A
        // failure here ends the test and skips the remaining cases.
        ASSERT_TRUE(canvas.last_pen_input_sample().has_value());
        const CanvasWidget::PenInputSample& sample = *canvas.last_pen_input_sample();
        EXPECT_FLOAT_EQ(sample.pressure, c.pressure);
        EXPECT_EQ(sample.has_pressure, c.has_pressure);
        // Tilt gets a wider tolerance than the barrel angle, since turning it with the view need
        // not give exact values.
        EXPECT_NEAR(sample.x_tilt, c.x_tilt, 1e-4);
        EXPECT_NEAR(sample.y_tilt, c.y_tilt, 1e-4);
        EXPECT_NEAR(sample.rotation, c.rotation, 1e-9);
        EXPECT_EQ(sample.pointer_type, c.pointer_kind);
        EXPECT_EQ(sample.device_id, 99u);
        EXPECT_EQ(sample.widget_position, point);
        EXPECT_NEAR(sample.document_position.x(), 8.5, 1e-9);
        EXPECT_NEAR(sample.document_position.y(), 8.5, 1e-9);
        EXPECT_TRUE(canvas.pen_recently_in_proximity());
    }
}

// Presses and releases at one point, so the changed pixels of row 32 measure the width of a single
// dab through its centre.
TEST_F(CanvasTabletInput, PressureNarrowsTheDabAndTheEraserEndErases) {
    const struct {
        const char* name;
        QPointingDevice::PointerType pointer;
        double pressure;
        QString label;
    } cases[] = {
        {"full pressure", QPointingDevice::PointerType::Pen, 1.0, QStringLiteral("Brush stroke")},
        {"light pressure", QPointingDevice::PointerType::Pen, 0.1, QStringLiteral("Brush stroke")},
        {"eraser end", QPointingDevice::PointerType::Eraser, 1.0, QStringLiteral("Erase")},
    };
    // Set by the full-pressure case and read by the light one, so the full-pressure case has to
    // stay ahead of it in the table.
    int full_width = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open();
        const TabletPen pen(c.pointer);
        // Taken after open(), so that only what the stroke adds is counted.
        const std::size_t steps = session_->history.undo_states.size();
        EXPECT_TRUE(pen.press(canvas, at(canvas, 32, 32), {c.pressure}));
        EXPECT_TRUE(canvas.pointer_interaction_active());
        // The label is already in place while the pen is down; it does not wait for the release.
        EXPECT_EQ(session_->history.current_label, c.label);
        EXPECT_TRUE(pen.release(canvas, at(canvas, 32, 32), {0.0}));
        EXPECT_FALSE(canvas.pointer_interaction_active());
        EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
        // The held sample ends with the release; the last one stays.
        EXPECT_FALSE(canvas.pen_input_sample().has_value());
        EXPECT_TRUE(canvas.last_pen_input_sample().has_value());

        const int width = changed_pixels_in_row(session_->document, 32);
        if (c.pointer == QPointingDevice::PointerType::Eraser) {
            // Erasing takes the alpha from 200 to 0; the colour bytes are left unchecked.
            EXPECT_EQ(pixel_at(session_->document, 32, 32)[3], 0);
        } else if (c.pressure == 1.0) {
            EXPECT_EQ(pixel_at(session_->document, 32, 32), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
            full_width = width;
            // The brush is 20 pixels wide; 18 leaves room for a pixel of rounding at either edge.
            EXPECT_GE(width, 18);
        } else {
            EXPECT_GT(width, 0);
            // Half is an integer division: a full width of 19 gives 9, so the light dab may be at
            // most 8 wide.
            EXPECT_LT(width, full_width / 2);
        }
    }
}

// A horizontal stroke whose pressure falls from full to a tenth along its
// moves: the painted band narrows with it, under one undo step.
TEST_F(CanvasTabletInput, APressureRampAlongAMovingStrokeNarrowsThePaint) {
    CanvasWidget& canvas = open();
    const TabletPen pen;
    const std::size_t steps = session_->history.undo_states.size();
    constexpr int kFirst = 8;
    constexpr int kLast = 56;
    // Linear from 1.0 at x = 8 to 0.1 at x = 56. Halfway, at x = 32, it is 1 - 0.9 * 24 / 48 =
    // 0.55.
    const auto pressure_at = [](int x) { return 1.0 - 0.9 * (x - kFirst) / double(kLast - kFirst); };
    EXPECT_TRUE(pen.press(canvas, at(canvas, kFirst, 32), {pressure_at(kFirst)}));
    // One move per document pixel, 48 in total, so pressure drops by under 0.02 between neighbours
    // and the band has no visible steps.
    for (int x = kFirst + 1; x <= kLast; ++x) {
        EXPECT_TRUE(pen.move(canvas, at(canvas, x, 32), {pressure_at(x)}));
    }
    EXPECT_TRUE(pen.release(canvas, at(canvas, kLast, 32), {pressure_at(kLast)}));
    EXPECT_FALSE(canvas.pointer_interaction_active());
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Brush stroke"));

    // Counts changed pixels over the whole column, which equals the band's height because this
    // stroke is the only paint in the document.
    const auto band_height = [this](int x) {
        int count = 0;
        for (int y = 0; y < kSide; ++y) {
            count += pixel_at(session_->document, x, y) != std::array<std::uint8_t, 4>{200, 200, 200, 200} ? 1 : 0;
        }
        return count;
    };
    // Away from the round ends, no column is taller than the one before.
    int previous = band_height(kFirst + 10);
    // Pressure at x = 18 is still about 0.81, so the band has to be close to the brush's 20 pixels
    // here.
    EXPECT_GE(previous, 14);
    for (int x = kFirst + 11; x <= kLast - 2; ++x) {
        const int height = band_height(x);
        EXPECT_LE(height, previous + 1) << "x " << x;  // a pixel of edge rounding
        previous = height;
    }
    EXPECT_GT(previous, 0);
    // The loop allows a pixel of growth at each step, so it alone would pass a band that slowly
    // widens. Comparing the two ends rules that out.
    EXPECT_LT(band_height(kLast - 2), band_height(kFirst + 10) / 2);
    // Full pressure near the start paints the full colour at the centre line.
    EXPECT_EQ(pixel_at(session_->document, kFirst + 4, 32), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(CanvasTabletInput, PenInputOffLeavesEventsToQt) {
    CanvasWidget& canvas = open();
    // Works on a copy, so the canvas sees the change only through set_pen_input_settings, and the
    // other fields keep their current values.
    PenInputSettings settings = canvas.pen_input_settings();
    settings.enabled = false;
    canvas.set_pen_input_settings(settings);
    const TabletPen pen;
    const std::size_t steps = session_->history.undo_states.size();
    // False means the event was not accepted. Qt can then turn it into a mouse event, so a refused
    // pen still works as a plain pointer.
    EXPECT_FALSE(pen.press(canvas, at(canvas, 32, 32)));
    EXPECT_FALSE(pen.move(canvas, at(canvas, 40, 32)));
    EXPECT_FALSE(pen.release(canvas, at(canvas, 40, 32)));
    // A refused event leaves no sample behind either.
    EXPECT_FALSE(canvas.last_pen_input_sample().has_value());
    EXPECT_FALSE(canvas.pointer_interaction_active());
    EXPECT_EQ(session_->history.undo_states.size(), steps);
    EXPECT_EQ(changed_pixels_in_row(session_->document, 32), 0);
}

TEST_F(CanvasTabletInput, AHoveringPenMovesWithoutPainting) {
    CanvasWidget& canvas = open();
    const TabletPen pen;
    const std::size_t steps = session_->history.undo_states.size();
    // With no button held the pen is only hovering. The canvas still accepts the event, so Qt does
    // not add a mouse move for it.
    EXPECT_TRUE(pen.move(canvas, at(canvas, 20, 20), {0.0}, Qt::NoButton));
    EXPECT_TRUE(pen.move(canvas, at(canvas, 30, 20), {0.0}, Qt::NoButton));
    EXPECT_EQ(canvas.last_widget_position(), at(canvas, 30, 20).toPoint());
    EXPECT_FALSE(canvas.pointer_interaction_active());
    EXPECT_EQ(session_->history.undo_states.size(), steps);
    EXPECT_EQ(changed_pixels_in_row(session_->document, 20), 0);
}

TEST_F(CanvasTabletInput, ByDefaultTheRightBarrelButtonPansAndTheMiddleOnePicks) {
    CanvasWidget& canvas = open();
    const TabletPen pen;
    const std::size_t steps = session_->history.undo_states.size();

    const QPointF start = at(canvas, 32, 32);
    const QPointF pan = canvas.pan();
    EXPECT_TRUE(pen.press(canvas, start, {0.5}, Qt::RightButton));
    EXPECT_TRUE(canvas.panning());
    // A move names no button as changed and lists the held one separately, which is how the canvas
    // can tell a drag from a hover.
    EXPECT_TRUE(pen.send(canvas, QEvent::TabletMove, start + QPointF(15, 9), {0.5}, Qt::NoButton, Qt::RightButton));
    EXPECT_TRUE(pen.release(canvas, start + QPointF(15, 9), {0.0}, Qt::RightButton));
    EXPECT_FALSE(canvas.panning());
    // The pan follows the drag one to one in widget pixels.
    EXPECT_EQ(canvas.pan(), pan + QPointF(15, 9));
    EXPECT_EQ(changed_pixels_in_row(session_->document, 32), 0);

    // The position is worked out anew because the pan has moved the document; one taken before it
    // would miss the blue pixel.
    EXPECT_TRUE(pen.press(canvas, at(canvas, 12, 12), {0.5}, Qt::MiddleButton));
    EXPECT_TRUE(canvas.pen_button_gesture_active());
    // The colour changes on the press, before the release. open() set red, so blue can only come
    // from the pick.
    EXPECT_EQ(canvas.primary_color(), QColor(0, 0, 255));
    // Moves of the held button do nothing; its release ends the gesture.
    EXPECT_TRUE(pen.send(canvas, QEvent::TabletMove, at(canvas, 20, 20), {0.5}, Qt::NoButton, Qt::MiddleButton));
    EXPECT_TRUE(pen.release(canvas, at(canvas, 20, 20), {0.0}, Qt::MiddleButton));
    EXPECT_FALSE(canvas.pen_button_gesture_active());
    EXPECT_EQ(session_->history.undo_states.size(), steps);
    EXPECT_EQ(changed_pixels_in_row(session_->document, 20), 0);
}

TEST_F(CanvasTabletInput, AZoomButtonZoomsByTheVerticalDrag) {
    CanvasWidget& canvas = open();
    PenInputSettings settings = canvas.pen_input_settings();
    settings.primary_button_action = PenButtonAction::Zoom;
    canvas.set_pen_input_settings(settings);
    const TabletPen pen;
    const QPointF start = at(canvas, 32, 32);
    // Recorded before the drag, while the zoom is still 1, so it can be mapped back afterwards to
    // check the anchor.
    const QPointF anchor_document = canvas.document_position_f(start);
    EXPECT_TRUE(pen.press(canvas, start, {0.5}, Qt::RightButton));
    EXPECT_TRUE(canvas.zoom_drag_active());
    EXPECT_TRUE(pen.send(canvas, QEvent::TabletMove, start - QPointF(0, 100), {0.5}, Qt::NoButton, Qt::RightButton));
    // Each pixel dragged upwards multiplies the zoom by 1.01, so 100 pixels give about 2.70.
    // Widget y grows downwards, hence the subtraction in the move.
    EXPECT_NEAR(canvas.zoom(), std::pow(1.01, 100), 1e-9);
    // The point under the press stays under it.
    EXPECT_NEAR(canvas.widget_position_f(anchor_document).x(), start.x(), 1e-6);
    EXPECT_NEAR(canvas.widget_position_f(anchor_document).y(), start.y(), 1e-6);
    // Returning to the press point undoes the whole factor, within rounding.
    EXPECT_TRUE(pen.send(canvas, QEvent::TabletMove, start, {0.5}, Qt::NoButton, Qt::RightButton));
    EXPECT_NEAR(canvas.zoom(), 1.0, 1e-9);
    EXPECT_TRUE(pen.release(canvas, start, {0.0}, Qt::RightButton));
    EXPECT_FALSE(canvas.zoom_drag_active());
    EXPECT_FALSE(canvas.pen_button_gesture_active());
}

TEST_F(CanvasTabletInput, SetCloneSourceNeedsTheCloneOrHealingBrush) {
    const struct {
        CanvasTool tool;
        bool sets;
    } cases[] = {{CanvasTool::Brush, false}, {CanvasTool::Clone, true}, {CanvasTool::HealingBrush, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(tool_name(c.tool).toStdString());
        CanvasWidget& canvas = open(c.tool);
        PenInputSettings settings = canvas.pen_input_settings();
        // The secondary button is the middle one in Qt's terms, and the primary button is the
        // right one.
        settings.secondary_button_action = PenButtonAction::SetCloneSource;
        canvas.set_pen_input_settings(settings);
        // The window outlives each case, so the hint raised by the Brush case would still be
        // showing and fail the check in the Clone case.
        harness_.window().statusBar()->clearMessage();
        const std::size_t steps = session_->history.undo_states.size();
        const TabletPen pen;
        EXPECT_TRUE(pen.press(canvas, at(canvas, 5, 7), {0.5}, Qt::MiddleButton));
        EXPECT_TRUE(pen.release(canvas, at(canvas, 5, 7), {0.0}, Qt::MiddleButton));
        if (c.sets) {
            // The document point is (5.5, 7.5), so the source has to be rounded down; rounding to
            // nearest would give (6, 8).
            EXPECT_EQ(canvas.clone_source(), std::optional<QPoint>(QPoint(5, 7)));  // the pixel under the pen
            EXPECT_NE(status(), QStringLiteral("Select the Clone or Healing Brush tool to set a sample source"));
        } else {
            EXPECT_FALSE(canvas.clone_source().has_value());
            EXPECT_EQ(status(), QStringLiteral("Select the Clone or Healing Brush tool to set a sample source"));
        }
        EXPECT_EQ(session_->history.undo_states.size(), steps);
        EXPECT_EQ(changed_pixels_in_row(session_->document, 7), 0);
    }
}

TEST_F(CanvasTabletInput, WindowActionsGoToTheWindowsHook) {
    CanvasWidget& canvas = open();
    PenInputSettings settings = canvas.pen_input_settings();
    settings.primary_button_action = PenButtonAction::Undo;
    canvas.set_pen_input_settings(settings);
    const TabletPen pen;
    const std::size_t steps = session_->history.undo_states.size();
    EXPECT_TRUE(pen.press(canvas, at(canvas, 30, 30)));
    EXPECT_TRUE(pen.release(canvas, at(canvas, 30, 30), {0.0}));
    // Shows that the dab reached row 30, without which the zero count after the undo would prove
    // nothing.
    EXPECT_GT(changed_pixels_in_row(session_->document, 30), 0);
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    // The barrel button undoes the stroke.
    EXPECT_TRUE(pen.press(canvas, at(canvas, 40, 40), {0.5}, Qt::RightButton));
    EXPECT_TRUE(pen.release(canvas, at(canvas, 40, 40), {0.0}, Qt::RightButton));
    EXPECT_EQ(changed_pixels_in_row(session_->document, 30), 0);
    // The undo takes the stroke's step off the list and the barrel press adds none of its own.
    EXPECT_EQ(session_->history.undo_states.size(), steps);
}

class CanvasTabletStoredMinimums : public CanvasTabletInput {
protected:
    // Writes zeros under the pen settings keys before the window is used, so the test sees what
    // the canvas makes of stored values below its minimum.
    CanvasTabletStoredMinimums()
        : CanvasTabletInput([](QSettings& settings) {
              settings.setValue(QStringLiteral("input/pen/pressureSizeMinPercent"), 0);
              settings.setValue(QStringLiteral("input/pen/pressureOpacityMinPercent"), 0);
              settings.setValue(QStringLiteral("input/pen/tiltMinRoundnessPercent"), 0);
          }) {}
};

TEST_F(CanvasTabletStoredMinimums, AStoredMinimumOfZeroActsAsOnePercent) {
    CanvasWidget& canvas = open();
    EXPECT_EQ(canvas.pen_input_settings().pressure_size_min_percent, 1);
    EXPECT_EQ(canvas.pen_input_settings().pressure_opacity_min_percent, 1);
    EXPECT_EQ(canvas.pen_input_settings().tilt_min_roundness_percent, 1);
    // The lightest touch of a 1000-pixel brush paints 1 % of it: ten pixels
    // across, one more on each side when the centred view puts the dab on a
    // pixel edge (the window's height decides).
    PenInputSettings settings = canvas.pen_input_settings();
    // With opacity following pressure, a touch at pressure 0 would be almost transparent and the
    // pure red expected at the end would not appear.
    settings.pressure_opacity = false;
    canvas.set_pen_input_settings(settings);
    // Replaces the 20 set by open(). One percent of 1000 is 10 pixels, wide enough to measure,
    // whereas a minimum of 0 would leave the dab no width.
    canvas.set_brush_size(1000);
    const TabletPen pen;
    EXPECT_TRUE(pen.press(canvas, at(canvas, 32, 32), {0.0}));
    EXPECT_TRUE(pen.release(canvas, at(canvas, 32, 32), {0.0}));
    EXPECT_NEAR(changed_pixels_in_row(session_->document, 32), 10, 2);
    EXPECT_EQ(pixel_at(session_->document, 32, 32), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace velmor::ui
