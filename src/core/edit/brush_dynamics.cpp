/*
 * Turns brush dynamics and the state of a running stroke into the numbers of single dabs: how many
 * fall at a point, and the offset, size, angle, roundness, flips, opacity, flow and colour shift
 * of one dab. The stroke context carries the direction, the dab count and a shared colour sample
 * from call to call. Movement goes through advance_stroke_direction before sampling, because
 * scatter and the direction angles read its result, while the dab count is only read here and has
 * to be advanced by the caller. Random draws are taken in a fixed order and mostly only for
 * settings that are on, so adding or moving a draw shifts the values that follow it. The text ids
 * and the reset and default test of sections rest on shared tables and one shared field list.
 */
#include "core/edit/brush_dynamics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velmor {
namespace {

// The position is the numeric value of the enumerator, because both id lookups cast between index
// and BrushDynamicControl. Reordering one side alone would give controls the wrong ids.
constexpr std::array<std::string_view, 9> kControlIds = {
    "off", "fade", "penPressure", "penTilt", "penRotation", "initialDirection", "direction", "stylusWheel", "global",
};

// The position is the texture style number.
constexpr std::array<std::string_view, 3> kTextureStyleIds = {"fineGrain", "canvas", "speckle"};

constexpr double kPi = 3.141592653589793;

// A NaN counts as the lower bound, so a broken input cannot reach the dab
// geometry as NaN.
double clamp_range(double v, double lo, double hi) noexcept {
    // The negated test catches NaN, for which every comparison is false; a plain `v < lo` would
    // let it fall through both tests and be returned.
    if (!(v >= lo)) {
        return lo;
    }
    return v > hi ? hi : v;
}

// Tells which controls yield a 0..1 value through control_value. The two direction controls give
// only an angle, so on size, opacity or another scalar they count as not driving and leave it
// alone.
bool is_driving(BrushDynamicControl control) noexcept {
    switch (control) {
    case BrushDynamicControl::fade:
    case BrushDynamicControl::pen_pressure:
    case BrushDynamicControl::pen_tilt:
    case BrushDynamicControl::pen_rotation:
    case BrushDynamicControl::stylus_wheel:
        return true;
    default:
        return false;
    }
}

// The control value k in 0..1 of a driving control.
double control_value(const BrushDynamics& d, BrushDynamicControl control, std::int32_t fade_steps,
                     const BrushDynamicsStrokeContext& context) noexcept {
    switch (control) {
    case BrushDynamicControl::fade:
        // Falls in a straight line from 1 at dab 0 to 0 at the last step and stays there: with 25
        // steps, dab 10 gives 1 − 10/25 = 0.6. The lower bound of one step prevents a division by
        // zero.
        return std::max(0.0, 1.0 - static_cast<double>(context.dab_count) /
                                       static_cast<double>(std::max(fade_steps, std::int32_t{1})));
    case BrushDynamicControl::pen_pressure:
        return clamp_range(d.pen_pressure, 0.0, 1.0);
    case BrushDynamicControl::pen_tilt:
        return clamp_range(d.pen_tilt, 0.0, 1.0);
    case BrushDynamicControl::pen_rotation: {
        if (!d.has_pen_rotation) {
            // Without a rotation reading the full value applies, so the driven property is not
            // reduced.
            return 1.0;
        }
        // fmod keeps the sign of its input, so a negative remainder is moved up by a turn: −90
        // becomes 270 and gives 0.75, while 450 becomes 90 and gives 0.25.
        double r = std::fmod(d.pen_rotation, 360.0);
        if (r < 0.0) {
            r += 360.0;
        }
        return clamp_range(r / 360.0, 0.0, 1.0);
    }
    case BrushDynamicControl::stylus_wheel:
        return clamp_range(d.stylus_wheel, 0.0, 1.0);
    default:
        return 1.0;
    }
}

// Only ever shrinks a positive v, by a random share of at most `amount`: 0.8 with amount 0.5 and a
// draw of 0.4 gives 0.8 × (1 − 0.2) = 0.64. It takes a draw even for amount 0, which is why the
// callers test the amount first.
double jitter(double v, double amount, BrushDynamicsRng& rng) noexcept {
    return v * (1.0 - std::min(1.0, amount) * rng.next_unit());
}

// The vector (1, 0) gives 0 degrees and (0, 1) gives 90; the result lies within −180..180.
double degrees_of(double x, double y) noexcept { return std::atan2(y, x) * 180.0 / kPi; }

// Returns degrees, not wrapped to one turn. Fade, pressure and wheel scale their 0..1 value to a
// turn, so a pressure of 0.25 gives 90, whereas tilt and rotation use the angle of the pen itself.
// Rotation falls back to the tilt angle, and a missing reading or direction gives 0.
double dab_angle(const BrushDynamics& d, const BrushDynamicsStrokeContext& context) noexcept {
    switch (d.angle_control) {
    case BrushDynamicControl::fade:
    case BrushDynamicControl::pen_pressure:
    case BrushDynamicControl::stylus_wheel:
        return control_value(d, d.angle_control, d.angle_fade_steps, context) * 360.0;
    case BrushDynamicControl::pen_tilt:
        return d.has_tilt_angle ? d.tilt_angle : 0.0;
    case BrushDynamicControl::pen_rotation:
        if (d.has_pen_rotation) {
            return d.pen_rotation;
        }
        return d.has_tilt_angle ? d.tilt_angle : 0.0;
    case BrushDynamicControl::initial_direction:
        return context.has_initial_direction ? degrees_of(context.initial_direction_x, context.initial_direction_y)
                                             : 0.0;
    case BrushDynamicControl::direction:
        return context.has_direction ? degrees_of(context.direction_x, context.direction_y) : 0.0;
    default:
        return 0.0;
    }
}

// Calls f(field of a, same field of b) for every field that belongs to the
// section, so that reset and the default test cannot disagree.
template <class Dynamics, class F>
void for_each_section_field(Dynamics& a, const BrushDynamics& b, BrushDynamicsSection section, F&& f) {
    // A field missing from this list would be neither reset nor compared. The `_enabled` switches
    // are left out on purpose of both uses, so a reset does not turn a section on or off. `a` may
    // be const for the comparison or mutable for the reset.
    switch (section) {
    case BrushDynamicsSection::shape:
        f(a.size_jitter, b.size_jitter);
        f(a.minimum_diameter, b.minimum_diameter);
        f(a.size_control, b.size_control);
        f(a.size_fade_steps, b.size_fade_steps);
        f(a.angle_jitter, b.angle_jitter);
        f(a.angle_control, b.angle_control);
        f(a.angle_fade_steps, b.angle_fade_steps);
        f(a.roundness_jitter, b.roundness_jitter);
        f(a.minimum_roundness, b.minimum_roundness);
        f(a.roundness_control, b.roundness_control);
        f(a.roundness_fade_steps, b.roundness_fade_steps);
        f(a.flip_x_jitter, b.flip_x_jitter);
        f(a.flip_y_jitter, b.flip_y_jitter);
        break;
    case BrushDynamicsSection::scattering:
        f(a.scatter, b.scatter);
        f(a.scatter_both_axes, b.scatter_both_axes);
        f(a.scatter_control, b.scatter_control);
        f(a.scatter_fade_steps, b.scatter_fade_steps);
        f(a.count, b.count);
        f(a.count_jitter, b.count_jitter);
        f(a.count_control, b.count_control);
        f(a.count_fade_steps, b.count_fade_steps);
        break;
    case BrushDynamicsSection::transfer:
        f(a.opacity_jitter, b.opacity_jitter);
        f(a.minimum_opacity, b.minimum_opacity);
        f(a.opacity_control, b.opacity_control);
        f(a.opacity_fade_steps, b.opacity_fade_steps);
        f(a.flow_jitter, b.flow_jitter);
        f(a.minimum_flow, b.minimum_flow);
        f(a.flow_control, b.flow_control);
        f(a.flow_fade_steps, b.flow_fade_steps);
        break;
    case BrushDynamicsSection::texture:
        f(a.texture_style, b.texture_style);
        f(a.texture_scale, b.texture_scale);
        f(a.texture_depth, b.texture_depth);
        f(a.texture_invert, b.texture_invert);
        break;
    case BrushDynamicsSection::dual_brush:
        f(a.dual_brush_size, b.dual_brush_size);
        f(a.dual_brush_hardness, b.dual_brush_hardness);
        f(a.dual_brush_spacing, b.dual_brush_spacing);
        break;
    case BrushDynamicsSection::color:
        f(a.foreground_background_jitter, b.foreground_background_jitter);
        f(a.color_control, b.color_control);
        f(a.color_fade_steps, b.color_fade_steps);
        f(a.hue_jitter, b.hue_jitter);
        f(a.saturation_jitter, b.saturation_jitter);
        f(a.brightness_jitter, b.brightness_jitter);
        f(a.purity, b.purity);
        f(a.color_per_tip, b.color_per_tip);
        break;
    case BrushDynamicsSection::wet_edges:
        f(a.wet_edges, b.wet_edges);
        break;
    }
}

// The member initialisers of BrushDynamics are the one source of the defaults used by reset and
// comparison.
const BrushDynamics kDefaults{};

// The sampling proper, on dynamics whose first three sections are enabled.
BrushDabVariation sample_effective(const BrushDynamics& d, BrushDynamicsRng& rng,
                                   BrushDynamicsStrokeContext& context, std::int32_t size) noexcept {
    // Values that no control or jitter below assigns keep the initialisers of BrushDabVariation.
    BrushDabVariation v;

    if (d.scatter > 0.0) {
        // Scatter is a multiple of the brush size, capped at 10: size 20 with scatter 1.5 reaches
        // up to 30 pixels to either side. A size below 1 counts as 1.
        double reach = std::min(d.scatter, 10.0) * static_cast<double>(std::max(size, std::int32_t{1}));
        if (is_driving(d.scatter_control)) {
            reach *= control_value(d, d.scatter_control, d.scatter_fade_steps, context);
        }
        const double across = rng.next_signed_unit() * reach;
        // (−y, x) is the stroke direction turned by a quarter, so this shifts the dab sideways
        // from the path: direction (1, 0) with `across` 12 gives the offset (0, 12).
        v.offset_x = -context.direction_y * across;
        v.offset_y = context.direction_x * across;
        if (d.scatter_both_axes) {
            // The second draw is taken only for both axes, so switching this option also changes
            // the random values of the later properties.
            const double along = rng.next_signed_unit() * reach;
            v.offset_x += context.direction_x * along;
            v.offset_y += context.direction_y * along;
        }
    }

    {
        // The lower bound of 0.01 keeps the dab from shrinking to nothing. The control is mapped
        // onto m..1: a minimum of 0.2 and a control value of 0.5 give 0.8 × 0.5 + 0.2 = 0.6.
        const double m = clamp_range(d.minimum_diameter, 0.01, 1.0);
        v.size = is_driving(d.size_control)
                     ? (1.0 - m) * control_value(d, d.size_control, d.size_fade_steps, context) + m
                     : 1.0;
        if (d.size_jitter > 0.0) {
            // Jitter can fall below the minimum, so it is clamped again: 0.6 with full jitter and
            // a draw of 0.9 gives 0.06, which is raised to a minimum of 0.2.
            v.size = clamp_range(jitter(v.size, d.size_jitter, rng), m, 1.0);
        }
    }

    v.angle = dab_angle(d, context);
    if (d.angle_jitter > 0.0) {
        // Jitter is added to the controlled angle and goes both ways: an amount of 0.25 turns the
        // tip by at most 45 degrees to either side.
        v.angle += std::min(1.0, d.angle_jitter) * rng.next_signed_unit() * 180.0;
    }

    {
        // Roundness follows the same scheme as size, with its own minimum, control and draw.
        const double m = clamp_range(d.minimum_roundness, 0.01, 1.0);
        v.roundness = is_driving(d.roundness_control)
                          ? (1.0 - m) * control_value(d, d.roundness_control, d.roundness_fade_steps, context) + m
                          : 1.0;
        if (d.roundness_jitter > 0.0) {
            v.roundness = clamp_range(jitter(v.roundness, d.roundness_jitter, rng), m, 1.0);
        }
    }

    if (d.flip_x_jitter) {
        v.flip_x = rng.next_bool();
    }
    if (d.flip_y_jitter) {
        v.flip_y = rng.next_bool();
    }

    {
        // `t` holds the value before the 0.03 floor, so jitter works on the unclamped control
        // result. Unlike size, jitter may go below the minimum: 0.5 with full jitter and a draw of
        // 0.8 gives 0.1, and only the 0.03 floor still holds.
        double t = 1.0;
        if (is_driving(d.opacity_control)) {
            const double m = clamp_range(d.minimum_opacity, 0.0, 1.0);
            t = (1.0 - m) * control_value(d, d.opacity_control, d.opacity_fade_steps, context) + m;
            v.opacity = clamp_range(t, 0.03, 1.0);
        }
        if (d.opacity_jitter > 0.0) {
            t = jitter(t, d.opacity_jitter, rng);
            v.opacity = clamp_range(t, 0.03, 1.0);
        }
    }

    {
        // Works like opacity, but the floor is 0, so a dab may end up with no flow at all.
        double t = 1.0;
        if (is_driving(d.flow_control)) {
            const double m = clamp_range(d.minimum_flow, 0.0, 1.0);
            t = (1.0 - m) * control_value(d, d.flow_control, d.flow_fade_steps, context) + m;
            v.flow = clamp_range(t, 0.0, 1.0);
        }
        if (d.flow_jitter > 0.0) {
            t = jitter(t, d.flow_jitter, rng);
            v.flow = clamp_range(t, 0.0, 1.0);
        }
    }

    if (d.color_dynamics_enabled) {
        // With one colour per stroke, the first dab stores its sample in the context and later
        // dabs reuse it without drawing. The colour control is thereby frozen at its first value
        // too, and a new colour needs a context whose has_color_sample is false.
        if (!d.color_per_tip && context.has_color_sample) {
            v.color_mix = context.color_mix;
            v.hue_shift = context.hue_shift;
            v.saturation_shift = context.saturation_shift;
            v.brightness_shift = context.brightness_shift;
        } else {
            // The control is inverted: its full value gives 0, the pure foreground, and a pressure
            // of 0.7 gives a mix of 0.3 towards the background.
            double g = is_driving(d.color_control)
                           ? 1.0 - control_value(d, d.color_control, d.color_fade_steps, context)
                           : 0.0;
            if (d.foreground_background_jitter > 0.0) {
                // Jitter moves only towards the background, by a share of the remaining distance,
                // so it cannot pass 1: 0.3 with amount 0.5 and a draw of 0.8 gives 0.3 + 0.8 × 0.7
                // × 0.5 = 0.58.
                g += rng.next_unit() * (1.0 - g) * std::min(1.0, d.foreground_background_jitter);
            }
            v.color_mix = clamp_range(g, 0.0, 1.0);
            // Hue shifts by at most 0.5 either way, half the reach of saturation and brightness.
            v.hue_shift = d.hue_jitter > 0.0 ? std::min(1.0, d.hue_jitter) * rng.next_signed_unit() * 0.5 : 0.0;
            v.saturation_shift =
                d.saturation_jitter > 0.0 ? std::min(1.0, d.saturation_jitter) * rng.next_signed_unit() : 0.0;
            v.brightness_shift =
                d.brightness_jitter > 0.0 ? std::min(1.0, d.brightness_jitter) * rng.next_signed_unit() : 0.0;
            if (!d.color_per_tip) {
                context.color_mix = v.color_mix;
                context.hue_shift = v.hue_shift;
                context.saturation_shift = v.saturation_shift;
                context.brightness_shift = v.brightness_shift;
                context.has_color_sample = true;
            }
        }
    }
    return v;
}

}  // namespace

