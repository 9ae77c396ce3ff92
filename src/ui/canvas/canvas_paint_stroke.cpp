// The running paint stroke: each pointer sample becomes one segment painted
// by the stroke's tool, the toning tools and Smudge wait until the pointer
// has moved far enough, and the release paints the last segment, leaves the
// anchor a Shift-click continues from and closes the stroke's undo entry.

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

[[nodiscard]] bool among(CanvasTool tool, std::initializer_list<CanvasTool> tools) noexcept {
    return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

// std::round takes halves away from zero, so 2.5 becomes 3 and -0.5 becomes -1. A plain cast would
// cut towards zero and shift strokes at negative coordinates.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

// These tools share one painting path, local_adjustment_brush_segment(). Belonging here does not
// mean waiting for spacing; toning_segment_waits_for_spacing() decides that more narrowly.
[[nodiscard]] bool toning_family(CanvasTool tool) noexcept {
    return among(tool, {Dodge, Burn, Sponge, Blur, Sharpen, ColorReplacement, BackgroundEraser});
}

[[nodiscard]] bool brush_tip_family(CanvasTool tool) noexcept {
    return among(tool, {Brush, Eraser, PatternStamp, MixerBrush});
}

// The subtraction is done in double, so far-apart points cannot overflow int. Callers compare with
// a squared spacing, which saves the square root.
[[nodiscard]] double squared_distance(QPoint from, QPoint to) noexcept {
    const double dx = static_cast<double>(to.x()) - from.x();
    const double dy = static_cast<double>(to.y()) - from.y();
    return dx * dx + dy * dy;
}

constexpr int kToningTailMs = 30;

}  // namespace

// The test uses the tool really applied, after an Alt swap. Blur, Sharpen and the other members of
// the toning family return false and paint on every sample.
bool CanvasWidget::toning_segment_waits_for_spacing(QPoint from, QPoint to) const {
    const CanvasTool tool = effective_tool_for_input();
    const CanvasTool applied = stroke_alt_swapped_ ? alt_swapped_toning_tool(tool) : tool;
    if (!among(applied, {Dodge, Burn, Sponge})) {
        return false;
    }
    // The spacing is a tenth of the brush size, but at least one pixel. At size 50 it is 5: a move
    // of (3, 3) has squared length 18 and waits, while (3, 4) reaches 25 and paints. At size 10 or
    // less, just a sample on the same pixel waits.
    const double spacing = std::max(effective_brush_input().size / 10.0, 1.0);
    return spacing * spacing > squared_distance(from, to);
}

bool CanvasWidget::smudge_segment_waits_for_spacing(QPoint from, QPoint to) const {
    // The integer half drops a remainder, so sizes 60 and 61 both give 30 and a spacing of 6.
    // Sizes up to 11 use the minimum of one pixel.
    const int half = std::max(effective_brush_input().size, 1) / 2;
    const double spacing = std::max(half * 0.2, 1.0);
    return spacing * spacing > squared_distance(from, to);
}

// Paints from last_stroke_point_ to the new sample and returns the rectangle touched, empty when
// nothing was painted. Each painting branch moves last_stroke_point_ and last_stroke_position_
// together, so the next segment starts where this one ended.
QRect CanvasWidget::advance_paint_stroke(QPoint document_point, QPointF stroke_position,
                                         Qt::KeyboardModifiers modifiers, CanvasTool tool) {
    // A segment shorter than the spacing waits as the tail; a longer one paints and drops the tail.
    const auto spaced = [this](bool waits, QPoint to, QPointF to_position, auto paint) {
        // While a segment waits, last_stroke_point_ stays where paint last ended. Distance
        // therefore builds up over slow samples until it reaches the spacing, and the tail point
        // keeps just the latest sample.
        toning_tail_pending_ = waits;
        if (waits) {
            toning_tail_point_ = to;
            return QRect();
        }
        const QRect dirty = paint(last_stroke_point_, to);
        last_stroke_point_ = to;
        last_stroke_position_ = to_position;
        return dirty;
    };
    if (toning_family(tool)) {
        const QPoint p = axis_constrained_stroke_point(document_point, modifiers);
        return spaced(toning_segment_waits_for_spacing(last_stroke_point_, p), p, QPointF(p),
                      [this](QPoint from, QPoint to) { return local_adjustment_brush_segment(from, to); });
    }
    if (among(tool, {Clone, HealingBrush})) {
        const QPoint p = axis_constrained_stroke_point(document_point, modifiers);
        const QRect dirty = clone_brush_segment(last_stroke_point_, p);
        last_stroke_point_ = p;
        last_stroke_position_ = QPointF(p);
        return dirty;
    }
    if (tool == Smudge) {
        // Smudge takes the pointer's point as it is, without the axis constraint that the other
        // branches apply.
        return spaced(smudge_segment_waits_for_spacing(last_stroke_point_, document_point), document_point,
                      stroke_position, [this](QPoint from, QPoint to) { return smudge_brush_segment(from, to); });
    }
    const bool eraser = tool == Eraser;
    if (effective_brush_input().size == 1) {
        // A one-pixel brush strokes from whole pixel to whole pixel.
        QPoint p = axis_constrained_stroke_point(document_point, modifiers);
        if (stroke_stabilizer_.active() && tool_uses_stroke_stabilizer(tool)) {
            p = rounded(stabilized_stroke_point(QPointF(p), tool));
        }
        const QRect dirty = draw_brush_segment(last_stroke_point_, p, eraser, false);
        last_stroke_point_ = p;
        last_stroke_position_ = QPointF(p);
        return dirty;
    }
    // The constraint comes first, so the stabiliser smooths a point that already lies on the
    // allowed axis.
    const QPointF q = stabilized_stroke_point(axis_constrained_stroke_point(stroke_position, modifiers), tool);
    const QRect dirty = advance_smoothed_brush_stroke(q, eraser);
    last_stroke_position_ = q;
    last_stroke_point_ = rounded(q);
    return dirty;
}

