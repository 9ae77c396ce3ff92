/*
 * Warps or re-screens an image by working backwards: for a destination pixel it computes where in
 * an untouched copy to read, then writes the result in place. The 8-bit entry points read their
 * settings from the invocation, clamp them, and pass both the live pixels and the snapshot to a
 * kernel. The snapshot is what keeps a pixel from being built out of neighbours that were already
 * rewritten. The deep entry points read the same keys with the same defaults and ranges but hand
 * the image to deep kernels, so a default or range changed on one side has to be changed on the
 * other.
 */
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/filter_parameter_reading.h"
#include "filters/filter_row_bands_p.h"
#include "filters/kernels/deep_kernels.h"
#include "filters/kernels/premultiplied_sampling.h"
#include "filters/kernels/shared_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace velmor::builtin_filters {

namespace {

// The clamp comes after the lookup, so an out-of-range stored value is pulled to the nearest limit
// instead of being replaced by the fallback.
int int_in(const FilterInvocation& invocation, std::string_view key, int fallback, int low, int high) {
    return std::clamp(filter_value(invocation, key, fallback), low, high);
}

// The radius is a percentage of half the shorter side: 50 on an 800 by 600 image gives 50 * 300 /
// 100 = 150 pixels. The floor of 1 keeps the callers' d / r well defined on tiny images, where a 1
// by 1 buffer would otherwise give 0.5 at most.
double effect_radius(int width, int height, int radius) noexcept {
    return std::max(1.0, std::clamp(radius, 1, 100) * (std::min(width, height) * 0.5) / 100.0);
}

// Rounded half away from zero and clamped into 0 … size − 1; NaN gives 0.
int nearest_index(double v, int size) noexcept {
    // Written as a negated comparison because NaN fails every ordering test and so lands here too,
    // before it can reach lround.
    if (!(v > -1.0)) {
        return 0;
    }
    // The upper bound is applied before lround so that a huge v cannot overflow long. With size
    // 100, 99.7 rounds to 100 and is then clamped to 99. The size must be at least 1, or the clamp
    // limits would cross.
    return static_cast<int>(std::clamp(std::lround(std::min(v, static_cast<double>(size))), 0L,
                                       static_cast<long>(size - 1)));
}

// Calls op(out, x, y) for every pixel of `pixels` in row bands, reading from
// `source` (same size and format), with a report (y of h) before each row and
// (h of h) after the last.
template <typename Op>
void resample_rows(PixelBuffer& pixels, FilterProgressStage stage, const FilterProgress* progress, Op&& op) {
    // The report total is kept at 1 or more, so an empty buffer does not produce a total of zero.
    const int height = pixels.height();
    filter_detail::for_each_pixel_reporting(
        pixels, 8, [&](int y) { report_filter_progress(progress, y, std::max(height, 1), stage); },
        std::forward<Op>(op));
    report_filter_progress(progress, height, std::max(height, 1), stage);
}

// One bilinear sample of `source` at (sx, sy) through premultiplied accumulation.
void write_bilinear(std::uint8_t* out, const PixelBuffer& source, double sx, double sy) noexcept {
    // The single sample carries a weight of 1.0, so the accumulator holds exactly one bilinear
    // lookup when it is written out.
    const int channels = source.format().channel_count;
    PremultipliedAccum accum;
    kernel_detail::accumulate_bilinear(accum, source.data().data(), source.width(), source.height(), channels, sx, sy,
                                       1.0);
    kernel_detail::write_pixel(out, channels, accum);
}

// Source pixels are read from the snapshot, so rows must be packed the same way.
const std::uint8_t* source_pixel(const PixelBuffer& source, int x, int y) noexcept {
    // There is no bounds check here: x and y must already lie inside the source. One channel is
    // one byte, so the channel count doubles as the pixel step.
    return source.data().data() + static_cast<std::size_t>(y) * source.stride_bytes() +
           static_cast<std::size_t>(x) * source.format().channel_count;
}

}  // namespace

// Rotates the sampling position around the centre by an angle that fades with distance. Pixels
// outside the circle are left as they are, so pixels must hold the same content as source on
// entry.
void apply_twirl_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int angle, int radius, double centre_x,
                           double centre_y, const FilterProgress* progress) {
    const double r = effect_radius(pixels.width(), pixels.height(), radius);
    const double theta = std::clamp(angle, -720, 720) * std::numbers::pi / 180.0;
    const int channels = pixels.format().channel_count;
    resample_rows(pixels, FilterProgressStage::Twisting, progress, [&](std::uint8_t* out, int x, int y) {
        const double dx = x - centre_x;
        const double dy = y - centre_y;
        const double d = std::sqrt(dx * dx + dy * dy);
        // The negated test also skips a pixel whose distance is NaN, which a NaN centre would
        // cause.
        if (!(d <= r)) {
            return;
        }
        // Squaring t makes the rotation die out smoothly: at d = r it is zero, so the twirl meets
        // the untouched surroundings without a seam. With an angle of 180 and d at half of r, t *
        // t is 0.25 and the rotation is 45 degrees.
        const double t = 1.0 - d / r;
        // The angle is subtracted because this finds the source of a destination pixel, not where
        // a source pixel goes.
        const double phi = std::atan2(dy, dx) - theta * t * t;
        const int sx = nearest_index(std::cos(phi) * d + centre_x, source.width());
        const int sy = nearest_index(std::sin(phi) * d + centre_y, source.height());
        // The nearest source pixel is copied whole, alpha included, with no blending between
        // neighbours.
        std::copy_n(source_pixel(source, sx, sy), channels, out);
    });
}

