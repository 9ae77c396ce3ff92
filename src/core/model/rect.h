#pragma once

namespace velmor {

// An integer rectangle, empty when width or height is not positive. The
// arithmetic is exact for every rectangle whose edges fit in an int; sums
// beyond the int range saturate at its limits instead of wrapping.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] constexpr bool empty() const noexcept { return width <= 0 || height <= 0; }

    // Left and top edges inside, right and bottom edges outside.
    [[nodiscard]] constexpr bool contains(int px, int py) const noexcept {
        return px >= x && py >= y && static_cast<long long>(px) < static_cast<long long>(x) + width &&
               static_cast<long long>(py) < static_cast<long long>(y) + height;
    }

    [[nodiscard]] static constexpr Rect from_size(int w, int h) noexcept { return {0, 0, w, h}; }

    friend constexpr bool operator==(const Rect&, const Rect&) noexcept = default;
};

// The same area with non-negative width and height.
[[nodiscard]] Rect normalized_rect(Rect r) noexcept;

// Both normalized first. A disjoint pair gives an empty rectangle at
// {max of the lefts, max of the tops}.
[[nodiscard]] Rect intersect_rect(Rect a, Rect b) noexcept;

// Both normalized first; an empty operand yields the other one unchanged.
[[nodiscard]] Rect unite_rect(Rect a, Rect b) noexcept;

}  // namespace velmor
