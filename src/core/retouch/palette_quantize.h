#pragma once

// From an image to a palette: counting the distinct colours of an 8-bit
// image, the weighted median cut, weighted k-means refinement, and the two
// entry points that the palette panel, Convert to Indexed and the indexed
// writers call.
//
// Buffers are read as 8 bits per sample: red, green, blue, then alpha when
// there are 4 or more channels. Buffers of fewer than 3 channels or of more
// than 8 bits per sample have no countable colours. Every list and palette
// here is ordered by ascending colour key (palette_color_key) unless said
// otherwise. The functions keep no state and are safe from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"

namespace velmor {

// One distinct colour of an image and how many pixels have it (at least 1).
struct PaletteColorCount {
    RgbColor color;
    std::uint64_t count = 0;

    friend bool operator==(const PaletteColorCount&, const PaletteColorCount&) = default;
};

// A palette as the interface and the writers exchange it. `names` may be
// shorter than `colors`; nothing in this header fills it.
struct Palette {
    std::vector<RgbColor> colors;
    std::vector<std::string> names;
};

// The distinct colours of the pixels whose alpha is at or above the
// threshold (every pixel without an alpha channel), in ascending key order.
// Images of 1,048,576 pixels or more count through a dense 64 MiB table.
[[nodiscard]] std::vector<PaletteColorCount> collect_color_counts(const PixelBuffer& pixels,
                                                                  std::uint8_t alpha_threshold);

// At most `max_colors` count-weighted mean colours by median cut; empty for
// an empty list or a maximum of 0. Throws std::runtime_error "Cannot quantize
// an empty color box" should a split ever leave a part empty.
[[nodiscard]] std::vector<RgbColor> median_cut_palette(const std::vector<PaletteColorCount>& counts,
                                                       std::size_t max_colors);

// 2·Δr² + 4·Δg² + 3·Δb².
[[nodiscard]] constexpr std::uint32_t weighted_color_distance(RgbColor a, RgbColor b) noexcept {
    const int dr = int{a.r} - int{b.r};
    const int dg = int{a.g} - int{b.g};
    const int db = int{a.b} - int{b.b};
    return static_cast<std::uint32_t>(2 * dr * dr + 4 * dg * dg + 3 * db * db);
}

// Up to `iterations` weighted k-means passes over groups of colours sharing
// their top six bits per channel; stops early when no group changes colour
// or when `cancel` (if set) returns true. The result is sorted by key and
// de-duplicated, so it may be shorter than the input. An empty count list,
// fewer than 1 iteration or fewer than 2 colours return the palette as given.
[[nodiscard]] std::vector<RgbColor> refine_palette_weighted(const std::vector<PaletteColorCount>& counts,
                                                            std::vector<RgbColor> palette, int iterations,
                                                            const std::function<bool()>& cancel);

// The image's own colours when there is at least one and no more than
// `max_colors` (not clamped); otherwise none.
[[nodiscard]] std::optional<Palette> exact_palette_from_pixels(const PixelBuffer& pixels, std::size_t max_colors,
                                                               std::uint8_t alpha_threshold);

// At most max_colors colours, the maximum taken as 1 to 256: the image's own
// colours when they fit, else the median-cut palette; empty when no pixel
// counts. No refinement.
[[nodiscard]] Palette quantize_to_palette(const PixelBuffer& pixels, std::size_t max_colors,
                                          std::uint8_t alpha_threshold);

}  // namespace velmor
