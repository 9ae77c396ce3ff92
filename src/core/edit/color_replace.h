#pragma once

// Colour replacement: the pixels a colour-matching dab weighs take the hue,
// the saturation, both or the luminosity of a replacement colour, mixed by
// the weight from the stroke's unchanging start copy, so overlapping dabs
// end at the strongest weight. Alpha never changes. One thread per stroke.

#include <array>
#include <cstdint>

#include "core/edit/color_match_stroke.h"
#include "core/model/sample_access.h"

namespace velmor {

// The pixel (R, G, B, A bytes) moved towards the blend of `color` over it by
// the strength (clamped to 0..1), rounded; alpha kept.
[[nodiscard]] std::array<std::uint8_t, 4> color_replace_pixel_rgba8(const std::array<std::uint8_t, 4>& pixel,
                                                                    EditColor color, ColorReplaceMode mode,
                                                                    float strength) noexcept;
// The same on floats of the 0..255 scale in the given domain, not rounded.
[[nodiscard]] std::array<float, 4> color_replace_pixel_deep(const std::array<float, 4>& pixel,
                                                            const std::array<float, 3>& color, ColorReplaceMode mode,
                                                            float strength, DeepDomain domain) noexcept;

class ColorReplaceStroke : public ColorMatchStroke {
public:
    // `background` is the reference of background sampling; `gain` scales
    // the replacement colour of 32-bit sources in linear light.
    ColorReplaceStroke(const PixelBuffer& source, const ColorReplaceOptions& options, ColorMatchSampling sampling,
                       EditColor color, EditColor background, float gain);

    // Recolours under one dab of `target` (the buffer the source was taken
    // from: same size and format) and returns the changed rectangle in layer
    // pixels, (0, 0, 0, 0) when nothing changed.
    [[nodiscard]] Rect dab(PixelBuffer& target, int hot_x, int hot_y, Rect rect, std::span<const float> tip,
                           const ColorMatchMask& mask);
    // A round tip of `size` and `softness` around the point, then dab.
    [[nodiscard]] Rect round_dab(PixelBuffer& target, double centre_x, double centre_y, int size, int softness,
                                 const ColorMatchMask& mask);

private:
    ColorReplaceMode mode_;
    EditColor color_;
    std::array<float, 3> color_values_{};
    bool linear_ = false;
};

}  // namespace velmor
