/*
 * Turns smart-filter entries into the descriptor values a PSD stores, either built from nothing or
 * written over a descriptor already read. Both routes rest on smart_filter_descriptor_layout,
 * which checks an entry's settings and gathers the names, ids and settings to write. The make
 * functions then append keys in a set order, while the patch functions change values under keys
 * that already exist and refuse when the stored shape differs. A layout points into its entry for
 * all but the fixed kinds' settings, so the entry must outlive it unchanged. Failure is reported
 * by an empty optional or false, never by an exception thrown here.
 */
#include "formats/psd/smart_filter_authoring.h"

#include "formats/psd/adjustment_smart_filters.h"
#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/descriptor_values_p.h"
#include "formats/psd/smart_filter_catalogue_p.h"
#include "formats/psd/smart_filter_descriptors.h"
#include "formats/psd/table_smart_filter_fields.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <variant>

namespace velmor::psd {

namespace {

using Kind = DescriptorValue::Kind;
using K = SmartFilterKind;

using detail::bool_value;
using detail::double_value;
using detail::enum_value;
using detail::long_value;
using detail::object_value;
using detail::text_value;
using detail::unit_value;

// Both ends count as inside. NaN and infinities fail, which lets fill_fixed_layout use NAN to
// stand for settings of the wrong type.
bool in_range(double v, double low, double high) noexcept { return std::isfinite(v) && v >= low && v <= high; }

// 0 gives the draft code and 1 the next; every other number, negative ones included, gives "Bst ".
// The trailing spaces belong to the codes, which must be four characters long.
const char* quality_code(std::int32_t quality) noexcept {
    return quality == 0 ? "Drft" : quality == 1 ? "Gd  " : "Bst ";
}

// Null when the entry's settings hold a different record than its kind calls for, so callers must
// test it before reading. The pointer goes into the entry itself and dies with it, or when its
// settings are replaced by another record.
template <typename Record>
const Record* settings_of(const SmartFilterEntry& entry) {
    return std::get_if<Record>(&entry.settings);
}

// The fixed kinds' settings checked and copied into the descriptor layout.
bool fill_fixed_layout(const SmartFilterEntry& entry, SmartFilterDescriptorLayout& layout) {
    // Each case checks the record and its ranges before it writes anything, so a false return
    // leaves the layout as it was. The patch and append functions do not repeat these checks.
    switch (entry.kind) {
    case K::gaussian_blur:
    case K::high_pass: {
        // The two kinds share one range but not one record. Settings of the wrong type become NAN,
        // fail the range test below and end in the same refusal as a bad radius.
        const double r =
            entry.kind == K::gaussian_blur
                ? (settings_of<GaussianBlurSmartFilter>(entry) ? settings_of<GaussianBlurSmartFilter>(entry)->radius
                                                               : NAN)
                : (settings_of<HighPassSmartFilter>(entry) ? settings_of<HighPassSmartFilter>(entry)->radius : NAN);
        if (!in_range(r, 0.1, 1000)) {
            return false;
        }
        layout.radius = r;
        return true;
    }
    case K::median: {
        const auto* s = settings_of<MedianSmartFilter>(entry);
        if (!s || !in_range(s->radius, 1, 500)) {
            return false;
        }
        layout.radius = s->radius;
        return true;
    }
    case K::dust_and_scratches: {
        const auto* s = settings_of<DustAndScratchesSmartFilter>(entry);
        if (!s || !in_range(s->radius, 1, 500) || !in_range(s->threshold, 0, 255)) {
            return false;
        }
        layout.radius = s->radius;
        // Makes the radius a plain integer in the descriptor. The other kinds that set a radius
        // leave this flag alone and get a "#Pxl" unit number, and patching treats the two forms as
        // different.
        layout.radius_is_integer = true;
        layout.threshold = s->threshold;
        return true;
    }
    case K::surface_blur: {
        const auto* s = settings_of<SurfaceBlurSmartFilter>(entry);
        if (!s || !in_range(s->radius, 1, 100) || !in_range(s->threshold, 2, 255)) {
            return false;
        }
        layout.radius = s->radius;
        layout.threshold = s->threshold;
        return true;
    }
    case K::unsharp_mask: {
        const auto* s = settings_of<UnsharpMaskSmartFilter>(entry);
        if (!s || !in_range(s->amount, 1, 500) || !in_range(s->radius, 0.1, 1000) || !in_range(s->threshold, 0, 255)) {
            return false;
        }
        layout.unsharp_amount = s->amount;
        layout.radius = s->radius;
        layout.threshold = s->threshold;
        return true;
    }
    case K::motion_blur: {
        const auto* s = settings_of<MotionBlurSmartFilter>(entry);
        if (!s || !in_range(s->angle, -360, 360) || !in_range(s->distance, 1, 2000)) {
            return false;
        }
        layout.angle = s->angle;
        layout.distance = s->distance;
        return true;
    }
    case K::plastic_wrap: {
        const auto* s = settings_of<PlasticWrapSmartFilter>(entry);
        if (!s || !in_range(s->highlight_strength, 0, 20) || !in_range(s->detail, 1, 15) ||
            !in_range(s->smoothness, 1, 15)) {
            return false;
        }
        layout.highlights = s->highlight_strength;
        layout.detail = s->detail;
        layout.smoothness = s->smoothness;
        return true;
    }
    case K::mosaic: {
        const auto* s = settings_of<MosaicSmartFilter>(entry);
        if (!s || !in_range(s->cell_size, 2, 200)) {
            return false;
        }
        layout.cell_size = s->cell_size;
        return true;
    }
    case K::emboss: {
        const auto* s = settings_of<EmbossSmartFilter>(entry);
        if (!s || !in_range(s->angle, -360, 360) || !in_range(s->height, 1, 100) || !in_range(s->amount, 1, 500)) {
            return false;
        }
        layout.angle = s->angle;
        layout.height = s->height;
        layout.emboss_amount = s->amount;
        return true;
    }
    case K::box_blur: {
        const auto* s = settings_of<BoxBlurSmartFilter>(entry);
        if (!s || !in_range(s->radius, 1, 2000)) {
            return false;
        }
        layout.radius = s->radius;
        return true;
    }
    case K::radial_blur: {
        const auto* s = settings_of<RadialBlurSmartFilter>(entry);
        if (!s || !in_range(s->amount, 1, 100)) {
            return false;
        }
        // Only the amount is checked. The quality needs no range test because quality_code maps
        // any number to one of three codes.
        layout.radial_blur = *s;
        return true;
    }
    case K::add_noise: {
        const auto* s = settings_of<AddNoiseSmartFilter>(entry);
        // The seed limit also keeps the later cast to a signed 32-bit integer exact: 999999999 is
        // below 2147483647.
        if (!s || !in_range(s->amount, 0.1, 400) || s->seed > 999999999U) {
            return false;
        }
        layout.add_noise = *s;
        return true;
    }
    case K::smart_sharpen: {
        const auto* s = settings_of<SmartSharpenSmartFilter>(entry);
        if (!s || !in_range(s->amount, 1, 500) || !in_range(s->radius, 0.1, 1000)) {
            return false;
        }
        layout.smart_sharpen = *s;
        return true;
    }
    default:
        return false;
    }
}

// The stored value under the key or its alternative, when it has the kind
// (and, for unit numbers, the unit) asked for.
DescriptorValue* stored(DescriptorObject& object, std::string_view key, std::string_view alternative, Kind kind,
                        const char* unit = nullptr) {
    // The alternative is tried only when the key itself is absent. A value found under the key
    // with the wrong kind or unit gives null, even if the alternative holds a fitting one.
    auto found = object.values.find(key);
    if (found == object.values.end()) {
        found = object.values.find(alternative);
    }
    if (found == object.values.end() || found->second.kind != kind || (unit != nullptr && found->second.unit != unit)) {
        return nullptr;
    }
    return &found->second;
}

// Replaces the number only, leaving the value's kind and its key as read. A missing key, or one
// holding another kind, changes nothing and returns false, so a stored value is never converted.
bool set_long(DescriptorObject& f, std::string_view key, std::string_view alternative, std::int32_t v) {
    DescriptorValue* value = stored(f, key, alternative, Kind::integer);
    if (value == nullptr) {
        return false;
    }
    value->integer = v;
    return true;
}

// As set_long, but the unit must match too: a radius stored in anything but "#Pxl" is refused,
// because writing the bare number under another unit would change its meaning.
bool set_unit(DescriptorObject& f, std::string_view key, std::string_view alternative, const char* unit, double v) {
    DescriptorValue* value = stored(f, key, alternative, Kind::unit_number, unit);
    if (value == nullptr) {
        return false;
    }
    value->number = v;
    return true;
}

// A four-character value id written in place keeps its form.
void set_enum_id(DescriptorValue& value, const char* id) {
    if (value.enum_value != id) {
        value.enum_value = id;
    }
}

// Overwrites the stored fields that the layout sets and leaves all others as read. Fields are
// written one after another with no rollback, so false can come back after some have changed; a
// caller that needs the old values on failure must patch a copy, such as one from
// clone_descriptor_value.
bool patch_fixed_fields(const SmartFilterDescriptorLayout& wanted, DescriptorObject& f) {
    // "Amnt" is a percentage here but a plain integer for emboss and radial blur, which is why the
    // layout keeps a separate field for each use instead of one amount.
    if (wanted.unsharp_amount && !set_unit(f, "Amnt", "amount", "#Prc", *wanted.unsharp_amount)) {
        return false;
    }
    if (wanted.radius) {
        const bool ok = wanted.radius_is_integer
                            ? set_long(f, "Rds ", "Rds", static_cast<std::int32_t>(*wanted.radius))
                            : set_unit(f, "Rds ", "Rds", "#Pxl", *wanted.radius);
        if (!ok) {
            return false;
        }
    }
    // The chain stops at the first field that cannot be set. Fields the layout leaves empty are
    // skipped, so a motion blur, for example, touches only "Angl" and "Dstn".
    if ((wanted.threshold && !set_long(f, "Thsh", "threshold", *wanted.threshold)) ||
        (wanted.angle && !set_long(f, "Angl", "angle", *wanted.angle)) ||
        (wanted.distance && !set_unit(f, "Dstn", "distance", "#Pxl", *wanted.distance)) ||
        (wanted.highlights && !set_long(f, "Hghl", "highlights", *wanted.highlights)) ||
        (wanted.detail && !set_long(f, "Dtl ", "detail", *wanted.detail)) ||
        (wanted.smoothness && !set_long(f, "Smth", "smoothness", *wanted.smoothness)) ||
        (wanted.cell_size && !set_unit(f, "ClSz", "cellSize", "#Pxl", *wanted.cell_size)) ||
        (wanted.height && !set_long(f, "Hght", "height", *wanted.height)) ||
        (wanted.emboss_amount && !set_long(f, "Amnt", "amount", *wanted.emboss_amount))) {
        return false;
    }
    if (wanted.radial_blur) {
        DescriptorValue* amount = stored(f, "Amnt", "amount", Kind::integer);
        DescriptorValue* method = stored(f, "BlrM", "blurMethod", Kind::enumerated);
        DescriptorValue* quality = stored(f, "BlrQ", "blurQuality", Kind::enumerated);
        // All three values are found before any is written, so a refusal here changes none of
        // them. The stored method must already match: turning a spin blur into a zoom blur, or
        // back, is not patched and returns false.
        if (amount == nullptr || method == nullptr || quality == nullptr ||
            method->enum_value != (wanted.radial_blur->zoom ? "Zm  " : "Spn ")) {
            return false;
        }
        amount->integer = wanted.radial_blur->amount;
        set_enum_id(*quality, quality_code(wanted.radial_blur->quality));
    }
    // Only amount and radius are patched. The preset, legacy, noise-reduction and blur-type values
    // that append_fixed_fields writes for a new filter stay here as they were read.
    if (wanted.smart_sharpen && (!set_unit(f, "Amnt", "amount", "#Prc", wanted.smart_sharpen->amount) ||
                               !set_unit(f, "Rds ", "radius", "#Pxl", wanted.smart_sharpen->radius))) {
        return false;
    }
    // The four values are looked up together first, so a missing or differently typed one refuses
    // the patch before the noise settings are half written.
    if (wanted.add_noise) {
        DescriptorValue* distribution = stored(f, "Dstr", "distribution", Kind::enumerated);
        DescriptorValue* noise = stored(f, "Nose", "noise", Kind::unit_number, "#Prc");
        DescriptorValue* mono = stored(f, "Mnch", "monochromatic", Kind::boolean);
        DescriptorValue* seed = stored(f, "FlRs", "FlRs", Kind::integer);
        if (distribution == nullptr || noise == nullptr || mono == nullptr || seed == nullptr) {
            return false;
        }
        set_enum_id(*distribution, wanted.add_noise->gaussian ? "Gsn " : "Unfr");
        noise->number = wanted.add_noise->amount;
        mono->boolean = wanted.add_noise->monochromatic;
        seed->integer = static_cast<std::int32_t>(wanted.add_noise->seed);
    }
    return true;
}

// The order of these blocks is the order of the keys in the descriptor, since
// add_smart_filter_value appends to the entry list. An unsharp mask comes out as "Amnt", "Rds ",
// "Thsh", while emboss gives "Angl", "Hght", "Amnt"; this is why the two amounts sit in different
// places. Moving a block changes the written order.
void append_fixed_fields(const SmartFilterDescriptorLayout& wanted, DescriptorObject& f) {
    if (wanted.highlights) {
        add_smart_filter_value(f, "Hghl", false, long_value(*wanted.highlights));
    }
    if (wanted.detail) {
        add_smart_filter_value(f, "Dtl ", false, long_value(*wanted.detail));
    }
    if (wanted.smoothness) {
        add_smart_filter_value(f, "Smth", false, long_value(*wanted.smoothness));
    }
    if (wanted.cell_size) {
        add_smart_filter_value(f, "ClSz", false, unit_value("#Pxl", *wanted.cell_size));
    }
    if (wanted.unsharp_amount) {
        add_smart_filter_value(f, "Amnt", false, unit_value("#Prc", *wanted.unsharp_amount));
    }
    if (wanted.radius) {
        add_smart_filter_value(f, "Rds ", false,
                               wanted.radius_is_integer ? long_value(static_cast<std::int32_t>(*wanted.radius))
                                                      : unit_value("#Pxl", *wanted.radius));
    }
    if (wanted.threshold) {
        add_smart_filter_value(f, "Thsh", false, long_value(*wanted.threshold));
    }
    if (wanted.angle) {
        add_smart_filter_value(f, "Angl", false, long_value(*wanted.angle));
    }
    if (wanted.height) {
        add_smart_filter_value(f, "Hght", false, long_value(*wanted.height));
    }
    if (wanted.emboss_amount) {
        add_smart_filter_value(f, "Amnt", false, long_value(*wanted.emboss_amount));
    }
    if (wanted.distance) {
        add_smart_filter_value(f, "Dstn", false, unit_value("#Pxl", *wanted.distance));
    }
    if (wanted.radial_blur) {
        add_smart_filter_value(f, "Amnt", false, long_value(wanted.radial_blur->amount));
        add_smart_filter_value(f, "BlrM", false, enum_value("BlrM", wanted.radial_blur->zoom ? "Zm  " : "Spn "));
        add_smart_filter_value(f, "BlrQ", false, enum_value("BlrQ", quality_code(wanted.radial_blur->quality)));
    }
    if (wanted.smart_sharpen) {
        // Preset, legacy flag, noise reduction and blur type are constants here, not taken from
        // the entry's settings; only amount and radius come from the record.
        add_smart_filter_value(f, "presetKind", true, enum_value("presetKindType", "presetKindCustom"));
        add_smart_filter_value(f, "useLegacy", true, bool_value(true));
        add_smart_filter_value(f, "Amnt", false, unit_value("#Prc", wanted.smart_sharpen->amount));
        add_smart_filter_value(f, "Rds ", false, unit_value("#Pxl", wanted.smart_sharpen->radius));
        add_smart_filter_value(f, "noiseReduction", true, unit_value("#Prc", 0));
        add_smart_filter_value(f, "blur", true, enum_value("blurType", "GsnB"));
    }
    if (wanted.add_noise) {
        add_smart_filter_value(f, "Dstr", false, enum_value("Dstr", wanted.add_noise->gaussian ? "Gsn " : "Unfr"));
        add_smart_filter_value(f, "Nose", false, unit_value("#Prc", wanted.add_noise->amount));
        add_smart_filter_value(f, "Mnch", false, bool_value(wanted.add_noise->monochromatic));
        add_smart_filter_value(f, "FlRs", false, long_value(static_cast<std::int32_t>(wanted.add_noise->seed)));
    }
}

// Pairs field i of the schema with settings.values[i], so the values must be in schema order. The
// loop stops at the shorter of the two. A point list takes its data from settings.points, yet
// still occupies a place in values, which keeps the fields after it aligned.
void append_schema_fields(const SmartFilterSchema& schema, const SchemaSmartFilter& settings, DescriptorObject& f) {
    for (std::size_t i = 0; i < schema.field_count && i < settings.values.size(); ++i) {
        const SmartFilterField& field = schema.fields[i];
        const std::string key = field.key;
        const std::int32_t v = settings.values[i];
        switch (field.type) {
        case SmartFilterFieldType::integer:
            // The key's length decides its form, here and in the cases below: a key of exactly
            // four characters is written as a short id, any other length in long form.
            add_smart_filter_value(f, key, key.size() != 4, long_value(v));
            break;
        case SmartFilterFieldType::choice:
            // The setting is an index into the field's options, not the stored code, so 2 writes
            // the value of the third option. It is not bounds-checked here; the settings have to
            // pass schema_settings_valid first, as smart_filter_descriptor_layout demands.
            add_smart_filter_value(f, key, key.size() != 4, enum_value(field.enum_type, field.options[v].value));
            break;
        case SmartFilterFieldType::toggle:
            add_smart_filter_value(f, key, key.size() != 4, bool_value(v != 0));
            break;
        case SmartFilterFieldType::point_list:
            add_smart_filter_value(f, key, key.size() != 4, point_list_descriptor(settings.points));
            break;
        }
    }
}

std::string key_text(std::string_view key) { return std::string(key); }

// The settings with the filter's kind, which decides the record written.
AdjustmentSettings adjustment_settings(const AdjustmentSmartFilter& filter) {
    AdjustmentSettings settings = filter.settings;
    settings.kind = filter.kind;
    return settings;
}

}  // namespace

// Tries the kind against each family in turn: fixed, schema, table, parameterless, adjustment,
// gallery. The first family that knows the kind decides the result, so bad settings return nullopt
// at once and do not fall through to the next. Except for fixed kinds, whose settings are copied,
// the layout keeps pointers to the entry's settings; do not call this with a temporary entry and
// keep the result.
std::optional<SmartFilterDescriptorLayout> smart_filter_descriptor_layout(const SmartFilterEntry& entry) {
    SmartFilterDescriptorLayout wanted;
    if (const FixedSmartFilterRow* row = fixed_smart_filter_row(entry.kind)) {
        if (!fill_fixed_layout(entry, wanted)) {
            return std::nullopt;
        }
        wanted.menu_name = row->menu_name;
        wanted.display_name = row->display_name;
        wanted.class_id = row->class_id;
        wanted.class_long_form = row->long_form_class;
        wanted.filter_id = row->filter_id;
        return wanted;
    }
    if (const SmartFilterSchema* schema = find_smart_filter_schema(entry.kind)) {
        const auto* settings = settings_of<SchemaSmartFilter>(entry);
        if (settings == nullptr || !schema_settings_valid(*schema, *settings)) {
            return std::nullopt;
        }
        wanted.schema = schema;
        wanted.schema_settings = settings;
        wanted.menu_name = schema->menu_name;
        wanted.display_name = schema->name;
        wanted.class_id = schema->class_id;
        wanted.class_long_form = schema->class_id_is_string;
        wanted.filter_id = schema->filter_id;
        return wanted;
    }
    if (const SmartFilterTableRow* row = smart_filter_table_row(entry.kind)) {
        const auto* settings = settings_of<TableSmartFilter>(entry);
        if (settings == nullptr || !table_smart_filter_valid(*row, *settings)) {
            return std::nullopt;
        }
        wanted.table_layout = row;
        wanted.table_settings = settings;
        wanted.menu_name = row->menu_name;
        wanted.display_name = row->name;
        // Without a class id the field stays unset, and make_smart_filter_entry_descriptor then
        // writes no "Fltr" object for the filter.
        if (row->class_id != nullptr) {
            wanted.class_id = row->class_id;
        }
        wanted.class_long_form = row->class_id_is_string;
        wanted.filter_id = row->filter_id;
        return wanted;
    }
    for (const ParameterlessSmartFilter& row : kParameterlessSmartFilters) {
        if (row.kind == entry.kind) {
            // These kinds carry no settings, so an entry that holds any record is refused instead
            // of having its settings dropped silently. No class id is set either, which leaves
            // such a filter identified by its filter id alone.
            if (!std::holds_alternative<std::monostate>(entry.settings)) {
                return std::nullopt;
            }
            wanted.menu_name = row.name;
            wanted.filter_id = row.id;
            return wanted;
        }
    }
    if (entry.kind == SmartFilterKind::adjustment) {
        const auto* settings = settings_of<AdjustmentSmartFilter>(entry);
        // Settings of the wrong type and an adjustment kind without ids both end as an empty
        // optional, so the single test below covers the two.
        const std::optional<AdjustmentSmartFilterIds> ids =
            settings != nullptr ? adjustment_smart_filter_ids(settings->kind) : std::nullopt;
        if (!ids) {
            return std::nullopt;
        }
        wanted.adjustment = settings;
        wanted.menu_name = ids->menu_name;
        wanted.display_name = ids->name;
        wanted.class_id = ids->class_id;
        wanted.class_long_form = ids->class_id_long_form;
        // An id of 0 in the table means there is no fixed one; the id the entry itself carries is
        // written instead.
        wanted.filter_id = ids->filter_id != 0 ? ids->filter_id : static_cast<std::uint32_t>(entry.filter_id);
        return wanted;
    }
    if (entry.kind == SmartFilterKind::filter_gallery) {
        const auto* settings = settings_of<FilterGallerySmartFilter>(entry);
        if (settings == nullptr) {
            return std::nullopt;
        }
        // This layout serves patching only. make_smart_filter_entry_descriptor turns a gallery
        // entry down.
        wanted.gallery = settings;
        wanted.menu_name = "Filter Gallery";
        wanted.class_id = "GEfc";
        wanted.filter_id = 0x47456663u;  // "GEfc"
        return wanted;
    }
    return std::nullopt;
}

// Builds one item of the filter list. It gives nullopt when the settings do not pass the layout
// checks, when an adjustment cannot be written, and for a gallery entry, whose settings can only
// be written into an existing filter object through patch_smart_filter_settings.
std::optional<DescriptorValue> make_smart_filter_entry_descriptor(const SmartFilterEntry& entry) {
    const std::optional<SmartFilterDescriptorLayout> wanted = smart_filter_descriptor_layout(entry);
    if (!wanted || wanted->gallery != nullptr) {
        return std::nullopt;
    }
    std::optional<DescriptorValue> adjustment_filter;
    // An adjustment's object is filled by write_adjustment_smart_filter, which can fail, so it is
    // made before the item and only moved in at its place in the key order further down.
    if (wanted->adjustment != nullptr) {
        adjustment_filter = object_value(*wanted->class_id, wanted->class_long_form, wanted->display_name.value_or(""));
        if (!write_adjustment_smart_filter(*adjustment_filter->object, adjustment_settings(*wanted->adjustment))) {
            return std::nullopt;
        }
    }
    DescriptorValue item = object_value("filterFX", true);
    DescriptorObject& object = *item.object;
    add_smart_filter_value(object, "Nm  ", false, text_value(entry.name.empty() ? wanted->menu_name : entry.name));
    DescriptorValue blend = object_value("blendOptions", true);
    // Opacity runs from 0 to 1 in the entry and is stored as a percentage: 0.5 becomes 50 and 1.7
    // is held at 100. NaN has to be replaced before the clamp, which would pass it through; it
    // counts as fully opaque.
    add_smart_filter_value(
        *blend.object, "Opct", false,
        unit_value("#Prc", std::clamp(std::isnan(entry.opacity) ? 1.0 : entry.opacity, 0.0, 1.0) * 100.0));
    DescriptorValue mode = enum_value("BlnM", blend_mode_lfx2_string(entry.blend_mode));
    // Marks the mode as a text id whatever its length, unlike schema choices, where the length of
    // the code decides.
    mode.enum_value_is_text = true;
    add_smart_filter_value(*blend.object, "Md  ", false, std::move(mode));
    add_smart_filter_value(object, "blendOptions", true, std::move(blend));
    add_smart_filter_value(object, "enab", false, bool_value(entry.enabled));
    add_smart_filter_value(object, "hasoptions", true, bool_value(entry.has_options));
    add_smart_filter_value(object, "FrgC", false, smart_filter_color(entry.foreground));
    add_smart_filter_value(object, "BckC", false, smart_filter_color(entry.background));
    // "Fltr" comes from the finished adjustment or is built from the class id. With no class id,
    // or a schema that has no descriptor object, the key is left out, and the filter id below is
    // all that names the filter.
    if (adjustment_filter) {
        add_smart_filter_value(object, "Fltr", false, std::move(*adjustment_filter));
    } else if (wanted->class_id && (wanted->schema == nullptr || wanted->schema->has_descriptor_object)) {
        DescriptorValue fltr =
            object_value(*wanted->class_id, wanted->class_long_form, wanted->display_name.value_or(""));
        append_fixed_fields(*wanted, *fltr.object);
        if (wanted->schema != nullptr) {
            append_schema_fields(*wanted->schema, *wanted->schema_settings, *fltr.object);
        }
        if (wanted->table_layout != nullptr) {
            append_table_smart_filter_fields(*fltr.object, *wanted->table_layout, *wanted->table_settings);
        }
        add_smart_filter_value(object, "Fltr", false, std::move(fltr));
    }
    // The cast keeps the 32 bits, so an id with the top bit set is stored as a negative number:
    // 0xFFFFFFFF becomes -1.
    add_smart_filter_value(object, "filterID", true, long_value(static_cast<std::int32_t>(wanted->filter_id)));
    return item;
}

// Builds the whole stack's descriptor, with entries in stack order. Of the mask only its three
// flags are written here, not its pixels.
std::optional<DescriptorValue> make_smart_filter_descriptor(const SmartFilterStack& stack) {
    // A nonzero support value or an empty stack gives no descriptor at all.
    if (stack.support != 0 || stack.entries.empty()) {
        return std::nullopt;
    }
    DescriptorValue fx = object_value("filterFXStyle", true);
    DescriptorObject& object = *fx.object;
    add_smart_filter_value(object, "enab", false, bool_value(stack.enabled));
    add_smart_filter_value(object, "validAtPosition", true, bool_value(stack.valid_at_position));
    add_smart_filter_value(object, "filterMaskEnable", true, bool_value(stack.mask.enabled));
    add_smart_filter_value(object, "filterMaskLinked", true, bool_value(stack.mask.linked));
    add_smart_filter_value(object, "filterMaskExtendWithWhite", true, bool_value(stack.mask.extend_with_white));
    DescriptorValue list;
    list.kind = Kind::list;
    list.items.reserve(stack.entries.size());
    for (const SmartFilterEntry& entry : stack.entries) {
        std::optional<DescriptorValue> item = make_smart_filter_entry_descriptor(entry);
        // One entry that cannot be written gives up the whole stack, because a shorter list would
        // silently lose a filter and change the result.
        if (!item) {
            return std::nullopt;
        }
        list.items.push_back(std::move(*item));
    }
    add_smart_filter_value(object, "filterFXList", true, std::move(list));
    return fx;
}

// Writes schema settings over a stored filter object, field by field. As in patch_fixed_fields, a
// false return can follow fields already changed.
bool patch_schema_settings(DescriptorObject& filter, const SmartFilterSchema& schema,
                           const SchemaSmartFilter& settings) {
    // Must come before the loop, which indexes both settings.values and the options of a choice
    // without checking bounds.
    if (!schema_settings_valid(schema, settings)) {
        return false;
    }
    for (std::size_t i = 0; i < schema.field_count; ++i) {
        const SmartFilterField& field = schema.fields[i];
        std::vector<double> stored_points;
        // Reading the field first proves that the stored value is present and has the expected
        // shape. The lookup below relies on that and uses its result without testing for the end.
        if (!read_schema_field(filter, field, &stored_points)) {
            return false;
        }
        DescriptorValue& value = filter.values.find(std::string_view(field.key))->second;
        const std::int32_t v = settings.values[i];
        switch (field.type) {
        case SmartFilterFieldType::integer:
            value.integer = v;
            break;
        case SmartFilterFieldType::choice: {
            const std::string code = field.options[v].value;
            value.enum_value = code;
            // The form follows the new code, since one field's options may differ in length: a
            // four-character code such as "GsnB" is stored as an id, a longer one as text.
            value.enum_value_is_text = code.size() != 4;
            break;
        }
        case SmartFilterFieldType::toggle:
            value.boolean = v != 0;
            break;
        case SmartFilterFieldType::point_list:
            // An unchanged list is left exactly as read. Rebuilding it would replace the stored
            // point objects, and whatever else they hold, with plain "Hrzn" and "Vrtc" pairs.
            if (stored_points != settings.points) {
                value = point_list_descriptor(settings.points);
            }
            break;
        }
    }
    return true;
}

// Applies a layout to the filter object already stored, which may be null. Fixed, adjustment and
// gallery settings need the object and fail without it; schema and table settings are then passed
// over and count as success, which suits filters stored without a "Fltr" object. A filter without
// parameters has nothing to write and returns true.
bool patch_smart_filter_settings(const SmartFilterEntry& entry, const SmartFilterDescriptorLayout& wanted,
                                 DescriptorObject* filter) {
    (void)entry;
    if (wanted.schema != nullptr && filter != nullptr &&
        !patch_schema_settings(*filter, *wanted.schema, *wanted.schema_settings)) {
        return false;
    }
    // These tests ask whether a value is set, not whether it is nonzero, so a threshold of 0 still
    // counts and gets written.
    const bool fixed = wanted.radius || wanted.unsharp_amount || wanted.angle || wanted.distance || wanted.threshold ||
                       wanted.highlights || wanted.detail || wanted.smoothness || wanted.cell_size || wanted.height ||
                       wanted.emboss_amount || wanted.radial_blur || wanted.add_noise || wanted.smart_sharpen;
    if (fixed && (filter == nullptr || !patch_fixed_fields(wanted, *filter))) {
        return false;
    }
    if (wanted.table_layout != nullptr && filter != nullptr &&
        !patch_table_smart_filter_fields(*filter, *wanted.table_layout, *wanted.table_settings)) {
        return false;
    }
    // The same writer fills a new object in make_smart_filter_entry_descriptor, so built and
    // patched adjustments go through one path.
    if (wanted.adjustment != nullptr &&
        (filter == nullptr || !write_adjustment_smart_filter(*filter, adjustment_settings(*wanted.adjustment)))) {
        return false;
    }
    if (wanted.gallery != nullptr &&
        (filter == nullptr || !write_filter_gallery_smart_filter(*filter, *wanted.gallery))) {
        return false;
    }
    return true;
}

// Components are written unscaled as doubles, so a full red is 255, not 1.
DescriptorValue smart_filter_color(RgbColor color) {
    DescriptorValue value = object_value("RGBC", false);
    add_smart_filter_value(*value.object, "Rd  ", false, double_value(color.r));
    add_smart_filter_value(*value.object, "Grn ", false, double_value(color.g));
    add_smart_filter_value(*value.object, "Bl  ", false, double_value(color.b));
    return value;
}

// Changes a stored colour without changing its colour space. False means that the colour could not
// be expressed in place; for an RGB colour, components before the failing one may already be
// written.
bool set_smart_filter_color(DescriptorObject& object, std::string_view key, RgbColor color) {
    const auto found = object.values.find(key);
    if (found == object.values.end() || found->second.kind != Kind::object || found->second.object == nullptr) {
        return false;
    }
    DescriptorObject& stored_color = *found->second.object;
    if (stored_color.class_id == "RGBC") {
        const std::pair<const char*, std::uint8_t> components[] = {
            {"Rd  ", color.r}, {"Grn ", color.g}, {"Bl  ", color.b}};
        for (const auto& [component, v] : components) {
            const auto item = stored_color.values.find(std::string_view(component));
            if (item == stored_color.values.end()) {
                return false;
            }
            // Each component keeps the number type it was read with, integer or double; any other
            // kind is refused.
            if (item->second.kind == Kind::integer) {
                item->second.integer = v;
            } else if (item->second.kind == Kind::number) {
                item->second.number = v;
            } else {
                return false;
            }
        }
        return true;
    }
    // Colours in these spaces are never converted or overwritten. The call succeeds only if the
    // stored colour already reads back as the wanted RGB, so an untouched colour keeps its exact
    // original values and an edited one is reported as not written.
    if (stored_color.class_id == "HSBC" || stored_color.class_id == "LbCl" || stored_color.class_id == "CMYC") {
        const std::optional<RgbColor> current = smart_filter_rgb_color(object, key);
        return current && current->r == color.r && current->g == color.g && current->b == color.b;
    }
    return false;
}

// Takes a flat list of horizontal and vertical values in turn. A last value without a partner is
// dropped: 10, 20, 30 gives the single point (10, 20). Testing i + 1 against the size also keeps
// an empty list from underflowing.
DescriptorValue point_list_descriptor(const std::vector<double>& points) {
    DescriptorValue list;
    list.kind = Kind::list;
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        DescriptorValue point = object_value("Pnt ", false);
        add_smart_filter_value(*point.object, "Hrzn", false, double_value(points[i]));
        add_smart_filter_value(*point.object, "Vrtc", false, double_value(points[i + 1]));
        list.items.push_back(std::move(point));
    }
    return list;
}

