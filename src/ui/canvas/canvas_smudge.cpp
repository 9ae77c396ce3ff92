// Smudge strokes: each segment goes to the document's smudge engine with the
// stroke's running sample. GUI thread.

#include <algorithm>

#include "core/edit/smudge_brush.h"
#include "core/model/document.h"
#include "core/model/layer.h"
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
    // The segment writes at most the brush's square around each end and the
    // line between; those tiles keep their pre-stroke pixels first.
    if (Layer* layer = document_->find_layer(*document_->active_layer_id());
        layer != nullptr && layer->kind() == LayerKind::pixel && (from.x() != to.x() || from.y() != to.y())) {
        stroke_compositor_.ensure_layer_snapshot(*document_, *layer);
        if (BrushStrokeLayerSnapshot* snapshot = stroke_compositor_.mutable_snapshot();
            snapshot != nullptr && snapshot->layer_id == layer->id()) {
            const int r = std::max(options.size, 1) / 2 + 1;
            const QRect reach = QRect(from, to).normalized().adjusted(-r, -r, r, r);
            snapshot->live = layer;
            snapshot->preserve(velmor::Rect{reach.x(), reach.y(), reach.width(), reach.height()});
        }
    }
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
