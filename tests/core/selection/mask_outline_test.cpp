/*
 * Tests the tracing of a byte mask into closed loops of corner points, with a bounding rectangle
 * for each loop. Two tracers are run: a fast one and a reference one, which must return the same
 * loops in the same order. Hand-drawn masks fix the expected corners, and random masks compare the
 * tracers over many widths and densities. Masks are passed with a border of clear cells around the
 * pixels, and corner coordinates count from the first real pixel, not from the border.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/selection/mask_outline.h"

namespace velmor {
namespace {

// A bordered mask from rows of '#' (set) and '.' (clear).
struct Bordered {
    int width = 0;
    int height = 0;
    // Members are initialised in the order they are declared. The stride needs width, and bytes
    // needs both stride and height, so this order must be kept.
    std::size_t stride = 0;
    std::vector<std::uint8_t> bytes;

    // The first row sets the width, so the other rows must be at least as long. No rows at all
    // give a mask of size 0 × 0 that still has its border.
    explicit Bordered(const std::vector<std::string>& rows)
        : width(rows.empty() ? 0 : static_cast<int>(rows[0].size())), height(static_cast<int>(rows.size())),
          stride(static_cast<std::size_t>(width) + 2), bytes(stride * (static_cast<std::size_t>(height) + 2), 0) {
        // Pixel (x, y) is stored one row down and one column in. For a width of 3 the stride is 5,
        // and pixel (0, 0) lands at byte 6.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                bytes[static_cast<std::size_t>(y + 1) * stride + static_cast<std::size_t>(x + 1)] =
                    rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? 1 : 0;
            }
        }
    }
};

std::vector<std::pair<int, int>> corners(const MaskLoop& loop) {
    std::vector<std::pair<int, int>> out;
    for (const FitPoint& p : loop.points) {
        // Loop points lie on pixel corners, which are whole numbers, so the cast loses nothing and
        // makes exact comparison possible.
        out.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    return out;
}

// Twice the signed area; positive for loops running clockwise on screen.
double twice_area(const MaskLoop& loop) {
    double sum = 0.0;
    for (std::size_t i = 0; i < loop.points.size(); ++i) {
        const FitPoint& a = loop.points[i];
        // The loop does not repeat its first point at the end, so the modulo supplies the closing
        // side.
        const FitPoint& b = loop.points[(i + 1) % loop.points.size()];
        // The shoelace sum is positive for clockwise loops because y grows downwards. The unit
        // square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, twice its area.
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

using Corners = std::vector<std::pair<int, int>>;

TEST(MaskOutline, ShapesTraceToTheirCornerLoops) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<Corners> loops;
        std::vector<Rect> bounds;
    };
    // Only points where the outline turns are listed, so a 3 × 2 rectangle has four. Pixels that
    // touch at a corner give two loops and are not joined. In the ring the hole follows its outer
    // loop and goes down first, so it runs the other way round.
    const std::vector<Case> cases = {
        {"single pixel", {"#"}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {{0, 0, 1, 1}}},
        {"rectangle 3x2", {"###", "###"}, {{{0, 0}, {3, 0}, {3, 2}, {0, 2}}}, {{0, 0, 3, 2}}},
        {"corner touch",
         {"#.", ".#"},
         {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
         {{0, 0, 1, 1}, {1, 1, 1, 1}}},
        {"L shape",
         {"#..", "#..", "###"},
         {{{0, 0}, {1, 0}, {1, 2}, {3, 2}, {3, 3}, {0, 3}}},
         {{0, 0, 3, 3}}},
        {"last column and row", {"...", "..#"}, {{{2, 1}, {3, 1}, {3, 2}, {2, 2}}}, {{2, 1, 1, 1}}},
        {"ring",
         {"#####", "#####", "##.##", "#####", "#####"},
         {{{0, 0}, {5, 0}, {5, 5}, {0, 5}}, {{2, 2}, {2, 3}, {3, 3}, {3, 2}}},
         {{0, 0, 5, 5}, {2, 2, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bordered mask(c.rows);
        for (const bool fast : {true, false}) {
            const auto loops = fast ? trace_mask_outlines(mask.bytes.data(), mask.width, mask.height, mask.stride)
                                    : trace_mask_outlines_reference(mask.bytes.data(), mask.width, mask.height,
                                                                    mask.stride);
            // This has to stop the test, because the loop below indexes the expected lists by the
            // number of loops found.
            ASSERT_EQ(loops.size(), c.loops.size());
            for (std::size_t i = 0; i < loops.size(); ++i) {
                EXPECT_EQ(corners(loops[i]), c.loops[i]) << "loop " << i;
                EXPECT_EQ(loops[i].bounds, c.bounds[i]) << "loop " << i;
            }
        }
    }
}

TEST(MaskOutline, OuterLoopsRunClockwiseAndHolesAnticlockwise) {
    const Bordered ring({"#####", "#...#", "#...#", "#####"});
    const auto loops = trace_mask_outlines(ring.bytes.data(), ring.width, ring.height, ring.stride);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_GT(twice_area(loops[0]), 0.0);
    EXPECT_LT(twice_area(loops[1]), 0.0);
    // The ring covers 5 × 4 = 20 cells with its hole, and the hole 3 × 2 = 6. The hole is
    // negative, so adding all loops would give the area that is set.
    EXPECT_EQ(twice_area(loops[0]), 2.0 * 20);
    EXPECT_EQ(twice_area(loops[1]), -2.0 * 6);
}

TEST(MaskOutline, NothingToTraceGivesNoLoops) {
    const Bordered empty({"....", "...."});
    EXPECT_TRUE(trace_mask_outlines(empty.bytes.data(), 4, 2, empty.stride).empty());
    // A null mask, a width of zero and a negative height are all answered with no loops rather
    // than an error.
    EXPECT_TRUE(trace_mask_outlines(nullptr, 4, 2, 6).empty());
    EXPECT_TRUE(trace_mask_outlines(empty.bytes.data(), 0, 2, 6).empty());
    EXPECT_TRUE(trace_mask_outlines_reference(empty.bytes.data(), 4, -1, 6).empty());
}

TEST(MaskOutline, SkippingUnchangedColumnsGivesTheReferenceLoops) {
    std::mt19937 random(97);
    // The widths lie on and next to multiples of 8 and 16, where a tracer that skips several
    // columns at once changes from full blocks to a remainder.
    for (const int width : {1, 7, 8, 15, 16, 17, 301}) {
        for (const int density : {2, 50, 98}) {
            const int height = 23;
            const std::size_t stride = static_cast<std::size_t>(width) + 5;  // a stride beyond the border
            std::vector<std::uint8_t> mask(stride * (height + 2), 0);
            std::uniform_int_distribution<int> percent(0, 99);
            // Set pixels take varying non-zero values, so two set neighbours seldom hold equal
            // bytes. The outlines must still be the same as those of the reference.
            std::uniform_int_distribution<int> value(1, 255);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (percent(random) < density) {
                        mask[static_cast<std::size_t>(y + 1) * stride + static_cast<std::size_t>(x + 1)] =
                            static_cast<std::uint8_t>(value(random));
                    }
                }
            }
            const auto fast = trace_mask_outlines(mask.data(), width, height, stride);
            const auto reference = trace_mask_outlines_reference(mask.data(), width, height, stride);
            ASSERT_EQ(fast.size(), reference.size()) << width << " " << density;
            for (std::size_t i = 0; i < fast.size(); ++i) {
                // The corner lists are compared without rotating them, so both tracers must also
                // start at the same point and run in the same direction.
                EXPECT_EQ(corners(fast[i]), corners(reference[i]));
                EXPECT_EQ(fast[i].bounds, reference[i].bounds);
            }
            // Every loop's first vertex is its topmost-leftmost one.
            for (const MaskLoop& loop : fast) {
                for (const FitPoint& p : loop.points) {
                    // Among points in the same top row the smallest x wins, which makes the
                    // starting point of a loop unique.
                    EXPECT_TRUE(p.y > loop.points[0].y || (p.y == loop.points[0].y && p.x >= loop.points[0].x));
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmor
