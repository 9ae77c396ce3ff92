/*
 * Reads environment variables and applies the rules that switch HDR display on or off. A
 * variable's text becomes an override, and luminance figures become a headroom that falls back to
 * 1.0, meaning no room above SDR white. Both are inputs of the final decision, which checks its
 * rules in a fixed order. Nothing here keeps state between calls.
 */
#include "core/process/environment.h"

#include <cmath>
#include <cstdlib>

namespace velmor {

std::optional<std::string> environment_variable(const char* name) {
    if (name == nullptr) {
        return std::nullopt;
    }
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied because a later change to the environment may invalidate the pointer from getenv.
    return std::string(value);
}

bool environment_variable_is_set(const char* name) noexcept {
    return name != nullptr && std::getenv(name) != nullptr;
}

// The cast comes first, so a large level cannot overflow 32 bits; 2500 gives 200 nits.
double sdr_white_nits_from_display_config(std::uint32_t level) noexcept {
    return static_cast<double>(level) * 80.0 / 1000.0;
}

namespace {

bool usable_level(const std::optional<double>& value) {
    return value.has_value() && std::isfinite(*value) && *value > 0.0;
}

}  // namespace

double headroom_from_nits(bool hdr_active, std::optional<double> peak_nits,
                          std::optional<double> sdr_white_nits) noexcept {
    if (!hdr_active || !usable_level(peak_nits) || !usable_level(sdr_white_nits)) {
        return 1.0;
    }
    // Both values are finite and above zero here: 1000 over 200 gives 5.0, while 150 over 200 is
    // raised to 1.0.
    const double ratio = *peak_nits / *sdr_white_nits;
    return ratio < 1.0 ? 1.0 : ratio;
}

double headroom_from_ratio(double ratio) noexcept {
    return (std::isfinite(ratio) && ratio > 1.0) ? ratio : 1.0;
}

// Only the exact texts "0" and "1" force a choice; an empty value or "true" stays automatic.
HdrDisplayOverride hdr_display_override_from_value(const std::optional<std::string>& value) noexcept {
    if (!value) {
        return HdrDisplayOverride::automatic;
    }
    if (*value == "0") {
        return HdrDisplayOverride::force_off;
    }
    if (*value == "1") {
        return HdrDisplayOverride::force_on;
    }
    return HdrDisplayOverride::automatic;
}

HdrDisplayOverride hdr_display_override_from_environment() {
    return hdr_display_override_from_value(environment_variable("VELMOR_HDR_DISPLAY"));
}

// The first matching rule wins and its number is the reason. force_on skips the vetoes and the
// headroom test, but not the two required flags.
HdrDisplayDecision decide_hdr_display(const HdrDisplayContext& context) noexcept {
    if (context.override == HdrDisplayOverride::force_off) {
        return {false, 0};
    }
    if (!context.required_a) {
        return {false, 1};
    }
    if (!context.required_b) {
        return {false, 2};
    }
    if (context.override == HdrDisplayOverride::force_on) {
        return {true, 3};
    }
    if (!context.automatic_allowed) {
        return {false, 4};
    }
    if (context.automatic_veto_a) {
        return {false, 5};
    }
    if (context.automatic_veto_b) {
        return {false, 6};
    }
    // "not 1.0 or less" also keeps a NaN headroom off.
    if (context.automatic_condition_a && context.automatic_condition_b && context.headroom > 1.0) {
        return {true, 8};
    }
    return {false, 7};
}

}  // namespace velmor
