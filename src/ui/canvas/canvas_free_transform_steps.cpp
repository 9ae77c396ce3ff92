// What the options bar shows and edits of a running Free Transform
// (reference position, scale in percent, angle), the rotate and flip
// commands built on it, the undo steps inside a session before its commit,
// the numbers shown while a handle is dragged, and the commit hold that keeps
// the committed picture on screen until the render catches up. GUI thread only.

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/measurement_unit.h"

namespace velmor::ui {

namespace {

using free_transform_detail::anchor_offset;
using free_transform_detail::rotated;
using free_transform_detail::snap_transform_rect_to_pixel_grid;

// qFuzzyCompare works relative to the size of its operands, so comparing anything with exactly 0
// almost never succeeds. Adding 1.0 to both sides lets a coordinate of 0 match one that is off
// only by rounding.
[[nodiscard]] bool fuzzy_rects_equal(const QRectF& a, const QRectF& b) {
    return qFuzzyCompare(a.x() + 1.0, b.x() + 1.0) && qFuzzyCompare(a.y() + 1.0, b.y() + 1.0) &&
           qFuzzyCompare(a.width() + 1.0, b.width() + 1.0) && qFuzzyCompare(a.height() + 1.0, b.height() + 1.0);
}

// The format must contain both %1 and %2. The two-argument arg() fills them in a single pass, so
// text inserted for x is not searched again for placeholders.
[[nodiscard]] QString pair_text(const char* format, double x, double y, int decimals, bool sign) {
    return CanvasWidget::tr(format).arg(format_pixels(x, decimals, sign), format_pixels(y, decimals, sign));
}

}  // namespace

// Averages how far the dragged corners stretch each axis, as a factor of the source size. The
// arithmetic takes corners in the order top left, top right, bottom right, bottom left. With a
// source 200 wide and only the top right corner moved by +20, the top edge is 220 and the bottom
// 200, so fx = (200 + 20 / 2) / 200 = 1.05.
QPointF CanvasWidget::transform_distortion_scale_factors() const {
    const FreeTransformSession& s = free_transform_;
    const double sw = s.source_rect.width();
    const double sh = s.source_rect.height();
    if (sw <= 0.0 || sh <= 0.0) {
        return {1.0, 1.0};
    }
    const auto& o = s.corner_offsets;
    double fx = (sw + ((o[1].x() - o[0].x()) + (o[2].x() - o[3].x())) / 2.0) / sw;
    double fy = (sh + ((o[3].y() - o[0].y()) + (o[2].y() - o[1].y())) / 2.0) / sh;
    // set_transform_controls_state() divides by these factors, so neither may be zero. The sign is
    // kept, because a quad pulled past itself has a negative factor.
    const auto floor_magnitude = [](double f) { return std::abs(f) < 1e-4 ? std::copysign(1e-4, f) : f; };
    return {floor_magnitude(fx), floor_magnitude(fy)};
}

// Reads the options bar values from the running session, or from the Move tool's box when there is
// none. set_transform_controls_state() is the inverse, so the percent computed here and the
// division there must change together.
std::optional<CanvasWidget::TransformControlsState> CanvasWidget::transform_controls_state() const {
    const FreeTransformSession& s = free_transform_;
    QRectF box;
    QSizeF base;
    double angle = 0.0;
    QPointF f(1.0, 1.0);
    QPointF flip(1.0, 1.0);
    if (s.active) {
        box = s.rect;
        base = s.source_rect.size();
        angle = s.angle;
        f = transform_distortion_scale_factors();
        flip = s.flip;
    } else if (const std::optional<QRectF> move_box = move_transform_controls_target_rect()) {
        // The Move tool's box: editing a field opens a session on it.
        box = *move_box;
        // The Move box is its own base, so the scale reads 100 percent until a session starts.
        base = move_box->size();
    } else {
        return std::nullopt;
    }
    // The percentages divide by the base size, and an empty box gives nothing to edit, so both
    // must have a real extent.
    if (box.width() <= 0.0 || box.height() <= 0.0 || base.width() <= 0.0 || base.height() <= 0.0) {
        return std::nullopt;
    }
    TransformControlsState state;
    state.session_active = s.active;
    state.reference_point = transform_reference_point_;
    state.reference_position = transform_reference_position(box, angle);
    // Combines distortion, box size and mirroring into one signed number. A source 200 wide in a
    // box 100 wide, undistorted and flipped, gives 1.0 * 100 / 200 * -1 * 100 = -50.
    state.scale_percent = QPointF(f.x() * box.width() / base.width() * flip.x() * 100.0,
                                  f.y() * box.height() / base.height() * flip.y() * 100.0);
    state.angle = angle;
    state.interpolation = transform_interpolation_;
    state.base_size = base;
    return state;
}

// Applies all the option bar values at once, opening a session first if none is running. Returns
// false if a value is not finite or the session or its source cannot be made ready. The box is
// rebuilt from the source size, the percentages and the reference position, while the corner
// offsets stay as they are.
bool CanvasWidget::set_transform_controls_state(QPointF reference_position, double horizontal_percent,
                                                double vertical_percent, double angle) {
    if (!std::isfinite(reference_position.x()) || !std::isfinite(reference_position.y()) ||
        !std::isfinite(horizontal_percent) || !std::isfinite(vertical_percent) || !std::isfinite(angle)) {
        return false;
    }
    if (!free_transform_.active && !begin_free_transform()) {
        return false;
    }
    if (!prepare_free_transform_source()) {
        cancel_free_transform();
        return false;
    }
    FreeTransformSession& s = free_transform_;
    // The old step and the old preview area have to be taken before any session field changes. The
    // first becomes the undo step, the second tells the repaint where the picture was.
    const TransformSessionStep before = current_transform_session_step();
    const QRect previous = transform_preview_document_rect();
    const QPointF f = transform_distortion_scale_factors();
    // Takes the distortion out again, leaving the percentage the box alone must supply. With a
    // factor of 1.05, an entry of 105 percent gives a box at 100 percent.
    const QPointF m(horizontal_percent / f.x(), vertical_percent / f.y());
    // The sign of the percentage becomes the flip. Zero has no direction, so it keeps the current
    // one.
    const auto sign_or = [](double v, double keep) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : keep; };
    s.flip = QPointF(sign_or(m.x(), s.flip.x()), sign_or(m.y(), s.flip.y()));
    // The flip already holds the sign, so the size uses magnitudes. It is held to at least 0.01
    // percent and at least one pixel, which keeps the box from collapsing: 0 percent of a 200
    // pixel source gives 0.02, raised to 1.
    const QSizeF size(std::max(std::max(std::abs(m.x()), 0.01) * s.source_rect.width() / 100.0, 1.0),
                      std::max(std::max(std::abs(m.y()), 0.01) * s.source_rect.height() / 100.0, 1.0));
    // Finds the centre that puts the chosen anchor on the requested position. For a 100 by 50 box
    // at angle 0 with the top left anchor, the offset is (-50, -25), so a position of (10, 10)
    // gives the centre (60, 35). The offset is rotated first because the anchor turns with the
    // box.
    const QPointF offset = anchor_offset(transform_reference_point_, size.width() / 2.0, size.height() / 2.0);
    const QPointF centre = reference_position - rotated(offset, angle);
    QRectF box(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0, size.width(), size.height());
    // Only an upright box has edges that can lie on pixel lines. Snapping comes after the
    // placement, so the resulting position and scale can differ slightly from the values passed
    // in.
    if (std::abs(angle) <= 0.01 && snap_transforms_to_pixel_grid_) {
        box = snap_transform_rect_to_pixel_grid(box);
    }
    s.rect = box;
    s.angle = angle;
    // Must follow the assignments, since it compares the old step with the session as it now
    // stands. An edit that changes nothing adds no step.
    record_transform_session_step(before, false);
    refresh_transform_composited_preview_cache(true, true);
    update_transform_preview_region(previous);
    notify_transform_controls_changed();
    return true;
}

