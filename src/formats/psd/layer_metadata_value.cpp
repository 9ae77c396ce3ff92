/*
 * Finds a layer's metadata entry with one lookup and hands back its text without copying the
 * string.
 */
#include "formats/psd/layer_metadata_value.h"

namespace velmor::psd {

std::optional<std::string_view> layer_metadata_value(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    if (found == layer.metadata().end()) {
        return std::nullopt;
    }
    return std::string_view(found->second);
}

}  // namespace velmor::psd
