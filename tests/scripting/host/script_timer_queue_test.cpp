// The queue of a run's script timers: the order timers come due in, a pass
// that leaves timers made or moved during it for the next, clearing and
// moving at any size, and the busy spans that repeating timers skip.

#include <gtest/gtest.h>

#include <QJSValue>

#include <optional>
#include <vector>

#include "scripting/script_timer_queue.h"

namespace velmor::ui {
namespace {

constexpr std::int64_t kMs = 1000000;

// Every id the pass at `now` takes, in order, each removed as taken.
std::vector<int> drain(ScriptTimerQueue& queue, std::int64_t now) {
    std::vector<int> ids;
    queue.begin_pass(now);
    while (const std::optional<int> id = queue.take_due()) {
        ids.push_back(*id);
        queue.remove(*id);
    }
    return ids;
}

TEST(ScriptTimerQueue, TimersComeDueByTimeThenByTheOrderTheyWereMade) {
    ScriptTimerQueue queue;
    queue.add(1, QJSValue(), 30, false);
    queue.add(2, QJSValue(), 10, false);
    queue.add(3, QJSValue(), 10, false);
    queue.add(4, QJSValue(), -5, false);
    queue.add(5, QJSValue(), 0, true);
    const std::int64_t later = queue.now_ns() + 100 * kMs;
    EXPECT_EQ(drain(queue, later), (std::vector<int>{4, 5, 2, 3, 1}));
    EXPECT_TRUE(queue.empty());
}

TEST(ScriptTimerQueue, APassLeavesWhatIsNotDueAndWhatItMadeOrMovedForTheNext) {
    ScriptTimerQueue queue;
    queue.add(1, QJSValue(), 0, true);
    queue.add(2, QJSValue(), 0, false);
    queue.add(3, QJSValue(), 60000, false);
    const std::int64_t now = queue.now_ns() + kMs;
    queue.begin_pass(now);
    ASSERT_EQ(queue.take_due(), std::optional<int>(1));
    // A repeating zero-delay timer moved to now waits for the next pass, as
    // does a timer made during this one.
    queue.reschedule(1, now);
    queue.add(4, QJSValue(), 0, false);
    ASSERT_EQ(queue.take_due(), std::optional<int>(2));
    queue.remove(2);
    EXPECT_EQ(queue.take_due(), std::nullopt);
    EXPECT_EQ(queue.size(), 3u);
    // Timer 4 was made before the moment timer 1 was moved to.
    EXPECT_EQ(drain(queue, queue.now_ns() + kMs), (std::vector<int>{4, 1}));
    EXPECT_TRUE(queue.next_due_ns().has_value());
}

TEST(ScriptTimerQueue, ClearedAndMovedTimersAreNeverTakenAtAnySize) {
    for (const int count : {1, 7, 100, 5000}) {
        SCOPED_TRACE(count);
        ScriptTimerQueue queue;
        for (int id = 1; id <= count; ++id) {
            queue.add(id, QJSValue(), id % 3, false);
        }
        // Every even timer cleared, every odd one moved past the others.
        const std::int64_t far = queue.now_ns() + 1000 * kMs;
        for (int id = 1; id <= count; ++id) {
            if (id % 2 == 0) {
                EXPECT_TRUE(queue.remove(id));
                EXPECT_FALSE(queue.remove(id));
            } else {
                queue.reschedule(id, far + id);
            }
        }
        std::vector<int> expected;
        for (int id = 1; id <= count; id += 2) {
            expected.push_back(id);
        }
        EXPECT_TRUE(drain(queue, far - 1).empty());
        EXPECT_EQ(drain(queue, far + count), expected);
    }
}

TEST(ScriptTimerQueue, BusySpansAreJoinedUntilForgotten) {
    ScriptTimerQueue queue;
    EXPECT_FALSE(queue.came_due_while_busy(0));
    queue.note_busy(100, 200);
    queue.note_busy(300, 400);
    EXPECT_FALSE(queue.came_due_while_busy(99));
    EXPECT_TRUE(queue.came_due_while_busy(100));
    EXPECT_TRUE(queue.came_due_while_busy(250));
    EXPECT_FALSE(queue.came_due_while_busy(400));
    queue.forget_busy();
    EXPECT_FALSE(queue.came_due_while_busy(250));
}

TEST(ScriptTimerQueue, FullAtTheLimit) {
    ScriptTimerQueue queue;
    for (int id = 1; id < static_cast<int>(ScriptTimerQueue::kMaxTimers); ++id) {
        queue.add(id, QJSValue(), 1000, false);
    }
    EXPECT_FALSE(queue.full());
    queue.add(0, QJSValue(), 1000, false);
    EXPECT_TRUE(queue.full());
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.next_due_ns(), std::nullopt);
}

}  // namespace
}  // namespace velmor::ui
