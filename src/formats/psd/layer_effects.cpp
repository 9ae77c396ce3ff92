/*
 * Converts layer effects between PSD byte blocks and LayerStyle records. Reading has three entry
 * paths: Photoshop descriptors, which go through read_style; the older record list, which yields
 * drop shadows alone; and a compact VLFX form. Writing runs from
 * photoshop_lfx2_layer_style_payload through write_kind to one writer per effect, and each
 * descriptor header states its item count before the items follow, so count and items must change
 * together. A separate path patches the global light angles inside an existing payload and
 * re-emits it. Public parsers turn exceptions into an empty style or nullopt.
 */
#include "formats/psd/layer_effects.h"

#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/descriptor_items.h"
#include "formats/psd/psd_stream_p.h"
#include "formats/psd/style_descriptor_values.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmor::psd {

namespace {

// ---------------------------------------------------------------- reading

using Object = DescriptorObject;

// Gives a borrowed pointer into the value, so it is usable only while that value lives. Both the
// kind and the pointer are tested, because an object kind alone does not prove that an object is
// attached.
const Object* object_item(const DescriptorValue& value) {
    return value.kind == DescriptorValue::Kind::object && value.object != nullptr ? value.object.get() : nullptr;
}

double number(const Object& object, std::string_view key, double fallback) {
    return descriptor_number(object, key, fallback);
}

// The file holds percent while the records hold a unit value, so the fallback is given in percent
// too. The writers go back by multiplying by 100.
float opacity_of(const Object& object, std::string_view key, double fallback_percent) {
    return percent_to_unit(number(object, key, fallback_percent));
}

// Distances and sizes: below 0 or not a number gives 0; capped for the
// compositor's sake.
float extent_of(const Object& object, std::string_view key, double fallback) {
    const double value = number(object, key, fallback);
    // The negated comparison is deliberate: NaN fails every comparison, so it lands here together
    // with negatives. Writing value < 0.0 instead would let NaN through to std::min.
    if (!(value >= 0.0)) {
        return 0.0f;
    }
    // Infinity passes the test above and ends up at kMaxEffectExtent, so this result is finite in
    // every case.
    return static_cast<float>(std::min(value, kMaxEffectExtent));
}

// Clamps to 0 to 100 and keeps percent as the unit, unlike opacity_of. 140 gives 100 and -5 gives
// 0, while NaN and both infinities give 0 rather than the fallback, which serves for a missing
// key.
float percent_of(const Object& object, std::string_view key, double fallback) {
    const double value = number(object, key, fallback);
    return std::isfinite(value) ? static_cast<float>(std::clamp(value, 0.0, 100.0)) : 0.0f;
}

// As stored; not a number, or beyond the float range, gives the fallback.
float stored_of(const Object& object, std::string_view key, double fallback) {
    const double value = number(object, key, fallback);
    // The limit is compared in double before the cast, since converting a double outside the float
    // range is undefined behaviour. No clamp or wrap is applied, so an angle of 480 stays 480.
    if (!std::isfinite(value) || std::abs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return static_cast<float>(fallback);
    }
    return static_cast<float>(value);
}

// The fallback applies at two levels: here when the item is missing or is not an enumeration, and
// inside the lookup, which also receives it for the enum value it is given.
BlendMode mode_of(const Object& object, std::string_view key, const FourCharKey& fallback) {
    const DescriptorValue* value = descriptor_value(object, key);
    if (value == nullptr || value->kind != DescriptorValue::Kind::enumerated) {
        return blend_mode_from_key(fallback);
    }
    return blend_mode_from_descriptor_enum(value->enum_value, fallback);
}

// A missing contour becomes one named Linear with no points, so callers need no separate flag for
// absence. The shadow and glow writers leave out the item when style_contour_is_linear holds.
StyleContour contour_of(const Object& object, std::string_view key) {
    if (const Object* contour = descriptor_object(object, key)) {
        return parse_shape_contour(*contour);
    }
    return StyleContour{"Linear", {}};
}

// Returns a copy, and an empty string both for a missing key and for an item of another kind, so
// callers cannot tell these two apart.
std::string text_of(const Object& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::text ? value->text : std::string{};
}

// Three outcomes. No value means the instance must not become a record at all; false means a
// record that is kept but switched off; true means an active one. Callers test the optional first
// and then store its content in enabled.
std::optional<bool> effect_instance_enabled(const Object& object) {
    const bool enabled = descriptor_bool(object, "enab", false);
    const DescriptorValue* present = descriptor_value(object, "present");
    // An instance is dropped only if it carries a present item that is not boolean true and it is
    // also disabled. With enab false and no present item the result is false, so the record stays;
    // with enab true the present item does not matter.
    if (present != nullptr && !enabled &&
        !(present->kind == DescriptorValue::Kind::boolean && present->boolean)) {
        return std::nullopt;
    }
    return enabled;
}

// Fills the fields that drop and inner shadows share; Shadow only needs members of these names. It
// leaves enabled alone, as well as spread, choke and layer_conceals, which the two callers set
// themselves. Defaults apply per key, so a partial descriptor still gives a complete record.
template <typename Shadow>
void read_shadow_common(const Object& o, const CmykColorConverter& converter, Shadow& s) {
    s.blend_mode = mode_of(o, "Md  ", four_char_key("mul "));
    s.color = descriptor_rgb_color(o, "Clr ", converter, RgbColor{0, 0, 0});
    s.opacity = opacity_of(o, "Opct", 75.0);
    s.angle_degrees = stored_of(o, "lagl", 120.0);
    s.use_global_light = descriptor_bool(o, "uglg", false);
    s.distance = extent_of(o, "Dstn", 5.0);
    s.size = extent_of(o, "blur", 5.0);
    s.noise = percent_of(o, "Nose", 0.0);
    s.contour = contour_of(o, "TrnS");
    s.anti_aliased = descriptor_bool(o, "AntA", false);
}

std::optional<LayerDropShadow> parse_drop_shadow(const Object& o, const CmykColorConverter& converter) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerDropShadow s;
    s.enabled = *enabled;
    read_shadow_common(o, converter, s);
    // Drop and inner shadows use the same Ckmt key for different fields: spread here, choke in
    // parse_inner_shadow.
    s.spread = percent_of(o, "Ckmt", 0.0);
    s.layer_conceals = descriptor_bool(o, "layerConceals", true);
    return s;
}

std::optional<LayerInnerShadow> parse_inner_shadow(const Object& o, const CmykColorConverter& converter) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerInnerShadow s;
    s.enabled = *enabled;
    read_shadow_common(o, converter, s);
    s.choke = percent_of(o, "Ckmt", 0.0);
    return s;
}

// Shared part of both glows. The callers add what differs: Ckmt goes to spread or choke, and the
// inner glow also has a source.
template <typename Glow>
void read_glow_common(const Object& o, const CmykColorConverter& converter, Glow& g) {
    g.blend_mode = mode_of(o, "Md  ", four_char_key("scrn"));
    g.color = descriptor_rgb_color(o, "Clr ", converter, RgbColor{255, 255, 190});
    // The gradient parser is handed the whole effect object and not the Grad object just found;
    // that lookup serves only to decide whether a gradient exists. Without one, g.gradient keeps
    // its default state and the glow uses its plain colour.
    if (descriptor_object(o, "Grad") != nullptr) {
        LayerStyleGradient gradient = parse_layer_style_gradient(o, converter);
        // The plain colour follows the first stop, so code that looks only at color still gets a
        // fitting one. A gradient without colour stops leaves the Clr value in place. This must
        // happen before the move below, which empties the local gradient.
        if (!gradient.definition.color_stops.empty()) {
            g.color = gradient.definition.color_stops.front().color;
        }
        g.gradient = std::move(gradient);
    }
    g.opacity = opacity_of(o, "Opct", 75.0);
    g.size = extent_of(o, "blur", 5.0);
    g.noise = percent_of(o, "Nose", 0.0);
    // Any technique other than PrBL, known or not, counts as softer.
    g.technique = descriptor_enum(o, "GlwT", "SfBL") == "PrBL" ? LayerGlowTechnique::precise
                                                                : LayerGlowTechnique::softer;
    const double range = number(o, "Inpr", 100.0);
    // The lower bound is 1 and not 0, so percent_of cannot be used here. 0 gives 1, 250 gives 100,
    // and a value that is not finite gives the full 100.
    g.range = std::isfinite(range) ? static_cast<float>(std::clamp(range, 1.0, 100.0)) : 100.0f;
    g.contour = contour_of(o, "TrnS");
    g.anti_aliased = descriptor_bool(o, "AntA", false);
    g.jitter = percent_of(o, "ShdN", 0.0);
}

std::optional<LayerOuterGlow> parse_outer_glow(const Object& o, const CmykColorConverter& converter) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerOuterGlow g;
    g.enabled = *enabled;
    read_glow_common(o, converter, g);
    g.spread = percent_of(o, "Ckmt", 0.0);
    return g;
}

