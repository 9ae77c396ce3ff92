/*
 * Exercises brush dynamics end to end: the seeded random generator, the string ids, section
 * resets, and the sampling that turns settings into a dab count and per-dab variations. A
 * BrushDynamics carries settings and pen inputs, a BrushDynamicsStrokeContext carries what a
 * stroke has accumulated, and a BrushDynamicsRng supplies the draws. A stroke must repeat exactly
 * from its seed, so several tests compare rng.state as well as results, which makes the number and
 * order of draws part of the contract. For each position, sample_stroke advances the direction,
 * samples the count, samples one variation per dab and only then raises dab_count.
 */
#include "core/edit/brush_dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmor {
namespace {

// Pins the generator to fixed numbers. A change to the seeding, the mixing or the conversion to
// double would alter every stroke that is replayed from a stored seed, so these constants are not
// to be refreshed casually.
TEST(BrushDynamicsRngTest, SplitMix64Sequence) {
    BrushDynamicsRng rng;
    rng.seed(0);
    // Seed 0 does not leave the state at zero; seeding already moves it to a non-zero value before
    // the first draw.
    EXPECT_EQ(rng.state, 11400714819323198485ull);
    // The SplitMix64 output for the state 2 × 11400714819323198485 (mod 2^64).
    EXPECT_EQ(rng.next_u64(), 0x6E789E6AA1B965F4ull);

    // From here to the last next_bool the checks form one continuous sequence. Each call advances
    // the state, so inserting, removing or reordering a line shifts every later expectation.
    rng.seed(42);
    EXPECT_EQ(rng.state, 18036017518397082703ull);
    EXPECT_EQ(rng.next_u64(), 18047550643177690414ull);
    EXPECT_EQ(rng.next_u64(), 13520925650152286267ull);
    EXPECT_EQ(rng.next_u64(), 11490439774882940890ull);
    // Exact comparison of doubles works here because next_unit scales a 53-bit integer by a power
    // of two, which involves no rounding.
    EXPECT_EQ(rng.next_unit(), 0.6407465729269879);
    EXPECT_EQ(rng.next_signed_unit(), 0.4027961667827744);
    EXPECT_TRUE(rng.next_bool());
    EXPECT_TRUE(rng.next_bool());
    EXPECT_FALSE(rng.next_bool());
    EXPECT_FALSE(rng.next_bool());

    // The largest 32-bit value, which shows that seeding copes with all 32 seed bits set.
    rng.seed(4294967295u);
    EXPECT_EQ(rng.state, 14104121687231522386ull);
    EXPECT_EQ(rng.next_u64(), 14233045921613537786ull);
}

// Runs two generators from the same seed in lockstep: b supplies the raw 64-bit word and a
// consumes the same step through one of the derived draws. The cases rotate with i % 3, so the
// three kinds of draw are also checked in alternation.
TEST(BrushDynamicsRngTest, EachDrawTakesOneStepAndStaysInRange) {
    BrushDynamicsRng a;
    BrushDynamicsRng b;
    a.seed(7);
    b.seed(7);
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t z = b.next_u64();
        switch (i % 3) {
        case 0: {
            const double u = a.next_unit();
            // The top 53 bits are kept, as many as a double's significand holds. The largest
            // result is therefore (2^53 − 1) / 2^53, which is why 1.0 itself is excluded.
            EXPECT_EQ(u, static_cast<double>(z >> 11) * std::ldexp(1.0, -53));
            EXPECT_GE(u, 0.0);
            EXPECT_LT(u, 1.0);
            break;
        }
        case 1: {
            const double s = a.next_signed_unit();
            EXPECT_GE(s, -1.0);
            EXPECT_LT(s, 1.0);
            break;
        }
        default:
            // The boolean is the highest bit of the word, so it takes a full step just like the
            // numeric draws.
            EXPECT_EQ(a.next_bool(), (z >> 63) == 1);
        }
        // Equal states after every iteration prove that each derived draw costs exactly one
        // next_u64. If one took two steps or none, all later draws in a stroke would shift.
        EXPECT_EQ(a.state, b.state);
    }
}

// The ids must survive a round trip in both directions. The array is indexed by the enum's numeric
// value, so its order has to match the order of the enumerators.
TEST(BrushDynamicsTest, ControlAndTextureStyleIds) {
    const char* ids[] = {"off", "fade", "penPressure", "penTilt", "penRotation",
                         "initialDirection", "direction", "stylusWheel", "global"};
    for (int i = 0; i < 9; ++i) {
        const auto control = static_cast<BrushDynamicControl>(i);
        EXPECT_EQ(brush_dynamic_control_id(control), ids[i]);
        EXPECT_EQ(brush_dynamic_control_from_id(ids[i]), control);
    }
    // Value 9 lies just past the last control; it maps to an empty id instead of reading beyond
    // the known names.
    EXPECT_EQ(brush_dynamic_control_id(static_cast<BrushDynamicControl>(9)), "");
    // Lookup is an exact match: wrong case, an underscore, a trailing space and the empty string
    // all give no value rather than falling back to a default control.
    for (const char* bad : {"", "Off", "pen_pressure", "penpressure", "global "}) {
        EXPECT_FALSE(brush_dynamic_control_from_id(bad).has_value()) << bad;
    }

    EXPECT_EQ(brush_texture_style_id(brush_texture_fine_grain), "fineGrain");
    EXPECT_EQ(brush_texture_style_id(brush_texture_canvas), "canvas");
    EXPECT_EQ(brush_texture_style_id(brush_texture_speckle), "speckle");
    // Texture styles behave like the controls at the edges: an unknown number gives an empty id,
    // and a wrongly capitalised id gives no value.
    EXPECT_EQ(brush_texture_style_id(3), "");
    EXPECT_EQ(brush_texture_style_from_id("speckle"), brush_texture_speckle);
    EXPECT_FALSE(brush_texture_style_from_id("Canvas").has_value());
}

