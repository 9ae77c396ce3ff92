#pragma once

// Simplifying a path: every subpath is flattened and refitted through the
// curve fitter, and the refit is kept only where it needs fewer anchors. The
// Simplify Path dialog and scripts report the anchor counts before and
// after. Pure functions; safe on any thread.

#include <cstdint>
#include <vector>

#include "core/vector/vector_path.h"

namespace velmor {

struct PathSimplifyOptions {
    double tolerance = 1.0;        // path units; below 0.1 (or not a number) counts as 0.1
    double corner_angle = 60.0;    // degrees; sharper bends stay corners
    bool snap_curves_to_lines = false;  // nearly straight segments become lines
};

struct PathSimplifyResult {
    VectorPath path;
    std::uint64_t anchors_before = 0;
    std::uint64_t anchors_after = 0;
    // The shape groups whose subpaths were replaced, each once, in order of
    // the first replacement.
    std::vector<std::int32_t> changed_groups;
};

// The anchors of all subpaths together.
[[nodiscard]] std::uint64_t vector_path_anchor_count(const VectorPath& path) noexcept;

// Open subpaths of fewer than 2 anchors, closed ones of fewer than 3 and
// subpaths with a coordinate the rasteriser would limit (not finite, or
// beyond its range) are left as they are; so is every subpath whose refit
// does not need fewer anchors. A replaced subpath keeps its closed flag,
// operation and shape group. Never fails.
[[nodiscard]] PathSimplifyResult simplify_vector_path(const VectorPath& path, const PathSimplifyOptions& options);

}  // namespace velmor
