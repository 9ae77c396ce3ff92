#pragma once

// The drawing toolkit of the factory brush tips: a float coverage buffer,
// its stamping primitives, a counter-based random source and lattice value
// noise. Pixel (x, y) has its centre at the integer coordinates (x, y).
// Everything is single precision unless a name says double, and the sources
// using it are built without floating-point contraction so that every run
// gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/edit/brush_tip.h"

namespace velmor::ui::default_tips {

struct CoverageBuffer {
    int width = 0;
    int height = 0;
    std::vector<float> values;  // width × height, row by row, 0..1

    CoverageBuffer(int w, int h) : width(w), height(h), values(static_cast<std::size_t>(w) * h, 0.0f) {}
    [[nodiscard]] float& at(int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; }
    // value = min(1, value + c × strength) when the pixel lies inside.
    void add(int x, int y, float c, float strength = 1.0f);
};

[[nodiscard]] inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
[[nodiscard]] float length(float x, float y);
// Rounded-box distance of the offset q with corner radius r.
[[nodiscard]] float rounded_box_distance(float qx, float qy, float r);
// Ellipse distance of (u, v) for radii (rx, ry); `centre` where undefined.
[[nodiscard]] float ellipse_distance(float u, float v, float rx, float ry, float centre);

void stamp_dot(CoverageBuffer& buffer, float x, float y, float r, float strength, float softness);
void stamp_capsule(CoverageBuffer& buffer, float x0, float y0, float x1, float y1, float r0, float r1,
                   float strength);
void stamp_rounded_rect(CoverageBuffer& buffer, float cx, float cy, float a, float b, float r);
void carve_capsule(CoverageBuffer& buffer, float x0, float y0, float x1, float y1, float r0, float r1,
                   float strength);
void stamp_shoe_print(CoverageBuffer& buffer, float x, float y);

// SplitMix64 over a counter that starts at seed + 0x9E3779B97F4A7C15.
class TipRandom {
public:
    explicit TipRandom(std::uint64_t seed) : counter_(seed + 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next();
    float unit_float();
    double unit_double();
    double gaussian();  // two draws

private:
    std::uint64_t counter_;
};

[[nodiscard]] float lattice_value(std::int32_t ix, std::int32_t iy, std::uint32_t seed);
[[nodiscard]] float value_noise(float x, float y, std::uint32_t seed);
[[nodiscard]] float fractal_noise(float x, float y, std::uint32_t seed, int octaves);

// lroundf of value × 255 limited to 0..255.
[[nodiscard]] BrushTip coverage_to_tip(const CoverageBuffer& buffer, double spacing);

// The images that several table rows reuse.
[[nodiscard]] BrushTip make_chalk_tip();
[[nodiscard]] BrushTip make_smoke_tip();
[[nodiscard]] BrushTip make_spatter_tip();
[[nodiscard]] BrushTip make_square_tip();
// The other tips, by their English names (textures and shapes).
[[nodiscard]] BrushTip make_texture_tip(const char* name);
[[nodiscard]] BrushTip make_shape_tip(const char* name);

}  // namespace velmor::ui::default_tips
