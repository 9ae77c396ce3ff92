// The liquify mesh: its grid, the tools' dabs and strokes, reconstruct and
// reset, the interpolated field, and the render onto pixels of any size.

#include "core/retouch/liquify_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/process/worker_threads.h"

namespace velmor {
namespace {

// The node nearest a position of the mesh's own image.
[[nodiscard]] std::size_t node_at(const LiquifyMesh& mesh, int column, int row) {
    // The cast gives an index type that fits the vectors behind dx(), dy() and frozen(), which
    // store one value per node in node_index order.
    return static_cast<std::size_t>(mesh.node_index(column, row));
}

// Nodes are spread evenly from pixel 0 to pixel width - 1, so the spacing is rarely a whole
// number: column 5 of 14 on a 100-pixel width lies at 99 * 5 / 13 = 38.08. The cast comes first so
// that the division is done in double. Tests aim dabs at these positions to give a node the full
// weight.
[[nodiscard]] double node_x(const LiquifyMesh& mesh, int column) {
    return static_cast<double>(mesh.width() - 1) * column / (mesh.columns() - 1);
}

// The vertical counterpart of node_x: row 4 of 9 on a height of 60 lies at 59 * 4 / 8 = 29.5,
// between two pixel rows.
[[nodiscard]] double node_y(const LiquifyMesh& mesh, int row) {
    return static_cast<double>(mesh.height() - 1) * row / (mesh.rows() - 1);
}

// The expected counts follow from rounding size / 8 up and adding one: 100 gives 13 + 1 = 14 and
// 60 gives 8 + 1 = 9. The cap then applies to each axis by itself. A cap below 2 acts as 2, since
// a cell needs a node at both ends, and a cap of 9999 still stops at 513.
TEST(LiquifyMesh, GridHasOneNodePerEightPixelsWithinTheCap) {
    struct Case {
        int width;
        int height;
        int max_nodes;
        int columns;
        int rows;
    };
    const Case cases[] = {
        {100, 60, 129, 14, 9}, {100, 60, 5, 5, 5},    {100, 60, 0, 2, 2},   {100, 60, 1, 2, 2},
        {1, 1, 129, 2, 2},     {1, 1, 600, 2, 2},     {8000, 9, 9999, 513, 3}, {720, 540, 129, 91, 69},
    };
    for (const Case& c : cases) {
        const LiquifyMesh mesh(c.width, c.height, c.max_nodes);
        EXPECT_EQ(mesh.columns(), c.columns) << c.width << "x" << c.height << " max " << c.max_nodes;
        EXPECT_EQ(mesh.rows(), c.rows);
        EXPECT_EQ(mesh.dx().size(), static_cast<std::size_t>(c.columns * c.rows));
        EXPECT_TRUE(mesh.is_identity());
        EXPECT_FALSE(mesh.has_frozen_nodes());
    }
    const LiquifyMesh mesh(100, 60, 129);
    // The same number serves as x and y, so 99.0 already lies below the 60-pixel image, while -5.0
    // and 500.0 lie outside it on both axes. Such positions must still give an answer.
    for (const double x : {-5.0, 0.0, 33.3, 99.0, 500.0}) {
        EXPECT_EQ(mesh.displacement_at(x, x), (std::pair<double, double>{0.0, 0.0}));
        EXPECT_EQ(mesh.freeze_strength_at(x, x), 0.0);
    }
    for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, -1}}) {
        // Caught by hand instead of with EXPECT_THROW because the message text is checked too;
        // ADD_FAILURE reports a constructor that returns normally.
        try {
            LiquifyMesh bad(w, h, 129);
            ADD_FAILURE() << "no refusal";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Liquify mesh dimensions must be positive");
        }
    }
}

