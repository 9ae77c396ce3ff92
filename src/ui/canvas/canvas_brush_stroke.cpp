// Brush, Eraser, Pattern Stamp and Mixer Brush strokes on the active pixel
// layer: every step builds its edit options from the canvas, installs the
// stroke compositor and paints either spaced dabs (the spacing carried from
// segment to segment) or the swept shape of a segment in one engine call.
// Pointer strokes and script strokes come here alike. GUI thread only.

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/edit/brush_dab.h"
#include "core/edit/brush_segment.h"
#include "core/edit/disc_capsule.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/layer_alpha.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/capsule_chain_writer.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Turns pointer and script movement into paint on the active layer and returns the rectangle that
// changed. A step takes the brush for the current pen sample, builds options, adds the tip where
// one is used, installs the compositor and then calls the engine; that order matters because the
// compositor reads the finished options. draw_brush_segment chooses between mask painting, spaced
// dabs, a tip bitmap and a swept shape. Curves are cut into such segments or painted as one chain.
// The last dab position, spacing carry, joint cache and tip stroke state link one step to the
// next.
constexpr double kNoMovement = 2.220446049250313e-16;
// Tolerance in document pixels for the dab walk, so rounding neither drops a dab due exactly at
// the end nor adds a second one beside it.
constexpr double kWalkSlack = 0.001;
constexpr double kSmoothingEpsilon = 0.01;
// Asking the stroke hook after each dab would be costly, so the walk asks after every 64. A stop
// request can therefore come up to 63 dabs late.
constexpr int kDabsPerHookCall = 64;
// A smoothed curve is cut into steps of an eighth of the brush, a few
// microseconds each: asking the hook after every one cost more than the step.
constexpr int kCurveStepsPerHookCall = 16;
// One segment never asks for more dabs than this, whatever the spacing; a
// scripted spacing of 0.01 px over a long segment would otherwise ask for
// millions.
constexpr double kMostDabsPerSegment = 65536.0;

[[nodiscard]] QRect qrect_from(const velmor::Rect& rect) {
    return rect.empty() ? QRect() : QRect(rect.x, rect.y, rect.width, rect.height);
}

[[nodiscard]] QRect united(const QRect& a, const QRect& b) {
    // QRect::united skips only null rectangles, so an empty one with a position could stretch the
    // result. Testing isEmpty leaves it out.
    if (b.isEmpty()) {
        return a;
    }
    if (a.isEmpty()) {
        return b;
    }
    return a.united(b);
}

[[nodiscard]] double distance(QPointF a, QPointF b) noexcept { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

[[nodiscard]] QPoint lround_point(QPointF p) {
    // Halves round away from zero: 10.5 becomes 11 and -0.5 becomes -1.
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

using PenSample = CanvasWidget::PenInputSample;

[[nodiscard]] float mix(float a, float b, double t) noexcept { return static_cast<float>(a + (b - a) * t); }

[[nodiscard]] bool same_pen_values(const PenSample& a, const PenSample& b) noexcept {
    // An exact comparison, presence flags included. A reading that appears or vanishes counts as a
    // change even if its number is the same.
    return a.has_pressure == b.has_pressure && a.has_tilt == b.has_tilt &&
           a.has_tangential_pressure == b.has_tangential_pressure && a.has_rotation == b.has_rotation &&
           a.pressure == b.pressure && a.x_tilt == b.x_tilt && a.y_tilt == b.y_tilt &&
           a.tangential_pressure == b.tangential_pressure && a.rotation == b.rotation;
}

// The pens of a piece when they change along it; none when the piece is
// painted with the live sample alone.
[[nodiscard]] std::optional<CanvasWidget::StrokePens> changing_pens(const CanvasWidget::StrokePens& pens) {
    // All three samples must be present, which is what lets pen_on_curve dereference them
    // unchecked.
    if (!pens.start || !pens.control || !pens.end ||
        (same_pen_values(*pens.start, *pens.control) && same_pen_values(*pens.control, *pens.end))) {
        return std::nullopt;
    }
    return pens;
}

// The pen at t on the quadratic curve through the three pens.
[[nodiscard]] PenSample pen_on_curve(const CanvasWidget::StrokePens& pens, double t) {
    // Mixing the two mixed samples once more gives the same quadratic weights as the position: at
    // t = 0.5 they are a quarter, a half and a quarter.
    return CanvasWidget::interpolated_pen_sample(CanvasWidget::interpolated_pen_sample(*pens.start, *pens.control, t),
                                                 CanvasWidget::interpolated_pen_sample(*pens.control, *pens.end, t), t);
}

}  // namespace

void CanvasWidget::install_brush_stroke_compositor(EditOptions& options, bool erase) {
    if (stroke_rect_hook_) {
        // The callback captures this widget, so the options must not outlive it. Once the hook has
        // asked for a stop, the flag keeps the answer true for the calls that follow.
        options.stroke_progress = [this](velmor::Rect changed) {
            if (stroke_rect_hook_ && stroke_rect_hook_(qrect_from(changed))) {
                brush_stop_requested_ = true;
            }
            return brush_stop_requested_;
        };
    }
    const std::optional<std::uint64_t> layer_id = document_ != nullptr ? document_->active_layer_id() : std::nullopt;
    const Layer* layer = layer_id ? document_->find_layer(*layer_id) : nullptr;
    BrushStrokeStep step;
    step.tool = effective_tool_for_input();
    step.erase = erase;
    step.brush_opacity = brush_opacity_;
    // The Mixer Brush has a flow setting of its own; the other tools share the brush flow.
    step.flow = step.tool == MixerBrush ? mixer_flow_ : brush_flow_;
    step.brush_paint_mode = brush_paint_mode_;
    step.mixer_wet = mixer_wet_;
    step.mixer_load = mixer_load_;
    step.mixer_mix = mixer_mix_;
    step.primary_gain = options.color_gain;
    step.secondary_gain = options.secondary_gain;
    if (pattern_stamp_pattern_) {
        // A pointer into the pattern held by the widget, so that pattern must stay in place while
        // the step is painted.
        step.pattern = &pattern_stamp_pattern_->pixels;
        step.pattern_origin = pattern_stamp_origin_;
    }
    step.wet_edge_observer = [this](int x, int y, float coverage, const EditColor& color) {
        observe_wet_edge_coverage(x, y, coverage, color);
    };
    stroke_compositor_.install(options, document_, layer, step);
}

void CanvasWidget::reset_stroke_compositor() {
    // Ends both kinds of carried state: the stroke record is cleared, and a null image replaces
    // any all-layers picture of the mixer.
    stroke_compositor_.clear_stroke();
    stroke_compositor_.begin_mixer_stroke(QImage());
}

void CanvasWidget::begin_mixer_brush_stroke() {
    // The picture is rendered once, when the stroke begins, so paint laid down later in the stroke
    // does not appear in it. Without the option or a document, a null image is passed on.
    QImage all_layers;
    if (mixer_sample_all_layers_ && document_ != nullptr) {
        all_layers = render_document_image_with_processing({});
    }
    stroke_compositor_.begin_mixer_stroke(std::move(all_layers));
}

int CanvasWidget::dab_stroke_brush_shape() const noexcept {
    const CanvasTool tool = effective_tool_for_input();
    // The square shape applies to Brush and Eraser; dabs of the other tools are round whatever
    // brush_shape_ holds.
    return tool == Brush || tool == Eraser ? brush_shape_ : 0;
}

double CanvasWidget::brush_stamp_spacing(const EffectiveBrushInput& input) const {
    if (brush_spacing_override_) {
        // An override is a fraction of the brush size and may go down to 0.01 pixels; the walk
        // widens it again if a segment would need too many dabs.
        return std::max(input.size * *brush_spacing_override_, 0.01);
    }
    // An eighth of the size, kept within 1 to 64 pixels: size 4 gives 1, size 100 gives 12.5 and
    // size 1024 gives 64.
    return std::clamp(std::max(input.size, 1) / 8.0, 1.0, 64.0);
}

bool CanvasWidget::brush_uses_dab_stroke(const EffectiveBrushInput& input, bool erase) const {
    // Custom tips always go the tip road, which spaces its dabs through brush_tip_stroke_ and not
    // through the walk here.
    if (has_brush_tip_) {
        return false;
    }
    const CanvasTool tool = effective_tool_for_input();
    const bool soft_dabs = input.size >= 2 && input.softness > 0;
    if (brush_spacing_override_) {
        // With an override, only painting with active dynamics goes on to the checks below; an
        // eraser or a brush without dynamics takes spaced dabs at once.
        if (erase || !brush_dynamics_.active()) {
            return true;
        }
    } else if (erase) {
        return soft_dabs;
    }
    if (tool == MixerBrush) {
        return true;
    }
    // Active dynamics send the Brush to the tip road with a built-in mask, so this test has to
    // come before those for flow, build-up and softness.
    if (tool == Brush && brush_dynamics_.active()) {
        return false;
    }
    // Below full flow, paint has to gather where dabs overlap, which a single swept shape cannot
    // do. A hard brush at full flow without build-up falls through to the swept shape.
    if ((tool == Brush || tool == PatternStamp) && brush_flow_ < 100) {
        return true;
    }
    if (tool == Brush && brush_build_up_) {
        return true;
    }
    return soft_dabs;
}

EditOptions CanvasWidget::current_brush_edit_options(const EffectiveBrushInput& input) {
    // The Mixer Brush passes full opacity to the engine, whatever the opacity setting or the pen
    // says.
    const int opacity = effective_tool_for_input() == MixerBrush ? 100 : input.opacity;
    return edit_options(primary_color_, secondary_color_, input.size, opacity, input.softness, false,
                        active_layer_locks_transparent_pixels(), *this, input.roundness, input.angle_degrees);
}

namespace {

// The active layer's id, or none when nothing can be painted.
[[nodiscard]] std::optional<std::uint64_t> paint_layer_id(const Document* document) {
    if (document == nullptr) {
        return std::nullopt;
    }
    return document->active_layer_id();
}

}  // namespace

// The tip part of a continuous or tip step's options.
void CanvasWidget::apply_stroke_tip(EditOptions& options, const EffectiveBrushInput& input, bool erase) {
    const CanvasTool tool = effective_tool_for_input();
    // A Pattern Stamp without a custom tip skips this call, so it gets neither a built-in mask nor
    // the square shape.
    if (tool != PatternStamp || has_brush_tip_) {
        apply_brush_tip_to_options(options, input.size, input.softness);
    }
    if (tool == PatternStamp || tool == MixerBrush || erase) {
        // Must follow the call above, which fills in the dynamics. These tools keep the tip but
        // not its variation.
        options.dynamics = BrushDynamics{};
    }
    // Active dynamics can put a built-in mask into the options even for erasing; removing it
    // returns the eraser to the computed shape.
    if (erase && !has_brush_tip_) {
        options.tip = nullptr;
    }
}

// Stores what the engine held back as the stroke's first dab with the pen
// sample of that moment, so that the release paints it as the pen was then.
QRect CanvasWidget::paint_tip_step(QPointF from, QPointF to, const EditOptions& options, bool erase) {
    // The pen sample is stored only on the step where a dab becomes held. Later steps of the same
    // wait must not overwrite it with a newer pen.
    const bool held_before = brush_tip_stroke_.pending;
    const velmor::Rect changed = paint_brush_segment(*document_, *document_->active_layer_id(), from.x(), from.y(), to.x(),
                                             to.y(), options, erase, brush_tip_stroke_);
    if (!held_before && brush_tip_stroke_.pending) {
        remember_held_first_dab_pen_sample(erase);
    }
    return finalize_pending_wet_edges(qrect_from(changed));
}

QRect CanvasWidget::draw_brush_segment(QPoint from, QPoint to, bool erase, bool end_dab) {
    return draw_brush_segment(QPointF(from), QPointF(to), erase, end_dab);
}

QRect CanvasWidget::draw_brush_segment(QPointF from, QPointF to, bool erase, bool end_dab) {
    // Masks have their own painting code, so this test precedes the layer lookup and the dab and
    // compositor state.
    if (editing_grayscale_target()) {
        return draw_mask_brush_segment(from, to, erase);
    }
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    const EffectiveBrushInput input = effective_brush_input();
    if (brush_uses_dab_stroke(input, erase)) {
        return draw_brush_segment_with_dabs(from, to, erase, input, end_dab);
    }
    EditOptions options = current_brush_edit_options(input);
    // The tip goes in before the compositor, so that the compositor is installed over options that
    // are otherwise complete.
    apply_stroke_tip(options, input, erase);
    install_brush_stroke_compositor(options, erase);
    if (options.tip != nullptr) {
        return paint_tip_step(from, to, options, erase);
    }
    const CanvasTool tool = effective_tool_for_input();
    // The joint cache is for a hard, round, computed tip with no selection, observer or dab
    // colour. Under those conditions the end of one segment is a plain disc that the next can
    // leave out.
    const bool cacheable = (tool == Brush || tool == Eraser) && brush_opacity_ > 0 && !options.square_tip &&
                           options.roundness >= 99 && options.softness <= 0 && options.size >= 2 &&
                           options.pixel_filter && !options.selection_coverage && !options.pixel_observer &&
                           !options.dab_color;
    // The comparison is exact: a gap, a change of colour or a switch between painting and erasing
    // paints the joint in full. The radius comes from the cache because pen pressure may have
    // changed the size since.
    if (cacheable && segment_joint_cache_ && segment_joint_cache_->end == from && segment_joint_cache_->erase == erase &&
        segment_joint_cache_->color == options.color) {
        // The previous segment painted this circle already.
        options.previous_cap = PreviousCap{from.x(), from.y(), static_cast<double>(segment_joint_cache_->radius)};
    }
    QRect changed = qrect_from(paint_brush_segment(*document_, *layer, from.x(), from.y(), to.x(), to.y(), options,
                                                   erase));
    if (cacheable) {
        segment_joint_cache_ = SegmentJoint{to, options.size / 2, options.color, erase};
    } else {
        // A segment that does not qualify also drops the old joint, so a later one cannot match a
        // circle from before it.
        segment_joint_cache_.reset();
    }
    if (end_dab) {
        const QPoint end = lround_point(to);
        // The cap describes the start of the segment. Left in place, it could keep part of the
        // closing dab from being painted.
        options.previous_cap.reset();
        changed = united(changed, qrect_from(paint_brush(*document_, *layer, end.x(), end.y(), options, erase)));
    }
    return finalize_pending_wet_edges(changed);
}

QRect CanvasWidget::draw_brush_segment_with_dabs(QPointF from, QPointF to, bool erase,
                                                 const EffectiveBrushInput& input, bool end_dab) {
    if (!paint_layer_id(document_)) {
        return QRect();
    }
    EditOptions options = current_brush_edit_options(input);
    // Set here because this road does not call apply_stroke_tip, which sets the flag for the other
    // roads.
    options.square_tip = dab_stroke_brush_shape() == 1;
    install_brush_stroke_compositor(options, erase);

    // Larger brushes compare positions within the slack. A one-pixel brush compares the pixel each
    // position falls in, since a second dab there would only hit the same pixel again.
    const auto at_end = [&input, to](QPointF dab) {
        if (input.size > 1) {
            return distance(dab, to) <= kWalkSlack;
        }
        return std::floor(dab.x() + 0.5) == std::floor(to.x() + 0.5) &&
               std::floor(dab.y() + 0.5) == std::floor(to.y() + 0.5);
    };
    // Closes the segment with a dab at its end unless the last dab is already there, then restarts
    // the spacing from that point.
    const auto dab_at_end = [&](QRect painted) {
        if (!last_dab_position_ || !at_end(*last_dab_position_)) {
            painted = united(painted, draw_brush_dab(to, erase, options));
        }
        last_dab_position_ = to;
        dab_spacing_carry_ = 0.0;
        return painted;
    };

    QRect painted;
    if (!last_dab_position_) {
        if (!end_dab) {
            painted = draw_brush_dab(from, erase, options);
        }
        last_dab_position_ = from;
        dab_spacing_carry_ = 0.0;
    }
    const double d = distance(from, to);
    // Also protects the division by d below, which gives the direction of the walk.
    if (d <= kNoMovement) {
        return end_dab ? dab_at_end(painted) : painted;
    }
    // The walk is bounded: a spacing too fine for the segment's length widens.
    const double s = std::max(brush_stamp_spacing(input), d / kMostDabsPerSegment);
    // The carry is the distance already travelled since the last dab. It is limited to the present
    // spacing, which may have shrunk with the pen.
    const double carry_in = std::clamp(dab_spacing_carry_, 0.0, s);
    // With spacing 12.5 and carry 5, the first dab falls at 7.5; a 40-pixel segment then gets dabs
    // at 7.5, 20 and 32.5 and carries 7.5 on. A remainder within the slack waits a whole spacing,
    // so no dab doubles the last one.
    const double t0 = s - carry_in > kWalkSlack ? s - carry_in : s;
    double carry = 0.0;
    if (d + kWalkSlack >= t0) {
        const QPointF step = (to - from) / d;
        double t_last = t0;
        int walked = 0;
        // Each distance is worked out from t0 and the dab count, not by adding s repeatedly, so
        // rounding errors do not build up along a long segment.
        for (double t = t0; t <= d + kWalkSlack; t = t0 + s * walked) {
            const QPointF centre = from + step * t;
            painted = united(painted, draw_brush_dab(centre, erase, options));
            // Stored with every dab, so the early return for a stop leaves the position and the
            // carry describing what was really painted.
            last_dab_position_ = centre;
            dab_spacing_carry_ = 0.0;
            t_last = t;
            ++walked;
            if (stroke_rect_hook_ && walked % kDabsPerHookCall == 0 && stroke_rect_hook_(painted)) {
                brush_stop_requested_ = true;
                return painted;
            }
        }
        // The slack lets the last dab land up to 0.001 past the end, and the negative remainder is
        // then taken as 0.
        carry = std::max(d - t_last, 0.0);
    } else {
        // Too short for a dab, so the length is added to what was carried in: 3 pixels after a
        // carry of 5 leaves 8.
        carry = d + carry_in;
    }
    if (carry >= s) {
        // Reached when the first dab was put off by a whole spacing: spacing 10, carry 9.9995 and
        // a 3-pixel segment give 12.9995, which becomes 2.9995.
        carry = std::fmod(carry, s);
    }
    dab_spacing_carry_ = carry;
    return end_dab ? dab_at_end(painted) : painted;
}

QRect CanvasWidget::draw_brush_dab(QPointF centre, bool erase, EditOptions& options) {
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    // A queued dab has not been painted yet, so the empty rectangle is correct and the caller must
    // not read it as a failure. The dab is counted here, as it does not reach the count below.
    if (queue_batched_brush_dab(centre, erase, options)) {
        ++paint_dab_count_;
        return QRect();  // the flush reports its pixels
    }
    QRect painted;
    // Earlier queued dabs land before this one.
    for (const QRect& rect : flush_brush_dab_batch()) {
        painted = united(painted, rect);
    }
    // Painting in bands is tried first; when it declines, one engine call paints the whole dab.
    if (const std::optional<QRect> banded = draw_banded_brush_dab(centre, erase, options)) {
        painted = united(painted, *banded);
    } else {
        painted = united(painted,
                         qrect_from(paint_brush_dab(*document_, *layer, centre.x(), centre.y(), options, erase)));
    }
    ++paint_dab_count_;
    return finalize_pending_wet_edges(painted);
}

QRect CanvasWidget::draw_brush_at(QPoint position, bool erase) {
    const QPointF point(position);
    if (editing_grayscale_target()) {
        // A single position is painted as a segment of no length, on masks here and with tips
        // below.
        return draw_mask_brush_segment(point, point, erase);
    }
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    const EffectiveBrushInput input = effective_brush_input();
    EditOptions options = current_brush_edit_options(input);
    if (brush_uses_dab_stroke(input, erase)) {
        options.square_tip = dab_stroke_brush_shape() == 1;
        install_brush_stroke_compositor(options, erase);
        const QRect painted = draw_brush_dab(point, erase, options);
        // Starts the spacing at this dab, so a following segment places its first dab one full
        // spacing away instead of painting here again.
        last_dab_position_ = point;
        dab_spacing_carry_ = 0.0;
        return painted;
    }
    apply_stroke_tip(options, input, erase);
    install_brush_stroke_compositor(options, erase);
    if (options.tip != nullptr) {
        return paint_tip_step(point, point, options, erase);
    }
    return finalize_pending_wet_edges(
        qrect_from(paint_brush(*document_, *layer, position.x(), position.y(), options, erase)));
}

QRect CanvasWidget::draw_smoothed_brush_curve(QPointF start, QPointF control, QPointF end, bool erase, bool end_dab,
                                              const StrokePens& pens) {
    // The two control legs are never shorter than the curve, so the step count errs towards more
    // pieces, not fewer.
    const double l = std::max(distance(start, control) + distance(control, end), distance(start, end));
    const double step = std::max(std::max(effective_brush_input().size, 1) * 0.125, 1.0);
    // Size 40 gives steps of 5, so a length of 52 is cut into 11 pieces. Even a curve of no length
    // gets one piece.
    const int n = std::max(1, static_cast<int>(std::ceil(l / step)));
    // Sparse pen samples: the pressure, tilt and rotation follow the curve
    // as its position does, instead of jumping to the newest sample.
    const std::optional<StrokePens> changing = changing_pens(pens);
    // The loop below replaces the live pen sample piece by piece. The guard puts it back on every
    // way out, including a stop halfway.
    const auto restore_pen = qScopeGuard([this, live = pen_sample_, changing] {
        if (changing) {
            pen_sample_ = live;
        }
    });
    // The quadratic Bezier formula. At i = n the weights are exactly 0, 0 and 1, so the last piece
    // ends on the given end point without rounding.
    const auto curve_point = [&](int i) {
        const double t = static_cast<double>(i) / n;
        const double u = 1.0 - t;
        return start * (u * u) + control * (2.0 * u * t) + end * (t * t);
    };
    // The pieces in one chain of capsules painted in row bands, to the bytes
    // of one draw_brush_segment per piece; none when the brush or the target
    // needs the per-piece road.
    const auto draw_capsule_chain = [&](const std::vector<QPointF>& points) -> std::optional<QRect> {
        // Each refusal in this function comes before the layer is given alpha or grown, so the
        // caller can fall back to single pieces.
        if (points.size() < 2 || brush_stop_requested_ || editing_grayscale_target()) {
            return std::nullopt;
        }
        const std::optional<std::uint64_t> layer_id = paint_layer_id(document_);
        if (!layer_id) {
            return std::nullopt;
        }
        const EffectiveBrushInput input = effective_brush_input();
        if (brush_uses_dab_stroke(input, erase)) {
            return std::nullopt;
        }
        EditOptions options = current_brush_edit_options(input);
        apply_stroke_tip(options, input, erase);
        install_brush_stroke_compositor(options, erase);
        // Only the round computed tip under the default gate and writer; the
        // rest keeps its per-piece road.
        if (options.tip != nullptr || options.size < 2 || options.square_tip || options.roundness < 99 ||
            !stroke_compositor_.batchable() || options.pixel_observer || options.dab_color ||
            !capsule_chain_accepts(options)) {
            return std::nullopt;
        }
        Layer* layer = paintable_layer(*document_, *layer_id);
        if (layer == nullptr) {
            return std::nullopt;
        }
        // Done once for the whole chain, before any capsule is composited. Locked transparency
        // leaves the alpha alone, so erasing then needs no such step.
        if (erase && !options.lock_transparency) {
            ensure_layer_alpha_for_erase(*layer);
        }
        const CanvasTool tool = effective_tool_for_input();
        // The size, shape, roundness, observer and dab colour conditions of draw_brush_segment
        // were already settled by the refusal above.
        const bool cacheable = (tool == Brush || tool == Eraser) && brush_opacity_ > 0 && options.softness <= 0 &&
                               options.pixel_filter && !options.selection_coverage;
        const int radius = options.size / 2;
        std::optional<PreviousCap> cap;
        if (cacheable && segment_joint_cache_ && segment_joint_cache_->end == points.front() &&
            segment_joint_cache_->erase == erase && segment_joint_cache_->color == options.color) {
            // The previous piece painted this circle already.
            cap = PreviousCap{points.front().x(), points.front().y(), static_cast<double>(segment_joint_cache_->radius)};
        }
        const velmor::Rect canvas = canvas_rect(*document_);
        const BitDepth depth = document_->color_state().depth;
        // Erasing and locked transparency cannot add pixels outside the layer, so only ordinary
        // painting enlarges it.
        const bool grows = !erase && !options.lock_transparency;
        std::vector<DiscCapsule> capsules;
        std::vector<std::optional<PreviousCap>> skips;
        capsules.reserve(points.size() - 1);
        skips.reserve(points.size() - 1);
        for (std::size_t i = 1; i < points.size(); ++i) {
            const QPointF from = points[i - 1];
            const QPointF to = points[i];
            const DiscCapsule& capsule =
                capsules.emplace_back(from.x(), from.y(), to.x(), to.y(), options.size, options.softness, canvas);
            // The cap pushed here is the disc at this capsule's start, left by the piece before
            // it. It is updated to this capsule's end only afterwards, so the two lists stay
            // matched by index.
            skips.push_back(cap);
            // The layer has to cover each capsule before compositing starts, since the whole chain
            // is painted in one call.
            if (grows && !capsule.rect().empty()) {
                expand_layer_to_include_rect(*layer, capsule.rect(), depth);
            }
            cap = cacheable ? std::optional<PreviousCap>(PreviousCap{to.x(), to.y(), static_cast<double>(radius)})
                            : std::nullopt;
        }
        QRect changed = qrect_from(
            composite_capsule_chain(stroke_compositor_, *document_, *layer_id, capsules, skips, options, erase));
        if (options.tick) {
            options.tick();
        }
        if (cacheable) {
            // Leaves the same joint record as a single segment would, so the next curve or segment
            // can skip the shared disc.
            segment_joint_cache_ = SegmentJoint{points.back(), radius, options.color, erase};
        } else {
            segment_joint_cache_.reset();
        }
        if (end_dab) {
            const QPoint last = lround_point(points.back());
            changed =
                united(changed, qrect_from(paint_brush(*document_, *layer_id, last.x(), last.y(), options, erase)));
        }
        return finalize_pending_wet_edges(changed);
    };
    // The capsules share one set of options, so the chain is possible only if the pen stays the
    // same along the curve.
    if (!changing && brush_capsule_chains_enabled()) {
        std::vector<QPointF> points;
        points.reserve(static_cast<std::size_t>(n) + 1);
        points.push_back(start);
        for (int i = 1; i <= n; ++i) {
            points.push_back(curve_point(i));
        }
        if (const std::optional<QRect> painted = draw_capsule_chain(points)) {
            // The chain has already been painted when the hook is asked, so a stop takes effect on
            // later steps and not within this curve.
            if (stroke_rect_hook_ && stroke_rect_hook_(*painted)) {
                brush_stop_requested_ = true;
            }
            return *painted;
        }
    }
    QRect painted;
    QPointF previous = start;
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const QPointF point = curve_point(i);
        if (changing) {
            // Each piece is painted with the pen at its end, so the last one uses the end sample.
            pen_sample_ = pen_on_curve(*changing, t);
        }
        // Only the last piece may add the closing dab; one on each piece would put extra dabs at
        // every joint.
        painted = united(painted, draw_brush_segment(previous, point, erase, end_dab && i == n));
        previous = point;
        // A stop raised inside a segment ends the loop without asking again. Otherwise the hook is
        // asked every 16 pieces and at the last: for 40 pieces, after 16, 32 and 40.
        if (brush_stop_requested_ ||
            (stroke_rect_hook_ && (i % kCurveStepsPerHookCall == 0 || i == n) && stroke_rect_hook_(painted))) {
            brush_stop_requested_ = true;
            break;
        }
    }
    return painted;
}

