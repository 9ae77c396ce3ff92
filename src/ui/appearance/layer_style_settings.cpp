/*
 * Describes the editable members of a layer's style as a table of keyed entries, so that two
 * settings can be compared and an edit made on one can be replayed on another. An entry pairs an
 * equality test with a capture, which reads a source value and returns an edit holding what it
 * needs to change a target later. Locators find the part an entry works on and may give null when
 * a settings value lacks it. A layer is first read into a plain settings value; the table is then
 * built from blending, channel, blend-if and effect entries. Equality walks these tables, and
 * applying replays recorded edits on a base value.
 */
#include "ui/appearance/layer_style_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "core/model/layer.h"
#include "ui/appearance/layer_effect_lists.h"

namespace velmor::ui {

namespace {

using Settings = LayerStyleSettings;
using Table = LayerStyleProperties;
using Edit = AppearanceEdit<Settings>;
using Capture = std::function<Edit(const Settings&)>;
template <typename S>
using Locator = AppearanceLocator<Settings, S>;

// Halves round away from zero: 0.125 gives 12.5 and so 13. The finite test comes after the
// multiplication, so it also catches a product that overflowed; lround has no usable result for
// such values, and they read as 0. Nothing is clamped here: 1.5 gives 150.
int whole_percent(float fraction) {
    // Single precision on purpose: 0.015 gives 1.5f and so 2, as the dialog shows.
    const float percent = fraction * 100.0f;
    return std::isfinite(percent) ? static_cast<int>(std::lround(percent)) : 0;
}

// The entries of one effect instance are made through this.
template <typename R>
struct EffectFields {
    // A reference to the table being filled, so this struct must not outlive it. Closures stored
    // in the table copy the slot or the locator out of the struct instead of keeping the struct
    // itself.
    Table& table;
    std::string prefix;  // "drop_shadows.0"
    EffectSlot<R> slot;
    // Finds this instance in whichever settings value it is given, the source, the target or
    // either side of a comparison, so one entry serves them all.
    Locator<R> instance;

