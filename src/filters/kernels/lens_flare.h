#pragma once

// Lens Flare: the light of a bright source seen through a lens (core, glow,
// rays, halo ring or streak, and ghost discs towards the image centre),
// screened in place over an 8-bit RGBA buffer. An empty buffer is left alone
// without a report; a refused report throws FilterCancelled and leaves the
// rows above in place.

#include "core/model/pixel_buffer.h"
#include "filters/filter_progress.h"

#include <cstdint>

namespace velmor {

// Any other value renders as classic.
enum class LensFlareStyle : std::uint8_t { classic = 0, star = 1, ring = 2, anamorphic = 3 };

// The source at percentages (0 … 100) of width − 1 and height − 1, the
// brightness in percent (10 … 300). Stage Filtering.
void render_lens_flare(PixelBuffer& buffer, double centre_x, double centre_y, int brightness, LensFlareStyle style,
                       const FilterProgress* progress);

}  // namespace velmor
