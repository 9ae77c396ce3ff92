/*
 * Blurs, grows, smears and resamples float masks stored row by row, for soft layer effects. The
 * box and tent blurs run a line filter over rows and then columns through scratch buffers. The
 * soft-mask preparation splits an effect size into a solid growth part and a tent blur for the
 * rest, while distance_falloff_mask shapes a distance field instead. The sweep drags a mask along
 * an offset with a sliding maximum, and the last functions enlarge a mask and average it back
 * down. Callers supply masks of width × height samples, since the loops index by those dimensions.
 */
#include "render/soft_masks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/color/blend_maths.h"
#include "render/mask_morphology.h"

namespace velmor::render_detail {

namespace {

// Box average of one line of n samples read at stride `step`.
void box_line(const float* in, float* out, int n, std::size_t step, int r) {
    // The sum starts as the window around sample 0 and then slides, so the cost per sample does
    // not depend on r. The input and output must not overlap, because in[i - r] is read again
    // after out[i - r] has been written.
    float sum = 0.0f;
    for (int t = -r; t <= r; ++t) {
        if (t >= 0 && t < n) {
            sum += in[static_cast<std::size_t>(t) * step];
        }
    }
    for (int i = 0; i < n; ++i) {
        // Only samples inside the line are counted, so borders do not darken: with n = 5 and r =
        // 2, sample 0 averages 3 values.
        const int count = std::min(i + r, n - 1) - std::max(i - r, 0) + 1;
        out[static_cast<std::size_t>(i) * step] = count < 2 ? sum : sum / static_cast<float>(count);
        if (i - r >= 0) {
            sum -= in[static_cast<std::size_t>(i - r) * step];
        }
        if (i + r + 1 < n) {
            sum += in[static_cast<std::size_t>(i + r + 1) * step];
        }
    }
}

// Normalised triangle of half-width r along one line.
void tent_line(const std::vector<double>& v, std::vector<double>& p, std::vector<double>& q, float* out,
               std::size_t step, int n, int r) {
    // p holds running sums of v and q running sums of t * v, each with n + 1 entries. A linearly
    // weighted range then comes from a few differences, whatever r is. Doubles limit the rounding
    // lost when large sums are subtracted.
    p[0] = 0.0;
    q[0] = 0.0;
    for (int t = 0; t < n; ++t) {
        p[static_cast<std::size_t>(t) + 1] = p[static_cast<std::size_t>(t)] + v[static_cast<std::size_t>(t)];
        q[static_cast<std::size_t>(t) + 1] = q[static_cast<std::size_t>(t)] + static_cast<double>(t) * v[static_cast<std::size_t>(t)];
    }
    const double rr = static_cast<double>(r) * r;
    for (int x = 0; x < n; ++x) {
        const std::size_t a = static_cast<std::size_t>(std::max(0, x - r + 1));
        const std::size_t b = static_cast<std::size_t>(std::min(x + r, n));
        const std::size_t c = static_cast<std::size_t>(x) + 1;
        // Sample t gets weight (r - |t - x|) / r², so r = 2 yields 1, 2, 1 over 4. The first two
        // terms cover samples right of x, the last two cover x and those to its left. Samples
        // beyond the line count as zero while the divisor stays r²: a line of ones with r = 2
        // gives 0.75 at x = 0.
        const double value = ((static_cast<double>(r) + x) * (p[b] - p[c]) - (q[b] - q[c]) +
                              (static_cast<double>(r) - x) * (p[c] - p[a]) + (q[c] - q[a])) /
                             rr;
        out[static_cast<std::size_t>(x) * step] = static_cast<float>(value);
    }
}

// Halves move away from zero whatever the current rounding mode, so 2.5 becomes 3.
[[nodiscard]] int round_half_away(float v) noexcept {
    return static_cast<int>(std::lround(v));
}

}  // namespace

// Rows go from source to temporary, then columns from temporary to destination. Neither buffer is
// resized here, so both must already hold width × height samples, and temporary must be separate
// from the other two.
void box_blur_mask_into(const std::vector<float>& source, std::vector<float>& temporary,
                        std::vector<float>& destination, int width, int height, int radius) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        box_line(source.data() + y * w, temporary.data() + y * w, width, 1, radius);
    }
    for (int x = 0; x < width; ++x) {
        box_line(temporary.data() + x, destination.data() + x, height, w, radius);
    }
}

