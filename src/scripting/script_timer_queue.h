#pragma once

// The timers of one script run (setTimeout, setInterval,
// requestAnimationFrame), kept in one queue ordered by due time and then by
// the order they were made or last moved in. Making, clearing, moving and
// taking a timer cost O(log n) however many are waiting; nothing here
// touches Qt's own timers, so thousands of script timers load the event
// loop with one. The host decides what a due timer does (postponed while
// the run is paused, held while the script is busy). GUI thread.

#include <QElapsedTimer>
#include <QJSValue>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
#include <unordered_map>
#include <vector>

namespace velmor::ui {

class ScriptTimerQueue {
public:
    // The most timers a run may have waiting at once.
    static constexpr std::size_t kMaxTimers = 100000;

    struct Timer {
        QJSValue callback;
        bool repeat = false;
        // As the script passed it, possibly negative.
        int requested_ms = 0;
        std::int64_t due_ns = 0;
        // When the timer was made, last fired or last postponed.
        std::int64_t since_ns = 0;
        std::uint64_t order = 0;
    };

    ScriptTimerQueue();

    // Nanoseconds on the queue's own steady clock.
    [[nodiscard]] std::int64_t now_ns() const { return clock_.nsecsElapsed(); }
    [[nodiscard]] bool empty() const noexcept { return timers_.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return timers_.size(); }
    [[nodiscard]] bool full() const noexcept { return timers_.size() >= kMaxTimers; }

    // Due max(requested_ms, 0) from now. The caller keeps within kMaxTimers.
    void add(int id, QJSValue callback, int requested_ms, bool repeat);
    // False when no such timer waits.
    bool remove(int id);
    void clear();
    [[nodiscard]] Timer* find(int id);
    // Moves the timer to a new due time, behind every timer already due then.
    void reschedule(int id, std::int64_t due_ns);

    // The earliest due time of a waiting timer.
    [[nodiscard]] std::optional<std::int64_t> next_due_ns();
    // Starts a serving pass at `now_ns`: take_due answers only timers due by
    // then and made or moved before the pass began, so that a zero-delay
    // timer made or repeated by a callback waits for the next pass.
    void begin_pass(std::int64_t now_ns);
    // The earliest timer due in the pass, taken out of the order; the caller
    // removes it or moves it. None when the pass has nothing more.
    [[nodiscard]] std::optional<int> take_due();

    // The script was busy from `begin_ns` to `end_ns`: a repeating timer
    // drops the ticks that came due meanwhile. Spans noted before the next
    // pass are joined.
    void note_busy(std::int64_t begin_ns, std::int64_t end_ns);
    [[nodiscard]] bool came_due_while_busy(std::int64_t due_ns) const noexcept {
        return busy_begin_ns_ >= 0 && due_ns >= busy_begin_ns_ && due_ns < busy_end_ns_;
    }
    void forget_busy() noexcept { busy_begin_ns_ = busy_end_ns_ = -1; }

private:
    struct Slot {
        std::int64_t due_ns;
        std::uint64_t order;
        int id;
        bool operator>(const Slot& other) const {
            return due_ns != other.due_ns ? due_ns > other.due_ns : order > other.order;
        }
    };
    // Drops the slots of cleared and moved timers once they outnumber the live ones.
    void compact();
    // Drops stale slots from the top.
    void settle_top();

    QElapsedTimer clock_;
    std::unordered_map<int, Timer> timers_;
    std::priority_queue<Slot, std::vector<Slot>, std::greater<>> slots_;
    std::uint64_t next_order_ = 0;
    std::int64_t pass_now_ns_ = -1;
    std::uint64_t pass_order_ = 0;
    std::int64_t busy_begin_ns_ = -1;
    std::int64_t busy_end_ns_ = -1;
};

}  // namespace velmor::ui
