/*
 * Tests for running built-in filters on pixel buffers and for the helpers around that: row
 * progress, mixing with the unfiltered picture, RGBA staging and child filters. Most tests build a
 * buffer with patterned or filled_buffer, keep a byte copy, run one call and compare bytes, so
 * both the result and the "left alone" cases are exact. Progress is observed through Reports,
 * whose sink records what it is told and can refuse one chosen report, which is how cancellation
 * is provoked. Expected values are either worked out by hand or taken from running the float
 * routine directly.
 */
#include "filters/builtin/builtin_filter_executor.h"

#include "core/model/sample_access.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/kernels/deep_image.h"
#include "filters/filter_test_support.h"
#include "filters/filter_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor {
namespace {

using test::filled_buffer;
using test::integer_parameter;

constexpr PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};
constexpr PixelFormat kRgba32{ColorMode::rgb, BitDepth::f32, 4};

// Returns a copy, not a view, so a snapshot taken before a filter runs stays fixed while the
// buffer itself is changed.
std::vector<std::uint8_t> bytes_of(const PixelBuffer& buffer) {
    const auto& bytes = buffer.const_bytes();
    return {bytes.begin(), bytes.end()};
}

// Deterministic content: the same size and format give the same bytes on each call, which lets
// tests build equal buffers separately.
PixelBuffer patterned(int width, int height, PixelFormat format) {
    PixelBuffer buffer(width, height, format);
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The i / 7 term keeps the pattern from repeating every 256 bytes, as i * 37 alone would
        // after the cast. Byte 0 is 0, byte 7 is 259 + 1 = 260, stored as 4.
        bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    }
    if (format.depth == BitDepth::f32) {  // keep 32-bit samples finite
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                store_pixel(format, buffer.pixel(x, y), {float(x % 255), float(y % 255), 7.0f, 200.0f});
            }
        }
    }
    return buffer;
}

// Records progress as (done, total) pairs in order of arrival. The vector has no lock, so reports
// have to come one at a time, even from a filter that splits its work.
struct Reports {
    std::vector<std::pair<int, int>> seen;
    // Zero-based index of the report to refuse. The default of -1 matches no report, since the
    // index compared with it starts at 0.
    int refuse_at = -1;
    FilterProgress sink() {
        // The callback captures this, so the Reports object must outlive the FilterProgress and
        // stay where it is.
        return FilterProgress{[this](int done, int total, FilterProgressStage stage) {
            EXPECT_EQ(stage, FilterProgressStage::Filtering);
            seen.emplace_back(done, total);
            // The pair is stored before the answer is worked out, so a refused report also appears
            // in seen. With refuse_at = 0 the first call already returns false.
            return static_cast<int>(seen.size()) - 1 != refuse_at;
        }};
    }
};

TEST(BuiltinFilterExecutor, LeavesBuffersWithoutColourAlone) {
    const FilterRegistry registry;
    Reports reports;
    const FilterProgress progress = reports.sink();
    const PixelFormat formats[] = {PixelFormat::gray8(), PixelFormat{ColorMode::gray, BitDepth::u8, 2},
                                   PixelFormat{ColorMode::gray, BitDepth::u16, 1}, PixelFormat{ColorMode::gray, BitDepth::f32, 2}};
    for (const PixelFormat format : formats) {
        // The unknown id is here to pin the order of checks: a gray buffer returns before the id
        // is judged, so even an id that throws on RGB passes quietly.
        for (const char* id : {"velmor.filters.invert", "velmor.filters.no_such_filter"}) {
            PixelBuffer pixels = patterned(5, 3, format);
            const std::vector<std::uint8_t> before = bytes_of(pixels);
            FilterInvocation invocation;
            invocation.filter_id = id;
            EXPECT_NO_THROW(execute_builtin_filter(registry, invocation, pixels, &progress)) << id;
            EXPECT_EQ(bytes_of(pixels), before) << id;
        }
    }
    // Zero width with a colour format: the call returns without error because there are no pixels,
    // not because colour is absent.
    PixelBuffer empty(0, 4, PixelFormat::rgba8());
    FilterInvocation invert;
    invert.filter_id = "velmor.filters.invert";
    EXPECT_NO_THROW(execute_builtin_filter(registry, invert, empty, &progress));
    // One Reports serves all calls above, so this covers the gray and the empty buffers together:
    // an early return sends no progress, not even a final report.
    EXPECT_TRUE(reports.seen.empty());
}

TEST(BuiltinFilterExecutor, RefusesIdsWithoutRoutineAtEveryDepth) {
    const FilterRegistry registry;
    struct Case {
        const char* id;
        PixelFormat format;
        const char* message;
    };
    const char* unknown = "Unknown catalogued filter identifier";
    const char* unavailable = "This filter is not available in 32-bit documents";
    // At 32 bits a known and an unknown id get the same "not available" message, while 8 and 16
    // bits name the id as unknown. The expected text therefore depends on depth as well as on id.
    const Case cases[] = {
        {"velmor.filters.no_such_filter", PixelFormat::rgba8(), unknown},
        {"velmor.filters.no_such_filter", PixelFormat::rgb8(), unknown},
        {"velmor.filters.no_such_filter", kRgba16, unknown},          // through the 8-bit copy
        {"velmor.filters.invert", kRgba32, unavailable},
        {"velmor.filters.no_such_filter", PixelFormat::rgbf32(), unavailable},
    };
    for (const Case& c : cases) {
        PixelBuffer pixels = patterned(4, 3, c.format);
        const std::vector<std::uint8_t> before = bytes_of(pixels);
        FilterInvocation invocation;
        invocation.filter_id = c.id;
        try {
            execute_builtin_filter(registry, invocation, pixels, nullptr);
            FAIL() << c.id;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.id;
        }
        // Checked after the throw: a refused id must leave the pixels untouched, also at 16 bits,
        // where the work goes through a copy.
        EXPECT_EQ(bytes_of(pixels), before) << c.id;
    }
}

TEST(BuiltinFilterExecutor, RowProgress) {
    Reports reports;
    const FilterProgress progress = reports.sink();
    // A total of 0 falls back to the row count, giving 3 of 10. In the next call the offset 10 is
    // added to the row, giving 13 of 30.
    report_filter_row_progress(&progress, 3, 10, 0, 0);
    report_filter_row_progress(&progress, 3, 10, 10, 30);
    report_filter_row_progress(&progress, 3, 10, 40, 30);  // clamped to the total
    // Finishing reports all rows as done: a total of -5 falls back to the row count like 0 does,
    // so this gives 10 of 10, and the next call gives 20 + 10 = 30 of 30.
    finish_filter_row_progress(&progress, 10, 0, -5);
    finish_filter_row_progress(&progress, 10, 20, 30);
    report_filter_row_progress(&progress, 0, 0, 0, 0);  // nothing to do still reports of 1
    EXPECT_EQ(reports.seen, (std::vector<std::pair<int, int>>{{3, 10}, {13, 30}, {30, 30}, {10, 10}, {30, 30}, {0, 1}}));
    EXPECT_NO_THROW(report_filter_row_progress(nullptr, 1, 2, 0, 0));
    // Six reports are stored by now, so index 6 is the very next one. Refusing it shows that the
    // finishing report can cancel too.
    reports.refuse_at = static_cast<int>(reports.seen.size());
    EXPECT_THROW(finish_filter_row_progress(&progress, 1, 0, 0), FilterCancelled);
}

// Sample-by-sample filters at 16 bits give what their routine gives on the
// float image: every sample of every channel, with and without alpha, in
// one band and in many; progress goes row by row, and a refusal leaves the
// buffer as it was.
TEST(BuiltinFilterExecutor, SampleBySampleFiltersAtSixteenBitsMatchTheirFloatRoutine) {
    const FilterRegistry registry;
    struct Case {
        const char* id;
        FilterParameterMap parameters;
        builtin_filters::DeepRoutine routine;
    };
    const std::vector<Case> cases = {
        {"velmor.filters.invert", {}, &builtin_filters::deep_invert},
        {"velmor.filters.invert", {{"amount", std::int64_t{37}}}, &builtin_filters::deep_invert},
        {"velmor.filters.brightness_contrast",
         {{"brightness", std::int64_t{20}}, {"contrast", std::int64_t{30}}},
         &builtin_filters::deep_brightness_contrast},
        {"velmor.filters.brightness_contrast",
         {{"brightness", std::int64_t{-100}}, {"contrast", std::int64_t{-65}}},
         &builtin_filters::deep_brightness_contrast},
        {"velmor.filters.posterize", {{"levels", std::int64_t{5}}}, &builtin_filters::deep_posterize},
        {"velmor.filters.posterize", {{"levels", std::int64_t{255}}}, &builtin_filters::deep_posterize},
    };
    // 3 × 1024 × 1100 samples stay in one band, 4 × 1024 × 1100 are split.
    for (const std::uint16_t channels : {3, 4}) {
        const PixelFormat format{ColorMode::rgb, BitDepth::u16, channels};
        PixelBuffer source(1024, 1100, format);
        auto* words = reinterpret_cast<std::uint16_t*>(source.data().data());
        for (std::size_t i = 0; i < source.byte_size() / 2; ++i) {
            // 40503 is odd, so any 65536 consecutive values of i give 65536 different low words.
            // Adding i >> 16 shifts each such block by one, so the blocks differ and each 16-bit
            // value occurs in the picture.
            words[i] = static_cast<std::uint16_t>(i * 40503u + (i >> 16));
        }
        for (const Case& c : cases) {
            FilterInvocation invocation;
            invocation.filter_id = c.id;
            invocation.parameters = c.parameters;
            PixelBuffer expected = source;
            {
                // The reference result: load to float, run the routine once over the whole image
                // without progress, then store back, so conversion to and from 16 bits is part of
                // what is compared.
                DeepImage image = load_deep_image(expected);
                // Copied before the routine runs, so it keeps the unfiltered samples while image
                // is changed.
                const DeepImage snapshot = image;
                c.routine(builtin_filters::DeepFilterRun{registry, invocation, image, snapshot, nullptr});
                store_deep_image(expected, image);
            }
            PixelBuffer filtered = source;
            Reports reports;
            const FilterProgress progress = reports.sink();
            execute_builtin_filter(registry, invocation, filtered, &progress);
            // Has to hold before the memcmp, which takes its length from expected and would
            // otherwise compare unlike layouts.
            ASSERT_EQ(filtered.format(), format);
            ASSERT_EQ(std::memcmp(filtered.const_bytes().data(), expected.const_bytes().data(), expected.byte_size()), 0)
                << c.id << ", " << channels << " channels";
            // 1100 rows give 1101 reports, from 0 of 1100 up to 1100 of 1100, in ascending order
            // even when the samples are split into bands.
            ASSERT_EQ(reports.seen.size(), 1101u) << c.id;
            for (int y = 0; y <= 1100; ++y) {
                ASSERT_EQ(reports.seen[static_cast<std::size_t>(y)], std::make_pair(y, 1100)) << c.id;
            }
        }
        PixelBuffer refused = source;
        Reports reports;
        // Refuses in the middle of the run, after many rows were reported as done. The buffer must
        // still equal the source, so finished rows may not reach it before the whole run succeeds.
        reports.refuse_at = 700;
        const FilterProgress progress = reports.sink();
        FilterInvocation invert;
        invert.filter_id = "velmor.filters.invert";
        EXPECT_THROW(execute_builtin_filter(registry, invert, refused, &progress), FilterCancelled);
        EXPECT_EQ(bytes_of(refused), bytes_of(source));
    }
}

