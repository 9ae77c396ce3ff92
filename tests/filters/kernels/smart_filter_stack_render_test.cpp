/*
 * Checks that a stack of filter entries renders in order, each entry working on the result of the
 * one before and being blended back by its mode and opacity, with the stack's mask applied to the
 * outcome. The helpers build entries and stacks, render passes them on, and expect_message checks
 * refusals by their text. Expected bytes are worked out with integer weights or taken from the
 * blend and adjustment code that the renderer should agree with. The last test compares different
 * thread budgets and cancels renders midway.
 */
#include "filters/kernels/smart_filter_stack_render.h"

#include "core/adjust/adjustment_application.h"
#include "core/color/blend_maths.h"
#include "core/process/worker_threads.h"
#include "filters/recipe_blend_p.h"
#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor {
namespace {

// Runs during static initialisation, so the variable is in place before a test body starts. The
// final 0 keeps a value already set in the environment, and setenv returns 0 in that case too.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

// Nothing checks that kind and settings belong together. RefusesBeforeRendering relies on this to
// build mismatched entries.
SmartFilterEntry entry_of(SmartFilterKind kind, SmartFilterSettings settings, double opacity = 1.0,
                          BlendMode mode = BlendMode::normal) {
    SmartFilterEntry e;
    e.kind = kind;
    e.settings = std::move(settings);
    e.opacity = opacity;
    e.blend_mode = mode;
    return e;
}

// The renderer refuses stacks with editable 0 or a linked mask, so both are set here to the
// accepted values.
SmartFilterStack stack_of(std::vector<SmartFilterEntry> entries) {
    SmartFilterStack s;
    s.editable = 1;
    s.support = 0;
    s.entries = std::move(entries);
    s.mask.linked = false;
    return s;
}

SmartFilterEntry invert(double opacity = 1.0, BlendMode mode = BlendMode::normal) {
    return entry_of(SmartFilterKind::invert, std::monostate{}, opacity, mode);
}

// Takes unmasked before progress, while render_smart_filter_stack takes them the other way round.
FilterRenderResult render(const PixelBuffer& source, Rect bounds, Rect canvas, const SmartFilterStack& stack,
                          FilterRenderResult* unmasked = nullptr, const FilterProgress* progress = nullptr) {
    return render_smart_filter_stack(source, bounds, canvas, stack, progress, unmasked);
}

// Catches std::exception, so the text is checked but not the exception's type. A call that does
// not throw is a failure as well.
void expect_message(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << message;
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST(SmartFilterStackRender, TwoEntriesCompositeByModeAndOpacity) {
    const PixelBuffer source = test::filled_pixels(2, 1, {200, 100, 40, 255});
    // Invert at full opacity, then Invert again in multiply at half opacity:
    // the second output (200, 100, 40) multiplied over (55, 155, 215), half of it.
    const SmartFilterStack stack = stack_of({invert(), invert(0.5, BlendMode::multiply)});
    const FilterRenderResult got = render(source, {0, 0, 2, 1}, {0, 0, 2, 1}, stack);
    // The first argument is the entry's output and the second the image it is laid over. Here the
    // first Invert has left (55, 155, 215), and inverting that gives the source colours back as
    // the output.
    const ByteRgb multiplied = blend_rgb({200, 100, 40}, {55, 155, 215}, BlendMode::multiply);
    // Opacity 0.5 is 32768 on a scale of 65535, times the output's alpha 255. Since 16711425 is
    // 255 · 65535, w_in is what remains for the input, and t / 2 rounds to nearest. For red,
    // multiply gives about 200 · 55 / 255 = 43, and mixing that evenly with 55 gives 49.
    const std::uint64_t w = 255ull * 32768;
    const std::uint64_t w_in = (16711425 - w) * 255;
    const std::uint64_t w_blend = w * 255;
    const std::uint64_t t = w_in + w_blend;
    const auto half = [&](int in, int blended) {
        return static_cast<std::uint8_t>((in * w_in + blended * w_blend + t / 2) / t);
    };
    EXPECT_EQ(test::pixel_bytes(got.pixels, 0, 0),
              (std::vector<std::uint8_t>{half(55, multiplied[0]), half(155, multiplied[1]), half(215, multiplied[2]), 255}));
    // Guards the test itself: if multiply gave the plain output 200, the check above could not
    // tell the two modes apart.
    EXPECT_NE(multiplied[0], 200);
    // Multiply at opacity 1 over opaque pixels is the multiply colour exactly.
    const FilterRenderResult full = render(source, {0, 0, 2, 1}, {0, 0, 2, 1}, stack_of({invert(1.0, BlendMode::multiply)}));
    const ByteRgb m = blend_rgb({55, 155, 215}, {200, 100, 40}, BlendMode::multiply);
    EXPECT_EQ(test::pixel_bytes(full.pixels, 1, 0), (std::vector<std::uint8_t>{m[0], m[1], m[2], 255}));
}

TEST(SmartFilterStackRender, StacksCompositeSourceOverWhileRecipesCrossFade) {
    // The step's output is half transparent blue over opaque red, at opacity 0.5.
    PixelBuffer red = test::filled_pixels(1, 1, {200, 0, 0, 255});
    PixelBuffer blue = test::filled_pixels(1, 1, {0, 0, 200, 128});
    // A cross-fade averages alpha as well: (255 + 128) / 2 = 191.5, stored as 191. Colours are
    // weighted by their share of alpha, so red is 200 · 127.5 / 191.5 = 133 and blue 200 · 64 /
    // 191.5 = 67.
    const FilterRenderResult recipe =
        filter_detail::blend_recipe_result({red, {0, 0, 1, 1}}, {blue, {0, 0, 1, 1}}, 0.5, BlendMode::normal);
    EXPECT_EQ(test::pixel_bytes(recipe.pixels, 0, 0), (std::vector<std::uint8_t>{133, 0, 67, 191}));
    // Through a stack, an Offset brings a half transparent pixel over an opaque
    // one at opacity 0.5: the result stays opaque.
    PixelBuffer layer(2, 1, PixelFormat::rgba8());
    test::set_pixel(layer, 0, 0, {200, 0, 0, 255});
    test::set_pixel(layer, 1, 0, {255, 255, 55, 128});
    // Shifting by -1 brings the half transparent pixel 1 onto the opaque pixel 0, which lets a
    // single layer produce the overlap needed here.
    const SmartFilterStack stack = stack_of({entry_of(SmartFilterKind::offset,
                                                      TableSmartFilter{{std::int32_t{-1}, std::int32_t{0}, std::string("transparent")}},
                                                      0.5)});
    const FilterRenderResult stacked = render(layer, {0, 0, 2, 1}, {0, 0, 2, 1}, stack);
    // Pixel 0: input (200, 0, 0, 255) under output (255, 255, 55, 128) at half opacity.
    const std::uint64_t w = 128ull * 32768;
    const std::uint64_t w_in = (16711425 - w) * 255;
    const std::uint64_t w_blend = w * 255;
    const std::uint64_t t = w_in + w_blend;
    const auto c = [&](int in, int out) { return static_cast<std::uint8_t>((in * w_in + out * w_blend + t / 2) / t); };
    EXPECT_EQ(test::pixel_bytes(stacked.pixels, 0, 0), (std::vector<std::uint8_t>{c(200, 255), c(0, 255), c(0, 55), 255}));
}

TEST(SmartFilterStackRender, OpacityKeepsTheInputUnderTransparentOutput) {
    PixelBuffer layer(2, 1, PixelFormat::rgba8());
    test::set_pixel(layer, 0, 0, {200, 0, 0, 255});
    test::set_pixel(layer, 1, 0, {0, 0, 0, 0});
    // Offset by one to the right, transparent areas: pixel 0 of the output is transparent.
    const SmartFilterEntry offset = entry_of(
        SmartFilterKind::offset, TableSmartFilter{{std::int32_t{1}, std::int32_t{0}, std::string("transparent")}}, 0.5);
    // Pixel 0 of the output has no coverage, so its weight is zero whatever the opacity, and the
    // input pixel must survive unchanged.
    const FilterRenderResult half = render(layer, {0, 0, 2, 1}, {0, 0, 2, 1}, stack_of({offset}));
    EXPECT_EQ(test::pixel_bytes(half.pixels, 0, 0), (std::vector<std::uint8_t>{200, 0, 0, 255}));
    // At full opacity in normal mode the output replaces the input instead of being laid over it.
    // If it were composited, the old red at x 0 would stay visible and the bounds would not shrink
    // to the single moved pixel.
    SmartFilterEntry full = offset;
    full.opacity = 1.0;
    const FilterRenderResult replaced = render(layer, {0, 0, 2, 1}, {0, 0, 2, 1}, stack_of({full}));
    EXPECT_EQ(replaced.bounds, (Rect{1, 0, 1, 1}));
    EXPECT_EQ(test::pixel_bytes(replaced.pixels, 0, 0), (std::vector<std::uint8_t>{200, 0, 0, 255}));
}

TEST(SmartFilterStackRender, MasksAndUnmaskedResult) {
    const PixelBuffer source = test::filled_pixels(2, 1, {200, 100, 40, 255});
    // Blending and masking are kept apart here: one Invert at full opacity turns (200, 100, 40)
    // into (55, 155, 215), so each output pixel shows directly which side the mask chose.
    SmartFilterStack stack = stack_of({invert()});
    stack.mask.bounds = {0, 0, 2, 1};
    stack.mask.pixels = PixelBuffer(2, 1, PixelFormat::gray8());
    stack.mask.pixels.mutable_bytes() = {0, 255};
    // Receives the stack's result before the mask. Both pixels are inverted in it, though the
    // masked result keeps the source at pixel 0.
    FilterRenderResult unmasked;
    const FilterRenderResult got = render(source, {0, 0, 2, 1}, {0, 0, 2, 1}, stack, &unmasked);
    EXPECT_EQ(test::all_bytes(got.pixels), (std::vector<std::uint8_t>{200, 100, 40, 255, 55, 155, 215, 255}));
    EXPECT_EQ(test::all_bytes(unmasked.pixels), (std::vector<std::uint8_t>{55, 155, 215, 255, 55, 155, 215, 255}));
    // An all-white mask leaves the unmasked result empty.
    stack.mask.pixels.mutable_bytes() = {255, 255};
    (void)render(source, {0, 0, 2, 1}, {0, 0, 2, 1}, stack, &unmasked);
    // The variable still held the pixels of the previous render, so this also shows that the call
    // clears it when the mask changes nothing.
    EXPECT_TRUE(unmasked.pixels.empty());
    // A disabled stack returns the source trimmed and ignores the mask.
    PixelBuffer framed = test::filled_pixels(3, 3, {0, 0, 0, 0});
    test::set_pixel(framed, 1, 1, {9, 8, 7, 255});
    // With the stack off, the black mask set next must have no influence. The one visible pixel
    // sits at (1, 1) in a layer placed at (5, 5), so trimming leaves a 1 × 1 result at (6, 6).
    stack.enabled = false;
    stack.mask.pixels.mutable_bytes() = {0, 0};
    const FilterRenderResult off = render(framed, {5, 5, 3, 3}, {0, 0, 20, 20}, stack);
    EXPECT_EQ(off.bounds, (Rect{6, 6, 1, 1}));
    EXPECT_EQ(test::all_bytes(off.pixels), (std::vector<std::uint8_t>{9, 8, 7, 255}));
    // Masks of 16 bits are not taken.
    stack.enabled = true;
    stack.mask.pixels = PixelBuffer(2, 1, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    expect_message([&] { (void)render(source, {0, 0, 2, 1}, {0, 0, 2, 1}, stack); }, "Unsupported Smart Filter mask");
}

std::vector<std::uint8_t> bytes_of(const PixelBuffer& pixels) {
    return {pixels.data().begin(), pixels.data().end()};
}

// The kind is stored both in the entry and in its settings record, and the two must agree for the
// renderer to accept the entry.
AdjustmentSmartFilter adjustment_of(AdjustmentKind kind) {
    AdjustmentSmartFilter a;
    a.kind = kind;
    a.settings.kind = kind;
    return a;
}

// The entry names one kind, its record another.
AdjustmentSmartFilter mismatched_adjustment() {
    AdjustmentSmartFilter a = adjustment_of(AdjustmentKind::invert);
    a.settings.kind = AdjustmentKind::levels;
    return a;
}

TEST(SmartFilterStackRender, AdjustmentEntriesRenderThroughTheAdjustmentEngine) {
    PixelBuffer source(3, 2, PixelFormat::rgba8());
    // The alphas run over 255, 128, 0 and 4, so the comparison also covers partly and fully
    // transparent pixels, where colour handling could differ between the two paths.
    const std::uint8_t bytes[] = {10, 20, 30, 255, 200, 100, 0, 128, 0, 0, 0, 0,
                                  255, 255, 255, 255, 1, 2, 3, 4, 90, 80, 70, 255};
    std::copy(std::begin(bytes), std::end(bytes), source.data().begin());
    const Rect b{4, 5, 3, 2};
    const Rect canvas{0, 0, 10, 10};
    // An Invert adjustment gives the bytes of the Invert filter.
    const SmartFilterEntry invert_adjustment = entry_of(SmartFilterKind::adjustment, adjustment_of(AdjustmentKind::invert));
    const FilterRenderResult adjusted = render(source, b, canvas, stack_of({invert_adjustment}));
    const FilterRenderResult inverted = render(source, b, canvas, stack_of({invert()}));
    // The bounds stay 3 × 2 although one corner pixel is transparent, because the pixel below it
    // is opaque and holds the column.
    EXPECT_EQ(adjusted.bounds, inverted.bounds);
    EXPECT_EQ(bytes_of(adjusted.pixels), bytes_of(inverted.pixels));
    // Half opacity over the source, the adjustment's colours and alpha as the engine gives them.
    PixelBuffer expected = source;
    AdjustmentSettings posterize;
    posterize.kind = AdjustmentKind::posterize;
    posterize.posterize.levels = 2;
    // Works in place, so it runs on a copy and the source stays intact for the render below.
    apply_adjustment_to_pixels(expected, posterize);
    AdjustmentSmartFilter entry = adjustment_of(AdjustmentKind::posterize);
    entry.settings = posterize;
    // The entry uses the default opacity 1.0 in normal mode, so nothing of the source is mixed in
    // and the engine's own bytes are the expected result.
    const FilterRenderResult posterized =
        render(source, b, canvas, stack_of({entry_of(SmartFilterKind::adjustment, entry)}));
    EXPECT_EQ(posterized.bounds, b);
    EXPECT_EQ(bytes_of(posterized.pixels), bytes_of(expected)) << "alpha kept, colour adjusted";
}

TEST(SmartFilterStackRender, RefusesBeforeRendering) {
    const PixelBuffer source = test::filled_pixels(2, 2, {1, 2, 3, 255});
    const Rect b{0, 0, 2, 2};
    // Hiding an entry does not exempt it from validation: this one is switched off and its
    // settings still make the whole stack fail. The hidden entry of unknown kind below is let
    // through.
    SmartFilterEntry hidden_bad = entry_of(SmartFilterKind::median, MedianSmartFilter{0.5});
    hidden_bad.enabled = false;
    SmartFilterEntry hidden_unknown = entry_of(SmartFilterKind::unknown, std::monostate{});
    hidden_unknown.enabled = false;
    SmartFilterStack linked = stack_of({invert()});
    linked.mask.linked = true;
    SmartFilterStack preserved = stack_of({invert()});
    preserved.editable = 0;
    // The entry cases cover an unknown kind, an adjustment whose two kinds differ or that has no
    // record, a twirl even with its default settings, the modes pass_through and dissolve, a NaN
    // opacity, and settings of another filter's type. The stack cases are an empty list, a linked
    // mask and editable 0. Where a valid Invert stands beside the bad entry, the stack is refused
    // as a whole.
    const std::vector<std::pair<SmartFilterStack, std::string>> cases{
        {stack_of({invert(), hidden_bad}), "Unsupported Smart Filter entry"},
        {stack_of({entry_of(SmartFilterKind::unknown, std::monostate{})}), "Unsupported Smart Filter entry"},
        {stack_of({entry_of(SmartFilterKind::adjustment, mismatched_adjustment())}), "Unsupported Smart Filter entry"},
        {stack_of({entry_of(SmartFilterKind::adjustment, std::monostate{})}), "Unsupported Smart Filter entry"},
        {stack_of({entry_of(SmartFilterKind::twirl, default_schema_settings(*find_smart_filter_schema(SmartFilterKind::twirl)))}),
         "Unsupported Smart Filter entry"},
        {stack_of({invert(1.0, BlendMode::pass_through)}), "Unsupported Smart Filter entry"},
        {stack_of({invert(1.0, BlendMode::dissolve)}), "Unsupported Smart Filter entry"},
        {stack_of({invert(std::numeric_limits<double>::quiet_NaN())}), "Unsupported Smart Filter entry"},
        {stack_of({entry_of(SmartFilterKind::gaussian_blur, HighPassSmartFilter{2.0})}), "Unsupported Smart Filter entry"},
        {stack_of({}), "Unsupported Smart Filter stack"},
        {linked, "Unsupported Smart Filter stack"},
        {preserved, "Unsupported Smart Filter stack"},
    };
    for (const auto& [stack, message] : cases) {
        expect_message([&] { (void)render(source, b, b, stack); }, message);
    }
    // The bounds claim a width of 3 for a buffer 2 pixels wide.
    expect_message([&] { (void)render(source, {0, 0, 3, 2}, b, stack_of({invert()})); },
                   "Smart Filters require a bounds-matched RGBA8 preview");
    // A hidden entry of the unmodelled kind is accepted.
    EXPECT_NO_THROW((void)render(source, b, b, stack_of({invert(), hidden_unknown})));
    // Zero width is enough for the canvas to count as empty, although its height is 5.
    expect_message([&] { (void)render(source, b, {0, 0, 0, 5}, stack_of({invert()})); },
                   "Smart Filter canvas bounds are empty");
    // 65536 × 16385 pixels: refused before anything canvas-sized is made.
    expect_message([&] { (void)render(source, b, {0, 0, 65536, 16385}, stack_of({invert()})); },
                   "Smart Filter working buffer overflow");
    // Nothing active: the source trimmed, even on an empty canvas.
    EXPECT_EQ(render(source, b, {0, 0, 0, 0}, stack_of({invert(0.0)})).bounds, b);
}

TEST(SmartFilterStackRender, ProgressPhasesAndCancel) {
    ASSERT_TRUE(kThreadsChosen);
    const PixelBuffer source = test::noise_pixels(600, 500, 77);
    // Mixes entries that need blending, screen at 0.7 and normal at 0.4, with one at full opacity,
    // so both ways of finishing an entry take part in the progress and thread checks.
    const SmartFilterStack stack = stack_of({entry_of(SmartFilterKind::gaussian_blur, GaussianBlurSmartFilter{3.0}, 0.7, BlendMode::screen),
                                             entry_of(SmartFilterKind::median, MedianSmartFilter{2.0}),
                                             entry_of(SmartFilterKind::motion_blur, MotionBlurSmartFilter{30, 12}, 0.4)});
    const Rect bounds{10, 20, 600, 500};
    const Rect canvas{0, 0, 640, 560};
    std::set<int> totals;
    // Collects the distinct totals. The set has no lock, and the one render that uses this
    // callback runs under a budget of 1.
    const FilterProgress record{[&](int, int total, FilterProgressStage) {
        totals.insert(total);
        return true;
    }};
    std::vector<std::uint8_t> single;
    {
        // The inner block ends this scope before the budget of 8 begins, so the two do not nest.
        const BlockingFanoutBudgetScope one(1);
        single = test::all_bytes(render(source, bounds, canvas, stack, nullptr, &record).pixels);
    }
    // One value in the set means the total stays fixed across the three filters and their
    // blending, so a caller can show done / total as a single bar.
    EXPECT_EQ(totals, (std::set<int>{7000000}));
    const BlockingFanoutBudgetScope eight(8);
    // The thread budget may change only the speed: the bytes must equal those of the
    // single-threaded render.
    EXPECT_TRUE(single == test::all_bytes(render(source, bounds, canvas, stack).pixels));
    const std::vector<std::uint8_t> before = test::all_bytes(source);
    // The points lie early, in the first half and near the end of the 7000000 steps, so cancelling
    // is tried at different depths of the stack.
    for (const int refuse_at : {500000, 2500000, 6500000}) {
        // Returns false once done reaches refuse_at, which must end the render with
        // FilterCancelled instead of a partial result, and leave the source as it was. The
        // callback only reads its captured limit and writes nothing shared.
        const FilterProgress refuse{[&](int done, int, FilterProgressStage) { return done < refuse_at; }};
        EXPECT_THROW((void)render(source, bounds, canvas, stack, nullptr, &refuse), FilterCancelled);
        EXPECT_EQ(test::all_bytes(source), before);
    }
}

}  // namespace
}  // namespace velmor
