// Paragraph settings, orientation, direction and font family of the open
// inline text editor. Each goes to the editor's document and then through
// the change marking, so the commit lays the text out with it. Without an
// open editor, orientation and direction go to the targeted text layers;
// the other edits change nothing.

#include "ui/window/main_window.h"

#include <QFont>
#include <QPointF>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_paragraph_metrics.h"
#include "ui/text/text_shown_alignment.h"
#include "ui/text/text_character_edits.h"

namespace velmor::ui {

namespace {

// A null canvas, a missing editor and an editor already marked finished all give null, so callers
// can treat null as "no open editor" and go on to their layer branch.
[[nodiscard]] QTextEdit* unfinished_text_editor(CanvasWidget* canvas) {
    auto* editor = canvas != nullptr ? canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) : nullptr;
    return editor != nullptr && !text_editor_bool(*editor, "velmor.textEditorFinished") ? editor : nullptr;
}

// Into the blocks of the editor's cursor selection (the cursor's block
// without one); other block properties stay.
void merge_into_selected_blocks(QTextEdit& editor, const QTextBlockFormat& format) {
    // textCursor() hands out a copy. The merge through it changes the document itself, and setting
    // it back leaves the editor with the same selection.
    QTextCursor cursor = editor.textCursor();
    cursor.mergeBlockFormat(format);
    editor.setTextCursor(cursor);
}

// A point that stays put while the text turns into columns: the first
// switch to vertical records the editor's document point.
void set_text_editor_orientation(QTextEdit& editor, bool vertical) {
    // Only records the orientation. The caller still has to see to change marking, layout and
    // preview.
    editor.setProperty("velmor.documentTextOrientation", vertical ? QStringLiteral("vertical") : QString());
    // The validity test makes the anchor a one-time record. If the text turns vertical at (40,
    // 60), goes back to horizontal and turns vertical again, the anchor is still (40, 60),
    // wherever the document point is by then.
    if (vertical && !editor.property("velmor.verticalAnchor").isValid()) {
        editor.setProperty("velmor.verticalAnchor",
                           QPointF(text_editor_document_x(editor), text_editor_document_y(editor)));
    }
}

}  // namespace

// Tries three places in order: the open editor, the targeted text layers, then the orientation
// kept for new text. The first that applies takes the change and the later ones are not touched,
// so a remembered orientation never changes while an editor is open or layers are targeted.
void MainWindow::apply_text_orientation(bool vertical, bool remember_for_new_text) {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr) {
        return;
    }
    if (QTextEdit* editor = unfinished_text_editor(canvas)) {
        // An editor that already has this orientation is not marked changed or laid out again;
        // only the controls are synced.
        if (vertical != text_editor_is_vertical(*editor)) {
            set_text_editor_orientation(*editor, vertical);
            mark_text_editor_changed(editor);
            relayout_text_editor(editor, true);
            schedule_text_editor_preview(editor);
        }
        sync_text_orientation_controls_from_editor();
        return;
    }
    // The Type Mask tool never turns a layer: its state is remembered instead.
    const std::vector<std::uint64_t> targets =
        current_tool_ != CanvasTool::TypeMask ? text_character_target_layer_ids() : std::vector<std::uint64_t>{};
    if (!targets.empty()) {
        // The first target speaks for the whole group: if it already has the wanted orientation,
        // or its id finds no layer, no edit is started.
        const Layer* first = document().find_layer(targets.front());
        if (first != nullptr && layer_text_is_vertical(*first) != vertical) {
            // Targets may differ in orientation, so each editor is tested again here. The result
            // tells whether this one was changed.
            apply_text_character_edit([vertical](QTextEdit& editor) {
                if (text_editor_is_vertical(editor) == vertical) {
                    return false;
                }
                set_text_editor_orientation(editor, vertical);
                return true;
            });
        }
    } else if (remember_for_new_text) {
        pending_vertical_text_orientation_ = vertical;
    }
    sync_text_orientation_controls_from_editor();
}

