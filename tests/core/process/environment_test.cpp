/*
 * Pins down how environment variables are read and how the choice to use an HDR display follows
 * from them. The first two tests write real process variables with setenv and unset them when
 * done, because the environment is shared by every test in the same process. The later tests work
 * on plain numbers and on a context struct, so they depend on no real display. An override and a
 * headroom figure, the kinds of value checked in the middle tests, become fields of that context,
 * and the decision returns a verdict together with a numbered reason.
 */
#include "core/process/environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace velmor {
namespace {

TEST(EnvironmentVariable, DistinguishesUndefinedEmptyAndValued) {
    unsetenv("VELMOR_TEST_VARIABLE");
    // A null name is answered like an undefined variable, so callers may pass one without checking
    // first.
    EXPECT_FALSE(environment_variable(nullptr).has_value());
    EXPECT_FALSE(environment_variable("VELMOR_TEST_VARIABLE").has_value());
    EXPECT_FALSE(environment_variable_is_set(nullptr));
    EXPECT_FALSE(environment_variable_is_set("VELMOR_TEST_VARIABLE"));

    // An empty value still counts as set, and blanks around a value are kept. Only a missing
    // variable gives no value.
    for (const char* value : {"", "0", " spaced value "}) {
        setenv("VELMOR_TEST_VARIABLE", value, 1);
        ASSERT_TRUE(environment_variable("VELMOR_TEST_VARIABLE").has_value());
        EXPECT_EQ(*environment_variable("VELMOR_TEST_VARIABLE"), value);
        EXPECT_TRUE(environment_variable_is_set("VELMOR_TEST_VARIABLE"));
    }
    unsetenv("VELMOR_TEST_VARIABLE");
}

TEST(HdrDisplayOverride, OnlyExactZeroAndOneCount) {
    EXPECT_EQ(hdr_display_override_from_value(std::nullopt), HdrDisplayOverride::automatic);
    struct Case {
        const char* value;
        HdrDisplayOverride expected;
    };
    // Near misses such as "01" or " 1" must fall back to automatic: the text is neither trimmed
    // nor parsed as a number or a word.
    const Case cases[] = {
        {"", HdrDisplayOverride::automatic},   {"00", HdrDisplayOverride::automatic},
        {"01", HdrDisplayOverride::automatic}, {" 1", HdrDisplayOverride::automatic},
        {"true", HdrDisplayOverride::automatic}, {"on", HdrDisplayOverride::automatic},
        {"0", HdrDisplayOverride::force_off},  {"1", HdrDisplayOverride::force_on},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hdr_display_override_from_value(std::string(c.value)), c.expected) << c.value;
        // The same text goes through the real variable as well, so both routes have to agree on
        // every case.
        setenv("VELMOR_HDR_DISPLAY", c.value, 1);
        EXPECT_EQ(hdr_display_override_from_environment(), c.expected) << c.value;
    }
    unsetenv("VELMOR_HDR_DISPLAY");
    EXPECT_EQ(hdr_display_override_from_environment(), HdrDisplayOverride::automatic);
}

