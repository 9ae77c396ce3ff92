#pragma once

// The camera raw develop settings: plain values, compared member by member.

#include "formats/raw/raw_white_balance.h"

namespace velmor::raw {

enum class RenderingProfile : int { neutral = 0, natural = 1 };
enum class WhiteBalanceMode : int { as_shot = 0, automatic = 1, custom = 2 };
enum class HighlightRecovery : int { clip = 0, unclip = 1, blend = 2, rebuild = 3 };
enum class DemosaicMethod : int { linear = 0, vng = 1, ppg = 2, ahd = 3, dcb = 4, dht = 5, aahd = 6 };
enum class NoiseReductionMode : int { automatic = 0, manual = 1, off = 2 };
enum class FbddLevel : int { off = 0, light = 1, full = 2 };

struct DevelopParams {
    int processing_version = 3;  // 1, 2 or 3
    RenderingProfile profile = RenderingProfile::natural;
    WhiteBalanceMode white_balance_mode = WhiteBalanceMode::as_shot;
    WhiteBalance white_balance{5500.0, 0.0};  // used by `custom`
    double exposure = 0.0;                    // stops, −2..3
    HighlightRecovery highlight_recovery = HighlightRecovery::clip;
    bool auto_brighten = false;
    double brightness = 1.0;  // factor, 0.25..4
    // Percent, −100..100 each.
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
    double saturation = 0.0;
    double vibrance = 0.0;
    DemosaicMethod demosaic = DemosaicMethod::ahd;
    NoiseReductionMode noise_reduction = NoiseReductionMode::automatic;
    int wavelet_denoise = 0;  // 0..1000, used by `manual`
    FbddLevel fbdd = FbddLevel::off;  // used by `manual`
    int color_denoise_passes = 0;     // 0..4, used by `manual`
    bool half_size = false;
};

// Every member in declaration order; doubles by value, so NaN differs from
// everything, itself included.
[[nodiscard]] bool operator==(const DevelopParams& a, const DevelopParams& b) noexcept;

// Doubles that are not finite take their defaults, then every number is
// clamped to its range (processing version to 1..3); version 1 forces the
// neutral profile and no colour denoise passes. Enumerations and flags are
// copied as they are.
[[nodiscard]] DevelopParams normalize_develop_params(DevelopParams params) noexcept;

}  // namespace velmor::raw
