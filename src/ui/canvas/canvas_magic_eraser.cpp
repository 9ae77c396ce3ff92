// The Magic Eraser on the canvas: its settings, the click's erase through the
// core engine, and the checked entry point that scripts call.

#include <algorithm>

#include "core/edit/magic_erase.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/selection_region.h"

namespace velmor::ui {

// Stores the options with tolerance held to 0..255 and opacity to 0..100, so a tolerance of 300 is
// kept as 255; the other fields are copied as given.
void CanvasWidget::set_magic_eraser_options(const MagicEraserOptions& options) noexcept {
    magic_eraser_options_ = options;
    magic_eraser_options_.tolerance = std::clamp(options.tolerance, 0, 255);
    magic_eraser_options_.opacity = std::clamp(options.opacity, 0, 100);
}

// Erases at the point and returns the changed area, or a null rectangle when nothing was done. It
// sends no change notice itself; apply_magic_eraser does that from the result.
QRect CanvasWidget::magic_erase_pixels(QPoint document_point, const MagicEraserOptions& options,
                                       const QColor& background) {
    if (document_ == nullptr || !document_->active_layer_id() || options.opacity <= 0) {
        return QRect();
    }
    // The options may come straight from a caller, so the limits are applied again here. Opacity
    // needs just the upper one, since zero and below have already returned.
    EditOptions edit = edit_options(primary_color_, background, brush_size_, std::min(options.opacity, 100),
                                    brush_softness_, false, active_layer_locks_transparent_pixels(), *this);
    edit.tolerance = std::clamp(options.tolerance, 0, 255);
    edit.contiguous = options.contiguous;
    // Declared outside the branch because sample holds a raw pointer into its pixels, which must
    // stay alive until magic_erase returns.
    QImage composite;
    FloodSampleImage sample;
    if (options.sample_all_layers) {
        wait_for_move_commit_job();
        ensure_render_cache();
        composite = current_composite();
        // The click's coordinates are used for the document and the sample alike, so a composite
        // of another size or pixel layout is refused.
        if (composite.isNull() || composite.format() != QImage::Format_RGBA8888 ||
            composite.size() != QSize(document_->width(), document_->height())) {
            return QRect();
        }
        sample.pixels = composite.constBits();
        sample.width = composite.width();
        sample.height = composite.height();
        sample.bytes_per_row = composite.bytesPerLine();
    }
    const Rect changed = magic_erase(*document_, *document_->active_layer_id(), document_point.x(),
                                     document_point.y(), edit, options.anti_alias,
                                     options.sample_all_layers ? &sample : nullptr);
    return changed.empty() ? QRect() : to_qrect(changed);
}

RetouchStrokeResult CanvasWidget::apply_magic_eraser(QPoint document_point, const MagicEraserOptions& options,
                                                     const QColor& background) {
    RetouchStrokeResult result;
    const QString name = tr("Magic Eraser");
    result.message = retouch_script_refusal(tr("%1 needs an open document").arg(name),
                                            tr("%1 is unavailable while editing a mask or channel").arg(name),
                                            tr("%1 needs an editable pixel layer").arg(name), true);
    if (!result.message.isEmpty()) {
        return result;
    }
    // ok means that the tool could run, not that pixels changed: a click that erases nothing gives
    // ok, an empty message and a null changed rectangle.
    result.ok = true;
    result.changed = magic_erase_pixels(document_point, options, background);
    if (!result.changed.isNull()) {
        active_edit_target_changed_impl(QRegion(result.changed), DocumentChangeReason::Edit);
    }
    return result;
}

}  // namespace velmor::ui
