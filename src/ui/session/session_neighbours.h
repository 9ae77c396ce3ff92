#pragma once

// The least of the values a document session stores for other parts of the
// editor (the layers panel's filter, the perspective-planes workspace): the
// session only keeps them; their owners give them meaning.

#include <cstdint>
#include <set>

// The planes a session keeps for the next Perspective Planes run are the
// engines' own.
#include "core/perspective/plane_geometry.h"

namespace velmor::ui {

// The layers panel's per-document filter; all zero and empty means no filter.
struct LayerListFilter {
    std::uint32_t kind_bits = 0;
    std::uint32_t property_bits = 0;
    std::uint32_t color_label_bits = 0;
    bool selected_only = false;
    std::set<std::uint64_t> selected_ids;

    friend bool operator==(const LayerListFilter&, const LayerListFilter&) = default;
};

}  // namespace velmor::ui
