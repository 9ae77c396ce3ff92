#pragma once

// A layered document as an animation, decided by layer names: which layers
// are frames, which are drawn in every frame (named "all"), what the layer
// stack of a frame looks like, and the delay token ("0.25s") that may end a
// layer name. Layer lists are bottom first, as everywhere in the core.
// Stateless; every function may run on any thread at once.

#include "core/model/layer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::animation {

// One frame. The pointers borrow from the caller's layer tree and are valid
// while that tree is unchanged.
struct AnimationFrameRef {
    const Layer* layer = nullptr;
    // Groups with a shared name that enclose the frame layer, outermost first.
    std::vector<const Layer*> shared_groups;
};

// True for a name that is "all" in any case, with surrounding spaces or tabs
// and optionally a delay token after a space or tab ("All 2s").
[[nodiscard]] bool is_shared_layer_name(std::string_view name) noexcept;

// The frames of a layer list, top-most first; hidden layers only with
// `include_hidden`. Shared groups are searched for frames in their place.
[[nodiscard]] std::vector<AnimationFrameRef> animation_frames(const std::vector<Layer>& layers,
                                                              bool include_hidden);

// The layer stack of one frame: the frame layer made visible with its clipped
// layers, inside its shared groups (made visible), plus every visible shared
// layer. Copies share pixel storage with the originals.
[[nodiscard]] std::vector<Layer> animation_frame_stack(const std::vector<Layer>& layers,
                                                       const AnimationFrameRef& frame);
// One stack holding all the given frames, each at its own place.
[[nodiscard]] std::vector<Layer> animation_frame_stack(const std::vector<Layer>& layers,
                                                       std::span<const AnimationFrameRef> frames);

// The delay of a name ending with a token such as "1.5s", in milliseconds,
// at most 16777215; none when the name has no well-formed token.
[[nodiscard]] std::optional<std::uint32_t> parse_layer_name_delay_ms(std::string_view name) noexcept;

// The token for a delay: 1500 gives "1.5s", 2000 "2s", 50 "0.05s". Reads back
// to the same number.
[[nodiscard]] std::string format_delay_seconds_token(std::uint32_t milliseconds);

}  // namespace velmor::animation
