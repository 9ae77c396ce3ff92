/*
 * Resolves a filter kind to its default parameters, its dialog controls or a new stack entry,
 * looking in turn at the filter table, the schemas and the static arrays below. Values travel by
 * parameter key: a control's key names the invocation parameter that builtin_settings later reads
 * back and clamps. For the built-in kinds the same keys, defaults and ranges stand in kControls,
 * put_builtin_defaults and builtin_settings with nothing to tie them together, so a change to one
 * has to be made in the others too. Nothing here keeps state between calls.
 */
#include "ui/filters/editable_smart_filter_kinds.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <string>

#include "filters/filter_parameter_reading.h"
#include "ui/filters/smart_filter_parameters.h"
#include "ui/panels/layer_sub_rows_p.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

using K = SmartFilterKind;

// Packs four characters into one number, the first in the highest byte: "GsnB" gives 0x47736E42.
// The array of five takes a four-character literal with its terminator, so shorter codes carry a
// trailing space, as in "Mdn ", and a three-character literal does not compile.
constexpr std::uint32_t four_cc(const char (&code)[5]) noexcept {
    // The step through unsigned char matters where char is signed: a character from 0x80 up would
    // otherwise be sign-extended and overwrite the higher bytes.
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24U) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16U) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8U) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// The kinds with a record of their own.
struct BuiltinKind {
    // The search key. builtin_kind returns the first match, so a second row for the same kind
    // would never be found.
    K kind;
    const char* key;           // the filter id's last part
    const char* display_name;  // translated before display
    const char* entry_name;    // a new entry's stored name; null: no new entries
    // Becomes the new entry's descriptor_class. It may be null only where entry_name is null too,
    // because make_editable_smart_filter_entry tests entry_name alone before it copies both into
    // strings.
    const char* psd_class;
    // Mostly the four_cc of psd_class, but not derivable from it: Surface Blur and Box Blur have
    // plain numbers instead.
    std::uint32_t psd_filter_id;
};

// QT_TRANSLATE_NOOP only marks a text for extraction and leaves the literal as it is; tr_object
// translates it later. The entry names are not marked, so they are stored the same in every
// interface language.
constexpr BuiltinKind kBuiltinKinds[] = {
    {K::gaussian_blur, "gaussian_blur", QT_TRANSLATE_NOOP("QObject", "Gaussian Blur"), "Gaussian Blur...", "GsnB",
     four_cc("GsnB")},
    {K::high_pass, "high_pass", QT_TRANSLATE_NOOP("QObject", "High Pass"), "High Pass...", "HghP", four_cc("HghP")},
    {K::median, "median", QT_TRANSLATE_NOOP("QObject", "Median"), "Median...", "Mdn ", four_cc("Mdn ")},
    {K::dust_and_scratches, "dust_and_scratches", QT_TRANSLATE_NOOP("QObject", "Dust & Scratches"),
     "Dust && Scratches...", "DstS", four_cc("DstS")},
    {K::surface_blur, "surface_blur", QT_TRANSLATE_NOOP("QObject", "Surface Blur"), "Surface Blur...", "surfaceBlur",
     854},
    {K::unsharp_mask, "unsharp_mask", QT_TRANSLATE_NOOP("QObject", "Unsharp Mask"), "Unsharp Mask...", "UnsM",
     four_cc("UnsM")},
    {K::motion_blur, "motion_blur", QT_TRANSLATE_NOOP("QObject", "Motion Blur"), "Motion Blur...", "MtnB",
     four_cc("MtnB")},
    {K::plastic_wrap, "plastic_wrap", QT_TRANSLATE_NOOP("QObject", "Plastic Wrap"), "Plastic Wrap...", "PlsW",
     four_cc("PlsW")},
    {K::mosaic, "mosaic", QT_TRANSLATE_NOOP("QObject", "Mosaic"), "Mosaic...", "Msc ", four_cc("Msc ")},
    {K::emboss, "emboss", QT_TRANSLATE_NOOP("QObject", "Emboss"), "Emboss...", "Embs", four_cc("Embs")},
    {K::box_blur, "box_blur", QT_TRANSLATE_NOOP("QObject", "Box Blur"), "Box Blur...", "boxblur", 843},
    {K::radial_blur, "radial_blur", QT_TRANSLATE_NOOP("QObject", "Radial Blur"), "Radial Blur...", "RdlB",
     four_cc("RdlB")},
    {K::add_noise, "add_noise", QT_TRANSLATE_NOOP("QObject", "Add Noise"), "Add Noise...", "AdNs", four_cc("AdNs")},
    // No identity for a new Smart Sharpen entry is known: stored ones are edited only.
    {K::smart_sharpen, "smart_sharpen", QT_TRANSLATE_NOOP("QObject", "Smart Sharpen"), nullptr, nullptr, 0},
};