std::optional<LayerInnerGlow> parse_inner_glow(const Object& o, const CmykColorConverter& converter) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerInnerGlow g;
    g.enabled = *enabled;
    read_glow_common(o, converter, g);
    g.choke = percent_of(o, "Ckmt", 0.0);
    // Edge is both the value for a missing item and the result for any name other than SrcC.
    g.source = descriptor_enum(o, "glwS", "SrcE") == "SrcC" ? LayerInnerGlowSource::center
                                                             : LayerInnerGlowSource::edge;
    return g;
}

// Satin does not use read_shadow_common although several keys agree: its defaults differ, it has
// no global light or noise, and its contour sits under MpgS instead of TrnS.
std::optional<LayerSatin> parse_satin(const Object& o, const CmykColorConverter& converter) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerSatin s;
    s.enabled = *enabled;
    s.blend_mode = mode_of(o, "Md  ", four_char_key("mul "));
    s.color = descriptor_rgb_color(o, "Clr ", converter, RgbColor{0, 0, 0});
    s.opacity = opacity_of(o, "Opct", 50.0);
    s.angle_degrees = stored_of(o, "lagl", 19.0);
    s.distance = extent_of(o, "Dstn", 11.0);
    s.size = extent_of(o, "blur", 14.0);
    s.invert = descriptor_bool(o, "Invr", true);
    s.contour = contour_of(o, "MpgS");
    s.anti_aliased = descriptor_bool(o, "AntA", false);
    return s;
}

// Leaves x and y as the caller's record initialised them when there is no phase object. When there
// is one, a missing axis becomes 0.
void read_phase(const Object& o, float& x, float& y) {
    if (const Object* phase = descriptor_object(o, "phase")) {
        x = stored_of(*phase, "Hrzn", 0.0);
        y = stored_of(*phase, "Vrtc", 0.0);
    }
}

// Name and id are both taken because the writer emits both. Without a Ptrn object the strings are
// not touched; with one, a missing part becomes empty.
void read_pattern_reference(const Object& o, std::string& name, std::string& id) {
    if (const Object* pattern = descriptor_object(o, "Ptrn")) {
        name = text_of(*pattern, "Nm  ");
        id = text_of(*pattern, "Idnt");
    }
}

// value / 100, at least 0.01; not a number gives 0.01.
float fraction_at_least(const Object& o, std::string_view key) {
    // Percent to factor: 100 gives 1.0 and 250 gives 2.5. A missing key counts as 100.
    const double value = number(o, key, 100.0) / 100.0;
    if (!std::isfinite(value)) {
        return 0.01f;
    }
    // The upper limit is applied in double before the cast so that the cast stays in range, and
    // the lower one after it. 0.5 percent becomes 0.005 and is raised to 0.01, as are zero and
    // negatives, so the result is never zero.
    return std::max(static_cast<float>(std::min(value, static_cast<double>(std::numeric_limits<float>::max()))),
                    0.01f);
}

// Reads the bevel together with its two optional parts, contour and texture. Their settings are
// read even when useShape or useTexture is false, whereas the writer emits them only when enabled,
// so settings of a disabled part do not survive a write.
std::optional<LayerBevelEmboss> parse_bevel_emboss(const Object& o, const CmykColorConverter& converter) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerBevelEmboss b;
    b.enabled = *enabled;
    b.highlight_blend_mode = mode_of(o, "hglM", four_char_key("scrn"));
    b.highlight_color = descriptor_rgb_color(o, "hglC", converter, RgbColor{255, 255, 255});
    b.highlight_opacity = opacity_of(o, "hglO", 75.0);
    b.shadow_blend_mode = mode_of(o, "sdwM", four_char_key("mul "));
    b.shadow_color = descriptor_rgb_color(o, "sdwC", converter, RgbColor{0, 0, 0});
    b.shadow_opacity = opacity_of(o, "sdwO", 75.0);
    b.angle_degrees = stored_of(o, "lagl", 120.0);
    b.use_global_light = descriptor_bool(o, "uglg", false);
    b.altitude_degrees = stored_of(o, "Lald", 30.0);
    b.depth = fraction_at_least(o, "srgR");
    const double size = number(o, "blur", 5.0);
    // At least 1, unlike the other extents, which may be 0. A size of 0 or one that is not finite
    // gives 1.
    b.size = std::isfinite(size) ? static_cast<float>(std::clamp(size, 1.0, kMaxEffectExtent)) : 1.0f;
    // Only the exact name with its padding blank means down; a missing or unknown direction counts
    // as up.
    b.direction_up = descriptor_enum(o, "bvlD", "In  ") != "Out ";
    const std::string style = descriptor_enum(o, "bvlS", "InrB");
    // Names that match none of the four give an inner bevel, which also covers InrB itself.
    // bevel_style_name is the reverse mapping, so a new style has to be added in both places.
    b.style = style == "OtrB"           ? BevelEmbossStyleKind::outer_bevel
              : style == "Embs"         ? BevelEmbossStyleKind::emboss
              : style == "PlEb"         ? BevelEmbossStyleKind::pillow_emboss
              : style == "strokeEmboss" ? BevelEmbossStyleKind::stroke_emboss
                                        : BevelEmbossStyleKind::inner_bevel;
    const std::string technique = descriptor_enum(o, "bvlT", "SfBL");
    b.technique = technique == "PrBL"   ? BevelTechnique::chisel_hard
                  : technique == "Slmt" ? BevelTechnique::chisel_soft
                                        : BevelTechnique::smooth;
    b.soften = extent_of(o, "Sftn", 0.0);
    // Two contours meet in a bevel: TrnS is the gloss curve and MpgS the shape curve below, each
    // with its own anti-alias key.
    b.gloss_contour = contour_of(o, "TrnS");
    b.gloss_anti_aliased = descriptor_bool(o, "antialiasGloss", false);
    b.contour.enabled = descriptor_bool(o, "useShape", false);
    b.contour.contour = contour_of(o, "MpgS");
    b.contour.anti_aliased = descriptor_bool(o, "AntA", false);
    b.contour.range = percent_to_unit(number(o, "Inpr", 50.0));
    b.texture.enabled = descriptor_bool(o, "useTexture", false);
    b.texture.invert = descriptor_bool(o, "InvT", false);
    b.texture.link_with_layer = descriptor_bool(o, "Algn", true);
    b.texture.scale = fraction_at_least(o, "Scl ");
    const double depth = number(o, "textureDepth", 100.0) / 100.0;
    // Texture depth is signed, so fraction_at_least does not fit. 100 gives 1.0, -250 gives -2.5
    // and 1500 is cut to 10; a value that is not finite gives 1.0.
    b.texture.depth = std::isfinite(depth) ? static_cast<float>(std::clamp(depth, -10.0, 10.0)) : 1.0f;
    read_pattern_reference(o, b.texture.pattern_name, b.texture.pattern_id);
    read_phase(o, b.texture.phase_x, b.texture.phase_y);
    return b;
}

std::optional<LayerGradientFill> parse_gradient_fill(const Object& o, const CmykColorConverter& converter) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerGradientFill g;
    g.enabled = *enabled;
    g.blend_mode = mode_of(o, "Md  ", four_char_key("norm"));
    g.opacity = opacity_of(o, "Opct", 100.0);
    // The effect object carries the gradient and its placement side by side, so the whole object
    // is passed on. The gradient is read without first checking for a Grad object, unlike in the
    // glows.
    g.gradient = parse_layer_style_gradient(o, converter);
    return g;
}

// Takes no colour converter, since a pattern overlay has no colour of its own. This is why
// read_style passes it directly instead of wrapping it.
std::optional<LayerPatternOverlay> parse_pattern_overlay(const Object& o) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerPatternOverlay p;
    p.enabled = *enabled;
    p.blend_mode = mode_of(o, "Md  ", four_char_key("norm"));
    p.opacity = opacity_of(o, "Opct", 100.0);
    p.scale = fraction_at_least(o, "Scl ");
    read_pattern_reference(o, p.pattern_name, p.pattern_id);
    p.angle_degrees = stored_of(o, "Angl", 0.0);
    p.link_with_layer = descriptor_bool(o, "Algn", true);
    read_phase(o, p.phase_x, p.phase_y);
    return p;
}

std::optional<LayerColorOverlay> parse_color_overlay(const Object& o, const CmykColorConverter& converter) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerColorOverlay c;
    c.enabled = *enabled;
    c.blend_mode = mode_of(o, "Md  ", four_char_key("norm"));
    c.color = descriptor_rgb_color(o, "Clr ", converter, RgbColor{255, 0, 0});
    c.opacity = opacity_of(o, "Opct", 100.0);
    return c;
}