// One field changed per case, with the section it belongs to.
struct SectionEdit {
    const char* what;
    BrushDynamicsSection section;
    // Must set the field to something other than its default; otherwise the section would still
    // count as default and the case would fail.
    std::function<void(BrushDynamics&)> edit;
};

// Several edits look like switching something off, such as opacity control off, dual hardness 0 or
// colour per tip false. They work as edits because the defaults for those fields are different.
std::vector<SectionEdit> section_edits() {
    using S = BrushDynamicsSection;
    return {
        {"size jitter", S::shape, [](BrushDynamics& d) { d.size_jitter = 0.5; }},
        {"size control", S::shape, [](BrushDynamics& d) { d.size_control = BrushDynamicControl::fade; }},
        {"minimum roundness", S::shape, [](BrushDynamics& d) { d.minimum_roundness = 0.5; }},
        {"flip y", S::shape, [](BrushDynamics& d) { d.flip_y_jitter = true; }},
        {"scatter", S::scattering, [](BrushDynamics& d) { d.scatter = 1.0; }},
        {"count fade steps", S::scattering, [](BrushDynamics& d) { d.count_fade_steps = 3; }},
        {"opacity control", S::transfer, [](BrushDynamics& d) { d.opacity_control = BrushDynamicControl::off; }},
        {"minimum flow", S::transfer, [](BrushDynamics& d) { d.minimum_flow = 0.2; }},
        {"texture style", S::texture, [](BrushDynamics& d) { d.texture_style = brush_texture_canvas; }},
        {"texture invert", S::texture, [](BrushDynamics& d) { d.texture_invert = true; }},
        {"dual hardness", S::dual_brush, [](BrushDynamics& d) { d.dual_brush_hardness = 0.0; }},
        {"purity", S::color, [](BrushDynamics& d) { d.purity = -0.5; }},
        {"colour per tip", S::color, [](BrushDynamics& d) { d.color_per_tip = false; }},
        {"wet edges", S::wet_edges, [](BrushDynamics& d) { d.wet_edges = true; }},
    };
}

// Each edit must mark its own section as changed and no other, and resetting that section must
// undo it. This catches a field that is compared or reset under the wrong section.
TEST(BrushDynamicsTest, SectionResetAndDefaultTest) {
    for (const SectionEdit& e : section_edits()) {
        BrushDynamics d;
        e.edit(d);
        // Value 7 is included on purpose: it has to read as default whatever was edited.
        for (int s = 0; s <= 7; ++s) {
            const auto section = static_cast<BrushDynamicsSection>(s);
            EXPECT_EQ(brush_dynamics_section_is_default(d, section), section != e.section) << e.what << " section " << s;
        }
        // Switches, the texture seed and the live inputs survive a reset.
        d.texture_enabled = true;
        d.dual_brush_enabled = true;
        d.color_dynamics_enabled = true;
        d.scattering_enabled = false;
        d.texture_seed = 99;
        d.pen_pressure = 0.3;
        d.stroke_seed = -4;
        // The four switches were just set to the opposite of their defaults, so a reset that also
        // restored them would show up in the checks below.
        reset_brush_dynamics_section(d, e.section);
        EXPECT_TRUE(brush_dynamics_section_is_default(d, e.section)) << e.what;
        EXPECT_TRUE(d.texture_enabled && d.dual_brush_enabled && d.color_dynamics_enabled) << e.what;
        EXPECT_FALSE(d.scattering_enabled) << e.what;
        EXPECT_EQ(d.texture_seed, 99u) << e.what;
        EXPECT_EQ(d.pen_pressure, 0.3) << e.what;
        EXPECT_EQ(d.stroke_seed, -4) << e.what;
    }

    BrushDynamics d;
    // NaN compares unequal to everything, so a section holding one must count as changed. A test
    // written as "differs by more than" would miss it.
    d.size_jitter = std::nan("");
    EXPECT_FALSE(brush_dynamics_section_is_default(d, BrushDynamicsSection::shape));
    d.wet_edges = true;
    // Resetting value 7 must not fall through to a real section, so the wet edges set just before
    // stay on.
    reset_brush_dynamics_section(d, static_cast<BrushDynamicsSection>(7));
    EXPECT_TRUE(d.wet_edges);
}

// effective_brush_dynamics returns settings in which a disabled section has neutral values and its
// switch turned on. Code working on the result can read the values without checking shape,
// scattering or transfer switches again.
TEST(BrushDynamicsTest, EffectiveDynamicsNeutraliseDisabledSections) {
    BrushDynamics d;
    d.shape_dynamics_enabled = false;
    d.size_jitter = 0.5;
    d.scattering_enabled = true;
    d.scatter = 2.0;
    d.transfer_enabled = false;
    d.flow_jitter = 0.4;
    d.texture_depth = 0.9;
    d.pen_pressure = 0.2;

    const BrushDynamics e = effective_brush_dynamics(d);
    EXPECT_TRUE(brush_dynamics_sections_all_enabled(e));
    // The source settings keep their disabled switches, so the user's choice is not lost by asking
    // for the effective version.
    EXPECT_FALSE(brush_dynamics_sections_all_enabled(d));
    EXPECT_EQ(e.size_jitter, 0.0);
    EXPECT_EQ(e.scatter, 2.0);
    EXPECT_EQ(e.flow_jitter, 0.0);
    // The texture depth passes through unchanged although texture_enabled is off by default, and
    // the live pen pressure is kept as well.
    EXPECT_EQ(e.texture_depth, 0.9);
    EXPECT_EQ(e.pen_pressure, 0.2);
}

