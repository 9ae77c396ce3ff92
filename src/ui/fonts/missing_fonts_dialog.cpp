/*
 * Asks the user which installed font should stand in for each font a document lacks, and returns
 * the choices as a map from normalised family name to replacement. Each entry becomes a block in
 * one grid, with its name and use at the left and a check box and font picker at the right,
 * followed by a note on where the suggestion comes from. The widgets are remembered in a list of
 * rows, which the signal handlers use while the dialog runs and which is read once it is accepted.
 * Helpers measure the styled controls, so that pickers are wide enough and notes line up with
 * them.
 */
#include "ui/fonts/missing_fonts_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/fonts/font_substitutes.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/font_family_filters.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Free functions have no tr(), so the translation context is given by hand. A count of 0 or more
// fills %n and picks the plural form; -1 means that the text has no number.
QString dialog_tr(const char* text, const char* disambiguation = nullptr, int count = -1) {
    return QCoreApplication::translate("velmor::ui::MissingFontsDialog", text, disambiguation, count);
}

// Ties one entry to its controls. The entry points into the caller's list, and the widgets belong
// to their Qt parents, so nothing is freed here. The picked flag tells a choice made by the user
// from a suggestion left as it was.
struct Row {
    const MissingFontEntry* entry = nullptr;
    QCheckBox* replace_check = nullptr;
    FontPickerCombo* picker = nullptr;
    bool picked = false;
};

// The line under the picker. An empty title means that the row gets none.
struct RowNote {
    QString title;
    QString text;
    QString object_name;
};

QString shown_family_name(const QString& family) {
    // Held in a variable because the string_view in the next statement points into its bytes.
    const QByteArray utf8 = family.trimmed().toUtf8();
    const FontFamilyAndStyle split = split_font_family_and_style(std::string_view(utf8.constData(), utf8.size()));
    if (split.style.empty()) {
        return family;
    }
    // A name split into Arial and Bold is shown as \"Arial (Bold)\". Without a style part, the
    // name is returned as it came.
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(split.family), QString::fromStdString(split.style));
}

// An earlier choice by the user comes first, then a suggestion with its reason, and for a symbol
// font without either, a notice that nothing matches. A suggestion that lacks a font or a reason
// gives no note. The index goes into the object names to tell the rows apart.
RowNote row_note(const MissingFontEntry& entry, int index) {
    if (entry.chosen_before && !entry.replacement.isEmpty()) {
        return {dialog_tr("Chosen before:"), entry.replacement, QStringLiteral("missingFontChosenBefore%1").arg(index)};
    }
    if (entry.reason != MissingFontReason::UnmatchedSymbol || entry.chosen_before) {
        const QString reason = candidate_reason({entry.replacement, entry.reason, entry.font_class});
        if (!entry.replacement.isEmpty() && !reason.isEmpty()) {
            return {dialog_tr("Suggested:"),
                    dialog_tr("%1 (%2)", "suggested font and reason").arg(entry.replacement, reason),
                    QStringLiteral("missingFontSuggestion%1").arg(index)};
        }
        return {};
    }
    return {dialog_tr("Symbol font:"), dialog_tr("No installed font has the same symbols"),
            QStringLiteral("missingFontNoSymbolMatch%1").arg(index)};
}

// Asks the style where the check box's text begins, so that the label below can start at the same
// x. The size hint serves as the rectangle because the layout hasn't placed the box yet.
int check_box_text_indent(const QCheckBox& check) {
    QStyleOptionButton option;
    option.initFrom(&check);
    option.rect = QRect(QPoint(0, 0), check.sizeHint());
    option.text = check.text();
    return std::max(0, check.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &check).left());
}

// Does the same for the text inside the picker: the start of the edit field, plus the line edit's
// left text margin and 2 pixels.
int combo_edit_indent(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.rect = QRect(QPoint(0, 0), combo.sizeHint());
    int indent = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo).left();
    if (const QLineEdit* edit = combo.lineEdit()) {
        indent += edit->textMargins().left() + 2;
    }
    return std::max(0, indent);
}

}  // namespace

// Gives the short reason shown after a suggested font. A fallback of the same class is described
// by that class; whatever has no wording here gives an empty string, and row_note() then leaves
// the note out.
QString candidate_reason(const MissingFontCandidate& candidate) {
    switch (candidate.reason) {
        case MissingFontReason::MetricCompatible: return dialog_tr("same character widths");
        case MissingFontReason::NewerRelease: return dialog_tr("same design, newer release");
        case MissingFontReason::SimilarDesign: return dialog_tr("similar design");
        case MissingFontReason::SameClassDefault:
            switch (static_cast<FontClass>(candidate.font_class)) {
                case FontClass::Serif: return dialog_tr("also a serif font");
                case FontClass::SansSerif: return dialog_tr("also a sans-serif font");
                case FontClass::Monospace: return dialog_tr("also a monospaced font");
                default: return {};
            }
        default: return {};
    }
}