// A kind without parameters needs just the last part of its filter id here; its title and stored
// name come from elsewhere.
struct ParameterlessKey {
    K kind;
    const char* key;
};

// Membership also decides that the dialog layout has a title and no controls. New entries do not
// use this list: they look in kParameterlessSmartFilters, so a kind added here needs a row there
// as well, unless the table or a schema covers it.
constexpr ParameterlessKey kParameterlessKeys[] = {
    {K::blur, "blur"},       {K::blur_more, "blur_more"}, {K::sharpen, "sharpen"},
    {K::sharpen_more, "sharpen_more"}, {K::invert, "invert"}, {K::average, "average"},
    {K::sharpen_edges, "sharpen_edges"},
};

// The pointer leads into the static array and stays valid for the whole run. Null means that the
// kind has no row, which callers have to test before they read a member.
const BuiltinKind* builtin_kind(K kind) {
    const auto* found = std::find_if(std::begin(kBuiltinKinds), std::end(kBuiltinKinds),
                                     [kind](const BuiltinKind& row) { return row.kind == kind; });
    return found == std::end(kBuiltinKinds) ? nullptr : found;
}

const char* parameterless_key(K kind) {
    for (const ParameterlessKey& row : kParameterlessKeys) {
        if (row.kind == kind) {
            return row.key;
        }
    }
    return nullptr;
}

// The numbers are part of the interface to the dialog: they are cast straight into
// FilterControlDescription::kind, and schema_control writes 0, 2 and 3 by hand for the same
// meanings. Renumbering here alone would make the two sources disagree.
enum class Control : std::uint8_t { integer = 0, real = 1, boolean = 2, choice = 3 };

// One dialog control of a built-in kind. The default is cut, not rounded, to
// give the slider's integer default.
struct ControlRow {
    // A kind has one row per control. The layout walks the array from the top, so the order of a
    // kind's rows is the order of its controls.
    K kind;
    const char* label;
    const char* object_name;
    // Has to equal the key that put_builtin_defaults writes and builtin_settings reads. With a
    // different spelling the edited value would be passed over and the fallback used.
    const char* key;
    Control control;
    // The slider may cover less than the permitted values, to keep the common part easy to reach:
    // Gaussian Blur slides over 0 to 100 while its value may be 0.1 to 1000.
    int slider_minimum;
    int slider_maximum;
    // The value limits repeat the clamps in builtin_settings. A wider range here would let the
    // dialog show a number that the new entry then cuts back.
    double value_minimum;
    double value_maximum;
    double step;
    // Held as a double for both number types. An integer row's default is converted to
    // std::int64_t when the control is built; choice and boolean rows leave it 0 and unread.
    double default_value;
    // A choice row must not leave this null, since a std::string is built from it, and it should
    // be one of the script keys from control_options.
    const char* default_text;  // choices
    // Translated like the label, and null for no suffix. A leading space is part of the text, so
    // "%" and " %" look different after the number.
    const char* suffix;
    bool angle;
};