TEST(LiquifyMesh, WarpDabMovesTheNodeAgainstTheBrush) {
    LiquifyMesh mesh(100, 60, 129);
    const std::size_t k = node_at(mesh, 5, 4);
    // The dab is centred on the node, so its weight is 1 and the whole movement of 2 pixels
    // counts. Offsets are held in 1/256 pixel and point to where a pixel takes its colour from:
    // dragging the image right means sampling 2 pixels to the left, hence -2 * 256 = -512.
    mesh.apply_dab(LiquifyTool::warp, node_x(mesh, 5), node_y(mesh, 4), 2.0, 0.0, 10.0, 1.0, 1.0);
    EXPECT_EQ(mesh.dx()[k], -512);
    EXPECT_EQ(mesh.dy()[k], 0);
    EXPECT_FALSE(mesh.is_identity());
    // Nodes at the radius or farther are untouched.
    EXPECT_EQ(mesh.dx()[node_at(mesh, 0, 0)], 0);
    // Values above 8 change nothing.
    LiquifyMesh other(100, 60, 129);
    // The movement and strength are not zero, so an unchanged mesh can be put down to the tool
    // value alone.
    other.apply_dab(static_cast<LiquifyTool>(9), 50, 30, 5, 5, 20, 1, 1);
    EXPECT_TRUE(other.is_identity());
    EXPECT_FALSE(other.has_frozen_nodes());
}

TEST(LiquifyMesh, StrokeSpacesItsDabsAlongTheSegment) {
    // A 10-pixel segment with size 20 gives five dabs each moving a fifth of it:
    // a warp at full strength on a node the last dab lands on.
    LiquifyMesh mesh(1000, 1000, 129);
    // Node 40 of 126 lies at 999 * 40 / 125 = 319.68, far enough inside for the whole segment to
    // stay within the image.
    const double x = node_x(mesh, 40);
    const double y = node_y(mesh, 40);
    LiquifyMesh by_dabs = mesh;
    for (int i = 1; i <= 5; ++i) {
        // The centres run from x - 8 to x: the start of the segment gets no dab of its own, its
        // end does. The radius of 10 is half the stroke's size of 20, and the stroke's 100 percent
        // values become factors of 1.0.
        by_dabs.apply_dab(LiquifyTool::warp, x - 10 + 2.0 * i, y, 2.0, 0.0, 10.0, 1.0, 1.0);
    }
    mesh.apply_stroke(LiquifyTool::warp, x - 10, y, x, y, 20.0, 100.0, 100.0);
    EXPECT_EQ(mesh, by_dabs);
    // A zero-length segment is one dab without movement; pressure below 1 counts as 1 %.
    LiquifyMesh still(100, 60, 129);
    still.apply_stroke(LiquifyTool::warp, 50, 30, 50, 30, 20, 100, 100);
    EXPECT_TRUE(still.is_identity());
    LiquifyMesh weak(100, 60, 129);
    LiquifyMesh weak_dab(100, 60, 129);
    // Pucker is used because it acts without any movement, whereas a warp on a zero-length segment
    // would leave the mesh as it was and prove nothing about the pressure floor.
    weak.apply_stroke(LiquifyTool::pucker, 50, 30, 50, 30, 40, 0, 0);
    weak_dab.apply_dab(LiquifyTool::pucker, 50, 30, 0, 0, 20, 0.01, 0.01);
    EXPECT_EQ(weak, weak_dab);
    EXPECT_FALSE(weak.is_identity());
}

TEST(LiquifyMesh, FrozenNodesAreLeftByEveryTool) {
    LiquifyMesh mesh(100, 60, 129);
    const double x = node_x(mesh, 6);
    const double y = node_y(mesh, 4);
    const std::size_t k = node_at(mesh, 6, 4);
    // Give the node an offset first, then freeze it.
    mesh.apply_dab(LiquifyTool::warp, x, y, 3.0, -1.0, 10.0, 1.0, 1.0);
    // Both offsets are kept as the values that must survive; they are not zero, so reconstruct and
    // smooth would have something to change if the freeze failed.
    const std::int32_t dx = mesh.dx()[k];
    const std::int32_t dy = mesh.dy()[k];
    mesh.apply_dab(LiquifyTool::freeze, x, y, 0, 0, 10, 1, 1);
    EXPECT_EQ(mesh.frozen()[k], 255);
    EXPECT_TRUE(mesh.has_frozen_nodes());
    EXPECT_DOUBLE_EQ(mesh.freeze_strength_at(x, y), 1.0);
    for (const LiquifyTool tool : {LiquifyTool::warp, LiquifyTool::reconstruct, LiquifyTool::smooth,
                                   LiquifyTool::twirl_clockwise, LiquifyTool::twirl_counterclockwise,
                                   LiquifyTool::pucker, LiquifyTool::bloat, LiquifyTool::freeze}) {
        // The centre is moved off the node on purpose. Twirl, pucker and bloat act on the distance
        // from the centre, so a dab exactly on the node would leave it in place even without a
        // freeze.
        mesh.apply_dab(tool, x + 1.5, y - 0.5, 4, 4, 10, 1, 1);
        EXPECT_EQ(mesh.dx()[k], dx) << static_cast<int>(tool);
        EXPECT_EQ(mesh.dy()[k], dy) << static_cast<int>(tool);
        EXPECT_EQ(mesh.frozen()[k], 255);
    }
    // Full reconstruction would bring an unfrozen node back to zero, so an unchanged dx shows that
    // the freeze also holds for the whole-mesh operation and not just for dabs.
    mesh.reconstruct(100);
    EXPECT_EQ(mesh.dx()[k], dx);
    mesh.apply_dab(LiquifyTool::thaw, x, y, 0, 0, 10, 1, 1);
    EXPECT_EQ(mesh.frozen()[k], 0);
    // A frozen mesh that was never warped is still the identity.
    LiquifyMesh frozen_only(100, 60, 129);
    frozen_only.apply_dab(LiquifyTool::freeze, 50, 30, 0, 0, 20, 1, 1);
    EXPECT_TRUE(frozen_only.is_identity());
    EXPECT_TRUE(frozen_only.has_frozen_nodes());
    // Reset clears the freeze as well as the offsets, unlike reconstruct, which respects it.
    frozen_only.reset();
    EXPECT_FALSE(frozen_only.has_frozen_nodes());
}