// Changes which point of the box the position refers to, not the box itself, so no undo step is
// recorded.
void CanvasWidget::set_transform_reference_point(int anchor) {
    if (anchor == transform_reference_point_) {
        return;
    }
    transform_reference_point_ = anchor;
    if (free_transform_.active) {
        update_transform_preview_region(transform_preview_document_rect());
    }
    notify_transform_controls_changed();
}

// Turns the running session around its reference point: position and scale are passed back
// unchanged and only the angle differs.
bool CanvasWidget::rotate_free_transform_session(double degrees) {
    if (!free_transform_.active) {
        return false;
    }
    const std::optional<TransformControlsState> state = transform_controls_state();
    if (!state) {
        return false;
    }
    // fmod keeps the sign of its operand, so the result lies between -360 and 360 and one
    // correction brings it above -180 and up to 180. For example 170 + 90 = 260 becomes -100, and
    // -90 - 90 = -180 becomes 180.
    double angle = std::fmod(state->angle + degrees, 360.0);
    if (angle > 180.0) {
        angle -= 360.0;
    } else if (angle <= -180.0) {
        angle += 360.0;
    }
    return set_transform_controls_state(state->reference_position, state->scale_percent.x(), state->scale_percent.y(),
                                        angle);
}

// Negates one percentage and lets set_transform_controls_state() turn the sign into a flip. Size,
// angle and reference position are passed on as they were, so the picture mirrors within its box
// rather than across the reference point.
bool CanvasWidget::flip_free_transform_session(bool horizontal) {
    if (!free_transform_.active) {
        return false;
    }
    const std::optional<TransformControlsState> state = transform_controls_state();
    if (!state) {
        return false;
    }
    const QPointF percent = state->scale_percent;
    return set_transform_controls_state(state->reference_position, horizontal ? -percent.x() : percent.x(),
                                        horizontal ? percent.y() : -percent.y(), state->angle);
}

