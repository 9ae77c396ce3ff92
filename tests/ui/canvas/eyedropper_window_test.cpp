// The Eyedropper and the painting tools' Alt pick on the real main window's
// canvas: the sample square and its averages, the layers a pick reads, the
// target (foreground, background, Alt), one report while the pointer rests,
// deep colours kept as stops, and the loupe grabbed from the canvas.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStatusBar>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/sample_loupe.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// A 20 × 20 document of one layer: black, its top-left 3 × 3 white but for a
// black centre, and a half-transparent red pixel at (10, 10).
[[nodiscard]] Document sample_document() {
    Document document(20, 20, PixelFormat::rgba8());
    PixelBuffer pixels(20, 20, PixelFormat::rgba8());
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // Eight of the nine corner pixels become 255. The black centre at (1, 1) makes a
            // sample wider than one pixel at (0, 0) come out grey.
            const std::uint8_t v = x < 3 && y < 3 && !(x == 1 && y == 1) ? 255 : 0;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    std::uint8_t* red = pixels.pixel(10, 10);
    red[0] = 255;
    red[1] = red[2] = 0;
    // The red stays 255 beside an alpha of 128: colour is stored without being multiplied by
    // alpha.
    red[3] = 128;
    Layer layer(document.allocate_layer_id(), "Layer 1", std::move(pixels));
    document.add_layer(std::move(layer));
    // The id is read back from the document because the local layer has been moved from.
    document.set_active_layer(document.layers().back().id());
    return document;
}

// A real main window showing the sample document with the Pick tool active. Reported colours are
// collected in one list per target, so a test can check both which target was hit and how often.
struct EyedropperWindow : testing::Test {
    EyedropperWindow() : session(harness.add_document(sample_document())), canvas(*session.canvas) {
        // At zoom 8 a document pixel covers 8 × 8 widget pixels, which at() and the outline test
        // rely on.
        canvas.set_zoom(8);
        canvas.center_document_in_view();
        canvas.setFocus();
        canvas.set_tool(CanvasTool::Pick);
        // Neither starting colour occurs in the document, so a pick that reached the wrong target
        // or none at all shows up.
        canvas.set_primary_color(QColor(0, 128, 0));
        canvas.set_secondary_color(QColor(0, 0, 128));
        canvas.set_color_picked_callback([this](const QColor& color) { foreground.push_back(color); });
        canvas.background_color_picked_callback = [this](QColor color) { background.push_back(color); };
    }

    // The widget position of a document pixel's top-left corner, moved by half of its 8 widget
    // pixels. Aiming at the middle keeps rounding from landing on a neighbour.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(4, 4); }
    // Delivers the event synchronously, so results can be checked on the next line. As Qt does, a
    // move names no button but lists the held ones in `buttons`, and a release no longer lists the
    // button that went up.
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF local = at(p);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void click(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, modifiers);
    }

    // Members are initialised in this order, whatever the constructor's list says: the harness
    // must exist before it can add the document, and the session before its canvas is taken.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
    std::vector<QColor> foreground;
    std::vector<QColor> background;
};

