/*
 * Generates imagery such as clouds, lens flares and flames from the invocation's settings and
 * colours. Clouds come from one noise function that depends on nothing but position, settings and
 * seed, so the 8-bit and deep paths draw the same pattern. The 8-bit cloud variants share a row
 * driver and differ in the operation that combines the cloud colour with the pixel. Lens flare and
 * flame translate option strings and numbers into kernel settings, then render through an RGBA
 * wrapper.
 */
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/filter_parameter_reading.h"
#include "filters/filter_row_bands_p.h"
#include "filters/kernels/deep_image.h"
#include "filters/kernels/flame.h"
#include "filters/kernels/lens_flare.h"
#include "filters/kernels/premultiplied_sampling.h"

#include "core/model/sample_access.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace velmor {

// Sums octaves of smoothed lattice noise and returns a value from 0 to 1. The settings are clamped
// here as well, so callers that pass raw numbers still get a usable cell size and octave count.
double filter_cloud_noise(int x, int y, int scale, int detail, int contrast, std::uint32_t seed) noexcept {
    const double cell = std::clamp(scale, 12, 512);
    const int octaves = std::clamp(detail, 1, 8);
    const double q = std::clamp(contrast, 0, 100);
    double sum = 0.0;
    double weights = 0.0;
    double amplitude = 1.0;
    double frequency = 1.0;
    std::uint32_t s = seed;
    // Captures s by reference on purpose: the loop changes the seed after an octave, and the next
    // lookups must see the new one. The low 16 bits of the hash are scaled to 0 to 1.
    const auto corner = [&](double i, double j) {
        return (position_noise_hash(static_cast<int>(i), static_cast<int>(j), s) & 0xFFFFu) / 65535.0;
    };
    for (int octave = 0; octave < octaves; ++octave) {
        // At scale 96, x = 120 lies at 1.25 in the first octave, a quarter of the way into cell 1,
        // and at 2.5 in the second.
        const double px = frequency * x / cell;
        const double py = frequency * y / cell;
        const double ix = std::floor(px);
        const double iy = std::floor(py);
        const double tx = std::clamp(px - ix, 0.0, 1.0);
        const double ty = std::clamp(py - iy, 0.0, 1.0);
        // This curve is flat at both ends, so neighbouring cells join without visible creases. A
        // fraction of 0.25 becomes 0.15625.
        const double sx = tx * tx * (3.0 - 2.0 * tx);
        const double sy = ty * ty * (3.0 - 2.0 * ty);
        const double top = (1.0 - sx) * corner(ix, iy) + sx * corner(ix + 1.0, iy);
        const double bottom = (1.0 - sx) * corner(ix, iy + 1.0) + sx * corner(ix + 1.0, iy + 1.0);
        sum += amplitude * ((1.0 - sy) * top + sy * bottom);
        // Tracks the total amplitude for the division below; three octaves add up to 1.75.
        weights += amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
        // A new seed per octave keeps the finer layers from repeating the coarse layer's lattice
        // values.
        s += 101u;
    }
    // Dividing by the summed weights keeps the average in 0 to 1 however many octaves ran.
    const double m = sum / std::max(weights, 0.0001);
    // Contrast stretches around 0.5. At 40 the gain is about 1.615, so 0.6 becomes about 0.66,
    // while 0.9 passes 1 and is clamped.
    return std::clamp((m - 0.5) * (1.0 + q / 65.0) + 0.5, 0.0, 1.0);
}

