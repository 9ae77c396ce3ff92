/*
 * Builds, composes, inverts and applies 3 × 3 projective maps stored row by row, with points
 * treated as column vectors (x, y, 1). The rectangle-to-quad builder normalises the rectangle to
 * the unit square and composes that with a square-to-quad map. Two styles of mapping and inversion
 * exist side by side, and they differ in which degenerate inputs they refuse, so they are not
 * interchangeable.
 */
#include "core/vector/homography.h"

#include <cmath>

namespace velmor {

// Maps only points with a clearly positive denominator. With m[6] = -0.01, m[7] = 0 and m[8] = 1,
// x = 50 divides by 0.5, while x = 100 gives 0 and no result.
std::optional<PlanePoint> Homography::map(PlanePoint p) const noexcept {
    const double wx = m[6] * p.x;
    const double wy = m[7] * p.y;
    const double den = wx + wy + m[8];
    const double scale = std::fabs(wx) + std::fabs(wy) + std::fabs(m[8]);
    // The limit is relative to the size of the terms, so multiplying the whole matrix by a
    // positive factor does not move it. The negated comparisons also reject NaN.
    if (!(scale > 0.0) || !(den > scale * 1e-12)) {
        return std::nullopt;
    }
    return PlanePoint{(m[0] * p.x + m[1] * p.y + m[2]) / den, (m[3] * p.x + m[4] * p.y + m[5]) / den};
}

// Divides the adjugate by the determinant, refusing only a zero or non-finite one. A scale of 1e-7
// on both axes has determinant 1e-14 and is inverted here, whereas invert_homography returns
// nothing for it.
std::optional<Homography> Homography::inverse() const noexcept {
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (!std::isfinite(det) || det == 0.0) {
        return std::nullopt;
    }
    return Homography{{c00 / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
                       c01 / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                       c02 / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det}};
}

// The quotient rule applied to the mapped point (xp, yp). The order is dx'/dx, dx'/dy, dy'/dx,
// dy'/dy, and a zero denominator yields all zeros.
std::array<double, 4> Homography::jacobian(PlanePoint p) const noexcept {
    const double den = w(p);
    if (den == 0.0) {
        return {0.0, 0.0, 0.0, 0.0};
    }
    const double xp = (m[0] * p.x + m[1] * p.y + m[2]) / den;
    const double yp = (m[3] * p.x + m[4] * p.y + m[5]) / den;
    return {(m[0] - xp * m[6]) / den, (m[1] - xp * m[7]) / den, (m[3] - yp * m[6]) / den,
            (m[4] - yp * m[7]) / den};
}

// As with matrices, a * b applies b first and then a.
Homography operator*(const Homography& a, const Homography& b) noexcept { return compose_homography(a, b); }

Homography homography_scale_translate(double sx, double sy, double tx, double ty) noexcept {
    return Homography{{sx, 0.0, tx, 0.0, sy, ty, 0.0, 0.0, 1.0}};
}

// Sends (0, 0), (1, 0), (1, 1), (0, 1) to q[0] to q[3]. `den` is zero when q[1], q[2] and q[3] lie
// on one line. For a parallelogram sx and sy are 0, so g and h vanish and the map is affine.
std::optional<Homography> homography_from_unit_square(const std::array<PlanePoint, 4>& q) noexcept {
    const double dx1 = q[1].x - q[2].x;
    const double dy1 = q[1].y - q[2].y;
    const double dx2 = q[3].x - q[2].x;
    const double dy2 = q[3].y - q[2].y;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (!std::isfinite(den) || den == 0.0) {
        return std::nullopt;
    }
    const double sx = q[0].x - q[1].x + q[2].x - q[3].x;
    const double sy = q[0].y - q[1].y + q[2].y - q[3].y;
    const double g = (sx * dy2 - sy * dx2) / den;
    const double h = (dx1 * sy - dy1 * sx) / den;
    return Homography{{q[1].x - q[0].x + g * q[1].x, q[3].x - q[0].x + h * q[3].x, q[0].x,
                       q[1].y - q[0].y + g * q[1].y, q[3].y - q[0].y + h * q[3].y, q[0].y, g, h, 1.0}};
}

// The matrix product second · first, accumulated in a separate result. Swapping the arguments
// generally gives a different map.
Homography compose_homography(const Homography& second, const Homography& first) noexcept {
    Homography out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += second[static_cast<std::size_t>(r * 3 + k)] * first[static_cast<std::size_t>(k * 3 + c)];
            }
            out[static_cast<std::size_t>(r * 3 + c)] = sum;
        }
    }
    return out;
}