// Colour is (100 - amount) parts snapshot plus amount parts filtered, divided by 100 with
// truncation. Alpha comes from the snapshot for amounts strictly between 0 and 100; at the ends
// the whole pixel comes from one side, with out-of-range amounts treated like the nearest end.
TEST(BlendFilterWithOriginal, MixesByAmount) {
    const PixelBuffer snapshot = filled_buffer(3, 2, PixelFormat::rgba8(), {10, 200, 255, 40});
    const PixelBuffer filtered = filled_buffer(3, 2, PixelFormat::rgba8(), {250, 0, 254, 250});
    struct Case {
        int amount;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {100, {250, 0, 254, 250}},  // as filtered, alpha included
        {250, {250, 0, 254, 250}},
        {0, {10, 200, 255, 40}},
        {-3, {10, 200, 255, 40}},
        {50, {130, 100, 254, 40}},  // (50·10 + 50·250) / 100 …; the unfiltered alpha
        {33, {89, 134, 254, 40}},   // (67·10 + 33·250) / 100 = 89.2, (67·200) / 100 = 134, 254.67 truncates
    };
    for (const Case& c : cases) {
        PixelBuffer pixels = filtered;
        Reports reports;
        const FilterProgress progress = reports.sink();
        // The mix starts at step 2 of 8, as part of a longer job. Its two rows add steps 3 and 4.
        blend_filter_with_original(pixels, snapshot, c.amount, &progress, 2, 8);
        const std::uint8_t* p = pixels.pixel(2, 1);
        EXPECT_EQ((std::vector<std::uint8_t>{p, p + 4}), c.expected) << c.amount;
        if (c.amount > 0 && c.amount < 100) {
            EXPECT_EQ(reports.seen, (std::vector<std::pair<int, int>>{{2, 8}, {3, 8}, {4, 8}})) << c.amount;
        } else {
            // With nothing to mix, the row loop is skipped and only the closing report is sent: 2
            // + 2 rows = 4 of 8.
            EXPECT_EQ(reports.seen, (std::vector<std::pair<int, int>>{{4, 8}})) << c.amount;
        }
    }
    // A snapshot of another shape replaces the buffer.
    for (const PixelBuffer& other : {PixelBuffer(3, 3, PixelFormat::rgba8()), PixelBuffer(3, 2, PixelFormat::rgb8())}) {
        PixelBuffer pixels = filtered;
        blend_filter_with_original(pixels, other, 50, nullptr, 0, 0);
        EXPECT_EQ(pixels.height(), other.height());
        EXPECT_EQ(pixels.format(), other.format());
    }
    // RGB buffers mix their three channels.
    PixelBuffer rgb = filled_buffer(2, 2, PixelFormat::rgb8(), {100, 0, 50});
    // The first argument is the filtered side: (75·0 + 25·100) / 100 = 25, (75·100 + 25·0) / 100 =
    // 75, and (75·51 + 25·50) / 100 = 50.75, which truncates to 50.
    blend_filter_with_original(rgb, filled_buffer(2, 2, PixelFormat::rgb8(), {0, 100, 51}), 25, nullptr, 0, 0);
    EXPECT_EQ((std::vector<std::uint8_t>{rgb.pixel(1, 1), rgb.pixel(1, 1) + 3}), (std::vector<std::uint8_t>{25, 75, 50}));
}

TEST(BlendFilterWithOriginal, LargeBuffersMixInBandsWithEveryRowReported) {
    // Wide enough to run in blocks on the worker pool.
    const int width = 1500;
    const int height = 1100;
    const PixelBuffer snapshot = patterned(width, height, PixelFormat::rgba8());
    PixelBuffer filtered = patterned(width, height, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = filtered.mutable_bytes();
    // Reversing the bytes gives a second picture that differs from the snapshot in alpha as well,
    // so the check that alpha comes from the snapshot means something.
    std::reverse(bytes.begin(), bytes.end());
    const PixelBuffer before = filtered;
    Reports reports;
    const FilterProgress progress = reports.sink();
    // A total of twice the height makes the mix the first half of a longer job, so its last report
    // is 1100 of 2200.
    blend_filter_with_original(filtered, snapshot, 61, &progress, 0, 2 * height);
    ASSERT_EQ(reports.seen.size(), static_cast<std::size_t>(height) + 1);
    for (int y = 0; y <= height; ++y) {
        ASSERT_EQ(reports.seen[y], (std::pair<int, int>{y, 2 * height}));
    }
    // Steps of 7 rows and 5 columns keep the number of assertions down while still reaching all
    // parts of the picture.
    for (int y = 0; y < height; y += 7) {
        for (int x = 0; x < width; x += 5) {
            const std::uint8_t* f = filtered.pixel(x, y);
            const std::uint8_t* u = snapshot.pixel(x, y);
            const std::uint8_t* b = before.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(f[c], (39 * u[c] + 61 * b[c]) / 100) << x << "," << y;
            }
            ASSERT_EQ(f[3], u[3]);
        }
    }

    // A refused report stops the mix: the rows after it stay as filtered.
    PixelBuffer cancelled = before;
    Reports refusing;
    // Reports run from index 0 to height, so this is the last one but one, which comes before the
    // last row is mixed.
    refusing.refuse_at = height - 1;
    const FilterProgress stop = refusing.sink();
    EXPECT_THROW(blend_filter_with_original(cancelled, snapshot, 61, &stop, 0, 0), FilterCancelled);
    EXPECT_EQ(std::memcmp(cancelled.row(height - 1).data(), before.row(height - 1).data(), cancelled.stride_bytes()), 0);
    // Unlike the 16-bit filters above, the mix works in place: row 0 is already changed when the
    // cancellation is thrown, and it is not put back.
    EXPECT_NE(std::memcmp(cancelled.row(0).data(), before.row(0).data(), cancelled.stride_bytes()), 0);
}

