/*
 * Turns filter invocations into calls to the blur, sharpen and noise kernels. Routines that take
 * parameters read each one with a default and force it into a fixed range, so an out-of-range
 * setting is cut back instead of refused. The eight-bit routines either render through staged(),
 * which hands the kernel an RGBA copy, or work directly on the run's pixels, some of them reading
 * from the run's snapshot. The deep routines work on the run's float image and repeat the defaults
 * and ranges of their eight-bit counterparts, so a change to one belongs in both.
 */
#include "core/model/rect.h"
#include "core/model/smart_filter_stack.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/filter_parameter_reading.h"
#include "filters/filter_row_bands_p.h"
#include "filters/kernels/classic_kernels.h"
#include "filters/kernels/deep_kernels.h"
#include "filters/kernels/gaussian_blur.h"
#include "filters/kernels/high_pass_unsharp_mask.h"
#include "filters/kernels/lens_blur.h"
#include "filters/kernels/median.h"
#include "filters/kernels/motion_blur.h"
#include "filters/kernels/plastic_wrap.h"
#include "filters/kernels/shared_kernels.h"
#include "filters/kernels/smart_filter_effects.h"
#include "filters/kernels/surface_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace velmor::builtin_filters {

namespace {

// The clamp comes after the fallback is applied, so a default outside low…high would be moved as
// well. Requires low <= high, as std::clamp does.
int int_in(const FilterInvocation& invocation, std::string_view key, int fallback, int low, int high) {
    return std::clamp(filter_value(invocation, key, fallback), low, high);
}

// Fractional counterpart of int_in with the same order: fallback first, then the clamp.
double real_in(const FilterInvocation& invocation, std::string_view key, double fallback, double low, double high) {
    return std::clamp(filter_number(invocation, key, fallback), low, high);
}

// Runs an RGBA renderer on a staged copy of the buffer over its full rectangle.
template <typename Render>
void staged(PixelBuffer& pixels, Render&& render) {
    // The rectangle starts at the origin and takes the buffer's own size, so the renderer covers
    // the whole buffer. The staged copy reaches it as const; its result is the returned value, not
    // an edit of the copy.
    const Rect bounds = Rect::from_size(pixels.width(), pixels.height());
    stage_rgba_and_render(pixels, [&](PixelBuffer& rgba) { return render(std::as_const(rgba), bounds); });
}

// Shared path of the filters without parameters; the kind alone selects the effect.
void classic(const EightBitFilterRun& run, SmartFilterKind kind) {
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_classic_filter(rgba, bounds, kind, run.progress);
    });
}

// Mixes the key by shifts and one multiplication in unsigned arithmetic, where overflow wraps by
// definition. Equal key and salt give an equal result, which keeps the grain repeatable.
std::uint32_t grain_hash(std::uint32_t key, std::uint32_t salt) noexcept {
    std::uint32_t t = key ^ salt;
    t ^= t >> 13;
    t *= 1274126177u;
    t ^= t >> 16;
    return t;
}

}  // namespace

// Offset in -g…g that depends only on position, channel and strength, so repeated runs and any
// split into row blocks give the same grain. Needs g >= 0 and a channel from 0 to 2, the size of
// the salt table. For g = 15 the span is 31, the remainder 0…30 and the result -15…15.
int film_grain_offset(int x, int y, int channel, int g) noexcept {
    static constexpr std::uint32_t kSalts[3] = {83492791u, 166985582u, 250478373u};
    // Adding 1 keeps row 0 and column 0 from contributing a zero product. The casts come first so
    // that the products wrap as unsigned values instead of overflowing int.
    const std::uint32_t key = (static_cast<std::uint32_t>(x) + 1u) * 73856093u ^
                              (static_cast<std::uint32_t>(y) + 1u) * 19349663u;
    // An odd count of values, so that zero is included and both signs reach equally far.
    const auto span = static_cast<std::uint32_t>(2 * g + 1);
    return static_cast<int>(grain_hash(key, kSalts[channel]) % span) - g;
}

