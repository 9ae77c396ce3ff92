/*
 * Converts brush dynamics to and from a flat JSON object and compares two sets of them. One
 * template lists the persisted fields with their keys and limits, and three visitors walk that
 * list: one reads and repairs, one writes, one compares. A field added to the list therefore joins
 * reading, writing and comparison together. The visitors share method names and parameter lists,
 * so a new kind of field needs a method in each of the three.
 */
#include "ui/brushes/brush_dynamics_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <QJsonValue>

namespace velmor::ui {

namespace {

// Which control sources a value may follow: size, roundness and opacity
// take the tool's own pressure settings ("global"), only the angle follows
// the stroke direction, the rest take neither.
enum class ControlRule : std::uint8_t { global_like, angle, plain };

// Visits every persisted field of one or two values in the object's key
// order. The visitor sees the key, the fields and the field's read rule.
template <typename Dynamics, typename Visitor>
void visit_persisted(Dynamics& a, Dynamics& b, Visitor& v) {
    // The key strings are the stored format: after a rename, values saved under the old key read
    // as missing. The three visitors get the same arguments, so each leaves some unused: Reader
    // and Writer ignore the second field, Writer also the limits, and Comparer the key and the
    // limits.
    v.boolean("shapeDynamicsEnabled", a.shape_dynamics_enabled, b.shape_dynamics_enabled);
    v.boolean("scatteringEnabled", a.scattering_enabled, b.scattering_enabled);
    v.boolean("transferEnabled", a.transfer_enabled, b.transfer_enabled);
    // The last two arguments are the limits Reader clamps to. Fractions are stored as such: 0.35
    // here is 35 in the panel's percent box.
    v.number("sizeJitter", a.size_jitter, b.size_jitter, 0.0, 1.0);
    v.number("minimumDiameter", a.minimum_diameter, b.minimum_diameter, 0.0, 1.0);
    v.control("sizeControl", a.size_control, b.size_control, ControlRule::global_like);
    // Only the upper limit is passed. Reader::whole() fixes the lower one at 1, so a stored 0
    // becomes 1.
    v.whole("sizeFadeSteps", a.size_fade_steps, b.size_fade_steps, 9999);
    v.number("angleJitter", a.angle_jitter, b.angle_jitter, 0.0, 1.0);
    v.control("angleControl", a.angle_control, b.angle_control, ControlRule::angle);
    v.whole("angleFadeSteps", a.angle_fade_steps, b.angle_fade_steps, 9999);
    v.number("roundnessJitter", a.roundness_jitter, b.roundness_jitter, 0.0, 1.0);
    v.number("minimumRoundness", a.minimum_roundness, b.minimum_roundness, 0.0, 1.0);
    v.control("roundnessControl", a.roundness_control, b.roundness_control, ControlRule::global_like);
    v.whole("roundnessFadeSteps", a.roundness_fade_steps, b.roundness_fade_steps, 9999);
    v.boolean("flipXJitter", a.flip_x_jitter, b.flip_x_jitter);
    v.boolean("flipYJitter", a.flip_y_jitter, b.flip_y_jitter);
    v.number("scatter", a.scatter, b.scatter, 0.0, 10.0);
    v.boolean("scatterBothAxes", a.scatter_both_axes, b.scatter_both_axes);
    v.control("scatterControl", a.scatter_control, b.scatter_control, ControlRule::plain);
    v.whole("scatterFadeSteps", a.scatter_fade_steps, b.scatter_fade_steps, 9999);
    v.whole("count", a.count, b.count, 16);
    v.number("countJitter", a.count_jitter, b.count_jitter, 0.0, 1.0);
    v.control("countControl", a.count_control, b.count_control, ControlRule::plain);
    v.whole("countFadeSteps", a.count_fade_steps, b.count_fade_steps, 9999);
    v.number("opacityJitter", a.opacity_jitter, b.opacity_jitter, 0.0, 1.0);
    v.number("minimumOpacity", a.minimum_opacity, b.minimum_opacity, 0.0, 1.0);
    v.control("opacityControl", a.opacity_control, b.opacity_control, ControlRule::global_like);
    v.whole("opacityFadeSteps", a.opacity_fade_steps, b.opacity_fade_steps, 9999);
    v.number("flowJitter", a.flow_jitter, b.flow_jitter, 0.0, 1.0);
    v.number("minimumFlow", a.minimum_flow, b.minimum_flow, 0.0, 1.0);
    v.control("flowControl", a.flow_control, b.flow_control, ControlRule::plain);
    v.whole("flowFadeSteps", a.flow_fade_steps, b.flow_fade_steps, 9999);
    v.boolean("textureEnabled", a.texture_enabled, b.texture_enabled);
    v.style("textureStyle", a.texture_style, b.texture_style);
    // These limits agree with the panel's box for the same field, where 0.01 to 10.0 is 1 to 1000
    // percent. With a wider range here, the panel would cut a value that had been read as valid.
    v.number("textureScale", a.texture_scale, b.texture_scale, 0.01, 10.0);
    v.number("textureDepth", a.texture_depth, b.texture_depth, 0.0, 1.0);
    v.boolean("textureInvert", a.texture_invert, b.texture_invert);
    v.seed("textureSeed", a.texture_seed, b.texture_seed);
    v.boolean("dualBrushEnabled", a.dual_brush_enabled, b.dual_brush_enabled);
    v.number("dualBrushSize", a.dual_brush_size, b.dual_brush_size, 0.05, 4.0);
    v.number("dualBrushHardness", a.dual_brush_hardness, b.dual_brush_hardness, 0.0, 1.0);
    v.number("dualBrushSpacing", a.dual_brush_spacing, b.dual_brush_spacing, 0.1, 10.0);
    v.boolean("colorDynamicsEnabled", a.color_dynamics_enabled, b.color_dynamics_enabled);
    v.number("foregroundBackgroundJitter", a.foreground_background_jitter, b.foreground_background_jitter, 0.0, 1.0);
    v.control("colorControl", a.color_control, b.color_control, ControlRule::plain);
    v.whole("colorFadeSteps", a.color_fade_steps, b.color_fade_steps, 9999);
    v.number("hueJitter", a.hue_jitter, b.hue_jitter, 0.0, 1.0);
    v.number("saturationJitter", a.saturation_jitter, b.saturation_jitter, 0.0, 1.0);
    v.number("brightnessJitter", a.brightness_jitter, b.brightness_jitter, 0.0, 1.0);
    v.number("purity", a.purity, b.purity, -1.0, 1.0);
    v.boolean("colorPerTip", a.color_per_tip, b.color_per_tip);
    v.boolean("wetEdges", a.wet_edges, b.wet_edges);
}

// Wraps the key without copying it, which is fine for the string literals passed here.
QLatin1String key_of(const char* key) { return QLatin1String(key); }

// `out` starts as the default value, which `defaults` mirrors.
struct Reader {
    // Held by reference, so the object must outlive the reader; brush_dynamics_from_json() keeps
    // both within one call.
    const QJsonObject& object;

