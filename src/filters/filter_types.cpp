/*
 * Gives filter categories their display text and joins rectangles in 64-bit arithmetic, so that an
 * oversized union is reported instead of wrapping.
 */
#include "filters/filter_types.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace velmor {

std::string_view filter_category_text(FilterCategory category) noexcept {
    switch (category) {
    case FilterCategory::Adjustments: return "Adjustments";
    case FilterCategory::PhotoLooks: return "Photo Looks";
    case FilterCategory::Blur: return "Blur";
    case FilterCategory::Sharpen: return "Sharpen";
    case FilterCategory::Distort: return "Distort";
    case FilterCategory::Noise: return "Noise";
    case FilterCategory::Pixelate: return "Pixelate";
    case FilterCategory::Stylize: return "Stylize";
    case FilterCategory::Render: return "Render";
    case FilterCategory::Artistic: return "Artistic";
    }
    // Reached by values outside the enumeration, such as the 0 that a default
    // FilterCatalogMetadata holds.
    return "Other";
}

Rect checked_union_bounds(Rect a, Rect b, const char* message) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    const std::int64_t right = std::max<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom = std::max<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    const std::int64_t left = std::min(a.x, b.x);
    const std::int64_t top = std::min(a.y, b.y);
    // The left and top edges are the smaller of two ints and need no check. Edges that fit can
    // still lie too far apart: from -2000000000 to 2000000010 is a width of 4000000010, which
    // throws.
    if (right > INT_MAX || bottom > INT_MAX || right - left > INT_MAX || bottom - top > INT_MAX) {
        throw std::overflow_error(message);
    }
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

}  // namespace velmor
