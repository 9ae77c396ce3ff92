// Starting dialogs: one preparation for every dialog, and the unattended skip.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unattended_automation.h"

namespace velmor::ui {

namespace {

// Runs dialogs after one shared preparation, either through QDialog's own exec or non-modally in a
// local event loop, and answers Rejected without showing anything when the automation above the
// dialog works unattended. Each non-modal run registers its loop on a per-thread stack, so that
// unwinding can end the innermost run and carry an exception out through it. The remaining
// functions wait for a window's geometry to settle and close open popups.
[[nodiscard]] bool exempt_from_unattended(const QString& name) {
    return name == QLatin1String("aiSetupDialog") || name == QLatin1String("velmorSplashScreen") ||
           name == QLatin1String("velmorPreferencesDialog");
}

// Lives on the stack of run_non_modal_dialog; the list only borrows its address. The exception
// stays null unless unwind_non_modal_dialog_loop fills it.
struct NonModalDialogLoopFrame {
    QEventLoop* loop = nullptr;
    std::exception_ptr exception;
};

std::vector<NonModalDialogLoopFrame*>& non_modal_dialog_loop_frames() {
    thread_local std::vector<NonModalDialogLoopFrame*> frames;
    return frames;
}

// The kit's preparation shared by every run.
void prepare_dialog(QDialog& dialog) {
    equalize_dialog_button_rows(dialog);
    remember_dialog_position(dialog);
    install_scrub_labels_in_layout(dialog.layout());
    ensure_slider_drag_coalescing();
}

class WindowSettleWatcher final : public QObject {
public:
    explicit WindowSettleWatcher(QObject* parent) : QObject(parent) { since_change_.start(); }
    [[nodiscard]] qint64 quiet_ms() const { return since_change_.elapsed(); }

protected:
    // Only observes: the event goes on to the base filter, so the window still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowStateChange) {
            since_change_.restart();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer since_change_;
};

[[nodiscard]] bool window_zoom_pending(const QWidget& window) {
    if (!(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) || window.screen() == nullptr) {
        return false;
    }
    const QRect available = window.screen()->availableGeometry();
    // Integer form of "narrower than 90% or lower than 80%" of the available area. With 1920 x
    // 1040 available, a maximized window still counts as pending below 1728 wide or 832 high.
    return window.width() * 10 < available.width() * 9 || window.height() * 10 < available.height() * 8;
}

}  // namespace

bool unattended_dialog(const QWidget& dialog) {
    const UnattendedAutomation* automation = unattended_automation_of(dialog.parent());
    if (automation == nullptr) {
        return false;
    }
    // The exemption needs the automation object to be a visible widget as well; otherwise its own
    // answer decides, whatever the dialog's name.
    const auto* window = dynamic_cast<const QWidget*>(automation);
    if (window != nullptr && window->isVisible() && !qEnvironmentVariableIsSet("VELMOR_HEADLESS") &&
        exempt_from_unattended(dialog.objectName())) {
        return false;
    }
    return automation->unattended_automation();
}

int exec_dialog(QDialog& dialog) {
    if (unattended_dialog(dialog)) {
        return QDialog::Rejected;
    }
    prepare_dialog(dialog);
    // A delete-on-close dialog may be gone when its loop returns.
    QPointer<QDialog> guard(&dialog);
    const int result = dialog.exec();
    return guard.isNull() ? QDialog::Rejected : result;
}

// Only macOS needs an anchor: elsewhere the dialog's transient parent keeps it
// above, so no anchor is installed and no property is set.
void keep_dialog_above_parent_window(QDialog& /*dialog*/) {}

int run_non_modal_dialog(QDialog& dialog) {
    if (unattended_dialog(dialog)) {
        return QDialog::Rejected;
    }
    prepare_dialog(dialog);
    keep_dialog_above_parent_window(dialog);
    dialog.setModal(false);
    dialog.setWindowModality(Qt::NonModal);
    if (QWidget* parent = dialog.parentWidget()) {
        if (auto* owner = qobject_cast<QDialog*>(parent->window()); owner != nullptr && owner != &dialog) {
            // The owner is not blocked while this dialog runs, so it can finish first; rejecting
            // this dialog then ends its loop too.
            QObject::connect(owner, &QDialog::finished, &dialog, &QDialog::reject);
        }
    }
    QPointer<QDialog> guard(&dialog);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // Covers a dialog deleted without finishing, which would otherwise leave the loop waiting.
    QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    NonModalDialogLoopFrame frame;
    frame.loop = &loop;
    auto& frames = non_modal_dialog_loop_frames();
    frames.push_back(&frame);
    // Unregisters the frame on every exit, including the rethrow. Nested runs return in reverse
    // order, so the last entry is this run's own.
    struct Pop {
        std::vector<NonModalDialogLoopFrame*>& frames;
        ~Pop() { frames.pop_back(); }
    } pop{frames};
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    loop.exec(QEventLoop::AllEvents);
    // Rethrown only after the loop has returned, so the exception does not travel through Qt's
    // event dispatch.
    if (frame.exception) {
        std::rethrow_exception(frame.exception);
    }
    return guard.isNull() ? QDialog::Rejected : guard->result();
}

bool unwind_non_modal_dialog_loop(std::exception_ptr exception) {
    auto& frames = non_modal_dialog_loop_frames();
    if (frames.empty()) {
        return false;
    }
    NonModalDialogLoopFrame* frame = frames.back();
    // The first exception wins; a later one is dropped, though the call still returns true.
    if (!frame->exception) {
        frame->exception = std::move(exception);
    }
    frame->loop->quit();
    return true;
}

bool wait_for_window_to_settle(QWidget& widget, int timeout_ms) {
    QWidget* top = widget.window();
    if (top == nullptr || !top->isVisible()) {
        return false;
    }
    if (top->windowHandle() == nullptr) {
        return true;
    }
    QPointer<QWidget> window(top);
    // Has no parent, so the window's destruction does not delete it; it is deleted by hand below.
    auto* watcher = new WindowSettleWatcher(nullptr);
    top->installEventFilter(watcher);
    QElapsedTimer overall;
    overall.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (window.isNull() || !window->isVisible() || overall.elapsed() >= timeout_ms) {
            loop.quit();
            return;
        }
        QWindow* handle = window->windowHandle();
        // The quiet time starts with the watcher, so even a still window waits about 80 ms. After
        // a last resize at 200 ms, the first tick from 280 ms on may end the wait.
        if (handle == nullptr || !handle->isExposed() || watcher->quiet_ms() < 80) {
            return;
        }
        if (window_zoom_pending(*window)) {
            return;
        }
        loop.quit();
    });
    tick.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!window.isNull()) {
        window->removeEventFilter(watcher);
    }
    delete watcher;
    // Also true after a timeout with the window still visible, so true does not prove that it
    // settled.
    return !window.isNull() && window->isVisible();
}

void close_open_popup_widgets() {
    // Closing one popup can uncover another, hence the repetition; the limit stops an endless
    // chain.
    for (int pass = 0; pass < 16; ++pass) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) {
            return;
        }
        popup->close();
        // A widget can refuse to close, so hiding is tried next. The popup is touched again only
        // while it is still the active one.
        if (QApplication::activePopupWidget() == popup) {
            popup->hide();
            if (QApplication::activePopupWidget() == popup) {
                return;
            }
        }
    }
}

}  // namespace velmor::ui
