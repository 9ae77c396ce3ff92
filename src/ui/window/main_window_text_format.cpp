// The Character dialog's, the options bar's and the text commands' format
// edits: to the open inline editor, else to every target text layer as one
// undo step; and the keyboard Bold and Italic of the open editor.

#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QTextEdit>
#include <QVariant>

#include <functional>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/text_warp.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/fonts/text_family_match.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_edits.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_type.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {

namespace {

// Looks the editor up by object name anywhere below the canvas. An editor already marked finished
// counts as no editor, so the callers never change text whose edit has ended: a character edit
// goes to the target layers and a keyboard toggle does nothing.
[[nodiscard]] QTextEdit* open_text_editor(CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return nullptr;
    }
    auto* editor = canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
    return editor != nullptr && !text_editor_bool(*editor, "velmor.textEditorFinished") ? editor : nullptr;
}

// Finds the edited layer through the id kept on the editor. Text without a valid id, without a
// document or without a found layer counts as unwarped, and so does a warp that changes nothing.
[[nodiscard]] bool text_editor_layer_is_warped(const MainWindow& window, const QTextEdit& editor) {
    const QVariant id = editor.property("velmor.editingLayerId");
    bool ok = false;
    // With no valid id, ok stays false, so the placeholder 0 is never looked up as a layer.
    const qulonglong layer_id = id.isValid() ? id.toULongLong(&ok) : 0;
    const Layer* layer = ok && window.has_active_document() ? window.document().find_layer(layer_id) : nullptr;
    const std::optional<TextWarp> warp = layer != nullptr ? text_warp_from_layer(*layer) : std::nullopt;
    return warp && !text_warp_is_identity(*warp);
}

[[nodiscard]] QString warped_faux_bold_refusal() {
    return QCoreApplication::translate("velmor::ui::MainWindow",
                                       "Faux bold is not available on warped text. Remove the text warp first.");
}

// An empty font style name and no kept style name.
void clear_style_names(QTextCharFormat& format) {
    QFont font = format.font();
    // Qt ignores weight and italic in font matching while a style name is set, so a leftover name
    // would defeat the face being applied.
    font.setStyleName(QString());
    // Only properties set on this font are written, so a merge leaves the families and sizes of
    // mixed text alone.
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    // Set to empty, not removed: a merge copies only the properties a format has, so a removed one
    // would leave the old name in the text.
    format.setProperty(kTextStyleNameProperty, QString());
}

// The face format without style names to the editor's text, the same face
// to its widget and default font, then the relayout and the controls.
void apply_face_toggle(MainWindow& window, QTextEdit& editor, QTextCharFormat format,
                       const std::function<void(QFont&)>& face) {
    clear_style_names(format);
    merge_text_char_format(editor, format);
    // The same change is made to the widget's font and the document's default font, which
    // characters without font properties of their own fall back to.
    QFont widget_font = editor.font();
    face(widget_font);
    editor.setFont(widget_font);
    editor.document()->setDefaultFont(widget_font);
    window.mark_text_editor_changed(&editor);
    window.relayout_text_editor(&editor, true);
    window.schedule_text_editor_preview(&editor);
    queue_options_bar_refresh(window);
    window.sync_text_character_dialog_from_editor();
}

}  // namespace

// The common path of the character edits below. The caller supplies a function that changes one
// editor and says whether it did; this method picks the target and does the follow-up work. The
// result is false when editing is locked, the function is empty or it refuses.
bool MainWindow::apply_text_character_edit(const std::function<bool(QTextEdit&)>& edit) {
    // Leaves before the toggles' key is cleared and before the dialog is synced, so a locked call
    // changes nothing.
    if (active_canvas_ == nullptr || preview_dialog_edit_locked()) {
        return false;
    }
    // The bar's toggles show the edited text again at the next sync.
    text_toggles_sync_key_.clear();
    QTextEdit* editor = open_text_editor(active_canvas_);
    if (editor == nullptr) {
        // Without an open editor the edit goes to each targeted text layer.
        const bool applied = edit && apply_text_edit_to_target_layers(edit);
        sync_text_character_dialog_from_editor();
        return applied;
    }
    // A refused edit leaves the editor unmarked and not laid out again. The dialog is still
    // synced, so it goes back to the values the text really has.
    if (!edit || !edit(*editor)) {
        sync_text_character_dialog_from_editor();
        return false;
    }
    mark_text_editor_changed(editor);
    relayout_text_editor(editor, true);
    schedule_text_editor_preview(editor);
    sync_text_character_dialog_from_editor();
    return true;
}

