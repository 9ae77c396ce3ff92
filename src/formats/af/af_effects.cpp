// Affinity layer effects as layer-style records, and the Gaussian blur
// effect baked into the layer pixels once the tree is built.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

#include "core/model/layer_style.h"
#include "core/process/parallel_rows.h"
#include "filters/kernels/gaussian_blur.h"
#include "formats/af/af_reader_p.h"

namespace velmor::af {

namespace detail {

namespace {

constexpr double kPi = std::numbers::pi;

// The negated comparison also catches NaN, which becomes 0 instead of slipping through both tests.
float clamp_unit(double value) {
    if (!(value > 0)) {
        return 0.0f;
    }
    return value > 1 ? 1.0f : static_cast<float>(value);
}

// Rounds to nearest after clamping, so 0.5 gives 127.5 and then 128.
std::uint8_t color_byte(float component) { return static_cast<std::uint8_t>(std::lround(clamp_unit(component) * 255)); }

// Negative values and NaN both fail the comparison and become 0; there is no upper limit.
float max0(double value) { return value > 0 ? static_cast<float>(value) : 0.0f; }

// fmod keeps the sign of its input, hence the correction: -π/2 gives -90 and then 270.
double degrees_of(double radians) {
    double d = std::fmod(radians * 180 / kPi, 360);
    if (d < 0) {
        d += 360;
    }
    return d;
}

// Alpha is kept apart from the colour because the style records have no alpha in their colours;
// colour_or folds it into the opacity.
struct EffectColor {
    RgbColor color;
    float alpha = 1;
};

std::optional<EffectColor> effect_color(const AfClass& effect, std::uint32_t wanted) {
    const AfClassPtr colour = effect.child_class(wanted);
    const std::optional<std::array<float, 4>> rgba = read_rgba_color(colour.get());
    if (!rgba) {
        return std::nullopt;
    }
    return EffectColor{RgbColor{color_byte((*rgba)[0]), color_byte((*rgba)[1]), color_byte((*rgba)[2])},
                       clamp_unit((*rgba)[3])};
}

// The effect's mode; an approximated one may scale the opacity.
BlendMode effect_blend_mode(LayerBuildContext& context, const AfClass& effect, BlendMode fallback, float& opacity,
                            const std::string& name) {
    // A missing or non-enum field yields the fallback without a notice. The opacity argument is
    // both input and output, so callers must read it after this call.
    const AfField* field = effect.field(tag("BlnM"));
    const auto* mode = field != nullptr ? std::get_if<AfEnum>(&field->value) : nullptr;
    if (mode == nullptr) {
        return fallback;
    }
    if (const std::optional<BlendMode> mapped = map_blend_mode(mode->value, mode->version)) {
        return *mapped;
    }
    const auto approximated = [&](const char* affinity_name, const char* velmor_name) {
        context.notices->push_back("Layer '" + name + "': effect blend mode '" + affinity_name + "' approximated as " +
                                   velmor_name);
    };
    // The near match scales the caller's opacity by its factor as well as replacing the mode, and
    // the notice names both modes.
    if (const BlendApproximation* near = approximated_blend_mode(mode->value, mode->version)) {
        opacity *= near->factor;
        approximated(near->affinity_name, near->velmor_name);
        return near->mode;
    }
    context.notices->push_back("Layer '" + name + "': effect blend mode approximated");
    return fallback;
}

// Turns the stored angle by half a circle and reverses its direction: 0 becomes 180, and 90
// degrees becomes 450, then 90. Subtracting from 540 instead of 180 keeps the value positive, so
// fmod needs no sign correction.
float shadow_angle(const AfClass& effect) {
    return static_cast<float>(std::fmod(540 - degrees_of(effect.double_field(tag("Angl"), 0)), 360));
}

void colour_or(const AfClass& effect, std::uint32_t wanted, RgbColor fallback, RgbColor& color, float& opacity) {
    if (const std::optional<EffectColor> read = effect_color(effect, wanted)) {
        color = read->color;
        opacity *= read->alpha;
    } else {
        color = fallback;
    }
}

// Settings shared by the BevE and PhgB branches, neither of which reads them from the effect.
// Size, angles, colours and opacities are left for the branch to fill in.
void fix_bevel(LayerBevelEmboss& bevel) {
    bevel.enabled = true;
    bevel.use_global_light = false;
    bevel.technique = BevelTechnique::smooth;
    bevel.gloss_contour = StyleContour{"Linear", {}};
    bevel.gloss_anti_aliased = false;
    bevel.contour = LayerBevelContour{};
    bevel.contour.range = 0.5f;
    bevel.texture = LayerBevelTexture{};
}

// Inverse of tag_of for use in notices and traces: the top byte comes out first, and a byte
// outside printable ASCII shows as '?'.
std::string effect_name_text(std::uint32_t value) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int c = static_cast<int>((value >> shift) & 0xFF);
        text.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '?');
    }
    return text;
}

