// Modal dialogs a script may open. Unattended runs never see a dialog: they
// get their answer at once.

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "scripting/script_engine_host.h"
#include "scripting/script_watchdog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

ScriptEngineHost::ModalWatchdogPause::ModalWatchdogPause(ScriptEngineHost& host) : host_(host) {
    const ScriptRun* run = host_.run();
    active_ = run != nullptr && host_.watchdog_ != nullptr && (run->evaluating || run->in_callback);
    if (active_) {
        host_.watchdog_->disarm();
        host_.end_progress_indicator();
    }
}

ScriptEngineHost::ModalWatchdogPause::~ModalWatchdogPause() {
    if (!active_ || host_.run_ == nullptr || host_.watchdog_ == nullptr) {
        return;
    }
    host_.watchdog_->arm(watchdog_timeout());
    host_.run_->busy_clock.restart();
}

void ScriptEngineHost::show_alert(const QString& message) {
    if (unattended_run()) {
        emit_message(MessageKind::Info, tr("[alert] %1").arg(message));
        return;
    }
    ModalWatchdogPause pause(*this);
    QMessageBox box(QMessageBox::Information, tr("Script"), message, QMessageBox::Ok, &window_);
    box.setObjectName(QStringLiteral("scriptAlertMessageBox"));
    box.exec();
}

QString ScriptEngineHost::show_prompt(const QString& message, const QString& default_text, bool* accepted) {
    if (unattended_run()) {
        if (accepted != nullptr) {
            *accepted = true;
        }
        return default_text;
    }
    ModalWatchdogPause pause(*this);
    bool ok = false;
    const QString text = QInputDialog::getText(&window_, tr("Script"), message, QLineEdit::Normal, default_text, &ok);
    if (accepted != nullptr) {
        *accepted = ok;
    }
    return ok ? text : QString();
}

QString ScriptEngineHost::choose_folder(const QString& title) {
    if (unattended_run()) {
        return {};
    }
    ModalWatchdogPause pause(*this);
    const QString caption = title.isEmpty() ? tr("Choose Folder") : title;
    return QFileDialog::getExistingDirectory(&window_, caption, QString(), QFileDialog::ShowDirsOnly);
}

QString ScriptEngineHost::choose_open_file(const QString& title, const QString& filter) {
    if (unattended_run()) {
        return {};
    }
    ModalWatchdogPause pause(*this);
    QFileDialog dialog(&window_, title.isEmpty() ? tr("Choose File") : title, QString(),
                       filter.isEmpty() ? tr("All files (*)") : filter);
    dialog.setObjectName(QStringLiteral("scriptChooseOpenFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

QString ScriptEngineHost::choose_save_file(const QString& title, const QString& filter) {
    if (unattended_run()) {
        return {};
    }
    ModalWatchdogPause pause(*this);
    QFileDialog dialog(&window_, title.isEmpty() ? tr("Save File") : title, QString(),
                       filter.isEmpty() ? tr("All files (*)") : filter);
    dialog.setObjectName(QStringLiteral("scriptChooseSaveFileDialog"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

}  // namespace velmor::ui
