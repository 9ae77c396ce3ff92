#pragma once

// How an adjustment layer keeps its settings: as text values in the layer's
// metadata under keys that begin "velmor.adjustment.". The writer stores the
// records of every kind (the curve point lists only for a Curves layer); the
// reader rebuilds the settings, falling back field by field to the defaults
// for anything missing or malformed, so a partly damaged layer still reads.
//
// Neither operation reports errors. The reader takes the layer by const
// reference and may run on many threads at once; the writer changes the
// layer and must not run while another thread reads it.

#include "core/adjust/adjustment_settings.h"
#include "core/model/layer.h"

#include <optional>
#include <string_view>

namespace velmor {

// Stores the settings in the layer's metadata, replacing the stored values;
// keys it does not name stay. Registers the colour lookup table. Writing the
// same settings twice gives the same map.
void configure_adjustment_layer(Layer& layer, const AdjustmentSettings& settings);

// The settings, exactly when "velmor.adjustment.type" holds a kind's word.
// Does not look at the layer's kind.
[[nodiscard]] std::optional<AdjustmentSettings> adjustment_settings_from_layer(const Layer& layer);

// An adjustment-kind layer whose metadata gives settings.
[[nodiscard]] bool layer_is_adjustment(const Layer& layer);

// The stored "velmor.adjustment.placeholder_kind", or empty.
[[nodiscard]] std::string_view adjustment_placeholder_kind(const Layer& layer) noexcept;

}  // namespace velmor
