// What counts as the growth of a run's own values: resident growth between
// samples with no API call open or begun between them, falls counting
// against it, never below nothing, and no span across an unseen stretch.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "scripting/script_memory_limit.h"

namespace velmor::ui {
namespace {

constexpr std::int64_t kMb = std::int64_t{1} << 20;

TEST(ScriptValueGrowth, CountsOnlyWhatGrewOutsideApiCalls) {
    struct Sample {
        std::int64_t resident_mb;
        std::uint64_t api_calls;
    };
    struct Case {
        const char* what;
        std::vector<Sample> samples;
        std::int64_t grown_mb;
    };
    const Case cases[] = {
        {"pure script growth", {{100, 0}, {300, 0}, {700, 0}}, 600},
        {"a fall counts against it", {{100, 0}, {500, 0}, {300, 0}}, 200},
        {"never below nothing", {{500, 0}, {100, 0}, {150, 0}}, 50},
        {"a call began and ended between", {{100, 2}, {900, 4}, {950, 4}}, 50},
        {"a call open at both samples", {{100, 3}, {900, 3}, {950, 4}}, 0},
        {"an unknown reading starts a new span", {{100, 0}, {-1, 0}, {900, 0}, {950, 0}}, 50},
    };
    for (const Case& c : cases) {
        ScriptValueGrowth growth;
        growth.restart();
        for (const Sample& s : c.samples) {
            growth.sample(s.resident_mb < 0 ? -1 : s.resident_mb * kMb, s.api_calls);
        }
        EXPECT_EQ(growth.grown(), c.grown_mb * kMb) << c.what;
    }
}

TEST(ScriptValueGrowth, KeepsWhatGrewAcrossSpansOfOneRunAndStartsAfreshWithTheNext) {
    ScriptValueGrowth growth;
    growth.restart();
    growth.sample(100 * kMb, 0);
    growth.sample(400 * kMb, 0);
    // Idle between two callbacks: what changed meanwhile is not seen.
    growth.rebase();
    growth.sample(1000 * kMb, 0);
    growth.sample(1100 * kMb, 0);
    EXPECT_EQ(growth.grown(), 400 * kMb);
    growth.restart();
    EXPECT_EQ(growth.grown(), 0);
    growth.sample(1100 * kMb, 0);
    EXPECT_EQ(growth.grown(), 0);
}

}  // namespace
}  // namespace velmor::ui