// Shifts columns by a sine of the row and rows by a sine of the column. With amplitude 12,
// wavelength 48 and phase 0, row 12 is a quarter wave down, so it reads 12 pixels to the right.
void apply_wave_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int amplitude, int wavelength, int phase,
                          const FilterProgress* progress) {
    const double phi = std::clamp(phase, 0, 360) * std::numbers::pi / 180.0;
    // The lower limit of 4 on the wavelength also keeps this division away from zero.
    const double k = 2.0 * std::numbers::pi / std::clamp(wavelength, 4, 999);
    const double a = std::clamp(amplitude, 0, 999);
    resample_rows(pixels, FilterProgressStage::Distorting, progress, [&](std::uint8_t* out, int x, int y) {
        const double sx = x + std::sin(k * y + phi) * a;
        // The vertical shift has half the amplitude and runs a quarter wave ahead, so at x = 0
        // with phase 0 it is already at its peak, 6 pixels for an amplitude of 12.
        const double sy = y + std::sin(k * x + phi + std::numbers::pi / 2.0) * a * 0.5;
        write_bilinear(out, source, sx, sy);
    });
}

// Moves the sampling point along the line from the centre. A positive amount reads closer to the
// centre and so enlarges the middle; a negative amount reads farther out and shrinks it.
void apply_pinch_bloat_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int amount, int radius,
                                 double centre_x, double centre_y, const FilterProgress* progress) {
    const double r = effect_radius(pixels.width(), pixels.height(), radius);
    const double s = std::clamp(amount, -100, 100) / 100.0;
    resample_rows(pixels, FilterProgressStage::Distorting, progress, [&](std::uint8_t* out, int x, int y) {
        const double dx = x - centre_x;
        const double dy = y - centre_y;
        const double d = std::sqrt(dx * dx + dy * dy);
        // The small lower limit protects the division by d below. The centre pixel would map to
        // itself anyway, so keeping it unchanged loses nothing.
        if (d <= 0.0001 || !(d <= r)) {
            return;
        }
        const double falloff = 1.0 - d / r;
        // At amount 100 and d at half of r, the falloff squared is 0.25, so m is 0.8125 * d. At
        // the rim the falloff is zero and m equals d, which joins the effect to the untouched
        // pixels outside.
        const double m = std::clamp((1.0 - 0.75 * s * falloff * falloff) * d, 0.0, r);
        const double f = m / d;
        write_bilinear(out, source, centre_x + dx * f, centre_y + dy * f);
    });
}

// Draws a rotated dot grid for each of three colour channels and mixes it with the source by
// intensity. The format must have at least three channels.
void apply_color_halftone_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int cell_size, int intensity,
                                    int contrast, const FilterProgress* progress) {
    const int cell = std::clamp(cell_size, 4, 127);
    const int mix = std::clamp(intensity, 0, 100);
    const double k = 1.0 + std::clamp(contrast, 0, 100) / 50.0;
    // A different angle per channel keeps the three dot grids from lying on top of each other. The
    // sines and cosines are worked out once, not per pixel.
    static constexpr double kAngles[3] = {15.0, 75.0, 0.0};
    double cosines[3];
    double sines[3];
    for (int c = 0; c < 3; ++c) {
        cosines[c] = std::cos(kAngles[c] * std::numbers::pi / 180.0);
        sines[c] = std::sin(kAngles[c] * std::numbers::pi / 180.0);
    }
    const double half = cell / 2.0;
    const int channels = pixels.format().channel_count;
    const auto reduce = [&](double v) {
        double m = std::fmod(v, static_cast<double>(cell));
        // fmod keeps the sign of its first argument, so negative rotated coordinates need one more
        // cell to land in the same range. With a cell of 10, -3 becomes 7 and then 2, the offset
        // from the cell's middle.
        if (m < 0.0) {
            m += cell;
        }
        return m - half;
    };
    resample_rows(pixels, FilterProgressStage::RenderingHalftone, progress, [&](std::uint8_t* out, int x, int y) {
        const std::uint8_t* in = source_pixel(source, x, y);
        for (int c = 0; c < 3; ++c) {
            const int v = in[c];
            // Ink is darkness from 0 to 1, stretched around 0.5 by the contrast, so mid grey
            // barely moves while the extremes can pass beyond 0 or 1.
            const double ink = (1.0 - v / 255.0 - 0.5) * k + 0.5;
            // The square root makes the dot's area, not its radius, follow the ink. Negative ink
            // is caught first because its root would be NaN.
            const double dot = ink < 0.0 ? 0.0 : std::sqrt(std::min(ink, 1.0)) * cell * 0.48;
            const double u = reduce(x * cosines[c] + y * sines[c]);
            const double w = reduce(y * cosines[c] - x * sines[c]);
            // The added 1 gives the dot a one-pixel soft edge: g of 1 or more is full ink, below 0
            // is paper, and 0.5 gives a screen value of 128.
            const double g = dot - std::sqrt(u * u + w * w) + 1.0;
            const int screen =
                g < 0.0 ? 255 : std::clamp(static_cast<int>(std::lround((1.0 - std::min(g, 1.0)) * 255.0)), 0, 255);
            // The 50 rounds the percentage mix to nearest. A value of 128 with screen 0 and mix 75
            // gives (3200 + 50) / 100 = 32.
            out[c] = static_cast<std::uint8_t>(std::min(255, (v * (100 - mix) + screen * mix + 50) / 100));
        }
        if (channels > 3) {
            out[3] = in[3];
        }
    });
}

