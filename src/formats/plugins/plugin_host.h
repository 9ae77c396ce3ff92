#pragma once

// The registry of plug-ins that the editor can load and run, in registration
// order, with unique identifiers compared byte for byte.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

enum VelmorPluginKind : std::int32_t {
    VelmorPluginKindUnknown = 0,
    VelmorPluginKindFilter = 1,
    VelmorPluginKindFileFormat = 2,
    VelmorPluginKindAutomation = 3,
};

namespace velmor {

struct PluginDescriptor {
    VelmorPluginKind kind = VelmorPluginKindUnknown;
    std::string identifier;
    std::string name;
    // Carried for a host that runs plug-ins; the legacy scan stores 0 in both.
    std::uint64_t host_data = 0;
    std::uint32_t host_flags = 0;
    std::filesystem::path path;
};

class PluginHost {
public:
    // Throws std::invalid_argument "Plugin identifier cannot be empty" or
    // "Plugin identifier is already registered"; the host is then unchanged.
    void register_plugin(PluginDescriptor descriptor);
    // Valid until the next registration or clear().
    [[nodiscard]] const PluginDescriptor* find(std::string_view identifier) const;
    [[nodiscard]] const std::vector<PluginDescriptor>& plugins() const noexcept { return plugins_; }
    [[nodiscard]] std::vector<PluginDescriptor> plugins_by_kind(VelmorPluginKind kind) const;
    void clear() noexcept { plugins_.clear(); }

private:
    std::vector<PluginDescriptor> plugins_;
};

}  // namespace velmor
