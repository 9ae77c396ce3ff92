/*
 * Checks the stroke dash presets as a two-way mapping: from a preset to its dash list, cap, join
 * and token, and from a token or dash list back to a preset. The first test pins the full table
 * for each preset number, and the next two run the mapping backwards through tokens and raw dash
 * lists. The last applies presets to whole strokes and checks which fields change and which
 * survive. The tests share no state beyond the cap constants and the integer cast helper, so they
 * can run in any order.
 */
#include "core/vector/stroke_dash_presets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmor {
namespace {

using Dashes = std::vector<double>;
constexpr VectorStrokeCap kButt = VectorStrokeCap::butt;
constexpr VectorStrokeCap kRound = VectorStrokeCap::round;
constexpr VectorStrokeCap kSquare = VectorStrokeCap::square;

// Casting from int lets the tests also pass numbers such as 3, 9, -1 and 42, which are expected to
// behave as solid.
StrokeDashPreset preset_value(int v) { return static_cast<StrokeDashPreset>(v); }

TEST(StrokeDashPresets, PatternsCapsAndJoins) {
    struct Case {
        int preset;
        Dashes butt;
        // Pattern expected for both round and square caps. Except for dashed, each dash is 1
        // shorter and each gap 1 longer than in the butt form, so {6, 2} becomes {5, 3} and a dot
        // of 1 becomes 0.
        Dashes other;
        // An empty cap or join means the preset has no say in it, so the stroke keeps its own.
        std::optional<VectorStrokeCap> cap;
        std::optional<VectorStrokeJoin> join;
        const char* token;
    };
    const std::optional<VectorStrokeJoin> round_join = VectorStrokeJoin::round;
    const Case cases[] = {
        {0, {}, {}, std::nullopt, std::nullopt, "solid"},
        {1, {2, 2}, {2, 2}, kButt, std::nullopt, "dashed"},
        {2, {1, 1}, {0, 2}, kRound, round_join, "dotted"},
        {3, {}, {}, std::nullopt, std::nullopt, "solid"},
        {4, {6, 2}, {5, 3}, kButt, std::nullopt, "long-dashes"},
        {5, {1.5, 1}, {0.5, 2}, kButt, std::nullopt, "short-dashes"},
        {6, {1, 3}, {0, 4}, kRound, round_join, "sparse-dots"},
        {7, {4, 2, 1, 2}, {3, 3, 0, 3}, kRound, round_join, "dash-dot"},
        {8, {4, 2, 1, 2, 1, 2}, {3, 3, 0, 3, 0, 3}, kRound, round_join, "dash-dot-dot"},
        {9, {}, {}, std::nullopt, std::nullopt, "solid"},
        {-1, {}, {}, std::nullopt, std::nullopt, "solid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        const StrokeDashPreset p = preset_value(c.preset);
        EXPECT_EQ(stroke_dash_preset_pattern(p, kButt), c.butt);
        EXPECT_EQ(stroke_dash_preset_pattern(p, kRound), c.other);
        EXPECT_EQ(stroke_dash_preset_pattern(p, kSquare), c.other);
        EXPECT_EQ(stroke_dash_preset_cap(p), c.cap);
        EXPECT_EQ(stroke_dash_preset_join(p), c.join);
        EXPECT_EQ(stroke_dash_preset_token(p), c.token);
        // The expectation goes by number alone, so 3 and 9 count as following the cap although
        // their patterns are empty, while 0, 1 and -1 do not.
        EXPECT_EQ(stroke_dash_preset_follows_cap(p), c.preset >= 2);
        EXPECT_EQ(stroke_dash_preset_is_dots(p), c.preset == 2 || c.preset == 6);
    }
}

TEST(StrokeDashPresets, TokensReadBackExactly) {
    for (const StrokeDashPreset p : stroke_dash_presets_in_menu_order()) {
        EXPECT_EQ(stroke_dash_preset_from_token(stroke_dash_preset_token(p)), p);
    }
    // Matching is exact: a capital letter, a trailing space or an underscore in place of the
    // hyphen all fall back to solid, as do unknown words and the empty string. The token "solid"
    // gives the same result.
    for (const char* other : {"Dashed", "solid", "", "dashed ", "dash_dot", "custom"}) {
        EXPECT_EQ(stroke_dash_preset_from_token(other), StrokeDashPreset::solid) << other;
    }
    // Held in one variable so that begin and end come from the same object. The order matters
    // here: plain dashes come before dots, and mixed patterns come last.
    const auto menu = stroke_dash_presets_in_menu_order();
    const std::vector<StrokeDashPreset> listed(menu.begin(), menu.end());
    EXPECT_EQ(listed, (std::vector<StrokeDashPreset>{StrokeDashPreset::solid, StrokeDashPreset::dashed,
                                                     StrokeDashPreset::long_dashes, StrokeDashPreset::short_dashes,
                                                     StrokeDashPreset::dotted, StrokeDashPreset::sparse_dots,
                                                     StrokeDashPreset::dash_dot, StrokeDashPreset::dash_dot_dot}));
}

TEST(StrokeDashPresets, RecognisedFromDashLists) {
    struct Case {
        Dashes dashes;
        VectorStrokeCap cap;
        std::optional<StrokeDashPreset> expected;
    };
    // An empty optional means the list matches no preset, which differs from solid, the answer for
    // an empty list.
    const std::optional<StrokeDashPreset> custom;
    // Whole repeats of a pattern are reduced, so {2, 2, 2, 2} is dashed, but {2, 2, 2} and {1.5,
    // 1, 1.5, 1.5} are not whole repeats and stay custom. Values compare without tolerance, as
    // 2.0000001 shows. The butt form counts only with a butt cap, whereas zero-length dots such as
    // {0, 2} are recognised under a butt cap too.
    const Case cases[] = {
        {{}, kButt, StrokeDashPreset::solid},
        {{}, kRound, StrokeDashPreset::solid},
        {{2, 2, 2, 2}, kButt, StrokeDashPreset::dashed},
        {{2, 2, 2, 2}, kRound, StrokeDashPreset::dashed},
        {{2, 2, 2}, kButt, custom},
        {{1, 1}, kButt, StrokeDashPreset::dotted},
        {{1, 1}, kRound, custom},
        {{0, 2}, kButt, StrokeDashPreset::dotted},
        {{0, 2}, kSquare, StrokeDashPreset::dotted},
        {{0, 4, 0, 4}, kButt, StrokeDashPreset::sparse_dots},
        {{4, 2, 1, 2}, kButt, StrokeDashPreset::dash_dot},
        {{4, 2, 1, 2}, kRound, custom},
        {{3, 3, 0, 3}, kRound, StrokeDashPreset::dash_dot},
        {{3, 3, 0, 3, 0, 3}, kRound, StrokeDashPreset::dash_dot_dot},
        {{2.0000001, 2}, kButt, custom},
        {{6, 2, 6, 2, 6, 2}, kButt, StrokeDashPreset::long_dashes},
        {{1.5, 1, 1.5, 1.5}, kButt, custom},
        {{7}, kButt, custom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dashes));
        EXPECT_EQ(stroke_dash_preset_for(c.dashes, c.cap), c.expected);
    }
    EXPECT_TRUE(is_dotted_dash_pattern(Dashes{0, 2}, kButt));
    EXPECT_TRUE(is_dotted_dash_pattern(Dashes{1, 1}, kButt));
    EXPECT_FALSE(is_dotted_dash_pattern(Dashes{1, 1}, kRound));
    // Unlike the preset lookup, this check does not reduce repeats, so a doubled dot pattern is
    // refused.
    EXPECT_FALSE(is_dotted_dash_pattern(Dashes{0, 2, 0, 2}, kRound));
}

TEST(StrokeDashPresets, ApplyingSetsCapJoinAndPattern) {
    VectorStroke round_stroke;
    round_stroke.cap = kRound;
    round_stroke.dash_offset = 3;
    apply_stroke_dash_preset(round_stroke, StrokeDashPreset::short_dashes);
    // The preset's cap decides the pattern, not the cap the stroke had before: the result is the
    // butt form {1.5, 1} rather than {0.5, 2}. The dash offset is left alone.
    EXPECT_EQ(round_stroke.cap, kButt);
    EXPECT_EQ(round_stroke.dashes, (Dashes{1.5, 1}));
    EXPECT_EQ(round_stroke.dash_offset, 3);

    VectorStroke miter;
    miter.join = VectorStrokeJoin::miter;
    apply_stroke_dash_preset(miter, StrokeDashPreset::dotted);
    EXPECT_EQ(miter.cap, kRound);
    EXPECT_EQ(miter.join, VectorStrokeJoin::round);
    EXPECT_EQ(miter.dashes, (Dashes{0, 2}));

    VectorStroke bevel;
    bevel.cap = kSquare;
    bevel.join = VectorStrokeJoin::bevel;
    bevel.dashes = {5, 5};
    for (const int p : {0, 3, 42}) {
        // Working on a copy gives each pass the original {5, 5} dashes to clear, and leaves bevel
        // untouched for the dashed check below.
        VectorStroke s = bevel;
        apply_stroke_dash_preset(s, preset_value(p));
        EXPECT_TRUE(s.dashes.empty());
        EXPECT_EQ(s.cap, kSquare);
        EXPECT_EQ(s.join, VectorStrokeJoin::bevel);
    }
    apply_stroke_dash_preset(bevel, StrokeDashPreset::dashed);
    EXPECT_EQ(bevel.cap, kButt);
    // Dashed carries a cap but no join, so the square cap is replaced while the bevel join stays.
    EXPECT_EQ(bevel.join, VectorStrokeJoin::bevel);
    EXPECT_EQ(bevel.dashes, (Dashes{2, 2}));
}

}  // namespace
}  // namespace velmor
