/*
 * Builds photo looks by chaining small in-place steps such as tint, contrast, saturation and blur
 * with child filters found through the registry. A look runs its steps at fixed strengths on
 * run.pixels and ends by blending with run.snapshot by the user's amount, so the snapshot has to
 * stay as it was before the first step. Progress is split into numbered phases, and the local sink
 * is reassigned before the step that reports through it. The vignette stands apart: it has 8-bit
 * and deep versions built on the same geometry helpers and is governed by its own strength, with
 * no final blend.
 */
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/filter_parameter_reading.h"
#include "filters/filter_row_bands_p.h"
#include "filters/kernels/premultiplied_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace velmor::builtin_filters {

namespace {

// A percentage used in the closing blend of a look, not as a setting for the steps before it.
int amount_of(const FilterInvocation& invocation) { return std::clamp(filter_value(invocation, "amount", 100), 0, 100); }

// Calls op(pixel, x, y) on every pixel in row bands with a report (y of h)
// before each row and (h of h) at the end through `sink`.
template <typename Op>
void pixel_step(PixelBuffer& pixels, const FilterProgress* sink, FilterProgressStage stage, Op&& op) {
    const int height = pixels.height();
    filter_detail::for_each_pixel_reporting(
        pixels, 1, [&](int y) { report_filter_progress(sink, y, height, stage); }, std::forward<Op>(op));
    // The row callback reports before a row is done, so this last call is what brings the step to
    // completion.
    report_filter_progress(sink, height, height, stage);
}

std::uint8_t clamp_byte(int v) noexcept { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The weights add up to 100, so a grey pixel gives back its own value exactly. Pure green at 255
// gives 15045 / 100 = 150, with the fraction dropped.
int luminance(const std::uint8_t* p) noexcept { return (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100; }

// Splits one progress range into count parts. The count must match the number of phases the look
// runs through. Indexing returns a new object by value, so callers store it in a local whose
// address stays valid while the step runs.
struct Phases {
    const FilterProgress* outer;
    int count;
    [[nodiscard]] FilterProgress operator[](int index) const { return filter_progress_phase(outer, index, count); }
};

}  // namespace

// Adds signed offsets, so a negative value darkens its channel. Buffers with fewer than three
// channels are left unchanged and report no progress.
void tint_filter_pixels(PixelBuffer& pixels, int red, int green, int blue, const FilterProgress* sink) {
    if (pixels.format().channel_count < 3) {
        return;
    }
    pixel_step(pixels, sink, FilterProgressStage::Filtering, [&](std::uint8_t* p, int, int) {
        p[0] = clamp_byte(p[0] + red);
        p[1] = clamp_byte(p[1] + green);
        p[2] = clamp_byte(p[2] + blue);
    });
}

// Scales the distance from the pivot: above 1 spreads levels apart, below 1 pulls them together.
// With factor 1.28 and pivot 128, 200 becomes 220.16 and is stored as 220.
void adjust_contrast_filter_pixels(PixelBuffer& pixels, double factor, int pivot, const FilterProgress* sink) {
    // The result depends on the byte value alone, so 256 entries replace the floating-point work
    // per pixel.
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        table[v] = clamp_byte(static_cast<int>(std::trunc((v - pivot) * factor + pivot)));
    }
    // Stops at three so that a fourth channel, alpha, passes through untouched.
    const int colours = std::min<int>(pixels.format().channel_count, 3);
    pixel_step(pixels, sink, FilterProgressStage::Filtering, [&](std::uint8_t* p, int, int) {
        for (int c = 0; c < colours; ++c) {
            p[c] = table[p[c]];
        }
    });
}

void adjust_saturation_filter_pixels(PixelBuffer& pixels, double factor, const FilterProgress* sink) {
    if (pixels.format().channel_count < 3) {
        return;
    }
    pixel_step(pixels, sink, FilterProgressStage::Filtering, [&](std::uint8_t* p, int, int) {
        // Taken before the loop because the loop overwrites the channels it is computed from.
        const int l = luminance(p);
        for (int c = 0; c < 3; ++c) {
            // Moves each channel away from or towards the pixel's luminance. With factor 0.72,
            // (200, 100, 50) has luminance 124 and becomes (178, 106, 70). A grey pixel does not
            // change.
            p[c] = clamp_byte(static_cast<int>(std::trunc((p[c] - l) * factor + l)));
        }
    });
}

// A plain weighted average in which percent is the layer's share; it must lie in 0 to 100. If the
// format or size differs, the call returns without touching the pixels.
void blend_overlay_filter_pixels(PixelBuffer& pixels, const PixelBuffer& layer, int percent, const FilterProgress* sink) {
    if (layer.format() != pixels.format() || layer.width() != pixels.width() || layer.height() != pixels.height()) {
        return;
    }
    const int channels = pixels.format().channel_count;
    const int colours = std::min(channels, 3);
    const std::uint8_t* over = layer.data().data();
    // Own the bytes first: the step writes through this address.
    const std::uint8_t* base = pixels.data().data();
    pixel_step(pixels, sink, FilterProgressStage::Filtering, [&](std::uint8_t* p, int, int) {
        // Format and size match, so the byte offset of a pixel in the base is also its offset in
        // the layer.
        const std::uint8_t* o = over + (p - base);
        for (int c = 0; c < colours; ++c) {
            // At 38 percent, a base of 100 and a layer of 200 give (6200 + 7600 + 50) / 100 = 138.
            // Alpha stays that of the base.
            p[c] = static_cast<std::uint8_t>(std::min(255, ((100 - percent) * p[c] + percent * o[c] + 50) / 100));
        }
    });
}

// Blurs with a 5 by 5 window whose weights are products of 1, 4, 6, 4, 1. They add up to 16 per
// axis and 256 in total, with the middle pixel counting for 36.
void apply_builtin_gaussian_blur_filter_pixels(PixelBuffer& pixels, const FilterProgress* sink) {
    if (pixels.format().channel_count < 3 || pixels.empty()) {
        return;
    }
    static constexpr double kWeights[5] = {1.0, 4.0, 6.0, 4.0, 1.0};
    // Neighbours must be read unblurred, so the source is copied before the first write.
    const PixelBuffer snapshot = pixels;
    const int width = pixels.width();
    const int height = pixels.height();
    const int channels = pixels.format().channel_count;
    const std::uint8_t* from = snapshot.data().data();
    const std::size_t stride = snapshot.stride_bytes();
    PixelBuffer& out = pixels;
    (void)out.data();  // own the bytes before the bands write
    // The factor 25 is the number of samples read for one pixel.
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * 25,
        [&](int y) { report_filter_progress(sink, y, height, FilterProgressStage::Blurring); },
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                for (int x = 0; x < width; ++x) {
                    PremultipliedAccum accum;
                    for (int dy = -2; dy <= 2; ++dy) {
                        // Past the border the nearest edge row or column is repeated. For y = 0
                        // the five rows read are 0, 0, 0, 1 and 2, so the full weight is still
                        // used at the edges.
                        const int sy = std::clamp(y + dy, 0, height - 1);
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int sx = std::clamp(x + dx, 0, width - 1);
                            accumulate_premultiplied_pixel(
                                accum, snapshot, from + static_cast<std::size_t>(sy) * stride + static_cast<std::size_t>(sx) * channels,
                                kWeights[dy + 2] * kWeights[dx + 2]);
                        }
                    }
                    write_accumulated_pixel(out, x, y, accum);
                }
            }
        });
    report_filter_progress(sink, height, height, FilterProgressStage::Blurring);
}

