#pragma once

// Stand-ins, private to the PSD reader and writer, for services that the
// adjustment engine and the vector model will provide: the placeholder kinds
// of adjustment blocks, the compound vector group mark, and the live polygon
// tests. Each behaves as
// the finished service will where its rule is simple, and answers "no" where
// the service needs machinery that does not exist yet (polygon generation,
// the vector save passes), so that nothing is changed on a guess.

#include "core/adjust/adjustment_settings.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_path.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmor::psd::detail {

// The kind name kept for a Photoshop adjustment block the program cannot
// apply: "clrd" clarity_dehaze, "grnA" grain, "vibA" vibrance, "blwh"
// black_white, "phfl" photo_filter, "mixr" channel_mixer, "grdm"
// gradient_map, "clrL" color_lookup, "selc" selective_color; null otherwise.
[[nodiscard]] const char* photoshop_placeholder_adjustment_kind(std::string_view key) noexcept;

enum class CompoundVectorGroupKind : std::uint32_t {
    none = 0,
    compound_layer = 1,
    fill_opacity = 2,
    open_path_strokes = 3,
    clipped_shapes = 4,
};

// The mark of a group made by the vector save passes: "vvcl"/"vvfi" blocks
// holding "VVCL" and 1, or the metadata keys "velmor.psd.openPathStrokes" and
// "velmor.psd.clippedShapes". None for a layer that is not a group.
[[nodiscard]] CompoundVectorGroupKind compound_vector_group_kind(const Layer& layer);
// Replaces whatever mark the layer has.
void set_compound_vector_group_kind(Layer& layer, CompoundVectorGroupKind kind);

inline constexpr std::int32_t kPolygonCurveMin = -200;
inline constexpr std::int32_t kPolygonCurveMax = 200;

// A polygon with a star inset of 1 or more and an inner radius above 0 or a
// curve other than 0.
[[nodiscard]] bool live_polygon_star_shaping_active(const LiveShapeParams& params) noexcept;
// Box corners from the box: top-left, top-right, bottom-right, bottom-left.
void populate_live_shape_box_corners(LiveShapeParams& params) noexcept;
// Whether the path's subpaths of the record's group are still the polygon it
// generates; false while polygons cannot be generated.
[[nodiscard]] bool live_polygon_matches_group(const VectorPath& path, const LiveShapeParams& params);
// A live shape that reproduces the path; none while shapes cannot be recognised.
[[nodiscard]] std::optional<LiveShapeParams> recognize_live_polygon(const VectorPath& path);

// Whether a document needs one of the vector save passes before a layered
// PSD save; false while the passes do not exist, so the document is written
// as it is.
[[nodiscard]] bool document_has_compound_vectors(const Document& document);
[[nodiscard]] bool document_has_open_path_strokes(const Document& document);
[[nodiscard]] bool document_has_clipped_shapes(const Document& document);

}  // namespace velmor::psd::detail
