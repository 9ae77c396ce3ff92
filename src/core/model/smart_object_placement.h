#pragma once

// Where a smart object's content lies on the canvas, kept in the layer's
// metadata under keys beginning "velmor.smart_object": the four corners of
// the content (top-left, top-right, bottom-right, bottom-left), the corners
// of a perspective placement, the content's size and resolution and two
// values of the PSD placed-layer block. Numbers are stored as "%.17g" text
// and read without the locale. Stateless free functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

class Layer;

using SmartObjectQuad = std::array<double, 8>;  // x, y of four corners

struct SmartObjectPlacement {
    std::string source_uuid;
    SmartObjectQuad transform{};
    std::optional<SmartObjectQuad> non_affine_transform;
    double width = 0.0;
    double height = 0.0;
    double resolution = 72.0;
    std::int32_t type = 2;
    std::int32_t anti_alias = 16;
};

// "velmor.smart_object" is present.
[[nodiscard]] bool layer_is_smart_object(const Layer& layer);

// Eight numbers separated by white space; text after the eighth is ignored.
[[nodiscard]] std::optional<SmartObjectQuad> parse_smart_object_transform(std::string_view text);
[[nodiscard]] std::string serialize_smart_object_transform(const SmartObjectQuad& quad);

// None unless the layer is a smart object whose transform parses; missing
// optional values take their defaults (size 0, resolution 72, type 2,
// anti-alias 16).
[[nodiscard]] std::optional<SmartObjectPlacement> smart_object_placement_from_layer(const Layer& layer);
// Writes every key of the placement (the non-affine corners erased when
// there are none).
void store_smart_object_placement(Layer& layer, const SmartObjectPlacement& placement);

// Every corner mapped by [a, b, c, d, e, f] (x' = a·x + c·y + e).
[[nodiscard]] SmartObjectPlacement transformed_smart_object_placement(const SmartObjectPlacement& placement,
                                                                      const std::array<double, 6>& m);
// The render quad (the non-affine corners when present) mapped through the
// row-major homography; an affine map of an affine placement stays affine,
// otherwise the mapped corners become the non-affine quad and the affine
// one their bounding box, or the corners themselves when they still form a
// parallelogram.
[[nodiscard]] SmartObjectPlacement map_smart_object_placement(const SmartObjectPlacement& placement,
                                                              const std::array<double, 9>& h);

// "velmor.smart_object.block_dirty" = "1" on a smart object, leaving the
// content revision alone.
void mark_layer_smart_object_block_dirty(Layer& layer);

}  // namespace velmor
