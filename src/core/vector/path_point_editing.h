#pragma once

// Point-level edits of the path tools: breaking subpaths at anchors, joining
// two end points, closing open subpaths, merging a run of anchors into one
// and deleting segments. Each takes a path and point or segment references
// and answers with the whole edited copy, the shape groups whose geometry
// changed (so that their live shapes can be judged again) and the points to
// select afterwards; or with nothing when the edit does not apply, which is
// also how a command tells whether it is available. The input is never
// changed and invalid references never reach outside the path. Pure
// functions; safe on any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/vector/vector_path.h"

namespace velmor {

// (subpath index, anchor index). A segment reference names its start anchor:
// segment i runs from anchor i to anchor (i + 1) mod n, the closing segment
// n − 1 existing on closed subpaths only.
using PathPointRef = std::pair<std::int32_t, std::int32_t>;
using PathPointSet = std::set<PathPointRef>;

struct PathPointEditResult {
    VectorPath path;
    std::vector<std::int32_t> changed_groups;  // each once, in the order touched
    PathPointSet selection;                    // into `path`
};

// Cuts subpaths at the points: a closed subpath broken at k anchors becomes k
// open ones running from break to break, an open one broken at k interior
// anchors becomes k + 1. The cut ends lose their outward handles and are
// selected. Ends of open subpaths and one-anchor subpaths cannot be broken.
[[nodiscard]] std::optional<PathPointEditResult> break_path_at_points(const VectorPath& path,
                                                                      const PathPointSet& points);

// Joins two end anchors of open subpaths (the two ends of one subpath close
// it). They become one anchor when `merge` is set or they coincide (within
// 0.01); otherwise a straight segment joins them.
[[nodiscard]] std::optional<PathPointEditResult> join_path_end_points(const VectorPath& path, PathPointRef a,
                                                                      PathPointRef b, bool merge);

// Closes the open subpaths (of three anchors or more) the points lie on; ends
// that coincide on a subpath of four anchors or more become one anchor.
[[nodiscard]] std::optional<PathPointEditResult> close_open_subpaths(const VectorPath& path,
                                                                     const PathPointSet& points);

// Two end points of open subpaths are welded; otherwise the points must be one
// contiguous run of one subpath (wrapping on a closed one), not all of it, and
// become one anchor at their centroid keeping the run's outer handles.
[[nodiscard]] std::optional<PathPointEditResult> merge_path_points(const VectorPath& path,
                                                                   const PathPointSet& points);

// The segments both of whose ends are among the points.
[[nodiscard]] PathPointSet path_segments_between_points(const VectorPath& path, const PathPointSet& points);

// Removes the segments; what is left of each subpath becomes open runs, a run
// of one anchor disappearing. The selection of the result is empty.
[[nodiscard]] std::optional<PathPointEditResult> delete_path_segments(const VectorPath& path,
                                                                      const PathPointSet& segments);

}  // namespace velmor