// Translates one effect, chosen by its class tag, into a layer-style record. Records are appended,
// so several effects of one kind on a layer are all kept, in list order. The Gaus branch is
// different: it leaves a metadata entry for bake_pending_blur_effects, and a second one replaces
// the first. An unknown tag produces a notice and changes no style.
void apply_one_effect(LayerBuildContext& context, const AfClass& effect, Layer& layer, const std::string& name) {
    // Not const, because effect_blend_mode may scale it when the mode is approximated.
    float p = clamp_unit(effect.double_field(tag("Opac"), 1.0));
    LayerStyle& style = layer.layer_style();
    const std::uint32_t kind = effect.tag;
    if (kind == tag("Shad")) {
        LayerDropShadow shadow;
        shadow.enabled = true;
        shadow.spread = 0;
        // Fixed to true whatever the effect says; the Knck check below reports the case where the
        // document asks for the opposite.
        shadow.layer_conceals = true;
        shadow.use_global_light = false;
        shadow.contour = StyleContour{"Linear", {}};
        shadow.anti_aliased = false;
        shadow.noise = 0;
        // Must come before p is copied into the opacity, or the factor of an approximated mode
        // would be lost. The other branches that call effect_blend_mode keep the same order.
        shadow.blend_mode = effect_blend_mode(context, effect, BlendMode::multiply, p, name);
        shadow.opacity = p;
        colour_or(effect, tag("Colr"), RgbColor{0, 0, 0}, shadow.color, shadow.opacity);
        shadow.size = max0(effect.double_field(tag("Radi"), 5));
        shadow.distance = max0(effect.double_field(tag("Offs"), 0));
        shadow.angle_degrees = shadow_angle(effect);
        if (!effect.bool_field(tag("Knck"), true)) {
            context.notices->push_back("Layer '" + name +
                                       "': shadow drawn behind the layer ('fill knocks out shadow' off is not "
                                       "supported)");
        }
        style.drop_shadows.push_back(std::move(shadow));
    } else if (kind == tag("InnS")) {
        // Follows the drop shadow branch field by field, with choke in place of spread and without
        // the knock-out check.
        LayerInnerShadow shadow;
        shadow.enabled = true;
        shadow.choke = 0;
        shadow.use_global_light = false;
        shadow.contour = StyleContour{"Linear", {}};
        shadow.anti_aliased = false;
        shadow.noise = 0;
        shadow.blend_mode = effect_blend_mode(context, effect, BlendMode::multiply, p, name);
        shadow.opacity = p;
        colour_or(effect, tag("Colr"), RgbColor{0, 0, 0}, shadow.color, shadow.opacity);
        shadow.size = max0(effect.double_field(tag("Radi"), 5));
        shadow.distance = max0(effect.double_field(tag("Offs"), 0));
        shadow.angle_degrees = shadow_angle(effect);
        style.inner_shadows.push_back(std::move(shadow));
    } else if (kind == tag("OutG")) {
        LayerOuterGlow glow;
        glow.enabled = true;
        glow.spread = 0;
        glow.technique = LayerGlowTechnique::softer;
        glow.range = 100;
        glow.contour = StyleContour{"Linear", {}};
        glow.anti_aliased = false;
        glow.jitter = 0;
        glow.noise = 0;
        // No gradient is taken from the effect, so the glow is drawn from the single colour read
        // below.
        glow.gradient.reset();
        glow.blend_mode = effect_blend_mode(context, effect, BlendMode::screen, p, name);
        glow.opacity = p;
        colour_or(effect, tag("Colr"), RgbColor{255, 255, 190}, glow.color, glow.opacity);
        glow.size = max0(effect.double_field(tag("Radi"), 5));
        style.outer_glows.push_back(std::move(glow));
    } else if (kind == tag("InnG")) {
        LayerInnerGlow glow;
        glow.enabled = true;
        glow.choke = 0;
        glow.technique = LayerGlowTechnique::softer;
        glow.range = 100;
        glow.contour = StyleContour{"Linear", {}};
        glow.anti_aliased = false;
        glow.jitter = 0;
        glow.noise = 0;
        glow.gradient.reset();
        glow.blend_mode = effect_blend_mode(context, effect, BlendMode::screen, p, name);
        glow.opacity = p;
        colour_or(effect, tag("Colr"), RgbColor{255, 255, 190}, glow.color, glow.opacity);
        glow.size = max0(effect.double_field(tag("Radi"), 5));
        // A missing Cntr field means the glow starts at the edge.
        glow.source = effect.bool_field(tag("Cntr"), false) ? LayerInnerGlowSource::center : LayerInnerGlowSource::edge;
        style.inner_glows.push_back(std::move(glow));
    } else if (kind == tag("BevE")) {
        LayerBevelEmboss bevel;
        fix_bevel(bevel);
        // Opac and the main blend mode govern the highlight; the shadow has its own opacity, ShOp,
        // and its own mode, ShBM. Only the highlight therefore picks up the factor of an
        // approximated mode.
        bevel.highlight_blend_mode = effect_blend_mode(context, effect, BlendMode::screen, p, name);
        bevel.highlight_opacity = p;
        bevel.shadow_opacity = clamp_unit(effect.double_field(tag("ShOp"), 0.75));
        bevel.shadow_blend_mode = BlendMode::multiply;
        if (const AfField* field = effect.field(tag("ShBM"))) {
            if (const auto* mode = std::get_if<AfEnum>(&field->value)) {
                // Unlike effect_blend_mode, a shadow mode without an exact counterpart becomes
                // multiply with no approximation and no notice.
                bevel.shadow_blend_mode = map_blend_mode(mode->value, mode->version).value_or(BlendMode::multiply);
            }
        }
        // Each colour's alpha scales its own opacity, so both opacities have to be set by now.
        colour_or(effect, tag("HiCl"), RgbColor{255, 255, 255}, bevel.highlight_color, bevel.highlight_opacity);
        colour_or(effect, tag("ShCl"), RgbColor{0, 0, 0}, bevel.shadow_color, bevel.shadow_opacity);
        const double radius = effect.double_field(tag("Radi"), 5);
        bevel.size = max0(radius);
        bevel.soften = max0(effect.double_field(tag("Sftn"), 0));
        // Depth is stored as a length and becomes a ratio to the radius: 5 over 5 gives 1. The
        // divisor is at least 1, so a depth of 20 with radius 0.5 gives 20, which the next line
        // cuts to 10.
        const double depth = effect.double_field(tag("Dept"), 5) / std::max(radius, 1.0);
        // A NaN radius passes through std::max and ends up here as a NaN depth; std::clamp would
        // let it through, so it is replaced by the minimum.
        bevel.depth = static_cast<float>(std::isnan(depth) ? 0.05 : std::clamp(depth, 0.05, 10.0));
        // The stored angle is in radians; the default 3π/4 comes out as 135 degrees.
        bevel.angle_degrees = static_cast<float>(degrees_of(effect.double_field(tag("Azim"), 3 * kPi / 4)));
        bevel.altitude_degrees =
            static_cast<float>(std::clamp(degrees_of(effect.double_field(tag("Elev"), kPi / 4)), 0.0, 90.0));
        bevel.direction_up = !effect.bool_field(tag("Invt"), false);
        bevel.style = BevelEmbossStyleKind::inner_bevel;
        if (const AfField* field = effect.field(tag("Beve"))) {
            // The range test guards the cast: values outside 1 to 3, like a missing field, leave
            // the inner bevel set above.
            if (const auto* shape = std::get_if<AfEnum>(&field->value); shape != nullptr && shape->value >= 1 &&
                                                                        shape->value <= 3) {
                bevel.style = static_cast<BevelEmbossStyleKind>(shape->value);
            }
        }
        style.bevels.push_back(std::move(bevel));
        context.notices->push_back("Layer '" + name + "': bevel/emboss effect approximated (engine rendering differs)");
    } else if (kind == tag("PhgB")) {
        // Builds a bevel with white highlights and black shadows; blend modes and colours are not
        // read from the effect. The light direction is the main thing taken over besides size and
        // softness.
        LayerBevelEmboss bevel;
        fix_bevel(bevel);
        bevel.highlight_blend_mode = BlendMode::screen;
        bevel.shadow_blend_mode = BlendMode::multiply;
        bevel.highlight_color = RgbColor{255, 255, 255};
        bevel.shadow_color = RgbColor{0, 0, 0};
        bevel.depth = 1.0f;
        bevel.direction_up = true;
        bevel.style = BevelEmbossStyleKind::inner_bevel;
        bevel.highlight_opacity = p;
        // The shadow side gets three quarters of the effect's opacity: 0.8 gives 0.6.
        bevel.shadow_opacity = 0.75f * p;
        bevel.size = max0(effect.double_field(tag("Radi"), 5));
        bevel.soften = max0(effect.double_field(tag("Sftn"), 0));
        double alpha = kPi / 4;
        double beta = kPi / 4;
        if (const AfClassPtr lights = effect.child_class(tag("Lits"))) {
            const std::vector<AfClassPtr>* list = class_list(*lights, tag("PLis"));
            // A bevel holds a single light, so the first in the list decides the angles and the
            // others are ignored. With no usable light both angles stay at 45 degrees.
            if (list != nullptr && !list->empty() && list->front()) {
                alpha = list->front()->double_field(tag("Alph"), kPi / 4);
                beta = list->front()->double_field(tag("Beta"), kPi / 4);
            }
        }
        bevel.angle_degrees = static_cast<float>(degrees_of(alpha));
        bevel.altitude_degrees = static_cast<float>(std::clamp(degrees_of(beta), 0.0, 90.0));
        style.bevels.push_back(std::move(bevel));
        context.notices->push_back("Layer '" + name + "': 3D effect approximated as Bevel/Emboss");
    } else if (kind == tag("ColO")) {
        LayerColorOverlay overlay;
        overlay.enabled = true;
        overlay.blend_mode = effect_blend_mode(context, effect, BlendMode::normal, p, name);
        overlay.opacity = p;
        colour_or(effect, tag("Colr"), RgbColor{255, 0, 0}, overlay.color, overlay.opacity);
        style.color_overlays.push_back(std::move(overlay));
    } else if (kind == tag("GrdO")) {
        LayerGradientFill fill;
        fill.enabled = true;
        fill.blend_mode = effect_blend_mode(context, effect, BlendMode::normal, p, name);
        fill.opacity = p;
        const AfClassPtr source = effect.child_class(tag("GrFl"));
        // The record is stored only if its gradient decodes. Otherwise it is discarded and a
        // notice takes its place, so no overlay appears with a made-up gradient.
        if (std::optional<LayerStyleGradient> gradient = style_gradient_from_fill(source.get())) {
            fill.gradient = std::move(*gradient);
            style.gradient_fills.push_back(std::move(fill));
        } else {
            context.notices->push_back("Layer '" + name + "': gradient overlay effect not decoded; skipped");
        }
    } else if (kind == tag("Strk")) {
        LayerStroke stroke;
        stroke.enabled = true;
        stroke.overprint = false;
        stroke.blend_mode = effect_blend_mode(context, effect, BlendMode::normal, p, name);
        stroke.opacity = p;
        stroke.size = max0(effect.double_field(tag("Radi"), 0));
        // Read even when a gradient follows, which means the solid colour is already in place if
        // the gradient cannot be decoded.
        colour_or(effect, tag("Colr"), RgbColor{0, 0, 0}, stroke.color, stroke.opacity);
        // The default of -1 matches neither case below, so a stroke without an alignment lies
        // outside.
        const long long alignment = enum_field_id(effect, tag("Alig"), -1);
        stroke.position = alignment == 1   ? LayerStrokePosition::center
                          : alignment == 2 ? LayerStrokePosition::inside
                                           : LayerStrokePosition::outside;
        stroke.uses_gradient = false;
        const long long fill_kind = enum_field_id(effect, tag("Ftyp"), 0);
        bool solid_fallback = false;
        // Kind 0 is solid and 2 is a gradient. An undecodable gradient or another kind falls back
        // to the solid colour and is reported.
        if (fill_kind == 2) {
            const AfClassPtr source = effect.child_class(tag("GrFl"));
            if (std::optional<LayerStyleGradient> gradient = style_gradient_from_fill(source.get())) {
                stroke.uses_gradient = true;
                stroke.gradient = std::move(*gradient);
            } else {
                solid_fallback = true;
            }
        } else if (fill_kind != 0) {
            solid_fallback = true;
        }
        if (solid_fallback) {
            context.notices->push_back("Layer '" + name + "': stroke effect fill approximated as solid");
        }
        // A missing radius reads as 0, and a stroke of zero width is not stored.
        if (stroke.size > 0) {
            style.strokes.push_back(std::move(stroke));
        }
    } else if (kind == tag("Gaus")) {
        const double radius = effect.double_field(tag("Radi"), 0);
        // Zero, negative and NaN radii fail this test and leave no entry behind.
        if (radius > 0) {
            // The blur is not applied here; it is parked as text in the order radius, opacity,
            // preserve flag. parse_pending_blur reads the three numbers in the same order, so both
            // must change together.
            layer.metadata()["velmor.af.pending_blur"] = fixed_six(radius) + " " + fixed_six(p) + " " +
                                                          (effect.bool_field(tag("PrAl"), false) ? "1" : "0");
        }
    } else {
        context.notices->push_back("Layer '" + name + "': effect '" + effect_name_text(kind) +
                                   "' is not supported; skipped");
    }
}

}  // namespace

