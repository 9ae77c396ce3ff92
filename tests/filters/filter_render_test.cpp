/*
 * Checks how a registry runs filters on pixel buffers, one at a time and as recipes of several
 * steps. One configurable test filter does the pixel work and notes what it was handed, so a test
 * can compare the padded size and adjusted parameters with the bounds and pixels that come back.
 * The single-filter tests cover growth by a margin, trimming, size limits and refusals. The recipe
 * tests add mixing by opacity and blend mode, tracing of bounds, and progress with cancelling.
 * Several of them run both render, which leaves its source alone, and apply, which works in place,
 * and expect equal results.
 */
#include "filters/filter_registry.h"

#include "core/color/blend_maths.h"
#include "core/model/sample_access.h"
#include "filters/filter_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor {
namespace {

using test::catalogued_filter;
using test::choice_parameter;
using test::filled_buffer;
using test::integer_parameter;
using test::invocation_of;
using test::real_parameter;

// What the test filter saw on its last run.
struct Seen {
    // Counts up over all runs, unlike the other fields, which each run overwrites. A count that
    // stays 0 proves a call was refused before the filter started.
    int runs = 0;
    int width = 0;
    int height = 0;
    // The invocation as the executor received it, so after the registry has remapped centres and
    // widths for the padded buffer.
    FilterInvocation invocation;
};

// "test.margin": grows by its `margin` parameter and does what `action` says:
// "none", "fill" (every pixel opaque red), "clear" (all transparent), "paint"
// (every pixel the colour and alpha of `value`), "report" (one report of
// 50/100), "reformat" (becomes RGB).
FilterRegistry margin_registry(Seen& seen) {
    // The iris and focus widths and the centres carry a presentation, which is what marks them for
    // remapping when the buffer is padded. The other parameters must reach the executor as given.
    FilterParameterDefinition iris = real_parameter("iris", 50.0, 1.0, 200.0, false, FilterParameterPresentation::IrisWidth);
    FilterParameterDefinition focus =
        real_parameter("focus", 10.0, 0.0, 100.0, false, FilterParameterPresentation::FocusHalfWidth);
    FilterParameterDefinition center_i = integer_parameter("center_i", 50, 0.0, 100.0);
    // integer_parameter takes no presentation, so it is set afterwards. This gives the tests an
    // integer centre beside the two real ones, to check rounding.
    center_i.presentation = FilterParameterPresentation::CenterX;
    std::vector<FilterParameterDefinition> parameters{
        integer_parameter("margin", 8, std::nullopt, std::nullopt),
        choice_parameter("action", "none", {"none", "fill", "clear", "paint", "report", "reformat"}),
        real_parameter("center_x", 50.0, 0.0, 100.0, false, FilterParameterPresentation::CenterX),
        real_parameter("center_y", 50.0, 0.0, 100.0, false, FilterParameterPresentation::CenterY),
        center_i,
        iris,
        focus,
        integer_parameter("value", 0, 0.0, 4294967295.0),
        integer_parameter("support", 0, std::nullopt, std::nullopt),
    };
    // Holds `seen` by reference, and the returned registry keeps this lambda, so the Seen object
    // must outlive the registry. The tests declare it first for that reason.
    const auto executor = [&seen](const FilterRegistry&, const FilterInvocation& invocation, PixelBuffer& pixels,
                                  const FilterProgress* progress) {
        ++seen.runs;
        seen.width = pixels.width();
        seen.height = pixels.height();
        seen.invocation = invocation;
        const std::string& action = std::get<std::string>(invocation.parameters.at("action"));
        // The colour uses all 32 bits, up to 4294967295, so it travels as a 64-bit integer and is
        // narrowed only here.
        const auto value = static_cast<std::uint32_t>(std::get<std::int64_t>(invocation.parameters.at("value")));
        const int channels = pixels.format().channel_count;
        if (action == "report") {
            report_filter_progress(progress, 50, 100, FilterProgressStage::Blurring);
        } else if (action == "clear") {
            pixels.clear(0);
        } else if (action == "reformat") {
            // Keeps the size and changes only the format, so that a recipe refusing this step can
            // be reacting to nothing else.
            pixels = PixelBuffer(pixels.width(), pixels.height(), PixelFormat::rgb8());
        } else if (action == "fill" || action == "paint") {
            // Unpacks red from the top byte down to alpha in the lowest, the reverse of rgba().
            // For rgba(200, 50, 0, 77) the shifts give 200, 50, 0 and 77, as each cast keeps the
            // low eight bits.
            const std::uint8_t colour[4] = {
                static_cast<std::uint8_t>(action == "fill" ? 255 : value >> 24),
                static_cast<std::uint8_t>(action == "fill" ? 0 : value >> 16),
                static_cast<std::uint8_t>(action == "fill" ? 0 : value >> 8),
                static_cast<std::uint8_t>(action == "fill" ? 255 : value)};
            for (int y = 0; y < pixels.height(); ++y) {
                for (int x = 0; x < pixels.width(); ++x) {
                    // Copies one byte per channel, so an RGB pixel gets no alpha byte and its
                    // neighbour is not overwritten. The result is a proper colour only in 8-bit
                    // formats.
                    std::memcpy(pixels.pixel(x, y), colour, static_cast<std::size_t>(std::min(channels, 4)));
                }
            }
        }
    };
    FilterRegistry registry;
    registry.register_filter(catalogued_filter(
        "test.margin", std::move(parameters), executor,
        [](const FilterInvocation& invocation, int, int) {
            // Passes a negative margin on unchanged, so the tests can see the registry itself turn
            // it into 0.
            return static_cast<int>(std::get<std::int64_t>(invocation.parameters.at("margin")));
        },
        [](const FilterInvocation& invocation) -> std::optional<int> {
            const auto s = std::get<std::int64_t>(invocation.parameters.at("support"));
            // The value -1000 stands for "no support known". Other negative values are returned as
            // they are, which lets the tests tell a missing support from a negative one.
            if (s == -1000) {
                return std::nullopt;
            }
            return static_cast<int>(s);
        }));
    // This filter has a default_apply but no catalogue entry. It is registered so that a known id
    // without an executor can be told apart from an unknown id.
    FilterDefinition plain;
    plain.id = "test.uncatalogued";
    plain.default_apply = [](PixelBuffer&) {};
    registry.register_filter(plain);
    return registry;
}

// Names only the parameters a test cares about. The executor reads "action" and "value" with at(),
// which throws when a key is missing, so the registry has to fill in the defaults before it runs
// the filter.
FilterInvocation margin_invocation(FilterParameterMap parameters) {
    return invocation_of("test.margin", std::move(parameters));
}

// Packs a colour into the form the "value" parameter expects, red in the top byte. Each channel is
// widened before the shift, because shifting a promoted int by 24 could reach its sign bit.
std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) | a;
}

