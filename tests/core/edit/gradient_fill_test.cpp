/*
 * Checks where a gradient tool puts a pixel on its colour ramp, and what drawing that ramp does to
 * a layer. The position cases call the ramp function directly, while the drawing cases build a
 * small document, draw into its single layer and read bytes back in canvas coordinates. The
 * drawing call returns the changed area, which some cases compare along with the pixels. The
 * threaded and single-threaded runs are compared with each other byte for byte, so that case needs
 * no expected colours.
 */
#include "core/edit/gradient_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {
namespace {

constexpr std::uint64_t kLayer = 1;

// The layer starts without pixels of its own, so whatever a test reads afterwards was put there by
// the draw call under test.
Document empty_layer_document(int width, int height) {
    Document document(width, height, PixelFormat::rgb8());
    document.add_layer(Layer(kLayer, "Layer 1", LayerKind::pixel));
    return document;
}

// Takes canvas coordinates and subtracts the layer's origin, so the tests stay correct wherever
// the layer's bounds begin. The layer must exist and the point must lie inside its bounds, as
// neither is checked here. The result points into the document's own pixels, so read it before
// drawing again.
const std::uint8_t* pixel_at(const Document& document, int x, int y) {
    const Layer& layer = *document.find_layer(kLayer);
    return layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y);
}

EditOptions black_to_white() {
    EditOptions options;
    options.color = EditColor{0, 0, 0, 255};
    options.secondary_color = EditColor{255, 255, 255, 255};
    return options;
}

TEST(GradientToolPosition, EachMethodPlacesPixelsOnTheRamp) {
    using enum GradientMethod;
    struct Case {
        GradientMethod method;
        double dx, dy, vx, vy;
        double expected;
    };
    // The first two numbers are the pixel's offset from the start point, the next two the drag
    // vector. Linear projects one on the other: (5·10 + 3·0) / 100 = 0.5, and it may go negative.
    // Radial divides lengths: 5 / 10. Reflected drops the sign, so -50 and 50 along 100 both give
    // 0.5. Diamond adds the axis distances: (5 + 5) / 10 = 1. A zero vector gives 0 instead of
    // dividing by zero.
    const Case cases[] = {
        {linear, 5, 3, 10, 0, 0.5},     {linear, -5, 0, 10, 0, -0.5},  {radial, 3, 4, 10, 0, 0.5},
        {angle, 0, 0, 10, 0, 0.25},     {angle, 1, 0, 10, 0, 0.0},     {angle, -1, 0, 10, 0, 0.5},
        {angle, 0, 1, 10, 0, 0.25},     {reflected, -50, 0, 100, 0, 0.5}, {reflected, 50, 0, 100, 0, 0.5},
        {diamond, 5, 5, 10, 0, 1.0},    {linear, 7, 7, 0, 0, 0.0},     {radial, 7, 7, 0, 0, 0.0},
        {angle, 7, 7, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(gradient_tool_position(c.method, c.dx, c.dy, c.vx, c.vy), c.expected, 1e-12)
            << static_cast<int>(c.method) << " (" << c.dx << ", " << c.dy << ")";
    }
}

TEST(DrawGradient, GrowsTheLayerToTheCanvasAndPaintsTheRamp) {
    // A width of 101 puts column 100 exactly on the end point, so both ends of the ramp can be
    // checked for their pure colours. Column 50 is at 0.5, where 127.5 is stored as 128. Row 2
    // lies off the drag line and must still match it.
    Document document = empty_layer_document(101, 4);
    const Rect area = draw_gradient(document, kLayer, 0, 0, 100, 0, black_to_white(), GradientOptions{});
    EXPECT_EQ(area, (Rect{0, 0, 101, 4}));
    EXPECT_EQ(pixel_at(document, 0, 2)[0], 0);
    EXPECT_EQ(pixel_at(document, 50, 2)[0], 128);
    EXPECT_EQ(pixel_at(document, 100, 2)[0], 255);
    EXPECT_EQ(pixel_at(document, 100, 2)[3], 255);
}

TEST(DrawGradient, StartEqualToEndPaintsTheStartColour) {
    Document document = empty_layer_document(8, 8);
    EditOptions options = black_to_white();
    // The start colour differs from both black and white, so a result taken from the end colour or
    // from an untouched layer can't pass. With no drag distance the position is 0 for the whole
    // canvas, including the corners.
    options.color = EditColor{200, 10, 20, 255};
    (void)draw_gradient(document, kLayer, 3, 3, 3, 3, options, GradientOptions{});
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 7}, std::pair{3, 3}}) {
        EXPECT_EQ(pixel_at(document, x, y)[0], 200);
        EXPECT_EQ(pixel_at(document, x, y)[3], 255);
    }
}

