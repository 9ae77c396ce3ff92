/*
 * Looks up a built-in filter by its id and returns a function that applies it, with fixed
 * settings, to an 8-bit pixel buffer in place. The lookup scans a constant table. The functions in
 * that table either compute the pixels here, hand the buffer to a shared kernel, or pass a render
 * callback through an RGBA staging step. The looks near the end chain several of these functions
 * and helpers on one buffer, so the order of their steps is part of the result. Filters here that
 * read neighbouring pixels in their own loops take a copy of the buffer before the first write.
 */
#include "filters/builtin/builtin_filter_starters_p.h"

#include "core/model/rect.h"
#include "core/model/smart_filter_stack.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/filter_registry.h"
#include "filters/kernels/auto_levels.h"
#include "filters/kernels/classic_kernels.h"
#include "filters/kernels/high_pass_unsharp_mask.h"
#include "filters/kernels/lens_blur.h"
#include "filters/kernels/median.h"
#include "filters/kernels/plastic_wrap.h"
#include "filters/kernels/premultiplied_sampling.h"
#include "filters/kernels/shared_kernels.h"
#include "filters/kernels/smart_filter_effects.h"
#include "filters/kernels/surface_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace velmor::builtin_filters {

namespace {

// The depth check and channel guard every starter begins with: false when
// there is nothing to do.
bool starter_can_run(const PixelBuffer& pixels, int min_channels = 3) {
    // The depth test comes before the size test, so a buffer of another depth throws even when it
    // is empty or has too few channels.
    if (pixels.format().depth != BitDepth::u8) {
        throw std::invalid_argument("Starter built-in filters support UInt8 buffers only");
    }
    return pixels.format().channel_count >= min_channels && !pixels.empty();
}

// Calls op with a pointer to the first channel of each pixel, row by row from the top left. It
// steps through width × height pixels as one run, so it relies on rows that follow each other
// without padding. Callers depend on the fixed order to move a second pointer in step with p.
template <typename Op>
void each_pixel(PixelBuffer& pixels, Op&& op) {
    const int channels = pixels.format().channel_count;
    std::uint8_t* p = pixels.data().data();
    const std::size_t count = static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height());
    for (std::size_t i = 0; i < count; ++i, p += channels) {
        op(p);
    }
}

// The weights add up to 100, so the result stays within 0 to 255. The division drops the fraction:
// pure red (255, 0, 0) gives 7650 / 100 = 76.
int luma(const std::uint8_t* p) noexcept { return (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100; }

// Adapts a renderer that takes a read-only RGBA image and a rectangle to the in-place form used by
// the table. The rectangle covers the whole buffer, and buffers with fewer than three channels are
// left untouched.
template <typename Render>
void staged_starter(PixelBuffer& pixels, Render&& render) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const Rect bounds = Rect::from_size(pixels.width(), pixels.height());
    stage_rgba_and_render(pixels, [&](PixelBuffer& rgba) { return render(std::as_const(rgba), bounds); });
}

void invert_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels, 1)) {
        return;
    }
    // At most three channels are changed, so the fourth channel of a four-channel buffer keeps its
    // value. The guard above accepts one channel, so single-channel buffers are processed too.
    const int colours = std::min<int>(pixels.format().channel_count, 3);
    each_pixel(pixels, [&](std::uint8_t* p) {
        for (int c = 0; c < colours; ++c) {
            p[c] = static_cast<std::uint8_t>(255 - p[c]);
        }
    });
}

// Leaves the pixels as they are. The call is still needed for its exception on buffers that are
// not 8-bit; its return value has no use here.
void brightness_contrast_starter(PixelBuffer& pixels) { (void)starter_can_run(pixels); }

void grayscale_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    each_pixel(pixels, [](std::uint8_t* p) { p[0] = p[1] = p[2] = static_cast<std::uint8_t>(luma(p)); });
}

void sepia_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    // All three inputs are read into locals first, because p[0] is overwritten before green and
    // blue are worked out.
    each_pixel(pixels, [](std::uint8_t* p) {
        const int r = p[0];
        const int g = p[1];
        const int b = p[2];
        // The red weights add up to 1.351, so bright pixels overshoot: white gives 344 and is
        // capped at 255. Green can overshoot in the same way.
        p[0] = static_cast<std::uint8_t>(std::min(255, (393 * r + 769 * g + 189 * b) / 1000));
        p[1] = static_cast<std::uint8_t>(std::min(255, (349 * r + 686 * g + 168 * b) / 1000));
        // No cap is needed here: the weights add up to 937, so white gives 255 × 937 / 1000 = 238
        // at most.
        p[2] = static_cast<std::uint8_t>((272 * r + 534 * g + 131 * b) / 1000);
    });
}

