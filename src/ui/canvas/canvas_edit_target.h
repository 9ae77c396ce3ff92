#pragma once

// Where canvas edits go and how the canvas shows what they go to: the edit
// target, the display of an edited mask or channel, the colour components
// the canvas shows, and what a Move-tool click picks.

#include <cstdint>

namespace velmor {

// Which colour components the canvas shows: three bytes passed by value.
// `visible` has bit 0 for the first component (red or cyan); the composite
// has every bit of the model set (7 for RGB, 15 for CMYK). `flag` belongs to
// the Channels panel; the canvas only keeps and compares it.
struct ChannelView {
    std::uint8_t model = 0;  // 0 RGB components, 1 CMYK plates
    std::uint8_t visible = 0x07;
    std::uint8_t flag = 0;

    [[nodiscard]] static constexpr ChannelView composite_rgb() noexcept { return ChannelView{0, 0x07, 0}; }

    friend constexpr bool operator==(const ChannelView&, const ChannelView&) noexcept = default;
};

// One entry of the Channels panel: the composite, or one component of a model.
struct ChannelViewTarget {
    bool composite = true;
    std::uint8_t model = 0;  // 0 RGB, 1 CMYK
    std::uint32_t index = 0;  // the component, from 0

    friend constexpr bool operator==(const ChannelViewTarget&, const ChannelViewTarget&) noexcept = default;
};

}  // namespace velmor

namespace velmor::ui {

enum class LayerEditTarget : std::int32_t {
    Content = 0,
    LayerMask = 1,
    DocumentChannel = 2,
    RedComponent = 3,  // the component targets are read-only previews
    GreenComponent = 4,
    BlueComponent = 5,
    SmartFilterMask = 6,
    VectorMask = 7,
    CyanPlate = 8,
    MagentaPlate = 9,
    YellowPlate = 10,
    BlackPlate = 11,
};

// Red, Green, Blue and the four CMYK plates.
[[nodiscard]] constexpr bool is_component_edit_target(LayerEditTarget target) noexcept {
    const auto value = static_cast<std::int32_t>(target);
    return (value >= 3 && value <= 5) || (value >= 8 && value <= 11);
}

enum class MaskDisplayMode : std::int32_t {
    MaskHidden = 0,     // edits go to the mask, the canvas shows the composite
    MaskOverlay = 1,    // the mask or channel tints the composite
    MaskGrayscale = 2,  // the mask, channel or component alone, in gray
};

enum class MoveAutoSelectTarget : std::uint8_t {
    Layer = 0,
    Group = 1,
};

}  // namespace velmor::ui

#include <QString>

namespace velmor::ui {

// The settings tokens "layer" and "group"; only exactly "group" reads as Group.
[[nodiscard]] QString move_auto_select_target_token(MoveAutoSelectTarget target);
[[nodiscard]] MoveAutoSelectTarget move_auto_select_target_from_token(const QString& token) noexcept;

}  // namespace velmor::ui