void blur_mask_in_place(std::vector<float>& mask, int width, int height, int radius, int passes) {
    if (radius <= 0 || passes <= 0 || mask.empty()) {
        return;
    }
    std::vector<float> temporary(mask.size());
    std::vector<float> out(mask.size());
    for (int i = 0; i < passes; ++i) {
        box_blur_mask_into(mask, temporary, out, width, height, radius);
        // The swap leaves the newest result in mask as input for the next pass; the old contents
        // become scratch space.
        mask.swap(out);
    }
}

// Rounds up so that a fractional size is fully covered: 2.1 gives 3, and negative sizes give 0.
int layer_style_falloff_radius(float size) noexcept {
    return static_cast<int>(std::ceil(std::max(size, 0.0f)));
}

// Blurs with up to three box passes whose radii add up to the falloff radius, and returns that
// radius even when the mask is empty.
int blur_layer_style_mask_in_place(std::vector<float>& mask, int width, int height, float size) {
    const int r = layer_style_falloff_radius(size);
    if (r <= 0 || mask.empty()) {
        return std::max(r, 0);
    }
    const int n = std::min(r, 3);
    std::vector<float> temporary(mask.size());
    std::vector<float> out(mask.size());
    for (int i = 0; i < n; ++i) {
        // The remainder goes to the first passes: r = 8 splits into 3, 3 and 2, so the total reach
        // is exactly 8.
        const int pass_radius = r / n + (i < r % n ? 1 : 0);
        box_blur_mask_into(mask, temporary, out, width, height, pass_radius);
        mask.swap(out);
    }
    return r;
}

int satin_tent_peak(float radius) noexcept {
    if (!(radius > 0.0f)) {
        return 0;
    }
    // A tent of half-width 1 would weigh only the centre sample and change nothing, so any
    // positive radius gives at least 2: 0.3 becomes 2. Zero, negative and NaN radii have already
    // returned 0.
    return std::max(round_half_away(radius), 2);
}

// Applies the tent to rows and then columns, treating everything outside the mask as zero, so
// values near the border drop. Callers who need the full spread must include a margin of
// satin_tent_peak(radius) - 1 samples.
void blur_satin_tent_mask_in_place(std::vector<float>& mask, int width, int height, float radius) {
    const int r = satin_tent_peak(radius);
    if (height < 1 || width < 1 || !(radius > 0.0f) || mask.empty()) {
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const int longest = std::max(width, height);
    // The work buffers are sized for the longer side so that rows and columns can share them.
    std::vector<double> v(static_cast<std::size_t>(longest));
    std::vector<double> p(static_cast<std::size_t>(longest) + 1);
    std::vector<double> q(static_cast<std::size_t>(longest) + 1);
    std::vector<float> across(mask.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            v[static_cast<std::size_t>(x)] = mask[y * w + x];
        }
        tent_line(v, p, q, across.data() + y * w, 1, width, r);
    }
    std::vector<float> down(mask.size());
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            v[static_cast<std::size_t>(y)] = across[y * w + x];
        }
        tent_line(v, p, q, down.data() + x, w, height, r);
    }
    mask.swap(down);
}

// Tells whether the soft-mask preparation will use source_strengths. The rounding and the
// threshold of 8 must stay equal to those for grow there: size 20 at spread 50 gives 10 and true,
// size 16 gives 8 and false.
bool soft_effect_mask_reads_source_strengths(float size, float spread) noexcept {
    const float s = std::max(size, 0.0f);
    return round_half_away(s * clamp_unit(spread / 100.0f)) > 8;
}

