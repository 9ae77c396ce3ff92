#pragma once

// The document-level end of a layered file's layer and mask information
// section: the kept global blocks in their file order, the linked
// smart-object blocks, the smart-filter effects blocks, the text engine data,
// the document artboard block and the document patterns; and the text engine
// preparation that runs before the layer records are written, because the
// records of text layers carry their index into the engine.

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/smart_filter_effects_store.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/layer_encoding.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::psd {

// One document-level block to write, in sorted order.
struct GlobalEmission {
    std::uint64_t order = 0;  // the block's place in its file; created blocks sort last
    std::uint32_t source = 0;  // 0 kept global block, 1 link block, 2 filter effects block
    std::uint64_t index = 0;   // in that list
};

// The prepared text engine data; no bytes when no engine is written.
struct PreparedTextEngine {
    std::optional<std::vector<std::uint8_t>> bytes;
};

// Prepares the engine and sets the text layers' `text_object_index`. Throws
// std::runtime_error "This document's preserved text engine cannot store
// new area text." and "... cannot store new text on a path." when text
// layers keep legacy type blocks and no engine can be written for them.
[[nodiscard]] PreparedTextEngine prepare_text_engine(const Document& document, std::vector<EncodedLayer>& encoded);

// Key, payload, the long-length flag as forced 8-byte length, no even
// padding, then zero bytes up to a multiple of 4 of the payload length. A key
// that is not four bytes writes nothing.
void write_global_block(BigEndianWriter& out, std::string_view key, std::span<const std::uint8_t> payload, bool psb,
                        bool long_length);

// Every document-level block after the global layer mask info.
// `filter_effects` is the store in use (native, CMYK proof or the document's),
// written for a file of `depth`.
void write_global_blocks(BigEndianWriter& out, const Document& document,
                         std::span<const SmartFilterEffectsBlock> filter_effects, BitDepth depth, bool psb,
                         const PreparedTextEngine& text_engine);

}  // namespace velmor::psd
