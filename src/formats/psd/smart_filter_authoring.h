#pragma once

// Writing smart filter stacks into placed-layer descriptors: the stack and
// entry objects authored afresh for stacks the program made, and the
// settings of an entry patched into the "Fltr" object it was read from, so
// that keys the program does not model stay as they were. Pure functions
// of their arguments; nothing throws apart from memory exhaustion.

#include "core/model/smart_filter_stack.h"
#include "formats/psd/descriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

// What one entry writes: its "Fltr" settings (each only when set), the
// schema or table row that describes them, the names, the class id and
// the filter id. Pointers refer into the entry it was made from.
struct SmartFilterDescriptorLayout {
    std::optional<double> radius;
    bool radius_is_integer = false;  // Dust & Scratches writes a 'long'
    std::optional<double> unsharp_amount;
    std::optional<std::int32_t> angle;
    std::optional<std::int32_t> distance;
    std::optional<std::int32_t> threshold;
    std::optional<std::int32_t> highlights;
    std::optional<std::int32_t> detail;
    std::optional<std::int32_t> smoothness;
    std::optional<std::int32_t> cell_size;
    std::optional<std::int32_t> height;
    std::optional<std::int32_t> emboss_amount;
    std::optional<RadialBlurSmartFilter> radial_blur;
    std::optional<AddNoiseSmartFilter> add_noise;
    std::optional<SmartSharpenSmartFilter> smart_sharpen;
    const SmartFilterSchema* schema = nullptr;
    const SchemaSmartFilter* schema_settings = nullptr;
    const SmartFilterTableRow* table_layout = nullptr;
    const TableSmartFilter* table_settings = nullptr;
    const AdjustmentSmartFilter* adjustment = nullptr;
    const FilterGallerySmartFilter* gallery = nullptr;  // patched only, never authored
    std::string menu_name;
    std::optional<std::string> display_name;
    std::optional<std::string> class_id;  // none: the entry has no "Fltr"
    bool class_long_form = false;
    std::uint32_t filter_id = 0;
};

// None when the entry cannot be written: kind unknown or outside the
// catalogue, settings of another alternative or out of range, or an
// adjustment kind that has no smart filter form.
[[nodiscard]] std::optional<SmartFilterDescriptorLayout> smart_filter_descriptor_layout(const SmartFilterEntry& entry);

// The "filterFX" object of class "filterFXStyle"; none when the stack's
// support is not 0, it has no entries, or an entry cannot be authored.
[[nodiscard]] std::optional<DescriptorValue> make_smart_filter_descriptor(const SmartFilterStack& stack);
// One "filterFXList" item of class "filterFX"; none for a Filter Gallery
// entry, whose descriptor is only ever patched.
[[nodiscard]] std::optional<DescriptorValue> make_smart_filter_entry_descriptor(const SmartFilterEntry& entry);

// The entry's settings written into its stored "Fltr" object (null when it
// has none), keeping each value's key, form and unit; false on a missing
// key, another type or unit, or a Radial Blur whose method changed.
[[nodiscard]] bool patch_smart_filter_settings(const SmartFilterEntry& entry, const SmartFilterDescriptorLayout& wanted,
                                               DescriptorObject* filter);
[[nodiscard]] bool patch_schema_settings(DescriptorObject& filter, const SmartFilterSchema& schema,
                                         const SchemaSmartFilter& settings);

// An "RGBC" object of 'doub' components.
[[nodiscard]] DescriptorValue smart_filter_color(RgbColor color);
// Sets a stored "RGBC" colour keeping its component types; a stored
// "HSBC", "LbCl" or "CMYC" colour is left alone and accepted only when it
// already converts to `color`.
[[nodiscard]] bool set_smart_filter_color(DescriptorObject& object, std::string_view key, RgbColor color);
// A 'VlLs' of "Pnt " objects from x, y pairs; an odd last number is dropped.
[[nodiscard]] DescriptorValue point_list_descriptor(const std::vector<double>& points);
// A copy that shares no object with its source.
[[nodiscard]] DescriptorValue clone_descriptor_value(const DescriptorValue& value);
// Appends a new key to the object's key order and stores the value.
void add_smart_filter_value(DescriptorObject& object, std::string_view key, bool long_form, DescriptorValue value);

}  // namespace velmor::psd
