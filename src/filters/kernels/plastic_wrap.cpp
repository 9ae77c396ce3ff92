/*
 * Shades an image by a height map made from its own luminance. The entry point checks the ranges
 * and hands over to the effect, which runs its passes in a fixed order: luminance, box mean along
 * rows, box mean down columns mixed with the sharp luminance, then shading. Each pass reads planes
 * that an earlier one has completed and writes a different one, so its rows or columns can be
 * worked on independently.
 */
#include "filters/kernels/plastic_wrap.h"

#include "filters/kernels/color_extension_p.h"
#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_canvas.h"
#include "filters/kernels/plastic_wrap_p.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace velmor {

namespace kernel_detail {

namespace {

// Checked before the three 16-bit planes are allocated; at this limit they take 6 GiB together.
constexpr std::int64_t kMaxWorkingPixels = std::int64_t{1} << 30;

// The box mean ⌊(sum + s) / b⌋ of `count` values read through `value(i)`,
// positions clamped, written through `write(i, mean)`.
template <typename Value, typename Write>
void box_line(int count, int s, const Value& value, const Write& write) {
    // The width b is odd and s is its half rounded down, so adding s rounds to nearest: with s = 1
    // a sum of 50 gives 51 / 3 = 17. `count` must be at least 1 for the clamps to be valid.
    const int b = 2 * s + 1;
    std::int64_t sum = 0;
    for (int i = -s; i <= s; ++i) {
        sum += value(std::clamp(i, 0, count - 1));
    }
    for (int i = 0; i < count; ++i) {
        write(i, static_cast<std::uint16_t>((sum + s) / b));
        // Slides the window by one: with s = 1, going from i = 0 to 1 adds value 2 and drops the
        // clamped value 0. Dropped values are read again here, so `write` must not change what
        // `value` reads.
        sum += value(std::min(i + s + 1, count - 1));
        sum -= value(std::clamp(i - s, 0, count - 1));
    }
}

}  // namespace

FilterRenderResult render_plastic_wrap_effect(const FilterRenderResult& input, int highlight_strength, int detail,
                                              int smoothness, const FilterProgress* progress) {
    if (input.pixels.empty()) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return input;
    }
    const FilterProgress extension_phase = phase_progress(progress, 0, 5);
    // Only the flag is used; the passes below take their colours from the input itself.
    if (extend_transparent_colors(input, &extension_phase).no_visible_source) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return input;
    }
    const int width = input.bounds.width;
    const int height = input.bounds.height;
    // Widened before multiplying, since 65536 × 65536 would already overflow an int.
    if (std::int64_t{width} * height > kMaxWorkingPixels) {
        throw std::overflow_error("Plastic Wrap working buffer overflow");
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint16_t> luminance(count);
    std::vector<std::uint16_t> smoothed(count);
    std::vector<std::uint16_t> relief(count);
    const std::uint8_t* source = input.pixels.data().data();
    const auto at = [width](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    };
    // Smoothness 1 to 3 gives s = 1 and 13 to 15 gives s = 5, so the box is 3 to 11 pixels wide.
    const int s = (smoothness - 1) / 3 + 1;
    const auto w = static_cast<std::uint64_t>(width);

    const FilterProgress luminance_phase = phase_progress(progress, 1, 5);
    run_filter_blocks(height, w, &luminance_phase, FilterProgressStage::Filtering, [&](int first, int end) {
        for (std::size_t i = at(0, first), stop = at(0, end); i < stop; ++i) {
            const std::uint8_t* p = source + i * 4;
            // The weights add up to 256, so white stays 255. Grey 200 at alpha 128 then becomes
            // 25727 / 255 = 100.
            const int grey = (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) / 256;
            luminance[i] = static_cast<std::uint16_t>((grey * p[3] + 127) / 255);
        }
    });
    const FilterProgress rows_phase = phase_progress(progress, 2, 5);
    run_filter_blocks(height, w, &rows_phase, FilterProgressStage::Filtering, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            box_line(width, s, [&](int x) { return luminance[at(x, y)]; },
                     [&](int x, std::uint16_t v) { smoothed[at(x, y)] = v; });
        }
    });
    const FilterProgress columns_phase = phase_progress(progress, 3, 5);
    run_filter_blocks(width, static_cast<std::uint64_t>(height), &columns_phase, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          for (int x = first; x < end; ++x) {
                              box_line(height, s, [&](int y) { return smoothed[at(x, y)]; }, [&](int y, std::uint16_t v) {
                                  // The two weights add up to 15: detail 15 keeps only the sharp
                                  // luminance, detail 1 is 14 parts blur. With v = 100, luminance
                                  // 160 and detail 5 the relief is 1807 / 15 = 120.
                                  relief[at(x, y)] =
                                      static_cast<std::uint16_t>((v * (15 - detail) + luminance[at(x, y)] * detail + 7) / 15);
                              });
                          }
                      });

    // The copy carries the alpha over, as shading writes only three bytes per pixel. Neighbours
    // are read from the relief, so changing pixels in place does not affect later ones.
    PixelBuffer output = input.pixels;
    std::uint8_t* out = output.data().data();
    const FilterProgress shading_phase = phase_progress(progress, 4, 5);
    run_filter_blocks(height, w * 4, &shading_phase, FilterProgressStage::Filtering, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            for (int x = 0; x < width; ++x) {
                // At the border the missing neighbour is the pixel itself, so the difference there
                // is one-sided, and zero in a plane one pixel high.
                const int up = relief[at(x, std::max(y - 1, 0))];
                const int down = relief[at(x, std::min(y + 1, height - 1))];
                const int left = relief[at(std::max(x - 1, 0), y)];
                const int right = relief[at(std::min(x + 1, width - 1), y)];
                // Positive where the relief falls away downwards or to the right, which brightens
                // the pixel; negative darkens it.
                const int slope = 4 * (up - down) + 3 * (left - right);
                // Ignores direction and saturates once the two differences add up to 32.
                const int edge = std::min(255, 8 * (std::abs(up - down) + std::abs(left - right)));
                const int shade = std::clamp(slope / 3, -112, 112);
                const int glint = slope <= 0 ? edge : std::min(255, edge + slope);
                // The factor 21846 / 65536 is just over a third, so `base` is t / 3 rounded down.
                // Glint 0 gives t = 1 and base 0, glint 128 gives 321 and 107, glint 255 gives 766
                // and 255.
                const int t = (glint * glint + 127) / 255 + 2 * glint + 1;
                const int base = static_cast<int>(static_cast<std::int64_t>(t) * 21846 / 65536);
                const int highlight = (base * highlight_strength + 10) / 20;
                std::uint8_t* p = out + at(x, y) * 4;
                for (int c = 0; c < 3; ++c) {
                    // Shade comes first, and its clamp keeps 255 − z from going negative. Then the
                    // highlight closes part of the gap to white: value 100 with shade 30 and
                    // highlight 102 gives z = 130, plus 12877 / 255 = 50, so 180.
                    const int z = std::clamp(p[c] + shade, 0, 255);
                    p[c] = static_cast<std::uint8_t>(std::min(255, z + (highlight * (255 - z) + 127) / 255));
                }
            }
        }
    });
    return {std::move(output), input.bounds};
}

}  // namespace kernel_detail

FilterRenderResult render_plastic_wrap(const PixelBuffer& pixels, Rect bounds, int highlight_strength, int detail,
                                       int smoothness, const FilterProgress* progress) {
    // The effect indexes pixels by the size of the bounds, so both sizes must match. Detail up to
    // 15 keeps the blur weight from going negative.
    if (pixels.format() != PixelFormat::rgba8() || pixels.width() != bounds.width || smoothness <= 0 || detail < 1 ||
        detail > 15 || highlight_strength < 0 || highlight_strength > 20 || pixels.height() != bounds.height ||
        smoothness > 15) {
        throw std::invalid_argument("Invalid Plastic Wrap input");
    }
    return kernel_detail::render_plastic_wrap_effect({pixels, bounds}, highlight_strength, detail, smoothness, progress);
}

}  // namespace velmor
