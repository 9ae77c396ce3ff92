// The Character and Paragraph dialogs: non-modal, one of each per window.
// They show the attributes at the open inline editor's selection or caret,
// else those of the first target text layer, and hand every change to the
// character and paragraph edits, which reach the editor or, without one,
// every target layer as one undo step.

#include "ui/window/main_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/themed_style.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_edits.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_paragraph_metrics.h"
#include "ui/text/text_render_document.h"
#include "ui/text/text_shown_alignment.h"
#include "ui/window/text_panel_source.h"

namespace velmor::ui {

namespace {

// An editor already marked finished can still be a child of the canvas. It counts as no editor
// here, so edits go to the layers instead.
[[nodiscard]] QTextEdit* unfinished_editor(CanvasWidget* canvas) {
    auto* editor = canvas != nullptr ? canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) : nullptr;
    return editor != nullptr && !text_editor_bool(*editor, "velmor.textEditorFinished") ? editor : nullptr;
}

// Gives null for a closed dialog as well as for a missing field, which lets the sync methods run
// at any time and stop at their null tests.
template <typename T>
[[nodiscard]] T* named(QWidget* dialog, const char* name) {
    return dialog != nullptr ? dialog->findChild<T*>(QLatin1String(name)) : nullptr;
}

// The style buttons' object names, by character style index.
constexpr std::array<const char*, 14> kStyleButtonNames{
    "textCharacterAllCapsButton",
    "textCharacterSmallCapsButton",
    "textCharacterSuperscriptButton",
    "textCharacterSubscriptButton",
    "textCharacterUnderlineButton",
    "textCharacterStrikethroughButton",
    "textCharacterOrdinalsButton",
    "textCharacterFractionsButton",
    "textCharacterLigaturesButton",
    "textCharacterContextualAlternatesButton",
    "textCharacterDiscretionaryLigaturesButton",
    "textCharacterSwashButton",
    "textCharacterStylisticAlternatesButton",
    "textCharacterTitlingAlternatesButton",
};

// The order is first line, left, right, before, after. The labels, tips, edit values and shown
// values of the Paragraph dialog are matched to these names by position, so all of them must
// change together.
constexpr const char* kParagraphSpinNames[] = {
    "textParagraphFirstLineIndentSpin", "textParagraphStartIndentSpin", "textParagraphEndIndentSpin",
    "textParagraphSpaceBeforeSpin",     "textParagraphSpaceAfterSpin",
};

// NaN and infinities become 0 before the clamp, because a NaN would pass through it unchanged. For
// the leading field, whose minimum is 0.01, a NaN therefore shows as 0.01.
[[nodiscard]] double spin_value(double value, const QDoubleSpinBox& spin) {
    return std::clamp(std::isfinite(value) ? value : 0.0, spin.minimum(), spin.maximum());
}

// Signals are blocked so that showing a stored value does not come back through valueChanged as a
// new edit of the text. A null field is ignored, so callers can pass optional ones untested.
void set_quietly(QDoubleSpinBox* spin, double value) {
    if (spin != nullptr) {
        const QSignalBlocker blocker(spin);
        spin->setValue(spin_value(value, *spin));
    }
}

// Does the same for check boxes and style buttons, whose toggled signal would otherwise apply the
// shown state as an edit.
void set_quietly(QAbstractButton* button, bool checked) {
    if (button != nullptr) {
        const QSignalBlocker blocker(button);
        button->setChecked(checked);
    }
}

// Points fields: the document's text resolution, 300 without a document.
void configure_points_spin(UnitSpinBox* spin, MainWindow& window, double minimum, double maximum, double step) {
    // A function is handed over instead of a number, so the resolution can be read when needed and
    // follow a change of document. It holds the window by reference, so the window must outlive
    // the field.
    spin->set_context_provider([&window] {
        return UnitConversionContext{window.has_active_document() ? text_size_ppi(window.document()) : 300.0, 0.0};
    });
    // The decimals come before the range because Qt rounds the limits to the decimals in force;
    // the leading's minimum of 0.01 needs both places.
    spin->setDecimals(2);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
}

void finish_dialog_spin(QAbstractSpinBox* spin) {
    // The integer and the real spin box are separate Qt classes with no common value interface, so
    // each is cast to its own type for the shared setup. The settings below apply to either.
    if (auto* integer = qobject_cast<QSpinBox*>(spin)) {
        configure_dialog_spinbox(integer, 92);
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(spin)) {
        configure_dialog_spinbox(real, 92);
    }
    // Without this, typing 120 would report 1, 12 and 120 as three changes, each applied to the
    // text and, with no editor open, recorded as its own undo step. Now the value is reported once
    // the entry is complete.
    spin->setKeyboardTracking(false);
    spin->setButtonSymbols(QAbstractSpinBox::PlusMinus);
    spin->setAccelerated(true);
}

[[nodiscard]] QLabel* hint_label(QWidget* parent, const char* name) {
    auto* hint = new QLabel(
        MainWindow::tr("Select a text layer or click in text with the Type tool to edit these settings."), parent);
    // The sync methods find the hint by this name, and show it only while there is no text to
    // edit.
    hint->setObjectName(QLatin1String(name));
    hint->setWordWrap(true);
    set_themed_style(*hint, QStringLiteral("color: @hint_text;"));
    return hint;
}

// An open panel is shown, raised and activated.
bool raise_text_panel(QDialog* dialog) {
    // False tells the caller that there is no dialog yet and that it has to build one.
    if (dialog == nullptr) {
        return false;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return true;
}

[[nodiscard]] QDialog* new_text_panel(MainWindow& window, const char* name, const QString& title) {
    auto* dialog = new QDialog(&window);
    // Closing the dialog deletes it, so the window's pointer to it has to read null afterwards;
    // raise_text_panel takes any other value for an open dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(title);
    return dialog;
}

}  // namespace

// ---- The Character dialog.

void MainWindow::open_text_character_dialog() {
    // There is one dialog per window, so a second request brings the open one forward and
    // refreshes its values instead of building another.
    if (raise_text_panel(text_character_dialog_)) {
        sync_text_character_dialog_from_editor();
        return;
    }
    QDialog* dialog = new_text_panel(*this, "textCharacterDialog", tr("Character"));
    text_character_dialog_ = dialog;
    auto* form = new QFormLayout(dialog);
    form->addRow(hint_label(dialog, "textCharacterHint"));

    // Two rows of eight style buttons, a gap before the fifth of each.
    auto* styles = new QWidget(dialog);
    styles->setObjectName(QStringLiteral("textCharacterStyleRow"));
    auto* rows = new QVBoxLayout(styles);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    const auto style_button = [](QWidget* parent, const char* name, const QString& label, const QString& more,
                                 int icon) {
        auto* button = new QPushButton(parent);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        // A click on a style button must not take the keyboard from the text being edited. This is
        // also why return_keyboard_after_text_panel_edits has no case for these buttons.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(text_character_style_icon(icon));
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(30, 26);
        button->setAccessibleName(label);
        button->setToolTip(more.isEmpty() ? label : label + u'\n' + more);
        return button;
    };
    // The index names the style to apply and the icon names the picture, and the two may differ:
    // Standard Ligatures is style 8 with icon 10, because icons 8 and 9 belong to the faux styles.
    struct StyleEntry {
        int index;  // -1 faux bold, -2 faux italic
        const char* name;
        QString label;
        int icon;
    };
    const QString fonts_have = tr("%1 (fonts that have them)");
    // The order here is the order on screen, not that of the style indexes: styles 6 and 7 close
    // the second row. Each entry therefore has to carry its own index, and its object name must
    // come from the same index, or the sync would show another style's state on the button.
    const StyleEntry row_entries[2][8] = {
        {{-1, "textCharacterFauxBold", tr("Faux bold"), 8},
         {-2, "textCharacterFauxItalic", tr("Faux italic"), 9},
         {4, kStyleButtonNames[4], tr("Underline"), 4},
         {5, kStyleButtonNames[5], tr("Strikethrough"), 5},
         {0, kStyleButtonNames[0], tr("All Caps"), 0},
         {1, kStyleButtonNames[1], tr("Small Caps"), 1},
         {2, kStyleButtonNames[2], tr("Superscript"), 2},
         {3, kStyleButtonNames[3], tr("Subscript"), 3}},
        {{8, kStyleButtonNames[8], fonts_have.arg(tr("Standard Ligatures")), 10},
         {9, kStyleButtonNames[9], fonts_have.arg(tr("Contextual Alternates")), 11},
         {10, kStyleButtonNames[10], fonts_have.arg(tr("Discretionary Ligatures")), 12},
         {11, kStyleButtonNames[11], fonts_have.arg(tr("Swash")), 13},
         {12, kStyleButtonNames[12], fonts_have.arg(tr("Stylistic Alternates")), 14},
         {13, kStyleButtonNames[13], fonts_have.arg(tr("Titling Alternates")), 15},
         {6, kStyleButtonNames[6], fonts_have.arg(tr("Ordinals")), 6},
         {7, kStyleButtonNames[7], fonts_have.arg(tr("Fractions")), 7}},
    };
    for (int r = 0; r < 2; ++r) {
        auto* row = new QWidget(styles);
        row->setObjectName(r == 0 ? QStringLiteral("textCharacterStyleRow1")
                                  : QStringLiteral("textCharacterStyleRow2"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        // This stretch and the one after the buttons share the spare width, which keeps the row
        // centred in a wider dialog.
        line->addStretch();
        for (int i = 0; i < 8; ++i) {
            if (i == 4) {
                line->addSpacing(8);
            }
            const StyleEntry& entry = row_entries[r][i];
            const QString more =
                entry.index == -1
                    ? tr("Thicken the current face synthetically instead of switching to the family's bold face")
                : entry.index == -2
                    ? tr("Slant the current face synthetically instead of switching to the family's italic face")
                    : QString();
            QPushButton* button = style_button(row, entry.name, entry.label, more, entry.icon);
            line->addWidget(button);
            if (entry.index == -1) {
                // The two faux styles are not among the fourteen indexed ones, so each has its own
                // edit method, reached only when there is a canvas.
                connect(button, &QPushButton::toggled, this, [this](bool on) {
                    if (active_canvas_ != nullptr) {
                        apply_text_character_faux_bold_to_active_editor(on);
                    }
                });
            } else if (entry.index == -2) {
                connect(button, &QPushButton::toggled, this, [this](bool on) {
                    if (active_canvas_ != nullptr) {
                        apply_text_character_faux_italic_to_active_editor(on);
                    }
                });
            } else {
                // The index is copied into the handler. The entry is a reference into a local
                // table that is gone by the time a button is pressed.
                connect(button, &QPushButton::toggled, this, [this, index = entry.index](bool on) {
                    apply_text_character_style_to_active_editor(index, on);
                });
            }
        }
        line->addStretch();
        rows->addWidget(row);
    }
    form->addRow(styles);

    auto* leading = new UnitSpinBox(SpinUnit::Points, dialog);
    leading->setObjectName(QStringLiteral("textCharacterLeadingSpin"));
    // The minimum stays above zero because the sync reads a stored leading of zero or less as no
    // leading at all.
    configure_points_spin(leading, *this, 0.01, 10000.0, 0.5);
    leading->setToolTip(tr("Line spacing. Entering a value turns Auto leading off."));
    form->addRow(tr("Leading:"), leading);
    auto* auto_leading = new QCheckBox(tr("Auto leading"), dialog);
    auto_leading->setObjectName(QStringLiteral("textCharacterAutoLeading"));
    form->addRow(auto_leading);
    auto* tracking = new QSpinBox(dialog);
    tracking->setObjectName(QStringLiteral("textCharacterTrackingSpin"));
    tracking->setRange(-1000, 1000);
    tracking->setSingleStep(10);
    tracking->setToolTip(tr("Space between characters, in 1/1000 em"));
    form->addRow(tr("Tracking:"), tracking);
    QSpinBox* scales[2] = {};
    const char* scale_names[2] = {"textCharacterHScaleSpin", "textCharacterVScaleSpin"};
    const QString scale_labels[2] = {tr("Horizontal scale:"), tr("Vertical scale:")};
    for (int i = 0; i < 2; ++i) {
        scales[i] = new QSpinBox(dialog);
        scales[i]->setObjectName(QLatin1String(scale_names[i]));
        scales[i]->setRange(1, 1000);
        // Set before the handlers are connected, so the starting 100 % does not count as an edit.
        scales[i]->setValue(100);
        scales[i]->setSuffix(QStringLiteral(" %"));
        form->addRow(scale_labels[i], scales[i]);
    }
    auto* shift = new UnitSpinBox(SpinUnit::Points, dialog);
    shift->setObjectName(QStringLiteral("textCharacterBaselineShiftSpin"));
    configure_points_spin(shift, *this, -10000.0, 10000.0, 1.0);
    shift->setToolTip(tr("Raise the selected characters above the baseline, or lower them with a negative value"));
    form->addRow(tr("Baseline shift:"), shift);
    auto* roman = new QCheckBox(tr("Rotate Latin (vertical text)"), dialog);
    roman->setObjectName(QStringLiteral("textCharacterRotateRoman"));
    roman->setToolTip(tr("Lay Latin letters on their side along the column instead of upright"));
    form->addRow(roman);
    auto* smoothing = new QComboBox(dialog);
    smoothing->setObjectName(QStringLiteral("textCharacterAntiAliasCombo"));
    // The number stored with each item is what gets read and applied, not its row: Sharp is the
    // second row but has the value 4. Rows can be reordered freely as long as each pair stays
    // together.
    const std::pair<QString, int> smoothing_items[] = {{tr("None"), 0},   {tr("Sharp"), 4},  {tr("Crisp"), 1},
                                                       {tr("Strong"), 2}, {tr("Smooth"), 3}, {tr("Windows LCD"), 6},
                                                       {tr("Windows"), 7}};
    for (const auto& [text, value] : smoothing_items) {
        smoothing->addItem(text, value);
    }
    smoothing->setToolTip(tr("How smooth the text's edges are (anti-aliasing)"));
    set_text_smoothing_combo_value(smoothing, text_anti_alias_mode());
    form->addRow(tr("Anti-alias:"), smoothing);
    for (QAbstractSpinBox* spin :
         std::initializer_list<QAbstractSpinBox*>{leading, tracking, scales[0], scales[1], shift}) {
        finish_dialog_spin(spin);
    }

    // The activated signal comes only from a choice by the user, so setting the combo from code
    // applies nothing. The value is held to 0 to 16 before it is used.
    connect(smoothing, &QComboBox::activated, this,
            [this, smoothing] { choose_text_anti_alias(std::clamp(text_smoothing_combo_value(smoothing), 0, 16)); });
    // Reads both fields at the moment of the change, so the check box and the number always reach
    // the text as one consistent pair.
    const auto apply_leading = [this, auto_leading, leading] {
        apply_text_character_leading_to_active_editor(auto_leading->isChecked(), leading->value());
    };
    connect(auto_leading, &QCheckBox::toggled, this, apply_leading);
    connect(leading, &QDoubleSpinBox::valueChanged, this, [auto_leading, apply_leading] {
        // A typed leading is an explicit one.
        set_quietly(auto_leading, false);
        apply_leading();
    });
    connect(roman, &QCheckBox::toggled, this,
            [this](bool on) { apply_text_character_rotate_roman_to_active_editor(on); });
    connect(tracking, &QSpinBox::valueChanged, this,
            [this](int value) { apply_text_character_tracking_to_active_editor(value); });
    // The edit takes both scales at once, so a change to either sends the current value of the
    // other along with it.
    for (QSpinBox* scale : scales) {
        connect(scale, &QSpinBox::valueChanged, this, [this, h = scales[0], v = scales[1]] {
            apply_text_character_glyph_scales_to_active_editor(h->value(), v->value());
        });
    }
    connect(shift, &QDoubleSpinBox::valueChanged, this,
            [this](double points) { apply_text_character_baseline_shift_to_active_editor(points); });

    append_themed_style(*dialog, dialog_spinbox_button_style());
    // The handlers are already connected at this point, so the sync has to fill the fields with
    // their signals blocked. The call after it searches the dialog for its fields and so must come
    // once all of them exist.
    sync_text_character_dialog_from_editor();
    return_keyboard_after_text_panel_edits(*dialog);
    (void)run_non_modal_dialog(*dialog);
}

// ---- The Paragraph dialog.

void MainWindow::open_text_paragraph_dialog() {
    // As with the Character dialog, an open one is raised and refreshed, never duplicated.
    if (raise_text_panel(text_paragraph_dialog_)) {
        sync_text_paragraph_dialog_from_editor();
        return;
    }
    QDialog* dialog = new_text_panel(*this, "textParagraphDialog", tr("Paragraph"));
    text_paragraph_dialog_ = dialog;
    auto* form = new QFormLayout(dialog);
    form->addRow(hint_label(dialog, "textParagraphHint"));

    auto* alignment = new QComboBox(dialog);
    alignment->setObjectName(QStringLiteral("textParagraphAlignCombo"));
    // The second member is the name that is applied and that the sync searches for. The sync also
    // recognises justified choices by the prefix "justify", so a new one has to begin with it.
    // Left must stay first, as it is the fallback for a name not found.
    const std::pair<QString, const char*> alignments[] = {
        {tr("Left"), "left"},
        {tr("Center"), "center"},
        {tr("Right"), "right"},
        {tr("Justify (last line left)"), "justify"},
        {tr("Justify (last line centered)"), "justifyCenter"},
        {tr("Justify (last line right)"), "justifyRight"},
        {tr("Justify all"), "justifyAll"},
    };
    for (const auto& [text, name] : alignments) {
        alignment->addItem(text, QString::fromLatin1(name));
    }
    alignment->setToolTip(
        tr("Paragraph alignment. The Justify choices spread each line of a text box across it and differ in where "
           "the last line goes; point text stays flush left"));
    form->addRow(tr("Alignment:"), alignment);
    auto* direction = new QComboBox(dialog);
    direction->setObjectName(QStringLiteral("textDirectionCombo"));
    // The stored numbers are Qt's layout directions, with 0 for left to right, 1 for right to left
    // and 2 for automatic. The handler casts them straight back to that type, so they must not be
    // renumbered.
    direction->addItem(tr("Auto"), 2);
    direction->addItem(tr("Left to right"), 0);
    direction->addItem(tr("Right to left"), 1);
    direction->setToolTip(tr("Paragraph direction (auto follows the first strong character)"));
    form->addRow(tr("Direction:"), direction);
    auto* vertical = new QCheckBox(tr("Vertical"), dialog);
    vertical->setObjectName(QStringLiteral("textParagraphVerticalCheck"));
    vertical->setToolTip(tr("Vertical text: columns read top to bottom, right to left"));
    form->addRow(vertical);
    const QString labels[] = {tr("First line indent:"), tr("Left indent:"), tr("Right indent:"), tr("Space before:"),
                              tr("Space after:")};
    const QString tips[] = {
        tr("Indent of each paragraph's first line; negative with a left indent makes a hanging indent"),
        tr("Space between the box edge and every line's start"),
        tr("Space between every line's end and the box edge"),
        tr("Extra space above each paragraph"),
        tr("Extra space below each paragraph"),
    };
    std::array<UnitSpinBox*, 5> metrics{};
    // Builds the five fields by position, taking name, tip and label from the same index. All five
    // are in points and allow negative values, which a hanging indent needs.
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        metrics[i] = new UnitSpinBox(SpinUnit::Points, dialog);
        metrics[i]->setObjectName(QLatin1String(kParagraphSpinNames[i]));
        configure_points_spin(metrics[i], *this, -10000.0, 10000.0, 1.0);
        metrics[i]->setToolTip(tips[i]);
        finish_dialog_spin(metrics[i]);
        form->addRow(labels[i], metrics[i]);
    }

    // Connected only after the items are in, because adding the first item to an empty combo makes
    // it current and emits this signal. Unlike activated, it also fires on changes from code,
    // which is why the sync blocks it.
    connect(alignment, &QComboBox::currentIndexChanged, this,
            [this, alignment] { apply_text_alignment_to_active_editor(alignment->currentData().toString()); });
    connect(direction, &QComboBox::currentIndexChanged, this, [this, direction](int index) {
        // Qt reports -1 when no item is current, and that has no direction to apply.
        if (index >= 0) {
            apply_text_direction_to_active_editor(static_cast<Qt::LayoutDirection>(direction->itemData(index).toInt()));
        }
    });
    connect(vertical, &QCheckBox::toggled, this, [this](bool on) { apply_text_orientation(on, true); });
    for (UnitSpinBox* spin : metrics) {
        // The five pointers are copied into the handler, and a change to any one field sends all
        // five values.
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, metrics] {
            // Every metric in document pixels, from points at the text resolution.
            if (active_canvas_ == nullptr || text_character_batch_active() || !has_active_document()) {
                return;
            }
            // At 300 pixels per inch this is 300 / 72, about 4.167, so a space of 12 points is
            // stored as 50 pixels.
            const double pixels_per_point = text_size_ppi(document()) / 72.0;
            // The values are filled in by position, so their order has to match the members of the
            // structure.
            const TextParagraphMetrics values{
                metrics[0]->value() * pixels_per_point, metrics[1]->value() * pixels_per_point,
                metrics[2]->value() * pixels_per_point, metrics[3]->value() * pixels_per_point,
                metrics[4]->value() * pixels_per_point};
            // With an open editor the change goes into it directly, followed by a new layout and
            // preview. The return keeps the same change from also being sent to the layers.
            if (QTextEdit* editor = unfinished_editor(active_canvas_)) {
                apply_text_paragraph_metrics_to_editor(*editor, values);
                relayout_text_editor(editor, true);
                schedule_text_editor_preview(editor);
                return;
            }
            // Without an editor, the change is wrapped as an edit of the whole text and applied to
            // the target layers. The values are copied, so the edit does not depend on the fields.
            apply_text_character_edit(whole_text_edit(
                [this, values](QTextEdit& editor) { apply_text_paragraph_metrics_to_editor(editor, values); }));
        });
    }