std::optional<LayerStroke> parse_stroke(const Object& o, const CmykColorConverter& converter) {
    const std::optional<bool> enabled = effect_instance_enabled(o);
    if (!enabled) {
        return std::nullopt;
    }
    LayerStroke s;
    s.enabled = *enabled;
    s.blend_mode = mode_of(o, "Md  ", four_char_key("norm"));
    s.opacity = opacity_of(o, "Opct", 100.0);
    const double size = number(o, "Sz  ", 3.0);
    // Same rule as the bevel size: clamped to at least 1, so a size of 0 still gives a stroke one
    // unit wide.
    s.size = std::isfinite(size) ? static_cast<float>(std::clamp(size, 1.0, kMaxEffectExtent)) : 1.0f;
    const std::string position = descriptor_enum(o, "Styl", "OutF");
    // Outside is the default and also the result for an unknown position name.
    s.position = position == "InsF"   ? LayerStrokePosition::inside
                 : position == "CtrF" ? LayerStrokePosition::center
                                      : LayerStrokePosition::outside;
    s.color = descriptor_rgb_color(o, "Clr ", converter, RgbColor{0, 0, 0});
    // The paint type decides whether the gradient is read. Types other than GrFl count as plain
    // colour, and the gradient member then keeps its default content.
    s.uses_gradient = descriptor_enum(o, "PntT", "SClr") == "GrFl";
    if (s.uses_gradient) {
        s.gradient = parse_layer_style_gradient(o, converter);
    }
    s.overprint = descriptor_bool(o, "overprint", false);
    return s;
}

// Reads one effect kind: its single keys in order, then its list.
template <typename Record, typename Parse>
void read_kind(const Object& descriptor, std::initializer_list<std::string_view> singles, std::vector<Record>& out,
               Parse parse) {
    // The keys are alternative names for the same effect, but the loop does not stop at the first
    // hit: if both are present, both become records, in the order of the list. A parser that
    // returns no value adds nothing.
    for (const std::string_view key : singles) {
        if (const Object* object = descriptor_object(descriptor, key)) {
            if (std::optional<Record> record = parse(*object)) {
                out.push_back(std::move(*record));
            }
        }
    }
}

// Appends the list entries to the same vector that read_kind filled, so earlier records stay in
// front. A missing key or an item that is not a list adds nothing, and entries that are not
// objects are skipped without ending the loop.
template <typename Record, typename Parse>
void read_multi(const Object& descriptor, std::string_view multi, std::vector<Record>& out, Parse parse) {
    const DescriptorValue* list = descriptor_value(descriptor, multi);
    if (list == nullptr || list->kind != DescriptorValue::Kind::list) {
        return;
    }
    for (const DescriptorValue& item : list->items) {
        if (const Object* object = object_item(item)) {
            if (std::optional<Record> record = parse(*object)) {
                out.push_back(std::move(*record));
            }
        }
    }
}

// The single keys are read for all kinds before the lists, so within a kind a single effect
// precedes the list entries. Nothing removes duplicates: a descriptor with both DrSh and
// dropShadowMulti yields the records of both.
LayerStyle read_style(const Object& d, const CmykColorConverter& c) {
    LayerStyle style;
    // A missing master switch counts as on, so effects show unless the file turns them off.
    style.effects_visible = descriptor_bool(d, "masterFXSwitch", true);
    // Adapts a two-argument parser to the one-argument call that read_kind and read_multi make. It
    // holds the converter by reference, which is sound because the wrappers are used only within
    // this call.
    const auto with = [&c](auto parse) { return [&c, parse](const Object& o) { return parse(o, c); }; };
    read_kind(d, {"DrSh"}, style.drop_shadows, with(parse_drop_shadow));
    read_kind(d, {"IrSh", "innerShadow"}, style.inner_shadows, with(parse_inner_shadow));
    read_kind(d, {"OrGl", "outerGlow"}, style.outer_glows, with(parse_outer_glow));
    read_kind(d, {"IrGl", "innerGlow"}, style.inner_glows, with(parse_inner_glow));
    read_kind(d, {"ChFX", "chromeFX"}, style.satins, with(parse_satin));
    read_kind(d, {"ebbl", "bevelEmboss"}, style.bevels, with(parse_bevel_emboss));
    read_kind(d, {"GrFl"}, style.gradient_fills, with(parse_gradient_fill));
    read_kind(d, {"patternFill"}, style.pattern_overlays, parse_pattern_overlay);
    read_kind(d, {"SoFi", "solidFill"}, style.color_overlays, with(parse_color_overlay));
    read_kind(d, {"FrFX"}, style.strokes, with(parse_stroke));
    read_multi(d, "dropShadowMulti", style.drop_shadows, with(parse_drop_shadow));
    read_multi(d, "innerShadowMulti", style.inner_shadows, with(parse_inner_shadow));
    read_multi(d, "outerGlowMulti", style.outer_glows, with(parse_outer_glow));
    read_multi(d, "innerGlowMulti", style.inner_glows, with(parse_inner_glow));
    read_multi(d, "chromeFXMulti", style.satins, with(parse_satin));
    read_multi(d, "bevelEmbossMulti", style.bevels, with(parse_bevel_emboss));
    read_multi(d, "gradientFillMulti", style.gradient_fills, with(parse_gradient_fill));
    read_multi(d, "patternFillMulti", style.pattern_overlays, parse_pattern_overlay);
    read_multi(d, "solidFillMulti", style.color_overlays, with(parse_color_overlay));
    read_multi(d, "frameFXMulti", style.strokes, with(parse_stroke));
    return style;
}

// ---------------------------------------------------------------- writing

using Writer = BigEndianWriter;

// Blend modes are written as an enumeration of type BlnM, the kind of item mode_of accepts.
void write_mode(Writer& w, std::string_view key, BlendMode mode) {
    write_descriptor_enum_item(w, key, "BlnM", blend_mode_lfx2_string(mode));
}

// The value is a percentage already, so callers scale a unit value by 100 first. The three helpers
// from here on differ only in the unit tag stored with the number.
void write_percent(Writer& w, std::string_view key, double value) {
    write_descriptor_unit_float_item(w, key, four_char_key("#Prc"), value);
}

void write_pixels(Writer& w, std::string_view key, double value) {
    write_descriptor_unit_float_item(w, key, four_char_key("#Pxl"), value);
}

void write_angle(Writer& w, std::string_view key, double value) {
    write_descriptor_unit_float_item(w, key, four_char_key("#Ang"), value);
}

// Writes only the key and the object type. An object header and exactly the number of items it
// announces must follow at once, or a reader loses its place in the stream.
void write_object_key(Writer& w, std::string_view key) {
    write_descriptor_item_header(w, key, four_char_key("Objc"));
}

// Components carry the percent unit here, while write_plain_color_item writes the same three
// values as plain doubles. The effect writers choose between the two forms per effect, so they are
// not interchangeable without changing the output.
void write_rgb_color_descriptor_item(Writer& w, std::string_view key, RgbColor color) {
    write_object_key(w, key);
    write_descriptor_object_header(w, "", "RGBC", 3);
    write_percent(w, "Rd  ", descriptor_rgb_component(color.r));
    write_percent(w, "Grn ", descriptor_rgb_component(color.g));
    write_percent(w, "Bl  ", descriptor_rgb_component(color.b));
}

void write_plain_color_item(Writer& w, std::string_view key, RgbColor color) {
    write_object_key(w, key);
    write_descriptor_object_header(w, "", "RGBC", 3);
    write_descriptor_double_item(w, "Rd  ", descriptor_rgb_component(color.r));
    write_descriptor_double_item(w, "Grn ", descriptor_rgb_component(color.g));
    write_descriptor_double_item(w, "Bl  ", descriptor_rgb_component(color.b));
}

// The count is written before the entries, so exactly that many must follow. The label says what
// is being counted when the size is narrowed to 32 bits.
void write_list_header(Writer& w, std::string_view key, std::size_t count, const char* label) {
    write_descriptor_item_header(w, key, four_char_key("VlLs"));
    w.write_u32(checked_u32(count, label));
}

// A list entry has no key, so it starts with the bare type signature instead of write_object_key.
// An absent continuous value leaves out the Cnty item, and the announced count drops from 3 to 2
// to match.
void write_curve_point(Writer& w, double x, double y, std::optional<bool> continuous) {
    write_signature(w, four_char_key("Objc"));
    write_descriptor_object_header(w, "", "CrPt", continuous ? 3 : 2);
    write_descriptor_double_item(w, "Hrzn", x);
    write_descriptor_double_item(w, "Vrtc", y);
    if (continuous) {
        write_descriptor_bool_item(w, "Cnty", *continuous);
    }
}

// A linear contour is always written as the same two end points, whatever points it holds, and
// under the given name instead of its own. The name is a parameter because satin needs a different
// text from the other effects.
void write_shape_contour_descriptor_item(Writer& w, std::string_view key, const StyleContour& contour,
                                         std::string_view linear_name) {
    write_object_key(w, key);
    write_descriptor_object_header(w, "", "ShpC", 2);
    if (style_contour_is_linear(contour)) {
        write_descriptor_text_item(w, "Nm  ", linear_name);
        write_list_header(w, "Crv ", 2, "contour points");
        // The curve spans 0 to 255 on both axes, so these two points give output equal to input.
        write_curve_point(w, 0.0, 0.0, std::nullopt);
        write_curve_point(w, 255.0, 255.0, std::nullopt);
        return;
    }
    write_descriptor_text_item(w, "Nm  ", contour.name.empty() ? std::string_view("Custom") : contour.name);
    write_list_header(w, "Crv ", contour.points.size(), "contour points");
    for (const StyleContourPoint& point : contour.points) {
        // The record marks corners while the file marks continuity, hence the negation: a corner
        // point is written with Cnty false.
        write_curve_point(w, point.x, point.y, !point.corner);
    }
}

