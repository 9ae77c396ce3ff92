/*
 * Turns the loosely typed entries of a descriptor into colours, gradients and contours, and
 * supplies the ids that gradients are written with. Small lookup helpers check a value's kind and
 * hand out a pointer or a number, and conversion helpers bring that number into range before it is
 * narrowed. parse_layer_style_gradient reads the placement keys itself and passes the inner object
 * to read_definition, which gets its stop colours from descriptor_rgb_color. That function picks a
 * conversion by colour class and uses the caller's converter for ink, gray and RGB. No changing
 * state is shared, so calls may come in any order.
 */
#include "formats/psd/style_descriptor_values.h"

#include "formats/psd/color_mode_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmor::psd {

namespace {

// Not-a-number and infinities count as 0, so that clamps and sorts see a number.
double finite_or_zero(double value) noexcept {
    return std::isfinite(value) ? value : 0.0;
}

// Tells a stored number from a missing one, which number() cannot do because it answers both a
// stored 0 and an absent key with 0. descriptor_rgb_color needs the difference to choose between
// the two RGB forms.
bool holds_number(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    if (value == nullptr) {
        return false;
    }
    switch (value->kind) {
    case DescriptorValue::Kind::integer:
    case DescriptorValue::Kind::large_integer:
    case DescriptorValue::Kind::number:
    case DescriptorValue::Kind::unit_number:
        return true;
    default:
        return false;
    }
}

double number(const DescriptorObject& object, std::string_view key, double fallback = 0.0) {
    return descriptor_number(object, key, fallback);
}

// The clamp comes before the rounding, so the result fits a byte whatever the input. Halves round
// up: 0.5 gives 127.5 and so 128, while 0.75 gives 191.25 and so 191.
std::uint8_t unit_to_byte(double unit) noexcept {
    return static_cast<std::uint8_t>(std::lround(std::clamp(finite_or_zero(unit), 0.0, 1.0) * 255.0));
}


// The stored figure is percent of black, so it is inverted into a light level first: 25 percent
// gives 0.75 and level 191. A value that is not finite counts as no ink, level 255.
RgbColor gray_color(double gray_percent, const CmykColorConverter& converter) {
    const std::uint8_t level = unit_to_byte(1.0 - finite_or_zero(gray_percent) / 100.0);
    // The duotone ramp takes precedence over the gray transform when the converter has both; with
    // neither, the level is used for all three channels.
    if (converter.duotone_ramp != nullptr) {
        return (*converter.duotone_ramp)[level];
    }
    if (converter.gray_transform != nullptr) {
        return converter.gray_transform->convert_single(level);
    }
    return {level, level, level};
}

// The object items of the list under `key`, in list order.
std::vector<const DescriptorObject*> object_items(const DescriptorObject& object, std::string_view key) {
    // The pointers are borrowed from the descriptor, so they hold only while it lives unchanged.
    // Items of another kind are skipped, which means that a position here may differ from the
    // position in the stored list.
    std::vector<const DescriptorObject*> items;
    const DescriptorValue* list = descriptor_value(object, key);
    if (list == nullptr || list->kind != DescriptorValue::Kind::list) {
        return items;
    }
    for (const DescriptorValue& item : list->items) {
        if (item.kind == DescriptorValue::Kind::object && item.object != nullptr) {
            items.push_back(item.object.get());
        }
    }
    return items;
}

// Null means a missing key or another kind of value, while an empty stored text still gives a
// pointer. The pointer refers into the descriptor; copy the string if it has to live longer.
const std::string* text(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::text ? &value->text : nullptr;
}

// Accepts only the enumerated kind, so an id stored as plain text counts as missing. The result is
// borrowed in the same way as that of text().
const std::string* enum_value(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::enumerated ? &value->enum_value : nullptr;
}

// Locations are stored on a scale of 0 to 4096, so 1024 becomes 0.25. The result is always a
// finite number, which the sorts in read_definition depend on for a consistent order.
float stop_location(const DescriptorObject& stop) {
    return static_cast<float>(std::clamp(finite_or_zero(number(stop, "Lctn", 0.0)) / 4096.0, 0.0, 1.0));
}

// A midpoint that is not finite falls back to 50 percent, halfway between the stops, rather than
// to 0 as a location does.
float stop_midpoint(const DescriptorObject& stop) {
    const double midpoint = number(stop, "Mdpn", 50.0);
    return static_cast<float>(std::clamp((std::isfinite(midpoint) ? midpoint : 50.0) / 100.0, 0.0, 1.0));
}

// Rounded to 0..4096; below 1 (not a number included) gives 0.
std::uint16_t scale_4096(double value) noexcept {
    const double rounded = std::round(finite_or_zero(value));
    // Returning here keeps negative values away from the unsigned cast below, and the upper limit
    // is applied before that cast too: 5000 becomes 4096.
    if (rounded < 1.0) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::min(rounded, 4096.0));
}