// Spread decides how much of the size becomes solid growth; the remainder becomes blur. Size 10 at
// spread 30 grows by 3 and then blurs with a tent of half-width 7. Growth must come first, since
// the blur softens the grown edge.
void prepare_photoshop_soft_effect_mask(std::vector<float>& mask, int width, int height, float size, float spread,
                                        const std::vector<float>* source_strengths) {
    const float s = std::max(size, 0.0f);
    const int whole = round_half_away(s);
    const int grow = round_half_away(s * clamp_unit(spread / 100.0f));
    if (width > 0 && height > 0 && grow > 0 && !mask.empty()) {
        if (grow > 8) {
            // Only this branch passes on source_strengths; smaller growths ignore it. The kernel
            // in the other branch gains taps with the square of grow.
            expand_layer_style_mask_in_place(mask, width, height, source_strengths, static_cast<float>(grow), 1.0f);
        } else {
            struct Tap {
                int dx;
                int dy;
                float weight;
            };
            std::vector<Tap> kernel;
            const int reach = grow + 1;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    if (dx == 0 && dy == 0) {
                        continue;
                    }
                    // Weight is 1 up to distance grow and falls to 0 at grow + 1, which gives the
                    // disc a soft rim. For grow = 3, offset (3, 0) weighs 1, (2, 3) about 0.39,
                    // and (4, 0) is dropped.
                    const double weight =
                        std::clamp(static_cast<double>(reach) - std::sqrt(static_cast<double>(dx * dx + dy * dy)), 0.0, 1.0);
                    if (weight > 0.0) {
                        kernel.push_back({dx, dy, static_cast<float>(weight)});
                    }
                }
            }
            // Results go to a second buffer, because grown values written back into mask would be
            // grown again by later pixels.
            std::vector<float> out(mask);
            const std::size_t w = static_cast<std::size_t>(width);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    float best = mask[y * w + x];
                    for (const Tap& tap : kernel) {
                        const int sx = x + tap.dx;
                        const int sy = y + tap.dy;
                        if (sx >= 0 && sy >= 0 && sx < width && sy < height) {
                            best = std::max(best, mask[static_cast<std::size_t>(sy) * w + sx] * tap.weight);
                        }
                    }
                    out[y * w + x] = best;
                }
            }
            mask.swap(out);
        }
    }
    if (whole > 0) {
        // A rounded size of 1 without growth still gets the smallest tent, 2. A remainder of 1 is
        // skipped, as the tent function would widen it to 2. The remainder cannot be negative,
        // since grow never exceeds whole.
        const int remaining = std::max(whole, 2) - grow;
        if (remaining > 1) {
            blur_satin_tent_mask_in_place(mask, width, height, static_cast<float>(remaining));
        }
    }
}

void prepare_layer_style_soft_mask(std::vector<float>& mask, int width, int height, float size, float spread,
                                   const std::vector<float>* source_strengths) {
    prepare_photoshop_soft_effect_mask(mask, width, height, size, spread, source_strengths);
}

void prepare_outer_glow_softer_mask(std::vector<float>& mask, int width, int height, float size, float spread,
                                    float range, const std::vector<float>* source_strengths) {
    prepare_photoshop_soft_effect_mask(mask, width, height, size, spread, source_strengths);
    // A smaller range gives a steeper gain: range 50 doubles the mask, so 0.3 becomes 0.6 and 0.7
    // saturates at 1. Ranges below 1 use gain 100, and those of 100 or more leave the mask as it
    // is.
    const float gain = range < 1.0f ? 100.0f : 100.0f / std::min(range, 100.0f);
    if (gain > 1.0f) {
        for (float& v : mask) {
            v = std::min(v * gain, 1.0f);
        }
    }
}

float smoothstep_unit(float t) noexcept {
    const float u = clamp_unit(t);
    return u * u * (3.0f - 2.0f * u);
}

// Maps a distance to opacity: 1 up to the spread part of the size, then a smooth fall to 0 at the
// size itself. With size 10 and spread 50 the solid part ends at 5, and distance 7.5 gives 0.5.
// Size 0 leaves a hard step at distance 0.
float layer_style_falloff_alpha(float distance, float size, float spread) noexcept {
    const float s = std::max(size, 0.0f);
    if (s == 0.0f) {
        return distance <= 0.0f ? 1.0f : 0.0f;
    }
    if (distance > s) {
        return 0.0f;
    }
    const float q = clamp_unit(spread / 100.0f);
    if (q >= 0.999f) {
        return 1.0f;
    }
    const float inner = q * s;
    if (distance <= inner) {
        return 1.0f;
    }
    // The lower bound on the divisor keeps a very thin falloff band from dividing by almost zero.
    const float u = clamp_unit((distance - inner) / std::max(s - inner, 0.001f));
    return 1.0f - u * u * (3.0f - 2.0f * u);
}

