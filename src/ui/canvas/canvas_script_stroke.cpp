// The canvas side of scripted brush strokes: converting between the live
// brush and the stroke record, and replaying a stroke through the painting
// engine exactly as a pen would, with the user's brush put back afterwards.
// Kept with the stroke record so that the canvas header needs only its name.

#include <QPointF>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "core/edit/stroke_stabilizer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/script_stroke.h"

namespace velmor::ui {

namespace {

// The id of the built-in square tip in the brush tip library.
constexpr const char* kBuiltinSquareTipId = "builtin.square";

constexpr double kCatchUpRate = 12.0;
constexpr int kAirbrushIntervalMs = 50;
// Milliseconds on the stroke's own timeline, not real time; the stabilizer is given the same step
// in seconds, 0.016.
constexpr int kCatchUpIntervalMs = 16;

// Rounds to the nearest pixel with halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
[[nodiscard]] QPoint whole_pixel(QPointF point) {
    return QPoint(static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y())));
}

[[nodiscard]] std::optional<CanvasWidget::PenInputSample> pen_sample_for(const ScriptStrokePoint& point) {
    // A point without pen values clears the pen sample instead of leaving the one from the
    // previous point in force.
    if (!point.has_pen_values()) {
        return std::nullopt;
    }
    CanvasWidget::PenInputSample sample;
    // A point may carry tilt or rotation alone. Pressure then reads as full, while has_pressure
    // stays false to tell it from a measured 1.0.
    sample.pressure = point.has_pressure ? point.pressure : 1.0f;
    sample.has_pressure = point.has_pressure;
    if (point.has_tilt) {
        sample.x_tilt = point.x_tilt;
        sample.y_tilt = point.y_tilt;
        sample.has_tilt = true;
    }
    if (point.has_tangential_pressure) {
        sample.tangential_pressure = point.tangential_pressure;
        sample.has_tangential_pressure = true;
    }
    if (point.has_rotation) {
        sample.rotation = point.rotation;
        sample.has_rotation = true;
    }
    return sample;
}

}  // namespace

// Serves both as the record of the user's brush and as the snapshot that paint_script_stroke
// restores. Some settings are merged on the way, so it is not an exact copy; the restoring code
// makes up the difference.
ScriptStroke CanvasWidget::current_script_brush() const {
    ScriptStroke stroke;
    stroke.eraser = tool_ == CanvasTool::Eraser;
    stroke.mixer = tool_ == CanvasTool::MixerBrush;
    stroke.color = primary_color_;
    stroke.background_color = secondary_color_;
    stroke.size = brush_size_;
    stroke.softness = brush_softness_;
    // The mixer has a flow of its own and no opacity here, so opacity is recorded as 100 and not
    // as the brush's value.
    if (stroke.mixer) {
        stroke.opacity = 100;
        stroke.flow = mixer_flow_;
    } else {
        stroke.opacity = brush_opacity_;
        stroke.flow = brush_flow_;
    }
    stroke.tip = brush_tip_;
    stroke.tip_id = brush_tip_id_;
    // The built-in square has no tip image and is known only by shape 1. It is recorded by its id,
    // which apply_script_brush turns back into the shape.
    if (brush_tip_ == nullptr && brush_shape_ == 1) {
        stroke.tip_id = QString::fromLatin1(kBuiltinSquareTipId);
    }
    stroke.dynamics = brush_dynamics_;
    stroke.angle = brush_base_angle_degrees_;
    stroke.roundness = brush_base_roundness_;
    // An override comes before the tip's own spacing. With neither, the record keeps the value it
    // was made with.
    if (brush_spacing_override_) {
        stroke.spacing = brush_spacing_override_;
    } else if (brush_tip_ != nullptr) {
        stroke.spacing = brush_tip_->spacing;
    }
    stroke.airbrush = brush_build_up_ && !stroke.eraser && !stroke.mixer;
    stroke.paint_mode = brush_paint_mode_;
    stroke.wet = mixer_wet_;
    stroke.load = mixer_load_;
    stroke.mix = mixer_mix_;
    stroke.sample_all_layers = mixer_sample_all_layers_;
    // The record has no switch for the pen as a whole, so each setting is stored already combined
    // with it: with the pen off, all three are false.
    stroke.pressure_size = pen_settings_.enabled && pen_settings_.pressure_size;
    stroke.pressure_opacity = pen_settings_.enabled && pen_settings_.pressure_opacity;
    stroke.tilt_shape = pen_settings_.enabled && pen_settings_.tilt_shape;
    stroke.size_minimum = pen_settings_.size_minimum;
    stroke.opacity_minimum = pen_settings_.opacity_minimum;
    stroke.tilt_minimum_roundness = pen_settings_.tilt_minimum_roundness;
    stroke.smoothing_amount = brush_smoothing_;
    stroke.pulled_string = brush_smoothing_pulled_string_;
    stroke.catch_up = brush_smoothing_catch_up_;
    stroke.catch_up_on_end = brush_smoothing_catch_up_end_;
    stroke.adjust_for_zoom = brush_smoothing_zoom_adjust_;
    // In percent: a zoom of 1.5 is stored as 150.
    stroke.reference_zoom = zoom_ * 100.0;
    return stroke;
}

