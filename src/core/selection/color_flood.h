#pragma once

// The colour-similarity rule shared by the wand, Grow and Similar, the
// wand's averaged seed colour, and the floods over an 8-bit RGBA image that
// collect the matching pixels. Pure functions over their arguments; safe on
// any thread. The image is read only, the caller owns it.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/rect.h"

namespace velmor {

// A view of an 8-bit RGBA image (straight alpha) in document pixels from
// (0, 0). Null `pixels` means there is no image.
struct FloodSampleImage {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t bytes_per_row = 0;

    [[nodiscard]] const std::uint8_t* pixel(std::int32_t x, std::int32_t y) const noexcept {
        return pixels + static_cast<std::int64_t>(y) * bytes_per_row + static_cast<std::int64_t>(x) * 4;
    }
};

// Whether the first min(channels, 4) bytes of two 8-bit pixels match within
// the tolerance: for 4 channels, only alpha is compared when either alpha is
// 0; with t > 0 the squared distance must be at most 4·min(t, 255)², with
// t ≤ 0 the bytes must be equal. One and two channels compare directly.
[[nodiscard]] bool color_within_tolerance(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t channels,
                                          std::int32_t tolerance) noexcept;

// The seed colour at (x, y), packed red | green << 8 | blue << 16 | alpha << 24:
// the pixel itself for a size ≤ 1, else the alpha-weighted mean over the
// square of side 2·(size / 2) + 1 clipped to the image. (x, y) must lie inside.
[[nodiscard]] std::uint32_t wand_seed_color(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                            std::uint64_t bytes_per_row, std::int32_t x, std::int32_t y,
                                            std::int32_t size) noexcept;

// One byte per image pixel, row-major without gaps: 1 where the pixel was
// accepted, 0 elsewhere; with the accepted count and their bounding box.
struct ColorFloodMask {
    std::vector<std::uint8_t> mask;
    std::int64_t count = 0;
    Rect bounds;
};

// Called every 4096 visited pixels (contiguous) or every row (global) so a
// long flood can keep an interface alive; may be empty.
using FloodTick = std::function<void()>;

// The 4-connected pixels around (x, y) whose colour is within tolerance of
// `reference` (4 bytes). Each pixel enters the work stack at most once, so
// its size stays below width × height. Empty for a seed outside the image.
[[nodiscard]] ColorFloodMask flood_color_region(const FloodSampleImage& image, std::int32_t x, std::int32_t y,
                                                const std::uint8_t* reference, std::int32_t tolerance,
                                                const FloodTick& tick = {});

// Every pixel of the image within tolerance of `reference`, wherever it lies.
[[nodiscard]] ColorFloodMask select_color_everywhere(const FloodSampleImage& image, const std::uint8_t* reference,
                                                     std::int32_t tolerance, const FloodTick& tick = {});

// Grows `seeds` (a mask as above, marked pixels kept whatever their colour)
// into their 4-connected neighbours within tolerance of `reference`; the
// mask's size must be width × height, else nothing is grown.
void grow_color_region(const FloodSampleImage& image, ColorFloodMask& seeds, const std::uint8_t* reference,
                       std::int32_t tolerance);

// The integer mean of the four bytes over the pixels set in `mask` (64-bit
// sums); false when none is set.
[[nodiscard]] bool mean_color_of_mask(const FloodSampleImage& image, const std::vector<std::uint8_t>& mask,
                                      std::uint8_t* mean);

}  // namespace velmor