// Fills only the fields of the active mode and leaves the others at their defaults. Warp and free
// transform steps therefore go on separate stacks and must not be mixed.
CanvasWidget::TransformSessionStep CanvasWidget::current_transform_session_step() const {
    if (warp_.active) {
        TransformSessionStep step;
        step.warp_mesh = warp_.mesh;
        step.warp_style_preset = warp_.style_preset;
        step.warp_style_bend = warp_.style_bend;
        return step;
    }
    const FreeTransformSession& s = free_transform_;
    return TransformSessionStep{s.rect, s.angle, s.flip, s.corner_offsets};
}

// Rectangles are compared with a tolerance so that rounding from recomputing the box does not
// count as an edit. Fields of the inactive mode hold defaults on both sides and so do not affect
// the result.
bool CanvasWidget::transform_session_steps_equal(const TransformSessionStep& a, const TransformSessionStep& b) {
    return fuzzy_rects_equal(a.rect, b.rect) && a.angle == b.angle && a.flip == b.flip &&
           a.corner_offsets == b.corner_offsets && a.warp_mesh == b.warp_mesh &&
           a.warp_style_preset == b.warp_style_preset && a.warp_style_bend == b.warp_style_bend;
}

// Call this after the change, with the step captured before it. A real change clears the redo
// steps, since they no longer follow from the current state. Warp steps ignore coalesce.
void CanvasWidget::record_transform_session_step(const TransformSessionStep& before, bool coalesce) {
    if (warp_.active) {
        if (!transform_session_steps_equal(before, current_transform_session_step())) {
            warp_.redo_steps.clear();
            warp_.undo_steps.push_back(before);
        }
        return;
    }
    FreeTransformSession& s = free_transform_;
    if (!s.active || transform_session_steps_equal(before, current_transform_session_step())) {
        return;
    }
    s.redo_steps.clear();
    // A run of coalesced changes keeps only the step from before its first one. Three such changes
    // in a row push once, and a single undo returns to the state before all three.
    if (!(coalesce && s.last_step_coalesced && !s.undo_steps.empty())) {
        s.undo_steps.push_back(before);
    }
    s.last_step_coalesced = coalesce;
}

