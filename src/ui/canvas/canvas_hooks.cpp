// The hooks through which the main window observes the canvas, and the small
// operations that exist only to feed them. GUI thread only.

#include <QColor>
#include <QCursor>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_tree.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/render/render_profile.h"

namespace velmor::ui {

namespace {

// Moves the callable in after the old one is gone, so that whatever the old
// one holds is released first.
template <typename Callback>
void replace_hook(Callback& stored, Callback callback) {
    stored = nullptr;
    stored = std::move(callback);
}

}  // namespace

void CanvasWidget::set_before_edit_callback(std::function<void(const QString&)> callback) {
    replace_hook(before_edit_callback_, std::move(callback));
}

void CanvasWidget::set_edit_run_before_edit_callback(std::function<void(const QString&, std::uint64_t)> callback) {
    replace_hook(edit_run_before_edit_callback_, std::move(callback));
}

// Each edit reaches at most one hook. A nonzero run id goes to the run-aware hook if one is set;
// otherwise the plain hook gets the label and the id is dropped. With run id 7 and just the plain
// hook installed, the edit is still announced, without its run.
void CanvasWidget::notify_before_edit(const QString& label, std::uint64_t run_id) {
    if (run_id != 0 && edit_run_before_edit_callback_) {
        edit_run_before_edit_callback_(label, run_id);
    } else if (before_edit_callback_) {
        before_edit_callback_(label);
    }
}

void CanvasWidget::set_error_status_callback(std::function<void(const QString&)> callback) {
    replace_hook(error_status_callback_, std::move(callback));
}

// Falls back to the ordinary status hook when no error hook is installed, so an error is lost only
// when neither is set.
void CanvasWidget::report_status_error(const QString& message) const {
    if (error_status_callback_) {
        error_status_callback_(message);
    } else if (status_callback_) {
        status_callback_(message);
    }
}

void CanvasWidget::set_color_picked_callback(std::function<void(const QColor&)> callback) {
    replace_hook(color_picked_callback_, std::move(callback));
}

void CanvasWidget::set_layer_selection_requested_callback(
    std::function<void(const std::vector<std::uint64_t>&, std::uint64_t)> callback) {
    replace_hook(layer_selection_requested_callback_, std::move(callback));
}

// With a hook installed the canvas changes nothing here: the receiver decides and has to bring the
// selection back through set_selected_layer_ids. Without one the canvas applies the request to the
// document itself.
void CanvasWidget::request_layer_selection(const std::vector<std::uint64_t>& ids, std::uint64_t primary_id) {
    if (layer_selection_requested_callback_) {
        layer_selection_requested_callback_(ids, primary_id);
        return;
    }
    if (document_ != nullptr) {
        // An id the document does not know leaves the active layer as it was, and a layer that is
        // already active is not set again. The id list below is stored in either case, without
        // being checked against the document.
        if (document_->active_layer_id() != primary_id && document_->find_layer(primary_id) != nullptr) {
            document_->set_active_layer(primary_id);
        }
        set_selected_layer_ids(ids);
    }
}

void CanvasWidget::request_layer_deselection() {
    if (layer_selection_requested_callback_) {
        // An empty list with primary id 0 is how the hook is told that no layer is wanted.
        layer_selection_requested_callback_({}, 0);
        return;
    }
    if (document_ != nullptr) {
        document_->clear_active_layer();
    }
    // With no active layer left, an edit target other than Content would have no layer to belong
    // to, so it goes back before the selection is emptied.
    if (edit_target_ != LayerEditTarget::Content) {
        set_layer_edit_target(LayerEditTarget::Content);
    }
    set_selected_layer_ids({});
    update();
}

// Goes through request_layer_selection rather than setting the layer directly, so an installed
// hook hears of this choice like any other. An existing active layer or an edit lock leaves the
// selection alone.
void CanvasWidget::select_only_layer_if_none_active() {
    if (document_ == nullptr || edit_locked_ || document_->active_layer_id()) {
        return;
    }
    if (const std::optional<std::uint64_t> only = only_layer_id(document_->layers())) {
        request_layer_selection({*only}, *only);
    }
}

// Takes the list as the new truth and brings dependent state into line. The comparison is by order
// as well as content, so {1, 2} after {2, 1} counts as a change. The path transform is cancelled
// first, while selected_layer_ids_ still holds the old selection.
void CanvasWidget::set_selected_layer_ids(std::vector<std::uint64_t> ids) {
    const bool changed = ids != selected_layer_ids_;
    if (changed) {
        cancel_path_transform();
    }
    // Only a change away from a non-empty selection ends the wait for a layer pick; filling an
    // empty selection leaves the flag set.
    if (changed && !selected_layer_ids_.empty() && move_transform_box_awaits_layer_pick_) {
        move_transform_box_awaits_layer_pick_ = false;
        update();
    }
    // The controls stay with their layer only while it is the sole selection. If they belong to
    // layer 5, {5} keeps them, while {5, 6} or an empty list drops them.
    if (changed && move_transform_controls_layer_ &&
        !(ids.size() == 1 && ids.front() == *move_transform_controls_layer_)) {
        move_transform_controls_layer_.reset();
    }
    // The parameter is moved from here, so the panel is given the member. From this point on
    // everything runs even for an unchanged list: the panel is synchronised, the guide selection
    // is dropped and the controls hook is notified.
    selected_layer_ids_ = std::move(ids);
    set_panel_selected_layer_ids(selected_layer_ids_);
    guide_selection_index_ = -1;
    notify_transform_controls_changed();
}

void CanvasWidget::set_move_duplicate_requested_callback(
    std::function<bool(const std::vector<std::uint64_t>&)> callback) {
    replace_hook(move_duplicate_requested_callback_, std::move(callback));
}

void CanvasWidget::set_smart_object_transform_render_callback(std::function<bool(std::uint64_t)> callback) {
    replace_hook(smart_object_transform_render_callback_, std::move(callback));
}

void CanvasWidget::set_transform_controls_changed_callback(std::function<void()> callback) {
    replace_hook(transform_controls_changed_callback_, std::move(callback));
}

void CanvasWidget::notify_transform_controls_changed() {
    // A Move drag of selected pixels keeps the options bar as it is.
    if (transform_controls_changed_callback_ && !(free_transform_.active && free_transform_.move_float_mode)) {
        transform_controls_changed_callback_();
    }
}

// ---- Paint-stroke history.

void CanvasWidget::open_stroke_growth_reserve() {
    // Settles a reserve left by an earlier stroke on its own layer before the id below is
    // overwritten.
    close_stroke_growth_reserve();
    if (document_ == nullptr || quick_mask_.active || edit_target_ != LayerEditTarget::Content ||
        !document_->active_layer_id()) {
        return;
    }
    const Layer* layer = document_->find_layer(*document_->active_layer_id());
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        return;
    }
    const Rect canvas = Rect::from_size(document_->width(), document_->height());
    // The union equals the layer's bounds just when the canvas lies inside them. On a 100 x 80
    // canvas, a 120 x 90 layer at the origin needs no reserve, while a 50 x 50 one gives a 100 x
    // 80 union and gets one.
    if (unite_rect(layer->bounds(), canvas) == layer->bounds()) {
        return;  // already covers the canvas
    }
    paint_stroke_.growth_reserve.emplace(layer->id(), canvas);
    paint_stroke_.growth_reserve_layer_id = layer->id();
}

