#pragma once

// Homographies: nine doubles row by row mapping (x, y) to
// ((h0·x + h1·y + h2)/w, (h3·x + h4·y + h5)/w), w = h6·x + h7·y + h8.
// Pure functions.

#include <array>
#include <optional>
#include <utility>

namespace velmor {

using Homography = std::array<double, 9>;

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
