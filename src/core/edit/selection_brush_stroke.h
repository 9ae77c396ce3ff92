#pragma once

// One stroke of the Selection Brush: a chain of capsules (a round, soft disc
// swept along each segment) painted as 8-bit coverage into a private plane.
// The stroke knows nothing of the selection; the canvas combines the painted
// coverage with it when the stroke ends.
//
// A stroke is a plain value used by one thread. The tip value table that
// `stamp` reads is shared by every stroke of the process and guarded by one
// mutex held only while the cache entry is looked up or replaced.

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/rect.h"

namespace velmor {

// One changed run of a row: columns [x_begin, x_end).
struct SelectionBrushSpan {
    std::int32_t y = 0;
    std::int32_t x_begin = 0;
    std::int32_t x_end = 0;

    friend constexpr bool operator==(const SelectionBrushSpan&, const SelectionBrushSpan&) noexcept = default;
};

// Coverage 0..1 of the selection brush at a squared distance from its centre.
[[nodiscard]] float selection_brush_coverage(double squared_distance, int size, int hardness) noexcept;

class SelectionBrushStroke {
public:
    // Negative canvas sides become 0; size to 1..1024, hardness and opacity to 0..100.
    SelectionBrushStroke(int canvas_width, int canvas_height, int size, int hardness, int opacity);

    // Paints the capsule from (x0, y0) to (x1, y1) and returns its bounding
    // rectangle clipped to the canvas, (0, 0, 0, 0) when that is empty.
    // Afterwards spans() and last_changed() describe exactly the pixels whose value rose.
    Rect stamp(double x0, double y0, double x1, double y1);
    // The same plane values by direct per-pixel evaluation (up to the last bit
    // of rounding); leaves no spans and no changed rectangle.
    Rect stamp_reference(double x0, double y0, double x1, double y1);

    // 0 outside the plane.
    [[nodiscard]] int coverage_at(int x, int y) const noexcept;
    // plane_rect().width bytes of row y from column plane_rect().x; empty outside the plane.
    [[nodiscard]] std::span<const std::uint8_t> plane_row(int y) const noexcept;
    // stroke_bounds() of the plane, row-major.
    [[nodiscard]] std::vector<std::uint8_t> painted_coverage() const;

    [[nodiscard]] int canvas_width() const noexcept { return canvas_width_; }
    [[nodiscard]] int canvas_height() const noexcept { return canvas_height_; }
    [[nodiscard]] int size() const noexcept { return size_; }
    [[nodiscard]] int hardness() const noexcept { return hardness_; }
    [[nodiscard]] int opacity() const noexcept { return opacity_; }
    [[nodiscard]] Rect plane_rect() const noexcept { return plane_rect_; }
    // Union of the clipped boxes of every stamp, those that changed nothing included.
    [[nodiscard]] Rect stroke_bounds() const noexcept { return stroke_bounds_; }
    // The pixels the last `stamp` raised; (0, 0, 0, 0) when none.
    [[nodiscard]] Rect last_changed() const noexcept { return last_changed_; }
    // One run per changed row of the last `stamp`, rows increasing.
    [[nodiscard]] const std::vector<SelectionBrushSpan>& spans() const noexcept { return spans_; }

private:
    void grow_plane(const Rect& rect);

    int canvas_width_ = 0;
    int canvas_height_ = 0;
    int size_ = 1;
    int hardness_ = 100;
    int opacity_ = 100;
    Rect plane_rect_{};
    Rect stroke_bounds_{};
    Rect last_changed_{};
    std::vector<SelectionBrushSpan> spans_;
    bool has_last_point_ = false;
    double last_x_ = 0.0;
    double last_y_ = 0.0;
    std::vector<std::uint8_t> plane_;
};

}  // namespace velmor