CanvasWidget::PenInputSample CanvasWidget::interpolated_pen_sample(const PenInputSample& a, const PenInputSample& b,
                                                                   double t) {
    // Starts from the later sample, so a reading that only b has is taken as it is, and one that
    // only a has is dropped.
    PenInputSample out = b;
    if (a.has_pressure && b.has_pressure) {
        out.pressure = mix(a.pressure, b.pressure, t);
    }
    if (a.has_tilt && b.has_tilt) {
        out.x_tilt = mix(a.x_tilt, b.x_tilt, t);
        out.y_tilt = mix(a.y_tilt, b.y_tilt, t);
    }
    if (a.has_tangential_pressure && b.has_tangential_pressure) {
        out.tangential_pressure = mix(a.tangential_pressure, b.tangential_pressure, t);
    }
    if (a.has_rotation && b.has_rotation) {
        // std::remainder picks the shorter way round: from 350 to 10 the difference is 20, not
        // -340, and halfway gives 360. The result is not wrapped back into one turn.
        out.rotation = a.rotation + std::remainder(b.rotation - a.rotation, 360.0) * t;
    }
    return out;
}

QRect CanvasWidget::draw_brush_segment_between(QPointF from, QPointF to, const std::optional<PenInputSample>& from_pen,
                                               const std::optional<PenInputSample>& to_pen, bool erase, bool end_dab) {
    // With either pen missing there is nothing to interpolate, and the live sample is used.
    if (!from_pen || !to_pen) {
        return draw_brush_segment(from, to, erase, end_dab);
    }
    if (same_pen_values(*from_pen, *to_pen)) {
        const auto restore_pen = qScopeGuard([this, live = pen_sample_] { pen_sample_ = live; });
        // The recorded pen stands in for the live one, which may already belong to a later point.
        // The guard restores it after the segment.
        pen_sample_ = to_pen;
        return draw_brush_segment(from, to, erase, end_dab);
    }
    // The midpoint of a straight piece is its control point.
    return draw_smoothed_brush_curve(from, (from + to) / 2.0, to, erase, end_dab,
                                     StrokePens{from_pen, interpolated_pen_sample(*from_pen, *to_pen, 0.5), to_pen});
}

