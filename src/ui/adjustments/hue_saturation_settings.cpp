/*
 * Converts between the dialog's settings and the engine's adjustment record, bringing the plain
 * numbers into range in both directions. Amounts stop at their limits, while the colorize hue
 * wraps because it is an angle. The six bands cross unchanged in both directions, without any
 * clamping here.
 */
#include "ui/adjustments/hue_saturation_settings.h"

#include <algorithm>

namespace velmor::ui {

namespace {

// −5 is 355: a negative hue turns the other way round the wheel.
std::int32_t wrapped_hue(std::int32_t hue) noexcept {
    // The remainder keeps the sign of the hue, so −725 leaves −5 and needs one more turn to become
    // 355, while 360 becomes 0.
    const std::int32_t rest = hue % 360;
    return rest < 0 ? rest + 360 : rest;
}

}  // namespace

HueSaturationAdjustment to_hue_saturation_adjustment(const HueSaturationSettings& settings) noexcept {
    HueSaturationAdjustment adjustment;
    adjustment.hue_shift = std::clamp(settings.hue_shift, -180, 180);
    adjustment.saturation_delta = std::clamp(settings.saturation_delta, -100, 100);
    adjustment.lightness_delta = std::clamp(settings.lightness_delta, -100, 100);
    adjustment.colorize = settings.colorize;
    adjustment.colorize_hue = wrapped_hue(settings.colorize_hue);
    adjustment.colorize_saturation = std::clamp(settings.colorize_saturation, 0, 100);
    adjustment.colorize_lightness = std::clamp(settings.colorize_lightness, -100, 100);
    adjustment.bands = settings.bands;
    return adjustment;
}

HueSaturationSettings to_hue_saturation_settings(const HueSaturationAdjustment& adjustment) noexcept {
    HueSaturationSettings settings;
    settings.hue_shift = std::clamp(adjustment.hue_shift, -180, 180);
    settings.saturation_delta = std::clamp(adjustment.saturation_delta, -100, 100);
    settings.lightness_delta = std::clamp(adjustment.lightness_delta, -100, 100);
    settings.colorize = adjustment.colorize;
    settings.colorize_hue = wrapped_hue(adjustment.colorize_hue);
    settings.colorize_saturation = std::clamp(adjustment.colorize_saturation, 0, 100);
    settings.colorize_lightness = std::clamp(adjustment.colorize_lightness, -100, 100);
    settings.bands = adjustment.bands;
    // The engine record has no edited range, so a round trip through it loses the selected band.
    settings.edit_range = 0;
    return settings;
}

}  // namespace velmor::ui
