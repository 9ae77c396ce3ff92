#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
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

// Where the program's own CMYK profile is looked for, in this order:
// ghostscript's free CMYK profile (default_cmyk.icc) where Debian's package
// libgs-common installs it, then where other systems keep the same file.
[[nodiscard]] std::span<const std::filesystem::path> bundled_cmyk_profile_candidates();

// The first candidate that holds a usable CMYK profile: its bytes and path.
// When none does, no bytes and a sentence saying why.
struct CmykProfileSource {
    std::vector<std::uint8_t> bytes;
    std::filesystem::path path;
    QString problem;
};
[[nodiscard]] CmykProfileSource find_cmyk_profile(std::span<const std::filesystem::path> candidates);

// The program's own CMYK profile, read once from the first candidate that
// holds one; empty when unavailable. Safe from any thread.
[[nodiscard]] const std::vector<std::uint8_t>& bundled_cmyk_profile();
// Why bundled_cmyk_profile() is empty; empty when it loaded.
[[nodiscard]] const QString& bundled_cmyk_profile_problem();

// Never null: the chosen profile, else the built-in one, else the formula
// space. Only builds the space; installing it is the caller's step.
[[nodiscard]] std::shared_ptr<const CmykWorkingSpace> cmyk_working_space_for(const CmykWorkingSettings& settings);

// Installs the working space of the stored settings process-wide, as the
// main window does at start-up. When that space has no profile although the
// settings did not ask for formulas, says why on standard error, once per
// process.
void install_stored_cmyk_working_space();

// The soft proof with gamut marking of the installed working space, built at
// most once per space; null when none can be built for it.
[[nodiscard]] std::shared_ptr<const CmykProofTransform> cmyk_gamut_check();

}  // namespace velmor::ui