std::vector<float> distance_falloff_mask(const std::vector<float>& mask, int width, int height, float size,
                                         float spread, const std::vector<float>* source_strengths) {
    std::vector<float> distance;
    std::vector<float> strength;
    // The call fills both arrays; strength then scales the falloff, so a partly covered source
    // yields a proportionally weaker result.
    chamfer_distance_and_strengths(mask, width, height, distance, strength, source_strengths);
    const float s = std::max(size, 0.0f);
    std::vector<float> out(distance.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = s <= 0.0f ? (distance[i] <= 0.0f ? strength[i] : 0.0f)
                           : strength[i] * layer_style_falloff_alpha(distance[i], s, spread);
    }
    return out;
}

// Smears the mask along the offset: each pixel takes the largest value among itself and the l
// samples behind it on a stepped line, where l is the longer offset component. A line visits one
// sample per step of the major axis, and every pixel lies on exactly one line, so the mask can be
// updated in place.
void sweep_layer_style_mask_in_place(std::vector<float>& mask, int width, int height, int offset_x, int offset_y,
                                     float fade) {
    if (width <= 0 || height <= 0 || (offset_x == 0 && offset_y == 0)) {
        return;
    }
    const long long ax = std::llabs(static_cast<long long>(offset_x));
    const long long ay = std::llabs(static_cast<long long>(offset_y));
    const long long l = std::max(ax, ay);
    const bool vertical = ax < ay;
    const int steps = vertical ? height : width;
    const int minor_extent = vertical ? width : height;
    const long long m = vertical ? offset_x : offset_y;
    const bool reversed = (vertical ? offset_y : offset_x) < 0;
    std::vector<int> shift(static_cast<std::size_t>(steps));
    int lo = 0;
    int hi = 0;
    for (int i = 0; i < steps; ++i) {
        // Computes floor(i * m / l + 1/2) in integers. Offset (4, 2) gives shifts 0, 1, 1, 2 for
        // the first four steps. Division truncates towards zero, so negative inexact quotients are
        // lowered by one.
        const long long num = l + 2LL * i * m;
        const long long den = 2 * l;
        long long f = num / den;
        if ((num % den != 0) && ((num < 0) != (den < 0))) {
            --f;
        }
        shift[static_cast<std::size_t>(i)] = static_cast<int>(f);
        lo = i == 0 ? shift[0] : std::min(lo, shift[static_cast<std::size_t>(i)]);
        hi = i == 0 ? shift[0] : std::max(hi, shift[static_cast<std::size_t>(i)]);
    }
    const float phi = fade < 0.0f ? 0.0f : std::min(fade, 100.0f) / 100.0f;
    struct Sample {
        int position;
        float value;
    };
    std::vector<Sample> deque;
    const std::size_t w = static_cast<std::size_t>(width);
    // Starting positions run from -hi to minor_extent - lo - 1 so that lines entering or leaving
    // through a side still cover every pixel.
    for (long long j = -static_cast<long long>(hi); j <= static_cast<long long>(minor_extent) - lo - 1; ++j) {
        deque.clear();
        std::size_t front = 0;
        // k counts the steps since the last non-zero sample; l + 1 means none is within reach.
        long long k = l + 1;
        for (int i = 0; i < steps; ++i) {
            // Walking backwards for a negative major offset keeps the samples already visited
            // behind the pixel in the sweep direction.
            const int major = reversed ? steps - 1 - i : i;
            const long long minor = j + shift[static_cast<std::size_t>(i)];
            const bool inside = minor >= 0 && minor < minor_extent;
            std::size_t index = 0;
            float value = 0.0f;
            if (inside) {
                index = vertical ? static_cast<std::size_t>(major) * w + static_cast<std::size_t>(minor)
                                 : static_cast<std::size_t>(minor) * w + static_cast<std::size_t>(major);
                value = mask[index];
            }
            // An earlier sample that is no larger can never be the maximum again, so it is
            // removed. Values therefore fall from front to back and the front is the window
            // maximum. Samples outside the mask enter as 0, which keeps positions and the window
            // in step.
            while (deque.size() > front && deque.back().value <= value) {
                deque.pop_back();
            }
            deque.push_back({i, value});
            while (deque.size() > front && deque[front].position < i - l) {
                ++front;
            }
            if (value > 0.0f) {
                k = 0;
            } else if (k <= l) {
                ++k;
            }
            if (!inside) {
                continue;
            }
            float d = deque.size() > front ? deque[front].value : 0.0f;
            if (phi > 0.0f && d > 0.0f) {
                // Fading follows the distance to the nearest non-zero sample, not to the one
                // holding the maximum. With fade 50, l = 4 and k = 2 the factor is 1 - 0.5 * 2 / 4
                // = 0.75.
                d *= std::max(1.0f - phi * static_cast<float>(std::min(k, l)) / static_cast<float>(l), 0.0f);
            }
            mask[index] = d;
        }
    }
}