// Percentages run from the first pixel's index to the last, not to the size: 100 % of 200 pixels
// is 199, and 50 % of 101 pixels is 50. Sizes of 0 and 1 both give 0.
double centre_in_pixels(double percent, int size) noexcept {
    return std::clamp(percent, 0.0, 100.0) * std::max(size - 1, 0) / 100.0;
}

// The radius range 0…100 is the one aperture() in the catalog assumes for the lens case when it
// computes the output margin; widening it here alone would let the blur outgrow that margin.
void lens_blur(const EightBitFilterRun& run) {
    apply_lens_blur_filter(run.pixels, real_in(run.invocation, "radius", 15.0, 0.0, 100.0),
                           int_in(run.invocation, "blades", 6, 3, 8), int_in(run.invocation, "blade_curvature", 50, 0, 100),
                           int_in(run.invocation, "rotation", 0, -180, 180), run.progress);
}

// The centre stays in percent here, unlike in radial_blur, which converts it to pixels first. The
// blur limit of 500 matches the iris case of aperture() in the catalog.
void iris_blur(const EightBitFilterRun& run) {
    const FilterInvocation& p = run.invocation;
    apply_iris_blur_filter(run.pixels, real_in(p, "blur", 15.0, 0.0, 500.0), real_in(p, "center_x", 50.0, 0.0, 100.0),
                           real_in(p, "center_y", 50.0, 0.0, 100.0), int_in(p, "angle", 0, -180, 180),
                           real_in(p, "iris_width", 50.0, 1.0, 200.0), real_in(p, "iris_height", 40.0, 1.0, 200.0),
                           real_in(p, "focus", 50.0, 0.0, 100.0), run.progress);
}

// Position and widths are passed on as the plain numbers read, without conversion to pixels. The
// blur limit of 500 is repeated in the catalog's tilt_shift() margin.
void tilt_shift_blur(const EightBitFilterRun& run) {
    const FilterInvocation& p = run.invocation;
    apply_tilt_shift_blur_filter(run.pixels, real_in(p, "blur", 15.0, 0.0, 500.0),
                                 real_in(p, "center_x", 50.0, 0.0, 100.0), real_in(p, "center_y", 50.0, 0.0, 100.0),
                                 int_in(p, "angle", 0, -180, 180), real_in(p, "focus_half_width", 10.0, 0.0, 100.0),
                                 real_in(p, "transition_width", 20.0, 0.0, 100.0), run.progress);
}

// Source and destination are separate buffers: the snapshot supplies the input while the result
// goes to the pixels. The radius default and range equal those of the catalog's box_radius().
void box_blur(const EightBitFilterRun& run) {
    box_blur_kernel(run.pixels, run.snapshot, int_in(run.invocation, "radius", 1, 1, 2000), false, run.progress);
}

void gaussian_blur(const EightBitFilterRun& run) {
    // Same limits and default as three_sigma(…, 2.0) in the catalog, which sizes the margin from
    // this radius.
    const double radius = real_in(run.invocation, "radius", 2.0, 0.1, 1000.0);
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_gaussian_blur(rgba, bounds, radius, run.progress);
    });
}

void motion_blur(const EightBitFilterRun& run) {
    const int angle = int_in(run.invocation, "angle", 0, -360, 360);
    // The catalog's motion_distance() repeats this default and range for the output margin.
    const int distance = int_in(run.invocation, "distance", 12, 1, 2000);
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_motion_blur(rgba, bounds, angle, distance, run.progress, MotionBlurKernel::automatic);
    });
}

void radial_blur(const EightBitFilterRun& run) {
    const int amount = int_in(run.invocation, "amount", 35, 0, 100);
    const int samples = int_in(run.invocation, "samples", 16, 4, 32);
    // Read without real_in because centre_in_pixels does the clamping to 0…100 itself.
    const double cx = centre_in_pixels(filter_number(run.invocation, "center_x", 50.0), run.pixels.width());
    const double cy = centre_in_pixels(filter_number(run.invocation, "center_y", 50.0), run.pixels.height());
    radial_blur_kernel(run.pixels, run.snapshot, amount, samples, cx, cy, run.progress);
}