// active() tells whether the settings can change a dab at all. A false positive only costs work,
// but a false negative would drop an effect, so the table covers both the fields that count alone
// and those that need a partner.
TEST(BrushDynamicsTest, Active) {
    struct Case {
        const char* what;
        std::function<void(BrushDynamics&)> edit;
        bool active;
    };
    using C = BrushDynamicControl;
    // Some settings have no effect alone. A scatter control scales a reach of 0, and count jitter
    // has nothing to reduce when the count is 1, so both stay inactive. Direction drives the angle
    // but not the size, so "size direction" is inactive while "angle follows direction" is active.
    // Global leaves the angle at 0 and is inactive too.
    const Case cases[] = {
        {"defaults", [](BrushDynamics&) {}, false},
        {"size jitter", [](BrushDynamics& d) { d.size_jitter = 0.1; }, true},
        {"size jitter, shape off", [](BrushDynamics& d) { d.size_jitter = 0.1; d.shape_dynamics_enabled = false; }, false},
        {"angle jitter", [](BrushDynamics& d) { d.angle_jitter = 0.1; }, true},
        {"angle follows direction", [](BrushDynamics& d) { d.angle_control = C::direction; }, true},
        {"angle global", [](BrushDynamics& d) { d.angle_control = C::global; }, false},
        {"roundness jitter", [](BrushDynamics& d) { d.roundness_jitter = 0.1; }, true},
        {"flip x", [](BrushDynamics& d) { d.flip_x_jitter = true; }, true},
        {"size off", [](BrushDynamics& d) { d.size_control = C::off; }, false},
        {"size fade", [](BrushDynamics& d) { d.size_control = C::fade; }, true},
        {"size direction", [](BrushDynamics& d) { d.size_control = C::direction; }, false},
        {"roundness pen tilt", [](BrushDynamics& d) { d.roundness_control = C::pen_tilt; }, true},
        {"scatter", [](BrushDynamics& d) { d.scatter = 0.1; }, true},
        {"scatter, scattering off", [](BrushDynamics& d) { d.scatter = 0.1; d.scattering_enabled = false; }, false},
        {"count 2", [](BrushDynamics& d) { d.count = 2; }, true},
        {"scatter control alone", [](BrushDynamics& d) { d.scatter_control = C::fade; }, false},
        {"count jitter alone", [](BrushDynamics& d) { d.count_jitter = 0.5; }, false},
        {"opacity jitter", [](BrushDynamics& d) { d.opacity_jitter = 0.1; }, true},
        {"opacity off", [](BrushDynamics& d) { d.opacity_control = C::off; }, false},
        {"flow wheel", [](BrushDynamics& d) { d.flow_control = C::stylus_wheel; }, true},
        {"flow wheel, transfer off", [](BrushDynamics& d) { d.flow_control = C::stylus_wheel; d.transfer_enabled = false; }, false},
        {"flow jitter", [](BrushDynamics& d) { d.flow_jitter = 0.1; }, true},
        {"texture", [](BrushDynamics& d) { d.texture_enabled = true; }, true},
        {"texture without depth", [](BrushDynamics& d) { d.texture_enabled = true; d.texture_depth = 0.0; }, false},
        {"dual brush", [](BrushDynamics& d) { d.dual_brush_enabled = true; }, true},
        {"wet edges", [](BrushDynamics& d) { d.wet_edges = true; }, true},
        {"colour enabled alone", [](BrushDynamics& d) { d.color_dynamics_enabled = true; }, false},
        {"colour purity", [](BrushDynamics& d) { d.color_dynamics_enabled = true; d.purity = -0.2; }, true},
        {"colour fade", [](BrushDynamics& d) { d.color_dynamics_enabled = true; d.color_control = C::fade; }, true},
        {"colour hue", [](BrushDynamics& d) { d.color_dynamics_enabled = true; d.hue_jitter = 0.1; }, true},
        {"hue without colour", [](BrushDynamics& d) { d.hue_jitter = 0.1; }, false},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so one edit cannot leak into the next.
        BrushDynamics d;
        c.edit(d);
        EXPECT_EQ(d.active(), c.active) << c.what;
    }
}

// Goes through all nine controls by number: only the two direction controls count, and disabling
// shape dynamics overrides both.
TEST(BrushDynamicsTest, AngleFollowsDirection) {
    using C = BrushDynamicControl;
    for (int i = 0; i <= 8; ++i) {
        BrushDynamics d;
        d.angle_control = static_cast<C>(i);
        const bool follows = d.angle_control == C::initial_direction || d.angle_control == C::direction;
        EXPECT_EQ(angle_follows_direction(d), follows) << i;
        d.shape_dynamics_enabled = false;
        EXPECT_FALSE(angle_follows_direction(d)) << i;
    }
}

// Follows the direction through its three phases: no movement yet, the first real movement, and
// later movements that are smoothed in.
TEST(BrushDynamicsTest, StrokeDirection) {
    BrushDynamicsStrokeContext context;
    // A zero-length movement has no direction and cannot be normalised, so it must leave the
    // context untouched, with the starting value (1, 0).
    advance_stroke_direction(context, 0.0, 0.0);
    EXPECT_FALSE(context.has_direction);
    EXPECT_EQ(context.direction_x, 1.0);

    // The first real movement is taken whole, normalised from (0, 5) to (0, 1). Blending it with
    // the placeholder (1, 0) would tilt the start of every stroke.
    advance_stroke_direction(context, 0.0, 5.0);
    EXPECT_TRUE(context.has_direction);
    EXPECT_TRUE(context.has_initial_direction);
    EXPECT_EQ(context.direction_x, 0.0);
    EXPECT_EQ(context.direction_y, 1.0);
    EXPECT_EQ(context.initial_direction_y, 1.0);

    // Later movements are normalised and blended in at 35 %, which damps jitter in the input. Here
    // the result is about (0.474, 0.880), while the initial direction keeps its first value.
    advance_stroke_direction(context, 3.0, 0.0);
    // (0, 1) + ((1, 0) − (0, 1)) × 0.35 = (0.35, 0.65), normalised.
    const double n = std::sqrt(0.35 * 0.35 + 0.65 * 0.65);
    EXPECT_DOUBLE_EQ(context.direction_x, 0.35 / n);
    EXPECT_DOUBLE_EQ(context.direction_y, 0.65 / n);
    EXPECT_EQ(context.initial_direction_x, 0.0);
    EXPECT_EQ(context.initial_direction_y, 1.0);
}

