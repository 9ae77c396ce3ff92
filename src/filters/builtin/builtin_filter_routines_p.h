#pragma once

// The routines of the built-in executor, one per id and path, and the row
// helpers they share. Each receives a normalized invocation; parameters are
// read with fallbacks and clamped again, so a routine is defined for any
// invocation.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/smart_filter_stack.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"
#include "filters/kernels/deep_image.h"

namespace velmor::builtin_filters {

// What an 8-bit routine works on: the buffer it filters in place and the
// snapshot holding the unfiltered pixels.
struct EightBitFilterRun {
    const FilterRegistry& registry;
    const FilterInvocation& invocation;
    PixelBuffer& pixels;
    const PixelBuffer& snapshot;
    const FilterProgress* progress;
};

// What a routine at 16 or 32 bits works on: the working image it filters in
// place and its unfiltered copy.
struct DeepFilterRun {
    const FilterRegistry& registry;
    const FilterInvocation& invocation;
    DeepImage& image;
    const DeepImage& snapshot;
    const FilterProgress* progress;
};

using EightBitRoutine = void (*)(const EightBitFilterRun& run);
using DeepRoutine = void (*)(const DeepFilterRun& run);

// Tone and colour.
void invert(const EightBitFilterRun& run);
void grayscale(const EightBitFilterRun& run);
void sepia(const EightBitFilterRun& run);
void brightness_contrast(const EightBitFilterRun& run);
void threshold(const EightBitFilterRun& run);
void posterize(const EightBitFilterRun& run);
void auto_tone(const EightBitFilterRun& run);
void auto_contrast(const EightBitFilterRun& run);
void auto_color(const EightBitFilterRun& run);
void deep_invert(const DeepFilterRun& run);
void deep_grayscale(const DeepFilterRun& run);
void deep_sepia(const DeepFilterRun& run);
void deep_brightness_contrast(const DeepFilterRun& run);
void deep_threshold(const DeepFilterRun& run);
void deep_posterize(const DeepFilterRun& run);

// Blur, sharpen and noise.
void box_blur(const EightBitFilterRun& run);
void gaussian_blur(const EightBitFilterRun& run);
void motion_blur(const EightBitFilterRun& run);
void radial_blur(const EightBitFilterRun& run);
void surface_blur(const EightBitFilterRun& run);
void lens_blur(const EightBitFilterRun& run);
void iris_blur(const EightBitFilterRun& run);
void tilt_shift_blur(const EightBitFilterRun& run);
void average(const EightBitFilterRun& run);
void classic_blur(const EightBitFilterRun& run);
void classic_blur_more(const EightBitFilterRun& run);
void classic_sharpen_more(const EightBitFilterRun& run);
void classic_sharpen_edges(const EightBitFilterRun& run);
void sharpen(const EightBitFilterRun& run);
void unsharp_mask(const EightBitFilterRun& run);
void high_pass(const EightBitFilterRun& run);
void median(const EightBitFilterRun& run);
void dust_and_scratches(const EightBitFilterRun& run);
void plastic_wrap(const EightBitFilterRun& run);
void film_grain(const EightBitFilterRun& run);
void add_noise(const EightBitFilterRun& run);
void deep_box_blur_routine(const DeepFilterRun& run);
void deep_gaussian_blur_routine(const DeepFilterRun& run);
void deep_motion_blur_routine(const DeepFilterRun& run);
void deep_radial_blur_routine(const DeepFilterRun& run);
void deep_sharpen_routine(const DeepFilterRun& run);
void deep_unsharp_mask_routine(const DeepFilterRun& run);
void deep_high_pass_routine(const DeepFilterRun& run);
void deep_add_noise(const DeepFilterRun& run);

// Photo looks and vignette, and the pixel steps of the looks: each changes
// the colour channels in place with a report (y of h) before every row and
// (h of h) after the last through `sink`.
void soft_glow(const EightBitFilterRun& run);
void punchy_color(const EightBitFilterRun& run);
void noir(const EightBitFilterRun& run);
void cinematic_matte(const EightBitFilterRun& run);
void vintage_fade(const EightBitFilterRun& run);
void vignette(const EightBitFilterRun& run);
void deep_vignette(const DeepFilterRun& run);
void tint_filter_pixels(PixelBuffer& pixels, int red, int green, int blue, const FilterProgress* sink);
void adjust_contrast_filter_pixels(PixelBuffer& pixels, double factor, int pivot, const FilterProgress* sink);
void adjust_saturation_filter_pixels(PixelBuffer& pixels, double factor, const FilterProgress* sink);
void blend_overlay_filter_pixels(PixelBuffer& pixels, const PixelBuffer& layer, int percent, const FilterProgress* sink);
// The 5 × 5 binomial premultiplied blur of the soft glow, stage Blurring.
void apply_builtin_gaussian_blur_filter_pixels(PixelBuffer& pixels, const FilterProgress* sink);

// Distort and pixelate. The pixel routines read `source`, write `pixels`
// (same size and format) and clamp their parameters again.
void twirl(const EightBitFilterRun& run);
void wave(const EightBitFilterRun& run);
void pinch_bloat(const EightBitFilterRun& run);
void pixelate(const EightBitFilterRun& run);
void color_halftone(const EightBitFilterRun& run);
void deep_twirl_routine(const DeepFilterRun& run);
void deep_wave_routine(const DeepFilterRun& run);
void deep_pinch_bloat_routine(const DeepFilterRun& run);
void deep_pixelate_routine(const DeepFilterRun& run);
void apply_twirl_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int angle, int radius, double centre_x,
                           double centre_y, const FilterProgress* progress);
