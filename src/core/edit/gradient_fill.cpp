/*
 * Paints a gradient along a drag from (x0, y0) to (x1, y1) over the selected part of a layer.
 * draw_gradient settles the area, the colour ramp and the gain curve, then hands them to a
 * GradientRowPainter. paint_rows_in_strips runs that painter over the rows, on one thread or
 * several. For each pixel, gradient_tool_position turns the offset from the start into a ramp
 * position, paint_color puts the colour into a private copy of the options, and write_pixel blends
 * it. The layer must have its final size before the painter takes its pointers.
 */
#include "core/edit/gradient_fill.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/worker_pool.h"
#include "core/process/worker_threads.h"

namespace velmor {

namespace {

// A gain that is not a finite positive number paints at intensity 0.
[[nodiscard]] float intensity_of_gain(float gain) noexcept {
    // A gain of 1 gives intensity 0 and a gain of 4 gives 2. Filtering first keeps infinities and
    // NaN from the logarithm out of the ramp.
    return std::isfinite(gain) && gain > 0.0f ? std::log2(gain) : 0.0f;
}

[[nodiscard]] GradientStop color_stop(float location, const EditColor& color, float gain) {
    return GradientStop{location, RgbColor{color.r, color.g, color.b}, color.a, intensity_of_gain(gain), 0.5f};
}

struct IntensityPoint {
    float location = 0.0f;
    float intensity = 0.0f;
};

// Expects the points sorted by location. Before the first point and after the last the end value
// holds, and an empty curve means gain 1.
[[nodiscard]] float curve_gain(const std::vector<IntensityPoint>& curve, double t) noexcept {
    if (curve.empty()) {
        return 1.0f;
    }
    if (t <= curve.front().location) {
        return color_intensity_gain(curve.front().intensity);
    }
    for (std::size_t i = 1; i < curve.size(); ++i) {
        if (t <= curve[i].location) {
            // The floor keeps the divisor from getting tiny when two points nearly coincide.
            const double span = std::max(static_cast<double>(curve[i].location) - curve[i - 1].location, 0.0001);
            const double f = std::clamp((t - curve[i - 1].location) / span, 0.0, 1.0);
            // Interpolates the intensities and converts to a gain afterwards. Between intensity 0
            // at 0.2 and 2 at 0.6, t = 0.3 gives f = 0.25 and intensity 0.5.
            return color_intensity_gain(curve[i - 1].intensity + (curve[i].intensity - curve[i - 1].intensity) * f);
        }
    }
    return color_intensity_gain(curve.back().intensity);
}

// Paints rows [begin, end) of the area; `scratch` is this band's own copy.
struct GradientRowPainter {
    // The pointers are borrowed from draw_gradient's arguments and locals, so a painter must not
    // outlive that call.
    PixelBuffer* buffer = nullptr;
    Rect bounds{};
    Rect area{};
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    double vx = 0.0;
    double vy = 0.0;
    const GradientOptions* gradient = nullptr;
    const std::vector<GradientStop>* ramp = nullptr;
    const std::vector<IntensityPoint>* curve = nullptr;
    float style_opacity = 1.0f;
    // `deep` decides whether the colour goes into `deep_color` or the 8-bit `color`; `linear` is
    // set for 32-bit float layers only.
    bool deep = false;
    bool linear = false;
    std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    std::size_t pixel_bytes = 0;

    // Nothing in the painter itself changes, so bands can share it as long as each has its own
    // `scratch` and no row is given to two of them.
    void operator()(EditOptions& scratch, int begin, int end) const {
        const GradientOptions& g = *gradient;
        const int right = area.x + area.width;
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = data + static_cast<std::size_t>(y - bounds.y) * stride;
            for (int x = area.x; x < right; ++x) {
                // A negative coverage answer clamps to 0 and skips the pixel.
                const float coverage = edit_selection_coverage(scratch, x, y);
                if (!(coverage > 0.0f)) {
                    continue;
                }
                const double t = gradient_tool_position(g.method, x - x0, y - y0, vx, vy);
                if (!paint_color(scratch, t)) {
                    continue;
                }
                std::uint8_t* pixel = row + static_cast<std::size_t>(x - bounds.x) * pixel_bytes;
                (void)write_pixel(*buffer, pixel, scratch, false, coverage);
            }
        }
    }

