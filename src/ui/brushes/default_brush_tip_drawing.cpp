/*
 * Draws brush tip masks by adding antialiased shapes to a float coverage buffer, which
 * `coverage_to_tip` finally turns into 8-bit values. Most shapes work out a distance to their
 * outline at each pixel of a bounding box, negative inside, and turn it into coverage between 0
 * and 1. Whole-number coordinates are the sample points, so column 5 is measured at x = 5. The
 * random and noise functions depend only on their counter, coordinates and seed, so equal inputs
 * give equal values.
 */
#include "ui/brushes/default_brush_tip_drawing_p.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui::default_tips {

// Pixels outside the buffer are dropped, which lets the stamps run over its edges. Overlaps add up
// and stop at full coverage: 0.7 plus 0.5 gives 1.
void CoverageBuffer::add(int x, int y, float c, float strength) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    float& v = at(x, y);
    v = std::min(1.0f, v + c * strength);
}

float length(float x, float y) { return sqrtf(x * x + y * y); }

// `qx` and `qy` are the distances from the centre minus the half sizes plus `r`. Outside a corner,
// (3, 4) with r = 2 gives 5 - 2 = 3; inside, (-5, -3) gives -3 - 2 = -5.
float rounded_box_distance(float qx, float qy, float r) {
    return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(0.0f, std::max(qx, qy)) - r;
}

// An estimate of the signed distance, as `k0` is 1 on the outline. With radii 10 and 5, the point
// (12, 0) has k0 = 1.2 and k1 = 0.12, giving 2. Near the middle `k1` approaches zero, so the
// caller's `centre` value replaces the division. Both radii must be nonzero.
float ellipse_distance(float u, float v, float rx, float ry, float centre) {
    const float k0 = length(u / rx, v / ry);
    const float k1 = length(u / (rx * rx), v / (ry * ry));
    if (k1 < 0.000001f) {
        return centre;
    }
    return k0 * (k0 - 1.0f) / k1;
}

void stamp_dot(CoverageBuffer& buffer, float x, float y, float r, float strength, float softness) {
    const int reach = static_cast<int>(ceilf(1.0f + r));
    if (reach < 0) {
        return;
    }
    const int cx = static_cast<int>(floorf(x));
    const int cy = static_cast<int>(floorf(y));
    // Coverage is full up to this distance: softness 0 puts it at `r`, and softness 0.5 with r = 4
    // puts it at 2.
    const float inner = (1.0f - softness) * r;
    for (int row = cy - reach; row <= cy + reach; ++row) {
        for (int column = cx - reach; column <= cx + reach; ++column) {
            if (column < 0 || row < 0 || column >= buffer.width || row >= buffer.height) {
                continue;
            }
            const float d = length(static_cast<float>(column) - x, static_cast<float>(row) - y);
            float c = 0.0f;
            if (d > r) {
                c = std::min(r - d + 1.0f, 1.0f);
            } else if (d <= inner) {
                c = 1.0f;
            } else {
                const float t = (d - inner) / std::max(r - inner, 0.001f);
                c = 1.0f - t * t * (3.0f - 2.0f * t);
            }
            if (c > 0.0f) {
                buffer.add(column, row, c, strength);
            }
        }
    }
}

namespace {

// The capsule's coverage at a pixel.
float capsule_coverage(float px, float py, float x0, float y0, float x1, float y1, float r0, float r1) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    // The floor avoids dividing by zero when both ends coincide; `t` is then 0 and the shape is a
    // disc of radius `r0`.
    const float l2 = std::max(dx * dx + dy * dy, 0.0001f);
    // Position of the nearest point along the axis; clamping it to the ends gives the round caps.
    const float t = std::clamp((dx * (px - x0) + dy * (py - y0)) / l2, 0.0f, 1.0f);
    const float e = length(px - (x0 + t * dx), py - (y0 + t * dy));
    // The radius runs linearly from `r0` to `r1`, and the added half puts 0.5 coverage exactly on
    // the edge. With radii 2 and 4, t = 0.5 gives radius 3, so a pixel 3.2 away gets 0.3.
    return clamp01(r0 + t * (r1 - r0) - e + 0.5f);
}