// The radius stays fractional here, while the catalog's surface_radius() rounds it to whole pixels
// for the margin.
void surface_blur(const EightBitFilterRun& run) {
    const double radius = real_in(run.invocation, "radius", 5.0, 1.0, 100.0);
    const int level = int_in(run.invocation, "threshold", 15, 2, 255);
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_surface_blur(rgba, bounds, radius, level, run.progress);
    });
}

void average(const EightBitFilterRun& run) {
    staged(run.pixels,
           [&](const PixelBuffer& rgba, Rect bounds) { return render_visible_average(rgba, bounds, run.progress); });
}

void classic_blur(const EightBitFilterRun& run) { classic(run, SmartFilterKind::blur); }
void classic_blur_more(const EightBitFilterRun& run) { classic(run, SmartFilterKind::blur_more); }
void classic_sharpen_more(const EightBitFilterRun& run) { classic(run, SmartFilterKind::sharpen_more); }
void classic_sharpen_edges(const EightBitFilterRun& run) { classic(run, SmartFilterKind::sharpen_edges); }

// Adds a percentage of the difference between a pixel and its four direct neighbours. With a
// centre of 100 and four neighbours of 90, edge is 400 - 360 = 40, so amount 100 gives 140 and
// amount 50 gives 120. A flat area has edge 0 and stays as it is.
void sharpen(const EightBitFilterRun& run) {
    const int k = int_in(run.invocation, "amount", 100, 0, 300);
    const PixelBuffer& source = run.snapshot;
    const int width = source.width();
    const int height = source.height();
    const int channels = source.format().channel_count;
    // One stride and one channel count serve both buffers, so the snapshot and the pixels must
    // share size and format.
    const std::size_t stride = source.stride_bytes();
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = run.pixels.data().data();
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * channels * 5,
        [&](int y) { report_filter_progress(run.progress, y, height, FilterProgressStage::Sharpening); },
        [&](int begin, int end) {
            // Neighbours come from the snapshot and writes stay inside begin…end, so no block sees
            // another block's sharpened rows. Reading neighbours from the output would feed
            // already sharpened values back in.
            for (int y = begin; y < end; ++y) {
                const std::uint8_t* row = from + static_cast<std::size_t>(y) * stride;
                // At the top and bottom the row itself stands in for the missing neighbour, which
                // repeats the border pixel; left and right below do the same for columns.
                const std::uint8_t* up = from + static_cast<std::size_t>(std::max(y - 1, 0)) * stride;
                const std::uint8_t* down = from + static_cast<std::size_t>(std::min(y + 1, height - 1)) * stride;
                std::uint8_t* out = to + static_cast<std::size_t>(y) * stride;
                for (int x = 0; x < width; ++x) {
                    const std::size_t at = static_cast<std::size_t>(x) * channels;
                    const std::size_t left = static_cast<std::size_t>(std::max(x - 1, 0)) * channels;
                    const std::size_t right = static_cast<std::size_t>(std::min(x + 1, width - 1)) * channels;
                    // Only the first three channels are written, so a fourth keeps what the pixels
                    // already held. The format must have at least three.
                    for (int c = 0; c < 3; ++c) {
                        const int centre = row[at + c];
                        const int edge = 4 * centre - row[left + c] - row[right + c] - up[at + c] - down[at + c];
                        // The largest product is 1020 · 300 = 306000, well within int. The
                        // division truncates toward zero, so an edge of -1 at amount 50 changes
                        // nothing. Clamping must precede the cast, which would otherwise wrap 260
                        // to 4.
                        out[at + c] = static_cast<std::uint8_t>(std::clamp(centre + edge * k / 100, 0, 255));
                    }
                }
            }
        });
    // The row callback reports a row index y, so this call supplies the closing height-of-height
    // report.
    report_filter_progress(run.progress, height, height, FilterProgressStage::Sharpening);
}

