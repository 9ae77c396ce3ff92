#include "core/edit/brush_segment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/edit/brush_dab.h"
#include "core/edit/brush_dab_p.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

// Distance the direction must be known over before a deferred stroke starts.
constexpr double kDirectionDistance = 3.0;

double tip_step(const EditOptions& options) noexcept {
    return std::max(1.0, std::clamp(options.spacing, 0.01, 10.0) * std::max(options.size, 1));
}

bool defers_start(const EditOptions& options) {
    return options.dynamics.active() && angle_follows_direction(options.dynamics);
}

// The one-pixel brush: a Bresenham line with both end points.
Rect paint_pixel_line(Document& document, Layer& layer, double x0, double y0, double x1, double y1,
                      const EditOptions& options, bool erase) {
    const std::int64_t xa = floor_to_edge(x0);
    const std::int64_t ya = floor_to_edge(y0);
    const std::int64_t xb = floor_to_edge(x1);
    const std::int64_t yb = floor_to_edge(y1);
    const Rect canvas = canvas_rect(document);
    const Rect rect = clip_edges_to_rect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb) + 1,
                                         std::max(ya, yb) + 1, canvas);
    if (rect.empty()) {
        return Rect{};
    }
    if (!erase && !options.lock_transparency) {
        expand_layer_to_include_rect(layer, rect, document.color_state().depth);
    }
    DabPixelSink sink(layer, options, erase, options.color);
    const std::int64_t dx = xb > xa ? xb - xa : xa - xb;
    const std::int64_t dy = yb > ya ? yb - ya : ya - yb;
    const std::int64_t sx = xa < xb ? 1 : -1;
    const std::int64_t sy = ya < yb ? 1 : -1;
    std::int64_t err = dx - dy;
    std::int64_t x = xa;
    std::int64_t y = ya;
    for (;;) {
        if (rect.contains(static_cast<int>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
                          static_cast<int>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX)))) {
            const int px = static_cast<int>(x);
            const int py = static_cast<int>(y);
            const float s = edit_selection_coverage(options, px, py);
            if (s > 0.0f) {
                if (std::uint8_t* row = sink.row(py)) {
                    if (std::uint8_t* pixel = sink.pixel(row, px)) {
                        sink.write(px, py, pixel, s, false);
                    }
                }
            }
        }
        if (x == xb && y == yb) {
            break;
        }
        const std::int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
    return sink.changed();
}

void widen_span(double& lo, double& hi, double a, double b) noexcept {
    lo = std::min({lo, a, b});
    hi = std::max({hi, a, b});
}

