#pragma once

// Saving layers of a grayscale, CMYK, duotone or Lab file back in the file's
// own colour mode: the test that a layer is still as it was read, the
// document-level eligibility of a save in the source mode, the replacement of
// a record's RGB channels by the kept planes, and the checks that refuse a
// CMYK proof save of layers that CMYK cannot represent. Nothing here throws
// for the reasons tested; the answers are false or a refusal sentence.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_object_store.h"
#include "formats/psd/layer_encoding.h"
#include "formats/psd/write_options.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmor::psd {

// What a CMYK proof save needs.
struct CmykProofPlan {
    std::vector<std::uint8_t> separation_profile;  // separates RGB into CMYK
    std::vector<std::uint8_t> embedded_profile;    // the file's profile resource; may be empty
    std::uint32_t intent = 1;
    bool black_point_compensation = true;
    // Set only when the document's kept CMYK planes still apply.
    std::shared_ptr<const PsdNativeColorSpace> native_space;
    std::vector<SmartFilterEffectsBlock> filter_effects;
};

// Whether a layered save may write the whole document in its source mode.
[[nodiscard]] bool native_color_save_eligible(const Document& document, const WriteOptions& options);

// native_layer_unchanged over a whole tree, each layer before its children.
[[nodiscard]] bool native_layer_colors_unchanged(const std::vector<Layer>& layers,
                                                 const std::shared_ptr<const PsdNativeColorSpace>& space,
                                                 const SmartObjectStore& store);

// The layer still shows what its kept planes hold, compared with its native
// colours record (whose colour space must be `space` itself) and the layer
// as read.
[[nodiscard]] bool native_layer_unchanged(const Layer& layer, const std::shared_ptr<const PsdNativeColorSpace>& space,
                                          const SmartObjectStore& store);

// An adjustment layer of a Lab file whose metadata differs from the layer as
// read only in values the record writer rewrites in the kept blocks.
[[nodiscard]] bool native_lab_adjustment_metadata(const Layer& layer, const Layer& source,
                                                  const PsdNativeColorSpace& space);

// Marks the record as restored and, for a content record, replaces its
// colour channels 0 to 3 by `color_channels` channels from the kept planes
// (after the transparency and mask channels, which keep their order).
void restore_native_layer_color_channels(EncodedLayer& record, std::uint16_t color_channels, bool psb,
                                         const SmartObjectStore& store);

// The first refusal of a CMYK proof save among the layers, visited depth
// first; null when every layer can be saved in CMYK.
[[nodiscard]] const char* cmyk_proof_layer_refusal(const std::vector<Layer>& layers, const CmykProofPlan& plan,
                                                   const SmartObjectStore& store);

}  // namespace velmor::psd
