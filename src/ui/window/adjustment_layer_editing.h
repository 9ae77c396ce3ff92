#pragma once

// Editing the settings of an adjustment layer that exists: the dispatcher
// from settings to their kind's dialog, and the command that previews in
// the layer itself and records one undo step on OK. GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/adjust/adjustment_settings.h"
#include "core/model/layer.h"

namespace velmor::ui {

class MainWindow;

using AdjustmentSettingsPreview = std::function<void(const std::optional<AdjustmentSettings>&)>;

// The settings with their kind's record edited; nothing on Cancel, for
// Invert and for unknown kinds. `layer_id` names the layer whose image below
// the dialog samples and measures.
[[nodiscard]] std::optional<AdjustmentSettings> request_adjustment_settings(MainWindow& window,
                                                                            const AdjustmentSettings& settings,
                                                                            const AdjustmentSettingsPreview& preview,
                                                                            std::optional<std::uint64_t> layer_id);

void edit_active_adjustment_layer(MainWindow& window);

// The list keeps only what lies below `layer_id` in stacking order; false,
// and the list unchanged, when the layer is not in it.
bool truncate_layer_tree_before(std::vector<Layer>& layers, std::uint64_t layer_id);

}  // namespace velmor::ui
