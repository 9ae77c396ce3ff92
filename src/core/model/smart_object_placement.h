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
#include <vector>

namespace velmor {

class Document;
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

// The warp of a placed layer's contents, kept under
// "velmor.smart_object.warp": a style with its bend and perspective values,
// the bounds it spans and the mesh points (x and y lists of u × v points).
struct SmartObjectWarp {
    std::string style = "warpNone";
    double value = 0.0;  // the bend
    double perspective = 0.0;
    double perspective_other = 0.0;
    std::string rotate = "Hrzn";  // "Vrtc" for a vertical warp
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    std::int32_t u_order = 4;
    std::int32_t v_order = 4;
    std::vector<double> x;
    std::vector<double> y;
    bool generated = false;  // the mesh was computed from the style

    friend bool operator==(const SmartObjectWarp&, const SmartObjectWarp&) = default;
};

// "velmor.smart_object" is present.
[[nodiscard]] bool layer_is_smart_object(const Layer& layer);
// The values of "velmor.smart_object", ".placed" and ".lock"; empty when
// absent.
[[nodiscard]] std::string smart_object_source_uuid(const Layer& layer);
[[nodiscard]] std::string smart_object_placed_uuid(const Layer& layer);
[[nodiscard]] std::string smart_object_lock_reason(const Layer& layer);
// "velmor.smart_object.block_dirty" is present: the stored placed-layer
// block no longer matches and must be rebuilt when saving.
[[nodiscard]] bool layer_smart_object_block_dirty(const Layer& layer);
// True for no reason, "filters" and "external".
[[nodiscard]] bool smart_object_lock_allows_smart_filter_edits(std::string_view reason) noexcept;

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

// The placement's non-affine corners when it has them, else its corners.
[[nodiscard]] const SmartObjectQuad& smart_object_render_quad(const SmartObjectPlacement& placement) noexcept;

// New content size and resolution about the same centre and along the same
// edge directions; sizes not above 0 count as 1, resolutions as 72.
[[nodiscard]] SmartObjectPlacement rescaled_smart_object_placement(const SmartObjectPlacement& placement, double width,
                                                                   double height, double resolution);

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

// Style, orientation, then value, perspective, perspective other, top, left,
// bottom, right, u order, v order, the point count and each point's x and y
// ("%.17g", single spaces), and " generated" when set. The parse fails on a
// missing word or number, or a point count that is negative, not finite or
// larger than the text could hold; text after the points other than the
// word "generated" is ignored.
[[nodiscard]] std::string serialize_smart_object_warp(const SmartObjectWarp& warp);
[[nodiscard]] std::optional<SmartObjectWarp> parse_smart_object_warp(std::string_view text);
// None when "velmor.smart_object.warp" is absent or does not parse.
[[nodiscard]] std::optional<SmartObjectWarp> smart_object_warp_from_layer(const Layer& layer);
// Left, right and every x scaled by sx; top, bottom and every y by sy.
[[nodiscard]] SmartObjectWarp scaled_smart_object_warp(const SmartObjectWarp& warp, double sx, double sy);

// Stores the placement, then ".placed" (only when not empty), ".source_block",
// ".lock" (erased when empty) and ".raster_status".
void set_layer_smart_object_metadata(Layer& layer, const SmartObjectPlacement& placement, std::string_view placed,
                                     std::string_view source_block, std::string_view lock,
                                     std::string_view raster_status);
// On a smart object: clears its smart filter stack and every metadata key
// beginning "velmor.smart_object". Nothing on other layers.
void clear_layer_smart_object_metadata(Layer& layer);
// Clears the smart-object metadata and drops the layer's "SoLd", "SoLE",
// "PlLd" and "plLd" blocks. With the document, also drops the smart filter
// effects record of the layer's placed id when no layer of the document
// (the tree searched depth first) still names it.
void strip_layer_smart_object_data(Layer& layer);
void strip_layer_smart_object_data(Document& document, Layer& layer);

// A fresh variant-marked random UUID for a source or placed instance.
[[nodiscard]] std::string generate_smart_object_uuid();

// "velmor.smart_object.block_dirty" = "1" on a smart object, leaving the
// content revision alone.
void mark_layer_smart_object_block_dirty(Layer& layer);

}  // namespace velmor