namespace builtin_filters {

namespace {

struct CloudSettings {
    int scale;
    int detail;
    int contrast;
    std::uint32_t seed;
};

// Read by the 8-bit, difference and deep cloud routines alike, which keeps their defaults and
// limits identical. The seed stays within 1 to 9999, so the later casts between int and unsigned
// lose nothing.
CloudSettings cloud_settings(const FilterInvocation& invocation) {
    return {std::clamp(filter_value(invocation, "scale", 96), 12, 512),
            std::clamp(filter_value(invocation, "detail", 6), 1, 8),
            std::clamp(filter_value(invocation, "contrast", 40), 0, 100),
            static_cast<std::uint32_t>(std::clamp(filter_value(invocation, "seed", 1), 1, 9999))};
}

// The cloud colour of one channel: high noise gives the foreground.
int cloud_channel(double n, int foreground, int background) noexcept {
    // With noise 0.66, a black foreground and a white background give 0.34 * 255 = 86.7, stored as
    // 87.
    return static_cast<int>(std::clamp(std::round(n * foreground + (1.0 - n) * background), 0.0, 255.0));
}

// Writes op(pixel, cloud colour) for every pixel, reporting each row as the
// cloud routines do.
template <typename Op>
void cloud_rows(PixelBuffer& pixels, RgbColor foreground, RgbColor background, const CloudSettings& settings,
                const FilterProgress* progress, Op&& op) {
    const int height = pixels.height();
    // Avoids a total of zero for an empty buffer.
    const int total = std::max(height, 1);
    filter_detail::for_each_pixel_reporting(
        pixels, 16 * settings.detail,
        [&](int y) { report_filter_progress(progress, std::min(y, total), total, FilterProgressStage::GeneratingClouds); },
        [&](std::uint8_t* p, int x, int y) {
            // One noise value drives the three channels, so the cloud colour stays on the line
            // between background and foreground.
            const double n =
                filter_cloud_noise(x, y, settings.scale, settings.detail, settings.contrast, settings.seed);
            const int k[3] = {cloud_channel(n, foreground.r, background.r), cloud_channel(n, foreground.g, background.g),
                              cloud_channel(n, foreground.b, background.b)};
            // The pixel still holds its old content at this point, which the difference variant
            // depends on.
            op(p, k);
        });
    report_filter_progress(progress, height, total, FilterProgressStage::GeneratingClouds);
}

}  // namespace

// Replaces the old content completely and makes the pixel opaque if there is an alpha channel. The
// format needs at least three channels.
void apply_clouds_to_pixels(PixelBuffer& pixels, RgbColor foreground, RgbColor background, int scale, int detail,
                            int contrast, int seed, const FilterProgress* progress) {
    const bool alpha = pixels.format().channel_count >= 4;
    cloud_rows(pixels, foreground, background,
               {scale, detail, contrast, static_cast<std::uint32_t>(seed)}, progress,
               [&](std::uint8_t* p, const int (&k)[3]) {
                   p[0] = static_cast<std::uint8_t>(k[0]);
                   p[1] = static_cast<std::uint8_t>(k[1]);
                   p[2] = static_cast<std::uint8_t>(k[2]);
                   if (alpha) {
                       p[3] = 255;
                   }
               });
}

// Takes the absolute difference between pixel and cloud, weighted by the pixel's old alpha. Where
// the pixel was fully transparent, the plain cloud colour shows instead of a difference from
// invisible colour.
void apply_difference_clouds_to_pixels(PixelBuffer& pixels, RgbColor foreground, RgbColor background, int scale,
                                       int detail, int contrast, int seed, const FilterProgress* progress) {
    const bool alpha = pixels.format().channel_count >= 4;
    cloud_rows(pixels, foreground, background,
               {scale, detail, contrast, static_cast<std::uint32_t>(seed)}, progress,
               [&](std::uint8_t* p, const int (&k)[3]) {
                   // Alpha must be read before it is set to 255 below. Formats without alpha count
                   // as opaque.
                   const int a = alpha ? p[3] : 255;
                   for (int c = 0; c < 3; ++c) {
                       const int difference = p[c] > k[c] ? p[c] - k[c] : k[c] - p[c];
                       // The 127 rounds to nearest. A pixel of 200 over a cloud of 80 differs by
                       // 120; at alpha 128 the result is (15360 + 10160 + 127) / 255 = 100.
                       p[c] = static_cast<std::uint8_t>((difference * a + k[c] * (255 - a) + 127) / 255);
                   }
                   if (alpha) {
                       p[3] = 255;
                   }
               });
}

void clouds(const EightBitFilterRun& run) {
    const CloudSettings s = cloud_settings(run.invocation);
    apply_clouds_to_pixels(run.pixels, run.invocation.foreground, run.invocation.background, s.scale, s.detail,
                           s.contrast, static_cast<int>(s.seed), run.progress);
}

// Unlike plain clouds, the result depends on what the buffer already holds, so running it twice
// does not give the same image as running it once.
void difference_clouds(const EightBitFilterRun& run) {
    const CloudSettings s = cloud_settings(run.invocation);
    apply_difference_clouds_to_pixels(run.pixels, run.invocation.foreground, run.invocation.background, s.scale,
                                      s.detail, s.contrast, static_cast<int>(s.seed), run.progress);
}

void lens_flare(const EightBitFilterRun& run) {
    const FilterInvocation& p = run.invocation;
    const std::string lens = filter_option(p, "lens", "classic");
    // An unrecognised lens name falls through to classic.
    const LensFlareStyle style = lens == "star"         ? LensFlareStyle::star
                                 : lens == "ring"       ? LensFlareStyle::ring
                                 : lens == "anamorphic" ? LensFlareStyle::anamorphic
                                                        : LensFlareStyle::classic;
    // The position stays a percentage from 0 to 100 and is passed to the renderer without
    // conversion to pixels.
    const double x = std::clamp(filter_number(p, "center_x", 30.0), 0.0, 100.0);
    const double y = std::clamp(filter_number(p, "center_y", 30.0), 0.0, 100.0);
    const int brightness = std::clamp(filter_value(p, "brightness", 100), 10, 300);
    apply_rgba_kernel(run.pixels,
                      [&](PixelBuffer& rgba) { render_lens_flare(rgba, x, y, brightness, style, run.progress); });
}

// Gathers the settings for the flame renderer, including the guide paths and both colours of the
// invocation.
void flame(const EightBitFilterRun& run) {
    // The position in this list is the number handed to the kernel, so the order matters: embers
    // is 6 and blue is 9. Inserting a name in the middle would renumber those after it.
    static constexpr std::array<std::string_view, 14> kPresets{
        "classic", "candle",     "torch", "wildfire", "fire_wall",     "fire_line",  "embers",
        "smoky_fire", "soft_glow", "blue", "green",   "purple_spirit", "cold_flame", "colors"};
    const FilterInvocation& p = run.invocation;
    FlameSettings settings;
    const std::string colors = filter_option(p, "colors", "classic");
    const auto preset = std::find(kPresets.begin(), kPresets.end(), colors);
    // An unknown name becomes 0, the same as classic.
    settings.colors = preset == kPresets.end() ? 0 : static_cast<std::uint8_t>(preset - kPresets.begin());
    // Any value other than this exact string, an unknown one included, selects the other mode. The
    // rise option works the same way.
    settings.follow_path = filter_option(p, "mode", "base_line") == "follow_path";
    settings.rise_from_path = filter_option(p, "rise", "up") == "from_path";
    settings.center_x = std::clamp(filter_number(p, "center_x", 50.0), 0.0, 100.0);
    // The default of 100 puts the base at the bottom edge, whereas the horizontal default is the
    // middle.
    settings.center_y = std::clamp(filter_number(p, "center_y", 100.0), 0.0, 100.0);
    // The catalog's ranges hold already; the kernel clamps again.
    settings.length = filter_value(p, "length", 40);
    settings.width = filter_value(p, "width", 60);
    settings.turbulence = filter_value(p, "turbulence", 50);
    settings.flicker = filter_value(p, "flicker", 100);
    settings.density = filter_value(p, "density", 100);
    settings.lean = filter_value(p, "lean", 0);
    settings.core = filter_value(p, "core", 100);
    settings.glow = filter_value(p, "glow", 100);
    settings.smoke = filter_value(p, "smoke", 100);
    settings.sparks = filter_value(p, "sparks", 100);
    settings.opacity = filter_value(p, "opacity", 100);
    settings.seed = filter_value(p, "seed", 1);
    settings.foreground = p.foreground;
    settings.background = p.background;
    settings.guide_paths = p.guide_paths;
    apply_rgba_kernel(run.pixels, [&](PixelBuffer& rgba) { render_flame(rgba, settings, run.progress); });
}

// Writes the cloud colour as unrounded floats, so gradients keep more steps than in the 8-bit
// version. Existing samples are overwritten, alpha included.
void deep_clouds(const DeepFilterRun& run) {
    const CloudSettings s = cloud_settings(run.invocation);
    DeepImage& image = run.image;
    const bool linear = image.domain == DeepDomain::linear;
    const RgbColor fg = run.invocation.foreground;
    const RgbColor bg = run.invocation.background;
    const double f[3] = {static_cast<double>(fg.r), static_cast<double>(fg.g), static_cast<double>(fg.b)};
    const double b[3] = {static_cast<double>(bg.r), static_cast<double>(bg.g), static_cast<double>(bg.b)};
    // The cost per row grows with the number of octaves, as it does in the 8-bit row driver.
    filter_detail::for_row_blocks_reporting(
        image.height, std::int64_t{image.width} * 16 * s.detail,
        [&](int y) { report_deep_filter_progress(run.progress, y, image.height, FilterProgressStage::GeneratingClouds); },
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                // Worked out afresh from y, so a block of rows can start anywhere without relying
                // on the block before it.
                float* p = image.samples.data() + static_cast<std::size_t>(y) * image.width * 4;
                for (int x = 0; x < image.width; ++x, p += 4) {
                    const double n = filter_cloud_noise(x, y, s.scale, s.detail, s.contrast, s.seed);
                    for (int c = 0; c < 3; ++c) {
                        const double v = f[c] * n + b[c] * (1.0 - n);
                        // The colours are mixed as sRGB values and decoded afterwards if the image
                        // is linear, so the blend matches the 8-bit look. Decoding works on 0 to
                        // 1, hence the division and the scaling back: 127.5 becomes about 54.6.
                        p[c] = static_cast<float>(linear ? srgb_decode(v / 255.0) * 255.0 : v);
                    }
                    // Samples use a 0 to 255 scale, so this is full opacity.
                    p[3] = 255.0f;
                }
            }
        });
    report_deep_filter_progress(run.progress, image.height, image.height, FilterProgressStage::GeneratingClouds);
}

}  // namespace builtin_filters

}  // namespace velmor
