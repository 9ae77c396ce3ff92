#pragma once

// The framework's fuzzy comparison, per coordinate: what tells a pan or a
// rotation that moved from one that only gathered rounding.

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace velmor::ui {

[[nodiscard]] inline bool fuzzy_equal(double a, double b) noexcept {
    if (a == 0.0 || b == 0.0) {
        return std::abs(a - b) <= 1e-12;
    }
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

[[nodiscard]] inline bool fuzzy_equal(QPointF a, QPointF b) noexcept {
    return fuzzy_equal(a.x(), b.x()) && fuzzy_equal(a.y(), b.y());
}

}  // namespace velmor::ui