void threshold_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    each_pixel(pixels, [](std::uint8_t* p) {
        // Compares the undivided weighted sum, which is the same as asking for a luma of at least
        // 128. Grey 128 sums to 12800 and turns white; grey 127 sums to 12700 and turns black.
        p[0] = p[1] = p[2] = (30 * p[0] + 59 * p[1] + 11 * p[2]) > 12799 ? 255 : 0;
    });
}

void posterize_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels, 1)) {
        return;
    }
    const int colours = std::min<int>(pixels.format().channel_count, 3);
    each_pixel(pixels, [&](std::uint8_t* p) {
        for (int c = 0; c < colours; ++c) {
            // Integer division sorts the value into one of four bands, 0 to 3, and 85 spreads them
            // over the full range as 0, 85, 170 and 255. A value of 100 falls in band 1 and
            // becomes 85.
            p[c] = static_cast<std::uint8_t>((p[c] / 64) * 85);
        }
    });
}

void sharpen_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    // The neighbours must be read from the unsharpened image. Without this copy, the pixels to the
    // left and above would already hold sharpened values.
    const PixelBuffer source = pixels;
    const int width = pixels.width();
    const int height = pixels.height();
    const int channels = pixels.format().channel_count;
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = pixels.data().data();
    const auto at = [&](int x, int y) {
        return from + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * channels;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* m = at(x, y);
            // Neighbour coordinates are clamped, so on the border a pixel stands in for its own
            // missing neighbour, and a buffer one pixel wide or high works as well.
            const std::uint8_t* l = at(std::max(x - 1, 0), y);
            const std::uint8_t* r = at(std::min(x + 1, width - 1), y);
            const std::uint8_t* a = at(x, std::max(y - 1, 0));
            const std::uint8_t* b = at(x, std::min(y + 1, height - 1));
            // Reuses the offset of the source pixel, which is valid because source is a copy of
            // pixels with the same layout.
            std::uint8_t* out = to + (m - from);
            for (int c = 0; c < 3; ++c) {
                // The weights add up to 1, so flat areas do not change. A centre of 100 with four
                // neighbours of 90 gives 500 - 360 = 140. The sum can leave the byte range in both
                // directions, hence the clamp.
                out[c] = static_cast<std::uint8_t>(std::clamp(5 * m[c] - l[c] - r[c] - a[c] - b[c], 0, 255));
            }
        }
    }
}

void film_grain_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels, 1)) {
        return;
    }
    const int width = pixels.width();
    const int channels = pixels.format().channel_count;
    const int colours = std::min<int>(channels, 3);
    std::uint8_t* p = pixels.data().data();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < width; ++x, p += channels) {
            for (int c = 0; c < colours; ++c) {
                // The offset is requested by position and channel, not by pixel value. Only the
                // pixel itself is read, so this can run in place without a copy.
                p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + film_grain_offset(x, y, c, 15), 0, 255));
            }
        }
    }
}

void add_noise_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_add_noise(rgba, bounds, 12.5, false, false, 1, nullptr);
    });
}

void high_pass_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_high_pass(rgba, bounds, 10.0, nullptr);
    });
}

void median_starter(PixelBuffer& pixels) {
    staged_starter(pixels,
                   [](const PixelBuffer& rgba, Rect bounds) { return render_photoshop_median(rgba, bounds, 1.0, nullptr); });
}

void dust_and_scratches_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_dust_and_scratches(rgba, bounds, 1, 0, nullptr);
    });
}

void surface_blur_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_surface_blur(rgba, bounds, 5.0, 15, nullptr);
    });
}

void plastic_wrap_starter(PixelBuffer& pixels) {
    staged_starter(pixels,
                   [](const PixelBuffer& rgba, Rect bounds) { return render_plastic_wrap(rgba, bounds, 9, 7, 5, nullptr); });
}