    append_themed_style(*dialog, dialog_spinbox_button_style());
    sync_text_paragraph_dialog_from_editor();
    // The sync above only enables or disables the Vertical box and leaves its state alone, so the
    // orientation controls get a sync of their own.
    sync_text_orientation_controls_from_editor();
    return_keyboard_after_text_panel_edits(*dialog);
    (void)run_non_modal_dialog(*dialog);
}

// ---- Showing the text's values.

void MainWindow::sync_text_character_dialog_from_editor() {
    // Runs before the tests below, so the Paragraph dialog is refreshed even when the Character
    // dialog is closed and this method returns early.
    sync_text_paragraph_dialog_from_editor();
    QDialog* dialog = text_character_dialog_;
    auto* hint = named<QLabel>(dialog, "textCharacterHint");
    auto* auto_leading = named<QCheckBox>(dialog, "textCharacterAutoLeading");
    auto* leading = named<QDoubleSpinBox>(dialog, "textCharacterLeadingSpin");
    auto* tracking = named<QSpinBox>(dialog, "textCharacterTrackingSpin");
    auto* h_scale = named<QSpinBox>(dialog, "textCharacterHScaleSpin");
    auto* v_scale = named<QSpinBox>(dialog, "textCharacterVScaleSpin");
    auto* faux_bold = named<QPushButton>(dialog, "textCharacterFauxBold");
    auto* faux_italic = named<QPushButton>(dialog, "textCharacterFauxItalic");
    // These fields are required, and without them nothing is changed. The baseline shift, the
    // Latin rotation and the style buttons may be missing and are tested one by one further down.
    if (hint == nullptr || auto_leading == nullptr || leading == nullptr || tracking == nullptr || h_scale == nullptr ||
        v_scale == nullptr || faux_bold == nullptr || faux_italic == nullptr) {
        return;
    }
    auto* shift = named<QDoubleSpinBox>(dialog, "textCharacterBaselineShiftSpin");
    auto* roman = named<QCheckBox>(dialog, "textCharacterRotateRoman");
    std::array<QPushButton*, 14> style_buttons{};
    for (std::size_t i = 0; i < style_buttons.size(); ++i) {
        style_buttons[i] = named<QPushButton>(dialog, kStyleButtonNames[i]);
    }
    const TextPanelSource source = text_panel_source(*this);
    const bool enabled = source.valid();
    hint->setVisible(!enabled);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{auto_leading, tracking, h_scale, v_scale, shift, faux_bold, faux_italic}) {
        if (widget != nullptr) {
            widget->setEnabled(enabled);
        }
    }
    for (QPushButton* button : style_buttons) {
        if (button != nullptr) {
            button->setEnabled(enabled);
        }
    }
    if (roman != nullptr) {
        // Rotating Latin letters has a meaning only in vertical text, so horizontal text leaves
        // the box disabled.
        roman->setEnabled(enabled && source.vertical);
    }
    // The leading field is not in the list above and has to be disabled here. With no source the
    // fields keep their last values, greyed out, and nothing below may read the source's format.
    if (!enabled) {
        leading->setEnabled(false);
        return;
    }
    const QTextCharFormat& format = source.format;
    const double ppi = has_active_document() ? text_size_ppi(document()) : 300.0;
    // The inverse of the points-to-pixels step: with divisor and factor both 1 and 300 pixels per
    // inch, 50 pixels show as 12 points.
    const auto points = [&source, ppi](double pixels) { return pixels / source.divisor * source.factor * 72.0 / ppi; };

    set_quietly(faux_bold, format.boolProperty(kTextFauxBoldProperty));
    set_quietly(faux_italic, format.boolProperty(kTextFauxItalicProperty));
    // The flags come in the order of kStyleButtonNames, so flag 4 sets the Underline button.
    const std::array<bool, 14> flags = text_character_style_flags(format);
    for (std::size_t i = 0; i < style_buttons.size(); ++i) {
        set_quietly(style_buttons[i], flags[i]);
    }
    set_quietly(roman, format.boolProperty(kTextRotateRomanProperty));

    const double stored_leading =
        format.hasProperty(kTextLeadingProperty) ? format.doubleProperty(kTextLeadingProperty) : 0.0;
    const bool valid_leading = stored_leading > 0.0 && std::isfinite(stored_leading);
    // A stored Auto flag decides by itself. Without one, Auto is on exactly when no usable leading
    // is stored: text with neither property reads 0.0, which is not valid, and so shows Auto as
    // on.
    const bool auto_on =
        format.hasProperty(kTextAutoLeadingProperty) ? format.boolProperty(kTextAutoLeadingProperty) : !valid_leading;
    set_quietly(auto_leading, auto_on);
    leading->setEnabled(true);
    // With Auto on, the field shows what Auto amounts to, 1.2 times the size basis: a basis of 50
    // pixels gives 60, shown as 14.4 points at 300 pixels per inch with divisor and factor 1. The
    // field stays enabled, since typing in it is how Auto is turned off.
    set_quietly(leading,
                points(valid_leading && !auto_on ? stored_leading : 1.2 * character_format_size_basis(format)));
    // A missing property reads as 0, which means no tracking. The finite test has to come before
    // lround, whose result for NaN or infinity is not defined.
    const double stored_tracking = format.doubleProperty(kTextTrackingProperty);
    {
        // The quiet setters take real spin boxes and buttons, not this integer one, so the signals
        // are blocked by hand. The inner scope releases them again at once.
        const QSignalBlocker blocker(tracking);
        tracking->setValue(std::clamp(
            std::isfinite(stored_tracking) ? static_cast<int>(std::lround(stored_tracking)) : 0, -1000, 1000));
    }
    for (const auto& [spin, property] :
         {std::pair{h_scale, kTextHorizontalScaleProperty}, std::pair{v_scale, kTextVerticalScaleProperty}}) {
        const QSignalBlocker blocker(spin);
        // Scales are stored as fractions and shown as percentages, so 0.5 becomes 50. The clamp
        // matches the field's range of 1 to 1000.
        spin->setValue(std::clamp(
            static_cast<int>(std::lround(100.0 * character_format_scale_property(format, property))), 1, 1000));
    }
    if (shift != nullptr) {
        const double stored_shift = format.doubleProperty(kTextBaselineShiftProperty);
        // Two decimals, halves away from zero.
        set_quietly(shift, std::round(points(std::isfinite(stored_shift) ? stored_shift : 0.0) * 100.0) / 100.0);
    }
}

