// Between the pointer and the painting: Shift's axis lock, the leash
// stabilizer and its catch-up ticks, the midpoint curves that join a
// stroke's points, the Shift-click connecting line preview, and the reset
// every stroke starts from. GUI thread only.

#include <QPainter>
#include <QPen>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "ui/canvas/canvas_widget.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Pointer positions are reshaped here before they become paint. The axis lock projects them onto a
// line, the stabilizer lets the brush trail the pointer on a leash, and the smoothing step paints
// from midpoint to midpoint, carrying the last point, the last midpoint and the pen values at both
// from call to call. A timer tick takes the same route without pointer movement: stabilizer,
// smoothing, dab flush, then the change notice. The leash and the connecting line each remember
// the rectangle they last covered, so a refresh repaints the old place along with the new one.
constexpr double kAxisEpsilon = 2.220446e-16;
// Moves up to this length count as standing still.
constexpr double kSmoothingEpsilon = 0.01;
// A turn of more than about 69.5 degrees, whose cosine is below 0.35, is a corner.
constexpr double kCornerCosine = 0.35;
constexpr double kCatchUpRate = 12.0;
// The tick passes this same interval to the stabilizer as elapsed time, so changing it keeps timer
// and step in agreement.
constexpr int kCatchUpIntervalMs = 16;

[[nodiscard]] double length(QPointF v) noexcept { return std::hypot(v.x(), v.y()); }

// QRect::united skips only null rectangles; one that is empty but not null would still stretch the
// result, so empties are sorted out first.
[[nodiscard]] QRect united_dirty_rect(const QRect& a, const QRect& b) {
    if (b.isEmpty()) {
        return a;
    }
    if (a.isEmpty()) {
        return b;
    }
    return a.united(b);
}

[[nodiscard]] bool among(CanvasTool tool, std::initializer_list<CanvasTool> tools) noexcept {
    return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

[[nodiscard]] double round_half_away(double v) noexcept { return std::round(v); }

// Floor rather than truncation keeps this right left of zero: 12.8 becomes 12.5 and -0.2 becomes
// -0.5.
[[nodiscard]] QPointF pixel_centre(QPointF p) noexcept {
    return QPointF(std::floor(p.x()) + 0.5, std::floor(p.y()) + 0.5);
}

}  // namespace

bool CanvasWidget::tool_uses_stroke_stabilizer(CanvasTool tool) noexcept {
    return among(tool, {Brush, Eraser, MixerBrush});
}

bool CanvasWidget::tool_supports_shift_click_stroke_connect(CanvasTool tool) noexcept {
    return among(tool, {Brush, Eraser, PatternStamp, MixerBrush, Smudge, Clone, HealingBrush, SpotHealing, Dodge,
                        Burn, Sponge, Blur, Sharpen, ColorReplacement, BackgroundEraser});
}

// ---- Axis lock.

void CanvasWidget::begin_axis_constrained_stroke(QPointF start) {
    stroke_axis_anchor_ = start;
    // 0 means undecided, 1 keeps the anchor's y (horizontal), 2 keeps its x (vertical).
    stroke_axis_lock_ = 0;
}

void CanvasWidget::reset_axis_constrained_stroke() {
    stroke_axis_anchor_ = QPointF();
    stroke_axis_lock_ = 0;
}

QPointF CanvasWidget::axis_constrained_stroke_point(QPointF point, Qt::KeyboardModifiers modifiers) {
    if (!modifiers.testFlag(Qt::ShiftModifier)) {
        stroke_axis_lock_ = 0;  // letting Shift go opens the lock; pressing it again chooses anew
        return point;
    }
    // The first movement away from the anchor picks the axis, and it then holds while Shift stays
    // down. From anchor (10,10), point (14,12) locks horizontally and gives (14,10); a later
    // (15,40) still gives (15,10).
    if (stroke_axis_lock_ == 0) {
        const double dx = std::abs(point.x() - stroke_axis_anchor_.x());
        const double dy = std::abs(point.y() - stroke_axis_anchor_.y());
        if (dx <= kAxisEpsilon && dy <= kAxisEpsilon) {
            return point;
        }
        // An exact diagonal goes to the horizontal axis.
        stroke_axis_lock_ = dx >= dy ? 1 : 2;
    }
    return stroke_axis_lock_ == 1 ? QPointF(point.x(), stroke_axis_anchor_.y())
                                  : QPointF(stroke_axis_anchor_.x(), point.y());
}

