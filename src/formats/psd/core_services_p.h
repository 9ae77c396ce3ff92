#pragma once

// Stand-ins, private to the PSD reader and writer, for services that the
// vector model will provide: the live polygon tests against paths. They
// answer "no" while the machinery does not exist (matching and recognising
// live polygons), so that nothing is changed on a guess.

#include "core/adjust/adjustment_settings.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_path.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmor::psd::detail {

inline constexpr std::int32_t kPolygonCurveMin = -200;
inline constexpr std::int32_t kPolygonCurveMax = 200;

// Whether the path's subpaths of the record's group are still the polygon it
// generates; false until live shapes can be matched against their groups.
[[nodiscard]] bool live_polygon_matches_group(const VectorPath& path, const LiveShapeParams& params);
// A live shape that reproduces the path; none while shapes cannot be recognised.
[[nodiscard]] std::optional<LiveShapeParams> recognize_live_polygon(const VectorPath& path);

}  // namespace velmor::psd::detail
