#pragma once

// Smart-object layers from PSD layer records: a record whose placed-layer
// block was read becomes a smart object showing the file's pixels as its
// preview, with its identifying texts, lock, smart filters and warp kept on
// the layer; a record whose only smart-object block could not be read
// becomes a locked smart object whose block is written back unchanged. The
// sources and filter results are tied to the document's stores later, when
// the read is finalised.

#include "core/model/layer.h"
#include "formats/psd/layer_record.h"

namespace velmor::psd {

// Runs after the record's blocks were copied to the layer and before its
// text data. Writes the placement keys, "velmor.smart_object.placed" (when
// not empty), ".source_block", ".lock" (removed when empty), ".raster_status"
// ("psd_raster_preview"), ".warp" (only without a lock) and gives the layer
// the smart filter stack; or, for
// an unreadable block, "velmor.smart_object" = "", ".lock" = "unparsed" and
// ".raster_status".
void apply_smart_object_record(Layer& layer, const LayerRecord& record);

}  // namespace velmor::psd
