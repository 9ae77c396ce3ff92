#pragma once

// The outline of a stroke along a polyline, as a bag of small closed loops
// (one rectangle per segment, one wedge per join, one or two pieces per cap)
// that all run the same way round, so that the non-zero rule of the edge
// scanner merges them into their union; and the cutting of a polyline into
// dashes before it is outlined.
//
// Coordinates are doubles in canvas pixels (x right, y down); loops become
// fixed-point edges of the fill rasteriser (1/256 pixel), with every
// coordinate limited like all grid coordinates. Pure functions; nothing
// throws apart from allocation failure.

#include <cstddef>
#include <span>
#include <vector>

#include "core/vector/fill_rasterizer.h"
#include "core/vector/vector_content.h"

namespace velmor::raster_detail {

// One polyline to stroke. A closed run includes the segment from its last
// point back to its first and has no caps. `direction` is a unit vector along
// the path where a dash ended, or (0, 0); it orients the caps of a run whose
// segments all have zero length (a dot made by a zero-length dash).
struct StrokeRun {
    std::vector<DPoint> points;
    bool closed = false;
    DPoint direction{};
};

// A box of interest in canvas pixels: outline pieces wholly outside it are
// dropped. A null keep box keeps everything.
struct OutlineKeep {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
};

// The most dashes one polyline is cut into; a longer dashed stroke is drawn
// up to its last whole dash within this count and stops there.
inline constexpr std::size_t max_dash_count = 262'144;

// Cuts the polyline into dash runs. `pattern` alternates dash, gap, ... in
// pixels (entries below zero count as zero, positive ones below 1/256 are
// raised to 1/256); the pen toggles at every boundary. An empty pattern, a
// non-finite entry or a period that is not positive and finite gives the
// polyline back as one run. Fewer than two points give nothing.
[[nodiscard]] std::vector<StrokeRun> apply_dashes(std::span<const DPoint> points, bool closed,
                                                  std::span<const double> pattern, double offset);

// Appends the outline pieces of one run (body, joins, caps). Nothing for a
// half width that is not positive or a run of fewer than two points.
// `cap_radius` below the half width draws two caps per end, centred halfway
// out on each side. The origin (whole pixels) is subtracted from every point.
void append_run_outline(const StrokeRun& run, double half_width, double cap_radius, VectorStrokeCap cap,
                        VectorStrokeJoin join, double miter_limit, int origin_x, int origin_y,
                        std::vector<Edge>& edges, const OutlineKeep* keep);

// A fan of triangles covering the circular sector from unit vector `from` to
// unit vector `to` around `center` (at most 64 triangles). Callers pass depth 0.
void append_arc_fan(DPoint center, DPoint from, DPoint to, double radius, int origin_x, int origin_y,
                    std::vector<Edge>& edges, int depth, const OutlineKeep* keep);

// One closed loop as edges, walked so that its shoelace sum is zero or less.
void append_outline_loop(std::span<const DPoint> loop, int origin_x, int origin_y, std::vector<Edge>& edges,
                         const OutlineKeep* keep);

}  // namespace velmor::raster_detail
