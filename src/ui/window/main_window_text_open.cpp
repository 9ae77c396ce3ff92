// Opening an existing text layer in the inline editor and writing the edit
// back into that layer: the Type tool's click on the active text layer (or a
// caller that names the layer) opens its text, formats and frame where its
// pixels show; the commit rewrites the same layer in one "Type" step, or
// only refreshes it when nothing changed.

#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/preview_scale.h"
#include "core/model/sample_access.h"
#include "core/model/stored_numbers.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "core/vector/text_warp.h"
#include "ui/text/text_warp_render.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/edited_text_layer_update.h"
#include "ui/text/inline_text_commit.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/inline_text_source_anchor.h"
#include "ui/text/psd_text_source.h"
#include "ui/text/text_area_geometry.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"
#include "ui/text/text_document_runs.h"
#include "ui/text/text_layer_editor_frames.h"
#include "ui/text/text_layer_editor_opening.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_render_document.h"
#include "ui/text/text_work_stop.h"

namespace velmor::ui {

namespace {

// The context is spelled out because free functions here have no tr() of their own. Strings passed
// through this helper are looked up beside the window's other strings.
[[nodiscard]] QString tr_window(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

[[nodiscard]] QRect qrect_of(const Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// Gives nullopt both when the property was never set and when its value does not convert to a
// number. An id of 0 still counts as a value, so callers must test the optional and not the
// number.
[[nodiscard]] std::optional<std::uint64_t> id_property(const QObject& editor, const char* name) {
    const QVariant value = editor.property(name);
    bool ok = false;
    const qulonglong id = value.isValid() ? value.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}


// Walks blocks and fragments in document order and stops at the first finite leading above zero.
// Returns 1 with the value written to leading, or 0 with leading left as the caller set it.
[[nodiscard]] int first_positive_leading_fragment(const QTextDocument& document, double& leading) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            const QVariant value = fragment.charFormat().property(kTextLeadingProperty);
            // ok stays false when the fragment has no leading property, so a missing value and one
            // that is not a number are both passed over.
            bool ok = false;
            const double v = value.isValid() ? value.toDouble(&ok) : 0.0;
            if (ok && std::isfinite(v) && v > 0) {
                leading = v;
                return 1;
            }
        }
    }
    return 0;
}

// Shape and format must match as well as the bytes: a 2x8 and a 4x4 buffer can hold the same bytes
// and still be different pictures.
[[nodiscard]] bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           a.const_bytes() == b.const_bytes();
}

// The commit uses this to tell whether an edit did anything. A layer field that
// apply_edited_text_layer_update starts to change must be compared here too, or an edit touching
// only that field would be dropped as no change.
[[nodiscard]] bool same_layer_content(const Layer& a, const Layer& b) {
    return a.name() == b.name() && a.bounds() == b.bounds() && a.visible() == b.visible() &&
           a.metadata() == b.metadata() && same_pixels(a.pixels(), b.pixels());
}

}  // namespace

// A null editor counts as unchanged. The commit reads the same property to decide whether imported
// pixels may stay as they are.
bool MainWindow::text_editor_has_changes(const QTextEdit* editor) {
    return editor != nullptr && text_editor_bool(*editor, "velmor.textEditorChanged");
}

// Finds the layer through the id stored on the editor, so it does nothing for an editor that
// carries no id or whose layer has gone. It changes the layer directly, without an undo step, and
// repaints only when the visibility really differs.
void MainWindow::restore_text_editor_source_layer(QTextEdit* editor, bool visible) {
    if (editor == nullptr || active_canvas_ == nullptr || !has_active_document()) {
        return;
    }
    const std::optional<std::uint64_t> id = id_property(*editor, "velmor.editingLayerId");
    Layer* layer = id ? document().find_layer(*id) : nullptr;
    if (layer == nullptr || layer->visible() == visible) {
        return;
    }
    layer->set_visible(visible);
    active_canvas_->document_changed_effect_bounds(qrect_of(layer_render_bounds(*layer)));
}

// The replacement is tried inside the condition itself. A missing id or a failed replacement falls
// through to refreshing the whole list.
void MainWindow::refresh_text_session_layer_row(std::optional<std::uint64_t> layer_id) {
    // The row's name, eye and thumbnail may all have changed; the row alone
    // is built again when the list around it still fits.
    if (!layer_id.has_value() || !replace_layer_row_in_place(*layer_id)) {
        refresh_layer_list(false);
    }
}

