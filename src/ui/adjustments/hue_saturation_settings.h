#pragma once

// The Hue/Saturation dialog's record: the engine record's fields plus the
// range being edited, and the conversion to the engine record.

#include <array>
#include <cstdint>

#include "core/adjust/adjustment_settings.h"

namespace velmor::ui {

struct HueSaturationSettings {
    std::int32_t hue_shift = 0;
    std::int32_t saturation_delta = 0;
    std::int32_t lightness_delta = 0;
    bool colorize = false;
    std::int32_t colorize_hue = 0;
    std::int32_t colorize_saturation = 25;
    std::int32_t colorize_lightness = 0;
    std::array<HueSaturationBand, 6> bands = default_hue_saturation_bands();
    std::int32_t edit_range = 0;  // 0 the master values, 1..6 a band
};

// Each field clamped to the engine's range: the hue shift to −180..180, the
// saturation and lightness changes to −100..100, the colorize saturation to
// 0..100; the colorize hue is taken modulo 360 into 0..359. Never fails.
[[nodiscard]] HueSaturationAdjustment to_hue_saturation_adjustment(const HueSaturationSettings& settings) noexcept;
// The same clamping the other way, editing the Master values.
[[nodiscard]] HueSaturationSettings to_hue_saturation_settings(const HueSaturationAdjustment& adjustment) noexcept;

}  // namespace velmor::ui
