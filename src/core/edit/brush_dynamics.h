#pragma once

// Brush dynamics: the per-dab variation of image-tip strokes (size, angle,
// roundness, flips, scatter, dab count, opacity, flow and colour), each driven
// by a seeded jitter and optionally by a control source, plus the switches of
// the per-pixel texture, dual brush and colour effects and of wet edges.
//
// Sampling is deterministic: the same settings, seed, stroke context and
// inputs give the same variations on every run and every thread. All types
// are plain copyable values; nothing here allocates, throws or keeps state
// outside its arguments.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmor {

// What drives a value. The brush-file ids are those of
// `brush_dynamic_control_id`.
enum class BrushDynamicControl : std::uint8_t {
    off = 0,
    fade = 1,               // max(0, 1 − dab positions / fade steps)
    pen_pressure = 2,
    pen_tilt = 3,
    pen_rotation = 4,       // rotation / 360; full value when the pen reports none
    initial_direction = 5,  // angle only
    direction = 6,          // angle only
    stylus_wheel = 7,
    global = 8,             // the tool's own pressure settings apply instead
};

// "off", "fade", "penPressure", "penTilt", "penRotation", "initialDirection",
// "direction", "stylusWheel", "global"; empty for a value outside 0..8.
[[nodiscard]] std::string_view brush_dynamic_control_id(BrushDynamicControl control) noexcept;
// The control with exactly this id (case-sensitive), or none.
[[nodiscard]] std::optional<BrushDynamicControl> brush_dynamic_control_from_id(std::string_view id) noexcept;

// Values of `BrushDynamics::texture_style`.
inline constexpr std::uint8_t brush_texture_fine_grain = 0;
inline constexpr std::uint8_t brush_texture_canvas = 1;
inline constexpr std::uint8_t brush_texture_speckle = 2;

// "fineGrain", "canvas", "speckle"; empty for any other value.
[[nodiscard]] std::string_view brush_texture_style_id(std::uint8_t style) noexcept;
// The style with exactly this id (case-sensitive), or none.
[[nodiscard]] std::optional<std::uint8_t> brush_texture_style_from_id(std::string_view id) noexcept;

enum class BrushDynamicsSection : std::uint8_t {
    shape = 0,
    scattering = 1,
    transfer = 2,
    texture = 3,
    dual_brush = 4,
    color = 5,
    wet_edges = 6,
};

// Jitters and minimums are fractions 0..1 unless stated. The last eight fields
// are live inputs that the canvas fills per stroke and that are never saved.
struct BrushDynamics {
    bool shape_dynamics_enabled = true;
    bool scattering_enabled = true;
    bool transfer_enabled = true;

    // Shape.
    double size_jitter = 0.0;
    double minimum_diameter = 0.0;
    BrushDynamicControl size_control = BrushDynamicControl::global;
    std::int32_t size_fade_steps = 25;
    double angle_jitter = 0.0;
    BrushDynamicControl angle_control = BrushDynamicControl::off;
    std::int32_t angle_fade_steps = 25;
    double roundness_jitter = 0.0;
    double minimum_roundness = 0.25;
    BrushDynamicControl roundness_control = BrushDynamicControl::global;
    std::int32_t roundness_fade_steps = 25;
    bool flip_x_jitter = false;
    bool flip_y_jitter = false;

    // Scattering.
    double scatter = 0.0;  // multiple of the brush size, up to 10
    bool scatter_both_axes = false;
    BrushDynamicControl scatter_control = BrushDynamicControl::off;
    std::int32_t scatter_fade_steps = 25;
    std::int32_t count = 1;  // dabs per position, up to 16
    double count_jitter = 0.0;
    BrushDynamicControl count_control = BrushDynamicControl::off;
    std::int32_t count_fade_steps = 25;

    // Transfer.
    double opacity_jitter = 0.0;
    double minimum_opacity = 0.0;
    BrushDynamicControl opacity_control = BrushDynamicControl::global;
    std::int32_t opacity_fade_steps = 25;
    double flow_jitter = 0.0;
    double minimum_flow = 0.0;
    BrushDynamicControl flow_control = BrushDynamicControl::off;
    std::int32_t flow_fade_steps = 25;

    // Texture.
    bool texture_enabled = false;
    std::uint8_t texture_style = brush_texture_fine_grain;
    double texture_scale = 1.0;
    double texture_depth = 0.5;
    bool texture_invert = false;
    std::uint32_t texture_seed = 1511508451u;

    // Dual brush.
    bool dual_brush_enabled = false;
    double dual_brush_size = 0.5;     // multiple of the brush size
    double dual_brush_hardness = 1.0;
    double dual_brush_spacing = 1.0;  // multiple of the second brush's size

    // Colour.
    bool color_dynamics_enabled = false;
    double foreground_background_jitter = 0.0;
    BrushDynamicControl color_control = BrushDynamicControl::off;
    std::int32_t color_fade_steps = 25;
    double hue_jitter = 0.0;
    double saturation_jitter = 0.0;
    double brightness_jitter = 0.0;
    double purity = 0.0;  // −1..1
    bool color_per_tip = true;

    bool wet_edges = false;

