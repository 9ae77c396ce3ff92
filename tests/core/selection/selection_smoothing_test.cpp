/*
 * Checks selection feathering and smoothing on small gray masks, mostly white squares on black. A
 * helper draws a square with known edges, the function under test changes it, and pixels or byte
 * sums are compared with what the geometry predicts. Feathering works in place while smoothing
 * returns a new mask, so feather tests copy or rebuild the mask they compare with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "core/model/pixel_buffer.h"
#include "core/process/worker_threads.h"
#include "core/selection/selection_smoothing.h"

namespace velmor {
namespace {

// The square covers left to left + size - 1 and must fit inside the mask, because the loops do not
// clip.
[[nodiscard]] PixelBuffer square(int side, int left, int top, int size) {
    PixelBuffer mask(side, side, PixelFormat::gray8());
    mask.clear(0);
    for (int y = top; y < top + size; ++y) {
        for (int x = left; x < left + size; ++x) {
            mask.row(y)[static_cast<std::size_t>(x)] = 255;
        }
    }
    return mask;
}

[[nodiscard]] std::uint8_t at(const PixelBuffer& mask, int x, int y) { return mask.row(y)[static_cast<std::size_t>(x)]; }

TEST(SelectionFeatherPadding, ThreeBlurHalfWidthsPlusFour) {
    // A half-width of radius / 2, rounded, fits these rows: 5.0 gives 3 and 3 * 3 + 4 = 13, while
    // 0.5 gives 0 and leaves the 4. Radius 5000 yields 3 * 500 + 4, so the half-width stops at
    // 500.
    const struct {
        double radius;
        int padding;
    } cases[] = {{0.0, 0}, {-1.0, 0}, {0.5, 4}, {1.0, 7}, {2.5, 7}, {5.0, 13}, {50.0, 79}, {5000.0, 1504}};
    for (const auto& c : cases) {
        EXPECT_EQ(selection_feather_padding(c.radius), c.padding) << c.radius;
    }
}

TEST(SmoothSelectionMask, RemovesSpecksAndKeepsLargeAreas) {
    const PixelBuffer speck = square(20, 9, 9, 2);
    const PixelBuffer smoothed = smooth_selection_mask(speck, Rect{0, 0, 20, 20}, 20, 20, 3);
    EXPECT_EQ(std::accumulate(smoothed.data().begin(), smoothed.data().end(), 0), 0);

    const PixelBuffer block = square(40, 5, 5, 30);
    const PixelBuffer kept = smooth_selection_mask(block, Rect{0, 0, 40, 40}, 40, 40, 3);
    // The block covers 5 to 34 on both axes, so these points are its inside, its top edge, its
    // corner and a pixel three columns outside.
    EXPECT_EQ(at(kept, 20, 20), 255);
    EXPECT_EQ(at(kept, 20, 5), 255) << "a straight edge stays";
    EXPECT_EQ(at(kept, 5, 5), 0) << "the corner rounds off";
    EXPECT_EQ(at(kept, 2, 20), 0);

    // A buffer of another size than the window gives zeros.
    const PixelBuffer wrong = smooth_selection_mask(block, Rect{0, 0, 39, 40}, 40, 40, 3);
    EXPECT_EQ(std::accumulate(wrong.data().begin(), wrong.data().end(), 0), 0);
}

TEST(FeatherSelectionMask, SoftensSymmetricallyAndLeavesOthersAlone) {
    PixelBuffer mask = square(41, 10, 10, 21);
    feather_selection_mask(mask, 4.0);
    EXPECT_EQ(at(mask, 20, 20), 255);
    EXPECT_GT(at(mask, 8, 20), 0);
    EXPECT_LT(at(mask, 10, 20), 255);
    // The square spans 10 to 30 around 20, so d up to 14 compares pixels from 6 to 34, across both
    // softened edges.
    for (int d = 0; d < 15; ++d) {
        EXPECT_EQ(at(mask, 20 - d, 20), at(mask, 20 + d, 20)) << d;
        EXPECT_EQ(at(mask, 20, 20 - d), at(mask, 20 + d, 20)) << d;
    }
    PixelBuffer rgba(4, 4, PixelFormat::rgba8());
    rgba.clear(9);
    feather_selection_mask(rgba, 4.0);
    EXPECT_EQ(rgba.row(0)[0], 9);
    PixelBuffer same = square(11, 3, 3, 5);
    feather_selection_mask(same, 0.0);
    EXPECT_EQ(same.data().size(), square(11, 3, 3, 5).data().size());
    EXPECT_TRUE(std::equal(same.data().begin(), same.data().end(), square(11, 3, 3, 5).data().begin()));
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// The banded feather gives the bytes of the one-thread run, on sizes that
// straddle the band splits.
TEST(FeatherSelectionMask, BandsGiveTheBytesOfOneThread) {
    for (const int side : {1, 7, 65, 301}) {
        PixelBuffer banded(side, side + 3, PixelFormat::gray8());
        std::uint32_t state = 99U + static_cast<std::uint32_t>(side);
        for (std::uint8_t& b : banded.mutable_bytes()) {
            // Unsigned arithmetic wraps, so each run sees the same noise; the top four bits, 0 to
            // 15, split evenly at 7.
            state = state * 1664525U + 1013904223U;
            b = (state >> 28) > 7 ? 255 : 0;
        }
        PixelBuffer single = banded;
        feather_selection_mask(banded, 9.0);
        {
            // The scope object limits threads only until this block ends, so the next size is
            // banded again.
            const ThreadFanoutBudgetScope one_thread(0);
            feather_selection_mask(single, 9.0);
        }
        EXPECT_TRUE(std::equal(banded.const_bytes().begin(), banded.const_bytes().end(), single.const_bytes().begin())) << side;
    }
}

}  // namespace
}  // namespace velmor