// The table pins the count without jitter. The setting is limited to 1..16, and a driving control
// then scales only the part above one dab: (N − 1) × k + 1. Because of that form a faded stroke
// ends at one dab per position, not at none.
TEST(BrushDynamicsTest, DabCount) {
    struct Case {
        const char* what;
        std::int32_t count;
        BrushDynamicControl control;
        std::uint32_t dab_count;
        bool scattering;
        std::int32_t expected;
    };
    using C = BrushDynamicControl;
    // With 4 fade steps, k is 1 − dab_count / 4 and stops at 0. Position 2 gives k = 0.5 and 3
    // dabs; position 9 would give a negative k but still yields 1. Direction supplies no k for a
    // count, so the full 5 remain.
    const Case cases[] = {
        {"count 5", 5, C::off, 0, true, 5},
        {"count 40", 40, C::off, 0, true, 16},
        {"count 1", 1, C::off, 0, true, 1},
        {"count 0", 0, C::off, 0, true, 1},
        {"scattering off", 5, C::off, 0, false, 1},
        {"fade start", 5, C::fade, 0, true, 5},
        {"fade half", 5, C::fade, 2, true, 3},  // (5 − 1) × 0.5 + 1
        {"fade 3/4", 5, C::fade, 1, true, 4},   // 4 × 0.75 + 1
        {"fade end", 5, C::fade, 4, true, 1},
        {"fade past end", 5, C::fade, 9, true, 1},
        {"direction is not driving", 5, C::direction, 4, true, 5},
    };
    for (const Case& c : cases) {
        BrushDynamics d;
        d.count = c.count;
        d.count_control = c.control;
        d.count_fade_steps = 4;
        d.scattering_enabled = c.scattering;
        d.count_jitter = 0.0;
        BrushDynamicsStrokeContext context;
        context.dab_count = c.dab_count;
        BrushDynamicsRng rng;
        rng.seed(3);
        // Saved so the test can show that a call without jitter leaves the generator alone. A
        // wasted draw would shift every variation sampled after it.
        const std::uint64_t before = rng.state;
        EXPECT_EQ(sample_dab_count(d, rng, context), c.expected) << c.what;
        EXPECT_EQ(rng.state, before) << c.what << ": no draw without jitter";
    }

    // Jitter draws once per call and never leaves 1..N.
    BrushDynamics d;
    // With full jitter the count is round(8 × (1 − u)), at least 1. For example u = 0.5 gives 4,
    // and u = 0.95 gives 0.4, which rounds to 0 and is raised to 1.
    d.count = 8;
    d.count_jitter = 1.0;
    BrushDynamicsRng rng;
    rng.seed(11);
    // A copy in the same state, used to predict the value that sample_dab_count is about to draw.
    BrushDynamicsRng shadow = rng;
    bool saw_low = false;
    for (int i = 0; i < 500; ++i) {
        const double u = shadow.next_unit();
        const std::int32_t n = sample_dab_count(d, rng, BrushDynamicsStrokeContext{});
        EXPECT_EQ(rng.state, shadow.state);
        EXPECT_EQ(n, std::max(1, static_cast<int>(std::round(8.0 * (1.0 - u)))));
        saw_low = saw_low || n < 4;
    }
    // Guards against a loop that passes only because the jitter never took effect.
    EXPECT_TRUE(saw_low);
}

// Default settings must be a true no-op: exact neutral values and no draws. Jitters of zero
// therefore have to skip their draw instead of multiplying it by zero.
TEST(BrushDynamicsTest, NeutralDynamicsDrawNothing) {
    BrushDynamics d;
    BrushDynamicsRng rng;
    rng.seed(5);
    const std::uint64_t before = rng.state;
    BrushDynamicsStrokeContext context;
    const BrushDabVariation v = sample_dab_variation(d, rng, context, 30);
    EXPECT_EQ(rng.state, before);
    EXPECT_EQ(v.size, 1.0);
    EXPECT_EQ(v.angle, 0.0);
    EXPECT_EQ(v.roundness, 1.0);
    EXPECT_FALSE(v.flip_x || v.flip_y);
    EXPECT_EQ(v.offset_x, 0.0);
    EXPECT_EQ(v.offset_y, 0.0);
    EXPECT_EQ(v.opacity, 1.0);
    EXPECT_EQ(v.flow, 1.0);
    EXPECT_EQ(v.color_mix, 0.0);
}

// Turns on every jitter that sample_dab_variation handles here, so each optional draw happens and
// the order between them is fixed by the expected table. The count settings stay at their
// defaults; callers that need several dabs set them.
BrushDynamics everything_on() {
    BrushDynamics d;
    d.scatter = 2.0;
    d.scatter_both_axes = true;
    d.size_jitter = 0.5;
    d.minimum_diameter = 0.2;
    d.size_control = BrushDynamicControl::off;
    d.angle_jitter = 0.3;
    d.angle_control = BrushDynamicControl::fade;
    // Long enough that a context with dab_count 3 is still in the middle of the fade.
    d.angle_fade_steps = 10;
    d.roundness_jitter = 0.4;
    d.roundness_control = BrushDynamicControl::off;
    d.flip_x_jitter = true;
    d.flip_y_jitter = true;
    d.opacity_jitter = 0.6;
    d.opacity_control = BrushDynamicControl::pen_pressure;
    d.minimum_opacity = 0.1;
    d.pen_pressure = 0.7;
    d.flow_jitter = 0.5;
    d.color_dynamics_enabled = true;
    d.foreground_background_jitter = 0.5;
    d.hue_jitter = 0.2;
    d.saturation_jitter = 0.3;
    d.brightness_jitter = 0.4;
    return d;
}

