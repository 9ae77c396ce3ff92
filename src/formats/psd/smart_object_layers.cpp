/*
 * Carries what a PSD layer record knows of a smart object over to the layer, as metadata keys and
 * a smart filter stack. A placed block that was read takes precedence; the unreadable mark counts
 * only without one, and a record with neither leaves the layer untouched.
 */
#include "formats/psd/smart_object_layers.h"

#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"

#include <map>
#include <string>

namespace velmor::psd {

namespace {

constexpr const char* kPreviewStatus = "psd_raster_preview";

}  // namespace

void apply_smart_object_record(Layer& layer, const LayerRecord& record) {
    if (record.placed) {
        const PlacedLayerInfo& placed = *record.placed;
        set_layer_smart_object_metadata(layer, placed.placement, placed.placed, record.placed_block_key, placed.lock,
                                        kPreviewStatus);
        std::map<std::string, std::string>& metadata = layer.metadata();
        // A locked smart object shows the file's preview; its warp is kept
        // only in the block.
        if (placed.warp && placed.lock.empty()) {
            metadata["velmor.smart_object.warp"] = serialize_smart_object_warp(*placed.warp);
        }
        // Applied to locked smart objects too, unlike the warp.
        if (placed.smart_filters) {
            layer.set_smart_filter_stack(*placed.smart_filters);
        }
        // Leaving here keeps the lock taken from the block from being replaced by "unparsed"
        // below.
        return;
    }
    if (record.smart_object_block_unreadable) {
        std::map<std::string, std::string>& metadata = layer.metadata();
        metadata["velmor.smart_object"] = "";
        metadata["velmor.smart_object.lock"] = "unparsed";
        metadata["velmor.smart_object.raster_status"] = kPreviewStatus;
    }
}

}  // namespace velmor::psd