QRect CanvasWidget::finish_smoothed_brush_stroke(QPointF end, bool erase) {
    if (!brush_smoothing_active_) {
        return QRect();
    }
    // Read before advance_smoothed_brush_stroke can run, so the closing dab depends on whether a
    // curve had begun before this call.
    const bool advanced = brush_smoothing_curve_started_;
    const QPoint end_pixel = lround_point(end);
    QRect painted;
    // No curve is waiting when the last midpoint and the last point coincide, so a straight piece
    // reaches the end. If the end coincides as well and no curve had begun, nothing more is
    // painted.
    if (distance(brush_smoothing_last_midpoint_, brush_smoothing_last_point_) <= kSmoothingEpsilon) {
        if (distance(brush_smoothing_last_midpoint_, end) > kSmoothingEpsilon) {
            painted = draw_brush_segment_between(brush_smoothing_last_midpoint_, end, brush_smoothing_midpoint_pen_,
                                                 pen_sample_, erase, false);
            painted = united(painted, draw_brush_at(end_pixel, erase));
        } else if (advanced) {
            painted = draw_brush_at(end_pixel, erase);
        }
    } else {
        // An end that differs from the last point first goes through the normal smoothing step;
        // the remaining curve below then runs from the new midpoint.
        if (distance(brush_smoothing_last_point_, end) > kSmoothingEpsilon) {
            painted = advance_smoothed_brush_stroke(end, erase);
        }
        // Smoothing paints only as far as a midpoint, so this covers the stretch still missing up
        // to the real end, bent towards the last point.
        if (distance(brush_smoothing_last_midpoint_, end) > kSmoothingEpsilon) {
            painted = united(painted, draw_smoothed_brush_curve(
                                          brush_smoothing_last_midpoint_, brush_smoothing_last_point_, end, erase,
                                          false, {brush_smoothing_midpoint_pen_, brush_smoothing_last_pen_, pen_sample_}));
        }
        if (advanced) {
            painted = united(painted, draw_brush_at(end_pixel, erase));
        }
    }
    // Comes last because the curve above still reads the smoothing points and pens.
    reset_brush_smoothing();
    return painted;
}

