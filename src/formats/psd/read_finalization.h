#pragma once

// The steps of a PSD read that need the whole document: smart-filter stacks
// completed from the file's filter effects, smart-object layers matched
// against the document's store and counted for the user's notices, and the
// layers' native colour records completed for a lossless re-save.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_object_store.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmor::psd {

struct SmartObjectImportCounts {
    std::uint64_t editable = 0;
    std::uint64_t preview_only = 0;
    std::uint64_t external = 0;
    std::uint64_t missing = 0;
};

// Recursive, in place. `rgb_8_or_16`: an RGB document at 8 or 16 bits, the
// only case where a saved filter mask is recombined with the cached result.
void finalize_smart_filter_layers(std::vector<Layer>& layers, const SmartFilterEffectsStore& store,
                                  bool rgb_8_or_16);

// Recursive, in place; adds to `counts`. Layers whose source is missing
// become ordinary layers, unless the store holds link data kept unread:
// those stay smart objects showing their preview, locked "unparsed" when
// they had no lock.
void finalize_smart_object_layers(std::vector<Layer>& layers, const SmartObjectStore& store,
                                  SmartObjectImportCounts& counts);

// The notices for preview-only, external and missing smart objects, in that
// order, each only when its count is above 0.
void append_smart_object_notices(const SmartObjectImportCounts& counts, std::vector<std::string>* notices);

// Completes every native colour record of the tree with the document's
// colour space, the layer's content revision, its smart-object source and a
// snapshot of the layer as read.
void complete_native_layer_colors(std::vector<Layer>& layers,
                                  const std::shared_ptr<const PsdNativeColorSpace>& color_space,
                                  const SmartObjectStore& store);

// The six values in the "%.17g" form, separated by single spaces; independent
// of the locale.
[[nodiscard]] std::string serialize_double_array(const std::array<double, 6>& values);

}  // namespace velmor::psd
