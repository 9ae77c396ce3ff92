/*
 * Turns the "Fltr" object and filter id of one smart filter entry into a kind and typed settings.
 * read_smart_filter_settings tries the fixed rules first, then Smart Sharpen, the ids that need no
 * settings, the schemas, and last the table, adjustment and gallery parsers; the first that claims
 * the entry ends the search. In the rules coded here a claimed entry whose values do not fit
 * clears the recognised flag and is not offered to a later parser. Numbers outside a setting's
 * range are refused, not clamped, so a setting is never silently altered. The rows that drive the
 * matching are also handed out through fixed_smart_filter_row.
 */
#include "formats/psd/smart_filter_descriptors.h"

#include "formats/psd/smart_filter_catalogue_p.h"

#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/style_descriptor_values.h"
#include "formats/psd/adjustment_smart_filters.h"
#include "formats/psd/table_smart_filter_fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace velmor::psd {

namespace {

using Kind = DescriptorValue::Kind;
using K = SmartFilterKind;

// Packs the code with its first character in the top byte, so "UnsM" becomes 0x556E734D. The
// parameter is an array of five, terminator included, so a literal of another length does not
// compile.
constexpr std::uint32_t fourcc(const char (&code)[5]) noexcept {
    return (std::uint32_t{static_cast<unsigned char>(code[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(code[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(code[2])} << 8) | std::uint32_t{static_cast<unsigned char>(code[3])};
}

// The class ids of these three filters are longer than four characters and cannot be packed by
// fourcc, so their filter ids are listed as numbers.
constexpr std::uint32_t kSurfaceBlurId = 854;
constexpr std::uint32_t kBoxBlurId = 843;
constexpr std::uint32_t kSmartSharpenId = 887;

struct BlendCode {
    const char* code;
    const char* name;
};

// Codes are compared exactly, so the trailing spaces in "Clr " and "H   " are part of them. The
// second column is the spelling passed on to blend_mode_from_lfx2_enum.
constexpr std::array<BlendCode, 16> kBlendCodes{{
    {"Nrml", "normal"},     {"Mltp", "multiply"},   {"Scrn", "screen"},    {"Ovrl", "overlay"},
    {"Drkn", "darken"},     {"Lghn", "lighten"},    {"CDdg", "colorDodge"}, {"Clr ", "color"},
    {"CBrn", "colorBurn"},  {"HrdL", "hardLight"},  {"SftL", "softLight"}, {"Dfrn", "difference"},
    {"Xclu", "exclusion"},  {"H   ", "hue"},        {"Strt", "saturation"}, {"Lmns", "luminosity"},
}};

// A 'UntF' of the unit, finite and inside [low, high]; integral when asked.
std::optional<double> unit_number(const DescriptorObject& object, std::string_view key, std::string_view alternative,
                                  std::string_view unit, double low, double high, bool integral = false) {
    // Both bounds are inclusive. The finite test has to be there because a NaN compares false with
    // either bound and would otherwise pass. With integral set, 12.0 is accepted and 12.5 is not.
    const DescriptorValue* value = descriptor_value_either(object, key, alternative);
    if (value == nullptr || value->kind != Kind::unit_number || value->unit != unit || !std::isfinite(value->number) ||
        value->number < low || value->number > high || (integral && std::floor(value->number) != value->number)) {
        return std::nullopt;
    }
    return value->number;
}

// Accepts only a plain integer: a number with a unit or a floating-point value under the key is
// refused, not converted. Both bounds are inclusive.
std::optional<std::int32_t> long_number(const DescriptorObject& object, std::string_view key,
                                        std::string_view alternative, std::int64_t low, std::int64_t high) {
    const DescriptorValue* value = descriptor_value_either(object, key, alternative);
    if (value == nullptr || value->kind != Kind::integer || value->integer < low || value->integer > high) {
        return std::nullopt;
    }
    return value->integer;
}

// The result points into the descriptor and must not outlive it. The enumeration's type is not
// compared, only that the value is an enumeration at all.
const std::string* enum_value(const DescriptorObject& object, std::string_view key, std::string_view alternative) {
    const DescriptorValue* value = descriptor_value_either(object, key, alternative);
    return value != nullptr && value->kind == Kind::enumerated ? &value->enum_value : nullptr;
}

// The settings of the fixed kinds; none when a key does not fit.
std::optional<SmartFilterSettings> unsharp_mask(const DescriptorObject& f) {
    // Each helper gives an empty result for a missing key, a wrong type and an out-of-range value
    // alike, so the single test below covers them all. One bad setting refuses the whole filter;
    // no default is filled in.
    const auto amount = unit_number(f, "Amnt", "amount", "#Prc", 1, 500);
    const auto radius = unit_number(f, "Rds ", "Rds", "#Pxl", 0.1, 1000);
    const auto threshold = long_number(f, "Thsh", "threshold", 0, 255);
    if (!amount || !radius || !threshold) {
        return std::nullopt;
    }
    return UnsharpMaskSmartFilter{*amount, *radius, *threshold};
}

std::optional<SmartFilterSettings> motion_blur(const DescriptorObject& f) {
    const auto angle = long_number(f, "Angl", "angle", -360, 360);
    // The distance is stored as a pixel measure but kept as an integer, so whole numbers are
    // demanded here and the cast below loses nothing: 25.0 gives 25, while 25.5 refuses the
    // filter.
    const auto distance = unit_number(f, "Dstn", "distance", "#Pxl", 1, 2000, true);
    if (!angle || !distance) {
        return std::nullopt;
    }
    return MotionBlurSmartFilter{*angle, static_cast<std::int32_t>(*distance)};
}

std::optional<SmartFilterSettings> plastic_wrap(const DescriptorObject& f) {
    // Highlights may be 0, whereas detail and smoothness start at 1.
    const auto highlights = long_number(f, "Hghl", "highlights", 0, 20);
    const auto detail = long_number(f, "Dtl ", "detail", 1, 15);
    const auto smoothness = long_number(f, "Smth", "smoothness", 1, 15);
    if (!highlights || !detail || !smoothness) {
        return std::nullopt;
    }
    PlasticWrapSmartFilter settings;
    settings.highlight_strength = *highlights;
    settings.detail = *detail;
    settings.smoothness = *smoothness;
    return settings;
}

std::optional<SmartFilterSettings> box_blur(const DescriptorObject& f) {
    if (const auto radius = unit_number(f, "Rds ", "Rds", "#Pxl", 1, 2000)) {
        return BoxBlurSmartFilter{*radius};
    }
    return std::nullopt;
}

std::optional<SmartFilterSettings> surface_blur(const DescriptorObject& f) {
    const auto radius = unit_number(f, "Rds ", "Rds", "#Pxl", 1, 100);
    // The lower limit is 2 here, unlike the 0 that Unsharp Mask and Dust & Scratches accept under
    // the same key.
    const auto threshold = long_number(f, "Thsh", "threshold", 2, 255);
    if (!radius || !threshold) {
        return std::nullopt;
    }
    return SurfaceBlurSmartFilter{*radius, *threshold};
}

std::optional<SmartFilterSettings> mosaic(const DescriptorObject& f) {
    // As with the motion blur distance, a fractional pixel measure is refused so that the cast is
    // exact.
    if (const auto cell = unit_number(f, "ClSz", "cellSize", "#Pxl", 2, 200, true)) {
        return MosaicSmartFilter{static_cast<std::int32_t>(*cell)};
    }
    return std::nullopt;
}

std::optional<SmartFilterSettings> emboss(const DescriptorObject& f) {
    const auto angle = long_number(f, "Angl", "angle", -360, 360);
    const auto height = long_number(f, "Hght", "height", 1, 100);
    // The same "Amnt" key is a plain integer here and a percentage in Unsharp Mask, so the two
    // readers cannot share a helper call.
    const auto amount = long_number(f, "Amnt", "amount", 1, 500);
    if (!angle || !height || !amount) {
        return std::nullopt;
    }
    return EmbossSmartFilter{*angle, *height, *amount};
}

std::optional<SmartFilterSettings> radial_blur(const DescriptorObject& f) {
    const auto amount = long_number(f, "Amnt", "amount", 1, 100);
    const std::string* method = enum_value(f, "BlrM", "blurMethod");
    const std::string* quality = enum_value(f, "BlrQ", "blurQuality");
    if (!amount || method == nullptr || quality == nullptr || (*method != "Spn " && *method != "Zm  ")) {
        return std::nullopt;
    }
    // The position in this array becomes the quality setting: "Drft" is 0, "Gd  " is 1 and "Bst "
    // is 2. Reordering it would change what stored files mean.
    constexpr std::array<const char*, 3> kQualities{"Drft", "Gd  ", "Bst "};
    const auto found = std::find(kQualities.begin(), kQualities.end(), *quality);
    if (found == kQualities.end()) {
        return std::nullopt;
    }
    return RadialBlurSmartFilter{*amount, static_cast<std::int32_t>(found - kQualities.begin()), *method == "Zm  "};
}

std::optional<SmartFilterSettings> add_noise(const DescriptorObject& f) {
    const std::string* distribution = enum_value(f, "Dstr", "distribution");
    const auto amount = unit_number(f, "Nose", "noise", "#Prc", 0.1, 400);
    const DescriptorValue* mono = descriptor_value_either(f, "Mnch", "monochromatic");
    // The seed has no second spelling, so its key is passed twice. The lower bound of 0 is what
    // makes the later cast to an unsigned number lossless.
    const auto seed = long_number(f, "FlRs", "FlRs", 0, 999999999);
    if (distribution == nullptr || (*distribution != "Unfr" && *distribution != "Gsn ") || !amount ||
        mono == nullptr || mono->kind != Kind::boolean || !seed) {
        return std::nullopt;
    }
    return AddNoiseSmartFilter{*amount, *distribution == "Gsn ", mono->boolean, static_cast<std::uint32_t>(*seed)};
}

std::optional<SmartFilterSettings> dust_and_scratches(const DescriptorObject& f) {
    // This radius is a plain integer, unlike the pixel measure the other radius filters store; a
    // value with a "#Pxl" unit is refused here.
    const auto radius = long_number(f, "Rds ", "Rds", 1, 500);
    const auto threshold = long_number(f, "Thsh", "threshold", 0, 255);
    if (!radius || !threshold) {
        return std::nullopt;
    }
    return DustAndScratchesSmartFilter{*radius, *threshold};
}

// Shared by the filters whose only setting is a pixel radius. Record must be constructible from
// one double in braces. The limits are supplied by captureless lambdas in the rule table, since
// the table holds plain function pointers.
template <typename Record>
std::optional<SmartFilterSettings> radius_filter(const DescriptorObject& f, double low, double high) {
    if (const auto radius = unit_number(f, "Rds ", "Rds", "#Pxl", low, high)) {
        return Record{*radius};
    }
    return std::nullopt;
}

// Ties the names and ids of a filter to the function that reads it. The reader runs only after
// class id and filter id have matched, so it need not check either.
struct FixedRule {
    FixedSmartFilterRow row;
    std::optional<SmartFilterSettings> (*read)(const DescriptorObject&);
};

// In the order the rules are tried.
const std::array<FixedRule, 13> kFixedRules{{
    {{K::unsharp_mask, "Unsharp Mask", "Unsharp Mask...", "UnsM", fourcc("UnsM"), false}, unsharp_mask},
    {{K::motion_blur, "Motion Blur", "Motion Blur...", "MtnB", fourcc("MtnB"), false}, motion_blur},
    {{K::plastic_wrap, "Plastic Wrap", "Plastic Wrap...", "PlsW", fourcc("PlsW"), false}, plastic_wrap},
    {{K::box_blur, "Box Blur", "Box Blur...", "boxblur", kBoxBlurId, true}, box_blur},
    {{K::surface_blur, "Surface Blur", "Surface Blur...", "surfaceBlur", kSurfaceBlurId, true}, surface_blur},
    {{K::mosaic, "Mosaic", "Mosaic...", "Msc ", fourcc("Msc "), false}, mosaic},
    {{K::emboss, "Emboss", "Emboss...", "Embs", fourcc("Embs"), false}, emboss},
    {{K::radial_blur, "Radial Blur", "Radial Blur...", "RdlB", fourcc("RdlB"), false}, radial_blur},
    {{K::add_noise, "Add Noise", "Add Noise...", "AdNs", fourcc("AdNs"), false}, add_noise},
    {{K::dust_and_scratches, "Dust & Scratches", "Dust && Scratches...", "DstS", fourcc("DstS"), false},
     dust_and_scratches},
    {{K::gaussian_blur, "Gaussian Blur", "Gaussian Blur...", "GsnB", fourcc("GsnB"), false},
     [](const DescriptorObject& f) { return radius_filter<GaussianBlurSmartFilter>(f, 0.1, 1000); }},
    {{K::high_pass, "High Pass", "High Pass...", "HghP", fourcc("HghP"), false},
     [](const DescriptorObject& f) { return radius_filter<HighPassSmartFilter>(f, 0.1, 1000); }},
    {{K::median, "Median", "Median...", "Mdn ", fourcc("Mdn "), false},
     [](const DescriptorObject& f) { return radius_filter<MedianSmartFilter>(f, 1, 500); }},
}};

// Kept outside kFixedRules, so both the row lookup and the settings reader test for it separately;
// a change to how rows are matched has to be made there too.
constexpr FixedSmartFilterRow kSmartSharpenRow{K::smart_sharpen, "Smart Sharpen", "Smart Sharpen...",
                                               "smartSharpen", kSmartSharpenId, true};

// Only the legacy form, without noise reduction and without keys beyond its six.
std::optional<SmartFilterSettings> smart_sharpen(const DescriptorObject& f) {
    constexpr std::array<std::string_view, 6> kAllowed{"Amnt", "Rds ", "blur", "useLegacy", "presetKind",
                                                       "noiseReduction"};
    // An unlisted key may hold a setting that the two-number record cannot carry, so a single one
    // refuses the filter. "presetKind" is tolerated, but its value is not looked at.
    for (const auto& [key, value] : f.values) {
        if (std::find(kAllowed.begin(), kAllowed.end(), key) == kAllowed.end()) {
            return std::nullopt;
        }
    }
    // The record keeps only amount and radius. The legacy flag must therefore be true, the blur
    // "GsnB" and the noise reduction exactly 0 percent; anything else is refused instead of being
    // dropped unnoticed.
    const DescriptorValue* legacy = descriptor_value(f, "useLegacy");
    const DescriptorValue* blur = descriptor_value(f, "blur");
    const DescriptorValue* noise = descriptor_value(f, "noiseReduction");
    if (legacy == nullptr || legacy->kind != Kind::boolean || !legacy->boolean || blur == nullptr ||
        blur->kind != Kind::enumerated || blur->enum_value != "GsnB" || noise == nullptr ||
        noise->kind != Kind::unit_number || noise->unit != "#Prc" || noise->number != 0.0) {
        return std::nullopt;
    }
    const auto amount = unit_number(f, "Amnt", "Amnt", "#Prc", 1, 500);
    const auto radius = unit_number(f, "Rds ", "Rds ", "#Pxl", 0.1, 1000);
    if (!amount || !radius) {
        return std::nullopt;
    }
    return SmartSharpenSmartFilter{*amount, *radius};
}

// On failure the entry's kind and settings stay as the caller left them and only the flag changes.
// On success the flag is not touched, so an earlier false survives.
void set_read(SmartFilterEntry& entry, bool& recognised, SmartFilterKind kind,
              std::optional<SmartFilterSettings> settings) {
    if (settings) {
        entry.kind = kind;
        entry.settings = std::move(*settings);
    } else {
        recognised = false;
    }
}

// The schema rule; false when no schema names the filter.
bool read_schema_settings(const DescriptorObject* filter, std::uint32_t filter_id, SmartFilterEntry& entry,
                          bool& recognised) {
    // With no object to read, the id alone selects the schema and the entry receives the schema's
    // default settings.
    if (filter == nullptr) {
        const SmartFilterSchema* schema = find_smart_filter_schema_without_object(filter_id);
        if (schema == nullptr) {
            return false;
        }
        entry.kind = schema->kind;
        entry.settings = default_schema_settings(*schema);
        return true;
    }
    const SmartFilterSchema* schema = find_smart_filter_schema_for_class(filter->class_id, filter_id);
    // The class id must also be stored in the form the schema expects, text or four-character
    // code; a mismatch leaves the entry to the later parsers.
    if (schema == nullptr || schema->class_id_is_string != filter->class_id_is_text) {
        return false;
    }
    // Values are positional: values[i] belongs to fields[i]. Point lists put their count there and
    // append coordinates to one shared vector, so two lists of 2 and 3 points give the values 2
    // and 3 and ten coordinates, to be split by those counts.
    SchemaSmartFilter settings;
    settings.values.reserve(schema->field_count);
    for (std::size_t i = 0; i < schema->field_count; ++i) {
        const std::optional<std::int32_t> value = read_schema_field(*filter, schema->fields[i], &settings.points);
        // True here means the schema has claimed the filter, not that reading worked; the cleared
        // flag reports the failure. Kind and settings are assigned only after the loop, so a
        // partial read never reaches the entry.
        if (!value) {
            recognised = false;
            return true;
        }
        settings.values.push_back(*value);
    }
    entry.kind = schema->kind;
    entry.settings = std::move(settings);
    return true;
}

}  // namespace

// The returned pointer refers to a constant with static storage, so callers may keep it and must
// not free it.
const FixedSmartFilterRow* fixed_smart_filter_row(SmartFilterKind kind) noexcept {
    if (kind == kSmartSharpenRow.kind) {
        return &kSmartSharpenRow;
    }
    for (const FixedRule& rule : kFixedRules) {
        if (rule.row.kind == kind) {
            return &rule.row;
        }
    }
    return nullptr;
}

// Presence decides, not fitness: a value of the wrong type under the first key hides a good one
// under the alternative, and the caller's type check then fails.
const DescriptorValue* descriptor_value_either(const DescriptorObject& object, std::string_view key,
                                               std::string_view alternative) {
    if (const DescriptorValue* value = descriptor_value(object, key)) {
        return value;
    }
    return descriptor_value(object, alternative);
}

bool known_smart_filter_blend_mode(const DescriptorValue& value, BlendMode& mode) {
    std::string_view name = value.enum_value;
    // Only a four-character value not stored as text is looked up as a code, for example "Mltp"
    // becomes "multiply". Everything else goes on unchanged as a name.
    if (!value.enum_value_is_text && name.size() == 4) {
        const auto found = std::find_if(kBlendCodes.begin(), kBlendCodes.end(),
                                        [&](const BlendCode& code) { return name == code.code; });
        if (found == kBlendCodes.end()) {
            return false;
        }
        name = found->name;
    }
    // The mode is turned back into its name and compared, so a name that merely resolves to some
    // mode without being its own spelling is refused. Dissolve is excluded explicitly, whatever
    // its name maps to. The output is written only after both tests.
    const BlendMode read = blend_mode_from_lfx2_enum(name);
    if (read == BlendMode::dissolve || name != std::string_view(blend_mode_lfx2_string(read))) {
        return false;
    }
    mode = read;
    return true;
}

std::optional<RgbColor> smart_filter_rgb_color(const DescriptorObject& object, std::string_view key) {
    const DescriptorObject* color = descriptor_object(object, key);
    if (color == nullptr || color->class_id.size() != 4) {
        return std::nullopt;
    }
    if (color->class_id == "RGBC") {
        std::array<std::uint8_t, 3> channels{};
        constexpr std::array<std::string_view, 3> kKeys{"Rd  ", "Grn ", "Bl  "};
        for (std::size_t i = 0; i < 3; ++i) {
            const DescriptorValue* v = descriptor_value(*color, kKeys[i]);
            if (v == nullptr || (v->kind != Kind::integer && v->kind != Kind::number)) {
                return std::nullopt;
            }
            // Integer and floating-point components are both accepted and brought to one type, and
            // may be mixed within a colour.
            const double number = v->kind == Kind::integer ? static_cast<double>(v->integer) : v->number;
            if (!std::isfinite(number)) {
                return std::nullopt;
            }
            // Unlike filter settings, components are rounded and clamped: 127.5 gives 128, 300
            // gives 255 and -4 gives 0. Clamping must come before the cast, as converting an
            // out-of-range double to an 8-bit integer is undefined; the finite test above keeps
            // NaN out for the same reason.
            channels[i] = static_cast<std::uint8_t>(std::clamp(std::round(number), 0.0, 255.0));
        }
        return RgbColor{channels[0], channels[1], channels[2]};
    }
    // The class is checked before converting, so a colour class not listed here gives none and
    // never reaches descriptor_rgb_color.
    if (color->class_id == "HSBC" || color->class_id == "LbCl" || color->class_id == "CMYC") {
        return descriptor_rgb_color(object, key, CmykColorConverter{}, RgbColor{0, 0, 0});
    }
    return std::nullopt;
}

std::optional<std::vector<double>> read_point_list(const DescriptorValue& value) {
    if (value.kind != Kind::list) {
        return std::nullopt;
    }
    // Coordinates are flattened, so the points (0, 0) and (128, 140) give 0, 0, 128, 140. An empty
    // list yields an empty vector, which is a success and differs from none; a caller wanting a
    // minimum must check the count.
    std::vector<double> points;
    points.reserve(value.items.size() * 2);
    for (const DescriptorValue& item : value.items) {
        if (item.kind != Kind::object || item.object == nullptr || item.object->class_id != "Pnt ") {
            return std::nullopt;
        }
        const DescriptorValue* x = descriptor_value(*item.object, "Hrzn");
        const DescriptorValue* y = descriptor_value(*item.object, "Vrtc");
        if (x == nullptr || y == nullptr || x->kind != Kind::number || y->kind != Kind::number ||
            !std::isfinite(x->number) || !std::isfinite(y->number)) {
            return std::nullopt;
        }
        points.push_back(x->number);
        points.push_back(y->number);
    }
    return points;
}

std::optional<std::int32_t> read_schema_field(const DescriptorObject& object, const SmartFilterField& field,
                                              std::vector<double>* points) {
    // A field without a key is treated like a missing value, so a schema containing one cannot be
    // read from an object.
    const DescriptorValue* value = field.key != nullptr ? descriptor_value(object, field.key) : nullptr;
    if (value == nullptr) {
        return std::nullopt;
    }
    switch (field.type) {
    case SmartFilterFieldType::integer:
        if (value->kind == Kind::integer && value->integer >= field.minimum && value->integer <= field.maximum) {
            return value->integer;
        }
        return std::nullopt;
    case SmartFilterFieldType::choice:
        // The enumeration's type must match as well as its value. The result is the position in
        // the field's options, the third one giving 2, so the order of options is part of the
        // meaning of stored settings.
        if (value->kind != Kind::enumerated || field.enum_type == nullptr || value->enum_type != field.enum_type) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < field.option_count; ++i) {
            if (value->enum_value == field.options[i].value) {
                return static_cast<std::int32_t>(i);
            }
        }
        return std::nullopt;
    case SmartFilterFieldType::toggle:
        if (value->kind == Kind::boolean) {
            return value->boolean ? 1 : 0;
        }
        return std::nullopt;
    case SmartFilterFieldType::point_list: {
        std::optional<std::vector<double>> read = read_point_list(*value);
        if (!read) {
            return std::nullopt;
        }
        // The field's limits count points, not coordinates: six numbers are 3 points. The check
        // precedes the append, so a refused list leaves the caller's vector unchanged.
        const auto count = static_cast<std::int64_t>(read->size() / 2);
        if (count < field.minimum || count > field.maximum) {
            return std::nullopt;
        }
        if (points != nullptr) {
            points->insert(points->end(), read->begin(), read->end());
        }
        return static_cast<std::int32_t>(count);
    }
    }
    // Reached only for a field type that none of the cases handles.
    return std::nullopt;
}

void read_smart_filter_settings(const DescriptorObject& entry_object, std::uint32_t filter_id,
                                SmartFilterEntry& entry, bool& recognised) {
    const DescriptorValue* fltr = descriptor_value(entry_object, "Fltr");
    // The filter pointer is null both when "Fltr" is absent and when it is not a usable object;
    // fltr is kept beside it because the parameterless rule below needs to tell the two apart.
    const DescriptorObject* filter =
        fltr != nullptr && fltr->kind == Kind::object && fltr->object != nullptr ? fltr->object.get() : nullptr;
    if (filter != nullptr) {
        // Stored before any matching, so an entry that ends up unrecognised still carries its
        // class id.
        entry.descriptor_class = filter->class_id;
        for (const FixedRule& rule : kFixedRules) {
            // Class id and filter id must both agree. Rows with a long class id also require the
            // text form, so "boxblur" with 843 matches only as text; the other rows accept either
            // form.
            if (filter->class_id == rule.row.class_id && filter_id == rule.row.filter_id &&
                (!rule.row.long_form_class || filter->class_id_is_text)) {
                set_read(entry, recognised, rule.row.kind, rule.read(*filter));
                return;
            }
        }
        if (filter->class_id == kSmartSharpenRow.class_id && filter_id == kSmartSharpenRow.filter_id) {
            set_read(entry, recognised, K::smart_sharpen, smart_sharpen(*filter));
            return;
        }
    }
    // Tested only when the key is missing altogether. An entry with a "Fltr" value of any sort is
    // not taken for a parameterless filter, even if its id is in the table.
    if (fltr == nullptr) {
        for (const ParameterlessSmartFilter& row : kParameterlessSmartFilters) {
            if (row.id == filter_id) {
                entry.kind = row.kind;
                entry.settings = std::monostate{};
                return;
            }
        }
    }
    // A true result ends the search even when the settings did not fit, which is why the flag is
    // passed along separately. The same convention holds for the parsers below.
    if (read_schema_settings(filter, filter_id, entry, recognised)) {
        return;
    }
    if (parse_table_smart_filter(filter, filter_id, entry, recognised)) {
        return;
    }
    // Neither of these parsers receives the filter id, so they come after the rules that match on
    // it. The gallery parser runs only if the adjustment parser declines.
    if (parse_adjustment_smart_filter(filter, entry, recognised) ||
        parse_filter_gallery_smart_filter(filter, entry, recognised)) {
        return;
    }
    // Nothing claimed the entry, so its kind and settings are still those it came in with.
    recognised = false;
}

}  // namespace velmor::psd
