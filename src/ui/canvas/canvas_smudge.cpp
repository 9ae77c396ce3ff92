// Smudge strokes: each segment goes to the document's smudge engine with the
// stroke's running sample. GUI thread.

#include "core/edit/smudge_brush.h"
#include "core/model/document.h"
#include "core/process/environment.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

QRect CanvasWidget::smudge_brush_segment(QPoint from, QPoint to) {
    if (document_ == nullptr || !document_->active_layer_id() || smudge_strength_ <= 0) {
        return QRect();
    }
    const EffectiveBrushInput input = effective_brush_input();
    const int opacity = tool_ == CanvasTool::MixerBrush ? 100 : input.opacity;
    EditOptions options = edit_options(primary_color_, secondary_color_, input.size, opacity, input.softness,
                                       false, active_layer_locks_transparent_pixels(), *this, input.roundness,
                                       input.angle_degrees);
    options.smudge_strength = static_cast<float>(smudge_strength_) / 100.0f;
    smudge_state_.single_threaded = environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED");
    Rect changed;
    try {
        changed = velmor::smudge_brush_segment(*document_, *document_->active_layer_id(), from.x(), from.y(), to.x(),
                                               to.y(), options, smudge_state_);
    } catch (const SmudgeSegmentError& error) {
        // What the bands wrote before the failure still becomes part of the stroke's step.
        report_status_error(QString::fromLocal8Bit(error.what()));
        changed = error.painted();
    }
    return changed.empty() ? QRect() : QRect(changed.x, changed.y, changed.width, changed.height);
}

}  // namespace velmor::ui