// Tells how many pixels of text a combo of the given width can show, without resizing it. The
// style gives the edit field within the combo and then the contents within the line edit; margins
// and 5 spare pixels come off that. A combo without a line edit gives the plain field width.
int combo_text_room(const QComboBox& combo, int width) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.rect = QRect(0, 0, width, combo.sizeHint().height());
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    const QLineEdit* edit = combo.lineEdit();
    if (edit == nullptr) {
        return field.width();
    }
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    frame.rect = QRect(QPoint(0, 0), field.size());
    frame.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit);
    const QMargins margins = edit->textMargins();
    return contents.width() - margins.left() - margins.right() - 5;
}

// Builds the two groups that the picker lists for this entry: fonts chosen before, then
// suggestions. Both are returned even if they have no rows, and only the first can have its rows
// removed.
std::vector<FontPickerSection> picker_sections(const MissingFontEntry& entry) {
    FontPickerSection chosen;
    chosen.title = dialog_tr("Chosen before");
    for (const QString& family : entry.chosen_before_families) {
        chosen.rows.push_back({family, {}});
    }
    // The callback runs later, so it holds its own copy of the name and doesn't depend on the
    // entry.
    const QString missing = entry.family;
    chosen.on_remove = [missing](const QString& removed) {
        for (const RememberedFontReplacement& remembered : remembered_font_replacements(missing)) {
            const bool same_name = remembered.family.compare(removed, Qt::CaseInsensitive) == 0;
            // The row may show the installed family that a remembered name was matched to.
            // Comparing the match as well finds such a record, which is then forgotten under the
            // name it was stored with.
            if (same_name || available_text_family_match(remembered.family) == removed) {
                forget_font_replacement(missing, remembered.family);
            }
        }
    };
    chosen.remove_tooltip = dialog_tr("Remove from Chosen before");

    FontPickerSection suggested;
    suggested.title = dialog_tr("Suggested");
    for (const MissingFontCandidate& candidate : entry.candidates) {
        // A font that was chosen before is already listed in the first group, so it isn't
        // suggested again, whatever its letter case.
        if (!entry.chosen_before_families.contains(candidate.family, Qt::CaseInsensitive)) {
            suggested.rows.push_back({candidate.family, candidate_reason(candidate)});
        }
    }
    std::vector<FontPickerSection> sections;
    sections.push_back(std::move(chosen));
    sections.push_back(std::move(suggested));
    return sections;
}

