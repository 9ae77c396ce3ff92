/*
 * Treats visibility as a bit mask, with bit n for component n: it toggles one bit, then chooses
 * the target that fits the components left visible.
 */
#include "ui/channels/channel_view_rules.h"

#include <bit>

namespace velmor {

ChannelViewChange toggle_channel_eye(ChannelView view, ChannelViewTarget target, std::uint8_t model,
                                     int index) noexcept {
    if (index < 0 || index >= channel_view_component_count(model)) {
        return {view, target};
    }
    const auto bit = static_cast<std::uint8_t>(1U << static_cast<unsigned>(index));
    const std::uint8_t full = channel_view_full_mask(model);
    std::uint8_t mask = 0;
    std::uint8_t flag = 0;
    // A full view of either model starts from the clicked model's full mask, so clicking ink 2
    // gives 0x0F & ~0x04 = 0x0B.
    if (channel_view_shows_everything(view)) {
        mask = full;
    } else if (view.model != model) {
        return {ChannelView{model, bit, 0}, ChannelViewTarget{false, model, static_cast<std::uint32_t>(index)}};
    } else {
        mask = view.visible;
        flag = view.flag;
    }
    if ((mask & bit) != 0) {
        if (mask == bit) {
            return {ChannelView{model, mask, flag}, target};
        }
        mask = static_cast<std::uint8_t>(mask & ~bit);
    } else {
        mask = static_cast<std::uint8_t>(mask | bit);
    }
    if (mask == full) {
        return composite_channel_view_change();
    }
    const auto lowest = static_cast<std::uint32_t>(std::countr_zero(mask));
    // The flag remembers that a lone component was reached from the composite target; showing a
    // second one in model 0 then restores that target below.
    if (std::popcount(mask) == 1) {
        return {ChannelView{model, mask, static_cast<std::uint8_t>(flag != 0 || target.composite ? 1 : 0)},
                ChannelViewTarget{false, model, lowest}};
    }
    if (model == 0 && flag != 0) {
        return {ChannelView{0, mask, 0}, ChannelViewTarget{}};
    }
    // A target whose component was just hidden moves to the lowest visible one: mask 0b110 gives
    // index 1.
    const bool keep = (model == 0 && target.composite) ||
                      (!target.composite && target.model == model && target.index < 4U &&
                       (mask & (1U << target.index)) != 0);
    return {ChannelView{model, mask, flag}, keep ? target : ChannelViewTarget{false, model, lowest}};
}

}  // namespace velmor