    // The key is the prefix, a dot and the field: "drop_shadows.0" with "size" gives
    // "drop_shadows.0.size". Edits are matched to members by these keys, so a field name here must
    // stay unique within its effect.
    template <typename M>
    void add(const char* field, M R::*member) const {
        add_member_property(table, prefix + "." + field, instance, member);
    }
};

// The enabled edit carries the whole record (a default one when the source
// lacks it): on a target that has the instance only its flag is written; on
// one that lacks it an enabled record is stored, growing the list.
template <typename R>
Capture enabled_capture(EffectSlot<R> slot, std::string key) {
    // The key is moved into the closure and copied into an edit on each capture, so one entry can
    // capture from several sources.
    return [slot, key = std::move(key)](const Settings& source) {
        // The record is held by shared pointer, so copies of the edit share it. It is dereferenced
        // below without a check, which relies on the list's copy giving a default record for a
        // source that has no such instance.
        std::shared_ptr<const R> held = slot.list.copy(source, slot.index);
        Edit edit;
        edit.key = key;
        edit.apply = [slot, held](Settings& target) {
            // With a held record that is on and slot index 1, a target with two instances has the
            // flag of its second one set and keeps that instance's other values. A target with one
            // instance fails the test (1 < 1) and goes on to store the record. If the held record
            // is off, such a target is left as it is, since a missing effect already counts as
            // off.
            if (slot.index < slot.list.size(target)) {
                slot.list.set_enabled(target, slot.index, EffectList<R>::enabled(*held));
            } else if (EffectList<R>::enabled(*held)) {
                slot.list.store(target, slot.index, *held);
            }
        };
        return edit;
    };
}

// A bevel's contour or texture switch. On a target without the bevel an
// enabled option creates the bevel from the captured one, itself still off,
// with only this option on.
template <typename Option, typename Other>
Capture add_bevel_option_enabled(const EffectFields<LayerBevelEmboss>& fields, std::string key,
                                 Option LayerBevelEmboss::*option, Other LayerBevelEmboss::*other) {
    // The two member pointers say which option this entry switches and which one is its sibling,
    // so the same code serves both switches. Everything is captured by value because the closure
    // outlives the fields it was made from.
    return [slot = fields.slot, key = std::move(key), option, other](const Settings& source) {
        std::shared_ptr<const LayerBevelEmboss> held = slot.list.copy(source, slot.index);
        Edit edit;
        edit.key = key;
        edit.apply = [slot, held, option, other](Settings& target) {
            std::vector<LayerBevelEmboss>& bevels = target.style.*slot.list.member;
            // An existing bevel has just this option's flag written; its own switch, the sibling
            // option and the option's other values stay the target's.
            if (slot.index < bevels.size()) {
                (bevels[slot.index].*option).enabled = ((*held).*option).enabled;
            } else if (((*held).*option).enabled) {
                // The captured record is const and shared by further replays, so the flags are
                // changed on a copy.
                LayerBevelEmboss bevel = *held;
                // Turning on a texture must not make a bevel appear that the target did not show.
                // Suppose the source bevel is on with both options on: replaying just the texture
                // switch on an empty target stores a bevel that is off, contour off, texture on,
                // with the source's sizes and colours. The bevel's own "enabled" edit is what
                // turns it on.
                bevel.enabled = false;
                (bevel.*other).enabled = false;
                (bevel.*option).enabled = true;
                slot.list.store(target, slot.index, bevel);
            }
        };
        return edit;
    };
}

// These overloads are picked by record type and list the fields of one effect instance. The
// "enabled" entry is missing from them because add_effect_blocks adds it first, with a capture of
// its own. A field left out here is neither compared nor carried by an edit, and a field added
// here changes the entry count that the header documents and layer_style_properties reserves.
void add_effect_fields(const EffectFields<LayerDropShadow>& f) {
    using R = LayerDropShadow;
    f.add("blend_mode", &R::blend_mode);
    f.add("color", &R::color);
    f.add("opacity", &R::opacity);
    f.add("angle_degrees", &R::angle_degrees);
    f.add("distance", &R::distance);
    f.add("spread", &R::spread);
    f.add("size", &R::size);
    f.add("layer_conceals", &R::layer_conceals);
    f.add("use_global_light", &R::use_global_light);
    f.add("continuous", &R::continuous);
    f.add("fade", &R::fade);
    f.add("contour", &R::contour);
    f.add("anti_aliased", &R::anti_aliased);
    f.add("noise", &R::noise);
}

void add_effect_fields(const EffectFields<LayerInnerShadow>& f) {
    using R = LayerInnerShadow;
    f.add("blend_mode", &R::blend_mode);
    f.add("color", &R::color);
    f.add("opacity", &R::opacity);
    f.add("angle_degrees", &R::angle_degrees);
    f.add("distance", &R::distance);
    f.add("choke", &R::choke);
    f.add("size", &R::size);
    f.add("use_global_light", &R::use_global_light);
    f.add("contour", &R::contour);
    f.add("anti_aliased", &R::anti_aliased);
    f.add("noise", &R::noise);
}

void add_effect_fields(const EffectFields<LayerOuterGlow>& f) {
    using R = LayerOuterGlow;
    f.add("blend_mode", &R::blend_mode);
    f.add("color", &R::color);
    f.add("opacity", &R::opacity);
    f.add("spread", &R::spread);
    f.add("size", &R::size);
    f.add("technique", &R::technique);
    f.add("range", &R::range);
    f.add("contour", &R::contour);
    f.add("anti_aliased", &R::anti_aliased);
    f.add("jitter", &R::jitter);
    f.add("noise", &R::noise);
    f.add("gradient", &R::gradient);  // the optional gradient as one value
}

void add_effect_fields(const EffectFields<LayerInnerGlow>& f) {
    using R = LayerInnerGlow;
    f.add("blend_mode", &R::blend_mode);
    f.add("color", &R::color);
    f.add("opacity", &R::opacity);
    f.add("choke", &R::choke);
    f.add("size", &R::size);
    f.add("technique", &R::technique);
    f.add("range", &R::range);
    f.add("source", &R::source);
    f.add("contour", &R::contour);
    f.add("anti_aliased", &R::anti_aliased);
    f.add("jitter", &R::jitter);
    f.add("noise", &R::noise);
    f.add("gradient", &R::gradient);
}

void add_effect_fields(const EffectFields<LayerColorOverlay>& f) {
    using R = LayerColorOverlay;
    f.add("blend_mode", &R::blend_mode);
    f.add("color", &R::color);
    f.add("opacity", &R::opacity);
}

void add_effect_fields(const EffectFields<LayerGradientFill>& f) {
    using R = LayerGradientFill;
    f.add("blend_mode", &R::blend_mode);
    f.add("opacity", &R::opacity);
    // The gradient gets its own locator and key prefix here, so edits can reach its parts
    // separately; the glows above compare and copy theirs as one optional value.
    add_gradient(f.table, f.prefix + ".gradient", appearance_member_locator(f.instance, &R::gradient));
}

void add_effect_fields(const EffectFields<LayerPatternOverlay>& f) {
    using R = LayerPatternOverlay;
    f.add("blend_mode", &R::blend_mode);
    f.add("opacity", &R::opacity);
    f.add("angle_degrees", &R::angle_degrees);
    f.add("scale", &R::scale);
    f.add("pattern_name", &R::pattern_name);
    f.add("pattern_id", &R::pattern_id);
    f.add("link_with_layer", &R::link_with_layer);
    f.add("phase_x", &R::phase_x);
    f.add("phase_y", &R::phase_y);
}

void add_effect_fields(const EffectFields<LayerStroke>& f) {
    using R = LayerStroke;
    f.add("blend_mode", &R::blend_mode);
    f.add("color", &R::color);
    f.add("opacity", &R::opacity);
    f.add("size", &R::size);
    f.add("position", &R::position);
    f.add("uses_gradient", &R::uses_gradient);
    f.add("overprint", &R::overprint);
    // The gradient is there only while the stroke paints with it.
    const Locator<LayerStroke> instance = f.instance;
    // The locator is kept in the table after this call returns, so it holds a copy of the instance
    // locator and no reference to the fields.
    const Locator<LayerStyleGradient> gradient = [instance](const Settings& s) -> const LayerStyleGradient* {
        const LayerStroke* stroke = instance(s);
        // Null for a missing stroke as well as for one painting with a colour, which makes the
        // gradient entries see no gradient in either case. The gradient stored in a colour stroke
        // therefore escapes the table, and layer_style_settings_equal has to compare it directly.
        return stroke != nullptr && stroke->uses_gradient ? &stroke->gradient : nullptr;
    };
    add_gradient(f.table, f.prefix + ".gradient", gradient);
}

void add_effect_fields(const EffectFields<LayerBevelEmboss>& f) {
    using R = LayerBevelEmboss;
    f.add("angle_degrees", &R::angle_degrees);
    f.add("size", &R::size);
    f.add("use_global_light", &R::use_global_light);
    f.add("technique", &R::technique);
    f.add("highlight_blend_mode", &R::highlight_blend_mode);
    f.add("highlight_color", &R::highlight_color);
    f.add("highlight_opacity", &R::highlight_opacity);
    f.add("shadow_blend_mode", &R::shadow_blend_mode);
    f.add("shadow_color", &R::shadow_color);
    f.add("shadow_opacity", &R::shadow_opacity);
    f.add("altitude_degrees", &R::altitude_degrees);
    f.add("depth", &R::depth);
    f.add("direction_up", &R::direction_up);
    f.add("style", &R::style);
    f.add("soften", &R::soften);
    f.add("gloss_contour", &R::gloss_contour);
    f.add("gloss_anti_aliased", &R::gloss_anti_aliased);

    // The contour is a record inside the bevel, so its locator is built on the bevel's and its
    // entries use the longer prefix, as in "bevels.0.contour.range".
    const Locator<LayerBevelContour> contour = appearance_member_locator(f.instance, &R::contour);
    const std::string c = f.prefix + ".contour.";
    AppearanceProperty<Settings> contour_on =
        appearance_member_property(c + "enabled", contour, &LayerBevelContour::enabled);
    // The plain member entry supplies the key and the equality test, and just its capture is
    // replaced. This has to happen before the entry is moved into the table. The first member
    // pointer is the option being switched, the second the sibling to turn off in a newly made
    // bevel.
    contour_on.capture = add_bevel_option_enabled(f, contour_on.key, &R::contour, &R::texture);
    f.table.push_back(std::move(contour_on));
    add_member_property(f.table, c + "contour", contour, &LayerBevelContour::contour);
    add_member_property(f.table, c + "anti_aliased", contour, &LayerBevelContour::anti_aliased);
    add_member_property(f.table, c + "range", contour, &LayerBevelContour::range);

    const Locator<LayerBevelTexture> texture = appearance_member_locator(f.instance, &R::texture);
    const std::string t = f.prefix + ".texture.";
    AppearanceProperty<Settings> texture_on =
        appearance_member_property(t + "enabled", texture, &LayerBevelTexture::enabled);
    // The same arrangement with the two options exchanged: here the texture is switched and the
    // contour is the sibling.
    texture_on.capture = add_bevel_option_enabled(f, texture_on.key, &R::texture, &R::contour);
    f.table.push_back(std::move(texture_on));
    add_member_property(f.table, t + "pattern_name", texture, &LayerBevelTexture::pattern_name);
    add_member_property(f.table, t + "pattern_id", texture, &LayerBevelTexture::pattern_id);
    add_member_property(f.table, t + "scale", texture, &LayerBevelTexture::scale);
    add_member_property(f.table, t + "depth", texture, &LayerBevelTexture::depth);
    add_member_property(f.table, t + "invert", texture, &LayerBevelTexture::invert);
    add_member_property(f.table, t + "link_with_layer", texture, &LayerBevelTexture::link_with_layer);
    add_member_property(f.table, t + "phase_x", texture, &LayerBevelTexture::phase_x);
    add_member_property(f.table, t + "phase_y", texture, &LayerBevelTexture::phase_y);
}

void add_effect_fields(const EffectFields<LayerSatin>& f) {
    using R = LayerSatin;
    f.add("blend_mode", &R::blend_mode);
    f.add("color", &R::color);
    f.add("opacity", &R::opacity);
    f.add("angle_degrees", &R::angle_degrees);
    f.add("distance", &R::distance);
    f.add("size", &R::size);
    f.add("invert", &R::invert);
    f.add("contour", &R::contour);
    f.add("anti_aliased", &R::anti_aliased);
}

// Blocks for every instance of the list in `settings`, and for index 0 always.
template <typename R>
void add_effect_blocks(Table& table, const Settings& settings, const char* name, std::vector<R> LayerStyle::*member) {
    const EffectList<R> list{member};
    // At least one block is made so that an effect absent from these settings still has keys
    // through which it can be compared or switched on. Three strokes give "strokes.0" to
    // "strokes.2"; no strokes give "strokes.0" alone.
    const std::size_t count = std::max<std::size_t>(list.size(settings), 1);
    for (std::size_t index = 0; index < count; ++index) {
        // The locator is copied into many entries of the block, so the slot sits behind a shared
        // pointer and those copies share one. It also lets the locator outlive this loop.
        const auto slot = std::make_shared<const EffectSlot<R>>(EffectSlot<R>{list, index});
        const Locator<R> instance = [slot](const Settings& s) { return slot->list.at(s, slot->index); };
        const EffectFields<R> fields{table, std::string(name) + "." + std::to_string(index), *slot, instance};
        AppearanceProperty<Settings> enabled =
            appearance_member_property(fields.prefix + ".enabled", instance, &R::enabled);
        // The capture takes its copy of the key before the entry is moved away on the next line.
        enabled.capture = enabled_capture(*slot, enabled.key);
        table.push_back(std::move(enabled));
        add_effect_fields(fields);
    }
}

// An opacity edit also marks the opacity as edited, even when unchanged.
template <int Settings::*Value, bool Settings::*Mark>
void add_opacity(Table& table, const std::string& key) {
    // The equality test stays the plain one on the percentage, so two values differing just in the
    // mark count as equal. The capture is replaced because its edit writes two members: replaying
    // 100 on a target already at 100 leaves the number alone but sets the mark.
    AppearanceProperty<Settings> property = appearance_member_property(key, appearance_whole_record<Settings>(), Value);
    property.capture = [key](const Settings& source) {
        const int value = source.*Value;
        return Edit{key, [value](Settings& target) {
                        target.*Value = value;
                        target.*Mark = true;
                    }};
    };
    table.push_back(std::move(property));
}

void add_blending(Table& table) {
    const Locator<Settings> whole = appearance_whole_record<Settings>();
    // Members of the layer style are reached through this second locator and carry the "style."
    // prefix; the others are members of the settings themselves.
    const Locator<LayerStyle> style = appearance_member_locator(whole, &Settings::style);
    add_opacity<&Settings::opacity, &Settings::opacity_edited>(table, "opacity");
    add_opacity<&Settings::fill_opacity, &Settings::fill_opacity_edited>(table, "fill_opacity");
    add_member_property(table, "blend_mode", whole, &Settings::blend_mode);
    add_member_property(table, "replace_unsupported_blend_if", whole, &Settings::replace_unsupported_blend_if);
    add_member_property(table, "style.effects_visible", style, &LayerStyle::effects_visible);
    add_member_property(table, "style.layer_mask_hides_effects", style, &LayerStyle::layer_mask_hides_effects);
    add_member_property(table, "style.vector_mask_hides_effects", style, &LayerStyle::vector_mask_hides_effects);
    add_member_property(table, "knockout", whole, &Settings::knockout);
    add_member_property(table, "style.blend_interior_elements", style, &LayerStyle::blend_interior_elements);
    add_member_property(table, "style.blend_clipped_elements", style, &LayerStyle::blend_clipped_elements);
}

// One entry per restricted channel bit; its edit writes that bit only.
void add_channels(Table& table) {
    for (int bit = 0; bit < 3; ++bit) {
        // Bits 0, 1 and 2 give the masks 1, 2 and 4.
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);
        AppearanceProperty<Settings> property;
        property.key = "restricted_channels." + std::to_string(bit);
        property.equal = [mask](const Settings& a, const Settings& b) {
            return (a.restricted_channels & mask) == (b.restricted_channels & mask);
        };
        property.capture = [mask, key = property.key](const Settings& source) {
            // The captured value is a single on or off, not the source's whole byte. That is what
            // lets several layers keep different settings for the other channels when one is
            // changed.
            const bool on = (source.restricted_channels & mask) != 0;
            return Edit{key, [mask, on](Settings& target) {
                            // With mask 2, switching on turns a target of 1 into 3, and switching
                            // off turns 3 back into 1. The operators promote to int, so the result
                            // is cast back to a byte.
                            target.restricted_channels = static_cast<std::uint8_t>(
                                on ? target.restricted_channels | mask : target.restricted_channels & ~mask);
                        }};
        };
        table.push_back(std::move(property));
    }
}

// Four channels with two sides of four thresholds give 32 entries, with keys such as
// "blend_if.0.this_layer.black_low".
void add_blend_if(Table& table) {
    const std::array<std::pair<const char*, BlendIfThresholds BlendIfChannelRanges::*>, 2> sides{
        {{"this_layer", &BlendIfChannelRanges::this_layer},
         {"underlying_layer", &BlendIfChannelRanges::underlying_layer}}};
    for (std::size_t channel = 0; channel < 4; ++channel) {
        for (const auto& [side, side_member] : sides) {
            // A copy: clang before 16 cannot capture a structured binding.
            const auto member = side_member;
            // The channel array has a fixed place in the settings, so this locator does not give
            // null. The pointer refers into the settings passed in and is valid no longer than
            // they are.
            const Locator<BlendIfThresholds> thresholds = [channel, member](const Settings& s) {
                return &(s.blend_if.channels[channel].*member);
            };
            const std::string prefix = "blend_if." + std::to_string(channel) + "." + side;
            add_member_property(table, prefix + ".black_low", thresholds, &BlendIfThresholds::black_low);
            add_member_property(table, prefix + ".black_high", thresholds, &BlendIfThresholds::black_high);
            add_member_property(table, prefix + ".white_low", thresholds, &BlendIfThresholds::white_low);
            add_member_property(table, prefix + ".white_high", thresholds, &BlendIfThresholds::white_high);
        }
    }
}

}  // namespace