void CanvasWidget::apply_script_brush(const ScriptStroke& stroke) {
    // The tool is set directly: the window's tool switching would save and
    // load per-tool settings.
    tool_ = stroke.mixer ? CanvasTool::MixerBrush : stroke.eraser ? CanvasTool::Eraser : CanvasTool::Brush;
    primary_color_ = stroke.color;
    secondary_color_ = stroke.background_color;
    set_brush_size(stroke.size);
    set_brush_opacity(stroke.opacity);
    set_brush_flow(stroke.flow);
    set_brush_softness(stroke.softness);
    brush_build_up_ = stroke.airbrush;
    set_brush_paint_mode(stroke.paint_mode);
    set_brush_tip(stroke.tip, stroke.tip_id);
    brush_spacing_override_ = stroke.spacing;
    // The other half of the square tip rule: only the built-in id without a tip image gives shape
    // 1.
    set_brush_shape(stroke.tip == nullptr && stroke.tip_id == QLatin1String(kBuiltinSquareTipId) ? 1 : 0);
    brush_dynamics_ = effective_brush_dynamics(stroke.dynamics);
    set_brush_base_shape(stroke.angle, stroke.roundness);
    // The single recorded flow goes to the brush and the mixer alike, so applying a record
    // overwrites both.
    set_mixer_settings(stroke.wet, stroke.load, stroke.mix, stroke.flow, stroke.sample_all_layers);
    PenSettings pen;  // on, with the default minimums
    pen.pressure_size = stroke.pressure_size;
    pen.pressure_opacity = stroke.pressure_opacity;
    pen.tilt_shape = stroke.tilt_shape;
    pen.size_minimum = stroke.size_minimum;
    pen.opacity_minimum = stroke.opacity_minimum;
    pen.tilt_minimum_roundness = stroke.tilt_minimum_roundness;
    pen_settings_ = pen;
    set_brush_smoothing(stroke.smoothing_amount, stroke.pulled_string, stroke.catch_up, stroke.catch_up_on_end,
                        stroke.adjust_for_zoom);
}

