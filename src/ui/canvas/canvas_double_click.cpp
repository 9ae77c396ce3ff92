// A double click's tool meaning: finishing a lasso, or picking a text layer
// under the pointer. What no tool claims goes to the base widget, which Qt
// turns into a second press.

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <iterator>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// The tools a double click refuses in quick mask and on a smart-filter mask.
[[nodiscard]] bool double_click_refused_on_mask_targets(CanvasTool tool) noexcept {
    // Both lasso tools are listed, and the handler asks this before its lasso steps, so with
    // either of them a left double click in these modes reports the refusal and finishes nothing.
    static constexpr CanvasTool refused[] = {
        Move,         Marquee,      EllipticalMarquee, Lasso, MagneticLasso,   MagicWand,      QuickSelect, Clone,
        Smudge,       Type,         HealingBrush,      Dodge, Burn,            Sponge,         Blur,        Sharpen,
        ObjectSelection, PolygonalLasso, TypeMask,     ColorReplacement, BackgroundEraser, SelectionBrush};
    return std::find(std::begin(refused), std::end(refused), tool) != std::end(refused);
}

// A free function has no tr() of its own, so the context is spelled out to look the text up among
// the widget's own strings.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

}  // namespace

// The tests form a priority list: the first step that claims the event accepts it and returns, so
// moving a step changes which meaning wins when several apply. Steps that decline fall through to
// the base widget at the end.
void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // The event is swallowed rather than passed on, because the base widget would turn it into a
    // press while the wait is still running.
    if (processing_wait_) {
        event->accept();
        return;
    }
    // This runs before the edit lock and the other tests, so a pending gradient fill is flushed
    // even when the double click itself is then refused.
    flush_gradient_fill_pending_commit();
    const QPoint document_point = document_position(event->position().toPoint());
    const bool left = event->button() == Qt::LeftButton;

    if (edit_locked_) {
        // Under the edit lock only a left double click that ends a lasso goes on, and only if the
        // selection tool passes the lock. A tool that passes but has no lasso to finish is
        // swallowed without a message; one that does not pass gets the locked message.
        const bool finishes_lasso = (tool_ == MagneticLasso && magnetic_lasso_active()) || tool_ == PolygonalLasso ||
                                    polygon_lasso_active();
        if (!(left && selection_tool_passes_edit_lock() && finishes_lasso)) {
            if (!selection_tool_passes_edit_lock()) {
                show_edit_locked_message();
            }
            event->accept();
            return;
        }
    }
    if (gradient_handles_enabled() && double_click_gradient_fill_handle(*event)) {
        event->accept();
        return;
    }
    if (handle_artboard_label_double_click(event)) {
        event->accept();
        return;
    }
    // A double click commits a running Free Transform.
    if (left && free_transform_active() && !free_transform_.move_float_mode) {
        // A transform in move_float_mode is not committed here; its double click goes on to the
        // tests below.
        commit_free_transform();
        event->accept();
        return;
    }
    if (left && quick_mask_.active && double_click_refused_on_mask_targets(tool_)) {
        report_status_error(translated("This tool is unavailable in Quick Mask mode"));
        event->accept();
        return;
    }
    if (left && edit_target_ == LayerEditTarget::SmartFilterMask && double_click_refused_on_mask_targets(tool_)) {
        report_status_error(translated("This tool is unavailable while editing a Smart Filter mask"));
        event->accept();
        return;
    }
    if (tool_ == MagneticLasso && magnetic_lasso_active() && left) {
        // Holding Alt passes false; other modifiers leave the argument true.
        finish_magnetic_lasso(!event->modifiers().testFlag(Qt::AltModifier));
        event->accept();
        return;
    }
    // An active polygon lasso is finished even if another tool is selected by now. Other buttons
    // go to the base widget and leave the lasso open.
    if (tool_ == PolygonalLasso || polygon_lasso_active()) {
        if (left) {
            finish_polygon_lasso();
            event->accept();
            return;
        }
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The remaining steps look at what lies under the pointer, so they need the left button and a
    // point inside the document.
    if (!left || !document_contains(document_point)) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (tool_ != TypeMask) {
        // TypeMask is left out, so its double click over a text layer does not change the active
        // layer.
        if (const Layer* text = topmost_text_layer_at(document_point)) {
            // The text layer becomes the active one; its text opens once the Type tool edits on canvas.
            const std::uint64_t id = text->id();
            request_layer_selection({id}, id);
            event->accept();
            return;
        }
    }
    if ((tool_ == PathSelect || tool_ == DirectSelect) && edit_target_ != LayerEditTarget::VectorMask &&
        !active_document_path_.has_value() && shape_appearance_requested_callback_ &&
        double_click_hits_edited_shape(event->position(), document_point)) {
        // The copy keeps the function object alive while it runs, even if the callee replaces or
        // clears the member.
        const std::function<void()> callback = shape_appearance_requested_callback_;
        callback();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

// Tries the outline first, then the painted pixels, so a shape with a transparent interior can
// still be hit on its anchors and segments.
bool CanvasWidget::double_click_hits_edited_shape(QPointF position, QPoint document_point) const {
    const Layer* layer = path_edit_target_layer();
    if (layer == nullptr || layer->vector_shape() == nullptr) {
        return false;
    }
    PathPoint segment;
    double t = 0.0;
    // A negative first value means no anchor was hit. The segment and t outputs are required by
    // the call but not used here.
    if (path_anchor_at(position).first >= 0 || path_segment_at(position, segment, t)) {
        return true;
    }
    // Inside the painted shape: the layer's own pixel is not transparent.
    const PixelBuffer& pixels = layer->pixels();
    // Layer pixels are addressed from the layer's own corner: document x 120 with bounds x 100
    // reads column 20.
    const int x = document_point.x() - layer->bounds().x;
    const int y = document_point.y() - layer->bounds().y;
    // Fewer than four channels means there is no alpha to read, and the range tests must come
    // before pixel() is called with these coordinates.
    if (pixels.empty() || pixels.format().channel_count < 4 || x < 0 || y < 0 || x >= pixels.width() ||
        y >= pixels.height()) {
        return false;
    }
    // Alpha is the fourth channel, so it starts at byte 3 with one byte per channel and at byte 6
    // with two. One nonzero byte is enough: a 16-bit alpha of 256 has a zero low byte but still
    // counts as painted.
    const std::size_t channel = bytes_per_channel(pixels.format().depth);
    const std::uint8_t* alpha = pixels.pixel(x, y) + 3 * channel;
    return std::any_of(alpha, alpha + channel, [](std::uint8_t byte) { return byte != 0; });
}

}  // namespace velmor::ui