// Add Noise also has a "seed" parameter that gets no row, so it travels in the invocation without
// being shown. Smart Sharpen has rows although it makes no new entries, because its stored entries
// can still be edited.
constexpr ControlRow kControls[] = {
    {K::gaussian_blur, QT_TRANSLATE_NOOP("QObject", "Radius"), "filterRadius", "radius", Control::real, 0, 100, 0.1,
     1000, 0.01, 2.0, nullptr, " px", false},
    {K::high_pass, QT_TRANSLATE_NOOP("QObject", "Radius"), "filterRadius", "radius", Control::real, 0, 100, 0.1, 1000,
     0.01, 10.0, nullptr, " px", false},
    {K::median, QT_TRANSLATE_NOOP("QObject", "Radius"), "filterRadius", "radius", Control::real, 1, 500, 1, 500, 0.01,
     1.0, nullptr, " px", false},
    {K::dust_and_scratches, QT_TRANSLATE_NOOP("QObject", "Radius"), "filterRadius", "radius", Control::integer, 1,
     500, 1, 500, 1, 1, nullptr, " px", false},
    {K::dust_and_scratches, QT_TRANSLATE_NOOP("QObject", "Threshold"), "filterThreshold", "threshold",
     Control::integer, 0, 255, 0, 255, 1, 0, nullptr, nullptr, false},
    {K::surface_blur, QT_TRANSLATE_NOOP("QObject", "Radius"), "filterRadius", "radius", Control::real, 1, 25, 1, 100,
     0.01, 5.0, nullptr, " px", false},
    {K::surface_blur, QT_TRANSLATE_NOOP("QObject", "Threshold"), "filterThreshold", "threshold", Control::integer, 2,
     255, 2, 255, 1, 15, nullptr, nullptr, false},
    {K::unsharp_mask, QT_TRANSLATE_NOOP("QObject", "Amount"), "filterAmount", "amount", Control::integer, 1, 500, 1,
     500, 1, 150, nullptr, "%", false},
    {K::unsharp_mask, QT_TRANSLATE_NOOP("QObject", "Radius"), "filterRadius", "radius", Control::real, 0, 100, 0.1,
     1000, 0.01, 2.0, nullptr, " px", false},
    {K::unsharp_mask, QT_TRANSLATE_NOOP("QObject", "Threshold"), "filterThreshold", "threshold", Control::integer, 0,
     255, 0, 255, 1, 8, nullptr, nullptr, false},
    {K::motion_blur, QT_TRANSLATE_NOOP("QObject", "Angle"), "filterAngle", "angle", Control::integer, -180, 180, -360,
     360, 1, 0, nullptr, " degrees", true},
    {K::motion_blur, QT_TRANSLATE_NOOP("QObject", "Distance"), "filterDistance", "distance", Control::integer, 1, 64,
     1, 2000, 1, 12, nullptr, " px", false},
    {K::plastic_wrap, QT_TRANSLATE_NOOP("QObject", "Highlight Strength"), "filterHighlightStrength",
     "highlight_strength", Control::integer, 0, 20, 0, 20, 1, 9, nullptr, nullptr, false},
    {K::plastic_wrap, QT_TRANSLATE_NOOP("QObject", "Detail"), "filterDetail", "detail", Control::integer, 1, 15, 1,
     15, 1, 7, nullptr, nullptr, false},
    {K::plastic_wrap, QT_TRANSLATE_NOOP("QObject", "Smoothness"), "filterSmoothness", "smoothness", Control::integer,
     1, 15, 1, 15, 1, 5, nullptr, nullptr, false},
    {K::mosaic, QT_TRANSLATE_NOOP("QObject", "Cell Size"), "filterCellSize", "cell_size", Control::integer, 2, 64, 2,
     200, 1, 8, nullptr, " px", false},
    {K::emboss, QT_TRANSLATE_NOOP("QObject", "Angle"), "filterAngle", "angle", Control::integer, -180, 180, -360, 360,
     1, 135, nullptr, " degrees", true},
    {K::emboss, QT_TRANSLATE_NOOP("QObject", "Height"), "filterHeight", "height", Control::integer, 1, 24, 1, 100, 1,
     2, nullptr, " px", false},
    {K::emboss, QT_TRANSLATE_NOOP("QObject", "Amount"), "filterDepth", "amount", Control::integer, 1, 300, 1, 500, 1,
     100, nullptr, "%", false},
    {K::box_blur, QT_TRANSLATE_NOOP("QObject", "Radius"), "filterRadius", "radius", Control::real, 1, 100, 1, 2000,
     0.01, 1.0, nullptr, " px", false},
    {K::radial_blur, QT_TRANSLATE_NOOP("QObject", "Amount"), "filterAmount", "amount", Control::integer, 1, 100, 1,
     100, 1, 10, nullptr, nullptr, false},
    {K::radial_blur, QT_TRANSLATE_NOOP("QObject", "Quality"), "filterQuality", "quality", Control::choice, 0, 0, 0, 0,
     0, 0, "good", nullptr, false},
    {K::add_noise, QT_TRANSLATE_NOOP("QObject", "Amount"), "filterAmount", "amount", Control::real, 1, 100, 0.1, 400,
     0.1, 12.5, nullptr, " %", false},
    {K::add_noise, QT_TRANSLATE_NOOP("QObject", "Distribution"), "filterDistribution", "distribution",
     Control::choice, 0, 0, 0, 0, 0, 0, "uniform", nullptr, false},
    {K::add_noise, QT_TRANSLATE_NOOP("QObject", "Monochromatic"), "filterMonochromatic", "monochromatic",
     Control::boolean, 0, 0, 0, 0, 0, 0, nullptr, nullptr, false},
    {K::smart_sharpen, QT_TRANSLATE_NOOP("QObject", "Amount"), "filterAmount", "amount", Control::real, 1, 500, 1, 500,
     1, 100.0, nullptr, "%", false},
    {K::smart_sharpen, QT_TRANSLATE_NOOP("QObject", "Radius"), "filterRadius", "radius", Control::real, 0, 64, 0.1, 64,
     0.1, 1.0, nullptr, " px", false},
};

