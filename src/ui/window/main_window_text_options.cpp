// The text controls' side of the window: which widgets belong to a text
// edit, the text colour and anti-alias mode applied to the open editor or
// the target layers, and the orientation, direction and alignment controls
// of the options bar and the Paragraph dialog kept in step with the text.

#include "ui/window/main_window.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/color_dock_panel.h"
#include "ui/color_panel/palette_panel.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/menus/type_menu_states.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_edits.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_type.h"
#include "ui/window/text_editor_lookup_p.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

// The options bar's controls that go on with an open text edit.
constexpr std::array<const char*, 17> kTextOptionNames{
    "textFontCombo",         "textStyleCombo",       "textSizeSpin",        "textFauxBoldButton",
    "textFauxItalicButton",  "textUnderlineButton",  "textColorButton",     "textAlignLeftButton",
    "textAlignCenterButton", "textAlignRightButton", "textJustifyButton",   "textOrientationButton",
    "textRtlButton",         "textCharacterButton",  "textParagraphButton", "textApplyButton",
    "textCancelButton",
};

// Windows whose use keeps the edit open, by object name of the widget or an ancestor.
constexpr std::array<const char*, 5> kTextPanelNames{
    "textCharacterDialog", "textParagraphDialog", "findReplaceTextDialog", "textFontPickerPopup", "textSizePopup",
};

}  // namespace

// Tells whether a widget counts as part of the text edit. The tests run from marks on the widget
// itself, through named controls and colour panels, to its chain of parents; a null widget is no
// part of it.
bool MainWindow::is_text_option_widget(const QWidget* widget) const {
    if (widget == nullptr) {
        return false;
    }
    if (widget->property("velmor.textResizeHandle").toBool() ||
        widget->objectName() == QLatin1String("transformedTextEditOverlay")) {
        return true;
    }
    // QWidget::isAncestorOf does not count a widget as its own ancestor, so the equality test is
    // needed for the control itself. A control or panel that isn't found gives a null owner, which
    // matches nothing.
    const auto inside = [widget](const QWidget* owner) {
        return owner != nullptr && (owner == widget || owner->isAncestorOf(widget));
    };
    // The bar's controls live in its content widget, not under the bar object.
    for (const char* name : kTextOptionNames) {
        if (inside(find_named_descendant<QWidget*>(*this, QLatin1String(name)))) {
            return true;
        }
    }
    if (inside(color_dock_panel()) || inside(palette_panel()) ||
        inside(find_named_descendant<QWidget*>(*this, QStringLiteral("foregroundColorButton")))) {
        return true;
    }
    // The walk begins at the widget itself and goes on through its parents, so a button deep
    // inside textParagraphDialog matches once the loop reaches the dialog.
    for (const QWidget* each = widget; each != nullptr; each = each->parentWidget()) {
        for (const char* name : kTextPanelNames) {
            if (each->objectName() == QLatin1String(name)) {
                return true;
            }
        }
    }
    return false;
}

// ---- Colour.

QColor MainWindow::current_text_color() const {
    // With no canvas there is neither an editor nor a primary colour to ask, so black stands in.
    if (active_canvas_ == nullptr) {
        return QColor(Qt::black);
    }
    // An open editor answers first with the colour in its reference format, then with its stored
    // colour if that is valid. When neither gives one, the canvas's primary colour below is used.
    if (QTextEdit* editor = canvas_inline_editor(active_canvas_)) {
        if (const std::optional<QColor> color = text_color_from_format(text_editor_reference_format(*editor))) {
            return *color;
        }
        if (const std::optional<QColor> stored = text_editor_color(*editor); stored && stored->isValid()) {
            return *stored;
        }
    }
    return active_canvas_->primary_color();
}

// The format carries a foreground and nothing else, so the merge has no font or size to hand over.
// Layout and preview are left to the caller.
void MainWindow::apply_text_color_to_editor(QTextEdit& editor, const QColor& color) {
    QTextCharFormat format;
    format.setForeground(QBrush(color));
    merge_text_char_format(editor, format);
    mark_text_editor_changed(&editor);
}