TEST(LiquifyMesh, ReconstructScalesOffsetsTowardZero) {
    LiquifyMesh mesh(100, 60, 129);
    mesh.dx()[0] = 3;
    mesh.dy()[0] = -3;
    mesh.dx()[1] = LiquifyMesh::kOffsetLimit;
    LiquifyMesh unchanged = mesh;
    // A negative percentage counts as zero and does not enlarge the offsets.
    unchanged.reconstruct(-20);
    EXPECT_EQ(unchanged, mesh);
    // Half of 3 is 1.5, which rounds away from zero to 2, and -3 gives -2 in the same way. The
    // node at the limit shows that the largest offset is scaled without overflow: its half comes
    // to 2^29.
    mesh.reconstruct(50);
    EXPECT_EQ(mesh.dx()[0], 2);
    EXPECT_EQ(mesh.dy()[0], -2);
    EXPECT_EQ(mesh.dx()[1], 536870912);
    // More than 100 percent stops at zero; the offsets do not cross over to the opposite sign.
    mesh.reconstruct(250);
    EXPECT_TRUE(mesh.is_identity());
    mesh.dx()[2] = 9;
    mesh.reset();
    EXPECT_TRUE(mesh.is_identity());
}

TEST(LiquifyMesh, SmoothAveragesTheNodeAndItsExistingNeighbours) {
    struct Case {
        int column;
        int row;
        int values;
    };
    // A 3 x 3 grid (17 x 17 pixels, max 3 nodes); one node at 600, smoothed at full weight.
    for (const Case c : {Case{0, 0, 3}, Case{1, 0, 4}, Case{1, 1, 5}}) {
        LiquifyMesh mesh(17, 17, 3);
        ASSERT_EQ(mesh.columns(), 3);
        const std::size_t k = node_at(mesh, c.column, c.row);
        // With all other nodes at zero, the average is 600 divided by the number of values that
        // took part: 200 at a corner (itself and two neighbours), 150 on an edge and 120 in the
        // middle. 600 divides evenly by 3, 4 and 5, so rounding plays no part.
        mesh.dx()[k] = 600;
        // Nodes are 8 pixels apart, so a radius of 0.5 reaches just this one and no neighbour is
        // smoothed along with it.
        mesh.apply_dab(LiquifyTool::smooth, node_x(mesh, c.column), node_y(mesh, c.row), 0, 0, 0.5, 1, 1);
        EXPECT_EQ(mesh.dx()[k], 600 / c.values) << c.column << "," << c.row;
    }
}

