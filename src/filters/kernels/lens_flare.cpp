/*
 * Adds a synthetic lens flare to a packed 8-bit RGBA buffer in place. For each pixel,
 * render_lens_flare sums the light of a core, a glow and whichever rays, ring, streak and ghost
 * discs the chosen FlareLook has, scales it by brightness and blends it over the pixel with a
 * screen formula. Sizes are fractions of the image diagonal, so a look keeps its proportions at
 * any resolution. The light depends on coordinates alone and each pixel is read and written on its
 * own, which lets row blocks run in parallel.
 */
#include "filters/kernels/lens_flare.h"

#include "filters/filter_row_bands_p.h"
#include "filters/kernels/premultiplied_sampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmor {

namespace {

// A ghost disc on the line from the light source through the image middle: position 0 is the
// source, 1 the middle and 2 the point mirrored across it. The radius is a fraction of the
// diagonal.
struct LensFlareElement {
    double position;
    double radius;
    double strength;
    double red;
    double green;
    double blue;
};

// The core colour also tints the rays and the streak, while the glow uses kGlow. Entries in the
// table below are positional, so the order of these fields must match them.
struct FlareLook {
    double core[3];
    double core_radius;
    double glow_strength;
    int ray_count;  // 0: no rays
    double ray_strength;
    double ring_radius;
    double ring_strength;  // 0: no ring
    double streak_strength;  // 0: no streak
    std::vector<LensFlareElement> elements;
};

const FlareLook& look_of(LensFlareStyle style) {
    static const std::array<FlareLook, 4> kLooks{{
        {{1.0, 0.94, 0.84}, 0.02, 0.6, 10, 0.7, 0.11, 0.35, 0.0,
         {{0.35, 0.01, 0.4, 1, 0.8, 0.5},
          {0.75, 0.03, 0.22, 0.55, 0.85, 1},
          {1.15, 0.016, 0.35, 0.8, 1, 0.6},
          {1.45, 0.045, 0.16, 1, 0.6, 0.85},
          {1.85, 0.022, 0.28, 0.6, 0.7, 1}}},
        {{1.0, 0.97, 0.92}, 0.016, 0.4, 16, 1.3, 0.0, 0.0, 0.0,
         {{0.7, 0.012, 0.3, 0.7, 0.8, 1}, {1.35, 0.02, 0.2, 1, 0.85, 0.6}}},
        {{1.0, 0.92, 0.82}, 0.02, 0.55, 0, 0.0, 0.16, 0.85, 0.0,
         {{0.55, 0.018, 0.26, 0.9, 0.75, 1}, {1.2, 0.035, 0.2, 0.6, 1, 0.75}, {1.7, 0.05, 0.16, 1, 0.7, 0.5}}},
        {{0.75, 0.88, 1.0}, 0.014, 0.35, 0, 0.0, 0.0, 0.0, 1.3,
         {{0.45, 0.01, 0.32, 0.45, 0.65, 1}, {1.25, 0.022, 0.24, 0.4, 0.6, 1}, {1.8, 0.04, 0.16, 0.55, 0.7, 1}}},
    }};
    // The enum value is the table index, so the order of the looks must follow the enum; values
    // outside the table fall back to the first look.
    const auto index = static_cast<std::size_t>(style);
    return kLooks[index < kLooks.size() ? index : 0];
}

constexpr double kGlow[3] = {1.0, 0.82, 0.6};

std::uint8_t to_byte(double v) noexcept { return static_cast<std::uint8_t>(std::clamp(std::floor(v * 255 + 0.5), 0.0, 255.0)); }

}  // namespace

