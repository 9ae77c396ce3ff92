#pragma once

// Reading the smart filters of a placed-layer descriptor: each entry of its
// "filterFXList" names its filter through the class id of its "Fltr" object
// and its "filterID"; the settings are read into the core's records for the
// filters the program models, and every other entry stays a preserved one
// (kind unknown) whose descriptor is written back as read. Also the small
// readers the entry header uses: blend modes, colours, schema fields and
// point lists.
//
// Pure functions of the descriptor tree; nothing throws (apart from memory
// exhaustion); safe on any thread.

#include "core/color/blend_mode.h"
#include "core/model/pixel_format.h"
#include "core/model/smart_filter_stack.h"
#include "formats/psd/descriptor.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmor::psd {

// The value under `key`, else under `alternative`, else null.
[[nodiscard]] const DescriptorValue* descriptor_value_either(const DescriptorObject& object, std::string_view key,
                                                             std::string_view alternative);

// True, with `mode` set, when the 'enum' value names a mode a smart filter may
// use: one of sixteen four-character codes or a layer-effect name that maps
// back to itself; pass-through, dissolve and any other name are refused and
// leave `mode` alone.
[[nodiscard]] bool known_smart_filter_blend_mode(const DescriptorValue& value, BlendMode& mode);

// The "RGBC", "HSBC", "LbCl" or "CMYC" colour object under `key` as 8-bit RGB;
// none for another class, a missing object or an RGB component that is not
// a finite 'long' or 'doub'.
[[nodiscard]] std::optional<RgbColor> smart_filter_rgb_color(const DescriptorObject& object, std::string_view key);

// A 'VlLs' of "Pnt " objects with finite 'doub' "Hrzn" and "Vrtc" as x, y
// pairs in list order; none when any item does not fit.
[[nodiscard]] std::optional<std::vector<double>> read_point_list(const DescriptorValue& value);

// One schema field: the integer, the option index, 0 or 1, or the number of
// points (their coordinates appended to `points` when given); none when the
// stored value does not fit the field.
[[nodiscard]] std::optional<std::int32_t> read_schema_field(const DescriptorObject& object,
                                                            const SmartFilterField& field,
                                                            std::vector<double>* points);

// Fills the entry's `descriptor_class`, `kind` and `settings` from the entry
// object ("filterFX" class) and its filter id; clears `recognised` when the
// settings do not fit any filter the program models (never sets it).
void read_smart_filter_settings(const DescriptorObject& entry_object, std::uint32_t filter_id,
                                SmartFilterEntry& entry, bool& recognised);

}  // namespace velmor::psd
