// The deep kernels that resample the image: Radial Blur, Wave, Pinch/Bloat,
// Twirl and Motion Blur.

#include "filters/kernels/deep_kernels.h"

#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "filters/kernels/deep_kernels_p.h"
#include "filters/kernels/premultiplied_sampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <future>
#include <numbers>
#include <vector>

namespace velmor {

namespace {

using kernel_detail::clamp_position;
using kernel_detail::deep_has_pixels;

// Σ(c·a·w) of red, green, blue; Σ(a·w); Σw, with a = alpha / 255.
struct DeepAccum {
    double color[3] = {0.0, 0.0, 0.0};
    // The two totals have different uses: alpha_weight divides the colour sums, while weight
    // divides alpha_weight to give the mean alpha.
    double alpha_weight = 0.0;
    double weight = 0.0;
};

void accumulate_tap(DeepAccum& accum, const float* p, double w) noexcept {
    // The negated test also drops a NaN weight. A transparent tap with a positive weight still
    // passes: it adds nothing to the colour but counts in weight, which lowers the resulting
    // alpha.
    if (!(w > 0.0)) {
        return;
    }
    const double a = p[3] / 255.0;
    accum.weight += w;
    accum.color[0] += (p[0] * a) * w;
    accum.color[1] += (p[1] * a) * w;
    accum.color[2] += (p[2] * a) * w;
    accum.alpha_weight += a * w;
}

// The bilinear sample at (x, y) of the image, positions clamped to it; a
// total weight of 1.
void accumulate_sample(DeepAccum& accum, const DeepImage& image, double x, double y) noexcept {
    const double cx = clamp_position(x, image.width);
    const double cy = clamp_position(y, image.height);
    const int x0 = static_cast<int>(std::floor(cx));
    const int y0 = static_cast<int>(std::floor(cy));
    // At the last column or row the neighbour would lie outside the image, so the index falls back
    // to the edge pixel and every address formed below stays valid.
    const int x1 = std::min(x0 + 1, image.width - 1);
    const int y1 = std::min(y0 + 1, image.height - 1);
    const double fx = cx - x0;
    const double fy = cy - y0;
    const auto at = [&](int px, int py) {
        return image.samples.data() + (static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)) * 4;
    };
    // The four weights are the overlaps with the surrounding pixels. At x = 2.25, y = 3 they are
    // 0.75 for column 2 and 0.25 for column 3, and both taps of row 4 weigh 0 and are skipped.
    accumulate_tap(accum, at(x0, y0), (1.0 - fx) * (1.0 - fy));
    accumulate_tap(accum, at(x1, y0), fx * (1.0 - fy));
    accumulate_tap(accum, at(x0, y1), (1.0 - fx) * fy);
    accumulate_tap(accum, at(x1, y1), fx * fy);
}

void write_accumulated(float* out, const DeepAccum& accum) noexcept {
    // Dividing by the alpha sum undoes the premultiplication: an opaque 200 and a transparent
    // pixel at equal weight give colour 200 and alpha 127.5. Below the limit the colour is set to
    // 0 instead of dividing by almost nothing.
    const bool visible = accum.alpha_weight > 0.000001;
    for (int c = 0; c < 3; ++c) {
        out[c] = visible ? static_cast<float>(accum.color[c] / accum.alpha_weight) : 0.0f;
    }
    out[3] = accum.weight > 0.0 ? static_cast<float>(accum.alpha_weight / accum.weight * 255.0) : 255.0f;
}

float* pixel_of(DeepImage& image, int x, int y) noexcept {
    return image.samples.data() + (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4;
}

// Every pixel for which `resample(source, x, y, out)` answers true gets the
// samples it wrote; the others keep theirs. Rows report before they run.
template <typename Resample>
void resample_rows(DeepImage& image, FilterProgressStage stage, const FilterProgress* progress, Resample&& resample) {
    // Without usable pixels the callback still gets the closing report, and resample is not
    // called.
    if (!deep_has_pixels(image)) {
        report_deep_filter_progress(progress, image.height, image.height, stage);
        return;
    }
    // The copy is what resample reads, because the rows already finished in image no longer hold
    // their original samples.
    const DeepImage source = image;
    for (int y = 0; y < image.height; ++y) {
        report_deep_filter_progress(progress, y, image.height, stage);
        for (int x = 0; x < image.width; ++x) {
            // The output pointer leads straight into image, so a resample that returns without
            // writing leaves that pixel as it was. Pixels run row by row on this thread, an order
            // the row cache of deep_wave relies on.
            resample(source, x, y, pixel_of(image, x, y));
        }
    }
    report_deep_filter_progress(progress, image.height, image.height, stage);
}

// Half the shorter side scaled by `radius` percent, at least 1.
double effect_radius(const DeepImage& image, int radius) noexcept {
    // A 200 × 100 image at 50 percent gives 25. The lower bound of 1 also keeps the d / r of the
    // callers from dividing by zero.
    return std::max(1.0, radius * (std::min(image.width, image.height) * 0.5) / 100.0);
}

// lround(v) clamped to 0 … size − 1; NaN gives 0.
int nearest_index(double v, int size) noexcept {
    // The negated test catches NaN as well as everything up to −1. Limiting v to size before
    // rounding keeps a huge position from overflowing lround; with size 10, 9.7 rounds to 10 and
    // is then clamped to 9.
    if (!(v > -1.0)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::lround(std::min(v, static_cast<double>(size))), 0L, static_cast<long>(size - 1)));
}

}  // namespace