void render_lens_flare(PixelBuffer& buffer, double centre_x, double centre_y, int brightness, LensFlareStyle style,
                       const FilterProgress* progress) {
    const int width = buffer.width();
    const int height = buffer.height();
    if (width <= 0 || height <= 0) {
        return;
    }
    const FlareLook& look = look_of(style);
    const double beta = std::clamp(brightness, 10, 300) / 100.0;
    const double diagonal = std::max(std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height), 1.0);
    // Percentages map to pixel centres, so 100 is the last column, width - 1, and not the edge
    // beyond it.
    const double qx = std::clamp(centre_x, 0.0, 100.0) * (width - 1) / 100;
    const double qy = std::clamp(centre_y, 0.0, 100.0) * (height - 1) / 100;
    const double mx = (width - 1) * 0.5;
    const double my = (height - 1) * 0.5;
    const double core_squared = (look.core_radius * diagonal) * (look.core_radius * diagonal);
    const double glow_squared = (0.1 * diagonal) * (0.1 * diagonal);
    std::uint8_t* data = buffer.data().data();
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * 64,
        [&](int y) {
            if (y % 16 == 0) {
                report_kernel_progress(progress, y, height, FilterProgressStage::Filtering);
            }
        },
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                // Steps by width * 4 bytes, so rows must be packed and have four channels.
                std::uint8_t* p = data + static_cast<std::size_t>(y) * width * 4;
                for (int x = 0; x < width; ++x, p += 4) {
                    const double dx = x - qx;
                    const double dy = y - qy;
                    const double r2 = dx * dx + dy * dy;
                    const double r = std::sqrt(r2);
                    double light[3] = {0.0, 0.0, 0.0};
                    const auto add = [&](double amount, const double (&colour)[3]) {
                        for (int c = 0; c < 3; ++c) {
                            light[c] += amount * colour[c];
                        }
                    };
                    // This falloff is 1 at the source and one half at the core radius. With a
                    // diagonal of 1000 and a core radius of 0.02 that is 20 pixels; at 40 pixels
                    // it is 1 / (1 + 4) = 0.2.
                    add(1.0 / (1.0 + r2 / core_squared), look.core);
                    add(look.glow_strength / (1.0 + r2 / glow_squared), kGlow);
                    // The direction is undefined at the source itself, so r = 0 gets no rays,
                    // which also avoids dividing by zero.
                    if (look.ray_count > 0 && r > 0.0) {
                        const double ux = dx / r;
                        const double uy = dy / r;
                        double re = 1.0;
                        double im = 0.0;
                        double c3 = 0.0;
                        double s3 = 0.0;
                        // Multiplying the unit vector (ux, uy) by itself as a complex number gives
                        // the cosine and sine of k times its angle without trigonometric calls.
                        // The third power is kept for the modulation below, so a look with rays
                        // needs at least 3 of them.
                        for (int k = 1; k <= look.ray_count; ++k) {
                            const double next_re = re * ux - im * uy;
                            im = re * uy + im * ux;
                            re = next_re;
                            if (k == 3) {
                                c3 = re;
                                s3 = im;
                            }
                        }
                        // The cosine is mapped to 0 … 1, then five squarings raise it to the 32nd
                        // power, leaving ray_count narrow peaks. A cosine of 0.9 gives 0.95^32,
                        // about 0.19.
                        double spread = (re + 1.0) * 0.5;
                        for (int k = 0; k < 5; ++k) {
                            spread *= spread;
                        }
                        spread *= look.ray_strength;
                        // Varies between 0.55 and 1 three times per turn, as 0.6 and 0.8 form a
                        // unit vector. It scales both the brightness of a ray and its reach, so
                        // the rays look uneven.
                        const double mm = ((0.6 * c3 + 1.0) - 0.8 * s3) * 0.45 * 0.5 + 0.55;
                        add(spread * mm / (r / (mm * 0.18 * diagonal) + 1.0), look.core);
                    }
                    if (look.ring_strength > 0.0) {
                        const double w = 0.01 * diagonal;
                        const double ring = look.ring_radius * diagonal;
                        // Red peaks slightly outside green and blue slightly inside, which gives
                        // the ring coloured rims. With t squared, the light drops to a quarter one
                        // width w from the peak.
                        const double rho[3] = {1.03 * ring, ring, 0.97 * ring};
                        for (int c = 0; c < 3; ++c) {
                            const double q = (r - rho[c]) / w;
                            const double t = 1.0 / (1.0 + q * q);
                            light[c] += look.ring_strength * t * t;
                        }
                    }
                    if (look.streak_strength > 0.0) {
                        // The horizontal reach is 100 times the vertical one: at a diagonal of
                        // 1000 the light halves after 400 pixels sideways but after 4 up or down.
                        const double sx = dx / (0.4 * diagonal);
                        const double sy = dy / (0.004 * diagonal);
                        add(look.streak_strength / ((1.0 + sx * sx) * (sy * sy + 1.0)), look.core);
                    }
                    for (const LensFlareElement& element : look.elements) {
                        const double ex = qx + element.position * (mx - qx);
                        const double ey = qy + element.position * (my - qy);
                        const double rho = element.radius * diagonal;
                        const double d = std::sqrt((x - ex) * (x - ex) + (y - ey) * (y - ey));
                        if (d >= rho + 1.0) {
                            continue;
                        }
                        // The disc is full out to 0.8 rho and fades to 0 at rho + 1, where the
                        // test above stops. For rho = 20 this is (21 - d) / 5, so 1 at d = 16.
                        const double e = std::clamp((rho + 1.0 - d) / (rho * 0.2 + 1.0), 0.0, 1.0);
                        const double u = d / std::max(rho, 1.0);
                        // Brightness rises from 0.55 at the centre to 1 at the rim, before the
                        // edge fade and the strength are applied.
                        const double weight = (u * 0.45 * u + 0.55) * (e * element.strength);
                        light[0] += weight * element.red;
                        light[1] += weight * element.green;
                        light[2] += weight * element.blue;
                    }
                    double l[3];
                    for (int c = 0; c < 3; ++c) {
                        l[c] = std::clamp(light[c] * beta, 0.0, 1.0);
                    }
                    // The brightest channel serves as the light's own alpha, so the flare also
                    // shows on transparent pixels. On an empty pixel, light (0.5, 0.25, 0) gives
                    // coverage 0.5 and the stored colour (1, 0.5, 0).
                    const double la = std::max({l[0], l[1], l[2]});
                    const double a = p[3] / 255.0;
                    const double coverage = (1.0 - a) * la + a;
                    // An empty pixel without light stays unchanged, since dividing by its coverage
                    // is impossible.
                    if (!(coverage > 0.0)) {
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) {
                        const double premultiplied = p[c] / 255.0 * a;
                        // Screens the light over the premultiplied colour and divides by the new
                        // coverage to return to straight alpha. On an opaque pixel, 0.5 under
                        // light 0.5 becomes 0.75.
                        p[c] = to_byte(std::min(((1.0 - premultiplied) * l[c] + premultiplied) / coverage, 1.0));
                    }
                    p[3] = to_byte(coverage);
                }
            }
        });
    report_kernel_progress(progress, height, height, FilterProgressStage::Filtering);
}

}  // namespace velmor
