#pragma once

// Linked smart-object sources carried into another document: their link
// paths are made to reach the same file from the target's folder, and a
// uuid the target already uses for another source is replaced, with the
// copied layers' references rewritten to match. GUI thread.

#include <QString>

#include <map>
#include <string>
#include <vector>

#include "core/model/smart_object_store.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

using SmartObjectLinkMap = std::map<std::string, std::string>;  // old uuid -> new uuid

// Prepares `sources` (changed in place) for the target document before
// anything there changes; empty on success, else "Linked file %1 was not found".
[[nodiscard]] QString prepare_transferred_links(std::vector<SmartObjectSource>& sources, const QString& source_path,
                                                const QString& target_path, SmartObjectStore& target_store,
                                                SmartObjectLinkMap& link_map);
// Points the layer and its descendants at the mapped uuids.
void remap_copied_links(Layer& layer, const SmartObjectLinkMap& link_map);

}  // namespace velmor::ui
