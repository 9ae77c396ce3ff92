// The Pen: a path drawn anchor by anchor (a drag pulls the handles), or an
// open subpath of the target continued from one of its ends, handed on at
// the commit: into the vector mask when the mask is edited, else to the main
// window. The document never changes while a session runs.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "ui/canvas/canvas_path_paint.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// Accepts both the main Return key and the keypad Enter, which Qt reports as different key codes.
[[nodiscard]] bool is_return(int key) noexcept { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// std::round takes halves away from zero: 10.5 gives 11 and -2.5 gives -3.
[[nodiscard]] double round_half_away(double value) noexcept { return std::round(value); }

// The anchors in the other direction, each with its two handles exchanged.
void reverse_anchors(std::vector<PathAnchor>& anchors) {
    // Reversing the order turns each incoming handle into an outgoing one, so the swap below is
    // needed to keep the drawn curve the same. Applying the function twice restores the input.
    std::reverse(anchors.begin(), anchors.end());
    for (PathAnchor& anchor : anchors) {
        std::swap(anchor.in_x, anchor.out_x);
        std::swap(anchor.in_y, anchor.out_y);
    }
}

}  // namespace

// ---- Session queries.

bool CanvasWidget::pen_click_closes_path(QPointF document_point) const {
    // At least three anchors must exist before a click can close the path; with fewer, a click on
    // the first anchor is treated like any other.
    if (!pen_session_active_ || pen_points_.size() <= 2) {
        return false;
    }
    const PathAnchor& first = pen_points_.front();
    // The distance is in document units and is scaled by the zoom, so the reach stays 8 pixels on
    // screen: 4 units at zoom 2, 16 units at zoom 0.5.
    return std::hypot(document_point.x() - first.x, document_point.y() - first.y) * zoom_ <= 8.0;
}

// Finds an open end of the target path under the widget point. The pair holds the subpath index
// and whether the hit end is the first anchor, in which case the caller must reverse the anchors
// before appending. The first matching subpath wins.
std::optional<std::pair<int, bool>> CanvasWidget::pen_open_endpoint_at(QPointF point) const {
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr) {
        return std::nullopt;
    }
    const PathScreenMapping mapping = path_screen_mapping();
    const auto within = [&](const PathAnchor& anchor) {
        const QPointF screen = mapping.to_screen(anchor.x, anchor.y);
        return std::hypot(screen.x() - point.x(), screen.y() - point.y()) <= kPathAnchorHitRadius;
    };
    for (std::size_t s = 0; s < target->subpaths.size(); ++s) {
        const PathSubpath& subpath = target->subpaths[s];
        if (subpath.closed || subpath.anchors.empty()) {
            continue;
        }
        // The last anchor is tested before the first, so a subpath of one anchor, or one whose
        // ends overlap on screen, is continued without a reversal.
        if (within(subpath.anchors.back())) {
            return std::pair<int, bool>{static_cast<int>(s), false};
        }
        if (within(subpath.anchors.front())) {
            return std::pair<int, bool>{static_cast<int>(s), true};
        }
    }
    return std::nullopt;
}