QPoint CanvasWidget::axis_constrained_stroke_point(QPoint point, Qt::KeyboardModifiers modifiers) {
    const QPointF p = axis_constrained_stroke_point(QPointF(point), modifiers);
    // Rounding comes after the lock because the anchor may be fractional: a locked y of 10.5
    // becomes 11.
    return QPoint(static_cast<int>(round_half_away(p.x())), static_cast<int>(round_half_away(p.y())));
}

// ---- Curve smoothing.

void CanvasWidget::begin_brush_smoothing(QPointF point) {
    brush_smoothing_active_ = true;
    brush_smoothing_curve_started_ = false;
    brush_smoothing_last_point_ = point;
    // Last point and last midpoint start out equal, so the first step has no incoming direction
    // and cannot count as a corner.
    brush_smoothing_last_midpoint_ = point;
    brush_smoothing_last_pen_ = pen_sample_;
    brush_smoothing_midpoint_pen_ = pen_sample_;
}

void CanvasWidget::reset_brush_smoothing() {
    brush_smoothing_active_ = false;
    brush_smoothing_curve_started_ = false;
    brush_smoothing_last_point_ = QPointF();
    brush_smoothing_last_midpoint_ = QPointF();
    brush_smoothing_last_pen_.reset();
    brush_smoothing_midpoint_pen_.reset();
}

// Paints up to the midpoint of the newest segment and returns the rectangle to repaint. After a
// start at (0,0), point (10,0) paints to (5,0) and point (20,0) paints on from there to (15,0), so
// on gentle paths the paint stays half a segment behind.
QRect CanvasWidget::advance_smoothed_brush_stroke(QPointF point, bool erase) {
    if (!brush_smoothing_active_) {
        begin_brush_smoothing(point);  // the press painted the first dab
        return QRect();
    }
    const QPointF s = brush_smoothing_last_point_;
    const QPointF d = brush_smoothing_last_midpoint_;
    // The stored point is left alone here, so several tiny moves add up until they exceed the
    // threshold.
    if (length(point - s) <= kSmoothingEpsilon) {
        return QRect();
    }
    const bool first = !brush_smoothing_curve_started_;
    brush_smoothing_curve_started_ = true;
    const QPointF a = s - d;
    const QPointF b = point - s;
    const double la = length(a);
    const double lb = length(b);
    // The length tests come first and also guard the division. With a = (5,0), b = (10,10) has
    // cosine 0.71 and stays a curve, while b = (0,10) has cosine 0 and becomes a corner.
    const bool gentle = la <= kSmoothingEpsilon || lb <= kSmoothingEpsilon ||
                        (a.x() * b.x() + a.y() * b.y()) / (la * lb) >= kCornerCosine;
    // The pen is smoothed with the points: it reaches the midpoint N half
    // way between its values at S and at the new point.
    const std::optional<PenInputSample> live = pen_sample_;
    // If no earlier pen value exists to blend with, the midpoint takes the live one, which is
    // empty for plain mouse input.
    std::optional<PenInputSample> middle = live;
    if (live && brush_smoothing_last_pen_) {
        middle = interpolated_pen_sample(*brush_smoothing_last_pen_, *live, 0.5);
    }
    if (gentle) {
        // N lies on the line from S to the new point, and the next curve starts at N with that
        // point in the middle, so consecutive curves can meet without a kink.
        const QPointF n = (s + point) / 2.0;
        const QRect rect =
            draw_smoothed_brush_curve(d, s, n, erase, first, {brush_smoothing_midpoint_pen_, brush_smoothing_last_pen_, middle});
        brush_smoothing_last_point_ = point;
        brush_smoothing_last_midpoint_ = n;
        brush_smoothing_last_pen_ = live;
        brush_smoothing_midpoint_pen_ = middle;
        return rect;
    }
    // A sharp corner keeps its point: straight segments meet there.
    QRect rect;
    // D and S coincide right after a start or a corner, which leaves no first piece to draw.
    if (length(s - d) > kSmoothingEpsilon) {
        rect = draw_brush_segment_between(d, s, brush_smoothing_midpoint_pen_, brush_smoothing_last_pen_, erase,
                                          false);
    }
    rect = united_dirty_rect(rect, draw_brush_segment_between(s, point, brush_smoothing_last_pen_, live, erase, false));
    brush_smoothing_last_point_ = point;
    // The paint has reached the point itself, so it also serves as the midpoint, and the next step
    // starts from it as a gentle one.
    brush_smoothing_last_midpoint_ = point;
    brush_smoothing_last_pen_ = live;
    brush_smoothing_midpoint_pen_ = live;
    return rect;
}