    // A present, finite JSON number; non-finite numbers count as absent.
    [[nodiscard]] std::optional<double> finite(const char* key) const {
        // A missing key yields an undefined value, which is not a double either, so absent keys
        // and other types take the same exit. A number written as a string is not converted.
        const QJsonValue value = object.value(key_of(key));
        if (!value.isDouble()) {
            return std::nullopt;
        }
        const double v = value.toDouble();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }

    // Accepts true JSON booleans; a stored 0 or 1 leaves the default in place.
    void boolean(const char* key, bool& out, const bool&) const {
        const QJsonValue value = object.value(key_of(key));
        if (value.isBool()) {
            out = value.toBool();
        }
    }
    // For limits 0.0 to 1.0, a stored 1.7 gives 1.0 and -0.2 gives 0.0, while a string keeps the
    // default. The clamp runs over a kept default as well.
    void number(const char* key, double& out, const double&, double low, double high) const {
        if (const std::optional<double> v = finite(key)) {
            out = *v;
        }
        out = std::clamp(out, low, high);
    }
    // A value that is not whole or does not fit 32 bits is ignored, not rounded or clamped. With a
    // limit of 9999, 20000 gives 9999, but 2.5 and 1e12 both leave the default.
    void whole(const char* key, std::int32_t& out, const std::int32_t&, std::int32_t high) const {
        const std::optional<double> v = finite(key);
        // The range test has to come before the cast, because converting a double outside the
        // integer's range is undefined.
        if (v && std::floor(*v) == *v && *v >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
            *v <= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
            out = static_cast<std::int32_t>(*v);
        }
        out = std::clamp<std::int32_t>(out, 1, high);
    }
    void control(const char* key, BrushDynamicControl& out, const BrushDynamicControl&, ControlRule rule) const {
        const QJsonValue value = object.value(key_of(key));
        if (value.isString()) {
            const QByteArray text = value.toString().toUtf8();
            if (const auto parsed = brush_dynamic_control_from_id(std::string_view(text.constData(),
                                                                                   static_cast<std::size_t>(text.size())))) {
                out = *parsed;
            }
        }
        // Tested on the result, not on the text read, so a default kept for a missing or unknown
        // id goes through the rule too.
        const bool directional = out == BrushDynamicControl::direction ||
                                 out == BrushDynamicControl::initial_direction;
        // A stroke-direction source thus becomes `global` for size, `off` for scatter, and stays
        // as it is for the angle.
        switch (rule) {
        case ControlRule::global_like:
            if (directional || out == BrushDynamicControl::global) {
                out = BrushDynamicControl::global;
            }
            break;
        case ControlRule::angle:
            if (out == BrushDynamicControl::global) {
                out = BrushDynamicControl::off;
            }
            break;
        case ControlRule::plain:
            if (directional || out == BrushDynamicControl::global) {
                out = BrushDynamicControl::off;
            }
            break;
        }
    }
    // Unlike the other readers this one does not keep the default: a missing key, another type or
    // an unknown id sets fine grain.
    void style(const char* key, std::uint8_t& out, const std::uint8_t&) const {
        const QJsonValue value = object.value(key_of(key));
        const QString text = value.isString() ? value.toString() : QString();
        if (text == QLatin1String("canvas")) {
            out = brush_texture_canvas;
        } else if (text == QLatin1String("speckle")) {
            out = brush_texture_speckle;
        } else {
            out = brush_texture_fine_grain;
        }
    }
    void seed(const char* key, std::uint32_t& out, const std::uint32_t&) const {
        double v = static_cast<double>(out);
        if (const std::optional<double> read = finite(key)) {
            v = *read;
        }
        // Clamped before the cast so that the value fits 32 bits; the fraction is dropped. -5
        // gives 0, 3.9 gives 3, and 5000000000 gives 4294967295.
        out = static_cast<std::uint32_t>(std::trunc(std::clamp(v, 0.0, 4294967295.0)));
    }
};

// Writes values without clamping them, so an out-of-range number is put right by the next read and
// not here.
struct Writer {
    QJsonObject object;