TEST(LiquifyMesh, TwirlPuckerAndBloatTurnAndScaleAroundTheCentre) {
    // A node 8 pixels right of the dab centre at half the radius: w = 0.5 at density 1.
    struct Case {
        LiquifyTool tool;
        std::int32_t dx;
        std::int32_t dy;
    };
    const double w = 0.5;
    // A full-weight twirl dab turns by pi / 15, or 12 degrees, so w = 0.5 gives 6 degrees. That
    // makes dx about -11 and dy about -214 or +214 by direction. Pucker and bloat scale the
    // 8-pixel distance by 0.12 * w instead: 8 * 0.06 * 256 = 122.88, stored as 123 or -123.
    const double theta = w * 3.14159265358979323846 / 15.0;
    const Case cases[] = {
        {LiquifyTool::twirl_clockwise, static_cast<std::int32_t>(std::llround((8 * std::cos(theta) - 8) * 256)),
         static_cast<std::int32_t>(std::llround(8 * -std::sin(theta) * 256))},
        {LiquifyTool::twirl_counterclockwise, static_cast<std::int32_t>(std::llround((8 * std::cos(theta) - 8) * 256)),
         static_cast<std::int32_t>(std::llround(8 * std::sin(theta) * 256))},
        {LiquifyTool::pucker, static_cast<std::int32_t>(std::llround(8 * 0.12 * w * 256)), 0},
        {LiquifyTool::bloat, static_cast<std::int32_t>(std::llround(-8 * 0.12 * w * 256)), 0},
    };
    for (const Case& c : cases) {
        LiquifyMesh mesh(81, 81, 129);
        const std::size_t k = node_at(mesh, 5, 5);
        mesh.apply_dab(c.tool, node_x(mesh, 5) - 8, node_y(mesh, 5), 0, 0, 16, 1, 1);
        EXPECT_EQ(mesh.dx()[k], c.dx) << static_cast<int>(c.tool);
        EXPECT_EQ(mesh.dy()[k], c.dy) << static_cast<int>(c.tool);
    }
}

TEST(LiquifyMesh, OffsetsSaturateInsteadOfOverflowing) {
    LiquifyMesh mesh(100, 60, 129);
    for (int i = 0; i < 4; ++i) {
        // The movement is far beyond what 32 bits hold at 1/256 pixel. Warp subtracts it, so the
        // negative x movement ends at the positive limit and the positive y movement at the
        // negative one. The repeats check that a node already at its limit stays there.
        mesh.apply_dab(LiquifyTool::warp, 0, 0, -1.0e12, 1.0e12, 10, 1, 1);
    }
    EXPECT_EQ(mesh.dx()[0], LiquifyMesh::kOffsetLimit);
    EXPECT_EQ(mesh.dy()[0], -LiquifyMesh::kOffsetLimit);
}

TEST(LiquifyMesh, FieldInterpolatesBetweenNodes) {
    LiquifyMesh mesh(17, 17, 3);  // nodes at 0, 8, 16
    // One node is moved by 4 pixels and its neighbours stay at zero, so halfway to any of them, as
    // at (4, 0) or (8, 4), the field must read 2.
    mesh.dx()[node_at(mesh, 1, 0)] = 256 * 4;
    EXPECT_EQ(mesh.displacement_at(8, 0).first, 4.0);
    EXPECT_EQ(mesh.displacement_at(4, 0).first, 2.0);
    EXPECT_EQ(mesh.displacement_at(8, 4).first, 2.0);
    // Without the rounding of 7.6 to 8 the result would be 3.8. The row -3 is pulled to 0, where
    // the moved node lies.
    EXPECT_EQ(mesh.displacement_at(7.6, -3).first, 4.0);  // rounded, then clamped
    // Column 40 is pulled to 16, the last node, whose offset is zero.
    EXPECT_EQ(mesh.displacement_at(40, 0).first, 0.0);
}

// Builds a pattern in which neighbouring pixels differ, so a shifted or swapped pixel shows up.
// Red wraps past 255 through the cast. With four channels, a third of the pixels along each
// diagonal step are fully transparent yet keep a colour, and the rest have alpha 200.
[[nodiscard]] PixelBuffer gradient(int width, int height, int channels) {
    PixelBuffer pixels(width, height, channels == 4 ? PixelFormat::rgba8() : PixelFormat::rgb8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = static_cast<std::uint8_t>(x ^ y);
            if (channels == 4) {
                p[3] = static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : 200);
            }
        }
    }
    return pixels;
}

