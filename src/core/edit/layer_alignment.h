#pragma once

// The edges layers are aligned to and the ways they are distributed, with
// the script tokens that name them, and the whole-pixel moves that line a
// list of rectangles up or spread them evenly.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/rect.h"

namespace velmor {

enum class AlignEdge : std::uint32_t { left = 0, hcenter = 1, right = 2, top = 3, vcenter = 4, bottom = 5 };

enum class DistributeMode : std::uint32_t {
    left = 0,
    hcenter = 1,
    right = 2,
    top = 3,
    vcenter = 4,
    bottom = 5,
    hspacing = 6,
    vspacing = 7,
};

// Left, horizontal centres and right line layers up along the x axis.
[[nodiscard]] constexpr bool align_edge_is_horizontal(AlignEdge edge) noexcept {
    return edge == AlignEdge::left || edge == AlignEdge::hcenter || edge == AlignEdge::right;
}

// Left, horizontal centres, right and horizontal spacing move along x.
[[nodiscard]] constexpr bool distribute_mode_is_horizontal(DistributeMode mode) noexcept {
    return mode == DistributeMode::left || mode == DistributeMode::hcenter || mode == DistributeMode::right ||
           mode == DistributeMode::hspacing;
}

// The move of one rectangle in whole pixels.
struct AlignmentOffset {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    friend bool operator==(const AlignmentOffset&, const AlignmentOffset&) = default;
};

// The token of a value; a value outside the enumeration gives "left".
[[nodiscard]] std::string_view align_edge_id(AlignEdge edge) noexcept;
[[nodiscard]] std::string_view distribute_mode_id(DistributeMode mode) noexcept;

// "left", "hcenter", "right", "top", "vcenter", "bottom", compared exactly.
[[nodiscard]] std::optional<AlignEdge> align_edge_from_id(std::string_view id) noexcept;
// The align tokens and "hspacing", "vspacing", compared exactly.
[[nodiscard]] std::optional<DistributeMode> distribute_mode_from_id(std::string_view id) noexcept;

// One offset per rectangle, in order: each non-empty rectangle's edge or
// centre onto the reference's; an empty reference moves nothing.
[[nodiscard]] std::vector<AlignmentOffset> compute_align_deltas(const std::vector<Rect>& rects, const Rect& reference,
                                                                AlignEdge edge);
// One offset per rectangle, in order: with three or more non-empty ones the
// outermost stay and the inner ones get evenly spaced key lines or gaps.
[[nodiscard]] std::vector<AlignmentOffset> compute_distribute_deltas(const std::vector<Rect>& rects,
                                                                     DistributeMode mode);

}  // namespace velmor