void MainWindow::refresh_text_color_button() {
    auto* button = find_named_descendant<QPushButton*>(*this, QStringLiteral("textColorButton"));
    if (button == nullptr || active_canvas_ == nullptr) {
        return;
    }
    const QColor color = current_text_color();
    // HexRgb leaves alpha out, so QColor(255, 128, 0) reads as #FF8000 whatever its opacity.
    button->setToolTip(tr("Text color %1").arg(color.name(QColor::HexRgb).toUpper()));
    QPixmap swatch(button->iconSize());
    swatch.fill(color);
    button->setIcon(QIcon(swatch));
}

void MainWindow::apply_text_color_to_active_editor() {
    QTextEdit* editor = canvas_inline_editor(active_canvas_);
    if (editor == nullptr) {
        return;
    }
    // The stored colour wins over the primary colour, which is why
    // apply_primary_color_to_active_text_editor writes its property before calling this method.
    const std::optional<QColor> stored = text_editor_color(*editor);
    const QColor color = stored && stored->isValid() ? *stored : active_canvas_->primary_color();
    // The text is recoloured before the relayout and the preview request, so both work from the
    // new format. The button comes last because it reads the colour back from the editor.
    apply_text_color_to_editor(*editor, color);
    relayout_text_editor(editor, true);
    schedule_text_editor_preview(editor);
    refresh_text_color_button();
}

void MainWindow::apply_primary_color_to_active_text_editor(const QColor& color) {
    QTextEdit* editor = canvas_open_inline_editor(active_canvas_);
    if (editor == nullptr) {
        return;
    }
    // Alpha is forced to full: a half-transparent (200, 30, 30, 128) is stored as (200, 30, 30,
    // 255).
    QColor opaque = color.toRgb();
    opaque.setAlpha(255);
    editor->setProperty("velmor.documentTextColor", opaque);
    apply_text_color_to_active_editor();
}

void MainWindow::apply_text_color_to_selected_layers_debounced(const QColor& color) {
    // Each call takes a new number and its timer keeps a copy. If three quick calls take 5, 6 and
    // 7, the timers holding 5 and 6 find 7 in the member and return, so the colour is applied
    // once. Passing this as the timer's context also drops the call if the window is destroyed
    // first.
    const int generation = ++text_color_debounce_generation_;
    QTimer::singleShot(200, this, [this, color, generation] {
        // Only the newest request of a quick series, and never into an open editor.
        if (generation != text_color_debounce_generation_ || active_canvas_ == nullptr ||
            canvas_inline_editor(active_canvas_) != nullptr) {
            return;
        }
        apply_text_character_edit([this, color](QTextEdit& editor) {
            // The property and the characters get the same colour, so the editor's record agrees
            // with its text.
            editor.setProperty("velmor.documentTextColor", color);
            apply_text_color_to_editor(editor, color);
            return true;
        });
    });
}

// ---- Style name, anti-alias display and the Type menu.

QString MainWindow::current_text_style_name() const {
    const auto* combo = find_named_descendant<QComboBox*>(*this, QStringLiteral("textStyleCombo"));
    // Returns the item's data, not its visible label; a missing combo gives an empty string.
    return combo != nullptr ? combo->currentData().toString() : QString();
}

void MainWindow::show_text_anti_alias(int mode) {
    // Modes outside 0 to 16 are pulled to the nearest end, so 20 becomes 16 and -3 becomes 0. The
    // dialog's combo is then set from the stored mode, not from the raw argument.
    set_text_anti_alias_mode(std::clamp(mode, 0, 16));
    if (text_character_dialog_ != nullptr) {
        set_text_smoothing_combo_value(
            text_character_dialog_->findChild<QComboBox*>(QStringLiteral("textCharacterAntiAliasCombo")),
            text_anti_alias_mode());
    }
}

void MainWindow::refresh_type_menu_states() { velmor::ui::refresh_type_menu_states(*this); }

// ---- Anti-alias.

void MainWindow::choose_text_anti_alias(int mode) {
    // This must come first: the apply step takes no mode and reads the one stored here.
    show_text_anti_alias(mode);
    apply_text_smoothing_to_active_editor();
    save_tool_settings();
    refresh_document_info();
}

void MainWindow::apply_text_smoothing_to_active_editor() {
    // While a batch of character edits is running this does nothing, so no second edit is started
    // from inside it.
    if (active_canvas_ == nullptr || text_character_batch_active_) {
        return;
    }
    // An open editor takes the mode alone and the method returns; the target layers are edited
    // only when none is open.
    if (QTextEdit* editor = canvas_inline_editor(active_canvas_)) {
        apply_text_smoothing_to_editor(*editor, text_anti_alias_mode());
        relayout_text_editor(editor, true);
        schedule_text_editor_preview(editor);
        return;
    }
    apply_text_character_edit([this](QTextEdit& editor) {
        apply_text_smoothing_to_editor(editor, text_anti_alias_mode());
        return true;
    });
}