// Turns points into the size units of this editor's formats. The zoom comes from the document's
// formats, then the editor's property, then the canvas, and is 1 without a canvas. Without a
// document 72 ppi is used, where one point is one pixel.
double MainWindow::text_points_to_active_editor_units(const QTextEdit& editor, double points) const {
    const double ppi = has_active_document() ? text_size_ppi(document()) : 72.0;
    // The zoom the editor's formats are sized for: after a zoom change they
    // keep the old one until the next relayout scales them all, this value too.
    std::optional<double> zoom = text_document_format_zoom(*editor.document());
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    if (!zoom || !(*zoom > 0.0)) {
        zoom = text_editor_real(editor, "velmor.editorZoom");
    }
    if (!zoom || !(*zoom > 0.0)) {
        zoom = active_canvas_ != nullptr ? active_canvas_->zoom() : 1.0;
    }
    return text_points_to_editor_units(points, ppi, text_editor_size_display_scale(editor), *zoom);
}

bool MainWindow::apply_text_character_leading_to_active_editor(bool auto_leading, double leading_points) {
    // The points are converted inside the function, not before it, because the edit may run on an
    // editor other than the open one, with its own zoom and display scale.
    return apply_text_character_edit([this, auto_leading, leading_points](QTextEdit& editor) {
        return text_leading_edit(auto_leading, text_points_to_active_editor_units(editor, leading_points))(editor);
    });
}

bool MainWindow::apply_text_character_tracking_to_active_editor(int tracking) {
    return apply_text_character_edit(text_tracking_edit(tracking));
}

bool MainWindow::apply_text_character_baseline_shift_to_active_editor(double shift_points) {
    // Converted for each editor the edit runs on, for the same reason as the leading.
    return apply_text_character_edit([this, shift_points](QTextEdit& editor) {
        return text_baseline_shift_edit(text_points_to_active_editor_units(editor, shift_points))(editor);
    });
}

bool MainWindow::apply_text_character_glyph_scales_to_active_editor(double horizontal_percent,
                                                                    double vertical_percent) {
    // Percentages do not depend on zoom or resolution, so they need no conversion.
    return apply_text_character_edit(text_glyph_scales_edit(horizontal_percent, vertical_percent));
}

