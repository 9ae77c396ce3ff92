#pragma once

// The colour and opacity of an endlessly repeated pattern tile at an output
// pixel, for a given scale, angle and phase. Built once per pattern use, then
// queried per pixel: every lookup is const, allocation-free and may run on
// several threads at once on the same sampler.
//
// The sampler shares the tile's pixels (copy-on-write), so the caller's
// buffer may change or go away afterwards. Tiles must be RGB with 8 bits per
// channel and at least 3 channels (the fourth is alpha); any other tile, or
// an empty one, samples as transparent black.

#include <array>
#include <cstdint>
#include <memory>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"

namespace velmor {

class Layer;
struct PatternTileSums;

// Straight colour and an alpha in 0..1.
struct PatternTileSample {
    RgbColor color{};
    float alpha = 0.0f;
};

class PatternTileSampler {
public:
    // The tile origin is the phase, plus the layer's effects reference point
    // when `linked` (the layer is read only then). The scale is limited to at
    // least 0.01; a non-finite phase or angle counts as 0. The sampler
    // reduces by boxes when it is not rotated (more than 1e-9 radians) and the
    // scale is below 1 and not within 1e-6 of 1, and takes the shared
    // summed-area table of the tile for that when 1 / scale > 4 (a tile too
    // large for a table is averaged directly).
    PatternTileSampler(const PixelBuffer& tile, const Layer& layer, float scale, float angle_degrees, bool linked,
                       float phase_x, float phase_y);
    // The same with the point the phase is measured from given in document
    // pixels.
    PatternTileSampler(const PixelBuffer& tile, std::array<double, 2> anchor, float scale, float angle_degrees,
                       float phase_x, float phase_y);

    // sample_box_from_sums or sample_box_direct when reducing by boxes (the
    // former when the tables exist), sample_point otherwise.
    [[nodiscard]] PatternTileSample sample(int x, int y) const noexcept;

    // Wrapped around the tile: the nearest tile pixel at scale 1 without
    // rotation, else bilinear (blending across the tile's edges).
    [[nodiscard]] PatternTileSample sample_point(int x, int y) const noexcept;
    // The area average of the tile pixels under the output pixel's footprint,
    // by a loop over the footprint or from the summed-area tables (which
    // falls back to the loop when the tables were not built).
    [[nodiscard]] PatternTileSample sample_box_direct(int x, int y) const noexcept;
    [[nodiscard]] PatternTileSample sample_box_from_sums(int x, int y) const noexcept;

    [[nodiscard]] bool minified() const noexcept { return minified_; }
    [[nodiscard]] bool has_sums() const noexcept { return sums_ != nullptr; }

private:
    PixelBuffer tile_;
    bool usable_ = false;
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    std::shared_ptr<const PatternTileSums> sums_;
    double offset_x_ = 0.0;
    double offset_y_ = 0.0;
    double inverse_scale_ = 1.0;
    double cosine_ = 1.0;
    double sine_ = 0.0;
    bool rotated_ = false;
    bool unit_scale_ = true;
    bool minified_ = false;
};

}  // namespace velmor