// The capsule swept by a disc, each pixel written once with its largest
// coverage along the segment.
Rect paint_disc_capsule(Document& document, Layer& layer, double x0, double y0, double x1, double y1,
                        const EditOptions& options, bool erase) {
    const std::int32_t r = options.size / 2;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length_squared = dx * dx + dy * dy;
    const Rect rect =
        clip_edges_to_rect(floor_to_edge(std::min(x0, x1) - r), floor_to_edge(std::min(y0, y1) - r),
                           ceil_to_edge(std::max(x0, x1) + r) + 1, ceil_to_edge(std::max(y0, y1) + r) + 1,
                           canvas_rect(document));
    if (rect.empty() || !std::isfinite(length_squared)) {
        return Rect{};
    }
    if (!erase && !options.lock_transparency) {
        expand_layer_to_include_rect(layer, rect, document.color_state().depth);
    }
    DabPixelSink sink(layer, options, erase, options.color);
    const double rd = r;
    // The disc's coverage, as ShapeCoverage gives it, with the soft edge's
    // width and hard core worked out once.
    const double r2 = rd * rd;
    const bool soft = options.softness > 0;
    const double edge = soft ? std::max(1.0, std::min(options.softness, 100) * rd / 100.0) : 1.0;
    const double core = std::max(0.0, rd - edge);
    const auto disc = [&](double ox, double oy) noexcept -> float {
        const double d2 = ox * ox + oy * oy;
        if (d2 > r2) {
            return 0.0f;
        }
        if (!soft) {
            return 1.0f;
        }
        const double d = std::sqrt(d2);
        if (d <= core) {
            return 1.0f;
        }
        double t = (d - core) / edge;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        return static_cast<float>(1.0 - t * t * t * (t * (6.0 * t - 15.0) + 10.0));
    };

    // The body between the end discs: the end points moved by ±r along the normal.
    const double length = std::sqrt(length_squared);
    const bool has_body = length > kEpsilon;
    double quad_x[4] = {};
    double quad_y[4] = {};
    if (has_body) {
        const double nx = -dy / length * rd;
        const double ny = dx / length * rd;
        quad_x[0] = x0 + nx;
        quad_y[0] = y0 + ny;
        quad_x[1] = x1 + nx;
        quad_y[1] = y1 + ny;
        quad_x[2] = x1 - nx;
        quad_y[2] = y1 - ny;
        quad_x[3] = x0 - nx;
        quad_y[3] = y0 - ny;
    }
    const bool skip_cap = options.previous_cap && options.pixel_filter && !options.selection_coverage &&
                          options.softness <= 0;
    const double ends_x[2] = {x0, x1};
    const double ends_y[2] = {y0, y1};
    const std::int64_t rect_right = std::int64_t{rect.x} + rect.width;
    const int bottom = rect.y + rect.height;

    for (int py = rect.y; py < bottom; ++py) {
        std::uint8_t* row = sink.row(py);
        if (row == nullptr) {
            continue;
        }
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        for (int e = 0; e < 2; ++e) {
            const double ady = std::fabs(py - ends_y[e]);
            if (ady <= rd + 1.0) {
                const double half = std::sqrt(std::max(0.0, rd * rd - ady * ady));
                widen_span(lo, hi, ends_x[e] - half, ends_x[e] + half);
            }
        }
        if (has_body) {
            for (int i = 0; i < 4; ++i) {
                const int j = (i + 1) & 3;
                const double ya = quad_y[i];
                const double yb = quad_y[j];
                if (py < std::min(ya, yb) || py > std::max(ya, yb)) {
                    continue;
                }
                if (ya == yb) {
                    widen_span(lo, hi, quad_x[i], quad_x[j]);
                } else {
                    const double xi = quad_x[i] + (py - ya) * (quad_x[j] - quad_x[i]) / (yb - ya);
                    widen_span(lo, hi, xi, xi);
                }
            }
        }
        const std::int64_t first = lo <= hi ? std::max<std::int64_t>(rect.x, floor_to_edge(lo) - 1) : 0;
        const std::int64_t end = lo <= hi ? std::min<std::int64_t>(rect_right, ceil_to_edge(hi) + 2) : 0;
        if (first >= end) {
            if (options.tick) {
                options.tick();
            }
            continue;
        }
        // Pixels strictly inside the previous segment's end cap were painted
        // there, and the filter would refuse them anyway.
        std::int64_t skip_from = 1;
        std::int64_t skip_to = 0;
        if (skip_cap) {
            const PreviousCap& cap = *options.previous_cap;
            const double cy = py - cap.y;
            const double w2 = cap.radius * cap.radius - cy * cy;
            if (w2 > 1.0) {
                const double w = std::sqrt(w2);
                skip_from = ceil_to_edge(cap.x - w + 1.0);
                skip_to = floor_to_edge(cap.x + w - 1.0);
            }
        }
        const double ry = py - y0;
        for (std::int64_t column = first; column < end; ++column) {
            if (column >= skip_from && column <= skip_to) {
                column = skip_to;
                continue;
            }
            const int px = static_cast<int>(column);
            double t = 0.0;
            if (length_squared > kEpsilon) {
                // Most pixels of a short segment project beyond its ends, where
                // the clamped quotient is known without the division.
                const double along = (px - x0) * dx + ry * dy;
                t = along <= 0.0 ? 0.0 : (along >= length_squared ? 1.0 : along / length_squared);
            }
            const float coverage = disc(px - (x0 + dx * t), py - (y0 + dy * t));
            if (!(coverage > 0.0f)) {
                continue;
            }
            const float s = edit_selection_coverage(options, px, py);
            if (!(s > 0.0f)) {
                continue;
            }
            std::uint8_t* pixel = sink.pixel(row, px);
            if (pixel == nullptr) {
                continue;
            }
            sink.write(px, py, pixel, coverage * s, false);
        }
        if (options.tick) {
            options.tick();
        }
    }
    return sink.changed();
}