void average_starter(PixelBuffer& pixels) {
    staged_starter(pixels,
                   [](const PixelBuffer& rgba, Rect bounds) { return render_visible_average(rgba, bounds, nullptr); });
}

// Taking the kind as a template argument makes each instance a plain function without captured
// state, so its address can stand in the table below.
template <SmartFilterKind Kind>
void classic_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_classic_filter(rgba, bounds, Kind, nullptr);
    });
}


std::uint8_t clamp_byte(int v) noexcept { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Rounds before it clamps, with halves going away from zero, so 114.75 becomes 115. The clamp must
// precede the cast, since converting an out-of-range float to a byte is undefined.
std::uint8_t nearest_byte(float v) noexcept {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

// The four shared steps of the looks' starters, in single precision as the
// starters state them.
void warm_tint(PixelBuffer& pixels, int red, int green, int blue) {
    if (pixels.format().channel_count < 3) {
        return;
    }
    // The amounts are signed and each channel saturates on its own, so a strong tint can shift the
    // hue of pixels close to 0 or 255.
    each_pixel(pixels, [&](std::uint8_t* p) {
        p[0] = clamp_byte(p[0] + red);
        p[1] = clamp_byte(p[1] + green);
        p[2] = clamp_byte(p[2] + blue);
    });
}

// Moves values away from the pivot for factors above 1 and towards it for factors below 1; the
// pivot itself stays put. With pivot 128 and factor 1.28, 200 becomes 72 × 1.28 + 128 = 220.16,
// cut to 220, while 0 becomes -35 and is clamped to 0.
void adjust_contrast(PixelBuffer& pixels, int pivot, float factor) {
    // There are only 256 possible inputs, so the float arithmetic is done once per value and the
    // pixel loop just looks up the result.
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        table[v] = clamp_byte(static_cast<int>(std::trunc(static_cast<float>(v - pivot) * factor +
                                                          static_cast<float>(pivot))));
    }
    const int colours = std::min<int>(pixels.format().channel_count, 3);
    each_pixel(pixels, [&](std::uint8_t* p) {
        for (int c = 0; c < colours; ++c) {
            p[c] = table[p[c]];
        }
    });
}

// Mixes percent parts of other into pixels. Both buffers must have the same size and channel
// count, because the two pointers advance together by the channel count of pixels. The added 50
// rounds to nearest: 38 percent of 200 over 101 gives (7600 + 6262 + 50) / 100 = 139.
void blend_with(PixelBuffer& pixels, const PixelBuffer& other, int percent) {
    const int channels = pixels.format().channel_count;
    const int colours = std::min(channels, 3);
    const std::uint8_t* o = other.data().data();
    each_pixel(pixels, [&](std::uint8_t* p) {
        for (int c = 0; c < colours; ++c) {
            p[c] = static_cast<std::uint8_t>(std::min(255, (percent * o[c] + (100 - percent) * p[c] + 50) / 100));
        }
        // Must run once per pixel, also for channels that are not blended, or the two images drift
        // apart.
        o += channels;
    });
}

// Scales each channel's distance from the pixel's luma. For (200, 100, 100) the luma is 130, so a
// factor of 1.26 gives 218 for red and 92 for green and blue.
void adjust_saturation(PixelBuffer& pixels, float factor) {
    if (pixels.format().channel_count < 3) {
        return;
    }
    each_pixel(pixels, [&](std::uint8_t* p) {
        // The luma has to be fixed before the loop, since the loop overwrites the channels it is
        // computed from.
        const auto g = static_cast<float>(luma(p));
        for (int c = 0; c < 3; ++c) {
            p[c] = clamp_byte(static_cast<int>(std::trunc((static_cast<float>(p[c]) - g) * factor + g)));
        }
    });
}

// Runs an executor routine with its defaults, no progress, on the buffer.
void with_defaults(PixelBuffer& pixels, void (*routine)(const EightBitFilterRun&)) {
    if (!starter_can_run(pixels)) {
        return;
    }
    // Built once, on the first call that passes the guard, and then shared by later calls.
    static const FilterRegistry registry;
    const FilterInvocation invocation;
    // The routine receives both the buffer it writes to and this copy of the pixels as they were
    // before it started.
    const PixelBuffer snapshot = pixels;
    routine(EightBitFilterRun{registry, invocation, pixels, snapshot, nullptr});
}

void auto_tone_starter(PixelBuffer& pixels) { with_defaults(pixels, &auto_tone); }
void auto_contrast_starter(PixelBuffer& pixels) { with_defaults(pixels, &auto_contrast); }

void auto_color_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const auto analysis = std::make_unique<AutoColorAnalysis>();
    *analysis = AutoColorAnalysis{};
    // The analysis needs two full passes over the unchanged pixels. The points are resolved from
    // the first pass, the midtone samples are added after that, and the tables are fetched last,
    // so these steps cannot be merged or swapped.
    each_pixel(pixels, [&](std::uint8_t* p) { analysis->add_extreme_sample(p); });
    // When no points can be resolved, the filter ends before any table is applied.
    if (!analysis->resolve_points()) {
        return;
    }
    each_pixel(pixels, [&](std::uint8_t* p) { analysis->add_midtone_sample(p); });
    const auto tables = analysis->luts();
    each_pixel(pixels, [&](std::uint8_t* p) {
        for (int c = 0; c < 3; ++c) {
            p[c] = tables[c][p[c]];
        }
    });
}

