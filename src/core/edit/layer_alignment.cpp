#include "core/edit/layer_alignment.h"

#include <array>

namespace velmor {

namespace {

constexpr std::array<std::string_view, 8> kTokens{"left", "hcenter", "right", "top",
                                                   "vcenter", "bottom", "hspacing", "vspacing"};

std::optional<std::size_t> token_index(std::string_view id, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (kTokens[i] == id) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<AlignEdge> align_edge_from_id(std::string_view id) noexcept {
    const std::optional<std::size_t> index = token_index(id, 6);
    return index ? std::optional<AlignEdge>(static_cast<AlignEdge>(*index)) : std::nullopt;
}

std::optional<DistributeMode> distribute_mode_from_id(std::string_view id) noexcept {
    const std::optional<std::size_t> index = token_index(id, kTokens.size());
    return index ? std::optional<DistributeMode>(static_cast<DistributeMode>(*index)) : std::nullopt;
}

}  // namespace velmor