// Blurs, warms and softens a copy, mixes 38 percent of it into the sharp image, and then warms the
// result slightly.
void soft_glow(const EightBitFilterRun& run) {
    const int amount = amount_of(run.invocation);
    const Phases phase{run.progress, 6};
    // A separate buffer, so the sharp pixels are still there to receive the glow.
    PixelBuffer glow = run.pixels;
    FilterProgress sink = phase[0];
    apply_builtin_gaussian_blur_filter_pixels(glow, &sink);
    sink = phase[1];
    tint_filter_pixels(glow, 26, 14, -4, &sink);
    sink = phase[2];
    adjust_contrast_filter_pixels(glow, 0.9, 128, &sink);
    sink = phase[3];
    blend_overlay_filter_pixels(run.pixels, glow, 38, &sink);
    sink = phase[4];
    tint_filter_pixels(run.pixels, 8, 4, 0, &sink);
    sink = phase[5];
    blend_filter_with_original(run.pixels, run.snapshot, amount, &sink, 0, run.pixels.height());
}

// Raises contrast and saturation before sharpening. The child gets its own amount of 100, which
// leaves the user's amount to the final blend.
void punchy_color(const EightBitFilterRun& run) {
    const int amount = amount_of(run.invocation);
    const Phases phase{run.progress, 4};
    FilterProgress sink = phase[0];
    adjust_contrast_filter_pixels(run.pixels, 1.28, 128, &sink);
    sink = phase[1];
    adjust_saturation_filter_pixels(run.pixels, 1.26, &sink);
    sink = phase[2];
    apply_child_filter(run.registry, "velmor.filters.sharpen", run.pixels, run.invocation, {{"amount", 100}}, &sink);
    sink = phase[3];
    blend_filter_with_original(run.pixels, run.snapshot, amount, &sink, 0, run.pixels.height());
}

