#pragma once

// The layer info of a PSD or PSB layer and mask section (also the payload of
// a global "Layr", "Lr16" or "Lr32" block): the i16 layer count, the records
// bottom first, then every record's channel image data. Turns it into the
// document's top-level layers, groups holding their children.

#include "core/model/layer.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/text_frames.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmor::psd {

class SourceFileBytes;

// The document's global text engine block ("Txt2"), found before any layer
// is read.
struct ImportedTextFrames {
    bool present = false;
    std::vector<TextFrameGeometry> frames;
    // Only when the engine refused the block: whether it has the named-key form.
    bool named_key_engine = false;
};

// One record turned into a layer (id 0), before groups are built.
struct DecodedLayer {
    Layer layer;
    // 0 normal layer, 1 open folder, 2 closed folder, 3 bounding divider.
    std::int32_t section_type = 0;
};

// The reader stands at the layer count and ends after the last channel data
// read; the caller skips the rest of the layer info and its pad byte.
// `merged_alpha_in_first_channel` takes the sign of the count. Channels that
// cannot be decoded add their rows to *damaged_rows (not null). `keep_deep`
// keeps 16- and 32-bit pixels at their depth where the colours allow it.
// Returns the top-level layers bottom first, all ids 0. Throws
// std::runtime_error with the messages of read_layer_record and of the
// channel checks ("PSD layer channel data is truncated", "Invalid PSD layer
// channel length", "There is not enough memory available to open this
// file."). The channels are decoded on worker threads within the calling
// thread's fan-out budget, with the same result and the same first error as
// on one; stored bytes they are done with go to source->release when given.
[[nodiscard]] std::vector<Layer> read_layer_info_records(BigEndianReader& reader, int document_width,
                                                         int document_height, std::uint16_t color_mode,
                                                         std::uint16_t depth, bool psb,
                                                         const CmykColorConverter& converter,
                                                         bool& merged_alpha_in_first_channel,
                                                         std::vector<std::string>* notices,
                                                         std::size_t* damaged_rows, bool keep_deep,
                                                         const ImportedTextFrames& text_frames,
                                                         const SourceFileBytes* source = nullptr);

// Folds the flat list (bottom first, groups bracketed by a bounding divider
// below and a folder record above their children) into a tree; at most 64
// groups nest, deeper levels fold into the 64th. Folders without a divider
// become empty groups; dividers without a folder dissolve into their parent.
[[nodiscard]] std::vector<Layer> build_group_hierarchy(std::vector<DecodedLayer> decoded);

// The default name of record `index` when its own is empty: "Background"
// for the first record when it is a normal layer without transparency,
// "Layer N" for the N-th normal record, "Layer" for folders and dividers.
[[nodiscard]] std::string default_layer_record_name(const std::vector<LayerRecord>& records, std::size_t index);

}  // namespace velmor::psd