// Replays the points on a simulated clock and returns the union of the areas painted. The callback
// is given such areas and stops the stroke by returning true; what is already painted stays. An
// empty stroke returns an empty rectangle and leaves the brush untouched.
QRect CanvasWidget::paint_script_stroke(const ScriptStroke& stroke, const std::function<bool(const QRect&)>& changed) {
    if (stroke.points.empty()) {
        return QRect();
    }

    // Everything painting touches, put back on every way out.
    const ScriptStroke saved_brush = current_script_brush();
    const CanvasTool saved_tool = tool_;
    const bool saved_interaction = stroke_running_;
    const std::optional<PenInputSample> saved_pen_sample = pen_sample_;
    const PenSettings saved_pen_settings = pen_settings_;
    const std::optional<std::uint32_t> saved_test_seed = brush_dynamics_test_seed_;
    // Kept apart because the snapshot records a tip's own spacing as if it were an override;
    // applying that alone would leave the user with an override never set.
    const std::optional<double> saved_spacing_override = brush_spacing_override_;
    // Both flows are needed, as applying a record writes one value to both. Opacity and airbrush
    // are kept for a like reason: the snapshot gives 100 for a mixer and no airbrush for an
    // eraser.
    const int saved_brush_flow = brush_flow_;
    const int saved_mixer_flow = mixer_flow_;
    const int saved_opacity = brush_opacity_;
    const bool saved_airbrush = brush_build_up_;
    // The record cannot carry these exactly (a tip id without a tip, disabled
    // dynamics sections), so they are kept as they are.
    const QString saved_tip_id = brush_tip_id_;
    const int saved_shape = brush_shape_;
    const BrushDynamics saved_dynamics = brush_dynamics_;
    const PaintMode saved_paint_mode = brush_paint_mode_;
    BrushProgressHook saved_hook = stroke_rect_hook_;
    const bool saved_stop = brush_stop_requested_;

    const auto restore = qScopeGuard([&] {
        reset_brush_smoothing();
        clear_brush_stroke_tracking();
        stroke_stabilizer_ = StrokeStabilizer{};
        // The snapshot goes first, through the setters, and the exact values are written over it
        // afterwards. In the opposite order it would overwrite them again.
        apply_script_brush(saved_brush);
        tool_ = saved_tool;
        stroke_running_ = saved_interaction;
        pen_sample_ = saved_pen_sample;
        pen_settings_ = saved_pen_settings;
        brush_dynamics_test_seed_ = saved_test_seed;
        brush_spacing_override_ = saved_spacing_override;
        brush_flow_ = saved_brush_flow;
        mixer_flow_ = saved_mixer_flow;
        brush_opacity_ = saved_opacity;
        brush_build_up_ = saved_airbrush;
        brush_tip_id_ = saved_tip_id;
        brush_shape_ = saved_shape;
        brush_dynamics_ = saved_dynamics;
        brush_paint_mode_ = saved_paint_mode;
        stroke_rect_hook_ = std::move(saved_hook);
        scaled_brush_tip_cache_.clear();  // the shape was put back without its setter
        brush_stop_requested_ = saved_stop;
    });

    apply_script_brush(stroke);
    brush_stop_requested_ = false;
    // Passes the engine's progress on to the caller. Once the flag is set the hook keeps returning
    // true, so a stop holds even if a later answer is false. The reference to the callback is good
    // only during this call; the guard above puts the old hook back before it ends.
    stroke_rect_hook_ = [this, &changed](const QRect& rect) {
        if (changed && changed(rect)) {
            brush_stop_requested_ = true;
        }
        return brush_stop_requested_;
    };

    stroke_running_ = false;
    // The seed comes from the record, so its random dynamics do not depend on when the stroke is
    // played. Only the low 32 bits are used.
    brush_dynamics_test_seed_ = static_cast<std::uint32_t>(stroke.dynamics.stroke_seed);
    clear_brush_stroke_tracking();
    reset_brush_smoothing();
    if (stroke.mixer) {
        begin_mixer_brush_stroke();
    }

    const bool eraser = stroke.eraser && !stroke.mixer;
    const bool timed = stroke.timed();
    // Without a callback this is false, so the stroke runs to its end.
    const auto ask = [&](const QRect& rect) { return changed && changed(rect); };
    const auto one_pixel = [this] { return effective_brush_input().size == 1; };

    const ScriptStrokePoint& first = stroke.points.front();
    // Set before the first dab, and again before each later point is drawn, so that painting reads
    // the pen values of the point it is drawing.
    pen_sample_ = pen_sample_for(first);
    StrokeStabilizerConfig config;
    // Without zoom adjustment the amount is divided by the recorded zoom: 40 at 200 percent gives
    // a distance of 20, at 50 percent 80.
    config.distance = stroke.adjust_for_zoom
                          ? static_cast<double>(stroke.smoothing_amount)
                          : stroke.smoothing_amount / (stroke.reference_zoom / 100.0);
    config.pulled_string = stroke.pulled_string;
    config.catch_up = stroke.catch_up;
    config.catch_up_on_end = stroke.catch_up_on_end;
    config.catch_up_rate = kCatchUpRate;
    stroke_stabilizer_.begin(first.x, first.y, config);
    const QPointF start(first.x, first.y);
    if (!one_pixel()) {
        begin_brush_smoothing(start);
    }
    // The first point is always drawn as a dab, so a stroke of a single point still leaves a mark.
    QRect total = draw_brush_at(whole_pixel(start), eraser);
    QPointF current = start;

    // From the current position to a target, as the pen would draw it.
    const auto draw_to = [&](QPointF target) {
        // A one-pixel brush is drawn as a straight segment from the current pixel. Other sizes
        // pass only the target, as the smoothing started above follows the path itself.
        const QRect rect = one_pixel() ? draw_brush_segment(whole_pixel(current), whole_pixel(target), eraser, false)
                                       : advance_smoothed_brush_stroke(target, eraser);
        total = total.united(rect);
        current = target;
    };

    constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
    // The largest integer stands for a clock that is switched off. The smaller of the two clocks
    // is then the running one, and the loop returns before adding to a clock that is off.
    std::int64_t airbrush_clock =
        timed && stroke.airbrush && !stroke.eraser && !stroke.mixer ? kAirbrushIntervalMs : never;
    std::int64_t catch_up_clock = timed && stroke.catch_up && stroke.smoothing_amount > 0 ? kCatchUpIntervalMs : never;
    bool stopped = false;

    // The standing pen between samples: catch-up ticks and airbrush dabs.
    const auto advance_timeline = [&](std::int64_t t, bool inclusive) {
        while (!stopped) {
            // Takes the earlier of the two clocks each time, so ticks at 16, 32 and 48 ms come
            // before the dab at 50. On a tie, as at 400 ms, the tick goes first and the dab lands
            // on the moved position.
            const std::int64_t next = std::min(airbrush_clock, catch_up_clock);
            // An event at exactly t waits for the inclusive call, which is made after the sample
            // at t has been drawn.
            if (next == never || next > t || (next == t && !inclusive)) {
                return;
            }
            if (catch_up_clock <= airbrush_clock) {
                if (const std::optional<StrokeStabilizerPoint> moved =
                        stroke_stabilizer_.tick(kCatchUpIntervalMs / 1000.0)) {
                    draw_to(QPointF(moved->x, moved->y));
                }
                // Moves on even when the tick gave no point; otherwise the loop would never reach
                // t.
                catch_up_clock += kCatchUpIntervalMs;
            } else {
                // Dabs fall at the stabilized position, which may trail behind the recorded pen.
                total = total.united(draw_airbrush_dab(current));
                airbrush_clock += kAirbrushIntervalMs;
            }
            if (ask(total) || brush_stop_requested_) {
                stopped = true;
            }
        }
    };

    for (std::size_t i = 1; i < stroke.points.size() && !stopped; ++i) {
        const ScriptStrokePoint& point = stroke.points[i];
        // Asked with everything painted so far, before the next point is touched, so a stop here
        // adds no more paint.
        if (ask(total)) {
            stopped = true;
            break;
        }
        if (timed) {
            // The pause before this sample is played first, with the previous point's pen values
            // still set, since that is the pen which was standing there.
            advance_timeline(point.time_ms, false);
            if (stopped) {
                break;
            }
        }
        pen_sample_ = pen_sample_for(point);
        // The stabilizer turns the recorded position into the one to paint, and the stroke is
        // drawn to that.
        const StrokeStabilizerPoint output = stroke_stabilizer_.move(point.x, point.y);
        draw_to(QPointF(output.x, output.y));
        if (brush_stop_requested_) {
            stopped = true;
            break;
        }
        if (timed) {
            // A stop raised in here needs no break; the loop condition sees it.
            advance_timeline(point.time_ms, true);
        }
    }

    // Only a stroke that ran through gets its tail and its tip finish. A stopped one ends where it
    // was, and the guard clears the smoothing and tracking left behind.
    if (!stopped) {
        const ScriptStrokePoint& last = stroke.points.back();
        const StrokeStabilizerPoint output = stroke_stabilizer_.finish(last.x, last.y);
        const QPointF target(output.x, output.y);
        const QRect rect = one_pixel() ? draw_brush_segment(whole_pixel(current), whole_pixel(target), eraser, false)
                                       : finish_smoothed_brush_stroke(target, eraser);
        total = total.united(rect);
        total = total.united(finish_brush_tip_stroke(eraser));
    }
    return total;
}

}  // namespace velmor::ui