void MainWindow::apply_text_smoothing_to_editor(QTextEdit& editor, int mode) {
    // The mode goes to the editor's property, its widget font, the document's default font, the
    // existing text and the current typing format. Leaving one out would let old and new text
    // differ in smoothing.
    editor.setProperty("velmor.documentTextAntiAlias", mode);
    QFont font = editor.font();
    configure_text_font_smoothing(font, mode);
    editor.setFont(font);
    editor.document()->setDefaultFont(font);
    // The cursor is copied before the pass over the document and put back after it, so the user's
    // caret and selection stay in place.
    const QTextCursor kept = editor.textCursor();
    apply_text_smoothing_to_document(*editor.document(), mode);
    editor.setTextCursor(kept);
    editor.setCurrentCharFormat(text_format_with_smoothing(editor.currentCharFormat(), mode));
    mark_text_editor_changed(&editor);
}

// ---- Orientation, direction and alignment controls.

void MainWindow::sync_text_orientation_controls_from_editor() {
    if (active_canvas_ == nullptr) {
        return;
    }
    // The bar's Vertical, RTL and alignment buttons follow the text there.
    if (OptionsBar* bar = options_bar_of(*this)) {
        // The bar is refreshed before the dialog is looked at, because it must follow the text
        // even when no Paragraph dialog exists.
        refresh_type_options(*bar, *this);
    }
    QDialog* dialog = text_paragraph_dialog_;
    if (dialog == nullptr) {
        return;
    }
    // These values stand when neither an editor nor a target layer supplies others. Direction uses
    // Qt's numbers: 0 is left to right, 1 is right to left and 2 is automatic.
    bool vertical = pending_vertical_text_orientation();
    int direction = 2;
    if (QTextEdit* editor = canvas_open_inline_editor(active_canvas_)) {
        vertical = text_editor_is_vertical(*editor);
        const QTextBlockFormat block = editor->textCursor().blockFormat();
        // A block without a direction of its own is shown as automatic.
        direction = block.hasProperty(QTextFormat::LayoutDirection) ? static_cast<int>(block.layoutDirection()) : 2;
    } else if (current_tool() != CanvasTool::TypeMask) {
        // The first target layer speaks for the whole set. With the TypeMask tool the layers are
        // not consulted, so the pending orientation stays.
        const std::vector<std::uint64_t> targets = text_character_target_layer_ids();
        if (const Layer* layer = targets.empty() ? nullptr : document().find_layer(targets.front())) {
            vertical = layer_text_is_vertical(*layer);
            direction = 2;
            if (const std::string* runs = text_metadata_value(*layer, "velmor.text.paragraph_runs")) {
                // Runs are lines of tab-separated fields, and the first line with at least ten
                // decides. A tenth field of "rtl" gives 1, "ltr" gives 0 and other text gives 2;
                // shorter lines are passed over.
                for (const QString& line : QString::fromStdString(*runs).split(u'\n')) {
                    const QStringList fields = line.trimmed().split(u'\t');
                    if (fields.size() >= 10) {
                        direction = fields[9] == u"rtl" ? 1 : fields[9] == u"ltr" ? 0 : 2;
                        break;
                    }
                }
            }
        }
    }
    if (auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("textParagraphVerticalCheck"))) {
        // The blocker keeps this update from sending the check box's signals, which would look
        // like a choice made by the user.
        const QSignalBlocker blocker(check);
        check->setChecked(vertical);
    }
    if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("textDirectionCombo"))) {
        const QSignalBlocker blocker(combo);
        // findData returns -1 for a value the combo lacks, and max turns that into the first
        // entry.
        combo->setCurrentIndex(std::max(0, combo->findData(direction)));
    }
}

void MainWindow::sync_text_alignment_buttons_from_editor() {
    // The first call also refreshes the alignment buttons, through the options bar; the second
    // brings the rest of the Paragraph dialog into step.
    sync_text_orientation_controls_from_editor();
    sync_text_paragraph_dialog_from_editor();
}

}  // namespace velmor::ui