// A "long" holds the seed's 32-bit pattern: negative values are seeds from
// 2^31 up.
std::uint32_t noise_seed(double value) noexcept {
    if (!std::isfinite(value)) {
        return 0;
    }
    // The fraction goes first, so -0.5 becomes zero and is not treated as a negative seed.
    const double whole = std::trunc(value);
    if (whole < 0.0) {
        // Going through the signed type keeps the bits: -1 becomes 4294967295. The bound is tested
        // first because converting a double outside the 32-bit range is undefined; anything lower
        // gives 0.
        return whole >= -2147483648.0 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)) : 0u;
    }
    return static_cast<std::uint32_t>(std::min(whole, 4294967295.0));
}

std::array<std::uint16_t, 4> gradient_noise_range(const DescriptorObject& object, std::string_view key,
                                                  std::uint16_t fallback) {
    // Each of the four slots starts at the fallback and is replaced only by a usable item. A list
    // of two numbers thus leaves the last two slots at the fallback, and items past the fourth are
    // ignored.
    std::array<std::uint16_t, 4> range{fallback, fallback, fallback, fallback};
    const DescriptorValue* list = descriptor_value(object, key);
    if (list == nullptr || list->kind != DescriptorValue::Kind::list) {
        return range;
    }
    for (std::size_t i = 0; i < range.size() && i < list->items.size(); ++i) {
        const DescriptorValue& item = list->items[i];
        if (item.kind == DescriptorValue::Kind::integer) {
            // Only the plain integer and number kinds count here; an item of another kind, or one
            // that is not finite, leaves its slot as it was.
            range[i] = static_cast<std::uint16_t>(std::clamp(item.integer, 0, 100));
        } else if (item.kind == DescriptorValue::Kind::number && std::isfinite(item.number)) {
            range[i] = static_cast<std::uint16_t>(std::clamp(std::round(item.number), 0.0, 100.0));
        }
    }
    return range;
}

LayerStyleGradientType gradient_type(const DescriptorObject& holder) {
    const std::string* type = enum_value(holder, "Type");
    if (type == nullptr) {
        return LayerStyleGradientType::linear;
    }
    // The trailing space is part of a four-character id, so the comparison has to include it. An
    // unknown id ends as linear, the same as a missing one.
    if (*type == "Rdl ") return LayerStyleGradientType::radial;
    if (*type == "Angl") return LayerStyleGradientType::angle;
    if (*type == "Rflc") return LayerStyleGradientType::reflected;
    if (*type == "Dmnd") return LayerStyleGradientType::diamond;
    if (*type == "shapeburst") return LayerStyleGradientType::shape_burst;
    return LayerStyleGradientType::linear;
}

GradientInterpolationMethod interpolation(const DescriptorObject& holder) {
    const std::string* method = enum_value(holder, "gs99");
    // The long key is consulted only when "gs99" holds no enumeration. A "gs99" with an unknown id
    // still wins and gives classic.
    if (method == nullptr) {
        method = enum_value(holder, "gradientsInterpolationMethod");
    }
    if (method == nullptr) {
        return GradientInterpolationMethod::classic;
    }
    if (*method == "Perc" || *method == "perceptual") return GradientInterpolationMethod::perceptual;
    if (*method == "Lnr " || *method == "linear") return GradientInterpolationMethod::linear;
    if (*method == "Smoo" || *method == "smooth") return GradientInterpolationMethod::smooth;
    if (*method == "GIMs" || *method == "stripes") return GradientInterpolationMethod::stripes;
    return GradientInterpolationMethod::classic;
}