TEST(DrawGradient, TransparentStopsLeavePixelsAndTheSelectionLimitsTheArea) {
    Document document(20, 4, PixelFormat::rgb8());
    PixelBuffer buffer(20, 4, PixelFormat::rgba8());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 20; ++x) {
            std::memcpy(buffer.pixel(x, y), std::array<std::uint8_t, 4>{10, 20, 30, 255}.data(), 4);
        }
    }
    document.add_layer(Layer(kLayer, "Layer 1", std::move(buffer)));
    GradientOptions gradient;
    // Both stops have alpha 0 but a strong red, so any paint that ignored the stop alpha would
    // change the 10 in the red channel.
    gradient.stops = {GradientStop{0.0f, RgbColor{255, 0, 0}, 0}, GradientStop{1.0f, RgbColor{255, 0, 0}, 0}};
    (void)draw_gradient(document, kLayer, 0, 0, 19, 0, black_to_white(), gradient);
    EXPECT_EQ(pixel_at(document, 10, 1)[0], 10);

    EditOptions options = black_to_white();
    // The selection covers columns 5 to 9. Column 4 must keep its 10, while column 6 sits at 6/19
    // of the ramp, near grey 80, and so must differ from 10.
    options.selection_bounds = Rect{5, 0, 5, 4};
    const Rect area = draw_gradient(document, kLayer, 0, 0, 19, 0, options, GradientOptions{});
    EXPECT_EQ(area, (Rect{5, 0, 5, 4}));
    EXPECT_EQ(pixel_at(document, 4, 1)[0], 10);
    EXPECT_NE(pixel_at(document, 6, 1)[0], 10);
}

TEST(DrawGradient, ThreadedBytesEqualSingleThreadedBytes) {
    for (const GradientMethod method : {GradientMethod::linear, GradientMethod::radial, GradientMethod::angle,
                                        GradientMethod::reflected, GradientMethod::diamond}) {
        GradientOptions gradient;
        gradient.method = method;
        gradient.opacity = 0.8f;
        gradient.stops = {GradientStop{0.0f, RgbColor{255, 0, 0}}, GradientStop{0.4f, RgbColor{0, 255, 0}, 128, 0.0f, 0.3f},
                          GradientStop{1.0f, RgbColor{0, 0, 255}}};
        Document threaded = empty_layer_document(400, 300);
        (void)draw_gradient(threaded, kLayer, 120, 90, 300, 200, black_to_white(), gradient);
        Document serial = empty_layer_document(400, 300);
        // Set only after the threaded draw, so the two runs share all other settings. The options
        // are declared inside the loop, so the flag doesn't carry over to the next method.
        gradient.single_threaded = true;
        (void)draw_gradient(serial, kLayer, 120, 90, 300, 200, black_to_white(), gradient);
        const PixelBuffer& a = threaded.find_layer(kLayer)->pixels();
        const PixelBuffer& b = serial.find_layer(kLayer)->pixels();
        // Stops the test when the sizes differ, since the memcmp below reads the first buffer's
        // length from both.
        ASSERT_EQ(a.data().size(), b.data().size());
        EXPECT_EQ(std::memcmp(a.data().data(), b.data().data(), a.data().size()), 0) << static_cast<int>(method);
    }
}

TEST(DrawGradient, StyleGradientPaintsThroughTheLayerStyleRamp) {
    Document document = empty_layer_document(11, 1);
    GradientOptions gradient;
    LayerStyleGradient style;
    style.definition.smoothness = 0;
    // The ramp ends at 250 rather than 255, which tells it apart from the black-to-white colours
    // passed in the options. Reversed, column 0 reads the last stop and gets 250, and column 10
    // reads the first and gets 0.
    style.definition.color_stops = {GradientColorStop{0.0f, RgbColor{0, 0, 0}}, GradientColorStop{1.0f, RgbColor{250, 250, 250}}};
    gradient.style_gradient = style;
    gradient.reverse = true;
    (void)draw_gradient(document, kLayer, 0, 0, 10, 0, black_to_white(), gradient);
    EXPECT_EQ(pixel_at(document, 0, 0)[0], 250);
    EXPECT_EQ(pixel_at(document, 10, 0)[0], 0);
}

TEST(DrawGradient, MissingLayerPaintsNothing) {
    Document document = empty_layer_document(4, 4);
    EXPECT_TRUE(draw_gradient(document, 99, 0, 0, 3, 0, black_to_white(), GradientOptions{}).empty());
}

}  // namespace
}  // namespace velmor