void CanvasWidget::restore_transform_session_step(const TransformSessionStep& step) {
    if (warp_.active) {
        warp_.mesh = step.warp_mesh;
        warp_.style_preset = step.warp_style_preset;
        warp_.style_bend = step.warp_style_bend;
        refresh_warp_preview_cache();
        update();
        notify_transform_controls_changed();
        return;
    }
    FreeTransformSession& s = free_transform_;
    // Ends any coalesced run, so the next change after an undo or redo gets a step of its own.
    s.last_step_coalesced = false;
    if (!prepare_free_transform_source()) {
        return;
    }
    const QRect previous = transform_preview_document_rect();
    s.rect = step.rect;
    s.angle = step.angle;
    s.flip = step.flip;
    s.corner_offsets = step.corner_offsets;
    refresh_transform_composited_preview_cache(true, true);
    update_transform_preview_region(previous);
    update();
    notify_transform_controls_changed();
}

bool CanvasWidget::undo_transform_session_step() { return step_transform_session(true); }

bool CanvasWidget::redo_transform_session_step() { return step_transform_session(false); }

// Moves one step between the two stacks of the active mode. With states A, B, C and C current, the
// undo stack holds A, B; undoing takes B off, puts C on the redo stack and restores B.
bool CanvasWidget::step_transform_session(bool undo) {
    const bool warp = warp_.active;
    // Refused during a drag, when the current state is only halfway through an edit and would be
    // saved as a step.
    if (warp ? (warp_.handle_drag_active || warp_.style_drag_active)
             : (!free_transform_.active || free_transform_.drag_active)) {
        return false;
    }
    std::vector<TransformSessionStep>& from = warp ? (undo ? warp_.undo_steps : warp_.redo_steps)
                                                   : (undo ? free_transform_.undo_steps : free_transform_.redo_steps);
    std::vector<TransformSessionStep>& to = warp ? (undo ? warp_.redo_steps : warp_.undo_steps)
                                                 : (undo ? free_transform_.redo_steps : free_transform_.undo_steps);
    if (from.empty()) {
        return false;
    }
    // Copied, because pop_back() destroys the element. The current state must also be pushed
    // before the restore overwrites it.
    const TransformSessionStep step = from.back();
    from.pop_back();
    to.push_back(current_transform_session_step());
    restore_transform_session_step(step);
    return true;
}

int CanvasWidget::transform_session_undo_step_count() const noexcept {
    return static_cast<int>(warp_.active ? warp_.undo_steps.size() : free_transform_.undo_steps.size());
}

int CanvasWidget::transform_session_redo_step_count() const noexcept {
    return static_cast<int>(warp_.active ? warp_.redo_steps.size() : free_transform_.redo_steps.size());
}

// For a free transform this compares values rather than counting undo steps, so undoing everything
// back to the untouched box reports no changes.
bool CanvasWidget::transform_session_has_changes() const {
    if (warp_.active) {
        return warp_.changed || warp_.mesh.x != warp_.start_mesh.x || warp_.mesh.y != warp_.start_mesh.y;
    }
    const FreeTransformSession& s = free_transform_;
    if (!s.active) {
        return false;
    }
    // A pending warp is a change in its own right, even while the box still matches the source.
    if (pending_warp_.active) {
        return true;
    }
    return !fuzzy_rects_equal(s.rect, s.source_rect) || s.angle != 0.0 || s.flip != QPointF(1.0, 1.0) ||
           std::any_of(s.corner_offsets.begin(), s.corner_offsets.end(),
                       [](const QPointF& p) { return p.x() != 0.0 || p.y() != 0.0; });
}

std::optional<QRectF> CanvasWidget::moving_layers_readout_base_rect() const {
    QRectF out;
    for (const MovingLayer& entry : moving_layers_) {
        const Rect& r = entry.has_outline ? entry.outline_bounds : entry.bounds;
        if (r.width > 0 && r.height > 0) {
            // Uniting with a null rectangle returns the other one, so the first layer does not
            // drag the origin into the result.
            out = out.united(QRectF(r.x, r.y, r.width, r.height));
        }
    }
    if (out.isEmpty()) {
        return std::nullopt;
    }
    return out;
}

