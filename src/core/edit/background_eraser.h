#pragma once

// The background eraser: the pixels a colour-matching dab weighs lose alpha
// by the weight, or, where the layer cannot turn transparent (transparency
// locked or no alpha channel), move towards the background colour. Every
// dab works from the stroke's unchanging start copy. One thread per stroke.

#include <array>
#include <cstdint>
#include <optional>

#include "core/edit/color_match_stroke.h"

namespace velmor {

// One pixel (R, G, B, A bytes) erased or, with `fill`, painted with `color`
// by the strength (clamped to 0..1), rounded.
[[nodiscard]] std::array<std::uint8_t, 4> background_eraser_pixel_rgba8(const std::array<std::uint8_t, 4>& pixel,
                                                                        float strength, bool fill,
                                                                        EditColor color) noexcept;
// The same on floats of the 0..255 scale, not rounded.
[[nodiscard]] std::array<float, 4> background_eraser_pixel_deep(const std::array<float, 4>& pixel, float strength,
                                                                bool fill, const std::array<float, 3>& color) noexcept;

class BackgroundEraserStroke : public ColorMatchStroke {
public:
    // `color` is the fill colour and the reference of background sampling;
    // the match is always anti-aliased.
    BackgroundEraserStroke(const PixelBuffer& source, const BackgroundEraserOptions& options,
                           ColorMatchSampling sampling, EditColor color, bool transparency_locked, float gain);

    // A colour never to touch; none clears it.
    void set_protected_color(std::optional<EditColor> color) noexcept;

    // Erases (or fills) under one dab of `target` (same size and format as
    // the source) and returns the changed rectangle in layer pixels.
    [[nodiscard]] Rect dab(PixelBuffer& target, int hot_x, int hot_y, Rect rect, std::span<const float> tip,
                           const ColorMatchMask& mask);
    [[nodiscard]] Rect round_dab(PixelBuffer& target, double centre_x, double centre_y, int size, int softness,
                                 const ColorMatchMask& mask);

    [[nodiscard]] bool fills() const noexcept { return fill_; }

private:
    EditColor color_;
    std::array<float, 3> color_values_{};
    bool fill_ = false;
};

}  // namespace velmor