TEST(StageRgbaAndRender, StagesAndCopiesBack) {
    for (const PixelFormat format : {PixelFormat::rgb8(), PixelFormat::rgba8()}) {
        const bool alpha = format.channel_count == 4;
        PixelBuffer pixels = filled_buffer(3, 2, format, {1, 2, 3, 4});
        stage_rgba_and_render(pixels, [&](PixelBuffer& rgba) {
            EXPECT_EQ(rgba.format(), PixelFormat::rgba8());
            const std::uint8_t* p = rgba.pixel(1, 1);
            // An RGB buffer has no alpha to pass on, so its staged copy is opaque; RGBA keeps its
            // own value of 4.
            const std::uint8_t expected_alpha = alpha ? 4 : 255;
            EXPECT_EQ((std::vector<std::uint8_t>{p, p + 4}), (std::vector<std::uint8_t>{1, 2, 3, expected_alpha}));
            return FilterRenderResult{filled_buffer(3, 2, PixelFormat::rgba8(), {9, 8, 7, 6}), {0, 0, 3, 2}};
        });
        const std::uint8_t* p = pixels.pixel(2, 1);
        // On the way back an RGB buffer takes three channels and drops the rendered alpha of 6,
        // while RGBA takes all four.
        const std::vector<std::uint8_t> expected = alpha ? std::vector<std::uint8_t>{9, 8, 7, 6} : std::vector<std::uint8_t>{9, 8, 7};
        EXPECT_EQ((std::vector<std::uint8_t>{p, p + format.channel_count}), expected);
    }
    PixelBuffer pixels = filled_buffer(3, 2, PixelFormat::rgba8(), {1, 2, 3, 4});
    const std::vector<std::uint8_t> before = bytes_of(pixels);
    // The renderer returns 2 × 2 pixels for a 3 × 2 buffer. The mismatch must be noticed before
    // anything is copied back, which the byte comparison below confirms.
    EXPECT_THROW(stage_rgba_and_render(pixels, [](PixelBuffer&) {
        return FilterRenderResult{PixelBuffer(2, 2, PixelFormat::rgba8()), {0, 0, 2, 2}};
    }), std::logic_error);
    EXPECT_EQ(bytes_of(pixels), before);
    PixelBuffer gray(2, 2, PixelFormat::gray8());
    // The result here has the size of the buffer, so it is the gray format that causes the throw.
    EXPECT_THROW(stage_rgba_and_render(gray, [](PixelBuffer& rgba) { return FilterRenderResult{rgba, {0, 0, 2, 2}}; }),
                 std::logic_error);
}

TEST(ApplyChildFilter, RunsTheChildThroughTheRegistry) {
    // Filled in by the registered callback through reference captures, so both variables have to
    // live as long as the callback can be called.
    FilterInvocation seen;
    const FilterProgress* seen_progress = nullptr;
    FilterRegistry registry;
    registry.register_filter(test::catalogued_filter(
        "test.child", {integer_parameter("radius", 4, 1.0, 10.0), integer_parameter("amount", 100, 0.0, 100.0)},
        [&](const FilterRegistry&, const FilterInvocation& invocation, PixelBuffer& pixels, const FilterProgress* p) {
            seen = invocation;
            seen_progress = p;
            pixels.clear(7);
        }));
    FilterInvocation parent;
    parent.filter_id = "test.parent";
    parent.foreground = {1, 2, 3};
    parent.background = {4, 5, 6};
    PixelBuffer pixels(2, 2, PixelFormat::rgba8());
    const FilterProgress progress{[](int, int, FilterProgressStage) { return true; }};
    // Only radius is passed, and 40 lies above its limit of 10. The child should therefore see
    // radius 10 and amount at its default of 100, together with the parent's colours but its own
    // id.
    apply_child_filter(registry, "test.child", pixels, parent, {{"radius", 40}}, &progress);
    EXPECT_EQ(seen.filter_id, "test.child");
    EXPECT_EQ(seen.foreground, (RgbColor{1, 2, 3}));
    EXPECT_EQ(seen.background, (RgbColor{4, 5, 6}));
    // The child's own normalization clamps the value.
    EXPECT_EQ(seen.parameters, (FilterParameterMap{{"amount", std::int64_t{100}}, {"radius", std::int64_t{10}}}));
    // Compared by address: the child receives the caller's progress object itself, so a refusal
    // there reaches the same callback.
    EXPECT_EQ(seen_progress, &progress);
    EXPECT_EQ(pixels.pixel(1, 1)[0], 7);
    EXPECT_THROW(apply_child_filter(registry, "test.missing", pixels, parent, {}, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace velmor