std::optional<Homography> homography_from_rect_to_quad(double x0, double y0, double x1, double y1,
                                                       const std::array<double, 8>& q) noexcept {
    const double w = x1 - x0;
    const double h = y1 - y0;
    // A negative width or height is accepted and mirrors the map; a near-zero or NaN one is
    // refused.
    if (!(std::fabs(w) >= 1e-12) || !(std::fabs(h) >= 1e-12)) {
        return std::nullopt;
    }
    // The unit square's corners (0, 0), (1, 0), (1, 1), (0, 1) to the quad.
    const double sx = q[0] - q[2] + q[4] - q[6];
    const double sy = q[1] - q[3] + q[5] - q[7];
    double g = 0.0;
    double k = 0.0;
    // A parallelogram has both sums zero and keeps g = k = 0. Otherwise, the quad (0, 0), (2, 0),
    // (1, 1), (0, 1) has sx = -1, sy = 0 and det = -1, giving g = 0 and k = 1. Corner (1, 1) then
    // maps to (2 / 2, 2 / 2) = (1, 1).
    if (sx != 0.0 || sy != 0.0) {
        const double dx1 = q[2] - q[4];
        const double dx2 = q[6] - q[4];
        const double dy1 = q[3] - q[5];
        const double dy2 = q[7] - q[5];
        const double det = dx1 * dy2 - dx2 * dy1;
        if (!(std::fabs(det) >= 1e-12)) {
            return std::nullopt;
        }
        g = (sx * dy2 - dx2 * sy) / det;
        k = (dx1 * sy - sx * dy1) / det;
    }
    const Homography square = {{q[2] - q[0] + g * q[2], q[6] - q[0] + k * q[6], q[0],
                                q[3] - q[1] + g * q[3], q[7] - q[1] + k * q[7], q[1],
                                g,                      k,                      1.0}};
    const Homography to_unit = {{1.0 / w, 0.0, -x0 / w, 0.0, 1.0 / h, -y0 / h, 0.0, 0.0, 1.0}};
    // The rectangle is taken to the unit square first, so `to_unit` must be the second argument.
    Homography out = compose_homography(square, to_unit);
    for (const double v : out.m) {
        if (!std::isfinite(v)) {
            return std::nullopt;
        }
    }
    return out;
}

// Always returns a pair, unlike Homography::map: negative denominators are divided through, and
// those near zero become ±1e-12 with their sign kept, which yields very large coordinates instead
// of a division by zero.
std::pair<double, double> apply_homography(const Homography& h, double x, double y) noexcept {
    double w = h[6] * x + h[7] * y + h[8];
    if (std::fabs(w) < 1e-12) {
        w = w < 0.0 ? -1e-12 : 1e-12;
    }
    return {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
}

std::optional<Homography> invert_homography(const Homography& a) noexcept {
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    // This limit is absolute, so it depends on the scale of the matrix: multiplying every entry by
    // 1e-5 multiplies the determinant by 1e-15.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        return std::nullopt;
    }
    const double k = 1.0 / det;
    return Homography{{c00 * k,
                      (a[2] * a[7] - a[1] * a[8]) * k,
                      (a[1] * a[5] - a[2] * a[4]) * k,
                      c01 * k,
                      (a[0] * a[8] - a[2] * a[6]) * k,
                      (a[2] * a[3] - a[0] * a[5]) * k,
                      c02 * k,
                      (a[1] * a[6] - a[0] * a[7]) * k,
                      (a[0] * a[4] - a[1] * a[3]) * k}};
}

}  // namespace velmor