void deep_radial_blur(DeepImage& image, int amount, int samples, double centre_x, double centre_y,
                      const FilterProgress* progress) {
    // At least 4 samples keep n − 1 above zero below, and at most 32 fit the two tables.
    const int n = std::clamp(samples, 4, 32);
    const double span = std::clamp(amount, 0, 100) * 3.6 * std::numbers::pi / 180.0;
    std::array<double, 32> cosines{};
    std::array<double, 32> sines{};
    for (int s = 0; s < n; ++s) {
        // The angles are spread evenly and symmetrically around the pixel's own position, both
        // ends included: amount 25 is a span of 90 degrees, so 5 samples lie at −45, −22.5, 0,
        // 22.5 and 45. They are the same for every pixel, so their sines and cosines are computed
        // once.
        const double t = (static_cast<double>(s) / (n - 1) - 0.5) * span;
        cosines[static_cast<std::size_t>(s)] = std::cos(t);
        sines[static_cast<std::size_t>(s)] = std::sin(t);
    }
    resample_rows(image, FilterProgressStage::Blurring, progress, [&](const DeepImage& source, int x, int y, float* out) {
        const double dx = x - centre_x;
        const double dy = y - centre_y;
        DeepAccum accum;
        for (std::size_t s = 0; s < static_cast<std::size_t>(n); ++s) {
            // The offset from the centre is rotated by each angle and the centre added back.
            // Positions that leave the image read its edge pixels, and each sample adds a weight
            // of 1, so the result is a plain mean of n samples.
            accumulate_sample(accum, source, (dx * cosines[s] + centre_x) - dy * sines[s],
                              cosines[s] * dy + (sines[s] * dx + centre_y));
        }
        write_accumulated(out, accum);
    });
}

void deep_wave(DeepImage& image, int amplitude, int wavelength, int phase, const FilterProgress* progress) {
    const double a = std::clamp(amplitude, 0, 999);
    // The wavelength becomes radians per pixel; its lower limit of 4 also rules out a division by
    // zero.
    const double k = 6.283185307179586 / std::clamp(wavelength, 4, 999);
    const double phi = std::clamp(phase, 0, 360) * std::numbers::pi / 180.0;
    // The vertical shift of each column, which every row shares.
    std::vector<double> column_shift(static_cast<std::size_t>(std::max(image.width, 0)));
    for (std::size_t x = 0; x < column_shift.size(); ++x) {
        // The column wave runs a quarter period ahead of the row wave and at half its height. With
        // amplitude 10, wavelength 40 and phase 0, column 0 shifts by 5 and column 20 by −5.
        column_shift[x] = (std::sin(static_cast<double>(x) * k + phi + std::numbers::pi / 2.0) * a) * 0.5;
    }
    // The row shift is kept until y changes, which saves a sine per pixel. No row has the number
    // −1, so the first pixel always computes it.
    int shifted_row = -1;
    double row_shift = 0.0;
    resample_rows(image, FilterProgressStage::Distorting, progress, [&](const DeepImage& source, int x, int y, float* out) {
        if (y != shifted_row) {
            shifted_row = y;
            row_shift = std::sin(k * y + phi) * a;
        }
        DeepAccum accum;
        // The row's shift moves the sampling position sideways and the column's shift moves it up
        // or down.
        accumulate_sample(accum, source, row_shift + x, column_shift[static_cast<std::size_t>(x)] + y);
        write_accumulated(out, accum);
    });
}

