/*
 * Drives the executor directly for the warp and mosaic style filters, bypassing the registry's own
 * apply. The invocations carry nothing but an id and the registry has no filters registered, so
 * each routine must be found by id and run without any parameters given. The checks cover row by
 * row progress, cancelling, and buffers with two channels.
 */
#include "filters/builtin/builtin_filter_executor.h"

#include "filters/filter_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

PixelBuffer patterned(int width, int height) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    // The multiplier makes neighbouring bytes differ and the slow i / 7 term shifts the pattern
    // along: byte 7 is 259 + 1 = 260, which wraps to 4.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    }
    return buffer;
}

TEST(DistortPixelateFilters, ReportEveryRowInTheirStageAndStopWhenRefused) {
    struct Case {
        const char* id;
        FilterProgressStage stage;
    };
    const Case cases[] = {
        {"velmor.filters.twirl", FilterProgressStage::Twisting},
        {"velmor.filters.wave", FilterProgressStage::Distorting},
        {"velmor.filters.pinch_bloat", FilterProgressStage::Distorting},
        {"velmor.filters.pixelate", FilterProgressStage::Pixelating},
        {"velmor.filters.color_halftone", FilterProgressStage::RenderingHalftone},
    };
    const FilterRegistry registry;
    for (const Case& c : cases) {
        FilterInvocation invocation;
        invocation.filter_id = c.id;
        // Reports are stored and examined after the run, so the final one can be tested separately
        // from the conditions that hold for all of them.
        std::vector<std::tuple<int, int, FilterProgressStage>> seen;
        const FilterProgress progress{[&](int done, int total, FilterProgressStage stage) {
            seen.emplace_back(done, total, stage);
            return true;
        }};
        PixelBuffer pixels = patterned(9, 8);
        execute_builtin_filter(registry, invocation, pixels, &progress);
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(seen.empty()) << c.id;
        // The total is the image height of 8, and the last report must reach it; ending at 7 would
        // leave a progress display unfinished.
        EXPECT_EQ(seen.back(), std::make_tuple(8, 8, c.stage)) << c.id;
        for (const auto& [done, total, stage] : seen) {
            EXPECT_EQ(stage, c.stage) << c.id;
            EXPECT_EQ(total, 8) << c.id;
            EXPECT_LE(done, 8) << c.id;
        }

        int answers = 0;
        const FilterProgress refusing{[&](int, int, FilterProgressStage) { return ++answers < 3; }};
        PixelBuffer stopped = patterned(9, 8);
        EXPECT_THROW(execute_builtin_filter(registry, invocation, stopped, &refusing), FilterCancelled) << c.id;
        // Exactly three answers: once refused, the routine may not ask again before it throws.
        EXPECT_EQ(answers, 3) << c.id;
    }
}

TEST(DistortPixelateFilters, LeaveTwoChannelBuffersUnchanged) {
    const FilterRegistry registry;
    for (const char* id : {"velmor.filters.twirl", "velmor.filters.wave", "velmor.filters.pinch_bloat",
                           "velmor.filters.pixelate", "velmor.filters.color_halftone"}) {
        // Gray with alpha has too few channels for these filters, which return quietly instead of
        // throwing.
        PixelBuffer pixels(5, 4, PixelFormat{ColorMode::gray, BitDepth::u8, 2});
        std::vector<std::uint8_t>& bytes = pixels.mutable_bytes();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 29);
        }
        // A copy, not a reference: bytes refers to the buffer's own storage and would follow any
        // change the filter made.
        const std::vector<std::uint8_t> before = bytes;
        FilterInvocation invocation;
        invocation.filter_id = id;
        execute_builtin_filter(registry, invocation, pixels, nullptr);
        EXPECT_EQ(pixels.const_bytes(), before) << id;
    }
}

}  // namespace
}  // namespace velmor
