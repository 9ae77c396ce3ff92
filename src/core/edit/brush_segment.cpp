/*
 * Turns brush segments into painted pixels by one of two routes. With no image tip set, each
 * segment is painted on its own as a pixel line, a swept disc or a row of close dabs. With a
 * usable tip, control passes through the deferral logic into walk_tip_segment, which spaces the
 * dabs and hands each to the tip painter. BrushTipStrokeState links the calls of one stroke: it
 * carries the generator, the direction, the leftover spacing and a start that may still be
 * waiting. Segments must arrive in order with the same state, and finish_brush_tip_stroke must
 * come last or a waiting start stays unpainted.
 */
#include "core/edit/brush_segment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/edit/brush_dab.h"
#include "core/edit/brush_dab_p.h"
#include "core/edit/disc_capsule.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {

namespace {

// Segments no longer than this count as a point, which also keeps divisions by the length away
// from zero. The tests are written as !(length > kEpsilon), so a NaN length is treated as a point
// too.
constexpr double kEpsilon = 2.220446049250313e-16;

// Distance the direction must be known over before a deferred stroke starts.
constexpr double kDirectionDistance = 3.0;

// Spacing is a fraction of the brush size, and the result is at least one pixel, so the loop in
// walk_tip_segment advances. Size 40 at spacing 0.25 gives 10 pixels; size 5 at 0.1 gives 0.5,
// raised to 1.
double tip_step(const EditOptions& options) noexcept {
    return std::max(1.0, std::clamp(options.spacing, 0.01, 10.0) * std::max(options.size, 1));
}

// With inactive dynamics the walk places plain dabs that ignore direction, so there is nothing to
// wait for.
bool defers_start(const EditOptions& options) {
    return options.dynamics.active() && angle_follows_direction(options.dynamics);
}

// The one-pixel brush: a Bresenham line with both end points.
Rect paint_pixel_line(Document& document, Layer& layer, double x0, double y0, double x1, double y1,
                      const EditOptions& options, bool erase) {
    // Pixel coordinates are kept in 64 bits because the differences and the doubled error term
    // below may not fit in 32 bits when the end points are far apart.
    const std::int64_t xa = floor_to_edge(x0);
    const std::int64_t ya = floor_to_edge(y0);
    const std::int64_t xb = floor_to_edge(x1);
    const std::int64_t yb = floor_to_edge(y1);
    const Rect canvas = canvas_rect(document);
    // The far edges are exclusive, hence the + 1: a line from x = 3 to x = 7 covers five columns,
    // 3 up to but not including 8.
    const Rect rect = clip_edges_to_rect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb) + 1,
                                         std::max(ya, yb) + 1, canvas);
    if (rect.empty()) {
        return Rect{};
    }
    // Growth comes before the sink is built on the layer. Erasing and locked transparency add no
    // paint to empty areas, so they need no growth.
    if (!erase && !options.lock_transparency) {
        expand_layer_to_include_rect(layer, rect, document.color_state().depth);
    }
    DabPixelSink sink(layer, options, erase, options.color);
    const std::int64_t dx = xb > xa ? xb - xa : xa - xb;
    const std::int64_t dy = yb > ya ? yb - ya : ya - yb;
    const std::int64_t sx = xa < xb ? 1 : -1;
    const std::int64_t sy = ya < yb ? 1 : -1;
    // Traced from (0, 0) to (3, 1): dx = 3, dy = 1 and err starts at 2. The pixels visited are (0,
    // 0), (1, 0), (2, 1) and (3, 1), with y stepping when err has dropped to 1 and the doubled
    // value 2 is below dx.
    std::int64_t err = dx - dy;
    std::int64_t x = xa;
    std::int64_t y = ya;
    for (;;) {
        // The walk covers the whole line, including stretches outside the canvas, so that the
        // visible pixels do not depend on the clipping. The clamp keeps the narrowing to int in
        // range for those outside positions.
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
        // Testing after the paint and before the step includes both end points, and a segment
        // whose ends share a pixel paints that pixel once.
        if (x == xb && y == yb) {
            break;
        }
        // Both tests use the doubled error of the current pixel, taken before err changes. When
        // both hold, the step is diagonal.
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

// The capsule swept by a disc, each pixel written once with its largest
// coverage along the segment.
Rect paint_disc_capsule(Document& document, Layer& layer, double x0, double y0, double x1, double y1,
                        const EditOptions& options, bool erase) {
    const DiscCapsule capsule(x0, y0, x1, y1, options.size, options.softness, canvas_rect(document));
    const Rect rect = capsule.rect();
    if (rect.empty()) {
        return Rect{};
    }
    if (!erase && !options.lock_transparency) {
        expand_layer_to_include_rect(layer, rect, document.color_state().depth);
    }
    DabPixelSink sink(layer, options, erase, options.color);
    // The previous cap is passed on for skipping only when a pixel filter is set, no selection
    // applies and the edge is not softened. Otherwise skip is null.
    const bool skip_cap = options.previous_cap && options.pixel_filter && !options.selection_coverage &&
                          options.softness <= 0;
    const PreviousCap* skip = skip_cap ? &*options.previous_cap : nullptr;
    const int bottom = rect.y + rect.height;
    std::vector<float> coverage;
    for (int py = rect.y; py < bottom; ++py) {
        std::uint8_t* row = sink.row(py);
        if (row == nullptr) {
            continue;
        }
        std::int64_t first = 0;
        std::int64_t end = 0;
        // The row call sets the column range [first, end) and the coverage values, whose index 0
        // belongs to column first. The vector lives outside the loop so its storage can be reused
        // from row to row.
        capsule.row(py, skip, first, end, coverage);
        for (std::int64_t column = first; column < end; ++column) {
            const float k = coverage[static_cast<std::size_t>(column - first)];
            if (!(k > 0.0f)) {
                continue;
            }
            const int px = static_cast<int>(column);
            const float s = edit_selection_coverage(options, px, py);
            if (!(s > 0.0f)) {
                continue;
            }
            std::uint8_t* pixel = sink.pixel(row, px);
            if (pixel == nullptr) {
                continue;
            }
            // Shape and selection coverage multiply: a pixel half covered by the disc and half
            // selected is written with 0.25.
            sink.write(px, py, pixel, k * s, false);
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
    // Without this branch n would still be 1, and a click would put two dabs on the same spot.
    if (!(length > kEpsilon)) {
        return paint_brush_dab(document, layer_id, x0, y0, options, erase);
    }
    // Rounding the count up keeps the gap at or below the step. Size 40 gives a step of 5; a
    // length of 12 gives n = 3, so four dabs fall at 0, 4, 8 and 12.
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
    // Erasing lowers alpha, so the layer needs an alpha channel before any of the painters below
    // runs. With transparency locked, alpha is left as it is.
    if (erase && !options.lock_transparency) {
        ensure_alpha_for_erase(*layer);
    }
    // The order of these tests matters: sizes below 2 take the pixel line whatever their shape,
    // then round tips take the capsule, with a roundness of 99 or more counted as a full circle.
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
    // Below one pixel the target equals the start, so the walk that follows has zero length and
    // places the first dab without recording a direction. A movement of (0.6, 0.6) is about 0.85
    // long and counts as still; (1, 1) is about 1.41 and supplies a direction.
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

// Scatter moves the dab's centre, while opacity and flow merge into one strength: 0.5 and 0.8 give
// 0.4.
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
    // The state lives for this call alone, so each call seeds afresh, and a deferred start has to
    // be settled before returning.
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
    // Reached with a pending start only when the segment was shorter than kDirectionDistance,
    // since a walk sets started and clears pending. A segment of 2 pixels is walked here, using
    // its own direction.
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
    // A missing or unusable tip leaves the stroke state untouched; the stateless form then decides
    // between computed painting and nothing.
    if (!usable_brush_tip(options.tip)) {
        return paint_brush_segment(document, layer_id, x0, y0, x1, y1, options, erase);
    }
    return paint_tip_segment(document, layer_id, x0, y0, x1, y1, options, erase, state);
}

Rect paint_tip_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                       const EditOptions& options, bool erase, BrushTipStrokeState& state) {
    double sx = x0;
    double sy = y0;
    // While the start waits, distance is measured from the remembered start, not from this
    // segment's. Moving (0, 0) to (2, 0) paints nothing; a following segment to (4, 0) measures 4
    // and is walked from (0, 0), so no part of the path is lost.
    if (!state.started && defers_start(options)) {
        if (state.pending) {
            sx = state.pending_x;
            sy = state.pending_y;
        } else {
            state.pending = true;
            state.pending_x = x0;
            state.pending_y = y0;
        }
        // Recorded even when the call returns without painting, because finish_brush_tip_stroke
        // aims the first dab at this position.
        state.last_x = x1;
        state.last_y = y1;
        // The direction is not reliable yet.
        if (!(std::hypot(x1 - sx, y1 - sy) >= kDirectionDistance)) {
            return Rect{};
        }
    }
    return walk_tip_segment(document, layer_id, sx, sy, x1, y1, options, erase, state);
}

// Spacing runs along the path, across segment joints. With a step of 10, a first segment of 25
// places dabs at 0, 10 and 20 and leaves a carry of 5; a next segment of 12 places one at 5 and
// leaves 3.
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
        // The count is drawn before the variations, all from the same generator, so changing this
        // order changes every later dab of a jittered stroke.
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
        // Counted once per position, not per dab, so painting several dabs at a position does not
        // speed up the fade.
        ++state.context.dab_count;
        ++placed;
        // The callback gets the area changed so far, after every 64th position of this call; the
        // counter restarts with each segment.
        return options.stroke_progress && placed % 64 == 0 && options.stroke_progress(changed);
    };

    if (state.started) {
        // A started stroke that has not moved keeps its carry, so repeated events at one point add
        // no dabs.
        if (!(length > kEpsilon)) {
            return Rect{};
        }
        advance_stroke_direction(state.context, dx, dy);
    } else {
        // The generator is seeded once, at the first dab. Seeding per segment would repeat the
        // same jitter in each of them.
        state.started = true;
        if (active) {
            state.rng.seed(static_cast<std::uint32_t>(dynamics.stroke_seed));
        }
        // The direction is folded in before placing, so even the first dab can follow it.
        if (length > kEpsilon) {
            advance_stroke_direction(state.context, dx, dy);
        }
        const bool stop = place(x0, y0);
        // Airbrush dabs requested during the wait are made up here, now that the start is settled:
        // one dab per request, without scatter or count sampling, each advancing the fade. A stop
        // request drops them.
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
    // The comparison includes the end: with length 20 and step 10, dabs fall at 10 and 20, and the
    // carry becomes 10, so the next segment does not repeat the joint.
    while (p <= length) {
        if (place(x0 + dx * p / length, y0 + dy * p / length)) {
            // After a stop the rest of this segment is dropped, and the next one places its first
            // dab a full step from its own start.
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
    // A walk clears pending and sets started, so calling this for a stroke already under way, or
    // twice, paints nothing.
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
                // Setting the latest position as well makes a release without movement resolve to
                // this same point.
                state.pending_x = state.last_x = x;
                state.pending_y = state.last_y = y;
            }
            ++state.pending_dabs;
            return Rect{};
        }
        // Marks the stroke as started with the same seed the walk would use, so a later segment
        // continues this sequence instead of reseeding.
        state.started = true;
        state.rng.seed(static_cast<std::uint32_t>(options.dynamics.stroke_seed));
    }
    // An airbrush held still does not wander.
    BrushDynamics still = options.dynamics;
    still.scatter = 0.0;
    const BrushDabVariation variation = sample_dab_variation(still, state.rng, state.context, options.size);
    const Rect changed = paint_varied_dab(document, layer_id, x, y, options, false, variation);
    // Holding still advances the fade just as moving does.
    ++state.context.dab_count;
    return changed;
}

}  // namespace velmor
