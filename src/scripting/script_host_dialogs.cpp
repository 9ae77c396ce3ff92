// Modal dialogs a script may open. Unattended runs never see a dialog: they
// get their answer at once.

#include <QInputDialog>
#include <QLineEdit>

#include "scripting/script_engine_host.h"
#include "scripting/script_watchdog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

// Time spent in a dialog belongs to the user, so the watchdog is stopped for as long as this
// object lives, and the progress indicator is ended as well. This is done only while script code
// is evaluating or in a callback; otherwise the object stays inactive and its destructor does
// nothing.
ScriptEngineHost::ModalWatchdogPause::ModalWatchdogPause(ScriptEngineHost& host) : host_(host) {
    const ScriptRun* run = host_.run();
    active_ = run != nullptr && host_.watchdog_ != nullptr && (run->evaluating || run->in_callback);
    if (active_) {
        host_.watchdog_->disarm();
        host_.end_progress_indicator();
    }
}

ScriptEngineHost::ModalWatchdogPause::~ModalWatchdogPause() {
    // The run or the watchdog may have gone while the dialog was open, so both are looked up again
    // instead of relying on what the constructor saw.
    if (!active_ || host_.run_ == nullptr || host_.watchdog_ == nullptr) {
        return;
    }
    // The watchdog gets its full timeout again, and the busy clock restarts so that the wait in
    // the dialog is not counted as script work.
    host_.arm_watchdog(watchdog_timeout());
    host_.run_->busy_clock.restart();
}

void ScriptEngineHost::show_alert(const QString& message) {
    if (unattended_run()) {
        emit_message(MessageKind::Info, tr("[alert] %1").arg(message));
        return;
    }
    ModalWatchdogPause pause(*this);
    show_information_message(&window_, tr("Script"), message, QStringLiteral("scriptAlertMessageBox"));
}

// An unattended run gets the default text and counts as accepted. With a dialog, `accepted` is
// what tells an empty answer from a cancelled one, as both can return an empty string. Callers
// without use for it may pass null.
QString ScriptEngineHost::show_prompt(const QString& message, const QString& default_text, bool* accepted) {
    if (unattended_run()) {
        if (accepted != nullptr) {
            *accepted = true;
        }
        return default_text;
    }
    // Created before the dialog and so destroyed after it: the watchdog starts again once the
    // dialog has been torn down.
    ModalWatchdogPause pause(*this);
    QInputDialog dialog(&window_);
    dialog.setObjectName(QStringLiteral("scriptPromptDialog"));
    dialog.setWindowTitle(tr("Script"));
    dialog.setLabelText(message);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(default_text);
    const bool ok = exec_dialog(dialog) == QDialog::Accepted;
    if (accepted != nullptr) {
        *accepted = ok;
    }
    return ok ? dialog.textValue() : QString();
}

// An empty result means that no folder was chosen, which is also the answer for an unattended run.
// The two file choosers below follow the same rule, so scripts meet one case and not two.
QString ScriptEngineHost::choose_folder(const QString& title) {
    if (unattended_run()) {
        return {};
    }
    ModalWatchdogPause pause(*this);
    const QString caption = title.isEmpty() ? tr("Choose Folder") : title;
    return get_existing_directory(&window_, caption, QString(), QStringLiteral("scriptChooseFolderDialog"));
}

QString ScriptEngineHost::choose_open_file(const QString& title, const QString& filter) {
    if (unattended_run()) {
        return {};
    }
    ModalWatchdogPause pause(*this);
    // Empty texts from the script are replaced here, so the dialog has a caption and a filter that
    // shows all files.
    return get_open_file_name(&window_, title.isEmpty() ? tr("Choose File") : title, QString(),
                              filter.isEmpty() ? tr("All files (*)") : filter, nullptr,
                              QStringLiteral("scriptChooseOpenFileDialog"));
}

QString ScriptEngineHost::choose_save_file(const QString& title, const QString& filter) {
    if (unattended_run()) {
        return {};
    }
    ModalWatchdogPause pause(*this);
    return get_save_file_name(&window_, title.isEmpty() ? tr("Save File") : title, QString(),
                              filter.isEmpty() ? tr("All files (*)") : filter, nullptr,
                              QStringLiteral("scriptChooseSaveFileDialog"));
}

}  // namespace velmor::ui
