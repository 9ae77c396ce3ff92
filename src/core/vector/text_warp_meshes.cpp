/*
 * Turns a style name and a bend into a grid of control points, stored row by row with x and y in
 * separate arrays. Styles are built in horizontal form in a box at the origin; the upper variants
 * come from mirroring the lower ones, and the vertical form from transposing the grid and
 * exchanging x and y. For a text layer the chain is identity test, style grid, distortion, then
 * the shift to the box's left and top. The shift comes last because the style formulas measure
 * from (0, 0). Input without a usable grid ends the chain with an empty optional.
 */
#include "core/vector/text_warp_meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace velmor {
namespace {

// A name added here without its own branch in generate_horizontal_style_mesh would silently get
// the squeeze grid, because the last case there takes whatever is left.
constexpr std::array<std::string_view, 15> kStyles = {
    "warpArc",   "warpArcLower", "warpArcUpper", "warpArch",    "warpBulge",
    "warpShellLower", "warpShellUpper", "warpFlag", "warpWave", "warpFish",
    "warpRise",  "warpFisheye",  "warpInflate",  "warpSqueeze", "warpTwist"};

// Leaves `rows` alone: code that adds a row point by point must increment the count itself, or the
// row count and the arrays disagree.
void add(WarpMeshGrid& mesh, double x, double y) {
    mesh.x.push_back(x);
    mesh.y.push_back(y);
}

WarpMeshGrid empty_mesh(std::int32_t columns) {
    WarpMeshGrid mesh;
    mesh.columns = columns;
    return mesh;
}

// Points at thirds of the width make the cubic a straight, evenly paced line. The four points fit
// a mesh of four columns only.
void append_identity_row(WarpMeshGrid& mesh, double w, double y) {
    for (const double x : {0.0, w / 3.0, 2.0 * w / 3.0, w}) {
        add(mesh, x, y);
    }
    ++mesh.rows;
}

// The cubic of a circular arc from (x0, y) to (x1, y) whose end tangents meet
// the chord at θ, bulging up with `flip` and down without.
void append_arc_row(WarpMeshGrid& mesh, double x0, double x1, double y, double theta, bool flip) {
    // A chord equals 2 · radius · sin θ, so θ = 0 would divide by zero; callers return a flat grid
    // for a bend near 0 before coming here.
    const double radius = (x1 - x0) / (2.0 * std::sin(theta));
    // Handle length for an arc spanning 2θ. With a chord of 100 and θ = 90° the radius is 50 and k
    // is 66.7, so the inner points stand 66.7 straight above or below the ends.
    const double k = 4.0 / 3.0 * std::tan(theta / 2.0) * radius;
    const double e = flip ? -k : k;
    add(mesh, x0, y);
    add(mesh, x0 + k * std::cos(theta), y + e * std::sin(theta));
    add(mesh, x1 - k * std::cos(theta), y + e * std::sin(theta));
    add(mesh, x1, y);
    ++mesh.rows;
}

// Reverses the row order together with y, so that row 0 is still the top edge. Changing y alone
// would leave the grid upside down.
WarpMeshGrid mirror_mesh_vertically(const WarpMeshGrid& mesh, double h) {
    WarpMeshGrid out = mesh;
    for (std::int32_t r = 0; r < mesh.rows; ++r) {
        for (std::int32_t k = 0; k < mesh.columns; ++k) {
            const auto from = static_cast<std::size_t>((mesh.rows - 1 - r) * mesh.columns + k);
            const auto to = static_cast<std::size_t>(r * mesh.columns + k);
            out.x[to] = mesh.x[from];
            out.y[to] = h - mesh.y[from];
        }
    }
    return out;
}

double& px(WarpMeshGrid& m, std::int32_t r, std::int32_t k) { return m.x[static_cast<std::size_t>(r * m.columns + k)]; }
double& py(WarpMeshGrid& m, std::int32_t r, std::int32_t k) { return m.y[static_cast<std::size_t>(r * m.columns + k)]; }

// The top edge stays straight and the bottom one becomes the arc. `theta` comes from the size of
// the bend, so the direction has to be read from the sign of `b`.
WarpMeshGrid arc_lower(double b, double theta, double w, double h) {
    if (std::abs(b) < 1e-9) {
        return identity_warp_mesh(0, 0, w, h, 4, 2);
    }
    WarpMeshGrid m = empty_mesh(4);
    append_identity_row(m, w, 0);
    append_arc_row(m, 0, w, h, theta, b < 0);
    return m;
}

WarpMeshGrid shell_lower(double b, double theta, double w, double h) {
    if (std::abs(b) < 1e-9) {
        return identity_warp_mesh(0, 0, w, h, 4, 4);
    }
    WarpMeshGrid m = empty_mesh(4);
    append_identity_row(m, w, 0);
    append_identity_row(m, w, h / 3.0);
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    if (b > 0) {
        // For a positive bend the sides swing outward about the top corners and keep their length
        // h. At bend 100 the lower corners reach (-h, 0) and (w + h, 0).
        add(m, -(2.0 * h / 3.0) * s, (2.0 * h / 3.0) * c);
        add(m, w / 3.0, 2.0 * h / 3.0);
        add(m, 2.0 * w / 3.0, 2.0 * h / 3.0);
        add(m, w + (2.0 * h / 3.0) * s, (2.0 * h / 3.0) * c);
        ++m.rows;
        append_arc_row(m, -h * s, w + h * s, h * c, theta, false);
    } else {
        // For a negative bend the bottom corners stay put and the edge between them bulges up; the
        // third row's ends lean outward by θ as handles a third of the height long.
        add(m, -(h / 3.0) * s, h - (h / 3.0) * c);
        add(m, w / 3.0, 2.0 * h / 3.0);
        add(m, 2.0 * w / 3.0, 2.0 * h / 3.0);
        add(m, w + (h / 3.0) * s, h - (h / 3.0) * c);
        ++m.rows;
        append_arc_row(m, 0, w, h, theta, true);
    }
    return m;
}

WarpMeshGrid generate_horizontal_style_mesh(std::string_view style, double bend, double w, double h) {
    // With bend 50 and h = 100, theta is π/4 and d is 100. Theta drops the sign while d keeps it.
    const double b = std::clamp(bend, -100.0, 100.0);
    const double theta = std::abs(b) * std::numbers::pi / 200.0;
    const double d = 2.0 * h * b / 100.0;
    if (style == "warpArc") {
        if (std::abs(b) < 1e-9) {
            return identity_warp_mesh(0, 0, w, h, 4, 2);
        }
        WarpMeshGrid m = empty_mesh(4);
        const double s = std::sin(theta);
        // The top arc is wider by h · sin θ on both sides, which gives it the bottom arc's centre
        // and a radius larger by h. The sides therefore keep the length h.
        append_arc_row(m, -h * s, w + h * s, h * (1.0 - std::cos(theta)), theta, true);
        append_arc_row(m, 0, w, h, theta, true);
        return b < 0 ? mirror_mesh_vertically(m, h) : m;
    }
    if (style == "warpArcLower") {
        return arc_lower(b, theta, w, h);
    }
    if (style == "warpArcUpper") {
        // Mirroring also turns the bulge round: a positive bend pushes the lower edge down in
        // arc_lower and the upper edge up here.
        return mirror_mesh_vertically(arc_lower(b, theta, w, h), h);
    }
    if (style == "warpArch" || style == "warpBulge") {
        if (std::abs(b) < 1e-9) {
            return identity_warp_mesh(0, 0, w, h, 4, 2);
        }
        WarpMeshGrid m = empty_mesh(4);
        append_arc_row(m, 0, w, 0, theta, b > 0);
        append_arc_row(m, 0, w, h, theta, style == "warpArch" ? b > 0 : !(b > 0));
        return m;
    }
    if (style == "warpShellLower") {
        return shell_lower(b, theta, w, h);
    }
    if (style == "warpShellUpper") {
        return mirror_mesh_vertically(shell_lower(b, theta, w, h), h);
    }
    if (style == "warpFlag" || style == "warpFish" || style == "warpRise") {
        WarpMeshGrid m = empty_mesh(4);
        append_identity_row(m, w, 0);
        append_identity_row(m, w, h);
        if (style == "warpRise") {
            // The left two points of both rows move by d and the right two stay, so the text
            // climbs from left to right for a positive bend, y growing downward.
            py(m, 0, 0) += d;
            py(m, 0, 1) += d;
            py(m, 1, 0) += d;
            py(m, 1, 1) += d;
        } else {
            const double bottom = style == "warpFlag" ? 1.0 : -1.0;
            py(m, 0, 1) -= d;
            py(m, 0, 2) += d;
            py(m, 1, 1) -= bottom * d;
            py(m, 1, 2) += bottom * d;
        }
        return m;
    }
    if (style == "warpWave") {
        WarpMeshGrid m = empty_mesh(4);
        append_identity_row(m, w, 0);
        append_identity_row(m, w, h / 2.0);
        append_identity_row(m, w, h);
        py(m, 1, 1) += d;
        py(m, 1, 2) -= d;
        return m;
    }
    if (style == "warpTwist") {
        // The border stays fixed while the four inner points shift round the centre, clockwise for
        // a positive bend and the other way for a negative one.
        WarpMeshGrid m = identity_warp_mesh(0, 0, w, h, 4, 4);
        const double dx = w * std::abs(b) / 100.0;
        const double dy = h * std::abs(b) / 100.0;
        if (b > 0) {
            px(m, 1, 1) += dx;
            py(m, 1, 2) += dy;
            px(m, 2, 2) -= dx;
            py(m, 2, 1) -= dy;
        } else if (b < 0) {
            py(m, 1, 1) += dy;
            px(m, 1, 2) -= dx;
            py(m, 2, 2) -= dy;
            px(m, 2, 1) += dx;
        }
        return m;
    }
    if (style == "warpFisheye") {
        WarpMeshGrid m = identity_warp_mesh(0, 0, w, h, 4, 4);
        // Bend 50 gives t = 1 and puts the inner points exactly on the corners; bend 100 carries
        // them as far again beyond, and a negative bend draws them inward.
        const double t = b / 50.0;
        const auto pull = [&](std::int32_t r, std::int32_t k, double cx, double cy) {
            px(m, r, k) += (cx - px(m, r, k)) * t;
            py(m, r, k) += (cy - py(m, r, k)) * t;
        };
        pull(1, 1, 0, 0);
        pull(1, 2, w, 0);
        pull(2, 1, 0, h);
        pull(2, 2, w, h);
        return m;
    }
    // warpInflate and warpSqueeze: the sides move with the top and bottom, or against them.
    WarpMeshGrid m = identity_warp_mesh(0, 0, w, h, 3, 3);
    const double sides = style == "warpInflate" ? 1.0 : -1.0;
    // With h = 100 and bend 50 the middle of the top edge rises by 25 and that of the bottom edge
    // sinks by 25.
    py(m, 0, 1) -= h * b / 200.0;
    py(m, 2, 1) += h * b / 200.0;
    px(m, 1, 0) -= sides * w * b / 200.0;
    px(m, 1, 2) += sides * w * b / 200.0;
    return m;
}

// Scales the points of one row or column about the midpoint of its two ends.
template <typename Index>
void scale_line(WarpMeshGrid& mesh, std::int32_t count, Index index, double f) {
    // `index` turns a position along the line into an array index, which lets rows and columns
    // share this code. The midpoint is taken before the loop because the loop moves the ends too.
    const std::size_t first = index(0);
    const std::size_t last = index(count - 1);
    const double cx = (mesh.x[first] + mesh.x[last]) / 2.0;
    const double cy = (mesh.y[first] + mesh.y[last]) / 2.0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t at = index(i);
        mesh.x[at] = cx + (mesh.x[at] - cx) * f;
        mesh.y[at] = cy + (mesh.y[at] - cy) * f;
    }
}

}  // namespace

