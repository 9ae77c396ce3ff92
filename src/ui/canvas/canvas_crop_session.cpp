// The Crop tool's session: a box over the document that keeps an optional
// ratio, follows the selection until the user edits it, nudges, resets,
// cancels and commits. The canvas never crops: the commit hands the box and
// its angle to the window.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_fuzzy_compare_p.h"

namespace velmor::ui {

namespace {

// Limits for one term of the ratio, not for the quotient. A stored term is either 0, meaning no
// ratio, or within this range, so dividing one set term by another cannot overflow.
constexpr double kMinimumRatioTerm = 0.001;
constexpr double kMaximumRatioTerm = 10000.0;
constexpr double kMaximumSide = 30000.0;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

[[nodiscard]] double stored_ratio_term(double value) {
    // Written as a negated comparison so that NaN also ends up as 0, along with zero and negative
    // input. A ratio applies only while both terms are above 0.
    if (!(value > 0.0)) {
        return 0.0;
    }
    return std::clamp(value, kMinimumRatioTerm, kMaximumRatioTerm);
}

// A side computed from a ratio, kept within 1..30000 before it becomes an int.
[[nodiscard]] int side_from(double value) {
    // NaN and infinity would not survive the conversion to int, so both give the smallest side, 1.
    if (!std::isfinite(value)) {
        return 1;
    }
    return static_cast<int>(std::lround(std::clamp(value, 1.0, kMaximumSide)));
}

// QRect's edges are inclusive: left 0 and right 99 make a width of 100. box_of() is the inverse,
// placing right at left + width - 1, and the two must keep the same convention or boxes would grow
// or shrink by a pixel with each edit.
[[nodiscard]] int box_width(const QRect& r) { return r.right() - r.left() + 1; }
[[nodiscard]] int box_height(const QRect& r) { return r.bottom() - r.top() + 1; }

[[nodiscard]] QRect box_of(int left, int top, int width, int height) {
    return QRect(QPoint(left, top), QPoint(left + width - 1, top + height - 1));
}

}  // namespace

void CanvasWidget::report_status_message(const QString& message) const {
    if (status_callback_) {
        status_callback_(message);
    }
}

QRect CanvasWidget::canvas_document_rect() const {
    if (document_ == nullptr) {
        return QRect();
    }
    return QRect(0, 0, document_->width(), document_->height());
}

// Returns the largest box of the current ratio that fits in the given rectangle, centred in it.
// Without a ratio, or with an empty rectangle, the input comes back as it was, which is why
// callers can use it for the default box in either case.
QRect CanvasWidget::ratio_fitted_crop_rect(QRect rect) const {
    if (!(crop_.ratio_width > 0.0 && crop_.ratio_height > 0.0) || rect.right() < rect.left() ||
        rect.bottom() < rect.top()) {
        return rect;
    }
    const double r = crop_.ratio_width / crop_.ratio_height;
    const int w = box_width(rect);
    const int h = box_height(rect);
    int new_width = w;
    int new_height = h;
    // Too wide for the ratio means the height stays and the width shrinks, otherwise the reverse.
    // A 1000 x 600 canvas at 1:1 gives 600 x 600, moved right by 200. At 16:9 the quotient 1.667
    // is below 1.778, so the height becomes 562.5, rounded to 563, and the box moves down by 18.
    // The cast avoids integer division.
    if (static_cast<double>(w) / h > r) {
        new_width = std::min(w, side_from(h * r));
    } else {
        new_height = std::min(h, side_from(w / r));
    }
    return box_of(rect.left() + (w - new_width) / 2, rect.top() + (h - new_height) / 2, new_width, new_height);
}

std::optional<QRect> CanvasWidget::crop_session_rect() const {
    if (!crop_.active) {
        return std::nullopt;
    }
    return crop_.rect;
}

// Compares with the whole canvas, while crop_session_can_reset() compares with the default box for
// the ratio. At 1:1 on a 1000 x 600 canvas, the untouched 600 x 600 box therefore has changes to
// commit but nothing to reset.
bool CanvasWidget::crop_session_has_changes() const {
    return crop_.active && (crop_.angle != 0.0 || crop_.rect != canvas_document_rect());
}

bool CanvasWidget::crop_session_can_reset() const {
    // A box taken from the selection can be reset even if it happens to equal the default box.
    return crop_.active && (crop_.box_from_selection || crop_.angle != 0.0 ||
                            crop_.rect != ratio_fitted_crop_rect(canvas_document_rect()));
}

QPointF CanvasWidget::crop_box_center_document() const {
    const QRect& r = crop_.rect;
    // Half of the width in floating point, so a box 5 pixels wide starting at 0 has its centre at
    // 2.5. QRect::center() would round that to a whole pixel and the box would drift when the view
    // is placed by its centre.
    return QPointF(r.left() + box_width(r) / 2.0, r.top() + box_height(r) / 2.0);
}

void CanvasWidget::notify_crop_session_changed() {
    if (crop_.session_changed_callback) {
        // The call goes through a copy, so a callback that replaces or clears the stored one does
        // not destroy the function object while it runs.
        const auto callback = crop_.session_changed_callback;
        callback();
    }
}

void CanvasWidget::set_crop_commit_requested_callback(std::function<void(QRect, double)> callback) {
    crop_.commit_requested_callback = std::move(callback);
}

void CanvasWidget::set_crop_session_changed_callback(std::function<void()> callback) {
    crop_.session_changed_callback = std::move(callback);
}

// Stores the ratio even when no session is active, so the next one starts with it. An active
// default box is fitted to the canvas again. A box that is no longer the default keeps its left
// edge and width and gets a new height around its vertical middle, which may reach past the
// canvas.
void CanvasWidget::set_crop_ratio(double width, double height) {
    width = stored_ratio_term(width);
    height = stored_ratio_term(height);
    if (width == crop_.ratio_width && height == crop_.ratio_height) {
        return;
    }
    crop_.ratio_width = width;
    crop_.ratio_height = height;
    if (!crop_.active) {
        return;
    }
    QRect target = crop_.rect;
    if (crop_.box_is_canvas_default) {
        target = ratio_fitted_crop_rect(canvas_document_rect());
    } else if (width > 0.0 && height > 0.0) {
        const int w = box_width(crop_.rect);
        const int h = box_height(crop_.rect);
        // A 400 x 300 box set to 16:9 gets a height of 225 and its top moves down by 37, as 75 / 2
        // is truncated.
        const int new_height = side_from(height * w / width);
        target = box_of(crop_.rect.left(), crop_.rect.top() + (h - new_height) / 2, w, new_height);
    }
    if (target == crop_.rect) {
        return;
    }
    crop_.rect = target;
    update();
    notify_crop_session_changed();
}

void CanvasWidget::swap_crop_ratio() {
    // Equal terms, including 0 and 0 for no ratio, leave nothing to turn, so the box must not
    // change its orientation either.
    const bool equal = crop_.ratio_width == crop_.ratio_height;
    std::swap(crop_.ratio_width, crop_.ratio_height);
    if (!crop_.active || equal) {
        return;
    }
    QRect target = crop_.rect;
    if (crop_.box_is_canvas_default) {
        target = ratio_fitted_crop_rect(canvas_document_rect());
    } else if (crop_.ratio_width > 0.0 && crop_.ratio_height > 0.0) {
        const int w = box_width(crop_.rect);
        const int h = box_height(crop_.rect);
        // The sides trade places about the centre: 400 x 200 at (100, 100) becomes 200 x 400 at
        // (200, 0). Integer division truncates both signs alike, so swapping twice brings back the
        // exact box.
        target = box_of(crop_.rect.left() + (w - h) / 2, crop_.rect.top() + (h - w) / 2, h, w);
    }
    if (target == crop_.rect) {
        return;
    }
    crop_.rect = target;
    update();
    notify_crop_session_changed();
}

// Resizes about the centre and takes the size as given: neither the ratio nor the canvas limits
// it. Sizes of 0 or less are ignored.
void CanvasWidget::set_crop_session_size(QSize size) {
    if (!crop_.active || size.width() <= 0 || size.height() <= 0) {
        return;
    }
    const int w = box_width(crop_.rect);
    const int h = box_height(crop_.rect);
    const QRect target =
        box_of(crop_.rect.left() + (w - size.width()) / 2, crop_.rect.top() + (h - size.height()) / 2, size.width(),
               size.height());
    if (target == crop_.rect) {
        return;
    }
    crop_.rect = target;
    // From here on a change of ratio adjusts this box instead of replacing it with the fitted
    // canvas.
    crop_.box_is_canvas_default = false;
    update();
    notify_crop_session_changed();
}

bool CanvasWidget::crop_view_follows_box() const noexcept {
    return crop_overlay_options_.move_image_under_box && crop_.active && tool_ == CanvasTool::Crop;
}

// Turns the view against the crop angle while the image moves under the box, so the box looks
// upright, and drops that turn otherwise. Then it pans so that document_point lies at
// widget_point. The result is false when constrain_pan() reports true, that is, when the requested
// place could not be kept; the view has been changed by then and undoing it is up to the caller.
bool CanvasWidget::sync_crop_view_turn(QPointF document_point, QPointF widget_point) {
    finish_zoom_animation();
    // Read before view_turn is overwritten, because rotation_degrees_ holds the user's rotation
    // and the crop turn together. With a user rotation of 10 and a crop angle of 30, view_turn
    // becomes -30 and the view is rotated by -20.
    const double user_rotation = view_rotation();
    if (crop_view_follows_box() && crop_.angle != 0.0) {
        crop_.view_turn = -crop_.angle;
        rotation_degrees_ = CanvasViewTransform::normalized_angle(user_rotation - crop_.angle);
    } else {
        crop_.view_turn = 0.0;
        rotation_degrees_ = user_rotation;
    }
    // The pan depends on the rotation, so it is computed only after rotation_degrees_ has its new
    // value.
    pan_ = view_transform().pan_placing(document_point, widget_point);
    return !constrain_pan();
}

// Moves or turns the box while holding its centre at widget_center, all or nothing: if the view
// cannot follow, the box, angle, pan, rotation and view turn go back to their old values and the
// result is false. It does not call notify_crop_session_changed(); that stays with the caller.
bool CanvasWidget::place_crop_box(QRect rect, double angle, QPointF widget_center) {
    // A running zoom has to end before the old pan is saved, otherwise a refused move would
    // restore a view from the middle of the animation.
    finish_zoom_animation();
    const QRect old_rect = crop_.rect;
    const double old_angle = crop_.angle;
    const QPointF old_pan = pan_;
    const double old_rotation = rotation_degrees_;
    const double old_turn = crop_.view_turn;
    crop_.rect = rect;
    crop_.angle = angle;
    if (sync_crop_view_turn(crop_box_center_document(), widget_center)) {
        if (!fuzzy_equal(pan_, old_pan) || !fuzzy_equal(rotation_degrees_, old_rotation)) {
            notify_view_changed();
        }
        update();
        return true;
    }
    crop_.rect = old_rect;
    crop_.angle = old_angle;
    pan_ = old_pan;
    rotation_degrees_ = old_rotation;
    crop_.view_turn = old_turn;
    return false;
}

// Pans the box centre to the middle of the view's content area, as far as constrain_pan() lets it.
// Zoom and rotation stay as they are, and the view notification is sent only if the pan really
// moved.
void CanvasWidget::center_crop_box_in_view() {
    finish_zoom_animation();
    if (!crop_.active || !crop_.rect.isValid() || document_ == nullptr || width() <= 0 || height() <= 0) {
        return;
    }
    const QPointF old_pan = pan_;
    pan_ = view_transform().pan_placing(crop_box_center_document(), view_content_rect().center());
    constrain_pan();
    if (!fuzzy_equal(pan_, old_pan)) {
        update();
        notify_view_changed();
    }
}

void CanvasWidget::apply_crop_move_image_change() {
    if (!crop_.active || tool_ != CanvasTool::Crop) {
        return;
    }
    // The view may turn below, which would change what the pointer position means in the document,
    // so every gesture in progress is dropped first, including an unfinished drag-out.
    crop_.drag_out_active = false;
    crop_.rotate_drag_active = false;
    crop_.straighten_line_active = false;
    crop_.drag_handle = TransformHandle::None;
    crop_.space_move = false;
    crop_.space_used = false;
    const double target = crop_overlay_options_.move_image_under_box && crop_.angle != 0.0 ? -crop_.angle : 0.0;
    if (target != crop_.view_turn) {
        // The view turns about the box centre, which stays put.
        const QPointF centre = crop_box_center_document();
        // The screen position has to be taken with the old view, before the sync changes rotation
        // and pan.
        const QPointF on_screen = view_transform().map_to_widget(centre);
        sync_crop_view_turn(centre, on_screen);
        update_tool_cursor();
        update();
        notify_view_changed();
    }
    // An untouched default box is left where it is; only one that differs from the default is
    // brought to the middle.
    if (crop_view_follows_box() && crop_session_can_reset()) {
        center_crop_box_in_view();
    }
    update_tool_cursor();
}

void CanvasWidget::nudge_crop_rect(QPoint delta) {
    if (!crop_.active || delta.isNull()) {
        return;
    }
    if (crop_view_follows_box()) {
        // The image moves under a box that keeps its place on screen.
        if (!place_crop_box(crop_.rect.translated(-delta), crop_.angle,
                            widget_position_f(crop_box_center_document()))) {
            return;
        }
    } else {
        crop_.rect.translate(delta);
    }
    crop_.box_is_canvas_default = false;
    update();
    notify_crop_session_changed();
}

// Starts the state over but carries across the ratio, the proportions setting, the last pointer
// positions and both callbacks. A new field in CanvasCropState that has to outlive a session must
// be copied here too. Callers that want a session afterwards set active and the box themselves.
void CanvasWidget::reset_crop_session_state() {
    const CanvasCropState kept = crop_;
    // Both positions come from the old box and the old view, so they have to be read before crop_
    // is replaced.
    const QPointF turned_centre = crop_box_center_document();
    const QPointF turned_centre_on_screen = widget_position_f(turned_centre);
    crop_ = CanvasCropState{};
    crop_.ratio_width = kept.ratio_width;
    crop_.ratio_height = kept.ratio_height;
    crop_.keep_proportions = kept.keep_proportions;
    crop_.grab_offset = kept.grab_offset;
    crop_.straighten_start = kept.straighten_start;
    crop_.straighten_end = kept.straighten_end;
    crop_.straighten_press_widget_pos = kept.straighten_press_widget_pos;
    crop_.commit_requested_callback = kept.commit_requested_callback;
    crop_.session_changed_callback = kept.session_changed_callback;
    if (kept.view_turn != 0.0) {
        // Back to the user's rotation with the old box centre where it was on screen.
        crop_.view_turn = kept.view_turn;
        // rotation_degrees_ still contains the old turn, so view_turn had to be put back to match
        // it before the user's rotation is worked out from the two.
        sync_crop_view_turn(turned_centre, turned_centre_on_screen);
        update();
        notify_view_changed();
    }
}

void CanvasWidget::begin_default_crop_session() {
    if (tool_ != CanvasTool::Crop || document_ == nullptr || edit_locked_) {
        return;
    }
    reset_crop_session_state();
    crop_.active = true;
    const QRegion selection = selected_document_region();
    // While the quick mask is active the selection is ignored and the box starts from the canvas.
    if (selection.isEmpty() || quick_mask_.active) {
        crop_.rect = ratio_fitted_crop_rect(canvas_document_rect());
        crop_.box_is_canvas_default = true;
    } else {
        // The selection's bounds are taken as they are, without fitting them to a stored ratio.
        crop_.rect = selection.boundingRect();
        crop_.box_from_selection = true;
    }
    update_tool_cursor();
    update();
    notify_crop_session_changed();
}

// Only a box placed automatically is replaced, and not in the middle of a drag. The restart goes
// through the full reset, so a crop angle is dropped as well.
void CanvasWidget::follow_selection_into_crop_session() {
    if (tool_ != CanvasTool::Crop || !crop_.active || crop_drag_active() ||
        !(crop_.box_is_canvas_default || crop_.box_from_selection)) {
        return;
    }
    begin_default_crop_session();
}

void CanvasWidget::reset_crop_session_to_canvas() {
    if (tool_ != CanvasTool::Crop || document_ == nullptr || edit_locked_) {
        cancel_crop_session();
        return;
    }
    // Has to be asked before the state is cleared, since afterwards the box is the default one. It
    // keeps the message and the recentring away when nothing changes, for instance when Escape
    // ends the drag-out of a first box.
    const bool could_reset = crop_session_can_reset();
    reset_crop_session_state();
    crop_.active = true;
    crop_.box_is_canvas_default = true;
    crop_.rect = ratio_fitted_crop_rect(canvas_document_rect());
    if (could_reset && crop_view_follows_box()) {
        center_crop_box_in_view();
    }
    update_tool_cursor();
    update();
    if (could_reset) {
        report_status_message(translated("Crop box reset to the canvas"));
    }
    notify_crop_session_changed();
}

// Hands over the box and angle without ending the session: active stays set unless the callback
// changes it. A box equal to the canvas with no angle only produces a status message.
void CanvasWidget::commit_crop_session() {
    if (!crop_.active || !crop_.rect.isValid()) {
        return;
    }
    if (crop_.angle == 0.0 && crop_.rect == canvas_document_rect()) {
        report_status_message(translated("Nothing to crop: the box matches the canvas"));
        return;
    }
    if (crop_.commit_requested_callback) {
        const auto callback = crop_.commit_requested_callback;
        callback(crop_.rect, crop_.angle);
    }
}

void CanvasWidget::cancel_crop_session() {
    // An unfinished drag counts as well, as the first drag-out runs before a session is active.
    if (!crop_.active && !crop_drag_active()) {
        return;
    }
    const bool could_reset = crop_session_can_reset();
    reset_crop_session_state();
    update_tool_cursor();
    update();
    if (could_reset) {
        report_status_message(translated("Crop cancelled"));
    }
    notify_crop_session_changed();
}

bool CanvasWidget::handle_crop_session_key(const QKeyEvent& event) {
    const int key = event.key();
    if (tool_ == CanvasTool::PerspectiveCrop && perspective_crop_session_pending()) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commit_perspective_crop_session();
            return true;
        }
        if (key == Qt::Key_Escape) {
            cancel_perspective_crop_session();
            return true;
        }
        return false;
    }
    if (tool_ != CanvasTool::Crop) {
        return false;
    }
    if (!crop_.active) {
        // Escape during the drag-out of a first box drops it.
        if (key == Qt::Key_Escape && crop_.drag_out_active) {
            reset_crop_session_to_canvas();
            return true;
        }
        return false;
    }
    // Arrow keys on the numeric keypad carry KeypadModifier, which would otherwise fail the
    // comparison with no modifier or Shift alone.
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        commit_crop_session();
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Escape undoes one level at a time: first the straighten line being drawn, then the armed
        // straighten mode, and only then the box, which returns to the canvas while the session
        // goes on.
        if (crop_.straighten_line_active) {
            cancel_crop_straighten_line();
        } else if (crop_.straighten_armed) {
            set_crop_straighten_armed(false);
        } else {
            reset_crop_session_to_canvas();
        }
        return true;
    }
    // Arrows with Ctrl, Alt or a combination of modifiers are not handled here and return false.
    if ((held == Qt::NoModifier || held == Qt::ShiftModifier) &&
        (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int step = held == Qt::ShiftModifier ? 10 : 1;
        const QPoint delta = key == Qt::Key_Left    ? QPoint(-step, 0)
                             : key == Qt::Key_Right ? QPoint(step, 0)
                             : key == Qt::Key_Up    ? QPoint(0, -step)
                                                    : QPoint(0, step);
        nudge_crop_rect(delta);
        return true;
    }
    return false;
}

}  // namespace velmor::ui