// Builds the longer and the short text for the drag in progress, trying a guide drag first, then a
// layer move, then a transform handle. Without a matching drag it returns nothing.
std::optional<std::pair<QStringList, QStringList>> CanvasWidget::transform_drag_readout() const {
    if (!show_transform_drag_values_) {
        return std::nullopt;
    }
    QStringList detail;
    QStringList compact;
    if (guide_drag_) {
        const GuideDragState& drag = guide_drag_state_;
        if (document_ == nullptr || drag.remove_on_release) {
            return std::nullopt;
        }
        const bool vertical = drag.current.orientation == GuideOrientation::vertical;
        // Guide positions are stored in 1/32 pixel: 336 is 10.5 pixels, shown with two decimals,
        // while 320 is 10 and shown with none.
        const double pixels = drag.current.position / 32.0;
        const double value = pixels / std::max(ruler_pixels_per_unit(vertical), 1e-9);
        const MeasurementUnit unit = view_aids_.ruler_unit;
        const int decimals =
            unit == MeasurementUnit::Pixels ? (pixels != std::floor(pixels) ? 2 : 0) : measurement_unit_decimals(unit);
        const QString text = format_measurement(value, unit, decimals, false);
        detail << (vertical ? tr("Guide X: %1") : tr("Guide Y: %1")).arg(text);
        compact << (vertical ? tr("X: %1") : tr("Y: %1")).arg(text);
        return std::make_pair(detail, compact);
    }
    if (move_drag_active_ && move_readout_base_rect_) {
        const QRectF& base = *move_readout_base_rect_;
        const QPointF offset(move_offset_);
        // The base rectangle is the one from before the move, so the offset is added here. A 100
        // by 50 base at the origin moved by (5, 0) with a centre anchor reads X 55, Y 25.
        const QPointF position =
            base.center() + offset + anchor_offset_from_center(base.size(), transform_reference_point_);
        detail << pair_text("X: %1  Y: %2", position.x(), position.y(), 0, false)
               << pair_text("Change X: %1  Y: %2", offset.x(), offset.y(), 0, true);
        compact << pair_text("X: %1  Y: %2", offset.x(), offset.y(), 0, true);
        return std::make_pair(detail, compact);
    }
    const FreeTransformSession& s = free_transform_;
    if (!s.active || !s.drag_active || s.drag_handle == TransformHandle::None) {
        return std::nullopt;
    }
    if (s.drag_handle == TransformHandle::Rotate) {
        const double change = s.angle - s.drag_start_angle;
        detail << tr("Angle: %1").arg(format_degrees(s.angle, 1, false))
               << tr("Change: %1").arg(format_degrees(change, 1, true));
        compact << format_degrees(change, 1, true);
    } else if (s.drag_handle == TransformHandle::Inside) {
        const QPointF position = transform_reference_position(s.rect, s.angle);
        const QPointF change = s.rect.center() - s.drag_start_rect.center();
        detail << pair_text("X: %1  Y: %2", position.x(), position.y(), 1, false)
               << pair_text("Change X: %1  Y: %2", change.x(), change.y(), 1, true);
        compact << pair_text("X: %1  Y: %2", change.x(), change.y(), 1, true);
    } else {
        const QPointF f = transform_distortion_scale_factors();
        // Width and height are shown as magnitudes; a flip appears only as a minus sign in the
        // scale below.
        const double w = std::abs(f.x() * s.rect.width());
        const double h = std::abs(f.y() * s.rect.height());
        const QString scale = tr("%1 x %2").arg(
            format_percent(f.x() * s.rect.width() * s.flip.x() / std::max(s.source_rect.width(), 1.0) * 100.0, 1,
                           false),
            format_percent(f.y() * s.rect.height() * s.flip.y() / std::max(s.source_rect.height(), 1.0) * 100.0, 1,
                           false));
        detail << tr("W: %1  H: %2").arg(format_pixels(w, 1, false), format_pixels(h, 1, false)) << scale;
        compact << scale;
    }
    return std::make_pair(detail, compact);
}