bool can_generate_style_warp_mesh(std::string_view style) noexcept {
    return std::find(kStyles.begin(), kStyles.end(), style) != kStyles.end();
}

std::optional<WarpMeshGrid> generate_style_warp_mesh(std::string_view style, double bend, bool vertical, double width,
                                                     double height) {
    // The negated comparisons also reject a width or height that is not a number.
    if (!(width > 0.0) || !(height > 0.0) || std::isnan(bend) || !can_generate_style_warp_mesh(style)) {
        return std::nullopt;
    }
    if (!vertical || style == "warpTwist") {
        return generate_horizontal_style_mesh(style, bend, width, height);
    }
    // Built across the box's diagonal: rows and columns exchanged, x and y too.
    WarpMeshGrid out = transpose_warp_mesh(generate_horizontal_style_mesh(style, bend, height, width));
    std::swap(out.x, out.y);
    return out;
}

void apply_warp_distortion(WarpMeshGrid& mesh, double horizontal_distortion, double vertical_distortion) {
    // The divisions by rows - 1 and columns - 1 below need at least two of both.
    if (!warp_mesh_is_valid(mesh)) {
        return;
    }
    const double v = std::isnan(vertical_distortion) ? 0.0 : std::clamp(vertical_distortion, -100.0, 100.0);
    if (v != 0.0) {
        for (std::int32_t r = 0; r < mesh.rows; ++r) {
            // The factor runs evenly from top to bottom: for v = 50 and three rows it is 0.5, 1
            // and 1.5. At v = 100 the top row shrinks to a point.
            const double f = (2.0 * r / (mesh.rows - 1) - 1.0) * v / 100.0 + 1.0;
            scale_line(mesh, mesh.columns, [&](std::int32_t k) { return static_cast<std::size_t>(r * mesh.columns + k); },
                       f);
        }
    }
    // Works on the points already moved by the row pass, so exchanging the two passes would give
    // another shape.
    const double a = std::isnan(horizontal_distortion) ? 0.0 : std::clamp(horizontal_distortion, -100.0, 100.0);
    if (a != 0.0) {
        for (std::int32_t k = 0; k < mesh.columns; ++k) {
            const double f = (2.0 * k / (mesh.columns - 1) - 1.0) * a / 100.0 + 1.0;
            scale_line(mesh, mesh.rows, [&](std::int32_t r) { return static_cast<std::size_t>(r * mesh.columns + k); },
                       f);
        }
    }
}

