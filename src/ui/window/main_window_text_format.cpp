// The Character panel's and the text commands' format edits on the open
// inline editor. Opening text layers for an edit is not offered yet, so
// without an open editor an edit changes nothing.

#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QTextEdit>
#include <QVariant>

#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/text_warp.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_edits.h"
#include "ui/text/text_document_formatting.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QTextEdit* open_text_editor(CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return nullptr;
    }
    auto* editor = canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
    return editor != nullptr && !text_editor_bool(*editor, "velmor.textEditorFinished") ? editor : nullptr;
}

}  // namespace

bool MainWindow::apply_text_character_edit(const std::function<bool(QTextEdit&)>& edit) {
    QTextEdit* editor = open_text_editor(active_canvas_);
    if (editor == nullptr) {
        // Without an open editor the edit goes to each targeted text layer.
        return edit && apply_text_edit_to_target_layers(edit);
    }
    if (!edit || !edit(*editor)) {
        return false;
    }
    mark_text_editor_changed(editor);
    relayout_text_editor(editor, true);
    return true;
}

double MainWindow::text_points_to_active_editor_units(const QTextEdit& editor, double points) const {
    const double ppi = has_active_document() ? text_size_ppi(document()) : 72.0;
    // The zoom the editor's formats are sized for: after a zoom change they
    // keep the old one until the next relayout scales them all, this value too.
    std::optional<double> zoom = text_document_format_zoom(*editor.document());
    if (!zoom || !(*zoom > 0.0)) {
        zoom = text_editor_real(editor, "velmor.editorZoom");
    }
    if (!zoom || !(*zoom > 0.0)) {
        zoom = active_canvas_ != nullptr ? active_canvas_->zoom() : 1.0;
    }
    return text_points_to_editor_units(points, ppi, text_editor_size_display_scale(editor), *zoom);
}

bool MainWindow::apply_text_character_leading_to_active_editor(bool auto_leading, double leading_points) {
    return apply_text_character_edit([this, auto_leading, leading_points](QTextEdit& editor) {
        return text_leading_edit(auto_leading, text_points_to_active_editor_units(editor, leading_points))(editor);
    });
}

bool MainWindow::apply_text_character_tracking_to_active_editor(int tracking) {
    return apply_text_character_edit(text_tracking_edit(tracking));
}

bool MainWindow::apply_text_character_baseline_shift_to_active_editor(double shift_points) {
    return apply_text_character_edit([this, shift_points](QTextEdit& editor) {
        return text_baseline_shift_edit(text_points_to_active_editor_units(editor, shift_points))(editor);
    });
}

bool MainWindow::apply_text_character_glyph_scales_to_active_editor(double horizontal_percent,
                                                                    double vertical_percent) {
    return apply_text_character_edit(text_glyph_scales_edit(horizontal_percent, vertical_percent));
}

bool MainWindow::apply_text_character_faux_bold_to_active_editor(bool on) {
    return apply_text_character_edit(text_faux_bold_edit(on, [this](QTextEdit& editor) {
        const QVariant id = editor.property("velmor.editingLayerId");
        bool ok = false;
        const qulonglong layer_id = id.isValid() ? id.toULongLong(&ok) : 0;
        const Layer* layer = ok && has_active_document() ? document().find_layer(layer_id) : nullptr;
        const std::optional<TextWarp> warp = layer != nullptr ? text_warp_from_layer(*layer) : std::nullopt;
        if (!warp || text_warp_is_identity(*warp)) {
            return QString();
        }
        const QString refusal = QCoreApplication::translate(
            "velmor::ui::MainWindow", "Faux bold is not available on warped text. Remove the text warp first.");
        show_status_error(refusal);
        return refusal;
    }));
}

bool MainWindow::apply_text_character_faux_italic_to_active_editor(bool on) {
    return apply_text_character_edit(text_faux_italic_edit(on));
}

bool MainWindow::apply_text_character_rotate_roman_to_active_editor(bool on) {
    return apply_text_character_edit(text_rotate_roman_edit(on));
}

bool MainWindow::apply_text_character_style_to_active_editor(int index, bool on) {
    return apply_text_character_edit(text_character_style_edit(index, on));
}

}  // namespace velmor::ui