// Premultiplied mean over a (2r + 1)² window with weights w[dx] · w[dy],
// coordinates clamped into the buffer.
template <int R>
void window_blur(PixelBuffer& pixels, const PixelBuffer& source, const double (&weights)[2 * R + 1]) {
    const int width = pixels.width();
    const int height = pixels.height();
    const int channels = pixels.format().channel_count;
    const std::uint8_t* from = source.data().data();
    const std::size_t stride = source.stride_bytes();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            PremultipliedAccum accum;
            for (int dy = -R; dy <= R; ++dy) {
                // Clamping repeats the edge rows and columns. With R = 2 at x = 0, the columns
                // read are 0, 0, 0, 1 and 2, so edge pixels count more than once.
                const int sy = std::clamp(y + dy, 0, height - 1);
                for (int dx = -R; dx <= R; ++dx) {
                    const int sx = std::clamp(x + dx, 0, width - 1);
                    accumulate_premultiplied_pixel(accum, source,
                                                   from + static_cast<std::size_t>(sy) * stride +
                                                       static_cast<std::size_t>(sx) * channels,
                                                   weights[dy + R] * weights[dx + R]);
                }
            }
            write_accumulated_pixel(pixels, x, y, accum);
        }
    }
}

void box_blur_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    static constexpr double kOnes[3] = {1.0, 1.0, 1.0};
    const PixelBuffer source = pixels;
    window_blur<1>(pixels, source, kOnes);
}

void gaussian_blur_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    static constexpr double kBinomial[5] = {1.0, 4.0, 6.0, 4.0, 1.0};
    const PixelBuffer source = pixels;
    window_blur<2>(pixels, source, kBinomial);
}

void unsharp_mask_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    static constexpr double kTent[5] = {1.0, 2.0, 3.0, 2.0, 1.0};
    const PixelBuffer source = pixels;
    // Starts as a copy only to get the right size and format; window_blur then writes every pixel
    // of it.
    PixelBuffer blurred = pixels;
    window_blur<2>(blurred, source, kTent);
    const int channels = pixels.format().channel_count;
    const std::uint8_t* o = source.data().data();
    const std::uint8_t* b = blurred.data().data();
    each_pixel(pixels, [&](std::uint8_t* p) {
        for (int c = 0; c < 3; ++c) {
            const int d = o[c] - b[c];
            // Differences of 7 or less in either direction are left alone, which keeps faint
            // texture from being amplified. Larger ones are added one and a half times: an
            // original of 120 over a blur of 100 gives 120 + 30 = 150.
            p[c] = d < -7 || d > 7 ? clamp_byte(o[c] + (3 * d) / 2) : o[c];
        }
        if (channels >= 4) {
            p[3] = o[3];
        }
        o += channels;
        b += channels;
    });
}

void motion_blur_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const PixelBuffer source = pixels;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            PremultipliedAccum accum;
            // Averages 25 equally weighted samples along the row, 12 to each side of the pixel,
            // with y held fixed.
            for (int k = -12; k <= 12; ++k) {
                accumulate_bilinear_sample(accum, source, x + k, y, 1.0);
            }
            write_accumulated_pixel(pixels, x, y, accum);
        }
    }
}