void CanvasWidget::advance_paint_stroke_for_move(const QMouseEvent& event) {
    clear_move_hover_outline();
    std::vector<QRect> rectangles;
    // The collection and the nesting count bracket all samples of this move. Both must be closed
    // again before the change is reported below, and an early return between them would leave them
    // open.
    begin_mask_stroke_dirty_collection();
    ++stroke_move_nesting_;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const CanvasTool tool = effective_tool_for_input();
    // Positions that were merged into this event are painted first, in order, and the event's own
    // position last. Painting the latter alone would cut corners on fast strokes.
    for (const QPointF& position : coalesced_stroke_positions(event)) {
        rectangles.push_back(
            advance_paint_stroke(document_position(rounded(position)), stroke_position_f(position), modifiers, tool));
    }
    rectangles.push_back(advance_paint_stroke(document_position(rounded(event.position())),
                                              stroke_position_f(event.position()), modifiers, tool));
    // Dabs gathered while the samples were handled are painted here, so their rectangles must join
    // the list before the dirty region is built.
    for (const QRect& rect : flush_brush_dab_batch()) {
        rectangles.push_back(rect);
    }
    --stroke_move_nesting_;
    end_mask_stroke_dirty_collection();

    QRegion region = stroke_samples_dirty_region(rectangles);
    if (!region.isEmpty()) {
        std::int64_t area = 0;
        // QRegion iterates over rectangles that do not overlap, so the sum is the true covered
        // area. It is 64-bit because the products could exceed int on large canvases.
        for (const QRect& rect : region) {
            area += static_cast<std::int64_t>(rect.width()) * rect.height();
        }
        const QRegion mask = mask_stroke_dirty_region(region.boundingRect(), area);
        // A mask stroke may supply its own dirty region, which then replaces the one built from
        // the segments. An empty answer keeps the latter.
        if (!mask.isEmpty()) {
            region = mask;
        }
        active_edit_target_changed_impl(region, DocumentChangeReason::StrokeInProgress);
    }
    start_toning_tail_timer(event);
}

void CanvasWidget::start_toning_tail_timer(const QMouseEvent& event) {
    // The timer runs for a waiting tail when the move came from the window system, a tablet or a
    // replayed drag. Each further move restarts or stops it, so the tail is painted once the
    // pointer has rested for the full delay.
    if (toning_tail_pending_ && (event.spontaneous() || tablet_synthesised_ || replaying_drag_move_)) {
        toning_tail_timer_.start(kToningTailMs, this);
    } else {
        toning_tail_timer_.stop();
    }
}

void CanvasWidget::paint_toning_tail() {
    if (!toning_tail_pending_) {
        return;
    }
    // The flag is cleared before the checks, so a tail that turns out not to need painting is
    // dropped and not tried again.
    toning_tail_pending_ = false;
    const CanvasTool tool = effective_tool_for_input();
    // The pen's eraser end makes the stroke an Eraser stroke, which never waits.
    if (!stroke_running_ || toning_tail_point_ == last_stroke_point_ || tool != tool_) {
        return;
    }
    QRect dirty;
    if (toning_family(tool)) {
        dirty = local_adjustment_brush_segment(last_stroke_point_, toning_tail_point_);
    } else if (tool == Smudge) {
        dirty = smudge_brush_segment(last_stroke_point_, toning_tail_point_);
    } else {
        return;
    }
    // The stroke now continues from the tail, so the next move does not paint this stretch a
    // second time.
    last_stroke_point_ = toning_tail_point_;
    last_stroke_position_ = QPointF(toning_tail_point_);
    if (!dirty.isEmpty()) {
        active_edit_target_changed_impl(QRegion(dirty), DocumentChangeReason::StrokeInProgress);
    }
}