int layer_style_mask_supersample_scale(int width, int height, float size) noexcept {
    // The 64-bit product keeps large dimensions from overflowing. A 2000 × 1000 mask still gets
    // scale 2; one sample more gives 1.
    if (width <= 0 || height <= 0 || !(size > 0.0f) ||
        static_cast<long long>(width) * height >= 2000001LL) {
        return 1;
    }
    return 2;
}

float mask_sample_or_zero(const std::vector<float>& mask, int width, int height, int x, int y) noexcept {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0.0f;
    }
    return mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

float bilinear_mask_sample(const std::vector<float>& mask, int width, int height, float x, float y) noexcept {
    // Floor rather than truncation keeps the fractions in 0 to 1 left of the mask: x = -0.25 gives
    // x0 = -1 and fx = 0.75. Neighbours outside read as zero, so the border fades out.
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int x0 = static_cast<int>(fx0);
    const int y0 = static_cast<int>(fy0);
    const float fx = x - fx0;
    const float fy = y - fy0;
    const auto s = [&](int sx, int sy) { return mask_sample_or_zero(mask, width, height, sx, sy); };
    return (1.0f - fy) * ((1.0f - fx) * s(x0, y0) + fx * s(x0 + 1, y0)) +
           fy * ((1.0f - fx) * s(x0, y0 + 1) + fx * s(x0 + 1, y0 + 1));
}

std::vector<float> supersampled_layer_style_mask(const std::vector<float>& mask, int width, int height, int factor) {
    const long long ow = static_cast<long long>(width) * factor;
    const long long oh = static_cast<long long>(height) * factor;
    if (ow <= 0 || oh <= 0) {
        return {};
    }
    std::vector<float> out(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh));
    const float k = static_cast<float>(factor);
    for (long long i = 0; i < oh; ++i) {
        for (long long j = 0; j < ow; ++j) {
            // The half-sample shifts line up pixel centres. With factor 2, output columns 0, 1 and
            // 2 read source positions -0.25, 0.25 and 0.75.
            out[static_cast<std::size_t>(i * ow + j)] =
                bilinear_mask_sample(mask, width, height, (static_cast<float>(j) + 0.5f) / k - 0.5f,
                                     (static_cast<float>(i) + 0.5f) / k - 0.5f);
        }
    }
    return out;
}

// Averages each factor × factor block of the source into one sample. Width and height are those of
// the destination, which must already be sized; the source row is width * factor long. A factor
// below 1 clears the destination.
void downsample_layer_style_mask(const std::vector<float>& source, std::vector<float>& destination, int width,
                                 int height, int factor) {
    if (height <= 0 || width < 1) {
        return;
    }
    if (factor < 1) {
        std::fill(destination.begin(), destination.end(), 0.0f);
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(factor);
    const float area = static_cast<float>(factor) * static_cast<float>(factor);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum = 0.0f;
            for (int by = 0; by < factor; ++by) {
                const float* row = source.data() + (static_cast<std::size_t>(y) * factor + by) * stride +
                                   static_cast<std::size_t>(x) * factor;
                for (int bx = 0; bx < factor; ++bx) {
                    sum += row[bx];
                }
            }
            destination[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x] = clamp_unit(sum / area);
        }
    }
}

}  // namespace velmor::render_detail
