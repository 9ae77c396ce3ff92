#pragma once

// Filter Gallery smart filter settings: an ordered list of gallery effects.
// Plastic Wrap is the one gallery effect whose parameters are modelled.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velmor {

struct PlasticWrapSmartFilter {
    std::int32_t highlight_strength = 0;
    std::int32_t detail = 0;
    std::int32_t smoothness = 0;

    friend bool operator==(const PlasticWrapSmartFilter&, const PlasticWrapSmartFilter&) = default;
};

// One effect of the gallery: its four-character effect id and its parameters.
struct FilterGalleryEffect {
    std::string effect_id;
    std::variant<PlasticWrapSmartFilter> parameters;

    friend bool operator==(const FilterGalleryEffect&, const FilterGalleryEffect&) = default;
};

struct FilterGallerySmartFilter {
    std::vector<FilterGalleryEffect> effects;  // in application order
    bool effect_list = false;  // stored as a "GEfs" list rather than as one effect

    friend bool operator==(const FilterGallerySmartFilter&,
                           const FilterGallerySmartFilter&) = default;
};

}  // namespace velmor