    // Puts the ramp's colour at t into the scratch options; false skips.
    [[nodiscard]] bool paint_color(EditOptions& scratch, double t) const {
        const GradientOptions& g = *gradient;
        if (g.style_gradient) {
            const LayerStyleGradient& style = *g.style_gradient;
            if (g.reverse) {
                // Reversal comes before the clamp: t = 1.3 becomes -0.3 and then 0, so the far
                // side of the drag takes the ramp's beginning.
                t = 1.0 - t;
            }
            const float position = static_cast<float>(std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0));
            // Opacity is brought to the 0..255 scale. A stop opacity of 0.5 with a style opacity
            // of 0.5 gives 63.75, which deep layers keep and 8-bit ones round to 64.
            const float o = gradient_stop_opacity(style, position, true) * style_opacity * 255.0f;
            if (deep) {
                if (!(o > 0.0f)) {
                    return false;
                }
                const std::array<double, 3> c = gradient_color_precise(style, position, true, linear, false);
                // The gain multiplies the three colours and leaves the opacity alone. Below 32-bit
                // float the curve is empty, so the gain is 1.
                const double gain = curve_gain(*curve, position);
                scratch.deep_color = std::array<float, 4>{static_cast<float>(c[0] * gain),
                                                          static_cast<float>(c[1] * gain),
                                                          static_cast<float>(c[2] * gain), o};
                return true;
            }
            const long a = std::lroundf(o);
            // An opacity that rounds to 0 would paint nothing, so the pixel is left out before its
            // colour is computed.
            if (a < 1) {
                return false;
            }
            const RgbColor c = gradient_color(style, position, true, false);
            scratch.color = EditColor{c.r, c.g, c.b, static_cast<std::uint8_t>(std::min(a, 255L))};
            return true;
        }
        if (deep) {
            // Opacity and reversal are handed to the helper, so t goes in unflipped, unlike in the
            // style branch above.
            const std::array<float, 4> q = gradient_color_at_deep(*ramp, g.opacity, g.reverse, t, linear);
            if (!(q[3] > 0.0f)) {
                return false;
            }
            scratch.deep_color = q;
            return true;
        }
        const std::uint32_t k = gradient_color_at(*ramp, g.opacity, g.reverse, t);
        const auto alpha = static_cast<std::uint8_t>(k >> 24);
        if (alpha == 0) {
            return false;
        }
        // The packed colour has red in the lowest byte and alpha in the highest: 0x80402010 is red
        // 0x10, green 0x20, blue 0x40 and alpha 0x80.
        scratch.color = EditColor{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                  static_cast<std::uint8_t>(k >> 16), alpha};
        return true;
    }
};

// Rows of the area, serially for small areas, else in chunks of about 4 Mi
// pixels shared out over the worker pool; `tick` after each row (serial) or
// chunk (parallel), on the calling thread only.
void paint_rows_in_strips(const Rect& area, const EditOptions& options, bool single_threaded,
                          const GradientRowPainter& painter) {
    const int rows = area.height;
    const int width = area.width;
    if (rows <= 0 || width <= 0) {
        return;
    }
    // Widened before multiplying so that a large area does not overflow an int.
    const long long pixels = static_cast<long long>(rows) * width;
    int workers = 1;
    if (!single_threaded && rows >= 32 && pixels >= 65536) {
        // Asks for no more workers than there are groups of 16 rows, and at most 16: an area of
        // 100 rows requests up to 6.
        workers = max_blocking_fanout_workers(std::min(16, std::max(1, std::min(rows / 16, hardware_worker_threads()))));
    }
    if (workers <= 1) {
        // The painter rewrites the colour for each pixel, so it works on a copy and the caller's
        // options stay unchanged.
        EditOptions copy = options;
        for (int y = area.y; y < area.y + rows; ++y) {
            painter(copy, y, y + 1);
            if (options.tick) {
                options.tick();
            }
        }
        return;
    }
    // One copy per worker is enough, because the rounded-up share below never yields more tasks
    // than workers.
    std::vector<EditOptions> copies(static_cast<std::size_t>(workers), options);
    const int q = static_cast<int>((4194304LL + width - 1) / width);
    // The lower limit leaves each worker about 16 rows even in very wide areas. At width 4000, q
    // is 1049, so with 8 workers a chunk is 1049 rows or the whole area if that is smaller.
    const int chunk = q < 16 * workers ? 16 * workers : std::min(q, rows);
    for (int c0 = 0; c0 < rows; c0 += chunk) {
        const int c1 = std::min(rows, c0 + chunk);
        // Rounding up leaves the last task the shorter part: 100 rows over 8 workers make shares
        // of 13, and the eighth task gets 9.
        const int share = (c1 - c0 + workers - 1) / workers;
        const int tasks = (c1 - c0 + share - 1) / share;
        run_worker_tasks(tasks, [&](int k) {
            const ThreadFanoutBudgetScope no_nested_fanout(0);
            const int begin = c0 + k * share;
            const int end = std::min(c0 + (k + 1) * share, c1);
            painter(copies[static_cast<std::size_t>(k)], area.y + begin, area.y + end);
        });
        if (options.tick) {
            options.tick();
        }
    }
}

}  // namespace

