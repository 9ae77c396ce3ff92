/*
 * Turns an RGBA8 picture and a set of filter settings into a new picture with the same bounds.
 * There are two layers: the outer entries check format, size and ranges and throw before any work,
 * then hand over to an effect body that clamps or accepts what it is given, so a caller of the
 * bodies gets no range errors. Visible average is the exception and does its work in the entry
 * itself. Mosaic, blurs and emboss prepare an output buffer and pass it to a shared kernel, while
 * noise, invert and the averages loop over the bytes here. No state outlives a call.
 */
#include "filters/kernels/smart_filter_effects.h"

#include "filters/kernels/premultiplied_sampling.h"
#include "filters/kernels/shared_kernels.h"
#include "filters/kernels/smart_filter_effects_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace velmor {

namespace kernel_detail {

namespace {

// The empty-input rule of every effect body: one (1, 1) report, the input back.
bool returned_empty(const FilterRenderResult& input, const FilterProgress* progress, FilterProgressStage stage) {
    // A true result means the final report has already been sent, so the caller must return at
    // once and not report again.
    if (!input.pixels.empty()) {
        return false;
    }
    report_filter_progress(progress, 1, 1, stage);
    return true;
}

// Used where the kernel fills each pixel itself; emboss cannot use it because it leaves the
// destination's alpha untouched.
PixelBuffer fresh_like(const FilterRenderResult& input) {
    return PixelBuffer(input.bounds.width, input.bounds.height, PixelFormat::rgba8());
}

// Each visible pixel's colour set to `colour`.
void paint_visible(PixelBuffer& pixels, const std::array<std::uint8_t, 3>& colour) {
    std::uint8_t* p = pixels.data().data();
    for (std::size_t i = 0, n = pixels.data().size(); i < n; i += 4) {
        // Colour under zero alpha is left as it was, so hidden pixels pass through unchanged.
        if (p[i + 3] != 0) {
            std::copy(colour.begin(), colour.end(), p + i);
        }
    }
}

// ⌊(n + 2 · sum) / (2n)⌋: sum / n rounded half up.
std::uint8_t rounded_mean(std::uint64_t sum, std::uint64_t n) {
    // Integer arithmetic keeps the result exact: sum 5 over n 2 gives (2 + 10) / 4 = 3, so 2.5
    // goes up. The caller must ensure n is not zero.
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (n + 2 * sum) / (2 * n)));
}

void require_rgba8_of(const PixelBuffer& pixels, Rect bounds, const char* message) {
    // The loops in this file step four bytes per pixel and index by the bounds' width, so both
    // format and size have to agree before any body runs.
    if (pixels.format() != PixelFormat::rgba8() || pixels.width() != bounds.width || pixels.height() != bounds.height) {
        throw std::invalid_argument(message);
    }
}

}  // namespace

FilterRenderResult render_mosaic_effect(const FilterRenderResult& input, int cell_size, const FilterProgress* progress) {
    if (returned_empty(input, progress, FilterProgressStage::Pixelating)) {
        return input;
    }
    PixelBuffer output = fresh_like(input);
    // A cell size below 2 is raised to 2 here, whereas the checked entry rejects it.
    mosaic_kernel(output, input.pixels, std::max(cell_size, 2), progress);
    return {std::move(output), input.bounds};
}

FilterRenderResult render_box_blur_effect(const FilterRenderResult& input, int radius, const FilterProgress* progress) {
    if (returned_empty(input, progress, FilterProgressStage::Blurring)) {
        return input;
    }
    PixelBuffer output = input.pixels;
    box_blur_kernel(output, input.pixels, std::clamp(radius, 1, 2000), false, progress);
    return {std::move(output), input.bounds};
}

FilterRenderResult render_emboss_effect(const FilterRenderResult& input, int angle, int height, int amount,
                                        const FilterProgress* progress) {
    if (returned_empty(input, progress, FilterProgressStage::Embossing)) {
        return input;
    }
    // The output starts as a copy because the kernel writes just red, green and blue; a fresh
    // buffer would lose the source's alpha.
    PixelBuffer output = input.pixels;
    emboss_kernel(output, input.pixels, angle, static_cast<double>(height), amount, progress);
    return {std::move(output), input.bounds};
}

FilterRenderResult render_radial_blur_effect(const FilterRenderResult& input, int amount, int samples, double centre_x,
                                             double centre_y, bool zoom, const FilterProgress* progress) {
    if (returned_empty(input, progress, FilterProgressStage::Blurring)) {
        return input;
    }
    // Both radial kernels share one signature, so the flag merely picks the function to call. The
    // checked entry passes false and thus gets the spin blur.
    PixelBuffer output = fresh_like(input);
    (zoom ? radial_zoom_kernel : radial_blur_kernel)(output, input.pixels, amount, samples, centre_x, centre_y, progress);
    return {std::move(output), input.bounds};
}