// Both ends are inclusive and may lie outside the buffer, so each user has to clip.
struct Span {
    int first_row, last_row, first_column, last_column;
};

Span capsule_span(float x0, float y0, float x1, float y1, float r0, float r1) {
    // The larger radius plus one pixel takes in the soft edge: y from 10 to 20 with radius 2 gives
    // rows 7 to 23.
    const float m = std::max(r0, r1);
    return {static_cast<int>(floorf(std::min(y0, y1) - m - 1.0f)), static_cast<int>(ceilf(std::max(y0, y1) + m + 1.0f)),
            static_cast<int>(floorf(std::min(x0, x1) - m - 1.0f)), static_cast<int>(ceilf(std::max(x0, x1) + m + 1.0f))};
}

}  // namespace

void stamp_capsule(CoverageBuffer& buffer, float x0, float y0, float x1, float y1, float r0, float r1,
                   float strength) {
    const Span span = capsule_span(x0, y0, x1, y1, r0, r1);
    for (int row = span.first_row; row <= span.last_row; ++row) {
        for (int column = span.first_column; column <= span.last_column; ++column) {
            const float c =
                capsule_coverage(static_cast<float>(column), static_cast<float>(row), x0, y0, x1, y1, r0, r1);
            if (c > 0.0f) {
                buffer.add(column, row, c, strength);
            }
        }
    }
}

// Scales down what is already there instead of subtracting, so 0.8 under full coverage at strength
// 0.5 becomes 0.4, and strength 1 clears it.
void carve_capsule(CoverageBuffer& buffer, float x0, float y0, float x1, float y1, float r0, float r1,
                   float strength) {
    const Span span = capsule_span(x0, y0, x1, y1, r0, r1);
    // Clipped here because the loop writes through `at` and not through the bounds check in `add`.
    for (int row = std::max(span.first_row, 0); row <= std::min(span.last_row, buffer.height - 1); ++row) {
        for (int column = std::max(span.first_column, 0); column <= std::min(span.last_column, buffer.width - 1);
             ++column) {
            const float c =
                capsule_coverage(static_cast<float>(column), static_cast<float>(row), x0, y0, x1, y1, r0, r1);
            if (c > 0.0f) {
                float& v = buffer.at(column, row);
                v = v * (1.0f - c * strength);
            }
        }
    }
}

// `a` and `b` are half sizes that already include the corner radius. With a = 6 and r = 4, a pixel
// 6 columns from the centre on the middle row has distance 0 and coverage 0.5.
void stamp_rounded_rect(CoverageBuffer& buffer, float cx, float cy, float a, float b, float r) {
    const int first_row = static_cast<int>(floorf(cy - b - 1.0f));
    const int last_row = static_cast<int>(ceilf(cy + b + 1.0f));
    const int first_column = static_cast<int>(floorf(cx - a - 1.0f));
    const int last_column = static_cast<int>(ceilf(cx + a + 1.0f));
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            const float qx = fabsf(static_cast<float>(column) - cx) - a + r;
            const float qy = fabsf(static_cast<float>(row) - cy) - b + r;
            const float c = clamp01(0.5f - rounded_box_distance(qx, qy, r));
            if (c > 0.0f) {
                buffer.add(column, row, c);
            }
        }
    }
}

// An ellipse with half axes 17 and 10, centred 8 to the right of `x`, and a separate rounded box
// to its left. They span x - 9 to x + 25 and x - 25 to x - 13, leaving a gap of 4 pixels.
void stamp_shoe_print(CoverageBuffer& buffer, float x, float y) {
    const float sx = x + 8.0f;
    const int first_row = static_cast<int>(floorf(y - 11.0f));
    const int last_row = static_cast<int>(ceilf(y + 11.0f));
    const int first_column = static_cast<int>(floorf(sx - 18.0f));
    const int last_column = static_cast<int>(ceilf(sx + 18.0f));
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            const float u = static_cast<float>(column) - sx;
            const float v = static_cast<float>(row) - y;
            const float k0 = length(u / 17.0f, v / 10.0f);
            const float k1 = length(u / 289.0f, v / 100.0f);
            // The same estimate as `ellipse_distance`, with 289 and 100 as the squared half axes
            // and -10 as the value at the centre.
            const float d = k1 < 0.000001f ? -10.0f : k0 * (k0 - 1.0f) / k1;
            const float c = clamp01(0.5f - d);
            if (c > 0.0f) {
                buffer.add(column, row, c);
            }
        }
    }
    stamp_rounded_rect(buffer, x - 19.0f, y, 6.0f, 7.5f, 4.0f);
}

