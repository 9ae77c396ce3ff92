// The Gradient tool's keys, read and written as the options bar loads and saves.

#include "ui/window/options_bar/options_bar_gradient_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <cmath>

#include "core/color/gradient_tool.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {
namespace {

// Turns the gradient tool's state into settings values and back, with JSON for the custom
// gradient. Saving builds the flat stops once, stores them and embeds the same text in the
// definition. Loading tries the definition first, which is accepted only if its embedded copy
// still equals the stored flat stops, then the flat stops alone, then no custom stops. A gradient
// written as flat stops only therefore wins over an older definition. Numbers are clamped on the
// way in; a missing one takes a fallback, except for the required numbers of a flat stop, which
// reject the whole list.
double number_or(const QJsonObject& object, const char* key, double fallback, double low, double high) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        return fallback;
    }
    return std::clamp(value.toDouble(), low, high);
}

// Clamping comes before rounding, so the cast to eight bits can't wrap: 300 gives 255, -4 gives 0
// and 127.5 rounds up to 128. The value must be finite, since std::clamp hands a NaN straight
// through; both parsers check that before they call this.
std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

// The plain colour kind is written as "user", not as its enumerator's name. A new kind needs a
// token here and a matching test in stop_kind_from, or it is written as "user" and comes back as a
// plain colour.
QLatin1String stop_kind_token(GradientColorStopKind kind) {
    switch (kind) {
    case GradientColorStopKind::foreground:
        return QLatin1String("foreground");
    case GradientColorStopKind::background:
        return QLatin1String("background");
    case GradientColorStopKind::color:
        break;
    }
    return QLatin1String("user");
}

// Any other token, an absent one included, reads as a plain colour, so "user" needs no test of its
// own and the pair still round-trips.
GradientColorStopKind stop_kind_from(const QString& token) {
    if (token == QLatin1String("foreground")) {
        return GradientColorStopKind::foreground;
    }
    if (token == QLatin1String("background")) {
        return GradientColorStopKind::background;
    }
    return GradientColorStopKind::color;
}

// Pairs with model_from: rgb is the token for whatever the switch doesn't name and also the result
// for a token the reader doesn't know.
QLatin1String model_token(GradientNoiseColorModel model) {
    switch (model) {
    case GradientNoiseColorModel::hsb:
        return QLatin1String("hsb");
    case GradientNoiseColorModel::lab:
        return QLatin1String("lab");
    case GradientNoiseColorModel::rgb:
        break;
    }
    return QLatin1String("rgb");
}

GradientNoiseColorModel model_from(const QString& token) {
    if (token == QLatin1String("hsb")) {
        return GradientNoiseColorModel::hsb;
    }
    if (token == QLatin1String("lab")) {
        return GradientNoiseColorModel::lab;
    }
    return GradientNoiseColorModel::rgb;
}

QJsonArray four(const std::array<std::uint16_t, 4>& values) {
    QJsonArray array;
    for (const std::uint16_t v : values) {
        array.append(static_cast<int>(v));
    }
    return array;
}

// Overwrites only the places for which the array holds a finite number; the others keep what the
// caller had there, here the defaults of a new GradientNoiseSettings. A value that isn't an array
// reads as an empty one and changes nothing, and elements after the fourth are ignored. For
// example, [120, "x", 40.6] read into {0, 0, 0, 0} gives {100, 0, 41, 0}.
void read_four(const QJsonValue& value, std::array<std::uint16_t, 4>& into) {
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(array.size(), 4); ++i) {
        if (array.at(i).isDouble() && std::isfinite(array.at(i).toDouble())) {
            into[static_cast<std::size_t>(i)] =
                static_cast<std::uint16_t>(std::lround(std::clamp(array.at(i).toDouble(), 0.0, 100.0)));
        }
    }
}

}  // namespace