// Returns all bytes of one pixel, so a comparison covers the alpha and fails on a wrong pixel size
// as well.
std::vector<std::uint8_t> pixel_bytes(const PixelBuffer& buffer, int x, int y) {
    const std::uint8_t* p = buffer.pixel(x, y);
    return {p, p + bytes_per_pixel(buffer.format())};
}

// Has the size of the 100 × 50 sources and an origin away from 0, so that a result placed in
// buffer coordinates instead of layer coordinates shows up.
const Rect kLayer{10, 20, 100, 50};

TEST(FilterRender, PadsByTheMarginAndRemapsCentres) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    const PixelBuffer source = filled_buffer(100, 50, PixelFormat::rgba8(), {1, 2, 3, 255});
    const FilterRenderResult result = registry.render(
        margin_invocation({{"action", std::string("fill")}, {"center_x", 50.0}, {"center_y", 0.0},
                           {"center_i", std::int64_t{100}}, {"iris", 40.0}, {"focus", 20.0}}),
        source, kLayer, true);
    // The margin of 8 is added on both sides: 100 + 16 = 116 and 50 + 16 = 66. The origin moves
    // the other way, from (10, 20) to (2, 12).
    EXPECT_EQ(seen.width, 116);
    EXPECT_EQ(seen.height, 66);
    EXPECT_EQ(result.bounds, (Rect{2, 12, 116, 66}));  // fully opaque: nothing trimmed
    EXPECT_EQ(result.pixels.width(), 116);
    EXPECT_EQ(pixel_bytes(result.pixels, 0, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));

    const FilterParameterMap& p = seen.invocation.parameters;
    // A centre is a percentage of the last pixel index. 50% of 99 is 49.5, the padding moves it to
    // 57.5, and over the new last index 115 that is 50% again. Only the exact middle keeps its
    // value: 0% down the height becomes 8 / 65, about 12.3%.
    EXPECT_DOUBLE_EQ(std::get<double>(p.at("center_x")), (49.5 + 8.0) * 100.0 / 115.0);
    EXPECT_DOUBLE_EQ(std::get<double>(p.at("center_x")), 50.0);
    EXPECT_DOUBLE_EQ(std::get<double>(p.at("center_y")), 8.0 * 100.0 / 65.0);
    // An integer centre is rounded: (99 + 8) × 100 / 115 = 93.04.
    EXPECT_EQ(std::get<std::int64_t>(p.at("center_i")), 93);
    // Widths keep their size in pixels. An iris of 40% of 100 is 40 pixels, about 34.5% of 116,
    // while the focus follows the height, from 50 to 66.
    EXPECT_DOUBLE_EQ(std::get<double>(p.at("iris")), 40.0 * 100.0 / 116.0);
    EXPECT_DOUBLE_EQ(std::get<double>(p.at("focus")), 20.0 * 50.0 / 66.0);
    // The source is never changed.
    EXPECT_EQ(pixel_bytes(source, 0, 0), (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

TEST(FilterRender, TrimsBackToTheVisiblePixels) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    PixelBuffer source(100, 50, PixelFormat::rgba8());
    // Two faint pixels mark opposite corners of the visible box, columns 30 to 39 and rows 10 to
    // 14. Alphas of 6 and 2 show that any alpha above 0 counts as visible.
    std::memcpy(source.pixel(30, 10), std::vector<std::uint8_t>{9, 8, 7, 6}.data(), 4);
    std::memcpy(source.pixel(39, 14), std::vector<std::uint8_t>{5, 4, 3, 2}.data(), 4);

    // A filter that changes nothing leaves the visible box.
    FilterRenderResult result = registry.render(margin_invocation({}), source, kLayer, true);
    // The box starts at (10 + 30, 20 + 10) and measures 10 × 5. It is smaller than the source, so
    // trimming removes transparent source pixels too, not just the added margin.
    EXPECT_EQ(result.bounds, (Rect{40, 30, 10, 5}));
    EXPECT_EQ(pixel_bytes(result.pixels, 0, 0), (std::vector<std::uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(pixel_bytes(result.pixels, 9, 4), (std::vector<std::uint8_t>{5, 4, 3, 2}));

    // A fully transparent result is cut back to the source bounds.
    result = registry.render(margin_invocation({{"action", std::string("clear")}}), source, kLayer, true);
    EXPECT_EQ(result.bounds, kLayer);
    EXPECT_EQ(result.pixels.width(), 100);
    EXPECT_EQ(result.pixels.height(), 50);
    EXPECT_EQ(pixel_bytes(result.pixels, 30, 10), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// The "clear" step makes these results fully transparent where there is alpha, so bounds that
// still equal the layer show that no trimming to visible pixels took place. The recorded size
// shows that no padding was added either.
TEST(FilterRender, KeepsTheBoundsWithoutExpansion) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    struct Case {
        const char* what;
        PixelFormat format;
        bool expand;
        std::int64_t margin;
    };
    const Case cases[] = {
        {"no expansion", PixelFormat::rgba8(), false, 8},
        {"no alpha", PixelFormat::rgb8(), true, 8},
        {"margin 0", PixelFormat::rgba8(), true, 0},
        {"negative margin counts as 0", PixelFormat::rgba8(), true, -5},
    };
    for (const Case& c : cases) {
        const PixelBuffer source(100, 50, c.format);
        const FilterRenderResult result =
            registry.render(margin_invocation({{"margin", c.margin}, {"action", std::string("clear")}}), source,
                            kLayer, c.expand);
        EXPECT_EQ(result.bounds, kLayer) << c.what;
        EXPECT_EQ(seen.width, 100) << c.what;
        EXPECT_EQ(seen.height, 50) << c.what;
        EXPECT_EQ(result.pixels.width(), 100) << c.what;
    }
}

TEST(FilterRender, RefusesOversizedWorkBeforeAllocating) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    const PixelBuffer source(2, 2, PixelFormat::rgba8());
    struct Case {
        std::int64_t margin;
        Rect bounds;
        const char* message;
    };
    // The first case gives 2 × 1073741823 + 2 = 2147483648, one more than an int holds. In the
    // last, the left edge becomes INT_MAX - 201, and adding the padded width of 202 passes INT_MAX
    // by one. INT_MIN + 99 - 100 likewise misses by one.
    const Case cases[] = {
        {1073741823, {0, 0, 2, 2}, "Filter result dimensions overflow"},  // 2m + 2 > INT_MAX
        {16384, {0, 0, 2, 2}, "Filter working buffer too large"},        // 32770² pixels > 2^30
        {100, {INT_MIN + 50, 0, 2, 2}, "Filter result bounds overflow"},
        {100, {0, INT_MIN + 99, 2, 2}, "Filter result bounds overflow"},
        {100, {INT_MAX - 101, 0, 2, 2}, "Filter result bounds overflow"},  // the padded right edge
    };
    for (const Case& c : cases) {
        try {
            (void)registry.render(margin_invocation({{"margin", c.margin}}), source, c.bounds, true);
            // FAIL returns from the whole test, so the cases after one that does not throw are not
            // tried.
            FAIL() << c.margin;
        } catch (const std::overflow_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // No run was counted, so the limits are checked before the filter is started.
    EXPECT_EQ(seen.runs, 0);
    // 32767² pixels stay below 2^30.
    const FilterRenderResult result = registry.render(margin_invocation({{"margin", std::int64_t{16383}}}),
                                                      PixelBuffer(1, 1, PixelFormat::rgba8()), {0, 0, 1, 1}, true);
    // 1 + 2 × 16383 = 32767, the largest square working buffer allowed. The source is transparent,
    // so the result is cut back to its single pixel.
    EXPECT_EQ(seen.width, 32767);
    EXPECT_EQ(result.bounds, (Rect{0, 0, 1, 1}));
}

TEST(FilterRender, RefusesUnsupportedInvocationsAndRecipes) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    PixelBuffer pixels(4, 4, PixelFormat::rgba8());
    // Three ways to be unsupported: a real number for an integer parameter, a filter without a
    // catalogue entry, and an id that was never registered.
    const FilterInvocation bad[] = {margin_invocation({{"margin", 1.5}}), invocation_of("test.uncatalogued"),
                                    invocation_of("test.missing")};
    for (const FilterInvocation& invocation : bad) {
        const auto expect_unsupported = [](auto&& call) {
            try {
                call();
                // Inside this lambda FAIL returns only from the lambda, so the remaining calls are
                // still checked.
                FAIL();
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Unsupported filter invocation");
            }
        };
        expect_unsupported([&] { registry.apply(invocation, pixels); });
        expect_unsupported([&] { (void)registry.render(invocation, pixels, {0, 0, 4, 4}, true); });
        expect_unsupported([&] { (void)registry.output_margin(invocation, 4, 4); });
        // Asking for the support is the exception: it answers with an empty optional where the
        // other calls throw.
        EXPECT_FALSE(registry.translation_invariant_support(invocation));

        // The entry is disabled, yet the recipe is still refused. Entries are validated whether or
        // not they would run, and the message names the recipe instead of the invocation.
        const FilterRecipe recipe{{{invocation, false}}};
        const auto expect_recipe = [](auto&& call) {
            try {
                call();
                FAIL();
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Unsupported filter recipe");
            }
        };
        expect_recipe([&] { registry.apply(recipe, pixels); });
        expect_recipe([&] { (void)registry.render(recipe, pixels, {0, 0, 4, 4}, true); });
        EXPECT_FALSE(registry.translation_invariant_support(recipe));
    }
    EXPECT_EQ(seen.runs, 0);
}

TEST(FilterRender, MarginAndSupport) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    EXPECT_EQ(registry.output_margin(margin_invocation({{"margin", std::int64_t{12}}}), 10, 10), 12);
    EXPECT_EQ(registry.output_margin(margin_invocation({{"margin", std::int64_t{-12}}}), 10, 10), 0);

    // The opacity matters as much as the flag: an entry counts as inactive when it is disabled or
    // when its opacity is 0.
    const auto support_entry = [](std::int64_t support, bool enabled = true, double opacity = 1.0) {
        return FilterRecipeEntry{margin_invocation({{"support", support}}), enabled, opacity, BlendMode::normal};
    };
    struct Case {
        const char* what;
        FilterRecipe recipe;
        std::optional<int> expected;
    };
    // Supports of active entries add up, and one missing or negative support makes the whole sum
    // unknown. The last two cases sit on either side of the limit: INT_MAX - 1 + 1 still fits,
    // INT_MAX + 1 does not.
    const Case cases[] = {
        {"empty", {}, 0},
        {"3 and 5", {{support_entry(3), support_entry(5)}}, 8},
        {"one without support", {{support_entry(3), support_entry(-1000)}}, std::nullopt},
        {"a negative one", {{support_entry(3), support_entry(-1)}}, std::nullopt},
        {"inactive entries are skipped", {{support_entry(3), support_entry(-1000, false), support_entry(-1, true, 0.0)}}, 3},
        {"only inactive", {{support_entry(4, false)}}, 0},
        {"sum beyond INT_MAX", {{support_entry(INT_MAX), support_entry(1)}}, std::nullopt},
        {"sum at INT_MAX", {{support_entry(INT_MAX - 1), support_entry(1)}}, INT_MAX},
    };
    for (const Case& c : cases) {
        // Compares optionals, so a support of 0, as for the empty recipe, is not the same as no
        // support.
        EXPECT_EQ(registry.translation_invariant_support(c.recipe), c.expected) << c.what;
    }
    EXPECT_EQ(registry.translation_invariant_support(margin_invocation({{"support", std::int64_t{7}}})), 7);
}

// A recipe of one "paint" step over an opaque grey source.
struct MixCase {
    const char* what;
    std::vector<std::uint8_t> under;
    // The pixel the step paints, packed by rgba(). `under` is the running result before the step.
    std::uint32_t over;
    double opacity;
    BlendMode mode;
    std::vector<std::uint8_t> expected;
};

TEST(FilterRecipeMix, MixesEightBitStepsByOpacityAndMode) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    // The expected colour comes from the blend function itself, with the step's colour first and
    // the running pixel second, so the test checks the mixing and not the blend formula.
    const ByteRgb multiplied = blend_rgb({128, 64, 255}, {200, 100, 50}, BlendMode::multiply);
    // Opacity becomes a weight out of 65535, so one half is 32768 and leaves 32767 for the running
    // result. In the first case red is (100 × 32767 + 200 × 32768) / 65535, which rounds to 150.
    // In the half-transparent step the alpha is 255 × 32767 / 65535 = 127.498, so 127, and the
    // colour stays because a transparent pixel has no weight.
    const MixCase cases[] = {
        // w = 32768: (F/2 + 100·D + 200·E) / F with D = 255·32767, E = 255·32768.
        {"half normal", {100, 100, 100, 255}, rgba(200, 50, 0, 255), 0.5, BlendMode::normal, {150, 75, 50, 255}},
        // Normal at full opacity replaces the running result.
        {"full normal", {100, 100, 100, 255}, rgba(200, 50, 0, 77), 1.0, BlendMode::normal, {200, 50, 0, 77}},
        // Multiply at full opacity is mixed (w = 65535), not replaced.
        {"full multiply", {200, 100, 50, 255}, rgba(128, 64, 255, 255), 1.0, BlendMode::multiply,
         {multiplied[0], multiplied[1], multiplied[2], 255}},
        // The blend needs both alphas: over a transparent pixel the over colour is kept.
        {"multiply over transparent", {200, 100, 50, 0}, rgba(128, 64, 255, 255), 1.0, BlendMode::multiply,
         {128, 64, 255, 255}},
        // A cross-fade, not source-over: a transparent step at one half halves the alpha.
        {"transparent step at half", {90, 80, 70, 255}, rgba(0, 0, 0, 0), 0.5, BlendMode::normal, {90, 80, 70, 127}},
        {"both transparent", {90, 80, 70, 0}, rgba(10, 20, 30, 0), 0.5, BlendMode::screen, {0, 0, 0, 0}},
        // 0.000001 × 65535 rounds to 0: unchanged.
        {"tiny opacity", {90, 80, 70, 255}, rgba(0, 0, 0, 255), 0.000001, BlendMode::multiply, {90, 80, 70, 255}},
    };
    for (const MixCase& c : cases) {
        const PixelBuffer source = filled_buffer(3, 2, PixelFormat::rgba8(), c.under);
        const FilterRecipe recipe{{{margin_invocation({{"action", std::string("paint")}, {"value", std::int64_t{c.over}}}),
                                    true, c.opacity, c.mode}}};
        // Without expansion the bounds must stay as they are. Pixel (2, 1) is the last of the
        // buffer, so a loop that stops early is noticed.
        const FilterRenderResult rendered = registry.render(recipe, source, {0, 0, 3, 2}, false);
        EXPECT_EQ(pixel_bytes(rendered.pixels, 2, 1), c.expected) << c.what;
        EXPECT_EQ(rendered.bounds, (Rect{0, 0, 3, 2})) << c.what;
        // apply changes its buffer in place, so it gets a copy. The check on the source below also
        // proves that writing to the copy does not reach the original.
        PixelBuffer applied = source;
        registry.apply(recipe, applied);
        EXPECT_EQ(pixel_bytes(applied, 2, 1), c.expected) << c.what << " (apply)";
        EXPECT_EQ(pixel_bytes(source, 2, 1), c.under) << c.what << ": the source changed";
    }
}

TEST(FilterRecipeMix, MixesDeepStepsAsACrossFade) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    // The deep formats are loaded and stored on the same 0 to 255 scale but keep fractions. Half
    // of 255 stays near 127.5 here, where the 8-bit path gives 127. The tolerance of 0.01 leaves
    // room for one 16-bit step, about 0.004.
    for (const PixelFormat format : {PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, PixelFormat{ColorMode::rgb, BitDepth::f32, 4}}) {
        PixelBuffer source(2, 2, format);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                store_pixel(format, source.pixel(x, y), {90.0f, 80.0f, 70.0f, 255.0f});
            }
        }
        // The "paint" step writes bytes; "clear" makes every pixel transparent black.
        const FilterRecipe recipe{{{margin_invocation({{"action", std::string("clear")}}), true, 0.5, BlendMode::normal}}};
        const FilterRenderResult rendered = registry.render(recipe, source, {0, 0, 2, 2}, false);
        const std::array<float, 4> mixed = load_pixel(format, rendered.pixels.pixel(1, 1));
        EXPECT_NEAR(mixed[0], 90.0f, 0.01f);
        EXPECT_NEAR(mixed[1], 80.0f, 0.01f);
        EXPECT_NEAR(mixed[3], 127.5f, 0.01f);
        PixelBuffer applied = source;
        registry.apply(recipe, applied);
        // Compares raw bytes, since render and apply must agree exactly and not just within the
        // tolerance.
        EXPECT_EQ(std::memcmp(applied.data().data(), rendered.pixels.data().data(), applied.byte_size()), 0);
    }
}