// Returns true without asking when both lists are empty. Otherwise true means Continue was
// clicked; Cancel or closing the box gives false, which the caller turns into a refused opening.
bool MainWindow::confirm_psd_raster_preview_font_substitution(QWidget* parent, const QStringList& missing,
                                                              const QStringList& without_glyphs,
                                                              const QStringList& replacement_lines) {
    if (missing.isEmpty() && without_glyphs.isEmpty()) {
        return true;
    }
    const QString missing_list = missing.join(QStringLiteral(", "));
    const QString glyph_list = without_glyphs.join(QStringLiteral(", "));
    QString text;
    // The order of the branches matters. Once the case with both lists filled is taken, an empty
    // missing list means only the glyph list has entries, and the last two branches can rely on
    // missing being filled. One missing font and no glyph trouble ends in the fourth branch.
    if (!missing.isEmpty() && !without_glyphs.isEmpty()) {
        // Both lists go into a single arg() call, which fills the two places in one pass. With
        // chained calls, a font name containing a place marker would itself be filled in.
        text = tr_window("Velmor can't locate these fonts: %1. These fonts have no glyphs for their text: %2. "
                         "Editing this PSD raster preview will substitute other fonts. Continue?")
                   .arg(missing_list, glyph_list);
    } else if (missing.isEmpty() && without_glyphs.size() == 1) {
        text = tr_window("The font \"%1\" has no glyphs for this text. Editing this PSD raster preview will "
                         "substitute another font. Continue?")
                   .arg(glyph_list);
    } else if (missing.isEmpty()) {
        text = tr_window("These fonts have no glyphs for their text: %1. Editing this PSD raster preview will "
                         "substitute other fonts. Continue?")
                   .arg(glyph_list);
    } else if (missing.size() == 1) {
        text = tr_window("Velmor can't locate the font \"%1\". Editing this PSD raster preview will substitute "
                         "another font. Continue?")
                   .arg(missing_list);
    } else {
        text = tr_window("Velmor can't locate these fonts: %1. Editing this PSD raster preview will substitute "
                         "other fonts. Continue?")
                   .arg(missing_list);
    }
    // The box starts with no standard buttons, so the two added below are its only answers and the
    // click can be compared with the Continue button.
    QMessageBox box(QMessageBox::Warning, tr_window("Missing Font"), text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("missingPsdTextFontMessageBox"));
    if (!replacement_lines.isEmpty()) {
        box.setInformativeText(replacement_lines.join(QLatin1Char('\n')));
    }
    QPushButton* go_on = box.addButton(tr_window("Continue"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(go_on);
    exec_dialog(box);
    return box.clickedButton() == go_on;
}

// Stores on the editor what later steps need as dynamic properties; the commit reads several of
// them back. An optional value that is absent writes no property at all, so on a new editor absent
// stays distinct from zero.
void MainWindow::write_opened_text_editor_properties(QTextEdit& editor, const TextLayerEditorOpening& opening,
                                                     std::uint64_t editing_id, bool interactive) {
    editor.setProperty("velmor.forceBakedPreview", opening.force_baked_preview);
    editor.setProperty("velmor.extendedBoxPreview", opening.extended_box_preview);
    editor.setProperty("velmor.lineAwareBoxPreview", opening.line_aware_box_preview);
    editor.setProperty("velmor.usesPsdTextFrame", opening.uses_psd_text_frame);
    // The rectangle is passed on only for the line-aware preview, even if the opening holds one
    // for another kind of text.
    if (opening.line_aware_box_preview && opening.render_local_rect) {
        editor.setProperty("velmor.textRenderLocalRect", *opening.render_local_rect);
    }
    if (opening.source_visible_anchor) {
        editor.setProperty("velmor.sourceVisibleAnchor", *opening.source_visible_anchor);
    }
    if (opening.source_visible_size) {
        editor.setProperty("velmor.sourceVisibleSize", *opening.source_visible_size);
    }
    if (opening.source_line_start_fraction) {
        editor.setProperty("velmor.sourceLineStartFraction", *opening.source_line_start_fraction);
    }
    if (opening.source_document_baseline) {
        editor.setProperty("velmor.sourceDocumentBaseline", *opening.source_document_baseline);
    }
    // Stored as qulonglong because id_property reads it back with toULongLong, and std::uint64_t
    // is a different type on some platforms.
    editor.setProperty("velmor.editingLayerId", QVariant::fromValue<qulonglong>(editing_id));
    editor.setProperty("velmor.editingLayerWasVisible", opening.visible);
    // A visible layer of our own rendering is shown by the live preview from
    // the start. Imported pixels stand in for their text until the first
    // change, so that an untouched commit leaves the file's layer as it was.
    const bool shown = interactive && opening.visible;
    // For a visible layer in an interactive edit, a status of "velmor_raster" gives shown true and
    // stand_in false, while "psd_raster_preview" gives true for both. A hidden layer gives false
    // for both. The commit leaves the layer alone when stand_in was set and nothing was changed.
    const bool stand_in = shown && opening.raster_status != QStringLiteral("velmor_raster");
    editor.setProperty("velmor.sourceRasterPreview", stand_in);
    editor.setProperty("velmor.textPreviewEnabled", shown);
    editor.setProperty("velmor.previewPaintsText", shown);
    const Layer* layer = has_active_document() ? document().find_layer(editing_id) : nullptr;
    // The cost is judged over the whole document rectangle. A hidden or vanished layer
    // short-circuits to false before the style is examined.
    editor.setProperty(
        "velmor.expensiveTextStylePreview",
        opening.visible && layer != nullptr &&
            layer_style_preview_is_expensive(*layer, Rect{0, 0, document().width(), document().height()}));
}

// Returns the exact press position only when it lies within one pixel, on each axis, of the centre
// of the given pixel. For point (10, 20) the centre is (10.5, 20.5): a press at (10.2, 20.9) is
// used, while one at (40, 20) belongs elsewhere and the whole-number point is returned.
QPointF MainWindow::text_open_precise_point(QPoint point) const {
    CanvasWidget* canvas = active_canvas_;
    QPointF precise(point);
    if (canvas == nullptr) {
        return precise;
    }
    if (const std::optional<QPointF>& press = canvas->text_press_position()) {
        if (std::abs(press->x() - (point.x() + 0.5)) <= 1 && std::abs(press->y() - (point.y() + 0.5)) <= 1) {
            precise = *press;
        }
    }
    return precise;
}

// Only the active layer is considered. new_text tells the caller there is no text here to open,
// refused means the user has been told why not, and opened is the one result for which opening and
// editing_id are written.
MainWindow::TextLayerOpening MainWindow::open_text_layer_for_editing(QPoint point,
                                                                     std::optional<std::uint64_t> layer_id,
                                                                     const TextToolSettings& defaults,
                                                                     TextLayerEditorOpening& opening,
                                                                     std::uint64_t& editing_id) {
    if (!has_active_document() || !document().active_layer_id()) {
        return TextLayerOpening::new_text;
    }
    Document& doc = document();
    const std::uint64_t active_id = *doc.active_layer_id();
    const Layer* layer = doc.find_layer(active_id);
    if (layer == nullptr || !layer_is_text(*layer)) {
        return TextLayerOpening::new_text;
    }
    // A caller that names the active layer skips the hit test. With no id, or with the id of
    // another layer, the point has to hit the active text layer.
    if ((!layer_id || *layer_id != active_id) &&
        (active_canvas_ == nullptr || !active_canvas_->type_tool_hits_text_layer(*layer, point))) {
        return TextLayerOpening::new_text;
    }
    // This check and the lock check follow the hit test, so a click away from a protected or
    // locked layer still starts new text instead of showing an error.
    if (layer->metadata().contains("velmor.text.geometry_protected")) {
        show_status_error(tr_window("This text boundary is preserved but cannot be edited."));
        return TextLayerOpening::refused;
    }
    if (layer_id_locks_image_pixels(active_id)) {
        show_status_error(tr_window("Layer pixels are locked."));
        return TextLayerOpening::refused;
    }
    const QPointF precise = text_open_precise_point(point);
    QPointF click = precise;
    if (active_canvas_ != nullptr && active_canvas_->view_axis_aligned()) {
        const QPointF exact = active_canvas_->widget_position_f(QPointF(0, 0));
        const QPoint rounded = active_canvas_->widget_position_for_document_point(QPoint(0, 0));
        // Makes up for rounding the document origin to whole widget pixels. With the exact origin
        // at 100.4, the rounded one at 100 and a zoom of 2, the click moves by 0.2 document
        // pixels. The lower limit on zoom keeps the division from hitting zero.
        click += (exact - QPointF(rounded)) / std::max(active_canvas_->zoom(), 0.0001);
    }
    // Read into a local first, so a canceled font question leaves the caller's opening untouched.
    TextLayerEditorOpening read = read_text_layer_for_editing(*layer, defaults, click);

    // A batch resolving missing fonts has its answers already.
    if (read.raster_status == QStringLiteral("psd_raster_preview") && isVisible() && !pending_font_replacements_) {
        QStringList without_glyphs;
        const QStringList missing = missing_text_families_for_psd_raster_preview(
            read.keeps_family ? QString() : read.settings.family, read.runs, read.settings.text, &without_glyphs);
        QStringList lines;
        // The cast gives both pointers one type, which the braced list needs. A line is added only
        // when the substitute's name differs by more than letter case, so a font that maps to
        // itself is not announced as replaced.
        for (const QStringList* list : {&missing, static_cast<const QStringList*>(&without_glyphs)}) {
            for (const QString& family : *list) {
                const QString replacement = substituted_text_family(family, read.settings.text);
                if (replacement.compare(family, Qt::CaseInsensitive) != 0) {
                    lines << tr_window("%1 will be replaced with %2.").arg(family, replacement);
                }
            }
        }
        if (!confirm_psd_raster_preview_font_substitution(this, missing, without_glyphs, lines)) {
            statusBar()->showMessage(tr_window("Canceled text edit"));
            return TextLayerOpening::refused;
        }
    }
    // An empty result means either that no batch is running or that it has no answer for this
    // family. Both cases fall back to the ordinary substitute below.
    const QString chosen = pending_font_replacements_
                               ? pending_font_replacements_->value(text_font_replacement_key(read.settings.family))
                               : QString();
    read.settings.family =
        chosen.isEmpty() ? substituted_text_family(read.settings.family, read.settings.text) : chosen;
    // The window's anti-alias setting follows the opened layer.
    text_anti_alias_mode_ = read.settings.anti_alias;
    opening = std::move(read);
    editing_id = active_id;
    return TextLayerOpening::opened;
}

// Fills the document from the first source that is not blank: runs, then HTML, then plain text.
// Returns the format that newly typed text will take.
QTextCharFormat MainWindow::fill_opened_text_editor(QTextEdit& editor, const TextLayerEditorOpening& opening,
                                                    const QFont& font, const QColor& color, double zoom) {
    const TextToolSettings& settings = opening.settings;
    QTextDocument& document = *editor.document();
    QFont unscaled = font;
    // This copy keeps the layer's own size, since the run and HTML paths take the zoom as a
    // separate step. The minimum of 1 matters because Qt rejects a pixel size of zero or less.
    unscaled.setPixelSize(std::max(1, settings.size));
    QString plain = settings.text;
    // Empty text gets a placeholder word, except in an area or on a path, where it stays empty.
    if (plain.isEmpty() && !settings.area && !settings.path) {
        plain = tr_window("Type");
    }
    QTextCharFormat typing = text_editor_typing_format(font, color);
    if (!opening.runs.trimmed().isEmpty()) {
        editor.setPlainText(plain);
        apply_velmor_text_runs_to_document(document, opening.runs, unscaled, color, zoom, settings.anti_alias);
        // Typed text takes the first positive leading found in the runs, so new characters keep
        // the line spacing of the text around them.
        double leading = 0;
        if (first_positive_leading_fragment(document, leading) != 0) {
            typing.setProperty(kTextLeadingProperty, leading);
        }
    } else if (!settings.html.trimmed().isEmpty()) {
        // The HTML is parsed in a scratch document at the layer's own size, scaled there, and only
        // then given to the editor. The default font must be set before setHtml so that text
        // naming no font starts from the layer's.
        QTextDocument scratch;
        scratch.setDocumentMargin(0);
        scratch.setDefaultFont(unscaled);
        scratch.setHtml(settings.html);
        scale_document_font_sizes(scratch, zoom);
        editor.setHtml(scratch.toHtml());
    } else {
        editor.setPlainText(plain);
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        all.mergeCharFormat(typing);
    }
    // Paragraph formats and smoothing come after the text, because setPlainText and setHtml
    // replace the content and would discard them. The typing format is set last for the same
    // reason.
    apply_paragraph_runs_to_document(document, opening.paragraph_runs, zoom);
    apply_text_smoothing_to_document(document, settings.anti_alias);
    editor.setCurrentCharFormat(typing);
    return typing;
}

// Needs an editor that is already filled and has its properties written, since it renders that
// content to find the place. Area and path text use the layer's stored transform; other text takes
// a warp override, then the visible anchor, then the layer's local bounds. It may also set the
// local click that place_opened_text_caret prefers.
void MainWindow::place_opened_text_editor(QTextEdit& editor, std::uint64_t editing_id,
                                          TextLayerEditorOpening& opening, QPointF precise) {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !has_active_document()) {
        return;
    }
    const Layer* layer = document().find_layer(editing_id);
    if (layer == nullptr) {
        return;
    }
    const double zoom = canvas->zoom();
    const QColor fallback = canvas->primary_color();
    const TextToolSettings& settings = opening.settings;
    if (!opening.warped && opening.line_aware_box_preview && settings.photoshop_layout &&
        !editor.toPlainText().trimmed().isEmpty() && text_editor_flow_is_box(editor)) {
        const TextEditorRenderInputs inputs = text_editor_render_inputs(editor, zoom, fallback, true);
        const double scale = text_editor_bool(editor, "velmor.usesPsdTextFrame")
                                 ? text_editor_size_display_scale(editor)
                                 : 1.0;
        std::optional<double> m = calibrated_box_text_metric_scale(
            *layer, inputs.settings, inputs.color, inputs.settings.box_width, inputs.runs, inputs.paragraph_runs,
            text_editor_render_local_rect(editor), scale);
        if (m) {
            // Keeps an odd measurement from distorting the text. A result of 2.3 becomes 1.5, one
            // that is not finite becomes 1, and anything within 0.001 of 1, such as 1.0004, clears
            // the property instead of storing it.
            const double value = std::clamp(std::isfinite(*m) ? *m : 1.0, 0.5, 1.5);
            if (std::abs(value - 1) < 0.001) {
                clear_text_editor_property(editor, "velmor.textMetricScale");
            } else {
                editor.setProperty("velmor.textMetricScale", value);
            }
        }
    }
    // A transform that flattens the text, such as a zero scale, has no inverse. The result is then
    // nullopt and the local click is left as it was.
    const auto inverse_of = [](const LayerAffineTransform& m) -> std::optional<QTransform> {
        const QTransform t(m[0], m[1], m[2], m[3], m[4], m[5]);
        return t.isInvertible() ? std::optional<QTransform>(t.inverted()) : std::nullopt;
    };
    if (settings.area || settings.path) {
        const LayerAffineTransform m = text_area_transform(*layer);
        set_text_editor_transform_override(editor, m);
        // Takes the click from document space into the text's own space. With a pure shift of
        // (100, 50), a click at (110, 55) becomes (10, 5).
        if (const std::optional<QTransform> inverse = inverse_of(m)) {
            opening.text_local_click = inverse->map(precise);
        }
        // Leaves before the anchor is set at the end, so the opening keeps the anchor it was read
        // with.
        return;
    }
    if (opening.warp_override) {
        set_text_editor_transform_override(editor, *opening.warp_override);
    } else if (opening.source_visible_anchor) {
        if (settings.box) {
            if (const std::optional<RenderedTextPixels> framed =
                    render_text_editor_pixels_for_source_anchor(editor, zoom, fallback, true)) {
                capture_text_editor_source_ink_offset(editor, *framed);
            }
        }
        if (const std::optional<RenderedTextPixels> rendered =
                render_text_editor_pixels_for_source_anchor(editor, zoom, fallback, false)) {
            // Both calls take the same render, so the ink offset and the transform describe the
            // same pixels.
            capture_text_editor_source_ink_offset(editor, *rendered);
            update_text_editor_transform_from_source_anchor(editor, *rendered);
        }
    } else if (const std::optional<RenderedTextPixels> rendered =
                   render_text_editor_pixels_for_source_anchor(editor, zoom, fallback, false)) {
        if (update_text_editor_transform_from_psd_local_bounds(editor, *layer, *rendered, settings.box)) {
            // The transform just worked out is read back from the editor, so the click is mapped
            // through the placement the editor will really use.
            if (const std::optional<LayerAffineTransform> m = text_editor_transform_override(editor)) {
                if (const std::optional<QTransform> inverse = inverse_of(*m)) {
                    opening.text_local_click = inverse->map(precise);
                }
            }
        }
    }
    // Read after the branches above, so it reflects the position they left in the editor.
    opening.anchor = QPoint(text_editor_document_x(editor), text_editor_document_y(editor));
}

void MainWindow::place_opened_text_caret(QTextEdit& editor, const TextLayerEditorOpening& opening, QPointF precise) {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr) {
        return;
    }
    QPointF viewport_point;
    // The local click is in unzoomed text units and the viewport is zoomed: (10, 5) at a zoom of 2
    // is (20, 10). This path is needed for transformed text, where subtracting the viewport's
    // corner would not undo a rotation or scale.
    if (opening.text_local_click) {
        viewport_point = *opening.text_local_click * canvas->zoom();
    } else {
        // Without a local click, both positions are taken in canvas coordinates and subtracted. A
        // click at (310.5, 200) with the viewport's corner at (300, 180) gives (10.5, 20).
        const QPoint viewport_origin = editor.viewport()->mapTo(canvas, QPoint(0, 0));
        viewport_point = canvas->widget_position_f(precise) - QPointF(viewport_origin);
    }
    const int position = text_editor_position_at_viewport_point(editor, viewport_point);
    QTextCursor cursor = editor.textCursor();
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less: "Type" counts 5 and allows 0 to 4, and an empty document allows only 0.
    cursor.setPosition(std::clamp(position, 0, std::max(0, editor.document()->characterCount() - 1)));
    editor.setTextCursor(cursor);
}

