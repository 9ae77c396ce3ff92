/*
 * Recolours 8-bit and float images one pixel at a time, changing the first three channels in place
 * and leaving any others as they were. The 8-bit filters work in row bands and split their
 * progress scale into equal passes of one image height each. Filters that take an amount edit the
 * pixels first and then mix them with the untouched snapshot, so the edit must come before the
 * blend. The auto filters first read the whole image to build lookup tables, then map it through
 * them. The deep variants run the matching formulas on a 0 to 255 float scale, row after row.
 */
#include "core/adjust/tonal_adjustments.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/filter_parameter_reading.h"
#include "filters/filter_row_bands_p.h"
#include "filters/kernels/auto_levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velmor::builtin_filters {

namespace {

// An absent or non-integer amount counts as 100, and a value outside the range is pulled to the
// nearer end.
int amount_of(const FilterInvocation& invocation) { return std::clamp(filter_value(invocation, "amount", 100), 0, 100); }

// Calls op(pixel, x, y) on every pixel of the buffer in row bands, reporting
// (offset + y) of total before row y.
template <typename Op>
void for_each_pixel(const EightBitFilterRun& run, int offset, int total, Op&& op) {
    const int height = run.pixels.height();
    filter_detail::for_each_pixel_reporting(
        run.pixels, 1, [&](int y) { report_filter_row_progress(run.progress, y, height, offset, total); },
        std::forward<Op>(op));
}

// The weights add up to 100, so the result lies in 0..25500 and callers divide by 100 to return to
// the byte range.
int luminance100(const std::uint8_t* p) noexcept { return 30 * p[0] + 59 * p[1] + 11 * p[2]; }

void map_through_tables(const EightBitFilterRun& run, const std::array<ByteTable, 3>& tables, int offset, int total) {
    for_each_pixel(run, offset, total, [&](std::uint8_t* p, int, int) {
        p[0] = tables[0][p[0]];
        p[1] = tables[1][p[1]];
        p[2] = tables[2][p[2]];
    });
}

// When the scan yields no record, the identity table leaves the channel as it is, so callers never
// need a special case.
ByteTable levels_table(const std::array<std::uint32_t, 256>& histogram, std::uint64_t samples) {
    const std::optional<LevelsRecord> record = auto_levels_clip_scan(histogram, samples);
    return record ? auto_levels_lut(*record) : auto_levels_identity_lut();
}

// Counts red, green and blue of every pixel into per-channel histograms (or
// all into the first when `joined`), reporting y of total.
std::array<std::array<std::uint32_t, 256>, 3> count_channels(const EightBitFilterRun& run, bool joined, int total) {
    std::array<std::array<std::uint32_t, 256>, 3> histograms{};
    // Guards histograms, which the row blocks share; data is only read and needs no lock.
    std::mutex merge;
    const PixelBuffer& pixels = run.pixels;
    const int width = pixels.width();
    const int height = pixels.height();
    const int channels = pixels.format().channel_count;
    const std::size_t stride = pixels.stride_bytes();
    const std::uint8_t* data = std::as_const(pixels).data().data();
    // Width is widened before the multiplication so that the product is formed in 64 bits.
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * channels,
        [&](int y) { report_filter_row_progress(run.progress, y, height, 0, total); },
        [&](int begin, int end) {
            // Each block counts into its own arrays, so the inner loop needs no locking and the
            // lock is taken just once per block.
            std::array<std::array<std::uint32_t, 256>, 3> local{};
            for (int y = begin; y < end; ++y) {
                const std::uint8_t* p = data + static_cast<std::size_t>(y) * stride;
                for (int x = 0; x < width; ++x, p += channels) {
                    for (int c = 0; c < 3; ++c) {
                        // With joined set, one pixel adds three counts to the first histogram and
                        // the other two stay zero. The bins then add up to 3 × width × height, the
                        // sample count auto_contrast passes on.
                        ++local[joined ? 0 : c][p[c]];
                    }
                }
            }
            // Blocks may finish in any order; the sums come out the same.
            const std::lock_guard lock(merge);
            for (int c = 0; c < 3; ++c) {
                for (int v = 0; v < 256; ++v) {
                    histograms[c][v] += local[c][v];
                }
            }
        });
    return histograms;
}

