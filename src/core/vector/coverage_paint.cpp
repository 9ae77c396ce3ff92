/*
 * Colours a coverage mask, with one switch branch per fill kind. The branches share the output
 * buffer, a reader over the coverage bytes and the origin that turns buffer positions into the
 * canvas positions the gradient and pattern lookups take. A gradient's or pattern's own opacity
 * meets the coverage in a single rounding step, while a solid colour takes the coverage byte as it
 * is. Returns taken before a pixel is written hand the buffer back as it was obtained.
 */
#include "core/vector/coverage_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/pixel_format.h"
#include "core/process/parallel_rows.h"
#include "core/vector/pattern_tile_sampler.h"
#include "core/vector/raster_spares.h"

namespace velmor::raster_detail {
namespace {

// Stored doubles may lie beyond the float range; converting those is undefined.
float narrow_to_float(double v) noexcept {
    // Infinities end up as the largest finite float of their sign, while NaN stays NaN.
    constexpr double most = std::numeric_limits<float>::max();
    if (std::isnan(v)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(std::clamp(v, -most, most));
}

// The product is rounded, not truncated: opacity 0.5 over coverage 255 gives 127.5 and so 128.
std::uint8_t alpha_byte(double opacity, std::uint8_t coverage) noexcept {
    const double a = std::round(opacity * coverage);
    // Written as a negation so that a NaN product lands here too; converting NaN to an integer
    // would be undefined.
    if (!(a > 0.0)) {
        return 0;
    }
    // An opacity above 1 saturates here, before a cast that would be undefined for values beyond
    // the byte range.
    return a >= 255.0 ? 255 : static_cast<std::uint8_t>(a);
}

// Reads coverage bytes of any 8-bit plane by its first channel.
class CoverageReader {
public:
    // The reader borrows the buffer's memory, so the buffer must outlive it and keep its storage.
    // An empty buffer gets a step of 1 without its format being consulted.
    explicit CoverageReader(const PixelBuffer& pixels)
        : bytes_(pixels.data().data()), stride_(pixels.stride_bytes()),
          step_(pixels.empty() ? 1 : bytes_per_pixel(pixels.format())) {}

    // Bounds are not checked: x and y must lie inside the plane. Widening before the
    // multiplication keeps large offsets from overflowing int. With stride 16 and step 1, position
    // (3, 2) reads byte 35.
    [[nodiscard]] std::uint8_t at(int x, int y) const noexcept {
        return bytes_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * step_];
    }

private:
    const std::uint8_t* bytes_;
    std::size_t stride_;
    std::size_t step_;
};

}  // namespace

PixelBuffer paint_coverage(const CoverageBuffer& coverage, const VectorFill& fill, const Rect& layer_rect,
                           const PatternStore* store, const Layer* layer, const Rect* paint_rect) {
    const int width = coverage.pixels.width();
    const int height = coverage.pixels.height();
    // The early returns below rely on this buffer arriving zeroed, since they pass it on as the
    // transparent result.
    PixelBuffer out = spare_or_new_buffer(width, height, PixelFormat::rgba8());
    // The reader takes one byte as a whole sample, which fits 8-bit channels alone, so other
    // depths leave before it is built.
    if (width <= 0 || height <= 0 || coverage.pixels.empty() ||
        coverage.pixels.format().depth != BitDepth::u8) {
        return out;
    }
    const CoverageReader cover(coverage.pixels);
    const int origin_x = coverage.bounds.x;
    const int origin_y = coverage.bounds.y;
    std::span<std::uint8_t> bytes = out.data();
    const std::size_t stride = out.stride_bytes();

    switch (fill.kind) {
    case VectorFillKind::solid: {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                row[4 * x] = fill.color.r;
                row[4 * x + 1] = fill.color.g;
                row[4 * x + 2] = fill.color.b;
                row[4 * x + 3] = cover.at(x, y);
            }
        }
        return out;
    }
    case VectorFillKind::gradient: {
        const LayerStyleGradient& g = fill.gradient;
        const Rect box = g.align_with_layer ? (paint_rect != nullptr ? *paint_rect : coverage.bounds) : layer_rect;
        std::uint8_t* base = bytes.data();
        // Bands write disjoint rows of the shared buffer, so they need no locking. A pixel's
        // colour is worked out from its canvas position and not from where its band begins, which
        // keeps the result independent of the split.
        auto paint_rows = [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                std::uint8_t* row = base + static_cast<std::size_t>(y) * stride;
                const int cy = origin_y + y;
                for (int x = 0; x < width; ++x) {
                    const int cx = origin_x + x;
                    const float t = gradient_position(g, box, cx, cy, GradientSpanBasis::chord);
                    const RgbColor c = gradient_color_dithered(g, t, cx, cy, true);
                    const float opacity = gradient_stop_opacity(g, t, true);
                    row[4 * x] = c.r;
                    row[4 * x + 1] = c.g;
                    row[4 * x + 2] = c.b;
                    row[4 * x + 3] = alpha_byte(static_cast<double>(opacity), cover.at(x, y));
                }
            }
        };
        // The product is taken in 64 bits because two large int sides could overflow. 181 × 181 =
        // 32,761 pixels stay on this thread; 256 × 128 = 32,768 go to the bands.
        if (std::int64_t{width} * height < gradient_band_min_pixels) {
            paint_rows(0, height);
        } else {
            parallel_for_row_bands(height, 16, 16, paint_rows);
        }
        return out;
    }
    case VectorFillKind::pattern: {
        if (store == nullptr) {
            return out;
        }
        const PatternResource* pattern = store->find(fill.pattern_id);
        if (pattern == nullptr || pattern->pixels.width() <= 0 || pattern->pixels.height() <= 0) {
            return out;
        }
        // Declared outside the if so that `layer` keeps pointing at a living object while the
        // sampler is built and used.
        std::optional<Layer> default_layer;
        if (layer == nullptr) {
            default_layer.emplace(0, "Layer", LayerKind::pixel);
            layer = &*default_layer;
        }
        const PatternTileSampler sampler(pattern->pixels, *layer, narrow_to_float(fill.pattern_scale),
                                         narrow_to_float(fill.pattern_angle), fill.pattern_linked,
                                         narrow_to_float(fill.pattern_offset_x),
                                         narrow_to_float(fill.pattern_offset_y));
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * stride;
            const int cy = origin_y + y;
            for (int x = 0; x < width; ++x) {
                const int cx = origin_x + x;
                PatternTileSample s;
                // A tile drawn smaller than its size is sampled over a box, from the sums when the
                // sampler has them and directly otherwise; other tiles take a point sample.
                if (sampler.minified()) {
                    s = sampler.has_sums() ? sampler.sample_box_from_sums(cx, cy) : sampler.sample_box_direct(cx, cy);
                } else {
                    s = sampler.sample_point(cx, cy);
                }
                row[4 * x] = s.color.r;
                row[4 * x + 1] = s.color.g;
                row[4 * x + 2] = s.color.b;
                row[4 * x + 3] = alpha_byte(static_cast<double>(s.alpha), cover.at(x, y));
            }
        }
        return out;
    }
    case VectorFillKind::none:
    default:
        return out;
    }
}

}  // namespace velmor::raster_detail
