// The deep kernels built on the float-plane filter: Gaussian Blur, High Pass
// and Unsharp Mask.

#include "filters/kernels/deep_kernels.h"

#include "filters/kernels/deep_kernels_p.h"
#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/gaussian_line_plan_p.h"
#include "filters/kernels/plane_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmor {

namespace {

// Runs fn(first_pixel, end_pixel) over the image's pixels in row blocks.
template <typename Fn>
void for_pixel_rows(const DeepImage& image, Fn&& fn) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    // Rows become pixel indices here: with a width of 10, rows 2 to 4 give pixels 20 to 40. Blocks
    // may run at the same time, so fn must write only inside its own range. No progress is passed,
    // so reporting stays with the kernels and a loop cannot be cancelled halfway.
    run_filter_blocks(image.height, width * 4, nullptr, FilterProgressStage::Filtering, [&](int first, int end) {
        fn(static_cast<std::size_t>(first) * width, static_cast<std::size_t>(end) * width);
    });
}

// The colour of every pixel as a three-channel plane, filtered by `kind`.
std::vector<float> blurred_colour(const DeepImage& image, double radius, PhotoshopLineKernel kind) {
    // Alpha is left out and the colour is not weighted by it, so the colour stored in transparent
    // pixels counts in full. The image itself stays unchanged until the caller combines it with
    // this plane.
    std::vector<float> plane(static_cast<std::size_t>(image.width) * image.height * 3);
    const float* s = image.samples.data();
    for_pixel_rows(image, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            plane[i * 3] = s[i * 4];
            plane[i * 3 + 1] = s[i * 4 + 1];
            plane[i * 3 + 2] = s[i * 4 + 2];
        }
    });
    filter_plane_with_photoshop_kernel(plane, image.width, image.height, radius, kind, 3);
    return plane;
}

}  // namespace

void deep_gaussian_blur(DeepImage& image, double radius, const FilterProgress* progress) {
    if (!kernel_detail::deep_has_pixels(image)) {
        return;
    }
    report_deep_filter_progress(progress, 0, 2, FilterProgressStage::Blurring);
    // The samples themselves serve as the premultiplied plane, which saves a
    // second image-sized array; a radius without a plan is refused before
    // they change.
    (void)kernel_detail::make_line_plan(PhotoshopLineKernel::gaussian_blur, radius);
    float* s = image.samples.data();
    for_pixel_rows(image, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first * 4; i < end * 4; i += 4) {
            const float a = s[i + 3];
            // Weighting by alpha keeps the colour of transparent pixels from bleeding in: an
            // opaque 200 mixed equally with a transparent pixel gives 100 at alpha 127.5, which
            // the last loop turns back into 200.
            s[i] = s[i] * a / 255.0f;
            s[i + 1] = s[i + 1] * a / 255.0f;
            s[i + 2] = s[i + 2] * a / 255.0f;
        }
    });
    // All four channels go through one call, so colour and alpha are blurred with the same
    // weights; the later division by the blurred alpha depends on that.
    filter_plane_with_photoshop_kernel(image.samples, image.width, image.height, radius,
                                       PhotoshopLineKernel::gaussian_blur, 4);
    report_deep_filter_progress(progress, 1, 2, FilterProgressStage::Blurring);
    for_pixel_rows(image, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first * 4; i < end * 4; i += 4) {
            const float d = s[i + 3];
            // The limit avoids dividing by a vanishing alpha. The division uses d before clamping,
            // to match the colour sums; only the stored alpha is clamped, so bright colours may
            // stay above 255.
            const bool visible = d > 0.000001f;
            s[i] = visible ? s[i] * 255.0f / d : 0.0f;
            s[i + 1] = visible ? s[i + 1] * 255.0f / d : 0.0f;
            s[i + 2] = visible ? s[i + 2] * 255.0f / d : 0.0f;
            s[i + 3] = std::clamp(d, 0.0f, 255.0f);
        }
    });
    report_deep_filter_progress(progress, 2, 2, FilterProgressStage::Blurring);
}

void deep_high_pass(DeepImage& image, double radius, const FilterProgress* progress) {
    if (!kernel_detail::deep_has_pixels(image)) {
        return;
    }
    report_deep_filter_progress(progress, 0, 1, FilterProgressStage::Sharpening);
    const std::vector<float> low = blurred_colour(image, radius, PhotoshopLineKernel::high_pass);
    float* s = image.samples.data();
    for_pixel_rows(image, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                // The blurred plane is complete before this loop, so writing in place cannot
                // affect it. A flat area becomes 128, and 200 over a blurred 180 becomes 148.
                s[i * 4 + c] = std::clamp(s[i * 4 + c] - low[i * 3 + c] + 128.0f, 0.0f, 255.0f);
            }
        }
    });
    report_deep_filter_progress(progress, 1, 1, FilterProgressStage::Sharpening);
}

void deep_unsharp_mask(DeepImage& image, double amount, double radius, int threshold,
                       const FilterProgress* progress) {
    if (!kernel_detail::deep_has_pixels(image)) {
        return;
    }
    report_deep_filter_progress(progress, 0, 1, FilterProgressStage::Sharpening);
    const std::vector<float> low = blurred_colour(image, radius, PhotoshopLineKernel::unsharp_mask);
    const float k = static_cast<float>(amount / 100.0);
    const float limit = static_cast<float>(std::max(threshold, 0));
    float* s = image.samples.data();
    for_pixel_rows(image, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                const float v = s[i * 4 + c];
                const float d = (v - low[i * 3 + c]) * k;
                // The threshold is compared with the difference after scaling by the amount, and
                // subtracting it avoids a jump where the effect sets in. With amount 150,
                // threshold 5, v = 120 and a blurred 110, d is 15 and the result 130.
                if (std::abs(d) > limit) {
                    s[i * 4 + c] = v + std::copysign(std::abs(d) - limit, d);
                }
            }
        }
    });
    report_deep_filter_progress(progress, 1, 1, FilterProgressStage::Sharpening);
}

}  // namespace velmor
