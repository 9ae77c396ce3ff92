/*
 * Keeps the latest save progress under a mutex and passes a report to the record that the
 * innermost scope on the calling thread chose, so a thread without a scope reports nowhere.
 */
#include "ui/session/save_progress.h"

namespace velmor::ui {

namespace {

thread_local SaveProgress* t_current_progress = nullptr;

}  // namespace

void SaveProgress::report(int done, int total, Kind kind, const QString& label) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        state_ = State{done, total, kind, label};
    }
    if (on_change_) {
        on_change_();
    }
}

SaveProgress::State SaveProgress::state() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

ScopedSaveProgress::ScopedSaveProgress(SaveProgress& progress) noexcept : previous_(t_current_progress) {
    t_current_progress = &progress;
}

// Scopes must end in reverse order on the thread that opened them, or a stale pointer stays
// current.
ScopedSaveProgress::~ScopedSaveProgress() { t_current_progress = previous_; }

void report_save_progress(int done, int total, SaveProgress::Kind kind, const QString& label) {
    if (t_current_progress != nullptr) {
        t_current_progress->report(done, total, kind, label);
    }
}

}  // namespace velmor::ui