// The centre settings are percentages and are turned into pixel positions with this buffer's own
// size before the kernel sees them.
void twirl(const EightBitFilterRun& run) {
    apply_twirl_to_pixels(run.pixels, run.snapshot, int_in(run.invocation, "angle", 180, -720, 720),
                          int_in(run.invocation, "radius", 100, 1, 100),
                          centre_in_pixels(filter_number(run.invocation, "center_x", 50.0), run.pixels.width()),
                          centre_in_pixels(filter_number(run.invocation, "center_y", 50.0), run.pixels.height()),
                          run.progress);
}

void wave(const EightBitFilterRun& run) {
    apply_wave_to_pixels(run.pixels, run.snapshot, int_in(run.invocation, "amplitude", 12, 0, 999),
                         int_in(run.invocation, "wavelength", 48, 4, 999), int_in(run.invocation, "phase", 0, 0, 360),
                         run.progress);
}

void pinch_bloat(const EightBitFilterRun& run) {
    apply_pinch_bloat_to_pixels(run.pixels, run.snapshot, int_in(run.invocation, "amount", 35, -100, 100),
                                int_in(run.invocation, "radius", 100, 1, 100),
                                centre_in_pixels(filter_number(run.invocation, "center_x", 50.0), run.pixels.width()),
                                centre_in_pixels(filter_number(run.invocation, "center_y", 50.0), run.pixels.height()),
                                run.progress);
}

// The block size never drops below 2, so the kernel is not asked for one-pixel blocks.
void pixelate(const EightBitFilterRun& run) {
    mosaic_kernel(run.pixels, run.snapshot, int_in(run.invocation, "block_size", 4, 2, 200), run.progress);
}

void color_halftone(const EightBitFilterRun& run) {
    apply_color_halftone_to_pixels(run.pixels, run.snapshot, int_in(run.invocation, "cell_size", 10, 4, 127),
                                   int_in(run.invocation, "intensity", 75, 0, 100),
                                   int_in(run.invocation, "contrast", 60, 0, 100), run.progress);
}

// Takes its dimensions from the deep image and passes no separate snapshot, unlike the 8-bit path.
void deep_twirl_routine(const DeepFilterRun& run) {
    deep_twirl(run.image, int_in(run.invocation, "angle", 180, -720, 720), int_in(run.invocation, "radius", 100, 1, 100),
               centre_in_pixels(filter_number(run.invocation, "center_x", 50.0), run.image.width),
               centre_in_pixels(filter_number(run.invocation, "center_y", 50.0), run.image.height), run.progress);
}

void deep_wave_routine(const DeepFilterRun& run) {
    deep_wave(run.image, int_in(run.invocation, "amplitude", 12, 0, 999),
              int_in(run.invocation, "wavelength", 48, 4, 999), int_in(run.invocation, "phase", 0, 0, 360),
              run.progress);
}

void deep_pinch_bloat_routine(const DeepFilterRun& run) {
    deep_pinch_bloat(run.image, int_in(run.invocation, "amount", 35, -100, 100),
                     int_in(run.invocation, "radius", 100, 1, 100),
                     centre_in_pixels(filter_number(run.invocation, "center_x", 50.0), run.image.width),
                     centre_in_pixels(filter_number(run.invocation, "center_y", 50.0), run.image.height),
                     run.progress);
}

void deep_pixelate_routine(const DeepFilterRun& run) {
    deep_pixelate(run.image, int_in(run.invocation, "block_size", 4, 2, 200), run.progress);
}

}  // namespace velmor::builtin_filters
