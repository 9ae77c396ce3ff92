/*
 * Runs the classic blur and sharpen filters on tiny images whose results can be worked out by
 * hand, then on a large one to compare thread counts. Small rows are written as lists of RGBA
 * pixels, turned into a buffer one pixel high, filtered, and turned back for comparison. The
 * remaining tests cover the inputs that are refused and a run that is cancelled through its
 * progress callback.
 */
#include "filters/kernels/classic_kernels.h"

#include "core/process/worker_threads.h"
#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

// Set while the globals are initialised, so the variable is in place before a test body runs. The
// last argument 0 keeps a value that is already in the environment, and setenv still returns 0
// then. The setting holds for the whole process, so it also reaches other tests run in it.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

using Pixels = std::vector<std::vector<std::uint8_t>>;

// One pixel high, so the rows above and below that a 3 × 3 window needs exist only as repeated
// edges.
PixelBuffer row_of(const Pixels& pixels) {
    PixelBuffer b(static_cast<int>(pixels.size()), 1, PixelFormat::rgba8());
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        test::set_pixel(b, static_cast<int>(x), 0, pixels[x]);
    }
    return b;
}

Pixels pixels_of(const PixelBuffer& b) {
    Pixels out;
    for (int x = 0; x < b.width(); ++x) {
        out.push_back(test::pixel_bytes(b, x, 0));
    }
    return out;
}

// The filter refuses bounds whose size differs from the buffer's, so they are always taken from
// the buffer itself.
Rect bounds_of(const PixelBuffer& b) { return Rect::from_size(b.width(), b.height()); }

