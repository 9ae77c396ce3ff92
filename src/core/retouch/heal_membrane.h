#pragma once

// The colour correction of healing: per-pixel offsets (target minus source)
// known around the edge of the healed area are stretched smoothly over its
// interior, optionally faded with the distance from the edge, and added to
// the source. Offsets are 16-bit with a caller-chosen scale (units per 0–255
// step); three per pixel, interleaved. In a mask 0 marks a known pixel.

#include <array>

namespace velmor {

// Overwrites the offsets of the interior pixels; known pixels stay.
void solve_heal_membrane(const unsigned char* mask, int width, int height, short* offsets);
// Lets the interior offsets die out linearly over `band` pixels from the known ones.
void fade_heal_offsets_to_edge_band(const unsigned char* mask, int width, int height, short* offsets, int band);
// Premultiplied colour offsets R, G, B and the alpha offset of straight 0–255 colours.
[[nodiscard]] std::array<int, 4> heal_alpha_offsets(const std::array<float, 4>& target,
                                                    const std::array<float, 4>& source, float scale);
// The source with a pixel's three colour offsets and its alpha offset added;
// `unclamped` keeps colour above 255 (float documents).
[[nodiscard]] std::array<float, 4> heal_with_alpha(const std::array<float, 4>& source, const short* offsets,
                                                   short alpha_offset, float scale, bool unclamped);

}  // namespace velmor
