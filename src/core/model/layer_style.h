#pragma once

// The layer effects attached to one layer, as plain data: ten ordered lists
// of effect records (each kind may occur several times) and five switches.
// Nothing here computes pixels. Copies are member-wise and independent;
// no equality is defined for the style or its effect records. The record
// enforces no range: the dialog and the readers keep fields in bounds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/color/gradient.h"
#include "core/color/style_contour.h"
#include "core/model/pixel_format.h"

namespace velmor {

// The document-wide lighting direction that shadows and bevels may follow,
// in whole degrees. A new document has angle 120 and altitude 30.
struct GlobalLight {
    std::int32_t angle_degrees = 120;
    std::int32_t altitude_degrees = 30;

    friend constexpr bool operator==(const GlobalLight&, const GlobalLight&) noexcept = default;
};

enum class LayerGlowTechnique : std::int32_t {
    softer = 0,
    precise = 1,
};

enum class LayerInnerGlowSource : std::int32_t {
    center = 0,
    edge = 1,
};

enum class BevelEmbossStyleKind : std::int32_t {
    inner_bevel = 0,
    outer_bevel = 1,
    emboss = 2,
    pillow_emboss = 3,
    stroke_emboss = 4,
};

enum class BevelTechnique : std::int32_t {
    smooth = 0,
    chisel_hard = 1,
    chisel_soft = 2,
};

enum class LayerStrokePosition : std::int32_t {
    outside = 0,
    inside = 1,
    center = 2,
};

// Opacities run 0..1, "percent" fields 0..100, sizes and distances are
// document pixels, angles degrees. Contours default to the linear contour
// (named "Linear", no points).

struct LayerDropShadow {
    bool enabled = false;
    BlendMode blend_mode = BlendMode::multiply;
    RgbColor color{0, 0, 0};
    float opacity = 0.75f;
    float angle_degrees = 120.0f;  // where the light comes from; the shadow falls opposite
    float distance = 5.0f;
    float spread = 0.0f;  // percent
    float size = 5.0f;    // blur size
    bool layer_conceals = true;  // the layer's own shape knocks the shadow out
    bool use_global_light = false;
    bool continuous = false;  // long shadow reaching all the way out to `distance`
    float fade = 0.0f;        // percent; fade of a long shadow towards its far end
    StyleContour contour{"Linear", {}};
    bool anti_aliased = false;
    float noise = 0.0f;  // percent
};

struct LayerInnerShadow {
    bool enabled = false;
    BlendMode blend_mode = BlendMode::multiply;
    RgbColor color{0, 0, 0};
    float opacity = 0.75f;
    float angle_degrees = 120.0f;
    float distance = 5.0f;
    float choke = 0.0f;  // percent
    float size = 5.0f;
    bool use_global_light = false;
    StyleContour contour{"Linear", {}};
    bool anti_aliased = false;
    float noise = 0.0f;  // percent
};

struct LayerOuterGlow {
    bool enabled = false;
    BlendMode blend_mode = BlendMode::normal;
    RgbColor color{255, 255, 190};  // used when `gradient` is empty
    float opacity = 0.75f;
    float spread = 0.0f;  // percent
    float size = 5.0f;
    LayerGlowTechnique technique = LayerGlowTechnique::softer;
    float range = 50.0f;  // percent 1..100
    StyleContour contour{"Linear", {}};
    bool anti_aliased = false;
    float jitter = 0.0f;  // percent
    float noise = 0.0f;   // percent
    std::optional<LayerStyleGradient> gradient;  // colours the glow instead of `color`
};

struct LayerInnerGlow {
    bool enabled = false;
    BlendMode blend_mode = BlendMode::screen;
    RgbColor color{255, 255, 190};
    float opacity = 0.75f;
    float choke = 0.0f;  // percent
    float size = 5.0f;
    LayerInnerGlowSource source = LayerInnerGlowSource::edge;
    LayerGlowTechnique technique = LayerGlowTechnique::softer;
    float range = 50.0f;  // percent 1..100
    StyleContour contour{"Linear", {}};
    bool anti_aliased = false;
    float jitter = 0.0f;  // percent
    float noise = 0.0f;   // percent
    std::optional<LayerStyleGradient> gradient;
};

struct LayerColorOverlay {
    bool enabled = false;
    BlendMode blend_mode = BlendMode::normal;
    RgbColor color{255, 0, 0};
    float opacity = 1.0f;
};

// The gradient overlay.
struct LayerGradientFill {
    bool enabled = false;
    BlendMode blend_mode = BlendMode::normal;
    float opacity = 1.0f;
    LayerStyleGradient gradient;
};

struct LayerPatternOverlay {
    bool enabled = false;
    BlendMode blend_mode = BlendMode::normal;
    float opacity = 1.0f;
    float scale = 1.0f;  // 1.0 = 100 %
    std::string pattern_name;
    std::string pattern_id;  // resource id in the document's pattern store
    float angle_degrees = 0.0f;
    bool link_with_layer = true;
    float phase_x = 0.0f;
    float phase_y = 0.0f;
};

struct LayerStroke {
    bool enabled = false;
    BlendMode blend_mode = BlendMode::normal;
    RgbColor color{0, 0, 0};  // fill when `uses_gradient` is false
    float opacity = 1.0f;
    float size = 3.0f;  // width of the band
    LayerStrokePosition position = LayerStrokePosition::outside;
    bool uses_gradient = false;
    LayerStyleGradient gradient;
    // Blend against the layer's own content instead of knocking it out of the band.
    bool overprint = false;
};

// The bevel's own contour, switched on separately.
struct LayerBevelContour {
    bool enabled = false;
    StyleContour contour{"Linear", {}};
    bool anti_aliased = false;
    float range = 0.5f;  // fraction 0..1
};

// The bevel's texture, switched on separately.
struct LayerBevelTexture {
    bool enabled = false;
    std::string pattern_name;
    std::string pattern_id;  // resource id in the document's pattern store
    float scale = 1.0f;      // fraction
    float depth = 1.0f;      // fraction, may be negative
    bool invert = false;
    bool link_with_layer = true;
    float phase_x = 0.0f;
    float phase_y = 0.0f;
};

struct LayerBevelEmboss {
    bool enabled = false;
    BlendMode highlight_blend_mode = BlendMode::screen;
    RgbColor highlight_color{255, 255, 255};
    float highlight_opacity = 0.75f;
    BlendMode shadow_blend_mode = BlendMode::multiply;
    RgbColor shadow_color{0, 0, 0};
    float shadow_opacity = 0.75f;
    float angle_degrees = 120.0f;
    float altitude_degrees = 30.0f;
    float depth = 1.0f;  // fraction, 1.0 = 100 %
    float size = 5.0f;
    bool direction_up = true;  // false is "Down"
    bool use_global_light = false;
    BevelEmbossStyleKind style = BevelEmbossStyleKind::inner_bevel;
    BevelTechnique technique = BevelTechnique::smooth;
    float soften = 0.0f;
    StyleContour gloss_contour{"Linear", {}};
    bool gloss_anti_aliased = false;
    LayerBevelContour contour;
    LayerBevelTexture texture;
};

// The satin never follows the global light.
struct LayerSatin {
    bool enabled = false;
    BlendMode blend_mode = BlendMode::multiply;
    RgbColor color{0, 0, 0};
    float opacity = 0.5f;
    float angle_degrees = 19.0f;
    float distance = 11.0f;
    float size = 14.0f;
    bool invert = true;
    StyleContour contour{"Linear", {}};
    bool anti_aliased = false;
};

struct LayerStyle {
    // The document light in force when the PSD reader bound these effects;
    // writers compare it with the current light to refresh kept effect data.
    std::optional<GlobalLight> source_global_light;
    bool effects_visible = true;  // master switch
    bool layer_mask_hides_effects = false;
    bool vector_mask_hides_effects = false;
    bool blend_interior_elements = false;
    bool blend_clipped_elements = true;
    std::vector<LayerDropShadow> drop_shadows;
    std::vector<LayerInnerShadow> inner_shadows;
    std::vector<LayerOuterGlow> outer_glows;
    std::vector<LayerInnerGlow> inner_glows;
    std::vector<LayerColorOverlay> color_overlays;
    std::vector<LayerGradientFill> gradient_fills;
    std::vector<LayerPatternOverlay> pattern_overlays;
    std::vector<LayerStroke> strokes;
    std::vector<LayerBevelEmboss> bevels;
    std::vector<LayerSatin> satins;

    // True when any drop shadow, inner shadow or bevel follows the global
    // light, enabled or not.
    [[nodiscard]] bool uses_global_light() const noexcept;
    // Sets the angle (and for bevels the altitude) of every record that
    // follows the light; everything else, `source_global_light` included,
    // stays as it was.
    void apply_global_light(GlobalLight light) noexcept;
    // True when no record is enabled; `effects_visible` is not looked at.
    [[nodiscard]] bool empty() const noexcept;
    // All records, enabled or not.
    [[nodiscard]] std::uint64_t effect_count() const noexcept;
};

}  // namespace velmor
