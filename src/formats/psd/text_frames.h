#pragma once

// The frames of the document-level text engine data ("Txt2"), as far as the
// layer reader needs them: each text object's frame and the per-run
// settings that only that block keeps. The block itself is kept whole for
// the next save.

#include "core/model/document.h"
#include "formats/psd/text_frame_geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace velmor::psd {

struct TextFramesRead {
    // One per text object, in the order of the object list.
    std::vector<TextFrameGeometry> frames;
    // The block is engine data with named keys ("DocumentObjects", ...),
    // which gives point and box frames only.
    bool named_key_engine = false;
};

// Both answers below from one parse of the payload. Never throws but
// std::bad_alloc.
[[nodiscard]] TextFramesRead read_text_frames(std::span<const std::uint8_t> payload);

// One frame per text object of a "Txt2" payload, with the object's run
// settings; empty when the payload cannot be read.
[[nodiscard]] std::vector<TextFrameGeometry> read_text_frame_geometries(std::span<const std::uint8_t> payload);

// Whether the payload is engine data with named keys rather than the
// numbered form the text engine block reads.
[[nodiscard]] bool text_engine_block_is_named_key_engine(std::span<const std::uint8_t> payload);

// After a document is read: each type layer whose text object the
// document's "Txt2" block gives an area or a path gets it as its frame
// ("velmor.text.area", or "velmor.text.path" with its range), keeping the
// smooth flags of an unchanged current frame; a layer whose object the block
// cannot represent is marked "velmor.text.geometry_protected".
void import_text_frame_geometry(Document& document);

}  // namespace velmor::psd
