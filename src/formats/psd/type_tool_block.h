#pragma once

// The "TySh" block of a text layer on its way into a PSD file: whether a
// generated block is written at all, whether the layer keeps the block it
// was imported with, and the payload. A kept block takes the new text only
// where its text item and its engine text stand, each found exactly once,
// and only while the text keeps its length in UTF-16 units; anything else
// gets a generated block whose geometry comes from the layer's metadata,
// pixels and rectangle and whose engine document is written from its runs.
// Pure functions of the layer, safe on any thread; they throw only
// std::bad_alloc and the descriptor writer's length error (an engine
// document of 4 GiB or more).

#include "core/model/layer.h"
#include "core/model/rect.h"
#include "formats/psd/layer_encoding.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/text_engine_inputs.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmor::psd {

// False for group records, layers that are not text, and imported type
// layers whose pixels only stand in for their type ("placeholder",
// "psd_raster_preview") while their transform is the file's; otherwise
// whether the layer has "velmor.text".
[[nodiscard]] bool should_write_generated_text_block(const EncodedLayer& encoded);
[[nodiscard]] bool text_layer_keeps_photoshop_type_block(const Layer& layer);

// Nothing for a layer without text to write. `rect` is the rectangle the
// writer encodes; `text_index` (negative counts as 0) replaces the index the
// layer came with. The payload's length is even.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> photoshop_type_tool_payload_for_layer(
    const Layer& layer, Rect rect, std::optional<std::int32_t> text_index);
// The kept block with the new text put in, or nothing.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> photoshop_type_tool_payload_from_template(
    const Layer& layer, std::string_view text);

// The geometry a generated block is written with.
[[nodiscard]] PsdTextGeometry generated_text_geometry(const Layer& layer, Rect rect, const TextEngineInputs& inputs,
                                                      std::optional<std::int32_t> text_index);

}  // namespace velmor::psd
