#pragma once

// Components of a path: all subpaths sharing a shape group number, the unit
// the shape commands select, copy, paste, merge and split. Extracting and
// removing components, appending another path's components under fresh
// numbers, merging selected components into one traced outline, splitting a
// component into one per separate outline, and making a pasted component
// that only cut paint. Overlaps are judged on a 1/256-unit integer grid, so
// the tests are exact. Pure functions; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/vector/vector_path.h"

namespace velmor {

struct MergeComponentsResult {
    VectorPath path;
    std::int32_t group = 0;  // of the merged component
    std::uint64_t subpath_count = 0;
    std::vector<std::int32_t> removed_groups;
    std::vector<std::int32_t> selected_groups;  // `group` when it kept any subpath
    // Groups, numbered as before the merge, whose points stayed as they were
    // because they overlap no other selected component.
    std::vector<std::int32_t> kept_groups;
};

struct SplitComponentsResult {
    VectorPath path;
    std::vector<std::int32_t> split_groups;  // the groups that fell apart, in path order
    std::vector<std::pair<std::int32_t, std::int32_t>> new_groups;  // (old, new) per further piece
    std::vector<std::int32_t> selected_groups;  // every piece of every split group
};

// A component with more subpaths than this is not split: its containment
// matrix would pass 64 MiB.
inline constexpr std::size_t kMaxSplitSubpaths = 23'170;

// Copies of the subpaths of the groups, in path order, with the path's fill rules.
[[nodiscard]] VectorPath path_components(const VectorPath& path, std::span<const std::int32_t> groups);
[[nodiscard]] VectorPath path_without_components(const VectorPath& path, std::span<const std::int32_t> groups);

// Appends copies of the source's subpaths with groups renumbered from the
// target's next group, in order of first appearance; the map from source to
// new numbers.
std::map<std::int32_t, std::int32_t> append_path_components(VectorPath& target, const VectorPath& source);

// The selected components as one: those that overlap (touch or contain one
// another) are traced from what they paint and fitted within `tolerance`,
// those that overlap nothing keep their points; all take the first selected
// group and its first subpath's operation. None when nothing is selected.
[[nodiscard]] std::optional<MergeComponentsResult> merge_path_components(const VectorPath& path,
                                                                         std::span<const std::int32_t> groups,
                                                                         double tolerance);

// Each selected component (intersecting ones aside) as one component per
// separate outline, holes staying with the outline around them. None when
// nothing fell apart.
[[nodiscard]] std::optional<SplitComponentsResult> split_path_components(const VectorPath& path,
                                                                         std::span<const std::int32_t> groups);

// A first component that only subtracts is made to unite.
void make_first_component_paint(VectorPath& path);

}  // namespace velmor
