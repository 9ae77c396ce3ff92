#pragma once

// The edges layers are aligned to and the ways they are distributed, with
// the script tokens that name them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmor {

enum class AlignEdge : std::uint8_t { left = 0, hcenter = 1, right = 2, top = 3, vcenter = 4, bottom = 5 };

enum class DistributeMode : std::uint8_t {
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

// "left", "hcenter", "right", "top", "vcenter", "bottom", compared exactly.
[[nodiscard]] std::optional<AlignEdge> align_edge_from_id(std::string_view id) noexcept;
// The align tokens and "hspacing", "vspacing", compared exactly.
[[nodiscard]] std::optional<DistributeMode> distribute_mode_from_id(std::string_view id) noexcept;

}  // namespace velmor