// Members not assigned here keep their defaults, so a freshly read value has its preview on, no
// recorded edits and neither opacity marked as edited.
LayerStyleSettings layer_style_settings(const Layer& layer) {
    LayerStyleSettings settings;
    settings.opacity = whole_percent(layer.opacity());
    settings.blend_mode = layer.blend_mode();
    settings.style = layer.layer_style();
    settings.blend_if = layer.blend_if();
    settings.fill_opacity = whole_percent(layer.fill_opacity());
    settings.restricted_channels = layer.channel_restriction_supported() ? layer.restricted_channels() : 0;
    settings.knockout = layer_knockout_setting(layer).value_or(0);
    return settings;
}

LayerStyleProperties layer_style_properties(const LayerStyleSettings& settings) {
    Table table;
    // Enough for settings with at most one instance of each effect: 45 entries before the effect
    // blocks and 140 in the ten blocks. Further instances make the table grow past it.
    table.reserve(185);
    add_blending(table);
    add_channels(table);
    add_blend_if(table);
    add_effect_blocks(table, settings, "drop_shadows", &LayerStyle::drop_shadows);
    add_effect_blocks(table, settings, "inner_shadows", &LayerStyle::inner_shadows);
    add_effect_blocks(table, settings, "outer_glows", &LayerStyle::outer_glows);
    add_effect_blocks(table, settings, "inner_glows", &LayerStyle::inner_glows);
    add_effect_blocks(table, settings, "color_overlays", &LayerStyle::color_overlays);
    add_effect_blocks(table, settings, "gradient_fills", &LayerStyle::gradient_fills);
    add_effect_blocks(table, settings, "pattern_overlays", &LayerStyle::pattern_overlays);
    add_effect_blocks(table, settings, "strokes", &LayerStyle::strokes);
    add_effect_blocks(table, settings, "bevels", &LayerStyle::bevels);
    add_effect_blocks(table, settings, "satins", &LayerStyle::satins);
    return table;
}