// Joins neighbouring segment rectangles in stroke order, so that a long diagonal stroke does not
// repaint its whole bounding box. Each rectangle is compared with the current group alone, and
// empty ones are skipped.
QRegion CanvasWidget::stroke_samples_dirty_region(const std::vector<QRect>& rectangles) {
    const auto area = [](const QRect& r) { return static_cast<std::int64_t>(r.width()) * r.height(); };
    std::vector<QRect> groups;
    QRect group;
    std::int64_t sum = 0;
    for (const QRect& r : rectangles) {
        if (r.isEmpty()) {
            continue;
        }
        if (group.isEmpty()) {
            group = r;
            sum = area(r);
            continue;
        }
        const QRect united = group.united(r);
        // A join is accepted while the box is at most twice the summed areas. Two 10x10 squares
        // side by side need 200 against a limit of 400 and join; with the second at (20, 20) the
        // box is 900 and a new group starts.
        if (area(united) <= 2 * (sum + area(r))) {
            group = united;
            sum += area(r);
        } else {
            groups.push_back(group);
            group = r;
            sum = area(r);
        }
    }
    if (!group.isEmpty()) {
        groups.push_back(group);
    }
    constexpr std::size_t kMostRectangles = 16;
    QRegion region;
    // Beyond 16 groups a single bounding box is returned, which limits how many rectangles the
    // update has to handle at the price of a larger area.
    if (groups.size() > kMostRectangles) {
        QRect bounds;
        for (const QRect& r : groups) {
            bounds = bounds.united(r);
        }
        return QRegion(bounds);
    }
    for (const QRect& r : groups) {
        region += r;
    }
    return region;
}

// Sets up the state that advance_paint_stroke() relies on, so it must run before the first move is
// handled. Clearing the tail flag keeps a leftover from an earlier stroke out of this one.
void CanvasWidget::begin_paint_stroke(const QMouseEvent& event, CanvasTool tool, QPoint document_point,
                                      QPointF start) {
    begin_axis_constrained_stroke(start);
    stroke_running_ = true;
    invalidate_brush_overlay();
    begin_coalesced_mouse_tracking(*this, event, coalesced_mouse_state_);
    uncompressed_pointer_input_.set_engaged(true);
    last_stroke_point_ = document_point;
    last_stroke_position_ = stroke_position_f(event.position());
    toning_tail_pending_ = false;
    begin_stroke_stabilizer(start, tool);
}

