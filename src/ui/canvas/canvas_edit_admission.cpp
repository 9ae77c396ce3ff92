// Edit admission: before a canvas gesture changes pixels it is admitted or
// refused with its message, and the admitted edit takes its undo snapshot.

#include <QCoreApplication>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Either sign is enough: the stored kind, or the helper's answer for a layer kept under another
// kind. The two tests after this one work the same way.
[[nodiscard]] bool is_text_layer(const Layer& layer) {
    return layer.kind() == LayerKind::text || layer_is_text(layer);
}

[[nodiscard]] bool is_smart_object_layer(const Layer& layer) {
    return layer.kind() == LayerKind::smart_object || layer_is_smart_object(layer);
}

[[nodiscard]] bool is_shape_layer(const Layer& layer) {
    return layer.kind() == LayerKind::vector || layer_is_vector_shape(layer);
}

// The brush-like tools that the pen's eraser end turns into the Eraser.
[[nodiscard]] bool eraser_tip_turns(CanvasTool tool) noexcept {
    switch (tool) {
        case CanvasTool::Brush:
        case CanvasTool::Clone:
        case CanvasTool::Smudge:
        case CanvasTool::HealingBrush:
        case CanvasTool::Dodge:
        case CanvasTool::Burn:
        case CanvasTool::Sponge:
        case CanvasTool::Blur:
        case CanvasTool::Sharpen:
        case CanvasTool::PatternStamp:
        case CanvasTool::MixerBrush:
        case CanvasTool::SpotHealing:
        case CanvasTool::ColorReplacement:
            return true;
        // Tools not listed keep their own meaning under the eraser end.
        default:
            return false;
    }
}

// Compared with the pointer type recorded in the pen sample, so it must match the numbering used
// there.
constexpr int kEraserPointer = 2;

}  // namespace

// The translation context is named because this is a free function; the argument is the tool's
// display name.
QString select_layer_first_message(const QString& tool) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", "%1: select a layer first").arg(tool);
}

// The chosen tool stays untouched; the Eraser only stands in while the current pen sample comes
// from the eraser end and both pen settings allow it.
CanvasTool CanvasWidget::effective_tool_for_input() const noexcept {
    if (pen_sample_.has_value() && pen_input_settings_.enabled && pen_input_settings_.use_eraser_tip &&
        pen_sample_->pointer_type == kEraserPointer && eraser_tip_turns(tool_)) {
        return CanvasTool::Eraser;
    }
    return tool_;
}

void CanvasWidget::set_smart_object_paint_prompt_callback(std::function<void(std::uint64_t)> callback) {
    smart_object_paint_prompt_callback_ = nullptr;
    smart_object_paint_prompt_callback_ = std::move(callback);
}