TEST(ClassicKernels, WorkedRows) {
    struct Case {
        SmartFilterKind kind;
        Pixels input;
        Pixels expected;
    };
    const std::vector<std::uint8_t> clear{0, 0, 0, 0};
    // In the step from 50 to 200, sharpen pushes the two inner pixels apart by about a quarter of
    // the step, to 13 and 238, and sharpen_more drives them into the limits 0 and 255. The outer
    // pixels see only their own value and stay. In the three-pixel blur the visible pixel keeps
    // seven eighths of its alpha, 223.1, stored as 223, and the pixel two columns away stays
    // clear. A lone transparent pixel has no colour to borrow and keeps its own bytes.
    const std::vector<Case> cases{
        // The transparent pixel enters the sums with the borrowed colour, not black.
        {SmartFilterKind::sharpen, {{100, 100, 100, 255}, clear}, {{100, 100, 100, 255}, {100, 100, 100, 0}}},
        {SmartFilterKind::sharpen, {{9, 8, 7, 0}}, {{9, 8, 7, 0}}},
        {SmartFilterKind::blur, {{17, 34, 51, 255}}, {{17, 34, 51, 255}}},
        // Premultiplied averaging: the transparent neighbour gets alpha ⌊255 / 8⌉ and undarkened colour.
        {SmartFilterKind::blur, {{255, 128, 0, 255}, clear, clear}, {{255, 128, 0, 223}, {255, 128, 0, 32}, clear}},
        {SmartFilterKind::sharpen, {{50, 50, 50, 255}, {50, 50, 50, 255}, {200, 200, 200, 255}, {200, 200, 200, 255}},
         {{50, 50, 50, 255}, {13, 13, 13, 255}, {238, 238, 238, 255}, {200, 200, 200, 255}}},
        {SmartFilterKind::sharpen_more, {{50, 50, 50, 255}, {50, 50, 50, 255}, {200, 200, 200, 255}, {200, 200, 200, 255}},
         {{50, 50, 50, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {200, 200, 200, 255}}},
        {SmartFilterKind::sharpen_edges, {{50, 50, 50, 255}, {50, 50, 50, 255}, {200, 200, 200, 255}, {200, 200, 200, 255}},
         {{50, 50, 50, 255}, {13, 13, 13, 255}, {238, 238, 238, 255}, {200, 200, 200, 255}}},
        // A soft gradient stays exactly.
        {SmartFilterKind::sharpen_edges, {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {45, 0, 0, 255}},
         {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {45, 0, 0, 255}}},
    };
    for (const Case& c : cases) {
        const PixelBuffer source = row_of(c.input);
        const FilterRenderResult got = render_photoshop_classic_filter(source, bounds_of(source), c.kind, nullptr);
        // The kind is printed as its number, which tells apart rows that share the same input.
        EXPECT_EQ(pixels_of(got.pixels), c.expected) << static_cast<int>(c.kind);
    }
}

TEST(ClassicKernels, BlurMoreWeighsTheWholeNeighbourhood) {
    // A 3 × 3 image with one white centre on opaque black.
    PixelBuffer source = test::filled_pixels(3, 3, {0, 0, 0, 255});
    test::set_pixel(source, 1, 1, {255, 255, 255, 255});
    const FilterRenderResult got = render_photoshop_classic_filter(source, bounds_of(source), SmartFilterKind::blur_more, nullptr);
    // Centre: 2 · 255 / 14 = 36.4; corner (0, 0): its window repeats edges, the centre counts once with weight 2.
    EXPECT_EQ(test::pixel_bytes(got.pixels, 1, 1), (std::vector<std::uint8_t>{36, 36, 36, 255}));
    // Half of the middle's share: 255 / 14 = 18.2 gives 18.
    EXPECT_EQ(test::pixel_bytes(got.pixels, 0, 0), (std::vector<std::uint8_t>{18, 18, 18, 255}));
}

TEST(ClassicKernels, RefusesOtherKindsAndMismatchedPixels) {
    const PixelBuffer rgba = test::filled_pixels(3, 2, {1, 2, 3, 255});
    // Two kinds this renderer doesn't handle, then bounds narrower than the buffer, then a buffer
    // without an alpha channel. All four must end in the same exception and message.
    for (const auto& [pixels, bounds, kind] : std::vector<std::tuple<PixelBuffer, Rect, SmartFilterKind>>{
             {rgba, {0, 0, 3, 2}, SmartFilterKind::invert}, {rgba, {0, 0, 3, 2}, SmartFilterKind::gaussian_blur},
             {rgba, {0, 0, 2, 2}, SmartFilterKind::blur}, {PixelBuffer(3, 2, PixelFormat::rgb8()), {0, 0, 3, 2}, SmartFilterKind::blur}}) {
        try {
            (void)render_photoshop_classic_filter(pixels, bounds, kind, nullptr);
            // Reached only when nothing was thrown. An exception of another type isn't caught here
            // and fails the test as well.
            ADD_FAILURE() << static_cast<int>(kind);
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unsupported Smart Filter entry");
        }
    }
}

// Splitting the image among threads must not show in the result, so each kind is rendered under a
// budget of one and of eight and compared byte for byte.
TEST(ClassicKernels, SameBytesOnOneAndEightThreadsAndACancelLeavesTheInput) {
    ASSERT_TRUE(kThreadsChosen);
    const PixelBuffer source = test::noise_pixels(1500, 1400, 6);
    for (const SmartFilterKind kind : {SmartFilterKind::blur, SmartFilterKind::blur_more, SmartFilterKind::sharpen,
                                       SmartFilterKind::sharpen_more, SmartFilterKind::sharpen_edges}) {
        std::vector<std::uint8_t> single;
        {
            // Lives in its own block so that the budget of one has ended before the budget of
            // eight begins.
            const BlockingFanoutBudgetScope one(1);
            single = test::all_bytes(render_photoshop_classic_filter(source, bounds_of(source), kind, nullptr).pixels);
        }
        const BlockingFanoutBudgetScope eight(8);
        EXPECT_TRUE(single == test::all_bytes(render_photoshop_classic_filter(source, bounds_of(source), kind, nullptr).pixels));
        // Copied just before the cancelled run, which still has the budget of eight, so a
        // difference afterwards can only come from that run.
        const std::vector<std::uint8_t> before = test::all_bytes(source);
        // Returning false asks the filter to stop. This refuses from half of the total on, so the
        // filter is cancelled after work has begun.
        const FilterProgress refuse{[](int done, int total, FilterProgressStage) { return done < total / 2; }};
        EXPECT_THROW((void)render_photoshop_classic_filter(source, bounds_of(source), kind, &refuse), FilterCancelled);
        EXPECT_EQ(test::all_bytes(source), before);
    }
}

}  // namespace
}  // namespace velmor
