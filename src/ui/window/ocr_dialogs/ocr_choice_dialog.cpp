/*
 * Runs a short dialog in which the user picks a recognition engine and a language, and turns such
 * a choice into display text. The picker widget holds the selection throughout: it drives the OK
 * button, is asked once more after the dialog closes, and is stored before the result is resolved
 * from its engine id and language tag. The summary needs only a finished choice.
 */
#include "ui/window/ocr_dialogs/ocr_choice_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/ocr_engine_picker.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

}  // namespace

OcrChoice request_ocr_choice(QWidget* parent, const OcrChoiceRequest& request) {
    QDialog dialog(parent);
    dialog.setObjectName(request.object_name_prefix + QStringLiteral("Dialog"));
    dialog.setWindowTitle(request.title);
    dialog.setMinimumWidth(420);
    auto* layout = new QVBoxLayout(&dialog);
    auto* note = new QLabel(request.note, &dialog);
    note->setObjectName(request.object_name_prefix + QStringLiteral("Note"));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* picker = new OcrEnginePicker(request.picker_name, &dialog);
    layout->addWidget(picker);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(request.object_name_prefix + QStringLiteral("OkButton"));
    if (!request.ok_text.isEmpty()) {
        ok->setText(request.ok_text);
    }
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The starting state is set by hand; the callback below is for later changes. Its raw pointers
    // are both owned by the dialog's widget tree.
    ok->setEnabled(picker->usable());
    picker->on_changed([ok, picker] { ok->setEnabled(picker->usable()); });
    picker->set_window_follows_layout(true);
    // An accepted dialog still has to hold a usable choice. Leaving before store() means that
    // cancelling saves nothing.
    if (exec_dialog(dialog) != QDialog::Accepted || !picker->usable()) {
        return {};
    }
    picker->store();
    return resolve_ocr_choice(picker->engine_id(), picker->language_tag(), nullptr);
}

QString ocr_choice_summary(const OcrChoice& choice) {
    if (!choice.engine) {
        return {};
    }
    // Starts as the raw tag, so a language the engine does not list is still shown by its tag.
    QString language = QString::fromStdString(choice.language);
    for (const ocr::Language& offered : choice.engine->languages()) {
        if (offered.tag == choice.language) {
            language = translate_data_text(offered.name);
            break;
        }
    }
    return text("%1, %2").arg(ocr_engine_display_name(*choice.engine, true), language);
}

}  // namespace velmor::ui
