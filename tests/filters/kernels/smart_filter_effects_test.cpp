/*
 * Checks the pixel filters (noise, invert, averages, mosaic, box blur, emboss, radial blur)
 * against worked byte values, their accepted setting ranges and their progress reports. Small
 * buffers from the shared test pixel helpers go either to public entries, which take pixels,
 * bounds, settings and an optional progress pointer, or to kernel_detail functions, which take
 * pixels and bounds together as one FilterRenderResult. Both hand back a FilterRenderResult, so
 * one effect's output can be fed straight into another. The tests share no state and can run in
 * any order.
 */
#include "filters/kernels/smart_filter_effects.h"

#include "filters/kernels/smart_filter_effects_p.h"
#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

Rect bounds_of(const PixelBuffer& b) { return Rect::from_size(b.width(), b.height()); }

// Renders a single mid-grey pixel at the origin with amount 10 and seed 0. The first three results
// are signed offsets from 128, so a red byte of 115 is returned as -13, while the fourth is the
// raw alpha and should read 255.
std::vector<int> noise_deltas(bool gaussian, bool monochromatic) {
    const PixelBuffer grey = test::filled_pixels(1, 1, {128, 128, 128, 255});
    const FilterRenderResult got = render_add_noise(grey, bounds_of(grey), 10.0, gaussian, monochromatic, 0, nullptr);
    return {got.pixels.pixel(0, 0)[0] - 128, got.pixels.pixel(0, 0)[1] - 128, got.pixels.pixel(0, 0)[2] - 128,
            got.pixels.pixel(0, 0)[3]};
}

// These numbers pin the noise sequence itself. A change to how seed, position or channel feed the
// generator shows up here even if the noise still looks right. Monochromatic noise applies one
// offset to the three colours, hence the repeated values.
TEST(AddNoise, WorkedDeltasAtTheOrigin) {
    EXPECT_EQ(noise_deltas(false, false), (std::vector<int>{-13, 14, 20, 255}));
    EXPECT_EQ(noise_deltas(false, true), (std::vector<int>{14, 14, 14, 255}));
    EXPECT_EQ(noise_deltas(true, false), (std::vector<int>{-13, 1, -3, 255}));
    EXPECT_EQ(noise_deltas(true, true), (std::vector<int>{-11, -11, -11, 255}));
}

TEST(AddNoise, RepeatsForTheSameSeedClipsAndKeepsAlpha) {
    const PixelBuffer source = test::noise_pixels(31, 17, 9);
    const auto noisy = [&](std::int64_t seed) {
        return test::all_bytes(render_add_noise(source, bounds_of(source), 50.0, true, false, seed, nullptr).pixels);
    };
    EXPECT_EQ(noisy(7), noisy(7));
    EXPECT_NE(noisy(7), noisy(8));
    // The largest accepted seed: 1000000000 is refused in EntriesRefuseOutOfRangeSettings.
    const std::vector<std::uint8_t> largest = noisy(999999999);
    // Starting at byte 3 and stepping by 4 visits just the alpha bytes of the RGBA pixels, which
    // must equal the source's although the colours have changed.
    for (std::size_t i = 3; i < largest.size(); i += 4) {
        EXPECT_EQ(largest[i], source.data()[i]);
    }
    // White has no room above 255, so noise can only show as a darker byte. Among 256 pixels at
    // amount 100 at least one must drop.
    const PixelBuffer white = test::filled_pixels(16, 16, {255, 255, 255, 255});
    const std::vector<std::uint8_t> clipped =
        test::all_bytes(render_add_noise(white, bounds_of(white), 100.0, false, false, 3, nullptr).pixels);
    bool darker = false;
    for (std::size_t i = 0; i < clipped.size(); ++i) {
        darker = darker || clipped[i] < 255;
    }
    EXPECT_TRUE(darker);
}