TEST(EyedropperGeometry, SampleSizesSquaresAndLenses) {
    // A 5-pixel square around (0, 0) would span -2 to 2 on both axes; clipped to the document it
    // keeps 0 to 2, so 3 × 3.
    EXPECT_EQ(eyedropper_sample_rect({0, 0}, 5, {20, 20}), QRect(0, 0, 3, 3));
    // Size 0 is treated as a single pixel.
    EXPECT_EQ(eyedropper_sample_rect({7, 7}, 0, {20, 20}), QRect(7, 7, 1, 1));
    EXPECT_EQ(eyedropper_sample_rect({7, 7}, 1, {20, 20}), QRect(7, 7, 1, 1));
    EXPECT_EQ(eyedropper_sample_rect({7, 7}, 3, {20, 20}), QRect(6, 6, 3, 3));
    // 101 pixels around 19 reach from -31 to 69, so the clip leaves the whole document.
    EXPECT_EQ(eyedropper_sample_rect({19, 19}, 101, {20, 20}), QRect(0, 0, 20, 20));
    // The lens shows the sample plus 6 pixels, at least 9 and at most 107: 5 gives 11 and 11 gives
    // 17, while 1 is raised to 9 and 200 is capped.
    const std::pair<int, int> lenses[] = {{0, 9}, {1, 9}, {3, 9}, {5, 11}, {11, 17}, {101, 107}, {200, 107}};
    for (const auto& [size, side] : lenses) {
        EXPECT_EQ(sample_loupe_view_pixels(size), side) << size;
    }
    // Nine pixels centred on 10 start at 10 - 4 = 6.
    EXPECT_EQ(sample_loupe_view_rect({10, 10}, 1), QRect(6, 6, 9, 9));
    // A one-pixel sample gets no outline even at a high zoom. A 3-pixel one is hidden while it
    // covers 3 widget pixels and shown once it covers 6.
    EXPECT_FALSE(eyedropper_sample_outline_visible(1, 16.0));
    EXPECT_FALSE(eyedropper_sample_outline_visible(3, 1.0));
    EXPECT_TRUE(eyedropper_sample_outline_visible(3, 2.0));
}

TEST(EyedropperGeometry, TheLoupeStaysInsideTheViewport) {
    // The ring is 128 wide, so centred at x = 20 its left edge would be at -44. It is pushed right
    // until the centre is at 64, while y stays at 300 and the top at 300 - 64 = 236.
    const SampleLoupeGeometry near_edge = sample_loupe_geometry({20, 300}, QRectF(0, 0, 1000, 600));
    EXPECT_EQ(near_edge.center, QPointF(64, 300));
    EXPECT_TRUE(near_edge.displaced);
    EXPECT_EQ(near_edge.bounds(), QRectF(0, 236, 128, 128));
    const SampleLoupeGeometry inside = sample_loupe_geometry({500, 300}, QRectF(0, 0, 1000, 600));
    EXPECT_FALSE(inside.displaced);
    // A viewport narrower than the ring centres it.
    EXPECT_EQ(sample_loupe_geometry({5, 300}, QRectF(10, 0, 100, 600)).center.x(), 60.0);
}

TEST_F(EyedropperWindow, SampleSizesAreOddAndClamped) {
    // Even sizes go up to the next odd one, so that the square has a middle pixel: 4 becomes 5 and
    // 2 becomes 3. The limits are 1 and 101.
    const std::pair<int, int> sizes[] = {{4, 5}, {200, 101}, {0, 1}, {1, 1}, {2, 3}, {11, 11}};
    for (const auto& [set, kept] : sizes) {
        canvas.set_eyedropper_sample_size(set);
        EXPECT_EQ(canvas.eyedropper_sample_size(), kept) << set;
    }
}

TEST_F(EyedropperWindow, ACornerSampleAveragesOnlyThePixelsInside) {
    // Around (0, 0) only 3 × 3 of the 5 × 5 square lies in the document. Counting the outside
    // pixels as black would divide by 25 and give a much darker grey.
    canvas.set_eyedropper_sample_size(5);
    click({0, 0});
    ASSERT_EQ(foreground.size(), 1u);
    // Eight white and one black pixel: lround(8 × 255 / 9).
    EXPECT_EQ(foreground.back(), QColor(227, 227, 227));
    EXPECT_EQ(canvas.primary_color(), QColor(227, 227, 227));
    // The release inside click() ends the pick.
    EXPECT_FALSE(canvas.color_pick_active());
}

TEST_F(EyedropperWindow, TheCurrentLayerGivesOpaqueColourFromHalfTransparentPixels) {
    // The pixel holds red at alpha 128. Reading the layer alone must return its colour at full
    // strength, neither darkened nor mixed with a backdrop.
    canvas.set_eyedropper_sample_layers(SampleLayers::current);
    click({10, 10});
    ASSERT_EQ(foreground.size(), 1u);
    EXPECT_EQ(foreground.back(), QColor(255, 0, 0));
}