// The same two axes in either of two number forms: gradient offsets are written as percentages,
// pattern phases as plain doubles.
void write_point_object(Writer& w, std::string_view key, double x, double y, bool percent) {
    write_object_key(w, key);
    write_descriptor_object_header(w, "", "Pnt ", 2);
    if (percent) {
        write_percent(w, "Hrzn", x);
        write_percent(w, "Vrtc", y);
    } else {
        write_descriptor_double_item(w, "Hrzn", x);
        write_descriptor_double_item(w, "Vrtc", y);
    }
}

// Ptrn serves both as the item key and as the class name. The two text items are what
// read_pattern_reference looks for.
void write_pattern_object(Writer& w, const std::string& name, const std::string& id) {
    write_object_key(w, "Ptrn");
    write_descriptor_object_header(w, "", "Ptrn", 2);
    write_descriptor_text_item(w, "Nm  ", name);
    write_descriptor_text_item(w, "Idnt", id);
}

// The key is passed in because the effects name this item differently: gradient fills use gs99,
// glows and strokes the long name.
void write_interpolation(Writer& w, std::string_view key, GradientInterpolationMethod method) {
    write_descriptor_enum_item(w, key, "gradientInterpolationMethodType", descriptor_interpolation_name(method));
}

std::int32_t stop_location(float location) noexcept {
    // Gradient positions are stored as integers from 0 to 4096. 0.25 becomes 1024 and 1.0 becomes
    // 4096; locations outside 0 to 1 are clamped first, so 1.2 also gives 4096.
    return static_cast<std::int32_t>(std::lround(std::clamp(location, 0.0f, 1.0f) * 4096.0f));
}

std::int32_t stop_midpoint(float midpoint) noexcept {
    // Midpoints use a scale of 0 to 100, not the 4096 of the locations: the usual 0.5 becomes 50.
    return static_cast<std::int32_t>(std::lround(std::clamp(midpoint, 0.0f, 1.0f) * 100.0f));
}

// The stops as written: defaults for empty lists, stable-sorted by location.
GradientDefinition normalised_stops(const GradientDefinition& definition) {
    // Works on a copy, because the caller's definition is const and its stops must keep their
    // order in memory.
    GradientDefinition d = definition;
    // An empty colour list becomes black to white, and an empty alpha list below becomes fully
    // opaque from end to end. The written lists therefore hold at least one stop each.
    if (d.color_stops.empty()) {
        d.color_stops = {GradientColorStop{0.0f, RgbColor{0, 0, 0}, 0.5f},
                         GradientColorStop{1.0f, RgbColor{255, 255, 255}, 0.5f}};
    }
    if (d.alpha_stops.empty()) {
        d.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    }
    // The stable sort keeps stops at the same location in their given order. Two stops at 0.5 form
    // a hard edge, and swapping them would exchange the colours on its two sides.
    std::stable_sort(d.color_stops.begin(), d.color_stops.end(),
                     [](const GradientColorStop& a, const GradientColorStop& b) { return a.location < b.location; });
    std::stable_sort(d.alpha_stops.begin(), d.alpha_stops.end(),
                     [](const GradientAlphaStop& a, const GradientAlphaStop& b) { return a.location < b.location; });
    return d;
}

// One value for each of the four channels, every one preceded by its type signature since list
// entries have no key. Values above 100 are written as 100, so 150 becomes 100.
void write_noise_range(Writer& w, std::string_view key, const std::array<std::uint16_t, 4>& values) {
    write_list_header(w, key, 4, "gradient noise range");
    for (const std::uint16_t value : values) {
        write_signature(w, four_char_key("long"));
        write_i32(w, std::min<std::int32_t>(value, 100));
    }
}

void write_gradient_color_stop(Writer& w, const GradientColorStop& stop) {
    // Foreground and background stops stand for colours chosen elsewhere, so they carry no colour
    // item and announce 3 items instead of 4. Any other kind is written as a user stop with its
    // own colour.
    const bool user = stop.kind != GradientColorStopKind::foreground && stop.kind != GradientColorStopKind::background;
    write_descriptor_object_header(w, "", "Clrt", user ? 4 : 3);
    write_descriptor_enum_item(w, "Type", "Clry",
                               stop.kind == GradientColorStopKind::foreground   ? "FrgC"
                               : stop.kind == GradientColorStopKind::background ? "BckC"
                                                                                : "UsrS");
    write_descriptor_long_item(w, "Lctn", stop_location(stop.location));
    write_descriptor_long_item(w, "Mdpn", stop_midpoint(stop.midpoint));
    if (user) {
        write_rgb_color_descriptor_item(w, "Clr ", stop.color);
    }
}

// Writes the gradient object without its key, so the caller has to write the key first. The noise
// and stop forms have different item sets and therefore different counts, 9 and 5. named affects
// only the stop form: it sets the object name and changes how user colour stops are laid out.
void write_gradient_body(Writer& w, const GradientDefinition& definition, bool named) {
    const std::string_view name = definition.name.empty() ? std::string_view("Custom") : definition.name;
    if (definition.form == GradientForm::noise) {
        const GradientNoiseSettings& noise = definition.noise;
        write_descriptor_object_header(w, "", "Grdn", 9);
        write_descriptor_text_item(w, "Nm  ", name);
        write_descriptor_enum_item(w, "GrdF", "GrdF", "ClNs");
        write_descriptor_bool_item(w, "ShTr", noise.transparency);
        write_descriptor_bool_item(w, "VctC", noise.restrict_colors);
        write_descriptor_enum_item(w, "ClrS", "ClrS",
                                   noise.color_model == GradientNoiseColorModel::hsb   ? "HSBl"
                                   : noise.color_model == GradientNoiseColorModel::lab ? "LbCl"
                                                                                       : "RGBC");
        // The seed's 32-bit pattern, so seeds from 2^31 up survive.
        write_descriptor_long_item(w, "RndS", static_cast<std::int32_t>(noise.seed));
        write_descriptor_long_item(w, "Smth", noise.roughness);
        write_noise_range(w, "Mnm ", noise.minimum);
        write_noise_range(w, "Mxm ", noise.maximum);
        return;
    }
    // The counts and loops below use this copy, not the definition passed in. Taking a count from
    // the original would announce 0 stops for an empty list while two are written.
    const GradientDefinition d = normalised_stops(definition);
    write_descriptor_object_header(w, named ? "Gradient" : "", "Grdn", 5);
    write_descriptor_text_item(w, "Nm  ", name);
    write_descriptor_enum_item(w, "GrdF", "GrdF", "CstS");
    write_descriptor_double_item(w, "Intr", d.smoothness);
    write_list_header(w, "Clrs", d.color_stops.size(), "gradient color stops");
    for (const GradientColorStop& stop : d.color_stops) {
        write_signature(w, four_char_key("Objc"));
        const bool user =
            stop.kind != GradientColorStopKind::foreground && stop.kind != GradientColorStopKind::background;
        // In the named form a user stop puts its colour first and uses plain doubles. The other
        // form writes the colour last and in percent. Foreground and background stops look the
        // same in both.
        if (named && user) {
            write_descriptor_object_header(w, "", "Clrt", 4);
            write_plain_color_item(w, "Clr ", stop.color);
            write_descriptor_enum_item(w, "Type", "Clry", "UsrS");
            write_descriptor_long_item(w, "Lctn", stop_location(stop.location));
            write_descriptor_long_item(w, "Mdpn", stop_midpoint(stop.midpoint));
        } else {
            write_gradient_color_stop(w, stop);
        }
    }
    write_list_header(w, "Trns", d.alpha_stops.size(), "gradient alpha stops");
    for (const GradientAlphaStop& stop : d.alpha_stops) {
        write_signature(w, four_char_key("Objc"));
        write_descriptor_object_header(w, "", "TrnS", 3);
        // Clamped before scaling, so an opacity of 1.5 is written as 100 percent.
        write_percent(w, "Opct", std::clamp(stop.opacity, 0.0f, 1.0f) * 100.0f);
        write_descriptor_long_item(w, "Lctn", stop_location(stop.location));
        write_descriptor_long_item(w, "Mdpn", stop_midpoint(stop.midpoint));
    }
}

// The unnamed form, used by gradient fills. Only the gradient definition goes out here; angle,
// scale, offset and the other placement values are items of the effect itself.
void write_layer_style_gradient_descriptor(Writer& w, const LayerStyleGradient& gradient) {
    write_gradient_body(w, gradient.definition, false);
}

// The form used by strokes and glows: it writes the key as well, and names the object unless the
// gradient is noise.
void write_stroke_gradient_descriptor_item(Writer& w, std::string_view key, const LayerStyleGradient& gradient) {
    write_object_key(w, key);
    write_gradient_body(w, gradient.definition, gradient.definition.form != GradientForm::noise);
}

