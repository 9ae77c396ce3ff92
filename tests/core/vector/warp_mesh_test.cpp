/*
 * Tests the warp mesh: a small grid of control points that is evaluated as a smooth surface,
 * raised to cubic, and sampled into a grid of matching source and target positions. Most cases
 * start from an identity mesh, whose surface maps the unit square linearly onto a rectangle, so
 * expected positions can be worked out by hand. The bulging mesh adds a truly curved case. The
 * last tests cover the inverse of a single bilinear cell and the homographies between a rectangle
 * and a quad.
 */
#include "core/vector/warp_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmor {
namespace {

::testing::AssertionResult near(std::optional<std::pair<double, double>> got, double x, double y,
                                double tolerance = 1e-9) {
    // Taking an optional lets one helper check functions that may refuse and those that return a
    // plain pair. An empty result is reported as a failure and not dereferenced.
    if (!got) {
        return ::testing::AssertionFailure() << "no point";
    }
    if (std::abs(got->first - x) <= tolerance && std::abs(got->second - y) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << got->first << ", " << got->second << ") is not (" << x << ", "
                                         << y << ")";
}

// A curved 3 × 3 mesh: the middle control point pulled up and right.
WarpMeshGrid bulging() {
    WarpMeshGrid mesh = identity_warp_mesh(0, 0, 100, 50, 3, 3);
    // Control points are stored row by row, so index 4 is row 1, column 1 of the 3 × 3 mesh. It
    // moves from (50, 25) to (80, -15).
    mesh.x[4] += 30;
    mesh.y[4] -= 40;
    return mesh;
}

TEST(WarpMesh, IdentityMeshesAndEvaluation) {
    // Both counts are brought into the range 2 to 4: 1 column becomes 2 and 7 rows become 4, which
    // gives 8 points.
    const WarpMeshGrid m = identity_warp_mesh(0, 0, 100, 50, 1, 7);
    EXPECT_EQ(m.columns, 2);
    EXPECT_EQ(m.rows, 4);
    ASSERT_EQ(m.x.size(), 8u);
    EXPECT_EQ(m.x[0], 0);
    EXPECT_EQ(m.x[7], 100);
    // With 2 columns, indices 2, 4 and 6 start rows 1, 2 and 3, spaced a third of the height 50
    // apart.
    EXPECT_NEAR(m.y[2], 50.0 / 3, 1e-12);
    EXPECT_NEAR(m.y[4], 100.0 / 3, 1e-12);
    EXPECT_EQ(m.y[6], 50);
    for (const auto& [c, r] : {std::pair{2, 2}, std::pair{3, 4}, std::pair{4, 4}, std::pair{4, 2}}) {
        EXPECT_TRUE(near(evaluate_warp_mesh(identity_warp_mesh(0, 0, 100, 50, c, r), 0.25, 0.5), 25, 25)) << c << r;
    }
    // A parameter outside 0 to 1 is extrapolated and not clamped: u = 1.5 over a width of 100
    // gives x = 150.
    EXPECT_TRUE(near(evaluate_warp_mesh(identity_warp_mesh(0, 0, 100, 50, 2, 2), 1.5, 0), 150, 0));
}

TEST(WarpMesh, MalformedMeshesAreRefused) {
    WarpMeshGrid too_wide = identity_warp_mesh(0, 0, 10, 10, 4, 4);
    // 5 columns are over the limit of 4 and also no longer match the 16 stored points.
    too_wide.columns = 5;
    WarpMeshGrid short_list = identity_warp_mesh(0, 0, 10, 10, 3, 3);
    // Only x is shortened, to 8 values for 9 points, so the length of each list counts.
    short_list.x.pop_back();
    WarpMeshGrid one_row = identity_warp_mesh(0, 0, 10, 10, 2, 2);
    one_row.rows = 1;
    const std::array<double, 8> quad{0, 0, 10, 0, 10, 10, 0, 10};
    for (const WarpMeshGrid& bad : {too_wide, short_list, one_row, WarpMeshGrid{}}) {
        EXPECT_FALSE(warp_mesh_is_valid(bad));
        EXPECT_FALSE(evaluate_warp_mesh(bad, 0.5, 0.5));
        EXPECT_FALSE(elevate_warp_mesh_to_cubic(bad));
        EXPECT_FALSE(build_warp_surface_grid(bad, quad, 10, 10, 1, 16));
        EXPECT_FALSE(build_warp_surface_grid_over_window(bad, {0, 0, 10, 10}, {0, 0, 10, 10}, 10, 10,
                                                         {1, 0, 0, 0, 1, 0}, 1, 16));
    }
}

TEST(WarpMesh, RaisingToCubicKeepsTheSurface) {
    for (const WarpMeshGrid& mesh : {identity_warp_mesh(0, 0, 90, 30, 2, 2), bulging(), identity_warp_mesh(5, 5, 9, 9, 2, 4)}) {
        const std::optional<WarpMeshGrid> cubic = elevate_warp_mesh_to_cubic(mesh);
        ASSERT_TRUE(cubic);
        EXPECT_EQ(cubic->columns, 4);
        EXPECT_EQ(cubic->rows, 4);
        // The steps are exact in binary, so the loop does reach 1.25. Positions outside 0 to 1 are
        // compared too, since the raised mesh has to be the same polynomial and not just agree on
        // the patch.
        for (double u = -0.25; u <= 1.25; u += 0.125) {
            for (double v = 0; v <= 1; v += 0.25) {
                const auto want = evaluate_warp_mesh(mesh, u, v);
                EXPECT_TRUE(near(evaluate_warp_mesh(*cubic, u, v), want->first, want->second, 1e-9)) << u << v;
            }
        }
    }
    const std::optional<WarpMeshGrid> edges = elevate_warp_mesh_to_cubic(identity_warp_mesh(0, 0, 90, 30, 2, 2));
    ASSERT_EQ(edges->x.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        // A straight edge raised to cubic gets evenly spaced points: 0, 30, 60, 90 across and 0,
        // 10, 20, 30 down.
        EXPECT_NEAR(edges->x[i], 30.0 * static_cast<double>(i % 4), 1e-12) << i;
        EXPECT_NEAR(edges->y[i], 10.0 * static_cast<double>(i / 4), 1e-12) << i;
    }
    const WarpMeshGrid cubic = *elevate_warp_mesh_to_cubic(bulging());
    // Raising a mesh that is already 4 × 4 gives back exactly equal values, with no rounding
    // drift.
    EXPECT_EQ(*elevate_warp_mesh_to_cubic(cubic), cubic);
}

TEST(WarpMesh, WindowSamplerCellCounts) {
    const WarpMeshGrid mesh = identity_warp_mesh(0, 0, 1000, 20, 2, 2);
    struct Case {
        double cell;
        std::int32_t max_cells;
        std::int32_t columns;
        std::int32_t rows;
    };
    // Cells are the length over the cell size, held between 8 and max_cells, and points are one
    // more. For cell 10 the width 1000 asks for 100 cells, is cut to 64 and gives 65 columns,
    // while the height 20 asks for 2, is raised to 8 and gives 9 rows. The floor of 8 wins over a
    // max_cells of 4.
    for (const Case& c : {Case{10, 64, 65, 9}, Case{10, 4, 9, 9}, Case{1, 16, 17, 17}, Case{100, 64, 11, 9}}) {
        const std::optional<WarpSurfaceGrid> g = build_warp_surface_grid_over_window(
            mesh, {0, 0, 1000, 20}, {0, 0, 1000, 20}, 500, 10, {1, 0, 0, 0, 1, 0}, c.cell, c.max_cells);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->columns, c.columns) << c.cell << " " << c.max_cells;
        EXPECT_EQ(g->rows, c.rows) << c.cell << " " << c.max_cells;
        EXPECT_EQ(g->target_x.size(), static_cast<std::size_t>(g->columns * g->rows));
        EXPECT_EQ(g->source_x.back(), 500);
        EXPECT_EQ(g->source_y.back(), 10);
    }
    // The right half of the patch, moved by (5, 7) and doubled in x.
    const std::optional<WarpSurfaceGrid> half = build_warp_surface_grid_over_window(
        mesh, {0, 0, 1000, 20}, {500, 0, 1000, 20}, 50, 10, {2, 0, 5, 0, 1, 7}, 10, 16);
    ASSERT_TRUE(half);
    // The window is given by its edges, and the transform is applied to the surface point: 2 * 500
    // + 5 = 1005 on the left, 2 * 1000 + 5 = 2005 on the right.
    EXPECT_NEAR(half->target_x.front(), 1005, 1e-9);
    EXPECT_NEAR(half->target_y.front(), 7, 1e-9);
    EXPECT_NEAR(half->target_x[static_cast<std::size_t>(half->columns - 1)], 2005, 1e-9);
    // A patch of zero width is refused, and so is a cell size of 0 in the next check.
    EXPECT_FALSE(build_warp_surface_grid_over_window(mesh, {0, 0, 0, 20}, {0, 0, 1, 1}, 1, 1, {1, 0, 0, 0, 1, 0}, 1, 8));
    EXPECT_FALSE(build_warp_surface_grid_over_window(mesh, {0, 0, 1, 1}, {0, 0, 1, 1}, 1, 1, {1, 0, 0, 0, 1, 0}, 0, 8));
}

TEST(WarpMesh, QuadSamplerPlacesTheMeshBox) {
    const WarpMeshGrid mesh = identity_warp_mesh(10, 10, 20, 20, 2, 2);
    const std::array<double, 8> quad{0, 0, 200, 0, 200, 100, 0, 100};
    const std::optional<WarpSurfaceGrid> g = build_warp_surface_grid(mesh, quad, 64, 32, 10, 12);
    ASSERT_TRUE(g);
    // The 200 wide quad asks for 20 cells of 10 and is held to 12, giving 13 columns; the 100 high
    // side needs 10 cells, giving 11 rows.
    EXPECT_EQ(g->columns, 13);
    EXPECT_EQ(g->rows, 11);
    EXPECT_NEAR(g->target_x.back(), 200, 1e-9);
    EXPECT_NEAR(g->target_y.back(), 100, 1e-9);
    // Index 6 is the middle of the 13 columns, so it falls on half the quad width and on half the
    // source width of 64.
    EXPECT_NEAR(g->target_x[6], 100, 1e-9);
    EXPECT_EQ(g->source_x[6], 32);
    WarpMeshGrid flat = mesh;
    // With every x equal the mesh box has no width, so it cannot be stretched over the quad.
    flat.x = {5, 5, 5, 5};
    EXPECT_FALSE(build_warp_surface_grid(flat, quad, 64, 32, 10, 12));
}

TEST(WarpMesh, BilinearCellInversion) {
    EXPECT_TRUE(near(invert_bilinear_cell(0.25, 0.75, 0, 0, 1, 0, 1, 1, 0, 1), 0.25, 0.75));
    EXPECT_FALSE(invert_bilinear_cell(1.5, 0.5, 0, 0, 1, 0, 1, 1, 0, 1));
    // A point 5e-10 outside the edge still counts as inside, so rounding on a shared edge does not
    // lose it.
    EXPECT_TRUE(near(invert_bilinear_cell(-5e-10, 0.5, 0, 0, 1, 0, 1, 1, 0, 1), 0, 0.5));
    // A skewed, non-parallel cell: the inverse lands where the forward map came from.
    const double c[8] = {0, 0, 10, 1, 12, 9, -1, 7};
    for (const auto& [s, t] : {std::pair{0.3, 0.6}, std::pair{0.9, 0.1}, std::pair{0.5, 0.5}}) {
        // The corners go around the cell, so c[4], c[5] is the corner at s = t = 1. At s = t = 0.5
        // the formula gives the corner average, x = (0 + 10 + 12 - 1) / 4 = 5.25.
        const double x = c[0] + s * (c[2] - c[0]) + t * (c[6] - c[0]) + s * t * (c[0] - c[2] + c[4] - c[6]);
        const double y = c[1] + s * (c[3] - c[1]) + t * (c[7] - c[1]) + s * t * (c[1] - c[3] + c[5] - c[7]);
        EXPECT_TRUE(near(invert_bilinear_cell(x, y, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]), s, t, 1e-9));
    }
    // All four corners coincide, so no (s, t) can be singled out.
    EXPECT_FALSE(invert_bilinear_cell(0.5, 0.5, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(WarpMesh, Homographies) {
    const std::array<double, 8> square{0, 0, 10, 0, 10, 10, 0, 10};
    // The comparison is exact, so an axis-aligned quad has to give clean coefficients with the
    // last one scaled to 1.
    EXPECT_EQ(homography_from_rect_to_quad(0, 0, 10, 10, square), (Homography{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    const std::array<double, 8> doubled{0, 0, 20, 0, 20, 20, 0, 20};
    EXPECT_EQ(homography_from_rect_to_quad(0, 0, 10, 10, doubled), (Homography{2, 0, 0, 0, 2, 0, 0, 0, 1}));
    EXPECT_FALSE(homography_from_rect_to_quad(0, 0, 0, 10, square));
    const std::array<double, 8> perspective{0, 0, 100, 10, 80, 90, 5, 60};
    const std::optional<Homography> h = homography_from_rect_to_quad(0, 0, 10, 10, perspective);
    ASSERT_TRUE(h);
    const std::optional<Homography> back = invert_homography(*h);
    ASSERT_TRUE(back);
    const auto [x, y] = apply_homography(*h, 3, 7);
    EXPECT_TRUE(near(apply_homography(*back, x, y), 3, 7, 1e-9));
    // The second row is twice the first, so the determinant is 0 and there is no inverse.
    EXPECT_FALSE(invert_homography(Homography{1, 2, 3, 2, 4, 6, 0, 0, 1}));
}

}  // namespace
}  // namespace velmor
