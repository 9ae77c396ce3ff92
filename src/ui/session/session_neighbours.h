#pragma once

// The least of the values a document session stores for other parts of the
// editor (the layers panel's filter, the perspective-planes workspace): the
// session only keeps them; their owners give them meaning.

#include <cstdint>
#include <set>

namespace velmor {

struct PlanePoint {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const PlanePoint&, const PlanePoint&) = default;
};

struct PerspectivePlane {
    int id = 0;
    PlanePoint corners[4];  // in order around the surface, document pixels
    double grid = 0.0;      // cell size in pixels; 0 chooses one
    bool joined = false;
    int parent_id = 0;
    int parent_edge = 0;  // edge k runs from corner k to corner k + 1 of the parent
    double angle = 0.0;  // degrees between the planes
    double depth = 0.0;

    friend bool operator==(const PerspectivePlane&, const PerspectivePlane&) = default;
};

}  // namespace velmor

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