// Several ids lead to the same model, and an unknown or missing one gives RGB.
GradientNoiseColorModel noise_color_model(const DescriptorObject& gradient) {
    const std::string* model = enum_value(gradient, "ClrS");
    if (model == nullptr) {
        return GradientNoiseColorModel::rgb;
    }
    if (*model == "HSBl" || *model == "HSB " || *model == "HSBC") return GradientNoiseColorModel::hsb;
    if (*model == "LbCl" || *model == "Lab " || *model == "LABC") return GradientNoiseColorModel::lab;
    return GradientNoiseColorModel::rgb;
}

// Appends to the stop lists without clearing them, so the definition has to come in fresh, as
// parse_layer_style_gradient passes it. Stops are read for noise gradients as well as for solid
// ones.
void read_definition(const DescriptorObject& grad, const CmykColorConverter& converter, GradientDefinition& definition) {
    if (const std::string* name = text(grad, "Nm  ")) {
        definition.name = *name;
    }
    const std::string* form = enum_value(grad, "GrdF");
    definition.form = form != nullptr && *form == "ClNs" ? GradientForm::noise : GradientForm::solid;
    // A missing smoothness counts as 4096, the top of the scale, whereas the noise roughness below
    // defaults to its middle, 2048.
    definition.smoothness = scale_4096(number(grad, "Intr", 4096.0));
    if (definition.form == GradientForm::noise) {
        GradientNoiseSettings& noise = definition.noise;
        noise.transparency = descriptor_bool(grad, "ShTr", false);
        noise.restrict_colors = descriptor_bool(grad, "VctC", true);
        noise.color_model = noise_color_model(grad);
        noise.seed = noise_seed(number(grad, "RndS", 0.0));
        noise.roughness = scale_4096(number(grad, "Smth", 2048.0));
        noise.minimum = gradient_noise_range(grad, "Mnm ", 0);
        noise.maximum = gradient_noise_range(grad, "Mxm ", 100);
        // The palette is taken from the converter, not from the descriptor.
        noise.palette = converter.gray_ramp;
    }
    for (const DescriptorObject* item : object_items(grad, "Clrs")) {
        GradientColorStop stop;
        const std::string* type = enum_value(*item, "Type");
        // A missing or unknown type makes an ordinary colour stop, so its own colour is used.
        stop.kind = type == nullptr         ? GradientColorStopKind::color
                    : *type == "FrgC"       ? GradientColorStopKind::foreground
                    : *type == "BckC"       ? GradientColorStopKind::background
                                            : GradientColorStopKind::color;
        stop.location = stop_location(*item);
        // Stands in when the stop has no colour object: white for a background stop, black for the
        // others.
        const RgbColor missing =
            stop.kind == GradientColorStopKind::background ? RgbColor{255, 255, 255} : RgbColor{0, 0, 0};
        stop.color = descriptor_rgb_color(*item, "Clr ", converter, missing);
        stop.midpoint = stop_midpoint(*item);
        definition.color_stops.push_back(stop);
    }
    for (const DescriptorObject* item : object_items(grad, "Trns")) {
        GradientAlphaStop stop;
        stop.location = stop_location(*item);
        stop.opacity = percent_to_unit(number(*item, "Opct", 100.0));
        stop.midpoint = stop_midpoint(*item);
        definition.alpha_stops.push_back(stop);
    }
    // Sorting waits until both lists are complete, since a file may store stops in any order. It
    // has to be stable: with two stops at 0.5, swapping them would exchange the colours on the two
    // sides of a hard edge.
    std::stable_sort(definition.color_stops.begin(), definition.color_stops.end(),
                     [](const GradientColorStop& a, const GradientColorStop& b) { return a.location < b.location; });
    std::stable_sort(definition.alpha_stops.begin(), definition.alpha_stops.end(),
                     [](const GradientAlphaStop& a, const GradientAlphaStop& b) { return a.location < b.location; });
}

// A stored number, or the fallback when it is not finite as a float (a
// double beyond the float range would become an infinity).
float finite_float(double value, float fallback) noexcept {
    // The magnitude is compared as a double before the cast, because narrowing a value outside the
    // float range is undefined. 1e39 is finite as a double yet gives the fallback.
    if (!std::isfinite(value) || std::abs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return fallback;
    }
    return static_cast<float>(value);
}

}  // namespace