// Hashes a counter that moves on by one per call, so adding or removing a draw shifts every later
// value. Counter 0 yields 0.
std::uint64_t TipRandom::next() {
    std::uint64_t z = counter_++;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps 24 bits, which a float holds exactly, so the result cannot round up to 1. `unit_double`
// does the same with 53 bits.
float TipRandom::unit_float() { return static_cast<float>(next() >> 40) * 0x1.0p-24f; }

double TipRandom::unit_double() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

// Box-Muller transform that spends two draws per call. They are separate statements so their order
// is fixed, and the added 1 keeps the logarithm away from zero.
double TipRandom::gaussian() {
    const std::uint64_t a = next();
    const std::uint64_t b = next();
    return std::sqrt(-2.0 * std::log(static_cast<double>((a >> 11) + 1) * 0x1.0p-53)) *
           std::cos(6.283185307179586 * static_cast<double>(b >> 11) * 0x1.0p-53);
}

float lattice_value(std::int32_t ix, std::int32_t iy, std::uint32_t seed) {
    // Unsigned arithmetic makes negative coordinates and overflow wrap in a defined way.
    std::uint32_t h = static_cast<std::uint32_t>(ix) * 0x8DA6B343u + static_cast<std::uint32_t>(iy) * 0xD8163841u +
                      seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x7FEB352Du;
    return static_cast<float>((h ^ (h >> 15)) & 0xFFFFFFu) * 0x1.0p-24f;
}

float value_noise(float x, float y, std::uint32_t seed) {
    // `floorf` rather than truncation keeps cells even below zero: x = -0.25 falls in cell -1 at
    // fraction 0.75.
    const float fx0 = floorf(x);
    const float fy0 = floorf(y);
    const auto ix = static_cast<std::int32_t>(fx0);
    const auto iy = static_cast<std::int32_t>(fy0);
    const float fx = x - fx0;
    const float fy = y - fy0;
    // Smoothstep weights have zero slope at the cell borders, so neighbouring cells join without a
    // crease; a fraction of 0.25 weighs 0.15625.
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const float top = lattice_value(ix, iy, seed) * (1.0f - sx) + lattice_value(ix + 1, iy, seed) * sx;
    const float bottom = lattice_value(ix, iy + 1, seed) * (1.0f - sx) + lattice_value(ix + 1, iy + 1, seed) * sx;
    return top * (1.0f - sy) + bottom * sy;
}

// Each octave halves the weight, doubles the frequency and takes the next seed. The weights of
// three octaves sum to 0.875, so the result does not reach 1; zero octaves give 0.
float fractal_noise(float x, float y, std::uint32_t seed, int octaves) {
    float sum = 0.0f;
    float weight = 0.5f;
    float scale = 1.0f;
    for (int k = 0; k < octaves; ++k) {
        sum += weight * value_noise(x * scale, y * scale, seed + static_cast<std::uint32_t>(k));
        weight *= 0.5f;
        scale *= 2.0f;
    }
    return sum;
}

BrushTip coverage_to_tip(const CoverageBuffer& buffer, double spacing) {
    BrushTip tip;
    tip.width = buffer.width;
    tip.height = buffer.height;
    tip.spacing = spacing;
    tip.mask.resize(buffer.values.size());
    for (std::size_t i = 0; i < buffer.values.size(); ++i) {
        // Clamped before narrowing so that a value out of range cannot wrap; 0.5 becomes 127.5 and
        // rounds to 128.
        tip.mask[i] = static_cast<std::uint8_t>(std::clamp(lroundf(buffer.values[i] * 255.0f), 0L, 255L));
    }
    return tip;
}

}  // namespace velmor::ui::default_tips