// Grain goes in before the grayscale step, so any colour in the noise is removed with the rest,
// and before the contrast step, which strengthens it.
void noir(const EightBitFilterRun& run) {
    const int amount = amount_of(run.invocation);
    const Phases phase{run.progress, 5};
    FilterProgress sink = phase[0];
    apply_child_filter(run.registry, "velmor.filters.film_grain", run.pixels, run.invocation, {{"amount", 50}}, &sink);
    sink = phase[1];
    apply_child_filter(run.registry, "velmor.filters.grayscale", run.pixels, run.invocation, {{"amount", 100}}, &sink);
    sink = phase[2];
    // This is steep: levels up to 45 end at 0 and levels from 210 up end at 255.
    adjust_contrast_filter_pixels(run.pixels, 1.55, 128, &sink);
    sink = phase[3];
    apply_child_filter(run.registry, "velmor.filters.vignette", run.pixels, run.invocation, {{"strength", 55}}, &sink);
    sink = phase[4];
    blend_filter_with_original(run.pixels, run.snapshot, amount, &sink, 0, run.pixels.height());
}

// Mutes saturation and contrast first, then tones shadows and highlights differently, then darkens
// the edges.
void cinematic_matte(const EightBitFilterRun& run) {
    const int amount = amount_of(run.invocation);
    const Phases phase{run.progress, 5};
    FilterProgress sink = phase[0];
    adjust_saturation_filter_pixels(run.pixels, 0.82, &sink);
    sink = phase[1];
    adjust_contrast_filter_pixels(run.pixels, 0.92, 128, &sink);
    sink = phase[2];
    pixel_step(run.pixels, &sink, FilterProgressStage::Filtering, [](std::uint8_t* p, int, int) {
        // Kept in hundredths and computed before any channel is written, since the three
        // assignments below overwrite its inputs.
        const int l100 = 30 * p[0] + 59 * p[1] + 11 * p[2];
        const int l = l100 / 100;
        // The shadow weight s fades out at luminance 160 and the highlight weight t starts at 96,
        // so the tones between receive both. The two tests keep s and t from going negative.
        const int s = l100 < 16100 ? 160 - l : 0;
        const int t = l100 >= 9600 ? l - 96 : 0;
        // Black has s = 160 and becomes (7, 20, 32), a lifted bluish black. A grey of 200 has t =
        // 104 and becomes (223, 215, 214), slightly warm.
        p[0] = clamp_byte(std::min(255, p[0] - s / 14 + t / 18 + 18));
        p[1] = clamp_byte(std::min(255, p[1] + s / 18 + t / 30 + 12));
        p[2] = clamp_byte(std::min(255, p[2] + s / 11 - t / 24 + 18));
    });
    sink = phase[3];
    apply_child_filter(run.registry, "velmor.filters.vignette", run.pixels, run.invocation, {{"strength", 55}}, &sink);
    sink = phase[4];
    blend_filter_with_original(run.pixels, run.snapshot, amount, &sink, 0, run.pixels.height());
}

void vintage_fade(const EightBitFilterRun& run) {
    const int amount = amount_of(run.invocation);
    const Phases phase{run.progress, 7};
    // Copied before any step, because the fade further down mixes some of these first pixels back
    // in.
    const PixelBuffer reference = run.pixels;
    PixelBuffer sepia_layer = run.pixels;
    FilterProgress sink = phase[0];
    apply_child_filter(run.registry, "velmor.filters.sepia", sepia_layer, run.invocation, {{"amount", 100}}, &sink);
    sink = phase[1];
    blend_overlay_filter_pixels(run.pixels, sepia_layer, 45, &sink);
    sink = phase[2];
    adjust_saturation_filter_pixels(run.pixels, 0.72, &sink);
    sink = phase[3];
    // The pivot of 112 lies below the middle: black rises to 15 while white falls to 234.
    adjust_contrast_filter_pixels(run.pixels, 0.86, 112, &sink);
    sink = phase[4];
    const std::uint8_t* ref = reference.data().data();
    // Fetched after the earlier steps have finished with the buffer and right before the loop that
    // computes offsets from it.
    const std::uint8_t* base = run.pixels.data().data();
    const int colours = std::min<int>(run.pixels.format().channel_count, 3);
    pixel_step(run.pixels, &sink, FilterProgressStage::Filtering, [&](std::uint8_t* p, int, int) {
        const std::uint8_t* r = ref + (p - base);
        for (int c = 0; c < colours; ++c) {
            const int lifted = std::min(p[c] + 16, 255);
            // Mixes 88 percent of the lifted level with 12 percent of the reference. Black over
            // black gives (1408 + 50) / 100 = 14. The weights add up to 100, so the result cannot
            // exceed 255.
            p[c] = static_cast<std::uint8_t>((88 * lifted + 12 * r[c] + 50) / 100);
        }
    });
    sink = phase[5];
    apply_child_filter(run.registry, "velmor.filters.film_grain", run.pixels, run.invocation, {{"amount", 50}}, &sink);
    sink = phase[6];
    blend_filter_with_original(run.pixels, run.snapshot, amount, &sink, 0, run.pixels.height());
}