// Makes the helper from the unnamed namespace reachable from other source files.
std::string effect_tag_text(std::uint32_t value) { return effect_name_text(value); }

// Converts a fill into a style gradient for the overlay and stroke branches. Returns nothing when
// the definition is absent, the lists do not match up or a colour cannot be read, and the callers
// choose their own fallback.
std::optional<LayerStyleGradient> style_gradient_from_fill(const AfClass* fill) {
    if (fill == nullptr) {
        return std::nullopt;
    }
    const AfClassPtr definition = fill->child_class(tag("FDeF"));
    const AfClassPtr gradient = definition ? definition->child_class(tag("Grad")) : nullptr;
    if (!gradient) {
        return std::nullopt;
    }
    const std::vector<double> positions = gradient->vec_field(tag("Posn"));
    const std::vector<AfClassPtr>* colours = class_list(*gradient, tag("Cols"));
    // Positions come in pairs, two numbers per colour. The size check is what makes the indexing
    // in the stop loop stay within bounds.
    if (colours == nullptr || colours->size() < 2 || positions.size() != colours->size() * 2) {
        return std::nullopt;
    }
    LayerStyleGradient result;
    result.definition = GradientDefinition{};
    result.definition.name = "Custom";
    result.definition.smoothness = 4096;
    result.reverse = false;
    result.dither = false;
    result.align_with_layer = true;
    result.offset_x_percent = 0;
    result.offset_y_percent = 0;
    result.scale = 1.0f;
    result.angle_degrees = 0;
    const long long shape = enum_field_id(*definition, tag("Type"), 0);
    result.type = shape == 1 || shape == 2 ? LayerStyleGradientType::radial
                  : shape == 3             ? LayerStyleGradientType::angle
                                           : LayerStyleGradientType::linear;
    const std::vector<double> placement = fill->vec_field(tag("FDeX"));
    // Takes direction and length from elements 0 and 3 and ignores the rest. With a = 0 and d = 1
    // the angle is atan2(-1, 0), or -90, wrapped to 270, and the scale is 1. A length of 0.01 or
    // less has no dependable direction, so the defaults of angle 0 and scale 1 stay.
    if (placement.size() == 6) {
        const double a = placement[0];
        const double d = placement[3];
        const double length = std::hypot(a, d);
        if (length > 0.01) {
            double angle = std::fmod(std::atan2(-d, a) * 180 / kPi, 360);
            if (angle < 0) {
                angle += 360;
            }
            result.angle_degrees = static_cast<float>(angle);
            // Keeps the scale between 0.1 and 1.5.
            result.scale = static_cast<float>(length < 0.1 ? 0.1 : std::min(length, 1.5));
        }
    }
    for (std::size_t i = 0; i < colours->size(); ++i) {
        const std::optional<std::array<float, 4>> rgba = read_rgba_color((*colours)[i].get());
        // One unreadable colour rejects the whole gradient instead of leaving a stop out.
        if (!rgba) {
            return std::nullopt;
        }
        const float location = clamp_unit(positions[2 * i]);
        // The midpoint belonging to stop i is stored with the stop before it. For positions 0,
        // 0.3, 0.5, 0.6, 1, 0.5 the second stop sits at 0.5 with midpoint 0.3 and the third at 1
        // with midpoint 0.6; the last number is not used. The first stop has no predecessor and
        // takes 0.5.
        const double mid = i == 0 ? 0.5 : positions[2 * i - 1];
        const float midpoint = static_cast<float>(std::isnan(mid) ? 0.05 : std::clamp(mid, 0.05, 0.95));
        GradientColorStop colour;
        colour.location = location;
        colour.color = RgbColor{color_byte((*rgba)[0]), color_byte((*rgba)[1]), color_byte((*rgba)[2])};
        colour.midpoint = midpoint;
        result.definition.color_stops.push_back(colour);
        // Colour stops carry no alpha, so a parallel list repeats the location and midpoint with
        // the opacity.
        GradientAlphaStop alpha;
        alpha.location = location;
        alpha.opacity = clamp_unit((*rgba)[3]);
        alpha.midpoint = midpoint;
        result.definition.alpha_stops.push_back(alpha);
    }
    return result;
}