// Ellipses and squares: dabs every eighth of the size, both ends included.
Rect paint_dab_line(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                    const EditOptions& options, bool erase) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > kEpsilon)) {
        return paint_brush_dab(document, layer_id, x0, y0, options, erase);
    }
    const double step = std::max(1.0, options.size * 0.125);
    const std::int64_t n = std::max<std::int64_t>(1, ceil_to_edge(length / step));
    Rect changed{};
    for (std::int64_t i = 0; i <= n; ++i) {
        const double f = static_cast<double>(i);
        const double fn = static_cast<double>(n);
        changed = unite_rect(changed,
                             paint_brush_dab(document, layer_id, x0 + dx * f / fn, y0 + dy * f / fn, options, erase));
    }
    return changed;
}

Rect paint_computed_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1,
                            double y1, const EditOptions& options, bool erase) {
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr) {
        return Rect{};
    }
    if (erase && !options.lock_transparency) {
        ensure_alpha_for_erase(*layer);
    }
    if (options.size < 2) {
        return paint_pixel_line(document, *layer, x0, y0, x1, y1, options, erase);
    }
    if (!options.square_tip && options.roundness >= 99) {
        return paint_disc_capsule(document, *layer, x0, y0, x1, y1, options, erase);
    }
    return paint_dab_line(document, layer_id, x0, y0, x1, y1, options, erase);
}

// A deferred start lands on the latest pointer position, or on the start
// itself when the pointer has barely moved.
void deferred_target(const BrushTipStrokeState& state, double& x, double& y) noexcept {
    const double dx = state.last_x - state.pending_x;
    const double dy = state.last_y - state.pending_y;
    if (std::sqrt(dx * dx + dy * dy) < 1.0) {
        x = state.pending_x;
        y = state.pending_y;
    } else {
        x = state.last_x;
        y = state.last_y;
    }
}

Rect paint_varied_dab(Document& document, std::uint64_t layer_id, double x, double y, const EditOptions& options,
                      bool erase, const BrushDabVariation& variation) {
    return paint_tip_dab(document, layer_id, x + variation.offset_x, y + variation.offset_y, options, erase,
                         varied_tip_dab_transform(options, variation),
                         static_cast<float>(variation.opacity * variation.flow), &variation);
}

}  // namespace

Rect paint_brush_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                         const EditOptions& options, bool erase) {
    if (options.tip == nullptr) {
        return paint_computed_segment(document, layer_id, x0, y0, x1, y1, options, erase);
    }
    if (!usable_brush_tip(options.tip)) {
        return Rect{};
    }
    BrushTipStrokeState state{};
    const bool defer = defers_start(options);
    Rect changed{};
    if (defer) {
        state.pending = true;
        state.pending_x = x0;
        state.pending_y = y0;
        state.last_x = x1;
        state.last_y = y1;
    }
    if (!defer || std::hypot(x1 - x0, y1 - y0) >= kDirectionDistance) {
        changed = walk_tip_segment(document, layer_id, x0, y0, x1, y1, options, erase, state);
    }
    if (state.pending && !state.started) {
        double tx = 0.0;
        double ty = 0.0;
        deferred_target(state, tx, ty);
        changed = unite_rect(
            changed, walk_tip_segment(document, layer_id, state.pending_x, state.pending_y, tx, ty, options, erase, state));
    }
    return changed;
}

Rect paint_brush_segment(Document& document, std::uint64_t layer_id, std::int32_t x0, std::int32_t y0,
                         std::int32_t x1, std::int32_t y1, const EditOptions& options, bool erase) {
    return paint_brush_segment(document, layer_id, static_cast<double>(x0), static_cast<double>(y0),
                               static_cast<double>(x1), static_cast<double>(y1), options, erase);
}

Rect paint_brush_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                         const EditOptions& options, bool erase, BrushTipStrokeState& state) {
    if (!usable_brush_tip(options.tip)) {
        return paint_brush_segment(document, layer_id, x0, y0, x1, y1, options, erase);
    }
    return paint_tip_segment(document, layer_id, x0, y0, x1, y1, options, erase, state);
}

Rect paint_tip_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                       const EditOptions& options, bool erase, BrushTipStrokeState& state) {
    double sx = x0;
    double sy = y0;
    if (!state.started && defers_start(options)) {
        if (state.pending) {
            sx = state.pending_x;
            sy = state.pending_y;
        } else {
            state.pending = true;
            state.pending_x = x0;
            state.pending_y = y0;
        }
        state.last_x = x1;
        state.last_y = y1;
        // The direction is not reliable yet.
        if (!(std::hypot(x1 - sx, y1 - sy) >= kDirectionDistance)) {
            return Rect{};
        }
    }
    return walk_tip_segment(document, layer_id, sx, sy, x1, y1, options, erase, state);
}