// Doubles are compared with EXPECT_DOUBLE_EQ, which allows 4 units in the last place, because
// angles and offsets may round slightly differently between builds. The flips come straight from a
// random bit and must match exactly.
void expect_variation(const BrushDabVariation& v, const BrushDabVariation& e, int dab) {
    EXPECT_DOUBLE_EQ(v.size, e.size) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.angle, e.angle) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.roundness, e.roundness) << "dab " << dab;
    EXPECT_EQ(v.flip_x, e.flip_x) << "dab " << dab;
    EXPECT_EQ(v.flip_y, e.flip_y) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.offset_x, e.offset_x) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.offset_y, e.offset_y) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.opacity, e.opacity) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.flow, e.flow) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.color_mix, e.color_mix) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.hue_shift, e.hue_shift) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.saturation_shift, e.saturation_shift) << "dab " << dab;
    EXPECT_DOUBLE_EQ(v.brightness_shift, e.brightness_shift) << "dab " << dab;
}

// A golden test for the draw order. Swapping two draws inside sample_dab_variation would leave
// every range check elsewhere passing but change these numbers.
TEST(BrushDynamicsTest, SeededVariationsInDrawOrder) {
    // Seed 12345, brush size 20, fifth dab position (fade k = 0.7), direction
    // (0.6, 0.8); computed independently from the draw order.
    const BrushDabVariation expected[] = {
        {0.932396401174439, 261.90339625232224, 0.8002443204186331, true, true, 3.990277194074654, 29.819711117340375,
         0.3160837230386689, 0.5583071412710919, 0.4585012294338346, 0.037007823500395755, 0.18564314671479434,
         -0.28387702620886524},
        {0.8447061917102703, 235.42072253718635, 0.8114608438130928, true, true, 16.137834752645567, -34.09761435568425,
         0.6368334329186022, 0.9050525066663105, 0.4678077372106406, -0.022694253693213762, -0.014087627509520173,
         0.3282293347845275},
        {0.874436885096372, 255.3107876317582, 0.7553539495190528, true, false, 9.631381504155888, -21.214460329634523,
         0.6408580577853842, 0.9776044608818019, 0.4336169495045711, 0.029865487055964236, 0.002963154458081485,
         0.21695960501007427},
    };
    const BrushDynamics d = everything_on();
    BrushDynamicsRng rng;
    rng.seed(12345);
    BrushDynamicsStrokeContext context;
    // With 10 angle fade steps, k = 1 − 3 / 10 = 0.7, so the base angle is 0.7 × 360 = 252
    // degrees. Jitter 0.3 then moves it by up to 54 degrees either way, and all three expected
    // angles lie within 198 to 306.
    context.dab_count = 3;
    context.has_direction = true;
    context.direction_x = 0.6;
    context.direction_y = 0.8;
    // One generator runs through all three dabs, so an error in the first also shows up in the
    // ones that follow.
    for (int i = 0; i < 3; ++i) {
        expect_variation(sample_dab_variation(d, rng, context, 20), expected[i], i);
    }
    // Comparing the final state catches an extra or missing draw at the very end, which no sampled
    // value would reveal.
    EXPECT_EQ(rng.state, 15037150070084243799ull);
}

// A whole stroke's variations, exactly as the tip painter would draw them.
std::vector<BrushDabVariation> sample_stroke(const BrushDynamics& d, std::uint32_t seed) {
    BrushDynamicsRng rng;
    rng.seed(seed);
    BrushDynamicsStrokeContext context;
    std::vector<BrushDabVariation> out;
    for (int position = 0; position < 400; ++position) {
        // The movement turns by 0.05 radians per position, about three full circles in 400
        // positions, so direction-dependent settings see every heading.
        advance_stroke_direction(context, std::cos(position * 0.05), std::sin(position * 0.05));
        const std::int32_t n = sample_dab_count(d, rng, context);
        // All dabs at one position share the same context values, including the fade progress;
        // they differ only through their draws.
        for (std::int32_t i = 0; i < n; ++i) {
            out.push_back(sample_dab_variation(d, rng, context, 25));
        }
        // Counts positions, not dabs, and comes after sampling so that the first position sees 0
        // and starts at full strength. Raising it inside the inner loop would make fades run
        // faster at higher counts.
        ++context.dab_count;
    }
    return out;
}

// Compares with plain inequality and no tolerance, unlike expect_variation, since both strokes
// come from the same build. A NaN anywhere makes the strokes count as different.
bool same_bits(const std::vector<BrushDabVariation>& a, const std::vector<BrushDabVariation>& b) {
    // Has to come first: the loop indexes b by the length of a.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const BrushDabVariation& x = a[i];
        const BrushDabVariation& y = b[i];
        if (x.size != y.size || x.angle != y.angle || x.roundness != y.roundness || x.flip_x != y.flip_x ||
            x.flip_y != y.flip_y || x.offset_x != y.offset_x || x.offset_y != y.offset_y || x.opacity != y.opacity ||
            x.flow != y.flow || x.color_mix != y.color_mix || x.hue_shift != y.hue_shift ||
            x.saturation_shift != y.saturation_shift || x.brightness_shift != y.brightness_shift) {
            return false;
        }
    }
    return true;
}