// Entry point for one node's effect list. Records end up in the layer style in list order.
void apply_layer_effects(LayerBuildContext& context, const AfClass& node, Layer& layer, const std::string& name) {
    const std::vector<AfClassPtr>* effects = class_list(node, tag("FiEf"));
    if (effects == nullptr || effects->empty()) {
        return;
    }
    for (const AfClassPtr& effect : *effects) {
        // Null entries are skipped, and an effect without an Enab field counts as switched off.
        if (!effect || !effect->bool_field(tag("Enab"), false)) {
            continue;
        }
        apply_one_effect(context, *effect, layer, name);
        if (trace_enabled()) {
            trace("[af] effect '%s' on '%s'\n", effect_name_text(effect->tag).c_str(), name.c_str());
        }
    }
}

}  // namespace detail

namespace {

// The decoded form of the metadata entry written by the Gaus branch.
struct PendingBlur {
    double radius = 0;
    double opacity = 0;
    long preserve = 0;
};

PendingBlur parse_pending_blur(const std::string& text) {
    PendingBlur blur;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    blur.radius = read_number(at, end);
    blur.opacity = read_number(at, end);
    const double flag = read_number(at, end);
    // The fraction is cut off before the test, so 0.5 counts as 0; a flag that is not finite also
    // means no.
    blur.preserve = std::isfinite(flag) && std::trunc(flag) != 0 ? 1 : 0;
    return blur;
}

// A pixel at a document position; transparent black outside the buffer.
std::array<std::uint8_t, 4> pixel_at(const std::uint8_t* base, int width, int height, Rect bounds, int x, int y) {
    // Subtracting the origin of bounds turns document coordinates into buffer coordinates; width
    // and height come from the buffer itself.
    const int lx = x - bounds.x;
    const int ly = y - bounds.y;
    if (lx < 0 || ly < 0 || lx >= width || ly >= height) {
        return {0, 0, 0, 0};
    }
    const std::uint8_t* p = base + (std::size_t(ly) * width + lx) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// False when the blur gave nothing and the layer stays as it was.
bool bake_one(Layer& layer, double radius, double opacity, bool preserve, BlurBudget& budget) {
    // This local copy keeps the original pixels available through the last loop, which still reads
    // the source alpha through in.
    const PixelBuffer source = std::as_const(layer).pixels();
    const Rect bounds = layer.bounds();
    if (source.format() != PixelFormat::rgba8()) {
        throw std::invalid_argument("Affinity blur needs 8-bit RGBA pixels");
    }
    const int width = source.width();
    const int height = source.height();
    // Room on each side for the blur to spread: a radius of 2.3 rounds up to 3 and gives 10. The
    // caller clamps the radius to 2000, so the margin stays at or below 6001.
    const int margin = 3 * static_cast<int>(std::ceil(radius)) + 1;
    const std::uint64_t padded_w = std::uint64_t(width) + 2 * std::uint64_t(margin);
    const std::uint64_t padded_h = std::uint64_t(height) + 2 * std::uint64_t(margin);
    // The padded copy and the blurred plane both live while the blur runs;
    // what stays afterwards is the layer's growth by the margin.
    const std::uint64_t padded_bytes = padded_w * padded_h * 4;
    // Counts two padded buffers at once. For 100 by 100 pixels and radius 5 the margin is 16, so
    // one buffer is 132 * 132 * 4 = 69696 bytes and 139392 must still be free. The std::min keeps
    // the unsigned subtraction from wrapping once the budget is overdrawn, and the width and
    // height tests make the later casts to int valid.
    if (padded_w > 0x7FFFFFFF || padded_h > 0x7FFFFFFF ||
        padded_bytes * 2 > budget.limit - std::min(budget.used, budget.limit)) {
        throw std::length_error("Affinity blur exceeds the read's memory budget");
    }
    // With preserve the layer keeps its size, so there is no growth to charge. In the example
    // above 69696 - 40000 = 29696 bytes are added.
    if (!preserve) {
        budget.used += padded_bytes - std::uint64_t(width) * std::uint64_t(height) * 4;
    }
    const std::uint8_t* in = source.const_bytes().data();
    FilterRenderResult result;
    {
        // The enclosing braces release this buffer before the mixing and copying below allocate or
        // touch more memory.
        PixelBuffer padded(static_cast<int>(padded_w), static_cast<int>(padded_h), PixelFormat::rgba8());
        std::uint8_t* out = padded.mutable_bytes().data();
        for (int y = 0; y < height; ++y) {
            std::memcpy(out + ((std::size_t(y) + margin) * padded_w + margin) * 4, in + std::size_t(y) * width * 4,
                        std::size_t(width) * 4);
        }
        // Moving the origin out by the margin keeps the source pixels at their document position,
        // so result.bounds can be compared with bounds.
        const Rect padded_rect{bounds.x - margin, bounds.y - margin, static_cast<int>(padded_w),
                               static_cast<int>(padded_h)};
        result = render_photoshop_gaussian_blur(padded, padded_rect, radius * 0.5, nullptr);
    }
    if (result.pixels.empty()) {
        return false;
    }
    const int rw = result.pixels.width();
    const int rh = result.pixels.height();
    // Mixes the blurred image with the original, weighting colours by alpha so that transparent
    // pixels do not tint the result. With both alphas at 255, values 200 and 100 and opacity 0.25,
    // t is 1 and the colour is 50 + 75 = 125. At full opacity the blurred image is already the
    // answer.
    if (opacity < 1) {
        const float o = static_cast<float>(opacity);
        std::uint8_t* row = result.pixels.mutable_bytes().data();
        const Rect rb = result.bounds;
        parallel_for_row_bands(rh, 16, 64, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                for (int x = 0; x < rw; ++x) {
                    std::uint8_t* p = row + (std::size_t(y) * rw + x) * 4;
                    const std::array<std::uint8_t, 4> u = pixel_at(in, width, height, bounds, rb.x + x, rb.y + y);
                    const float ab = p[3] / 255.0f;
                    const float au = u[3] / 255.0f;
                    const float t = ab * o + au * (1 - o);
                    for (int c = 0; c < 3; ++c) {
                        // t is the mixed alpha and the divisor below, so a fully transparent pixel
                        // has to be handled separately.
                        if (t > 0) {
                            const float v = (ab * p[c] * o + au * u[c] * (1 - o)) / t;
                            p[c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
                        } else {
                            p[c] = 0;
                        }
                    }
                    p[3] = static_cast<std::uint8_t>(std::lround(std::clamp(t * 255, 0.0f, 255.0f)));
                }
            }
        });
    }
    // Pixels and bounds are replaced as a pair, because the blurred image may start at a different
    // position and have a different size.
    if (!preserve) {
        const Rect rect = result.bounds;
        layer.set_pixels(std::move(result.pixels));
        layer.set_bounds(rect);
        return true;
    }
    // With preserve the layer keeps its size and its own alpha, and takes just the colours from
    // the blurred image. The lookup goes through document coordinates because the two buffers have
    // different origins.
    PixelBuffer kept(width, height, PixelFormat::rgba8());
    std::uint8_t* out = kept.mutable_bytes().data();
    const std::uint8_t* blurred_base = result.pixels.const_bytes().data();
    parallel_for_row_bands(height, 16, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::array<std::uint8_t, 4> blurred =
                    pixel_at(blurred_base, rw, rh, result.bounds, bounds.x + x, bounds.y + y);
                std::uint8_t* p = out + (std::size_t(y) * width + x) * 4;
                p[0] = blurred[0];
                p[1] = blurred[1];
                p[2] = blurred[2];
                p[3] = in[(std::size_t(y) * width + x) * 4 + 3];
            }
        }
    });
    layer.set_pixels(std::move(kept));
    layer.set_bounds(bounds);
    return true;
}

}  // namespace

