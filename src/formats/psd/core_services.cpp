#include "formats/psd/core_services_p.h"

#include <algorithm>
#include <array>
#include <string>

namespace velmor::psd::detail {

const char* photoshop_placeholder_adjustment_kind(std::string_view key) noexcept {
    struct Entry {
        std::string_view key;
        const char* kind;
    };
    static constexpr Entry kEntries[] = {
        {"clrd", "clarity_dehaze"}, {"grnA", "grain"},          {"vibA", "vibrance"},
        {"blwh", "black_white"},    {"phfl", "photo_filter"},   {"mixr", "channel_mixer"},
        {"grdm", "gradient_map"},   {"clrL", "color_lookup"},   {"selc", "selective_color"},
    };
    for (const Entry& entry : kEntries) {
        if (entry.key == key) {
            return entry.kind;
        }
    }
    return nullptr;
}

bool live_polygon_matches_group(const VectorPath&, const LiveShapeParams&) {
    return false;
}

std::optional<LiveShapeParams> recognize_live_polygon(const VectorPath&) {
    return std::nullopt;
}

}  // namespace velmor::psd::detail
