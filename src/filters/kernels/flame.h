#pragma once

// Flame: stylised fire painted in place over an 8-bit RGBA buffer — a row of
// tongues on a base line, a single candle flame, or tongues along guide
// paths — with heat, smoke, sparks and glow from position-keyed noise, so the
// same settings and size always give the same fire. Settings are clamped,
// never refused. Pixels are written only in the last stage: a refused report
// (stage Filtering, four steps) throws FilterCancelled, before that with the
// buffer untouched.

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <cstdint>
#include <vector>

namespace velmor {

// The flame's parameters; the defaults are those of the built-in filter.
struct FlameSettings {
    std::uint8_t colors = 0;  // colour preset 0 … 13 (13: foreground to background); others as 0
    bool follow_path = false;     // tongues along guide_paths instead of the base line
    bool rise_from_path = false;  // along a path, tongues point away from it
    double center_x = 50.0;       // base point, percent of width − 1
    double center_y = 100.0;      // base point, percent of height − 1
    std::int32_t length = 40;     // tongue length, percent of the height
    std::int32_t width = 60;      // base line width, percent of the width
    std::int32_t turbulence = 50;
    std::int32_t flicker = 100;
    std::int32_t density = 100;
    std::int32_t lean = 0;  // degrees from vertical, positive to the right
    std::int32_t core = 100;
    std::int32_t glow = 100;
    std::int32_t smoke = 100;
    std::int32_t sparks = 100;
    std::int32_t opacity = 100;
    std::int32_t seed = 1;
    RgbColor foreground{0, 0, 0};
    RgbColor background{255, 255, 255};
    std::vector<FilterGuidePath> guide_paths;  // polylines in pixels
};

void render_flame(PixelBuffer& buffer, const FlameSettings& settings, const FilterProgress* progress);

}  // namespace velmor
