/*
 * Ties freshly rendered editor text to the place its source occupied in the document. The text is
 * first rendered untransformed; those pixels then serve either to record where the ink starts
 * relative to the layout origin, or to derive a transform from the PSD bounds of the layer.
 * Results are stored as properties on the editor, and a step that finds nothing usable leaves the
 * earlier values in place.
 */
#include "ui/text/inline_text_source_anchor.h"

#include <QPointF>
#include <QRectF>
#include <QTextEdit>
#include <QTransform>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "ui/text/inline_text_commit.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_layer_render.h"

namespace velmor::ui {

std::optional<RenderedTextPixels> render_text_editor_pixels_for_source_anchor(const QTextEdit& editor, double zoom,
                                                                              const QColor& fallback_color,
                                                                              bool allow_framed) {
    if (editor.toPlainText().trimmed().isEmpty()) {
        return std::nullopt;
    }
    const bool framed = text_editor_flow_is_box(editor) || text_editor_bool(editor, "velmor.usesPsdTextFrame");
    // Framed text needs both the caller's consent and a usable local rectangle; either one missing
    // means no render.
    if (framed && (!allow_framed || !text_editor_render_local_rect(editor))) {
        return std::nullopt;
    }
    const TextEditorRenderInputs inputs =
        text_editor_render_inputs(editor, zoom, fallback_color.isValid() ? fallback_color : QColor(Qt::black), true);
    // The identity transform keeps the result in the layout's own coordinates, which the ink
    // offset below is measured in.
    RenderedTextPixels rendered = render_text_pixels_with_local_rect(
        inputs.settings, inputs.color, inputs.settings.box_width, inputs.paragraph_runs, inputs.runs,
        inputs.render_local_rect, inputs.metric_scale, QTransform(), inputs.size_display_scale);
    if (rendered.pixels.width() <= 0 || rendered.pixels.height() <= 0) {
        return std::nullopt;
    }
    return rendered;
}

void capture_text_editor_source_ink_offset(QTextEdit& editor, const RenderedTextPixels& rendered) {
    const std::optional<Rect> visible = visible_alpha_local_bounds(rendered.pixels);
    if (!visible) {
        return;
    }
    // The visible bounds count from the buffer's corner, so adding the local rectangle's origin
    // gives the ink corner relative to the layout origin.
    QPointF ink(visible->x + rendered.local_rect.x(), visible->y + rendered.local_rect.y());
    const std::optional<double> baseline = text_editor_real(editor, "velmor.sourceDocumentBaseline");
    const std::optional<double> first = rendered.metrics.first_baseline;
    const std::optional<QPointF> anchor = text_editor_source_visible_anchor(editor);
    if (baseline && std::isfinite(*baseline) && !text_editor_is_vertical(editor) && first && std::isfinite(*first) &&
        anchor) {
        // Compares the source baseline with the one that results from putting the ink top on the
        // anchor. With anchor 100, ink 4 and first baseline 20 that is 116; a source baseline of
        // 117 is within 1.5, so the ink becomes 100 + 20 - 117 = 3 and the baseline lands on 117
        // exactly. A larger gap keeps the measured ink.
        if (std::abs(*baseline - (anchor->y() - ink.y() + *first)) <= 1.5) {
            ink.setY(anchor->y() + *first - *baseline);
        }
    }
    editor.setProperty("velmor.sourceInkOffset", ink);
    if (first && std::isfinite(*first)) {
        editor.setProperty("velmor.sourceFirstBaseline", *first);
    }
}

bool update_text_editor_transform_from_psd_local_bounds(QTextEdit& editor, const Layer& layer,
                                                        const RenderedTextPixels& rendered, bool box) {
    const double k = text_editor_anchor_alignment_factor(editor);
    // Local bounds take precedence, and document bounds are tried only when those give no
    // transform. If both fail, the editor is left untouched and the caller gets false.
    std::optional<LayerAffineTransform> m = psd_point_text_local_bounds_transform_for_pixels(layer, rendered, box, k);
    if (!m) {
        m = psd_point_text_document_bounds_transform_for_pixels(layer, rendered, box, k);
    }
    if (!m) {
        return false;
    }
    set_text_editor_transform_override(editor, *m);
    if (const std::optional<Rect> v = visible_alpha_local_bounds(rendered.pixels)) {
        // The origin is floored to whole pixels before the ink offset is added: a local x of -2.4
        // with ink at 5 gives -3 + 5 = 2. Fully transparent pixels skip this, yet the transform is
        // kept and the result is still true.
        editor.setProperty("velmor.textVisibleLocalRect",
                           QRectF(std::floor(rendered.local_rect.x()) + v->x, std::floor(rendered.local_rect.y()) + v->y,
                                  std::max(1, v->width), std::max(1, v->height)));
    }
    return true;
}

}  // namespace velmor::ui
