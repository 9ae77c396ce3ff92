#pragma once

// The parameters of a live shape: a rectangle, rounded rectangle, ellipse,
// line or polygon (star) that stays editable by its parameters after it
// became path geometry. A shape layer's content keeps these records beside
// its path; `group` names the shape group of the subpaths a record produced.
// Coordinates are document pixels, y downwards; stored angles are radians
// from +x towards +y. A plain value: copying copies both byte lists.

#include <array>
#include <cstdint>
#include <vector>

namespace velmor {

enum class LiveShapeKind : std::uint8_t {
    none = 0,
    rectangle = 1,
    rounded_rectangle = 2,
    line = 3,
    ellipse = 4,
    custom = 5,  // an origin not modelled here, kept for writing back
    polygon = 6,
};

// Points are (x, y); corners run top-left, top-right, bottom-right,
// bottom-left. The defaults are those every new record starts from.
struct LiveShapeParams {
    LiveShapeKind kind = LiveShapeKind::none;
    double resolution = 72.0;  // pixels per inch, for the PSD block only
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    std::array<double, 4> corner_radii{};  // negative values count as 0
    std::array<std::array<double, 2>, 4> box_corners{};
    // xx, xy, yx, yy, tx, ty; kept for the PSD block, ignored by generation.
    std::array<double, 6> transform{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    std::array<double, 2> line_start{};
    std::array<double, 2> line_end{};
    double line_weight = 1.0;
    bool arrow_start = false;
    bool arrow_end = false;
    double arrow_width = 0.0;   // full width, pixels
    double arrow_length = 0.0;  // tip to base, pixels
    std::int32_t arrow_concavity = 0;  // percent of the length, used within -50..50
    bool arrow_width_in_pixels = true;
    bool arrow_length_in_pixels = true;
    std::int32_t polygon_sides = 5;  // used within 3..100
    std::int32_t star_inset = 0;     // 0 plain polygon; used within 0..99
    double polygon_angle = 0.0;      // of the first outer vertex, radians
    double corner_radius = 0.0;
    double inner_radius = 0.0;
    std::int32_t left_curve = 0;   // percent, -200..200, sides arriving at an outer vertex
    std::int32_t right_curve = 0;  // percent, -200..200, sides leaving an outer vertex
    std::vector<std::uint8_t> source_record;  // the PSD polygon record read, for exact write-back
    std::int32_t group = 0;
    // For `custom`: the raw origin descriptor. A record holding one is never
    // regenerated, rotated or matched against the path.
    std::vector<std::uint8_t> origin_descriptor;

    // Every field exactly, doubles by value (a NaN never compares equal),
    // byte lists by content.
    friend bool operator==(const LiveShapeParams&, const LiveShapeParams&) = default;
};

}  // namespace velmor
