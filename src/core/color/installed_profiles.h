#pragma once

// The ICC profiles installed on this computer: CMYK ones for the working
// space, RGB ones for Convert to Profile, and the automatic CMYK profile file.
//
// The folders are /usr/share/color/icc, /usr/local/share/color/icc,
// ~/.local/share/color/icc and ~/.color/icc in that order, or the folders a
// colon-separated "VELMOR_ICC_PROFILE_DIRS" names instead. Each walk stops
// after 4096 entries per folder, descends at most three levels and follows
// no links to folders, so a link loop or a huge tree cannot stall a list.
// Descriptions are remembered per (path, colour space) while a file keeps
// its size and write time. Nothing here throws for missing folders or bad
// files.

#include <filesystem>
#include <string>
#include <vector>

namespace velmor {

struct InstalledProfile {
    std::filesystem::path path;
    std::string description;  // UTF-8; the file's stem when the profile names nothing
};

// The profile folders in search order (see above); missing ones included.
[[nodiscard]] std::vector<std::filesystem::path> system_profile_folders();

// The first 128 bytes say 'acsp' and 'CMYK'.
[[nodiscard]] bool file_is_cmyk_profile(const std::filesystem::path& path);
// The first 128 bytes say 'acsp', 'RGB ' and a display, input, output or
// colour-space device class.
[[nodiscard]] bool file_is_rgb_profile(const std::filesystem::path& path);

// Profiles that open as CMYK (RGB), sorted by description bytes, then path.
[[nodiscard]] std::vector<InstalledProfile> installed_cmyk_profiles();
[[nodiscard]] std::vector<InstalledProfile> installed_rgb_profiles();

// "USWebCoatedSWOP.icc" in the first profile folder where its header says
// CMYK; empty when there is none.
[[nodiscard]] std::filesystem::path automatic_cmyk_profile_path();

}  // namespace velmor
