#pragma once

// Where spot healing takes the texture of each painted pixel from, chosen
// without the user: a mirror image of the stroke across a line just beyond
// its edge, or a shift of the stroke clear of itself, tried in four
// directions; the first mapping that fetches no painted, excluded or
// off-canvas pixel wins (or, when every one does, the one fetching fewest).

#include "core/model/rect.h"

namespace velmor {

struct SpotHealSourceMap {
    bool found = false;
    bool mirror = false;   // reflects across a line; false for a shift
    int alternatives = 0;  // the acceptable mappings the choice was made from
    double dir_x = 0.0;    // unit: the line's normal, or the shift direction
    double dir_y = 0.0;
    double point_x = 0.0;  // a point on the mirror line
    double point_y = 0.0;
    double distance = 0.0;  // the shift's length

    struct Point {
        int x = 0;
        int y = 0;
        friend constexpr bool operator==(const Point&, const Point&) noexcept = default;
    };
    // The source pixel of canvas pixel (x, y); the pixel itself for the empty map.
    [[nodiscard]] Point map(int x, int y) const noexcept;
};

// `mask` holds a byte per pixel of `mask_rect` (row-major, non-zero painted);
// `excluded`, when not null, likewise over `excluded_rect`. `margin` is the
// gap kept between the stroke and its source; `alternative` picks among the
// acceptable mappings, modulo their number (negative values count from the end).
[[nodiscard]] SpotHealSourceMap spot_heal_source_map(const unsigned char* mask, Rect mask_rect, int width, int height,
                                                     int margin, int alternative, const unsigned char* excluded,
                                                     Rect excluded_rect);

}  // namespace velmor