void radial_blur_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const PixelBuffer source = pixels;
    // The centre is given in pixel index coordinates, hence the minus one: a width of 5 gives 2.0,
    // the middle pixel, and a width of 4 gives 1.5, between the two middle ones.
    radial_blur_kernel(pixels, source, 35, 16, (pixels.width() - 1) * 0.5, (pixels.height() - 1) * 0.5, nullptr);
}

void edge_detect_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const PixelBuffer source = pixels;
    apply_edge_detect_to_pixels(pixels, source, 100, nullptr);
}

void emboss_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const PixelBuffer source = pixels;
    emboss_kernel(pixels, source, 135, 2.0, 100, nullptr);
}

void glowing_edges_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    // The original colours must be saved first, since the edge step overwrites the buffer and they
    // are needed again to tint the edges.
    const PixelBuffer unfiltered = pixels;
    edge_detect_starter(pixels);
    const int channels = pixels.format().channel_count;
    const std::uint8_t* u = unfiltered.data().data();
    each_pixel(pixels, [&](std::uint8_t* p) {
        // Only the first channel is taken as the edge strength. It is doubled and saturates from
        // 128 upwards, so 64 becomes 128 and 127 becomes 254.
        const int e = p[0];
        const float x = e >= 128 ? 255.0f : 2.0f * static_cast<float>(e);
        for (int c = 0; c < 3; ++c) {
            // The original colour scales the edge by a factor from 0.35 to 1, so edges on black
            // still show. With x = 128, a channel of 255 gives 128 and a channel of 0 gives 45.
            p[c] = nearest_byte((static_cast<float>(u[c]) * 0.65f / 255.0f + 0.35f) * x);
        }
        if (channels >= 4) {
            p[3] = u[3];
        }
        u += channels;
    });
}

void twirl_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const PixelBuffer source = pixels;
    apply_twirl_to_pixels(pixels, source, 180, 100, centre_in_pixels(50.0, pixels.width()),
                          centre_in_pixels(50.0, pixels.height()), nullptr);
}

void wave_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const PixelBuffer source = pixels;
    apply_wave_to_pixels(pixels, source, 12, 48, 0, nullptr);
}

void pinch_bloat_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const PixelBuffer source = pixels;
    apply_pinch_bloat_to_pixels(pixels, source, 35, 100, centre_in_pixels(50.0, pixels.width()),
                                centre_in_pixels(50.0, pixels.height()), nullptr);
}

// White where the noise is high: the opposite of the executor's Clouds with
// its black-on-white default colours.
void clouds_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    apply_clouds_to_pixels(pixels, RgbColor{255, 255, 255}, RgbColor{0, 0, 0}, 96, 6, 40, 1, nullptr);
}

void pixelate_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    // The same buffer is passed as input and output, so mosaic_kernel has to stay correct when the
    // two are one.
    mosaic_kernel(pixels, pixels, 4, nullptr);
}

void color_halftone_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const PixelBuffer source = pixels;
    apply_color_halftone_to_pixels(pixels, source, 10, 75, 60, nullptr);
}

void vignette_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const float mx = static_cast<float>(pixels.width() - 1) / 2.0f;
    const float my = static_cast<float>(pixels.height() - 1) / 2.0f;
    // Distance from the centre to a corner, used to scale t to 0 at the centre and 1 in the
    // corners.
    const float d = std::sqrt(mx * mx + my * my);
    // A buffer of a single pixel has no distance to scale by; returning here avoids dividing zero
    // by zero.
    if (d == 0.0f) {
        return;
    }
    const int channels = pixels.format().channel_count;
    std::uint8_t* p = pixels.data().data();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x, p += channels) {
            const float dx = static_cast<float>(x) - mx;
            const float dy = static_cast<float>(y) - my;
            const float t = std::sqrt(dx * dx + dy * dy) / d;
            // Darkening grows with the square of the distance, so the middle is barely touched.
            // Halfway to a corner the factor is about 0.86, and in the corner it is 0.45, which
            // turns 255 into 115.
            const float f = 1.0f - 0.55f * std::min(1.0f, t * t);
            for (int c = 0; c < 3; ++c) {
                p[c] = nearest_byte(static_cast<float>(p[c]) * f);
            }
        }
    }
}

// The depth check only: the kernels leave buffers of fewer than three
// channels alone themselves.
void lens_blur_starter(PixelBuffer& pixels) {
    (void)starter_can_run(pixels, 0);
    apply_lens_blur_filter(pixels, 15.0, 6, 50, 0, nullptr);
}

