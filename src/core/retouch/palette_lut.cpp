/*
 * Builds the colour look-up table and applies palette colours to single pixels, buffers and whole
 * layer trees. Building sorts the entries into per-cell chains for exact matches and works out one
 * nearest entry per grid cell, so later queries need not search the palette. Pixel snapping reads
 * that finished table, while the exact-colour remap compares bytes directly and needs none. The
 * document-wide remap walks the layer tree and hands each eligible buffer to the single-buffer
 * version.
 */
#include "core/retouch/palette_lut.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {

namespace {

// With channels in 0..255 the sum is at most 3 · 255² = 195075, so int arithmetic cannot overflow.
[[nodiscard]] std::uint32_t squared_distance(int r0, int g0, int b0, RgbColor c) noexcept {
    const int dr = r0 - c.r;
    const int dg = g0 - c.g;
    const int db = b0 - c.b;
    return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

[[nodiscard]] std::size_t nearest_of(int r, int g, int b, std::span<const RgbColor> palette) noexcept {
    std::size_t best = 0;
    std::uint32_t best_distance = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint32_t d = squared_distance(r, g, b, palette[i]);
        // The strict comparison is what keeps the lower index on a tie.
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

// Either sign is enough: a layer of another kind still counts when its metadata has the key.
[[nodiscard]] bool is_smart_object(const Layer& layer) {
    return layer.kind() == LayerKind::smart_object || layer.metadata().count("velmor.smart_object") != 0;
}

void remap_layers(std::vector<Layer>& layers, RgbColor from, RgbColor to) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            remap_layers(layer.children(), from, to);
            continue;
        }
        if (layer.kind() == LayerKind::adjustment || is_smart_object(layer)) {
            continue;
        }
        PixelBuffer& pixels = layer.pixels();
        if (pixels.width() > 0 && pixels.height() > 0 && pixels.format().channel_count >= 3) {
            remap_exact_color(pixels, from, to);
        }
    }
}

}  // namespace

// Measures from the colour itself, whereas the table measures from the cell centre, so the two can
// differ. With entries (2, 2, 2) and (11, 11, 11), the colour (7, 7, 7) gets entry 1 here, but its
// cell centre (4, 4, 4) is nearer to entry 0.
std::uint16_t nearest_palette_index(RgbColor color, std::span<const RgbColor> palette) noexcept {
    return static_cast<std::uint16_t>(
        nearest_of(color.r, color.g, color.b, palette.first(std::min(palette.size(), kPaletteLutMaxColors))));
}

void PaletteLut::build(std::span<const RgbColor> palette) {
    const auto used = palette.first(std::min(palette.size(), kPaletteLutMaxColors));
    colors.assign(used.begin(), used.end());
    nearest_index.clear();
    bucket_head.clear();
    bucket_next.clear();
    if (colors.empty()) {
        return;
    }
    // Both arrays get their full size before linking starts, because the loop below holds pointers
    // into them.
    bucket_head.assign(kPaletteLutCells, -1);
    bucket_next.assign(colors.size(), -1);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const RgbColor c = colors[i];
        std::int16_t* link = &bucket_head[palette_lut_cell(c.r, c.g, c.b)];
        // Walks to the end of the chain so that entries stay in ascending order, which lets
        // exact_index return the lowest duplicate. Entries 0 = (0, 0, 0) and 1 = (7, 7, 7) share
        // cell 0: its head is 0, entry 0 links to 1, and entry 1 ends with −1.
        while (*link >= 0) {
            link = &bucket_next[static_cast<std::size_t>(*link)];
        }
        *link = static_cast<std::int16_t>(i);
    }
    nearest_index.resize(kPaletteLutCells);
    for (std::size_t cell = 0; cell < kPaletteLutCells; ++cell) {
        // Undoes the packing of palette_lut_cell and takes the middle of each 8-wide step: cell
        // 1057 is 1, 1, 1 and gives (12, 12, 12).
        const int r = static_cast<int>((cell >> 10) & 31) * 8 + 4;
        const int g = static_cast<int>((cell >> 5) & 31) * 8 + 4;
        const int b = static_cast<int>(cell & 31) * 8 + 4;
        // The limit of 256 colours keeps the index within a byte.
        nearest_index[cell] = static_cast<std::uint8_t>(nearest_of(r, g, b, colors));
    }
}

void snap_pixel_to_palette(std::uint8_t* pixel, std::uint16_t channel_count,
                           const PaletteSnapContext& context) noexcept {
    if (context.lut == nullptr || channel_count < 3 || context.lut->colors.empty()) {
        return;
    }
    const RgbColor snapped = context.lut->snap(pixel[0], pixel[1], pixel[2]);
    pixel[0] = snapped.r;
    pixel[1] = snapped.g;
    pixel[2] = snapped.b;
    if (channel_count >= 4) {
        pixel[3] = pixel[3] >= context.alpha_threshold ? 255 : 0;
    }
}

Rect remap_exact_color(PixelBuffer& buffer, RgbColor from, RgbColor to) {
    const PixelFormat format = buffer.format();
    if (format.channel_count < 3 || format.depth != BitDepth::u8 || from == to || buffer.empty()) {
        return Rect{};
    }
    const std::size_t step = format.channel_count;
    const std::size_t stride = buffer.stride_bytes();
    const int width = buffer.width();
    const int height = buffer.height();

    // Look first through the shared bytes so that a buffer without the
    // colour is never copied.
    std::size_t first = 0;
    const std::size_t total = stride * static_cast<std::size_t>(height);
    {
        const std::uint8_t* bytes = std::as_const(buffer).data().data();
        // The bound is tested before the bytes are read, so a scan without a match ends cleanly at
        // the total.
        while (first < total && !(bytes[first] == from.r && bytes[first + 1] == from.g && bytes[first + 2] == from.b)) {
            first += step;
        }
    }
    if (first >= total) {
        return Rect{};
    }

    std::uint8_t* bytes = buffer.data().data();
    int min_x = width;
    int max_x = -1;
    // The byte offset gives the first matching row: offset 92 with a stride of 40 is row 2. The
    // rewrite restarts at that row's beginning and is sure to find a match, so the box below is
    // never empty.
    int min_y = static_cast<int>(first / stride);
    int max_y = min_y;
    for (int y = min_y; y < height; ++y) {
        std::uint8_t* p = bytes + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += step) {
            if (p[0] == from.r && p[1] == from.g && p[2] == from.b) {
                p[0] = to.r;
                p[1] = to.g;
                p[2] = to.b;
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                max_y = y;
            }
        }
    }
    return Rect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

// Changes layer pixels only; the document's own palette records are left to the caller.
void remap_document_exact_color(Document& document, RgbColor from, RgbColor to) {
    remap_layers(document.layers(), from, to);
}

}  // namespace velmor
