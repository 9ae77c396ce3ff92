#pragma once

// The CMYK ICC profiles installed on this computer: the system profile folder
// and the user's own, searched recursively.

#include <filesystem>
#include <string>
#include <vector>

namespace velmor {

struct InstalledCmykProfile {
    std::filesystem::path path;
    std::string description;  // UTF-8, may be empty
};

// "/usr/share/color/icc", then "~/.local/share/icc" and "~/.color/icc"; each
// folder's files sorted by path. Only files that load as a CMYK working space.
[[nodiscard]] std::vector<InstalledCmykProfile> installed_cmyk_profiles();
// The same over the given folders, in their order; missing folders add nothing.
[[nodiscard]] std::vector<InstalledCmykProfile> cmyk_profiles_in(const std::vector<std::filesystem::path>& folders);

}  // namespace velmor