void iris_blur_starter(PixelBuffer& pixels) {
    (void)starter_can_run(pixels, 0);
    apply_iris_blur_filter(pixels, 15.0, 50.0, 50.0, 0, 50.0, 40.0, 50.0, nullptr);
}

void tilt_shift_blur_starter(PixelBuffer& pixels) {
    (void)starter_can_run(pixels, 0);
    apply_tilt_shift_blur_filter(pixels, 15.0, 50.0, 50.0, 0, 10.0, 20.0, nullptr);
}

void soft_glow_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    // The glow is built on its own copy, so the blur, tint and softened contrast reach the image
    // only through the 38 percent blend. The last, weaker tint then applies to the whole image.
    PixelBuffer glow = pixels;
    gaussian_blur_starter(glow);
    warm_tint(glow, 26, 14, -4);
    adjust_contrast(glow, 128, 0.9f);
    blend_with(pixels, glow, 38);
    warm_tint(pixels, 8, 4, 0);
}

void punchy_color_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    // Each step works on bytes already rounded and clamped by the one before, so changing the
    // order changes the result. Sharpening comes last and therefore acts on the boosted contrast
    // and colour.
    adjust_contrast(pixels, 128, 1.28f);
    adjust_saturation(pixels, 1.26f);
    sharpen_starter(pixels);
}

void noir_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    // Grain goes in before the conversion to grey, so its separate offsets per channel merge into
    // one grey value and leave no coloured specks.
    film_grain_starter(pixels);
    grayscale_starter(pixels);
    // Crushes both ends of the range: values up to 46 become 0 and values from 210 become 255. The
    // vignette follows, so its falloff is not steepened by this step.
    adjust_contrast(pixels, 128, 1.55f);
    vignette_starter(pixels);
}

void cinematic_matte_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    adjust_saturation(pixels, 0.82f);
    adjust_contrast(pixels, 128, 0.92f);
    each_pixel(pixels, [](std::uint8_t* p) {
        // This is luma times 100. It is taken before any channel is written, so all three channels
        // are shifted by the same tone weights.
        const int s = 30 * p[0] + 59 * p[1] + 11 * p[2];
        // f is the shadow weight, falling from 160 at black to 0 at luma 160; h is the highlight
        // weight, rising from 0 at luma 96 to 159 at white. Both act between those two levels.
        const int f = s < 16100 ? 160 - s / 100 : 0;
        const int h = s >= 9600 ? s / 100 - 96 : 0;
        // Shadows lose red and gain green and blue, highlights the reverse for red and blue, and a
        // constant lifts everything. Black has f = 160 and h = 0 and becomes (7, 20, 32); grey 200
        // has h = 104 and becomes (223, 215, 214).
        p[0] = clamp_byte(std::min(255, p[0] - f / 14 + h / 18 + 18));
        p[1] = clamp_byte(std::min(255, p[1] + f / 18 + h / 30 + 12));
        p[2] = clamp_byte(std::min(255, p[2] + f / 11 - h / 24 + 18));
    });
    vignette_starter(pixels);
}

void vintage_fade_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    // Kept apart from toned because the last mix below needs the untouched colours after pixels
    // has been changed several times.
    const PixelBuffer unfiltered = pixels;
    PixelBuffer toned = pixels;
    sepia_starter(toned);
    blend_with(pixels, toned, 45);
    adjust_saturation(pixels, 0.72f);
    adjust_contrast(pixels, 112, 0.86f);
    const int channels = pixels.format().channel_count;
    const std::uint8_t* u = unfiltered.data().data();
    each_pixel(pixels, [&](std::uint8_t* p) {
        for (int c = 0; c < 3; ++c) {
            // Raises the value by 16 and stops at 255; 239 is the last value that fits without the
            // cap.
            const int t = p[c] >= 240 ? 255 : p[c] + 16;
            // Mixes 88 percent of the lifted tone with 12 percent of the original, and the added
            // 25 rounds to nearest. A toned value of 100 over an original of 150 gives (5104 + 900
            // + 25) / 50 = 120. White on both sides gives exactly 255, so no clamp is needed.
            p[c] = static_cast<std::uint8_t>((44 * t + 6 * u[c] + 25) / 50);
        }
        u += channels;
    });
    // Grain is added last so that the fading steps above do not weaken it.
    film_grain_starter(pixels);
}

