#pragma once

// Stand-ins, private to the PSD reader and writer, for services that the
// adjustment engine and the vector model will provide: the placeholder kinds
// of adjustment blocks and the live polygon tests against paths. Each
// behaves as the finished service will where its rule is simple, and
// answers "no" where the service needs machinery that does not exist yet
// (matching and recognising live polygons), so that nothing is changed on a
// guess.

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

inline constexpr std::int32_t kPolygonCurveMin = -200;
inline constexpr std::int32_t kPolygonCurveMax = 200;

// Whether the path's subpaths of the record's group are still the polygon it
// generates; false until live shapes can be matched against their groups.
[[nodiscard]] bool live_polygon_matches_group(const VectorPath& path, const LiveShapeParams& params);
// A live shape that reproduces the path; none while shapes cannot be recognised.
[[nodiscard]] std::optional<LiveShapeParams> recognize_live_polygon(const VectorPath& path);

}  // namespace velmor::psd::detail