// For hue 210, saturation 50, brightness 100: scaled is 3.5, so sector 3 and f 0.5; p is 0.5, q
// and t are 0.75. Row 3 picks p, q, v, which gives 128, 191, 255.
RgbColor rgb_from_hsb(double hue, double saturation, double brightness) noexcept {
    // The inner remainder keeps the sign of the hue, so 360 is added and the remainder taken
    // again: -30 becomes 330, and 390 becomes 30.
    const double h = std::fmod(std::fmod(finite_or_zero(hue), 360.0) + 360.0, 360.0);
    const double s = std::clamp(finite_or_zero(saturation) / 100.0, 0.0, 1.0);
    const double v = std::clamp(finite_or_zero(brightness) / 100.0, 0.0, 1.0);
    const double scaled = h / 60.0;
    const int sector = static_cast<int>(scaled) % 6;
    const double f = scaled - std::floor(scaled);
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    // Per sector, which of v, p, q, t give red, green and blue.
    static constexpr std::array<std::array<int, 3>, 6> kOrder{
        {{0, 3, 1}, {2, 0, 1}, {1, 0, 3}, {1, 2, 0}, {3, 1, 0}, {0, 1, 2}}};
    // This order gives the indices in kOrder their meaning: 0 is v, 1 is p, 2 is q and 3 is t.
    // Change both together.
    const std::array<double, 4> values{v, p, q, t};
    const std::array<int, 3>& order = kOrder[static_cast<std::size_t>(sector)];
    return {unit_to_byte(values[static_cast<std::size_t>(order[0])]),
            unit_to_byte(values[static_cast<std::size_t>(order[1])]),
            unit_to_byte(values[static_cast<std::size_t>(order[2])])};
}

// The fallback covers only a missing colour object. In an object that is there, each missing
// channel reads as 0, so a "Grsc" object without "Gry " gives no black at all instead of the
// fallback.
RgbColor descriptor_rgb_color(const DescriptorObject& holder, std::string_view key,
                              const CmykColorConverter& converter, RgbColor fallback) {
    const DescriptorObject* color = descriptor_object(holder, key);
    if (color == nullptr) {
        return fallback;
    }
    const std::string_view model = color->class_id;
    if (model == "CMYC") {
        // The converter takes ink as a fraction, so 40 percent is passed as 0.4. Values are not
        // clamped here.
        const auto ink = [&](std::string_view channel) { return finite_or_zero(number(*color, channel)) / 100.0; };
        return converter.rgb_from_ink(ink("Cyn "), ink("Mgnt"), ink("Ylw "), ink("Blck"));
    }
    if (model == "Grsc") {
        return gray_color(number(*color, "Gry "), converter);
    }
    if (model == "LbCl") {
        return srgb8_from_lab(finite_or_zero(number(*color, "Lmnc")), finite_or_zero(number(*color, "A   ")),
                              finite_or_zero(number(*color, "B   ")));
    }
    if (model == "HSBC") {
        return rgb_from_hsb(number(*color, "H   "), number(*color, "Strt"), number(*color, "Brgh"));
    }
    // One float channel is enough to select this form; the float channels that are missing then
    // count as 0, even if the 0..255 keys are there too.
    if (holds_number(*color, "redFloat") || holds_number(*color, "greenFloat") || holds_number(*color, "blueFloat")) {
        const auto scaled = [&](std::string_view channel) {
            const double v = finite_or_zero(number(*color, channel));
            // Brings the fraction to the 0..255 scale that the other RGB form uses, without
            // rounding it: 0.5 becomes 127.5, and 1.2 is cut to 255.
            return v < 0.0 ? 0.0 : std::min(v, 1.0) * 255.0;
        };
        return converter.rgb_from_descriptor_rgb(scaled("redFloat"), scaled("greenFloat"), scaled("blueFloat"));
    }
    return converter.rgb_from_descriptor_rgb(number(*color, "Rd  "), number(*color, "Grn "), number(*color, "Bl  "));
}