// Calls op(r, g, b, a) on every pixel of a deep image, reporting y of height
// before each row and height of height after the last.
template <typename Op>
void for_each_deep_pixel(const DeepFilterRun& run, Op&& op) {
    DeepImage& image = run.image;
    const int width = image.width;
    const int height = image.height;
    for (int y = 0; y < height; ++y) {
        report_deep_filter_progress(run.progress, y, height, FilterProgressStage::Filtering);
        // Samples are packed four floats to a pixel with no padding between rows. The cast comes
        // first so that the whole offset is computed in std::size_t.
        float* p = image.samples.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            // op gets a pointer to the pixel's four floats and edits them in place.
            op(p);
        }
    }
    report_deep_filter_progress(run.progress, height, height, FilterProgressStage::Filtering);
}

}  // namespace

void invert(const EightBitFilterRun& run) {
    const int h = run.pixels.height();
    // The total is 2 * h because the inversion covers 0..h of the scale and the blend covers
    // h..2h.
    for_each_pixel(run, 0, 2 * h, [](std::uint8_t* p, int, int) {
        p[0] = static_cast<std::uint8_t>(255 - p[0]);
        p[1] = static_cast<std::uint8_t>(255 - p[1]);
        p[2] = static_cast<std::uint8_t>(255 - p[2]);
    });
    blend_filter_with_original(run.pixels, run.snapshot, amount_of(run.invocation), run.progress, h, 2 * h);
}

void grayscale(const EightBitFilterRun& run) {
    const int h = run.pixels.height();
    for_each_pixel(run, 0, 2 * h, [](std::uint8_t* p, int, int) {
        // The division truncates: (10, 20, 30) gives 300 + 1180 + 330 = 1810, hence 18.
        const auto g = static_cast<std::uint8_t>(luminance100(p) / 100);
        p[0] = p[1] = p[2] = g;
    });
    blend_filter_with_original(run.pixels, run.snapshot, amount_of(run.invocation), run.progress, h, 2 * h);
}

void sepia(const EightBitFilterRun& run) {
    const int h = run.pixels.height();
    for_each_pixel(run, 0, 2 * h, [](std::uint8_t* p, int, int) {
        // All three inputs are copied first, since each output needs the original red, green and
        // blue and p[0] is overwritten straight away.
        const int r = p[0];
        const int g = p[1];
        const int b = p[2];
        // The weights here add up to 1351, so white would reach 344 and has to be capped at 255
        // before the narrowing cast.
        p[0] = static_cast<std::uint8_t>(std::min(255, (393 * r + 769 * g + 189 * b) / 1000));
        p[1] = static_cast<std::uint8_t>(std::min(255, (349 * r + 686 * g + 168 * b) / 1000));
        // These weights add up to only 937, so white gives 238 and no cap is needed.
        p[2] = static_cast<std::uint8_t>((272 * r + 534 * g + 131 * b) / 1000);
    });
    blend_filter_with_original(run.pixels, run.snapshot, amount_of(run.invocation), run.progress, h, 2 * h);
}

void brightness_contrast(const EightBitFilterRun& run) {
    const int brightness = std::clamp(filter_value(run.invocation, "brightness", 0), -100, 100);
    const int contrast = std::clamp(filter_value(run.invocation, "contrast", 0), -100, 100);
    // Ranges from 0 to 2. At contrast -100 the factor is 0 and every table entry becomes 128 +
    // brightness.
    const double factor = 1.0 + contrast / 100.0;
    std::array<std::uint8_t, 256> table{};
    // Contrast pivots around 128 and brightness is added afterwards. With contrast 50 and
    // brightness 10, 200 becomes 72 × 1.5 + 138 = 246, while 230 would become 291 and is clamped
    // to 255.
    for (int v = 0; v < 256; ++v) {
        table[v] = static_cast<std::uint8_t>(
            std::clamp<long>(std::lround((v - 128) * factor + 128 + brightness), 0, 255));
    }
    const int h = run.pixels.height();
    for_each_pixel(run, 0, h, [&](std::uint8_t* p, int, int) {
        p[0] = table[p[0]];
        p[1] = table[p[1]];
        p[2] = table[p[2]];
    });
    // There is no blend pass here, and the pixel pass reports before each row, at most h - 1 of h,
    // so the end of the scale needs this separate call.
    finish_filter_row_progress(run.progress, h, 0, h);
}

