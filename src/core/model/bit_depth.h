#pragma once

// Changing the bit depth of a document or of one layer tree: every pixel
// buffer it owns is converted (buffers already at the target depth and empty
// buffers are kept, sharing their storage), blend modes that cannot be
// rendered at 32 bits go back to normal, linear 32-bit documents can be
// tone-mapped before they go down, and buffers whose depth disagrees with the
// document's can be listed. One thread edits a document at a time; the
// buffer conversions themselves run in row bands.

#include <string>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/model/pixel_format.h"

namespace velmor {

class Document;
class Layer;

// The depth stored in the document's colour state.
[[nodiscard]] BitDepth document_bit_depth(const Document& document) noexcept;

// True below 32 bits; at 32 bits only for the modes the deep compositor
// renders there (and for values outside the known range).
[[nodiscard]] bool blend_mode_supported_at_depth(BlendMode mode, BitDepth depth) noexcept;

// Converts the layer and all its descendants: pixels (as colour with three
// or more channels, else as coverage), masks and smart-filter masks (as
// coverage). At 32 bits an unsupported blend mode becomes normal. A saved
// smart-filter preview that shows the layer's own pixels follows them to the
// new depth; one that shows other pixels is dropped. Only what changes goes
// through the mutable accessors, so untouched layers keep their revisions.
// A target that is no bit depth throws std::invalid_argument "Unsupported bit
// depth" before any change.
void convert_layer_depth(Layer& layer, BitDepth depth);

// Converts every layer as above, the extra channels (coverage) and the flat
// composite (colour), then stores the depth in the colour state and the
// format. Throws as convert_layer_depth does, before any change.
void convert_document_depth(Document& document, BitDepth depth);

// Prepares a 32-bit linear document for a lower depth: red, green and blue
// of every 32-bit pixel layer of three or more channels become
// 255 × max(v / 255 × 2^exposure, 0)^(1 / gamma), alpha unchanged. Does
// nothing unless the document is 32-bit, the exposure is finite, the gamma
// finite and above 0, and they are not exposure 0 with gamma 1. Masks,
// channels and other layer kinds are left alone; the depth does not change.
void tone_map_linear_document(Document& document, double exposure, double gamma);

// One line per buffer whose depth disagrees with the colour state's, format
// first, then the layers depth first, then the channels, e.g. "layer 'Sky'
// is 8-bit". Empty for a consistent document.
[[nodiscard]] std::vector<std::string> document_depth_problems(const Document& document);

}  // namespace velmor