Rect walk_tip_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                      const EditOptions& options, bool erase, BrushTipStrokeState& state) {
    const double step = tip_step(options);
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    const BrushDynamics& dynamics = options.dynamics;
    const bool active = dynamics.active();

    Rect changed{};
    std::int64_t placed = 0;
    // Paints the dabs of one position; true when the progress callback asks
    // the walk to stop.
    const auto place = [&](double x, double y) -> bool {
        if (active) {
            const std::int32_t count = sample_dab_count(dynamics, state.rng, state.context);
            for (std::int32_t i = 0; i < count; ++i) {
                const BrushDabVariation variation =
                    sample_dab_variation(dynamics, state.rng, state.context, options.size);
                changed = unite_rect(changed, paint_varied_dab(document, layer_id, x, y, options, erase, variation));
            }
        } else {
            changed = unite_rect(changed, paint_tip_dab(document, layer_id, x, y, options, erase,
                                                        plain_tip_dab_transform(options), 1.0f, nullptr));
        }
        ++state.context.dab_count;
        ++placed;
        return options.stroke_progress && placed % 64 == 0 && options.stroke_progress(changed);
    };

    if (state.started) {
        if (!(length > kEpsilon)) {
            return Rect{};
        }
        advance_stroke_direction(state.context, dx, dy);
    } else {
        state.started = true;
        if (active) {
            state.rng.seed(static_cast<std::uint32_t>(dynamics.stroke_seed));
        }
        if (length > kEpsilon) {
            advance_stroke_direction(state.context, dx, dy);
        }
        const bool stop = place(x0, y0);
        if (!stop && state.pending_dabs > 0) {
            BrushDynamics still = dynamics;
            still.scatter = 0.0;
            for (std::int32_t i = 0; i < state.pending_dabs; ++i) {
                const BrushDabVariation variation = sample_dab_variation(still, state.rng, state.context, options.size);
                changed = unite_rect(changed, paint_varied_dab(document, layer_id, x0, y0, options, false, variation));
                ++state.context.dab_count;
            }
        }
        state.pending = false;
        state.pending_dabs = 0;
        state.carry = step;
        if (stop || !(length > kEpsilon)) {
            return changed;
        }
    }

    double p = state.carry;
    while (p <= length) {
        if (place(x0 + dx * p / length, y0 + dy * p / length)) {
            state.carry = step;
            return changed;
        }
        p += step;
    }
    state.carry = p - length;
    return changed;
}

Rect finish_brush_tip_stroke(Document& document, std::uint64_t layer_id, const EditOptions& options, bool erase,
                             BrushTipStrokeState& state) {
    if (!state.pending || state.started || !usable_brush_tip(options.tip)) {
        return Rect{};
    }
    double tx = 0.0;
    double ty = 0.0;
    deferred_target(state, tx, ty);
    return walk_tip_segment(document, layer_id, state.pending_x, state.pending_y, tx, ty, options, erase, state);
}

Rect paint_stationary_airbrush_dab(Document& document, std::uint64_t layer_id, double x, double y,
                                   const EditOptions& options, BrushTipStrokeState& state) {
    if (!usable_brush_tip(options.tip) || !options.dynamics.active()) {
        return paint_brush_dab(document, layer_id, x, y, options, false);
    }
    if (!state.started) {
        if (angle_follows_direction(options.dynamics)) {
            if (!state.pending) {
                state.pending = true;
                state.pending_x = state.last_x = x;
                state.pending_y = state.last_y = y;
            }
            ++state.pending_dabs;
            return Rect{};
        }
        state.started = true;
        state.rng.seed(static_cast<std::uint32_t>(options.dynamics.stroke_seed));
    }
    // An airbrush held still does not wander.
    BrushDynamics still = options.dynamics;
    still.scatter = 0.0;
    const BrushDabVariation variation = sample_dab_variation(still, state.rng, state.context, options.size);
    const Rect changed = paint_varied_dab(document, layer_id, x, y, options, false, variation);
    ++state.context.dab_count;
    return changed;
}

}  // namespace velmor
