/*
 * Applies one of five fixed 3 × 3 filters to RGBA pixels and returns the result under the same
 * bounds. A render first prepares a working copy, either premultiplied or with borrowed colours;
 * filter_rows then collects nine taps per pixel from that copy and passes them to a rule that
 * writes the four output bytes. Four kinds differ only in their table entry, while Sharpen Edges
 * blends the Sharpen result in by gradient strength. Apart from the gradient's square root the
 * pixel arithmetic is in integers.
 */
#include "filters/kernels/classic_kernels.h"

#include "filters/kernels/classic_kernels_p.h"
#include "filters/kernels/color_extension_p.h"
#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/integer_math_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace velmor {

namespace kernel_detail {

namespace {

using Weights = std::array<std::int64_t, 9>;

// Weights run row by row with the pixel itself at index 4. In the tables below the divisor equals
// the sum of the weights, so a flat area keeps its value: Blur sums to 8 and Sharpen to 8 - 4 = 4.
struct ClassicKernel {
    Weights weights;
    std::int64_t divisor;
    bool premultiplied;
};

constexpr ClassicKernel kBlur{{0, 1, 0, 1, 4, 1, 0, 1, 0}, 8, true};
constexpr ClassicKernel kBlurMore{{1, 2, 1, 2, 2, 2, 1, 2, 1}, 14, true};
constexpr ClassicKernel kSharpen{{0, -1, 0, -1, 8, -1, 0, -1, 0}, 4, false};
constexpr ClassicKernel kSharpenMore{{-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, false};
// These weights sum to zero, so a flat area has no gradient; X compares right with left and Y
// compares bottom with top.
constexpr Weights kGradientX{-1, 0, 1, -2, 0, 2, -1, 0, 1};
constexpr Weights kGradientY{-1, -2, -1, 0, 0, 0, 1, 2, 1};

[[noreturn]] void unsupported() { throw std::invalid_argument("Unsupported Smart Filter entry"); }

std::uint8_t clamp_byte(std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)); }

// The nine pixels of the neighbourhood of (x, y), edges repeated.
struct Neighbourhood {
    // Pointers into the working copy, which must outlive the neighbourhood.
    std::array<const std::uint8_t*, 9> taps;

    Neighbourhood(const std::uint8_t* pixels, int width, int height, int x, int y) {
        // Clamping the coordinates repeats the edge. At (0, 0) the taps 0, 1, 3 and 4 all point to
        // the corner pixel, and in an image one pixel wide the three columns coincide.
        const std::array<int, 3> columns{std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
        const std::array<int, 3> rows{std::max(y - 1, 0), y, std::min(y + 1, height - 1)};
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t i = 0; i < 3; ++i) {
                taps[j * 3 + i] = pixels + (static_cast<std::size_t>(rows[j]) * static_cast<std::size_t>(width) +
                                            static_cast<std::size_t>(columns[i])) * 4;
            }
        }
    }
    // The sum is signed because the sharpening and gradient weights can take it below zero.
    [[nodiscard]] std::int64_t sum(const Weights& weights, int channel) const {
        std::int64_t s = 0;
        for (std::size_t i = 0; i < 9; ++i) {
            s += weights[i] * taps[i][channel];
        }
        return s;
    }
};

// ⌊(2S + D) / 2D⌋: S / D rounded half up.
std::int64_t rounded_quotient(std::int64_t s, std::int64_t d) { return floor_div(2 * s + d, 2 * d); }

// The straight-colour working copy of a sharpen: transparent pixels take the
// colour their extension names; nothing when no pixel is visible.
bool extended_copy(const FilterRenderResult& input, std::vector<std::uint8_t>& working) {
    const ColorExtension extension = extend_transparent_colors_columns_first(input);
    if (extension.no_visible_source) {
        return false;
    }
    const std::uint8_t* source = input.pixels.data().data();
    working.assign(source, source + input.pixels.data().size());
    // An empty list means that no pixel is transparent, so the plain copy is already right.
    if (!extension.nearest.empty()) {
        for (std::size_t i = 0; i < extension.nearest.size(); ++i) {
            if (source[i * 4 + 3] == 0) {
                const std::uint8_t* from = source + static_cast<std::size_t>(extension.nearest[i]) * 4;
                // Three bytes only: the pixel borrows a colour but its alpha stays 0.
                std::copy(from, from + 3, working.data() + i * 4);
            }
        }
    }
    return true;
}

// Runs the rule once per pixel. The rule reads from the working copy and writes to a separate
// buffer, so no row sees a neighbour's filtered values and blocks of rows do not depend on each
// other. The buffer is then returned as it is, so a rule has to set all four bytes.
template <typename PixelRule>
FilterRenderResult filter_rows(const FilterRenderResult& input, const std::vector<std::uint8_t>& working,
                               std::uint64_t work_per_pixel, const FilterProgress* progress, const PixelRule& rule) {
    const int width = input.bounds.width;
    const int height = input.bounds.height;
    PixelBuffer output(width, height, PixelFormat::rgba8());
    std::uint8_t* out = output.data().data();
    run_filter_blocks(height, work_per_pixel * static_cast<std::uint64_t>(width), progress, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          for (int y = first; y < end; ++y) {
                              for (int x = 0; x < width; ++x) {
                                  rule(Neighbourhood(working.data(), width, height, x, y),
                                       out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                              static_cast<std::size_t>(x)) * 4);
                              }
                          }
                      });
    return {std::move(output), input.bounds};
}