// The format carries nothing but the layout direction, so merging it cannot disturb alignment or
// indents.
void MainWindow::apply_text_direction_to_active_editor(Qt::LayoutDirection direction) {
    if (active_canvas_ == nullptr) {
        return;
    }
    QTextBlockFormat format;
    format.setLayoutDirection(direction);
    if (QTextEdit* editor = unfinished_text_editor(active_canvas_)) {
        merge_into_selected_blocks(*editor, format);
        mark_text_editor_changed(editor);
        relayout_text_editor(editor, true);
        schedule_text_editor_preview(editor);
    } else if (!text_character_target_layer_ids().empty()) {
        // Every targeted layer's paragraphs, as one undo step.
        apply_text_character_edit(
            whole_text_edit([&format](QTextEdit& editor) { merge_into_selected_blocks(editor, format); }));
    }
    // Which stored alignment name gives a shown side depends on the paragraph's direction, so the
    // buttons are read again although no alignment was written.
    sync_text_alignment_buttons_from_editor();
}

// Stores the name exactly as given, without regard to paragraph direction. Names that describe
// what the user sees go through apply_shown_text_alignment_to_editor, which calls this for
// vertical text. Syncing buttons and scheduling a preview are left to the caller.
void MainWindow::apply_text_alignment_to_editor(QTextEdit& editor, const QString& name) {
    QTextBlockFormat format;
    set_paragraph_alignment(format, name);
    merge_into_selected_blocks(editor, format);
    mark_text_editor_changed(&editor);
}

void MainWindow::apply_text_paragraph_metrics_to_editor(QTextEdit& editor, const TextParagraphMetrics& metrics) {
    const std::optional<double> values[] = {metrics.first_line_indent, metrics.start_indent, metrics.end_indent,
                                            metrics.space_before, metrics.space_after};
    // With no value set there is nothing to merge, and returning here keeps the editor from being
    // marked changed.
    if (std::none_of(std::begin(values), std::end(values), [](const auto& value) { return value.has_value(); })) {
        return;
    }
    // The floor keeps a zero zoom from collapsing all metrics to 0. Without a canvas the values
    // are taken at zoom 1.
    const double zoom = active_canvas_ != nullptr ? std::max(active_canvas_->zoom(), 1e-4) : 1.0;
    const double display_scale = text_editor_size_display_scale(editor);
    // Converts a metric to the editor's own units: 12 at zoom 2 with a display scale of 1.5
    // becomes 2 * 12 / 1.5 = 16. Infinity and NaN become 0, so they never reach the block format.
    const auto editor_units = [zoom, display_scale](double value) {
        return std::isfinite(value) ? zoom * value / display_scale : 0.0;
    };
    QTextBlockFormat format;
    // This tests whether a value is present, not whether it is nonzero. A metric of 0 is written
    // and clears the indent, while an absent one leaves each paragraph's own.
    if (metrics.first_line_indent) {
        format.setTextIndent(editor_units(*metrics.first_line_indent));
    }
    if (metrics.start_indent) {
        format.setLeftMargin(editor_units(*metrics.start_indent));
    }
    if (metrics.end_indent) {
        format.setRightMargin(editor_units(*metrics.end_indent));
    }
    if (metrics.space_before) {
        format.setTopMargin(editor_units(*metrics.space_before));
    }
    if (metrics.space_after) {
        format.setBottomMargin(editor_units(*metrics.space_after));
    }
    merge_into_selected_blocks(editor, format);
    mark_text_editor_changed(&editor);
}

// The family list used for rendering is derived from the chosen name and need not equal it, so the
// chosen name is recorded in the format as well.
void MainWindow::apply_text_family_to_format(QTextCharFormat& format, const QString& family) const {
    format.setFontFamilies(render_text_families_for_display_family(family));
    set_text_display_family(format, family);
}

