/*
 * Builds the three callbacks through which a dialog drives the canvas: one installs a read
 * interaction that turns canvas gestures into samples, one removes it, and one forwards the
 * clipping mode and channel. They share a guarded canvas pointer, tested on each call.
 */
#include "ui/adjustments/curves_canvas_hooks.h"

#include <QCursor>
#include <QPointer>

#include <utility>

#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

CurvesDialogHooks curves_canvas_hooks(CanvasWidget* canvas, std::function<QColor(QPoint)> color_at) {
    if (canvas == nullptr || !color_at) {
        return {};
    }
    // A dialog may keep its hooks past the document's window.
    const QPointer<CanvasWidget> target(canvas);
    CurvesDialogHooks hooks;
    hooks.start_sampling = [target, color_at = std::move(color_at)](
                               CurvesCanvasMode mode, std::function<void(const CurvesCanvasSample&)> sample) {
        if (!target) {
            return;
        }
        // The old interaction goes first, so the early return below still ends any running
        // sampling.
        target->clear_transient_read_interaction();
        if (mode == CurvesCanvasMode::none || !sample) {
            return;
        }
        const QCursor cursor =
            mode == CurvesCanvasMode::targeted_adjustment ? QCursor(Qt::CrossCursor) : eyedropper_cursor();
        target->set_transient_read_interaction(
            [color_at, sample = std::move(sample)](const CanvasReadGesture& gesture) {
                // Only phase 0 looks up a colour; drag moves skip that work and pass their gesture
                // alone.
                const QColor color = gesture.phase == 0 ? color_at(gesture.document_position) : QColor();
                sample(CurvesCanvasSample{color, gesture});
            },
            cursor);
    };
    hooks.stop_sampling = [target] {
        if (target) {
            target->clear_transient_read_interaction();
        }
    };
    hooks.show_clipping = [target](std::optional<CurvesClippingMode> mode, CurvesChannel channel) {
        if (target) {
            target->set_curves_clipping_preview(mode, channel);
        }
    };
    return hooks;
}

}  // namespace velmor::ui