void threshold(const EightBitFilterRun& run) {
    const int t = std::clamp(filter_value(run.invocation, "threshold", 128), 0, 255);
    const int h = run.pixels.height();
    for_each_pixel(run, 0, h, [&](std::uint8_t* p, int, int) {
        // A luminance equal to the threshold counts as reached and turns white.
        const std::uint8_t v = threshold_luminance(p[0], p[1], p[2]) >= t ? 255 : 0;
        p[0] = p[1] = p[2] = v;
    });
    finish_filter_row_progress(run.progress, h, 0, h);
}

void posterize(const EightBitFilterRun& run) {
    const int n = std::clamp(filter_value(run.invocation, "levels", 4), 2, 255);
    std::array<std::uint8_t, 256> table{};
    // The result depends only on the byte and n, so 256 evaluations serve the whole image.
    for (int v = 0; v < 256; ++v) {
        table[v] = posterize_channel_value(static_cast<std::uint8_t>(v), n);
    }
    const int h = run.pixels.height();
    for_each_pixel(run, 0, h, [&](std::uint8_t* p, int, int) {
        p[0] = table[p[0]];
        p[1] = table[p[1]];
        p[2] = table[p[2]];
    });
    finish_filter_row_progress(run.progress, h, 0, h);
}

void auto_tone(const EightBitFilterRun& run) {
    const int h = run.pixels.height();
    // Both factors are widened before multiplying. The product is the number of counts in each of
    // the three histograms, as every pixel adds one to each.
    const auto samples = static_cast<std::uint64_t>(run.pixels.width()) * static_cast<std::uint64_t>(h);
    const auto histograms = count_channels(run, false, 3 * h);
    // Each channel gets a table from its own histogram, so the balance between the channels can
    // shift; auto_contrast avoids that by sharing one table.
    const std::array<ByteTable, 3> tables{levels_table(histograms[0], samples), levels_table(histograms[1], samples),
                                          levels_table(histograms[2], samples)};
    // Counting took 0..h of the progress scale, mapping takes h..2h and the blend 2h..3h.
    map_through_tables(run, tables, h, 3 * h);
    blend_filter_with_original(run.pixels, run.snapshot, amount_of(run.invocation), run.progress, 2 * h, 3 * h);
}

void auto_contrast(const EightBitFilterRun& run) {
    const int h = run.pixels.height();
    const auto samples = 3 * static_cast<std::uint64_t>(run.pixels.width()) * static_cast<std::uint64_t>(h);
    const auto histograms = count_channels(run, true, 3 * h);
    const ByteTable table = levels_table(histograms[0], samples);
    // Using the same table for all three channels keeps equal channel values equal, so grays stay
    // gray.
    map_through_tables(run, {table, table, table}, h, 3 * h);
    blend_filter_with_original(run.pixels, run.snapshot, amount_of(run.invocation), run.progress, 2 * h, 3 * h);
}

void auto_color(const EightBitFilterRun& run) {
    PixelBuffer& pixels = run.pixels;
    const int width = pixels.width();
    const int h = pixels.height();
    const int channels = pixels.format().channel_count;
    const std::size_t stride = pixels.stride_bytes();
    const std::uint8_t* data = std::as_const(pixels).data().data();
    // One analysis belongs to one thread, so both passes run in row order here.
    const auto analysis = std::make_unique<AutoColorAnalysis>();
    *analysis = AutoColorAnalysis{};
    // The sampling method is passed as a member pointer so that both analysis passes share one row
    // loop and differ only in their progress offset.
    const auto pass = [&](int offset, void (AutoColorAnalysis::*add)(const std::uint8_t*) noexcept) {
        for (int y = 0; y < h; ++y) {
            report_filter_row_progress(run.progress, y, h, offset, 4 * h);
            const std::uint8_t* p = data + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x, p += channels) {
                ((*analysis).*add)(p);
            }
        }
    };
    pass(0, &AutoColorAnalysis::add_extreme_sample);
    // The extremes must be complete before the points are resolved, and midtone samples are added
    // only if that succeeds. Otherwise the second pass is skipped and progress moves straight on
    // to the mapping stage at 2h, with the tables still taken from the analysis.
    if (analysis->resolve_points()) {
        pass(h, &AutoColorAnalysis::add_midtone_sample);
    }
    map_through_tables(run, analysis->luts(), 2 * h, 4 * h);
    blend_filter_with_original(pixels, run.snapshot, amount_of(run.invocation), run.progress, 3 * h, 4 * h);
}

