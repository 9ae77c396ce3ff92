#pragma once

// Keeping a shape layer's live-shape records in step with its path, and
// finding live shapes in plain paths. A record is kept only while the
// subpaths of its shape group are exactly what it generates, possibly moved;
// the path tools, the Properties panel and the canvas call these after they
// move or edit a path, and the PSD and GIMP readers use the recognisers so
// that rectangles, ellipses and polygons drawn elsewhere become live again.
//
// Coordinates are document pixels, y downwards; degrees turn clockwise on
// screen. Pure functions; safe on any thread.

#include <cstdint>
#include <optional>
#include <span>

#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"

namespace velmor {

// The record turned about (x, y). Boxes (rectangle, rounded rectangle,
// ellipse) turn by quarter turns only, their radii following their corners;
// polygons by quarter turns, or by any angle when regular; lines by any
// angle. None for every other case and for a record with an origin descriptor.
[[nodiscard]] std::optional<LiveShapeParams> rotate_live_shape_params(const LiveShapeParams& params, double x,
                                                                      double y, double degrees);

// The first record of `group` (without an origin descriptor), moved by the
// offset at which the group's subpaths are exactly its geometry (within 0.01);
// none when they are not.
[[nodiscard]] std::optional<LiveShapeParams> resolve_live_shape_group(const VectorPath& path,
                                                                      std::span<const LiveShapeParams> records,
                                                                      std::int32_t group);

// After an edit that touched the subpaths of the `edited` groups: the records
// of edited groups that still match, moved, are kept (updated when they
// moved); those that no longer match are dropped. Groups not edited are not
// judged.
void keep_or_drop_live_shapes_after_path_edit(VectorShapeContent& content, std::span<const std::int32_t> edited);

// Replaces the subpaths of the record's group by what it generates, at the
// place of the group's first subpath and with its operation. False, with the
// path unchanged, when nothing is generated or the group has no subpath.
bool replace_live_shape_group(VectorPath& path, const LiveShapeParams& params);

// A polygon record whose group is one closed subpath equal, within the
// record's tolerance, to the one subpath it generates.
[[nodiscard]] bool live_polygon_matches_group(const VectorPath& path, const LiveShapeParams& params);

// A regular (possibly stretched) polygon or star, sharp or with rounded
// corners, that generates the path's only subpath: its vertices listed from
// a vertex, clockwise on screen. Axis-parallel rectangles are left to
// recognize_live_box_shape.
[[nodiscard]] std::optional<LiveShapeParams> recognize_live_polygon(const VectorPath& path);

// A rectangle or ellipse whose 4 anchors are the path's only subpath; with
// `any_start`, starting at any corner and running either way.
[[nodiscard]] std::optional<LiveShapeParams> recognize_live_box_shape(const VectorPath& path, bool any_start);

}  // namespace velmor