void MainWindow::sync_text_paragraph_dialog_from_editor() {
    QDialog* dialog = text_paragraph_dialog_;
    auto* hint = named<QLabel>(dialog, "textParagraphHint");
    auto* alignment = named<QComboBox>(dialog, "textParagraphAlignCombo");
    std::array<QDoubleSpinBox*, 5> metrics{};
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        metrics[i] = named<QDoubleSpinBox>(dialog, kParagraphSpinNames[i]);
    }
    // Every metric field has to be there before anything changes, so the loops below use the
    // pointers untested. The direction and vertical fields are optional.
    if (hint == nullptr || alignment == nullptr ||
        std::any_of(metrics.begin(), metrics.end(), [](const QDoubleSpinBox* spin) { return spin == nullptr; })) {
        return;
    }
    auto* direction = named<QComboBox>(dialog, "textDirectionCombo");
    auto* vertical = named<QCheckBox>(dialog, "textParagraphVerticalCheck");
    const TextPanelSource source = text_panel_source(*this);
    const bool enabled = source.valid();
    hint->setVisible(!enabled);
    for (QWidget* widget : std::initializer_list<QWidget*>{alignment, direction, vertical}) {
        if (widget != nullptr) {
            widget->setEnabled(enabled);
        }
    }
    for (QDoubleSpinBox* spin : metrics) {
        spin->setEnabled(enabled);
    }
    // Has to come before the values are read: when there is no editor, the code below dereferences
    // the source's layer.
    if (!enabled) {
        return;
    }
    // An open editor takes precedence over the layer, for the name as well as for the flow, so
    // both describe the same text.
    const QString shown = source.editor != nullptr ? text_editor_shown_alignment_name(*source.editor)
                                                   : layer_shown_alignment_name(*source.layer);
    const TextAlignmentFlow flow = source.editor != nullptr ? text_editor_alignment_flow(*source.editor)
                                                            : layer_text_alignment_flow(*source.layer);
    {
        const QSignalBlocker blocker(alignment);
        // A name missing from the list gives -1, which the maximum turns into row 0, Left, instead
        // of an empty combo.
        alignment->setCurrentIndex(std::max(0, alignment->findData(shown)));
        // Point and path text cannot be justified.
        if (auto* model = qobject_cast<QStandardItemModel*>(alignment->model())) {
            for (int i = 0; i < alignment->count(); ++i) {
                if (QStandardItem* item = model->item(i)) {
                    item->setEnabled(!alignment->itemData(i).toString().startsWith(u"justify") ||
                                     flow == TextAlignmentFlow::box);
                }
            }
        }
    }
    const double ppi = has_active_document() ? text_size_ppi(document()) : 300.0;
    const auto points = [&source, ppi](double pixels) {
        // Values that are not finite count as 0 here, so the setter receives a plain number. The
        // conversion matches the one in the Character dialog.
        return (std::isfinite(pixels) ? pixels : 0.0) / source.divisor * source.factor * 72.0 / ppi;
    };
    const QTextBlockFormat& block = source.block;
    // Listed in the order of kParagraphSpinNames, with the block's margins standing for the
    // indents and spaces: left and right for the indents, top and bottom for the space before and
    // after.
    const double values[] = {block.textIndent(), block.leftMargin(), block.rightMargin(), block.topMargin(),
                             block.bottomMargin()};
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        set_quietly(metrics[i], points(values[i]));
    }
}

