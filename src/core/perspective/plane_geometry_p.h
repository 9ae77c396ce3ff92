#pragma once

// The square-to-quad coefficients shared by the camera, the plane geometry
// and the joined planes.

#include <optional>

#include "core/perspective/plane_geometry.h"

namespace velmor::detail {

struct UnitSquareCoefficients {
    double a = 0.0;
    double b = 0.0;
    double d = 0.0;
    double e = 0.0;
    double g = 0.0;
    double h = 0.0;
};

// Of the corners minus `origin`; none when the denominator is zero or not finite.
[[nodiscard]] std::optional<UnitSquareCoefficients> unit_square_coefficients(const PlaneQuad& quad,
                                                                             PlanePoint origin) noexcept;

}  // namespace velmor::detail
