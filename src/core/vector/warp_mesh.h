#pragma once

// Warp meshes: tensor-product Bezier patches of 2 to 4 control points per
// row and per column that warped text, placed smart objects and the warp tool
// describe their distortion with, and the denser surface grids the
// resamplers draw cell by cell (target positions paired with source image
// coordinates). Meshes may come from files, so every function here refuses a
// mesh outside 2…4 columns and rows or whose lists do not hold exactly
// columns × rows values. Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/vector/homography.h"

namespace velmor {

// Control points row-major (index = row · columns + column), row 0 first;
// P(0, 0) is where the source's top-left corner lands.
struct WarpMeshGrid {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<double> x;
    std::vector<double> y;

    friend bool operator==(const WarpMeshGrid&, const WarpMeshGrid&) = default;
};

// Grid points row-major; the source coordinates run evenly from 0 to the
// source width across a row and from 0 to the source height down a column.
struct WarpSurfaceGrid {
    std::int32_t columns = 0;  // cells + 1
    std::int32_t rows = 0;
    std::vector<double> target_x;
    std::vector<double> target_y;
    std::vector<double> source_x;
    std::vector<double> source_y;
};

// 2 to 4 columns and rows and lists of exactly columns × rows values.
[[nodiscard]] bool warp_mesh_is_valid(const WarpMeshGrid& mesh) noexcept;

// Rows and columns exchanged: point (row j, column i) of the result is point
// (row i, column j) of the mesh.
[[nodiscard]] WarpMeshGrid transpose_warp_mesh(const WarpMeshGrid& mesh);

// The straight mesh over the rectangle; columns and rows clamped to 2…4.
[[nodiscard]] WarpMeshGrid identity_warp_mesh(double left, double top, double right, double bottom,
                                              std::int32_t columns, std::int32_t rows);

// S(u, v); u and v are not clamped, so it extrapolates outside [0, 1].
[[nodiscard]] std::optional<std::pair<double, double>> evaluate_warp_mesh(const WarpMeshGrid& mesh, double u,
                                                                          double v);

// The same surface with 4 × 4 control points.
[[nodiscard]] std::optional<WarpMeshGrid> elevate_warp_mesh_to_cubic(const WarpMeshGrid& mesh);

// Row-major a0…a5 mapping (x, y) to (a0·x + a1·y + a2, a3·x + a4·y + a5).
using WarpAffine = std::array<double, 6>;

// The part of the patch that the window covers of the reference rectangle
// (which the whole patch stands for), mapped through `affine`, in cells of
// about `cell_size` output units: 8 to max(max_cells, 8) cells per axis.
[[nodiscard]] std::optional<WarpSurfaceGrid> build_warp_surface_grid_over_window(
    const WarpMeshGrid& mesh, std::array<double, 4> reference, std::array<double, 4> window, double source_width,
    double source_height, const WarpAffine& affine, double cell_size, std::int32_t max_cells);

// The whole patch with the box of its control points carried onto the quad
// (top-left, top-right, bottom-right, bottom-left) by a homography.
[[nodiscard]] std::optional<WarpSurfaceGrid> build_warp_surface_grid(const WarpMeshGrid& mesh,
                                                                     const std::array<double, 8>& quad,
                                                                     double source_width, double source_height,
                                                                     double cell_size, std::int32_t max_cells);

// (s, t) in [0, 1]² with B(s, t) = p for the bilinear cell of corners
// top-left, top-right, bottom-right, bottom-left; none outside it (beyond
// 1e-9) or for a cell too flat to invert.
[[nodiscard]] std::optional<std::pair<double, double>> invert_bilinear_cell(double px, double py, double x0,
                                                                            double y0, double x1, double y1,
                                                                            double x2, double y2, double x3,
                                                                            double y3) noexcept;

}  // namespace velmor