// Looks the layer up again by its id, since it may have been removed since the stroke began. The
// reserve is discarded whether or not the layer is found, and a call with no reserve open does
// nothing.
void CanvasWidget::close_stroke_growth_reserve() {
    if (!paint_stroke_.growth_reserve) {
        return;
    }
    if (document_ != nullptr) {
        if (Layer* layer = document_->find_layer(paint_stroke_.growth_reserve_layer_id)) {
            paint_stroke_.growth_reserve->close(*layer);
        }
    }
    paint_stroke_.growth_reserve.reset();
    paint_stroke_.growth_reserve_layer_id = 0;
}

void CanvasWidget::arm_paint_stroke_history() {
    capture_brush_gradient_bounds();
    capture_brush_group_bases(false);
    open_stroke_growth_reserve();
    // Cleared before the early return below, so a stroke that reports no history is not left
    // marked as armed by the previous one.
    paint_stroke_.armed = false;
    // The keeper of an earlier stroke keeps nothing of this one.
    stroke_compositor_.set_keep_sink(0, nullptr);
    if (paint_stroke_.theme_tool_id.isEmpty()) {
        // The stroke-start theme event has nothing bound to play until a
        // theme binds sounds; the id marks the stroke as started.
        paint_stroke_.theme_tool_id = tool_hotkey_id(tool_);
    }
    const auto kind = static_cast<std::uint32_t>(edit_target_);
    if (!paint_stroke_history_callback_ || document_ == nullptr || quick_mask_.active || kind > 2) {
        return;
    }
    // Starts from a fresh event so that no field of the previous stroke carries over. Layer id 0
    // means no active layer, and the channel id is nonzero only when a document channel is being
    // edited.
    paint_stroke_.event = PaintStrokeHistoryEvent{};
    paint_stroke_.event.phase = 0;
    paint_stroke_.event.edit_target_kind = kind;
    paint_stroke_.event.layer_id = document_->active_layer_id().value_or(0);
    paint_stroke_.event.channel_id = edit_target_ == LayerEditTarget::DocumentChannel ? edited_channel_id_ : 0;
    // The strokes armed here (brushes, Eraser, Mixer Brush, Smudge and the
    // retouching brushes) keep a layer tile before writing it.
    paint_stroke_.event.writers_keep_tiles = edit_target_ == LayerEditTarget::Content;
    // Set before the call, so that code run by the callback already finds the stroke armed.
    paint_stroke_.armed = true;
    paint_stroke_history_callback_(paint_stroke_.event);
}

