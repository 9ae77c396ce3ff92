// The media-like factory tips: noise-edged masks times noise textures, and
// scatters of random dots.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "ui/brushes/default_brush_tip_drawing_p.h"

namespace velmor::ui::default_tips {

namespace {

// noise(f, S, n) at the pixel.
float noise(float x, float y, float frequency, std::uint32_t seed, int octaves) {
    // Scaling the coordinates sets the grain size: at frequency 0.1 a step of ten pixels moves one
    // unit through the noise.
    return fractal_noise(frequency * x, frequency * y, seed, octaves);
}

float distance_to(float x, float y, float cx, float cy) { return length(x - cx, y - cy); }

// Calls `pixel` for every pixel with its coordinates as floats; a result
// below 0 leaves the pixel unwritten.
BrushTip draw(int width, int height, double spacing, const std::function<float(float, float)>& pixel) {
    CoverageBuffer buffer(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float value = pixel(static_cast<float>(x), static_cast<float>(y));
            // Skipped pixels keep the 0 the buffer started with. The comparison is also false for
            // NaN, so such a result is left out as well.
            if (value >= 0.0f) {
                buffer.at(x, y) = value;
            }
        }
    }
    return coverage_to_tip(buffer, spacing);
}

// A scatter of dots whose offsets follow a Gaussian along a random angle.
void gaussian_scatter(CoverageBuffer& buffer, std::uint64_t seed, int dots, float reach, float spread, bool spatter) {
    // The generator is created anew from the seed, so each call repeats the same sequence and a
    // tip looks the same every time.
    TipRandom random(seed);
    for (int i = 0; i < dots; ++i) {
        // Draws happen in separate statements because C++ does not fix the order in which function
        // arguments are evaluated. Adding, removing or reordering a draw changes every later dot
        // of the tip.
        const float u0 = random.unit_float();
        const double g = random.gaussian();
        const float u3 = random.unit_float();
        const float u4 = random.unit_float();
        const float angle = u0 * 6.2831855f;
        // The sign of the Gaussian is dropped, as the angle already covers all directions.
        // Outliers are pulled back to `reach`: g = -3 with spread 23 gives 69, which becomes 56.
        // The centre at 64 ties this helper to 128 × 128 buffers.
        const float l = std::min(reach, fabsf(static_cast<float>(g) * spread));
        const float x = 64.0f + cosf(angle) * l;
        const float y = 64.0f + sinf(angle) * l;
        if (spatter) {
            // Droplets shrink with distance: l = 55 and u3 = 0.4 give 0.5 × 3.2 = 1.6. The floor
            // of 0.8 keeps far, small ones visible, such as l = 56 with u3 = 0, which would be
            // about 0.49.
            stamp_dot(buffer, x, y, std::max(0.8f, (1.0f - l / 110.0f) * (1.0f + 5.5f * u3)), 0.7f + 0.3f * u4, 0.25f);
        } else {
            stamp_dot(buffer, x, y, 0.6f + u3, 0.25f + 0.65f * u4, 0.5f);
        }
    }
}

}  // namespace

BrushTip make_chalk_tip() {
    return draw(128, 128, 0.08, [](float x, float y) {
        // Noise is added to the distance before it becomes a mask, so the outline itself turns
        // ragged. A noise value of 0.7 adds 4.4 and moves the edge inward by that many pixels;
        // values below 0.5 move it outward.
        const float d = rounded_box_distance(fabsf(x - 64.0f) - 32.0f, fabsf(y - 64.0f) - 32.0f, 14.0f) +
                        (noise(x, y, 0.1f, 101, 3) - 0.5f) * 22.0f;
        // The division widens the edge ramp to 2.5 pixels, from full at d = -1.25 to none at d =
        // 1.25.
        const float mask = clamp01(0.5f - d / 2.5f);
        // Leaves before the second noise lookup, which would only be multiplied by 0. Written as a
        // negation, the test also catches NaN.
        if (!(mask > 0.0f)) {
            return -1.0f;
        }
        // Noise up to 0.18 maps to 0 and from about 0.71 to 1. The floor of 0.35 on the next line
        // keeps pits in the grain partly covered.
        const float t = (noise(x, y, 0.22f, 108, 3) - 0.18f) * 1.9f;
        const float texture = 0.35f + 0.65f * clamp01(t);
        return clamp01(texture * mask);
    });
}

