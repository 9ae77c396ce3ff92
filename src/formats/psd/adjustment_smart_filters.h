#pragma once

// Adjustment and Filter Gallery (Plastic Wrap) smart filters: their filter
// descriptors read into smart filter entries, and settings written back so
// that a descriptor which already says the same keeps its bytes. Pure
// functions of their arguments; nothing throws apart from memory exhaustion.

#include "core/adjust/adjustment_settings.h"
#include "core/model/smart_filter_stack.h"
#include "formats/psd/descriptor.h"

#include <cstdint>
#include <optional>

namespace velmor::psd {

// The identity of one adjustment kind as a smart filter.
struct AdjustmentSmartFilterIds {
    const char* class_id;
    bool class_id_long_form;
    const char* name;
    const char* menu_name;
    std::uint32_t filter_id;  // 0: none fixed, the entry's own id stands
};

// Present for the eleven kinds that can stand in a smart filter stack.
[[nodiscard]] std::optional<AdjustmentSmartFilterIds> adjustment_smart_filter_ids(AdjustmentKind kind) noexcept;

// False: not an adjustment descriptor, nothing touched. True: claimed; the
// entry is filled (kind adjustment) or `understood` is cleared and the entry
// left alone.
[[nodiscard]] bool parse_adjustment_smart_filter(const DescriptorObject* filter, SmartFilterEntry& entry,
                                                 bool& understood);
// True when the descriptor now says exactly these settings (untouched when it
// already did, else rebuilt keeping name, class id and "presetKind"); false
// leaves it as it was.
[[nodiscard]] bool write_adjustment_smart_filter(DescriptorObject& filter, const AdjustmentSettings& settings);

// The same contract for class "GEfc" descriptors under filter id "GEfc".
[[nodiscard]] bool parse_filter_gallery_smart_filter(const DescriptorObject* filter, SmartFilterEntry& entry,
                                                     bool& understood);
// Patches the Plastic Wrap values of a descriptor that reads as a gallery of
// the same form and effect count; never builds one.
[[nodiscard]] bool write_filter_gallery_smart_filter(DescriptorObject& filter,
                                                     const FilterGallerySmartFilter& gallery);

}  // namespace velmor::psd