// ---- Stabilizer.

double CanvasWidget::stroke_stabilizer_leash_radius() const {
    // The radius is in document units. With zoom adjustment the setting is used as it is;
    // otherwise it is a screen distance, so 20 at zoom 2 gives 10. The lower bound prevents
    // division by zero.
    if (brush_smoothing_zoom_adjust_) {
        return brush_smoothing_;
    }
    return brush_smoothing_ / std::max(zoom_, 0.0001);
}

void CanvasWidget::begin_stroke_stabilizer(QPointF start, CanvasTool tool) {
    StrokeStabilizerConfig config;
    // Tools outside the stabilizer's list get a leash of length 0.
    config.distance = tool_uses_stroke_stabilizer(tool) ? stroke_stabilizer_leash_radius() : 0.0;
    config.pulled_string = brush_smoothing_pulled_string_;
    config.catch_up = brush_smoothing_catch_up_;
    config.catch_up_on_end = brush_smoothing_catch_up_end_;
    config.catch_up_rate = kCatchUpRate;
    stroke_stabilizer_.begin(start.x(), start.y(), config);
    stroke_leash_rect_ = QRect();
    if (!stroke_stabilizer_.active()) {
        return;
    }
    stroke_leash_rect_ = stroke_leash_overlay_rect();
    if (!stroke_leash_rect_.isEmpty()) {
        update(stroke_leash_rect_);
    }
    // The timer runs only for catch-up, where the brush closes in on a pointer that has stopped.
    if (config.catch_up) {
        stroke_stabilizer_timer_.start(kCatchUpIntervalMs, this);
    }
}

QPointF CanvasWidget::stabilized_stroke_point(QPointF point, CanvasTool tool) {
    if (!stroke_stabilizer_.active() || !tool_uses_stroke_stabilizer(tool)) {
        return point;
    }
    const StrokeStabilizerPoint output = stroke_stabilizer_.move(point.x(), point.y());
    // Both ends of the leash can have moved, so this has to follow the stabilizer's move.
    invalidate_stroke_leash_overlay();
    return QPointF(output.x, output.y);
}

void CanvasWidget::run_stroke_stabilizer_tick() {
    const CanvasTool tool = effective_tool_for_input();
    // The timer has no other owner watching these conditions, so the tick stops it itself once the
    // stroke ends or the tool changes.
    if (!stroke_running_ || !stroke_stabilizer_.active() || !tool_uses_stroke_stabilizer(tool)) {
        stroke_stabilizer_timer_.stop();
        return;
    }
    // The step is a fixed 0.016 seconds, not measured time; an empty result means that nothing
    // moved and nothing needs painting.
    const std::optional<StrokeStabilizerPoint> moved = stroke_stabilizer_.tick(kCatchUpIntervalMs / 1000.0);
    if (!moved) {
        return;
    }
    const bool erase = tool == Eraser;
    const QPointF q(moved->x, moved->y);
    QRect dirty;
    // A one-pixel brush skips the curves and joins whole pixels. Both stored positions take the
    // rounded value, so the next segment starts exactly where this one ended.
    if (effective_brush_input().size == 1) {
        const QPoint p(static_cast<int>(std::round(q.x())), static_cast<int>(std::round(q.y())));
        dirty = draw_brush_segment(last_stroke_point_, p, erase, false);
        last_stroke_point_ = p;
        last_stroke_position_ = QPointF(p);
    } else {
        dirty = advance_smoothed_brush_stroke(q, erase);
        last_stroke_position_ = q;
        last_stroke_point_ = QPoint(static_cast<int>(std::round(q.x())), static_cast<int>(std::round(q.y())));
    }
    // Flushing can add rectangles of its own, and they must be merged before the change notice
    // goes out.
    for (const QRect& rect : flush_brush_dab_batch()) {
        dirty = united_dirty_rect(dirty, rect);
    }
    if (!dirty.isEmpty()) {
        active_edit_target_changed_impl(QRegion(dirty), DocumentChangeReason::StrokeInProgress);
    }
    invalidate_stroke_leash_overlay();
}

