#pragma once

// SVG path data ("d" attribute text) as a vector path of cubic segments:
// quadratic curves and elliptical arcs are converted on the way. Pure and
// safe on any thread.

#include "core/vector/vector_path.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmor::svg {

// Throws std::runtime_error with a sentence for the user for malformed data;
// nothing partial is returned. Empty data gives a path without subpaths.
[[nodiscard]] VectorPath parse_svg_path_data(std::string_view text);

namespace detail {

// One executed command, for placing markers.
struct PathSegment {
    std::int32_t kind = 0;  // 0 move, 1 drawn segment, 2 closepath
    double x = 0;           // where the command leaves the current point
    double y = 0;
    double start_dx = 0;  // tangent at the start, not normalised
    double start_dy = 0;
    double end_dx = 0;  // tangent at the end, not normalised
    double end_dy = 0;
};

// As parse_svg_path_data; appends one record per command to `segments` when not null.
[[nodiscard]] VectorPath parse_path_data(std::string_view text, std::vector<PathSegment>* segments);

// An elliptical arc from the subpath's last anchor to (x, y), as cubic
// pieces of at most a quarter turn; nothing for a subpath without anchors.
void append_arc(PathSubpath& subpath, double rx, double ry, double rotation_degrees, bool large_arc, bool sweep,
                double x, double y);

}  // namespace detail
}  // namespace velmor::svg