// Chooses by tool as advance_paint_stroke() does, but ignores spacing: the last segment is painted
// however short it is. Clean-up, notification and history follow in that order.
void CanvasWidget::finish_paint_stroke(const QMouseEvent& event) {
    const CanvasTool tool = effective_tool_for_input();
    const bool eraser_end = tool == Eraser && tool_ != Eraser;
    const bool eraser = tool == Eraser;
    const QPoint document_point = document_position(rounded(event.position()));
    const QPointF stroke_position = stroke_position_f(event.position());
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    QRect dirty;
    if (toning_family(tool)) {
        const QPoint p = axis_constrained_stroke_point(document_point, modifiers);
        // A waiting tail is not lost, because last_stroke_point_ still marks where paint ended.
        // With paint up to (0, 0), a tail at (3, 3) and a release at (4, 3), this one segment runs
        // from (0, 0) to (4, 3).
        dirty = local_adjustment_brush_segment(last_stroke_point_, p);
        last_stroke_point_ = p;
        last_stroke_position_ = QPointF(p);
    } else if (among(tool, {Clone, HealingBrush})) {
        const QPoint p = axis_constrained_stroke_point(document_point, modifiers);
        dirty = clone_brush_segment(last_stroke_point_, p);
        last_stroke_point_ = p;
        last_stroke_position_ = QPointF(p);
    } else if (tool == Smudge) {
        // Unlike the toning branch, Smudge skips a release on the point it last painted to.
        if (document_point != last_stroke_point_) {
            dirty = smudge_brush_segment(last_stroke_point_, document_point);
        }
        last_stroke_point_ = document_point;
        last_stroke_position_ = stroke_position;
    } else if (brush_tip_family(tool) || eraser_end) {
        const bool stabilized = stroke_stabilizer_.active() && tool_uses_stroke_stabilizer(tool);
        const EffectiveBrushInput input = effective_brush_input();
        if (input.size == 1) {
            QPoint p = axis_constrained_stroke_point(document_point, modifiers);
            if (stabilized) {
                // finish() gives the stabiliser's end point for the release position, where moves
                // use stabilized_stroke_point(). The stroke has to end on this point, as it also
                // becomes the Shift-click anchor.
                const StrokeStabilizerPoint end = stroke_stabilizer_.finish(p.x(), p.y());
                p = rounded(QPointF(end.x, end.y));
            }
            dirty = draw_brush_segment(last_stroke_point_, p, eraser, brush_uses_dab_stroke(input, eraser));
            last_stroke_point_ = p;
            last_stroke_position_ = QPointF(p);
        } else {
            QPointF q = axis_constrained_stroke_point(stroke_position, modifiers);
            if (stabilized) {
                const StrokeStabilizerPoint end = stroke_stabilizer_.finish(q.x(), q.y());
                q = QPointF(end.x, end.y);
            }
            dirty = finish_smoothed_brush_stroke(q, eraser);
            last_stroke_point_ = rounded(q);
            last_stroke_position_ = q;
        }
        // The tip's closing work may touch further pixels, so its rectangle is joined to that of
        // the last segment.
        dirty |= finish_brush_tip_stroke(eraser);
    } else {
        last_stroke_point_ = document_point;
        last_stroke_position_ = stroke_position;
    }
    dirty |= finish_healing_brush_stroke();
    // This must follow the final segment, since it stores last_stroke_position_ as the anchor for
    // the next Shift-click.
    end_paint_stroke();
    reset_paint_stroke_state();
    // Even a release that painted nothing has to report the end of the stroke, because earlier
    // moves were reported as still in progress. Each kind of target has its own way to finish.
    if (!dirty.isEmpty()) {
        active_edit_target_changed_impl(QRegion(dirty), DocumentChangeReason::StrokeFinished);
    } else if (quick_mask_.active) {
        finish_quick_mask_edit();
    } else if (edit_target_ == LayerEditTarget::SmartFilterMask) {
        finish_smart_filter_mask_edit();
    } else {
        notify_document_changed(DocumentChangeReason::StrokeFinished);
    }
    finish_paint_stroke_history();
}

void CanvasWidget::end_paint_stroke() {
    stroke_running_ = false;
    // The clone stroke's sampling images live from its press to here.
    set_retouch_source_indicator(std::nullopt);
    clone_source_image_ = QImage();
    end_lazy_clone_source();
    clone_deep_source_ = PixelBuffer();
    refresh_painted_pixel_outline();
    invalidate_clone_overlay();
    invalidate_brush_overlay();
    uncompressed_pointer_input_.set_engaged(false);
    airbrush_timer_.stop();
    // Stopping the timer and clearing the flag together ensures that no tail is painted after the
    // release.
    toning_tail_timer_.stop();
    toning_tail_pending_ = false;
    stroke_connect_anchor_ = last_stroke_position_;
    stroke_connect_alt_swapped_ = stroke_end_is_alt_swapped();
}

void CanvasWidget::reset_paint_stroke_state() {
    end_lazy_clone_source();
    smudge_state_ = SmudgeState{};
    reset_brush_smoothing();
    reset_axis_constrained_stroke();
    clear_brush_stroke_tracking();
    close_stroke_growth_reserve();
}

// Brings the input setting back in line with the stroke state: uncompressed pointer events are
// wanted just while a stroke runs.
void CanvasWidget::sync_stroke_input_compression() { uncompressed_pointer_input_.set_engaged(stroke_running_); }

// The result tells whether build-up still applies, not whether paint landed: a dab with an empty
// rectangle still returns true. Without a running stroke, with build-up off, or with a tool other
// than the plain Brush, it returns false.
bool CanvasWidget::run_airbrush_tick() {
    if (!stroke_running_ || !brush_build_up_) {
        return false;
    }
    if (effective_tool_for_input() != tool_ || tool_ != Brush) {
        return false;
    }
    // The dab goes to the last stroke position, so paint keeps building up while the pointer
    // rests.
    const QRect dirty = draw_airbrush_dab(last_stroke_position_);
    if (!dirty.isEmpty()) {
        active_edit_target_changed_impl(QRegion(dirty), DocumentChangeReason::StrokeInProgress);
    }
    return true;
}

bool CanvasWidget::press_alt_swaps(Qt::KeyboardModifiers modifiers) const {
    const CanvasTool tool = effective_tool_for_input();
    // A tool that alt_swapped_toning_tool() maps to itself has no counterpart, so the modifier is
    // not even looked up for it.
    return alt_swapped_toning_tool(tool) != tool && tool_modifier_held(ToolModifierRole::ToningSwap, tool, modifiers);
}

}  // namespace velmor::ui