// Deep copy. Copying a DescriptorValue alone shares the nested object through its pointer, so
// patching the copy would change the original as well. A null object stays null.
DescriptorValue clone_descriptor_value(const DescriptorValue& value) {
    DescriptorValue copy = value;
    if (value.object != nullptr) {
        auto object = std::make_shared<DescriptorObject>();
        // The object is rebuilt member by member, so a member added to DescriptorObject must be
        // copied here too or clones will lose it. Copying the entries keeps the key order.
        object->class_name = value.object->class_name;
        object->class_id = value.object->class_id;
        object->class_id_is_text = value.object->class_id_is_text;
        object->entries = value.object->entries;
        for (const auto& [key, item] : value.object->values) {
            object->values.emplace(key, clone_descriptor_value(item));
        }
        copy.object = std::move(object);
    }
    // The items came over with the plain copy and still share their objects with the source until
    // each is replaced by its own clone.
    for (DescriptorValue& item : copy.items) {
        item = clone_descriptor_value(item);
    }
    return copy;
}

// Records the key and its form in entries, which keeps the order, and the value in values, which
// serves lookup. Add each key once per object: a second call would replace the value but leave two
// entries for it. The patch functions change values only, so the order read from the document
// stays as it was.
void add_smart_filter_value(DescriptorObject& object, std::string_view key, bool long_form, DescriptorValue value) {
    object.entries.push_back({key_text(key), long_form});
    object.values[key_text(key)] = std::move(value);
}

}  // namespace velmor::psd