FilterRenderResult render_weighted_kernel(const FilterRenderResult& input, const ClassicKernel& kernel,
                                          const FilterProgress* progress) {
    std::vector<std::uint8_t> working;
    if (kernel.premultiplied) {
        const std::uint8_t* source = input.pixels.data().data();
        working.assign(source, source + input.pixels.data().size());
        for (std::size_t i = 0; i < working.size(); i += 4) {
            const int alpha = working[i + 3];
            for (std::size_t c = 0; c < 3; ++c) {
                // Colour times alpha over 255, rounded half up: 150 at alpha 100 is 58.8 and
                // becomes (30000 + 255) / 510 = 59.
                working[i + c] = static_cast<std::uint8_t>((2 * working[i + c] * alpha + 255) / 510);
            }
        }
    } else if (!extended_copy(input, working)) {
        // With no visible pixel there is no colour to borrow, so the input is returned and the
        // progress still reaches its end.
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return input;
    }
    return filter_rows(input, working, 9, progress, [&](const Neighbourhood& n, std::uint8_t* out) {
        // Alpha goes through the same kernel as the colours and comes first, because the
        // premultiplied branch divides by it.
        const std::int64_t alpha = rounded_quotient(n.sum(kernel.weights, 3), kernel.divisor);
        out[3] = clamp_byte(alpha);
        for (int c = 0; c < 3; ++c) {
            // For Sharpen, a centre of 120 among neighbours of 100 gives (960 - 400) / 4 = 140.
            // Results outside a byte are cut off at 0 or 255.
            const std::uint8_t v = clamp_byte(rounded_quotient(n.sum(kernel.weights, c), kernel.divisor));
            if (!kernel.premultiplied) {
                out[c] = v;
            } else if (alpha <= 0) {
                // Nothing can be divided out of a zero alpha, so the colour becomes black.
                out[c] = 0;
            } else {
                const std::int64_t a = out[3];
                // Undoes the premultiplication with rounding half up: a value of 50 at alpha 100
                // gives (25500 + 100) / 200 = 128.
                out[c] = static_cast<std::uint8_t>(std::min<std::int64_t>(255, (510 * v + a) / (2 * a)));
            }
        }
    });
}

FilterRenderResult render_sharpen_edges_kernel(const FilterRenderResult& input, const FilterProgress* progress) {
    std::vector<std::uint8_t> working;
    if (!extended_copy(input, working)) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return input;
    }
    // The work figure of 27 matches the three nine-tap sums per channel, against 9 for the plain
    // kernels. Each channel, alpha included, is judged by its own gradient.
    return filter_rows(input, working, 27, progress, [](const Neighbourhood& n, std::uint8_t* out) {
        for (int c = 0; c < 4; ++c) {
            const std::int64_t p = n.taps[4][c];
            // The same half-up rounding by 4 as in the Sharpen kernel, written shorter.
            const std::int64_t k = std::clamp<std::int64_t>(floor_div(n.sum(kSharpen.weights, c) + 2, 4), 0, 255);
            const auto gx = static_cast<double>(n.sum(kGradientX, c));
            const auto gy = static_cast<double>(n.sum(kGradientY, c));
            const auto r = static_cast<std::int64_t>(std::floor(std::sqrt(gx * gx + gy * gy)));
            std::int64_t v = 0;
            // Gradients up to 64 leave v at 0 and the pixel as it was. From there v climbs to 255
            // at a gradient of 255 and stays there; a gradient of 160 gives t = 96 and v = 128.
            if (r >= 64) {
                const std::int64_t t = std::min<std::int64_t>(191, r - 64);
                v = (510 * t + 191) / 382;
            }
            // Mixes original and sharpened value by v / 255, rounded half up: p = 100, k = 140 and
            // v = 128 give 120.
            out[c] = clamp_byte(floor_div(2 * ((255 - v) * p + v * k) + 255, 510));
        }
    });
}

}  // namespace

FilterRenderResult render_classic_kernel(const FilterRenderResult& input, SmartFilterKind kind,
                                         const FilterProgress* progress) {
    // Stays null for sharpen_edges, which is how the last line tells it from the weighted kernels.
    const ClassicKernel* kernel = nullptr;
    switch (kind) {
        case SmartFilterKind::blur: kernel = &kBlur; break;
        case SmartFilterKind::blur_more: kernel = &kBlurMore; break;
        case SmartFilterKind::sharpen: kernel = &kSharpen; break;
        case SmartFilterKind::sharpen_more: kernel = &kSharpenMore; break;
        case SmartFilterKind::sharpen_edges: break;
        default: unsupported();
    }
    // Comes after the switch, so an unsupported kind throws even for an empty image.
    if (input.bounds.width <= 0 || input.bounds.height <= 0) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return input;
    }
    return kernel != nullptr ? render_weighted_kernel(input, *kernel, progress) : render_sharpen_edges_kernel(input, progress);
}

}  // namespace kernel_detail

FilterRenderResult render_photoshop_classic_filter(const PixelBuffer& pixels, Rect bounds, SmartFilterKind kind,
                                                   const FilterProgress* progress) {
    // The kernels compute addresses from the bounds and four bytes per pixel, so a buffer of
    // another size or format would be read in the wrong places.
    if (pixels.format() != PixelFormat::rgba8() || pixels.width() != bounds.width || pixels.height() != bounds.height) {
        throw std::invalid_argument("Unsupported Smart Filter entry");
    }
    return kernel_detail::render_classic_kernel({pixels, bounds}, kind, progress);
}

}  // namespace velmor
