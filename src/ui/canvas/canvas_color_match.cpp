// Colour Replacement and the Background Eraser on the canvas: the brush
// segment both share, the selection coverage handed to their engines, and
// the whole strokes that scripts call. Dabs lie every quarter of the brush
// size along the stroke; only dabs that can reach the layer are placed, so a
// stroke far outside it costs nothing per dab.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/edit/brush_dab.h"
#include "core/edit/layer_alpha.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "ui/canvas/brush_stroke_snapshot.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"

namespace velmor::ui {

namespace {

// Script strokes ask the stroke hook after this many dabs or segments.
constexpr int kDabsPerHookPoll = 64;
// A segment that places no dab leaves the dab count where it was, so a long path outside the layer
// would never reach a dab poll. Counting segments as well keeps such a stroke stoppable.
constexpr int kSegmentsPerHookPoll = 1024;

// Drops the colour's own alpha: a half transparent QColor reaches the engines as an opaque one
// with the same red, green and blue.
[[nodiscard]] EditColor edit_color_of(const QColor& color) {
    EditColor c = edit_color(color);
    c.a = 255;
    return c;
}

// A null rectangle means nothing changed and is the neutral value here, so a running total can
// start as QRect() and take in dabs that changed nothing.
[[nodiscard]] QRect united(const QRect& a, const QRect& b) {
    if (b.isNull()) {
        return a;
    }
    return a.isNull() ? b : a.united(b);
}

// Moves an engine's rectangle, counted from the layer's top left, to document coordinates. With
// the layer at (10, 20), a dab result at (5, 5) sized 3 by 3 becomes (15, 25) with the same size.
// An empty result turns into a null rectangle, which united() then skips.
[[nodiscard]] QRect to_document(const velmor::Rect& layer_rect, const velmor::Rect& bounds) {
    if (layer_rect.empty()) {
        return QRect();
    }
    return QRect(layer_rect.x + bounds.x, layer_rect.y + bounds.y, layer_rect.width, layer_rect.height);
}

// The layer's rectangle on the canvas; null when it lies outside.
[[nodiscard]] QRect layer_canvas_rect(const Layer& layer, const Document& document) {
    const velmor::Rect b = layer.bounds();
    const QRect rect = QRect(b.x, b.y, layer.pixels().width(), layer.pixels().height())
                           .intersected(QRect(0, 0, document.width(), document.height()));
    // An empty intersection is handed back as null because callers test the result with isNull().
    return rect.isEmpty() ? QRect() : rect;
}

// The part [t0, t1] of a → b (0 ≤ t0 ≤ t1 ≤ 1) that lies in `box`, or none.
[[nodiscard]] std::optional<std::pair<double, double>> clip_segment(QPointF a, QPointF b, const QRectF& box) {
    // Each axis narrows the same interval, which starts as the whole segment. For a = (0, 0), b =
    // (10, 0) and a box from x = 2 to 5 around y = 0, the x axis gives 0.2 to 0.5 and the y axis
    // leaves that as it is.
    double t0 = 0.0;
    double t1 = 1.0;
    const double d[2] = {b.x() - a.x(), b.y() - a.y()};
    const double lo[2] = {box.left() - a.x(), box.top() - a.y()};
    const double hi[2] = {box.right() - a.x(), box.bottom() - a.y()};
    for (int axis = 0; axis < 2; ++axis) {
        // A segment that does not move along this axis cannot be divided by its length there. It
        // lies either wholly between the two edges, which limits nothing, or wholly outside, which
        // rules out the segment.
        if (d[axis] == 0.0) {
            if (lo[axis] > 0.0 || hi[axis] < 0.0) {
                return std::nullopt;
            }
            continue;
        }
        double enter = lo[axis] / d[axis];
        double leave = hi[axis] / d[axis];
        // Going towards smaller coordinates meets the far edge first. From x = 10 to 0 with a box
        // from 2 to 5 the quotients are 0.8 and 0.5, and the swap restores their order.
        if (enter > leave) {
            std::swap(enter, leave);
        }
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        // The segment has left the box on one axis before entering it on the other, so it passes
        // by a corner. Equal values still count as a touch.
        if (t0 > t1) {
            return std::nullopt;
        }
    }
    return std::make_pair(t0, t1);
}

// Dabs at distances first = step − carried, first + step, … ≤ L along a → b,
// then carried = L + step − the first distance not used (or carried + L when
// none fits). Only the dabs inside `reach` are handed to dab(point); a false
// answer stops the walk and walk_dab_segment answers false too.
template <typename Fn>
bool walk_dab_segment(QPointF a, QPointF b, double step, double& carried, const QRectF& reach, Fn&& dab) {
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // A segment without length has no direction to divide by, and it adds nothing to the distance
    // since the last dab, so carried stays as it was. Written this way round, the test also
    // catches a length that is not a number.
    if (!(length > 0.0)) {
        return true;
    }
    const double first = step - carried;
    // The segment ends before the next dab is due. Its length is added to the carry, so several
    // short segments together still produce a dab at the right distance.
    if (first > length) {
        carried += length;
        return true;
    }
    // With step 5, carried 0 and length 12, first is 5 and last_index is floor(7 / 5) = 1, which
    // means dabs at 5 and 10. The carry becomes 12 + 5 - 15 = 2, so the next segment starts with a
    // dab at distance 3.
    const double last_index = std::floor((length - first) / step);
    // The carry is settled before any clipping. It therefore covers dabs that are skipped as out
    // of reach, and the spacing is the same when the path comes back to the layer.
    carried = length + step - (first + (last_index + 1.0) * step);
    const std::optional<std::pair<double, double>> inside = clip_segment(a, b, reach);
    if (!inside) {
        return true;
    }
    const double from = inside->first * length;
    const double to = inside->second * length;
    // Rounding up on entry and down on exit keeps just the indices whose points lie inside the
    // reach. With first and step both 5 and a reach from 7 to 20, k0 is ceil(0.4) = 1 and k1 is at
    // most 3. If no dab falls inside, k0 exceeds k1 and the loop does not run.
    const double k0 = std::max(0.0, std::ceil((from - first) / step));
    const double k1 = std::min(last_index, std::floor((to - first) / step));
    const QPointF direction = (b - a) / length;
    // The index stays a double because a very long segment could hold more steps than an int can
    // count. Each point is worked out from k and not by repeated addition, so rounding errors do
    // not build up along the segment.
    for (double k = k0; k <= k1; k += 1.0) {
        if (!dab(a + direction * (first + k * step))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Builds the function that tells an engine how strongly a layer pixel may change, from 0 to 1. It
// takes layer coordinates and adds the layer's offset itself. The function holds this widget's
// pointer and reads the selection at each call, so it must not outlive the widget. Whether there
// is a selection at all is decided once, here.
ColorMatchMask CanvasWidget::color_match_stroke_coverage(const velmor::Rect& layer_bounds) const {
    // Without a document this rectangle is null, the captured area is empty, and the function
    // answers 0 everywhere.
    const QRect canvas_rect = document_ != nullptr ? QRect(0, 0, document_->width(), document_->height()) : QRect();
    const QRect captured =
        canvas_rect.intersected(QRect(layer_bounds.x, layer_bounds.y, layer_bounds.width, layer_bounds.height));
    const bool selected = has_selection();
    const int ox = layer_bounds.x;
    const int oy = layer_bounds.y;
    return [this, captured, selected, ox, oy](int x, int y) -> float {
        const QPoint p(x + ox, y + oy);
        // A layer may extend past the canvas. Its pixels out there get no coverage, with or
        // without a selection.
        if (!captured.contains(p)) {
            return 0.0f;
        }
        if (!selected) {
            return 1.0f;
        }
        // A partly selected pixel takes part in proportion: a selection alpha of 51 gives 51 / 255
        // = 0.2.
        return selection_allows(p) ? static_cast<float>(selection_alpha_at(p)) / 255.0f : 0.0f;
    };
}

// Gives a three channel layer the alpha channel that erasing writes to, and returns the canvas
// area to redraw. Null means the layer was left alone: there is no usable layer, its transparent
// pixels are locked, or its channel count is not three.
QRect CanvasWidget::prepare_background_eraser_layer() {
    if (document_ == nullptr || active_pixel_layer() == nullptr || !document_->active_layer_id()) {
        return QRect();
    }
    Layer& layer = *document_->find_layer(*document_->active_layer_id());
    if (layer_locks_transparent_pixels(layer) || layer.pixels().format().channel_count != 3) {
        return QRect();
    }
    ensure_layer_alpha_for_erase(layer);
    // The whole layer changed: it has an alpha channel now.
    return layer_canvas_rect(layer, *document_);
}

// Paints one pointer segment of an interactive stroke and returns the document area this call
// changed. The engine lives in a member between calls, so a null engine marks the first segment.
// The dab spacing also carries over, through blur_dab_started_ and blur_dab_carry_.
QRect CanvasWidget::color_match_brush_segment(QPoint from, QPoint to, bool background_eraser) {
    if (document_ == nullptr || active_pixel_layer() == nullptr || !document_->active_layer_id()) {
        return QRect();
    }
    Layer& layer = *document_->find_layer(*document_->active_layer_id());
    const bool locked = layer_locks_transparent_pixels(layer);
    const bool starting = background_eraser ? background_eraser_stroke_ == nullptr : color_replace_stroke_ == nullptr;
    // The alpha channel has to be there before the engine is built on the pixels below. Its area
    // seeds the result, so the early returns further down still report it.
    QRect changed = background_eraser && starting && !locked ? prepare_background_eraser_layer() : QRect();
    PixelBuffer& pixels = layer.pixels();
    if (pixels.empty() || pixels.format().channel_count < 3) {
        return changed;
    }
    const bool deep_float = pixels.format().depth == BitDepth::f32;
    if (starting) {
        if (background_eraser) {
            // The colour's intensity counts for 32 bit float layers; at other depths the gain is
            // 1. The eraser takes it from the secondary colour, which is also the colour it is
            // given, while Colour Replacement uses the primary one.
            const float gain = deep_float ? color_intensity_gain(secondary_color_intensity_) : 1.0f;
            const BackgroundEraserOptions& options = tool_option_fields_.background_eraser;
            background_eraser_stroke_ = std::make_unique<BackgroundEraserStroke>(
                pixels, options, tool_option_fields_.background_eraser_sampling, edit_color_of(secondary_color_),
                locked, gain);
            if (options.protect_foreground) {
                background_eraser_stroke_->set_protected_color(edit_color_of(primary_color_));
            }
            background_eraser_stroke_->set_palette_snap(palette_snap_for_edits());
        } else {
            const float gain = deep_float ? color_intensity_gain(primary_color_intensity_) : 1.0f;
            color_replace_stroke_ = std::make_unique<ColorReplaceStroke>(
                pixels, tool_option_fields_.color_replace, tool_option_fields_.color_replace_sampling,
                edit_color_of(primary_color_), edit_color_of(secondary_color_), gain);
            color_replace_stroke_->set_palette_snap(palette_snap_for_edits());
        }
    }

    const EffectiveBrushInput input = effective_brush_input();
    // A size below 1 would leave no brush to place, so it is raised to 1.
    const int size = std::max(input.size, 1);
    EditOptions brush = edit_options(primary_color_, secondary_color_, size, 100, input.softness, false, locked, *this,
                                     input.roundness, input.angle_degrees);
    apply_brush_tip_to_options(brush, size, input.softness);
    // A square or rotated tip reaches its corner at about 1.42 times the half size, and two pixels
    // are added as margin. Size 20 gives 10 * 1.42 + 2 = 16.2, so r is 17 and the coverage box is
    // 35 pixels wide.
    double reach = (size / 2) * 1.42 + 2.0;
    if (brush.tip != nullptr) {
        // A bitmap tip may have its origin off centre, so the longer side is taken on each axis. A
        // 40 by 20 tip with its origin at (10, 10) gives 30 and 10, and its farthest corner is
        // about 31.6 pixels away.
        const double ex = std::max(brush.tip->origin_x, brush.tip->width - brush.tip->origin_x);
        const double ey = std::max(brush.tip->origin_y, brush.tip->height - brush.tip->origin_y);
        reach = std::hypot(ex, ey) + 2.0;
    }
    const velmor::Rect bounds = layer.bounds();
    const QRect layer_rect(bounds.x, bounds.y, pixels.width(), pixels.height());
    const QRect captured = QRect(0, 0, document_->width(), document_->height()).intersected(layer_rect);
    if (captured.isEmpty()) {
        return changed;
    }
    const ColorMatchMask coverage = color_match_stroke_coverage(bounds);
    const int r = static_cast<int>(std::ceil(reach));
    const int side = 2 * r + 1;
    // One buffer serves all dabs of this segment. It is row by row and its middle element, at row
    // r and column r, is the dab's centre.
    std::vector<float> box_coverage(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    stroke_compositor_.ensure_layer_snapshot(*document_, layer);
    BrushStrokeLayerSnapshot* snapshot = stroke_compositor_.mutable_snapshot();
    // A snapshot that belongs to another layer must not receive this layer's pixels, so the stroke
    // then goes on without preserving any.
    if (snapshot != nullptr && snapshot->layer_id != layer.id()) {
        snapshot = nullptr;
    }

    // Places one dab at a document point. It answers true even when it skips the dab, because a
    // dab out of range is no reason to end the walk.
    const auto place = [&](QPointF point) {
        // Adding a half and rounding down treats both sides of zero alike: 2.5 becomes 3 and -2.5
        // becomes -2. Rounding halves away from zero would make the spacing uneven where a stroke
        // crosses the origin.
        const int cx = static_cast<int>(std::floor(point.x() + 0.5));
        const int cy = static_cast<int>(std::floor(point.y() + 0.5));
        const QRect box(cx - r, cy - r, side, side);
        // The walk has clipped against the layer with some slack, and the layer may stick out of
        // the canvas. This exact test saves filling the coverage for a box in which no pixel may
        // change.
        if (!box.intersects(captured)) {
            return true;
        }
        for (int row = 0; row < side; ++row) {
            for (int col = 0; col < side; ++col) {
                box_coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(side) +
                             static_cast<std::size_t>(col)] = brush_dab_coverage(col - r, row - r, brush);
            }
        }
        if (snapshot != nullptr) {
            // The pre-stroke pixels stay with the step before the dab writes them.
            snapshot->live = &layer;
            snapshot->preserve(velmor::Rect{box.x(), box.y(), box.width(), box.height()});
        }
        // The engines work in layer coordinates, so the box and the centre are both shifted by the
        // layer's offset. The box must keep the same side as the coverage buffer, which is read
        // against it.
        const velmor::Rect local{box.x() - bounds.x, box.y() - bounds.y, side, side};
        const velmor::Rect dab =
            background_eraser
                ? background_eraser_stroke_->dab(pixels, cx - bounds.x, cy - bounds.y, local, box_coverage, coverage)
                : color_replace_stroke_->dab(pixels, cx - bounds.x, cy - bounds.y, local, box_coverage, coverage);
        changed = united(changed, to_document(dab, bounds));
        return true;
    };
    // A quarter of the size, but at least one pixel: size 40 gives 10, while size 3 would give
    // 0.75 and is raised to 1.
    const double step = std::max(size * 0.25, 1.0);
    // The stroke's first point gets its own dab; later segments start where the previous one ended
    // and rely on the carry, so joints are not painted twice. The flag has to be false when a
    // stroke begins, or its starting point stays bare.
    if (!blur_dab_started_) {
        place(QPointF(from));
        blur_dab_started_ = true;
        blur_dab_carry_ = 0.0;
    }
    // The extra pixel makes up for rounding a dab's centre to whole pixels, which can move it
    // towards the layer after this test.
    const QRectF reach_rect = QRectF(layer_rect).adjusted(-reach - 1.0, -reach - 1.0, reach + 1.0, reach + 1.0);
    walk_dab_segment(QPointF(from), QPointF(to), step, blur_dab_carry_, reach_rect, place);
    tick_processing_operation();
    return changed;
}

namespace {

// The polyline and round tip of a script stroke.
struct ScriptStrokeWalk {
    // In document coordinates. The runner reads the first point without a test, so the list must
    // hold at least one.
    QList<QPointF> points;
    int size = 1;
    int softness = 0;
};

// The stroke's dabs along its polyline; `hook` (the canvas's stroke hook)
// answering true stops it with what it changed so far.
template <typename Stroke>
RetouchStrokeResult run_color_match_script_stroke(Layer& layer, Stroke& engine, const ScriptStrokeWalk& walk,
                                                  const ColorMatchMask& coverage,
                                                  const std::function<bool(const QRect&)>& hook) {
    RetouchStrokeResult result;
    // The result stays ok when the hook stops the stroke and when no dab reaches the layer; in the
    // latter case the changed area is null.
    result.ok = true;
    PixelBuffer& pixels = layer.pixels();
    const velmor::Rect bounds = layer.bounds();
    const int size = std::clamp(walk.size, 1, 1024);
    const int softness = std::clamp(walk.softness, 0, 100);
    const double step = std::max(size * 0.25, 1.0);
    // A round tip reaches size / 2 + 1 pixels from its centre's floor.
    const double reach = size / 2 + 2.0;
    const QRectF reach_rect =
        QRectF(bounds.x, bounds.y, pixels.width(), pixels.height()).adjusted(-reach, -reach, reach, reach);
    QRect changed;
    int dabs = 0;
    bool stopped = false;
    const auto place = [&](QPointF point) {
        // Unlike the interactive brush, the centre keeps its fraction here, and the round tip is
        // left to the engine, so no coverage box is filled.
        const velmor::Rect dab =
            engine.round_dab(pixels, point.x() - bounds.x, point.y() - bounds.y, size, softness, coverage);
        changed = united(changed, to_document(dab, bounds));
        // The hook sees the total area so far at dabs 64, 128 and so on. The count is tested
        // first, so the hook is not called for the dabs in between.
        if (++dabs % kDabsPerHookPoll == 0 && hook && hook(changed)) {
            stopped = true;
            return false;
        }
        return true;
    };
    // The first point lies on no walked distance, so it is placed by itself. Its answer can be
    // ignored: it is dab number 1, which is no polling point. With carried at 0 the next dab
    // follows one full step later.
    if (reach_rect.contains(walk.points.front())) {
        place(walk.points.front());
    }
    double carried = 0.0;
    for (qsizetype i = 1; i < walk.points.size() && !stopped; ++i) {
        if (!walk_dab_segment(walk.points[i - 1], walk.points[i], step, carried, reach_rect, place)) {
            break;
        }
        if (i % kSegmentsPerHookPoll == 0 && hook && hook(changed)) {
            break;
        }
    }
    result.changed = changed;
    return result;
}

}  // namespace

// Returns the first reason that forbids a script stroke, or an empty string when it may run.
// Callers take empty as permission, so the three messages passed in must not be empty. The
// document is checked first because the layer checks depend on it.
QString CanvasWidget::retouch_script_refusal(const QString& no_document, const QString& gray_target,
                                             const QString& no_layer, bool has_points) {
    if (document_ == nullptr) {
        return no_document;
    }
    if (editing_grayscale_target()) {
        return gray_target;
    }
    const Layer* active = active_pixel_layer();
    // A stroke without points is refused with the layer message, which also guards the unchecked
    // read of the first point in run_color_match_script_stroke().
    if (!can_begin_pixel_edit(false) || active == nullptr || active->pixels().empty() ||
        active->pixels().format().channel_count < 3 || !has_points) {
        return no_layer;
    }
    return QString();
}

RetouchStrokeResult CanvasWidget::apply_color_replace_stroke(const ColorReplaceScriptStroke& stroke) {
    RetouchStrokeResult result;
    result.message =
        retouch_script_refusal(tr("Color Replacement needs an open document"),
                               tr("Color Replacement is unavailable while editing a mask or channel"),
                               tr("Color Replacement needs an editable pixel layer"), !stroke.points.isEmpty());
    if (!result.message.isEmpty()) {
        return result;
    }
    // The refusal check has established the document and the active pixel layer, so neither lookup
    // is tested again.
    Layer& layer = *document_->find_layer(active_pixel_layer()->id());
    ColorReplaceStroke engine(layer.pixels(), stroke.options, stroke.sampling, edit_color_of(stroke.color),
                              edit_color_of(stroke.background_color), 1.0f);
    engine.set_palette_snap(palette_snap_for_edits());
    result = run_color_match_script_stroke(layer, engine, {stroke.points, stroke.size, stroke.softness},
                                           color_match_stroke_coverage(layer.bounds()), stroke_rect_hook_);
    // A stroke that the hook stopped early still reports what it painted. One that touched nothing
    // sends no change notice.
    if (!result.changed.isNull()) {
        active_edit_target_changed_impl(QRegion(result.changed), DocumentChangeReason::Edit);
    }
    return result;
}

RetouchStrokeResult CanvasWidget::apply_background_eraser_stroke(const BackgroundEraserScriptStroke& stroke) {
    RetouchStrokeResult result;
    const QString name = tr("Background Eraser");
    result.message = retouch_script_refusal(tr("%1 needs an open document").arg(name),
                                            tr("%1 is unavailable while editing a mask or channel").arg(name),
                                            tr("%1 needs an editable pixel layer").arg(name), !stroke.points.isEmpty());
    if (!result.message.isEmpty()) {
        return result;
    }
    Layer& layer = *document_->find_layer(active_pixel_layer()->id());
    const bool locked = layer_locks_transparent_pixels(layer);
    // This comes before the engine is built and before the layer's bounds are read for the
    // coverage, so both see the layer with its alpha channel. A locked layer gets none, and the
    // engine is told about the lock.
    const QRect gained_alpha = prepare_background_eraser_layer();
    BackgroundEraserStroke engine(layer.pixels(), stroke.options, stroke.sampling, edit_color_of(stroke.sample_color),
                                  locked, 1.0f);
    engine.set_palette_snap(palette_snap_for_edits());
    if (stroke.protect) {
        engine.set_protected_color(edit_color_of(stroke.protected_color));
    }
    result = run_color_match_script_stroke(layer, engine, {stroke.points, stroke.size, stroke.softness},
                                           color_match_stroke_coverage(layer.bounds()), stroke_rect_hook_);
    // The new alpha channel is a change of its own. Even if no dab reaches the layer, this area
    // makes the edit known to the rest of the canvas.
    result.changed = united(result.changed, gained_alpha);
    if (!result.changed.isNull()) {
        active_edit_target_changed_impl(QRegion(result.changed), DocumentChangeReason::Edit);
    }
    return result;
}

}  // namespace velmor::ui