// Writes the header and the common items of both shadow kinds. For a drop shadow the header
// already counts the layerConceals item that write_drop_shadow_descriptor adds afterwards, so with
// drop set this function leaves the object one item short on purpose.
template <typename Shadow>
void write_shadow(Writer& w, const char* class_id, const Shadow& s, float spread_or_choke, bool drop) {
    const bool linear = style_contour_is_linear(s.contour);
    // A linear contour is left out and lowers the count by one. A drop shadow with a curved
    // contour has 13 items, 11 fixed ones plus TrnS and layerConceals; with a linear contour it
    // has 12. An inner shadow has 12 or 11.
    const std::uint32_t count = (drop ? 13u : 12u) - (linear ? 1u : 0u);
    write_descriptor_object_header(w, "", class_id, count);
    write_descriptor_bool_item(w, "enab", s.enabled);
    write_mode(w, "Md  ", s.blend_mode);
    write_rgb_color_descriptor_item(w, "Clr ", s.color);
    // Widening to double before the multiplication avoids a second rounding in float. 0.75 comes
    // out as exactly 75.
    write_percent(w, "Opct", static_cast<double>(s.opacity) * 100.0);
    write_descriptor_bool_item(w, "uglg", s.use_global_light);
    write_angle(w, "lagl", s.angle_degrees);
    write_pixels(w, "Dstn", s.distance);
    write_pixels(w, "Ckmt", spread_or_choke);
    write_pixels(w, "blur", s.size);
    write_percent(w, "Nose", s.noise);
    write_descriptor_bool_item(w, "AntA", s.anti_aliased);
    if (!linear) {
        write_shape_contour_descriptor_item(w, "TrnS", s.contour, "Linear");
    }
}

void write_drop_shadow_descriptor(Writer& w, const LayerDropShadow& s) {
    write_shadow(w, "DrSh", s, s.spread, true);
    write_descriptor_bool_item(w, "layerConceals", s.layer_conceals);
}

void write_inner_shadow_descriptor(Writer& w, const LayerInnerShadow& s) {
    write_shadow(w, "IrSh", s, s.choke, false);
}

// Glows are written in three steps: this head, the items that belong to one kind, then
// write_glow_tail. base_count is the total over all three for a glow with a plain colour and a
// curved contour, so adding an item to any step means raising it in the callers.
template <typename Glow>
void write_glow_head(Writer& w, const char* class_id, const Glow& g, std::uint32_t base_count) {
    const bool linear = style_contour_is_linear(g.contour);
    // A gradient puts two items, Grad and its interpolation, in place of the single Clr, so the
    // count rises by one; a linear contour lowers it by one. An outer glow with both starts at 12
    // and ends at 12.
    const std::uint32_t count = base_count + (g.gradient ? 1u : 0u) - (linear ? 1u : 0u);
    write_descriptor_object_header(w, "", class_id, count);
    write_descriptor_bool_item(w, "enab", g.enabled);
    write_mode(w, "Md  ", g.blend_mode);
    if (g.gradient) {
        write_stroke_gradient_descriptor_item(w, "Grad", *g.gradient);
        write_interpolation(w, "gradientsInterpolationMethod", g.gradient->interpolation);
    } else {
        write_rgb_color_descriptor_item(w, "Clr ", g.color);
    }
    write_percent(w, "Opct", static_cast<double>(g.opacity) * 100.0);
    write_descriptor_enum_item(w, "GlwT", "BETE", g.technique == LayerGlowTechnique::precise ? "PrBL" : "SfBL");
}

// Must make the same linear test as write_glow_head, which has already counted or left out the
// TrnS item.
template <typename Glow>
void write_glow_tail(Writer& w, const Glow& g) {
    write_descriptor_bool_item(w, "AntA", g.anti_aliased);
    if (!style_contour_is_linear(g.contour)) {
        write_shape_contour_descriptor_item(w, "TrnS", g.contour, "Linear");
    }
    write_percent(w, "Inpr", g.range);
}

void write_outer_glow_descriptor(Writer& w, const LayerOuterGlow& g) {
    // The 12 are five items from the head, the four written here and three from the tail. The
    // inner glow adds its source item and so passes 13.
    write_glow_head(w, "OrGl", g, 12);
    write_pixels(w, "Ckmt", g.spread);
    write_pixels(w, "blur", g.size);
    write_percent(w, "Nose", g.noise);
    write_percent(w, "ShdN", g.jitter);
    write_glow_tail(w, g);
}

void write_inner_glow_descriptor(Writer& w, const LayerInnerGlow& g) {
    write_glow_head(w, "IrGl", g, 13);
    write_pixels(w, "Ckmt", g.choke);
    write_pixels(w, "blur", g.size);
    write_percent(w, "Nose", g.noise);
    write_descriptor_enum_item(w, "glwS", "IGSr", g.source == LayerInnerGlowSource::center ? "SrcC" : "SrcE");
    write_percent(w, "ShdN", g.jitter);
    write_glow_tail(w, g);
}

// Adds three items, which callers include in their counts. Writing present as true matters for
// disabled effects: without a true value there, effect_instance_enabled would drop the record on
// the next read instead of keeping it switched off.
void write_present(Writer& w, bool enabled) {
    write_descriptor_bool_item(w, "enab", enabled);
    write_descriptor_bool_item(w, "present", true);
    write_descriptor_bool_item(w, "showInDialog", true);
}

// The contour is written even when it is linear, so the count of 12 is fixed, unlike in the
// shadows and glows.
void write_satin_descriptor(Writer& w, const LayerSatin& s) {
    write_descriptor_object_header(w, "", "ChFX", 12);
    write_present(w, s.enabled);
    write_mode(w, "Md  ", s.blend_mode);
    write_plain_color_item(w, "Clr ", s.color);
    write_descriptor_bool_item(w, "AntA", s.anti_aliased);
    write_descriptor_bool_item(w, "Invr", s.invert);
    write_percent(w, "Opct", static_cast<double>(s.opacity) * 100.0);
    write_angle(w, "lagl", s.angle_degrees);
    write_pixels(w, "Dstn", s.distance);
    write_pixels(w, "blur", s.size);
    write_shape_contour_descriptor_item(w, "MpgS", s.contour, "$$$/Contours/Defaults/Linear=Linear");
}

const char* bevel_style_name(BevelEmbossStyleKind style) noexcept {
    switch (style) {
    case BevelEmbossStyleKind::outer_bevel:
        return "OtrB";
    case BevelEmbossStyleKind::emboss:
        return "Embs";
    case BevelEmbossStyleKind::pillow_emboss:
        return "PlEb";
    case BevelEmbossStyleKind::stroke_emboss:
        return "strokeEmboss";
    // Inner bevel shares the default branch, so a style value without a case of its own is written
    // as InrB too.
    default:
        return "InrB";
    }
}

void write_bevel_emboss_descriptor(Writer& w, const LayerBevelEmboss& b) {
    // 22 items are always written, the two use flags included. An enabled contour adds 3 and an
    // enabled texture 6, which gives 22, 25, 28 or 31.
    const std::uint32_t count = 22u + (b.contour.enabled ? 3u : 0u) + (b.texture.enabled ? 6u : 0u);
    write_descriptor_object_header(w, "", "ebbl", count);
    write_present(w, b.enabled);
    write_mode(w, "hglM", b.highlight_blend_mode);
    write_rgb_color_descriptor_item(w, "hglC", b.highlight_color);
    write_percent(w, "hglO", static_cast<double>(b.highlight_opacity) * 100.0);
    write_mode(w, "sdwM", b.shadow_blend_mode);
    write_rgb_color_descriptor_item(w, "sdwC", b.shadow_color);
    write_percent(w, "sdwO", static_cast<double>(b.shadow_opacity) * 100.0);
    write_descriptor_enum_item(w, "bvlT", "bvlT",
                               b.technique == BevelTechnique::chisel_hard   ? "PrBL"
                               : b.technique == BevelTechnique::chisel_soft ? "Slmt"
                                                                            : "SfBL");
    write_descriptor_enum_item(w, "bvlS", "BESl", bevel_style_name(b.style));
    write_descriptor_bool_item(w, "uglg", b.use_global_light);
    write_angle(w, "lagl", b.angle_degrees);
    write_angle(w, "Lald", b.altitude_degrees);
    // Reverses fraction_at_least: a depth of 2.5 is written as 250 percent.
    write_percent(w, "srgR", static_cast<double>(b.depth) * 100.0);
    write_pixels(w, "blur", b.size);
    write_descriptor_enum_item(w, "bvlD", "BESs", b.direction_up ? "In  " : "Out ");
    write_shape_contour_descriptor_item(w, "TrnS", b.gloss_contour, "Linear");
    write_descriptor_bool_item(w, "antialiasGloss", b.gloss_anti_aliased);
    write_pixels(w, "Sftn", b.soften);
    // The flag is always written, while its details follow only when it is true. The same test
    // appears in the count above, and the two have to agree.
    write_descriptor_bool_item(w, "useShape", b.contour.enabled);
    if (b.contour.enabled) {
        write_shape_contour_descriptor_item(w, "MpgS", b.contour.contour, "Linear");
        write_descriptor_bool_item(w, "AntA", b.contour.anti_aliased);
        write_percent(w, "Inpr", static_cast<double>(b.contour.range) * 100.0);
    }
    write_descriptor_bool_item(w, "useTexture", b.texture.enabled);
    if (b.texture.enabled) {
        write_descriptor_bool_item(w, "InvT", b.texture.invert);
        write_descriptor_bool_item(w, "Algn", b.texture.link_with_layer);
        write_percent(w, "Scl ", static_cast<double>(b.texture.scale) * 100.0);
        write_percent(w, "textureDepth", static_cast<double>(b.texture.depth) * 100.0);
        // Pattern and phase belong to the texture and are written inside its block. The phase is a
        // plain number pair, as in the pattern overlay.
        write_pattern_object(w, b.texture.pattern_name, b.texture.pattern_id);
        write_point_object(w, "phase", b.texture.phase_x, b.texture.phase_y, false);
    }
}