namespace velmor::ui {

void CanvasWidget::set_crop_overlay(CropOverlay overlay, int quarter_turns, bool only_while_dragging) {
    const int kind = std::clamp(static_cast<int>(overlay), 0, static_cast<int>(CropOverlay::GoldenSpiral));
    // The remainder of a negative number is negative in C++, so 4 is added before the second
    // remainder: -1 becomes 3, and 5 becomes 1.
    crop_overlay_ = {static_cast<CropOverlay>(kind), ((quarter_turns % 4) + 4) % 4, only_while_dragging};
    update();
}

void CanvasWidget::set_crop_overlay_options(const CropOverlayOptions& options) {
    // Compared before the options are stored, since afterwards the two would be equal. The
    // reaction comes last because apply_crop_move_image_change() reads the stored options.
    const bool move_image_changed = options.move_image_under_box != crop_overlay_options_.move_image_under_box;
    crop_overlay_options_ = options;
    crop_overlay_options_.shield_opacity = std::clamp(options.shield_opacity, 0, 100);
    QColor color = options.shield_color.isValid() ? options.shield_color : QColor(Qt::black);
    // The stored colour is opaque; the shield's transparency comes from shield_opacity alone when
    // it is drawn.
    color.setAlpha(255);
    crop_overlay_options_.shield_color = color;
    update();
    if (move_image_changed) {
        apply_crop_move_image_change();
    }
}

}  // namespace velmor::ui
