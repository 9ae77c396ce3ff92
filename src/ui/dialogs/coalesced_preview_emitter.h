#pragma once

// The preview throttle of the settings dialogs: a stream of preview requests
// becomes at most one delivery per 33 ms, always the newest request, and a
// caller can force an immediate delivery. GUI thread only.

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

namespace velmor::ui {

// What an adjustment dialog asks to preview: whether to show it, and the record.
template <typename T>
struct AdjustmentPreviewRequest {
    bool enabled = true;
    T settings{};
};

template <typename R>
class CoalescedPreviewEmitter {
public:
    static constexpr int kIntervalMs = 33;

    // The timer belongs to `owner`: nothing fires once the owner is gone.
    CoalescedPreviewEmitter(QObject& owner, std::function<void(const R&)> deliver_fn)
        : timer_(new QTimer(&owner)), deliver_fn_(std::move(deliver_fn)) {
        timer_->setSingleShot(true);
        timer_->setInterval(kIntervalMs);
        QObject::connect(timer_, &QTimer::timeout, &owner, [this] { deliver(); });
    }
    // The timer stays the owner's; the pending request is dropped, never delivered.
    ~CoalescedPreviewEmitter() = default;
    CoalescedPreviewEmitter(const CoalescedPreviewEmitter&) = delete;
    CoalescedPreviewEmitter& operator=(const CoalescedPreviewEmitter&) = delete;

    // Throttled: the first request opens a window that later ones do not extend.
    void schedule(R request) {
        pending_ = std::move(request);
        if (!timer_->isActive()) {
            timer_->start();
        }
    }

    // At once; a waiting request is replaced and its window closed.
    void flush(R request) {
        timer_->stop();
        pending_ = std::move(request);
        deliver();
    }

    // A request made from inside the delivery waits for the next one.
    void deliver() {
        if (!pending_.has_value() || !deliver_fn_) {
            return;
        }
        R request = std::move(*pending_);
        pending_.reset();
        deliver_fn_(request);
    }

    [[nodiscard]] bool waiting() const noexcept { return timer_->isActive(); }
    [[nodiscard]] bool has_pending() const noexcept { return pending_.has_value(); }

private:
    QTimer* timer_;
    std::optional<R> pending_;
    std::function<void(const R&)> deliver_fn_;
};

}  // namespace velmor::ui