// A value beyond the table gives an empty view instead of a read past its end.
std::string_view brush_dynamic_control_id(BrushDynamicControl control) noexcept {
    const auto index = static_cast<std::size_t>(control);
    return index < kControlIds.size() ? kControlIds[index] : std::string_view{};
}

// The match is exact, including case; an unknown id gives nullopt, so the caller decides on the
// fallback.
std::optional<BrushDynamicControl> brush_dynamic_control_from_id(std::string_view id) noexcept {
    for (std::size_t i = 0; i < kControlIds.size(); ++i) {
        if (kControlIds[i] == id) {
            return static_cast<BrushDynamicControl>(i);
        }
    }
    return std::nullopt;
}

// A style number beyond the table gives an empty view.
std::string_view brush_texture_style_id(std::uint8_t style) noexcept {
    return style < kTextureStyleIds.size() ? kTextureStyleIds[style] : std::string_view{};
}

std::optional<std::uint8_t> brush_texture_style_from_id(std::string_view id) noexcept {
    for (std::size_t i = 0; i < kTextureStyleIds.size(); ++i) {
        if (kTextureStyleIds[i] == id) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return std::nullopt;
}

// The defaults of the first three sections change nothing, so testing each
// condition under its section switch equals testing the effective dynamics.
bool BrushDynamics::active() const noexcept {
    if (shape_dynamics_enabled) {
        // Any defined control other than off and global turns the tip.
        const auto angle_value = static_cast<std::uint8_t>(angle_control);
        // The numbers are positions in kControlIds: 0 is off and 8 is global. is_driving would not
        // do here, because it rejects the two direction controls, which dab_angle does use.
        const bool angle_driven = angle_value >= 1 && angle_value <= 7;
        if (size_jitter > 0.0 || angle_jitter > 0.0 || angle_driven || roundness_jitter > 0.0 || flip_x_jitter ||
            flip_y_jitter || is_driving(size_control) || is_driving(roundness_control)) {
            return true;
        }
    }
    // Count jitter and count control need no test, since sample_dab_count returns 1 for a count
    // below 2 before it looks at them.
    if (scattering_enabled && (scatter > 0.0 || count > 1)) {
        return true;
    }
    if (transfer_enabled && (opacity_jitter > 0.0 || flow_jitter > 0.0 || is_driving(opacity_control) ||
                             is_driving(flow_control))) {
        return true;
    }
    if ((texture_enabled && texture_depth > 0.0) || dual_brush_enabled || wet_edges) {
        return true;
    }
    // Purity acts on either side of zero, hence the test for inequality. color_per_tip is left out
    // because it only decides how often a colour is sampled.
    return color_dynamics_enabled &&
           (foreground_background_jitter > 0.0 || is_driving(color_control) || hue_jitter > 0.0 ||
            saturation_jitter > 0.0 || brightness_jitter > 0.0 || purity != 0.0);
}

// Returns a copy in which switched-off sections hold their defaults, so the sampling need not test
// those three switches. The stored settings of such sections are lost in the copy, so it must not
// replace the user's dynamics. Texture, dual brush and colour keep their own switches.
BrushDynamics effective_brush_dynamics(const BrushDynamics& dynamics) noexcept {
    BrushDynamics result = dynamics;
    if (!result.shape_dynamics_enabled) {
        reset_brush_dynamics_section(result, BrushDynamicsSection::shape);
    }
    if (!result.scattering_enabled) {
        reset_brush_dynamics_section(result, BrushDynamicsSection::scattering);
    }
    if (!result.transfer_enabled) {
        reset_brush_dynamics_section(result, BrushDynamicsSection::transfer);
    }
    // Turning the switches on after the resets changes no result and lets a second pass through
    // this function leave the dynamics as they are.
    result.shape_dynamics_enabled = true;
    result.scattering_enabled = true;
    result.transfer_enabled = true;
    return result;
}

void reset_brush_dynamics_section(BrushDynamics& dynamics, BrushDynamicsSection section) noexcept {
    for_each_section_field(dynamics, kDefaults, section, [](auto& field, const auto& value) { field = value; });
}

// Compares exactly, without a tolerance; a NaN field counts as changed because it does not equal
// itself.
bool brush_dynamics_section_is_default(const BrushDynamics& dynamics, BrushDynamicsSection section) noexcept {
    bool is_default = true;
    for_each_section_field(dynamics, kDefaults, section, [&](const auto& field, const auto& value) {
        if (!(field == value)) {
            is_default = false;
        }
    });
    return is_default;
}

bool brush_dynamics_sections_all_enabled(const BrushDynamics& dynamics) noexcept {
    return dynamics.shape_dynamics_enabled && dynamics.scattering_enabled && dynamics.transfer_enabled;
}

void advance_stroke_direction(BrushDynamicsStrokeContext& context, double dx, double dy) noexcept {
    const double length_squared = dx * dx + dy * dy;
    // A repeated point has no direction; returning here avoids a division by zero and keeps the
    // previous direction.
    if (length_squared == 0.0) {
        return;
    }
    const double length = std::sqrt(length_squared);
    const double ux = dx / length;
    const double uy = dy / length;
    // The first real movement is taken unsmoothed and also fixes the initial direction, which
    // later calls leave alone.
    if (!context.has_direction) {
        context.direction_x = ux;
        context.direction_y = uy;
        context.initial_direction_x = ux;
        context.initial_direction_y = uy;
        context.has_direction = true;
        context.has_initial_direction = true;
        return;
    }
    // Moves 35 percent of the way to the new direction to smooth out hand shake, then scales back
    // to length 1. From (1, 0) towards (0, 1) this gives (0.65, 0.35), scaled to about (0.88,
    // 0.47), a turn of some 28 degrees.
    const double ex = context.direction_x + (ux - context.direction_x) * 0.35;
    const double ey = context.direction_y + (uy - context.direction_y) * 0.35;
    const double e = std::sqrt(ex * ex + ey * ey);
    // A blend of almost no length cannot be normalised, so the new direction is used as it is.
    if (e > 1e-9) {
        context.direction_x = ex / e;
        context.direction_y = ey / e;
    } else {
        context.direction_x = ux;
        context.direction_y = uy;
    }
}

// True when dab_angle depends on movement and so gives 0 until the first one. The section switch
// is tested because these may be raw dynamics whose switched-off section still holds a control.
bool angle_follows_direction(const BrushDynamics& dynamics) noexcept {
    return dynamics.shape_dynamics_enabled && (dynamics.angle_control == BrushDynamicControl::initial_direction ||
                                               dynamics.angle_control == BrushDynamicControl::direction);
}

std::int32_t sample_dab_count(const BrushDynamics& dynamics, BrushDynamicsRng& rng,
                              const BrushDynamicsStrokeContext& context) noexcept {
    // Returns before any draw, so a single dab leaves the random sequence untouched.
    if (!dynamics.scattering_enabled || dynamics.count < 2) {
        return 1;
    }
    const std::int32_t n = std::min(dynamics.count, std::int32_t{16});
    double b = static_cast<double>(n);
    if (is_driving(dynamics.count_control)) {
        // Maps the control value onto 1..n rather than 0..n: a count of 5 at pressure 0.5 gives 4
        // × 0.5 + 1 = 3.
        b = static_cast<double>(n - 1) * control_value(dynamics, dynamics.count_control, dynamics.count_fade_steps,
                                                       context) +
            1.0;
    }
    if (dynamics.count_jitter > 0.0) {
        b = jitter(b, dynamics.count_jitter, rng);
    }
    // Strong jitter can round to 0, as 3 × 0.1 = 0.3 does; the clamp keeps at least one dab and at
    // most n.
    return static_cast<std::int32_t>(clamp_range(std::round(b), 1.0, static_cast<double>(n)));
}

BrushDabVariation sample_dab_variation(const BrushDynamics& dynamics, BrushDynamicsRng& rng,
                                       BrushDynamicsStrokeContext& context, std::int32_t size) noexcept {
    // The copy with defaults is made only when one of the three sections is off. The context is
    // passed on as mutable because a shared colour sample may be stored in it.
    if (!brush_dynamics_sections_all_enabled(dynamics)) {
        const BrushDynamics effective = effective_brush_dynamics(dynamics);
        return sample_effective(effective, rng, context, size);
    }
    return sample_effective(dynamics, rng, context, size);
}

}  // namespace velmor