// Returns the index of the first session anchor within the hit radius on screen, or -1. Where
// anchors overlap, the one drawn earliest is taken.
int CanvasWidget::pen_session_anchor_at(QPointF point) const {
    const PathScreenMapping mapping = path_screen_mapping();
    for (std::size_t i = 0; i < pen_points_.size(); ++i) {
        const QPointF screen = mapping.to_screen(pen_points_[i].x, pen_points_[i].y);
        if (std::hypot(screen.x() - point.x(), screen.y() - point.y()) <= kPathAnchorHitRadius) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CanvasWidget::set_pen_auto_add_delete(bool on) {
    if (on == pen_auto_add_delete_) {
        return;
    }
    pen_auto_add_delete_ = on;
    update_tool_cursor();
}

// The dedicated anchor tools fix the mode whatever the auto add/delete option says; the option
// only counts for the remaining tools.
CanvasWidget::PenEditMode CanvasWidget::pen_edit_mode() const noexcept {
    switch (tool_) {
        case AddAnchor:
            return PenEditMode::add_only;
        case DeleteAnchor:
            return PenEditMode::delete_only;
        case ConvertPoint:
            return PenEditMode::convert_only;
        default:
            return pen_auto_add_delete_ ? PenEditMode::auto_add_delete : PenEditMode::pen_only;
    }
}

// Reduces a raw hit to what the mode permits. Closing and continuing pass through untouched, since
// they concern the drawn path and not an edit of a single existing anchor.
CanvasWidget::PenHoverHit CanvasWidget::filter_pen_hit(PenHoverHit hit, PenEditMode mode) noexcept {
    if (hit.action == PenHoverAction::none || hit.action == PenHoverAction::close_path ||
        hit.action == PenHoverAction::continue_path) {
        return hit;
    }
    const bool names_anchor = hit.anchor.second >= 0;
    switch (mode) {
        case PenEditMode::auto_add_delete:
            break;
        case PenEditMode::pen_only:
            hit.action = PenHoverAction::none;
            break;
        case PenEditMode::add_only:
            if (hit.action != PenHoverAction::add_anchor) {
                hit.action = PenHoverAction::none;
            }
            break;
        case PenEditMode::delete_only:
            // Any hit that names an anchor becomes a deletion, even one that arrives as a
            // conversion: with Alt held over an anchor, the Delete Anchor tool still deletes.
            hit.action = names_anchor ? PenHoverAction::delete_anchor : PenHoverAction::none;
            break;
        case PenEditMode::convert_only:
            hit.action = names_anchor ? PenHoverAction::convert_anchor : PenHoverAction::none;
            break;
    }
    return hit;
}

// Works out the hit afresh from the press rather than from the last hover. False means that
// nothing was edited, and handle_pen_press then goes on to place a new anchor.
bool CanvasWidget::pen_modifies_existing_path(const QMouseEvent* event, QPointF document_point) {
    const PenHoverHit hit = pen_hover_hit(event->position(), document_point, event->modifiers());
    return hit.action != PenHoverAction::none && apply_pen_hover_edit(hit);
}

void CanvasWidget::send_pen_hint() {
    if (!status_callback_) {
        return;
    }
    status_callback_(resolve_modifier_names(
        translated("Click to add points, drag for curves; Shift keeps 45 degrees. Click the first point to close; "
                   "Enter or %CTRL%+click away ends an open path; Esc cancels.")));
}

// ---- Events.

bool CanvasWidget::handle_pen_press(const QMouseEvent* event, QPointF document_point) {
    // The checks below run in order of priority: lock and target, Ctrl, closing, continuing an
    // open end, editing an existing path, and last a new anchor. Moving one changes which action
    // wins where several fit the same click.
    if (!pen_family_tool_active() || event->button() != Qt::LeftButton) {
        return false;
    }
    // A refused press still returns true, so it counts as handled and the user gets a message
    // instead.
    if (edit_locked_) {
        show_edit_locked_message();
        return true;
    }
    const bool on_content = edit_target_ == LayerEditTarget::Content;
    const bool on_mask = edit_target_ == LayerEditTarget::VectorMask && vector_mask_target_layer() != nullptr;
    if (document_ == nullptr || quick_mask_.active || !(on_content || on_mask)) {
        report_status_error(translated("The Pen tool draws paths on layer content"));
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl is tested before closing, so a Ctrl press on the first anchor drags that anchor and
    // does not close the path.
    if (modifiers.testFlag(Qt::ControlModifier)) {
        return handle_pen_ctrl_press(event, document_point);
    }
    if (pen_click_closes_path(document_point)) {
        commit_pen_path(true);
        return true;
    }
    // Continuing comes before the edits of existing anchors, so a plain click on an open end
    // extends the path where it would otherwise delete the anchor. With Alt held this is skipped,
    // which leaves the end anchor open to conversion.
    if (tool_ == Pen && !modifiers.testFlag(Qt::AltModifier) && !pen_session_active_) {
        if (const auto end = pen_open_endpoint_at(event->position())) {
            const VectorPath* target = path_edit_target_path();
            clear_path_edit_selection();
            const PathSubpath& subpath = target->subpaths[static_cast<std::size_t>(end->first)];
            // The session works on a copy of the anchors; the subpath in the document stays as it
            // is until commit_pen_path writes the result back.
            pen_points_ = subpath.anchors;
            // New anchors are appended at the back, so the pressed end must be last. Anchors A, B,
            // C pressed at A become C, B, A; a new D gives C, B, A, D, and the commit turns that
            // back into D, A, B, C.
            const bool reversed = end->second && subpath.anchors.size() > 1;
            if (reversed) {
                reverse_anchors(pen_points_);
            }
            const PathEditOwnerKey owner = path_edit_target_owner_key();
            // Keeps the owner, the index and the subpath as it was found, in its original
            // direction, so the commit can tell whether the target is still the same.
            pen_continuation_ =
                PenContinuation{end->first, static_cast<int>(owner.kind), owner.id, subpath, reversed};
            pen_session_active_ = true;
            // The button is still down, so a drag from here pulls the handles of the end anchor,
            // which is now the last session point.
            pen_dragging_curve_ = true;
            pen_handles_broken_ = false;
            pen_pointer_point_ = document_point;
            send_pen_hint();
            update();
            return true;
        }
    }
    // Tools of the family other than the Pen stop here even when no edit was made, since only the
    // Pen may place new anchors.
    if (pen_modifies_existing_path(event, document_point) || tool_ != Pen) {
        return true;
    }
    // New anchors land on whole document coordinates: a press at 10.4, 7.5 gives 10, 8. Shift then
    // constrains the offset from the previous anchor.
    QPointF p(round_half_away(document_point.x()), round_half_away(document_point.y()));
    if (pen_session_active_ && !pen_points_.empty() && modifiers.testFlag(Qt::ShiftModifier)) {
        const PathAnchor& last = pen_points_.back();
        p = QPointF(last.x, last.y) + constrain_drag_to_axes(p - QPointF(last.x, last.y));
    }
    if (!pen_session_active_) {
        clear_path_edit_selection();
    }
    const bool began = !pen_session_active_;
    // Both handles start on the anchor itself, which makes it a corner; handle_pen_move pulls them
    // out if the press turns into a drag.
    pen_points_.push_back(PathAnchor{p.x(), p.y(), p.x(), p.y(), p.x(), p.y(), false});
    pen_session_active_ = true;
    pen_dragging_curve_ = true;
    // Each new anchor starts with linked handles, whatever Alt did to the one before.
    pen_handles_broken_ = false;
    pen_pointer_point_ = p;
    if (began) {
        send_pen_hint();
    }
    update();
    return true;
}

bool CanvasWidget::handle_pen_ctrl_press(const QMouseEvent* event, QPointF document_point) {
    // During a session, Ctrl on a drawn anchor begins moving it, and Ctrl anywhere else ends the
    // path as an open one.
    if (pen_session_active_) {
        const int index = pen_session_anchor_at(event->position());
        if (index < 0) {
            commit_pen_path(false);
        } else {
            pen_pressed_anchor_ = index;
            pen_anchor_drag_point_ = document_point;
            update();
        }
        return true;
    }
    if (path_edit_target_path() != nullptr) {
        // The flag sends the following moves and the release to the path edit handlers as well, so
        // that one gesture stays with one set of handlers until the button is let go.
        pen_ctrl_direct_select_ = true;
        return handle_path_edit_press(event, document_point);
    }
    return true;
}

bool CanvasWidget::handle_pen_move(const QMouseEvent* event, QPointF document_point) {
    if (!pen_family_tool_active()) {
        return false;
    }
    // Stored before any early return because draw_pen_overlay ends its dashed preview segment at
    // this point.
    pen_pointer_point_ = document_point;
    if (pen_ctrl_direct_select_) {
        return handle_path_edit_move(event, document_point);
    }
    const bool left = event->buttons().testFlag(Qt::LeftButton);
    // The hint follows the pointer only while the left button is up, so it does not change in the
    // middle of a drag.
    if (!left) {
        update_path_hover_hint(pen_hover_hit(event->position(), document_point, event->modifiers()).action);
    }
    if (pen_pressed_anchor_ >= 0) {
        // The drag ends if the anchor index no longer fits the points or the button is already up,
        // for example when the release was not delivered here.
        if (pen_pressed_anchor_ < static_cast<int>(pen_points_.size()) && left) {
            // The step is measured from the previous move and not from the press, so the reference
            // point has to advance with every applied step or the shift would be added repeatedly.
            const QPointF delta = document_point - pen_anchor_drag_point_;
            move_path_anchor(pen_points_[static_cast<std::size_t>(pen_pressed_anchor_)], delta.x(), delta.y());
            pen_anchor_drag_point_ = document_point;
            update();
        } else {
            pen_pressed_anchor_ = -1;
        }
        return true;
    }
    if (pen_dragging_curve_ && !pen_points_.empty() && left) {
        PathAnchor& anchor = pen_points_.back();
        const QPointF position(anchor.x, anchor.y);
        QPointF e = document_point;
        if (event->modifiers().testFlag(Qt::ShiftModifier)) {
            e = position + constrain_drag_to_axes(document_point - position);
        }
        // Below 2 document units the handles stay as they are, so a slight shake during a click
        // still leaves a corner.
        if (std::hypot(e.x() - position.x(), e.y() - position.y()) >= 2.0) {
            anchor.out_x = e.x();
            anchor.out_y = e.y();
            // Alt moves the outgoing handle alone and leaves the incoming one where it was. The
            // broken state lasts until the next anchor press, so letting go of Alt in mid-drag
            // does not link the handles again.
            if (event->modifiers().testFlag(Qt::AltModifier)) {
                pen_handles_broken_ = true;
                anchor.smooth = false;
            } else if (!pen_handles_broken_) {
                // The incoming handle mirrors the outgoing one through the anchor: with the anchor
                // at x 10 and the pointer at 14, it goes to 6.
                anchor.in_x = 2.0 * position.x() - e.x();
                anchor.in_y = 2.0 * position.y() - e.y();
                anchor.smooth = true;
            }
        }
    }
    if (pen_session_active_) {
        update();
        return true;
    }
    return false;
}

bool CanvasWidget::handle_pen_release(const QMouseEvent* event) {
    if (!pen_family_tool_active() || event->button() != Qt::LeftButton) {
        return false;
    }
    if (pen_ctrl_direct_select_) {
        const bool consumed = handle_path_edit_release(event);
        // Cleared only after the path edit handler has seen the release; the cursor is refreshed
        // afterwards so that it reflects the ended gesture.
        pen_ctrl_direct_select_ = false;
        update_tool_cursor();
        return consumed;
    }
    if (pen_pressed_anchor_ >= 0) {
        pen_pressed_anchor_ = -1;
        update_tool_cursor();
        update();
        return true;
    }
    // Releasing the button ends the handle drag but not the session, which runs on until a commit,
    // a cancel or the removal of its last point.
    pen_dragging_curve_ = false;
    return pen_session_active_;
}

bool CanvasWidget::handle_pen_key(QKeyEvent* event) {
    if (tool_ != Pen || !pen_session_active_) {
        return false;
    }
    const int key = event->key();
    // Escape drops the drawn points and any continuation. The document needs no restoring, as
    // nothing was written to it.
    if (key == Qt::Key_Escape) {
        pen_continuation_.reset();
        pen_points_.clear();
        pen_session_active_ = false;
        pen_dragging_curve_ = false;
        pen_pressed_anchor_ = -1;
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (!pen_points_.empty()) {
            pen_points_.pop_back();
        }
        // The dragged anchor may be the one just removed, so its index is dropped along with it.
        pen_pressed_anchor_ = -1;
        // A session without points cannot go on: the continuation must go too, or the next path
        // drawn would be written over the old subpath.
        if (pen_points_.empty()) {
            pen_session_active_ = false;
            pen_dragging_curve_ = false;
            pen_continuation_.reset();
        }
    } else if (is_return(key)) {
        commit_pen_path(false);
    } else {
        // Other keys are left unhandled so that they can still act elsewhere.
        return false;
    }
    update();
    return true;
}

// ---- Commit and cancel.

void CanvasWidget::cancel_pen_path() {
    if (!pen_session_active_) {
        return;
    }
    pen_continuation_.reset();
    pen_points_.clear();
    pen_session_active_ = false;
    pen_dragging_curve_ = false;
    pen_pressed_anchor_ = -1;
    update();
}

void CanvasWidget::commit_pen_path(bool close) {
    if (!pen_session_active_) {
        return;
    }
    // The session state is moved into locals and reset before anything is handed on, so code
    // called from here already finds the Pen idle.
    std::vector<PathAnchor> points = std::move(pen_points_);
    std::optional<PenContinuation> continuation = std::move(pen_continuation_);
    pen_points_.clear();
    // Moving from an optional leaves it engaged, so it needs an explicit reset.
    pen_continuation_.reset();
    pen_session_active_ = false;
    pen_dragging_curve_ = false;
    pen_pressed_anchor_ = -1;
    update();
    // A closed path needs three anchors and an open one two; a single click followed by Enter
    // therefore leaves nothing behind.
    const std::size_t minimum = close ? 3 : 2;
    if (continuation) {
        const VectorPath* target = path_edit_target_path();
        const PathEditOwnerKey owner = path_edit_target_owner_key();
        const auto index = static_cast<std::size_t>(continuation->subpath_index);
        // The owner, the index and the full content of the subpath must all match the state at the
        // start. The index alone could by now point at a different subpath.
        const bool unchanged = target != nullptr && static_cast<int>(owner.kind) == continuation->owner_kind &&
                               owner.id == continuation->owner_id && index < target->subpaths.size() &&
                               target->subpaths[index] == continuation->subpath_at_start;
        // Extending an open end counts only if there are more anchors than at the start: three
        // anchors grown to four are written, while four cut back to three change nothing. Closing
        // counts by itself.
        const bool added = close || points.size() > continuation->subpath_at_start.anchors.size();
        if (!unchanged) {
            // Undo or a script changed the subpath meanwhile: the drawn anchors
            // no longer describe it.
            report_status_error(translated("The path changed while it was being extended; the new points were "
                                           "discarded"));
            return;
        }
        if (points.size() < minimum || !added) {
            return;
        }
        if (continuation->reversed) {
            reverse_anchors(points);
        }
        // Only the anchors and the closed flag are replaced in the copy; the combine operation,
        // the shape group and the other subpaths carry over.
        VectorPath edited = *target;
        edited.subpaths[index].anchors = std::move(points);
        edited.subpaths[index].closed = close;
        const int group = edited.subpaths[index].shape_group;
        // Cleared on both sides of the edit, so no armed state from an earlier edit reaches this
        // one and none is left for the next.
        path_edit_undo_armed_ = false;
        apply_path_edit(std::move(edited), translated("Extend path"), {group}, {});
        path_edit_undo_armed_ = false;
        return;
    }
    if (points.size() < minimum) {
        return;
    }
    PathSubpath subpath;
    subpath.anchors = std::move(points);
    subpath.closed = close;
    subpath.operation = PathCombineOp::unite;
    // Just a starting value: add_subpaths_to_vector_mask replaces it with a free group of the
    // mask.
    subpath.shape_group = 0;
    if (edit_target_ == LayerEditTarget::VectorMask) {
        add_subpaths_to_vector_mask({std::move(subpath)}, translated("Add to vector mask"));
        return;
    }
    if (vector_path_committed_callback_) {
        VectorPath path;
        path.subpaths.push_back(std::move(subpath));
        // Calling a copy keeps the function alive even if the handler replaces the member while it
        // runs.
        const auto callback = vector_path_committed_callback_;
        callback(std::move(path), close, VectorPathSource::pen);
    }
}

void CanvasWidget::add_subpaths_to_vector_mask(std::vector<PathSubpath> subpaths, const QString& label) {
    Layer* layer = mutable_layer(vector_mask_target_layer());
    if (layer == nullptr || subpaths.empty() || document_ == nullptr) {
        return;
    }
    if (before_edit_callback_) {
        before_edit_callback_(label);
    }
    // The layer is looked up again because the callback ran in between, and the pointer from
    // before may no longer be the one to write to.
    layer = mutable_layer(vector_mask_target_layer());
    if (layer == nullptr) {
        return;
    }
    LayerVectorMask mask = *layer->vector_mask();
    // The inversion is dropped only while the mask has no path yet; a mask that already has
    // subpaths keeps its setting.
    if (mask.inverted && mask.path.empty()) {
        mask.inverted = false;
    }
    // Taken once before the loop, so all subpaths added by one call share a single new group.
    const std::int32_t group = mask.path.next_shape_group();
    for (PathSubpath& subpath : subpaths) {
        subpath.shape_group = group;
        mask.path.subpaths.push_back(std::move(subpath));
    }
    // The bounds are read before and after the mask is replaced, and both areas are reported as
    // changed. With the new bounds alone, pixels the layer no longer covers would stay on screen.
    const velmor::Rect before = layer_bounds_with_effects(*layer, layer->bounds());
    layer->set_vector_mask(std::move(mask));
    mark_layer_vector_block_dirty(*layer);
    // The raster is rebuilt from the mask just set, so this must follow set_vector_mask; the new
    // bounds are measured after that.
    update_vector_mask_raster(*layer, velmor::Rect{0, 0, document_->width(), document_->height()});
    const velmor::Rect after = layer_bounds_with_effects(*layer, layer->bounds());
    document_changed_effect_bounds(QRegion(QRect(before.x, before.y, before.width, before.height))
                                       .united(QRect(after.x, after.y, after.width, after.height)));
    if (path_edited_callback_) {
        path_edited_callback_();
    }
}

// ---- Painting.

void CanvasWidget::draw_path_preview_outline(QPainter& painter, const QPainterPath& path) const {
    if (path.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw_path_outline(painter, path, kPathBlue, Qt::SolidLine);
    painter.restore();
}

// Draws the finished segments, then the dashed segment to the pointer, the handles and last the
// anchors, so that the anchor glyphs lie on top.
void CanvasWidget::draw_pen_overlay(QPainter& painter) {
    if (tool_ != Pen || !pen_session_active_ || pen_points_.empty()) {
        return;
    }
    const PathScreenMapping mapping = path_screen_mapping();
    const auto screen = [&mapping](double x, double y) { return mapping.to_screen(x, y); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath drawn;
    drawn.moveTo(screen(pen_points_.front().x, pen_points_.front().y));
    for (std::size_t i = 1; i < pen_points_.size(); ++i) {
        const PathAnchor& a = pen_points_[i - 1];
        const PathAnchor& b = pen_points_[i];
        drawn.cubicTo(screen(a.out_x, a.out_y), screen(b.in_x, b.in_y), screen(b.x, b.y));
    }
    draw_path_outline(painter, drawn, kPathBlue, Qt::SolidLine);

    const PathAnchor& last = pen_points_.back();
    QPointF end = screen(pen_pointer_point_.x(), pen_pointer_point_.y());
    const QPointF first = screen(pen_points_.front().x, pen_points_.front().y);
    // Both points are already in screen space, so no zoom factor is needed. The preview snaps to
    // the first anchor under the same limits that pen_click_closes_path uses.
    if (pen_points_.size() > 2 && std::hypot(end.x() - first.x(), end.y() - first.y()) <= 8.0) {
        end = first;
    }
    QPainterPath band;
    band.moveTo(screen(last.x, last.y));
    // The curve leaves along the outgoing handle of the last anchor and has no handle at the
    // pointer; if the outgoing handle sits on its anchor, the preview is a straight line.
    band.cubicTo(screen(last.out_x, last.out_y), end, end);
    draw_path_outline(painter, band, kPathBlue, Qt::DashLine);

    if (pen_dragging_curve_ && last.smooth) {
        const QPointF anchor = screen(last.x, last.y);
        const QPointF in = screen(last.in_x, last.in_y);
        const QPointF out = screen(last.out_x, last.out_y);
        draw_handle_line(painter, anchor, in, kPathBlue);
        draw_handle_line(painter, anchor, out, kPathBlue);
        draw_knob_glyph(painter, in, kPathBlue);
        draw_knob_glyph(painter, out, kPathBlue);
    }
    for (std::size_t i = 0; i < pen_points_.size(); ++i) {
        // From three points on the first anchor is drawn unfilled, which is also when a click on
        // it closes the path.
        const bool filled = i != 0 || pen_points_.size() < 3;
        draw_anchor_glyph(painter, screen(pen_points_[i].x, pen_points_[i].y), filled, kPathBlue);
    }
    painter.restore();
}

}  // namespace velmor::ui
