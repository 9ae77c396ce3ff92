// The live preview of an inline text edit: the editor's text rendered by the
// same renderer that commits it, into a preview layer above the edited (or
// provisional) layer that carries that layer's opacity, blend mode and
// style, so blending, effects, transforms and a turned view show while the
// user types. Typing is throttled to one render per burst.

#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/layers/layer_tree_copies.h"
#include "ui/text/inline_text_commit.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/inline_text_preview.h"
#include "ui/text/inline_text_source_anchor.h"
#include "ui/text/text_layer_editor_frames.h"
#include "ui/text/text_pixel_render.h"

namespace velmor::ui {

namespace {

// The longest an edit waits for its render: 33 ms allows about 30 renders a second, 200 ms five.
// The shorter one is also the retry interval while the canvas is busy processing.
constexpr int kPreviewDelayMs = 33;
constexpr int kExpensivePreviewDelayMs = 200;
constexpr char kPreviewKey[] = "velmor.internal.text_preview";

[[nodiscard]] QRect qrect_of(const Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// An unset property and one that does not convert to an unsigned number both give nullopt. Zero
// converts, so it is returned as an id.
[[nodiscard]] std::optional<std::uint64_t> layer_id_property(const QObject& editor, const char* name) {
    const QVariant value = editor.property(name);
    bool ok = false;
    const qulonglong id = value.isValid() ? value.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}

[[nodiscard]] bool editor_finished(const QObject& editor) {
    return text_editor_bool(editor, "velmor.textEditorFinished");
}

// Runs at every preview update, not just when the layer is created, so a change to the source's
// opacity, blend mode or style shows at the next render.
void copy_layer_appearance(Layer& preview, const Layer& source) {
    preview.set_opacity(source.opacity());
    preview.set_fill_opacity(source.fill_opacity());
    preview.set_blend_mode(source.blend_mode());
    preview.layer_style() = source.layer_style();
}

}  // namespace

// Renders at once, cleans up, or starts a timer, depending on the editor's properties. The cleanup
// branch follows velmor.textPreviewEnabled, which update_text_editor_preview writes each time it
// decides whether a preview layer is needed.
void MainWindow::schedule_text_editor_preview(QTextEdit* editor) {
    if (editor == nullptr || editor_finished(*editor)) {
        return;
    }
    const auto render_now = [this, editor] {
        editor->setProperty("velmor.textPreviewPending", false);
        update_text_editor_preview(editor);
    };
    if (text_editor_bool(*editor, "velmor.sourceRasterPreview")) {
        render_now();
        return;
    }
    if (!text_editor_bool(*editor, "velmor.textPreviewEnabled")) {
        editor->setProperty("velmor.previewPaintsText", false);
        clear_text_editor_preview_overlays(*editor);
        refresh_text_editor_hidden_lines(editor);
        editor->setProperty("velmor.textPreviewPending", false);
        remove_text_editor_preview(editor);
        editor->viewport()->update();
        return;
    }
    if (text_editor_bool(*editor, "velmor.extendedBoxPreview")) {
        render_now();
        return;
    }
    // Each throttled request takes the next number, and a timer renders only if its number is
    // still the latest. Timers are never cancelled; the outdated ones simply do nothing when they
    // fire.
    const int generation = text_editor_int(*editor, "velmor.textPreviewGeneration").value_or(0) + 1;
    editor->setProperty("velmor.textPreviewGeneration", generation);
    const bool expensive = text_editor_bool(*editor, "velmor.expensiveTextStylePreview") &&
                           !text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive");
    // An auto-repeated key renders at once: the repeat rate is its own throttle.
    if (!expensive && text_editor_bool(*editor, "velmor.textPreviewNow")) {
        // The flag is good for one render. The number taken above also disarms timers queued
        // earlier, so the same text is not rendered twice.
        editor->setProperty("velmor.textPreviewNow", false);
        render_now();
        return;
    }
    const std::int64_t now = text_preview_clock_ms();
    const QVariant since_value = editor->property("velmor.textPreviewPendingSinceMs");
    bool since_ok = false;
    const qlonglong stored_since = since_value.isValid() ? since_value.toLongLong(&since_ok) : 0;
    // A burst lasts from the first unrendered edit until its render clears the pending flag. Later
    // edits keep the first edit's start time, so steady typing cannot push the render back
    // forever.
    const bool burst_open = text_editor_bool(*editor, "velmor.textPreviewPending") && since_ok;
    const std::int64_t since = burst_open ? stored_since : now;
    if (!burst_open) {
        editor->setProperty("velmor.textPreviewPendingSinceMs", QVariant::fromValue<qlonglong>(now));
    }
    editor->setProperty("velmor.textPreviewPending", true);
    const std::int64_t limit = expensive ? kExpensivePreviewDelayMs : kPreviewDelayMs;
    // With a limit of 33, edits at 0, 10 and 20 ms wait 33, 23 and 13 ms: all are due at 33, and
    // the last one renders. An overdue burst would give a negative delay, which is clamped to 0.
    const int delay = static_cast<int>(std::clamp<std::int64_t>(since + limit - now, 0, limit));
    const QPointer<QTextEdit> guarded(editor);
    // The editor is the timer's context object, so the callback is dropped if the editor is
    // destroyed first.
    QTimer::singleShot(delay, Qt::PreciseTimer, editor, [this, guarded, generation] {
        if (!guarded) {
            return;
        }
        // The editor may have been finished, or its preview switched off, during the wait.
        // Clearing the pending flag lets a later edit open a new burst.
        if (editor_finished(*guarded) || !text_editor_bool(*guarded, "velmor.textPreviewEnabled")) {
            guarded->setProperty("velmor.textPreviewPending", false);
            return;
        }
        // On a mismatch the pending flag stays as it is, because it belongs to a newer request.
        if (text_editor_int(*guarded, "velmor.textPreviewGeneration").value_or(0) == generation) {
            guarded->setProperty("velmor.textPreviewPending", false);
            update_text_editor_preview(guarded);
        }
    });
}

// Decides whether a preview layer is needed, renders the text, places the pixels and puts them
// into the existing preview layer or a new one. Each early exit past the busy check leaves the
// editor in a definite state: either previewPaintsText is set, or hand_back returns the painting
// to the widget.
void MainWindow::update_text_editor_preview(QTextEdit* editor) {
    CanvasWidget* canvas = active_canvas_;
    if (editor == nullptr || canvas == nullptr || canvas->document() == nullptr || editor_finished(*editor)) {
        return;
    }
    // Nothing has been read or changed yet, so the whole update can be put off. The retry runs all
    // the checks again and repeats until the wait is over.
    if (canvas->processing_wait_active()) {
        const QPointer<QTextEdit> guarded(editor);
        QTimer::singleShot(kPreviewDelayMs, Qt::PreciseTimer, editor, [this, guarded] {
            if (guarded) {
                update_text_editor_preview(guarded);
            }
        });
        return;
    }
    const auto repaint = [editor] { editor->viewport()->update(); };
    // No preview layer is used in this mode, yet previewPaintsText is set and the caret still has
    // to be updated for the current zoom.
    if (text_editor_bool(*editor, "velmor.sourceRasterPreview")) {
        editor->setProperty("velmor.previewPaintsText", true);
        editor->setProperty("velmor.textPreviewPending", false);
        remove_text_editor_preview(editor);
        update_text_editor_preview_caret(*editor, canvas->zoom());
        refresh_text_editor_hidden_lines(editor);
        repaint();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Logs on every way out from here on, early returns included. Nanoseconds are divided by
    // 1.0e6, so 2,500,000 ns is reported as 2.5 ms.
    const auto report = qScopeGuard([&clock] {
        if (ui_profile_enabled()) {
            log_ui_profile("text_edit.preview", static_cast<double>(clock.nsecsElapsed()) / 1.0e6);
        }
    });
    Document& doc = *canvas->document();
    // The layer being edited comes first; the provisional layer is used when there is none.
    std::optional<std::uint64_t> source_id = layer_id_property(*editor, "velmor.editingLayerId");
    if (!source_id) {
        source_id = layer_id_property(*editor, "velmor.provisionalTextLayerId");
    }
    const Layer* source = source_id ? doc.find_layer(*source_id) : nullptr;
    const bool was_visible = text_editor_bool(*editor, "velmor.editingLayerWasVisible", true);
    // A missing or previously hidden source rules the preview out whatever the other conditions
    // say. Beyond that, one reason is enough, such as a turned view. Past the check on this value,
    // source is known to be non-null.
    const bool enabled =
        source != nullptr && was_visible &&
        (text_editor_bool(*editor, "velmor.extendedBoxPreview") || text_editor_bool(*editor, "velmor.forceBakedPreview") ||
         layer_requires_text_editor_preview(*source) || text_editor_bool(*editor, "velmor.lineAwareBoxPreview") ||
         !canvas->view_axis_aligned());
    editor->setProperty("velmor.textPreviewEnabled", enabled);

    // The widget paints the text (or nothing) and no preview layer stands.
    const auto hand_back = [this, editor, canvas, &repaint](bool hide_source) {
        // The hidden layer's area is repainted only if the rectangle is valid, that is, if hiding
        // it left something to redraw.
        if (hide_source) {
            const QRect hidden = hide_text_editor_source_layer(*editor);
            if (hidden.isValid()) {
                canvas->document_changed_effect_bounds(hidden);
            }
        }
        editor->setProperty("velmor.previewPaintsText", false);
        clear_text_editor_preview_overlays(*editor);
        repaint();
        remove_text_editor_preview(editor);
    };
    if (!enabled) {
        hand_back(true);
        refresh_text_editor_hidden_lines(editor);
        return;
    }
    const TextEditorRenderInputs inputs =
        text_editor_render_inputs(*editor, canvas->zoom(), canvas->primary_color(), true);
    const TextToolSettings& settings = inputs.settings;
    // Text of nothing but whitespace counts as empty. It has no lines to overflow, so that state
    // is cleared here without a render.
    if (settings.text.trimmed().isEmpty()) {
        set_text_editor_hidden_lines(editor, false);
        hand_back(true);
        return;
    }
    const bool psd_frame = text_editor_bool(*editor, "velmor.usesPsdTextFrame");
    const double display_scale = settings.photoshop_layout && psd_frame ? text_editor_size_display_scale(*editor) : 1.0;
    const RenderedTextPixels rendered = render_text_pixels_with_local_rect(
        settings, inputs.color, settings.box_width, inputs.paragraph_runs, inputs.runs, inputs.render_local_rect,
        inputs.metric_scale, QTransform(), display_scale);
    // Set before the size check, so the overflow state is up to date even when the render gives no
    // pixels.
    set_text_editor_hidden_lines(editor, rendered.overflow);
    if (rendered.pixels.width() <= 0 || rendered.pixels.height() <= 0) {
        // Unlike the other two exits, this one does not ask for the source layer to be hidden.
        hand_back(false);
        return;
    }
    // Point text keeps the anchor its layer had.
    if (!settings.box && !psd_frame && !layer_has_active_text_warp(*source) &&
        !update_text_editor_transform_from_psd_local_bounds(*editor, *source, rendered, false)) {
        // The fallback when the PSD local bounds did not settle the placement. Both attempts must
        // come before the bounds and the transform are read below, since they update what the
        // editor holds.
        update_text_editor_transform_from_source_anchor(*editor, rendered);
    }
    Rect bounds = rendered_text_bounds_for_editor(
        *editor, QPoint(text_editor_document_x(*editor), text_editor_document_y(*editor)), rendered);
    PixelBuffer pixels = rendered.pixels;
    if (const std::optional<QTransform> t = text_transform_for_editor_or_layer(*editor, source); t && !psd_frame) {
        // If the transform only moves the text and a source anchor is set, the bounds computed
        // above already stand and the pixels need no further work.
        const bool anchored = inputs.render_local_rect.has_value() &&
                              editor->property("velmor.sourceVisibleAnchor").isValid() &&
                              !qtransform_has_non_translation_linear_part(*t);
        if (!anchored) {
            const double ox = rendered.local_rect.x();
            const double oy = rendered.local_rect.y();
            const bool offset_counts = std::abs(ox) > 0.0001 || std::abs(oy) > 0.0001;
            QTransform placed = *t;
            if (offset_counts) {
                // Puts the render's own offset in front of the transform, so that pixel (0, 0)
                // lands where the transform sends (ox, oy). For a scale of 2 with translation (10,
                // 20) and offset (3, 4), the new translation is (3 * 2 + 10, 4 * 2 + 20) = (16,
                // 28).
                placed = QTransform(t->m11(), t->m12(), t->m21(), t->m22(), ox * t->m11() + oy * t->m21() + t->dx(),
                                    ox * t->m12() + oy * t->m22() + t->dy());
            }
            const bool psd_transform = source != nullptr && source->metadata().contains("velmor.psd.text.transform");
            // Rendering the text directly under the transform is tried first. Without a result,
            // the pixels already rendered are resampled with the offset transform instead.
            if (std::optional<TransformedTextPixels> crisp = render_crisp_transformed_text_for_editor(
                    *editor, psd_transform, settings.box, inputs.render_local_rect.has_value() && offset_counts,
                    settings, inputs.color, settings.box_width, inputs.paragraph_runs, inputs.runs, *t, *t)) {
                pixels = std::move(crisp->pixels);
                bounds = crisp->rect;
            } else {
                TransformedTextPixels resampled = apply_text_transform_to_pixels(pixels, placed);
                pixels = std::move(resampled.pixels);
                bounds = resampled.rect;
            }
        }
    }
    const std::optional<std::uint64_t> restore_id = layer_id_property(*editor, "velmor.restoreActiveLayerId");
    QRect region = qrect_of(bounds);
    if (settings.area || settings.path) {
        pixels = convert_pixel_buffer_depth(pixels, doc.format().depth, SampleKind::color);
    }
    // region is captured by reference, so this must be called after the last area has been joined
    // to it.
    const auto finish = [this, editor, canvas, &region, &repaint] {
        canvas->document_changed_effect_bounds(region);
        editor->setProperty("velmor.previewPaintsText", true);
        update_text_editor_preview_caret(*editor, canvas->zoom());
        repaint();
    };
    if (const std::optional<std::uint64_t> preview_id = layer_id_property(*editor, "velmor.textPreviewLayerId")) {
        if (Layer* preview = doc.find_layer(*preview_id)) {
            // The old area is taken before the pixels are replaced. When the text gets shorter,
            // say from 100 to 80 pixels wide, the strip it no longer covers is repainted too.
            region = region.united(qrect_of(layer_render_bounds(*preview)));
            preview->set_pixels(std::move(pixels));
            // The size comes from the layer because pixels has just been moved from.
            preview->set_bounds(Rect{bounds.x, bounds.y, preview->pixels().width(), preview->pixels().height()});
            if (source != nullptr) {
                copy_layer_appearance(*preview, *source);
            }
            // Measured again now that pixels, bounds and appearance are all the new ones.
            region = region.united(qrect_of(layer_render_bounds(*preview)));
            region = region.united(hide_text_editor_source_layer(*editor));
            finish();
            return;
        }
        // The recorded layer is no longer in the document, so its id is dropped and a new preview
        // layer is made below.
        clear_text_editor_property(*editor, "velmor.textPreviewLayerId");
    }
    const std::uint64_t id = doc.allocate_layer_id();
    Layer layer(id, QCoreApplication::translate("velmor::ui::MainWindow", "Text Preview").toStdString(),
                std::move(pixels));
    layer.set_bounds(Rect{bounds.x, bounds.y, layer.pixels().width(), layer.pixels().height()});
    // Tags the layer as a preview in its metadata, which sets it apart from the user's own layers.
    layer.metadata()[kPreviewKey] = "true";
    if (source != nullptr) {
        copy_layer_appearance(layer, *source);
    }
    insert_layer_after_anchor(doc, std::move(layer), source_id);
    // Later updates find the layer by this id and refill it instead of stacking another one on
    // top.
    editor->setProperty("velmor.textPreviewLayerId", QVariant::fromValue<qulonglong>(id));
    if (text_editor_bool(*editor, "velmor.typeMask")) {
        canvas->set_type_mask_overlay(CanvasWidget::TypeMaskOverlay{id});
    }
    // Making the preview must not change which layer is active, so the recorded one is set again,
    // provided it still exists.
    if (restore_id && doc.find_layer(*restore_id) != nullptr) {
        doc.set_active_layer(*restore_id);
    }
    // The local layer was moved into the document, so the stored one is looked up by id to measure
    // it.
    if (const Layer* added = doc.find_layer(id)) {
        region = region.united(qrect_of(layer_render_bounds(*added)));
    }
    // The source is hidden once the preview stands in the document, and its area joins the same
    // repaint, so old and new text do not show together.
    region = region.united(hide_text_editor_source_layer(*editor));
    finish();
}

}  // namespace velmor::ui
