#pragma once

// Homographies: nine doubles row by row mapping (x, y) to
// ((m0·x + m1·y + m2)/w, (m3·x + m4·y + m5)/w), w = m6·x + m7·y + m8.
// Pure value arithmetic: nothing allocates, nothing throws.

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace velmor {

// A point of the image or of a plane (u, v) alike.
struct PlanePoint {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const PlanePoint&, const PlanePoint&) = default;
};

struct Homography {
    std::array<double, 9> m{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

    [[nodiscard]] double operator[](std::size_t i) const noexcept { return m[i]; }
    [[nodiscard]] double& operator[](std::size_t i) noexcept { return m[i]; }

    // The denominator m6·x + m7·y + m8.
    [[nodiscard]] double w(PlanePoint p) const noexcept { return m[6] * p.x + m[7] * p.y + m[8]; }
    // None at or behind the horizon: the transforms of the perspective planes
    // keep everything in front of the camera at positive w.
    [[nodiscard]] std::optional<PlanePoint> map(PlanePoint p) const noexcept;
    // None when the determinant is zero or not finite.
    [[nodiscard]] std::optional<Homography> inverse() const noexcept;
    // ∂x′/∂x, ∂x′/∂y, ∂y′/∂x, ∂y′/∂y; all zero where w is exactly 0.
    [[nodiscard]] std::array<double, 4> jacobian(PlanePoint p) const noexcept;

    friend bool operator==(const Homography&, const Homography&) = default;
};

// a·b: b applies first.
[[nodiscard]] Homography operator*(const Homography& a, const Homography& b) noexcept;
[[nodiscard]] Homography homography_scale_translate(double sx, double sy, double tx, double ty) noexcept;
// (0, 0), (1, 0), (1, 1), (0, 1) to corners 0 to 3.
[[nodiscard]] std::optional<Homography> homography_from_unit_square(const std::array<PlanePoint, 4>& quad) noexcept;

// The map taking the rectangle's corners (x0, y0), (x1, y0), (x1, y1),
// (x0, y1) to the quad's corners 0, 1, 2 and 3 (x, y pairs); none when the
// rectangle is thinner than 1e-12 or the projective denominator vanishes.
[[nodiscard]] std::optional<Homography> homography_from_rect_to_quad(double x0, double y0, double x1, double y1,
                                                                     const std::array<double, 8>& quad) noexcept;
// The mapped point; a denominator below 1e-12 in magnitude counts as 1e-12
// with its sign (positive for 0).
[[nodiscard]] std::pair<double, double> apply_homography(const Homography& h, double x, double y) noexcept;
// None when the determinant's magnitude is below 1e-12.
[[nodiscard]] std::optional<Homography> invert_homography(const Homography& h) noexcept;
// The map applying `first`, then `second`.
[[nodiscard]] Homography compose_homography(const Homography& second, const Homography& first) noexcept;

}  // namespace velmor
