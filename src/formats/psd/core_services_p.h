#pragma once

// Limits private to the PSD reader and writer for live polygon records.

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

}  // namespace velmor::psd::detail