// Only Radial Blur is tested and every other kind gets the noise distributions, so a further kind
// with a choice row needs a branch of its own. The labels are returned untranslated.
std::vector<FilterParameterOption> control_options(K kind) {
    if (kind == K::radial_blur) {
        return {{"draft", QT_TRANSLATE_NOOP("QObject", "Draft")},
                {"good", QT_TRANSLATE_NOOP("QObject", "Good")},
                {"best", QT_TRANSLATE_NOOP("QObject", "Best")}};
    }
    return {{"uniform", QT_TRANSLATE_NOOP("QObject", "Uniform")},
            {"gaussian", QT_TRANSLATE_NOOP("QObject", "Gaussian")}};
}

// The context has to be the "QObject" used in the QT_TRANSLATE_NOOP marks above; with another one
// the lookup finds no translation and returns the source text.
QString tr_object(const char* text) { return QCoreApplication::translate("QObject", text); }

// The "radius" parameter as a number (1 when absent or unusable), clamped.
double radius_parameter(const FilterInvocation& invocation, double minimum, double maximum) {
    return std::clamp(filter_number(invocation, "radius", 1.0), minimum, maximum);
}

// The three numbers are the fallback and then the limits, so ("threshold", 15, 2, 255) means 15
// when nothing usable is given, within 2 to 255. Swapping them still compiles.
std::int32_t integer(const FilterInvocation& invocation, const char* key, std::int32_t fallback, std::int32_t minimum,
                     std::int32_t maximum) {
    return smart_filter_integer_from_invocation(invocation, key, fallback, minimum, maximum);
}

// Builds the typed settings from the loosely typed parameters. The members are filled by position,
// so the arguments have to follow each struct's own order. The fallbacks match
// put_builtin_defaults except for a radius read through radius_parameter, where an absent one
// counts as 1 whatever the kind's default is.
SmartFilterSettings builtin_settings(K kind, const FilterInvocation& invocation) {
    switch (kind) {
    case K::gaussian_blur:
        return GaussianBlurSmartFilter{radius_parameter(invocation, 0.1, 1000.0)};
    case K::high_pass:
        return HighPassSmartFilter{radius_parameter(invocation, 0.1, 1000.0)};
    case K::median:
        return MedianSmartFilter{radius_parameter(invocation, 1.0, 500.0)};
    case K::dust_and_scratches:
        return DustAndScratchesSmartFilter{integer(invocation, "radius", 1, 1, 500),
                                           integer(invocation, "threshold", 0, 0, 255)};
    case K::surface_blur:
        return SurfaceBlurSmartFilter{radius_parameter(invocation, 1.0, 100.0),
                                      integer(invocation, "threshold", 15, 2, 255)};
    case K::unsharp_mask:
        // Read as a whole number but stored as a double. The cast is needed because brace
        // initialization does not accept an integer variable for a double member.
        return UnsharpMaskSmartFilter{static_cast<double>(integer(invocation, "amount", 150, 1, 500)),
                                      radius_parameter(invocation, 0.1, 1000.0),
                                      integer(invocation, "threshold", 8, 0, 255)};
    case K::motion_blur:
        return MotionBlurSmartFilter{integer(invocation, "angle", 0, -360, 360),
                                     integer(invocation, "distance", 12, 1, 2000)};
    case K::plastic_wrap:
        return PlasticWrapSmartFilter{integer(invocation, "highlight_strength", 9, 0, 20),
                                      integer(invocation, "detail", 7, 1, 15),
                                      integer(invocation, "smoothness", 5, 1, 15)};
    case K::mosaic:
        return MosaicSmartFilter{integer(invocation, "cell_size", 8, 2, 200)};
    case K::emboss:
        return EmbossSmartFilter{integer(invocation, "angle", 135, -360, 360), integer(invocation, "height", 2, 1, 100),
                                 integer(invocation, "amount", 100, 1, 500)};
    case K::box_blur:
        return BoxBlurSmartFilter{radius_parameter(invocation, 1.0, 2000.0)};
    case K::radial_blur: {
        const std::string quality = filter_option(invocation, "quality", "good");
        // The quality text becomes its position in control_options: draft 0, good 1, best 2. An
        // unknown text counts as good. The last member has no parameter behind it and is false for
        // new entries.
        return RadialBlurSmartFilter{integer(invocation, "amount", 10, 1, 100),
                                     quality == "draft"  ? 0
                                     : quality == "best" ? 2
                                                         : 1,
                                     false};
    }
    case K::add_noise:
        // Only the exact text "gaussian" selects that distribution; other texts mean uniform. The
        // seed is limited to 0 to 999999999 before its cast, so it is never negative and keeps its
        // value as an unsigned number.
        return AddNoiseSmartFilter{std::clamp(filter_number(invocation, "amount", 12.5), 0.1, 400.0),
                                   filter_option(invocation, "distribution", "uniform") == "gaussian",
                                   smart_filter_boolean_from_invocation(invocation, "monochromatic", false),
                                   static_cast<std::uint32_t>(integer(invocation, "seed", 1, 0, 999999999))};
    // Kinds without typed settings end here. Smart Sharpen would too, but
    // make_editable_smart_filter_entry returns before calling this for it.
    default:
        return std::monostate{};
    }
}

