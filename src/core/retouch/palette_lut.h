#pragma once

// Colour look-up for palettes of at most 256 entries: colour keys, the
// brute-force nearest entry, and PaletteLut, a table built once per palette
// that answers exact and nearest queries in constant time. On top of it sit
// the per-pixel snapping used while a document is edited in palette mode and
// the exact-colour remap that follows an edited palette entry.
//
// Distances are integer squared RGB distances; ties keep the lower palette
// index. Only PaletteLut::build allocates; every query is a grid read plus a
// short chain walk. A built table is read-only and may be shared by any
// number of reading threads; rebuilding must not overlap a read.

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

// 0x00RRGGBB. Ascending key order is the palette engine's standard order.
[[nodiscard]] constexpr std::uint32_t palette_color_key(RgbColor color) noexcept {
    return (std::uint32_t{color.r} << 16) | (std::uint32_t{color.g} << 8) | std::uint32_t{color.b};
}

// Bits above 23 are ignored.
[[nodiscard]] constexpr RgbColor palette_color_from_key(std::uint32_t key) noexcept {
    return RgbColor{static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                    static_cast<std::uint8_t>(key)};
}

// The nearest of the first 256 entries; 0 for an empty palette.
[[nodiscard]] std::uint16_t nearest_palette_index(RgbColor color, std::span<const RgbColor> palette) noexcept;

// The cell of a colour in the table's 32 × 32 × 32 grid: the top five bits
// of each channel, red most significant.
[[nodiscard]] constexpr std::uint32_t palette_lut_cell(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    return (std::uint32_t{r} >> 3) << 10 | (std::uint32_t{g} >> 3) << 5 | (std::uint32_t{b} >> 3);
}

inline constexpr std::size_t kPaletteLutCells = 32768;
inline constexpr std::size_t kPaletteLutMaxColors = 256;

// A value type; copies are deep. A default table, or one built from no
// colours, has all four vectors empty and answers every query as "no palette".
struct PaletteLut {
    std::vector<RgbColor> colors;             // at most 256 entries
    std::vector<std::uint8_t> nearest_index;  // per cell: entry nearest to the cell centre
    std::vector<std::int16_t> bucket_head;    // per cell: lowest entry inside the cell, −1 when none
    std::vector<std::int16_t> bucket_next;    // per entry: next entry of the same cell, −1 at the end

    // Rebuilds in place from the first 256 colours of the palette.
    void build(std::span<const RgbColor> palette);

    // The lowest index holding exactly this colour, −1 when absent.
    [[nodiscard]] int exact_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) const noexcept {
        if (bucket_head.empty()) {
            return -1;
        }
        for (int i = bucket_head[palette_lut_cell(r, g, b)]; i >= 0; i = bucket_next[static_cast<std::size_t>(i)]) {
            const RgbColor& c = colors[static_cast<std::size_t>(i)];
            if (c.r == r && c.g == g && c.b == b) {
                return i;
            }
        }
        return -1;
    }

    [[nodiscard]] bool contains(RgbColor color) const noexcept { return exact_index(color.r, color.g, color.b) >= 0; }

    // The grid's entry for the colour's cell, without an exact check; 0 for
    // an empty table. A palette colour sharing its cell with an entry nearer
    // to the centre gets that entry's index: ask exact_index first.
    [[nodiscard]] std::uint16_t index_for(std::uint8_t r, std::uint8_t g, std::uint8_t b) const noexcept {
        return nearest_index.empty() ? std::uint16_t{0} : nearest_index[palette_lut_cell(r, g, b)];
    }

    // The colour itself when it is in the palette (or the palette is empty),
    // else the cell's nearest entry.
    [[nodiscard]] RgbColor snap(std::uint8_t r, std::uint8_t g, std::uint8_t b) const noexcept {
        if (colors.empty() || exact_index(r, g, b) >= 0) {
            return RgbColor{r, g, b};
        }
        return colors[index_for(r, g, b)];
    }
};

// What pixel-writing code needs to snap to a palette. The table is not owned;
// null means no snapping.
struct PaletteSnapContext {
    const PaletteLut* lut = nullptr;
    std::uint8_t alpha_threshold = 128;  // alpha at or above becomes 255, below 0
    float min_coverage = 0.5f;           // writers skip pixels whose dab weight is below it
};

// Snaps one 8-bit pixel in place: its colour through PaletteLut::snap and,
// with 4 or more channels, its alpha to 0 or 255 (even when the alpha ends
// at 0). Nothing happens without a table, with an empty palette or with fewer
// than 3 channels; bytes past the fourth are left alone.
void snap_pixel_to_palette(std::uint8_t* pixel, std::uint16_t channel_count, const PaletteSnapContext& context) noexcept;

// Writes `to` into the first three bytes of every 8-bit pixel whose first
// three bytes equal `from`; alpha is neither compared nor changed. Returns
// the bounding rectangle of the changed pixels, all zero when none changed,
// when `from` equals `to`, or for a buffer of fewer than 3 channels or of
// more than 8 bits per sample. Shared storage is copied only when a pixel
// matches.
Rect remap_exact_color(PixelBuffer& buffer, RgbColor from, RgbColor to);

// remap_exact_color over every pixel, text and vector layer of the tree;
// groups are descended, adjustment layers and smart objects skipped. Every
// visited layer has its pixels taken for modification (its revisions move).
void remap_document_exact_color(Document& document, RgbColor from, RgbColor to);

}  // namespace velmor
