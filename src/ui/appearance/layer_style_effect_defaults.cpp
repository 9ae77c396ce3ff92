/*
 * Supplies the starting record for each layer effect: a saved default where one is held, else a
 * built-in one. The saved defaults live in one in-memory LayerStyle, whose lists hold at most one
 * record each when filled through the functions here; an empty list means nothing is saved.
 * Loading fills that object from the settings, one ASL blob per effect kind, and the default
 * functions then read it without touching the settings. Saving, forgetting and clearing change the
 * settings and the object together, so the two stay in step. Until loading has run, the built-in
 * records are handed out.
 */
#include "ui/appearance/layer_style_effect_defaults.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <span>
#include <string>
#include <vector>

#include "core/model/builtin_pattern_presets.h"
#include "formats/presets/asl_file.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/appearance/layer_style_page_kit.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace layer_style_detail {

namespace {

constexpr const char* kGroup = "layerStyle/effectDefaults";

// "stroke" becomes "layerStyle/effectDefaults/stroke", so the shared prefix lets one remove of the
// group drop them all.
QString key_of(const char* name) { return QStringLiteral("%1/%2").arg(QLatin1String(kGroup), QLatin1String(name)); }

// The saved record replaces the built-in one whole; fields are not merged, so tweaks a caller
// makes to its built-in record count only while nothing is saved.
template <typename R>
R saved_or(const std::vector<R>& saved, R built_in) {
    R record = saved.empty() ? std::move(built_in) : saved.front();
    // A default may have been saved from an effect that was switched off; a newly added effect
    // must still start switched on.
    record.enabled = true;
    return record;
}

// An index past the end appends nothing: index 2 of a two-record list leaves the target as it was,
// and callers must cope with an empty list.
template <typename R>
void take_one(std::vector<R>& into, const std::vector<R>& from, std::uint64_t index) {
    if (index < from.size()) {
        R record = from[static_cast<std::size_t>(index)];
        record.enabled = true;
        into.push_back(std::move(record));
    }
}

// An empty source keeps the present default, while a filled one replaces the whole list, which
// holds it to a single record.
template <typename R>
void adopt_first(std::vector<R>& into, const std::vector<R>& from) {
    if (!from.empty()) {
        into.assign(1, from.front());
    }
}

}  // namespace

// The bevel's contour and texture are left out, as they are part of the bevel record and have no
// settings key of their own.
const std::array<LayerStyleEffectKind, 10> kEffectDefaultKinds = {
    LayerStyleEffectKind::bevel_emboss,     LayerStyleEffectKind::stroke,          LayerStyleEffectKind::inner_shadow,
    LayerStyleEffectKind::inner_glow,       LayerStyleEffectKind::satin,           LayerStyleEffectKind::color_overlay,
    LayerStyleEffectKind::gradient_overlay, LayerStyleEffectKind::pattern_overlay, LayerStyleEffectKind::outer_glow,
    LayerStyleEffectKind::drop_shadow,
};

// Returned by reference to a function-local static, so every caller reads and changes the same
// object.
LayerStyle& stored_effect_defaults() {
    static LayerStyle defaults;
    return defaults;
}

LayerDropShadow default_drop_shadow() {
    LayerDropShadow r;
    r.use_global_light = true;
    return saved_or(stored_effect_defaults().drop_shadows, r);
}

LayerInnerShadow default_inner_shadow() {
    LayerInnerShadow r;
    r.use_global_light = true;
    return saved_or(stored_effect_defaults().inner_shadows, r);
}

LayerOuterGlow default_outer_glow() { return saved_or(stored_effect_defaults().outer_glows, LayerOuterGlow{}); }

LayerInnerGlow default_inner_glow() { return saved_or(stored_effect_defaults().inner_glows, LayerInnerGlow{}); }

LayerColorOverlay default_color_overlay() {
    return saved_or(stored_effect_defaults().color_overlays, LayerColorOverlay{});
}

LayerGradientFill default_gradient_fill() {
    LayerGradientFill r;
    r.gradient = default_layer_style_gradient();
    return saved_or(stored_effect_defaults().gradient_fills, r);
}

LayerPatternOverlay default_pattern_overlay() {
    LayerPatternOverlay r;
    const std::span<const BuiltinPatternPreset> presets = builtin_pattern_presets();
    // With no built-in presets the id and name keep the record's own initial values.
    if (!presets.empty()) {
        r.pattern_id = std::string(presets.front().id);
        r.pattern_name = std::string(presets.front().name);
    }
    return saved_or(stored_effect_defaults().pattern_overlays, r);
}

LayerStroke default_stroke() {
    LayerStroke r;
    r.color = {255, 0, 0};
    return saved_or(stored_effect_defaults().strokes, r);
}

LayerBevelEmboss default_bevel_emboss() {
    LayerBevelEmboss r;
    r.use_global_light = true;
    return saved_or(stored_effect_defaults().bevels, r);
}

LayerSatin default_satin() { return saved_or(stored_effect_defaults().satins, LayerSatin{}); }

// Copies the chosen instance into an otherwise empty style, switched on; the result has no effect
// when the index is out of range.
LayerStyle single_effect_style(const LayerStyle& style, LayerStyleEffectKind kind, std::uint64_t index) {
    LayerStyle one;
    (void)with_effect_list(one, kind, [&](auto& into) {
        (void)with_effect_list(style, kind, [&](const auto& from) {
            // The nested generic lambdas are compiled for differing pairs of list types too, where
            // take_one could not deduce a single R. The constexpr test discards those pairs; decay
            // removes the const that the source list carries.
            if constexpr (std::is_same_v<std::decay_t<decltype(into)>, std::decay_t<decltype(from)>>) {
                take_one(into, from, index);
            }
        });
    });
    // A bevel is kept without its contour and texture, which go back to their initial values. For
    // other kinds the list is empty and the loop does nothing.
    for (LayerBevelEmboss& bevel : one.bevels) {
        bevel.contour = LayerBevelContour{};
        bevel.texture = LayerBevelTexture{};
    }
    return one;
}