FilterRenderResult render_add_noise_effect(const FilterRenderResult& input, double amount, bool gaussian,
                                           bool monochromatic, std::int64_t seed, const FilterProgress* progress) {
    if (returned_empty(input, progress, FilterProgressStage::AddingGrain)) {
        return input;
    }
    // Converts percent to colour levels: amount 10 gives a scale of 25.5, so uniform noise stays
    // within about 26 levels either way.
    const double scale = 2.55 * std::clamp(amount, 0.1, 400.0);
    // Consecutive seeds start 16 hash inputs apart. The seed is clamped before the cast, and the
    // unsigned product wraps modulo 2^32 for large seeds, which is well defined and repeatable.
    const std::uint32_t base = 16u * static_cast<std::uint32_t>(std::clamp<std::int64_t>(seed, 0, 999999999));
    PixelBuffer output = input.pixels;
    const int width = input.bounds.width;
    const int height = input.bounds.height;
    // Noise depends on position, seed and slot number alone, not on the order in which pixels are
    // visited, so the loops could be rearranged without changing the picture.
    const auto noise_of = [&](int x, int y, int first) {
        const auto u = [&](int k) {
            // Maps a 32-bit hash onto −1 up to just under 1: hash 0 gives −1 and hash 2147483648
            // gives 0.
            return static_cast<double>(position_noise_hash(x, y, base + static_cast<std::uint32_t>(k))) * 0x1p-31 - 1.0;
        };
        if (!gaussian) {
            return std::lround(u(first) * scale);
        }
        // The sum of four uniform draws approximates a bell curve. Halving it gives the same
        // standard deviation as a single uniform draw, while the extremes reach twice the scale.
        // Keep the order of additions, since regrouping floating-point sums can change the rounded
        // result.
        return std::lround((((u(first) + u(first + 1)) + u(first + 2)) + u(first + 3)) * 0.5 * scale);
    };
    std::uint8_t* pixels = output.data().data();
    for (int y = 0; y < height; ++y) {
        report_filter_progress(progress, y, height, FilterProgressStage::AddingGrain);
        for (int x = 0; x < width; ++x) {
            std::array<long, 3> noise{};
            if (monochromatic) {
                // One draw is shared by the three channels, which shifts brightness without adding
                // colour speckle. It uses slot 12 when uniform and slots 13 to 16 when Gaussian,
                // apart from the per-channel slots.
                noise.fill(noise_of(x, y, gaussian ? 13 : 12));
            } else {
                for (int c = 0; c < 3; ++c) {
                    // Each channel reads its own slots so their noise differs: uniform uses 0, 4
                    // and 8, Gaussian uses 1 to 4, 5 to 8 and 9 to 12.
                    noise[static_cast<std::size_t>(c)] = noise_of(x, y, gaussian ? 1 + 4 * c : 4 * c);
                }
            }
            std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            for (std::size_t c = 0; c < 3; ++c) {
                // The sum is formed as a long and clamped before narrowing; otherwise 250 + 20
                // would wrap to 14 instead of stopping at 255.
                p[c] = static_cast<std::uint8_t>(std::clamp<long>(p[c] + noise[c], 0, 255));
            }
        }
    }
    report_filter_progress(progress, height, std::max(height, 1), FilterProgressStage::AddingGrain);
    return {std::move(output), input.bounds};
}

FilterRenderResult render_invert_effect(const FilterRenderResult& input, const FilterProgress* progress) {
    PixelBuffer output = input.pixels;
    // Empty input skips the loop but still reaches the single report below, so it behaves like the
    // other effects without calling their helper.
    if (!output.empty()) {
        std::uint8_t* p = output.data().data();
        for (std::size_t i = 0, n = output.data().size(); i < n; i += 4) {
            p[i] = static_cast<std::uint8_t>(255 - p[i]);
            p[i + 1] = static_cast<std::uint8_t>(255 - p[i + 1]);
            p[i + 2] = static_cast<std::uint8_t>(255 - p[i + 2]);
        }
    }
    report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
    return {std::move(output), input.bounds};
}

FilterRenderResult render_canvas_average_effect(const FilterRenderResult& input, Rect canvas,
                                                const FilterProgress* progress) {
    // The product is taken in 64 bits, and a canvas with a non-positive side gets area 0, which
    // the next test catches before it could become a divisor.
    const std::uint64_t area = canvas.width > 0 && canvas.height > 0
                                   ? static_cast<std::uint64_t>(canvas.width) * static_cast<std::uint64_t>(canvas.height)
                                   : 0;
    if (area == 0 || input.pixels.empty()) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return input;
    }
    std::array<std::uint64_t, 3> sums{};
    std::uint64_t read = 0;
    // Limits the reading to pixels that lie on the canvas; what the input holds beyond it does not
    // affect the mean.
    const Rect overlap = intersect_rect(input.bounds, canvas);
    for (int y = overlap.y; y < overlap.y + overlap.height; ++y) {
        for (int x = overlap.x; x < overlap.x + overlap.width; ++x) {
            // The loop runs in canvas coordinates, so the input's origin is subtracted to index
            // its buffer.
            const std::uint8_t* p = input.pixels.pixel(x - input.bounds.x, y - input.bounds.y);
            for (std::size_t c = 0; c < 3; ++c) {
                // Alpha decides only between colour and white here; a half-transparent pixel
                // counts with its full stored colour, unlike in the visible average.
                sums[c] += p[3] != 0 ? p[c] : 255u;
            }
            ++read;
        }
    }
    std::array<std::uint8_t, 3> mean{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Canvas pixels that were not read enter as white. On a 10 × 10 canvas with 40 opaque
        // black pixels the sum is 60 · 255 = 15300, and the mean is 153.
        mean[c] = rounded_mean(sums[c] + (area - read) * 255u, area);
    }
    PixelBuffer output = input.pixels;
    // Paints the whole output, including visible pixels that lie off the canvas and had no part in
    // the mean.
    paint_visible(output, mean);
    report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
    return {std::move(output), input.bounds};
}

}  // namespace kernel_detail