LayerStyleGradient parse_layer_style_gradient(const DescriptorObject& holder, const CmykColorConverter& converter) {
    LayerStyleGradient gradient;
    if (const DescriptorObject* grad = descriptor_object(holder, "Grad")) {
        read_definition(*grad, converter, gradient.definition);
    }
    gradient.type = gradient_type(holder);
    gradient.angle_degrees = finite_float(number(holder, "Angl", 90.0), 90.0f);
    const double scale = number(holder, "Scl ", 100.0) / 100.0;
    // The scale stays at 0.01 or more: 150 percent gives 1.5, while 0, a negative value or one
    // that is not finite gives 0.01. The cap at 1e30 fits a float, so a huge scale stays huge and
    // does not drop to finite_float's fallback.
    gradient.scale = std::isfinite(scale) ? std::max(finite_float(std::min(scale, 1e30), 0.01f), 0.01f) : 0.01f;
    gradient.reverse = descriptor_bool(holder, "Rvrs", false);
    gradient.dither = descriptor_bool(holder, "Dthr", false);
    gradient.interpolation = interpolation(holder);
    gradient.align_with_layer = descriptor_bool(holder, "Algn", true);
    // Without an offset object both offsets keep the defaults of LayerStyleGradient. They stay in
    // percent, unlike the scale, which becomes a factor.
    if (const DescriptorObject* offset = descriptor_object(holder, "Ofst")) {
        gradient.offset_x_percent = finite_float(number(*offset, "Hrzn", 0.0), 0.0f);
        gradient.offset_y_percent = finite_float(number(*offset, "Vrtc", 0.0), 0.0f);
    }
    return gradient;
}

// Points keep their file order and are neither sorted nor clamped. "Linear" replaces only a
// missing name; a stored empty name stays empty. Without a curve list the contour has no points.
StyleContour parse_shape_contour(const DescriptorObject& contour) {
    StyleContour result;
    const std::string* name = text(contour, "Nm  ");
    result.name = name != nullptr ? *name : std::string("Linear");
    for (const DescriptorObject* item : object_items(contour, "Crv ")) {
        StyleContourPoint point;
        point.x = finite_float(number(*item, "Hrzn", 0.0), 0.0f);
        point.y = finite_float(number(*item, "Vrtc", 0.0), 0.0f);
        // The stored flag says that the curve runs on smoothly, the opposite of a corner, so a
        // point without the flag is smooth.
        point.corner = !descriptor_bool(*item, "Cnty", true);
        result.points.push_back(point);
    }
    return result;
}

float percent_to_unit(double percent) noexcept {
    // Here a value that is not finite means full, not zero, so a gradient stop with such an
    // opacity comes out opaque.
    if (!std::isfinite(percent)) {
        return 1.0f;
    }
    return std::clamp(static_cast<float>(percent / 100.0), 0.0f, 1.0f);
}

// Returns a copy, which stays valid after the descriptor is gone.
std::string descriptor_enum(const DescriptorObject& object, std::string_view key, std::string_view fallback) {
    const std::string* value = enum_value(object, key);
    return value != nullptr ? *value : std::string(fallback);
}

// The ids mix long and short forms, and interpolation() accepts both. "Gcls" is not listed there;
// it reads back as classic because unlisted ids do. A new method needs an entry in both functions.
const char* descriptor_interpolation_name(GradientInterpolationMethod method) noexcept {
    switch (method) {
    case GradientInterpolationMethod::perceptual:
        return "perceptual";
    case GradientInterpolationMethod::linear:
        return "linear";
    case GradientInterpolationMethod::smooth:
        return "Smoo";
    case GradientInterpolationMethod::stripes:
        return "GIMs";
    default:
        return "Gcls";
    }
}

// Has to match gradient_type() id for id, trailing spaces included. "Lnr " reads back through that
// function's default.
const char* descriptor_gradient_type_name(LayerStyleGradientType type) noexcept {
    switch (type) {
    case LayerStyleGradientType::radial:
        return "Rdl ";
    case LayerStyleGradientType::angle:
        return "Angl";
    case LayerStyleGradientType::reflected:
        return "Rflc";
    case LayerStyleGradientType::diamond:
        return "Dmnd";
    case LayerStyleGradientType::shape_burst:
        return "shapeburst";
    default:
        return "Lnr ";
    }
}

}  // namespace velmor::psd