void write_color_overlay_descriptor(Writer& w, const LayerColorOverlay& c) {
    // Writes enab alone instead of calling write_present, hence only 4 items. A disabled overlay
    // still survives a read, because a missing present item does not drop it.
    write_descriptor_object_header(w, "", "SoFi", 4);
    write_descriptor_bool_item(w, "enab", c.enabled);
    write_mode(w, "Md  ", c.blend_mode);
    write_rgb_color_descriptor_item(w, "Clr ", c.color);
    write_percent(w, "Opct", static_cast<double>(c.opacity) * 100.0);
}

// The object mixes items from two levels: blend mode and opacity come from the fill, the placement
// items from its gradient. All 14 are always written.
void write_gradient_fill_descriptor(Writer& w, const LayerGradientFill& g) {
    const LayerStyleGradient& gradient = g.gradient;
    write_descriptor_object_header(w, "", "GrFl", 14);
    write_present(w, g.enabled);
    write_mode(w, "Md  ", g.blend_mode);
    write_percent(w, "Opct", static_cast<double>(g.opacity) * 100.0);
    // The gradient body writes no key of its own, so the key must come directly before it.
    write_object_key(w, "Grad");
    write_layer_style_gradient_descriptor(w, gradient);
    write_angle(w, "Angl", gradient.angle_degrees);
    write_descriptor_enum_item(w, "Type", "GrdT", descriptor_gradient_type_name(gradient.type));
    write_descriptor_bool_item(w, "Rvrs", gradient.reverse);
    write_descriptor_bool_item(w, "Dthr", gradient.dither);
    write_interpolation(w, "gs99", gradient.interpolation);
    write_descriptor_bool_item(w, "Algn", gradient.align_with_layer);
    write_percent(w, "Scl ", static_cast<double>(gradient.scale) * 100.0);
    write_point_object(w, "Ofst", gradient.offset_x_percent, gradient.offset_y_percent, true);
}

void write_pattern_descriptor(Writer& w, const LayerPatternOverlay& p) {
    write_descriptor_object_header(w, "", "patternFill", 10);
    write_present(w, p.enabled);
    write_mode(w, "Md  ", p.blend_mode);
    write_percent(w, "Opct", static_cast<double>(p.opacity) * 100.0);
    write_pattern_object(w, p.pattern_name, p.pattern_id);
    write_angle(w, "Angl", p.angle_degrees);
    write_percent(w, "Scl ", static_cast<double>(p.scale) * 100.0);
    write_descriptor_bool_item(w, "Algn", p.link_with_layer);
    write_point_object(w, "phase", p.phase_x, p.phase_y, false);
}

void write_stroke_descriptor(Writer& w, const LayerStroke& s) {
    // A plain stroke has 10 items. A gradient stroke adds the nine written in the block below,
    // from Grad to Ofst, which makes 19.
    write_descriptor_object_header(w, "", "FrFX", s.uses_gradient ? 19 : 10);
    write_present(w, s.enabled);
    write_descriptor_enum_item(w, "Styl", "FStl",
                               s.position == LayerStrokePosition::inside   ? "InsF"
                               : s.position == LayerStrokePosition::center ? "CtrF"
                                                                           : "OutF");
    write_descriptor_enum_item(w, "PntT", "FrFl", s.uses_gradient ? "GrFl" : "SClr");
    write_mode(w, "Md  ", s.blend_mode);
    write_percent(w, "Opct", static_cast<double>(s.opacity) * 100.0);
    write_pixels(w, "Sz  ", s.size);
    // The colour item is present in both forms. A gradient stroke writes black here, whatever
    // color holds, so that colour is not carried into the file.
    write_plain_color_item(w, "Clr ", s.uses_gradient ? RgbColor{0, 0, 0} : s.color);
    if (s.uses_gradient) {
        const LayerStyleGradient& gradient = s.gradient;
        write_stroke_gradient_descriptor_item(w, "Grad", gradient);
        write_interpolation(w, "gradientsInterpolationMethod", gradient.interpolation);
        write_angle(w, "Angl", gradient.angle_degrees);
        write_descriptor_enum_item(w, "Type", "GrdT", descriptor_gradient_type_name(gradient.type));
        write_descriptor_bool_item(w, "Rvrs", gradient.reverse);
        write_descriptor_bool_item(w, "Dthr", gradient.dither);
        write_percent(w, "Scl ", static_cast<double>(gradient.scale) * 100.0);
        write_descriptor_bool_item(w, "Algn", gradient.align_with_layer);
        write_point_object(w, "Ofst", gradient.offset_x_percent, gradient.offset_y_percent, true);
    }
    write_descriptor_bool_item(w, "overprint", s.overprint);
}

// Writes nothing for an empty kind, one object under the single key for one record, and a list
// under the multi key for more. In each non-empty case this is exactly one item of the parent, and
// photoshop_lfx2_layer_style_payload counts on that.
template <typename Record, typename Write>
void write_kind(Writer& w, const std::vector<Record>& records, std::string_view single, std::string_view multi,
                Write write) {
    if (records.empty()) {
        return;
    }
    if (records.size() == 1) {
        write_object_key(w, single);
        write(w, records.front());
        return;
    }
    write_list_header(w, multi, records.size(), "layer effect list");
    for (const Record& record : records) {
        // The record writers emit no key or type, only the object itself. That is what lets the
        // same function serve both a keyed item and a list entry.
        write_signature(w, four_char_key("Objc"));
        write(w, record);
    }
}

}  // namespace

LayerStyle layer_style_from_lefx_descriptor(const DescriptorObject& descriptor, const CmykColorConverter& converter) {
    // An error in one effect discards the whole style, even the effects already read, so callers
    // get everything or an empty style. Failure cannot be told apart from a descriptor without
    // effects.
    try {
        return read_style(descriptor, converter);
    } catch (const std::exception&) {
        return LayerStyle{};
    }
}

LayerStyle layer_style_from_lefx_descriptor(const DescriptorObject& descriptor,
                                            const CmykToRgbTransform* cmyk_transform) {
    // For callers that have only a transform: the other converter settings keep their defaults.
    // The pointer is used during this call only, so the transform has to outlive just the call.
    CmykColorConverter converter;
    converter.cmyk_transform = cmyk_transform;
    return layer_style_from_lefx_descriptor(descriptor, converter);
}

LayerStyle parse_lfx2_layer_style(std::span<const std::uint8_t> payload, const CmykColorConverter& converter) {
    try {
        BigEndianReader reader(payload);
        // The first version field is skipped unchecked, and only the descriptor version decides
        // whether the block is read. layer_effects_with_global_light is stricter and also requires
        // the first field to be 0.
        reader.skip(4);  // object effects version
        if (reader.read_u32() != 16) {
            return LayerStyle{};
        }
        // The descriptor is a local, and the style is built from it before it goes away. This try
        // block covers errors in reading the bytes; turning the descriptor into a style has its
        // own.
        const DescriptorObject descriptor = read_descriptor(reader);
        return layer_style_from_lefx_descriptor(descriptor, converter);
    } catch (const std::exception&) {
        return LayerStyle{};
    }
}

namespace {

// Sets the key to whole degrees as a unit float; true when that changed it.
bool set_light_angle(DescriptorObject& effect, std::string_view key, std::int32_t degrees) {
    // The test covers kind and number, so an angle that already has the wanted value leaves the
    // effect unchanged. This is what allows the caller to report that no new payload is needed.
    const auto found = effect.values.find(key);
    if (found != effect.values.end() && found->second.kind == DescriptorValue::Kind::unit_number &&
        found->second.number == degrees) {
        return false;
    }
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::unit_number;
    value.unit = "#Ang";
    value.number = degrees;
    if (found == effect.values.end()) {
        // A new key has to go into both entries and values. The flag beside the key is true for
        // keys that are not exactly four characters long.
        effect.entries.push_back({std::string(key), key.size() != 4});
        effect.values.emplace(std::string(key), std::move(value));
    } else {
        found->second = std::move(value);
    }
    return true;
}

// Effects that do not use the global light keep their own angles. A missing uglg item counts as
// not using it.
bool light_effect(DescriptorObject& effect, GlobalLight light, bool bevel) {
    if (!descriptor_bool(effect, "uglg", false)) {
        return false;
    }
    bool changed = set_light_angle(effect, "lagl", light.angle_degrees);
    if (bevel) {
        // The call stands to the left of the or so that it always runs. The other way round, a
        // changed angle would cut the evaluation short and leave the altitude at its old value.
        changed = set_light_angle(effect, "Lald", light.altitude_degrees) || changed;
    }
    return changed;
}

}  // namespace

