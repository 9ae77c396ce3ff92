#pragma once

// Classifies a classic Photoshop plug-in file by its extension and its first
// bytes and reads its PiPL. This build runs no plug-in, so no probe is ever
// marked supported; the reason says why.

#include <filesystem>
#include <string>

#include "formats/plugins/pipl.h"
#include "formats/plugins/plugin_host.h"

namespace velmor {

struct LegacyPhotoshopPluginProbe {
    VelmorPluginKind kind = VelmorPluginKindUnknown;
    bool supported = false;
    std::string reason;
    // "x86", "x64", "arm64", "pe-unknown", "mach-o", "elf" or "unknown".
    std::string architecture = "unknown";
    pipl::PiplInfo pipl;
    std::string display_name;
    std::string category;
    std::string entry_point;
};

class LegacyPhotoshopAdapter {
public:
    // Never throws for missing or malformed files; only a file-system error
    // while asking for the path's status passes out.
    [[nodiscard]] LegacyPhotoshopPluginProbe probe(const std::filesystem::path& path) const;
};

}  // namespace velmor
