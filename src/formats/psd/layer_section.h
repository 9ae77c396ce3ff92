#pragma once

// The layer and mask information section turned into document content: the
// text engine pre-scan, the layers added under fresh document ids in the
// right stacking order, the background layer's locks, the global layer mask
// information and the global tagged blocks (interpreted, or kept byte for
// byte for the next save).

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/header.h"
#include "formats/psd/layer_info.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor {
class CmykToRgbTransform;
}

namespace velmor::psd {

// The first global "Txt2" block of a whole section (without its length);
// empty when there is none or the section's framing is inconsistent. Never
// throws.
[[nodiscard]] ImportedTextFrames scan_text_engine_frames(std::span<const std::uint8_t> section, bool psb);

// The source re-created under ids from the document (a group before its
// children), with the document's global light for styles that use it.
[[nodiscard]] Layer clone_layer_with_document_ids(Document& document, const Layer& source);

// Every property but identity, kind, name, pixels and children.
void copy_layer_state(Layer& destination, const Layer& source);

// What reading the section needs of the read.
struct LayerSectionContext {
    const Header* header = nullptr;
    const CmykColorConverter* converter = nullptr;
    const CmykToRgbTransform* cmyk_transform = nullptr;  // for pattern tiles
    std::vector<std::string>* notices = nullptr;
    std::size_t* damaged_rows = nullptr;
    bool keep_deep = false;
    const SourceFileBytes* source = nullptr;  // the file the section lies in, when mapped
};

// Reads the section's bytes (its length already taken) into the document:
// layers, the preserved global layer mask information and global blocks,
// the smart-object link blocks, the filter effects, the patterns and the
// document artboard settings. Sets `merged_alpha_in_first_channel` from the
// layer count. Throws "Invalid PSD layer info length" and the errors of
// read_layer_info_records.
void read_layer_and_mask_section(Document& document, std::span<const std::uint8_t> section,
                                 const LayerSectionContext& context, bool& merged_alpha_in_first_channel);

}  // namespace velmor::psd
