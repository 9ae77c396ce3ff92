/*
 * Checks how filter results are placed on a canvas, trimmed and cropped, and how progress reports
 * are scaled before they reach a listener. The geometry tests fill a small buffer with a byte
 * pattern, run one helper and compare whole pixels with the place each should have come from.
 * Where nothing has to change, they compare storage addresses, so a needless copy fails as surely
 * as a wrong pixel. The progress tests send reports through a recorder whose answer can be
 * switched to a refusal.
 */
#include "filters/kernels/filter_canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace velmor {
namespace {

// The factor 7 is odd, so byte values repeat only after 256 bytes. The buffers here are smaller
// (5x4 rgba8 has 80 bytes, 6x5 rgb16 has 180), so a pixel read from the wrong place cannot match
// by chance.
PixelBuffer numbered(int width, int height, PixelFormat format = PixelFormat::rgba8()) {
    PixelBuffer b(width, height, format);
    std::vector<std::uint8_t>& bytes = b.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return b;
}

// The length follows the format, so a 16-bit pixel is compared with both bytes of each channel.
std::vector<std::uint8_t> pixel_of(const PixelBuffer& b, int x, int y) {
    return {b.pixel(x, y), b.pixel(x, y) + bytes_per_pixel(b.format())};
}

TEST(EmbedInFilterCanvas, SharesWhenTheBoundsAreTheCanvas) {
    const PixelBuffer source = numbered(5, 4);
    const FilterRenderResult same = embed_in_filter_canvas(source, {3, -2, 5, 4}, {3, -2, 5, 4});
    // Equal addresses prove that the result shares the source's storage; equal bytes alone would
    // also pass for a copy.
    EXPECT_EQ(same.pixels.data().data(), source.data().data());
    EXPECT_EQ(same.bounds, (Rect{3, -2, 5, 4}));
}

TEST(EmbedInFilterCanvas, PlacesTheOverlapOnTransparentBlack) {
    const PixelBuffer source = numbered(5, 4);
    // The source at (3, -2) on the canvas (0, 0, 6, 3): its columns 0..2 and rows 2..3 land at (3..5, 0..1).
    const FilterRenderResult out = embed_in_filter_canvas(source, {3, -2, 5, 4}, {0, 0, 6, 3});
    EXPECT_EQ(out.bounds, (Rect{0, 0, 6, 3}));
    ASSERT_EQ(out.pixels.width(), 6);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Source row 0 lies at canvas row -2, so canvas rows 0 and 1 show source rows 2 and 3,
            // and row 2 lies below the source.
            const bool inside = x >= 3 && y <= 1;
            EXPECT_EQ(pixel_of(out.pixels, x, y), inside ? pixel_of(source, x - 3, y + 2) : std::vector<std::uint8_t>(4, 0))
                << x << "," << y;
        }
    }
    // A source that misses the canvas entirely is no error: the result is a fully transparent
    // canvas.
    const FilterRenderResult outside = embed_in_filter_canvas(source, {100, 100, 5, 4}, {0, 0, 2, 2});
    EXPECT_EQ(pixel_of(outside.pixels, 1, 1), std::vector<std::uint8_t>(4, 0));
}

TEST(EmbedInFilterCanvas, RefusesEmptyCanvasesAndMismatchedSources) {
    const PixelBuffer source = numbered(5, 4);
    // One canvas has a zero width and the other a negative height; both count as empty.
    for (const Rect canvas : {Rect{0, 0, 0, 4}, Rect{0, 0, 4, -1}}) {
        try {
            (void)embed_in_filter_canvas(source, {0, 0, 5, 4}, canvas);
            ADD_FAILURE();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Smart Filter canvas bounds are empty");
        }
    }
    // The bounds claim 6 columns for a buffer of 5. The next call has matching sizes but three
    // channels, so there the format is what gets refused.
    EXPECT_THROW((void)embed_in_filter_canvas(source, {0, 0, 6, 4}, {0, 0, 9, 9}), std::invalid_argument);
    EXPECT_THROW((void)embed_in_filter_canvas(numbered(5, 4, PixelFormat::rgb8()), {0, 0, 5, 4}, {0, 0, 9, 9}),
                 std::invalid_argument);
}

