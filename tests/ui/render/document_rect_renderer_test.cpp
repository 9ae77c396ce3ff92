/*
 * Checks the rendering of document rectangles and the text written by the render diagnostics. The
 * render tests build small documents from seeded noise layers, render a part of them and compare
 * the bytes with a full flatten by Compositor, with a second render in another mode, or with
 * values worked out by hand. The diagnostics tests collect or fill in statistics and profile
 * entries, then compare the written lines. Environment variables, the pool worker flag and the
 * raster view context are shared state, so a test that changes one restores or clears it before it
 * ends.
 */
#include "ui/render/document_rect_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/worker_threads.h"
#include "render/compositor.h"
#include "ui/render/render_profile.h"

namespace velmor::ui {
namespace {

// Sets or unsets one environment variable for a scope. had_ tells a variable that was unset from
// one that held an empty text, so the exit restores the right one of the two. The environment
// belongs to the whole process, so no other thread may use it while a scope begins or ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // The text is copied because the setenv or unsetenv call below may invalidate the
            // pointer that getenv returned.
            old_ = old;
            had_ = true;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the scope. The tests pass string
    // literals, which do.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Fills a buffer from a linear congruential generator that wraps modulo 2^32, so equal seeds give
// equal bytes and a failure repeats. With opaque set, bytes 3, 7, 11 and so on become 255; these
// are the alpha samples as long as rows follow each other without padding.
PixelBuffer noise(int w, int h, std::uint32_t seed, bool opaque = false) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    std::uint32_t s = seed * 2654435761u + 1;
    std::size_t i = 0;
    for (std::uint8_t& b : p.data()) {
        s = s * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. The state advances for opaque bytes too, so the colours do not depend on the
        // flag.
        b = (opaque && i % 4 == 3) ? 255 : static_cast<std::uint8_t>(s >> 24);
        ++i;
    }
    return p;
}

Layer pixel_layer(std::uint64_t id, PixelBuffer pixels, int x, int y, BlendMode mode = BlendMode::normal) {
    // The size is read before the buffer moves into the layer, since a moved-from buffer need not
    // keep it.
    const Rect bounds{x, y, pixels.width(), pixels.height()};
    Layer layer(id, "layer", std::move(pixels));
    layer.set_bounds(bounds);
    layer.set_blend_mode(mode);
    return layer;
}

// For 40 x 30, layer 2 is 20 x 15 at (8, 4), layer 3 is 20 x 10 at (13, 15) and layer 4 is 40 x 7
// at (-5, 10), so it sticks out on the left and has to be clipped. The bottom layer is opaque and
// covers the whole canvas.
Document layered_document(int w, int h) {
    Document document(w, h, PixelFormat::rgba8());
    document.add_layer(pixel_layer(1, noise(w, h, 1, true), 0, 0));
    document.add_layer(pixel_layer(2, noise(w / 2, h / 2, 2), w / 5, h / 7, BlendMode::multiply));
    document.add_layer(pixel_layer(3, noise(w / 2, h / 3, 3), w / 3, h / 2, BlendMode::normal));
    document.add_layer(pixel_layer(4, noise(w, h / 4, 4), -w / 8, h / 3, BlendMode::overlay));
    return document;
}

// Two null images count as equal, so a test that needs a real image must check for that
// separately.
bool same_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    // RGB888 scan lines are padded to a multiple of four bytes and the padding may differ, so only
    // the pixel bytes of each row are compared. A format other than RGBA8888 is taken to have
    // three bytes a pixel.
    const std::size_t row = static_cast<std::size_t>(a.width()) * (a.format() == QImage::Format_RGBA8888 ? 4 : 3);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0) {
            return false;
        }
    }
    return true;
}