void CanvasWidget::set_transient_read_interaction(std::function<void(const CanvasReadGesture&)> callback,
                                                  const QCursor& cursor) {
    // The earlier interaction is cleared first, so that clearing cannot touch the callback and
    // cursor installed next.
    clear_transient_read_interaction();
    transient_read_.callback = std::move(callback);
    transient_read_cursor_ = cursor;
    setCursor(cursor);
    update();
}

// ---- Info readout, view and brush-settings reports.

void CanvasWidget::set_info_callback(std::function<void(CanvasInfoState)> callback) {
    replace_hook(info_callback_, std::move(callback));
}

// Reports the pixel under a widget position. A point off the canvas is still reported, with its
// coordinates but no colour. The inside test is half-open: a document 100 pixels wide accepts x
// from 0 to 99.
void CanvasWidget::emit_info_for_widget_position(QPoint widget_point) const {
    if (!info_callback_) {
        return;
    }
    CanvasInfoState state;
    const QPoint point = document_position(widget_point);
    state.x = point.x();
    state.y = point.y();
    state.inside = document_ != nullptr && point.x() >= 0 && point.y() >= 0 && point.x() < document_->width() &&
                   point.y() < document_->height();
    if (state.inside) {
        state.color = compose_document_pixel(point);
        // A 32-bit float document also reports its linear values, read from a 1 x 1 render. The
        // scope object has to outlive that render call. The copy takes the first three floats of
        // the RGBA pixel, 12 of its 16 bytes, and leaves alpha out.
        if (document_->format().depth == BitDepth::f32) {
            const ScopedDocumentDepthRender depth;
            const QImage deep = qimage_from_document_rect(*document_, QRect(point, QSize(1, 1)), true);
            if (!deep.isNull() && deep.format() == QImage::Format_RGBA32FPx4) {
                std::array<float, 3> linear{};
                std::memcpy(linear.data(), deep.constScanLine(0), sizeof linear);
                state.linear_color = linear;
            }
        }
    }
    // The tools' own drag rectangles (marquee, shape, text box, zoom) come first once those tools exist.
    if (!selection_region_.isEmpty()) {
        state.rect = selection_region_.boundingRect();
        // A region of several rectangles is not itself a rectangle, so the label says that only
        // its bounds are shown.
        state.rect_label = selection_region_.rectCount() == 1 ? tr("Selection") : tr("Selection bounds");
    }
    info_callback_(std::move(state));
}

// Asks for the current pointer position instead of waiting for a mouse event, so the readout can
// follow a document change under a resting pointer.
void CanvasWidget::refresh_info_display() const { emit_info_for_widget_position(mapFromGlobal(QCursor::pos())); }

void CanvasWidget::set_view_changed_callback(std::function<void()> callback) {
    replace_hook(view_changed_callback_, std::move(callback));
}

void CanvasWidget::set_brush_settings_changed_callback(std::function<void()> callback) {
    replace_hook(brush_settings_changed_callback_, std::move(callback));
}

void CanvasWidget::notify_brush_settings_changed() const {
    if (brush_settings_changed_callback_) {
        brush_settings_changed_callback_();
    }
}

}  // namespace velmor::ui
