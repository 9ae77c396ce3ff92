#pragma once

// The colour of each dab of a mixer brush: a mixture of the brush colour and
// paint picked up from the canvas, held in a reservoir for the length of one
// stroke. The canvas samples the pickup under each dab and asks for the dab's
// colour once per dab, in stroke order. Plain value state, no resources;
// one state belongs to one canvas and its GUI thread.

#include <array>

#include "core/edit/edit_target.h"

namespace velmor {

struct MixerBrushState {
    bool stroke_active = false;
    bool has_reservoir = false;
    // Premultiplied r, g, b and alpha of the picked-up paint, 0..255.
    std::array<double, 4> reservoir{};
    bool has_last_position = false;
    double last_x = 0.0;  // previous dab centre, canvas pixels
    double last_y = 0.0;
    double travelled = 0.0;  // canvas pixels since the stroke began
};

// (input, ratio) anchors of the wet and the mix settings, inputs 0..1.
inline constexpr std::array<std::array<double, 2>, 5> kMixerWetRatioAnchors{
    {{0.1, 0.34}, {0.25, 0.41}, {0.5, 0.47}, {0.75, 0.54}, {1.0, 0.6}}};
inline constexpr std::array<std::array<double, 2>, 5> kMixerMixRatioAnchors{
    {{0.0, 0.0}, {0.25, 0.35}, {0.5, 0.47}, {0.75, 0.69}, {1.0, 0.97}}};

// Empties the reservoir and the travel for a new stroke.
void begin_mixer_brush_stroke(MixerBrushState& state) noexcept;

// The straight colour of the dab centred at (x, y). size is the brush
// diameter (below 1 counts as 1); wet, load and mix are percentages, clamped
// (a load below 2 counts as 1). Starts a stroke when none is active, refills
// the reservoir from `pickup_color` by the distance travelled and adds to it.
[[nodiscard]] EditColor mixer_brush_dab_color(MixerBrushState& state, double x, double y, int size,
                                              EditColor brush_color, EditColor pickup_color, int wet, int load,
                                              int mix) noexcept;

}  // namespace velmor