struct StarterRow {
    std::string_view id;
    Starter starter;
};

// The size must match the number of rows, so adding a filter means raising it as well. Ids should
// stay unique, because the lookup stops at the first match; one function may serve several ids, as
// grayscale and desaturate show.
constexpr std::array<StarterRow, 46> kStarters{{
    {"velmor.filters.invert", &invert_starter},
    {"velmor.filters.brightness_contrast", &brightness_contrast_starter},
    {"velmor.filters.grayscale", &grayscale_starter},
    {"velmor.filters.desaturate", &grayscale_starter},
    {"velmor.filters.auto_tone", &auto_tone_starter},
    {"velmor.filters.auto_contrast", &auto_contrast_starter},
    {"velmor.filters.auto_color", &auto_color_starter},
    {"velmor.filters.soft_glow", &soft_glow_starter},
    {"velmor.filters.punchy_color", &punchy_color_starter},
    {"velmor.filters.noir", &noir_starter},
    {"velmor.filters.cinematic_matte", &cinematic_matte_starter},
    {"velmor.filters.vintage_fade", &vintage_fade_starter},
    {"velmor.filters.sepia", &sepia_starter},
    {"velmor.filters.threshold", &threshold_starter},
    {"velmor.filters.posterize", &posterize_starter},
    {"velmor.filters.box_blur", &box_blur_starter},
    {"velmor.filters.sharpen", &sharpen_starter},
    {"velmor.filters.unsharp_mask", &unsharp_mask_starter},
    {"velmor.filters.gaussian_blur", &gaussian_blur_starter},
    {"velmor.filters.motion_blur", &motion_blur_starter},
    {"velmor.filters.radial_blur", &radial_blur_starter},
    {"velmor.filters.edge_detect", &edge_detect_starter},
    {"velmor.filters.emboss", &emboss_starter},
    {"velmor.filters.glowing_edges", &glowing_edges_starter},
    {"velmor.filters.twirl", &twirl_starter},
    {"velmor.filters.wave", &wave_starter},
    {"velmor.filters.pinch_bloat", &pinch_bloat_starter},
    {"velmor.filters.clouds", &clouds_starter},
    {"velmor.filters.pixelate", &pixelate_starter},
    {"velmor.filters.color_halftone", &color_halftone_starter},
    {"velmor.filters.film_grain", &film_grain_starter},
    {"velmor.filters.add_noise", &add_noise_starter},
    {"velmor.filters.vignette", &vignette_starter},
    {"velmor.filters.high_pass", &high_pass_starter},
    {"velmor.filters.median", &median_starter},
    {"velmor.filters.dust_and_scratches", &dust_and_scratches_starter},
    {"velmor.filters.surface_blur", &surface_blur_starter},
    {"velmor.filters.lens_blur", &lens_blur_starter},
    {"velmor.filters.iris_blur", &iris_blur_starter},
    {"velmor.filters.tilt_shift_blur", &tilt_shift_blur_starter},
    {"velmor.filters.plastic_wrap", &plastic_wrap_starter},
    {"velmor.filters.blur", &classic_starter<SmartFilterKind::blur>},
    {"velmor.filters.blur_more", &classic_starter<SmartFilterKind::blur_more>},
    {"velmor.filters.average", &average_starter},
    {"velmor.filters.sharpen_more", &classic_starter<SmartFilterKind::sharpen_more>},
    {"velmor.filters.sharpen_edges", &classic_starter<SmartFilterKind::sharpen_edges>},
}};

// A row left out of the initializer would stand as an empty id without a
// starter (its address is not tested: see the routine table).
static_assert(std::none_of(kStarters.begin(), kStarters.end(), [](const StarterRow& row) { return row.id.empty(); }));

}  // namespace

// Needs an exact match of the whole id. An unknown id yields a null pointer, which callers must
// test before calling. The lookup itself does not throw, but the function it returns can, for
// instance on a buffer that is not 8-bit.
Starter builtin_filter_starter(std::string_view id) noexcept {
    for (const StarterRow& row : kStarters) {
        if (row.id == id) {
            return row.starter;
        }
    }
    return nullptr;
}

}  // namespace velmor::builtin_filters
