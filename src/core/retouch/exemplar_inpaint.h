#pragma once

// Exemplar inpainting: fill the masked pixels of an 8-bit RGBA image one
// square patch at a time with patches copied from known pixels nearby. The
// front pixel with the strongest structure flowing into the hole is filled
// first, so edges and lines reach into the hole before flat areas do.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/model/rect.h"

namespace velmor {

struct ExemplarInpaintOptions {
    int patch_size = 9;       // the side used is max(3, patch_size | 1)
    int search_radius = 48;   // half side of the local search window; at least half the patch + 1
    int distance_weight = 2;  // cost per pixel of distance between source and target centres
    int variation = 0;        // above 0: a reproducible pick among the near-best sources, seeded by this
    bool single_threaded = false;
    std::shared_ptr<const std::atomic<bool>> cancel;  // read before each patch; may be null
    const std::uint8_t* exclude_mask = nullptr;  // exclude_rect's bytes; non-zero: no source patch covers it
    Rect exclude_rect;
};

struct ExemplarInpaintResult {
    bool filled = false;  // every hole pixel was filled and written back (also when there was none)
    bool cancelled = false;
    std::int64_t patches = 0;
};

// `pixels`: width × height RGBA pixels, rows packed, changed only when the
// result is filled. `mask`: rect.width × rect.height bytes at `rect` (image
// coordinates, may reach past the image); non-zero marks a hole pixel.
// `progress` (may be empty) gets (filled hole pixels, all hole pixels) after
// each patch. Throws std::bad_alloc or std::system_error (no thread) and then
// leaves the pixels untouched.
[[nodiscard]] ExemplarInpaintResult exemplar_inpaint(std::uint8_t* pixels, int width, int height,
                                                     const std::uint8_t* mask, Rect rect,
                                                     const ExemplarInpaintOptions& options,
                                                     const std::function<void(std::int64_t, std::int64_t)>& progress);

// Evens out the low-frequency tone of filled pixels (mask non-zero): their
// local mean colour over `radius` is replaced by a smooth membrane through the
// means along the fill's edge, by `strength` percent (0 or less: no change,
// above 100 acts as 100). Changes colour bytes inside the mask only.
void exemplar_match_tone(std::uint8_t* pixels, int width, int height, const std::uint8_t* mask, Rect rect, int radius,
                         int strength);

struct ExemplarBlockMatch {
    bool found = false;
    int dx = 0;  // offset from the hole to the matching block
    int dy = 0;
    std::int64_t score = 0;       // best cost, distance penalty included
    std::int64_t samples = 0;     // ring samples compared; 0 when nothing was found
    std::int64_t difference = 0;  // best cost without the penalty
    std::int64_t texture = 0;     // forward colour differences at the ring samples
};

// The one shift within `radius` under which the known ring (`ring` pixels
// wide) around the hole looks most like the image around the shifted hole;
// no shifted hole box may cover the exclusion's box.
[[nodiscard]] ExemplarBlockMatch exemplar_block_match(const std::uint8_t* pixels, int width, int height,
                                                      const std::uint8_t* mask, Rect rect, int ring, int radius,
                                                      const std::uint8_t* exclude_mask, Rect exclude_rect);

}  // namespace velmor
