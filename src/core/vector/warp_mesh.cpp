/*
 * Evaluates Bézier patches with two to four control points in each direction and samples them into
 * grids that pair a target position with a source position. The public functions check a mesh
 * before using it, except for the transposition, and the internal helpers rely on that check. A
 * grid builder first picks its cell counts from the target extent, then walks the patch row by row
 * and appends points in that order. Finding the parameters of a point inside one four-cornered
 * cell is a separate calculation that uses no mesh.
 */
#include "core/vector/warp_mesh.h"

#include <algorithm>
#include <cmath>

namespace velmor {
namespace {

// Lets a point on a cell's edge pass although rounding put its parameter slightly outside: -5e-10
// is accepted and later clamped to 0.
constexpr double kRangeSlack = 1e-9;

// The Bernstein weights of a curve with `count` control points; unused entries stay zero. They sum
// to 1, so three points at u = 0.5 weigh 0.25, 0.5 and 0.25. The default serves four points, so
// callers must have limited the count to 2…4. Outside 0…1 the polynomials simply extrapolate.
std::array<double, 4> basis(std::int32_t count, double u) noexcept {
    const double w = 1.0 - u;
    switch (count) {
    case 2: return {w, u, 0.0, 0.0};
    case 3: return {w * w, 2.0 * u * w, u * u, 0.0};
    default: return {w * w * w, 3.0 * u * w * w, 3.0 * u * u * w, u * u * u};
    }
}

// Sums all control points, stored row by row, weighted by the product of their row and column
// weights. The mesh is not checked here; the sizes of `x` and `y` must match its columns and rows.
std::pair<double, double> evaluate(const WarpMeshGrid& mesh, double u, double v) noexcept {
    const std::array<double, 4> bu = basis(mesh.columns, u);
    const std::array<double, 4> bv = basis(mesh.rows, v);
    double x = 0.0;
    double y = 0.0;
    for (std::int32_t r = 0; r < mesh.rows; ++r) {
        for (std::int32_t k = 0; k < mesh.columns; ++k) {
            const double w = bv[static_cast<std::size_t>(r)] * bu[static_cast<std::size_t>(k)];
            const auto i = static_cast<std::size_t>(r * mesh.columns + k);
            x += w * mesh.x[i];
            y += w * mesh.y[i];
        }
    }
    return {x, y};
}

// Calls emit(l, k, x, y) for the patch point of every grid point, columns
// l = 0…cells_x running from u0 to u1 and rows k = 0…cells_y from v0 to v1,
// row by row: each row first folds the mesh into one curve along u.
template <typename Emit>
void sample_patch(const WarpMeshGrid& mesh, std::int32_t cells_x, std::int32_t cells_y, double u0, double u1,
                  double v0, double v1, Emit&& emit) {
    // The weights along u are the same for every row, so they are computed once. Both cell counts
    // must be at least 1, as they are divisors; cells_for supplies no fewer than 8.
    std::vector<std::array<double, 4>> bu(static_cast<std::size_t>(cells_x) + 1);
    for (std::int32_t l = 0; l <= cells_x; ++l) {
        bu[static_cast<std::size_t>(l)] = basis(mesh.columns, u0 + (u1 - u0) * l / cells_x);
    }
    for (std::int32_t k = 0; k <= cells_y; ++k) {
        const std::array<double, 4> bv = basis(mesh.rows, v0 + (v1 - v0) * k / cells_y);
        // Folding the rows at this v leaves one curve of at most four points, so for a 4 x 4 mesh
        // each sample sums 4 terms instead of 16.
        std::array<double, 4> qx{};
        std::array<double, 4> qy{};
        for (std::int32_t r = 0; r < mesh.rows; ++r) {
            for (std::int32_t c = 0; c < mesh.columns; ++c) {
                const auto i = static_cast<std::size_t>(r * mesh.columns + c);
                qx[static_cast<std::size_t>(c)] += bv[static_cast<std::size_t>(r)] * mesh.x[i];
                qy[static_cast<std::size_t>(c)] += bv[static_cast<std::size_t>(r)] * mesh.y[i];
            }
        }
        for (std::int32_t l = 0; l <= cells_x; ++l) {
            const std::array<double, 4>& b = bu[static_cast<std::size_t>(l)];
            double x = 0.0;
            double y = 0.0;
            for (std::int32_t c = 0; c < mesh.columns; ++c) {
                x += b[static_cast<std::size_t>(c)] * qx[static_cast<std::size_t>(c)];
                y += b[static_cast<std::size_t>(c)] * qy[static_cast<std::size_t>(c)];
            }
            emit(l, k, x, y);
        }
    }
}

// Adds one control point without changing the curve: the ends stay and each inner point blends two
// old neighbours. {0, 6} becomes {0, 3, 6}, and that in turn {0, 2, 4, 6}. Results are appended,
// not assigned, which lets elevate_u build a whole grid by calling it row after row.
void elevate_row(const double* p, std::int32_t n, std::vector<double>& out) {
    out.push_back(p[0]);
    for (std::int32_t i = 1; i < n; ++i) {
        const double f = static_cast<double>(i) / n;
        out.push_back(f * p[i - 1] + (1.0 - f) * p[i]);
    }
    out.push_back(p[n - 1]);
}

WarpMeshGrid elevate_u(const WarpMeshGrid& mesh) {
    WarpMeshGrid out;
    out.columns = mesh.columns + 1;
    out.rows = mesh.rows;
    for (std::int32_t r = 0; r < mesh.rows; ++r) {
        const auto at = static_cast<std::size_t>(r * mesh.columns);
        elevate_row(mesh.x.data() + at, mesh.columns, out.x);
        elevate_row(mesh.y.data() + at, mesh.columns, out.y);
    }
    return out;
}

// Cells for an extent: about one per cell size, within 8…max(max_cells, 8).
std::int32_t cells_for(double extent, double cell_size, std::int32_t max_cells) noexcept {
    // With a cell size of 16, an extent of 100 wants 7 cells and gets 8, while an extent of 1000
    // wants 63 and gets 40 if that is the maximum. A maximum below 8 is raised to 8.
    const double upper = std::max(max_cells, 8);
    const double wanted = std::ceil(extent / cell_size);
    if (!(wanted >= 8.0)) {
        return 8;  // also for an extent that is not a number
    }
    // The limit is applied while the number is still a double, so a huge or infinite extent cannot
    // overflow the cast.
    return static_cast<std::int32_t>(std::min(wanted, upper));
}

WarpSurfaceGrid sized_grid(std::int32_t cells_x, std::int32_t cells_y) {
    WarpSurfaceGrid grid;
    // A row of n cells has n + 1 points, as both of its ends are stored.
    grid.columns = cells_x + 1;
    grid.rows = cells_y + 1;
    const auto n = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
    grid.target_x.reserve(n);
    grid.target_y.reserve(n);
    grid.source_x.reserve(n);
    grid.source_y.reserve(n);
    return grid;
}

// The four lists grow together, so one index names the same point in all of them. The order of
// calls is the order of the grid.
void add_point(WarpSurfaceGrid& grid, std::pair<double, double> target, double sx, double sy) {
    grid.target_x.push_back(target.first);
    grid.target_y.push_back(target.second);
    grid.source_x.push_back(sx);
    grid.source_y.push_back(sy);
}

// Not-a-number fails both comparisons and so counts as out of range.
bool in_range(double v) noexcept { return v >= -kRangeSlack && v <= 1.0 + kRangeSlack; }

}  // namespace

WarpMeshGrid transpose_warp_mesh(const WarpMeshGrid& mesh) {
    WarpMeshGrid out;
    out.columns = mesh.rows;
    out.rows = mesh.columns;
    out.x.resize(mesh.x.size());
    out.y.resize(mesh.y.size());
    for (std::int32_t j = 0; j < out.rows; ++j) {
        for (std::int32_t i = 0; i < out.columns; ++i) {
            const auto to = static_cast<std::size_t>(j * out.columns + i);
            // `i` is the row and `j` the column in the source mesh. With 2 columns and 3 rows,
            // entry 2 (row 1, column 0) moves to entry 1 of the result. The lists must hold
            // columns * rows values.
            const auto from = static_cast<std::size_t>(i * mesh.columns + j);
            out.x[to] = mesh.x[from];
            out.y[to] = mesh.y[from];
        }
    }
    return out;
}

bool warp_mesh_is_valid(const WarpMeshGrid& mesh) noexcept {
    // Testing the range first also keeps the product below within 16. The helpers index by these
    // dimensions, so the list sizes must match exactly.
    if (mesh.columns < 2 || mesh.columns > 4 || mesh.rows < 2 || mesh.rows > 4) {
        return false;
    }
    const auto n = static_cast<std::size_t>(mesh.columns * mesh.rows);
    return mesh.x.size() == n && mesh.y.size() == n;
}

WarpMeshGrid identity_warp_mesh(double left, double top, double right, double bottom, std::int32_t columns,
                                std::int32_t rows) {
    WarpMeshGrid mesh;
    // At least two points per direction also keeps the divisors below from being zero. Even
    // spacing makes the patch linear in u and v: from 0 to 90 with 4 columns, x takes 0, 30, 60
    // and 90.
    mesh.columns = std::clamp(columns, 2, 4);
    mesh.rows = std::clamp(rows, 2, 4);
    for (std::int32_t r = 0; r < mesh.rows; ++r) {
        for (std::int32_t k = 0; k < mesh.columns; ++k) {
            mesh.x.push_back(left + (right - left) * k / (mesh.columns - 1));
            mesh.y.push_back(top + (bottom - top) * r / (mesh.rows - 1));
        }
    }
    return mesh;
}

std::optional<std::pair<double, double>> evaluate_warp_mesh(const WarpMeshGrid& mesh, double u, double v) {
    if (!warp_mesh_is_valid(mesh)) {
        return std::nullopt;
    }
    // u and v are not limited to 0…1; values outside extend the patch beyond its edges.
    return evaluate(mesh, u, v);
}

std::optional<WarpMeshGrid> elevate_warp_mesh_to_cubic(const WarpMeshGrid& mesh) {
    if (!warp_mesh_is_valid(mesh)) {
        return std::nullopt;
    }
    WarpMeshGrid out = mesh;
    while (out.columns < 4) {
        out = elevate_u(out);
    }
    while (out.rows < 4) {
        // Elevation works along u only, so the rows are turned into columns, raised by one and
        // turned back. Each pass adds one row, and the surface stays the same apart from rounding.
        out = transpose_warp_mesh(elevate_u(transpose_warp_mesh(out)));
    }
    return out;
}

std::optional<WarpSurfaceGrid> build_warp_surface_grid_over_window(const WarpMeshGrid& mesh,
                                                                   std::array<double, 4> reference,
                                                                   std::array<double, 4> window, double source_width,
                                                                   double source_height, const WarpAffine& affine,
                                                                   double cell_size, std::int32_t max_cells) {
    const auto [ax0, ay0, ax1, ay1] = reference;
    const auto [wx0, wy0, wx1, wy1] = window;
    // Written as negated comparisons so that a not-a-number argument is refused along with zero
    // and negative sizes.
    if (!(ax1 - ax0 > 0.0) || !(ay1 - ay0 > 0.0) || !(wx1 - wx0 > 0.0) || !(wy1 - wy0 > 0.0) ||
        !(source_width > 0.0) || !(source_height > 0.0) || !(cell_size > 0.0) || !warp_mesh_is_valid(mesh)) {
        return std::nullopt;
    }
    // The reference rectangle spans 0…1 in both parameters, and the window is expressed in them. A
    // reference from 0 to 200 with a window from 50 to 150 gives u0 = 0.25 and u1 = 0.75; a window
    // reaching past the reference gives parameters outside 0…1.
    const double u0 = (wx0 - ax0) / (ax1 - ax0);
    const double u1 = (wx1 - ax0) / (ax1 - ax0);
    const double v0 = (wy0 - ay0) / (ay1 - ay0);
    const double v1 = (wy1 - ay0) / (ay1 - ay0);
    const auto mapped = [&](double u, double v) {
        const auto [x, y] = evaluate(mesh, u, v);
        // The affine is in row order, with the offsets at indices 2 and 5, unlike the matrix of
        // transform_vector_path, which keeps them at 4 and 5.
        return std::pair{affine[0] * x + affine[1] * y + affine[2], affine[3] * x + affine[4] * y + affine[5]};
    };
    double min_x = INFINITY;
    double min_y = INFINITY;
    double max_x = -INFINITY;
    double max_y = -INFINITY;
    // Probes the mapped patch at 9 x 9 points to estimate its extent. The result only sets the
    // cell counts, so a bulge between probes affects the density of the grid, not the position of
    // its points.
    for (int j = 0; j <= 8; ++j) {
        for (int i = 0; i <= 8; ++i) {
            const auto [x, y] = mapped(u0 + (u1 - u0) * i / 8.0, v0 + (v1 - v0) * j / 8.0);
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    const std::int32_t cx = cells_for(max_x - min_x, cell_size, max_cells);
    const std::int32_t cy = cells_for(max_y - min_y, cell_size, max_cells);
    WarpSurfaceGrid grid = sized_grid(cx, cy);
    sample_patch(mesh, cx, cy, u0, u1, v0, v1, [&](std::int32_t l, std::int32_t k, double x, double y) {
        // Source positions run evenly from 0 to the full source size across the window, not across
        // the reference: the source image belongs to the window.
        add_point(grid, {affine[0] * x + affine[1] * y + affine[2], affine[3] * x + affine[4] * y + affine[5]},
                  source_width * l / cx, source_height * k / cy);
    });
    return grid;
}

std::optional<WarpSurfaceGrid> build_warp_surface_grid(const WarpMeshGrid& mesh, const std::array<double, 8>& quad,
                                                       double source_width, double source_height, double cell_size,
                                                       std::int32_t max_cells) {
    if (!(source_width > 0.0) || !(source_height > 0.0) || !(cell_size > 0.0) || !warp_mesh_is_valid(mesh)) {
        return std::nullopt;
    }
    // The mesh check above guarantees non-empty lists, without which dereferencing these iterators
    // would be invalid.
    const auto [min_x, max_x] = std::minmax_element(mesh.x.begin(), mesh.x.end());
    const auto [min_y, max_y] = std::minmax_element(mesh.y.begin(), mesh.y.end());
    // The box of the control points, not of the surface, is what gets mapped onto the quad. For u
    // and v in 0…1 the patch stays within that box, so the quad's own extent can size the cells
    // below without any probing.
    const std::optional<Homography> h = homography_from_rect_to_quad(*min_x, *min_y, *max_x, *max_y, quad);
    if (!h) {
        return std::nullopt;
    }
    const double qx0 = std::min({quad[0], quad[2], quad[4], quad[6]});
    const double qx1 = std::max({quad[0], quad[2], quad[4], quad[6]});
    const double qy0 = std::min({quad[1], quad[3], quad[5], quad[7]});
    const double qy1 = std::max({quad[1], quad[3], quad[5], quad[7]});
    const std::int32_t cx = cells_for(qx1 - qx0, cell_size, max_cells);
    const std::int32_t cy = cells_for(qy1 - qy0, cell_size, max_cells);
    WarpSurfaceGrid grid = sized_grid(cx, cy);
    sample_patch(mesh, cx, cy, 0.0, 1.0, 0.0, 1.0, [&](std::int32_t l, std::int32_t k, double x, double y) {
        add_point(grid, apply_homography(*h, x, y), source_width * l / cx, source_height * k / cy);
    });
    return grid;
}

std::optional<std::pair<double, double>> invert_bilinear_cell(double px, double py, double x0, double y0, double x1,
                                                              double y1, double x2, double y2, double x3,
                                                              double y3) noexcept {
    const auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    const double e1x = x1 - x0;
    const double e1y = y1 - y0;
    const double e3x = x3 - x0;
    const double e3y = y3 - y0;
    // The cell is p0 + s * e1 + t * e3 + s * t * f, with s running from corner 0 to 1 and t from
    // corner 0 to 3. `f` is zero for a parallelogram, which makes the equation for s linear.
    const double fx = x0 - x1 + x2 - x3;
    const double fy = y0 - y1 + y2 - y3;
    const double qx = px - x0;
    const double qy = py - y0;
    // Eliminating t leaves qa * s^2 + qb * s - qc = 0. For a square of side 10 at the origin and
    // the point (5, 2), qa = 0, qb = 100 and qc = 50, so s = 0.5; t then follows as 2 / 10 = 0.2.
    const double qa = cross(e1x, e1y, fx, fy);
    const double qb = cross(e1x, e1y, e3x, e3y) - cross(qx, qy, fx, fy);
    const double qc = cross(qx, qy, e3x, e3y);
    double s = 0.0;
    // A nearly zero qa would blow up the division in the quadratic formula, so the linear solution
    // is used. If qb vanishes as well, s is not determined.
    if (std::abs(qa) < 1e-9) {
        if (std::abs(qb) < 1e-9) {
            return std::nullopt;
        }
        s = qc / qb;
    } else {
        const double disc = qb * qb + 4.0 * qa * qc;
        // No real root means that no s reaches the point; a not-a-number discriminant ends here
        // too.
        if (!(disc >= 0.0)) {
            return std::nullopt;
        }
        const double root = std::sqrt(disc);
        const double minus = (-qb - root) / (2.0 * qa);
        const double plus = (-qb + root) / (2.0 * qa);
        const bool plus_ok = in_range(plus);
        // In a folded cell both roots can be valid. The plus root is then taken by rule, so the
        // same point gives the same answer each time.
        if (plus_ok && in_range(minus)) {
            s = std::clamp(plus, 0.0, 1.0);
        } else if (plus_ok) {
            s = plus;
        } else if (in_range(minus)) {
            s = minus;
        } else {
            return std::nullopt;
        }
    }
    const double tx = e3x + s * fx;
    const double ty = e3y + s * fy;
    double t = 0.0;
    // Once s is known, t is the position along the direction (tx, ty). Dividing by its larger
    // component limits rounding errors and handles directions parallel to an axis.
    if (std::abs(tx) >= std::abs(ty)) {
        if (std::abs(tx) < 1e-9) {
            return std::nullopt;
        }
        t = (qx - s * e1x) / tx;
    } else {
        t = (qy - s * e1y) / ty;
    }
    // The linear branch has not checked s yet, and t is new for both branches. Clamping afterwards
    // removes the slack, so a returned pair lies within 0…1.
    if (!in_range(s) || !in_range(t)) {
        return std::nullopt;
    }
    return std::pair{std::clamp(s, 0.0, 1.0), std::clamp(t, 0.0, 1.0)};
}

}  // namespace velmor