FilterRenderResult render_mosaic(const PixelBuffer& pixels, Rect bounds, int cell_size, const FilterProgress* progress) {
    kernel_detail::require_rgba8_of(pixels, bounds, "Invalid Mosaic input");
    if (cell_size < 2 || cell_size > 200) {
        throw std::invalid_argument("Invalid Mosaic input");
    }
    return kernel_detail::render_mosaic_effect({pixels, bounds}, cell_size, progress);
}

FilterRenderResult render_box_blur(const PixelBuffer& pixels, Rect bounds, double radius, const FilterProgress* progress) {
    kernel_detail::require_rgba8_of(pixels, bounds, "Invalid Box Blur input");
    // The finite test is needed for NaN, which would pass both range comparisons and then reach
    // the integer cast. A radius of 1.9 is floored to 1.
    if (!std::isfinite(radius) || radius < 1.0 || radius > 2000.0) {
        throw std::invalid_argument("Invalid Box Blur input");
    }
    return kernel_detail::render_box_blur_effect({pixels, bounds}, static_cast<int>(std::floor(radius)), progress);
}

FilterRenderResult render_emboss(const PixelBuffer& pixels, Rect bounds, int angle, int height, int amount,
                                 const FilterProgress* progress) {
    kernel_detail::require_rgba8_of(pixels, bounds, "Invalid Emboss input");
    if (angle < -360 || angle > 360 || height < 1 || height > 100 || amount < 1 || amount > 500) {
        throw std::invalid_argument("Invalid Emboss input");
    }
    return kernel_detail::render_emboss_effect({pixels, bounds}, angle, height, amount, progress);
}

FilterRenderResult render_radial_blur(const PixelBuffer& pixels, Rect bounds, int amount, int samples, double centre_x,
                                      double centre_y, const FilterProgress* progress) {
    kernel_detail::require_rgba8_of(pixels, bounds, "Invalid Radial Blur input");
    // The centre has no range limit and may lie outside the picture; it just has to be finite.
    if (amount < 1 || amount > 100 || samples < 4 || samples > 32 || !std::isfinite(centre_x) || !std::isfinite(centre_y)) {
        throw std::invalid_argument("Invalid Radial Blur input");
    }
    return kernel_detail::render_radial_blur_effect({pixels, bounds}, amount, samples, centre_x, centre_y, false, progress);
}

FilterRenderResult render_add_noise(const PixelBuffer& pixels, Rect bounds, double amount, bool gaussian,
                                    bool monochromatic, std::int64_t seed, const FilterProgress* progress) {
    kernel_detail::require_rgba8_of(pixels, bounds, "Invalid Add Noise input");
    if (!std::isfinite(amount) || amount < 0.1 || amount > 400.0 || seed < 0 || seed > 999999999) {
        throw std::invalid_argument("Invalid Add Noise input");
    }
    return kernel_detail::render_add_noise_effect({pixels, bounds}, amount, gaussian, monochromatic, seed, progress);
}

FilterRenderResult render_visible_average(const PixelBuffer& pixels, Rect bounds, const FilterProgress* progress) {
    kernel_detail::require_rgba8_of(pixels, bounds, "Invalid Average input");
    std::uint64_t alpha_sum = 0;
    std::array<std::uint64_t, 3> sums{};
    // For an empty buffer the pointer stays null, and the loop below never runs because the size
    // is zero.
    const std::uint8_t* p = pixels.empty() ? nullptr : pixels.data().data();
    for (std::size_t i = 0, n = pixels.data().size(); i < n; i += 4) {
        alpha_sum += p[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Weighting by alpha lets faint pixels count less: red 200 at alpha 255 and red 50 at
            // alpha 51 give 53550 / 306 = 175.
            sums[c] += static_cast<std::uint64_t>(p[i + c]) * p[i + 3];
        }
    }
    PixelBuffer output = pixels;
    // With no visible pixel there is no mean, so the division is skipped and the copy is returned
    // unchanged.
    if (alpha_sum > 0) {
        std::array<std::uint8_t, 3> mean{};
        for (std::size_t c = 0; c < 3; ++c) {
            mean[c] = kernel_detail::rounded_mean(sums[c], alpha_sum);
        }
        kernel_detail::paint_visible(output, mean);
    }
    report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
    return {std::move(output), bounds};
}

}  // namespace velmor