// Applies the parked blurs across the layer tree, children before their group. The budget is
// shared by reference, so growth from one layer leaves less for those that follow. A blur that
// cannot be applied costs a notice, not the whole read.
void bake_pending_blur_effects(std::vector<Layer>& layers, std::vector<std::string>& notices, BlurBudget& budget) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            bake_pending_blur_effects(layer.children(), notices, budget);
        }
        const auto entry = layer.metadata().find("velmor.af.pending_blur");
        if (entry == layer.metadata().end()) {
            continue;
        }
        // Has to be parsed before the erase, which invalidates the iterator. Erasing up front
        // means the entry is gone whichever way the blur turns out.
        const PendingBlur blur = parse_pending_blur(entry->second);
        layer.metadata().erase("velmor.af.pending_blur");
        const std::string name = layer.name();
        if (layer.metadata().contains("velmor.af.pending_text_render")) {
            notices.push_back("Layer '" + name + "': Gaussian blur layer effect is not applied to text");
            continue;
        }
        // Nothing to blur, or a radius that is zero, negative or NaN: skipped without a notice.
        // That leaves infinity as the case the next test catches.
        if (layer.pixels().empty() || !(blur.radius > 0)) {
            continue;
        }
        if (!std::isfinite(blur.radius)) {
            notices.push_back("Layer '" + name + "': invalid Gaussian blur radius; effect skipped");
            continue;
        }
        const double radius = std::clamp(blur.radius, 0.2, 2000.0);
        // An opacity that is not finite is treated as full.
        const double opacity = std::isfinite(blur.opacity) ? std::clamp(blur.opacity, 0.0, 1.0) : 1.0;
        // Saved before the attempt so that the handler can put back pixels and bounds together,
        // wherever bake_one stopped.
        const PixelBuffer kept_pixels = std::as_const(layer).pixels();
        const Rect kept_bounds = layer.bounds();
        bool baked = false;
        try {
            baked = bake_one(layer, radius, opacity, blur.preserve != 0, budget);
        } catch (const std::exception&) {
            layer.set_pixels(kept_pixels);
            layer.set_bounds(kept_bounds);
            notices.push_back("Layer '" + name + "': Gaussian blur could not be applied; original pixels kept");
            continue;
        }
        // An empty blur result left the layer unchanged, so no notice claims otherwise.
        if (!baked) {
            continue;
        }
        notices.push_back("Layer '" + name + "': Gaussian blur layer effect baked into the layer pixels");
    }
}

}  // namespace velmor::af