TEST(LiquifyRender, IdentityCopiesAndZeroesTransparentPixels) {
    const LiquifyMesh mesh(40, 30, 129);
    const PixelBuffer rgb = gradient(40, 30, 3);
    const std::optional<PixelBuffer> copied = mesh.render(rgb);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->const_bytes(), rgb.const_bytes());
    const PixelBuffer rgba = gradient(40, 30, 4);
    const std::optional<PixelBuffer> out = mesh.render(rgba);
    ASSERT_TRUE(out);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const std::uint8_t* in = rgba.pixel(x, y);
            const std::uint8_t* got = out->pixel(x, y);
            for (int ch = 0; ch < 4; ++ch) {
                // A transparent pixel must come out as four zero bytes, so the colour that
                // gradient left under alpha 0 is dropped, even though the mesh moves nothing.
                EXPECT_EQ(got[ch], in[3] == 0 ? 0 : in[ch]) << x << "," << y;
            }
        }
    }
}

TEST(LiquifyRender, TransparentNeighboursLendNoColour) {
    // Two pixels: transparent green, opaque red; every node samples half a pixel right.
    PixelBuffer pixels(2, 1, PixelFormat::rgba8());
    const std::uint8_t bytes[] = {0, 255, 0, 0, 255, 0, 0, 255};
    std::copy(std::begin(bytes), std::end(bytes), pixels.data().begin());
    LiquifyMesh mesh(2, 1, 129);
    // 128 / 256 is half a pixel, so output pixel 0 blends both source pixels equally.
    std::fill(mesh.dx().begin(), mesh.dx().end(), 128);
    const std::optional<PixelBuffer> out = mesh.render(pixels);
    ASSERT_TRUE(out);
    const std::uint8_t* first = out->pixel(0, 0);
    // Alpha is the plain average, 127.5 rounded to 128. Colour is weighted by alpha, so the
    // transparent green counts for nothing and the red stays at 255; an unweighted average would
    // give a dull mix of red and green.
    EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], first[3]}), (std::vector<int>{255, 0, 0, 128}));
}

TEST(LiquifyRender, WarpsMatchTheFieldAndScaleToOtherSizes) {
    LiquifyMesh mesh(100, 100, 129);
    mesh.apply_stroke(LiquifyTool::warp, 30, 50, 70, 55, 60, 100, 100);
    mesh.apply_stroke(LiquifyTool::twirl_clockwise, 50, 50, 50, 50, 50, 100, 60);
    PixelBuffer rgb(100, 100, PixelFormat::rgb8());
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Red and green hold twice the column and row, at most 198, so an output pixel tells
            // which source position it was sampled from.
            rgb.pixel(x, y)[0] = static_cast<std::uint8_t>(x * 2);
            rgb.pixel(x, y)[1] = static_cast<std::uint8_t>(y * 2);
        }
    }
    const std::optional<PixelBuffer> out = mesh.render(rgb);
    ASSERT_TRUE(out);
    // At the mesh's size the render samples where displacement_at points.
    for (const auto& [x, y] : {std::pair{50, 50}, std::pair{40, 52}, std::pair{65, 45}, std::pair{0, 0}}) {
        const auto [ox, oy] = mesh.displacement_at(x, y);
        // The render holds sample positions inside the image, so the expected position is clamped
        // to the last pixel, 99, in the same way.
        const double sx = std::clamp(x + ox, 0.0, 99.0);
        const double sy = std::clamp(y + oy, 0.0, 99.0);
        EXPECT_NEAR(out->pixel(x, y)[0], sx * 2, 1.0) << x << "," << y;
        EXPECT_NEAR(out->pixel(x, y)[1], sy * 2, 1.0) << x << "," << y;
    }
    // On a 200 x 200 buffer the offsets scale by 199 / 99.
    LiquifyMesh shift(100, 100, 129);
    std::fill(shift.dx().begin(), shift.dx().end(), 99 * 256 / 11);  // 9 mesh pixels
    // With a single row and dy left at zero, the horizontal scale alone decides the result.
    PixelBuffer wide(200, 1, PixelFormat::rgb8());
    for (int x = 0; x < 200; ++x) {
        wide.pixel(x, 0)[0] = static_cast<std::uint8_t>(x);
    }
    const std::optional<PixelBuffer> scaled = shift.render(wide);
    ASSERT_TRUE(scaled);
    // 2304 * 199 / 99 = 4631.27 -> 4631 / 256 = 18.09: pixel 10 samples 28.09.
    EXPECT_EQ(scaled->pixel(10, 0)[0], 28);
    // 190 + 18.09 = 208.09 lies past the last column, so its value 199 is expected.
    EXPECT_EQ(scaled->pixel(190, 0)[0], 199);  // clamped to the border
    // A one-pixel-wide buffer renders.
    const PixelBuffer thin = gradient(1, 7, 4);
    // Here the buffer's width minus one is zero, which the scaling between mesh and buffer has to
    // cope with.
    EXPECT_TRUE(mesh.render(thin));
}