QRect CanvasWidget::stroke_leash_overlay_rect() const {
    // An empty rectangle also tells the drawing method that there is no leash to show.
    if (!stroke_running_ || !stroke_stabilizer_.active() || brush_smoothing_ <= 0) {
        return QRect();
    }
    const StrokeStabilizerPoint raw = stroke_stabilizer_.raw();
    const StrokeStabilizerPoint output = stroke_stabilizer_.output();
    const QPointF r = widget_position_for_stroke_point(QPointF(raw.x, raw.y));
    const QPointF o = widget_position_for_stroke_point(QPointF(output.x, output.y));
    // This is the leash length on screen, the document radius times the zoom: a setting of 20 at
    // zoom 2 shows as 40 with zoom adjustment and as 20 without.
    const double rho = brush_smoothing_zoom_adjust_ ? brush_smoothing_ * zoom_ : brush_smoothing_;
    const QRectF segment = QRectF(o, r).normalized();
    const QRectF circle(r.x() - rho, r.y() - rho, 2 * rho, 2 * rho);
    // The margin makes room for the pen width and the antialiased edge.
    return segment.united(circle).toAlignedRect().adjusted(-3, -3, 3, 3);
}

void CanvasWidget::invalidate_stroke_leash_overlay() {
    const QRect now = stroke_leash_overlay_rect();
    const QRect both = united_dirty_rect(stroke_leash_rect_, now);
    if (!both.isEmpty()) {
        update(both);
    }
    // Stored last, so the next call can erase what this one shows.
    stroke_leash_rect_ = now;
}

void CanvasWidget::draw_stroke_leash_overlay(QPainter& painter) const {
    if (stroke_leash_overlay_rect().isEmpty() || !tool_uses_stroke_stabilizer(effective_tool_for_input())) {
        return;
    }
    const StrokeStabilizerPoint raw = stroke_stabilizer_.raw();
    const StrokeStabilizerPoint output = stroke_stabilizer_.output();
    const QPointF r = widget_position_for_stroke_point(QPointF(raw.x, raw.y));
    const QPointF o = widget_position_for_stroke_point(QPointF(output.x, output.y));
    const double rho = brush_smoothing_zoom_adjust_ ? brush_smoothing_ * zoom_ : brush_smoothing_;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme().brush_leash, 1.0));
    painter.drawLine(o, r);
    // The circle is centred on the pointer, and the line runs to it from the brush's lagging
    // position.
    painter.drawEllipse(r, rho, rho);
    painter.restore();
}

// ---- Shift-click connect preview.

std::optional<QLineF> CanvasWidget::stroke_connect_preview_line() const {
    // Other modifiers, such as the keypad flag, are masked out so that they cannot spoil the exact
    // comparisons below.
    const Qt::KeyboardModifiers m =
        stroke_connect_modifiers_ & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const CanvasTool tool = effective_tool_for_input();
    // Plain Shift qualifies when the anchor's stroke was not Alt-swapped. Shift with Alt qualifies
    // only for a tool that has an Alt counterpart, and only if the swapped flag is set.
    const bool same_kind =
        (m == Qt::ShiftModifier && !stroke_connect_alt_swapped_) ||
        (m == (Qt::ShiftModifier | Qt::AltModifier) && alt_swapped_toning_tool(tool) != tool &&
         stroke_connect_alt_swapped_);
    if (!same_kind || !stroke_connect_pointer_inside_ || !stroke_connect_anchor_ || document_ == nullptr ||
        stroke_running_ || spacebar_panning_ || pan_drag_.active || layer_move_drag_ || !isVisible() ||
        has_transient_read_interaction() || !tool_supports_shift_click_stroke_connect(tool)) {
        return std::nullopt;
    }
    QPointF start = *stroke_connect_anchor_;
    QPointF end;
    // These brushes keep fractional positions. The other tools, and a brush of size 1, work on
    // whole pixels, so both ends of the preview are brought to whole pixels too.
    if (among(tool, {Brush, Eraser, PatternStamp, MixerBrush}) && effective_brush_input().size != 1) {
        end = stroke_position_f(QPointF(stroke_connect_pointer_));
    } else {
        start = QPointF(round_half_away(start.x()), round_half_away(start.y()));
        end = QPointF(document_position(stroke_connect_pointer_));
    }
    return QLineF(pixel_centre(widget_position_for_stroke_point(start)),
                  pixel_centre(widget_position_for_stroke_point(end)));
}