void deep_invert(const DeepFilterRun& run) {
    for_each_deep_pixel(run, [](float* p) {
        // Nothing is clamped, so values beyond the 0..255 scale survive: 300 becomes -45, and
        // inverting again restores 300.
        p[0] = 255.0f - p[0];
        p[1] = 255.0f - p[1];
        p[2] = 255.0f - p[2];
    });
    deep_blend_with_original(run.image, run.snapshot, amount_of(run.invocation));
}

void deep_grayscale(const DeepFilterRun& run) {
    for_each_deep_pixel(run, [](float* p) {
        // Unlike the byte version this keeps fractions, so (10, 20, 30) gives 18.1, and it clamps
        // because float samples may lie outside 0..255.
        const float g = std::clamp((30.0f * p[0] + 59.0f * p[1] + 11.0f * p[2]) / 100.0f, 0.0f, 255.0f);
        p[0] = p[1] = p[2] = g;
    });
    deep_blend_with_original(run.image, run.snapshot, amount_of(run.invocation));
}

void deep_sepia(const DeepFilterRun& run) {
    for_each_deep_pixel(run, [](float* p) {
        const float r = p[0];
        const float g = p[1];
        const float b = p[2];
        p[0] = std::min(255.0f, (393.0f * r + 769.0f * g + 189.0f * b) / 1000.0f);
        p[1] = std::min(255.0f, (349.0f * r + 686.0f * g + 168.0f * b) / 1000.0f);
        // The cap is needed here although the byte version does without it, since float inputs may
        // exceed 255. Negative results are not raised to 0.
        p[2] = std::min(255.0f, (272.0f * r + 534.0f * g + 131.0f * b) / 1000.0f);
    });
    deep_blend_with_original(run.image, run.snapshot, amount_of(run.invocation));
}

void deep_brightness_contrast(const DeepFilterRun& run) {
    const auto brightness = static_cast<float>(std::clamp(filter_value(run.invocation, "brightness", 0), -100, 100));
    const int contrast = std::clamp(filter_value(run.invocation, "contrast", 0), -100, 100);
    const float factor = 1.0f + static_cast<float>(contrast) / 100.0f;
    for_each_deep_pixel(run, [&](float* p) {
        for (int c = 0; c < 3; ++c) {
            // Same formula as the byte table, but without rounding or clamping: 230 with contrast
            // 50 and brightness 10 stays at 291.
            p[c] = (p[c] - 128.0f) * factor + 128.0f + brightness;
        }
    });
}

void deep_threshold(const DeepFilterRun& run) {
    const int t = std::clamp(filter_value(run.invocation, "threshold", 128), 0, 255);
    for_each_deep_pixel(run, [&](float* p) {
        const float v = threshold_reached(p[0], p[1], p[2], t) ? 255.0f : 0.0f;
        p[0] = p[1] = p[2] = v;
    });
}

void deep_posterize(const DeepFilterRun& run) {
    const int n = std::clamp(filter_value(run.invocation, "levels", 4), 2, 255);
    for_each_deep_pixel(run, [&](float* p) {
        for (int c = 0; c < 3; ++c) {
            // Multiplying by 257 stretches 0..255 to 0..65535, so 255 falls into the last step, n
            // - 1, and not one past it. With n = 4, 128 gives 32896 × 4 / 65536 ≈ 2.008, hence
            // step 2. The clamp catches samples outside 0..255.
            const double q = std::clamp(std::floor(static_cast<double>(p[c]) * 257.0 * n / 65536.0), 0.0, n - 1.0);
            // Spreads the steps evenly over 0..255, so step 2 of n = 4 becomes 170. The lower
            // limit of 2 on n keeps the divisor from being zero.
            p[c] = static_cast<float>(q * 255.0 / (n - 1));
        }
    });
}

}  // namespace velmor::builtin_filters
