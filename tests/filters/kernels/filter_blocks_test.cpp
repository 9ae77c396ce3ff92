/*
 * Tests a runner that splits the rows of an image into blocks, hands them to several threads when
 * the work is large enough, and reports progress from the calling thread. The first test fixes the
 * arithmetic of the split; the rest watch real runs with kernels that count rows, note thread ids
 * or throw. Several kernels wait for an event instead of trusting the scheduler, each with a time
 * limit so a failure cannot hang the run. One test caps the memory of a child process to see work
 * finish where no thread can start.
 */
#include "filters/kernels/filter_blocks.h"

#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace velmor {
namespace {

// Eight worker threads on every machine, unless the run names its own count.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

constexpr std::uint64_t kHeavy = 1u << 24;  // work per row that always fans out

TEST(FilterBlockLayout, SplitsByThreadsAndRows) {
    // One split: the inputs, then the thread count and rows per block expected from them.
    struct Case {
        int rows;
        std::uint64_t work;
        int available;
        int threads, block_rows;
    };
    // Work fans out from rows · work = 4194304 on, one less stays on one thread with blocks of one
    // row. Threads are limited by those available, by the rows and by 16. Each thread gets about
    // eight blocks: 2000 / (8 · 8) gives 31 and 10000 / (16 · 8) gives 78, rounded down but at
    // least 1. The last case has a product too large for 64 bits, which must count as large work
    // and not wrap to a small number.
    for (const Case& c : {Case{2000, kHeavy, 8, 8, 31}, Case{100, 1, 8, 1, 1}, Case{4194303, 1, 8, 1, 1},
                          Case{4194304, 1, 8, 8, 65536}, Case{1, 4194304, 8, 1, 1}, Case{3, kHeavy, 8, 3, 1},
                          Case{10000, kHeavy, 64, 16, 78}, Case{2000, kHeavy, 1, 1, 1}, Case{0, kHeavy, 8, 1, 1},
                          Case{2, ~std::uint64_t{0}, 8, 2, 1}}) {
        const FilterBlockLayout layout = filter_block_layout(c.rows, c.work, c.available);
        EXPECT_EQ(layout.threads, c.threads) << c.rows << " rows of " << c.work;
        EXPECT_EQ(layout.block_rows, c.block_rows) << c.rows << " rows of " << c.work;
    }
}

// Records what a runner reports. The sink holds a pointer to its own object, so a copied or moved
// Reports would go on writing to the first one. The containers have no lock, which relies on
// reports coming from one thread; the recorded ids let a test check that.
struct Reports {
    std::vector<std::pair<int, int>> calls;
    std::set<std::thread::id> threads;
    int refuse_from = -1;  // refuse reports whose done reaches this
    FilterProgress sink{[this](int done, int total, FilterProgressStage stage) {
        EXPECT_EQ(stage, FilterProgressStage::Sharpening);
        calls.emplace_back(done, total);
        threads.insert(std::this_thread::get_id());
        return refuse_from < 0 || done < refuse_from;
    }};
};

TEST(RunFilterBlocks, NoRowsReportsOnce) {
    Reports reports;
    int calls = 0;
    // Without rows the kernel is not called, yet a listener gets one report of 1 of 1, so a
    // progress display still ends. Negative counts act the same, and the sink may be null.
    run_filter_blocks(0, kHeavy, &reports.sink, FilterProgressStage::Sharpening, [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(reports.calls, (std::vector<std::pair<int, int>>{{1, 1}}));
    run_filter_blocks(-3, kHeavy, nullptr, FilterProgressStage::Sharpening, [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(RunFilterBlocks, SmallJobsRunRowByRowOnTheCallingThread) {
    Reports reports;
    std::vector<std::pair<int, int>> blocks;
    const std::thread::id caller = std::this_thread::get_id();
    // 100 rows of work 10 make 1000, far below the limit for fanning out, so blocks are single
    // rows in order.
    run_filter_blocks(100, 10, &reports.sink, FilterProgressStage::Sharpening, [&](int first, int end) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        blocks.emplace_back(first, end);
    });
    std::vector<std::pair<int, int>> expected_blocks;
    std::vector<std::pair<int, int>> expected_reports{{0, 100}};
    for (int y = 0; y < 100; ++y) {
        expected_blocks.emplace_back(y, y + 1);
        expected_reports.emplace_back(y + 1, 100);
    }
    // The closing report repeats the whole after the last row's own, which makes 102 reports for
    // 100 rows.
    expected_reports.emplace_back(100, 100);
    EXPECT_EQ(blocks, expected_blocks);
    EXPECT_EQ(reports.calls, expected_reports);
}

TEST(RunFilterBlocks, LargeJobsCoverEveryRowOnceWithinTheThreadBudget) {
    ASSERT_TRUE(kThreadsChosen);
    for (const int budget : {1, 3, 8}) {
        const BlockingFanoutBudgetScope scope(budget);
        constexpr int rows = 777;
        std::vector<std::atomic<int>> seen(rows);
        std::mutex mutex;
        std::condition_variable second_arrived;
        std::set<std::thread::id> workers;
        Reports reports;
        // The machine or the environment may give fewer threads than the budget allows, so the
        // smaller number is the limit to test against.
        const int expected = std::min(budget, hardware_worker_threads());
        run_filter_blocks(rows, kHeavy, &reports.sink, FilterProgressStage::Sharpening, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                // Counting per row finds both a skipped row, which stays at 0, and one handed to
                // two threads, which reaches 2.
                seen[static_cast<std::size_t>(y)].fetch_add(1);
            }
            // The first thread holds its block until a second one runs one,
            // however slowly threads start on a loaded machine.
            std::unique_lock lock(mutex);
            workers.insert(std::this_thread::get_id());
            second_arrived.notify_all();
            // Waiting releases the mutex, so a second thread can enter and be counted. The set
            // only grows, so later blocks pass at once, and with a budget of one the condition
            // holds from the start. If no second thread comes, the wait ends after 30 seconds and
            // the check on the number of workers fails.
            second_arrived.wait_for(lock, std::chrono::seconds(30),
                                    [&] { return static_cast<int>(workers.size()) >= std::min(expected, 2); });
        });
        for (int y = 0; y < rows; ++y) {
            EXPECT_EQ(seen[static_cast<std::size_t>(y)].load(), 1) << y;
        }
        EXPECT_LE(static_cast<int>(workers.size()), expected);
        EXPECT_GE(static_cast<int>(workers.size()), std::min(expected, 2));
        // Progress only from the calling thread, never backwards, ending at the whole.
        EXPECT_EQ(reports.threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
        ASSERT_GE(reports.calls.size(), 2u);
        EXPECT_EQ(reports.calls.front(), (std::pair<int, int>{0, rows}));
        EXPECT_EQ(reports.calls.back(), (std::pair<int, int>{rows, rows}));
        for (std::size_t i = 1; i < reports.calls.size(); ++i) {
            EXPECT_LE(reports.calls[i - 1].first, reports.calls[i].first);
        }
    }
}

// Caps the address space so that no other thread's stack fits, then runs a
// job that fans out and a task that wants a thread of its own; exits 0 when
// no thread could start and both were still done, each row once.
[[noreturn]] void run_where_no_thread_starts() {
    constexpr int rows = 777;
    // Allocated before the cap is set, while memory is still available.
    std::vector<std::atomic<int>> seen(rows);
    long long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    const bool read = statm != nullptr && std::fscanf(statm, "%lld", &pages) == 1;
    if (statm != nullptr) {
        std::fclose(statm);
    }
    // The first number in statm is the size of the address space in pages. The cap leaves 2 MiB
    // above it: room for small allocations, but not for a thread stack of the usual 8 MiB.
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2u << 20);
    const rlimit ceiling{cap, cap};
    if (!read || setrlimit(RLIMIT_AS, &ceiling) != 0) {
        // Code 2 sets a failed preparation apart from a failed check, which exits with 1. _Exit
        // skips destructors and exit handlers, which might need memory under the cap.
        std::_Exit(2);
    }
    bool no_thread = false;
    try {
        // Confirms that the cap works; otherwise the run below would prove nothing. If the thread
        // does start it must be joined, as destroying a joinable thread ends the process.
        std::thread probe([] {});
        probe.join();
    } catch (const std::system_error&) {
        no_thread = true;
    }
    run_filter_blocks(rows, kHeavy, nullptr, FilterProgressStage::Sharpening, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            seen[static_cast<std::size_t>(y)].fetch_add(1);
        }
    });
    bool once = true;
    for (const std::atomic<int>& count : seen) {
        once = once && count.load() == 1;
    }
    // With no thread to be had, the task is kept and runs inside get() on this thread.
    std::future<int> deferred = async_or_deferred([] { return 42; });
    std::_Exit(no_thread && once && deferred.get() == 42 ? 0 : 1);
}

// In a child process: the cap would end this one's other tests. A child
// started afresh, as the system keeps the stacks of ended threads for new ones.
TEST(RunFilterBlocks, WorkWhoseThreadsCannotStartIsDoneOnTheThreadsThereAre) {
    ASSERT_TRUE(kThreadsChosen);
    // In this style the child runs the test program anew up to the EXPECT_EXIT, instead of going
    // on from a fork of a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_where_no_thread_starts(), testing::ExitedWithCode(0), "");
}

TEST(RunFilterBlocks, ARefusalStopsEveryThreadBeforeReturning) {
    const std::thread::id caller = std::this_thread::get_id();
    // Computed with the same inputs the runner gets, to turn a number of blocks into rows at the
    // end.
    const FilterBlockLayout layout = filter_block_layout(4000, kHeavy, hardware_worker_threads());
    // 0 refuses the very first report; 200 lets some rows finish first.
    for (const int refuse_from : {0, 200}) {
        std::atomic<bool> refused{false};
        std::atomic<int> running{0};
        std::atomic<int> blocks{0};
        int blocks_when_refused = -1;
        FilterProgress sink{[&](int done, int, FilterProgressStage) {
            if (done < refuse_from) {
                return true;
            }
            // The count is taken before the flag is raised, so it does not include blocks that
            // workers start once released. A plain int is enough, as reports come from the calling
            // thread; the flag and counters are shared with workers and have to be atomic.
            blocks_when_refused = blocks.load();
            refused = true;
            return false;
        }};
        // Workers hold their first block until the refusal and are slow
        // afterwards, so however the threads are scheduled the refusal comes
        // while most blocks are left.
        EXPECT_THROW(run_filter_blocks(4000, kHeavy, &sink, FilterProgressStage::Sharpening,
                                       [&](int, int) {
                                           running.fetch_add(1);
                                           blocks.fetch_add(1);
                                           if (std::this_thread::get_id() != caller) {
                                               const auto give_up =
                                                   std::chrono::steady_clock::now() + std::chrono::seconds(5);
                                               // The limit of five seconds lets the test fail
                                               // instead of hang if the refusal does not come.
                                               while (!refused && std::chrono::steady_clock::now() < give_up) {
                                                   std::this_thread::sleep_for(std::chrono::microseconds(100));
                                               }
                                               std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                           }
                                           running.fetch_sub(1);
                                       }),
                     FilterCancelled);
        // By the time the exception arrives, each thread must have left the kernel, since the
        // kernel refers to local variables of the caller that may be gone soon after.
        EXPECT_EQ(running.load(), 0);
        const int after = blocks.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(blocks.load(), after) << "a thread went on after the runner returned";
        ASSERT_GE(blocks_when_refused, 0);
        // Not all rows may have been handed out. With eight threads a block has 4000 / 64 = 62
        // rows, so 64 blocks at most, out of the 65 that cover the image.
        EXPECT_LT(after * layout.block_rows, 4000);
    }
}

TEST(RunFilterBlocks, KernelExceptionsReachTheCallerUnchanged) {
    const std::thread::id caller = std::this_thread::get_id();
    // First any thread that reaches row 1500 throws, then only workers do, from their first block
    // on. The second case shows that an exception crosses from a worker to the caller.
    for (const bool on_worker : {false, true}) {
        if (on_worker && hardware_worker_threads() < 2) {
            continue;  // a run told to use one thread has no workers
        }
        std::atomic<int> running{0};
        try {
            run_filter_blocks(3000, kHeavy, nullptr, FilterProgressStage::Sharpening, [&](int first, int) {
                running.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                // Lowered before the throw; otherwise the failing thread would leave the counter
                // above 0 and the check below would fail for the wrong reason.
                running.fetch_sub(1);
                const bool worker = std::this_thread::get_id() != caller;
                if ((on_worker && worker) || (!on_worker && first >= 1500)) {
                    throw std::length_error("kernel failed");
                }
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), "kernel failed");
        }
        EXPECT_EQ(running.load(), 0);
    }
}

}  // namespace
}  // namespace velmor
