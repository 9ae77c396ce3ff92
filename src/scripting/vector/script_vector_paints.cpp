/*
 * Converts between the JSON that scripts use for paints and strokes and the core's vector fills
 * and strokes, in both directions, and lists the presets a script can name. Reading works as an
 * edit: the current value comes in by copy, keys present in the form replace its parts, the rest
 * mostly stays, and the result is returned. A stroke reads its paint through the same path as a
 * fill, and a paint hands on to the gradient or pattern reader. The pattern store is shared state,
 * because choosing a library pattern adds it there. Code after a call to invalid relies on that
 * call not returning.
 */
#include "scripting/vector/script_vector_paints.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include <QJsonArray>

#include "core/color/blend_mode.h"
#include "core/model/document.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/preset_helpers.h"

namespace velmor::ui::script_vector {

namespace {

// In the order of VectorFillKind.
constexpr QLatin1String kPaintTypes[] = {QLatin1String("none"), QLatin1String("solid"), QLatin1String("gradient"),
                                         QLatin1String("pattern")};
// The position of each token in this and the following tables is its enum value: readers cast the
// index from choice to the enum, and writers cast the enum back to an index. Reordering a table or
// its enum alone would silently change meanings.
constexpr QLatin1String kGradientForms[] = {QLatin1String("solid"), QLatin1String("noise")};
constexpr QLatin1String kStopKinds[] = {QLatin1String("color"), QLatin1String("foreground"),
                                        QLatin1String("background")};
constexpr QLatin1String kColorModels[] = {QLatin1String("rgb"), QLatin1String("hsb"), QLatin1String("lab")};
constexpr QLatin1String kAlignments[] = {QLatin1String("inside"), QLatin1String("center"), QLatin1String("outside")};
constexpr QLatin1String kCaps[] = {QLatin1String("butt"), QLatin1String("round"), QLatin1String("square")};
constexpr QLatin1String kJoins[] = {QLatin1String("miter"), QLatin1String("round"), QLatin1String("bevel")};

// Bounds gradient and pattern offsets and the dash offset, in both directions from zero.
constexpr double kLengthLimit = 100000.0;
// Equals 100 full turns either way; angles inside the range are stored as given, not wrapped to
// 360.
constexpr double kAngleLimit = 36000.0;
// Above zero, so a scale of zero or a negative scale is refused for gradients and patterns alike.
constexpr double kMinScale = 0.0001;
constexpr double kMaxScale = 10000.0;
// This is 2^32 - 1, the largest value a std::uint32_t holds, which keeps the cast of the seed in
// read_noise within range.
constexpr double kMaxSeed = 4294967295.0;
constexpr double kMaxStrokeWidth = 30000.0;
constexpr double kMaxDash = 10000.0;

// The token at the index, or "" outside the list.
QString token(std::span<const QLatin1String> tokens, int index) {
    // The index is often an enum value cast to int, so one with no token must give an empty string
    // and not read past the table. The sign is tested first because the cast to std::size_t would
    // turn -1 into a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= tokens.size()) {
        return QString();
    }
    return QString(tokens[static_cast<std::size_t>(index)]);
}

// Gives the text form that color_under can parse again, which lets a current colour serve as a
// fallback.
QString color_text(RgbColor color) { return color_to_script_text(color.r, color.g, color.b); }

// The fallback passes through the same parser as script text, so it must itself be valid colour
// text.
RgbColor color_under(const QJsonObject& object, QLatin1String key, const QString& fallback) {
    return color(string(object, key, fallback));
}

// Returns the array under the key and refuses anything longer than max_length; an empty array
// passes. A missing key is refused too, since its undefined value is not an array, so callers with
// an optional array test contains first.
QJsonArray array_under(const QJsonObject& object, QLatin1String key, qsizetype max_length) {
    const QJsonValue value = object.value(key);
    if (!value.isArray() || value.toArray().size() > max_length) {
        invalid(key);
    }
    return value.toArray();
}

// Orders stops by location. The sort is stable so that stops sharing a location keep the script's
// order, which decides the sides of a hard edge: red at 0.5, blue at 0, green at 0.5 becomes blue,
// red, green.
template <typename Stop>
void sort_stops(std::vector<Stop>& stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

// Builds a whole new list, so existing stops are not merged with the form's. Only the position is
// required; a stop given as {position: 0.25} becomes black with midpoint 0.5 and kind "color". An
// empty array gives an empty list, which gradient() judges, as it depends on the gradient's form.
std::vector<GradientColorStop> color_stops(const QJsonObject& form) {
    const QLatin1String key("colorStops");
    std::vector<GradientColorStop> stops;
    for (const QJsonValue& element : array_under(form, key, kGradientMaxStops)) {
        if (!element.isObject()) {
            invalid(key);
        }
        const QJsonObject stop_form = element.toObject();
        keys(stop_form, {QLatin1String("position"), QLatin1String("color"), QLatin1String("midpoint"),
                         QLatin1String("kind")});
        GradientColorStop stop;
        stop.location = static_cast<float>(required_number(stop_form, QLatin1String("position"), 0.0, 1.0));
        stop.midpoint = static_cast<float>(number(stop_form, QLatin1String("midpoint"), 0.5, 0.0, 1.0));
        // The last argument is an index into kStopKinds, so a stop without a kind is "color".
        stop.kind = static_cast<GradientColorStopKind>(choice(stop_form, QLatin1String("kind"), kStopKinds, 0));
        stop.color = color_under(stop_form, QLatin1String("color"), QStringLiteral("#000000"));
        stops.push_back(stop);
    }
    // Scripts may list stops in any order; the definition receives them sorted.
    sort_stops(stops);
    return stops;
}

// Works like color_stops, but opacity is required as well as position, so a stop never gets a
// made-up opacity. An empty array is accepted and clears the list.
std::vector<GradientAlphaStop> alpha_stops(const QJsonObject& form) {
    const QLatin1String key("alphaStops");
    std::vector<GradientAlphaStop> stops;
    for (const QJsonValue& element : array_under(form, key, kGradientMaxStops)) {
        if (!element.isObject()) {
            invalid(key);
        }
        const QJsonObject stop_form = element.toObject();
        keys(stop_form, {QLatin1String("position"), QLatin1String("opacity"), QLatin1String("midpoint")});
        GradientAlphaStop stop;
        stop.location = static_cast<float>(required_number(stop_form, QLatin1String("position"), 0.0, 1.0));
        stop.opacity = static_cast<float>(required_number(stop_form, QLatin1String("opacity"), 0.0, 1.0));
        stop.midpoint = static_cast<float>(number(stop_form, QLatin1String("midpoint"), 0.5, 0.0, 1.0));
        stops.push_back(stop);
    }
    sort_stops(stops);
    return stops;
}

// Replaces all four limits together or, when the key is absent, leaves them as they are. There is
// no way to give only some of them.
void noise_limits(const QJsonObject& form, QLatin1String key, std::array<std::uint16_t, 4>& values) {
    if (!form.contains(key)) {
        return;
    }
    const QJsonValue value = form.value(key);
    if (!value.isArray() || value.toArray().size() != 4) {
        invalid(key);
    }
    const QJsonArray elements = value.toArray();
    for (qsizetype i = 0; i < 4; ++i) {
        // The integer helper reads from an object by key, so each array element is wrapped in a
        // one-key object to get the same type and range checks. The range of 0 to 100 fits the
        // 16-bit target.
        const QJsonObject holder{{QLatin1String("v"), elements[i]}};
        values[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(integer(holder, QLatin1String("v"), 0, 0, 100));
    }
}

// Applies the "noise" object over the settings already there, so {seed: 7} changes the seed and
// nothing else. It expects the key to be present, which the caller checks; without it the
// undefined value would be refused.
void read_noise(const QJsonObject& gradient_form, GradientNoiseSettings& noise) {
    const QLatin1String key("noise");
    const QJsonValue value = gradient_form.value(key);
    if (!value.isObject()) {
        invalid(key);
    }
    const QJsonObject form = value.toObject();
    keys(form, {QLatin1String("seed"), QLatin1String("roughness"), QLatin1String("transparency"),
                QLatin1String("restrictColors"), QLatin1String("colorModel"), QLatin1String("minimum"),
                QLatin1String("maximum")});
    // Read as a double because seeds go up to 4294967295, beyond a signed 32-bit int; a double
    // holds every such whole number exactly.
    const double seed = number(form, QLatin1String("seed"), noise.seed, 0.0, kMaxSeed);
    // A fraction is refused, not cut off: 12.5 differs from its floor of 12, so it never reaches
    // the cast.
    if (seed != std::floor(seed)) {
        invalid("noise.seed");
    }
    noise.seed = static_cast<std::uint32_t>(seed);
    noise.roughness = static_cast<std::uint16_t>(integer(form, QLatin1String("roughness"), noise.roughness, 0, 4096));
    noise.transparency = boolean(form, QLatin1String("transparency"), noise.transparency);
    noise.restrict_colors = boolean(form, QLatin1String("restrictColors"), noise.restrict_colors);
    noise.color_model = static_cast<GradientNoiseColorModel>(
        choice(form, QLatin1String("colorModel"), kColorModels, static_cast<int>(noise.color_model)));
    noise_limits(form, QLatin1String("minimum"), noise.minimum);
    noise_limits(form, QLatin1String("maximum"), noise.maximum);
    // Runs after both arrays are read, since one may come from the form and the other from the
    // kept settings. With a kept maximum of 60, a new minimum of 70 is refused even though 70
    // alone is in range; equal limits pass.
    for (std::size_t i = 0; i < 4; ++i) {
        if (noise.minimum[i] > noise.maximum[i]) {
            invalid("noise.minimum");
        }
    }
}

// Edits the gradient in a fixed order: the preset first, then single settings, then stops and
// noise, then the check for missing colour stops, and last the resolving of foreground and
// background. The preset must come first because it replaces the whole definition and would wipe
// out any override applied before it.
LayerStyleGradient gradient(ScriptEngineHost& host, const QJsonObject& form, LayerStyleGradient current) {
    keys(form, {QLatin1String("presetId"), QLatin1String("form"), QLatin1String("name"), QLatin1String("type"),
                QLatin1String("colorStops"), QLatin1String("alphaStops"), QLatin1String("smoothness"),
                QLatin1String("angle"), QLatin1String("scale"), QLatin1String("reverse"), QLatin1String("dither"),
                QLatin1String("interpolation"), QLatin1String("alignWithLayer"), QLatin1String("offsetX"),
                QLatin1String("offsetY"), QLatin1String("noise"), QLatin1String("foreground"),
                QLatin1String("background")});
    const bool preset = form.contains(QLatin1String("presetId"));
    if (preset) {
        // These keys would rebuild what the preset supplies, so combining them is refused. The
        // name and smoothness may still be given and override the preset's.
        if (form.contains(QLatin1String("colorStops")) || form.contains(QLatin1String("alphaStops")) ||
            form.contains(QLatin1String("noise")) || form.contains(QLatin1String("form"))) {
            invalid("gradient.presetId");
        }
        const GradientLibraryEntry* entry =
            host.vector_gradient_library().find_entry(string(form, QLatin1String("presetId"), QString()));
        if (entry == nullptr) {
            invalid("gradient.presetId");
        }
        // Only the definition is copied from the preset; type, angle, scale, offsets and the other
        // placement settings stay those of the current gradient unless the form sets them.
        current.definition = entry->definition;
    }
    // A reference into current, so every change made through it is part of the returned value.
    GradientDefinition& definition = current.definition;
    // With a preset the form key is already refused, so the fallback applies here and the preset's
    // own form stands.
    definition.form = static_cast<GradientForm>(
        choice(form, QLatin1String("form"), kGradientForms, static_cast<int>(definition.form)));
    definition.name =
        string(form, QLatin1String("name"), QString::fromStdString(definition.name)).toStdString();
    current.type = static_cast<LayerStyleGradientType>(
        choice(form, QLatin1String("type"), kGradientTypes, static_cast<int>(current.type)));
    definition.smoothness =
        static_cast<std::uint16_t>(integer(form, QLatin1String("smoothness"), definition.smoothness, 0, 4096));
    current.angle_degrees =
        static_cast<float>(number(form, QLatin1String("angle"), current.angle_degrees, -kAngleLimit, kAngleLimit));
    current.scale = static_cast<float>(number(form, QLatin1String("scale"), current.scale, kMinScale, kMaxScale));
    current.reverse = boolean(form, QLatin1String("reverse"), current.reverse);
    current.dither = boolean(form, QLatin1String("dither"), current.dither);
    current.interpolation = static_cast<GradientInterpolationMethod>(
        choice(form, QLatin1String("interpolation"), kInterpolations, static_cast<int>(current.interpolation)));
    current.align_with_layer = boolean(form, QLatin1String("alignWithLayer"), current.align_with_layer);
    current.offset_x_percent = static_cast<float>(
        number(form, QLatin1String("offsetX"), current.offset_x_percent, -kLengthLimit, kLengthLimit));
    current.offset_y_percent = static_cast<float>(
        number(form, QLatin1String("offsetY"), current.offset_y_percent, -kLengthLimit, kLengthLimit));

    // Remembered because an empty list that the script asked for is treated differently below from
    // one that was simply never filled.
    const bool given_stops = form.contains(QLatin1String("colorStops"));
    if (given_stops) {
        definition.color_stops = color_stops(form);
    }
    if (form.contains(QLatin1String("alphaStops"))) {
        definition.alpha_stops = alpha_stops(form);
    }
    if (form.contains(QLatin1String("noise"))) {
        read_noise(form, definition.noise);
    }
    // A solid gradient needs at least one colour stop. An explicit empty array is refused, while a
    // form that says nothing about stops, such as one that turns a noise gradient without stops
    // into a solid one, gets a ramp from black at 0 to white at 1. A noise gradient may have no
    // stops.
    if (definition.form == GradientForm::solid && definition.color_stops.empty()) {
        if (given_stops) {
            invalid("colorStops.length");
        }
        definition.color_stops = {GradientColorStop{0.0f, RgbColor{0, 0, 0}},
                                  GradientColorStop{1.0f, RgbColor{255, 255, 255}}};
    }
    // If the form names just one of the two colours, the other is black for the foreground or
    // white for the background.
    const RgbColor foreground = color_under(form, QLatin1String("foreground"), QStringLiteral("#000000"));
    const RgbColor background = color_under(form, QLatin1String("background"), QStringLiteral("#ffffff"));
    // Resolving is limited to forms that bring in new stops or name one of the two colours. An
    // edit such as {angle: 45} therefore leaves the stops exactly as they were, and is not
    // resolved against the default black and white.
    if (preset || given_stops || form.contains(QLatin1String("foreground")) ||
        form.contains(QLatin1String("background"))) {
        definition = resolve_gradient_definition(std::move(definition), foreground, background);
    }
    return current;
}

// A new pattern id no stored pattern has.
std::string unused_pattern_id(const PatternStore& store) {
    // Draws ids until the store has no entry under one, so the caller can add a pattern without
    // touching a stored one.
    std::string id;
    do {
        id = generate_pattern_uuid();
    } while (store.find(id) != nullptr);
    return id;
}

// The stored id a library resource takes: its own, unless the store holds
// other pixels under it; then that of a stored pattern with the same name
// and pixels, else a new one.
std::string library_pattern_id(const PatternStore& store, const PatternResource& resource) {
    // Fills refer to patterns by id, so library pixels must not take over an id that already
    // stands for other pixels. Suppose the library's "Dots" has id A, the store holds other pixels
    // under A, and B is a stored "Dots" with equal pixels: the result is B, so choosing the same
    // preset repeatedly adds no further copies.
    const PatternResource* holder = store.find(resource.id);
    if (holder == nullptr || presets::pattern_tiles_equal(holder->pixels, resource.pixels)) {
        return resource.id;
    }
    for (const PatternResource& stored : store.patterns) {
        if (stored.name == resource.name && presets::pattern_tiles_equal(stored.pixels, resource.pixels)) {
            return stored.id;
        }
    }
    return unused_pattern_id(store);
}

// Picks the pattern if the form names one, then applies the placement settings over the fill's
// own. A form with neither resourceId nor source keeps the fill's pattern, so {type: "pattern",
// scale: 2} only rescales it. A resourceId without a source is looked up in the document.
void read_pattern(ScriptEngineHost& host, const QJsonObject& form, PatternStore& store, VectorFill& fill) {
    if (form.contains(QLatin1String("resourceId")) || form.contains(QLatin1String("source"))) {
        const QString source = string(form, QLatin1String("source"), QStringLiteral("document"));
        const QString id = string(form, QLatin1String("resourceId"), QString());
        // Holds a copy, so the new id and origin set below alter neither the library nor a stored
        // entry, and adopt may change the store without leaving a pointer into it behind.
        std::optional<PatternResource> resource;
        const bool library = source == QLatin1String("library");
        if (library) {
            resource = host.vector_pattern_library().resource_for_entry(id);
        } else if (source == QLatin1String("document")) {
            if (const PatternResource* stored = store.find(id.toStdString())) {
                resource = *stored;
            }
        } else {
            invalid("pattern.source");
        }
        // The empty case is tested first, as the pixels can only be read from a resource that was
        // found. Tiles that cannot be rendered are refused from either source.
        if (!resource || pattern_tile_is_unrenderable(resource->pixels)) {
            invalid("pattern.resourceId");
        }
        if (library) {
            // The id must be settled before adopt, while the store can still show whether it is
            // taken. The fill then records this id, which can differ from the one the script
            // passed.
            resource->id = library_pattern_id(store, *resource);
            resource->origin = 1;
            store.adopt(*resource);
        }
        fill.pattern_id = resource->id;
        fill.pattern_name = resource->name;
    }
    // Covers both paths: a pattern just chosen, and one kept from the fill because the form named
    // none. A fill whose kept id is not in the store cannot become a pattern fill this way.
    if (store.find(fill.pattern_id) == nullptr) {
        invalid("pattern.resourceId");
    }
    fill.pattern_scale = number(form, QLatin1String("scale"), fill.pattern_scale, kMinScale, kMaxScale);
    fill.pattern_angle = number(form, QLatin1String("angle"), fill.pattern_angle, -kAngleLimit, kAngleLimit);
    fill.pattern_linked = boolean(form, QLatin1String("linked"), fill.pattern_linked);
    fill.pattern_offset_x = number(form, QLatin1String("offsetX"), fill.pattern_offset_x, -kLengthLimit, kLengthLimit);
    fill.pattern_offset_y = number(form, QLatin1String("offsetY"), fill.pattern_offset_y, -kLengthLimit, kLengthLimit);
}

// Writes keys that gradient() accepts, so a script can edit the result and pass it back. presetId,
// foreground and background are left out, because the definition keeps the stops themselves and
// not where they came from.
QJsonObject gradient_json(const LayerStyleGradient& gradient) {
    const GradientDefinition& definition = gradient.definition;
    QJsonArray colors;
    for (const GradientColorStop& stop : definition.color_stops) {
        // A kind other than foreground or background is written as "color", so the script always
        // gets a usable token. Locations are floats widened to double, so a stored 0.1 reads as
        // about 0.100000001.
        const int kind = static_cast<int>(stop.kind);
        colors.append(QJsonObject{
            {QLatin1String("position"), static_cast<double>(stop.location)},
            {QLatin1String("color"), color_text(stop.color)},
            {QLatin1String("midpoint"), static_cast<double>(stop.midpoint)},
            {QLatin1String("kind"), kind == 1 || kind == 2 ? token(kStopKinds, kind) : token(kStopKinds, 0)},
        });
    }
    QJsonArray alphas;
    for (const GradientAlphaStop& stop : definition.alpha_stops) {
        alphas.append(QJsonObject{
            {QLatin1String("position"), static_cast<double>(stop.location)},
            {QLatin1String("opacity"), static_cast<double>(stop.opacity)},
            {QLatin1String("midpoint"), static_cast<double>(stop.midpoint)},
        });
    }
    // Noise settings are written whatever the form, just as the colour stops are, so a script sees
    // both sets even though the form names one.
    const GradientNoiseSettings& noise = definition.noise;
    QJsonArray minimum;
    QJsonArray maximum;
    for (std::size_t i = 0; i < 4; ++i) {
        minimum.append(static_cast<int>(noise.minimum[i]));
        maximum.append(static_cast<int>(noise.maximum[i]));
    }
    // A type without a token is written as the first one. Interpolation and the noise colour model
    // have no such fallback and come out as an empty string in that case.
    const int type = static_cast<int>(gradient.type);
    return QJsonObject{
        {QLatin1String("form"), definition.form == GradientForm::noise ? QStringLiteral("noise")
                                                                      : QStringLiteral("solid")},
        {QLatin1String("name"), QString::fromStdString(definition.name)},
        {QLatin1String("type"), token(kGradientTypes, type).isEmpty() ? token(kGradientTypes, 0)
                                                                       : token(kGradientTypes, type)},
        {QLatin1String("colorStops"), colors},
        {QLatin1String("alphaStops"), alphas},
        {QLatin1String("smoothness"), static_cast<int>(definition.smoothness)},
        {QLatin1String("angle"), static_cast<double>(gradient.angle_degrees)},
        {QLatin1String("scale"), static_cast<double>(gradient.scale)},
        {QLatin1String("reverse"), gradient.reverse},
        {QLatin1String("dither"), gradient.dither},
        {QLatin1String("interpolation"), token(kInterpolations, static_cast<int>(gradient.interpolation))},
        {QLatin1String("alignWithLayer"), gradient.align_with_layer},
        {QLatin1String("offsetX"), static_cast<double>(gradient.offset_x_percent)},
        {QLatin1String("offsetY"), static_cast<double>(gradient.offset_y_percent)},
        {QLatin1String("noise"),
         QJsonObject{
             {QLatin1String("seed"), static_cast<double>(noise.seed)},
             {QLatin1String("roughness"), static_cast<int>(noise.roughness)},
             {QLatin1String("transparency"), noise.transparency},
             {QLatin1String("restrictColors"), noise.restrict_colors},
             {QLatin1String("colorModel"), token(kColorModels, static_cast<int>(noise.color_model))},
             {QLatin1String("minimum"), minimum},
             {QLatin1String("maximum"), maximum},
         }},
    };
}

}  // namespace

// Accepts a string or an object. Apart from "none", any string is taken as a solid colour, so the
// text "gradient" would be parsed as a colour and not select that kind. Settings of the kinds not
// chosen stay in the fill: after a change to none, {type: "solid"} brings the earlier colour back.
VectorFill paint(ScriptEngineHost& host, const QJsonValue& value, PatternStore& store, VectorFill current) {
    QJsonObject form;
    if (value.isString()) {
        const QString text = value.toString();
        form = text == QLatin1String("none")
                   ? QJsonObject{{QLatin1String("type"), text}}
                   : QJsonObject{{QLatin1String("type"), QStringLiteral("solid")}, {QLatin1String("color"), text}};
    } else if (value.isObject()) {
        form = value.toObject();
    } else {
        invalid("paint");
    }
    // Without a type the current kind applies, so {color: "#ff0000"} recolours a solid fill. On a
    // gradient fill the same object is refused, as each branch lists the keys allowed for its
    // kind.
    const QString type = string(form, QLatin1String("type"), token(kPaintTypes, static_cast<int>(current.kind)));
    if (type == QLatin1String("none")) {
        keys(form, {QLatin1String("type")});
        current.kind = VectorFillKind::none;
    } else if (type == QLatin1String("solid")) {
        keys(form, {QLatin1String("type"), QLatin1String("color")});
        current.kind = VectorFillKind::solid;
        // The current colour goes through text and back as the fallback, so omitting the colour
        // leaves it alone.
        current.color = color_under(form, QLatin1String("color"), color_text(current.color));
    } else if (type == QLatin1String("gradient")) {
        keys(form, {QLatin1String("type"), QLatin1String("gradient")});
        current.kind = VectorFillKind::gradient;
        // A missing gradient object is treated as an empty one, so {type: "gradient"} keeps the
        // fill's gradient; if that is solid and has no colour stops, gradient() supplies black to
        // white.
        const QJsonObject gradient_form = form.contains(QLatin1String("gradient"))
                                              ? child_object(form, QLatin1String("gradient"))
                                              : QJsonObject();
        current.gradient = gradient(host, gradient_form, std::move(current.gradient));
    } else if (type == QLatin1String("pattern")) {
        keys(form, {QLatin1String("type"), QLatin1String("source"), QLatin1String("resourceId"),
                    QLatin1String("scale"), QLatin1String("angle"), QLatin1String("linked"), QLatin1String("offsetX"),
                    QLatin1String("offsetY")});
        current.kind = VectorFillKind::pattern;
        // Unlike the gradient branch, this changes current in place and may add to the store.
        read_pattern(host, form, store, current);
    } else {
        invalid("paint.type");
    }
    return current;
}

// Writes only the settings of the active kind, with keys that paint() accepts for it. A pattern's
// source is "document" even if it was chosen from the library, because its id refers to the store
// by then.
QJsonObject paint_json(const VectorFill& fill) {
    switch (fill.kind) {
    case VectorFillKind::none: return QJsonObject{{QLatin1String("type"), QStringLiteral("none")}};
    case VectorFillKind::solid:
        return QJsonObject{{QLatin1String("type"), QStringLiteral("solid")},
                           {QLatin1String("color"), color_text(fill.color)}};
    case VectorFillKind::gradient:
        return QJsonObject{{QLatin1String("type"), QStringLiteral("gradient")},
                           {QLatin1String("gradient"), gradient_json(fill.gradient)}};
    case VectorFillKind::pattern:
        return QJsonObject{
            {QLatin1String("type"), QStringLiteral("pattern")},
            {QLatin1String("source"), QStringLiteral("document")},
            {QLatin1String("resourceId"), QString::fromStdString(fill.pattern_id)},
            {QLatin1String("scale"), fill.pattern_scale},
            {QLatin1String("angle"), fill.pattern_angle},
            {QLatin1String("linked"), fill.pattern_linked},
            {QLatin1String("offsetX"), fill.pattern_offset_x},
            {QLatin1String("offsetY"), fill.pattern_offset_y},
        };
    }
    // Reached only if kind holds a value outside the enumerators above; the script then gets an
    // empty object.
    return QJsonObject();
}

// Edits the stroke key by key, falling back to its current values. Since current is a copy, a form
// refused halfway leaves the caller's stroke as it was.
VectorStroke stroke(ScriptEngineHost& host, const QJsonObject& form, PatternStore& store, VectorStroke current) {
    keys(form, {QLatin1String("enabled"), QLatin1String("fillEnabled"), QLatin1String("width"), QLatin1String("paint"),
                QLatin1String("alignment"), QLatin1String("cap"), QLatin1String("join"), QLatin1String("dashes"),
                QLatin1String("dashOffset"), QLatin1String("miterLimit"), QLatin1String("opacity"),
                QLatin1String("blendMode"), QLatin1String("scaleLock"), QLatin1String("adjust")});
    current.enabled = boolean(form, QLatin1String("enabled"), current.enabled);
    current.fill_enabled = boolean(form, QLatin1String("fillEnabled"), current.fill_enabled);
    current.width = number(form, QLatin1String("width"), current.width, 0.0, kMaxStrokeWidth);
    // The test is needed because paint() refuses an undefined value; without it every form lacking
    // a paint would fail.
    if (form.contains(QLatin1String("paint"))) {
        current.paint = paint(host, form.value(QLatin1String("paint")), store, std::move(current.paint));
    }
    current.alignment = static_cast<VectorStrokeAlignment>(
        choice(form, QLatin1String("alignment"), kAlignments, static_cast<int>(current.alignment)));
    current.cap = static_cast<VectorStrokeCap>(choice(form, QLatin1String("cap"), kCaps, static_cast<int>(current.cap)));
    current.join =
        static_cast<VectorStrokeJoin>(choice(form, QLatin1String("join"), kJoins, static_cast<int>(current.join)));
    current.dash_offset = number(form, QLatin1String("dashOffset"), current.dash_offset, -kLengthLimit, kLengthLimit);
    // The lower bound is 1 because a miter limit is the ratio of miter length to stroke width,
    // which cannot be less than 1.
    current.miter_limit = number(form, QLatin1String("miterLimit"), current.miter_limit, 1.0, 10000.0);
    current.opacity = number(form, QLatin1String("opacity"), current.opacity, 0.0, 1.0);
    current.scale_lock = boolean(form, QLatin1String("scaleLock"), current.scale_lock);
    current.adjust = boolean(form, QLatin1String("adjust"), current.adjust);
    if (form.contains(QLatin1String("blendMode"))) {
        BlendMode mode = BlendMode::normal;
        if (!script_blend_mode_from_id(string(form, QLatin1String("blendMode"), QString()), mode)) {
            invalid("stroke.blendMode");
        }
        current.blend_mode = mode;
    }
    // Stands outside the block above so that it tests a kept mode as well as a given one: a stroke
    // already in pass-through is refused until the form names another mode.
    if (current.blend_mode == BlendMode::pass_through) {
        invalid("stroke.blendMode");
    }
    // No key keeps the current dashes, while an empty array clears them.
    if (form.contains(QLatin1String("dashes"))) {
        std::vector<double> dashes;
        for (const QJsonValue& element : array_under(form, QLatin1String("dashes"), kStrokeMaxDashes)) {
            // Wrapped in an object for the same reason as the noise limits: the number helper
            // looks values up by key.
            const QJsonObject holder{{QLatin1String("dash"), element}};
            dashes.push_back(required_number(holder, QLatin1String("dash"), 0.0, kMaxDash));
        }
        // Single zeros are fine, so [0, 4] passes, but [0, 0] is refused because a dash pattern of
        // no length cannot advance along the path. The empty test comes first since none_of is
        // true for an empty list.
        if (!dashes.empty() && std::none_of(dashes.begin(), dashes.end(), [](double d) { return d > 0.0; })) {
            invalid("dashes");
        }
        current.dashes = std::move(dashes);
    }
    return current;
}

// Writes the same set of keys that stroke() reads, so the result can be changed and handed back.
QJsonObject stroke_json(const VectorStroke& stroke) {
    QJsonArray dashes;
    for (const double dash : stroke.dashes) {
        dashes.append(dash);
    }
    return QJsonObject{
        {QLatin1String("enabled"), stroke.enabled},
        {QLatin1String("fillEnabled"), stroke.fill_enabled},
        {QLatin1String("width"), stroke.width},
        {QLatin1String("paint"), paint_json(stroke.paint)},
        {QLatin1String("alignment"), token(kAlignments, static_cast<int>(stroke.alignment))},
        {QLatin1String("cap"), token(kCaps, static_cast<int>(stroke.cap))},
        {QLatin1String("join"), token(kJoins, static_cast<int>(stroke.join))},
        {QLatin1String("dashes"), dashes},
        {QLatin1String("dashOffset"), stroke.dash_offset},
        {QLatin1String("miterLimit"), stroke.miter_limit},
        {QLatin1String("opacity"), stroke.opacity},
        {QLatin1String("blendMode"), script_blend_mode_id(stroke.blend_mode)},
        {QLatin1String("scaleLock"), stroke.scale_lock},
        {QLatin1String("adjust"), stroke.adjust},
    };
}

// Collects the ids that the readers take: presetId for gradients, and source with resourceId for
// patterns, so an entry's values can be copied straight into a paint.
QJsonObject resources(ScriptEngineHost& host, const Document& document) {
    QJsonArray shapes;
    for (const CustomShapeLibraryEntry& entry : host.vector_custom_shape_library().entries()) {
        shapes.append(QJsonObject{{QLatin1String("resourceId"), entry.shape_id},
                                  {QLatin1String("name"), entry.name},
                                  {QLatin1String("folder"), entry.folder}});
    }
    QJsonArray gradients;
    for (const GradientLibraryEntry& entry : host.vector_gradient_library().entries()) {
        gradients.append(QJsonObject{{QLatin1String("presetId"), entry.id},
                                     {QLatin1String("name"), entry.name},
                                     {QLatin1String("folder"), entry.folder}});
    }
    QJsonArray patterns;
    for (const PatternLibraryEntry& entry : host.vector_pattern_library().entries()) {
        patterns.append(QJsonObject{{QLatin1String("source"), QStringLiteral("library")},
                                    {QLatin1String("resourceId"), entry.id},
                                    {QLatin1String("name"), entry.name},
                                    {QLatin1String("folder"), entry.folder},
                                    {QLatin1String("width"), entry.size.width()},
                                    {QLatin1String("height"), entry.size.height()}});
    }
    // The document's own patterns follow the library's and have no folder. One present in both
    // places is listed twice, told apart by its source.
    for (const PatternResource& pattern : document.metadata().pattern_store.patterns) {
        patterns.append(QJsonObject{{QLatin1String("source"), QStringLiteral("document")},
                                    {QLatin1String("resourceId"), QString::fromStdString(pattern.id)},
                                    {QLatin1String("name"), QString::fromStdString(pattern.name)},
                                    {QLatin1String("width"), pattern.pixels.width()},
                                    {QLatin1String("height"), pattern.pixels.height()}});
    }
    return QJsonObject{{QLatin1String("customShapes"), shapes},
                       {QLatin1String("gradients"), gradients},
                       {QLatin1String("patterns"), patterns}};
}

}  // namespace velmor::ui::script_vector