TEST(FilterRecipeMix, MixesOverTheUnionOfGrownResults) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    const PixelBuffer source = filled_buffer(4, 2, PixelFormat::rgba8(), {100, 100, 100, 255});
    // The step grows by 3 a side and turns everything opaque red; at one half
    // the grown border mixes red with the transparent outside.
    const FilterRecipe recipe{{{margin_invocation({{"margin", std::int64_t{3}}, {"action", std::string("fill")}}), true,
                                0.5, BlendMode::normal}}};
    FilterRecipeRenderTrace trace;
    const FilterRenderResult rendered = registry.render(recipe, source, {10, 10, 4, 2}, true, nullptr, &trace);
    EXPECT_EQ(rendered.bounds, (Rect{7, 7, 10, 8}));
    // The border has only the step's red, so its colour stays pure and its alpha is 255 × 32768 /
    // 65535, rounded to 128. Pixel (3, 3) is the source's first pixel: red is (100 × 32767 + 255 ×
    // 32768) / 65535 = 177.501, so 178.
    EXPECT_EQ(pixel_bytes(rendered.pixels, 0, 0), (std::vector<std::uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ(pixel_bytes(rendered.pixels, 3, 3), (std::vector<std::uint8_t>{178, 50, 50, 255}));
    // The trace holds the bounds an entry starts from, not those it produces.
    EXPECT_EQ(trace.entry_bounds, (std::vector<Rect>{{10, 10, 4, 2}}));
}

TEST(FilterRecipeMix, TracesEveryEntryAndSkipsInactiveOnes) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    const PixelBuffer source = filled_buffer(4, 2, PixelFormat::rgba8(), {100, 100, 100, 255});
    const FilterInvocation grow = margin_invocation({{"margin", std::int64_t{2}}, {"action", std::string("fill")}});
    // Only the third and fifth entries are active, so the filter runs twice and the bounds grow by
    // 2 a side each time: 4 × 2, then 8 × 6, then 12 × 10. Skipped entries still get a trace line
    // with the bounds current at that point.
    const FilterRecipe recipe{{{grow, false}, {grow, true, 0.0}, {grow}, {grow, false}, {grow}}};
    // Starts with a leftover rectangle to show that render replaces the trace instead of adding to
    // it.
    FilterRecipeRenderTrace trace{{{1, 1, 1, 1}}};
    const FilterRenderResult rendered = registry.render(recipe, source, {0, 0, 4, 2}, true, nullptr, &trace);
    EXPECT_EQ(seen.runs, 2);
    EXPECT_EQ(trace.entry_bounds,
              (std::vector<Rect>{{0, 0, 4, 2}, {0, 0, 4, 2}, {0, 0, 4, 2}, {-2, -2, 8, 6}, {-2, -2, 8, 6}}));
    EXPECT_EQ(rendered.bounds, (Rect{-4, -4, 12, 10}));

    // A recipe whose only entry is inactive returns the source unchanged, and
    // shares its pixels.
    for (const FilterRecipeEntry& entry : {FilterRecipeEntry{grow, false}, FilterRecipeEntry{grow, true, 0.0}}) {
        const FilterRenderResult same = registry.render(FilterRecipe{{entry}}, source, {5, 6, 4, 2}, true, nullptr, &trace);
        EXPECT_EQ(same.bounds, (Rect{5, 6, 4, 2}));
        // Equal addresses prove that the pixels are shared and not merely equal.
        EXPECT_EQ(same.pixels.data().data(), source.data().data());
        EXPECT_EQ(trace.entry_bounds, (std::vector<Rect>{{5, 6, 4, 2}}));
    }
    const FilterRenderResult empty = registry.render(FilterRecipe{}, source, {5, 6, 4, 2}, true, nullptr, &trace);
    EXPECT_EQ(empty.bounds, (Rect{5, 6, 4, 2}));
    EXPECT_TRUE(trace.entry_bounds.empty());
    EXPECT_EQ(seen.runs, 2);
}