// Lists that are empty in the source leave their defaults alone, so a style with only a stroke
// changes only the stroke default.
void adopt_effect_defaults(LayerStyle& defaults, const LayerStyle& source) {
    adopt_first(defaults.bevels, source.bevels);
    adopt_first(defaults.strokes, source.strokes);
    adopt_first(defaults.inner_shadows, source.inner_shadows);
    adopt_first(defaults.inner_glows, source.inner_glows);
    adopt_first(defaults.satins, source.satins);
    adopt_first(defaults.color_overlays, source.color_overlays);
    adopt_first(defaults.gradient_fills, source.gradient_fills);
    adopt_first(defaults.pattern_overlays, source.pattern_overlays);
    adopt_first(defaults.outer_glows, source.outer_glows);
    adopt_first(defaults.drop_shadows, source.drop_shadows);
}

// Loading, saving and forgetting all build their settings key from these names; changing one would
// leave values already stored under the old name unread.
const char* effect_default_key(LayerStyleEffectKind kind) {
    switch (kind) {
        case LayerStyleEffectKind::bevel_emboss:
            return "bevelEmboss";
        case LayerStyleEffectKind::stroke:
            return "stroke";
        case LayerStyleEffectKind::inner_shadow:
            return "innerShadow";
        case LayerStyleEffectKind::inner_glow:
            return "innerGlow";
        case LayerStyleEffectKind::satin:
            return "satin";
        case LayerStyleEffectKind::color_overlay:
            return "colorOverlay";
        case LayerStyleEffectKind::gradient_overlay:
            return "gradientOverlay";
        case LayerStyleEffectKind::outer_glow:
            return "outerGlow";
        case LayerStyleEffectKind::drop_shadow:
            return "dropShadow";
        case LayerStyleEffectKind::pattern_overlay:
            return "patternOverlay";
        default:
            return "";
    }
}

void load_effect_defaults() {
    LayerStyle& defaults = stored_effect_defaults();
    // Starting from an empty style makes a repeated load drop defaults that are no longer in the
    // settings.
    defaults = LayerStyle{};
    QSettings settings = app_settings();
    for (const LayerStyleEffectKind kind : kEffectDefaultKinds) {
        const QByteArray bytes = settings.value(key_of(effect_default_key(kind))).toByteArray();
        if (bytes.isEmpty()) {
            continue;
        }
        std::string error;
        // The span only views the byte array, which therefore has to outlive the read. A blob that
        // fails to parse or holds no style is skipped, so that kind falls back to its built-in
        // record and the other kinds still load.
        const std::optional<psd::AslReadResult> read = psd::read_asl(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
            error, nullptr, psd::kAslImportLimits);
        if (!read.has_value() || read->styles.empty()) {
            continue;
        }
        LayerStyle one = single_effect_style(read->styles.front().style, kind, 0);
        // These two fields are kept under keys of their own beside the blob and override what the
        // blob gave; missing keys read as false and 0.
        if (kind == LayerStyleEffectKind::drop_shadow && !one.drop_shadows.empty()) {
            one.drop_shadows.front().continuous = settings.value(key_of("dropShadowContinuous"), false).toBool();
            one.drop_shadows.front().fade =
                static_cast<float>(settings.value(key_of("dropShadowFade"), 0.0).toDouble());
        }
        adopt_effect_defaults(defaults, one);
    }
}

// Pass a style holding just this effect, as single_effect_style builds: only this kind's key is
// written, yet every filled list in the style replaces its in-memory default.
void save_effect_default_style(LayerStyleEffectKind kind, const LayerStyle& one) {
    psd::AslStyle style;
    style.style = one;
    const std::vector<std::uint8_t> bytes = psd::write_asl(std::span(&style, 1), {});
    QSettings settings = app_settings();
    settings.setValue(key_of(effect_default_key(kind)),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    if (kind == LayerStyleEffectKind::drop_shadow && !one.drop_shadows.empty()) {
        settings.setValue(key_of("dropShadowContinuous"), one.drop_shadows.front().continuous);
        settings.setValue(key_of("dropShadowFade"), static_cast<double>(one.drop_shadows.front().fade));
    }
    adopt_effect_defaults(stored_effect_defaults(), one);
}

// Clearing the in-memory list as well makes the next new effect use the built-in record at once,
// without a reload.
void forget_effect_default(LayerStyleEffectKind kind) {
    QSettings settings = app_settings();
    settings.remove(key_of(effect_default_key(kind)));
    if (kind == LayerStyleEffectKind::drop_shadow) {
        settings.remove(key_of("dropShadowContinuous"));
        settings.remove(key_of("dropShadowFade"));
    }
    (void)with_effect_list(stored_effect_defaults(), kind, [](auto& list) { list.clear(); });
}

bool has_saved_effect_default(LayerStyleEffectKind kind) {
    // Stays false if no list is visited for the kind.
    bool saved = false;
    (void)with_effect_list(stored_effect_defaults(), kind, [&](const auto& list) { saved = !list.empty(); });
    return saved;
}

}  // namespace layer_style_detail

void clear_stored_layer_style_effect_defaults() {
    QSettings settings = app_settings();
    // Removing a QSettings group also removes the keys below it, including the two extra drop
    // shadow values. The text has to match kGroup, which is local to the inner namespace.
    settings.remove(QString::fromLatin1("layerStyle/effectDefaults"));
    layer_style_detail::stored_effect_defaults() = LayerStyle{};
}

}  // namespace velmor::ui
