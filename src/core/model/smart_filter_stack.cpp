/*
 * Describes smart filters in two tables, a constexpr schema array and a row table built on first
 * use, and derives default settings and validity checks from them. In both, settings are a list of
 * values matched to the fields by position, so the field order in a table is also the value order
 * in the settings. The row lookups return pointers into tables that live until the program ends,
 * or null when nothing matches. The remaining functions decide whether a stack is supported, find
 * Plastic Wrap settings inside an entry, and compare adjustment settings by the part that belongs
 * to their kind.
 */
#include "core/model/smart_filter_stack.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace velmor {

namespace {

// A four-character PSD code as the big-endian number of its bytes.
constexpr std::uint32_t fourcc(const char (&code)[5]) noexcept {
    // The casts through unsigned char keep a byte of 0x80 or above from sign-extending over the
    // higher bytes. "Blr " gives 0x426C7220. The array parameter of five characters makes a code
    // of any other length a compile error.
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// Used as minimum and maximum for fields that accept any 32-bit value, such as the seed of Wave;
// the range check in `schema_settings_valid` then cannot fail.
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

using FT = SmartFilterFieldType;

// Builds one schema field; choices take their range from the option count.
constexpr SmartFilterField integer_field(const char* key, const char* script_key,
                                         const char* label, std::int32_t minimum,
                                         std::int32_t maximum, std::int32_t default_value,
                                         std::int32_t slider_minimum,
                                         std::int32_t slider_maximum,
                                         const char* suffix = nullptr,
                                         std::uint8_t hidden = 0) noexcept {
    // The initializer is positional and has to follow the member order of `SmartFilterField`. An
    // integer field has no enum type and no options, hence the two nulls and the zero count.
    return {key,     script_key,     label,          FT::integer, nullptr, nullptr, 0,
            minimum, maximum,        default_value,  slider_minimum, slider_maximum, suffix,
            0,       hidden};
}

// The value of a choice field is an index into its options, and so is `default_value`. N is
// deduced from the array, so three options give the range 0 to 2 and an added option widens it
// without another edit.
template <std::size_t N>
constexpr SmartFilterField choice_field(const char* key, const char* script_key,
                                        const char* label, const char* enum_type,
                                        const SmartFilterFieldOption (&options)[N],
                                        std::int32_t default_value) noexcept {
    constexpr auto last = static_cast<std::int32_t>(N) - 1;
    return {key, script_key, label, FT::choice, enum_type, options, N, 0, last, default_value,
            0,   last,       nullptr, 0,        0};
}

// Settings store the position of an option, not its code, so reordering the rows of an option
// array changes what existing values and the field's default mean. Here default 2 is Pond Ripples.
constexpr SmartFilterFieldOption kZigZagStyles[] = {
    {"ArnC", "around_center", "Around Center"},
    {"OtFC", "out_from_center", "Out From Center"},
    {"PndR", "pond_ripples", "Pond Ripples"},
};
constexpr SmartFilterFieldOption kWaveTypes[] = {
    {"WvSn", "sine", "Sine"},
    {"WvTr", "triangle", "Triangle"},
    {"WvSq", "square", "Square"},
};
// Shared by Wave and Shear, which start from different entries: Wave from index 1, Repeat Edge
// Pixels, and Shear from index 0, Wrap Around.
constexpr SmartFilterFieldOption kUndefinedAreas[] = {
    {"WrpA", "wrap_around", "Wrap Around"},
    {"RptE", "repeat_edge_pixels", "Repeat Edge Pixels"},
};
constexpr SmartFilterFieldOption kRippleSizes[] = {
    {"Sml ", "small", "Small"},
    {"Mdm ", "medium", "Medium"},
    {"Lrg ", "large", "Large"},
};
constexpr SmartFilterFieldOption kSpherizeModes[] = {
    {"Nrml", "normal", "Normal"},
    {"HrzO", "horizontal_only", "Horizontal Only"},
    {"VrtO", "vertical_only", "Vertical Only"},
};
constexpr SmartFilterFieldOption kPolarConversions[] = {
    {"RctP", "rectangular_to_polar", "Rectangular to Polar"},
    {"PlrR", "polar_to_rectangular", "Polar to Rectangular"},
};
constexpr SmartFilterFieldOption kTraceContourEdges[] = {
    {"Lwr ", "lower", "Lower"},
    {"Upr ", "upper", "Upper"},
};
// The code "Nrml" also occurs in `kSpherizeModes`. The enum type of the field, "DfsM" here and
// "SphM" there, tells the two apart.
constexpr SmartFilterFieldOption kDiffuseModes[] = {
    {"Nrml", "normal", "Normal"},
    {"DrkO", "darken_only", "Darken Only"},
    {"LghO", "lighten_only", "Lighten Only"},
};

// The accepted range and the slider range are separate: zero ridges is a valid value although the
// slider starts at 1.
constexpr SmartFilterField kZigZagFields[] = {
    integer_field("Amnt", "amount", "Amount", -100, 100, 10, -100, 100),
    integer_field("NmbR", "ridges", "Ridges", 0, 20, 5, 1, 20),
    choice_field("ZZTy", "style", "Style", "ZZTy", kZigZagStyles, 2),
};

// The sliders of the paired fields end at 998 for a minimum and start at 2 for a maximum, which
// leaves room for a larger maximum above each minimum. The accepted range is 1 to 999 for both.
constexpr SmartFilterField kWaveFields[] = {
    choice_field("Wvtp", "type", "Type", "Wvtp", kWaveTypes, 0),
    integer_field("NmbG", "generators", "Generators", 1, 999, 5, 1, 100),
    integer_field("WLMn", "wavelength_min", "Wavelength Min", 1, 999, 10, 1, 998),
    integer_field("WLMx", "wavelength_max", "Wavelength Max", 1, 999, 120, 2, 999),
    integer_field("AmMn", "amplitude_min", "Amplitude Min", 1, 999, 5, 1, 998),
    integer_field("AmMx", "amplitude_max", "Amplitude Max", 1, 999, 35, 2, 999),
    integer_field("SclH", "scale_horizontal", "Horizontal Scale", 0, 100, 100, 1, 100, "%"),
    integer_field("SclV", "scale_vertical", "Vertical Scale", 0, 100, 100, 1, 100, "%"),
    choice_field("UndA", "undefined_areas", "Undefined Areas", "UndA", kUndefinedAreas, 1),
    integer_field("RndS", "seed", "Seed", kInt32Min, kInt32Max, 1, 0, 1, nullptr, 1),
};

constexpr SmartFilterField kRippleFields[] = {
    integer_field("Amnt", "amount", "Amount", -999, 999, 100, -999, 999, "%"),
    choice_field("RplS", "size", "Size", "RplS", kRippleSizes, 1),
};

// The curve is written out because neither helper builds a point list. Its value is the number of
// points, from 2 to 1000 with a default of 2, while the coordinates are kept in the `points` of
// the settings.
constexpr SmartFilterField kShearFields[] = {
    {"ShrP", "curve", "Curve", FT::point_list, nullptr, nullptr, 0, 2, 1000, 2, 2, 3, nullptr, 0,
     1},
    choice_field("UndA", "undefined_areas", "Undefined Areas", "UndA", kUndefinedAreas, 0),
    integer_field("ShrS", "curve_start", "Curve Start", kInt32Min, kInt32Max, 0, 0, 1, nullptr,
                  1),
    integer_field("ShrE", "curve_end", "Curve End", kInt32Min, kInt32Max, 1, 0, 1, nullptr, 1),
};

constexpr SmartFilterField kTwirlFields[] = {
    integer_field("Angl", "angle", "Angle", -999, 999, 50, -999, 999, " degrees"),
};

constexpr SmartFilterField kPinchFields[] = {
    integer_field("Amnt", "amount", "Amount", -100, 100, 50, -100, 100, "%"),
};

constexpr SmartFilterField kSpherizeFields[] = {
    integer_field("Amnt", "amount", "Amount", -100, 100, 100, -100, 100, "%"),
    choice_field("SphM", "mode", "Mode", "SphM", kSpherizeModes, 0),
};

constexpr SmartFilterField kPolarCoordinatesFields[] = {
    choice_field("Cnvr", "conversion", "Conversion", "Cnvr", kPolarConversions, 0),
};

// For the edge field the key "Edg " and the enum type "CntE" differ, so one cannot be derived from
// the other. The mode of Diffuse is the same in this respect.
constexpr SmartFilterField kTraceContourFields[] = {
    integer_field("Lvl ", "level", "Level", 0, 255, 128, 0, 255),
    choice_field("Edg ", "edge", "Edge", "CntE", kTraceContourEdges, 0),
};

constexpr SmartFilterField kDiffuseFields[] = {
    choice_field("Md  ", "mode", "Mode", "DfsM", kDiffuseModes, 0),
};

// The numeric filter id is computed from the class id, so the two cannot disagree;
// `find_smart_filter_schema_for_class` needs both to match. The display name fills two members,
// and the final true marks a filter that has a descriptor object.
template <std::size_t N>
constexpr SmartFilterSchema schema(SmartFilterKind kind, const char (&class_id)[5],
                                   const char* display_name, const char* menu_name,
                                   const char* id, const SmartFilterField (&fields)[N]) noexcept {
    return {kind, class_id, false, fourcc(class_id), display_name, menu_name,
            display_name, id, fields, N, true};
}

// With a null field pointer and a count of zero, the loops over fields never touch the pointer,
// and only an empty value list is valid. The class id is still filled in, but the lookup by class
// skips the row because its last member is false.
constexpr SmartFilterSchema schema_without_object(SmartFilterKind kind,
                                                  const char (&class_id)[5],
                                                  const char* display_name,
                                                  const char* id) noexcept {
    return {kind, class_id, false,   fourcc(class_id), display_name, display_name,
            display_name, id, nullptr, 0, false};
}

using K = SmartFilterKind;

// Each kind may stand here once, since `find_smart_filter_schema` returns the first row that
// matches. In these rows the menu name ends in dots where the filter has fields.
constexpr SmartFilterSchema kSchemas[] = {
    schema_without_object(K::solarize, "Slrz", "Solarize", "velmor.smart_filters.solarize"),
    schema_without_object(K::find_edges, "FndE", "Find Edges", "velmor.smart_filters.find_edges"),
    schema(K::zigzag, "ZgZg", "ZigZag", "ZigZag...", "velmor.smart_filters.zigzag",
           kZigZagFields),
    schema(K::wave, "Wave", "Wave", "Wave...", "velmor.smart_filters.wave", kWaveFields),
    schema(K::ripple, "Rple", "Ripple", "Ripple...", "velmor.smart_filters.ripple",
           kRippleFields),
    schema(K::shear, "Shr ", "Shear", "Shear...", "velmor.smart_filters.shear", kShearFields),
    schema(K::twirl, "Twrl", "Twirl", "Twirl...", "velmor.smart_filters.twirl", kTwirlFields),
    schema(K::pinch, "Pnch", "Pinch", "Pinch...", "velmor.smart_filters.pinch", kPinchFields),
    schema(K::spherize, "Sphr", "Spherize", "Spherize...", "velmor.smart_filters.spherize",
           kSpherizeFields),
    schema(K::polar_coordinates, "Plr ", "Polar Coordinates", "Polar Coordinates...",
           "velmor.smart_filters.polar_coordinates", kPolarCoordinatesFields),
    schema(K::trace_contour, "TrcC", "Trace Contour", "Trace Contour...",
           "velmor.smart_filters.trace_contour", kTraceContourFields),
    schema(K::diffuse, "Dfs ", "Diffuse", "Diffuse...", "velmor.smart_filters.diffuse",
           kDiffuseFields),
};

// Table-driven filters ----------------------------------------------------------

using TFT = SmartFilterTableFieldType;

// Bounds and default are doubles because integer and number fields share one struct. A double
// represents every 32-bit integer exactly, so the comparisons in `table_value_valid` lose nothing.
SmartFilterTableField table_integer(const char* key, const char* script_key, const char* label,
                                    double minimum, double maximum, double default_value,
                                    double slider_minimum, double slider_maximum,
                                    const char* suffix = nullptr) {
    SmartFilterTableField field;
    field.key = key;
    field.type = TFT::integer;
    field.script_key = script_key;
    field.label = label;
    field.minimum = minimum;
    field.maximum = maximum;
    field.default_value = default_value;
    field.slider_minimum = slider_minimum;
    field.slider_maximum = slider_maximum;
    field.whole_numbers = true;
    field.suffix = suffix;
    return field;
}

// Sets no numeric bounds: a choice value is a text here, checked against the option keys, and not
// an index as in the schema table. The default is likewise given by name, so the order of the
// options can change without altering stored values.
SmartFilterTableField table_choice(const char* key, const char* script_key, const char* label,
                                   const char* enum_type,
                                   std::vector<SmartFilterTableOption> options,
                                   const char* default_option) {
    SmartFilterTableField field;
    field.key = key;
    field.type = TFT::choice;
    field.script_key = script_key;
    field.label = label;
    field.whole_numbers = true;
    field.enum_type = enum_type;
    field.options = std::move(options);
    field.default_option = default_option;
    return field;
}

// Maximum and Minimum share these two fields; each row gets its own copy.
std::vector<SmartFilterTableField> morphology_fields() {
    // The radius may be fractional, so 2.5 is valid, and so is 0.5 although the slider starts at
    // 1.
    SmartFilterTableField radius;
    radius.key = "Rds ";
    radius.type = TFT::number;
    radius.script_key = "radius";
    radius.label = "Radius";
    radius.minimum = 0.1;
    radius.maximum = 1000.0;
    radius.default_value = 1.0;
    radius.slider_minimum = 1.0;
    radius.slider_maximum = 100.0;
    radius.unit = "#Pxl";
    radius.whole_numbers = false;
    radius.suffix = " px";

    // Script key and label are null for this field, and its single option is also its default. The
    // key and the enum type are longer than four characters, and the two flags below mark them as
    // strings instead of codes.
    SmartFilterTableField preserve_shape =
        table_choice("preserveShape", nullptr, nullptr, "preserveShape",
                     {{"squareness", true, "squareness", "Squareness"}}, "squareness");
    preserve_shape.key_is_string = true;
    preserve_shape.enum_type_is_string = true;
    preserve_shape.optional = true;
    return {radius, preserve_shape};
}

// Takes the class id as an array of five so that `fourcc` can derive the filter id from it. It
// also marks the row as having a descriptor object, so a row without one has to be filled in by
// hand.
SmartFilterTableRow table_row(SmartFilterKind kind, const char* menu_name, const char* name,
                               const char (&class_id)[5], const char* id,
                               std::vector<SmartFilterTableField> fields) {
    SmartFilterTableRow made;
    made.kind = kind;
    made.menu_name = menu_name;
    made.name = name;
    made.class_id = class_id;
    made.class_id_is_string = false;
    made.filter_id = fourcc(class_id);
    made.display_name = name;
    made.id = id;
    made.has_descriptor_object = true;
    made.fields = std::move(fields);
    return made;
}

std::vector<SmartFilterTableRow> make_table() {
    std::vector<SmartFilterTableRow> table;
    // Matches the nine rows pushed below. A further row would still work and cost only a
    // reallocation, because no pointer into the table exists before it is returned.
    table.reserve(9);
    // Offsets up to 300000 in either direction are accepted, while the sliders cover only 1000.
    table.push_back(table_row(
        K::offset, "Offset...", "Offset", "Ofst", "velmor.smart_filters.offset",
        {table_integer("Hrzn", "horizontal", "Horizontal", -300000, 300000, 0, -1000, 1000,
                       " px"),
         table_integer("Vrtc", "vertical", "Vertical", -300000, 300000, 0, -1000, 1000, " px"),
         table_choice("Fl  ", "undefined_areas", "Undefined Areas", "FlMd",
                      {{"Bckg", false, "transparent", "Set to Transparent"},
                       {"Rpt ", false, "repeat", "Repeat Edge Pixels"},
                       {"Wrp ", false, "wrap", "Wrap Around"}},
                      "wrap")}));
    table.push_back(table_row(K::maximum, "Maximum...", "Maximum", "Mxm ",
                              "velmor.smart_filters.maximum", morphology_fields()));
    table.push_back(table_row(K::minimum, "Minimum...", "Minimum", "Mnm ",
                              "velmor.smart_filters.minimum", morphology_fields()));

    // Starts as an integer field and is then turned into a list, so the bounds of -999 and 999
    // apply to each element and the default 0 fills the whole matrix. The list has to hold exactly
    // `count` numbers to be valid.
    SmartFilterTableField matrix = table_integer("Mtrx", nullptr, "Matrix", -999, 999, 0, 0, 0);
    matrix.type = TFT::integer_list;
    matrix.count = 25;  // a 5 × 5 matrix
    // "Ofst" is a field key here and the class id of the Offset row above. They do not collide,
    // because `table_field_index` searches the fields of a single row.
    table.push_back(table_row(K::custom, "Custom...", "Custom", "Cstm",
                              "velmor.smart_filters.custom",
                              {matrix, table_integer("Scl ", "scale", "Scale", 1, 9999, 1, 1, 100),
                               table_integer("Ofst", "offset", "Offset", -9999, 9999, 0, -255,
                                             255)}));
    table.push_back(table_row(
        K::crystallize, "Crystallize...", "Crystallize", "Crst",
        "velmor.smart_filters.crystallize",
        {table_integer("ClSz", "cell_size", "Cell Size", 3, 300, 10, 3, 100, " px")}));
    // Uses the same key and range as the cell size of Crystallize, but starts at 3 instead of 10.
    table.push_back(table_row(
        K::pointillize, "Pointillize...", "Pointillize", "Pntl",
        "velmor.smart_filters.pointillize",
        {table_integer("ClSz", "cell_size", "Cell Size", 3, 300, 3, 3, 100, " px")}));
    table.push_back(table_row(
        K::mezzotint, "Mezzotint...", "Mezzotint", "Mztn", "velmor.smart_filters.mezzotint",
        {table_choice("MztT", "type", "Type", "MztT",
                      {{"FnDt", false, "fine_dots", "Fine Dots"},
                       {"MdmD", false, "medium_dots", "Medium Dots"},
                       {"GrnD", false, "grainy_dots", "Grainy Dots"},
                       {"CrsD", false, "coarse_dots", "Coarse Dots"},
                       {"ShrL", false, "short_lines", "Short Lines"},
                       {"MdmL", false, "medium_lines", "Medium Lines"},
                       {"LngL", false, "long_lines", "Long Lines"},
                       {"ShSt", false, "short_strokes", "Short Strokes"},
                       {"MdmS", false, "medium_strokes", "Medium Strokes"},
                       {"LngS", false, "long_strokes", "Long Strokes"}},
                      "fine_dots")}));
    table.push_back(table_row(
        K::fibers, "Fibers...", "Fibers", "Fbrs", "velmor.smart_filters.fibers",
        {table_integer("Vrnc", "variance", "Variance", 1, 64, 16, 1, 64),
         table_integer("Strg", "strength", "Strength", 1, 64, 4, 1, 64)}));

    // Filled in by hand because this row has no class id and no descriptor object. Code that reads
    // `class_id` from a row must allow for null. With no fields, its default settings are empty
    // and only an empty value list is valid.
    SmartFilterTableRow fragment;
    fragment.kind = K::fragment;
    fragment.menu_name = "Fragment";
    fragment.name = "Fragment";
    fragment.class_id = nullptr;
    fragment.filter_id = fourcc("Frgm");
    fragment.display_name = "Fragment";
    fragment.id = "velmor.smart_filters.fragment";
    fragment.has_descriptor_object = false;
    table.push_back(std::move(fragment));
    return table;
}

// The value must hold the variant alternative that belongs to the field type; nothing is
// converted. The integer 5 in a number field is refused, because `get_if<double>` finds no double
// in it. Both bounds are inclusive.
bool table_value_valid(const SmartFilterTableField& field, const SmartFilterTableValue& value) {
    switch (field.type) {
    case TFT::integer: {
        const auto* v = std::get_if<std::int32_t>(&value);
        return v && field.minimum <= static_cast<double>(*v) &&
               static_cast<double>(*v) <= field.maximum;
    }
    case TFT::number: {
        const auto* v = std::get_if<double>(&value);
        // The test for a fractional part applies only to fields limited to whole numbers, so a
        // radius of 2.5 passes.
        return v && std::isfinite(*v) && field.minimum <= *v && *v <= field.maximum &&
               (!field.whole_numbers || std::trunc(*v) == *v);
    }
    case TFT::choice: {
        const auto* v = std::get_if<std::string>(&value);
        if (!v) {
            return false;
        }
        for (const SmartFilterTableOption& option : field.options) {
            // An option with a null key is skipped, since a string view must not be built from
            // null. The match is exact, including case and spaces.
            if (option.key && std::string_view(*v) == std::string_view(option.key)) {
                return true;
            }
        }
        return false;
    }
    case TFT::toggle:
        return std::holds_alternative<bool>(value);
    case TFT::integer_list: {
        const auto* v = std::get_if<std::vector<std::int32_t>>(&value);
        // The length is fixed by the field: a Custom matrix with 24 or 26 numbers is refused
        // before its elements are looked at.
        if (!v || v->size() != field.count) {
            return false;
        }
        for (const std::int32_t element : *v) {
            if (!(field.minimum <= static_cast<double>(element) &&
                  static_cast<double>(element) <= field.maximum)) {
                return false;
            }
        }
        return true;
    }
    }
    // An unknown type code has no alternative to match.
    return false;
}

// Adjustment comparison ---------------------------------------------------------

// Raw-byte comparison is field-wise comparison only for records without padding.
static_assert(std::has_unique_object_representations_v<HueSaturationBand>);
// A floating-point member would fail this check too, and rightly so for a byte comparison: 0.0 and
// -0.0 are equal as numbers but differ in their bytes.
static_assert(std::has_unique_object_representations_v<SelectiveColorCorrection>);

// Accepts arrays of any element type, but the assertions above cover only the two types it is used
// with. Using it with another type calls for an assertion of its own.
template <typename T, std::size_t N>
bool same_bytes(const std::array<T, N>& a, const std::array<T, N>& b) noexcept {
    return std::memcmp(a.data(), b.data(), sizeof(T) * N) == 0;
}

bool same_tone(const ColorBalanceTone& a, const ColorBalanceTone& b) noexcept {
    return a.cyan_red == b.cyan_red && a.magenta_green == b.magenta_green &&
           a.yellow_blue == b.yellow_blue;
}

// The colorize values count even while `colorize` is false on both sides, so two settings that
// differ only in `colorize_hue` are unequal.
bool same_hue_saturation(const HueSaturationAdjustment& a,
                         const HueSaturationAdjustment& b) noexcept {
    return a.hue_shift == b.hue_shift && a.saturation_delta == b.saturation_delta &&
           a.lightness_delta == b.lightness_delta && a.colorize == b.colorize &&
           a.colorize_hue == b.colorize_hue && a.colorize_saturation == b.colorize_saturation &&
           a.colorize_lightness == b.colorize_lightness && same_bytes(a.bands, b.bands);
}

bool same_color_balance(const ColorBalanceAdjustment& a,
                        const ColorBalanceAdjustment& b) noexcept {
    return same_tone(a.midtones, b.midtones) && same_tone(a.shadows, b.shadows) &&
           same_tone(a.highlights, b.highlights) &&
           a.preserve_luminosity == b.preserve_luminosity;
}

// Compared member by member, so a member added to the gradient takes part only once it is listed
// here.
bool same_gradient_map(const GradientMapAdjustment& a, const GradientMapAdjustment& b) {
    const LayerStyleGradient& x = a.gradient;
    const LayerStyleGradient& y = b.gradient;
    return x.definition == y.definition && x.type == y.type &&
           x.angle_degrees == y.angle_degrees && x.scale == y.scale && x.reverse == y.reverse &&
           x.dither == y.dither && x.interpolation == y.interpolation &&
           x.align_with_layer == y.align_with_layer &&
           x.offset_x_percent == y.offset_x_percent && x.offset_y_percent == y.offset_y_percent;
}

// Looks only at the part of the settings that belongs to `kind`. Two Levels adjustments with equal
// levels are the same even if their unused curves differ. A new kind needs its own case, or it
// falls through to the false at the end.
bool same_settings_of_kind(AdjustmentKind kind, const AdjustmentSettings& a,
                           const AdjustmentSettings& b) {
    switch (kind) {
    case AdjustmentKind::levels:
        return a.levels == b.levels;
    case AdjustmentKind::curves:
        return a.curves == b.curves;
    case AdjustmentKind::hue_saturation:
        return same_hue_saturation(a.hue_saturation, b.hue_saturation);
    case AdjustmentKind::color_balance:
        return same_color_balance(a.color_balance, b.color_balance);
    // No setting is compared for Invert, so two of them are the same whatever the other parts
    // hold.
    case AdjustmentKind::invert:
        return true;
    case AdjustmentKind::posterize:
        return a.posterize.levels == b.posterize.levels;
    case AdjustmentKind::threshold:
        return a.threshold.level == b.threshold.level;
    case AdjustmentKind::brightness_contrast:
        return a.brightness_contrast.brightness == b.brightness_contrast.brightness &&
               a.brightness_contrast.contrast == b.brightness_contrast.contrast &&
               a.brightness_contrast.use_legacy == b.brightness_contrast.use_legacy;
    case AdjustmentKind::exposure:
        return a.exposure.value == b.exposure.value && a.exposure.offset == b.exposure.offset &&
               a.exposure.gamma == b.exposure.gamma;
    case AdjustmentKind::channel_mixer:
        return a.channel_mixer == b.channel_mixer;
    case AdjustmentKind::photo_filter:
        return a.photo_filter.lab_l == b.photo_filter.lab_l &&
               a.photo_filter.lab_a == b.photo_filter.lab_a &&
               a.photo_filter.lab_b == b.photo_filter.lab_b &&
               a.photo_filter.density == b.photo_filter.density &&
               a.photo_filter.preserve_luminosity == b.photo_filter.preserve_luminosity;
    case AdjustmentKind::gradient_map:
        return same_gradient_map(a.gradient_map, b.gradient_map);
    case AdjustmentKind::black_white:
        // As with colorize above, the tint colour is compared even when `tint` is off on both
        // sides.
        return a.black_white.weights == b.black_white.weights &&
               a.black_white.tint == b.black_white.tint &&
               a.black_white.tint_color == b.black_white.tint_color;
    case AdjustmentKind::color_lookup:
        return a.color_lookup == b.color_lookup;
    case AdjustmentKind::selective_color:
        return a.selective_color.absolute == b.selective_color.absolute &&
               same_bytes(a.selective_color.corrections, b.selective_color.corrections);
    case AdjustmentKind::vibrance:
        return a.vibrance.vibrance == b.vibrance.vibrance &&
               a.vibrance.saturation == b.vibrance.saturation &&
               a.vibrance.temperature == b.vibrance.temperature &&
               a.vibrance.tint == b.vibrance.tint &&
               a.vibrance.color_and_vibrance == b.vibrance.color_and_vibrance;
    }
    // Reached for a kind without a case; such settings are unequal even to an identical copy.
    return false;
}

}  // namespace

// These filters carry just a name and a filter id. None of them has a row in `kSchemas` or in the
// row table, so the lookups by kind return null for them.
const std::array<ParameterlessSmartFilter, 7> kParameterlessSmartFilters = {{
    {K::blur, "Blur", fourcc("Blr ")},
    {K::blur_more, "Blur More", fourcc("BlrM")},
    {K::sharpen, "Sharpen", fourcc("Shrp")},
    {K::sharpen_more, "Sharpen More", fourcc("ShrM")},
    {K::invert, "Invert", fourcc("Invr")},
    {K::average, "Average", fourcc("Avrg")},
    {K::sharpen_edges, "Sharpen Edges", fourcc("ShrE")},
}};

// Schemas ---------------------------------------------------------------------

std::span<const SmartFilterSchema> smart_filter_schemas() noexcept { return kSchemas; }

// Covers only the schema array. A kind from the row table, such as `K::offset`, gives null here
// and has to be looked up with `smart_filter_table_row`.
const SmartFilterSchema* find_smart_filter_schema(SmartFilterKind kind) noexcept {
    for (const SmartFilterSchema& row : kSchemas) {
        if (row.kind == kind) {
            return &row;
        }
    }
    return nullptr;
}

// Class id and filter id must name the same row: "ZgZg" together with the id of Wave finds
// nothing. Trailing spaces are part of a code, so "Shr " matches and "Shr" does not. Rows without
// a descriptor object are passed over.
const SmartFilterSchema* find_smart_filter_schema_for_class(std::string_view class_id,
                                                            std::uint32_t filter_id) noexcept {
    if (class_id.size() != 4) {
        return nullptr;
    }
    for (const SmartFilterSchema& row : kSchemas) {
        if (row.has_descriptor_object && row.filter_id == filter_id &&
            class_id == std::string_view(row.class_id)) {
            return &row;
        }
    }
    return nullptr;
}

// The counterpart for filters stored without an object, where only the numeric id is available. An
// id such as that of Wave gives null here because its row expects an object. Each row made with
// `schema_without_object` needs its own branch.
const SmartFilterSchema* find_smart_filter_schema_without_object(
    std::uint32_t filter_id) noexcept {
    if (filter_id == fourcc("Slrz")) {
        return find_smart_filter_schema(K::solarize);
    }
    if (filter_id == fourcc("FndE")) {
        return find_smart_filter_schema(K::find_edges);
    }
    return nullptr;
}

SchemaSmartFilter default_schema_settings(const SmartFilterSchema& schema) {
    SchemaSmartFilter settings;
    settings.values.reserve(schema.field_count);
    for (std::size_t i = 0; i < schema.field_count; ++i) {
        const SmartFilterField& field = schema.fields[i];
        if (field.type == FT::point_list) {
            // The value is the number of points and `points` holds two numbers for each, so 2 goes
            // with four numbers; `schema_settings_valid` refuses any other ratio. The settings
            // have a single `points` list, so a schema can hold only one field of this type.
            settings.values.push_back(2);
            settings.points = {0.0, 0.0, 0.0, 128.0};
        } else {
            settings.values.push_back(field.default_value);
        }
    }
    return settings;
}

bool schema_settings_valid(const SmartFilterSchema& schema,
                           const SchemaSmartFilter& settings) noexcept {
    // Must come first, because the loop below indexes `values` by field position.
    if (settings.values.size() != schema.field_count) {
        return false;
    }
    if (schema.field_count == 0) {
        return true;
    }
    for (std::size_t i = 0; i < schema.field_count; ++i) {
        const SmartFilterField& field = schema.fields[i];
        const std::int32_t v = settings.values[i];
        switch (field.type) {
        case FT::integer:
            if (v < field.minimum || v > field.maximum) {
                return false;
            }
            break;
        case FT::choice:
            // The sign is tested before the cast, which would turn a negative index into a huge
            // unsigned number.
            if (v < 0 || static_cast<std::size_t>(v) >= field.option_count) {
                return false;
            }
            break;
        case FT::toggle:
            if (v != 0 && v != 1) {
                return false;
            }
            break;
        case FT::point_list:
            // The count has to agree with the list: a value of 3 needs exactly six numbers. The
            // negative test keeps the cast meaningful whatever minimum the field has.
            if (v < field.minimum || v > field.maximum || v < 0 ||
                settings.points.size() != 2 * static_cast<std::size_t>(v)) {
                return false;
            }
            // Coordinates may have any size but must be finite, so NaN and infinity are refused.
            for (const double number : settings.points) {
                if (!std::isfinite(number)) {
                    return false;
                }
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// Table-driven filters ----------------------------------------------------------

const std::vector<SmartFilterTableRow>& smart_filter_table() {
    // Built during the first call; C++ guarantees that this happens once even when several threads
    // arrive together. The vector is const afterwards, so pointers to its rows stay valid until
    // the program ends.
    static const std::vector<SmartFilterTableRow> table = make_table();
    return table;
}

const SmartFilterTableRow* smart_filter_table_row(SmartFilterKind kind) {
    for (const SmartFilterTableRow& table_row : smart_filter_table()) {
        if (table_row.kind == kind) {
            return &table_row;
        }
    }
    return nullptr;
}

// Adds exactly one value per field, in field order and in the variant alternative that
// `table_value_valid` expects for the type.
TableSmartFilter default_table_smart_filter(const SmartFilterTableRow& table_row) {
    TableSmartFilter filter;
    filter.values.reserve(table_row.fields.size());
    for (const SmartFilterTableField& field : table_row.fields) {
        switch (field.type) {
        case TFT::integer:
            // The cast picks the integer alternative. Without it the double would be stored as a
            // double, and the validity check would refuse it.
            filter.values.emplace_back(static_cast<std::int32_t>(field.default_value));
            break;
        case TFT::number:
            filter.values.emplace_back(field.default_value);
            break;
        case TFT::choice:
            // Building the string explicitly keeps a character pointer from being taken for a
            // bool, which older conversion rules of `std::variant` allow. A field without a
            // default option gets an empty text, since a string must not be built from null.
            filter.values.emplace_back(
                std::string(field.default_option ? field.default_option : ""));
            break;
        case TFT::toggle:
            filter.values.emplace_back(field.default_value != 0.0);
            break;
        case TFT::integer_list:
            // For the Custom matrix this gives 25 zeros.
            filter.values.emplace_back(std::vector<std::int32_t>(
                field.count, static_cast<std::int32_t>(field.default_value)));
            break;
        default:
            // Keeps one value per field for a type code the table never uses.
            filter.values.emplace_back(static_cast<std::int32_t>(field.default_value));
            break;
        }
    }
    return filter;
}

bool table_smart_filter_valid(const SmartFilterTableRow& table_row,
                              const TableSmartFilter& filter) noexcept {
    // Keeps the indexing below within both lists, and makes an empty list the only valid one for a
    // row without fields.
    if (filter.values.size() != table_row.fields.size()) {
        return false;
    }
    for (std::size_t i = 0; i < table_row.fields.size(); ++i) {
        if (!table_value_valid(table_row.fields[i], filter.values[i])) {
            return false;
        }
    }
    return true;
}

// The index serves both the fields of the row and the values of its settings. For Maximum, "Rds "
// gives 0 and "preserveShape" gives 1. Null keys on either side are skipped because `strcmp` must
// not receive them.
std::optional<std::size_t> table_field_index(const SmartFilterTableRow& table_row,
                                             const char* key) noexcept {
    if (!key) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < table_row.fields.size(); ++i) {
        const char* field_key = table_row.fields[i].key;
        if (field_key && std::strcmp(field_key, key) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// Entries -----------------------------------------------------------------------

std::uint32_t smart_filter_stack_support(const SmartFilterStack& stack) noexcept {
    // The result is 0 for a supported stack and 1 otherwise. A stack without entries or with a
    // linked mask counts as unsupported whatever its filters are.
    if (stack.editable != 1 || stack.entries.empty() || stack.mask.linked) {
        return 1;
    }
    // An unknown filter matters only while both the stack and the entry are enabled. Turning
    // either off brings the result back to 0, so it has to be asked for again after such a change.
    if (stack.enabled) {
        for (const SmartFilterEntry& entry : stack.entries) {
            if (entry.enabled && entry.kind == SmartFilterKind::unknown) {
                return 1;
            }
        }
    }
    return 0;
}

// Plastic Wrap can be an entry of its own or the sole effect of a filter gallery, and both give a
// pointer to the same kind of settings. A gallery with two effects gives null even if one of them
// is Plastic Wrap. `get_if` also gives null when the settings do not hold what the kind announces.
// The pointer refers into the entry and lasts only as long as those settings stay in place.
const PlasticWrapSmartFilter* editable_plastic_wrap(const SmartFilterEntry& entry) noexcept {
    if (entry.kind == K::plastic_wrap) {
        return std::get_if<PlasticWrapSmartFilter>(&entry.settings);
    }
    if (entry.kind == K::filter_gallery) {
        const auto* gallery = std::get_if<FilterGallerySmartFilter>(&entry.settings);
        if (gallery && gallery->effects.size() == 1) {
            return std::get_if<PlasticWrapSmartFilter>(&gallery->effects.front().parameters);
        }
    }
    return nullptr;
}

PlasticWrapSmartFilter* editable_plastic_wrap(SmartFilterEntry& entry) noexcept {
    // The cast to const selects the overload above; without it this function would call itself
    // without end. Removing const again is allowed because the entry came in as non-const.
    return const_cast<PlasticWrapSmartFilter*>(
        editable_plastic_wrap(static_cast<const SmartFilterEntry&>(entry)));
}

// A gallery whose only effect is Plastic Wrap is reported as Plastic Wrap, so that it is treated
// like the plain filter. Other galleries keep their own kind.
SmartFilterKind smart_filter_dialog_kind(const SmartFilterEntry& entry) noexcept {
    if (entry.kind == K::filter_gallery && editable_plastic_wrap(entry)) {
        return K::plastic_wrap;
    }
    return entry.kind;
}

// Adjustments -------------------------------------------------------------------

bool operator==(const AdjustmentSmartFilter& a, const AdjustmentSmartFilter& b) noexcept {
    // Kinds numbered above 15 are unequal even to themselves, so a copy of such a filter does not
    // compare equal to its source. Testing the kinds first lets one kind select the compared part
    // for both sides below.
    if (a.kind != b.kind || static_cast<std::uint32_t>(a.kind) > 15) {
        return false;
    }
    return same_settings_of_kind(a.kind, a.settings, b.settings);
}

}  // namespace velmor