TEST(FilterRecipeMix, RefusesAStepThatChangesTheFormat) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    const PixelBuffer source(2, 2, PixelFormat::rgba8());
    // Mixing at one half needs both pixels in the same layout, so a step that turns RGBA into RGB
    // must be refused by render and apply alike.
    const FilterRecipe recipe{{{margin_invocation({{"action", std::string("reformat")}}), true, 0.5}}};
    for (const bool render : {true, false}) {
        try {
            if (render) {
                (void)registry.render(recipe, source, {0, 0, 2, 2}, false);
            } else {
                PixelBuffer pixels = source;
                registry.apply(recipe, pixels);
            }
            FAIL();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Filter recipe changed the pixel format");
        }
    }
}

TEST(FilterRecipeProgress, GivesEachActiveEntryAPhaseAndCancels) {
    Seen seen;
    const FilterRegistry registry = margin_registry(seen);
    const FilterInvocation report = margin_invocation({{"action", std::string("report")}});
    const FilterRecipe recipe{{{report}, {report, false}, {report, true, 0.5, BlendMode::screen}}};
    std::vector<std::pair<int, int>> reports;
    const FilterProgress progress{[&reports](int done, int total, FilterProgressStage stage) {
        EXPECT_EQ(stage, FilterProgressStage::Blurring);
        reports.emplace_back(done, total);
        return true;
    }};
    PixelBuffer pixels(3, 3, PixelFormat::rgba8());
    registry.apply(recipe, pixels, &progress);
    // Only active entries get a phase, 1000 units each, so two of the three give a total of 2000.
    // A report of 50/100 is 500 in the first phase and 1000 + 500 in the second.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{500, 2000}, {1500, 2000}}));
    reports.clear();
    (void)registry.render(recipe, pixels, {0, 0, 3, 3}, true, &progress);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{500, 2000}, {1500, 2000}}));

    // Without a listener nothing is reported and nothing can cancel.
    EXPECT_NO_THROW(registry.apply(recipe, pixels, nullptr));

    int calls = 0;
    const FilterProgress refusing{[&calls](int, int, FilterProgressStage) {
        ++calls;
        return false;
    }};
    const PixelBuffer source = filled_buffer(3, 3, PixelFormat::rgba8(), {1, 2, 3, 4});
    // The first refusal ends the recipe, so its second active step never reports. With one call
    // from the single filter below, that makes the two calls counted.
    EXPECT_THROW((void)registry.render(recipe, source, {0, 0, 3, 3}, true, &refusing), FilterCancelled);
    EXPECT_THROW(registry.apply(report, pixels, &refusing), FilterCancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(pixel_bytes(source, 1, 1), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace velmor
