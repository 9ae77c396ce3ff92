/*
 * Computes adjustment previews on a background worker and drives a progress dialog for filters
 * that run on the calling thread. A preview request goes through the state's start function to a
 * worker, and its result comes back as a queued call that shows it and then starts the waiting
 * request. The generation counter ties a result to its request, so one that has been overtaken is
 * dropped. The progress half wraps a dialog in a callback that reports the percentage and answers
 * whether to go on.
 */
#include "ui/dialogs/async_pixel_preview.h"

#include "ui/shell/background_workers.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace velmor::ui {
namespace {

using State = DestructiveAdjustmentPreviewState;

// Busy is cleared even for a stale or failed result. A null result stands for failure and leaves
// the pixels on show as they are.
void deliver(const std::shared_ptr<State>& state, const std::shared_ptr<bool>& source_shown,
             const DestructiveAdjustmentPreviewHooks& hooks, std::uint64_t token,
             const std::shared_ptr<PixelBuffer>& result) {
    state->running = false;
    if (hooks.set_busy) {
        hooks.set_busy(false);
    }
    if (!state->closed && token == state->generation && result) {
        *source_shown = false;
        if (hooks.show_preview) {
            hooks.show_preview(*result);
        }
    }
    // Comes last because the next start sets running and busy again, which the lines above would
    // otherwise undo.
    start_pending_preview(state);
}

void start_destructive(const std::weak_ptr<State>& weak_state, const std::shared_ptr<bool>& source_shown,
                       const DestructiveAdjustmentPreviewHooks& hooks,
                       const DestructiveAdjustmentPreviewRequest& request) {
    const auto state = weak_state.lock();
    if (!state) {
        return;
    }
    // Needs no worker. Raising the generation makes a job still running deliver a stale token:
    // started as 4, it finds 5 and is not shown. The running flag stays set until that delivery.
    if (request.show_source) {
        state->pending.reset();
        ++state->generation;
        if (!*source_shown) {
            *source_shown = true;
            if (hooks.restore_source) {
                hooks.restore_source();
            }
        }
        return;
    }
    state->running = true;
    const std::uint64_t token = ++state->generation;
    if (hooks.set_busy) {
        hooks.set_busy(true);
    }
    QPointer<QCoreApplication> receiver = QCoreApplication::instance();
    try {
        run_tracked_background_worker([state, source_shown, token, hooks, request, receiver]() {
            std::shared_ptr<PixelBuffer> result;
            try {
                // The computation changes its own buffer, so the source stays unadjusted for the
                // next request.
                auto buffer = std::make_shared<PixelBuffer>(*hooks.source);
                if (!request.compute) {
                    throw std::bad_function_call();
                }
                request.compute(*buffer);
                result = std::move(buffer);
            } catch (const std::exception&) {
                result.reset();
            }
            // Without an application object there is no event loop to deliver to, so the result is
            // dropped.
            QCoreApplication* app = receiver.data();
            if (app == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                app, [state, source_shown, hooks, token, result]() { deliver(state, source_shown, hooks, token, result); },
                Qt::QueuedConnection);
        });
    } catch (...) {
        // No thread could start: report the job as failed at once.
        deliver(state, source_shown, hooks, token, nullptr);
    }
}

}  // namespace

std::shared_ptr<DestructiveAdjustmentPreviewState> make_destructive_adjustment_preview_state(
    DestructiveAdjustmentPreviewHooks hooks) {
    if (!hooks.source) {
        throw std::invalid_argument("A destructive preview needs the layer's source pixels");
    }
    auto state = std::make_shared<State>();
    // Starts true because nothing has been previewed yet, so a first request for the source does
    // not call restore_source.
    auto source_shown = std::make_shared<bool>(true);
    // The start function holds the state strongly so that both live until the close.
    state->start = [state_ref = state, source_shown, hooks = std::move(hooks)](
                       const DestructiveAdjustmentPreviewRequest& request) {
        start_destructive(std::weak_ptr<State>(state_ref), source_shown, hooks, request);
    };
    return state;
}

FilterProgress progress_dialog_filter_progress(QProgressDialog& dialog,
                                               std::function<QString(const QString&)> stage_label,
                                               QEventLoop::ProcessEventsFlags flags, std::function<void()> tick) {
    if (!stage_label) {
        throw std::invalid_argument("A progress dialog needs a stage label function");
    }
    // No percentage equals -1, so the first call updates the dialog even at 0 percent.
    auto last_percent = std::make_shared<int>(-1);
    QProgressDialog* target = &dialog;
    FilterProgress progress;
    progress.callback = [target, last_percent, stage_label = std::move(stage_label), flags, tick = std::move(tick)](
                            int done, int total, FilterProgressStage stage) {
        int percent = 100;
        if (total >= 1) {
            // Widened before multiplying, since an int would overflow once done passes about 21
            // million. 50 of 200 gives 25, and a total below 1 counts as 100.
            const long long scaled = static_cast<long long>(done) * 100 / total;
            percent = static_cast<int>(std::clamp<long long>(scaled, 0, 100));
        }
        if (percent != *last_percent) {
            target->setValue(percent);
            const auto text = filter_progress_stage_text(stage);
            target->setLabelText(stage_label(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
            *last_percent = percent;
            // Lets a click on Cancel arrive before the answer below is read. The percentage is
            // stored first, so a nested call with the same value does not update again.
            QCoreApplication::processEvents(flags);
        }
        if (tick) {
            tick();
        }
        return !target->wasCanceled();
    };
    return progress;
}

void run_filter_compute_with_progress(QProgressDialog& dialog, std::function<QString(const QString&)> stage_label,
                                      std::function<void()> tick,
                                      const std::function<void(FilterProgress&)>& compute) {
    if (!compute) {
        throw std::invalid_argument("A filter run needs a compute function");
    }
    FilterProgress progress =
        progress_dialog_filter_progress(dialog, std::move(stage_label), QEventLoop::AllEvents, std::move(tick));
    compute(progress);
}

}  // namespace velmor::ui