// A stroke must depend on nothing but its settings and seed. Running it on several threads at once
// would expose hidden shared state, such as a static generator or cache, in the samplers.
TEST(BrushDynamicsTest, SameSeedSameStrokeOnEveryThread) {
    BrushDynamics d = everything_on();
    d.count = 4;
    // Count jitter makes the number of dabs random too, at round(4 × (1 − 0.5u)), so one differing
    // draw changes the length of the result as well as its values.
    d.count_jitter = 0.5;
    d.size_control = BrushDynamicControl::fade;
    d.angle_control = BrushDynamicControl::direction;
    const std::vector<BrushDabVariation> reference = sample_stroke(d, 2024);
    EXPECT_TRUE(same_bits(sample_stroke(d, 2024), reference));
    // A different seed has to give a different stroke; otherwise the equality checks could pass
    // with the seed ignored.
    EXPECT_FALSE(same_bits(sample_stroke(d, 2025), reference));

    for (const int thread_count : {2, 8}) {
        // Sized before any thread starts, so each thread writes to its own element without a lock.
        // Growing the vector while they run would move elements being written.
        std::vector<std::vector<BrushDabVariation>> results(static_cast<std::size_t>(thread_count));
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t) {
            // The index is captured by value because t keeps changing as the loop starts more
            // threads; the rest is captured by reference and outlives them, since they are joined
            // below.
            threads.emplace_back([&, t] { results[static_cast<std::size_t>(t)] = sample_stroke(d, 2024); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (const auto& result : results) {
            EXPECT_TRUE(same_bits(result, reference)) << thread_count << " threads";
        }
    }
}

// Scatter is measured in brush sizes and by default moves a dab only across the stroke. With both
// axes on, it may also move along it.
TEST(BrushDynamicsTest, ScatterIsPerpendicularUnlessBothAxes) {
    BrushDynamics d;
    d.scatter = 1.0;
    BrushDynamicsRng rng;
    rng.seed(77);
    BrushDynamicsStrokeContext context;
    double largest = 0.0;
    // No movement has been recorded, so the direction is still (1, 0) and across the stroke means
    // y alone. Scatter 1 at size 20 allows at most 20 either way.
    for (int i = 0; i < 500; ++i) {
        const BrushDabVariation v = sample_dab_variation(d, rng, context, 20);
        EXPECT_EQ(v.offset_x, 0.0);
        EXPECT_LE(std::abs(v.offset_y), 20.0);
        largest = std::max(largest, std::abs(v.offset_y));
    }
    // Shows that the range is really used; offsets stuck near zero would also pass the upper
    // limit.
    EXPECT_GT(largest, 15.0);

    // As the first movement it is taken unblended, giving exactly (0.6, 0.8). The sum below is the
    // dot product with that direction, so zero means the offset has no part along the stroke.
    advance_stroke_direction(context, 3.0, 4.0);
    d.scatter = 25.0;  // capped at 10 brush sizes
    for (int i = 0; i < 200; ++i) {
        const BrushDabVariation v = sample_dab_variation(d, rng, context, 20);
        EXPECT_NEAR(v.offset_x * 0.6 + v.offset_y * 0.8, 0.0, 1e-9);
        // The cap gives 10 × 20 = 200; without it the reach would be 500.
        EXPECT_LE(std::hypot(v.offset_x, v.offset_y), 200.0 + 1e-9);
    }

    d.scatter_both_axes = true;
    double along = 0.0;
    for (int i = 0; i < 200; ++i) {
        const BrushDabVariation v = sample_dab_variation(d, rng, context, 20);
        // The same dot product now has to become clearly non-zero, as the offset gains a component
        // along the stroke.
        along = std::max(along, std::abs(v.offset_x * 0.6 + v.offset_y * 0.8));
    }
    EXPECT_GT(along, 50.0);

    // A scatter control scales the reach by k.
    d = BrushDynamics{};
    d.scatter = 1.0;
    d.scatter_control = BrushDynamicControl::pen_pressure;
    d.pen_pressure = 0.0;
    const BrushDabVariation v = sample_dab_variation(d, rng, context, 20);
    // Zero pressure gives k = 0, so the reach is 0. Summing the absolute values requires both
    // offsets to be zero, not merely to cancel out.
    EXPECT_EQ(std::abs(v.offset_x) + std::abs(v.offset_y), 0.0);
}

// Observes each control's k through the size. With a minimum of 0.2, k = 0 gives 0.2 and k = 1
// gives 1.0, so the two extremes can be told apart.
TEST(BrushDynamicsTest, ControlValues) {
    struct Case {
        const char* what;
        std::function<void(BrushDynamics&, BrushDynamicsStrokeContext&)> edit;
        double size;
    };
    using C = BrushDynamicControl;
    // Size is (1 − 0.2) × k + 0.2.
    const Case cases[] = {
        {"global", [](BrushDynamics& d, auto&) { d.size_control = C::global; }, 1.0},
        {"pressure", [](BrushDynamics& d, auto&) { d.size_control = C::pen_pressure; d.pen_pressure = 0.5; }, 0.6},
        {"pressure above 1", [](BrushDynamics& d, auto&) { d.size_control = C::pen_pressure; d.pen_pressure = 3.0; }, 1.0},
        {"tilt", [](BrushDynamics& d, auto&) { d.size_control = C::pen_tilt; d.pen_tilt = 0.25; }, 0.4},
        {"wheel", [](BrushDynamics& d, auto&) { d.size_control = C::stylus_wheel; d.stylus_wheel = 0.0; }, 0.2},
        {"rotation unknown", [](BrushDynamics& d, auto&) { d.size_control = C::pen_rotation; d.pen_rotation = 90.0; }, 1.0},
        {"rotation 90",
         [](BrushDynamics& d, auto&) { d.size_control = C::pen_rotation; d.pen_rotation = 90.0; d.has_pen_rotation = true; },
         0.4},
        {"rotation -90",
         [](BrushDynamics& d, auto&) { d.size_control = C::pen_rotation; d.pen_rotation = -90.0; d.has_pen_rotation = true; },
         0.8},
        {"rotation 450",
         [](BrushDynamics& d, auto&) { d.size_control = C::pen_rotation; d.pen_rotation = 450.0; d.has_pen_rotation = true; },
         0.4},
        {"fade half", [](BrushDynamics& d, auto& c) { d.size_control = C::fade; d.size_fade_steps = 10; c.dab_count = 5; }, 0.6},
        {"fade done", [](BrushDynamics& d, auto& c) { d.size_control = C::fade; d.size_fade_steps = 10; c.dab_count = 30; }, 0.2},
        {"fade zero steps", [](BrushDynamics& d, auto& c) { d.size_control = C::fade; d.size_fade_steps = 0; c.dab_count = 0; }, 1.0},
        {"fade zero steps later", [](BrushDynamics& d, auto& c) { d.size_control = C::fade; d.size_fade_steps = 0; c.dab_count = 1; }, 0.2},
    };
    for (const Case& c : cases) {
        BrushDynamics d;
        d.minimum_diameter = 0.2;
        BrushDynamicsStrokeContext context;
        c.edit(d, context);
        // Left unseeded because no jitter is set and the result does not depend on a draw.
        BrushDynamicsRng rng;
        EXPECT_DOUBLE_EQ(sample_dab_variation(d, rng, context, 10).size, c.size) << c.what;
    }
}

// Angle treats its controls in two ways. Fade, pressure and wheel give k × 360 degrees, while
// tilt, rotation and the direction controls supply an angle in degrees directly.
TEST(BrushDynamicsTest, AngleControls) {
    struct Case {
        const char* what;
        std::function<void(BrushDynamics&, BrushDynamicsStrokeContext&)> edit;
        double angle;
    };
    using C = BrushDynamicControl;
    // Fade at position 1 of 4 gives 0.75 × 360 = 270. Rotation is passed on unwrapped, so 400
    // stays 400, unlike its use for size. It takes precedence over tilt, tilt stands in when
    // rotation is unknown, and 0 is used when neither is reported.
    const Case cases[] = {
        {"off", [](BrushDynamics& d, auto&) { d.angle_control = C::off; d.pen_pressure = 0.5; }, 0.0},
        {"global", [](BrushDynamics& d, auto&) { d.angle_control = C::global; }, 0.0},
        {"fade", [](BrushDynamics& d, auto& c) { d.angle_control = C::fade; d.angle_fade_steps = 4; c.dab_count = 1; }, 270.0},
        {"pressure", [](BrushDynamics& d, auto&) { d.angle_control = C::pen_pressure; d.pen_pressure = 0.5; }, 180.0},
        {"wheel", [](BrushDynamics& d, auto&) { d.angle_control = C::stylus_wheel; d.stylus_wheel = 0.25; }, 90.0},
        {"tilt unknown", [](BrushDynamics& d, auto&) { d.angle_control = C::pen_tilt; d.tilt_angle = 30.0; }, 0.0},
        {"tilt", [](BrushDynamics& d, auto&) { d.angle_control = C::pen_tilt; d.tilt_angle = 30.0; d.has_tilt_angle = true; }, 30.0},
        {"rotation",
         [](BrushDynamics& d, auto&) {
             d.angle_control = C::pen_rotation;
             d.pen_rotation = 400.0;
             d.has_pen_rotation = true;
             d.tilt_angle = 30.0;
             d.has_tilt_angle = true;
         },
         400.0},
        {"rotation falls back to tilt",
         [](BrushDynamics& d, auto&) { d.angle_control = C::pen_rotation; d.tilt_angle = -45.0; d.has_tilt_angle = true; },
         -45.0},
        {"rotation unknown", [](BrushDynamics& d, auto&) { d.angle_control = C::pen_rotation; }, 0.0},
        {"initial direction unknown", [](BrushDynamics& d, auto&) { d.angle_control = C::initial_direction; }, 0.0},
        {"initial direction",
         [](BrushDynamics& d, auto& c) {
             d.angle_control = C::initial_direction;
             advance_stroke_direction(c, 0.0, -2.0);
             // A second movement in another direction, which must not disturb the initial one: the
             // angle stays that of (0, −1).
             advance_stroke_direction(c, 1.0, 0.0);
         },
         -90.0},
        {"direction",
         [](BrushDynamics& d, auto& c) {
             d.angle_control = C::direction;
             advance_stroke_direction(c, -1.0, 1.0);
         },
         135.0},
    };
    for (const Case& c : cases) {
        BrushDynamics d;
        BrushDynamicsStrokeContext context;
        c.edit(d, context);
        BrushDynamicsRng rng;
        EXPECT_DOUBLE_EQ(sample_dab_variation(d, rng, context, 10).angle, c.angle) << c.what;
    }

    // Jitter adds at most 180 × min(1, jitter) degrees either way.
    BrushDynamics d;
    // Well above the limit: jitter counts as at most 1, so the spread stays at 180 degrees instead
    // of growing to 540.
    d.angle_jitter = 3.0;
    BrushDynamicsRng rng;
    rng.seed(9);
    BrushDynamicsStrokeContext context;
    for (int i = 0; i < 300; ++i) {
        const double angle = sample_dab_variation(d, rng, context, 10).angle;
        EXPECT_GE(angle, -180.0);
        // Strictly below, since next_signed_unit can return −1 but never 1.
        EXPECT_LT(angle, 180.0);
    }
}

// Opacity and flow share their controls but not their lower limit: opacity never falls below 0.03,
// while flow may reach 0.
TEST(BrushDynamicsTest, TransferLimits) {
    BrushDynamics d;
    d.opacity_control = BrushDynamicControl::pen_pressure;
    d.flow_control = BrushDynamicControl::pen_pressure;
    d.pen_pressure = 0.0;
    BrushDynamicsRng rng;
    BrushDynamicsStrokeContext context;
    BrushDabVariation v = sample_dab_variation(d, rng, context, 10);
    // Zero pressure gives k = 0 with no minimum set, so only the fixed floor keeps the dab
    // visible.
    EXPECT_EQ(v.opacity, 0.03);
    EXPECT_EQ(v.flow, 0.0);

    // With k = 0 the configured minimum is the result, and 0.5 is above the fixed floor, so the
    // floor no longer matters.
    d.minimum_opacity = 0.5;
    d.minimum_flow = 0.25;
    v = sample_dab_variation(d, rng, context, 10);
    EXPECT_DOUBLE_EQ(v.opacity, 0.5);
    EXPECT_DOUBLE_EQ(v.flow, 0.25);

    // Back to defaults, so the range checks below see jitter alone, without the minimums or the
    // pressure control.
    d = BrushDynamics{};
    d.opacity_jitter = 1.0;
    d.flow_jitter = 1.0;
    rng.seed(31);
    double lowest_flow = 1.0;
    for (int i = 0; i < 2000; ++i) {
        v = sample_dab_variation(d, rng, context, 10);
        EXPECT_GE(v.opacity, 0.03);
        EXPECT_LE(v.opacity, 1.0);
        EXPECT_GE(v.flow, 0.0);
        lowest_flow = std::min(lowest_flow, v.flow);
    }
    // Full jitter has to be able to take flow almost to nothing; a hidden floor like the one for
    // opacity would fail here.
    EXPECT_LT(lowest_flow, 0.01);
}

// Size and roundness under full jitter have to respect their minimums, for every draw and not just
// on average.
TEST(BrushDynamicsTest, ShapeLimitsAndMinimums) {
    BrushDynamics d;
    d.size_jitter = 1.0;
    d.minimum_diameter = 0.0;  // clamped up to 0.01
    d.roundness_jitter = 1.0;
    d.minimum_roundness = 0.5;
    BrushDynamicsRng rng;
    rng.seed(13);
    BrushDynamicsStrokeContext context;
    double smallest_round = 1.0;
    for (int i = 0; i < 1000; ++i) {
        const BrushDabVariation v = sample_dab_variation(d, rng, context, 10);
        EXPECT_GE(v.size, 0.01);
        EXPECT_LE(v.size, 1.0);
        EXPECT_GE(v.roundness, 0.5);
        smallest_round = std::min(smallest_round, v.roundness);
    }
    // Exactly 0.5 is reached because the minimum cuts off lower values. Scaling the jitter into
    // 0.5..1 would only come close to it, as next_unit never returns 1.
    EXPECT_EQ(smallest_round, 0.5);
}

// Passes the settings straight to the sampler without effective_brush_dynamics, so
// sample_dab_variation must respect the switch itself.
TEST(BrushDynamicsTest, DisabledShapeDynamicsAreNeutral) {
    BrushDynamics d;
    d.shape_dynamics_enabled = false;
    d.size_jitter = 1.0;
    d.angle_jitter = 1.0;
    d.roundness_jitter = 1.0;
    d.flip_x_jitter = true;
    d.size_control = BrushDynamicControl::pen_pressure;
    // Would shrink the dab to its minimum if the disabled size control were still read.
    d.pen_pressure = 0.0;
    BrushDynamicsRng rng;
    rng.seed(1);
    const std::uint64_t before = rng.state;
    BrushDynamicsStrokeContext context;
    const BrushDabVariation v = sample_dab_variation(d, rng, context, 10);
    EXPECT_EQ(v.size, 1.0);
    EXPECT_EQ(v.angle, 0.0);
    EXPECT_EQ(v.roundness, 1.0);
    EXPECT_FALSE(v.flip_x);
    // Disabled jitters must not draw either; otherwise switching the section off would change the
    // random values of the other sections.
    EXPECT_EQ(rng.state, before);
}

// With color_per_tip off, the first dab of a stroke draws the colour and stores it in the context,
// and later dabs reuse it. Each stroke therefore needs a new context, or it would inherit the
// previous stroke's colour.
TEST(BrushDynamicsTest, ColourPerStrokeOrPerTip) {
    BrushDynamics d;
    d.color_dynamics_enabled = true;
    d.foreground_background_jitter = 1.0;
    d.hue_jitter = 1.0;
    d.saturation_jitter = 1.0;
    d.brightness_jitter = 1.0;
    d.color_per_tip = false;
    BrushDynamicsRng rng;
    rng.seed(8);
    BrushDynamicsStrokeContext context;
    const BrushDabVariation first = sample_dab_variation(d, rng, context, 10);
    EXPECT_TRUE(context.has_color_sample);
    EXPECT_EQ(context.color_mix, first.color_mix);
    const std::uint64_t after_first = rng.state;
    for (int i = 0; i < 20; ++i) {
        const BrushDabVariation v = sample_dab_variation(d, rng, context, 10);
        EXPECT_EQ(v.color_mix, first.color_mix);
        EXPECT_EQ(v.hue_shift, first.hue_shift);
        EXPECT_EQ(v.saturation_shift, first.saturation_shift);
        EXPECT_EQ(v.brightness_shift, first.brightness_shift);
    }
    // Reuse has to cost no draws. Colour is the only jitter on here, so the state must not move at
    // all.
    EXPECT_EQ(rng.state, after_first);

    d.color_per_tip = true;
    // A context without a stored colour, needed to check below that per-tip sampling leaves it
    // empty.
    BrushDynamicsStrokeContext fresh;
    const BrushDabVariation a = sample_dab_variation(d, rng, fresh, 10);
    const BrushDabVariation b = sample_dab_variation(d, rng, fresh, 10);
    EXPECT_FALSE(fresh.has_color_sample);
    // Two consecutive dabs get their own draws. The seed is fixed, so this cannot fail by chance
    // from one run to the next.
    EXPECT_NE(a.hue_shift, b.hue_shift);
    for (const BrushDabVariation& v : {a, b}) {
        EXPECT_GE(v.color_mix, 0.0);
        EXPECT_LE(v.color_mix, 1.0);
        EXPECT_GE(v.hue_shift, -0.5);
        // Full hue jitter spans half a unit either way, with the upper end excluded like the
        // signed draw it comes from.
        EXPECT_LT(v.hue_shift, 0.5);
    }

    // A driving colour control sets the base mix to 1 − k.
    d = BrushDynamics{};
    d.color_dynamics_enabled = true;
    d.color_control = BrushDynamicControl::pen_pressure;
    d.pen_pressure = 0.25;
    // Pressure 0.25 gives 1 − 0.25 = 0.75. The foreground/background jitter is back at its default
    // and adds nothing, so the value is exact.
    EXPECT_DOUBLE_EQ(sample_dab_variation(d, rng, fresh, 10).color_mix, 0.75);
}

}  // namespace
}  // namespace velmor
