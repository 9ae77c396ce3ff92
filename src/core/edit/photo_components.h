#pragma once

// The pieces behind photo detection on a scan: a byte mask (1 photo, 0 bed)
// cleaned with square box passes, split into four-connected components kept
// as row runs, merged where their boxes overlap strongly, and each
// component's convex hull, least-area rectangle and perspective
// quadrilateral, in analysis pixels. Pure functions, any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::photo_detection {

struct RowSpan {
    std::int32_t y = 0;
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;  // inclusive
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

struct Component {
    std::int64_t area = 0;
    std::int32_t min_x = 2147483647;
    std::int32_t min_y = 2147483647;
    std::int32_t max_x = -1;  // inclusive
    std::int32_t max_y = -1;
    std::vector<RowSpan> spans;
};

// One square box pass of side 2·radius + 1 in place; the window is cut at the
// image edges, so the edge itself neither grows nor erodes anything.
void binary_box_pass(std::vector<std::uint8_t>& mask, int width, int height, int radius, bool dilate);
// Open by 1, close by max(width, height) / 512, open by half that.
void open_close_open(std::vector<std::uint8_t>& mask, int width, int height);
// Four-connected components numbered in the raster order of their first pixel.
[[nodiscard]] std::vector<Component> label_components(const std::vector<std::uint8_t>& mask, int width, int height);
// Components whose boxes overlap by more than 0.3 of their union, or cover
// more than 0.8 of the smaller box, become one, until nothing more joins.
void merge_overlapping_components(std::vector<Component>& components);

struct Point64 {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const Point64&, const Point64&) = default;
};

struct MinAreaRect {
    std::array<double, 2> u{1.0, 0.0};
    std::array<double, 2> v{0.0, 1.0};
    std::array<double, 2> center{0.0, 0.0};
    double width = 0.0;
    double height = 0.0;
    double angle = 0.0;  // degrees, in [-45, 45)
};

using Quad = std::array<double, 8>;

// The convex hull of the component's pixel squares, clockwise as shown,
// starting at the smallest corner, without collinear points.
[[nodiscard]] std::vector<Point64> component_hull(const Component& component);
[[nodiscard]] MinAreaRect min_area_rect(const std::vector<Point64>& hull);
// Corners o − a − b, o + a − b, o + a + b, o − a + b of the rectangle.
[[nodiscard]] Quad rect_corners(const MinAreaRect& rect);
// Lines fitted to the hull edges on each side of the rectangle, met at four
// corners; none when the result is not a plausible print outline.
[[nodiscard]] std::optional<Quad> fit_perspective_quad(const std::vector<Point64>& hull, const MinAreaRect& rect);
[[nodiscard]] bool quad_is_convex(const Quad& quad);
[[nodiscard]] double quad_area(const Quad& quad);
[[nodiscard]] double hull_area(const std::vector<Point64>& hull);

}  // namespace velmor::photo_detection