std::optional<WarpMeshGrid> generate_text_warp_mesh(const TextWarp& warp) {
    if (text_warp_is_identity(warp)) {
        return std::nullopt;
    }
    // An orientation other than "Vrtc" counts as horizontal. A box whose right or bottom does not
    // exceed its left or top yields no mesh.
    std::optional<WarpMeshGrid> mesh = generate_style_warp_mesh(warp.style, warp.bend, warp.orientation == "Vrtc",
                                                                warp.right - warp.left, warp.bottom - warp.top);
    if (!mesh) {
        return std::nullopt;
    }
    apply_warp_distortion(*mesh, warp.horizontal_distortion, warp.vertical_distortion);
    for (double& x : mesh->x) {
        x += warp.left;
    }
    for (double& y : mesh->y) {
        y += warp.top;
    }
    return mesh;
}

std::optional<WarpMeshGrid> generate_cylinder_wrap_warp_mesh(double amount, double width, double height) {
    if (!(width > 0.0) || !(height > 0.0) || std::isnan(amount)) {
        return std::nullopt;
    }
    const double t = amount < -100.0 ? -1.0 : std::min(amount, 100.0) / 100.0;
    // With amount 50 and width 300, f is 50; the middle of a row then sinks by three quarters of
    // that, 37.5.
    const double f = t * width / 3.0;
    WarpMeshGrid mesh = empty_mesh(4);
    for (int r = 0; r < 4; ++r) {
        const double y = r * height / 3.0;
        add(mesh, 0, y);
        add(mesh, 0, y + f);
        add(mesh, width, y + f);
        add(mesh, width, y);
        ++mesh.rows;
    }
    return mesh;
}

}  // namespace velmor