void MainWindow::apply_text_family_to_editor(QTextEdit& editor, const QString& family) {
    QTextCharFormat format;
    apply_text_family_to_format(format, family);
    merge_text_char_format(editor, format);
    // Starting from the editor's current font keeps its size and style; only the families are
    // replaced.
    QFont font = editor.font();
    font.setFamilies(render_text_families_for_display_family(family));
    editor.setFont(font);
    // Characters whose format names no family take the document's default font, so it has to
    // follow the choice too.
    editor.document()->setDefaultFont(font);
    editor.setProperty("velmor.documentTextFamily", family);
    mark_text_editor_changed(&editor);
}

// Answers from the editor if there is one, even one marked finished, then from the first targeted
// layer, and with neither gives "left".
QString MainWindow::current_text_alignment_name() const {
    auto* editor =
        active_canvas_ != nullptr ? active_canvas_->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) : nullptr;
    if (editor != nullptr) {
        return text_editor_shown_alignment_name(*editor);
    }
    const std::vector<std::uint64_t> targets = text_character_target_layer_ids();
    if (const Layer* layer = targets.empty() ? nullptr : document().find_layer(targets.front())) {
        return layer_shown_alignment_name(*layer);
    }
    return QStringLiteral("left");
}

// Justifying needs text that flows in a box. With no editor and no layer to ask, it counts as
// available.
bool MainWindow::current_text_justify_available() const {
    auto* editor =
        active_canvas_ != nullptr ? active_canvas_->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) : nullptr;
    if (editor != nullptr) {
        return text_editor_alignment_flow(*editor) == TextAlignmentFlow::box;
    }
    const std::vector<std::uint64_t> targets = text_character_target_layer_ids();
    const Layer* layer = targets.empty() ? nullptr : document().find_layer(targets.front());
    return layer == nullptr || layer_text_alignment_flow(*layer) == TextAlignmentFlow::box;
}

void MainWindow::apply_text_alignment_to_active_editor(const QString& shown_name) {
    if (active_canvas_ == nullptr || text_character_batch_active_) {
        return;
    }
    if (QTextEdit* editor = unfinished_text_editor(active_canvas_)) {
        apply_shown_text_alignment_to_editor(*editor, shown_name);
        sync_text_alignment_buttons_from_editor();
        schedule_text_editor_preview(editor);
        return;
    }
    apply_text_character_edit(whole_text_edit(
        [this, &shown_name](QTextEdit& editor) { apply_shown_text_alignment_to_editor(editor, shown_name); }));
    sync_text_alignment_buttons_from_editor();
}

// Vertical text stores the shown name directly. Otherwise each paragraph is translated by itself,
// so one choice can store different names in left-to-right and right-to-left paragraphs.
void MainWindow::apply_shown_text_alignment_to_editor(QTextEdit& editor, const QString& shown_name) {
    if (text_editor_is_vertical(editor)) {
        apply_text_alignment_to_editor(editor, shown_name);
        return;
    }
    const TextAlignmentFlow flow = text_editor_alignment_flow(editor);
    // The end of the range is inclusive: with paragraphs starting at 0, 6 and 12, a selection from
    // 3 to 6 covers the first two. Without a selection, start and end coincide and just the
    // cursor's paragraph is changed.
    const QTextCursor selection = editor.textCursor();
    // This cursor edits nothing itself. Its edit block spans the whole document, so the merges
    // made through the per-paragraph cursors become one undo step.
    QTextCursor edit(editor.document());
    edit.beginEditBlock();
    // Each paragraph stores the name that looks as chosen in its own direction.
    for (QTextBlock block = editor.document()->findBlock(selection.selectionStart());
         block.isValid() && block.position() <= selection.selectionEnd(); block = block.next()) {
        QTextBlockFormat format;
        set_paragraph_alignment(format,
                                stored_paragraph_alignment_name(shown_name, resolved_block_direction(block), flow));
        QTextCursor each(block);
        each.mergeBlockFormat(format);
    }
    edit.endEditBlock();
    // Marked once, after the edit block has closed, rather than for each paragraph.
    mark_text_editor_changed(&editor);
}

}  // namespace velmor::ui
