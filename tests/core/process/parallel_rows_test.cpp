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
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    const int workers = hardware_worker_threads();
    EXPECT_EQ(row_band_count(0, 16, 1), 1);
    EXPECT_EQ(row_band_count(100, 16, 128), 1);  // not enough work for two bands
    EXPECT_EQ(row_band_count(1 << 20, 1, 1), 1);
    if (workers >= 2) {
        EXPECT_EQ(row_band_count(1 << 20, 2, 1), 2);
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
    EXPECT_EQ(inner_counts, std::set<int>{1});

    EXPECT_THROW(parallel_for_row_bands(1024, 4, 1,
                                        [](int begin, int) {
                                            if (begin > 0) {
                                                throw std::runtime_error("band failed");
                                            }
                                        }),
                 std::runtime_error);
}

}  // namespace
}  // namespace velmor