// Returns a new payload only when an angle really changed. Unreadable input and input that already
// matches both give nullopt, so a result without a value means that there is nothing to replace.
std::optional<std::vector<std::uint8_t>> layer_effects_with_global_light(std::span<const std::uint8_t> payload,
                                                                         GlobalLight light) {
    DescriptorObject descriptor;
    std::size_t end = 0;
    try {
        BigEndianReader reader(payload);
        if (reader.read_u32() != 0 || reader.read_u32() != 16) {
            return std::nullopt;
        }
        descriptor = read_descriptor(reader);
        // Marks where the descriptor ends, so that whatever follows it can be copied unchanged at
        // the end.
        end = reader.position();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    bool changed = false;
    // Works on the parsed tree in place. Any key added goes into the map of the effect object, not
    // into the map being walked here, so the iteration stays valid.
    for (auto& [key, value] : descriptor.values) {
        // Bevels are kept apart from shadows because they alone also take the altitude. Kinds
        // outside these two groups are left as they are.
        const bool bevel = key == "ebbl" || key == "bevelEmboss" || key == "bevelEmbossMulti";
        const bool shadow = key == "DrSh" || key == "dropShadow" || key == "IrSh" || key == "innerShadow" ||
                            key == "dropShadowMulti" || key == "innerShadowMulti";
        if (!bevel && !shadow) {
            continue;
        }
        const bool multi = key.ends_with("Multi");
        if (!multi && value.kind == DescriptorValue::Kind::object && value.object != nullptr) {
            // light_effect comes before the or here too, so a change in an earlier effect does not
            // stop later ones from being updated.
            changed = light_effect(*value.object, light, bevel) || changed;
        } else if (multi && value.kind == DescriptorValue::Kind::list) {
            for (DescriptorValue& item : value.items) {
                if (item.kind == DescriptorValue::Kind::object && item.object != nullptr) {
                    changed = light_effect(*item.object, light, bevel) || changed;
                }
            }
        }
    }
    if (!changed) {
        return std::nullopt;
    }
    BigEndianWriter writer;
    // The first 8 bytes are the two version fields, copied as they were. The slice cannot run past
    // the payload, since both fields were read successfully above.
    writer.write_bytes(payload.first(8));
    write_descriptor(writer, descriptor);
    writer.write_bytes(payload.subspan(end));
    return std::move(writer.bytes());
}

namespace {

// Upper limit for each list in the VLFX form, effects as well as gradient stops. A damaged count
// is refused before any entry is read.
constexpr std::uint16_t kMaxVelmorStyleEntries = 512;

// The exception does not reach callers: parse_velmor_layer_style catches it and returns nullopt.
// The text in what only completes the message.
std::uint16_t read_count(BigEndianReader& reader, const char* what) {
    const std::uint16_t count = reader.read_u16();
    if (count > kMaxVelmorStyleEntries) {
        throw std::runtime_error(std::string("Velmor layer style has too many entries: ") + what);
    }
    return count;
}

// Takes the 32 bits as a float without converting the number: 0x3F800000 gives 1.0. The bit_cast
// needs both types to have the same size.
float read_f32(BigEndianReader& reader) { return std::bit_cast<float>(reader.read_u32()); }

RgbColor read_rgb(BigEndianReader& reader) {
    RgbColor color;
    // Three separate statements fix the byte order as red, green, blue. As arguments of one
    // function call, the reads could run in any order.
    color.r = reader.read_u8();
    color.g = reader.read_u8();
    color.b = reader.read_u8();
    return color;
}

BlendMode read_blend(BigEndianReader& reader) { return blend_mode_from_key(read_signature(reader)); }

// Fields must be read in exactly this order, since the form has no keys or lengths to find the way
// back. Items it does not carry, such as midpoints, names and offsets, keep their default values.
LayerStyleGradient read_layer_style_gradient(BigEndianReader& reader) {
    LayerStyleGradient gradient;
    switch (reader.read_u8()) {
    case 1: gradient.type = LayerStyleGradientType::radial; break;
    case 2: gradient.type = LayerStyleGradientType::angle; break;
    case 3: gradient.type = LayerStyleGradientType::reflected; break;
    case 4: gradient.type = LayerStyleGradientType::diamond; break;
    // Type 0 and unknown type bytes both give a linear gradient, so a newer type does not make the
    // payload unreadable.
    default: gradient.type = LayerStyleGradientType::linear; break;
    }
    gradient.angle_degrees = read_f32(reader);
    gradient.scale = read_f32(reader);
    gradient.reverse = reader.read_u8() != 0;
    const std::uint16_t colors = read_count(reader, "layer style gradient color stops");
    for (std::uint16_t i = 0; i < colors; ++i) {
        GradientColorStop stop;
        stop.location = read_f32(reader);
        stop.color = read_rgb(reader);
        gradient.definition.color_stops.push_back(stop);
    }
    const std::uint16_t alphas = read_count(reader, "layer style gradient alpha stops");
    for (std::uint16_t i = 0; i < alphas; ++i) {
        GradientAlphaStop stop;
        stop.location = read_f32(reader);
        stop.opacity = read_f32(reader);
        gradient.definition.alpha_stops.push_back(stop);
    }
    return gradient;
}

}  // namespace

// Unlike the descriptor parsers, this one separates failure from emptiness: nullopt for a foreign
// or damaged payload, a style without effects for a valid empty one. The lists come in a fixed
// order, each with its count in front.
std::optional<LayerStyle> parse_velmor_layer_style(std::span<const std::uint8_t> payload) {
    try {
        BigEndianReader reader(payload);
        // The or stops at the first mismatch, so the version is read only once the signature has
        // matched.
        if (key_string(read_signature(reader)) != "VLFX" || reader.read_u16() != 1) {
            return std::nullopt;
        }
        LayerStyle style;
        style.effects_visible = reader.read_u8() != 0;
        // The count is read once, when the loop starts, and then runs down. A count of 0 skips the
        // body and leaves the reader at the next list.
        for (std::uint16_t n = read_count(reader, "drop shadows"); n > 0; --n) {
            LayerDropShadow shadow;
            shadow.enabled = reader.read_u8() != 0;
            shadow.blend_mode = read_blend(reader);
            shadow.color = read_rgb(reader);
            shadow.opacity = read_f32(reader);
            shadow.angle_degrees = read_f32(reader);
            shadow.distance = read_f32(reader);
            shadow.spread = read_f32(reader);
            shadow.size = read_f32(reader);
            style.drop_shadows.push_back(shadow);
        }
        for (std::uint16_t n = read_count(reader, "outer glows"); n > 0; --n) {
            LayerOuterGlow glow;
            glow.enabled = reader.read_u8() != 0;
            glow.blend_mode = read_blend(reader);
            glow.color = read_rgb(reader);
            glow.opacity = read_f32(reader);
            glow.spread = read_f32(reader);
            glow.size = read_f32(reader);
            style.outer_glows.push_back(glow);
        }
        for (std::uint16_t n = read_count(reader, "gradient fills"); n > 0; --n) {
            LayerGradientFill fill;
            fill.enabled = reader.read_u8() != 0;
            fill.blend_mode = read_blend(reader);
            fill.opacity = read_f32(reader);
            fill.gradient = read_layer_style_gradient(reader);
            style.gradient_fills.push_back(fill);
        }
        for (std::uint16_t n = read_count(reader, "strokes"); n > 0; --n) {
            LayerStroke stroke;
            stroke.enabled = reader.read_u8() != 0;
            stroke.blend_mode = read_blend(reader);
            stroke.color = read_rgb(reader);
            stroke.opacity = read_f32(reader);
            stroke.size = read_f32(reader);
            const std::uint8_t position = reader.read_u8();
            stroke.position = position == 1   ? LayerStrokePosition::inside
                              : position == 2 ? LayerStrokePosition::center
                                              : LayerStrokePosition::outside;
            stroke.uses_gradient = reader.read_u8() != 0;
            // The gradient is stored for every stroke, even one that does not use it. It has to be
            // read regardless of uses_gradient, or the next stroke would start at the wrong byte.
            stroke.gradient = read_layer_style_gradient(reader);
            style.strokes.push_back(stroke);
        }
        for (std::uint16_t n = read_count(reader, "bevels"); n > 0; --n) {
            LayerBevelEmboss bevel;
            bevel.enabled = reader.read_u8() != 0;
            bevel.highlight_blend_mode = read_blend(reader);
            bevel.highlight_color = read_rgb(reader);
            bevel.highlight_opacity = read_f32(reader);
            bevel.shadow_blend_mode = read_blend(reader);
            bevel.shadow_color = read_rgb(reader);
            bevel.shadow_opacity = read_f32(reader);
            bevel.angle_degrees = read_f32(reader);
            bevel.altitude_degrees = read_f32(reader);
            bevel.depth = read_f32(reader);
            bevel.size = read_f32(reader);
            bevel.direction_up = reader.read_u8() != 0;
            style.bevels.push_back(bevel);
        }
        // The colour overlay list is optional: a payload that ends after the bevels is complete
        // and has no overlays. If bytes remain, they must start with a valid count.
        if (reader.remaining() > 0) {
            for (std::uint16_t n = read_count(reader, "color overlays"); n > 0; --n) {
                LayerColorOverlay overlay;
                overlay.enabled = reader.read_u8() != 0;
                overlay.blend_mode = read_blend(reader);
                overlay.color = read_rgb(reader);
                overlay.opacity = read_f32(reader);
                style.color_overlays.push_back(overlay);
            }
        }
        return style;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads a 16-bit colour space number and four components. All four are always consumed, even where
// fewer are used, because further fields follow in the same record.
RgbColor read_legacy_effect_color(BigEndianReader& reader, const CmykColorConverter& converter) {
    const std::uint16_t space = reader.read_u16();
    std::array<std::uint16_t, 4> c{};
    for (std::uint16_t& component : c) {
        component = reader.read_u16();
    }
    switch (space) {
    case 8: {
        // Grey runs from 0 to 10000. 5000 gives 127.5 and rounds to 128; the clamp catches larger
        // stored values before the cast to a byte could wrap them.
        const auto level = static_cast<std::uint8_t>(std::clamp(std::lround(c[0] * 255.0 / 10000.0), 0L, 255L));
        return {level, level, level};
    }
    case 2:
        // The CMYK components are stored inverted: 0 is full ink and 65535 none, so each is turned
        // round before the conversion.
        return converter.rgb_from_ink(1.0 - c[0] / 65535.0, 1.0 - c[1] / 65535.0, 1.0 - c[2] / 65535.0,
                                      1.0 - c[3] / 65535.0);
    case 1:
        // Hue is scaled to 360 degrees, saturation and brightness to 100 percent: a stored 65535
        // stands for the top of each range.
        return rgb_from_hsb(c[0] * 360.0 / 65535.0, c[1] * 100.0 / 65535.0, c[2] * 100.0 / 65535.0);
    default:
        // Other spaces are taken as 16-bit RGB. Dividing by 257 maps the range exactly, as 65535 /
        // 257 is 255, and 32896 gives 128.
        return {static_cast<std::uint8_t>(c[0] / 257), static_cast<std::uint8_t>(c[1] / 257),
                static_cast<std::uint8_t>(c[2] / 257)};
    }
}

LayerStyle parse_lrfx_layer_style(std::span<const std::uint8_t> payload, const CmykColorConverter& converter) {
    const auto fixed = [](BigEndianReader& reader) {
        // Fixed point with 16 fractional bits. The cast to a signed type comes first so that
        // negatives survive: 0x00050000 gives 5.0 and 0xFFFF8000 gives -0.5.
        return static_cast<float>(static_cast<std::int32_t>(reader.read_u32())) / 65536.0f;
    };
    LayerStyle style;
    try {
        BigEndianReader reader(payload);
        reader.skip(2);  // version
        const std::uint16_t count = reader.read_u16();
        // Each record starts with 12 bytes: signature, key and length. A count larger than the
        // data therefore ends the loop quietly and keeps what was found so far.
        for (std::uint16_t i = 0; i < count && reader.remaining() >= 12; ++i) {
            const FourCharKey signature = read_signature(reader);
            if (key_string(signature) != "8BIM" && key_string(signature) != "8B64") {
                break;
            }
            const std::string key = key_string(read_signature(reader));
            const std::uint32_t length = reader.read_u32();
            // A length that runs past the end stops the reading without an error. Shadows read
            // before it stay in the style, whereas an exception discards them.
            if (length > reader.remaining()) {
                break;
            }
            // The record gets its own reader, and the outer one has already moved past it. Skipped
            // records and trailing bytes in a drop shadow thus cannot shift the start of the next
            // record.
            BigEndianReader data(reader.read_span(length));
            if (key != "dsdw") {
                continue;
            }
            LayerDropShadow shadow;
            data.skip(4);  // version
            // The values are clamped to fixed ranges, here 0 to 250, so extreme stored numbers do
            // not reach the record.
            shadow.size = std::clamp(fixed(data), 0.0f, 250.0f);
            data.skip(4);  // intensity
            shadow.angle_degrees = std::clamp(fixed(data), -180.0f, 180.0f);
            shadow.distance = std::clamp(fixed(data), 0.0f, 30000.0f);
            shadow.color = read_legacy_effect_color(data, converter);
            data.skip(4);  // blend signature
            shadow.blend_mode = blend_mode_from_key(read_signature(data));
            const bool enabled = data.read_u8() != 0;
            shadow.use_global_light = data.read_u8() != 0;
            // One byte covers the whole range: 255 gives 1.0 and 128 about 0.502.
            shadow.opacity = static_cast<float>(data.read_u8()) / 255.0f;
            shadow.enabled = enabled;
            // Disabled shadows are dropped here, unlike in the descriptor path, which keeps them
            // as switched-off records.
            if (enabled) {
                style.drop_shadows.push_back(shadow);
            }
        }
    } catch (const std::exception&) {
        return LayerStyle{};
    }
    return style;
}

// Cuts each effect list down to kMaxEffectInstancesPerKind and keeps the entries at the front. The
// return value tells whether anything was lost, so a caller can report it; a list exactly at the
// limit is not touched.
bool limit_effect_instances(LayerStyle& style) {
    bool dropped = false;
    // A generic lambda, because the ten lists have different element types. A new effect kind
    // needs its own call below to be limited.
    const auto limit = [&dropped](auto& list) {
        if (list.size() > kMaxEffectInstancesPerKind) {
            list.resize(kMaxEffectInstancesPerKind);
            dropped = true;
        }
    };
    limit(style.drop_shadows);
    limit(style.inner_shadows);
    limit(style.outer_glows);
    limit(style.inner_glows);
    limit(style.color_overlays);
    limit(style.gradient_fills);
    limit(style.pattern_overlays);
    limit(style.strokes);
    limit(style.bevels);
    limit(style.satins);
    return dropped;
}

// Fills gaps by whole kinds, without mixing two lists: if style has one drop shadow and other has
// three, the one stays alone. Lists that are taken are moved out of other, which is why it is not
// const and should not be relied on afterwards.
void merge_missing_layer_style_effects(LayerStyle& style, LayerStyle& other) {
    // Visibility only ever goes from on to off here. Effects hidden in either style are hidden in
    // the result, even if no list is taken over.
    if (!other.effects_visible) {
        style.effects_visible = false;
    }
    const auto take = [](auto& mine, auto& theirs) {
        if (mine.empty()) {
            mine = std::move(theirs);
        }
    };
    take(style.drop_shadows, other.drop_shadows);
    take(style.inner_shadows, other.inner_shadows);
    take(style.outer_glows, other.outer_glows);
    take(style.inner_glows, other.inner_glows);
    take(style.color_overlays, other.color_overlays);
    take(style.gradient_fills, other.gradient_fills);
    take(style.pattern_overlays, other.pattern_overlays);
    take(style.strokes, other.strokes);
    take(style.bevels, other.bevels);
    take(style.satins, other.satins);
}

std::vector<std::uint8_t> photoshop_lfx2_layer_style_payload(const LayerStyle& style) {
    Writer w;
    w.write_u32(0);
    w.write_u32(16);
    // Counts the kinds that have records, not the records: two drop shadows and one stroke give 2.
    // Each comparison adds 0 or 1.
    const std::size_t lists = !style.drop_shadows.empty() + !style.inner_shadows.empty() +
                              !style.outer_glows.empty() + !style.inner_glows.empty() + !style.satins.empty() +
                              !style.bevels.empty() + !style.color_overlays.empty() +
                              !style.gradient_fills.empty() + !style.pattern_overlays.empty() +
                              !style.strokes.empty();
    // The 2 stands for the scale and the master switch, written next. A new effect kind has to
    // enter both the sum above and the write_kind calls below, or the announced count no longer
    // matches the items.
    write_descriptor_object_header(w, "", "null", static_cast<std::uint32_t>(2 + lists));
    write_percent(w, "Scl ", 100.0);
    write_descriptor_bool_item(w, "masterFXSwitch", style.effects_visible);
    // The keys used from here on are among those read_style looks up, so each kind is found again
    // on reading. The order of these calls sets the item order in the file.
    write_kind(w, style.drop_shadows, "DrSh", "dropShadowMulti", write_drop_shadow_descriptor);
    write_kind(w, style.inner_shadows, "IrSh", "innerShadowMulti", write_inner_shadow_descriptor);
    write_kind(w, style.outer_glows, "OrGl", "outerGlowMulti", write_outer_glow_descriptor);
    write_kind(w, style.inner_glows, "IrGl", "innerGlowMulti", write_inner_glow_descriptor);
    write_kind(w, style.satins, "ChFX", "chromeFXMulti", write_satin_descriptor);
    write_kind(w, style.bevels, "ebbl", "bevelEmbossMulti", write_bevel_emboss_descriptor);
    write_kind(w, style.color_overlays, "SoFi", "solidFillMulti", write_color_overlay_descriptor);
    write_kind(w, style.gradient_fills, "GrFl", "gradientFillMulti", write_gradient_fill_descriptor);
    write_kind(w, style.pattern_overlays, "patternFill", "patternFillMulti", write_pattern_descriptor);
    write_kind(w, style.strokes, "FrFX", "frameFXMulti", write_stroke_descriptor);
    return w.bytes();
}

}  // namespace velmor::psd
