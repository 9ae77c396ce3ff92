#pragma once

// Lossless geometric edits by mirroring and by quarter turns: the whole
// document, or one pixel layer about its own centre. Pixels move as exact
// copies; masks, groups' own masks and bounds, extra channels, text and
// smart-object placements, vector content, artboards and document paths
// follow. One thread edits a document at a time.

#include <cstdint>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

void flip_document_horizontal(Document& document);
void flip_document_vertical(Document& document);
// The canvas becomes height × width.
void rotate_document_clockwise(Document& document);
void rotate_document_counterclockwise(Document& document);
void rotate_document_180(Document& document);

// On the pixel layer (3 or more channels, any depth, anywhere in the tree)
// with the id; any other id changes nothing and answers the empty
// rectangle. The flips answer the layer's bounds, the turns the area that
// changed.
Rect flip_layer_horizontal(Document& document, std::uint64_t layer_id);
Rect flip_layer_vertical(Document& document, std::uint64_t layer_id);
Rect rotate_layer_clockwise(Document& document, std::uint64_t layer_id);
Rect rotate_layer_counterclockwise(Document& document, std::uint64_t layer_id);
Rect rotate_layer_180(Document& document, std::uint64_t layer_id);

// In place; an empty buffer is left alone.
void flip_pixels_horizontal(PixelBuffer& buffer);
void flip_pixels_vertical(PixelBuffer& buffer);
// A new buffer, height × width: clockwise (x, y) goes to (height − 1 − y, x),
// counter-clockwise to (y, width − 1 − x).
[[nodiscard]] PixelBuffer rotated_buffer_quarter_turn(const PixelBuffer& source, bool clockwise);

}  // namespace velmor