// The written types choose what the parameter value holds: std::int64_t for whole numbers, double
// for fractional ones, std::string for choices, bool for switches. They agree with what the dialog
// layout puts in default_value, so an untouched dialog and a default invocation carry the same
// types.
void put_builtin_defaults(K kind, FilterInvocation& invocation) {
    auto& p = invocation.parameters;
    switch (kind) {
    case K::gaussian_blur:
        p["radius"] = 2.0;
        break;
    case K::high_pass:
        p["radius"] = 10.0;
        break;
    case K::median:
    case K::box_blur:
        p["radius"] = 1.0;
        break;
    case K::dust_and_scratches:
        p["radius"] = std::int64_t{1};
        p["threshold"] = std::int64_t{0};
        break;
    case K::surface_blur:
        p["radius"] = 5.0;
        p["threshold"] = std::int64_t{15};
        break;
    case K::unsharp_mask:
        p["amount"] = std::int64_t{150};
        p["radius"] = 2.0;
        p["threshold"] = std::int64_t{8};
        break;
    case K::motion_blur:
        p["angle"] = std::int64_t{0};
        p["distance"] = std::int64_t{12};
        break;
    case K::plastic_wrap:
        p["highlight_strength"] = std::int64_t{9};
        p["detail"] = std::int64_t{7};
        p["smoothness"] = std::int64_t{5};
        break;
    case K::mosaic:
        p["cell_size"] = std::int64_t{8};
        break;
    case K::emboss:
        p["angle"] = std::int64_t{135};
        p["height"] = std::int64_t{2};
        p["amount"] = std::int64_t{100};
        break;
    case K::radial_blur:
        p["amount"] = std::int64_t{10};
        p["quality"] = std::string("good");
        break;
    case K::add_noise:
        p["amount"] = 12.5;
        p["distribution"] = std::string("uniform");
        p["monochromatic"] = false;
        // The one default without a control; it gives a new noise entry a fixed starting seed.
        p["seed"] = std::int64_t{1};
        break;
    case K::smart_sharpen:
        p["amount"] = 100.0;
        p["radius"] = 1.0;
        break;
    // Kinds without parameters, and unknown ones, keep the invocation as it was.
    default:
        break;
    }
}