void deep_pinch_bloat(DeepImage& image, int amount, int radius, double centre_x, double centre_y,
                      const FilterProgress* progress) {
    const double r = effect_radius(image, std::clamp(radius, 1, 100));
    const double s = std::clamp(amount, -100, 100) / 100.0;
    resample_rows(image, FilterProgressStage::Distorting, progress, [&](const DeepImage& source, int x, int y, float* out) {
        const double dx = x - centre_x;
        const double dy = y - centre_y;
        const double d = std::sqrt(dx * dx + dy * dy);
        // The centre pixel is left alone because d is a divisor below. Pixels beyond the radius,
        // or with a NaN distance, also keep their samples.
        if (d <= 0.0001 || !(d <= r)) {
            return;
        }
        // The change in distance fades with the square of 1 − d / r and reaches 0 at the rim, so
        // the area joins its surroundings without a step. With r = 100 and d = 50, amount 100
        // reads at distance 40.625 and amount −100 at 59.375.
        const double scaled = std::clamp(((1.0 - d / r) * (1.0 - d / r) * s * -0.75 + 1.0) * d, 0.0, r);
        const double f = scaled / d;
        DeepAccum accum;
        accumulate_sample(accum, source, dx * f + centre_x, f * dy + centre_y);
        write_accumulated(out, accum);
    });
}

void deep_twirl(DeepImage& image, int angle, int radius, double centre_x, double centre_y,
                const FilterProgress* progress) {
    const double r = effect_radius(image, std::clamp(radius, 1, 100));
    const double theta = std::clamp(angle, -720, 720) * std::numbers::pi / 180.0;
    resample_rows(image, FilterProgressStage::Twisting, progress, [&](const DeepImage& source, int x, int y, float* out) {
        const double dx = x - centre_x;
        const double dy = y - centre_y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (!(d <= r)) {
            return;
        }
        const double f = 1.0 - d / r;
        // The angle is subtracted because this looks up where the output pixel comes from. The
        // turn falls with the square of f: at half the radius, an angle of 90 degrees turns by
        // 22.5, and at the rim by 0.
        const double beta = std::atan2(dy, dx) - (theta * f) * f;
        const int sx = nearest_index(std::cos(beta) * d + centre_x, source.width);
        const int sy = nearest_index(d * std::sin(beta) + centre_y, source.height);
        const float* p = source.samples.data() + (static_cast<std::size_t>(sy) * source.width + static_cast<std::size_t>(sx)) * 4;
        // All four samples are copied together from one pixel, so no colours mix and no alpha
        // weighting is needed.
        std::copy(p, p + 4, out);
    });
}

