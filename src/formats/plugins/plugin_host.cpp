/*
 * Plug-in descriptors sit in one vector, and registration runs the same linear search as a lookup
 * before it appends, so a match found later is the sole one.
 */
#include "formats/plugins/plugin_host.h"

#include <algorithm>
#include <stdexcept>

namespace velmor {

void PluginHost::register_plugin(PluginDescriptor descriptor) {
    if (descriptor.identifier.empty()) {
        throw std::invalid_argument("Plugin identifier cannot be empty");
    }
    if (find(descriptor.identifier) != nullptr) {
        throw std::invalid_argument("Plugin identifier is already registered");
    }
    plugins_.push_back(std::move(descriptor));
}

const PluginDescriptor* PluginHost::find(std::string_view identifier) const {
    const auto found = std::find_if(plugins_.begin(), plugins_.end(),
                                    [&](const PluginDescriptor& plugin) { return plugin.identifier == identifier; });
    return found == plugins_.end() ? nullptr : &*found;
}

// The result holds copies, so unlike the pointer from find() it stays usable after later
// registrations or clear(); no match gives an empty vector.
std::vector<PluginDescriptor> PluginHost::plugins_by_kind(VelmorPluginKind kind) const {
    std::vector<PluginDescriptor> matching;
    std::copy_if(plugins_.begin(), plugins_.end(), std::back_inserter(matching),
                 [kind](const PluginDescriptor& plugin) { return plugin.kind == kind; });
    return matching;
}

}  // namespace velmor