// Turns one schema field into the same description that the layout function builds from a
// ControlRow. Schema fields hold whole numbers, choices or switches, so the "real" control number
// does not occur here.
FilterControlDescription schema_control(const SmartFilterField& field) {
    FilterControlDescription control;
    control.label = translate_data_text(field.label);
    control.object_name = smart_filter_control_object_name(field.script_key);
    control.key = field.script_key != nullptr ? field.script_key : "";
    switch (field.type) {
    case SmartFilterFieldType::integer:
        control.kind = 0;
        control.int_minimum = field.slider_minimum;
        control.int_maximum = field.slider_maximum;
        // The same number is stored twice: as an int for the slider and as std::int64_t for the
        // parameter value.
        control.int_default = field.default_value;
        control.default_value = static_cast<std::int64_t>(field.default_value);
        control.minimum = static_cast<double>(field.minimum);
        control.maximum = static_cast<double>(field.maximum);
        control.step = 1.0;
        if (field.suffix != nullptr) {
            control.suffix = translate_data_text(field.suffix);
        }
        if (field.control_hint == 1) {
            control.presentation = FilterParameterPresentation::Angle;
        }
        break;
    case SmartFilterFieldType::choice:
        control.kind = 3;
        // An index outside the options leaves default_value as constructed instead of reading past
        // the array. With three options 0 to 2 are accepted, while -1 and 3 are not; the sign is
        // tested first because a negative number cast to std::size_t would turn huge.
        if (field.default_value >= 0 && static_cast<std::size_t>(field.default_value) < field.option_count) {
            control.default_value = std::string(field.options[field.default_value].script_key);
        }
        for (std::size_t i = 0; i < field.option_count; ++i) {
            control.options.push_back({field.options[i].script_key, field.options[i].label});
        }
        break;
    case SmartFilterFieldType::toggle:
        control.kind = 2;
        control.default_value = field.default_value != 0;
        break;
    default:
        break;
    }
    return control;
}

}  // namespace

const char* builtin_smart_filter_display_name(SmartFilterKind kind) noexcept {
    const BuiltinKind* row = builtin_kind(kind);
    return row != nullptr ? row->display_name : nullptr;
}

FilterInvocation editable_smart_filter_invocation(SmartFilterKind kind) {
    // The table comes before the schemas here, in the layout and in the entry maker. Keep that
    // order equal in all three, or a kind found in both would get defaults from one source and
    // controls from the other.
    if (const SmartFilterTableRow* table_row = smart_filter_table_row(kind)) {
        return table_smart_filter_invocation(*table_row, default_table_smart_filter(*table_row));
    }
    FilterInvocation invocation;
    if (const SmartFilterSchema* schema = find_smart_filter_schema(kind)) {
        // A null id has to become an empty text, as a std::string cannot be built from a null
        // pointer.
        invocation.filter_id = schema->id != nullptr ? schema->id : "";
        put_schema_invocation_parameters(invocation, *schema, default_schema_settings(*schema));
        return invocation;
    }
    const BuiltinKind* builtin = builtin_kind(kind);
    // An unknown kind has neither a row nor a key, so its filter id stays empty and no parameters
    // are added.
    const char* key = builtin != nullptr ? builtin->key : parameterless_key(kind);
    if (key != nullptr) {
        invocation.filter_id = std::string("velmor.smart_filters.") + key;
    }
    put_builtin_defaults(kind, invocation);
    return invocation;
}

