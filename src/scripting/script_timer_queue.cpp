/*
 * Keeps timers in a map by id and their due times in a heap whose slots stay behind when a timer
 * is cleared or moved. A slot counts only while its order equals the one stored with its timer;
 * stale slots go when they reach the top or when compact rebuilds the heap. A serving pass is
 * begin_pass, then take_due until it answers nothing.
 */
#include "scripting/script_timer_queue.h"

#include <algorithm>
#include <utility>

namespace velmor::ui {

namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;

}  // namespace

ScriptTimerQueue::ScriptTimerQueue() { clock_.start(); }

void ScriptTimerQueue::add(int id, QJSValue callback, int requested_ms, bool repeat) {
    const std::int64_t now = now_ns();
    Timer timer;
    timer.callback = std::move(callback);
    timer.repeat = repeat;
    timer.requested_ms = requested_ms;
    // Widened to 64 bits before multiplying: 5000 ms is 5,000,000,000 ns, too much for a 32-bit
    // int.
    timer.due_ns = now + std::int64_t{std::max(requested_ms, 0)} * kNanosecondsPerMillisecond;
    timer.since_ns = now;
    timer.order = next_order_++;
    slots_.push(Slot{timer.due_ns, timer.order, id});
    // Reusing an id replaces its timer, and the new order makes the old slot stale.
    timers_.insert_or_assign(id, std::move(timer));
}

bool ScriptTimerQueue::remove(int id) {
    const bool removed = timers_.erase(id) > 0;
    compact();
    return removed;
}

void ScriptTimerQueue::clear() {
    timers_.clear();
    slots_ = {};
}

ScriptTimerQueue::Timer* ScriptTimerQueue::find(int id) {
    const auto found = timers_.find(id);
    return found != timers_.end() ? &found->second : nullptr;
}

void ScriptTimerQueue::reschedule(int id, std::int64_t due_ns) {
    Timer* timer = find(id);
    if (timer == nullptr) {
        return;
    }
    timer->due_ns = due_ns;
    timer->order = next_order_++;
    slots_.push(Slot{due_ns, timer->order, id});
    compact();
}

void ScriptTimerQueue::settle_top() {
    while (!slots_.empty()) {
        const Slot& top = slots_.top();
        const auto found = timers_.find(top.id);
        if (found != timers_.end() && found->second.order == top.order) {
            return;
        }
        slots_.pop();
    }
}

void ScriptTimerQueue::compact() {
    // With 10 live timers up to 84 slots are kept; rebuilding only past that spreads its linear
    // cost over many changes.
    if (slots_.size() <= 2 * timers_.size() + 64) {
        return;
    }
    std::vector<Slot> live;
    live.reserve(timers_.size());
    for (const auto& [id, timer] : timers_) {
        live.push_back(Slot{timer.due_ns, timer.order, id});
    }
    slots_ = decltype(slots_)(std::greater<>(), std::move(live));
}

std::optional<std::int64_t> ScriptTimerQueue::next_due_ns() {
    settle_top();
    if (slots_.empty()) {
        return std::nullopt;
    }
    return slots_.top().due_ns;
}

void ScriptTimerQueue::begin_pass(std::int64_t now_ns) {
    pass_now_ns_ = now_ns;
    // Orders given out from here on are not below this mark, so a timer made or moved during the
    // pass fails the test in take_due.
    pass_order_ = next_order_;
}

std::optional<int> ScriptTimerQueue::take_due() {
    settle_top();
    if (slots_.empty()) {
        return std::nullopt;
    }
    const Slot top = slots_.top();
    if (top.due_ns > pass_now_ns_ || top.order >= pass_order_) {
        return std::nullopt;
    }
    slots_.pop();
    return top.id;
}

void ScriptTimerQueue::note_busy(std::int64_t begin_ns, std::int64_t end_ns) {
    // Negative means no span yet. Spans 100 to 200 and 300 to 400 join into 100 to 400, the gap
    // included.
    busy_begin_ns_ = busy_begin_ns_ < 0 ? begin_ns : std::min(busy_begin_ns_, begin_ns);
    busy_end_ns_ = std::max(busy_end_ns_, end_ns);
}

}  // namespace velmor::ui