TEST(SimpleEffects, InvertTwiceAndAverages) {
    const PixelBuffer source = test::noise_pixels(9, 7, 12);
    // A progress object without a callback, for kernel_detail functions that are handed a progress
    // pointer.
    const FilterProgress none;
    // Colour becomes 255 minus itself and alpha stays, so a second pass over the first result must
    // restore the source byte for byte.
    const FilterRenderResult once = kernel_detail::render_invert_effect({source, bounds_of(source)}, &none);
    EXPECT_EQ(test::all_bytes(kernel_detail::render_invert_effect(once, &none).pixels), test::all_bytes(source));
    EXPECT_EQ(once.pixels.pixel(2, 3)[0], 255 - source.pixel(2, 3)[0]);
    EXPECT_EQ(once.pixels.pixel(2, 3)[3], source.pixel(2, 3)[3]);

    // A 2 × 1 layer: red opaque and a transparent pixel, on a 4 × 1 canvas.
    PixelBuffer layer(2, 1, PixelFormat::rgba8());
    test::set_pixel(layer, 0, 0, {200, 0, 0, 255});
    test::set_pixel(layer, 1, 0, {0, 0, 0, 0});
    // The layer covers canvas x 1 to 2. The two canvas pixels outside it and its own transparent
    // pixel each count as white, which gives the three 255s in the sums below. The transparent
    // pixel takes part in the average but is not painted with it.
    const FilterRenderResult stacked = kernel_detail::render_canvas_average_effect({layer, {1, 0, 2, 1}}, {0, 0, 4, 1}, &none);
    // (200 + 3 · 255) / 4 = 241.25, (0 + 3 · 255) / 4 = 191.25.
    EXPECT_EQ(test::pixel_bytes(stacked.pixels, 0, 0), (std::vector<std::uint8_t>{241, 191, 191, 255}));
    EXPECT_EQ(test::pixel_bytes(stacked.pixels, 1, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // The built-in Average weighs colour by alpha and ignores transparent pixels.
    PixelBuffer half(3, 1, PixelFormat::rgba8());
    test::set_pixel(half, 0, 0, {200, 0, 0, 255});
    test::set_pixel(half, 1, 0, {0, 100, 0, 85});
    test::set_pixel(half, 2, 0, {0, 0, 250, 0});
    // The weights are the alphas 255, 85 and 0, which add up to 340. The average replaces colour
    // only: the second pixel keeps alpha 85, and the third, with no weight, keeps its blue
    // although it is invisible.
    const FilterRenderResult visible = render_visible_average(half, bounds_of(half), nullptr);
    // Red (200 · 255) / 340 = 150, green (100 · 85) / 340 = 25.
    EXPECT_EQ(test::pixel_bytes(visible.pixels, 0, 0), (std::vector<std::uint8_t>{150, 25, 0, 255}));
    EXPECT_EQ(test::pixel_bytes(visible.pixels, 1, 0), (std::vector<std::uint8_t>{150, 25, 0, 85}));
    EXPECT_EQ(test::pixel_bytes(visible.pixels, 2, 0), (std::vector<std::uint8_t>{0, 0, 250, 0}));
    // With alpha 0 throughout, the weights add up to zero and there is no average to compute, so
    // the layer must come back unchanged, hidden colours included.
    const PixelBuffer clear = test::filled_pixels(3, 2, {5, 6, 7, 0});
    EXPECT_EQ(test::all_bytes(render_visible_average(clear, bounds_of(clear), nullptr).pixels), test::all_bytes(clear));
}

TEST(SimpleEffects, EntriesRefuseOutOfRangeSettings) {
    const PixelBuffer p = test::filled_pixels(4, 3, {1, 2, 3, 255});
    const Rect b = bounds_of(p);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Most settings here sit just past an edge of their range, and the calls after the loop take
    // values on the accepted side: Mosaic refuses 1 and 201 but takes 2, Box Blur refuses 2000.5
    // but takes 2000. Other rows pass NaN, a 5 wide rectangle for a 4 wide buffer, or a buffer
    // without alpha. The lambdas hold references to p, b and nan, so they must run before this
    // test returns.
    const std::vector<std::tuple<std::string, std::function<void()>>> cases{
        {"Invalid Mosaic input", [&] { (void)render_mosaic(p, b, 1, nullptr); }},
        {"Invalid Mosaic input", [&] { (void)render_mosaic(p, b, 201, nullptr); }},
        {"Invalid Mosaic input", [&] { (void)render_mosaic(p, {0, 0, 5, 3}, 8, nullptr); }},
        {"Invalid Box Blur input", [&] { (void)render_box_blur(p, b, 0.5, nullptr); }},
        {"Invalid Box Blur input", [&] { (void)render_box_blur(p, b, 2000.5, nullptr); }},
        {"Invalid Box Blur input", [&] { (void)render_box_blur(p, b, nan, nullptr); }},
        {"Invalid Emboss input", [&] { (void)render_emboss(p, b, 361, 3, 100, nullptr); }},
        {"Invalid Emboss input", [&] { (void)render_emboss(p, b, 45, 0, 100, nullptr); }},
        {"Invalid Emboss input", [&] { (void)render_emboss(p, b, 45, 3, 501, nullptr); }},
        {"Invalid Radial Blur input", [&] { (void)render_radial_blur(p, b, 0, 8, 1, 1, nullptr); }},
        {"Invalid Radial Blur input", [&] { (void)render_radial_blur(p, b, 101, 8, 1, 1, nullptr); }},
        {"Invalid Radial Blur input", [&] { (void)render_radial_blur(p, b, 10, 3, 1, 1, nullptr); }},
        {"Invalid Radial Blur input", [&] { (void)render_radial_blur(p, b, 10, 33, 1, 1, nullptr); }},
        {"Invalid Radial Blur input", [&] { (void)render_radial_blur(p, b, 10, 8, nan, 1, nullptr); }},
        {"Invalid Add Noise input", [&] { (void)render_add_noise(p, b, 0.05, false, false, 0, nullptr); }},
        {"Invalid Add Noise input", [&] { (void)render_add_noise(p, b, 400.5, false, false, 0, nullptr); }},
        {"Invalid Add Noise input", [&] { (void)render_add_noise(p, b, 10, false, false, -1, nullptr); }},
        {"Invalid Add Noise input", [&] { (void)render_add_noise(p, b, 10, false, false, 1000000000, nullptr); }},
        {"Invalid Average input", [&] { (void)render_visible_average(PixelBuffer(4, 3, PixelFormat::rgb8()), b, nullptr); }},
    };
    // A call that returns normally reaches ADD_FAILURE. An exception of another type is not caught
    // here and fails the test through the framework. Since message is a std::string, the
    // comparison is by text and not by pointer.
    for (const auto& [message, call] : cases) {
        try {
            call();
            ADD_FAILURE() << message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    EXPECT_NO_THROW((void)render_mosaic(p, b, 2, nullptr));
    EXPECT_NO_THROW((void)render_box_blur(p, b, 2000.0, nullptr));
    // The blur centre (-5, 9) lies outside the 4 × 3 layer and is still accepted; the table above
    // refuses a centre only for being NaN.
    EXPECT_NO_THROW((void)render_radial_blur(p, b, 100, 32, -5, 9, nullptr));
    // A full negative turn is a valid angle, while 361 is refused above.
    EXPECT_NO_THROW((void)render_emboss(p, b, -360, 100, 500, nullptr));
}

TEST(SimpleEffects, EmptyInputsReportOnceWithTheirStage) {
    // Zero width and height at a nonzero position, so there are no rows whose completion could
    // drive progress.
    const FilterRenderResult empty{PixelBuffer(0, 0, PixelFormat::rgba8()), Rect{3, 4, 0, 0}};
    std::vector<std::tuple<int, int, FilterProgressStage>> reports;
    // Returning true lets the render go on. The callback appends to one vector across the four
    // calls, so the comparison below also fixes their order and shows that none reports twice or
    // stays silent.
    const FilterProgress record{[&](int done, int total, FilterProgressStage stage) {
        reports.emplace_back(done, total, stage);
        return true;
    }};
    (void)kernel_detail::render_mosaic_effect(empty, 5, &record);
    (void)kernel_detail::render_box_blur_effect(empty, 5, &record);
    (void)kernel_detail::render_emboss_effect(empty, 5, 3, 100, &record);
    (void)kernel_detail::render_add_noise_effect(empty, 5, false, false, 1, &record);
    EXPECT_EQ(reports, (std::vector<std::tuple<int, int, FilterProgressStage>>{
                           {1, 1, FilterProgressStage::Pixelating},
                           {1, 1, FilterProgressStage::Blurring},
                           {1, 1, FilterProgressStage::Embossing},
                           {1, 1, FilterProgressStage::AddingGrain}}));
}

}  // namespace
}  // namespace velmor
