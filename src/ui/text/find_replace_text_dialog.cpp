/*
 * Builds the find and replace form from a given state, hands the current state back on request and
 * turns button clicks into signals. The widgets themselves are the only storage: state() reads
 * them afresh, so a receiver of find_requested, replace_requested or replace_all_requested can
 * call it to get what the user sees at that moment. Results come back through set_status(), and
 * the next change to the search text clears them. The search text also decides whether the action
 * buttons are enabled.
 */
#include "ui/text/find_replace_text_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

// The widgets belong to the dialog through Qt's parent ownership, and the nested layouts are taken
// over by the layouts they are added to, so nothing is deleted by hand.
FindReplaceTextDialog::FindReplaceTextDialog(QWidget* parent, const FindReplaceTextState& state) : QDialog(parent) {
    setObjectName(QStringLiteral("findReplaceTextDialog"));
    setWindowTitle(tr("Find and Replace Text"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);

    find_edit_ = new QLineEdit(state.find_text, this);
    find_edit_->setObjectName(QStringLiteral("findReplaceFindEdit"));
    find_edit_->setMinimumWidth(280);
    find_edit_->setClearButtonEnabled(true);
    select_all_on_focus(*find_edit_);
    form->addRow(tr("Find:"), find_edit_);

    replace_edit_ = new QLineEdit(state.replacement, this);
    replace_edit_->setObjectName(QStringLiteral("findReplaceReplaceEdit"));
    replace_edit_->setClearButtonEnabled(true);
    select_all_on_focus(*replace_edit_);
    form->addRow(tr("Replace with:"), replace_edit_);

    auto* options = new QHBoxLayout();
    match_case_ = new QCheckBox(tr("Match case"), this);
    match_case_->setObjectName(QStringLiteral("findReplaceMatchCase"));
    match_case_->setChecked(state.options.case_sensitive);
    whole_words_ = new QCheckBox(tr("Whole words"), this);
    whole_words_->setObjectName(QStringLiteral("findReplaceWholeWords"));
    whole_words_->setChecked(state.options.whole_words);
    whole_words_->setToolTip(tr("Skip matches that are part of a longer word"));
    options->addWidget(match_case_);
    options->addWidget(whole_words_);
    options->addStretch(1);
    form->addRow(QString(), options);

    auto* scope_row = new QHBoxLayout();
    scope_ = new QComboBox(this);
    scope_->setObjectName(QStringLiteral("findReplaceScopeCombo"));
    // Each entry carries the value of selected_layers_only as its data, which state() reads. The
    // entry order must agree with the index set below, where 1 stands for the selected layers.
    scope_->addItem(tr("All text layers"), false);
    scope_->addItem(tr("Selected layers"), true);
    scope_->setCurrentIndex(state.selected_layers_only ? 1 : 0);
    scope_->setToolTip(tr("Which text layers are searched. Locked layers are never changed."));
    fit_combo_to_entries(*scope_);
    scope_row->addWidget(scope_);
    scope_row->addStretch(1);
    form->addRow(tr("Search in:"), scope_row);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("findReplaceStatusLabel"));
    status_->setWordWrap(true);
    // One line of height is reserved while the label is empty, so a short status can appear
    // without pushing the buttons down.
    status_->setMinimumHeight(status_->fontMetrics().lineSpacing());
    layout->addWidget(status_);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("findReplaceButtons"));
    // The action role leaves the dialog open on a click. Auto-default is switched off because such
    // a button would otherwise become the default when it gets the focus and take over the Enter
    // key.
    const auto action_button = [&](const QString& text, const char* name) {
        QPushButton* button = buttons->addButton(text, QDialogButtonBox::ActionRole);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        return button;
    };
    find_previous_ = action_button(tr("Find Previous"), "findReplaceFindPreviousButton");
    find_next_ = action_button(tr("Find Next"), "findReplaceFindNextButton");
    replace_ = action_button(tr("Replace"), "findReplaceReplaceButton");
    replace_->setToolTip(tr("Replace the selected match and find the next one"));
    replace_all_ = action_button(tr("Replace All"), "findReplaceReplaceAllButton");
    replace_all_->setToolTip(tr("Replace every match in one undo step"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("findReplaceCloseButton"));
    close->setAutoDefault(false);
    // Enter in either text field therefore means Find Next.
    find_next_->setAutoDefault(true);
    find_next_->setDefault(true);
    layout->addWidget(buttons);

    // Both directions share one signal, so these two buttons need lambdas to supply the flag; the
    // signals of the other two take no argument.
    connect(find_previous_, &QPushButton::clicked, this, [this] { emit find_requested(false); });
    connect(find_next_, &QPushButton::clicked, this, [this] { emit find_requested(true); });
    connect(replace_, &QPushButton::clicked, this, &FindReplaceTextDialog::replace_requested);
    connect(replace_all_, &QPushButton::clicked, this, &FindReplaceTextDialog::replace_all_requested);
    // The Close button has the reject role in a QDialogButtonBox, so its click arrives as
    // rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A status describes the search that produced it and would mislead once the text differs.
    connect(find_edit_, &QLineEdit::textChanged, this, [this] {
        set_status({});
        sync_buttons();
    });
    keep_dialog_tall_enough_for_wrapped_text(*this);
    // Text passed to the line edit's constructor emitted no textChanged to this connection, so the
    // buttons need one explicit update.
    sync_buttons();
}

FindReplaceTextDialog::~FindReplaceTextDialog() = default;

// The texts are returned exactly as typed, including leading and trailing spaces.
FindReplaceTextState FindReplaceTextDialog::state() const {
    FindReplaceTextState state;
    state.find_text = find_edit_->text();
    state.replacement = replace_edit_->text();
    state.options.case_sensitive = match_case_->isChecked();
    state.options.whole_words = whole_words_->isChecked();
    state.selected_layers_only = scope_->currentData(Qt::UserRole).toBool();
    return state;
}

void FindReplaceTextDialog::set_status(const QString& text) { status_->setText(text); }

QString FindReplaceTextDialog::status() const { return status_->text(); }

// The explicit selection is needed when the field already has the focus, as setFocus then causes
// no new focus event.
void FindReplaceTextDialog::focus_find_field() {
    find_edit_->setFocus(Qt::OtherFocusReason);
    find_edit_->selectAll();
}

// Only an empty text disables the actions; a single space is a valid search.
void FindReplaceTextDialog::sync_buttons() {
    const bool searchable = !find_edit_->text().isEmpty();
    for (QPushButton* button : {find_previous_, find_next_, replace_, replace_all_}) {
        button->setEnabled(searchable);
    }
}

}  // namespace velmor::ui
