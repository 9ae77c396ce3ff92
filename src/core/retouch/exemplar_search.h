#pragma once

// The source search of exemplar inpainting: which fully known patch of the
// working window best matches a target patch's known pixels.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmor {

// Built once per fill from the hole map as it stands before the first patch.
struct ExemplarSearchTables {
    int width = 0;  // working window
    int height = 0;
    int half = 0;  // half the patch side
    // Smallest valid centre column >= x in the row, else width; 32-bit so any window width works.
    std::vector<std::int32_t> next_valid;
    std::vector<std::int32_t> valid_sum;  // summed-area table of valid centres, (height + 1) × (width + 1)
    std::vector<std::int32_t> known_left, known_right, known_up, known_down;  // nearest known pixel, -1: none
    int workers = 1;

    [[nodiscard]] std::int64_t valid_count(int x0, int y0, int x1, int y1) const noexcept;  // inclusive bounds
};

// `holes`: width × height bytes, non-zero for a hole; `exclusion` (may be
// empty) the same size, non-zero for a pixel no source may cover.
[[nodiscard]] ExemplarSearchTables build_exemplar_search_tables(int width, int height, int half,
                                                                const std::vector<std::uint8_t>& holes,
                                                                const std::vector<std::uint8_t>& exclusion,
                                                                bool single_threaded);

struct ExemplarTarget {
    int cx = 0;  // centre and clamped patch bounds, inclusive
    int cy = 0;
    int px0 = 0;
    int py0 = 0;
    int px1 = 0;
    int py1 = 0;
    const std::uint8_t* colours = nullptr;  // patch rows of `stride` bytes; unknown pixels zero
    const std::uint8_t* masks = nullptr;    // same layout: 0xff for each byte of a known pixel
    int stride = 0;                         // bytes per patch row, whole 16-byte blocks
    std::int64_t known = 0;
};

struct ExemplarSearchSettings {
    int margin = 0;
    int distance_weight = 0;
    int variation = 0;
    bool single_threaded = false;
    int image_width = 0;  // with the window origin, seeds the variation pick
    int origin_x = 0;
    int origin_y = 0;
};

// `window_pixels`: the window's RGBA pixels followed by padding for whole
// block reads. Returns the source centre or none.
[[nodiscard]] std::optional<std::pair<int, int>> find_exemplar_source(const ExemplarSearchTables& tables,
                                                                      const std::uint8_t* window_pixels,
                                                                      const ExemplarTarget& target,
                                                                      const ExemplarSearchSettings& settings);

}  // namespace velmor
