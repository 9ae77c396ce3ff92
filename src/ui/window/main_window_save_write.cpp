// The write step of every save and export: on a thread of its own or on the
// GUI thread, with a progress dialog once the write takes longer than a short
// delay.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <system_error>

#include "core/process/work_cancel.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/save_progress.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// "VELMOR_SAVE_PROGRESS_DELAY_MS" when it is a whole number (negative as 0), else 400.
[[nodiscard]] int save_progress_delay_ms() {
    bool whole = false;
    const int value = qEnvironmentVariableIntValue("VELMOR_SAVE_PROGRESS_DELAY_MS", &whole);
    return whole ? std::max(value, 0) : 400;
}

[[nodiscard]] QString progress_label(const SaveProgress::State& state, const QString& file_name) {
    if (state.total <= 0) {
        return translated("Saving %1...").arg(file_name);
    }
    if (state.kind == SaveProgress::Kind::pages) {
        return translated("Writing page %1 of %2...").arg(state.done).arg(state.total);
    }
    if (state.done <= 0) {
        return translated("Compositing the image...");
    }
    if (state.done < state.total) {
        if (state.label.isEmpty()) {
            return translated("Saving layer %1 of %2...").arg(state.done).arg(state.total - 1);
        }
        return translated("Saving layer %1 of %2: %3").arg(state.done).arg(state.total - 1).arg(state.label);
    }
    return translated("Writing %1...").arg(file_name);
}

// One waiting step of the GUI thread: the dialog once the delay has passed,
// its label and bar from the latest report, then pending events other than
// user input for at most 15 ms.
class SaveWritePump {
public:
    SaveWritePump(MainWindow& window, const SaveProgress& progress, const QString& path)
        : window_(window), progress_(progress), file_name_(QFileInfo(path).fileName()) {
        clock_.start();
    }
    SaveWritePump(const SaveWritePump&) = delete;
    SaveWritePump& operator=(const SaveWritePump&) = delete;
    ~SaveWritePump() {
        if (dialog_ != nullptr) {
            dialog_->close();
            delete dialog_;
        }
    }

    void step() {
        if (dialog_ == nullptr) {
            if (clock_.elapsed() < save_progress_delay_ms()) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 15);
                return;
            }
            make_dialog();
        }
        const SaveProgress::State state = progress_.state();
        if (state.total <= 0) {
            dialog_->setRange(0, 0);
        } else {
            dialog_->setRange(0, state.total);
            dialog_->setValue(std::clamp(state.done, 0, state.total));
        }
        dialog_->setLabelText(progress_label(state, file_name_));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 15);
    }

private:
    void make_dialog() {
        dialog_ = new QProgressDialog(translated("Saving %1...").arg(file_name_), QString(), 0, 0, &window_,
                                      Qt::WindowFlags());
        dialog_->setObjectName(QStringLiteral("saveProgressDialog"));
        set_progress_dialog_title(*dialog_, translated("Saving %1"), file_name_);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(0);
        dialog_->setCancelButton(nullptr);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        remember_dialog_position(*dialog_);
        dialog_->show();
    }

    MainWindow& window_;
    const SaveProgress& progress_;
    QString file_name_;
    QElapsedTimer clock_;
    QProgressDialog* dialog_ = nullptr;
};

// Holds the document-processing wait for the length of a run.
class ProcessingWait {
public:
    explicit ProcessingWait(MainWindow& window) : window_(window) { window_.begin_document_processing(); }
    ~ProcessingWait() { window_.end_document_processing(); }
    ProcessingWait(const ProcessingWait&) = delete;
    ProcessingWait& operator=(const ProcessingWait&) = delete;

private:
    MainWindow& window_;
};

}  // namespace

void MainWindow::run_save_write(const QString& path, bool run_on_worker, bool show_progress,
                                const std::function<void(SaveProgress&)>& write) {
    SaveProgress progress;
    if (!show_progress || unattended_automation()) {
        write(progress);
        return;
    }
    // Gone before the wait ends, so the agent's requests resume only after the dialog closed.
    ProcessingWait wait(*this);
    SaveWritePump pump(*this, progress, path);
    if (!run_on_worker) {
        progress.set_on_change([&pump] { pump.step(); });
        write(progress);
        return;
    }
    std::future<void> done;
    try {
        done = std::async(std::launch::async, [&write, &progress, cancelled = current_cancel_check()] {
            const ScopedCancelCheck cancel_scope(cancelled);
            write(progress);
        });
    } catch (const std::system_error& error) {
        throw std::system_error(error.code(), "thread constructor failed");
    }
    while (done.wait_until(std::chrono::steady_clock::now() + std::chrono::nanoseconds(15'000'000)) !=
           std::future_status::ready) {
        pump.step();
    }
    done.get();
}

}  // namespace velmor::ui
