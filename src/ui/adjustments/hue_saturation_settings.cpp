#include "ui/adjustments/hue_saturation_settings.h"

#include <algorithm>

namespace velmor::ui {

HueSaturationAdjustment to_hue_saturation_adjustment(const HueSaturationSettings& settings) noexcept {
    HueSaturationAdjustment adjustment;
    adjustment.hue_shift = std::clamp(settings.hue_shift, -180, 180);
    adjustment.saturation_delta = std::clamp(settings.saturation_delta, -100, 100);
    adjustment.lightness_delta = std::clamp(settings.lightness_delta, -100, 100);
    adjustment.colorize = settings.colorize;
    adjustment.colorize_hue =
        settings.colorize_hue >= 0 && settings.colorize_hue <= 359 ? settings.colorize_hue : 0;
    adjustment.colorize_saturation = std::clamp(settings.colorize_saturation, 0, 100);
    adjustment.colorize_lightness = std::clamp(settings.colorize_lightness, -100, 100);
    adjustment.bands = settings.bands;
    return adjustment;
}

}  // namespace velmor::ui
