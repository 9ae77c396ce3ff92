/*
 * Supplies the pixels and overlay rectangles for previewing text while it is edited. Text under a
 * transform is either rendered directly through it or, where that path declines with an empty
 * result, can be resampled from finished pixels; both give a whole-pixel rectangle with a buffer
 * of the same size. The direct renderer has a core working on plain values and a wrapper that
 * collects those values from the editor. Caret and selection travel separately, as widget
 * properties that are rewritten or cleared according to whether the preview paints the text.
 */
#include "ui/text/inline_text_preview.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QPainter>
#include <QTextEdit>
#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/model/layer.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_layer_editor_frames.h"
#include "ui/text/text_pixel_render.h"

namespace velmor::ui {

namespace {

constexpr double kTransformEpsilon = 0.000001;

// Looks only at the linear and perspective terms, so a pure translation counts as identity. A
// start between pixels therefore needs its own test in render_crisp_transformed_text.
[[nodiscard]] bool transform_is_identity(const QTransform& t) {
    return std::abs(t.m11() - 1) <= kTransformEpsilon && std::abs(t.m12()) <= kTransformEpsilon &&
           std::abs(t.m13()) <= kTransformEpsilon && std::abs(t.m21()) <= kTransformEpsilon &&
           std::abs(t.m22() - 1) <= kTransformEpsilon && std::abs(t.m23()) <= kTransformEpsilon;
}

}  // namespace

bool layer_requires_text_editor_preview(const Layer& layer) {
    const LayerStyle& style = layer.layer_style();
    // The tolerance absorbs rounding: an opacity of 0.9995 still counts as full, 0.99 does not.
    // Effects count only when they are switched on and the style holds some.
    return std::abs(layer.opacity() - 1.0) > 0.001 || std::abs(layer.fill_opacity() - 1.0) > 0.001 ||
           layer.blend_mode() != BlendMode::normal || (style.effects_visible && !style.empty()) ||
           layer_has_non_translation_text_transform(layer);
}

std::int64_t text_preview_clock_ms() {
    // A function-local static is initialized once, even with concurrent first calls, and the
    // lambda starts the timer because elapsed() has no meaning before start(). Readings are only
    // useful as differences between calls.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

TransformedTextPixels apply_text_transform_to_pixels(const PixelBuffer& pixels, const QTransform& transform) {
    const int w = pixels.width();
    const int h = pixels.height();
    const QRectF r = transform.mapRect(QRectF(0, 0, w, h));
    // Edges round outward so that partly covered pixels are kept: a left edge at 10.3 and a right
    // edge at 15.7 give origin 10 and width 16 - 10 = 6.
    const int ox = static_cast<int>(std::floor(r.x()));
    const int oy = static_cast<int>(std::floor(r.y()));
    const int width = std::max(1, static_cast<int>(std::ceil(r.x() + r.width())) - ox);
    const int height = std::max(1, static_cast<int>(std::ceil(r.y() + r.height())) - oy);
    QImage target(width, height, QImage::Format_RGBA8888);
    target.fill(Qt::transparent);
    // Empty or differently formatted input skips the painting, and the caller gets a fully
    // transparent buffer of the computed size.
    if (w > 0 && h > 0 && pixels.format() == PixelFormat::rgba8()) {
        // This image borrows the buffer's memory without copying, so `pixels` must stay alive and
        // unchanged until the painting ends. The stride is passed because rows may be padded.
        const QImage source(pixels.data().data(), w, h, static_cast<qsizetype>(pixels.stride_bytes()),
                            QImage::Format_RGBA8888);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Qt applies the left factor first, so the shift happens after the transform and brings
        // document pixel (ox, oy) to target pixel (0, 0). Swapped, the shift itself would be
        // scaled and turned.
        painter.setTransform(transform * QTransform::fromTranslate(-ox, -oy));
        painter.drawImage(QPointF(0, 0), source);
    }
    TransformedTextPixels out;
    out.pixels = PixelBuffer(width, height, PixelFormat::rgba8());
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    // Copied row by row because the image and the buffer may use different strides.
    for (int y = 0; y < height; ++y) {
        std::memcpy(out.pixels.row(y).data(), target.constScanLine(y), row_bytes);
    }
    out.rect = Rect{ox, oy, width, height};
    return out;
}

std::optional<TransformedTextPixels> render_crisp_transformed_text_for_editor(
    const QTextEdit& editor, bool psd_transform, bool box, bool offset_counts, const TextToolSettings& settings,
    const QColor& color, int box_width, const QString& paragraph_runs, const QString& runs,
    const QTransform& check_transform, const QTransform& render_transform) {
    // An override on the editor replaces the PSD placement, so such text is no longer treated as
    // PSD-placed and may be rendered sharply.
    return render_crisp_transformed_text(psd_transform && !text_editor_transform_override(editor).has_value(), box,
                                         offset_counts, settings, color, box_width, paragraph_runs, runs,
                                         text_editor_render_local_rect(editor), text_editor_metric_scale(editor),
                                         check_transform, render_transform);
}

std::optional<TransformedTextPixels> render_crisp_transformed_text(
    bool psd_placed, bool box, bool offset_counts, const TextToolSettings& settings, const QColor& color,
    int box_width, const QString& paragraph_runs, const QString& runs, const std::optional<QRectF>& render_local_rect,
    double metric_scale, const QTransform& check_transform, const QTransform& render_transform) {
    const double dx = check_transform.dx();
    // Measures the distance of dx to the nearest whole number: 12.4 is 0.4 away and counts, 12.0
    // does not. Only the horizontal start matters here; a fractional dy alone does not trigger a
    // render.
    const bool fractional_start =
        settings.photoshop_layout && !settings.vertical && std::abs(dx - std::floor(dx + 0.5)) > kTransformEpsilon;
    const bool contour = settings.area.has_value() || settings.path.has_value();
    // An area or path lifts this exclusion, but the identity and PSD checks below still apply to
    // it.
    if ((box || offset_counts) && !contour) {
        return std::nullopt;
    }
    if (transform_is_identity(check_transform) && !fractional_start) {
        return std::nullopt;
    }
    if (psd_placed) {
        return std::nullopt;
    }
    RenderedTextPixels rendered = render_text_pixels_with_local_rect(settings, color, box_width, paragraph_runs, runs,
                                                                     render_local_rect, metric_scale,
                                                                     render_transform, 1.0);
    if (rendered.pixels.width() <= 0 || rendered.pixels.height() <= 0) {
        return std::nullopt;
    }
    TransformedTextPixels out;
    // The renderer's local rectangle already includes the transform's placement, so its floored
    // corner serves as the document origin. The size comes from the buffer, keeping rectangle and
    // pixels in step.
    out.rect =
        Rect{static_cast<int>(std::floor(rendered.local_rect.x())),
             static_cast<int>(std::floor(rendered.local_rect.y())), rendered.pixels.width(), rendered.pixels.height()};
    out.pixels = std::move(rendered.pixels);
    out.metrics = rendered.metrics;
    return out;
}

void clear_text_editor_preview_overlays(QObject& editor) {
    clear_text_editor_property(editor, "velmor.previewCaretRect");
    clear_text_editor_property(editor, "velmor.previewSelectionRects");
}

std::optional<QTransform> text_transform_for_editor_or_layer(const QObject& editor, const Layer* layer) {
    std::optional<LayerAffineTransform> m = text_editor_transform_override(editor);
    if (!m && layer != nullptr) {
        m = canonical_text_affine_transform_for_layer(*layer);
    }
    if (!m) {
        return std::nullopt;
    }
    // The six numbers are m11, m12, m21, m22, dx and dy, in the order this constructor takes them.
    return QTransform((*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]);
}

void update_text_editor_preview_caret(QTextEdit& editor, double /*zoom*/) {
    if (!text_editor_bool(editor, "velmor.previewPaintsText")) {
        clear_text_editor_preview_overlays(editor);
        return;
    }
    QVariantList selection;
    for (const QRect& piece : text_editor_viewport_selection_rects(editor)) {
        selection.push_back(piece);
    }
    // Stored before the caret is examined, so the selection stays current even when the caret is
    // hidden and the function returns early.
    editor.setProperty("velmor.previewSelectionRects", selection);

    const int width = editor.cursorWidth();
    // A cursor width of 0 hides the bar. Otherwise it is at least 3 pixels thick: 1 becomes 3, 5
    // stays 5.
    const int thickness = width < 1 ? 0 : std::max(3, width);
    const QRect caret = text_editor_viewport_caret_rect(editor);
    if (!caret.isValid() || thickness == 0) {
        clear_text_editor_property(editor, "velmor.previewCaretRect");
        return;
    }
    // In vertical text the caret lies across the column, so the thickness goes into its height
    // instead of its width.
    const QRect bar = text_editor_is_vertical(editor) ? QRect(caret.left(), caret.top(), caret.width(), thickness)
                                                      : QRect(caret.left(), caret.top(), thickness, caret.height());
    // Read before the overwrite, so the input method is told only about real moves, and only while
    // this editor has focus. That lets its popup follow the caret without an update on every call.
    const QVariant previous = editor.property("velmor.previewCaretRect");
    editor.setProperty("velmor.previewCaretRect", bar);
    if ((!previous.isValid() || previous.toRect() != bar) && QGuiApplication::focusObject() == &editor) {
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    }
}

}  // namespace velmor::ui
