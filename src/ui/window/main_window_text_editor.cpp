// The main window's side of an inline text edit: the objects of one edit
// are shown, hidden and removed here, every change of the text runs
// through the change marking and the relayout that keep the editor widget
// at the canvas zoom, its box and its document position, and the live
// preview shows the text as it will be committed.

#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/inline_text_edit.h"
#include "ui/canvas/text/transformed_text_edit_overlay.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/themed_style.h"
#include "ui/text/inline_text_commit.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/inline_text_preview.h"
#include "ui/text/inline_text_source_anchor.h"
#include "ui/text/text_document_formatting.h"
#include "ui/text/text_glyph_runs.h"
#include "ui/text/text_layer_editor_frames.h"
#include "ui/text/text_pixel_render.h"
#include "ui/text/text_preview_worker.h"
#include "ui/text/text_work_stop.h"
#include "ui/window/text_editor_overlay_routing.h"

namespace velmor::ui {

namespace {

// The unique source string: the tooltip text and the later comparison with a visible tooltip both
// derive from it through overflow_message.
constexpr char kOverflowMessage[] = "Some text does not fit. Drag to enlarge the box.";

// Translates at the call, so the result follows the translators installed at that moment. The
// context string has to match the one the catalogue uses, or the untranslated text comes back.
[[nodiscard]] QString overflow_message() {
    return QCoreApplication::translate("velmor::ui::MainWindow", kOverflowMessage);
}

[[nodiscard]] QRect qrect_of(const Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// Reads a layer id kept as a dynamic property. A property that is unset or does not convert to a
// number gives nullopt, while a stored 0 is still returned as an id; callers must test the
// optional, not the number.
[[nodiscard]] std::optional<std::uint64_t> layer_id_property(const QObject& editor, const char* name) {
    const QVariant value = editor.property(name);
    bool ok = false;
    const qulonglong id = value.isValid() ? value.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}

// Once this flag is set, the methods here that change or lay out the edit return early, so a late
// timer or worker result does not touch a finished edit.
[[nodiscard]] bool editor_finished(const QObject& editor) {
    return text_editor_bool(editor, "velmor.textEditorFinished");
}

// Half away from zero, as whole pixels are rounded everywhere in the editor.
[[nodiscard]] int nearest(double value) { return static_cast<int>(std::lround(value)); }

[[nodiscard]] int ceil_int(double value) { return static_cast<int>(std::ceil(value)); }

// Looks at direct children alone, so a widget of the same name nested deeper is not found. Returns
// null when there is none, which callers have to check.
[[nodiscard]] QWidget* canvas_child(CanvasWidget& canvas, const char* name) {
    return canvas.findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// The editor's local-to-document map: the transform override, else the
// translation to its origin.
[[nodiscard]] LayerAffineTransform editor_local_to_document(const QObject& editor) {
    // An override replaces the origin completely: the document position properties are not added
    // to it.
    if (const std::optional<LayerAffineTransform> override_transform = text_editor_transform_override(editor)) {
        return *override_transform;
    }
    // The six numbers map x to m[0]*x + m[2]*y + m[4] and y to m[1]*x + m[3]*y + m[5]; this is the
    // identity with the origin as its translation.
    return {1.0, 0.0, 0.0, 1.0, static_cast<double>(text_editor_document_x(editor)),
            static_cast<double>(text_editor_document_y(editor))};
}

// Inverts the 2x2 part through its determinant and then carries the translation back through it.
// {2, 0, 0, 2, 10, 20} has determinant 4 and gives {0.5, 0, 0, 0.5, -5, -10}, which maps (10, 20)
// to (0, 0).
[[nodiscard]] std::optional<LayerAffineTransform> inverted(const LayerAffineTransform& m) {
    const double det = m[0] * m[3] - m[1] * m[2];
    // A map that collapses the plane to a line or a point has no inverse, and dividing by a
    // determinant close to zero would yield huge or infinite coordinates.
    if (!std::isfinite(det) || std::abs(det) < 1e-12) {
        return std::nullopt;
    }
    const double a = m[3] / det;
    const double b = -m[1] / det;
    const double c = -m[2] / det;
    const double d = m[0] / det;
    return LayerAffineTransform{a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])};
}

// Right, centred and justified paragraphs size point text to its content.
[[nodiscard]] bool document_has_non_left_paragraph(const QTextDocument& document) {
    // One such paragraph is enough, and empty paragraphs are tested as well.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (text_block_visual_alignment(block) != Qt::AlignLeft) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Hides the edited layer and returns the area that has to be repainted; telling the canvas is left
// to the caller. An invalid rectangle means nothing changed: no canvas, no document, no edited
// layer, or a layer that is already hidden. Calling it again is therefore harmless.
QRect MainWindow::hide_text_editor_source_layer(QTextEdit& editor) {
    const std::optional<std::uint64_t> id = layer_id_property(editor, "velmor.editingLayerId");
    if (active_canvas_ == nullptr || active_canvas_->document() == nullptr || !id) {
        return {};
    }
    Layer* layer = active_canvas_->document()->find_layer(*id);
    if (layer == nullptr || !layer->visible()) {
        return {};
    }
    layer->set_visible(false);
    return qrect_of(layer_render_bounds(*layer));
}

// Takes the preview layer out of the document, forgets its id and makes the recorded layer active
// again. Without a stored preview id it does nothing, so it can be called before each new state of
// the edit.
void MainWindow::remove_text_editor_preview(QTextEdit* editor) {
    if (editor == nullptr || active_canvas_ == nullptr || active_canvas_->document() == nullptr) {
        return;
    }
    const std::optional<std::uint64_t> id = layer_id_property(*editor, "velmor.textPreviewLayerId");
    if (!id) {
        return;
    }
    Document& document = *active_canvas_->document();
    const Layer* preview = document.find_layer(*id);
    // The bounds have to be read before remove_layer, which ends the life of the layer the pointer
    // refers to.
    const QRect bounds = preview != nullptr ? qrect_of(layer_render_bounds(*preview)) : QRect();
    const bool removed = document.remove_layer(*id);
    // Cleared even if the layer was already gone, so that a dead id is not looked up again.
    clear_text_editor_property(*editor, "velmor.textPreviewLayerId");
    const std::optional<std::uint64_t> restore = layer_id_property(*editor, "velmor.restoreActiveLayerId");
    // The recorded layer may have been deleted during the edit; then the active layer is left as
    // the document has it.
    if (restore && document.find_layer(*restore) != nullptr) {
        document.set_active_layer(*restore);
    }
    if (removed) {
        active_canvas_->document_changed_effect_bounds(bounds);
    }
}

void MainWindow::remove_text_editor_transform_overlay(QTextEdit* editor) {
    if (editor != nullptr) {
        const bool was_active = text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive");
        editor->setProperty("velmor.transformedPreviewOverlayActive", false);
        // The viewport repaints just when the flag really changes, because the editor may now have
        // to paint what the overlay showed before.
        if (was_active && editor->viewport() != nullptr) {
            editor->viewport()->update();
        }
    }
    if (active_canvas_ == nullptr) {
        return;
    }
    // An editor removes only its own overlay; the null editor any.
    TransformedTextEditOverlay* overlay = transformed_text_edit_overlay_for_canvas(active_canvas_);
    if (overlay != nullptr && (editor == nullptr || overlay->tracked_editor() == editor)) {
        // deleteLater acts once control is back in the event loop, so the overlay is hidden first
        // to vanish at once. The deferred deletion also allows this call to come from the
        // overlay's own event handler.
        overlay->hide();
        overlay->deleteLater();
    }
}

void MainWindow::remove_text_editor_handles() {
    if (active_canvas_ == nullptr) {
        return;
    }
    // findChildren returns a list of its own, so the children can be changed while it is walked.
    for (QWidget* child : active_canvas_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!text_editor_bool(*child, "velmor.textResizeHandle") && !text_editor_bool(*child, "velmor.textRotateZone")) {
            continue;
        }
        // Until the deferred deletion runs, the handle is still a child of the canvas. Without its
        // name, canvas_child cannot find it in place of a new handle, and without its two flags a
        // second call here passes over it.
        child->setObjectName(QString());
        child->setProperty("velmor.textResizeHandle", false);
        child->setProperty("velmor.textRotateZone", false);
        child->hide();
        child->deleteLater();
    }
}

namespace {

// What attaching a path and attaching an area share: false when the
// editor's map cannot be inverted, and then nothing is changed.
template <typename Attach>
bool attach_text_editor_contour(QTextEdit& editor, const VectorPath* geometry, Attach attach) {
    // Detaching leaves the box size, the flow and the layout mode as the contour set them.
    if (geometry == nullptr) {
        attach(nullptr);
        return true;
    }
    // Computed before the first property is written, which is what keeps a failed attach free of
    // half-made changes.
    const std::optional<LayerAffineTransform> inverse = inverted(editor_local_to_document(editor));
    if (!inverse) {
        return false;
    }
    // The caller's geometry is in document coordinates and the editor keeps its contour in local
    // ones. The copy is transformed, so the caller's path stays as it was.
    VectorPath local = *geometry;
    transform_vector_path(local, *inverse);
    attach(&local);
    if (const std::optional<VectorPathBounds> bounds = local.bounds()) {
        // The box takes the size of the contour, rounded up and at least 16: x from 10.2 to 110.5
        // gives 101, and a contour 8 wide gives 16. A path without bounds keeps the previous size.
        editor.setProperty("velmor.documentTextWidth", std::max(16, ceil_int(bounds->max_x - bounds->min_x)));
        editor.setProperty("velmor.documentTextHeight", std::max(16, ceil_int(bounds->max_y - bounds->min_y)));
    }
    editor.setProperty("velmor.documentTextFlow", QStringLiteral("box"));
    editor.setProperty("velmor.textLayoutMode", QStringLiteral("photoshop"));
    return true;
}

}  // namespace

// Puts the text on a path given in document coordinates, or takes it off with nullopt. When the
// editor's map cannot be inverted, the method returns before the text is marked as changed.
void MainWindow::set_text_editor_path(QTextEdit& editor, const std::optional<TextPathFrame>& frame) {
    if (editor_finished(editor)) {
        return;
    }
    const TextPathRange range = frame ? frame->range : TextPathRange{};
    const bool attached =
        attach_text_editor_contour(editor, frame ? &frame->path : nullptr, [&editor, range](const VectorPath* local) {
            if (local == nullptr) {
                set_text_editor_path_properties(editor, std::nullopt);
                return;
            }
            // The range is normalised against the local path, the same geometry it is stored with.
            set_text_editor_path_properties(editor, TextPathFrame{*local, normalized_text_path_range(*local, range)});
            // Path and area exclude each other: attaching one clears the other. Taking the path
            // off does not touch a stored area.
            clear_text_editor_property(editor, "velmor.documentTextArea");
        });
    if (!attached) {
        return;
    }
    // The PSD frame, the render rectangle and the source anchor describe the layout before this
    // change; left in place, they would keep placing the new text by the old one.
    editor.setProperty("velmor.usesPsdTextFrame", false);
    clear_text_editor_property(editor, "velmor.textRenderLocalRect");
    clear_text_editor_property(editor, "velmor.sourceVisibleAnchor");
    // Marking comes first because it ends the source raster preview. While that is on,
    // schedule_text_editor_preview would go on showing the layer's old pixels in place of the new
    // layout.
    mark_text_editor_changed(&editor);
    relayout_text_editor(&editor, true);
    schedule_text_editor_preview(&editor);
}

// The counterpart of set_text_editor_path for text that fills a closed shape, with the same
// refusal of a map without inverse and the same order of marking, layout and preview.
void MainWindow::set_text_editor_area(QTextEdit& editor, const std::optional<VectorPath>& area) {
    if (editor_finished(editor)) {
        return;
    }
    const bool attached = attach_text_editor_contour(editor, area ? &*area : nullptr, [&editor](const VectorPath* local) {
        if (local == nullptr) {
            clear_text_editor_property(editor, "velmor.documentTextArea");
            return;
        }
        // The area is held as serialized text in local coordinates; clearing this property is what
        // takes it off.
        editor.setProperty("velmor.documentTextArea", QString::fromStdString(serialize_vector_path(*local)));
        set_text_editor_path_properties(editor, std::nullopt);
    });
    if (!attached) {
        return;
    }
    editor.setProperty("velmor.usesPsdTextFrame", false);
    clear_text_editor_property(editor, "velmor.textRenderLocalRect");
    clear_text_editor_property(editor, "velmor.sourceVisibleAnchor");
    mark_text_editor_changed(&editor);
    relayout_text_editor(&editor, true);
    schedule_text_editor_preview(&editor);
}

// Records that the text differs from its layer. On the first change it also switches from the
// layer's own pixels to the live edit. Calls made while relayout_text_editor runs are ignored, as
// its font and format changes alter the document without being edits.
void MainWindow::mark_text_editor_changed(QTextEdit* editor) {
    if (editor == nullptr || active_canvas_ == nullptr || editor_finished(*editor) ||
        text_editor_bool(*editor, "velmor.relayoutingTextEditor")) {
        return;
    }
    editor->setProperty("velmor.textEditorChanged", true);
    // Counts up with each accepted change, from an unset value to 1, so that a caret layout
    // belonging to an older text can be told apart.
    editor->setProperty("velmor.caretLayoutGeneration",
                        text_editor_int(*editor, "velmor.caretLayoutGeneration").value_or(0) + 1);
    if (!text_editor_bool(*editor, "velmor.sourceRasterPreview")) {
        return;
    }
    // The first change ends the stand-in of the layer's own pixels; point
    // text outside a PSD frame is baked into a preview at once.
    editor->setProperty("velmor.sourceRasterPreview", false);
    // Has to be evaluated before the lines below set textPreviewEnabled, which is one of its
    // conditions.
    const bool bake = !text_editor_flow_is_box(*editor) && !text_editor_bool(*editor, "velmor.usesPsdTextFrame") &&
                      !text_editor_bool(*editor, "velmor.textPreviewEnabled");
    if (bake) {
        editor->setProperty("velmor.forceBakedPreview", true);
        editor->setProperty("velmor.textPreviewEnabled", true);
        editor->setProperty("velmor.previewPaintsText", true);
    } else {
        // In the other cases the preview paints just for the two box previews; otherwise the
        // editor widget paints the text itself.
        editor->setProperty("velmor.previewPaintsText", text_editor_bool(*editor, "velmor.extendedBoxPreview") ||
                                                            text_editor_bool(*editor, "velmor.lineAwareBoxPreview"));
    }
    clear_text_editor_preview_overlays(*editor);
    remove_text_editor_preview(editor);
    // The original layer is hidden now, as its old pixels would otherwise show together with the
    // changed text.
    const QRect hidden = hide_text_editor_source_layer(*editor);
    if (hidden.isValid()) {
        active_canvas_->document_changed_effect_bounds(hidden);
        // Hiding changed the layer's visibility, which the layer list and the layer controls have
        // to follow.
        refresh_layer_list();
        refresh_layer_controls();
    }
    if (bake) {
        update_text_editor_preview(editor);
    }
}

// Fits fonts, wrapping and widget geometry to the current zoom. Sizes are stored in document units
// and multiplied by the zoom for the widget. Point text and vertical point text also write their
// measured size back to the stored box, while the box of box text stays as it is. With grow,
// left-aligned point text may widen to its content.
void MainWindow::relayout_text_editor(QTextEdit* editor, bool grow) {
    CanvasWidget* canvas = active_canvas_;
    // A stopped run drops the editor: laying out its text again is wasted.
    if (editor == nullptr || canvas == nullptr || editor_finished(*editor) ||
        text_editor_bool(*editor, "velmor.relayoutingTextEditor") || text_work_stopped()) {
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Stops a nested layout, which the font, style and format changes below could trigger through
    // change signals, and makes mark_text_editor_changed ignore them.
    editor->setProperty("velmor.relayoutingTextEditor", true);
    const QPointer<QTextEdit> guarded(editor);
    // Runs on each return from here on, including the early stop. The QPointer covers an editor
    // destroyed in between, and the clock is declared earlier so that it outlives this guard.
    const auto clear_guard = qScopeGuard([guarded, &clock] {
        if (guarded) {
            guarded->setProperty("velmor.relayoutingTextEditor", false);
        }
        if (ui_profile_enabled()) {
            log_ui_profile("text_edit.relayout", static_cast<double>(clock.nsecsElapsed()) / 1.0e6);
        }
    });
    QTextDocument& document = *editor->document();
    // The zoom is a divisor further down, so it is kept above zero.
    const double z = std::max(canvas->zoom(), 0.0001);

    // The zoom recorded in the document's formats comes first, since it tells the scale the font
    // sizes really have; the editor's property is the fallback.
    std::optional<double> previous = text_document_format_zoom(document);
    if (!previous) {
        previous = text_editor_real(*editor, "velmor.editorZoom");
    }
    if (previous && *previous > 0.0 && std::abs(*previous - z) > 0.0001) {
        editor->setProperty("velmor.editorZoom", z);
        ProgrammaticTextEdit edit(document);
        // Scales by the ratio of the zooms and not by the zoom itself, because the sizes already
        // contain the previous one: 12 px at zoom 1 becomes 24 px at zoom 2, then 12 px again at
        // zoom 1 with a ratio of 0.5. The new zoom must be recorded right after, or the next
        // layout would scale twice.
        scale_document_font_sizes(document, z / *previous);
        set_text_document_format_zoom(document, z);
    } else {
        // The fonts already fit, or no earlier zoom is known, so just the property is brought up
        // to date.
        const std::optional<double> stored = text_editor_real(*editor, "velmor.editorZoom");
        if (!stored || std::abs(*stored - z) > 0.0001) {
            editor->setProperty("velmor.editorZoom", z);
        }
    }

    const QColor color = text_editor_color(*editor).value_or(canvas->primary_color());
    const int size = text_editor_text_size(*editor);
    const int anti_alias = text_editor_anti_alias(*editor);
    QFont font = editor->font();
    // The widget font stops shrinking at 8 px: size 12 at zoom 0.5 would be 6 and is set to 8.
    // Below that limit the widget's own measurements are too large, which the point text branch
    // allows for.
    font.setPixelSize(std::max(8, nearest(size * z)));
    configure_text_font_smoothing(font, anti_alias);
    editor->setFont(font);
    document.setDefaultFont(font);
    {
        ProgrammaticTextEdit edit(document);
        apply_text_smoothing_to_document(document, anti_alias);
    }
    set_themed_style(*editor, inline_text_editor_style(color, font.pixelSize()));
    if (text_work_stopped()) {
        return;
    }

    const QTextCursor cursor = editor->textCursor();
    // An empty text or paragraph has no character that could carry the format, so the caret gets
    // it for the next one typed. A selection is excluded because setCurrentCharFormat would then
    // reformat the selected text.
    if (editor->toPlainText().isEmpty() ||
        (!cursor.hasSelection() && cursor.block().isValid() && cursor.block().text().isEmpty())) {
        document.setDefaultFont(font);
        editor->setCurrentCharFormat(text_editor_typing_format(font, color));
        editor->viewport()->update();
    }

    const bool vertical = text_editor_is_vertical(*editor);
    const bool box = text_editor_flow_is_box(*editor);
    // Vertical text is laid out by its own render plan, so the widget wraps horizontal box text
    // alone.
    const bool wrap = box && !vertical;
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    document.setDefaultTextOption(option);
    editor->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);

    // The size of box text in widget pixels, and the starting value for the other flows: 200 at
    // zoom 0.333 gives 67. The minimum of 1 keeps a tiny zoom from producing an empty widget.
    int width = std::max(1, nearest(text_editor_box_width(*editor) * z));
    int height = std::max(1, nearest(text_editor_box_height(*editor) * z));
    if (vertical) {
        document.setTextWidth(-1);
        double layout_zoom = 1.0;
        // When no document-space layout is available, the zoomed stored size stands.
        if (QTextDocument* layout = text_editor_document_space_layout(*editor, layout_zoom)) {
            const VerticalRenderPlan plan = vertical_render_plan_for_editor(*editor, *layout);
            const QSizeF extent = plan.raster_rect.size();
            if (!box) {
                editor->setProperty("velmor.documentTextWidth", std::max(1, ceil_int(extent.width())));
                editor->setProperty("velmor.documentTextHeight", std::max(1, ceil_int(extent.height())));
                const QVariant anchor = editor->property("velmor.verticalAnchor");
                if (anchor.isValid() && anchor.canConvert<QPointF>() && !text_editor_transform_override(*editor)) {
                    const QPointF a = anchor.toPointF();
                    const QPointF plan_anchor = vertical_render_plan_anchor(plan);
                    // Keeps the anchor fixed while the text grows: with the anchor at x 300, a
                    // plan anchor of 40 puts the origin at 260, and one of 55 moves it to 245. An
                    // override places the text by itself, so the origin is left alone then.
                    editor->setProperty("velmor.documentTextX", nearest(a.x() - plan_anchor.x()));
                    editor->setProperty("velmor.documentTextY", nearest(a.y() - plan_anchor.y()));
                }
            }
            width = std::max(8, ceil_int(z * extent.width()));
            height = std::max(8, ceil_int(z * extent.height()));
        }
    } else if (!box) {
        document.setTextWidth(-1);
        // The minimum size shrinks when zoomed out but does not grow when zoomed in: zoom 0.5
        // gives 40 by 16, zoom 3 still 80 by 32, and zoom 0.05 ends at the floor of 8 by 8.
        const double s = std::min(z, 1.0);
        const int min_width = std::max(8, nearest(80.0 * s));
        const int min_height = std::max(8, nearest(32.0 * s));
        const double pixel_size = size * z;
        double layout_zoom = 1.0;
        QRectF ink;
        // Measured in document units, so these values are multiplied by the zoom wherever they
        // meet widget pixels.
        if (QTextDocument* layout = text_editor_document_space_layout(*editor, layout_zoom)) {
            ink = text_editor_line_geometry(*editor, *layout).bounding_rect();
        }
        const bool ink_usable = ink.width() > 0.0 && ink.height() > 0.0;
        // Below 8 px the widget's font no longer scales, so the renderer's lines decide.
        const bool from_geometry = pixel_size < 8.0 && ink_usable;
        const double ideal = from_geometry ? (ink.x() + ink.width()) * z : document.idealWidth();
        // Six widget pixels of slack beside the text: an ideal width of 120.3 gives 127.
        const int needed = ceil_int(ideal) + 6;
        const int stored_width = text_editor_box_width(*editor);
        int widget_width = 0;
        // These paragraphs are positioned against the width, so it follows the content in both
        // directions, whatever grow says. A needed width of 127 at zoom 2 is stored as 64.
        if (document_has_non_left_paragraph(document)) {
            widget_width = std::max(needed, min_width);
            editor->setProperty("velmor.documentTextWidth", std::max(1, ceil_int(widget_width / z)));
        } else if (grow && needed > width) {
            editor->setProperty("velmor.documentTextWidth", std::max(stored_width, ceil_int(needed / z)));
            widget_width = std::max(needed, min_width);
        } else {
            widget_width = std::max(width, min_width);
            // Stores the width unchanged, so the minimum widget width does not find its way into
            // the document.
            editor->setProperty("velmor.documentTextWidth", stored_width);
        }
        // Has to precede document.size() below, so that the height is that of the text laid out at
        // this width.
        document.setTextWidth(widget_width);
        int base_height = std::max(from_geometry ? 0 : ceil_int(document.size().height()) + 2, min_height);
        // Rendered lines can reach lower than the widget's own layout; the larger of the two
        // counts, so the last line is not cut off.
        if (ink_usable) {
            base_height = std::max(base_height, ceil_int((ink.y() + ink.height()) * z) + 2);
        }
        // Keeps room for at least one line, even with no text: size 40 at zoom 1 gives 58 px, more
        // than the minimum of 32.
        const int widget_height = std::max({ceil_int(1.45 * pixel_size), min_height, base_height});
        editor->setProperty("velmor.documentTextHeight", std::max(16, ceil_int(widget_height / z)));
        width = widget_width;
        height = widget_height;
    } else {
        document.setTextWidth(width);
    }

    // Converted after the branches above, because vertical text may have moved its document origin
    // there.
    const QPoint origin = canvas->widget_position_for_document_point(
        QPoint(text_editor_document_x(*editor), text_editor_document_y(*editor)));
    editor->setGeometry(QRect(origin, QSize(std::max(1, width), std::max(1, height))));
    editor->updateGeometry();
    reset_text_editor_scroll(editor);
    // Overlay and handles come after setGeometry and the size properties, so that they are updated
    // from the new box and not from the previous one.
    update_text_editor_transform_overlay(*this, editor);
    update_text_editor_handles(editor);
    editor->viewport()->update();
}

// Makes a horizontal text box as high as its lines, with centre_y as the document row of its
// middle. Point and vertical text are left alone, since relayout_text_editor derives their size
// itself.
void MainWindow::fit_text_editor_box_height_to_text(QTextEdit* editor, int centre_y) {
    if (editor == nullptr || active_canvas_ == nullptr || editor_finished(*editor) ||
        !text_editor_flow_is_box(*editor) || text_editor_is_vertical(*editor)) {
        return;
    }
    mark_text_editor_changed(editor);
    double layout_zoom = 1.0;
    if (QTextDocument* layout = text_editor_document_space_layout(*editor, layout_zoom)) {
        const QRectF lines = text_editor_line_geometry(*editor, *layout).bounding_rect();
        if (lines.width() > 0.0 && lines.height() > 0.0 && lines.y() + lines.height() > 0.0) {
            // Adds a quarter of the text size below the last line: size 24 with lines ending at
            // 90.5 gives 96.5, rounded up to 97. With centre_y 200 the box then starts at 152.
            // Without measurable lines the old box is kept and simply laid out again.
            const int height =
                std::max(16, ceil_int(text_editor_text_size(*editor) * 0.25 + lines.y() + lines.height()));
            editor->setProperty("velmor.documentTextY", centre_y - height / 2);
            editor->setProperty("velmor.documentTextHeight", height);
        }
    }
    relayout_text_editor(editor, false);
}

// Finds out whether box or area text overflows while no preview render does so, by building the
// render plan without drawing it.
void MainWindow::refresh_text_editor_hidden_lines(QTextEdit* editor) {
    if (editor == nullptr || active_canvas_ == nullptr || editor_finished(*editor)) {
        return;
    }
    // A running preview reports the overflow from its own render.
    if (text_editor_bool(*editor, "velmor.textPreviewEnabled") &&
        !text_editor_bool(*editor, "velmor.sourceRasterPreview")) {
        return;
    }
    const double zoom = active_canvas_->zoom();
    // The key was stored with the last answer; while it is unchanged, so is the answer, and the
    // costly plan is not built again.
    if (text_editor_hidden_lines_key(*editor, zoom) == text_editor_string(*editor, "velmor.textHiddenLinesKey")) {
        return;
    }
    bool hidden = false;
    if (text_editor_flow_is_box(*editor) || text_editor_area(*editor)) {
        // Black stands in for the text colour, since nothing but the overflow flag of the plan is
        // read.
        const TextEditorRenderInputs inputs = text_editor_render_inputs(*editor, zoom, QColor(Qt::black), true);
        if (!inputs.settings.text.trimmed().isEmpty()) {
            const TextRenderPlan plan = build_text_render_plan(
                inputs.settings, inputs.color, inputs.point_width, inputs.paragraph_runs, inputs.runs,
                inputs.render_local_rect, inputs.metric_scale, QTransform(), inputs.size_display_scale);
            hidden = plan.overflow;
        }
    }
    set_text_editor_hidden_lines(editor, hidden);
}

// The one place where the overflow state is stored and shown. refresh_text_editor_hidden_lines and
// the preview render both report through it.
void MainWindow::set_text_editor_hidden_lines(QTextEdit* editor, bool hidden) {
    if (editor == nullptr || active_canvas_ == nullptr) {
        return;
    }
    // Stored before the comparison, so that an unchanged answer also counts as up to date for the
    // current text and zoom.
    editor->setProperty("velmor.textHiddenLinesKey", text_editor_hidden_lines_key(*editor, active_canvas_->zoom()));
    if (hidden == text_editor_bool(*editor, "velmor.textHiddenLines")) {
        return;
    }
    editor->setProperty("velmor.textHiddenLines", hidden);
    const QString message = overflow_message();
    if (QWidget* handle = canvas_child(*active_canvas_, "textBoxResizeHandleBottomRight")) {
        handle->setProperty("velmor.textOverflowMarker", hidden);
        handle->setToolTip(hidden ? message : QString());
        handle->update();
    }
    // Clearing the handle's tooltip does not close one already on screen. The text is compared so
    // that a tooltip of another widget stays open.
    if (!hidden && QToolTip::isVisible() && QToolTip::text() == message) {
        QToolTip::hideText();
    }
    if (QWidget* overlay = canvas_child(*active_canvas_, "transformedTextEditOverlay")) {
        overlay->update();
    }
}


// ---- Live preview: the editor's text rendered by the same renderer that
// commits it, into a preview layer above the edited (or provisional) layer
// with that layer's opacity, blend mode and style. Typing is throttled to
// one render per burst.

namespace {

// Allows about 30 renders a second while typing, and is also the interval at which a preview waits
// for a busy canvas.
constexpr int kPreviewDelayMs = 33;
// Costly layer styles get at most about five renders a second.
constexpr int kExpensivePreviewDelayMs = 200;
constexpr char kPreviewKey[] = "velmor.internal.text_preview";

// The glyph outlines of one editor's live previews, gone with the editor: a
// keystroke draws the same glyphs again, and loading them is most of a
// preview's cost.
class PreviewGlyphOutlines : public QObject {
public:
    explicit PreviewGlyphOutlines(QObject* editor) : QObject(editor) {}
    GlyphOutlineCache cache;
};

GlyphOutlineCache& preview_glyph_outlines(QTextEdit& editor) {
    for (QObject* child : editor.children()) {
        // The class has no Q_OBJECT macro, so the child is found with dynamic_cast and not with
        // qobject_cast. The first call creates the holder and later calls return the same cache.
        if (auto* holder = dynamic_cast<PreviewGlyphOutlines*>(child)) {
            return holder->cache;
        }
    }
    return (new PreviewGlyphOutlines(&editor))->cache;
}

// Position, visibility and pixels are left out: the preview has its own, and the source layer is
// hidden while the preview shows.
void copy_layer_appearance(Layer& preview, const Layer& source) {
    preview.set_opacity(source.opacity());
    preview.set_fill_opacity(source.fill_opacity());
    preview.set_blend_mode(source.blend_mode());
    preview.layer_style() = source.layer_style();
}

}  // namespace

// Chooses between an immediate render, none at all and a delayed one. Source raster and extended
// box previews run at once, a disabled preview is cleared away, and the rest share one timed
// render per burst.
void MainWindow::schedule_text_editor_preview(QTextEdit* editor) {
    if (editor == nullptr || editor_finished(*editor)) {
        return;
    }
    // Captures the bare pointer, which is fine as it runs within this call alone; the timer below
    // uses a QPointer.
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
        update_text_editor_transform_overlay(*this, editor);
        editor->viewport()->update();
        return;
    }
    if (text_editor_bool(*editor, "velmor.extendedBoxPreview")) {
        render_now();
        return;
    }
    // Outdates the timers started before. It is raised ahead of the immediate path too, so a timer
    // still waiting does not repeat a render just made.
    const int generation = text_editor_int(*editor, "velmor.textPreviewGeneration").value_or(0) + 1;
    editor->setProperty("velmor.textPreviewGeneration", generation);
    const bool expensive = text_editor_bool(*editor, "velmor.expensiveTextStylePreview") &&
                           !text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive");
    // An auto-repeated key renders at once: the repeat rate is its own throttle.
    if (!expensive && text_editor_bool(*editor, "velmor.textPreviewNow")) {
        editor->setProperty("velmor.textPreviewNow", false);
        render_now();
        return;
    }
    const std::int64_t now = text_preview_clock_ms();
    const QVariant since_value = editor->property("velmor.textPreviewPendingSinceMs");
    bool since_ok = false;
    const qlonglong stored_since = since_value.isValid() ? since_value.toLongLong(&since_ok) : 0;
    const bool burst_open = text_editor_bool(*editor, "velmor.textPreviewPending") && since_ok;
    // A burst counts from its first request, not its latest; otherwise steady typing would push
    // the render back without end.
    const std::int64_t since = burst_open ? stored_since : now;
    if (!burst_open) {
        editor->setProperty("velmor.textPreviewPendingSinceMs", QVariant::fromValue<qlonglong>(now));
    }
    editor->setProperty("velmor.textPreviewPending", true);
    const std::int64_t limit = expensive ? kExpensivePreviewDelayMs : kPreviewDelayMs;
    // With a burst begun at 1000 ms, the first delay is 33; a key at 1020 waits 13, so the render
    // still comes at 1033. If the event loop is late and the key comes at 1040, the result is
    // clamped to 0.
    const int delay = static_cast<int>(std::clamp<std::int64_t>(since + limit - now, 0, limit));
    const QPointer<QTextEdit> guarded(editor);
    // The editor is the timer's context object, so the call is dropped when the editor is
    // destroyed.
    QTimer::singleShot(delay, Qt::PreciseTimer, editor, [this, guarded, generation] {
        if (!guarded) {
            return;
        }
        if (editor_finished(*guarded) || !text_editor_bool(*guarded, "velmor.textPreviewEnabled")) {
            guarded->setProperty("velmor.textPreviewPending", false);
            return;
        }
        // An outdated timer leaves the pending flag set, since the newer timer of the same burst
        // will clear it.
        if (text_editor_int(*guarded, "velmor.textPreviewGeneration").value_or(0) == generation) {
            guarded->setProperty("velmor.textPreviewPending", false);
            update_text_editor_preview(guarded);
        }
    });
}

// Renders the current text into the preview layer, or decides that the widget paints it. The
// result is shown either within this call or when the worker's raster lands.
void MainWindow::update_text_editor_preview(QTextEdit* editor) {
    CanvasWidget* canvas = active_canvas_;
    if (editor == nullptr || canvas == nullptr || canvas->document() == nullptr || editor_finished(*editor)) {
        return;
    }
    // The document is not touched while the canvas waits for processing. The same call is tried
    // again after a short delay, before a request has been opened.
    if (canvas->processing_wait_active()) {
        const QPointer<QTextEdit> guarded(editor);
        QTimer::singleShot(kPreviewDelayMs, Qt::PreciseTimer, editor, [this, guarded] {
            if (guarded) {
                update_text_editor_preview(guarded);
            }
        });
        return;
    }
    // Whatever this call shows (or takes away) stands until a later request
    // shows something: a raster of an earlier one landing after it is dropped.
    TextPreviewWorker& worker = text_preview_worker(*editor);
    const std::uint64_t request = worker.begin_request();
    auto shown_here = qScopeGuard([&worker, request] { worker.show(request); });
    const auto repaint = [editor] { editor->viewport()->update(); };
    // Whether the preview paints decides whether the overlay shows the edit.
    const auto sync_overlay = qScopeGuard([this, editor] { update_text_editor_transform_overlay(*this, editor); });
    // The untouched text is still shown by its layer's own pixels, so no preview layer is needed,
    // but the caret and the overflow state have to be kept current.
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
    const auto report = qScopeGuard([&clock] {
        if (ui_profile_enabled()) {
            log_ui_profile("text_edit.preview", static_cast<double>(clock.nsecsElapsed()) / 1.0e6);
        }
    });
    const GlyphOutlineCacheScope outlines(preview_glyph_outlines(*editor));
    Document& doc = *canvas->document();
    // An existing layer being edited comes first; new text has just its provisional layer.
    std::optional<std::uint64_t> source_id = layer_id_property(*editor, "velmor.editingLayerId");
    if (!source_id) {
        source_id = layer_id_property(*editor, "velmor.provisionalTextLayerId");
    }
    const Layer* source = source_id ? doc.find_layer(*source_id) : nullptr;
    const bool was_visible = text_editor_bool(*editor, "velmor.editingLayerWasVisible", true);
    // A preview is made when the plain widget cannot show the result, for instance under certain
    // layer styles or in a rotated view. A missing layer, or one that was hidden before the edit,
    // rules it out.
    const bool enabled =
        source != nullptr && was_visible &&
        (text_editor_bool(*editor, "velmor.extendedBoxPreview") ||
         text_editor_bool(*editor, "velmor.forceBakedPreview") || layer_requires_text_editor_preview(*source) ||
         text_editor_bool(*editor, "velmor.lineAwareBoxPreview") || !canvas->view_axis_aligned());
    // Kept on the editor because the scheduling, the timer and a landing raster all test it later.
    editor->setProperty("velmor.textPreviewEnabled", enabled);

    // The widget paints the text (or nothing) and no preview layer stands.
    const auto hand_back = [this, editor, canvas, &repaint](bool hide_source) {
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
        // Works just because textPreviewEnabled is false by now; while a preview runs, this
        // refresh returns without an answer.
        refresh_text_editor_hidden_lines(editor);
        return;
    }
    const TextEditorRenderInputs inputs =
        text_editor_render_inputs(*editor, canvas->zoom(), canvas->primary_color(), true);
    const TextToolSettings& settings = inputs.settings;
    // Blank text has nothing to draw, so no render would report its overflow and the flag is reset
    // here. The preview stays enabled, so the next visible character is rendered again.
    if (settings.text.trimmed().isEmpty()) {
        set_text_editor_hidden_lines(editor, false);
        hand_back(true);
        return;
    }
    const bool psd_frame = text_editor_bool(*editor, "velmor.usesPsdTextFrame");
    // Takes copies of the inputs, as the job may be drawn on the worker while the user goes on
    // typing.
    TextPreviewJob job;
    job.settings = settings;
    job.color = inputs.color;
    job.paragraph_runs = inputs.paragraph_runs;
    job.runs = inputs.runs;
    job.render_local_rect = inputs.render_local_rect;
    job.metric_scale = inputs.metric_scale;
    job.display_scale = settings.photoshop_layout && psd_frame ? text_editor_size_display_scale(*editor) : 1.0;
    if (settings.area || settings.path) {
        job.placement.target_depth = doc.format().depth;
    }
    // Read after the anchor of point text has followed its render.
    const auto read_placement = [editor, source, psd_frame, &job] {
        if (psd_frame) {
            return;
        }
        job.placement.transform = text_transform_for_editor_or_layer(*editor, source);
        if (!job.placement.transform) {
            return;
        }
        // Anchoring needs a render rectangle, a stored anchor and a transform without rotation,
        // scale or skew.
        job.placement.anchored = job.render_local_rect.has_value() &&
                                 editor->property("velmor.sourceVisibleAnchor").isValid() &&
                                 !qtransform_has_non_translation_linear_part(*job.placement.transform);
        job.placement.psd_placed = source->metadata().contains("velmor.psd.text.transform") &&
                                   !text_editor_transform_override(*editor).has_value();
    };
    // Such point text is positioned from its finished render, so its placement is not known before
    // drawing.
    const bool anchor_follows_render = !settings.box && !psd_frame && !layer_has_active_text_warp(*source);

    // Puts a raster of this edit into the preview layer; later it runs when
    // a worker's raster lands, and then only while the edit still previews.
    const QPointer<CanvasWidget> guarded_canvas(canvas);
    // Holds the source layer's id and not its pointer, since the layer may be gone when the
    // worker's raster lands. The checks below drop a raster whose canvas is no longer active or
    // whose edit has ended.
    const auto show = [this, guarded_canvas, source_id](QTextEdit& editor, TextPreviewRaster raster) {
        CanvasWidget* canvas = guarded_canvas.data();
        if (canvas == nullptr || canvas != active_canvas_ || canvas->document() == nullptr ||
            editor_finished(editor) || !text_editor_bool(editor, "velmor.textPreviewEnabled")) {
            return;
        }
        Document& doc = *canvas->document();
        const Layer* source = doc.find_layer(*source_id);
        if (source == nullptr) {
            return;
        }
        set_text_editor_hidden_lines(&editor, raster.rendered.overflow);
        // An empty raster cannot form a layer, so the widget takes over painting.
        if (raster.rendered.pixels.width() <= 0 || raster.rendered.pixels.height() <= 0) {
            editor.setProperty("velmor.previewPaintsText", false);
            clear_text_editor_preview_overlays(editor);
            editor.viewport()->update();
            remove_text_editor_preview(&editor);
            return;
        }
        const QPoint at(text_editor_document_x(editor), text_editor_document_y(editor));
        const Rect bounds =
            raster.placed_rect ? *raster.placed_rect : rendered_text_bounds_for_editor(editor, at, raster.rendered);
        PixelBuffer pixels = std::move(raster.pixels);
        QRect region = qrect_of(bounds);
        // Reads region by reference, so it reports the complete union of old and new areas in one
        // canvas update. It has to be the last step of both paths.
        const auto finish = [this, &editor, canvas, &region] {
            canvas->document_changed_effect_bounds(region);
            editor.setProperty("velmor.previewPaintsText", true);
            update_text_editor_preview_caret(editor, canvas->zoom());
            editor.viewport()->update();
        };
        if (const std::optional<std::uint64_t> preview_id = layer_id_property(editor, "velmor.textPreviewLayerId")) {
            if (Layer* preview = doc.find_layer(*preview_id)) {
                // The old bounds are joined before the pixels are replaced: if the text shrinks
                // from 100 to 50 px, the other 50 must be repainted too, or the removed letters
                // would stay visible.
                region = region.united(qrect_of(layer_render_bounds(*preview)));
                preview->set_pixels(std::move(pixels));
                preview->set_bounds(Rect{bounds.x, bounds.y, preview->pixels().width(), preview->pixels().height()});
                // Copied at each render, so a style or opacity changed during the edit shows up in
                // the preview.
                copy_layer_appearance(*preview, *source);
                region = region.united(qrect_of(layer_render_bounds(*preview)));
                region = region.united(hide_text_editor_source_layer(editor));
                finish();
                return;
            }
            // The stored preview no longer exists in the document; a new one is made below.
            clear_text_editor_property(editor, "velmor.textPreviewLayerId");
        }
        const std::uint64_t id = doc.allocate_layer_id();
        Layer layer(id, QCoreApplication::translate("velmor::ui::MainWindow", "Text Preview").toStdString(),
                    std::move(pixels));
        layer.set_bounds(Rect{bounds.x, bounds.y, layer.pixels().width(), layer.pixels().height()});
        layer.metadata()[kPreviewKey] = "true";
        copy_layer_appearance(layer, *source);
        insert_layer_after_anchor(doc, std::move(layer), source_id);
        editor.setProperty("velmor.textPreviewLayerId", QVariant::fromValue<qulonglong>(id));
        // The overlay refers to the layer by id, so it is set when a preview layer is created and
        // not when its pixels are replaced.
        if (text_editor_bool(editor, "velmor.typeMask")) {
            canvas->set_type_mask_overlay(CanvasWidget::TypeMaskOverlay{id});
        }
        const std::optional<std::uint64_t> restore_id = layer_id_property(editor, "velmor.restoreActiveLayerId");
        if (restore_id && doc.find_layer(*restore_id) != nullptr) {
            doc.set_active_layer(*restore_id);
        }
        // Looked up again by id, because the local layer was moved into the document.
        if (const Layer* added = doc.find_layer(id)) {
            region = region.united(qrect_of(layer_render_bounds(*added)));
        }
        // The source layer is hidden after the preview is in place, so the text does not vanish in
        // between.
        region = region.united(hide_text_editor_source_layer(editor));
        finish();
    };

    // Long text is drawn on the worker while a preview stands, which stays
    // until the new raster lands; the first one is drawn here, so that the
    // layer is never shown beside the editor's own text.
    const std::optional<std::uint64_t> standing = layer_id_property(*editor, "velmor.textPreviewLayerId");
    const bool preview_stands = standing && doc.find_layer(*standing) != nullptr &&
                                text_editor_bool(*editor, "velmor.previewPaintsText");
    // Text placed from its own render cannot go to the worker, because its anchor update needs
    // both the raster and the live editor.
    if (preview_stands && !anchor_follows_render && settings.text.size() >= kTextPreviewOnWorkerCharacters) {
        // The placement is read here, before posting, since it comes from editor properties.
        read_placement();
        const auto land = [this, show](QTextEdit& landed, std::uint64_t, TextPreviewRaster raster) {
            show(landed, std::move(raster));
            // The overlay guard of the posting call has run long before the raster lands, so the
            // overlay is brought up to date here.
            update_text_editor_transform_overlay(*this, &landed);
        };
        const bool posted = worker.post(request, job, land);
        if (posted) {
            // Otherwise the guard would mark the request as shown on return, and the worker's
            // raster would be dropped as outdated. If posting fails, the guard stays and the text
            // is drawn below.
            shown_here.dismiss();
            return;
        }
    }
    TextPreviewRaster raster;
    raster.rendered = render_text_preview_upright(job);
    const bool drawn = raster.rendered.pixels.width() > 0 && raster.rendered.pixels.height() > 0;
    // Point text keeps the anchor its layer had.
    if (drawn && anchor_follows_render &&
        !update_text_editor_transform_from_psd_local_bounds(*editor, *source, raster.rendered, false)) {
        update_text_editor_transform_from_source_anchor(*editor, raster.rendered);
    }
    if (drawn) {
        // The order matters: the anchor update may change the transform that read_placement reads,
        // and place_text_preview needs that placement. An empty raster skips this and is handled
        // by show.
        read_placement();
        place_text_preview(job, raster);
    }
    show(*editor, std::move(raster));
}

}  // namespace velmor::ui