// The result is not clamped, so linear positions can be negative and others can exceed 1. For a
// drag of (10, 0) and an offset of (3, 4), dot is 30 and cross 40: linear and reflected give 0.3,
// radial 0.5 and diamond 0.7.
double gradient_tool_position(GradientMethod method, double dx, double dy, double vx, double vy) noexcept {
    const double length_squared = vx * vx + vy * vy;
    // A drag without length has no direction; returning 0 avoids the division, and the negation
    // catches NaN too.
    if (!(length_squared > 0.0)) {
        return 0.0;
    }
    const double dot = vx * dx + vy * dy;
    const double cross = vx * dy - vy * dx;
    switch (method) {
        case GradientMethod::radial:
            return std::sqrt(dx * dx + dy * dy) / std::sqrt(length_squared);
        case GradientMethod::angle: {
            // The start point itself has no angle, so it gets a fixed position.
            if (dot == 0.0 && cross == 0.0) {
                return 0.25;
            }
            double a = std::atan2(cross, dot) / (2.0 * std::numbers::pi);
            // atan2 gives up to half a turn either way; adding 1 moves the negative half up, so
            // -0.25 becomes 0.75.
            if (a < 0.0) {
                a += 1.0;
            }
            return a;
        }
        case GradientMethod::reflected:
            return std::fabs(dot) / length_squared;
        case GradientMethod::diamond:
            return (std::fabs(cross) + std::fabs(dot)) / length_squared;
        case GradientMethod::linear:
        default:
            return dot / length_squared;
    }
}

Rect draw_gradient(Document& document, std::uint64_t layer_id, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                   std::int32_t y1, const EditOptions& options, const GradientOptions& gradient) {
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr) {
        return Rect{};
    }
    Rect target = canvas_rect(document);
    if (options.selection_bounds) {
        target = intersect_rect(target, *options.selection_bounds);
    }
    // With locked transparency the layer keeps its size and the gradient covers just the part that
    // already exists.
    if (!options.lock_transparency && !target.empty()) {
        expand_layer_to_include_rect(*layer, target, document.color_state().depth);
    }
    // Uses the bounds after any growth, so each painted position lies inside the buffer.
    const Rect area = intersect_rect(layer->bounds(), target);
    if (area.empty() || layer->pixels().empty()) {
        return Rect{};
    }
    std::vector<GradientStop> ramp = gradient.stops;
    if (ramp.empty()) {
        ramp = {color_stop(0.0f, options.color, options.color_gain),
                color_stop(1.0f, options.secondary_color, options.secondary_gain)};
    }
    ramp = normalized_gradient_stops(ramp);

    PixelBuffer& buffer = layer->pixels();
    const PixelFormat format = buffer.format();
    std::vector<IntensityPoint> curve;
    // Gains are applied through this curve for 32-bit float only. The stable sort below keeps
    // stops at the same location in their given order.
    if (gradient.style_gradient && format.depth == BitDepth::f32) {
        for (const GradientColorStop& stop : gradient.style_gradient->definition.color_stops) {
            curve.push_back(IntensityPoint{stop.location, stop.intensity});
        }
        std::stable_sort(curve.begin(), curve.end(),
                         [](const IntensityPoint& a, const IntensityPoint& b) { return a.location < b.location; });
        if (std::all_of(curve.begin(), curve.end(), [](const IntensityPoint& p) { return p.intensity == 0.0f; })) {
            // An empty curve takes the short way out in `curve_gain`, sparing a search for every
            // pixel.
            curve.clear();
        }
    }

    GradientRowPainter painter;
    painter.buffer = &buffer;
    painter.bounds = layer->bounds();
    painter.area = area;
    painter.x0 = x0;
    painter.y0 = y0;
    // One end is converted first, so the subtraction is done in double and far-apart points cannot
    // overflow.
    painter.vx = static_cast<double>(x1) - x0;
    painter.vy = static_cast<double>(y1) - y0;
    painter.gradient = &gradient;
    painter.ramp = &ramp;
    painter.curve = &curve;
    // NaN is handled apart because a clamp would let it through; it paints as opacity 0.
    painter.style_opacity = std::isnan(gradient.opacity) ? 0.0f : std::clamp(gradient.opacity, 0.0f, 1.0f);
    painter.deep = format.depth != BitDepth::u8;
    painter.linear = format.depth == BitDepth::f32;
    // Taken once on this thread, so shared storage detaches before any band writes.
    painter.data = buffer.data().data();
    painter.stride = buffer.stride_bytes();
    painter.pixel_bytes = bytes_per_pixel(format);
    paint_rows_in_strips(area, options, gradient.single_threaded, painter);
    // Returns the whole area painted over, including pixels skipped for lack of coverage or
    // opacity.
    return area;
}

Rect draw_linear_gradient(Document& document, std::uint64_t layer_id, std::int32_t x0, std::int32_t y0,
                          std::int32_t x1, std::int32_t y1, const EditOptions& options) {
    // Passes the two colours as explicit stops, the same pair that draw_gradient falls back on
    // when given none.
    GradientOptions gradient;
    gradient.stops = {color_stop(0.0f, options.color, options.color_gain),
                      color_stop(1.0f, options.secondary_color, options.secondary_gain)};
    return draw_gradient(document, layer_id, x0, y0, x1, y1, options, gradient);
}

}  // namespace velmor