// True means the gesture may change pixels and, unless this is a probe, that its state for undo
// has been taken. Each edit target has its own checks; content and layer masks share the layer
// checks after the switch.
bool CanvasWidget::begin_edit(const QString& label) {
    const auto refuse = [this](const QString& message) {
        report_status_error(message);
        return false;
    };
    // A waiting pixel shape is committed first, so it belongs to the state before this edit and
    // not to the edit itself.
    commit_pending_pixel_shape();
    if (quick_mask_.active) {
        // The selection before the gesture's first quick-mask edit; the before-edit hook is not called.
        if (probing_edit_ || quick_mask_.edit_pending) {
            return true;
        }
        // Only the first call of a gesture gets here. Later ones return above, so the snapshot,
        // label and empty dirty region from the start are kept.
        quick_mask_.edit_snapshot = capture_selection_snapshot();
        quick_mask_.edit_pending = true;
        quick_mask_.pending_label = label;
        quick_mask_.dirty_region = QRegion();
        return true;
    }
    switch (edit_target_) {
        case LayerEditTarget::DocumentChannel: {
            const DocumentChannel* channel = active_document_channel_const();
            if (channel == nullptr) {
                return refuse(tr("Select a saved channel to edit"));
            }
            if (channel->kind() != DocumentChannelKind::alpha) {
                return refuse(tr("Spot channels are read-only"));
            }
            // A probe asks only whether the edit would be admitted, so it must not create an undo
            // step.
            if (!probing_edit_) {
                notify_before_edit(label, 0);
            }
            return true;
        }
        case LayerEditTarget::SmartFilterMask:
            if (!editing_smart_filter_mask()) {
                report_status_error(tr("The Smart Filter mask is no longer available"));
                // The target has lost its mask, so it is left here; otherwise later gestures would
                // run into the same refusal.
                clear_smart_filter_mask_edit_target();
                return false;
            }
            // An existing copy means the gesture is already under way. Replacing it would lose the
            // pixels from before the first change.
            if (probing_edit_ || smart_filter_mask_.before_edit.has_value()) {
                return true;
            }
            smart_filter_mask_.before_edit = smart_filter_mask_.pixels;
            smart_filter_mask_.pending_label = label;
            smart_filter_mask_.dirty_region = QRegion();
            return true;
        case LayerEditTarget::VectorMask:
            return refuse(tr("Vector masks are edited with the pen and path tools"));
        case LayerEditTarget::Content:
        case LayerEditTarget::LayerMask:
            break;
        default:
            return refuse(tr("Color component channels are read-only"));
    }

    // When no layer is active but there is only one to choose, it is chosen, so the gesture need
    // not fail for want of a selection.
    select_only_layer_if_none_active();
    if (document_ == nullptr || !document_->active_layer_id()) {
        return refuse(select_layer_first_message(tool_name(effective_tool_for_input())));
    }
    // This comes before the mask branch, so a layer whose pixels are locked refuses painting on
    // its mask too.
    if (active_layer_locks_image_pixels()) {
        show_layer_pixels_locked_message();
        return false;
    }
    if (edit_target_ == LayerEditTarget::LayerMask) {
        if (!editing_layer_mask()) {
            return refuse(tr("Select a layer mask to edit"));
        }
        if (!probing_edit_) {
            notify_before_edit(label, 0);
        }
        return true;
    }
    // Passing true lets the check report its own reason, so nothing is added here.
    if (!can_begin_pixel_edit(true)) {
        return false;
    }
    if (!probing_edit_) {
        notify_before_edit(label, 0);
    }
    return true;
}

// Runs the same checks as a real edit but takes no snapshot. Refusal messages still appear. The
// flag must be cleared afterwards, or the next real edit would be admitted without its undo state.
bool CanvasWidget::can_begin_edit(const QString& label) {
    probing_edit_ = true;
    const bool admitted = begin_edit(label);
    probing_edit_ = false;
    return admitted;
}

// With report false it only answers: no message, no prompt and no change of the active layer. It
// repeats the layer and lock checks of begin_edit, so it can also be asked on its own.
bool CanvasWidget::can_begin_pixel_edit(bool report) {
    if (report) {
        select_only_layer_if_none_active();
    }
    const auto refuse = [this, report](const QString& message) {
        if (report) {
            report_status_error(message);
        }
        return false;
    };
    const Layer* layer = document_ != nullptr && document_->active_layer_id()
                             ? document_->find_layer(*document_->active_layer_id())
                             : nullptr;
    if (layer == nullptr) {
        // Without a document there is nothing to select, so the refusal stays silent.
        if (report && document_ != nullptr) {
            report_status_error(select_layer_first_message(tool_name(effective_tool_for_input())));
        }
        return false;
    }
    if (active_layer_locks_image_pixels()) {
        if (report) {
            show_layer_pixels_locked_message();
        }
        return false;
    }
    // Text, smart-object and shape layers name themselves, whatever kind stores them.
    if (is_text_layer(*layer)) {
        return refuse(tr("Select a normal pixel layer before painting on text"));
    }
    if (is_smart_object_layer(*layer)) {
        // A silent check has to leave before the prompt, which would otherwise open from a mere
        // question.
        if (!report) {
            return false;
        }
        // The prompt takes the place of the message. The edit is refused all the same, since the
        // layer is still a smart object when this returns.
        if (smart_object_paint_prompt_callback_) {
            smart_object_paint_prompt_callback_(layer->id());
            return false;
        }
        return refuse(tr("Smart object contents can't be painted. Rasterize the layer to edit its pixels."));
    }
    if (is_shape_layer(*layer)) {
        return refuse(tr("Shape layers can't be painted. Rasterize the layer to edit its pixels."));
    }
    const Layer* pixels = active_pixel_layer();
    // At least three channels are required, so one and two channel layers are refused along with a
    // missing pixel layer.
    if (pixels == nullptr || pixels->pixels().format().channel_count <= 2) {
        return refuse(tr("Select an editable 8-bit pixel layer first"));
    }
    return true;
}

}  // namespace velmor::ui
