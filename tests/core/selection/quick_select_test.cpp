/*
 * Tests a brush selection that grows a stroke to the edges of the region it covers, or in subtract
 * mode finds the region to take away. quick_select_segment is run on painted images with a stroke
 * mask and the stroke's rectangle. It returns runs, a mask and bounds, which must describe the
 * same pixels. The later tests call two of the inner steps directly: build_quick_select_result,
 * which turns a solved flow graph into a result, and enhance_selection_edge, which smooths a mask.
 * Small helpers build the images and masks and count the result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/selection/quick_select.h"
#include "core/selection/quick_select_p.h"

namespace velmor {
namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Image(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
        : width(w), height(h), rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
        // The buffer starts as zeros, so filling the whole image also makes each pixel opaque.
        fill(0, 0, w, h, r, g, b);
    }
    // Coordinates are not clipped; the rectangle has to fit in the image.
    void fill(int x0, int y0, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                 static_cast<std::size_t>(x)) * 4;
                p[0] = r;
                p[1] = g;
                p[2] = b;
                p[3] = 255;
            }
        }
    }
};

std::vector<std::uint8_t> bytes(int w, int h) { return std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 0); }

// Sets cells to 255 without checking the limits. A box that is too wide would run on into the next
// row instead of failing.
void set_box(std::vector<std::uint8_t>& mask, int width, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) mask[static_cast<std::size_t>(y * width + x)] = 255;
    }
}

bool in_result(const QuickSelectResult& result, int x, int y) {
    // The result mask covers only its bounds, so points outside must be answered before indexing.
    // With bounds at (40, 40) and width 40, the point (41, 78) is entry 38 × 40 + 1 = 1521.
    if (!result.bounds.contains(x, y)) return false;
    return result.mask[static_cast<std::size_t>((y - result.bounds.y) * result.bounds.width + (x - result.bounds.x))] != 0;
}

long long run_pixels(const QuickSelectResult& result) {
    long long count = 0;
    // x_last belongs to the run, hence the + 1: a run from 40 to 79 has 40 pixels.
    for (const QuickSelectRun& run : result.runs) count += run.x_last - run.x_first + 1;
    return count;
}

// Only the radius is changed; the mode and the seed keep their defaults.
QuickSelectParams params_with_radius(int radius) {
    QuickSelectParams params;
    params.brush_radius = radius;
    return params;
}

// A red square on a grey ground: a stroke over most of it grows to the square's edge and not past it.
TEST(QuickSelectSegment, AStrokeInsideAColouredSquareSelectsTheSquare) {
    Image image(120, 120, 128, 128, 128);
    image.fill(40, 40, 40, 40, 220, 30, 30);
    auto stroke = bytes(120, 120);
    // The stroke covers 45 to 74 on both axes and the square 40 to 79, so the result has to grow
    // by 5 pixels on each side.
    set_box(stroke, 120, 45, 45, 30, 30);
    const QuickSelectResult result = quick_select_segment(image.rgba.data(), 120, 120, 120 * 4, nullptr,
                                                          stroke.data(), Rect{45, 45, 30, 30}, params_with_radius(5));
    ASSERT_FALSE(result.runs.empty());
    EXPECT_EQ(result.bounds, (Rect{40, 40, 40, 40}));
    EXPECT_EQ(run_pixels(result), 40 * 40);
    EXPECT_TRUE(in_result(result, 41, 78));
    // Column 39 is the first one outside the square, so growth by a single pixel too many would
    // show here.
    EXPECT_FALSE(in_result(result, 39, 50));
}

TEST(QuickSelectSegment, DegenerateInputGivesTheEmptyResult) {
    Image image(40, 40, 10, 20, 30);
    auto stroke = bytes(40, 40);
    set_box(stroke, 40, 10, 10, 5, 5);
    auto all_selected = bytes(40, 40);
    set_box(all_selected, 40, 0, 0, 40, 40);
    QuickSelectParams subtract = params_with_radius(3);
    subtract.subtract = true;
    // Each entry removes one thing the call needs: the image, the stroke, a rectangle inside the
    // image, stroke pixels inside that rectangle, pixels left to add, or a selection to subtract
    // from. In the fourth entry the stroke exists, but its pixels begin at 10 while the rectangle
    // ends at 4. In the fifth all pixels are selected already, so there is nothing to add.
    const struct {
        const char* what;
        QuickSelectResult result;
    } cases[] = {
        {"no image", quick_select_segment(nullptr, 40, 40, 160, nullptr, stroke.data(), {10, 10, 5, 5}, {})},
        {"no stroke", quick_select_segment(image.rgba.data(), 40, 40, 160, nullptr, nullptr, {10, 10, 5, 5}, {})},
        {"outside", quick_select_segment(image.rgba.data(), 40, 40, 160, nullptr, stroke.data(), {50, 50, 5, 5}, {})},
        {"no seed in rect", quick_select_segment(image.rgba.data(), 40, 40, 160, nullptr, stroke.data(), {0, 0, 5, 5}, {})},
        {"inside selection", quick_select_segment(image.rgba.data(), 40, 40, 160, all_selected.data(), stroke.data(),
                                                  {10, 10, 5, 5}, {})},
        {"subtract without selection",
         quick_select_segment(image.rgba.data(), 40, 40, 160, nullptr, stroke.data(), {10, 10, 5, 5}, subtract)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.result.runs.empty()) << c.what;
        EXPECT_TRUE(c.result.mask.empty()) << c.what;
        // The bounds must be the default rectangle too, so that a caller cannot read a position
        // from an empty result.
        EXPECT_EQ(c.result.bounds, Rect{}) << c.what;
    }
}

// Subtract inside a selection around a blue patch removes the patch only.
TEST(QuickSelectSegment, SubtractRemovesTheStrokedRegionFromTheSelection) {
    Image image(100, 100, 240, 240, 240);
    image.fill(35, 40, 30, 20, 20, 20, 200);
    auto selection = bytes(100, 100);
    set_box(selection, 100, 10, 10, 80, 80);
    auto stroke = bytes(100, 100);
    set_box(stroke, 100, 38, 43, 24, 14);
    QuickSelectParams params = params_with_radius(3);
    // In this mode the result lists the pixels to remove, not the selection that remains.
    params.subtract = true;
    const QuickSelectResult result =
        quick_select_segment(image.rgba.data(), 100, 100, 400, selection.data(), stroke.data(), {38, 43, 24, 14}, params);
    ASSERT_FALSE(result.runs.empty());
    // The expected bounds are the patch alone, 600 pixels, although the selection around it has
    // 6400.
    EXPECT_EQ(result.bounds, (Rect{35, 40, 30, 20}));
    EXPECT_EQ(run_pixels(result), 30 * 20);
}

TEST(QuickSelectSegment, TheSameInputGivesTheSameResultAndSeedZeroIsTheDefault) {
    Image image(90, 70, 60, 160, 60);
    image.fill(20, 15, 40, 30, 200, 200, 40);
    // This paints a hole in the ground's own colour inside the yellow patch, so the segmentation
    // has an inner edge to decide as well.
    image.fill(35, 25, 8, 8, 60, 160, 60);
    auto stroke = bytes(90, 70);
    set_box(stroke, 90, 22, 18, 12, 4);
    QuickSelectParams params = params_with_radius(2);
    const auto first = quick_select_segment(image.rgba.data(), 90, 70, 360, nullptr, stroke.data(), {22, 18, 12, 4}, params);
    const auto again = quick_select_segment(image.rgba.data(), 90, 70, 360, nullptr, stroke.data(), {22, 18, 12, 4}, params);
    // A seed of 0 has to give the same result as leaving the seed alone, which both earlier calls
    // did.
    params.seed = 0;
    const auto zero = quick_select_segment(image.rgba.data(), 90, 70, 360, nullptr, stroke.data(), {22, 18, 12, 4}, params);
    EXPECT_EQ(first.mask, again.mask);
    EXPECT_EQ(first.bounds, again.bounds);
    EXPECT_EQ(first.mask, zero.mask);
    EXPECT_EQ(first.bounds, zero.bounds);
}

// A stroke of 700 × 700 with a radius of 40 makes the working region exceed
// 600000 pixels, so the grid is halved, and the result still follows the square.
TEST(QuickSelectSegment, AReducedGridStillFindsTheEdge) {
    Image image(1400, 1400, 20, 20, 20);
    image.fill(300, 300, 800, 800, 230, 230, 230);
    auto stroke = bytes(1400, 1400);
    // The stroke stays 50 pixels inside the square on each side, so the edges must come from the
    // image and not from the stroke.
    set_box(stroke, 1400, 350, 350, 700, 700);
    const QuickSelectResult result = quick_select_segment(image.rgba.data(), 1400, 1400, 1400 * 4, nullptr,
                                                          stroke.data(), {350, 350, 700, 700}, params_with_radius(40));
    ASSERT_FALSE(result.runs.empty());
    // The bounds must be exact at full resolution, even though the cut was made on a coarser grid.
    EXPECT_EQ(result.bounds, (Rect{300, 300, 800, 800}));
    // The edge smoothing that follows a reduced grid rounds the four corners a little.
    EXPECT_GT(run_pixels(result), 800LL * 800 - 100);
    EXPECT_LE(run_pixels(result), 800LL * 800);
    for (const QuickSelectRun& run : result.runs) {
        // Rows near the top and bottom of the square may be shortened by the rounded corners, so
        // the exact ends are checked only from row 320 to 1080.
        if (run.y < 320 || run.y > 1080) {
            continue;
        }
        EXPECT_EQ(run.x_first, 300) << run.y;
        EXPECT_EQ(run.x_last, 1099) << run.y;
    }
}

// Runs come rows top to bottom and left to right, never touching within a row, and mask rows match bounds.
TEST(QuickSelectSegment, RunsAreOrderedAndTheMaskMatchesThem) {
    Image image(80, 80, 250, 250, 250);
    image.fill(10, 10, 60, 60, 0, 0, 0);
    image.fill(30, 20, 20, 40, 250, 250, 250);  // a light pocket splits the dark rows
    auto stroke = bytes(80, 80);
    // The stroke runs from column 12 to 67, across both dark sides and the pocket in columns 30 to
    // 49.
    set_box(stroke, 80, 12, 30, 56, 3);
    const auto result = quick_select_segment(image.rgba.data(), 80, 80, 320, nullptr, stroke.data(), {12, 30, 56, 3},
                                             params_with_radius(1));
    ASSERT_FALSE(result.runs.empty());
    for (std::size_t i = 1; i < result.runs.size(); ++i) {
        const QuickSelectRun& a = result.runs[i - 1];
        const QuickSelectRun& b = result.runs[i];
        // At least one clear column must lie between two runs of a row. A run ending at 29
        // followed by one starting at 30 would have to be a single run.
        EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x_last + 1 < b.x_first)) << i;
    }
    long long set = 0;
    for (std::uint8_t v : result.mask) set += v != 0 ? 1 : 0;
    EXPECT_EQ(set, run_pixels(result));
    // The mask has no padding: its row length is the width of the bounds.
    EXPECT_EQ(result.mask.size(), static_cast<std::size_t>(result.bounds.width * result.bounds.height));
}

// A cut solved on a graph without links: only the terminal labels decide.
struct LabelledGraph {
    detail::GridMaxflow graph;
    // Each node whose segment entry is non-zero gets a source capacity of 1, and the others get
    // nothing. Without links, solving leaves exactly those marked nodes on the source side, so a
    // test can dictate the labels. The segment must hold w × h entries, and solve has to run here
    // because the sides are read later.
    LabelledGraph(int w, int h, const std::vector<std::uint8_t>& segment) : graph(w, h) {
        for (int n = 0; n < w * h; ++n) graph.set_terminal_caps(n, segment[static_cast<std::size_t>(n)] ? 1.0F : 0.0F, 0.0F);
        graph.solve();
    }
};

// A segment ring around an already selected pocket: the hole inside the ring is
// filled, the pocket stays out, and a piece that touches no seed is dropped.
TEST(BuildQuickSelectResult, HolesFillAroundSelectedPocketsAndUnseededPiecesDrop) {
    const int w = 30;
    const int h = 20;
    auto segment = bytes(w, h);
    // The ring is one pixel thick and spans 2 to 12 on both axes, 11 × 11 with its inside.
    for (int y = 2; y <= 12; ++y) {
        for (int x = 2; x <= 12; ++x) {
            if (x == 2 || x == 12 || y == 2 || y == 12) segment[static_cast<std::size_t>(y * w + x)] = 1;
        }
    }
    set_box(segment, w, 20, 5, 4, 4);  // the unseeded piece
    for (auto& v : segment) v = v ? 1 : 0;
    const LabelledGraph labels(w, h, segment);
    auto selection = bytes(w, h);
    // The pocket lies in the hole without touching the ring, so filling has to go round it.
    set_box(selection, w, 6, 6, 2, 2);
    auto stroke = bytes(w, h);
    // This is pixel (5, 2) on the top side of the ring, the only seed in the test.
    stroke[static_cast<std::size_t>(2 * w + 5)] = 255;
    const auto result = build_quick_select_result(w, h, selection.data(), stroke.data(), Rect{5, 2, 1, 1},
                                                  Rect{0, 0, w, h}, 0, w, labels.graph, false, false);
    EXPECT_EQ(result.bounds, (Rect{2, 2, 11, 11}));
    // Of the 121 pixels within the ring's outline, the 4 that were selected before are left out,
    // which gives 117.
    EXPECT_EQ(run_pixels(result), 11 * 11 - 4);
    EXPECT_FALSE(in_result(result, 6, 6));
    // This pixel was never in the segment; it belongs to the result only through hole filling.
    EXPECT_TRUE(in_result(result, 9, 9));
    EXPECT_FALSE(in_result(result, 21, 6));
}

// Pixels on a side of the working region that stops inside the image never join.
TEST(BuildQuickSelectResult, EdgesOfTheRegionInsideTheImageStayOut) {
    const int w = 20;
    const int h = 20;
    // The region covers 5 to 14 on both axes of a 20 × 20 image, so none of its four sides lies on
    // the image border.
    const Rect region{5, 5, 10, 10};
    auto segment = bytes(region.width, region.height);
    for (auto& v : segment) v = 1;
    const LabelledGraph labels(region.width, region.height, segment);
    auto stroke = bytes(w, h);
    stroke[static_cast<std::size_t>(10 * w + 10)] = 255;
    const auto result = build_quick_select_result(w, h, nullptr, stroke.data(), Rect{10, 10, 1, 1}, region, 0,
                                                  region.width, labels.graph, false, false);
    // All 100 pixels of the region are labelled, yet its outermost ring is dropped. That leaves 6
    // to 13 on both axes, 8 × 8 = 64.
    EXPECT_EQ(result.bounds, (Rect{6, 6, 8, 8}));
    EXPECT_EQ(run_pixels(result), 64);
}

std::uint8_t cell(const std::vector<std::uint8_t>& mask, int w, int x, int y) {
    return mask[static_cast<std::size_t>(y * w + x)];
}

// The centre has two votes and each of its eight neighbours one, ten in all, and six are needed to
// be set. A set centre with 3 neighbours has 5 votes and is cleared, while with 4 it has 6 and
// stays. A clear centre needs 6 neighbours.
TEST(EnhanceSelectionEdge, MajorityCountsTheCentreTwice) {
    // Neighbour counts around the centre of a 5 × 5 mask, after both passes,
    // only where the first pass already decides and the second keeps it.
    const struct {
        bool centre;
        int neighbours;
        bool stays_set;
    } cases[] = {{true, 0, false}, {true, 3, false}, {true, 4, true}, {false, 5, false}, {false, 6, true}};
    // The eight cells around (2, 2) as x and y, row by row; a case sets the first ones of the
    // list.
    const int order[8][2] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> mask(25, 0);
        mask[12] = c.centre ? 255 : 0;
        for (int k = 0; k < c.neighbours; ++k) mask[static_cast<std::size_t>(order[k][1] * 5 + order[k][0])] = 255;
        std::vector<std::uint8_t> one_pass = mask;
        // Only the centre is smoothed, so the second pass sees the same neighbours.
        enhance_selection_edge(one_pass, 5, 5, Rect{2, 2, 1, 1});
        EXPECT_EQ(cell(one_pass, 5, 2, 2) != 0, c.stays_set) << c.centre << " " << c.neighbours;
    }
}

TEST(EnhanceSelectionEdge, ALineVanishesUnlessTheMaskEdgeRepeatsIt) {
    std::vector<std::uint8_t> inner(9 * 9, 0);
    for (int x = 0; x < 9; ++x) inner[static_cast<std::size_t>(4 * 9 + x)] = 255;
    // A pixel on the line has 2 votes of its own and 2 from its neighbours, 4 in all, so it is
    // cleared. Pixels beside the line see at most 3 and stay clear.
    enhance_selection_edge(inner, 9, 9, Rect{0, 0, 9, 9});
    for (std::uint8_t v : inner) EXPECT_EQ(v, 0);
    std::vector<std::uint8_t> top(9 * 9, 0);
    for (int x = 0; x < 9; ++x) top[static_cast<std::size_t>(x)] = 255;
    // Outside the mask the nearest edge pixel is repeated. A pixel in the top row gets 3 votes
    // from the repeated row above, 2 from its sides and 2 of its own, and 7 keep it set. The row
    // below still has only 3.
    enhance_selection_edge(top, 9, 9, Rect{0, 0, 9, 9});
    for (int x = 0; x < 9; ++x) EXPECT_EQ(cell(top, 9, x, 0), 255) << x;
    std::vector<std::uint8_t> single{255};
    // All eight neighbours of a single pixel are repeats of itself, so it has ten votes and stays.
    enhance_selection_edge(single, 1, 1, Rect{0, 0, 1, 1});
    EXPECT_EQ(single[0], 255);
    // Three bytes are too few for a 2 × 2 mask, and the call has to leave the buffer's size and
    // contents as they were.
    std::vector<std::uint8_t> short_mask(3, 255);
    enhance_selection_edge(short_mask, 2, 2, Rect{0, 0, 2, 2});
    EXPECT_EQ(short_mask, std::vector<std::uint8_t>(3, 255));
}

}  // namespace
}  // namespace velmor
