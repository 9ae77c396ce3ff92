#pragma once

// Red-eye removal: find one red pupil near a point inside a search box (a
// compact region of high integer redness, its holes filled and its edge
// feathered in three rings), then pull the red out of the pixels under that
// mask and darken them, at 8 bits and deep, optionally weighted by a
// selection and snapped to an indexed palette.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

struct PaletteSnapContext;

struct RedEyeOptions {
    int pupil_size = 50;     // 1..100: more of the reddish rim joins the pupil as it grows
    int darken_amount = 50;  // 1..100
};

struct RedEyeMask {
    Rect bounds;                       // in the searched buffer's coordinates
    std::vector<std::uint8_t> values;  // 255 pupil, 192, 112 and 40 for the rings, 0 elsewhere
    std::uint64_t pupil_pixels = 0;    // the grown region without its holes; 0: nothing found

    [[nodiscard]] std::uint8_t at(int x, int y) const noexcept;
};

// The side of the square searched around a click: a third of the larger
// side, never below 64 and never above 1000.
[[nodiscard]] int red_eye_click_box_size(int width, int height) noexcept;
// How pupil-red a colour is, 0..256, with the thresholds of that pupil size.
[[nodiscard]] int red_eye_redness(std::uint8_t r, std::uint8_t g, std::uint8_t b, int pupil_size) noexcept;
[[nodiscard]] bool red_eye_is_red(std::uint8_t r, std::uint8_t g, std::uint8_t b, int pupil_size) noexcept;

// The seed is the red pixel nearest to the click within `max_distance`;
// `circle` keeps the pupil inside the circle inscribed in the box.
[[nodiscard]] RedEyeMask find_red_eye(const PixelBuffer& pixels, Rect box, int click_x, int click_y, int max_distance,
                                      RedEyeOptions options, bool circle);
// The pupil the tool finds for a click at (x, y) in a document of that size,
// or inside `box` (document pixels) when one is given; `layer_bounds` places
// the pixels in the document. The mask is in the pixels' coordinates.
[[nodiscard]] RedEyeMask find_red_eye_at(const PixelBuffer& pixels, Rect layer_bounds, int document_width,
                                         int document_height, int x, int y, const std::optional<Rect>& box,
                                         RedEyeOptions options);
// Returns the changed pixels' rectangle, all zero when none changed. `weight`
// (may be empty) scales each pixel's correction by 0..1.
Rect apply_red_eye(PixelBuffer& pixels, const RedEyeMask& mask, RedEyeOptions options,
                   const std::function<float(int, int)>& weight, const PaletteSnapContext* palette);

}  // namespace velmor
