/*
 * Translates filter invocations, named by string ids, into the typed entries of a smart-filter
 * stack. A fixed table pairs ids with kinds; smart_filter_entries_from_recipe normalizes each
 * recipe step through the registry, looks its kind up in that table, then fills the entry from a
 * schema, a table row, the parameterless list or fill_editable, tried in that order. The schema
 * and table conversions are lenient and keep defaults for what they can't read, whereas
 * fill_editable refuses the step. One refused step discards the whole recipe, so a caller gets a
 * complete list or none.
 */
#include "filters/builtin/smart_filter_mapping.h"

#include "filters/filter_registry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace velmor {

namespace {

using K = SmartFilterKind;

// One pairing. The id is a view that owns nothing, so it must refer to storage that lasts as long
// as the program, as string literals do; native_smart_filter_command_id hands these views straight
// to its callers.
struct NativeCommand {
    std::string_view id;
    SmartFilterKind kind;
};

// Both lookups scan this table and stop at the first match, so an id or a kind listed twice would
// hide its later row. The size is spelled out: a 24th row won't compile until it is raised, while
// a size larger than the list would leave trailing rows with an empty id and kind 0. The first
// thirteen rows are the kinds fill_editable handles; the others need a schema, a table row or a
// parameterless row to become entries.
constexpr std::array<NativeCommand, 23> kNativeSmartFilterCommands{{
    {"velmor.filters.gaussian_blur", K::gaussian_blur},
    {"velmor.filters.high_pass", K::high_pass},
    {"velmor.filters.median", K::median},
    {"velmor.filters.dust_and_scratches", K::dust_and_scratches},
    {"velmor.filters.surface_blur", K::surface_blur},
    {"velmor.filters.unsharp_mask", K::unsharp_mask},
    {"velmor.filters.motion_blur", K::motion_blur},
    {"velmor.filters.plastic_wrap", K::plastic_wrap},
    {"velmor.filters.pixelate", K::mosaic},
    {"velmor.filters.emboss", K::emboss},
    {"velmor.filters.box_blur", K::box_blur},
    {"velmor.filters.radial_blur", K::radial_blur},
    {"velmor.filters.add_noise", K::add_noise},
    {"velmor.filters.blur", K::blur},
    {"velmor.filters.blur_more", K::blur_more},
    {"velmor.filters.sharpen_more", K::sharpen_more},
    {"velmor.filters.average", K::average},
    {"velmor.filters.sharpen_edges", K::sharpen_edges},
    {"velmor.filters.solarize", K::solarize},
    {"velmor.filters.find_edges", K::find_edges},
    {"velmor.filters.trace_contour", K::trace_contour},
    {"velmor.filters.diffuse", K::diffuse},
    {"velmor.filters.fibers", K::fibers},
}};

// Packs four characters into one number, first character highest: "GsnB" gives 0x47736E42. The
// array type admits only literals of exactly four characters plus the terminator, so a wrong
// length fails to compile.
constexpr std::int32_t fourcc(const char (&code)[5]) noexcept {
    // Going through unsigned char keeps a character above 0x7F from sign-extending over its
    // neighbours, and shifting as unsigned avoids signed overflow in the top byte.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

// Looks a parameter up by key and answers null when it is absent. The result points into the
// invocation instead of at a copy, so it must not outlive the invocation.
const FilterParameterValue* parameter(const FilterInvocation& invocation, const char* key) {
    // Descriptions may leave a script key null, and building a string_view from a null pointer is
    // undefined, so this test has to precede the lookup.
    if (key == nullptr || *key == '\0') {
        return nullptr;
    }
    const auto found = invocation.parameters.find(std::string_view(key));
    return found == invocation.parameters.end() ? nullptr : &found->second;
}

// An integer, or a finite real, as a double.
std::optional<double> numeric(const FilterParameterValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<std::int64_t>(value)) {
        return static_cast<double>(*integer);
    }
    // NaN and the infinities count as no value: std::clamp can't bring a NaN into range, and
    // converting one to an integer is undefined.
    if (const auto* real = std::get_if<double>(value); real != nullptr && std::isfinite(*real)) {
        return *real;
    }
    return std::nullopt;
}

// floor(v + 0.5) limited to [low, high], computed in doubles so that no value
// overflows on the way.
std::int32_t rounded_within(double v, double low, double high) {
    // Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2. Clamping must come
    // before the cast, since a double outside the 32-bit range has no defined conversion; low and
    // high must therefore fit in 32 bits themselves.
    return static_cast<std::int32_t>(std::clamp(std::floor(v + 0.5), low, high));
}

// The required parameters of the editable kinds. An integer must hold an
// integer; a real must hold a finite real, or an integer when `integer_too`.
std::optional<std::int64_t> required_integer(const FilterInvocation& invocation, const char* key, std::int64_t low,
                                             std::int64_t high) {
    const FilterParameterValue* value = parameter(invocation, key);
    const auto* integer = value == nullptr ? nullptr : std::get_if<std::int64_t>(value);
    // Out-of-range values are refused, not clamped. The test runs on the full 64 bits, which is
    // what lets callers narrow the result to 32 bits without losing anything.
    if (integer == nullptr || *integer < low || *integer > high) {
        return std::nullopt;
    }
    return *integer;
}

std::optional<double> required_real(const FilterInvocation& invocation, const char* key, double low, double high,
                                    bool integer_too) {
    const FilterParameterValue* value = parameter(invocation, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    double v = 0.0;
    if (const auto* real = std::get_if<double>(value)) {
        // A stored real is accepted whatever `integer_too` says; the flag only decides whether a
        // stored integer may stand in for it.
        v = *real;
    } else if (const auto* integer = std::get_if<std::int64_t>(value); integer != nullptr && integer_too) {
        v = static_cast<double>(*integer);
    } else {
        return std::nullopt;
    }
    // The finite test is needed for NaN, which compares false against both limits and would
    // otherwise pass as in range.
    if (!std::isfinite(v) || v < low || v > high) {
        return std::nullopt;
    }
    return v;
}

// Fills the fields that name the filter and leaves the settings to the caller. fill_editable calls
// it only after its parameters have passed, so a refused entry keeps its former identity.
void set_identity(SmartFilterEntry& entry, SmartFilterKind kind, const char* name, const char* class_id,
                  std::int32_t class_code) {
    entry.kind = kind;
    entry.name = name;
    entry.descriptor_class = class_id;
    entry.filter_id = class_code;
    entry.has_options = true;
}

// The settings of the thirteen editable kinds; false when a required
// parameter is missing, of another type or out of range.
bool fill_editable(SmartFilterEntry& entry, SmartFilterKind kind, const FilterInvocation& p) {
    // Each case reads all its parameters first, refuses if one is empty, and only then writes to
    // the entry. No default is substituted here, unlike in the schema and table conversions,
    // because the settings must match the invocation exactly.
    switch (kind) {
    case K::gaussian_blur: {
        const auto radius = required_real(p, "radius", 0.1, 1000.0, true);
        if (!radius) {
            return false;
        }
        set_identity(entry, kind, "Gaussian Blur...", "GsnB", fourcc("GsnB"));
        entry.settings = GaussianBlurSmartFilter{*radius};
        return true;
    }
    case K::high_pass: {
        const auto radius = required_real(p, "radius", 0.1, 1000.0, true);
        if (!radius) {
            return false;
        }
        set_identity(entry, kind, "High Pass...", "HghP", fourcc("HghP"));
        entry.settings = HighPassSmartFilter{*radius};
        return true;
    }
    case K::median: {
        const auto radius = required_real(p, "radius", 1.0, 500.0, true);
        if (!radius) {
            return false;
        }
        // The class id is three letters and a space; the space is part of the code, and without it
        // the literal would be too short for fourcc.
        set_identity(entry, kind, "Median...", "Mdn ", fourcc("Mdn "));
        entry.settings = MedianSmartFilter{*radius};
        return true;
    }
    case K::dust_and_scratches: {
        const auto radius = required_integer(p, "radius", 1, 500);
        const auto threshold = required_integer(p, "threshold", 0, 255);
        if (!radius || !threshold) {
            return false;
        }
        set_identity(entry, kind, "Dust && Scratches...", "DstS", fourcc("DstS"));
        entry.settings =
            DustAndScratchesSmartFilter{static_cast<std::int32_t>(*radius), static_cast<std::int32_t>(*threshold)};
        return true;
    }
    case K::surface_blur: {
        // Here the radius must be stored as a real: an integer 5 is refused where 5.0 passes,
        // while the Gaussian, high-pass and median cases take either.
        const auto radius = required_real(p, "radius", 1.0, 100.0, false);
        const auto threshold = required_integer(p, "threshold", 2, 255);
        if (!radius || !threshold) {
            return false;
        }
        // This class id is longer than four characters, so fourcc can't derive the number and it
        // is given directly. Box blur does the same.
        set_identity(entry, kind, "Surface Blur...", "surfaceBlur", 854);
        entry.settings = SurfaceBlurSmartFilter{*radius, static_cast<std::int32_t>(*threshold)};
        return true;
    }
    case K::unsharp_mask: {
        const auto amount = required_integer(p, "amount", 1, 500);
        const auto radius = required_real(p, "radius", 0.1, 1000.0, false);
        const auto threshold = required_integer(p, "threshold", 0, 255);
        if (!amount || !radius || !threshold) {
            return false;
        }
        set_identity(entry, kind, "Unsharp Mask...", "UnsM", fourcc("UnsM"));
        // The amount is read as an integer but kept as a double, while the threshold is narrowed
        // to 32 bits, which its limit of 255 makes lossless.
        entry.settings =
            UnsharpMaskSmartFilter{static_cast<double>(*amount), *radius, static_cast<std::int32_t>(*threshold)};
        return true;
    }
    case K::motion_blur: {
        const auto angle = required_integer(p, "angle", -360, 360);
        const auto distance = required_integer(p, "distance", 1, 2000);
        if (!angle || !distance) {
            return false;
        }
        set_identity(entry, kind, "Motion Blur...", "MtnB", fourcc("MtnB"));
        entry.settings = MotionBlurSmartFilter{static_cast<std::int32_t>(*angle), static_cast<std::int32_t>(*distance)};
        return true;
    }
    case K::plastic_wrap: {
        const auto strength = required_integer(p, "highlight_strength", 0, 20);
        const auto detail = required_integer(p, "detail", 1, 15);
        const auto smoothness = required_integer(p, "smoothness", 1, 15);
        if (!strength || !detail || !smoothness) {
            return false;
        }
        set_identity(entry, kind, "Plastic Wrap...", "PlsW", fourcc("PlsW"));
        PlasticWrapSmartFilter settings;
        settings.highlight_strength = static_cast<std::int32_t>(*strength);
        settings.detail = static_cast<std::int32_t>(*detail);
        settings.smoothness = static_cast<std::int32_t>(*smoothness);
        entry.settings = settings;
        return true;
    }
    case K::mosaic: {
        const auto cell = required_integer(p, "block_size", 2, 200);
        if (!cell) {
            return false;
        }
        set_identity(entry, kind, "Mosaic...", "Msc ", fourcc("Msc "));
        entry.settings = MosaicSmartFilter{static_cast<std::int32_t>(*cell)};
        return true;
    }
    case K::emboss: {
        const auto angle = required_integer(p, "angle", -360, 360);
        const auto height = required_integer(p, "height", 1, 100);
        const auto amount = required_integer(p, "amount", 1, 500);
        if (!angle || !height || !amount) {
            return false;
        }
        set_identity(entry, kind, "Emboss...", "Embs", fourcc("Embs"));
        entry.settings = EmbossSmartFilter{static_cast<std::int32_t>(*angle), static_cast<std::int32_t>(*height),
                                           static_cast<std::int32_t>(*amount)};
        return true;
    }
    case K::box_blur: {
        const auto radius = required_integer(p, "radius", 1, 2000);
        if (!radius) {
            return false;
        }
        set_identity(entry, kind, "Box Blur...", "boxblur", 843);
        // Only a whole radius is accepted, although the settings hold it as a double.
        entry.settings = BoxBlurSmartFilter{static_cast<double>(*radius)};
        return true;
    }
    case K::radial_blur: {
        const auto amount = required_integer(p, "amount", 1, 100);
        const auto samples = required_integer(p, "samples", 8, 32);
        // Only a centred spin has a native form.
        const auto centre_x = required_real(p, "center_x", 50.0, 50.0, false);
        // Equal limits turn the range check into an equality test: each centre must be the real
        // 50.0 exactly, so 50.1 or an integer 50 refuses the step.
        const auto centre_y = required_real(p, "center_y", 50.0, 50.0, false);
        // The range alone would let 9 or 20 through; only the three sample counts that have a
        // quality level may pass.
        if (!amount || !samples || (*samples != 8 && *samples != 16 && *samples != 32) || !centre_x || !centre_y) {
            return false;
        }
        set_identity(entry, kind, "Radial Blur...", "RdlB", fourcc("RdlB"));
        // 8 samples give quality 0, 16 give 1 and 32 give 2. The final branch relies on the check
        // above having left no other count.
        const std::int32_t quality = *samples == 8 ? 0 : (*samples == 16 ? 1 : 2);
        entry.settings = RadialBlurSmartFilter{static_cast<std::int32_t>(*amount), quality, false};
        return true;
    }
    case K::add_noise: {
        const auto amount = required_real(p, "amount", 0.1, 400.0, false);
        const FilterParameterValue* distribution = parameter(p, "distribution");
        // Both the distribution and the monochromatic flag are tested for presence and then for
        // type, so a missing parameter and one of the wrong type end up as the same null and are
        // refused together.
        const auto* text = distribution == nullptr ? nullptr : std::get_if<std::string>(distribution);
        const FilterParameterValue* mono = parameter(p, "monochromatic");
        const auto* monochromatic = mono == nullptr ? nullptr : std::get_if<bool>(mono);
        const auto seed = required_integer(p, "seed", 0, 999999999);
        // The text must be one of two exact spellings, because the settings keep only a flag for
        // "gaussian"; without this check an unknown word would silently become uniform.
        if (!amount || text == nullptr || (*text != "uniform" && *text != "gaussian") || monochromatic == nullptr ||
            !seed) {
            return false;
        }
        set_identity(entry, kind, "Add Noise...", "AdNs", fourcc("AdNs"));
        entry.settings = AddNoiseSmartFilter{*amount, *text == "gaussian", *monochromatic,
                                             static_cast<std::uint32_t>(*seed)};
        return true;
    }
    // Reached by a kind that has no case here, including one that the caller found in neither the
    // schemas, the table rows nor the parameterless list.
    default:
        return false;
    }
}

}  // namespace

std::optional<SmartFilterKind> native_smart_filter_kind_for(std::string_view filter_id) noexcept {
    for (const NativeCommand& command : kNativeSmartFilterCommands) {
        // The comparison is exact, with no case folding or prefix match, so an id that differs by
        // one character has no kind.
        if (command.id == filter_id) {
            return command.kind;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> native_smart_filter_command_id(SmartFilterKind kind) noexcept {
    for (const NativeCommand& command : kNativeSmartFilterCommands) {
        if (command.kind == kind) {
            // The view refers to a literal in the table, so it stays valid after the call returns.
            return command.id;
        }
    }
    return std::nullopt;
}

bool native_smart_filter_kind_supported(SmartFilterKind kind) {
    const auto value = static_cast<std::uint32_t>(kind);
    if (value == 0 || value > 44) {
        return false;
    }
    // Kinds 18 to 26 depend on a table description being found, so the answer for them follows the
    // table; the other accepted kinds are settled by their number alone.
    if (value >= 18 && value <= 26) {
        return smart_filter_table_row(kind) != nullptr;
    }
    return true;
}

SchemaSmartFilter schema_smart_filter_from_invocation(const SmartFilterSchema& schema,
                                                      const FilterInvocation& invocation) {
    SchemaSmartFilter settings = default_schema_settings(schema);
    // Settings and schema state their lengths separately; the shorter one bounds the loop so that
    // neither is read past its end.
    const std::size_t count = std::min(settings.values.size(), schema.field_count);
    for (std::size_t i = 0; i < count; ++i) {
        const SmartFilterField& field = schema.fields[i];
        // Skipping leaves the default in place, so a hidden field can't be set even by an
        // invocation that names its key.
        if (field.script_key == nullptr || field.hidden != 0) {
            continue;
        }
        const FilterParameterValue* value = parameter(invocation, field.script_key);
        if (value == nullptr) {
            continue;
        }
        switch (field.type) {
        case SmartFilterFieldType::integer:
            if (const auto v = numeric(value)) {
                // With limits 0 to 10, a value of 3.5 is stored as 4 and 12.7 becomes 10. A value
                // that isn't numeric stores nothing.
                settings.values[i] = rounded_within(*v, field.minimum, field.maximum);
            }
            break;
        case SmartFilterFieldType::choice:
            if (const auto* text = std::get_if<std::string>(value)) {
                for (std::size_t j = 0; j < field.option_count; ++j) {
                    const char* key = field.options[j].script_key;
                    if (key != nullptr && *text == key) {
                        // A choice is stored as the option's position, so the order of the options
                        // gives the number its meaning. Text that matches no key leaves the
                        // default.
                        settings.values[i] = static_cast<std::int32_t>(j);
                        break;
                    }
                }
            }
            break;
        case SmartFilterFieldType::toggle:
            if (const auto* flag = std::get_if<bool>(value)) {
                settings.values[i] = *flag ? 1 : 0;
            }
            break;
        case SmartFilterFieldType::point_list:
            break;
        }
    }
    return settings;
}

TableSmartFilter table_smart_filter_from_catalog_invocation(const SmartFilterTableRow& table_row,
                                                            const FilterInvocation& invocation) {
    TableSmartFilter filter = default_table_smart_filter(table_row);
    // Values and fields correspond by index, and the shorter list sets the limit.
    const std::size_t count = std::min(filter.values.size(), table_row.fields.size());
    for (std::size_t i = 0; i < count; ++i) {
        const SmartFilterTableField& field = table_row.fields[i];
        const FilterParameterValue* value = parameter(invocation, field.script_key);
        if (value == nullptr) {
            continue;
        }
        switch (field.type) {
        case SmartFilterTableFieldType::integer:
            if (const auto v = numeric(value)) {
                filter.values[i] = rounded_within(*v, field.minimum, field.maximum);
            }
            break;
        case SmartFilterTableFieldType::number:
            if (const auto v = numeric(value)) {
                // Clamping comes before rounding. With limits 0 to 10 and whole numbers, 12.7
                // becomes 10 and 7.5 becomes 8; without whole numbers 7.5 stays as it is. Either
                // way a double is stored, unlike in an integer field.
                double clamped = std::clamp(*v, field.minimum, field.maximum);
                if (field.whole_numbers) {
                    clamped = std::floor(clamped + 0.5);
                }
                filter.values[i] = clamped;
            }
            break;
        case SmartFilterTableFieldType::choice:
            if (const auto* text = std::get_if<std::string>(value)) {
                for (const SmartFilterTableOption& option : field.options) {
                    if (option.key != nullptr && *text == option.key) {
                        // Table choices keep the key text itself, whereas schema choices keep an
                        // index, so the two kinds of settings can't be read the same way.
                        filter.values[i] = *text;
                        break;
                    }
                }
            }
            break;
        case SmartFilterTableFieldType::toggle:
            if (const auto* flag = std::get_if<bool>(value)) {
                filter.values[i] = *flag;
            }
            break;
        // Integer lists aren't taken from the invocation; the row's default stands.
        case SmartFilterTableFieldType::integer_list:
            break;
        }
    }
    return filter;
}

std::optional<std::vector<SmartFilterEntry>> smart_filter_entries_from_recipe(const FilterRecipe& recipe,
                                                                              const FilterRegistry& registry) {
    // An empty recipe is refused before the registry is asked, so an empty list is never returned
    // as a success.
    if (recipe.entries.empty() || !registry.supports(recipe)) {
        return std::nullopt;
    }
    std::vector<SmartFilterEntry> entries;
    entries.reserve(recipe.entries.size());
    for (const FilterRecipeEntry& step : recipe.entries) {
        // Normalizing clamps first, so a radius beyond the range maps as its limit.
        const std::optional<FilterInvocation> normalized = registry.normalize(step.invocation);
        // The parameter names and ranges used below are tied to schema version 1; an invocation of
        // another version is refused instead of being read by those rules.
        if (!normalized || normalized->schema_version != 1) {
            return std::nullopt;
        }
        const std::optional<SmartFilterKind> kind = native_smart_filter_kind_for(normalized->filter_id);
        if (!kind) {
            return std::nullopt;
        }
        // A new entry for each step, so nothing carries over from the step before. Switch, opacity
        // and blend mode come from the recipe step; colours and parameters come from the
        // normalized invocation.
        SmartFilterEntry entry;
        entry.enabled = step.enabled;
        entry.opacity = step.opacity;
        entry.blend_mode = step.blend_mode;
        entry.foreground = normalized->foreground;
        entry.background = normalized->background;
        // The order matters for a kind described in more than one place: a schema wins over a
        // table row, and fill_editable is reached only when the other three sources have nothing.
        if (const SmartFilterSchema* schema = find_smart_filter_schema(*kind)) {
            entry.kind = schema->kind;
            // Name and class id may be null in the description, and assigning a null pointer to a
            // std::string is undefined, hence the empty fallback.
            entry.name = schema->display_name != nullptr ? schema->display_name : "";
            entry.descriptor_class = schema->class_id != nullptr ? schema->class_id : "";
            entry.filter_id = static_cast<std::int32_t>(schema->filter_id);
            // Hidden fields are counted too, so a filter may report options without having a
            // visible one.
            entry.has_options = schema->field_count > 0;
            entry.settings = schema_smart_filter_from_invocation(*schema, *normalized);
        } else if (const SmartFilterTableRow* table_row = smart_filter_table_row(*kind)) {
            entry.kind = table_row->kind;
            entry.name = table_row->display_name != nullptr ? table_row->display_name : "";
            entry.descriptor_class = table_row->class_id != nullptr ? table_row->class_id : "";
            entry.filter_id = static_cast<std::int32_t>(table_row->filter_id);
            entry.has_options = !table_row->fields.empty();
            entry.settings = table_smart_filter_from_catalog_invocation(*table_row, *normalized);
        } else if (const auto parameterless =
                       std::find_if(kParameterlessSmartFilters.begin(), kParameterlessSmartFilters.end(),
                                    [&](const ParameterlessSmartFilter& row) { return row.kind == *kind; });
                   parameterless != kParameterlessSmartFilters.end()) {
            entry.kind = parameterless->kind;
            entry.name = parameterless->name;
            // A parameterless row supplies kind, name and number only, so the entry has no class
            // id and its settings stay as constructed.
            entry.descriptor_class.clear();
            entry.filter_id = static_cast<std::int32_t>(parameterless->id);
            entry.has_options = false;
        } else if (!fill_editable(entry, *kind, *normalized)) {
            // Returning here drops the entries already built, so no caller sees a shortened stack.
            return std::nullopt;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace velmor
