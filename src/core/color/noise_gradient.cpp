/*
 * Turns gradient noise settings into a table of four curves and reads colours and opacities from
 * it. A seeded generator supplies amplitudes and phases for 51 sine waves per channel, which are
 * summed, optionally limited in saturation, and mapped into each channel's range. Lookups try the
 * thread's last table, then the shared cache under its mutex, then build. The public functions
 * pick an entry by position; the colour function then interprets it by colour model or through a
 * palette.
 */
#include "core/color/noise_gradient.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "core/model/sample_access.h"

namespace velmor {
namespace {

// The frequency grows from 0.12 cycles over the table by 1.18 per octave, so the last one runs at
// about 471 cycles, still more than eight entries per cycle.
constexpr int octave_count = 51;
// Eight numbers per octave: four amplitudes, then four phases, one of each per channel.
constexpr int random_count = octave_count * 8;
constexpr std::size_t cache_capacity = 16;
// The prime 2^31 - 1. Products with 16807 stay below 2^46, so 64-bit arithmetic cannot overflow.
constexpr std::uint64_t park_miller_modulus = 2147483647u;

[[nodiscard]] constexpr double clampd(double v, double lo, double hi) noexcept {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Nearest integer with halves away from zero, clamped to 0..255; NaN gives 0.
[[nodiscard]] inline std::uint8_t unit_to_byte(double v) noexcept {
    v *= 255.0;
    if (!(v > 0.0)) {
        return 0;
    }
    // Truncation after adding 0.5 rounds correctly because v is positive here: 0.5 becomes 127.5
    // and then 128.
    return v >= 255.0 ? 255 : static_cast<std::uint8_t>(v + 0.5);
}

std::shared_ptr<const NoiseGradientTable> build_table(const GradientNoiseSettings& settings) {
    std::array<double, random_count> random{};
    std::uint64_t state = settings.seed % park_miller_modulus;
    for (double& r : random) {
        // Integer steps give the same sequence on every platform. Seed 1 gives 16807 first, which
        // becomes about 0.0000078.
        state = state * 16807u % park_miller_modulus;
        r = static_cast<double>(state) / 2147483647.0;
    }

    // Channel-major so each octave's inner loop runs over contiguous entries.
    constexpr std::size_t size = noise_gradient_table_size;
    std::vector<double> curves(4 * size, 0.5);
    // Roughness sets how fast the higher octaves fade: at 0 the factor is about 0.785, and from
    // 4096 up it is about 0.984. After fifty steps the amplitude is then near 0.000006 or 0.45,
    // hence smooth or jagged curves.
    const double decay = std::pow(std::min(settings.roughness / 4096.0, 1.0) * 0.7 + 0.2, 0.15);
    double amplitude = 1.0;
    double frequency = 0.12;
    for (int o = 0; o < octave_count; ++o) {
        const double step = frequency * 2.0 * std::numbers::pi / static_cast<double>(size);
        const double step_sin = std::sin(step);
        const double step_cos = std::cos(step);
        for (int ch = 0; ch < 4; ++ch) {
            const double a = (0.5 - random[static_cast<std::size_t>(8 * o + ch)]) * amplitude;
            const double phase = random[static_cast<std::size_t>(8 * o + 4 + ch)] * 2.0 * std::numbers::pi;
            double s = std::sin(phase);
            double c = std::cos(phase);
            double* curve = curves.data() + static_cast<std::size_t>(ch) * size;
            for (std::size_t j = 0; j < size; ++j) {
                curve[j] += a * s;
                // Rotates (s, c) by one step with the angle-addition formulas, which saves a sine
                // call per entry. Both new values need the old pair, so s is replaced last.
                // Starting from an exact phase for each octave and channel keeps rounding errors
                // from piling up.
                const double next_s = s * step_cos + c * step_sin;
                c = c * step_cos - s * step_sin;
                s = next_s;
            }
        }
        amplitude *= decay;
        frequency *= 1.18;
    }

    auto table = std::make_shared<NoiseGradientTable>();
    table->settings = settings;
    // With transparency on, the fourth channel counts towards the limit and is pulled in with the
    // others.
    const int restricted = settings.transparency ? 4 : 3;
    for (std::size_t j = 0; j < size; ++j) {
        std::array<double, 4> v{curves[j], curves[size + j], curves[2 * size + j], curves[3 * size + j]};
        if (settings.restrict_colors) {
            double sum = 0.0;
            for (int ch = 0; ch < restricted; ++ch) {
                const double d = v[static_cast<std::size_t>(ch)] - 0.5;
                sum += d * d;
            }
            // Values farther than 0.5 from mid-grey are drawn back onto a sphere of that radius.
            // For (1.0, 0.9, 0.5) the sum is 0.41 and s about 0.781, giving (0.890, 0.812, 0.5);
            // the direction, and so the balance between channels, is kept.
            if (sum > 0.25) {
                const double s = 0.5 / std::sqrt(sum);
                for (int ch = 0; ch < restricted; ++ch) {
                    double& x = v[static_cast<std::size_t>(ch)];
                    x = (x - 0.5) * s + 0.5;
                }
            }
        }
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const double lo = settings.minimum[ch];
            const double hi = settings.maximum[ch];
            // The limits are percentages. With 20 and 60, a curve value of 0.5 becomes 0.5 * 40 /
            // 100 + 0.2 = 0.4.
            const double x = clampd(v[ch], 0.0, 1.0) * (hi - lo) / 100.0 + lo / 100.0;
            table->entries[j][ch] = static_cast<float>(clampd(x, 0.0, 1.0));
        }
    }
    return table;
}

// The mutex guards the list only; the tables themselves are constant and are read without it.
struct NoiseTableCache {
    std::mutex mutex;
    std::vector<std::shared_ptr<const NoiseGradientTable>> tables;  // oldest first
};

// Never destroyed, so threads still rendering while the process exits find it.
NoiseTableCache& noise_table_cache() {
    static NoiseTableCache* const cache = new NoiseTableCache;
    return *cache;
}

// Owns its table, so eviction from the shared cache cannot free one that a thread is still
// reading.
thread_local std::shared_ptr<const NoiseGradientTable> last_used_table;

[[nodiscard]] const std::array<float, 4>& table_entry(const NoiseGradientTable& table, double position) noexcept {
    // NaN passes through clampd, since both comparisons are false, and converting it to an integer
    // would be undefined; so it is caught first.
    const double p = std::isnan(position) ? 0.0 : clampd(position, 0.0, 1.0);
    const auto index = std::min(static_cast<std::size_t>(p * static_cast<double>(noise_gradient_table_size)),
                                noise_gradient_table_size - 1);
    return table.entries[index];
}

// Linear sRGB in [0, 1] per channel from the noise's CIELAB coordinates.
[[nodiscard]] std::array<double, 3> lab_to_encoded_rgb(double c0, double c1, double c2) noexcept {
    // Scales the 0..1 channels to L 0..100 and to a and b from -128 to 127.
    const double l = 100.0 * c0;
    const double a = 255.0 * c1 - 128.0;
    const double b = 255.0 * c2 - 128.0;
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const auto inverse = [](double t) {
        constexpr double delta = 6.0 / 29.0;
        // The inverse CIELAB function: a cube above 6/29 and a straight line below, meeting at the
        // threshold.
        return t > delta ? t * t * t : (t - 4.0 / 29.0) * 108.0 / 841.0;
    };
    const double x = std::max(0.95047 * inverse(fx), 0.0);
    const double y = std::max(1.0 * inverse(fy), 0.0);
    const double z = std::max(1.08883 * inverse(fz), 0.0);
    // XYZ for a D65 white to linear sRGB. Colours outside the gamut are clipped per channel before
    // the transfer curve is applied.
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double bl = 0.0557 * x - 0.2040 * y + 1.0570 * z;
    return {srgb_encode(clampd(r, 0.0, 1.0)), srgb_encode(clampd(g, 0.0, 1.0)), srgb_encode(clampd(bl, 0.0, 1.0))};
}

[[nodiscard]] std::array<double, 3> hsb_to_rgb(double hue, double saturation, double brightness) noexcept {
    const double h6 = 6.0 * hue;
    const double whole = std::floor(h6);
    const double f = h6 - whole;
    // Hue is a fraction of a full turn, so 1.0 lands in sector 0 like 0.0. Hue 0.5 gives sector 3
    // with f = 0, which at full saturation and brightness is {0, 1, 1}, cyan. A negative remainder
    // is lifted back into 0..5.
    int sector = static_cast<int>(whole) % 6;
    if (sector < 0) {
        sector += 6;
    }
    const double v = brightness;
    const double p = v * (1.0 - saturation);
    const double q = v * (1.0 - saturation * f);
    const double t = v * (1.0 - saturation * (1.0 - f));
    switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

}  // namespace

namespace {

// The table for `settings`, left in this thread's last used slot; the
// reference stays valid until the thread's next lookup. Per-pixel callers use
// it so that a cache hit touches no shared reference count.
const NoiseGradientTable& current_table(const GradientNoiseSettings& settings) {
    if (last_used_table && last_used_table->settings == settings) {
        return *last_used_table;
    }
    NoiseTableCache& cache = noise_table_cache();
    {
        std::lock_guard lock(cache.mutex);
        for (const auto& table : cache.tables) {
            if (table->settings == settings) {
                last_used_table = table;
                return *last_used_table;
            }
        }
    }
    // Built outside the lock; two threads missing at once may both build an
    // equal table, which is harmless.
    std::shared_ptr<const NoiseGradientTable> table = build_table(settings);
    {
        std::lock_guard lock(cache.mutex);
        // Reserved once to full size; since a full list drops an entry before the push, push_back
        // never has to grow it.
        if (cache.tables.capacity() < cache_capacity) {
            cache.tables.reserve(cache_capacity);
        }
        // Entries stay in the order they were added and a hit does not move them, so the oldest
        // addition goes, even if it is in frequent use.
        if (cache.tables.size() >= cache_capacity) {
            cache.tables.erase(cache.tables.begin());
        }
        cache.tables.push_back(table);
    }
    last_used_table = std::move(table);
    return *last_used_table;
}

}  // namespace

std::shared_ptr<const NoiseGradientTable> noise_gradient_table(const GradientNoiseSettings& settings) {
    // Called for its side effect of filling the thread's slot, which is then copied to give the
    // caller shared ownership.
    current_table(settings);
    return last_used_table;
}

double gradient_noise_channel(const GradientNoiseSettings& settings, int channel, double position) {
    const auto ch = static_cast<std::size_t>(std::clamp(channel, 0, 3));
    return table_entry(current_table(settings), position)[ch];
}

float noise_gradient_opacity(const GradientNoiseSettings& settings, float position) {
    // Answered before any lookup, so an opaque gradient does not build a table here.
    if (!settings.transparency) {
        return 1.0f;
    }
    return table_entry(current_table(settings), position)[3];
}

RgbColor noise_gradient_color(const GradientNoiseSettings& settings, float position) {
    // The reference points into the thread's current table, so no other lookup may happen before
    // the values are copied out.
    const std::array<float, 4>& e = table_entry(current_table(settings), position);
    const double c0 = e[0];
    const double c1 = e[1];
    const double c2 = e[2];
    std::array<double, 3> rgb{};
    switch (settings.color_model) {
    case GradientNoiseColorModel::hsb: rgb = hsb_to_rgb(c0, c1, c2); break;
    case GradientNoiseColorModel::lab: rgb = lab_to_encoded_rgb(c0, c1, c2); break;
    default: rgb = {c0, c1, c2}; break;
    }
    if (settings.palette) {
        // For Lab the first channel already is the lightness; the other models use the weighted
        // sum of the resulting RGB. The index covers 0..255, so the palette must have 256 entries.
        const double lightness = settings.color_model == GradientNoiseColorModel::lab
                                     ? c0
                                     : 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        return (*settings.palette)[unit_to_byte(lightness)];
    }
    return {unit_to_byte(rgb[0]), unit_to_byte(rgb[1]), unit_to_byte(rgb[2])};
}

}  // namespace velmor
