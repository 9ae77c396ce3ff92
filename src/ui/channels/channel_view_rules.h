#pragma once

// The rule by which the Channels panel's eyes change which colour components
// the canvas shows and which component becomes the read-only preview. Pure.

#include <cstdint>

#include "ui/canvas/canvas_edit_target.h"

namespace velmor {

struct ChannelViewChange {
    ChannelView view;
    ChannelViewTarget target;
};

// 3 components for the colour model 0, 4 for the ink model 1.
[[nodiscard]] constexpr int channel_view_component_count(std::uint8_t model) noexcept { return model == 1 ? 4 : 3; }
[[nodiscard]] constexpr std::uint8_t channel_view_full_mask(std::uint8_t model) noexcept {
    return model == 1 ? 0x0F : 0x07;
}
// Every component of the view's own model is shown.
[[nodiscard]] constexpr bool channel_view_shows_everything(const ChannelView& view) noexcept {
    return view.visible == channel_view_full_mask(view.model);
}
// The composite view with the composite target.
[[nodiscard]] constexpr ChannelViewChange composite_channel_view_change() noexcept {
    return {ChannelView::composite_rgb(), ChannelViewTarget{}};
}

// The change a click on the eye of component `index` of `model` makes to
// `view` while `target` is previewed: the last visible component stays, a
// click in the other family shows that component alone, all visible is the
// composite. An index outside the model changes nothing.
[[nodiscard]] ChannelViewChange toggle_channel_eye(ChannelView view, ChannelViewTarget target, std::uint8_t model,
                                                   int index) noexcept;

}  // namespace velmor
