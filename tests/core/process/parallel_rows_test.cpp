/*
 * Checks the helpers that split a range of rows over threads, once in bands whose number follows
 * from limits and once in blocks of a fixed size. Coverage is proved by counting hits per row in
 * atomics, since the callbacks may run at the same time. Other tests check that work already
 * running in a band or block does not split again, and that an exception from a callback reaches
 * the caller after the workers have ended.
 */
#include "core/process/parallel_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmor {
namespace {

TEST(ParallelRows, BandsCoverEveryRowOnce) {
    for (const int rows : {1, 7, 128, 1000, 4097}) {
        std::vector<std::atomic<int>> hits(static_cast<std::size_t>(rows));
        parallel_for_row_bands(rows, 16, 1, [&](int begin, int end) {
            // No callback may get an empty band. A failed ASSERT leaves only the lambda, and the
            // rows it skipped then show up as missing hits below.
            ASSERT_LT(begin, end);
            for (int row = begin; row < end; ++row) {
                hits[static_cast<std::size_t>(row)]++;
            }
        });
        for (int row = 0; row < rows; ++row) {
            ASSERT_EQ(hits[static_cast<std::size_t>(row)].load(), 1) << rows << " rows, row " << row;
        }
    }
}

TEST(ParallelRows, BandCountFollowsLimits) {
    // A value inherited from the shell would force a single band and upset the counts below.
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    const int workers = hardware_worker_threads();
    // Even zero rows give one band, so the count can be used as a divisor.
    EXPECT_EQ(row_band_count(0, 16, 1), 1);
    EXPECT_EQ(row_band_count(100, 16, 128), 1);  // not enough work for two bands
    EXPECT_EQ(row_band_count(1 << 20, 1, 1), 1);
    if (workers >= 2) {
        EXPECT_EQ(row_band_count(1 << 20, 2, 1), 2);
        // A budget of 0 leaves no room for further threads, so the count drops to one although
        // sixteen bands are permitted. The scope ends with this block.
        ThreadFanoutBudgetScope nested(0);
        EXPECT_EQ(row_band_count(1 << 20, 16, 1), 1);
    }
    setenv("VELMOR_RENDER_SINGLE_THREADED", "0", 1);  // any value counts as set
    EXPECT_EQ(row_band_count(1 << 20, 16, 1), 1);
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
}

TEST(ParallelRows, BandsDoNotFanOutAgainAndErrorsReachTheCaller) {
    std::mutex mutex;
    std::set<int> inner_counts;
    parallel_for_row_bands(1024, 4, 1, [&](int, int) {
        std::lock_guard lock(mutex);
        inner_counts.insert(row_band_count(1024, 16, 1));
    });
    // The set merges equal counts, so exactly {1} means that every band saw a count of one.
    EXPECT_EQ(inner_counts, std::set<int>{1});

    EXPECT_THROW(parallel_for_row_bands(1024, 4, 1,
                                        [](int begin, int) {
                                            if (begin > 0) {
                                                throw std::runtime_error("band failed");
                                            }
                                        }),
                 std::runtime_error);
}

TEST(ParallelRows, BlocksCoverEveryRowOnceInTheirOwnSizes) {
    for (const int workers : {1, 2, 64}) {
        // The pairs include uneven ends and a block larger than the range. With 1000 rows in
        // blocks of 7 there are (1000 + 6) / 7 = 143 calls, the last one for rows 994 to 1000.
        // With {5, 100} there is a single call for rows 0 to 5.
        for (const auto& [rows, block] : {std::pair{1, 1}, {7, 3}, {128, 16}, {1000, 7}, {4097, 64}, {5, 100}}) {
            std::vector<std::atomic<int>> hits(static_cast<std::size_t>(rows));
            std::atomic<int> calls{0};
            parallel_for_row_blocks(rows, block, workers, [&](int begin, int end) {
                ++calls;
                ASSERT_EQ(begin % block, 0);
                ASSERT_EQ(end, std::min(begin + block, rows));
                for (int row = begin; row < end; ++row) {
                    hits[static_cast<std::size_t>(row)]++;
                }
            });
            EXPECT_EQ(calls.load(), (rows + block - 1) / block);
            for (int row = 0; row < rows; ++row) {
                ASSERT_EQ(hits[static_cast<std::size_t>(row)].load(), 1) << rows << " rows, row " << row;
            }
        }
    }
    if (hardware_worker_threads() >= 2) {
        std::mutex mutex;
        std::set<int> inner_counts;
        parallel_for_row_blocks(1024, 16, 4, [&](int, int) {
            std::lock_guard lock(mutex);
            inner_counts.insert(row_band_count(1024, 16, 1));
        });
        EXPECT_EQ(inner_counts, std::set<int>{1});
    }
}

TEST(ParallelRows, LowestFailedBlockIsRethrownOnceEveryWorkerHasEnded) {
    for (const int workers : {1, 4}) {
        std::atomic<int> running{0};
        std::atomic<int> started_after_failure{0};
        std::atomic<bool> failed{false};
        try {
            parallel_for_row_blocks(400, 1, workers, [&](int begin, int) {
                if (failed.load()) {
                    ++started_after_failure;
                }
                ++running;
                // Two blocks fail so that the choice between their errors is tested: the lower
                // block wins, whichever worker throws first.
                if (begin == 3 || begin == 5) {
                    failed = true;
                    // Counted down before the throw, because the line after the if is not reached
                    // on this path.
                    --running;
                    throw std::runtime_error(begin == 3 ? "block 3" : "block 5");
                }
                --running;
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            // Block 3 is taken before block 5, and a block once taken runs.
            EXPECT_STREQ(error.what(), "block 3");
        }
        // A count above zero would mean that the call returned while a worker was still using
        // these local variables.
        EXPECT_EQ(running.load(), 0);
        // With several workers a block may already have been taken when the flag goes up, so only
        // the single worker can promise that nothing starts afterwards.
        if (workers == 1) {
            EXPECT_EQ(started_after_failure.load(), 0);
        }
    }
}

}  // namespace
}  // namespace velmor