TEST(TrimTransparentResult, CutsToTheVisibleBox) {
    PixelBuffer clear(10, 10, PixelFormat::rgba8());
    const FilterRenderResult whole = trim_transparent_result({clear, {4, 5, 10, 10}});
    // With no visible pixel there is no box to cut to, and the input comes back whole instead of
    // as an empty result.
    EXPECT_EQ(whole.bounds, (Rect{4, 5, 10, 10}));
    EXPECT_EQ(whole.pixels.data().data(), std::as_const(clear).data().data());

    PixelBuffer one = clear;
    const std::uint8_t dot[4] = {9, 8, 7, 6};
    std::copy(dot, dot + 4, one.pixel(3, 2));
    const FilterRenderResult trimmed = trim_transparent_result({one, {4, 5, 10, 10}});
    // The dot at buffer position (3, 2) moves by the bounds origin (4, 5), giving (7, 7).
    EXPECT_EQ(trimmed.bounds, (Rect{7, 7, 1, 1}));
    EXPECT_EQ(pixel_of(trimmed.pixels, 0, 0), (std::vector<std::uint8_t>{9, 8, 7, 6}));

    PixelBuffer corners = clear;
    // Alpha 1 on black is already visible. Two opposite corners stretch the box over the whole
    // buffer, so the storage is shared again.
    corners.pixel(0, 0)[3] = 1;
    corners.pixel(9, 9)[3] = 1;
    const FilterRenderResult kept = trim_transparent_result({corners, {0, 0, 10, 10}});
    EXPECT_EQ(kept.bounds, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(kept.pixels.data().data(), std::as_const(corners).data().data());
}

TEST(CropBuffer, CopiesTheRectangle) {
    const PixelBuffer source = numbered(6, 5, PixelFormat::rgb16());
    // Both rectangles are in the same outer coordinates: 12 - 10 and 21 - 20 give the offset (2,
    // 1) into the buffer.
    const PixelBuffer crop = crop_buffer(source, {10, 20, 6, 5}, {12, 21, 3, 4});
    ASSERT_EQ(crop.width(), 3);
    ASSERT_EQ(crop.height(), 4);
    EXPECT_EQ(crop.format(), PixelFormat::rgb16());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(pixel_of(crop, x, y), pixel_of(source, x + 2, y + 1));
        }
    }
    // An empty crop is allowed even at the far corner, 10 + 6 and 20 + 5.
    EXPECT_EQ(crop_buffer(source, {10, 20, 6, 5}, {16, 25, 0, 0}).width(), 0);
}

TEST(CropBuffer, RefusesRectanglesOutsideTheBuffer) {
    const PixelBuffer source = numbered(6, 5);
    // The first four stick out left, above, right (15 + 2 > 16) and below (24 + 2 > 25). Then come
    // a negative width and a width of 7 in 6 columns. In the last, x + width would overflow an
    // int, so the bounds check must not rely on that sum.
    for (const Rect crop : {Rect{9, 20, 2, 2}, Rect{10, 19, 2, 2}, Rect{15, 20, 2, 2}, Rect{10, 24, 1, 2},
                            Rect{10, 20, -1, 2}, Rect{10, 20, 7, 1}, Rect{2147483647, 20, 2, 1}}) {
        try {
            (void)crop_buffer(source, {10, 20, 6, 5}, crop);
            ADD_FAILURE() << crop.x << "," << crop.y << " " << crop.width << "x" << crop.height;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Crop rectangle lies outside the buffer");
        }
    }
}

// The sink captures this, so a Recorder has to stay where it was built; a copied one would still
// write to the first object's calls.
struct Recorder {
    std::vector<std::vector<int>> calls;
    bool answer = true;
    FilterProgress sink{[this](int done, int total, FilterProgressStage stage) {
        calls.push_back({done, total, static_cast<int>(stage)});
        return answer;
    }};
};

TEST(ReportProgress, ClampsDoneAndTotal) {
    Recorder r;
    // A total of 0 is raised to 1 and done is held within 0..total: -5 of 0 arrives as 0 of 1, and
    // 7 of 3 as 3 of 3.
    report_progress(&r.sink, -5, 0, FilterProgressStage::Sharpening);
    report_progress(&r.sink, 7, 3, FilterProgressStage::Blurring);
    EXPECT_EQ(r.calls, (std::vector<std::vector<int>>{{0, 1, 2}, {3, 3, 1}}));
    r.answer = false;
    EXPECT_THROW(report_progress(&r.sink, 1, 2, FilterProgressStage::Blurring), FilterCancelled);
}

TEST(PhaseProgress, MapsPhasesOntoTheWhole) {
    Recorder r;
    struct Case {
        int phase, phase_count, done, total;
        std::vector<int> expected;
    };
    // A phase is worth 1000000 steps, so half of phase 1 of 3 gives 1500000 of 3000000. Phase and
    // count are clamped too: phase 5 of 3 acts as the last, -2 as the first, and a count of 0 as
    // 1. For 2148 phases the total would exceed an int, so a phase shrinks to 2147483647 / 2148 =
    // 999759 steps, and half of that rounds down to 499879.
    for (const Case& c : {Case{1, 3, 50, 100, {1500000, 3000000, 1}}, Case{0, 0, 1, 4, {250000, 1000000, 1}},
                          Case{5, 3, 10, 10, {3000000, 3000000, 1}}, Case{-2, 3, 9, 0, {1000000, 3000000, 1}},
                          Case{2147, 2148, 2, 2, {2147482332, 2147482332, 1}},
                          Case{0, 2148, 1, 2, {499879, 2147482332, 1}}}) {
        r.calls.clear();
        const FilterProgress phase = phase_progress(&r.sink, c.phase, c.phase_count);
        EXPECT_TRUE(phase.callback(c.done, c.total, FilterProgressStage::Blurring));
        EXPECT_EQ(r.calls, (std::vector<std::vector<int>>{c.expected})) << c.phase << "/" << c.phase_count;
    }
    r.answer = false;
    const FilterProgress refused = phase_progress(&r.sink, 0, 2);
    // The wrapped callback hands the refusal back as false, whereas report_progress turns it into
    // FilterCancelled.
    EXPECT_FALSE(refused.callback(1, 1, FilterProgressStage::Blurring));
    // Without a listener to forward to, the result has no callback either, so callers can still
    // test for one.
    EXPECT_FALSE(phase_progress(nullptr, 0, 2).callback);
    const FilterProgress empty;
    EXPECT_FALSE(phase_progress(&empty, 0, 2).callback);
}

}  // namespace
}  // namespace velmor
