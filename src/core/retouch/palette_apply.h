#pragma once

// Whole buffers onto a palette: mapping with or without dithering, the test
// whether a buffer already keeps to its palette, keeping a document's indexed
// palette in step with its palette-editing state, and colour names.
//
// Buffers are 8-bit RGB or RGBA (alpha is the fourth sample); the mapping
// goes through a built PaletteLut. The functions keep no state; a buffer or
// document is changed by one thread at a time.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "core/retouch/palette_lut.h"

namespace velmor {

class Document;

// Any other value behaves as `none`.
enum class PaletteDither : std::int32_t {
    none = 0,
    floyd_steinberg = 1,  // serpentine error diffusion scaled by the dither amount
    ordered_4x4 = 2,
    ordered_8x8 = 3,
};

// Bayer index matrices, read at (y mod N) · N + (x mod N).
inline constexpr std::array<std::uint8_t, 16> kBayer4{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
inline constexpr std::array<std::uint8_t, 64> kBayer8 = [] {
    // Each quadrant repeats 4 × kBayer4 plus 0, 2 (top), 3, 1 (bottom).
    std::array<std::uint8_t, 64> m{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int add = y < 4 ? (x < 4 ? 0 : 2) : (x < 4 ? 3 : 1);
            m[static_cast<std::size_t>(y * 8 + x)] =
                static_cast<std::uint8_t>(4 * kBayer4[static_cast<std::size_t>((y % 4) * 4 + x % 4)] + add);
        }
    }
    return m;
}();

// Maps every pixel in place. With 4 or more channels the alpha first becomes
// 255 at or above the threshold and 0 below it, and a pixel below it keeps
// its colour (and takes no part in error diffusion). Colours snap exactly
// when in the palette, else to their cell's nearest entry, after the ordered
// offset or the diffused error. The amount (percent, clamped to 0..100)
// scales only Floyd–Steinberg error. Returns the bounding rectangle of the
// pixels whose bytes changed, all zero when none did. Does nothing for an
// empty palette, an empty buffer, fewer than 3 channels or samples deeper
// than 8 bits. Allocates only two rows of error for Floyd–Steinberg.
Rect apply_palette_to_pixels(PixelBuffer& pixels, const PaletteLut& lut, PaletteDither dither,
                             std::uint8_t alpha_threshold, int dither_amount);

// True when every pixel already keeps to the palette: with alpha, pixels of
// alpha 0 are ignored, partial alpha fails, opaque pixels need an exact
// palette colour. False for an empty palette; true for a buffer with fewer
// than 3 channels or no rows; false for samples deeper than 8 bits.
[[nodiscard]] bool pixels_are_palette_clean(const PixelBuffer& pixels, const PaletteLut& lut);

// Replaces the document's indexed palette by a copy of the palette-editing
// colours and names, with 2, 4 or 8 index bits for up to 4, up to 16 and more
// colours. Nothing changes without an editing state holding colours.
void sync_document_indexed_palette(Document& document);

// The name that the palette-editing state (when the document has one), else
// the indexed palette, gives the first entry of exactly this colour; empty
// when there is none. The view is valid until the document's palette changes.
[[nodiscard]] std::string_view palette_color_name(const Document& document, RgbColor color);

}  // namespace velmor