namespace {

// The centre is in pixels, and radius_squared is the squared distance from it to the farthest
// corner.
struct VignetteShape {
    double cx = 0.0;
    double cy = 0.0;
    double radius_squared = 0.0;
};

VignetteShape vignette_shape(const FilterInvocation& invocation, int width, int height) {
    VignetteShape shape;
    shape.cx = centre_in_pixels(filter_number(invocation, "center_x", 50.0), width);
    shape.cy = centre_in_pixels(filter_number(invocation, "center_y", 50.0), height);
    // The larger distance to either side wins. A centre of 50 in a width of 101 gives 50, and the
    // same in height gives a squared radius of 5000.
    const double far_x = std::max(width - 1 - shape.cx, shape.cx);
    const double far_y = std::max(height - 1 - shape.cy, shape.cy);
    shape.radius_squared = far_x * far_x + far_y * far_y;
    return shape;
}

// Returns 1 at the centre and 1 - s at the farthest corner, falling with the square of the
// distance. With s = 0.55, a pixel halfway out gets 1 - 0.25 * 0.55 = 0.8625. The radius r must be
// positive.
double vignette_factor(const VignetteShape& shape, double r, double s, int x, int y) noexcept {
    const double dx = x - shape.cx;
    const double dy = y - shape.cy;
    const double d = std::sqrt(dx * dx + dy * dy) / r;
    return 1.0 - std::min(1.0, d * d) * s;
}

}  // namespace

void vignette(const EightBitFilterRun& run) {
    const double s = std::clamp(filter_value(run.invocation, "strength", 55), 0, 100) / 100.0;
    const VignetteShape shape = vignette_shape(run.invocation, run.pixels.width(), run.pixels.height());
    // A single pixel with the centre on it has no extent, and dividing by its radius would give
    // NaN.
    if (shape.radius_squared <= 0.0) {
        return;
    }
    const double r = std::sqrt(shape.radius_squared);
    pixel_step(run.pixels, run.progress, FilterProgressStage::ApplyingVignette, [&](std::uint8_t* p, int x, int y) {
        const double f = vignette_factor(shape, r, s, x, y);
        for (int c = 0; c < 3; ++c) {
            p[c] = clamp_byte(static_cast<int>(std::lround(p[c] * f)));
        }
    });
}

// Multiplies the float samples directly, with no rounding or clamping, so values above 255 keep
// their headroom. The fourth sample is not scaled.
void deep_vignette(const DeepFilterRun& run) {
    const double s = std::clamp(filter_value(run.invocation, "strength", 55), 0, 100) / 100.0;
    DeepImage& image = run.image;
    const VignetteShape shape = vignette_shape(run.invocation, image.width, image.height);
    // Negated so that a NaN radius also ends here.
    if (!(shape.radius_squared > 0.0)) {
        return;
    }
    const double r = std::sqrt(shape.radius_squared);
    for (int y = 0; y < image.height; ++y) {
        report_deep_filter_progress(run.progress, y, image.height, FilterProgressStage::ApplyingVignette);
        // Rows are packed with four floats per pixel, so the row start follows from the width
        // alone.
        float* p = image.samples.data() + static_cast<std::size_t>(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x, p += 4) {
            const auto f = static_cast<float>(vignette_factor(shape, r, s, x, y));
            p[0] *= f;
            p[1] *= f;
            p[2] *= f;
        }
    }
    report_deep_filter_progress(run.progress, image.height, image.height, FilterProgressStage::ApplyingVignette);
}

}  // namespace velmor::builtin_filters