TEST(HdrHeadroom, NitsAndRatios) {
    // The input counts thousandths of 80 nits: 2500 / 1000 * 80 = 200. Zero is passed through as
    // 0.0, which headroom_from_nits below treats as unusable.
    EXPECT_DOUBLE_EQ(sdr_white_nits_from_display_config(1000), 80.0);
    EXPECT_DOUBLE_EQ(sdr_white_nits_from_display_config(2500), 200.0);
    EXPECT_DOUBLE_EQ(sdr_white_nits_from_display_config(0), 0.0);

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Headroom is the first figure divided by the second, here 1000 / 200 = 5, but never less than
    // 1: 100 / 200 = 0.5 becomes 1. With the flag false the figures do not matter.
    EXPECT_DOUBLE_EQ(headroom_from_nits(false, 1000.0, 200.0), 1.0);
    EXPECT_DOUBLE_EQ(headroom_from_nits(true, 1000.0, 200.0), 5.0);
    EXPECT_DOUBLE_EQ(headroom_from_nits(true, 100.0, 200.0), 1.0);
    // Each unusable figure is tried in both positions, since a bad divisor and a bad dividend must
    // both end at the neutral 1.0 and not at infinity or NaN.
    for (const std::optional<double> bad : {std::optional<double>{}, std::optional<double>{0.0},
                                            std::optional<double>{-5.0}, std::optional<double>{inf},
                                            std::optional<double>{nan}}) {
        EXPECT_DOUBLE_EQ(headroom_from_nits(true, bad, 200.0), 1.0);
        EXPECT_DOUBLE_EQ(headroom_from_nits(true, 1000.0, bad), 1.0);
    }

    EXPECT_DOUBLE_EQ(headroom_from_ratio(2.5), 2.5);
    for (const double ratio : {1.0, 0.5, inf, -inf, nan}) {
        EXPECT_DOUBLE_EQ(headroom_from_ratio(ratio), 1.0) << ratio;
    }
}

// A baseline from which automatic mode turns HDR on with reason 8. The override and the two vetoes
// keep their default values, so a test case needs to change only the fields it is about.
HdrDisplayContext favourable() {
    HdrDisplayContext context;
    context.automatic_allowed = true;
    context.required_a = true;
    context.required_b = true;
    context.automatic_condition_a = true;
    context.automatic_condition_b = true;
    context.headroom = 2.0;
    return context;
}

TEST(HdrDisplayDecision, FirstMatchingRuleDecides) {
    struct Case {
        const char* name;
        void (*change)(HdrDisplayContext&);
        bool enabled;
        int reason;
    };
    // The cases follow the order of the rules, and the reason is the number of the rule that
    // decided. Forcing on skips the automatic rules, so it wins with headroom 1.0 and automatic
    // mode disallowed (reason 3), but it cannot override a missing requirement (reason 2).
    // Headroom must be strictly above 1: exactly 1.0 gives reason 7, while 1.0001 gives reason 8.
    const Case cases[] = {
        {"forced off wins", [](HdrDisplayContext& c) { c.override = HdrDisplayOverride::force_off; }, false, 0},
        {"required a", [](HdrDisplayContext& c) { c.required_a = false; }, false, 1},
        {"forced on needs required b",
         [](HdrDisplayContext& c) {
             c.override = HdrDisplayOverride::force_on;
             c.required_b = false;
         },
         false, 2},
        {"forced on",
         [](HdrDisplayContext& c) {
             c.override = HdrDisplayOverride::force_on;
             c.automatic_allowed = false;
             c.headroom = 1.0;
         },
         true, 3},
        {"automatic not allowed", [](HdrDisplayContext& c) { c.automatic_allowed = false; }, false, 4},
        {"veto a", [](HdrDisplayContext& c) { c.automatic_veto_a = true; }, false, 5},
        {"veto b", [](HdrDisplayContext& c) { c.automatic_veto_b = true; }, false, 6},
        {"headroom exactly 1", [](HdrDisplayContext& c) { c.headroom = 1.0; }, false, 7},
        {"condition b missing", [](HdrDisplayContext& c) { c.automatic_condition_b = false; }, false, 7},
        {"headroom just above 1", [](HdrDisplayContext& c) { c.headroom = 1.0001; }, true, 8},
        {"everything favourable", [](HdrDisplayContext&) {}, true, 8},
    };
    for (const auto& c : cases) {
        // A fresh context for each case keeps one change from leaking into the next.
        HdrDisplayContext context = favourable();
        c.change(context);
        const HdrDisplayDecision decision = decide_hdr_display(context);
        EXPECT_EQ(decision.enabled, c.enabled) << c.name;
        EXPECT_EQ(decision.reason, c.reason) << c.name;
    }
}

}  // namespace
}  // namespace velmor