QByteArray gradient_flat_stops_json(const std::vector<GradientStop>& stops) {
    QJsonArray array;
    for (const GradientStop& stop : stops) {
        QJsonObject object{
            {QStringLiteral("location"), std::clamp(static_cast<double>(stop.location), 0.0, 1.0)},
            {QStringLiteral("r"), static_cast<int>(stop.color.r)},
            {QStringLiteral("g"), static_cast<int>(stop.color.g)},
            {QStringLiteral("b"), static_cast<int>(stop.color.b)},
            {QStringLiteral("a"), static_cast<int>(stop.opacity)},
        };
        // Midpoint and intensity are left out when they equal the values the parser fills in, 0.5
        // and 0, so a plain stop carries just the five required keys. If a default changes here,
        // it must change in the parser too, or stops saved without the key would load differently.
        if (stop.midpoint != 0.5f) {
            object.insert(QStringLiteral("midpoint"), static_cast<double>(stop.midpoint));
        }
        if (stop.intensity != 0.0f) {
            object.insert(QStringLiteral("intensity"), static_cast<double>(stop.intensity));
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// One bad element rejects the whole list instead of being dropped, because a gradient with a stop
// missing would load as a different gradient. A number that is merely out of range is pulled in: a
// location of 1.4 becomes 1.
std::optional<std::vector<GradientStop>> parse_gradient_flat_stops_json(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    std::vector<GradientStop> stops;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = element.toObject();
        for (const char* key : {"location", "r", "g", "b", "a"}) {
            if (!object.value(QLatin1String(key)).isDouble() ||
                !std::isfinite(object.value(QLatin1String(key)).toDouble())) {
                return std::nullopt;
            }
        }
        GradientStop stop;
        stop.location = static_cast<float>(number_or(object, "location", 0.0, 0.0, 1.0));
        stop.color = RgbColor{channel(object.value(QLatin1String("r")).toDouble()),
                              channel(object.value(QLatin1String("g")).toDouble()),
                              channel(object.value(QLatin1String("b")).toDouble())};
        stop.opacity = channel(object.value(QLatin1String("a")).toDouble());
        // The limits keep a midpoint off both ends: a stored 0 becomes 0.01 and a stored 1 becomes
        // 0.99.
        stop.midpoint = static_cast<float>(number_or(object, "midpoint", 0.5, 0.01, 0.99));
        // The wide limits here don't set the real range. They hand clamp_color_intensity_stops a
        // finite number, and 0 when the key is missing.
        stop.intensity = static_cast<float>(clamp_color_intensity_stops(number_or(object, "intensity", 0.0, -1e9, 1e9)));
        stops.push_back(stop);
    }
    // An empty array is valid JSON and gets as far as this, so the test turns it away too.
    if (stops.size() < 2) {
        return std::nullopt;
    }
    return stops;
}

// `flat_stops` must be the very bytes the caller stores beside this definition, as
// parse_gradient_definition_json compares the two. Unlike the flat form, each colour stop here
// writes its midpoint and intensity even when they hold the default.
QByteArray gradient_definition_json(const GradientDefinition& definition, const QByteArray& flat_stops) {
    QJsonArray colors;
    for (const GradientColorStop& stop : definition.color_stops) {
        colors.append(QJsonObject{
            {QStringLiteral("location"), static_cast<double>(stop.location)},
            {QStringLiteral("r"), static_cast<int>(stop.color.r)},
            {QStringLiteral("g"), static_cast<int>(stop.color.g)},
            {QStringLiteral("b"), static_cast<int>(stop.color.b)},
            {QStringLiteral("midpoint"), static_cast<double>(stop.midpoint)},
            {QStringLiteral("kind"), stop_kind_token(stop.kind)},
            {QStringLiteral("intensity"), static_cast<double>(stop.intensity)},
        });
    }
    QJsonArray alphas;
    for (const GradientAlphaStop& stop : definition.alpha_stops) {
        alphas.append(QJsonObject{
            {QStringLiteral("location"), static_cast<double>(stop.location)},
            {QStringLiteral("opacity"), static_cast<double>(stop.opacity)},
            {QStringLiteral("midpoint"), static_cast<double>(stop.midpoint)},
        });
    }
    const GradientNoiseSettings& n = definition.noise;
    // The seed is written as a double because a 32-bit unsigned value can exceed int. A double
    // holds every such integer exactly, so 4294967295 survives the round trip.
    const QJsonObject noise{
        {QStringLiteral("seed"), static_cast<double>(n.seed)},
        {QStringLiteral("roughness"), static_cast<int>(n.roughness)},
        {QStringLiteral("transparency"), n.transparency},
        {QStringLiteral("restrict"), n.restrict_colors},
        {QStringLiteral("model"), model_token(n.color_model)},
        {QStringLiteral("minimum"), four(n.minimum)},
        {QStringLiteral("maximum"), four(n.maximum)},
    };
    const QJsonObject object{
        {QStringLiteral("version"), 1},
        {QStringLiteral("name"), QString::fromStdString(definition.name)},
        {QStringLiteral("form"),
         definition.form == GradientForm::noise ? QStringLiteral("noise") : QStringLiteral("solid")},
        {QStringLiteral("smoothness"), static_cast<int>(definition.smoothness)},
        {QStringLiteral("colorStops"), colors},
        {QStringLiteral("alphaStops"), alphas},
        {QStringLiteral("noise"), noise},
        {QStringLiteral("flatStops"), QString::fromUtf8(flat_stops)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Strict about whether the definition belongs to the stored flat stops, lenient about its
// contents: past the first two tests, missing or mistyped entries take fallbacks, and only a solid
// definition without stops is still refused.
std::optional<GradientDefinition> parse_gradient_definition_json(const QByteArray& bytes,
                                                                 const QByteArray& flat_stops) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    // The comparison is on bytes, not on meaning. Flat stops that describe the same gradient with
    // other spacing or key order count as changed, and the definition is dropped.
    if (!version.isDouble() || version.toDouble() != 1.0 ||
        object.value(QLatin1String("flatStops")).toString().toUtf8() != flat_stops) {
        return std::nullopt;
    }
    GradientDefinition definition;
    const QJsonValue name = object.value(QLatin1String("name"));
    // Only a missing name or one that isn't a string becomes "Custom"; an empty string is kept as
    // it is.
    definition.name = name.isString() ? name.toString().toStdString() : std::string("Custom");
    // Everything but "noise" reads as solid, a missing form included, and must then pass the stop
    // test at the end.
    definition.form = object.value(QLatin1String("form")).toString() == QLatin1String("noise") ? GradientForm::noise
                                                                                                 : GradientForm::solid;
    definition.smoothness = static_cast<std::uint16_t>(std::lround(number_or(object, "smoothness", 0.0, 0.0, 4096.0)));
    // An element that isn't an object turns into an empty one and gives a stop made of fallbacks,
    // black at location 0, where the flat stops parser would refuse the whole list.
    for (const QJsonValue& element : object.value(QLatin1String("colorStops")).toArray()) {
        const QJsonObject s = element.toObject();
        GradientColorStop stop;
        stop.location = static_cast<float>(number_or(s, "location", 0.0, 0.0, 1.0));
        stop.color = RgbColor{channel(number_or(s, "r", 0.0, 0.0, 255.0)), channel(number_or(s, "g", 0.0, 0.0, 255.0)),
                              channel(number_or(s, "b", 0.0, 0.0, 255.0))};
        stop.midpoint = static_cast<float>(number_or(s, "midpoint", 0.5, 0.01, 0.99));
        stop.kind = stop_kind_from(s.value(QLatin1String("kind")).toString());
        stop.intensity = static_cast<float>(clamp_color_intensity_stops(number_or(s, "intensity", 0.0, -1e9, 1e9)));
        definition.color_stops.push_back(stop);
    }
    for (const QJsonValue& element : object.value(QLatin1String("alphaStops")).toArray()) {
        const QJsonObject s = element.toObject();
        GradientAlphaStop stop;
        stop.location = static_cast<float>(number_or(s, "location", 0.0, 0.0, 1.0));
        // Opacity is a fraction from 0 to 1 here, while "a" in the flat stops runs from 0 to 255.
        // A missing one means fully opaque.
        stop.opacity = static_cast<float>(number_or(s, "opacity", 1.0, 0.0, 1.0));
        stop.midpoint = static_cast<float>(number_or(s, "midpoint", 0.5, 0.01, 0.99));
        definition.alpha_stops.push_back(stop);
    }
    const QJsonObject noise = object.value(QLatin1String("noise")).toObject();
    GradientNoiseSettings& n = definition.noise;
    // llround rather than lround, because long has 32 bits on Windows and couldn't hold the upper
    // half of the seed's range.
    n.seed = static_cast<std::uint32_t>(std::llround(number_or(noise, "seed", 0.0, 0.0, 4294967295.0)));
    n.roughness = static_cast<std::uint16_t>(std::lround(number_or(noise, "roughness", 2048.0, 0.0, 4096.0)));
    n.transparency = noise.value(QLatin1String("transparency")).toBool(false);
    // The two flags have opposite fallbacks: without its key, transparency is off and the colour
    // restriction is on.
    n.restrict_colors = noise.value(QLatin1String("restrict")).toBool(true);
    n.color_model = model_from(noise.value(QLatin1String("model")).toString());
    read_four(noise.value(QLatin1String("minimum")), n.minimum);
    read_four(noise.value(QLatin1String("maximum")), n.maximum);
    if (definition.form == GradientForm::solid && (definition.color_stops.empty() || definition.alpha_stops.empty())) {
        return std::nullopt;
    }
    return definition;
}

// Method, reverse and opacity pass the canvas's own value as the default for a missing key. The
// mode has no such default: everything but "fillLayer", a missing key included, gives Pixels.
void load_gradient_tool_keys(const QSettings& settings, CanvasWidget& canvas) {
    // A value outside the five methods, or no number, gives Linear.
    const int method = settings.value(QStringLiteral("tools/gradientMethod"), static_cast<int>(canvas.gradient_method()))
                           .toInt();
    canvas.set_gradient_method(static_cast<GradientMethod>(method >= 0 && method <= 4 ? method : 0));
    canvas.set_gradient_reverse(defaulted_flag(settings, "tools/gradientReverse", canvas.gradient_reverse()));
    canvas.set_gradient_tool_mode(settings.value(QStringLiteral("tools/gradientMode")).toString() ==
                                          QLatin1String("fillLayer")
                                      ? GradientToolMode::FillLayer
                                      : GradientToolMode::Pixels);
    canvas.set_gradient_opacity(defaulted_int(settings, "tools/gradientOpacity", canvas.gradient_opacity(), 0, 100));
    // The flag decides before any JSON is read: with it off, the canvas loses its custom gradient
    // even if stops are still stored.
    if (!defaulted_flag(settings, "tools/gradientUseCustomStops", false)) {
        canvas.set_gradient_definition(std::nullopt);
        return;
    }
    const QByteArray flat = settings.value(QStringLiteral("tools/gradientStops")).toByteArray();
    const QByteArray definition = settings.value(QStringLiteral("tools/gradientDefinition")).toByteArray();
    // The definition goes first because it carries what flat stops can't: the name, the stop
    // kinds, separate alpha stops and the noise settings.
    if (std::optional<GradientDefinition> read = parse_gradient_definition_json(definition, flat)) {
        canvas.set_gradient_definition(std::move(read));
        return;
    }
    if (const std::optional<std::vector<GradientStop>> stops = parse_gradient_flat_stops_json(flat)) {
        canvas.set_gradient_stops(normalized_gradient_stops(*stops));
    } else {
        // The flag is on but neither form could be read, so the canvas is told to have no custom
        // stops.
        canvas.set_gradient_stops(std::nullopt);
    }
}

void save_gradient_tool_keys(QSettings& settings, const CanvasWidget& canvas) {
    settings.setValue(QStringLiteral("tools/gradientMethod"), static_cast<int>(canvas.gradient_method()));
    settings.setValue(QStringLiteral("tools/gradientReverse"), canvas.gradient_reverse());
    settings.setValue(QStringLiteral("tools/gradientMode"),
                      canvas.gradient_tool_mode() == GradientToolMode::FillLayer ? QStringLiteral("fillLayer")
                                                                                  : QStringLiteral("pixels"));
    settings.setValue(QStringLiteral("tools/gradientOpacity"), canvas.gradient_opacity());
    const std::optional<GradientDefinition>& definition = canvas.gradient_definition();
    settings.setValue(QStringLiteral("tools/gradientUseCustomStops"), definition.has_value());
    if (!definition.has_value()) {
        // Both keys go together, so no stops of an earlier custom gradient stay in the settings
        // once the flag is off.
        settings.remove(QStringLiteral("tools/gradientStops"));
        settings.remove(QStringLiteral("tools/gradientDefinition"));
        return;
    }
    // One byte array serves both keys below. If they were built apart and differed by a single
    // byte, the next load would refuse the definition and fall back to the flat stops.
    const QByteArray flat = gradient_flat_stops_json(normalized_gradient_stops(canvas.effective_gradient_stops()));
    settings.setValue(QStringLiteral("tools/gradientStops"), flat);
    settings.setValue(QStringLiteral("tools/gradientDefinition"), gradient_definition_json(*definition, flat));
}

}  // namespace velmor::ui