TEST(LiquifyRender, ProgressAnsweringFalseGivesNoResult) {
    const LiquifyMesh mesh(10, 200, 129);
    const PixelBuffer pixels = gradient(10, 200, 3);
    std::vector<std::pair<int, int>> calls;
    const std::optional<PixelBuffer> done = mesh.render(pixels, [&](int rows, int total) {
        calls.emplace_back(rows, total);
        return true;
    });
    EXPECT_TRUE(done);
    // Progress is announced once before any row is done and then after each band of 64 rows; the
    // last band holds the remaining 8 rows of 200.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 200}, {64, 200}, {128, 200}, {192, 200}, {200, 200}}));
    // The callback refuses at the first call, before any row is rendered.
    EXPECT_FALSE(mesh.render(pixels, [](int, int) { return false; }));
    // Here it refuses only at (200, 200). The picture is complete by then, yet the answer still
    // voids it.
    EXPECT_FALSE(mesh.render(pixels, [](int rows, int total) { return rows != total; }));
}

TEST(LiquifyRender, BandsAreSixtyFourRowsUnlessLargeAndParallel) {
    // 63 rows cut 1000 rows into 16 bands, the last one shorter. With a third argument of 1 the
    // same image keeps the 64-row bands.
    EXPECT_EQ(liquify_render_band_rows(1000, 1000, 8), 63);
    EXPECT_EQ(liquify_render_band_rows(1000, 1000, 1), 64);
    EXPECT_EQ(liquify_render_band_rows(1024, 511, 8), 64);  // 523264 pixels
    EXPECT_EQ(liquify_render_band_rows(1024, 512, 16), 64);
    // Again 16 bands, 4096 / 256, so the bands grow with a tall image.
    EXPECT_EQ(liquify_render_band_rows(4096, 4096, 16), 256);
}

TEST(LiquifyRender, ParallelBandsMatchTheSerialRender) {
    LiquifyMesh mesh(1024, 600, 129);
    mesh.apply_stroke(LiquifyTool::bloat, 500, 300, 520, 310, 400, 100, 50);
    mesh.apply_stroke(LiquifyTool::warp, 100, 100, 900, 500, 200, 80, 50);
    const PixelBuffer pixels = gradient(1024, 600, 4);
    // 1024 x 600 is 614400 pixels, more than the sizes that
    // BandsAreSixtyFourRowsUnlessLargeAndParallel keeps at 64 rows. This render must come before
    // the budget scope below, which lasts until the end of the test.
    const std::optional<PixelBuffer> parallel = mesh.render(pixels);
    ASSERT_TRUE(parallel);
    // One band thread: the same bands rendered on the calling thread alone.
    ThreadFanoutBudgetScope serial(1);
    const std::optional<PixelBuffer> single = mesh.render(pixels);
    ASSERT_TRUE(single);
    // The strokes run across many rows, so a band samples source rows that belong to others. Equal
    // bytes show that the result does not depend on which thread renders which band.
    EXPECT_EQ(parallel->const_bytes(), single->const_bytes());
}

TEST(LiquifyRender, RefusesOtherFormats) {
    const LiquifyMesh mesh(10, 10, 129);
    // The 4 x 4 buffers differ in size from the 10 x 10 mesh, but that is allowed; the refusal
    // comes from the format. The empty buffer is refused as well and does not return an empty
    // result.
    for (const PixelBuffer& pixels : {PixelBuffer{}, PixelBuffer(4, 4, PixelFormat::rgb16()),
                                      PixelBuffer(4, 4, PixelFormat::gray8()), PixelBuffer(4, 4, PixelFormat::rgbf32())}) {
        try {
            (void)mesh.render(pixels);
            ADD_FAILURE() << "no refusal";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Liquify requires RGB or RGBA UInt8 pixels");
        }
    }
}

}  // namespace
}  // namespace velmor
