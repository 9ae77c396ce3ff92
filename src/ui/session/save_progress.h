#pragma once

// The progress record that a save writes into while it runs on a worker
// thread and the save window reads on the interface thread. Writers deep in
// format code report through report_save_progress, which reaches the record
// that a ScopedSaveProgress made current on the calling thread.

#include <QString>

#include <functional>
#include <mutex>

namespace velmor::ui {

class SaveProgress {
public:
    enum class Kind : int {
        layers = 0,  // compositing and saving layers
        pages = 1,
    };

    struct State {
        int done = 0;
        int total = 0;  // below 1: unknown
        Kind kind = Kind::layers;
        QString label;
    };

    SaveProgress() = default;
    SaveProgress(const SaveProgress&) = delete;
    SaveProgress& operator=(const SaveProgress&) = delete;

    // Called on the reporting thread after every report, outside the lock, so
    // it must only post work to the interface thread. Set before the save starts.
    void set_on_change(std::function<void()> on_change) { on_change_ = std::move(on_change); }

    // Any thread.
    void report(int done, int total, Kind kind, const QString& label);
    [[nodiscard]] State state() const;

private:
    mutable std::mutex lock_;
    State state_;
    std::function<void()> on_change_;
};

// Makes a record the calling thread's current one for its lifetime; scopes nest.
class ScopedSaveProgress {
public:
    explicit ScopedSaveProgress(SaveProgress& progress) noexcept;
    ~ScopedSaveProgress();
    ScopedSaveProgress(const ScopedSaveProgress&) = delete;
    ScopedSaveProgress& operator=(const ScopedSaveProgress&) = delete;

private:
    SaveProgress* previous_;
};

// Reports to the calling thread's current record; nothing without one.
void report_save_progress(int done, int total, SaveProgress::Kind kind, const QString& label);

}  // namespace velmor::ui