    // Live inputs.
    std::int32_t stroke_seed = 0;
    double pen_pressure = 1.0;  // 0..1
    double pen_tilt = 1.0;      // tilt magnitude 0..1
    double stylus_wheel = 1.0;  // 0..1
    double tilt_angle = 0.0;    // degrees, meaningful when has_tilt_angle
    bool has_tilt_angle = false;
    double pen_rotation = 0.0;  // degrees, meaningful when has_pen_rotation
    bool has_pen_rotation = false;

    // Whether the dynamics change anything at all, judged on the effective
    // dynamics (disabled shape, scattering or transfer sections count as
    // defaults). Inactive dynamics let the tip painters skip all sampling.
    [[nodiscard]] bool active() const noexcept;
};

// A copy in which each of the shape, scattering and transfer sections that is
// disabled holds its defaults, and all three are then enabled.
[[nodiscard]] BrushDynamics effective_brush_dynamics(const BrushDynamics& dynamics) noexcept;

// Gives the section's fields their defaults. Section switches, the texture
// seed and the live inputs are untouched; an unknown section changes nothing.
void reset_brush_dynamics_section(BrushDynamics& dynamics, BrushDynamicsSection section) noexcept;

// Whether the fields that `reset_brush_dynamics_section` would write hold
// their defaults (exact comparison; a NaN is not a default). True for an
// unknown section.
[[nodiscard]] bool brush_dynamics_section_is_default(const BrushDynamics& dynamics,
                                                     BrushDynamicsSection section) noexcept;

// Shape, scattering and transfer all enabled.
[[nodiscard]] bool brush_dynamics_sections_all_enabled(const BrushDynamics& dynamics) noexcept;

// The random generator of one stroke (SplitMix64). Every draw takes exactly
// one step, so draws in a fixed order reproduce a stroke exactly.
struct BrushDynamicsRng {
    static constexpr std::uint64_t increment = 11400714819323198485ull;

    std::uint64_t state = 0;

    constexpr void seed(std::uint32_t s) noexcept {
        state = (static_cast<std::uint64_t>(s) * 13787848793156543929ull) ^ increment;
    }

    constexpr std::uint64_t next_u64() noexcept {
        state += increment;
        std::uint64_t z = state;
        z ^= z >> 30;
        z *= 13787848793156543929ull;
        z ^= z >> 27;
        z *= 10723151780598845931ull;
        z ^= z >> 31;
        return z;
    }

    // [0, 1) with 53 bits.
    constexpr double next_unit() noexcept {
        return static_cast<double>(next_u64() >> 11) * 0x1.0p-53;
    }

    // [−1, 1).
    constexpr double next_signed_unit() noexcept { return 2.0 * next_unit() - 1.0; }

    // The top bit of one draw.
    constexpr bool next_bool() noexcept { return (next_u64() >> 63) != 0; }
};

// Per-stroke state of the sampling; the stroke state of the tip painter holds
// one and value-initialises it at stroke start.
struct BrushDynamicsStrokeContext {
    std::uint32_t dab_count = 0;  // dab positions placed so far (drives fade)
    bool has_direction = false;
    double direction_x = 1.0;  // smoothed unit direction of travel
    double direction_y = 0.0;
    bool has_initial_direction = false;
    double initial_direction_x = 1.0;  // unit direction of the first movement
    double initial_direction_y = 0.0;
    bool has_color_sample = false;  // the per-stroke colour variation was drawn
    double color_mix = 0.0;
    double hue_shift = 0.0;
    double saturation_shift = 0.0;
    double brightness_shift = 0.0;
};

// The variation of one dab; the defaults are the neutral values.
struct BrushDabVariation {
    double size = 1.0;  // size factor, 0.01..1
    double angle = 0.0;  // degrees added to the brush angle
    double roundness = 1.0;  // roundness factor
    bool flip_x = false;
    bool flip_y = false;
    double offset_x = 0.0;  // scatter offset in pixels
    double offset_y = 0.0;
    double opacity = 1.0;  // 0.03..1
    double flow = 1.0;     // 0..1
    double color_mix = 0.0;  // foreground-to-background mix, 0..1
    double hue_shift = 0.0;  // turns, −0.5..0.5
    double saturation_shift = 0.0;  // −1..1
    double brightness_shift = 0.0;  // −1..1
};

// Folds a movement (dx, dy) into the smoothed direction; the first movement
// also fixes the initial direction. A zero movement changes nothing.
void advance_stroke_direction(BrushDynamicsStrokeContext& context, double dx, double dy) noexcept;

// Shape dynamics enabled and the angle control is initial direction or
// direction, so the stroke start waits until the direction is known.
[[nodiscard]] bool angle_follows_direction(const BrushDynamics& dynamics) noexcept;

// Dabs to paint at one position, 1..16; draws only when the count jitter
// applies.
[[nodiscard]] std::int32_t sample_dab_count(const BrushDynamics& dynamics, BrushDynamicsRng& rng,
                                            const BrushDynamicsStrokeContext& context) noexcept;

// The variation of one dab for a brush of `size` pixels. Draws in a fixed
// order (scatter, size, angle, roundness, flips, opacity, flow, colour) and
// only where a jitter applies. With colour per tip off, the first colour
// sample is kept in the context for the whole stroke.
[[nodiscard]] BrushDabVariation sample_dab_variation(const BrushDynamics& dynamics, BrushDynamicsRng& rng,
                                                     BrushDynamicsStrokeContext& context,
                                                     std::int32_t size) noexcept;

}  // namespace velmor