BrushTip make_smoke_tip() {
    return draw(144, 144, 0.12, [](float x, float y) {
        const float d = distance_to(x, y, 72.0f, 72.0f) / 68.0f;
        // This cut is needed for more than speed. The falloff below reaches 0 at d = 1 but climbs
        // again beyond it, and at the corners, where d is about 1.5, it would be back near 1.
        if (d >= 1.0f) {
            return -1.0f;
        }
        // A smooth falloff from the centre, 0.5 at half the radius, multiplied by the noise and
        // held down by the factor 0.62.
        return clamp01((1.0f - d * d * (3.0f - 2.0f * d)) * noise(x, y, 0.055f, 707, 4) * 0.62f);
    });
}

BrushTip make_spatter_tip() {
    CoverageBuffer buffer(128, 128);
    gaussian_scatter(buffer, 909, 42, 56.0f, 23.0f, true);
    return coverage_to_tip(buffer, 0.4);
}

BrushTip make_square_tip() {
    return draw(96, 96, 0.05, [](float x, float y) {
        return clamp01(0.5f - rounded_box_distance(fabsf(x - 48.0f) - 41.5f, fabsf(y - 48.0f) - 41.5f, 0.5f));
    });
}

// Tries the texture names first and hands everything else to make_shape_tip, so this one entry
// point serves both groups. The match is exact, and `name` must not be null.
BrushTip make_texture_tip(const char* name) {
    const auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
    if (is("Charcoal")) {
        return draw(156, 96, 0.06, [](float x, float y) {
            const float d = rounded_box_distance(fabsf(x - 78.0f) - 54.0f, fabsf(y - 48.0f) - 22.0f, 12.0f) +
                            (noise(x, y, 0.09f, 202, 3) - 0.5f) * 16.0f;
            const float mask = clamp01(0.5f - 0.5f * d);
            if (!(mask > 0.0f)) {
                return -1.0f;
            }
            // The noise is stretched: a step of one noise unit takes about 29 pixels in x but only
            // 3.3 in y, which gives long horizontal streaks.
            const float streak = clamp01((value_noise(0.035f * x, 0.3f * y, 205) - 0.22f) * 2.4f);
            const float grain = noise(x, y, 0.3f, 211, 2);
            // Grain scales by 0.45 plus a noise share, and the gain of 1.35 can lift the product
            // above 1, so the final clamp is needed.
            return clamp01((grain * 0.55f + 0.45f) * (streak * mask) * 1.35f);
        });
    }
    if (is("Pastel")) {
        return draw(128, 128, 0.08, [](float x, float y) {
            const float d = distance_to(x, y, 64.0f, 64.0f) - 52.0f + (noise(x, y, 0.075f, 303, 3) - 0.5f) * 24.0f;
            const float mask = clamp01(0.5f - d / 3.0f);
            if (!(mask > 0.0f)) {
                return -1.0f;
            }
            const float t = (noise(x, y, 0.2f, 308, 3) - 0.3f) * 2.2f;
            // Low noise falls to a floor of 0.12 instead of 0, and the rest is squeezed into 0.12
            // to 1, so t = 0.5 gives 0.56.
            const float texture = t < 0.0f ? 0.12f : std::min(1.0f, t) * 0.88f + 0.12f;
            return clamp01(texture * mask);
        });
    }
    if (is("Bristle")) {
        CoverageBuffer buffer(128, 128);
        TipRandom random(404);
        for (int i = 0; i < 14; ++i) {
            const float u0 = random.unit_float();
            const float u1 = random.unit_float();
            const float u2 = random.unit_float();
            const float u3 = random.unit_float();
            // Dots step down the buffer about 7.7 pixels apart. The jitter is at most 3 up or
            // down, so neighbours cannot swap places; sideways they stay within 6.6 of the centre
            // column.
            stamp_dot(buffer, 64.0f + 2.2f * (6.0f * u1 - 3.0f),
                      10.0f + 108.0f * (static_cast<float>(i) + 0.5f) / 14.0f + (6.0f * u0 - 3.0f), 1.2f + 2.2f * u2,
                      0.35f + 0.65f * u3, 0.45f);
        }
        return coverage_to_tip(buffer, 0.03);
    }
    if (is("Sponge")) {
        return draw(128, 128, 0.15, [](float x, float y) {
            const float mask = clamp01(0.5f - (distance_to(x, y, 64.0f, 64.0f) - 54.0f) * 0.5f);
            if (!(mask > 0.0f)) {
                return -1.0f;
            }
            // Noise up to 0.34 becomes 0 and punches holes; from about 0.63 the sponge is solid.
            const float texture = clamp01((noise(x, y, 0.13f, 505, 3) - 0.34f) * 3.4f);
            return clamp01(texture * mask);
        });
    }
    if (is("Canvas")) {
        return draw(128, 128, 0.1, [](float x, float y) {
            const float r = distance_to(x, y, 64.0f, 64.0f);
            if (r >= 56.0f) {
                return -1.0f;
            }
            float mask = 1.0f;
            if (r > 44.0f) {
                // Fades smoothly from radius 44 to 56; at r = 50, s is 0.5 and the mask is 0.5.
                const float s = (r - 44.0f) / 12.0f;
                mask = 1.0f - s * s * (3.0f - 2.0f * s);
            }
            if (!(mask > 0.0f)) {
                return -1.0f;
            }
            const float a = sinf(0.65f * x) * 0.5f + 0.5f;
            const float b = sinf(0.65f * y) * 0.5f + 0.5f;
            // The two sine waves repeat about every 9.7 pixels. The larger square wins, so threads
            // run in both directions, and gaps open only where both squares are at or below 0.35.
            const float w = clamp01((std::max(a * a, b * b) - 0.35f) * 1.9f);
            const float n = value_noise(0.11f * x, 0.11f * y, 606);
            return clamp01((n * 0.5f + 0.75f) * (w * mask));
        });
    }
    if (is("Spray")) {
        CoverageBuffer buffer(128, 128);
        gaussian_scatter(buffer, 808, 900, 58.0f, 24.0f, false);
        return coverage_to_tip(buffer, 0.05);
    }
    if (is("Stipple")) {
        CoverageBuffer buffer(128, 128);
        TipRandom random(1013);
        for (int i = 0; i < 13; ++i) {
            const float angle = random.unit_float() * 6.2831855f;
            // The square root spreads the dots evenly by area: a draw of 0.25 gives radius 25, and
            // that inner disc holds a quarter of the full area. Without it they would crowd the
            // middle.
            const float rho = sqrtf(random.unit_float()) * 50.0f;
            const float u2 = random.unit_float();
            stamp_dot(buffer, 64.0f + cosf(angle) * rho, 64.0f + sinf(angle) * rho, 3.2f + 3.6f * u2, 1.0f, 0.2f);
        }
        return coverage_to_tip(buffer, 0.6);
    }
    if (is("Ink Splat")) {
        CoverageBuffer buffer(160, 160);
        for (int y = 0; y < 160; ++y) {
            for (int x = 0; x < 160; ++x) {
                const auto fx = static_cast<float>(x);
                const auto fy = static_cast<float>(y);
                const float d =
                    distance_to(fx, fy, 80.0f, 80.0f) - 30.0f + (noise(fx, fy, 0.08f, 1111, 3) - 0.5f) * 18.0f;
                const float c = clamp01(0.5f - d / 1.5f);
                if (c > 0.0f) {
                    buffer.add(x, y, c);
                }
            }
        }
        TipRandom random(1111);
        for (int i = 0; i < 12; ++i) {
            const float u0 = random.unit_float();
            const float u1 = random.unit_float();
            const float u2 = random.unit_float();
            // Arms are a twelfth of a turn apart, about 0.52 radians. The jitter stays within 0.25
            // either way, so neighbouring arms keep their order.
            const float a = static_cast<float>(i) / 12.0f * 6.2831855f + (u0 * 0.5f - 0.25f);
            const float l = 34.0f + 32.0f * u1;
            // Each arm starts 16 from the centre, inside the blob, whose edge noise takes at most
            // 9 off its radius of 30. That hides the thick end while the arm tapers outward.
            stamp_capsule(buffer, 80.0f + 16.0f * cosf(a), 80.0f + 16.0f * sinf(a), 80.0f + l * cosf(a),
                          80.0f + l * sinf(a), 2.6f + 2.8f * u2, 0.8f, 1.0f);
            // Arms 2, 5, 8 and 11 get no droplet. Droplet values come from the lattice by arm
            // index, not from `random`, so leaving some out does not shift the draws of later
            // arms.
            if (i % 3 != 2) {
                const float reach = l + 5.0f + 6.0f * lattice_value(i, 7, 1111);
                stamp_dot(buffer, 80.0f + reach * cosf(a), 80.0f + reach * sinf(a),
                          1.8f + 2.2f * lattice_value(i, 11, 1111), 1.0f, 0.25f);
            }
        }
        return coverage_to_tip(buffer, 1.5);
    }
    if (is("Grunge")) {
        return draw(144, 144, 0.8, [](float x, float y) {
            const float d = distance_to(x, y, 72.0f, 72.0f) - 40.0f + (noise(x, y, 0.06f, 1223, 3) - 0.5f) * 30.0f;
            // A wide fade: full where d is 0 or less and gone at d = 26, so before the noise it
            // spans radii 40 to 66.
            const float mask = clamp01(1.0f - d / 26.0f);
            if (!(mask > 0.0f)) {
                return -1.0f;
            }
            const float t = clamp01((noise(x, y, 0.05f, 1212, 4) - 0.34f) * 2.4f);
            const float grain = noise(x, y, 0.21f, 1215, 2);
            return clamp01((grain * 0.55f + 0.45f) * t * mask * 1.25f);
        });
    }
    if (is("Calligraphy")) {
        return draw(128, 128, 0.04, [](float x, float y) {
            // Together with v this turns the plane by 45 degrees: u - v is (y - x) / √2 and u + v
            // is measured along the diagonal. The factor keeps lengths in pixels, so the nib is
            // long from upper left to lower right and narrow across.
            const float u = (y - 64.0f) * 0.70710677f;
            const float v = (x - 64.0f) * 0.70710677f;
            return clamp01(0.5f - rounded_box_distance(fabsf(u - v) - 1.0f, fabsf(u + v) - 48.0f, 6.0f));
        });
    }
    if (is("Star")) {
        return draw(128, 128, 1.3, [](float x, float y) {
            const float r = distance_to(x, y, 64.0f, 64.0f);
            // The quarter turn puts angle 0 toward row 0, so one point of the star faces that way.
            const float theta = atan2f(y - 64.0f, x - 64.0f) + 1.5707964f;
            // Folds the angle into one of five equal sectors. fmodf keeps the sign of its input,
            // so a sector is added and the fold repeated: -0.3 becomes about 0.957.
            const float a = fmodf(fmodf(theta, 1.2566371f) + 1.2566371f, 1.2566371f);
            // k is 1 on a sector border, where a point lies, and 0 midway, where the notch is. The
            // outline therefore runs between 58 and 24; the exponent bends the sides inward, so k
            // = 0.5 gives about 35 instead of 41.
            const float k = fabsf(a - 0.62831855f) / 0.62831855f;
            const float reach = 24.0f + 34.0f * powf(k, 1.6f);
            return clamp01(0.5f - (r - reach) / 1.5f);
        });
    }
    if (is("Grass")) {
        CoverageBuffer buffer(128, 128);
        TipRandom random(1414);
        for (int blade = 0; blade < 11; ++blade) {
            // Root, lean, height and width are drawn in this order for each blade; changing the
            // order or number of draws redraws all blades that follow.
            const float root = 34.0f + 60.0f * random.unit_float();
            const float lean = 52.0f * random.unit_float() - 26.0f;
            const float height = 58.0f + 38.0f * random.unit_float();
            const float w = 1.8f + 1.4f * random.unit_float();
            const auto point_x = [&](int k) {
                const float t = static_cast<float>(k) / 3.0f;
                // Squaring t keeps the base upright and bends the top: a lean of 18 shifts the
                // four points by 0, 2, 8 and 18.
                return root + lean * t * t;
            };
            const auto point_y = [&](int k) { return 120.0f - height * (static_cast<float>(k) / 3.0f); };
            const auto radius = [&](int k) { return w * (1.0f - 0.78f * (static_cast<float>(k) / 3.0f)); };
            for (int k = 1; k <= 3; ++k) {
                // Consecutive capsules share a point and its radius, so the three pieces join
                // without a step while the blade narrows to 22 percent of its root width.
                stamp_capsule(buffer, point_x(k - 1), point_y(k - 1), point_x(k), point_y(k), radius(k - 1),
                              radius(k), 1.0f);
            }
        }
        return coverage_to_tip(buffer, 0.6);
    }
    // Reached when no texture name matched; a name unknown there too ends as a default-constructed
    // tip.
    return make_shape_tip(name);
}

}  // namespace velmor::ui::default_tips