// Compares an RGB888 image with the part of a buffer that starts at at.x, at.y. The extent comes
// from the image; the width and height in at are not read, so the caller checks the size and makes
// sure the buffer reaches far enough.
bool equals_buffer(const QImage& image, const PixelBuffer& buffer, Rect at) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (std::memcmp(image.constScanLine(y) + x * 3, buffer.pixel(x + at.x, y + at.y), 3) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(DocumentRectRenderer, RendersTheIntersectionWithTheDocument) {
    const Document document = layered_document(40, 30);
    // The rectangle asks for columns 10 to 49 and rows 25 to 40. The document ends at column 39
    // and row 29, which leaves 30 x 5.
    const QImage image =
        render_document_rect(document, QRect(10, 25, 40, 16), false, nullptr, kNoStrokePatchWindows);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(image.size(), QSize(30, 5));
    EXPECT_TRUE(equals_buffer(image, Compositor{}.flatten_rgb8(document, nullptr), {10, 25, 30, 5}));
    // Column 40 is the first one outside, so nothing is left to render and the image is null.
    EXPECT_TRUE(render_document_rect(document, QRect(40, 0, 5, 5), false, nullptr, kNoStrokePatchWindows).isNull());
    EXPECT_TRUE(render_document_rect(Document(0, 0, PixelFormat::rgba8()), QRect(0, 0, 1, 1), true, nullptr,
                                     kNoStrokePatchWindows)
                    .isNull());
}

TEST(DocumentRectRenderer, EmptyDocumentsAreWhiteOrTransparent) {
    const Document document(5, 4, PixelFormat::rgba8());
    const QImage white = render_document_rect(document, QRect(0, 0, 5, 4), false, nullptr, kNoStrokePatchWindows);
    ASSERT_EQ(white.format(), QImage::Format_RGB888);
    EXPECT_EQ(white.pixelColor(4, 3), QColor(255, 255, 255));
    const QImage clear = render_document_rect(document, QRect(0, 0, 5, 4), true, nullptr, kNoStrokePatchWindows);
    ASSERT_EQ(clear.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(clear.pixelColor(2, 2).alpha(), 0);
}

TEST(DocumentRectRenderer, FlattensOverWhiteInIntegers) {
    QImage image(1, 1, QImage::Format_RGBA8888);
    // Worked out as (c * 128 + 255 * 127) / 255, the red sample is 57985 / 255 = 227.4, the green
    // one 177.2 and the blue one exactly 127.
    const std::uint8_t pixel[4] = {200, 100, 0, 128};
    std::memcpy(image.scanLine(0), pixel, 4);
    const QImage flat = flatten_rgba8888_over_white(image);
    ASSERT_EQ(flat.format(), QImage::Format_RGB888);
    const std::uint8_t* p = flat.constScanLine(0);
    EXPECT_EQ(p[0], 227);
    EXPECT_EQ(p[1], 177);
    EXPECT_EQ(p[2], 127);
}

TEST(DocumentRectRenderer, KnockoutRendersOnTransparencyThenFlattens) {
    Document document(6, 6, PixelFormat::rgba8());
    document.add_layer(pixel_layer(1, noise(6, 6, 1, true), 0, 0));
    Layer knocking = pixel_layer(2, noise(4, 4, 2), 1, 1);
    // The block must be added before the layer moves into the document, so that both renders below
    // see it.
    knocking.unknown_psd_blocks().push_back(UnknownPsdBlock{"knko", {1, 0, 0, 0}});
    document.add_layer(std::move(knocking));
    const QImage flat = render_document_rect(document, QRect(0, 0, 6, 6), false, nullptr, kNoStrokePatchWindows);
    const QImage kept = render_document_rect(document, QRect(0, 0, 6, 6), true, nullptr, kNoStrokePatchWindows);
    ASSERT_EQ(flat.format(), QImage::Format_RGB888);
    // The render that keeps alpha is the reference: mixed over white afterwards, it must give the
    // same bytes as the render without alpha.
    EXPECT_TRUE(same_pixels(flat, flatten_rgba8888_over_white(kept).convertToFormat(QImage::Format_RGB888)));
}

TEST(DocumentRectRenderer, StripRulesFollowTheArea) {
    // 4,000,000 pixels are enough for strips by themselves, and one pixel less needs the third
    // argument. A false second argument rules strips out even at the full area.
    EXPECT_TRUE(rect_render_uses_strips(4000000, true, false));
    EXPECT_FALSE(rect_render_uses_strips(4000000, false, false));
    EXPECT_FALSE(rect_render_uses_strips(3999999, true, false));
    EXPECT_TRUE(rect_render_uses_strips(3999999, true, rect_area_fits_patch_strips(3999999)));
    // The patch range runs from 500,000 up to but not including 4,000,000, where the plain area
    // rule takes over.
    EXPECT_FALSE(rect_area_fits_patch_strips(499999));
    EXPECT_TRUE(rect_area_fits_patch_strips(500000));
    EXPECT_FALSE(rect_area_fits_patch_strips(4000000));

    // 1000 rows in three strips round up to 334 each, starting at rows 10, 344 and 678. The last
    // strip takes the 332 rows that remain, so the strips end at row 1010 like the input.
    const std::vector<Rect> strips = rect_render_strips({3, 10, 50, 1000}, 3);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(strips[0], (Rect{3, 10, 50, 334}));
    EXPECT_EQ(strips[2], (Rect{3, 678, 50, 332}));
    EXPECT_LE(rect_render_workers(127), 1);
    EXPECT_LE(rect_render_workers(100000), 16);
    {
        // A budget of 0 must keep the count below two. The inner block ends the scope again, so
        // the limit does not outlast this check.
        const ThreadFanoutBudgetScope no_fanout(0);
        EXPECT_LT(rect_render_workers(4096), 2);
    }
}

TEST(DocumentRectRenderer, StripRendersEqualSingleThreadedRenders) {
    // 2000 x 2000 is exactly 4,000,000 pixels, the smallest area that qualifies for strips without
    // the patch rule.
    const Document document = layered_document(2000, 2000);
    const QRect rect(0, 0, 2000, 2000);
    const QImage parallel = render_document_rect(document, rect, true, nullptr, kNoStrokePatchWindows);
    QImage single;
    {
        // The variable is set around the second render only. Set any earlier, it would make the
        // test compare two single-threaded renders.
        const ScopedEnv one_thread("VELMOR_RENDER_SINGLE_THREADED", "1");
        single = render_document_rect(document, rect, true, nullptr, kNoStrokePatchWindows);
    }
    EXPECT_TRUE(same_pixels(parallel, single));
}

TEST(DocumentRectRenderer, MiddleSizedRectanglesUsePatchStrips) {
    // With fewer than two threads there is nothing to share strips between, so the counter check
    // below could not hold.
    if (hardware_worker_threads() < 2) {
        GTEST_SKIP() << "one worker thread";
    }
    // A null value unsets the variable, in case the process inherited it from its environment.
    const ScopedEnv threads("VELMOR_RENDER_SINGLE_THREADED", nullptr);
    const Document document = layered_document(1000, 600);
    // The counter runs on from earlier renders in the process, so only the difference counts. One
    // render adds one, however many strips it uses; its 600,000 pixels lie inside the patch range.
    const std::uint64_t before = patch_strip_renders();
    const QImage image = render_document_rect(document, QRect(0, 0, 1000, 600), false, nullptr,
                                              kNoStrokePatchWindows);
    EXPECT_EQ(patch_strip_renders(), before + 1);
    EXPECT_TRUE(equals_buffer(image, Compositor{}.flatten_rgb8(document, nullptr), {0, 0, 1000, 600}));
}

TEST(DocumentRectRenderer, PatchStripsNeedAFreeHand) {
    const Document document = layered_document(100, 100);
    const Rect rect{0, 0, 100, 100};
    // The plain case is allowed first, so each refusal below has a single cause: a stroke on layer
    // 3, a pool worker thread, or an active raster view context.
    EXPECT_TRUE(patch_strips_allowed(document, rect, kNoStrokePatchWindows));
    StrokePatchWindows stroke;
    stroke.layer_ids.push_back(3);
    EXPECT_FALSE(patch_strips_allowed(document, rect, stroke));
    {
        const bool previous = t_rect_pool_worker;
        // The checks between setting and restoring must stay EXPECT: a failing ASSERT would return
        // early and leave the flag set for later tests.
        t_rect_pool_worker = true;
        EXPECT_FALSE(patch_strips_allowed(document, rect, kNoStrokePatchWindows));
        t_rect_pool_worker = previous;
    }
    const render_detail::RasterViewContext context;
    render_detail::raster_view_context = &context;
    EXPECT_FALSE(patch_strips_allowed(document, rect, kNoStrokePatchWindows));
    // The pointer refers to a local object, so it must be cleared before the test returns.
    render_detail::raster_view_context = nullptr;
}

TEST(DocumentRectRenderer, DotsPerMetreFollowThePrintResolution) {
    struct Case {
        double ppi;
        int dpm;
    };
    // One inch is 0.0254 metres, so 72 / 0.0254 = 2834.6 rounds to 2835. Zero, negative, infinite
    // and NaN resolutions fall back to 300 ppi, which is 11811. Tiny values are raised to 1 and
    // huge ones capped at 1,000,000.
    const Case cases[] = {{72.0, 2835},
                          {300.0, 11811},
                          {0.0, 11811},
                          {-5.0, 11811},
                          {std::numeric_limits<double>::infinity(), 11811},
                          {std::numeric_limits<double>::quiet_NaN(), 11811},
                          {0.001, 1},
                          {1e9, 1000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(dots_per_meter_from_ppi(c.ppi), c.dpm) << c.ppi;
    }
    Document document = layered_document(8, 8);
    document.print_settings().horizontal_resolution = 72.0;
    // Each axis falls back by itself: the zero here gives 11811 vertically while 72 ppi stays in
    // force horizontally.
    document.print_settings().vertical_resolution = 0.0;
    const QImage image = render_document_rect(document, QRect(0, 0, 8, 8), false, nullptr, kNoStrokePatchWindows);
    EXPECT_EQ(image.dotsPerMeterX(), 2835);
    EXPECT_EQ(image.dotsPerMeterY(), 11811);
}

TEST(DocumentRectRenderer, DeepDocumentsRenderForDisplay) {
    // A linear value of 64 shown at +1 stop is sRGB 128 / 255: byte 188.
    Document document(2, 1, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    PixelBuffer pixels(2, 1, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    // The samples use a 0 to 255 scale: an opaque dark grey pixel, then a half grey one at half
    // alpha.
    const std::vector<float> row{64.0f, 64.0f, 64.0f, 255.0f, 127.5f, 127.5f, 127.5f, 127.5f};
    store_rgba_row(pixels, 0, 0, 2, DeepDomain::linear, row);
    document.add_pixel_layer("deep", pixels);
    document.color_state().display_exposure = 1.0f;
    const QImage kept = render_document_rect(document, QRect(0, 0, 2, 1), true, nullptr, kNoStrokePatchWindows);
    ASSERT_EQ(kept.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(kept.constScanLine(0)[0], 188);
    EXPECT_EQ(kept.constScanLine(0)[3], 255);

    // Without alpha, white is mixed in linear light before encoding.
    document.color_state().display_exposure = std::numeric_limits<float>::quiet_NaN();
    // A NaN exposure acts as 0 stops. The second pixel becomes 0.5 * 0.5 + 0.5 = 0.75 in linear
    // light, which encodes to 225; mixing after encoding would give about 221. Byte 3 is its red
    // sample.
    const QImage flat = render_document_rect(document, QRect(0, 0, 2, 1), false, nullptr, kNoStrokePatchWindows);
    ASSERT_EQ(flat.format(), QImage::Format_RGB888);
    EXPECT_EQ(flat.constScanLine(0)[3], 225);
}

TEST(RenderDiagnostics, TraceStatisticsCountWhatARenderTouches) {
    Document document(20, 10, PixelFormat::rgba8());
    document.add_layer(Layer(1, "adjust", LayerKind::adjustment));
    document.add_layer(Layer(2, "text", LayerKind::text));
    document.add_layer(pixel_layer(3, noise(10, 10, 3), 15, 0));
    Layer hidden = pixel_layer(4, noise(4, 4, 4), 0, 0);
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    RenderTraceStats stats;
    const Rect clip{0, 0, 20, 10};
    for (const Layer& layer : document.layers()) {
        // The counts add up in the same stats object from call to call, so it must start out
        // fresh.
        collect_render_trace_stats(layer, clip, nullptr, stats);
    }
    EXPECT_EQ(stats.layers, 4);
    EXPECT_EQ(stats.visible_layers, 3);
    EXPECT_EQ(stats.styled_layers, 0);
    // 200 is the whole 20 x 10 clip, counted once for the adjustment and text layers together. The
    // pixel layer starts at column 15, so 5 x 10 = 50 of its pixels fall inside. The hidden layer
    // adds to the layer count but not to the pixels.
    EXPECT_EQ(stats.pixel_count, 200u + 50u);

    std::ostringstream out;
    // The elapsed time is cut to whole milliseconds, not rounded: 12.9 is written as 12.
    write_render_trace(out, {1, 2, 3, 4}, true, stats, 12.9);
    EXPECT_EQ(out.str(),
              "VELMOR_RENDER_TRACE rect=1,2,3,4 preserve_alpha=1 layers=4 visible_layers=3 styled_layers=0 "
              "pixel_count=250 elapsed_ms=12\n");
}

// Counts the layer lines in a written profile. The summary line is not counted, because its tag
// lacks the _LAYER ending.
int profile_layer_lines(const RenderProfile& profile) {
    std::ostringstream out;
    write_render_profile(out, {0, 0, 1, 1}, false, profile, 1.0);
    const std::string text = out.str();
    int lines = 0;
    for (std::size_t at = text.find("VELMOR_RENDER_PROFILE_LAYER"); at != std::string::npos;
         at = text.find("VELMOR_RENDER_PROFILE_LAYER", at + 1)) {
        ++lines;
    }
    return lines;
}

TEST(RenderDiagnostics, ProfileLinesFollowTopAndMinimum) {
    RenderProfile profile;
    for (int i = 0; i < 150; ++i) {
        // Times run from 0 to 9 with 15 entries each, and 150 entries exceed the largest number of
        // lines that is written.
        profile.entries.push_back({"layer " + std::to_string(i), "pixel", "pixel", {0, 0, 1, 1}, 1,
                                   static_cast<double>(i % 10)});
    }
    struct Case {
        const char* top;
        const char* min_ms;
        int lines;
    };
    // A top of 0 still writes one line, 500 is capped at 100 and unreadable text gives the default
    // of 16. A minimum of 5 keeps the times 5 to 9, so 5 * 15 = 75 lines; a negative minimum
    // filters nothing.
    const Case cases[] = {{"0", nullptr, 1}, {"500", nullptr, 100}, {"abc", nullptr, 16},
                          {"100", "5", 75},  {"100", "-3", 100},   {nullptr, "9", 15}};
    for (const Case& c : cases) {
        const ScopedEnv top("VELMOR_RENDER_PROFILE_TOP", c.top);
        const ScopedEnv min("VELMOR_RENDER_PROFILE_MIN_MS", c.min_ms);
        // Streaming a null char pointer is not allowed, so a dash stands in for an unset variable.
        EXPECT_EQ(profile_layer_lines(profile), c.lines) << (c.top ? c.top : "-") << " " << (c.min_ms ? c.min_ms : "-");
    }

    // This minimum stays in force to the end of the test. It drops the 1 ms entry and leaves 9 and
    // 7.5, which are ranked by falling time rather than in the order they were added.
    const ScopedEnv min("VELMOR_RENDER_PROFILE_MIN_MS", "5");
    std::ostringstream out;
    RenderProfile two;
    two.entries.push_back({"slow", "group", "group", {1, 2, 3, 4}, 12, 7.5});
    two.entries.push_back({"fast", "pixel", "pixel", {0, 0, 1, 1}, 1, 1.0});
    two.entries.push_back({"slower", "pixel", "pixel_style", {0, 0, 2, 2}, 4, 9.0});
    write_render_profile(out, {0, 0, 5, 5}, true, two, 20.0);
    // The summary counts are zero although there are entries, since they come from the profile's
    // own counters, which this test leaves alone.
    EXPECT_EQ(out.str(),
              "VELMOR_RENDER_PROFILE rect=0,0,5,5 preserve_alpha=1 total_ms=20 visited_layers=0 groups=0 "
              "pixel_layers=0 adjustment_layers=0 skipped_invisible=0 skipped_zero_opacity=0 skipped_empty_clip=0 "
              "skipped_unsupported=0 rendered_area=0\n"
              "VELMOR_RENDER_PROFILE_LAYER rank=1 ms=9 action=pixel_style kind=pixel area=4 rect=0,0,2,2 "
              "path=\"slower\"\n"
              "VELMOR_RENDER_PROFILE_LAYER rank=2 ms=7.5 action=group kind=group area=12 rect=1,2,3,4 "
              "path=\"slow\"\n");
    EXPECT_EQ(profile_layer_lines(RenderProfile{}), 0);
}

TEST(RenderDiagnostics, StepLinesNameTheLabelOrTheLayer) {
    const Layer layer(1, "Base", LayerKind::pixel);
    std::ostringstream out;
    // The first line falls back on the layer's own name and the second prints the path it is
    // given. A null label is written as unknown, and a rectangle without width has area 0.
    write_render_profile_step(out, "drop_shadow", layer, {0, 0, 0, 5}, 2.5, "");
    write_render_profile_step(out, nullptr, layer, {1, 1, 2, 3}, 1.0, "Group 1/Base");
    EXPECT_EQ(out.str(),
              "VELMOR_RENDER_PROFILE_STEP ms=2.5 step=drop_shadow area=0 rect=0,0,0,5 layer=\"Base\"\n"
              "VELMOR_RENDER_PROFILE_STEP ms=1 step=unknown area=6 rect=1,1,2,3 layer=\"Group 1/Base\"\n");
}

}  // namespace
}  // namespace velmor::ui