QRect CanvasWidget::stroke_connect_preview_rect() const {
    const std::optional<QLineF> line = stroke_connect_preview_line();
    if (!line) {
        return QRect();
    }
    // The rectangle is built from the same line that is drawn, so it is empty whenever the preview
    // is hidden and the refresh then only erases.
    return QRectF(line->p1(), line->p2()).normalized().toAlignedRect().adjusted(-3, -3, 4, 4);
}

void CanvasWidget::refresh_stroke_connect_preview() {
    const QRect now = stroke_connect_preview_rect();
    const QRect both = united_dirty_rect(stroke_connect_preview_last_rect_, now);
    if (!both.isEmpty()) {
        update(both);
    }
    stroke_connect_preview_last_rect_ = now;
}

void CanvasWidget::track_stroke_connect_preview(QPoint point, Qt::KeyboardModifiers modifiers) {
    stroke_connect_pointer_ = point;
    stroke_connect_pointer_inside_ = rect().contains(point);
    stroke_connect_modifiers_ = modifiers;
    refresh_stroke_connect_preview();
}

void CanvasWidget::set_stroke_connect_preview_modifiers(Qt::KeyboardModifiers modifiers) {
    stroke_connect_modifiers_ = modifiers;
    refresh_stroke_connect_preview();
}

void CanvasWidget::hide_stroke_connect_preview() {
    // Anchor and modifiers survive, so the line can return as soon as the pointer is tracked
    // inside again.
    stroke_connect_pointer_inside_ = false;
    refresh_stroke_connect_preview();
}

void CanvasWidget::draw_stroke_connect_preview(QPainter& painter) const {
    const std::optional<QLineF> line = stroke_connect_preview_line();
    // A line shorter than one widget pixel would show only as a dot of its square caps.
    if (!line || line->length() < 1.0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A wide dark line under a thin light one stays visible over both bright and dark images.
    painter.setPen(QPen(QColor(20, 23, 28, 200), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(*line);
    painter.setPen(QPen(QColor(245, 248, 252, 235), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(*line);
    painter.restore();
}

// ---- The per-stroke reset.

void CanvasWidget::clear_brush_stroke_tracking() {
    // The timers stop first, so no tick from the previous stroke can run into the fresh state.
    // Axis lock and curve smoothing are not touched here; they have resets of their own.
    airbrush_timer_.stop();
    stroke_stabilizer_timer_.stop();
    if (!stroke_leash_rect_.isEmpty()) {
        // The repaint must be requested before the rectangle is forgotten, or the old leash would
        // stay on screen.
        update(stroke_leash_rect_);
        stroke_leash_rect_ = QRect();
    }
    reset_stroke_compositor();
    stroke_alt_swapped_ = false;
    toning_tail_pending_ = false;
    last_dab_position_.reset();
    segment_joint_cache_.reset();
    // Leftover spacing from the last stroke would otherwise shift the first dabs of the next one.
    dab_spacing_carry_ = 0.0;
    mask_segment_end_ = MaskSegmentEnd{};
    mask_dirty_bands_.clear();
    retouch_segment_end_ = RetouchSegmentEnd{};
    healing_stroke_active_ = false;
    healing_before_pixels_.reset();
    healing_dirty_rect_ = QRect();
    blur_dab_started_ = false;
    blur_dab_carry_ = 0.0;
    color_replace_stroke_.reset();
    background_eraser_stroke_.reset();
    smudge_state_ = SmudgeState{};
    brush_dab_batch_.reset();
    stroke_wet_map_.clear();
    wet_edge_colors_.clear();
    pending_wet_edge_rect_ = QRect();
    brush_tip_stroke_ = BrushTipStrokeState{};
    held_first_dab_has_pen_sample_ = false;
    // A fixed test seed makes strokes repeatable; without it each reset draws a new random seed.
    brush_stroke_seed_ =
        brush_dynamics_test_seed_ ? *brush_dynamics_test_seed_ : QRandomGenerator::global()->generate();
}

}  // namespace velmor::ui