// Paints the current preview onto a copy of the base image, trying the sources in order: rendered
// patches, the multi-target snapshot, the styled proxy, then the plain proxy or source image.
// Returns a null image if there is no session, no base or nothing to draw on it.
QImage CanvasWidget::compose_transform_commit_hold_image() const {
    const FreeTransformSession& s = free_transform_;
    if (!s.active || document_ == nullptr || transform_base_image_.isNull()) {
        return {};
    }
    const bool patches = !transform_preview_patches_.empty();
    const bool targets = !transform_multi_snapshot_.isNull() && transform_multi_snapshot_rect_.isValid();
    if (!patches && (s.targets.empty() ? s.source_image.isNull() : !targets)) {
        return {};
    }
    QImage picture = transform_base_image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    // The base image is reduced by a power of two, so document coordinates are scaled to match:
    // level 2 gives 0.25. The clamp keeps the shift within the range of int.
    const double scale = 1.0 / static_cast<double>(1 << std::clamp(transform_base_level_, 0, 30));
    painter.scale(scale, scale);
    // Patches are placed by their document rectangles, so they are drawn without the session
    // transform.
    if (patches) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (const RenderedDocumentPatch& patch : transform_preview_patches_) {
            if (!patch.image.isNull() && !patch.rect.isEmpty()) {
                painter.drawImage(QRectF(patch.rect), patch.image);
            }
        }
        return picture;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          transform_interpolation_ != TransformInterpolation::nearest_neighbor);
    if (!s.targets.empty()) {
        // The clip is set while the painter still maps document coordinates. After the next
        // transform it would move and turn with the layers.
        if (transform_multi_artboard_rect_) {
            painter.setClipRect(QRectF(*transform_multi_artboard_rect_));
        }
        // In Qt the left factor applies first, so the session change acts in document space and
        // the reduction to the base level follows.
        painter.setTransform(transform_session_delta() * painter.transform());
        painter.drawImage(QRectF(transform_multi_snapshot_rect_), transform_multi_snapshot_);
        return picture;
    }
    if (transform_proxy_preview_active_ && FreeTransformInternals::styled_proxy_shown(*this)) {
        painter.setTransform(transform_session_delta() * painter.transform());
        painter.drawImage(QRectF(transform_styled_proxy_rect_), transform_styled_proxy_image_);
        return picture;
    }
    const bool proxy = transform_proxy_preview_active_ && !transform_proxy_image_.isNull();
    const QImage& shown = proxy ? transform_proxy_image_ : s.source_image;
    if (proxy) {
        painter.setOpacity(transform_proxy_opacity_);
    }
    // The mapping is built from the size of the image actually drawn, since the proxy and the
    // source image may differ in size.
    painter.setTransform(transform_session_source_to_document(shown.size()) * painter.transform());
    painter.drawImage(QPointF(0.0, 0.0), shown);
    return picture;
}

// Must run while the session is still active, because composing the picture reads its state. If
// nothing can be composed, the hold stays as it was.
void CanvasWidget::arm_transform_commit_hold() {
    QImage picture = compose_transform_commit_hold_image();
    if (picture.isNull()) {
        return;
    }
    transform_commit_hold_image_ = std::move(picture);
    // The level is kept with the picture because its pixel scale depends on it, and the base level
    // may change later.
    transform_commit_hold_level_ = transform_base_level_;
    // The commit's own change report must not drop it.
    transform_commit_hold_keep_once_ = true;
}

// Does nothing while rendering or a processing operation is under way, so it has to be called
// again once they finish.
void CanvasWidget::disarm_transform_commit_hold_if_settled() {
    if (render_settled() && !processing_operation_active()) {
        clear_transform_commit_hold();
    }
}

}  // namespace velmor::ui