TEST_F(EyedropperWindow, WithoutAPixelLayerTheCurrentLayerPickWarnsOnce) {
    canvas.set_eyedropper_sample_layers(SampleLayers::current);
    session.document.clear_active_layer();
    // The active layer was cleared directly in the document, so the canvas has to be told.
    canvas.document_changed();
    send(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    // A drag to another pixel asks for a colour again while there is still no layer to read; the
    // message must stand and no colour may be reported.
    send(QEvent::MouseMove, {6, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(),
              QStringLiteral("Select a pixel layer to sample the current layer, or sample all layers"));
    send(QEvent::MouseButtonRelease, {6, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(foreground.empty());
}

TEST_F(EyedropperWindow, AltAndTheSettingChooseTheTarget) {
    // White also shows that the starting sample size is one pixel: a 3-pixel square here would
    // take in the black (1, 1) and give grey, lround(3 × 255 / 4) = 191.
    click({0, 0}, Qt::AltModifier);
    EXPECT_TRUE(foreground.empty());
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(canvas.secondary_color(), QColor(255, 255, 255));
    EXPECT_EQ(canvas.primary_color(), QColor(0, 128, 0));
    // The next plain click aims at the foreground again.
    click({5, 5});
    ASSERT_EQ(foreground.size(), 1u);
    EXPECT_EQ(canvas.primary_color(), QColor(0, 0, 0));
    // The setting swaps the two targets, so Alt now means the foreground and a plain click the
    // background.
    canvas.set_eyedropper_picks_background(true);
    click({0, 0}, Qt::AltModifier);
    // One report came from the plain click before the setting changed, and this is the second.
    EXPECT_EQ(foreground.size(), 2u);
    EXPECT_EQ(canvas.primary_color(), QColor(255, 255, 255));
    click({5, 5});
    EXPECT_EQ(background.size(), 2u);
    EXPECT_EQ(canvas.secondary_color(), QColor(0, 0, 0));
}

TEST_F(EyedropperWindow, PaintingToolsPickTheForegroundWithAlt) {
    canvas.set_tool(CanvasTool::Brush);
    // Taken before the click, because a brush stroke would add an undo step.
    const std::size_t steps = session.history.undo_states.size();
    click({0, 0}, Qt::AltModifier);
    ASSERT_EQ(foreground.size(), 1u);
    EXPECT_EQ(canvas.primary_color(), QColor(255, 255, 255));
    // Unlike with the Pick tool, Alt does not lead to the background here: it is what turns the
    // brush into a picker.
    EXPECT_TRUE(background.empty());
    EXPECT_EQ(session.history.undo_states.size(), steps) << "a pick paints nothing";
}

TEST_F(EyedropperWindow, ARestingPointerReportsOnce) {
    send(QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i < 5; ++i) {
        send(QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseMove, {2, 0}, Qt::NoButton, Qt::LeftButton);  // also white
    // Only the press reported. The moves on the same pixel and the one to (2, 0) found the same
    // white, so a report needs a change of colour, not just of position.
    EXPECT_EQ(foreground.size(), 1u);
    send(QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(foreground.size(), 2u);
    send(QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    // The release finds the black already reported, so it ends the pick without another report.
    EXPECT_EQ(foreground.size(), 2u);
    EXPECT_FALSE(canvas.color_pick_active());
}

TEST_F(EyedropperWindow, TheLoupeShowsTheNewColourAboveTheOld) {
    canvas.set_primary_color(QColor(0, 128, 0));
    send(QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
    // The ring has a rectangle only during a pick, so this must be read before the release.
    const std::optional<QRect> ring = canvas.sample_loupe_widget_rect();
    ASSERT_TRUE(ring.has_value());
    EXPECT_EQ(ring->size(), QSize(128, 128));
    const auto colors = canvas.sample_loupe_colors();
    ASSERT_TRUE(colors.has_value());
    // First is the colour under the pointer, second the foreground set before the press.
    EXPECT_EQ(colors->first, QColor(255, 255, 255));
    EXPECT_EQ(colors->second, QColor(0, 128, 0));
    const QImage shot = canvas.grab().toImage();
    // QRect::center() rounds down for an even size: 128 pixels give an offset of 63, and adding 1
    // reaches the true middle at 64.
    const QPoint center = ring->center() + QPoint(1, 1);
    // 49 pixels from the middle is still within the ring's radius of 64 and falls on its coloured
    // band.
    EXPECT_EQ(shot.pixelColor(center + QPoint(0, -49)), QColor(255, 255, 255)) << "the upper band";
    EXPECT_EQ(shot.pixelColor(center + QPoint(0, 49)), QColor(0, 128, 0)) << "the lower band";
    send(QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(canvas.sample_loupe_widget_rect().has_value());
    // Switched off, the ring never shows.
    canvas.set_eyedropper_show_sample_ring(false);
    send(QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(canvas.sample_loupe_widget_rect().has_value());
    send(QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
}

TEST_F(EyedropperWindow, TheOutlineMarksTheSquareAClickWouldSample) {
    canvas.set_eyedropper_sample_size(3);
    // A hover with no button held: the outline appears before anything is picked.
    send(QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    const std::optional<QRect> outline = canvas.eyedropper_sample_outline_widget_rect();
    ASSERT_TRUE(outline.has_value());
    // Three pixels around (5, 5) start at (4, 4), and at zoom 8 they are 3 × 8 = 24 widget pixels
    // wide.
    EXPECT_EQ(outline->topLeft(), canvas.widget_position(QPoint(4, 4)));
    EXPECT_EQ(outline->size(), QSize(24, 24));
    canvas.set_tool(CanvasTool::Brush);
    // Changing the tool removes the outline at once, with no further mouse move.
    EXPECT_FALSE(canvas.eyedropper_sample_outline_widget_rect().has_value());
}

TEST(EyedropperDeep, BrightColoursAreKeptAsStops) {
    test::WindowHarness harness;
    Document document(4, 4, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    // The document's colour state carries its own depth, which is set to match the 32-bit float
    // pixel format.
    document.color_state().depth = BitDepth::f32;
    PixelBuffer pixels(4, 4, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Linear values above 1, with alpha 1. The brightest channel is 4, which is 2 to the
            // power 2, so the colour should be kept with 2 stops of intensity.
            const float value[4] = {4.0f, 2.0f, 1.0f, 1.0f};
            // pixel() points to raw bytes, so the four floats are copied in as 16 bytes.
            std::memcpy(pixels.pixel(x, y), value, sizeof(value));
        }
    }
    document.add_layer(Layer(document.allocate_layer_id(), "Bright", std::move(pixels)));
    document.set_active_layer(document.layers().back().id());
    DocumentSession& session = harness.add_document(std::move(document));
    CanvasWidget& canvas = *session.canvas;
    canvas.set_zoom(8);
    canvas.center_document_in_view();
    const HdrColor expected = hdr_color_from_linear({4.0, 2.0, 1.0});
    // Checks the expected value itself first, so a failure below points to the pick and not to the
    // conversion.
    ASSERT_NEAR(expected.intensity_stops, 2.0, 1e-9);
    for (const SampleLayers mode : {SampleLayers::all, SampleLayers::current}) {
        canvas.set_eyedropper_sample_layers(mode);
        // Reset for each mode; otherwise the second pass could succeed on the colour and stops
        // left by the first.
        canvas.set_primary_color(Qt::black);
        canvas.set_primary_color_intensity(0.0);
        // Picks directly at a document pixel, without mouse events. The layer is uniform and
        // opaque, so both modes must give the same result.
        canvas.pick_color({1, 1});
        // The 8-bit colour carries only the hue and shade; the brightness above 1 is in the
        // intensity checked next.
        EXPECT_EQ(canvas.primary_color(), QColor(expected.color.r, expected.color.g, expected.color.b))
            << static_cast<int>(mode);
        EXPECT_NEAR(canvas.primary_color_intensity(), 2.0, 1e-6) << static_cast<int>(mode);
    }
}

}  // namespace
}  // namespace velmor::ui
