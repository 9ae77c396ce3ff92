#pragma once

// Wind, Tiles and Extrude: stylize kernels that draw in place on an 8-bit
// RGBA buffer (straight colour), deterministic for the same image, settings
// and seed. Settings are clamped, never refused; a refused report throws
// FilterCancelled and leaves what was drawn so far. An empty buffer is left
// alone without a report.

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "filters/filter_progress.h"

#include <cstdint>
#include <utility>

namespace velmor {

enum class WindMethod : std::uint8_t { wind = 0, blast = 1, stagger = 2 };

enum class TilesFill : std::uint8_t { background = 0, foreground = 1, inverse = 2, unaltered = 3, transparent = 4 };

// (cos, sin) of a whole-degree angle from short Taylor polynomials, exact at
// the quarter turns; x to the right, y up.
[[nodiscard]] std::pair<double, double> degrees_unit_vector(int degrees) noexcept;

// Streaks trailing downwind along lines at `direction` degrees (0 blows to
// the right, 90 up), about clamp(length, 1, 1000) pixels long; Blast draws
// longer ones twice, Stagger also shifts runs of lines downwind. Stage
// Distorting.
void render_wind(PixelBuffer& buffer, WindMethod method, int direction, int length, const FilterProgress* progress);

// Square tiles, clamp(count, 1, 99) along the shorter side, each moved by up
// to clamp(maximum_offset, 1, 99) percent of its size, over the chosen fill.
// Stage Distorting.
void render_tiles(PixelBuffer& buffer, int count, int maximum_offset, TilesFill fill, RgbColor foreground,
                  RgbColor background, int seed, const FilterProgress* progress);

// Blocks of clamp(size, 2, 255) pixels pushed out from the centre as boxes
// with shaded sides or as pyramids, by up to clamp(depth, 1, 255) pixels
// times their level (random, or their brightness). Stage Embossing.
void render_extrude(PixelBuffer& buffer, bool pyramids, int size, int depth, bool level_based, bool solid_front,
                    int seed, const FilterProgress* progress);

}  // namespace velmor
