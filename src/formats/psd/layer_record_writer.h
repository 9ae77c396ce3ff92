#pragma once

// Writing one layer record of a layered PSD or PSB file from its encoded
// form: the fixed fields, the layer mask data, the blending ranges, the name,
// the tagged blocks generated from the layer's current state, the layer's
// kept blocks (written back, rewritten or dropped by fixed rules) and the
// late blocks. Channel image data is not written here; the layered writer
// appends it for all records afterwards.

#include "core/model/layer_style.h"
#include "core/model/rect.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/layer_encoding.h"

#include <cstdint>
#include <string_view>

namespace velmor::psd {

// Appends one record to `out`.
// - omit_placed_blocks: the record carries no placed-layer block at all;
// - layer_id: when not 0 an "lyid" block with it is written;
// - canvas: (0, 0, document width, document height);
// - global_light: the document's global light.
// Throws std::runtime_error "PSD field is too large: layer channel data
// length" for a PSD channel of 2^32 - 2 bytes or more, and the messages of
// the block and length writers.
void write_layer_record(BigEndianWriter& out, const EncodedLayer& encoded, bool omit_placed_blocks, bool psb,
                        std::uint32_t layer_id, Rect canvas, GlobalLight global_light);

// The sixteen keys of adjustment-layer blocks: "levl", "curv", "hue2",
// "nvrt", "post", "thrs", "brit", "blnc", "expA", "mixr", "phfl", "grdm",
// "blwh", "clrL", "selc", "vibA".
[[nodiscard]] bool is_native_adjustment_block_key(std::string_view key) noexcept;

// Layer block keys the reader and writer interpret or regenerate.
[[nodiscard]] bool is_understood_layer_block_key(std::string_view key) noexcept;

// Document-level block keys the reader interprets: "Txt2", "Patt", "Pat2",
// "Pat3", "FMsk", "LMsk", "Mtrn", "Mt16", "Mt32", "Alph", "artd", "Anno".
[[nodiscard]] bool is_understood_global_block_key(std::string_view key) noexcept;

}  // namespace velmor::psd
