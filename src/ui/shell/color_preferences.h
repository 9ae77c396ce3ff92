#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/color/cmyk_working_space.h"

// The user's colour-management choices in the preference store, and the CMYK
// working space and gamut check they lead to. Every accessor opens its own
// settings object, so they may be called from any thread.
namespace velmor::ui {

struct CmykWorkingSettings {
    // Empty: found automatically; "formula": plain formulas; else a file path.
    QString profile;
    RenderingIntent intent = RenderingIntent::relative_colorimetric;
    bool black_point_compensation = true;
};

enum class RgbProfileOpenChoice { ConvertToSrgb = 0, KeepProfile = 1, Ask = 2 };

[[nodiscard]] CmykWorkingSettings stored_cmyk_working_settings();
void set_stored_cmyk_working_settings(const CmykWorkingSettings& settings);

[[nodiscard]] RgbProfileOpenChoice stored_rgb_profile_open_choice();
// Ask also leaves the conversion flag on.
void set_stored_rgb_profile_open_choice(RgbProfileOpenChoice choice);
// The conversion flag alone; the ask flag is not consulted.
[[nodiscard]] bool stored_convert_rgb_profiles_on_open();

// The CMYK profile built into the program, read once; empty when unavailable.
[[nodiscard]] const std::vector<std::uint8_t>& bundled_cmyk_profile();

// Never null: the chosen profile, else the built-in one, else the formula
// space. Only builds the space; installing it is the caller's step.
[[nodiscard]] std::shared_ptr<const CmykWorkingSpace> cmyk_working_space_for(const CmykWorkingSettings& settings);

// The soft proof with gamut marking of the installed working space, built at
// most once per space; null when none can be built for it.
[[nodiscard]] std::shared_ptr<const CmykProofTransform> cmyk_gamut_check();

}  // namespace velmor::ui
