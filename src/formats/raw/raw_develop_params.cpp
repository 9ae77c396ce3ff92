/*
 * Brings develop settings into their permitted ranges and tests two sets for exact equality. The
 * comparison does no normalizing itself, so settings that normalize to the same values can still
 * compare unequal beforehand.
 */
#include "formats/raw/raw_develop_params.h"

#include <algorithm>
#include <cmath>

namespace velmor::raw {
namespace {

double normalized(double value, double fallback, double low, double high) noexcept {
    // The finite test has to come first, because std::clamp hands NaN straight through. An
    // infinity takes the fallback too, not the nearer limit: an infinite exposure becomes 0, not
    // 3.
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

}  // namespace

bool operator==(const DevelopParams& a, const DevelopParams& b) noexcept {
    // Written out by hand, so a member added to the struct has to be added here as well, or a
    // change to it goes unnoticed.
    return a.processing_version == b.processing_version && a.profile == b.profile &&
           a.white_balance_mode == b.white_balance_mode && a.white_balance.temperature == b.white_balance.temperature &&
           a.white_balance.tint == b.white_balance.tint && a.exposure == b.exposure &&
           a.highlight_recovery == b.highlight_recovery && a.auto_brighten == b.auto_brighten &&
           a.brightness == b.brightness && a.contrast == b.contrast && a.highlights == b.highlights &&
           a.shadows == b.shadows && a.saturation == b.saturation && a.vibrance == b.vibrance &&
           a.demosaic == b.demosaic && a.noise_reduction == b.noise_reduction &&
           a.wavelet_denoise == b.wavelet_denoise && a.fbdd == b.fbdd &&
           a.color_denoise_passes == b.color_denoise_passes && a.half_size == b.half_size;
}

DevelopParams normalize_develop_params(DevelopParams params) noexcept {
    params.processing_version = std::clamp(params.processing_version, 1, 3);
    params.white_balance.temperature = normalized(params.white_balance.temperature, 5500.0, 2000.0, 25000.0);
    params.white_balance.tint = normalized(params.white_balance.tint, 0.0, -150.0, 150.0);
    params.exposure = normalized(params.exposure, 0.0, -2.0, 3.0);
    params.brightness = normalized(params.brightness, 1.0, 0.25, 4.0);
    params.contrast = normalized(params.contrast, 0.0, -100.0, 100.0);
    params.highlights = normalized(params.highlights, 0.0, -100.0, 100.0);
    params.shadows = normalized(params.shadows, 0.0, -100.0, 100.0);
    params.saturation = normalized(params.saturation, 0.0, -100.0, 100.0);
    params.vibrance = normalized(params.vibrance, 0.0, -100.0, 100.0);
    params.wavelet_denoise = std::clamp(params.wavelet_denoise, 0, 1000);
    params.color_denoise_passes = std::clamp(params.color_denoise_passes, 0, 4);
    // Has to follow the version clamp: a version of 0 or −5 has become 1 by now and gets the same
    // restrictions. It also overrides the pass count clamped just above.
    if (params.processing_version == 1) {
        params.profile = RenderingProfile::neutral;
        params.color_denoise_passes = 0;
    }
    return params;
}

}  // namespace velmor::raw