// Closes the editor first, then works out the new pixels and writes the layer last, so each early
// exit before that can leave the old content in place. The editor is still read after
// tear_down_text_editor, so teardown must not destroy the object before this method returns.
void MainWindow::commit_edited_text_layer(QTextEdit& editor, std::uint64_t layer_id, QPoint point) {
    CanvasWidget* canvas = active_canvas_;
    Document& doc = document();
    const bool untouched_preview =
        text_editor_bool(editor, "velmor.sourceRasterPreview") && !text_editor_bool(editor, "velmor.textEditorChanged");
    const bool was_visible = text_editor_bool(editor, "velmor.editingLayerWasVisible", true);
    const QString text = text_document_plain_text(*editor.document());
    // Holds the area the old pixels covered, taken before anything changes. Without it, text that
    // shrinks or moves would leave its former place unpainted.
    QRect dirty;
    if (const Layer* layer = doc.find_layer(layer_id)) {
        dirty = qrect_of(layer_render_bounds(*layer));
    }
    restore_text_editor_source_layer(&editor, was_visible);
    tear_down_text_editor(&editor);

    // Shared by the exits that keep the layer's content. It restores visibility, repaints and
    // refreshes the panels, and adds no undo step. The layer is looked up by id each time instead
    // of holding a pointer.
    const auto finish_without_commit = [this, canvas, layer_id, was_visible] {
        Layer* layer = document().find_layer(layer_id);
        if (layer == nullptr) {
            return;
        }
        layer->set_visible(was_visible);
        canvas->document_changed_effect_bounds(qrect_of(layer_render_bounds(*layer)));
        refresh_text_session_layer_row(layer_id);
        refresh_layer_controls();
    };
    if (untouched_preview) {
        finish_without_commit();
        return;
    }
    const bool locked = layer_id_locks_image_pixels(layer_id);
    // Text of spaces alone counts as empty here. The layer is kept, but its text and pixels are
    // cleared; a locked layer is left as it was.
    if (text.trimmed().isEmpty()) {
        finish_without_commit();
        if (locked) {
            return;
        }
        // The snapshot has to precede the metadata writes below, or undo would bring back the
        // emptied layer. A commit that joins a batch leaves the undo step to the batch.
        if (!text_commit_joins_batch_undo_) {
            push_undo_snapshot(tr_window("Type"));
        }
        if (Layer* layer = doc.find_layer(layer_id)) {
            auto& metadata = layer->metadata();
            metadata["velmor.text"] = text.toStdString();
            const std::optional<VectorPath> area = text_editor_area(editor);
            const std::optional<TextPathFrame> path = text_editor_path(editor);
            // Area and path entries are erased when the editor has none, so an old outline cannot
            // outlive the edit. The path and its range are written and erased together.
            if (area) {
                metadata["velmor.text.area"] = serialize_vector_path(*area);
            } else {
                metadata.erase("velmor.text.area");
            }
            if (path) {
                metadata["velmor.text.path"] = serialize_vector_path(path->path);
                metadata["velmor.text.path_range"] = serialize_text_path_range(path->range);
            } else {
                metadata.erase("velmor.text.path");
                metadata.erase("velmor.text.path_range");
            }
            // The saved formats are blanked along with the text, since they describe characters
            // that no longer exist.
            for (const char* key : {"velmor.text.html", "velmor.text.runs", "velmor.text.paragraph_runs"}) {
                metadata[key] = std::string();
            }
            metadata["velmor.text.raster_status"] = "velmor_raster";
            clear_layer_psd_text_source(*layer);
            const PixelFormat format = area || path ? PixelFormat{ColorMode::rgb, doc.format().depth, 4} : PixelFormat::rgba8();
            const Rect old = layer->bounds();
            layer->set_pixels(PixelBuffer(1, 1, format));
            // The bounds shrink with the one-pixel buffer but keep the old corner: (40, 60, 200,
            // 30) becomes (40, 60, 1, 1).
            layer->set_bounds(Rect{old.x, old.y, 1, 1});
        }
        canvas->document_changed_effect_bounds(dirty);
        refresh_text_session_layer_row(layer_id);
        refresh_layer_controls();
        return;
    }

    const TextEditorRenderInputs inputs = text_editor_render_inputs(editor, canvas->zoom(), canvas->primary_color(), true);
    const TextToolSettings& settings = inputs.settings;
    const bool psd_frame = text_editor_bool(editor, "velmor.usesPsdTextFrame");
    const double display_scale =
        settings.photoshop_layout && psd_frame ? text_editor_size_display_scale(editor) : 1.0;
    RenderedTextPixels rendered = render_text_pixels_with_local_rect(
        settings, inputs.color, settings.box_width, inputs.paragraph_runs, inputs.runs, inputs.render_local_rect,
        inputs.metric_scale, QTransform(), display_scale);
    // Text that renders to nothing leaves the layer as it was, since a layer cannot take over an
    // empty buffer.
    if (rendered.pixels.width() <= 0 || rendered.pixels.height() <= 0) {
        finish_without_commit();
        return;
    }
    const Layer* source = doc.find_layer(layer_id);
    // Unwarped point text is placed again from the new render, because its size changes with the
    // typing. The local bounds are tried first and the source anchor only if they fail; the point
    // is then read again, as either may have moved it.
    if (!settings.box && !psd_frame && source != nullptr && !layer_has_active_text_warp(*source)) {
        if (!update_text_editor_transform_from_psd_local_bounds(editor, *source, rendered, false)) {
            update_text_editor_transform_from_source_anchor(editor, rendered);
        }
        point = QPoint(text_editor_document_x(editor), text_editor_document_y(editor));
    }
    Rect origin = rendered_text_bounds_for_editor(editor, point, rendered);
    // Kept from the upright render, because rendered may be replaced below by a rotated one. A
    // line of 200x30 turned by 90 degrees has pixels of about 30x200, yet its text height is still
    // 30.
    const int rendered_height = rendered.pixels.height();
    std::optional<LayerAffineTransform> affine = text_editor_transform_override(editor);
    if (!affine && source != nullptr) {
        affine = canonical_text_affine_transform_for_layer(*source);
    }
    // Rotated, scaled or sheared text is drawn through its transform so the
    // layer keeps the look its placement gives it.
    std::optional<TextWarp> warp_update;
    if (!psd_frame && affine && (source == nullptr || !layer_has_active_text_warp(*source))) {
        const LayerAffineTransform& m = *affine;
        const QTransform placement(m[0], m[1], m[2], m[3], m[4], m[5]);
        // A pure shift needs no second render: the pixels already made are right and only their
        // origin matters.
        if (qtransform_has_non_translation_linear_part(placement)) {
            RenderedTextPixels crisp = render_text_pixels_with_local_rect(
                settings, inputs.color, settings.box_width, inputs.paragraph_runs, inputs.runs,
                inputs.render_local_rect, inputs.metric_scale, placement, display_scale);
            if (crisp.pixels.width() > 0 && crisp.pixels.height() > 0) {
                // Rounds down so that negative positions work too: -3.4 becomes -4, where a plain
                // cast would give -3 and shift the text.
                origin = Rect{static_cast<int>(std::floor(crisp.local_rect.x())),
                              static_cast<int>(std::floor(crisp.local_rect.y())), crisp.pixels.width(),
                              crisp.pixels.height()};
                // The metrics stay those of the upright text, since the transformed render
                // describes the placed pixels and not the line layout.
                crisp.metrics = rendered.metrics;
                rendered = std::move(crisp);
            }
        }
    }
    // Warped text is committed bent again through its placement, the warp
    // box measured anew from the edited text.
    if (source != nullptr && !psd_frame) {
        if (const std::optional<TextWarp> warp = text_warp_from_layer(*source);
            warp && !text_warp_is_identity(*warp)) {
            const std::optional<QTransform> stored = velmor_text_transform_for_layer(*source);
            // A layer with no stored transform is placed by the corner of its present bounds.
            const QTransform placement =
                stored ? *stored : QTransform::fromTranslate(source->bounds().x, source->bounds().y);
            TextWarp fresh = *warp;
            fresh.left = fresh.top = fresh.right = fresh.bottom = 0.0;
            TextWarp finished = fresh;
            const LayerTextRenderInputs warped_inputs{settings, inputs.color, settings.box_width,
                                                      inputs.paragraph_runs, inputs.runs};
            if (std::optional<PlacedTextPixels> warped =
                    render_warped_text_pixels_for_layer(warped_inputs, fresh, placement, &finished)) {
                origin = warped->bounds;
                rendered.pixels = std::move(warped->pixels);
                // The transform saved with the layer must be the one these pixels were bent
                // through. It is replaced only when the warped render succeeds, together with
                // warp_update, so pixels, transform and warp stay in step.
                affine = LayerAffineTransform{placement.m11(), placement.m12(), placement.m21(),
                                              placement.m22(), placement.dx(),  placement.dy()};
                warp_update = finished;
            }
        }
    }
    // The layer keeps its text when a render was stopped halfway.
    if (text_work_stopped()) {
        finish_without_commit();
        return;
    }
    // Opening already refuses a locked layer, so this covers a lock set while the editor was open.
    if (locked) {
        finish_without_commit();
        show_status_error(tr_window("Layer pixels are locked."));
        return;
    }
    PixelBuffer pixels = std::move(rendered.pixels);
    if (settings.area || settings.path) {
        pixels = convert_pixel_buffer_depth(pixels, doc.format().depth, SampleKind::color);
    }
    int width = settings.box_width;
    int height = settings.box ? settings.box_height : rendered_height;
    // Brings the sizes back from display scale to the layer's own: a box width of 300 at a scale
    // of 1.5 is stored as 200. For text without a box the height comes from the render and is not
    // divided.
    if (std::abs(display_scale - 1) > 1e-4) {
        width = std::max(1, static_cast<int>(std::lround(width / display_scale)));
        if (settings.box) {
            height = std::max(1, static_cast<int>(std::lround(height / display_scale)));
        }
    }
    EditedTextLayerUpdate update;
    update.pixels = std::move(pixels);
    update.auto_name = text_layer_auto_name(settings.text);
    // Width and height come from the final buffer, not from origin, so the layer's bounds always
    // match its pixels.
    update.origin = Rect{origin.x, origin.y, update.pixels.width(), update.pixels.height()};
    update.was_visible = was_visible;
    update.settings = settings;
    update.color = inputs.color;
    update.runs = inputs.runs;
    update.paragraph_runs = inputs.paragraph_runs;
    update.width = width;
    update.height = height;
    update.metrics = rendered.metrics;
    update.line_aware_box_preview = text_editor_bool(editor, "velmor.lineAwareBoxPreview");
    update.point = point;
    update.affine = affine;
    if (warp_update) {
        update.warp = warp_update;
        update.warp_transform = affine;
    }

    Layer* layer = doc.find_layer(layer_id);
    if (layer == nullptr) {
        return;
    }
    layer->set_visible(was_visible);
    if (!text_commit_joins_batch_undo_) {
        // The update is tried on a copy first. If the result equals the layer, no undo step is
        // added and the user's history stays free of empty "Type" entries. A batch skips this
        // trial and applies the update directly.
        Layer copy = *layer;
        apply_edited_text_layer_update(copy, update);
        if (same_layer_content(copy, *layer)) {
            canvas->document_changed_effect_bounds(dirty.united(qrect_of(layer_render_bounds(*layer))));
            refresh_text_session_layer_row(layer_id);
            refresh_layer_controls();
            return;
        }
        push_undo_snapshot(tr_window("Type"));
        // The earlier pointer is not reused, so nothing here depends on the snapshot leaving the
        // layer at the same address.
        layer = doc.find_layer(layer_id);
        if (layer == nullptr) {
            return;
        }
    }
    apply_edited_text_layer_update(*layer, update);
    refresh_text_session_layer_row(layer_id);
    refresh_layer_controls();
    // The new bounds are read after the update and joined with the old ones. Text that covered 0
    // to 50 and now covers 30 to 90 repaints 0 to 90.
    canvas->document_changed_effect_bounds(dirty.united(qrect_of(layer_render_bounds(*layer))));
    statusBar()->showMessage(tr_window("Created text layer"));
}

}  // namespace velmor::ui
