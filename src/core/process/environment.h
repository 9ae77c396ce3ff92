#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmor {

// The program's own way to read its "VELMOR_" variables. A variable defined
// with any value, even empty or "0", counts as set.
[[nodiscard]] std::optional<std::string> environment_variable(const char* name);
[[nodiscard]] bool environment_variable_is_set(const char* name) noexcept;

enum class HdrDisplayOverride : std::uint8_t {
    automatic = 0,
    force_off = 1,
    force_on = 2,
};

// Inputs of the HDR display decision; which platform facts fill the flags is
// up to the platform layer, the rules of decide_hdr_display bind them all.
struct HdrDisplayContext {
    bool automatic_allowed = false;
    HdrDisplayOverride override = HdrDisplayOverride::automatic;
    bool required_a = false;
    bool required_b = false;
    bool automatic_condition_a = false;
    bool automatic_condition_b = false;
    double headroom = 1.0;
    bool automatic_veto_a = false;
    bool automatic_veto_b = false;
};

struct HdrDisplayDecision {
    bool enabled = false;
    std::uint8_t reason = 0;
};

// level × 80 / 1000: the platform reports SDR white with 1000 standing for 80 nits.
[[nodiscard]] double sdr_white_nits_from_display_config(std::uint32_t level) noexcept;
[[nodiscard]] double headroom_from_nits(bool hdr_active, std::optional<double> peak_nits,
                                        std::optional<double> sdr_white_nits) noexcept;
[[nodiscard]] double headroom_from_ratio(double ratio) noexcept;
[[nodiscard]] HdrDisplayOverride hdr_display_override_from_value(
    const std::optional<std::string>& value) noexcept;
// Reads "VELMOR_HDR_DISPLAY".
[[nodiscard]] HdrDisplayOverride hdr_display_override_from_environment();
[[nodiscard]] HdrDisplayDecision decide_hdr_display(const HdrDisplayContext& context) noexcept;

}  // namespace velmor
