#pragma once

// A document as one flat 8-bit RGBA picture for the writers, and 8-bit RGBA
// pictures as indexed pixels with a palette: against a given palette (the
// document's palette mode) or against one quantised from the pixels.
//
// Pure computations over their arguments: inputs are only read, nothing is
// kept between calls, and calls may run on any thread at the same time (the
// compositing fans out by itself). Whatever the compositor or the
// palette engine throws passes through unchanged; exhausted memory
// propagates as std::bad_alloc or std::length_error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

// One palette index per pixel, rows from the top. The transparent entry,
// when there is one, is the last palette entry and is black.
struct IndexedFlattenResult {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<RgbColor> palette;
    std::int32_t transparent_index = -1;
    std::vector<std::uint8_t> indices;  // width × height
};

struct QuantizeOptions {
    std::size_t max_colors = 256;      // 1 to 256; values outside are taken as the nearer end
    bool dither = false;               // Floyd–Steinberg toward the palette
    std::int32_t dither_amount = 100;  // percent; dithering happens only above 0
};

// The whole canvas as RGBA8 (straight alpha, transparent black where nothing
// covers): the colours and coverage of the compositor's 8-bit flatten, in
// strips on the worker pool for large documents. Throws std::runtime_error
// "Cannot flatten an empty document" when the width or height is not
// positive. Deep documents go through the deep compositor and are converted
// to 8 bits.
[[nodiscard]] PixelBuffer flatten_document_rgba8(const Document& document);

// The rectangle clipped to the canvas, as RGBA8; an empty clip (an empty
// document included) gives an empty buffer. 8-bit documents composite only
// the rectangle; deep ones flatten the whole canvas and copy it out.
[[nodiscard]] PixelBuffer flatten_document_rgba8_rect(const Document& document, Rect rect);

// The whole canvas through the deep compositor, converted to RGBA8, whatever
// the document's depth.
[[nodiscard]] PixelBuffer deep_flatten_display_rgba8(const Document& document);

// The picture mapped onto the palette: exact colours to their first index,
// others to the nearest entry of the first 256. When some alpha is below the
// threshold and the palette has at most 255 entries, a black transparent
// entry is appended and those pixels take it. The picture must be 8-bit RGB
// or RGBA (no alpha means opaque), else std::invalid_argument "Indexed
// mapping needs an 8-bit RGB or RGBA picture"; an empty palette throws
// std::runtime_error "Indexed mapping needs a palette".
[[nodiscard]] IndexedFlattenResult indexed_rgba8_with_palette(const PixelBuffer& picture,
                                                              std::span<const RgbColor> palette,
                                                              std::uint8_t alpha_threshold);

// The flattened document against its palette-editing colours and alpha
// threshold; std::runtime_error "Document is not in palette mode" without an
// editing state holding colours.
[[nodiscard]] IndexedFlattenResult indexed_flatten_for_palette_mode(const Document& document);

// The picture against a palette quantised from its pixels at or above the
// threshold: at most max_colors colours, one fewer when some pixel is below
// the threshold (those take an appended transparent black entry), black
// alone when no pixel counts. With dithering the colours are diffused
// toward the palette in a copy first. Picture requirements as above.
[[nodiscard]] IndexedFlattenResult indexed_rgba8_quantized(const PixelBuffer& picture, std::uint8_t alpha_threshold,
                                                           const QuantizeOptions& options);
// No dithering.
[[nodiscard]] IndexedFlattenResult indexed_rgba8_quantized(const PixelBuffer& picture, std::size_t max_colors,
                                                           std::uint8_t alpha_threshold);

// flatten_document_rgba8, then indexed_rgba8_quantized.
[[nodiscard]] IndexedFlattenResult indexed_flatten_quantized(const Document& document, std::uint8_t alpha_threshold,
                                                             const QuantizeOptions& options);
[[nodiscard]] IndexedFlattenResult indexed_flatten_quantized(const Document& document, std::size_t max_colors,
                                                             std::uint8_t alpha_threshold);

}  // namespace velmor
