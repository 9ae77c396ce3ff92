#pragma once

// The geometry of all vector content: subpaths of anchor points in document
// pixels (x to the right, y downwards), each anchor with an incoming and an
// outgoing control point. Plain copyable, comparable values; every function
// here is pure and may run on any thread on distinct values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// How a shape group combines with the coverage of the groups before it.
enum class PathCombineOp : std::uint8_t {
    exclude = 0,
    unite = 1,
    subtract = 2,
    intersect = 3,
};

// An anchor without handles has both control points equal to the anchor; a
// smooth anchor has linked handles.
struct PathAnchor {
    double x = 0.0;
    double y = 0.0;
    double in_x = 0.0;
    double in_y = 0.0;
    double out_x = 0.0;
    double out_y = 0.0;
    bool smooth = false;

    // Doubles by value, so a NaN coordinate never compares equal.
    friend bool operator==(const PathAnchor&, const PathAnchor&) = default;
};

// Consecutive subpaths with the same `shape_group` form one shape group,
// combined by the `operation` of its first subpath.
struct PathSubpath {
    std::vector<PathAnchor> anchors;
    bool closed = true;
    PathCombineOp operation = PathCombineOp::unite;
    std::int32_t shape_group = 0;

    friend bool operator==(const PathSubpath&, const PathSubpath&) = default;
};

struct VectorPathBounds {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;

    friend bool operator==(const VectorPathBounds&, const VectorPathBounds&) = default;
};

struct VectorPath {
    std::vector<PathSubpath> subpaths;
    // The PSD path fill rule and initial fill rule records, carried so that a
    // path read from a file writes back the same records; 0 for new paths.
    std::uint16_t path_fill_rule = 0;
    std::uint16_t initial_fill_rule = 0;

    // True when no subpath holds an anchor (also with only empty subpaths).
    [[nodiscard]] bool empty() const noexcept;

    // The box of every anchor and both its control points; none without anchors.
    [[nodiscard]] std::optional<VectorPathBounds> bounds() const noexcept;

    // One more than the largest shape group, at least 0 (0 without subpaths);
    // saturates at the largest 32-bit value instead of overflowing.
    [[nodiscard]] std::int32_t next_shape_group() const noexcept;

    friend bool operator==(const VectorPath&, const VectorPath&) = default;
};

// The text form: "v1 <path fill rule> <initial fill rule> <subpath count>",
// then per subpath "\nS <closed 0|1> <operation> <shape group> <anchor count>"
// and per anchor "\nA <smooth 0|1> x y in_x in_y out_x out_y", the doubles as
// "%.17g" with "." whatever the locale; no trailing line feed. A path with
// finite coordinates reads back equal; non-finite ones are written as the C
// library prints them and are refused by the parser.
[[nodiscard]] std::string serialize_vector_path(const VectorPath& path);

// Reads the text form; a NUL byte ends the text. Nothing on any malformed
// text (including any non-finite coordinate, or a count the text's length
// cannot hold); never throws for bad input and never returns a partial path.
[[nodiscard]] std::optional<VectorPath> parse_vector_path(std::string_view text);

// A coordinate as the 8.24 fraction of the extent (width for x, height for y)
// that PSD path records hold: round(value * 2^24 / extent), halves away from
// zero, clamped to the 32-bit range; 0 when the extent is not positive or the
// value is not a number.
[[nodiscard]] std::int32_t path_coordinate_to_fixed(double value, std::int32_t extent) noexcept;
// fixed * 2^-24 * extent.
[[nodiscard]] double path_coordinate_from_fixed(std::int32_t fixed, std::int32_t extent) noexcept;

// Maps every anchor point and both control points independently:
// x' = m0 x + m2 y + m4, y' = m1 x + m3 y + m5. Everything else is kept.
void transform_vector_path(VectorPath& path, const std::array<double, 6>& m) noexcept;

// Row-order 3 x 3 matrix h; each point gets its own w = h6 x + h7 y + h8 and
// stays where it is when |w| < 1e-12. The curves are not re-fitted.
void transform_vector_path_projective(VectorPath& path, const std::array<double, 9>& h) noexcept;

// Moves every anchor and both its control points by (dx, dy).
void translate_vector_path(VectorPath& path, double dx, double dy) noexcept;

}  // namespace velmor
