/*
 * Gives both live polygon queries one fixed answer, no match, whatever path or parameters arrive.
 */
#include "formats/psd/core_services_p.h"

namespace velmor::psd::detail {

bool live_polygon_matches_group(const VectorPath&, const LiveShapeParams&) {
    return false;
}

std::optional<LiveShapeParams> recognize_live_polygon(const VectorPath&) {
    return std::nullopt;
}

}  // namespace velmor::psd::detail