void unsharp_mask(const EightBitFilterRun& run) {
    const double amount = real_in(run.invocation, "amount", 150.0, 1.0, 500.0);
    const double radius = real_in(run.invocation, "radius", 2.0, 0.1, 1000.0);
    const int level = int_in(run.invocation, "threshold", 8, 0, 255);
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_unsharp_mask(rgba, bounds, amount, radius, level, run.progress);
    });
}

// The default radius is 10, not 2 as for the other Gaussian-sized filters; the catalog passes the
// same 10.0 to three_sigma() for this filter's support.
void high_pass(const EightBitFilterRun& run) {
    const double radius = real_in(run.invocation, "radius", 10.0, 0.1, 1000.0);
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_high_pass(rgba, bounds, radius, run.progress);
    });
}

void median(const EightBitFilterRun& run) {
    const double radius = real_in(run.invocation, "radius", 1.0, 1.0, 500.0);
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_median(rgba, bounds, radius, run.progress);
    });
}

// Takes a whole-number radius, while median reads a fractional one with the same limits of 1…500.
void dust_and_scratches(const EightBitFilterRun& run) {
    const int radius = int_in(run.invocation, "radius", 1, 1, 500);
    const int level = int_in(run.invocation, "threshold", 0, 0, 255);
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_dust_and_scratches(rgba, bounds, radius, level, run.progress);
    });
}

void plastic_wrap(const EightBitFilterRun& run) {
    const int strength = int_in(run.invocation, "highlight_strength", 9, 0, 20);
    const int detail = int_in(run.invocation, "detail", 7, 1, 15);
    const int smoothness = int_in(run.invocation, "smoothness", 5, 1, 15);
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_plastic_wrap(rgba, bounds, strength, detail, smoothness, run.progress);
    });
}

// Works in place without the snapshot, because each new value depends only on the old value at
// that spot and its coordinates.
void film_grain(const EightBitFilterRun& run) {
    const int a = int_in(run.invocation, "amount", 50, 0, 100);
    // Turns 0…100 into a largest offset of 0…30 levels: 50 gives 15 and 100 gives 30. Amount 1
    // rounds to 0 and, like amount 0, leaves the image unchanged.
    const auto g = static_cast<int>(std::lround(0.3 * a));
    PixelBuffer& pixels = run.pixels;
    const int width = pixels.width();
    const int height = pixels.height();
    const int channels = pixels.format().channel_count;
    // Grain reaches at most three channels, so a fourth stays untouched, and this also keeps the
    // index inside the salt table of film_grain_offset.
    const int colours = std::min<int>(channels, 3);
    const std::size_t stride = pixels.stride_bytes();
    // A null pointer marks zero strength. The blocks then return at once, while the progress
    // reports still go through the same path.
    std::uint8_t* data = g > 0 ? pixels.data().data() : nullptr;
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * channels * 4,
        [&](int y) { report_filter_progress(run.progress, y, height, FilterProgressStage::AddingGrain); },
        [&](int begin, int end) {
            if (data == nullptr) {
                return;
            }
            for (int y = begin; y < end; ++y) {
                std::uint8_t* p = data + static_cast<std::size_t>(y) * stride;
                for (int x = 0; x < width; ++x, p += channels) {
                    for (int c = 0; c < colours; ++c) {
                        // Limits the sum before narrowing: 250 + 15 becomes 255 instead of
                        // wrapping to 9.
                        p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + film_grain_offset(x, y, c, g), 0, 255));
                    }
                }
            }
        });
    report_filter_progress(run.progress, height, height, FilterProgressStage::AddingGrain);
}