// Connects the fields that exist when it is called, so each dialog calls it after all its rows are
// built; a field added later would keep the keyboard.
void MainWindow::return_keyboard_after_text_panel_edits(QWidget& panel) {
    for (QAbstractSpinBox* spin : panel.findChildren<QAbstractSpinBox*>()) {
        connect(spin, &QAbstractSpinBox::editingFinished, this, [this, guarded = QPointer<QAbstractSpinBox>(spin)] {
            // The signal comes on Enter and also when the field loses focus. The focus test tells
            // them apart: after Tab the next field has the keyboard and must keep it. An open
            // popup also blocks the return, and the guarded pointer covers a field deleted in the
            // meantime.
            if (guarded != nullptr && guarded->hasFocus() && QApplication::activePopupWidget() == nullptr) {
                return_keyboard_to_text_editor();
            }
        });
    }
    for (QCheckBox* check : panel.findChildren<QCheckBox*>()) {
        // Uses clicked because only the user causes it, so a sync that sets the box does not move
        // the keyboard. Qt emits it after toggled, so the edit has been applied by then.
        connect(check, &QCheckBox::clicked, this, [this] { return_keyboard_to_text_editor(); });
    }
    for (QComboBox* combo : panel.findChildren<QComboBox*>()) {
        // Like clicked, activated comes only from the user, and it also comes when the current
        // item is chosen again, so the keyboard returns even if nothing changed.
        connect(combo, &QComboBox::activated, this, [this] { return_keyboard_to_text_editor(); });
    }
}

}  // namespace velmor::ui