    void boolean(const char* key, const bool& value, const bool&) { object.insert(key_of(key), value); }
    void number(const char* key, const double& value, const double&, double, double) {
        object.insert(key_of(key), value);
    }
    void whole(const char* key, const std::int32_t& value, const std::int32_t&, std::int32_t) {
        object.insert(key_of(key), value);
    }
    void control(const char* key, const BrushDynamicControl& value, const BrushDynamicControl&, ControlRule) {
        const auto raw = static_cast<std::uint8_t>(value);
        // Values outside 1 to 8 skip the id lookup and are written as "off", which covers a number
        // cast to the enum that names no source.
        const std::string_view id = raw >= 1 && raw <= 8 ? brush_dynamic_control_id(value) : std::string_view("off");
        object.insert(key_of(key), QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size())));
    }
    void style(const char* key, const std::uint8_t& value, const std::uint8_t&) {
        const char* id = value == brush_texture_canvas    ? "canvas"
                         : value == brush_texture_speckle ? "speckle"
                                                          : "fineGrain";
        object.insert(key_of(key), QLatin1String(id));
    }
    void seed(const char* key, const std::uint32_t& value, const std::uint32_t&) {
        // Stored as a double, which holds each 32-bit unsigned value exactly, so a seed above the
        // signed limit of 2147483647 reads back unchanged.
        object.insert(key_of(key), static_cast<double>(value));
    }
};

// Collects one answer over the whole walk; the visitor has no way to stop early.
struct Comparer {
    bool equal = true;

    template <typename T>
    void same(const T& a, const T& b) {
        // Once false, `equal` stays false, and the short circuit skips the later comparisons.
        equal = equal && a == b;
    }
    void boolean(const char*, const bool& a, const bool& b) { same(a, b); }
    void number(const char*, const double& a, const double& b, double, double) { same(a, b); }
    void whole(const char*, const std::int32_t& a, const std::int32_t& b, std::int32_t) { same(a, b); }
    void control(const char*, const BrushDynamicControl& a, const BrushDynamicControl& b, ControlRule) { same(a, b); }
    void style(const char*, const std::uint8_t& a, const std::uint8_t& b) { same(a, b); }
    void seed(const char*, const std::uint32_t& a, const std::uint32_t& b) { same(a, b); }
};

}  // namespace

BrushDynamics brush_dynamics_from_json(const QJsonObject& object) {
    BrushDynamics dynamics;
    // An empty object returns the default value untouched. With one key or more, each field passes
    // through its reader, so even missing ones are clamped and checked against their rule.
    if (object.isEmpty()) {
        return dynamics;
    }
    BrushDynamics defaults;
    const Reader reader{object};
    visit_persisted(dynamics, defaults, reader);
    return dynamics;
}

QJsonObject brush_dynamics_to_json(const BrushDynamics& dynamics) {
    Writer writer;
    // The same object fills both places, as Writer looks at the first alone. Being const, it makes
    // the template pass const fields, which Writer's parameters accept.
    visit_persisted(dynamics, dynamics, writer);
    return writer.object;
}

bool persisted_dynamics_equal(const BrushDynamics& a, const BrushDynamics& b) noexcept {
    Comparer comparer;
    visit_persisted(a, b, comparer);
    return comparer.equal;
}

bool brush_dynamics_is_default(const BrushDynamics& dynamics) noexcept {
    // Built once, on the first call; C++ makes that initialization safe across threads, and the
    // value is only read afterwards.
    static const BrushDynamics defaults;
    return persisted_dynamics_equal(dynamics, defaults);
}

}  // namespace velmor::ui
