/*
 * Two modal prompts, one for a line of text and one for an integer, that each build a dialog on
 * the stack, run it through exec_dialog and turn every outcome but acceptance into nullopt. A
 * caller can therefore tell a cancelled prompt from an accepted empty text or a zero.
 */
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

std::optional<QString> request_text_input(QWidget* parent, const QString& object_name, const QString& title,
                                          const QString& label, const QString& text) {
    QInputDialog dialog(parent);
    dialog.setObjectName(object_name);
    dialog.setWindowTitle(title);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

std::optional<int> request_integer_input(QWidget* parent, const QString& object_name, const QString& title,
                                         const QString& label, int value, int minimum, int maximum, int step) {
    QDialog dialog(parent);
    dialog.setObjectName(object_name);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* spin = new QSpinBox(&dialog);
    spin->setObjectName(QStringLiteral("integerInputSpin"));
    // A reversed range would make the clamp below undefined.
    maximum = std::max(minimum, maximum);
    // The range goes in before the value because a spin box clamps setValue to its current range,
    // 0 to 99 by default: 250 in a range of 1 to 300 would otherwise be cut to 99.
    spin->setRange(minimum, maximum);
    // A step of zero would leave the arrows without effect, so anything below 2 becomes 1.
    spin->setSingleStep(step < 2 ? 1 : step);
    spin->setValue(std::clamp(value, minimum, maximum));
    configure_dialog_spinbox(spin, 92);
    spin->selectAll();
    form->addRow(label, spin);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    match_ok_cancel_widths(*buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return spin->value();
}

}  // namespace velmor::ui