void apply_wave_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int amplitude, int wavelength, int phase,
                          const FilterProgress* progress);
void apply_pinch_bloat_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int amount, int radius,
                                 double centre_x, double centre_y, const FilterProgress* progress);
void apply_color_halftone_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int cell_size, int intensity,
                                    int contrast, const FilterProgress* progress);

// Stylize. The pixel routines read `source` (the unfiltered pixels, same size
// and format) and write `pixels`.
void edge_detect(const EightBitFilterRun& run);
void emboss(const EightBitFilterRun& run);
void glowing_edges(const EightBitFilterRun& run);
// Diffuse, Find Edges, Solarize, Trace Contour and Fibers: rendered as the
// smart filter of the id's native kind.
void native_table(const EightBitFilterRun& run);
void deep_emboss_routine(const DeepFilterRun& run);
void apply_edge_detect_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int strength,
                                 const FilterProgress* progress);
void apply_glowing_edges_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int edge_width, int brightness,
                                   int smoothness, const FilterProgress* progress);
// Throws std::invalid_argument "Unknown catalogued filter identifier" for a
// kind without a schema or table description (buffer unchanged).
void apply_native_table_filter(PixelBuffer& pixels, const FilterInvocation& invocation, SmartFilterKind kind,
                               const FilterProgress* progress);

void wind(const EightBitFilterRun& run);
void tiles(const EightBitFilterRun& run);
void extrude(const EightBitFilterRun& run);

// Runs a kernel that draws in place on an RGBA copy of an 8-bit buffer of
// three or four channels and copies the colour (and alpha, when the buffer
// has it) back.
template <typename Kernel>
void apply_rgba_kernel(PixelBuffer& pixels, Kernel&& kernel) {
    const Rect rect = Rect::from_size(pixels.width(), pixels.height());
    stage_rgba_and_render(pixels, [&](PixelBuffer& rgba) {
        kernel(rgba);
        return FilterRenderResult{rgba, rect};
    });
}

// Render. The cloud routines ignore the previous colours (Difference Clouds
// mixes with them) and make the pixels opaque.
void clouds(const EightBitFilterRun& run);
void difference_clouds(const EightBitFilterRun& run);
void deep_clouds(const DeepFilterRun& run);
void lens_flare(const EightBitFilterRun& run);
void flame(const EightBitFilterRun& run);
void apply_clouds_to_pixels(PixelBuffer& pixels, RgbColor foreground, RgbColor background, int scale, int detail,
                            int contrast, int seed, const FilterProgress* progress);
void apply_difference_clouds_to_pixels(PixelBuffer& pixels, RgbColor foreground, RgbColor background, int scale,
                                       int detail, int contrast, int seed, const FilterProgress* progress);

// The film grain offset of one colour channel (0 red, 1 green, 2 blue) at a
// pixel for half-span g: a pure function of position, −g … g.
[[nodiscard]] int film_grain_offset(int x, int y, int channel, int g) noexcept;

// A centre percentage (clamped to 0 … 100) of a side as a pixel position.
[[nodiscard]] double centre_in_pixels(double percent, int size) noexcept;

}  // namespace velmor::builtin_filters