bool MainWindow::apply_text_character_faux_bold_to_active_editor(bool on) {
    // The callback gives an empty string for unwarped text. For warped text it shows the refusal
    // in the status bar and returns it. It checks the editor it is given, so each edited layer is
    // judged by its own warp.
    return apply_text_character_edit(text_faux_bold_edit(on, [this](QTextEdit& editor) {
        if (!text_editor_layer_is_warped(*this, editor)) {
            return QString();
        }
        const QString refusal = warped_faux_bold_refusal();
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

// The family comes from the editor's reference format. The font picker's family is only the
// fallback, and the default family stands in when there is no bar or picker.
QString MainWindow::current_text_family_for_editor(const QTextEdit& editor) const {
    const OptionsBar* bar = options_bar_of(*this);
    const auto* picker = bar != nullptr ? bar->findChild<QFontComboBox*>(QStringLiteral("textFontCombo")) : nullptr;
    return text_display_family_from_format(text_editor_reference_format(editor),
                                           picker != nullptr ? picker->currentFont().family() : default_text_family());
}

// Splits a style name into bold and italic flags, the font database's spelling and, where needed,
// a kept name. It only marks the editor changed; it starts no relayout and no preview.
void MainWindow::apply_text_style_to_editor(QTextEdit& editor, const QString& style) {
    const OptionsBar* bar = options_bar_of(*this);
    const auto* picker = bar != nullptr ? bar->findChild<QFontComboBox*>(QStringLiteral("textFontCombo")) : nullptr;
    const QString family = text_display_family_from_format(
        text_editor_reference_format(editor), picker != nullptr ? picker->currentFont().family() : QString());
    const TextStyleFlags flags = text_style_flags_for_style(family, style);
    // A name the bold and italic flags cannot express is kept as it is.
    const bool keep_name = !style.isEmpty() && !text_style_is_flag_expressible(style);
    QString database_name;
    if (!style.isEmpty()) {
        // Matching ignores case, and the database's own spelling is used: "semibold" finds
        // "SemiBold". With no match the name stays empty and the flags alone choose the face.
        for (const QString& known : QFontDatabase::styles(text_style_query_family(family))) {
            if (known.compare(style, Qt::CaseInsensitive) == 0) {
                database_name = known;
                break;
            }
        }
    }
    // Each format starts from its own font, so runs with different families or sizes keep them.
    mutate_text_editor_character_formats(editor, [&](QTextCharFormat& format) {
        QFont font = format.font();
        font.setWeight(flags.bold ? QFont::Bold : QFont::Normal);
        font.setItalic(flags.italic);
        font.setStyleName(database_name);
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        if (keep_name) {
            format.setProperty(kTextStyleNameProperty, style);
        } else {
            format.clearProperty(kTextStyleNameProperty);
        }
    });
    mark_text_editor_changed(&editor);
}

void MainWindow::toggle_text_bold_face() {
    QTextEdit* editor = open_text_editor(active_canvas_);
    if (editor == nullptr) {
        return;
    }
    const QTextCharFormat reference = text_editor_reference_format(*editor);
    // Anything heavier than Medium (500) is bold, so a DemiBold run at 600 is switched off, not
    // made bolder. Faux bold counts too, so one press removes either kind.
    const bool bold_now = reference.font().weight() > 500 || reference.boolProperty(kTextFauxBoldProperty);
    const QString family = current_text_family_for_editor(*editor);
    int weight = QFont::Normal;
    bool faux = false;
    if (!bold_now) {
        // A real bold face comes first. The warp matters only when faux bold would be needed, so
        // warped text in a family with a real bold can still be made bold.
        if (family_offers_face_axis(family, true)) {
            weight = QFont::Bold;
        } else if (text_editor_layer_is_warped(*this, *editor)) {
            if (zoom_status_bar() != nullptr) {
                zoom_status_bar()->show_error_message(warped_faux_bold_refusal());
            }
            return;
        } else {
            faux = true;
        }
    }
    QTextCharFormat format;
    // Weight and faux flag are both written every time, so real and synthetic bold never add up
    // and switching off clears both.
    format.setFontWeight(weight);
    format.setProperty(kTextFauxBoldProperty, faux);
    apply_face_toggle(*this, *editor, format,
                      [weight](QFont& font) { font.setWeight(static_cast<QFont::Weight>(weight)); });
}

void MainWindow::toggle_text_italic_face() {
    QTextEdit* editor = open_text_editor(active_canvas_);
    if (editor == nullptr) {
        return;
    }
    const QTextCharFormat reference = text_editor_reference_format(*editor);
    // Oblique counts as italic as well, because any style but normal does.
    const bool italic_now =
        reference.font().style() != QFont::StyleNormal || reference.boolProperty(kTextFauxItalicProperty);
    const bool real = !italic_now && family_offers_face_axis(current_text_family_for_editor(*editor), false);
    QTextCharFormat format;
    format.setFontItalic(real);
    // Upright text in a family without an italic gives real false and faux true. Text already
    // italic gives false for both, which switches it off. Unlike bold, a warp does not matter
    // here.
    format.setProperty(kTextFauxItalicProperty, !(italic_now || real));
    apply_face_toggle(*this, *editor, format, [real](QFont& font) { font.setItalic(real); });
}

}  // namespace velmor::ui