FilterDialogDescription editable_smart_filter_dialog_layout(SmartFilterKind kind) {
    if (const SmartFilterTableRow* table_row = smart_filter_table_row(kind)) {
        return table_smart_filter_dialog_layout(*table_row);
    }
    FilterDialogDescription description;
    if (const SmartFilterSchema* schema = find_smart_filter_schema(kind)) {
        description.filter_id = QString::fromLatin1(schema->id != nullptr ? schema->id : "");
        description.title = translate_data_text(schema->display_name);
        for (std::size_t i = 0; i < schema->field_count; ++i) {
            // A hidden field gets no control, although the default invocation is built from the
            // whole schema.
            if (schema->fields[i].hidden == 0) {
                description.controls.push_back(schema_control(schema->fields[i]));
            }
        }
        return description;
    }
    // Taken from the default invocation rather than put together again, so the dialog and the
    // invocation cannot name different filters.
    description.filter_id = QString::fromStdString(editable_smart_filter_invocation(kind).filter_id);
    // Leaves before the control loop, with a title and an empty control list.
    if (parameterless_key(kind) != nullptr) {
        description.title = parameterless_smart_filter_display_name(static_cast<std::uint32_t>(kind));
        return description;
    }
    if (const BuiltinKind* builtin = builtin_kind(kind)) {
        description.title = tr_object(builtin->display_name);
    }
    for (const ControlRow& row : kControls) {
        if (row.kind != kind) {
            continue;
        }
        FilterControlDescription control;
        control.label = tr_object(row.label);
        control.object_name = QString::fromLatin1(row.object_name);
        control.key = row.key;
        if (row.suffix != nullptr) {
            control.suffix = tr_object(row.suffix);
        }
        control.kind = static_cast<std::uint32_t>(row.control);
        switch (row.control) {
        case Control::integer:
        case Control::real:
            control.int_minimum = row.slider_minimum;
            control.int_maximum = row.slider_maximum;
            // Add Noise's 12.5 gives a slider default of 12, while default_value below keeps 12.5.
            control.int_default = static_cast<int>(row.default_value);  // cut, as the sliders show it
            // Both branches name FilterParameterValue on purpose. With bare numbers the
            // conditional would convert both to double, and integer controls would start with a
            // fractional type.
            control.default_value = row.control == Control::integer
                                        ? FilterParameterValue{static_cast<std::int64_t>(row.default_value)}
                                        : FilterParameterValue{row.default_value};
            control.minimum = row.value_minimum;
            control.maximum = row.value_maximum;
            control.step = row.step;
            if (row.angle) {
                control.presentation = FilterParameterPresentation::Angle;
            }
            break;
        case Control::choice:
            control.default_value = std::string(row.default_text);
            control.options = control_options(kind);
            break;
        case Control::boolean:
            control.default_value = false;
            break;
        }
        description.controls.push_back(std::move(control));
    }
    return description;
}

std::optional<SmartFilterEntry> make_editable_smart_filter_entry(SmartFilterKind kind,
                                                                 const FilterInvocation& invocation,
                                                                 RgbColor foreground, RgbColor background) {
    // The common part is filled in first; the branches below add the name, ids and settings of
    // whichever source knows the kind, and may clear has_options.
    SmartFilterEntry entry;
    entry.kind = kind;
    entry.enabled = true;
    entry.has_options = true;
    entry.opacity = 1.0;
    entry.blend_mode = BlendMode::normal;
    entry.foreground = foreground;
    entry.background = background;
    // These kinds return without looking at the invocation, and their entry has neither a
    // descriptor class nor settings of its own.
    for (const ParameterlessSmartFilter& row : kParameterlessSmartFilters) {
        if (row.kind == kind) {
            entry.name = row.name;
            entry.filter_id = static_cast<std::int32_t>(row.id);
            entry.has_options = false;
            return entry;
        }
    }
    if (const SmartFilterTableRow* table_row = smart_filter_table_row(kind)) {
        entry.name = table_row->menu_name != nullptr ? table_row->menu_name : "";
        entry.descriptor_class = table_row->class_id != nullptr ? table_row->class_id : "";
        entry.filter_id = static_cast<std::int32_t>(table_row->filter_id);
        // The row decides whether the entry has options, replacing the true set above.
        entry.has_options = table_row->has_descriptor_object;
        entry.settings = table_smart_filter_from_invocation(*table_row, invocation,
                                                            default_table_smart_filter(*table_row));
        return entry;
    }
    if (const SmartFilterSchema* schema = find_smart_filter_schema(kind)) {
        entry.name = schema->menu_name != nullptr ? schema->menu_name : "";
        entry.descriptor_class = schema->class_id != nullptr ? schema->class_id : "";
        entry.filter_id = static_cast<std::int32_t>(schema->filter_id);
        entry.has_options = schema->has_descriptor_object;
        entry.settings = schema_settings_from_invocation(invocation, *schema, default_schema_settings(*schema));
        return entry;
    }
    const BuiltinKind* builtin = builtin_kind(kind);
    // Tested before the strings are copied, since entry_name may be null. The half-filled entry is
    // dropped and the caller gets nothing.
    if (builtin == nullptr || builtin->entry_name == nullptr) {
        return std::nullopt;
    }
    entry.name = builtin->entry_name;
    entry.descriptor_class = builtin->psd_class;
    // The id is unsigned in the row and signed in the entry. Codes of plain ASCII letters start
    // below 0x80, so they stay positive.
    entry.filter_id = static_cast<std::int32_t>(builtin->psd_filter_id);
    entry.settings = builtin_settings(kind, invocation);
    return entry;
}

}  // namespace velmor::ui