// Bookkeeping has no keys, so the preview switch, the opacity marks, the recorded edits and the
// light do not affect the result.
bool layer_style_settings_equal(const LayerStyleSettings& a, const LayerStyleSettings& b) {
    const std::vector<LayerStroke>& sa = a.style.strokes;
    const std::vector<LayerStroke>& sb = b.style.strokes;
    // Equal sizes are also what allows the loop below to index both lists with one counter.
    if (sa.size() != sb.size()) {
        return false;
    }
    // Stored gradients count even where the strokes paint with a colour.
    for (std::size_t i = 0; i < sa.size(); ++i) {
        if (!(sa[i].gradient == sb[i].gradient)) {
            return false;
        }
    }
    // Both tables are needed because each has blocks just for its own settings' instances. If a
    // has one drop shadow and b has two, "drop_shadows.1" appears in b's table alone. Keys found
    // in both tables are tested twice, which does not change the result.
    for (const Settings* from : {&a, &b}) {
        for (const AppearanceProperty<Settings>& property : layer_style_properties(*from)) {
            if (!property.equal(a, b)) {
                return false;
            }
        }
    }
    return true;
}

LayerStyleSettings apply_layer_style_edits(const LayerStyleSettings& base, const LayerStyleSettings& edited) {
    // Tested first, so switching the preview off wins over recorded edits and over a value edited
    // as a whole.
    if (!edited.preview) {
        return base;
    }
    // The test is for the pointer: a recorded set, even an empty one, is replayed on the base,
    // while a null pointer means the edited value replaces the base entirely, bookkeeping
    // included.
    if (edited.edits) {
        return edited.edits->applied(base);
    }
    return edited;
}

}  // namespace velmor::ui