void deep_motion_blur(DeepImage& image, int angle, int distance, const FilterProgress* progress) {
    if (distance <= 0 || !deep_has_pixels(image)) {
        return;
    }
    const double radians = angle * std::numbers::pi / 180.0;
    const std::int64_t step_x = std::llround(std::cos(radians) * 65536.0);
    // The sign is reversed because rows count downwards: at 90 degrees each tap moves one row up.
    const std::int64_t step_y = std::llround(std::sin(radians) * -65536.0);
    // The taps straddle the pixel: distance 4 gives offsets −2 to 2. An odd distance has one more
    // tap on the far side, so 3 gives −1 to 2.
    const std::int64_t first_tap = -(distance / 2);
    const int taps = distance + 1;
    const int width = image.width;
    const int height = image.height;
    // The limits are 64-bit because a position scaled by 65536 no longer fits an int from 32768
    // pixels on.
    const std::int64_t max_x = std::int64_t{width - 1} * 65536;
    const std::int64_t max_y = std::int64_t{height - 1} * 65536;
    const DeepImage source = image;
    const auto at = [&](std::int64_t px, std::int64_t py) {
        return source.samples.data() + (static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px)) * 4;
    };

    // Bands read only source and write only their own rows of image, so they need no locking. The
    // lambda captures locals by reference and must not outlive this call.
    const auto band = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < width; ++x) {
                std::int64_t px = std::int64_t{x} * 65536 + first_tap * step_x;
                std::int64_t py = std::int64_t{y} * 65536 + first_tap * step_y;
                double sums[3] = {0.0, 0.0, 0.0};
                double total = 0.0;
                for (int t = 0; t < taps; ++t, px += step_x, py += step_y) {
                    // Only the copy used for sampling is clamped, while px and py keep stepping
                    // along the line. Taps outside the image therefore repeat the edge pixel, and
                    // negative positions never reach the shift.
                    const std::int64_t cx = std::clamp<std::int64_t>(px, 0, max_x);
                    const std::int64_t cy = std::clamp<std::int64_t>(py, 0, max_y);
                    const std::int64_t x0 = cx >> 16;
                    const std::int64_t y0 = cy >> 16;
                    const double fx = static_cast<double>(cx - x0 * 65536) / 65536.0;
                    const double fy = static_cast<double>(cy - y0 * 65536) / 65536.0;
                    const std::int64_t x1 = std::min<std::int64_t>(x0 + 1, width - 1);
                    const std::int64_t y1 = std::min<std::int64_t>(y0 + 1, height - 1);
                    const auto add = [&](const float* p, double w) {
                        if (!(w > 0.0)) {
                            return;
                        }
                        // The tap's alpha is part of its weight, so transparent pixels add nothing
                        // to colour or total.
                        const double weight = w * p[3] / 255.0;
                        sums[0] = sums[0] + p[0] * weight;
                        sums[1] = sums[1] + p[1] * weight;
                        sums[2] = sums[2] + p[2] * weight;
                        total = total + weight;
                    };
                    add(at(x0, y0), (1.0 - fx) * (1.0 - fy));
                    add(at(x1, y0), fx * (1.0 - fy));
                    add(at(x0, y1), (1.0 - fx) * fy);
                    add(at(x1, y1), fx * fy);
                }
                float* out = pixel_of(image, x, y);
                for (int c = 0; c < 3; ++c) {
                    out[c] = total > 0.0 ? static_cast<float>(sums[c] / total) : 0.0f;
                }
                // Colour is divided by the alpha sum, but alpha by the number of taps, since the
                // bilinear weights of one tap add up to 1. With 2 of 5 taps opaque and the others
                // transparent, alpha is 102.
                out[3] = static_cast<float>(total / taps * 255.0);
            }
        }
    };

    // One band is planned per 16 full rows, up to 16 bands, so small images stay on the calling
    // thread. The fan-out limits below may lower the number, even to 0, which is raised to 1 again
    // before the division.
    int bands = std::min(16, std::max(1, std::min(hardware_worker_threads(), height / 16)));
    bands = max_blocking_fanout_workers(bands);
    if (const int budget = current_blocking_fanout_budget(); budget >= 0) {
        bands = std::min(bands, budget);
    }
    bands = std::max(bands, 1);
    // Rounding up makes the bands cover every row: 100 rows in 6 bands give 17 rows each and 15 in
    // the last.
    const int rows_per_band = (height + bands - 1) / bands;
    {
        // Futures wait for their bands when destroyed, also when a later start fails.
        std::vector<std::future<void>> started;
        // The loop starts at the second band because the calling thread runs the first one itself.
        for (int begin = rows_per_band; begin < height; begin += rows_per_band) {
            const int end = std::min(begin + rows_per_band, height);
            started.push_back(async_or_deferred([&band, begin, end] { band(begin, end); }));
        }
        band(0, std::min(rows_per_band, height));
        for (std::future<void>& future : started) {
            // An exception thrown in a band comes out here, so the closing report is made only
            // when every band has succeeded.
            future.get();
        }
    }
    report_deep_filter_progress(progress, height, height, FilterProgressStage::Blurring);
}

}  // namespace velmor