void add_noise(const EightBitFilterRun& run) {
    const double amount = real_in(run.invocation, "amount", 12.5, 0.1, 400.0);
    // An exact match is needed; whatever else the option holds selects uniform noise.
    const bool gaussian = filter_option(run.invocation, "distribution", "uniform") == "gaussian";
    const bool mono = filter_boolean(run.invocation, "monochromatic");
    const int seed = int_in(run.invocation, "seed", 1, 0, 999999999);
    staged(run.pixels, [&](const PixelBuffer& rgba, Rect bounds) {
        return render_add_noise(rgba, bounds, amount, gaussian, mono, seed, run.progress);
    });
}

void deep_box_blur_routine(const DeepFilterRun& run) {
    deep_box_blur(run.image, int_in(run.invocation, "radius", 1, 1, 2000), run.progress);
}

void deep_gaussian_blur_routine(const DeepFilterRun& run) {
    deep_gaussian_blur(run.image, real_in(run.invocation, "radius", 2.0, 0.1, 1000.0), run.progress);
}

void deep_motion_blur_routine(const DeepFilterRun& run) {
    deep_motion_blur(run.image, int_in(run.invocation, "angle", 0, -360, 360),
                     int_in(run.invocation, "distance", 12, 1, 2000), run.progress);
}

// Same parameters as radial_blur, with the centre taken from the deep image's own size.
void deep_radial_blur_routine(const DeepFilterRun& run) {
    const double cx = centre_in_pixels(filter_number(run.invocation, "center_x", 50.0), run.image.width);
    const double cy = centre_in_pixels(filter_number(run.invocation, "center_y", 50.0), run.image.height);
    deep_radial_blur(run.image, int_in(run.invocation, "amount", 35, 0, 100),
                     int_in(run.invocation, "samples", 16, 4, 32), cx, cy, run.progress);
}

void deep_sharpen_routine(const DeepFilterRun& run) {
    deep_sharpen(run.image, int_in(run.invocation, "amount", 100, 0, 300), run.progress);
}

void deep_unsharp_mask_routine(const DeepFilterRun& run) {
    deep_unsharp_mask(run.image, real_in(run.invocation, "amount", 150.0, 1.0, 500.0),
                      real_in(run.invocation, "radius", 2.0, 0.1, 1000.0),
                      int_in(run.invocation, "threshold", 8, 0, 255), run.progress);
}

void deep_high_pass_routine(const DeepFilterRun& run) {
    deep_high_pass(run.image, real_in(run.invocation, "radius", 10.0, 0.1, 1000.0), run.progress);
}

// Defaults and ranges follow add_noise, but the noise is added here directly, row by row, onto the
// float samples.
void deep_add_noise(const DeepFilterRun& run) {
    const double amount = real_in(run.invocation, "amount", 12.5, 0.1, 400.0);
    const bool gaussian = filter_option(run.invocation, "distribution", "uniform") == "gaussian";
    const bool mono = filter_boolean(run.invocation, "monochromatic");
    const int seed = int_in(run.invocation, "seed", 1, 0, 999999999);
    DeepImage& image = run.image;
    for (int y = 0; y < image.height; ++y) {
        report_deep_filter_progress(run.progress, y, image.height, FilterProgressStage::AddingGrain);
        // Samples are tightly packed, four floats per pixel with no row padding. Casting y first
        // makes the whole product size_t, so large images do not overflow int.
        float* p = image.samples.data() + static_cast<std::size_t>(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x, p += 4) {
            for (unsigned c = 0; c < 3; ++c) {
                // In monochromatic mode all three colours pass index 3 instead of their own, so
                // the arguments are identical and the pixel shifts equally in each colour. The sum
                // is not clamped and may leave the nominal range; the fourth sample is not
                // touched.
                p[c] += static_cast<float>(add_noise_delta(x, y, seed, mono ? 3u : c, amount, gaussian));
            }
        }
    }
    report_deep_filter_progress(run.progress, image.height, image.height, FilterProgressStage::AddingGrain);
}

}  // namespace velmor::builtin_filters