QRect CanvasWidget::draw_airbrush_dab(QPointF centre) {
    if (editing_grayscale_target()) {
        const QPointF point(lround_point(centre));
        // The mask road takes a rounded centre and a segment of no length, and always paints,
        // never erases.
        return draw_mask_brush_segment(point, point, false);
    }
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    const EffectiveBrushInput input = effective_brush_input();
    EditOptions options = current_brush_edit_options(input);
    apply_stroke_tip(options, input, false);
    install_brush_stroke_compositor(options, false);
    ++paint_dab_count_;
    // Passes the same tip stroke state as the moving strokes, so dabs laid at rest and in motion
    // belong to one stroke.
    return finalize_pending_wet_edges(qrect_from(
        paint_stationary_airbrush_dab(*document_, *layer, centre.x(), centre.y(), options, brush_tip_stroke_)));
}

void CanvasWidget::remember_held_first_dab_pen_sample(bool erase) {
    // Erasing stores no sample, and the fields keep what they held before.
    if (erase || !brush_tip_stroke_.pending) {
        return;
    }
    // The flag is kept apart from the sample because a mouse stroke has none; the default sample
    // stored beside it must not be taken for a pen reading.
    held_first_dab_has_pen_sample_ = pen_sample_.has_value();
    held_first_dab_pen_sample_ = pen_sample_.value_or(PenInputSample{});
}

QRect CanvasWidget::finish_brush_tip_stroke(bool erase) {
    // Nothing is painted unless a first dab is still held.
    if (!brush_tip_stroke_.pending || editing_grayscale_target()) {
        return QRect();
    }
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    // The held first dab is painted with the pen as it was when it was held.
    const auto restore = qScopeGuard([this, live = pen_sample_] { pen_sample_ = live; });
    if (held_first_dab_has_pen_sample_) {
        pen_sample_ = held_first_dab_pen_sample_;
    } else {
        // A dab held without a pen must be painted without one, even if a pen has reported since.
        pen_sample_.reset();
    }
    // Worked out after the swap, because size, opacity, roundness and angle are read from
    // pen_sample_.
    const EffectiveBrushInput input = effective_brush_input();
    EditOptions options = current_brush_edit_options(input);
    apply_stroke_tip(options, input, erase);
    install_brush_stroke_compositor(options, erase);
    return finalize_pending_wet_edges(
        qrect_from(velmor::finish_brush_tip_stroke(*document_, *layer, options, erase, brush_tip_stroke_)));
}

}  // namespace velmor::ui