// Runs the dialog and blocks until it closes. Cancelling gives nullopt; accepting gives the
// checked rows, which can still be an empty result if no picker holds a family name. The entries
// must stay unchanged for the whole call, as the rows point to them.
std::optional<MissingFontsDialogResult> run_missing_fonts_dialog(QWidget* parent, const QList<MissingFontEntry>& entries,
                                                                 bool show_on_open, bool* show_on_open_out) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("missingFontsDialog"));
    dialog.setWindowTitle(dialog_tr("Missing Fonts"));
    auto* layout = new QVBoxLayout(&dialog);

    auto* intro = new QLabel(dialog_tr("Some fonts used in this document are missing on this computer. Choose an "
                                       "installed font to replace each one in every text layer that uses it, or "
                                       "leave it unresolved."),
                             &dialog);
    intro->setObjectName(QStringLiteral("missingFontsIntroLabel"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* rows_widget = new QWidget(&dialog);
    rows_widget->setObjectName(QStringLiteral("missingFontsRows"));
    auto* grid = new QGridLayout(rows_widget);
    // The columns are name, gap, check box, gap and picker, and the last takes the extra width.
    // Each entry uses three grid rows: controls, details, and the divider before the next one.
    grid->setColumnStretch(4, 1);
    grid->setVerticalSpacing(2);
    int spacing = grid->horizontalSpacing();
    // A negative value means that the style spaces each pair of controls by itself, so it is asked
    // for this pair. The value has to be read before the spacing is set to 0 below, where fixed
    // spacer columns take over.
    if (spacing < 0) {
        spacing = rows_widget->style()->layoutSpacing(QSizePolicy::CheckBox, QSizePolicy::ComboBox, Qt::Horizontal);
    }
    grid->setHorizontalSpacing(0);
    grid->addItem(new QSpacerItem(50, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1);
    grid->addItem(new QSpacerItem(std::max(0, spacing), 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 3);

    // Made before the rows, since their handlers switch it on and off.
    auto* resolve = new QPushButton(dialog_tr("Resolve Fonts"), &dialog);
    resolve->setObjectName(QStringLiteral("missingFontsResolveButton"));

    std::vector<Row> rows;
    // Resolving makes sense only while at least one row is checked. The list is captured by
    // reference, so rows added later count too.
    const auto refresh_resolve = [&rows, resolve] {
        resolve->setEnabled(std::any_of(rows.cbegin(), rows.cend(),
                                        [](const Row& row) { return row.replace_check->isChecked(); }));
    };
    for (int i = 0; i < entries.size(); ++i) {
        const MissingFontEntry& entry = entries[i];
        const int r = 3 * i;
        if (i > 0) {
            auto* divider = new QFrame(rows_widget);
            divider->setObjectName(QStringLiteral("missingFontsRowDivider"));
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            // The divider sits in the last grid row of the entry before: entry 1 starts at row 3
            // and its divider is in row 2.
            grid->addWidget(divider, r - 1, 0, 1, 5, Qt::AlignVCenter);
            grid->setRowMinimumHeight(r - 1, 9);
        }
        auto* name = new QLabel(shown_family_name(entry.family), rows_widget);
        name->setObjectName(QStringLiteral("missingFontName%1").arg(i));
        // Keeps the full family name, as the label may show it split into family and style.
        name->setProperty("velmorMissingFontFullName", entry.family);
        // The name comes from the document, so it must not be read as rich text.
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setWeight(QFont::Bold);
        name->setFont(bold);
        grid->addWidget(name, r, 0, Qt::AlignVCenter);

        auto* detail = new QLabel(entry.unsupported ? dialog_tr("Installed, but has no glyphs for this text. Used in "
                                                                "%n text layer(s).",
                                                                nullptr, entry.layer_count)
                                                    : dialog_tr("Used in %n text layer(s).", nullptr, entry.layer_count),
                                  rows_widget);
        detail->setObjectName(QStringLiteral("missingFontDetail"));
        grid->addWidget(detail, r + 1, 0, Qt::AlignTop);

        const RowNote note = row_note(entry, i);
        auto* check = new QCheckBox(dialog_tr("Replace with:"), rows_widget);
        check->setObjectName(QStringLiteral("missingFontReplaceCheck%1").arg(i));
        // Starts checked, except for a symbol font with no match and no earlier choice, where a
        // default replacement would show the wrong signs.
        check->setChecked(entry.reason != MissingFontReason::UnmatchedSymbol || entry.chosen_before);
        grid->addWidget(check, r, 2, Qt::AlignVCenter);

        auto* picker = new FontPickerCombo(rows_widget);
        picker->setObjectName(QStringLiteral("missingFontReplacementCombo%1").arg(i));
        // Applies the style now, because the font and margins measured below depend on it.
        picker->ensurePolished();
        QLineEdit* edit = picker->lineEdit();
        if (edit != nullptr) {
            edit->ensurePolished();
        }
        const QFontMetricsF metrics(edit != nullptr ? edit->font() : picker->font());
        const int wide = static_cast<int>(std::ceil(metrics.horizontalAdvance(QString(31, QLatin1Char('W')))));
        // Measures at a trial width of 400 to learn what frame and arrow take up. If 360 pixels
        // are left for text, that is 40, so 31 letters W of 300 pixels need a picker 340 wide; 230
        // is the least.
        picker->setFixedWidth(std::max(230, wide + 400 - combo_text_room(*picker, 400)));
        picker->set_extra_sections(picker_sections(entry));
        if (!entry.replacement.isEmpty()) {
            picker->setCurrentFont(QFont(entry.replacement));
        }
        picker->setEnabled(check->isChecked());
        grid->addWidget(picker, r, 4, Qt::AlignLeft | Qt::AlignVCenter);
        if (edit != nullptr) {
            // The width is fixed, so the room for text is measured once. A tooltip is set only
            // while the name is cut off; the direct call covers the text that was there before the
            // connection.
            const int room = combo_text_room(*picker, picker->width());
            const auto refresh_tooltip = [edit, room] {
                const bool cut = QFontMetricsF(edit->font()).horizontalAdvance(edit->text()) > room;
                edit->setToolTip(cut ? edit->text() : QString());
            };
            QObject::connect(edit, &QLineEdit::textChanged, edit, refresh_tooltip);
            refresh_tooltip();
        }

        if (!note.title.isEmpty()) {
            auto* title = new QLabel(note.title, rows_widget);
            title->setObjectName(QStringLiteral("missingFontNoteLabel%1").arg(i));
            title->setProperty("velmorMissingFontSuggestion", true);
            title->setTextFormat(Qt::PlainText);
            title->setIndent(check_box_text_indent(*check));
            grid->addWidget(title, r + 1, 2, Qt::AlignTop);
            auto* text = new QLabel(note.text, rows_widget);
            text->setObjectName(note.object_name);
            text->setProperty("velmorMissingFontSuggestion", true);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setIndent(combo_edit_indent(*picker));
            // The note's wish for width is ignored, so a long one wraps under the picker instead
            // of widening the column.
            text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            grid->addWidget(text, r + 1, 4, Qt::AlignTop);
        }
        rows.push_back({&entry, check, picker, false});
        // The handler keeps an index, not a pointer, because the vector may move its rows as it
        // grows.
        const std::size_t row_index = rows.size() - 1;
        QObject::connect(check, &QCheckBox::toggled, picker, [picker, refresh_resolve](bool on) {
            picker->setEnabled(on);
            refresh_resolve();
        });
        // Qt emits activated() when the user chooses an item, not when code sets the font, so the
        // suggestion set above doesn't count as picked.
        QObject::connect(picker, &QComboBox::activated, &dialog, [&rows, row_index] { rows[row_index].picked = true; });
    }

    auto* scroll = new QScrollArea(&dialog);
    scroll->setObjectName(QStringLiteral("missingFontsScroll"));
    scroll->setWidget(rows_widget);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QSize rows_hint = rows_widget->sizeHint();
    // With the horizontal bar switched off, the content has to fit in width. Beyond five entries a
    // vertical bar is expected, and its width is added.
    int minimum_width = rows_widget->minimumSizeHint().width();
    if (entries.size() > 5) {
        minimum_width += scroll->verticalScrollBar()->sizeHint().width();
    }
    scroll->setMinimumWidth(minimum_width);
    // Sizes the area for about five entries: 8 entries in 400 pixels average 50, so at least 254
    // are shown. The divisor is kept at 1 or more for an empty list.
    const int row_height = std::max(1, rows_hint.height() / static_cast<int>(entries.size() < 2 ? 1 : entries.size()));
    scroll->setMinimumHeight(std::min(5 * row_height, rows_hint.height()) + 4);
    layout->addWidget(scroll, 1);

    auto* dont_show = new QCheckBox(
        dialog_tr("Don't show when opening documents (Preferences > Application turns it back on)"), &dialog);
    dont_show->setObjectName(QStringLiteral("missingFontsDontShowCheck"));
    dont_show->setToolTip(dialog_tr("Type > Resolve Missing Fonts opens this dialog at any time. Preferences can "
                                    "turn it back on for opened documents."));
    dont_show->setChecked(!show_on_open);
    layout->addWidget(dont_show);

    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(resolve, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("missingFontsCancelButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    resolve->setDefault(true);
    // Sets the button's first state, now that all rows exist; later changes come through the check
    // boxes.
    refresh_resolve();
    layout->addWidget(buttons);

    // The selectors find the labels by object name and by the property set on the notes above.
    append_themed_style(dialog, QStringLiteral("QLabel#missingFontDetail, QLabel[velmorMissingFontSuggestion=\"true\"] "
                                               "{ color: @text_secondary; }QFrame#missingFontsRowDivider { background: "
                                               "@dlg_divider; color: @dlg_divider; min-height: 1px; max-height: 1px; "
                                               "border: 0; }"));
    const QSize hint = dialog.sizeHint();
    dialog.resize(std::max(hint.width(), 560), hint.height());
    remember_dialog_position(dialog);
    const int answer = exec_dialog(dialog);

    // Written before the answer is looked at, so the check box counts even if the dialog is
    // cancelled.
    if (show_on_open_out != nullptr) {
        *show_on_open_out = !dont_show->isChecked();
    }
    if (answer != QDialog::Accepted) {
        return std::nullopt;
    }
    MissingFontsDialogResult result;
    for (const Row& row : rows) {
        if (!row.replace_check->isChecked()) {
            continue;
        }
        const QString family = row.picker->currentFont().family();
        if (family.trimmed().isEmpty()) {
            continue;
        }
        // The result is keyed by the normalised name, not by the one shown in the row. The same
        // key goes into picked_keys if the user chose the font, so the caller can tell that from
        // an accepted suggestion.
        const QString key = text_font_replacement_key(row.entry->family);
        result.replacements.insert(key, family);
        if (row.picked) {
            result.picked_keys.insert(key);
        }
    }
    return result;
}

}  // namespace velmor::ui
